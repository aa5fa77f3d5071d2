/*
 * Shows device events in a skinned table and opens quick views from the selected rows. The
 * constructor sets up the look first, then obtains a model, its own or the container's shared one,
 * and last applies row height and hidden columns. New events reach the table through the model;
 * copyRowsFrom instead clones rows from another one. A resize shares the width among the columns
 * by weight. The quick views rely on the data roles that VkEventTableItemModel stores in the
 * DEVICE and TIME cells.
 */
#include "vkeventlistview.h"

#include "vkeventtableitemmodel.h"

#include <panels/quickviewdlg.h>
#include <session/pdimanageregistry.h>
#include <skin/skinentry.h>
#include <widgets/eventlistmenu.h>
#include <widgets/ovcontainer.h>
#include <skin/skinids.h>
#include <widgets/skinlook.h>
#include <widgets/tipaction.h>
#include <widgets/vkmenu.h>
#include <widgets/vkscrollbar.h>
#include <widgets/vktabledelegates.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItem>

namespace UI {

namespace {
constexpr int kTextIndent = 16;
constexpr int kEventColumn = 2;
constexpr int kWideEventColumn = 240;
// Each row adds up to 100, so a weight reads as a percentage. The zeros in the second row are the
// columns that mode 1 hides: 1, 3 and 4.
constexpr int kWeights[2][VkEventTableItemModel::kColumnCount] = {
    {18, 16, 16, 16, 16, 18},  // all columns
    {30, 0, 30, 0, 0, 40},     // side panel
};
const char *const kHeaderTexts[VkEventTableItemModel::kColumnCount] = {
    QT_TRANSLATE_NOOP("UI::VkEventListView", "DEVICE"),
    QT_TRANSLATE_NOOP("UI::VkEventListView", "ADDRESS"),
    QT_TRANSLATE_NOOP("UI::VkEventListView", "EVENT"),
    QT_TRANSLATE_NOOP("UI::VkEventListView", "EVENTOUT"),
    QT_TRANSLATE_NOOP("UI::VkEventListView", "TARGET"),
    QT_TRANSLATE_NOOP("UI::VkEventListView", "TIME"),
};

} // namespace

VkEventListView::VkEventListView(QWidget *parent, OvContainer *container, bool sharedModel,
                                 int columnMode, const EventListHub &hub)
    : QVkTableView(parent), m_container(container), m_hub(hub), m_columnMode(columnMode)
{
    if (m_columnMode == 1)
        m_hiddenColumns = {1, 3, 4};
    setupView();
    // A list that wants the shared model leaves m_model null here, which tells setupHeaderAndModel
    // to look for that model or make it.
    if (!sharedModel)
        m_model = new VkEventTableItemModel(this, m_hub);
    setupHeaderAndModel();
    if (sharedModel && m_container) {
        QReadLocker locker(&m_container->m_eventListLock);
        m_model = m_container->m_eventListModel;
    }
    setModel(m_model);
    // Every list gets its row height and hidden columns, also one that finds
    // the shared model already made.
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    // Hiding has to follow setModel, because the header has no sections to hide before it.
    for (int column : qAsConst(m_hiddenColumns))
        setColumnHidden(column, true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    // Rows already shown keep their text, as addEventRow writes the time as a string; the new
    // format applies to rows added later.
    m_hub.preferences->connectPreferenceChange(this, [this] { slotPreferenceChange(); }, Qt::QueuedConnection);
}

VkEventListView::~VkEventListView() = default;

QStandardItemModel *VkEventListView::itemModel() const
{
    return m_model;
}

VkEventTableItemModel *VkEventListView::eventModel() const
{
    return m_model;
}

void VkEventListView::setupHeaderAndModel()
{
    if (!m_model) {
        if (!m_container)
            return;
        // The write lock covers both the test and the assignment, so two lists cannot each make a
        // shared model.
        QWriteLocker locker(&m_container->m_eventListLock);
        // Leaving here keeps the clear() below away from a shared model that may already hold
        // rows. The list that made it has written its headers.
        if (m_container->m_eventListModel)
            return;
        auto *shared = new VkEventTableItemModel(this, m_hub);
        // The container owns the shared model: it outlives this list, the
        // other lists and the event manager that feeds the model.
        shared->setParent(nullptr);
        m_container->m_eventListModelOwner.reset(shared);
        m_container->m_eventListModel = shared;
        m_model = shared;
    }
    m_model->clear();
    for (int column = 0; column < VkEventTableItemModel::kColumnCount; ++column) {
        auto *item = new QStandardItem(tr(kHeaderTexts[column]));
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        m_model->setHorizontalHeaderItem(column, item);
    }
}

void VkEventListView::setupView()
{
    m_skin = m_container ? m_container->skin() : nullptr;
    if (!m_delegate)
        m_delegate = new QVkTableViewStyledItemDelegate(this, 0);
    if (!m_verticalBar)
        m_verticalBar = new QVkScrollBar(Qt::Vertical, this);
    if (!m_horizontalBar)
        m_horizontalBar = new QVkScrollBar(Qt::Horizontal, this);
    if (!m_scrollBarStyle) {
        m_scrollBarStyle = new QVkScrollBarStyle(static_cast<QStyle *>(nullptr));
        // The bars do not own their style.
        m_scrollBarStyle->setParent(this);
    }
    if (!m_contextMenu)
        m_contextMenu = new QVkMenu(this);
    setTextIndent(kTextIndent);

    const GUI_SKIN::LINEINFO *line =
        m_skin ? m_skin->get_skin_line_info(GUI_SKIN::kLineGrid) : nullptr;
    // Past this point m_skin is not null, since line came from it, and the code below uses it
    // unchecked. Returning here leaves m_liveAction null, which showContextMenu tests.
    if (!line)
        return;
    setAcceptDrops(false);
    setDragDropMode(QAbstractItemView::DragOnly);

    m_liveAction = tipAction(tr("Live"), this, &VkEventListView::slotActLiveConnect);
    m_playbackAction = tipAction(tr("Playback"), this, &VkEventListView::slotActPlayBackConnect);
    m_closeFullScreenAction = tipAction(tr("Close Fullscreen"), this, &VkEventListView::signalCloseFullScreen);

    if (GUI_SKIN::_STATICIMG *rows = m_skin->get_static_image(GUI_SKIN::kStaticListOpen))
        setStateImages(rows->first, rows->first, rows->first);

    m_scrollBarStyle->setExtent(m_skin->get_coordinate_size(GUI_SKIN::kSizeScrollBarExtent));
    for (QVkScrollBar *bar : {m_verticalBar, m_horizontalBar}) {
        bar->setStyle(m_scrollBarStyle);
        dressScrollBar(bar, m_skin);
    }
    setVerticalScrollBar(m_verticalBar);
    setHorizontalScrollBar(m_horizontalBar);
    // The columns are fitted to the width by applyColumnWidths, so the list does not scroll
    // sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->hide();

    if (!m_header) {
        m_header = new QVkTableViewHeader(Qt::Horizontal, this);
        setHorizontalHeader(m_header);
        QPalette pal = m_header->palette();
        pal.setColor(QPalette::Text, defineColor(m_skin, GUI_SKIN::kColorDeep));
        m_header->setPalette(pal);
        m_header->setViewportTextColor(defineColor(m_skin, GUI_SKIN::kColorBright));
        m_header->setSectionLine(true, defineColor(m_skin, GUI_SKIN::kColorPanel), line->width);
        m_header->setSectionHeight(kHeaderHeight);
        if (QFont *font = m_skin->get_font(GUI_SKIN::kFontColumnHeader))
            m_header->setFont(*font);
    }
    horizontalHeader()->setCascadingSectionResizes(false);
    // TIME, the last column, absorbs the pixels that integer division in columnWidths leaves over.
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setItemDelegate(m_delegate);
    setWindowFlags(Qt::FramelessWindowHint);

    setTextColor(textColor(m_skin, GUI_SKIN::kTextRow));
    setDisabledTextColor(textColor(m_skin, GUI_SKIN::kTextRowDisabled));
    setHighlightedTextColor(textColor(m_skin, GUI_SKIN::kTextRowSelected));
    setHighlightColor(defineColor(m_skin, GUI_SKIN::kColorSelection));
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontCell))
        setFont(*font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setSelectionMode(QAbstractItemView::SingleSelection);

    connect(this, &QVkTableView::signalShowContextMenu, this, &VkEventListView::showContextMenu);
    m_hub.users->connectLoginChanged(this, [this](bool loggedIn) { slotChangeLoginStatus(loggedIn); });
    // The subscription in the constructor reports only changes, so the current format is read once
    // here.
    slotPreferenceChange();
    setTextElideMode(Qt::ElideRight);
}

QString VkEventListView::formatFor(int dateFormat, int timeFormat)
{
    return Preference::dateTimeFormat(dateFormat, timeFormat);
}

void VkEventListView::slotPreferenceChange()
{
    const PREFERENCE_STRUCT &preference = m_hub.preferences->preference();
    m_dateTimeFormat = formatFor(preference.date_format, preference.time_format);
}

// Shares available by weight, in whole pixels. In mode 1 a width of 500 gives 150, 0, 150, 0, 0,
// 200. Hidden columns keep an entry, so that list indexes match column numbers.
bool VkEventListView::columnWidths(int columnMode, const QList<int> &hidden, int available,
                                   int currentEventWidth, QList<int> *widths)
{
    const int *weights = kWeights[columnMode == 1 ? 1 : 0];
    int sum = 0;
    for (int column = 0; column < VkEventTableItemModel::kColumnCount; ++column) {
        if (!hidden.contains(column))
            sum += weights[column];
    }
    // With every weighted column hidden there is nothing to divide by; widths is left untouched.
    if (sum == 0)
        return false;
    widths->clear();
    for (int column = 0; column < VkEventTableItemModel::kColumnCount; ++column)
        widths->append(available * weights[column] / sum);
    // On a wide list the EVENT column stops growing; DEVICE and TIME take the rest.
    if ((*widths)[kEventColumn] >= kWideEventColumn) {
        // In mode 1, 1000 pixels give shares of 300, 0, 300, 0, 0, 400. With a current EVENT width
        // of 240 the excess is 60, so DEVICE gets 330, EVENT stays at 240 and TIME gets 430. If
        // the column is already as wide as its share or wider, the plain shares stand.
        const int excess = (*widths)[kEventColumn] - currentEventWidth;
        if (excess > 0) {
            (*widths)[0] += excess / 2;
            (*widths)[kEventColumn] = currentEventWidth;
            (*widths)[5] += excess / 2;
        }
    }
    return true;
}

void VkEventListView::applyColumnWidths()
{
    int available = width();
    if (verticalScrollBar() && verticalScrollBar()->isVisible())
        available -= verticalScrollBar()->width();
    // Applying the widths again for an unchanged width would undo columns the user has dragged.
    if (available == m_lastWidth)
        return;
    m_lastWidth = available;
    QList<int> widths;
    if (!columnWidths(m_columnMode, m_hiddenColumns, available, columnWidth(kEventColumn), &widths))
        return;
    for (int column = 0; column < widths.size(); ++column)
        setColumnWidth(column, widths[column]);
}

void VkEventListView::resizeEvent(QResizeEvent *event)
{
    applyColumnWidths();
    QVkTableView::resizeEvent(event);
}

void VkEventListView::paintEvent(QPaintEvent *event)
{
    QVkTableView::paintEvent(event);
}

void VkEventListView::showEvent(QShowEvent *event)
{
    QVkTableView::showEvent(event);
}

void VkEventListView::startDrag(Qt::DropActions supportedActions)
{
    QAbstractItemView::startDrag(supportedActions);
}

// The menu opens at the mouse cursor even when it was asked for by key. The index is passed on but
// not read: the actions work on the selected rows.
void VkEventListView::contextMenuEvent(QContextMenuEvent *event)
{
    showContextMenu(QCursor::pos(), indexAt(event->pos()));
}

void VkEventListView::showContextMenu(QPoint point, QModelIndex)
{
    if (!m_contextMenu)
        return;
    // Without the skin's line there are no actions and the menu stays empty.
    if (!m_liveAction) {
        m_contextMenu->clear();
        return;
    }
    fillEventListMenu(m_contextMenu, *m_hub.users, m_liveAction, m_playbackAction,
                      m_bFullScreen ? m_closeFullScreenAction : nullptr);
    m_contextMenu->popup(point);
}

void VkEventListView::slotActLiveConnect()
{
    openQuickViews(true);
}

void VkEventListView::slotActPlayBackConnect()
{
    openQuickViews(false);
}

// Opens one quick view for each selected row, live or as playback from the event's time. Rows are
// skipped when the hub no longer knows the device, when it is no video channel, or when the user
// lacks the right for the chosen mode.
void VkEventListView::openQuickViews(bool live)
{
    for (const QModelIndex &index : selectedItems(VkEventTableItemModel::ColumnDevice)) {
        // The raw pointer only supplies the uuid; the quick view gets the hub's current record.
        auto *device = index.data(VkEventTableItemModel::kObjectRole).value<LPDEVICE_INFO>();
        if (!device)
            continue;
        const TySpDeviceInfo record = m_hub.devices->getDeviceInfo(device->GetUuid());
        if (!record)
            continue;
        const QDateTime start =
            index.sibling(index.row(), VkEventTableItemModel::ColumnTime)
                .data(VkEventTableItemModel::kObjectRole)
                .toDateTime();
        if (!DEVICE_INFO::IsVideoChannelType(record->GetDeviceType())
            || !m_hub.users->loginUserMay(live ? Rights::kLive : Rights::kPlayback, record))
            continue;
        auto *view = new QuickViewDlg(record, m_container, live, start, CPDIManageRegistry::Instance(),
                                      nullptr, Qt::WindowFlags());
        view->show();
        // Ties the quick view to the list, so that it closes when the list is destroyed.
        connect(this, &QObject::destroyed, view, &QuickViewDlg::closeWindow);
    }
}

// Login and logout both empty the list, so the flag is ignored. clearEvents waits for the model's
// worker and can hold up the caller for about three seconds.
void VkEventListView::slotChangeLoginStatus(bool)
{
    if (m_model)
        m_model->clearEvents();
}

// Removes rows only, so the headers stay. The source must be a different model, because its rows
// are read after this model's are gone. A null source leaves the list empty.
void VkEventListView::copyRowsFrom(QStandardItemModel *source)
{
    if (!m_model)
        return;
    m_model->removeRows(0, m_model->rowCount());
    if (!source)
        return;
    for (int row = 0; row < source->rowCount(); ++row) {
        QList<QStandardItem *> cells;
        for (int column = 0; column < VkEventTableItemModel::kColumnCount; ++column) {
            QStandardItem *item = source->item(row, column);
            // An item can belong to one model only, hence the clones. They carry the data roles
            // too, so quick views also work from copied rows. An empty item stands in for a
            // missing cell and keeps later cells in their columns.
            cells << (item ? item->clone() : new QStandardItem);
        }
        m_model->appendRow(cells);
    }
}

} // namespace UI
