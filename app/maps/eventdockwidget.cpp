/*
 * Lists device events in a docked table, newest arrival on top, and opens live or recorded quick
 * views from the selected row. Events come in through the model's queued batches or straight from
 * the commander's signal; both ways find the device and end in addEvent, which builds the row and
 * inserts it under the model's row mutex. A login or configuration change empties the table, while
 * a preference change affects only the time text of later rows. Each row carries its device and
 * time as data, and quick views start from these rather than from the displayed text. Opened views
 * are held in a list and closed with the table.
 */
#include "eventdockwidget.h"

#include "mapalerts.h"
#include "mapcommander.h"
#include "mapslog.h"
#include "quickviewlist.h"

#include <config/globalconfig.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/eventlistmenu.h>
#include <widgets/iquickview.h>
#include <widgets/o2dwtitlebar.h>
#include <widgets/ovcontainer.h>
#include <widgets/skinlook.h>
#include <widgets/tipaction.h>
#include <widgets/vkmenu.h>
#include <widgets/vkscrollbar.h>
#include <widgets/vktabledelegates.h>
#include <widgets/panelseams.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QPainter>
#include <QStandardItem>

namespace {

// Indexed by column, so the order must match the column constants. The macro only marks the texts
// for translation; setupHeader translates them.
const char *const kHeaderTexts[DockEventTableView::kColumnCount] = {
    QT_TRANSLATE_NOOP("DockEventTableView", ""),
    QT_TRANSLATE_NOOP("DockEventTableView", "DEVICE"),
    QT_TRANSLATE_NOOP("DockEventTableView", "TIME"),
};
// The last width is only a start value, because the last section stretches over the space that is
// left.
const int kColumnWidths[DockEventTableView::kColumnCount] = {24, 114, 114};

// Device-reported texts go into the HTML escaped.
QString toolTipText(const QString &label, const TySpDeviceInfo &device, const QString &time)
{
    // All five values go into one arg call, which fills the places in a single pass. Chained calls
    // would also replace a "%2" that happens to be part of a device name.
    return QStringLiteral("<font color=#aabece>Type : %1<br>Name : %2<br>IP : %3<br>MAC : %4<br>TIME : "
                          "%5</font>")
        .arg(label.toHtmlEscaped(), device->GetDeviceName(true).toHtmlEscaped(),
             device->GetAddress().toHtmlEscaped(), device->GetMacAddress().toHtmlEscaped(),
             time.toHtmlEscaped());
}

} // namespace

// ---- model

DockEventTableViewModel::DockEventTableViewModel(QObject *owner)
    : UI::QVkTableViewItemModel(owner), m_owner(owner)
{
    // Queued, so rows are added from the event loop of the model's thread, whichever thread
    // reported the event, and after the reporting call has gone on.
    connect(this, &DockEventTableViewModel::signalAddItems, this, &DockEventTableViewModel::slotAddItems,
            Qt::QueuedConnection);
}

void DockEventTableViewModel::clearRows()
{
    // While the flag is set, arriving events are dropped instead of refilling what is being
    // emptied.
    m_clearing = true;
    {
        // Each lock has its own block, so the two mutexes are not held together here and no lock
        // order arises between them.
        QMutexLocker locker(&m_pendingMutex);
        m_pending.clear();
    }
    {
        QMutexLocker locker(&m_rowMutex);
        removeRows(0, rowCount());
    }
    m_clearing = false;
}

// The batched feed: queued here unless paused, handed over in one batch.
void DockEventTableViewModel::slotNewDeviceEvent(NOTIFY_DEVICE_EVENT event)
{
    // An event that arrives while paused is lost, not kept for later.
    if (m_paused || m_clearing)
        return;
    QList<NOTIFY_DEVICE_EVENT> batch;
    {
        QMutexLocker locker(&m_pendingMutex);
        m_pending << event;
        // The swap empties the waiting list and fills the batch in one step under the lock. The
        // signal is sent after the lock is released, so no receiver runs with the mutex held.
        batch.swap(m_pending);
    }
    emit signalAddItems(batch);
}

void DockEventTableViewModel::slotAddItems(QList<NOTIFY_DEVICE_EVENT> events)
{
    // The owner is kept as a plain QObject; with any other owner than the table the batch is
    // discarded.
    auto *view = qobject_cast<DockEventTableView *>(m_owner);
    if (!view || m_clearing)
        return;
    for (const NOTIFY_DEVICE_EVENT &e : events)
        view->slotNewDeviceEvent(e);
}

// ---- table

DockEventTableView::DockEventTableView(IHubDevices *devices, IHubUsers *users, IHubPreferences *preferences,
                                       QWidget *parent)
    : UI::QVkTableView(parent), m_devices(devices), m_users(users), m_preferences(preferences)
{
    m_container = m_preferences->getContainer();
    m_skin = m_preferences->getSkin();
    m_delegate = new UI::QDockEventViewStyledItemDelegate(this);
    m_model = new DockEventTableViewModel(this);
    m_verticalBar = new UI::QVkScrollBar(Qt::Vertical, this);
    m_horizontalBar = new UI::QVkScrollBar(Qt::Horizontal, this);
    m_barStyle = new UI::QVkScrollBarStyle(static_cast<QStyle *>(nullptr));
    // The bars do not own their style.
    m_barStyle->setParent(this);
    m_menu = new QVkMenu(this);
    m_live = UI::tipAction(tr("Live"), this, &DockEventTableView::slotActLiveConnect);
    m_playback = UI::tipAction(tr("Playback"), this, &DockEventTableView::slotActPlayBackConnect);
    m_closeFullScreen = UI::tipAction(tr("Close Fullscreen"), this, &DockEventTableView::signalCloseFullScreen);

    if (const GUI_SKIN::LINEINFO *line = m_skin ? m_skin->get_skin_line_info(GUI_SKIN::kLineGrid) : nullptr)
        m_rowPen = QPen(line->color, line->width);
    setAcceptDrops(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    const QColor viewColor(8, 23, 35);
    setColors(viewColor, viewColor, viewColor);
    if (m_skin) {
        m_barStyle->setExtent(m_skin->get_coordinate_size(GUI_SKIN::kSizeScrollBarExtent));
        for (UI::QVkScrollBar *bar : {m_verticalBar, m_horizontalBar}) {
            bar->setStyle(m_barStyle);
            UI::dressScrollBar(bar, m_skin);
        }
    }
    setVerticalScrollBar(m_verticalBar);
    setHorizontalScrollBar(m_horizontalBar);
    // The last column takes the spare width and long texts are cut with dots, so sideways
    // scrolling is switched off although the bar is installed.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_header = new UI::QVkTableViewHeader(Qt::Horizontal, this);
    setHorizontalHeader(m_header);
    QPalette pal = m_header->palette();
    pal.setColor(QPalette::Text, viewColor);
    m_header->setPalette(pal);
    m_header->setViewportTextColor(QColor(59, 83, 106));
    if (const GUI_SKIN::LINEINFO *line = m_skin ? m_skin->get_skin_line_info(GUI_SKIN::kLineGrid) : nullptr)
        m_header->setSectionLine(true, line->color, line->width);
    m_header->setSectionHeight(24);
    if (QFont *font = UI::skinFont(m_skin, GUI_SKIN::kFontSchedule))
        m_header->setFont(*font);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setCascadingSectionResizes(false);
    m_header->setStretchLastSection(true);
    setWindowFlags(Qt::FramelessWindowHint);
    setTextColor(UI::textColor(m_skin, GUI_SKIN::kTextRow));
    setDisabledTextColor(UI::textColor(m_skin, GUI_SKIN::kTextRowDisabled));
    setHighlightedTextColor(UI::textColor(m_skin, GUI_SKIN::kTextRowSelected));
    setHighlightColor(UI::defineColor(m_skin, GUI_SKIN::kColorSelection));
    if (QFont *font = UI::skinFont(m_skin, GUI_SKIN::kFontSchedule))
        setFont(*font);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTextElideMode(Qt::ElideRight);
    setItemDelegate(m_delegate);
    // Setting the header items also gives the empty model its columns, so the table has all its
    // sections as soon as the model is attached.
    setupHeader();
    setModel(m_model);
    verticalHeader()->hide();
    // paintEvent spaces its grid lines by the same constant; a different height here would let
    // rows and lines drift apart.
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    // Has to follow setModel: before that the header has no sections, and the widths would be
    // ignored.
    for (int c = 0; c < kColumnCount; ++c)
        setColumnWidth(c, kColumnWidths[c]);

    connect(this, &UI::QVkTableView::signalShowContextMenu, this, &DockEventTableView::showContextMenu);
    m_users->connectLoginChanged(this, [this](bool loggedIn) { slotChangeLoginStatus(loggedIn); });
    // The table is the context object of this connection, so a queued call is dropped if the table
    // is gone by then.
    m_preferences->connectPreferenceChange(this, [this] { slotPreferenceChange(); }, Qt::QueuedConnection);
    // Preferences are announced only when they change, so the first time format is fetched here,
    // before any row is built.
    slotPreferenceChange();
}

DockEventTableView::~DockEventTableView()
{
    // The quick views opened from the list close with it.
    const QList<QSharedPointer<IQuickView>> views = m_quickViews;
    // The list is emptied and each view disconnected before it is closed, so closing does not call
    // back into a table that is being destroyed or change the list under the loop. The local copy
    // keeps the views alive until the end.
    m_quickViews.clear();
    for (const QSharedPointer<IQuickView> &v : views)
        if (v) {
            QObject::disconnect(v.data(), nullptr, this, nullptr);
            v->closeWindow();
        }
}

void DockEventTableView::setupHeader()
{
    for (int column = 0; column < kColumnCount; ++column) {
        auto *item = new QStandardItem(tr(kHeaderTexts[column]));
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        m_model->setHorizontalHeaderItem(column, item);
    }
}

QString DockEventTableView::kindLabel(int kind, int index, int *iconId)
{
    const MapAlertKind *k = mapAlertKind(kind);
    // Reset to 0 for a kind without a label, so the caller never reads a leftover icon number.
    if (iconId)
        *iconId = k && k->label ? k->iconId : 0;
    if (!k || !k->label)
        return tr("Unknown");
    const QString text = tr(k->label);
    // Only labels with a place for the number receive it: "Input %1" with index 3 reads "Input 3".
    // Calling arg on a text without a place would log a warning.
    return text.contains(QLatin1String("%1")) ? text.arg(index) : text;
}

QString DockEventTableView::formatFor(int dateFormat, int timeFormat)
{
    return Preference::dateTimeFormat(dateFormat, timeFormat);
}

// Returns false and adds nothing for a null device, or for a child device whose recorder is not
// found. Otherwise the row goes on top, whatever its time: the order is that of arrival.
bool DockEventTableView::addEvent(const TySpDeviceInfo &device, int kind, const QDateTime &time, int index)
{
    if (!device)
        return false;
    QString name = device->GetDeviceName(true);
    if (DEVICE_INFO::IsChildType(device->GetDeviceType())) {
        const TySpDeviceInfo recorder =
            m_devices->getDeviceInfoByIndex(int(device->GetParentDeviceIndex()));
        if (!recorder)
            return false;
        // A channel is listed with its recorder, as in "Door (Recorder 1)", since channels of
        // different recorders may share a name.
        name += QStringLiteral(" (%1)").arg(recorder->GetDeviceName(true));
    }
    int iconId = 0;
    const QString label = kindLabel(kind, index, &iconId);
    const QDateTime local = time.toLocalTime();
    const QString timeText = local.toString(m_dateTimeFormat);
    const QString tip = toolTipText(label, device, timeText);

    // Taken only after the lookups and texts are done, so the mutex is held just for the change of
    // rows. clearRows takes the same mutex.
    QMutexLocker locker(&m_model->rowMutex());
    // The oldest row makes way.
    while (m_model->rowCount() >= DockEventTableViewModel::kMaxRows)
        m_model->removeRow(m_model->rowCount() - 1);
    QList<QStandardItem *> row;
    auto *icon = new QStandardItem;
    // The cell stays without a picture when the kind has no icon, there is no skin, or the skin
    // lacks that image.
    if (iconId)
        if (const GUI_SKIN::ICONIMG *image = m_skin ? m_skin->get_icon_image(quint16(iconId)) : nullptr)
            if (image->icon)
                icon->setIcon(*image->icon);
    auto *deviceCell = new QStandardItem(name);
    // Keeping the device in the row lets openQuickViews work without another lookup.
    deviceCell->setData(QVariant::fromValue(device), kDeviceRole);
    auto *timeCell = new QStandardItem(timeText);
    timeCell->setData(16, kKindRole);
    // The time is stored beside its text, because the text cannot be read back reliably once the
    // user picks another format.
    timeCell->setData(local, kTimeRole);
    row << icon << deviceCell << timeCell;
    for (QStandardItem *cell : row) {
        cell->setToolTip(tip);
        cell->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        cell->setEditable(false);
    }
    // The model takes ownership of the cells. With the limit enforced just before, the table holds
    // at most kMaxRows rows after this.
    m_model->insertRow(0, row);
    return true;
}

void DockEventTableView::slotHeaderButtonClicked(QString) {}

void DockEventTableView::showContextMenu(QPoint, QModelIndex)
{
    // The entry that leaves full screen is passed only while full screen is on. The position and
    // cell arguments are not used; the menu opens at the mouse pointer.
    UI::fillEventListMenu(m_menu, *m_users, m_live, m_playback, m_fullScreen ? m_closeFullScreen : nullptr);
    ORVALITEV2::seams::execMenu(m_menu, QCursor::pos());
}

void DockEventTableView::slotNewDeviceEvent(NOTIFY_DEVICE_EVENT event)
{
    // An event whose device is not known is dropped without a row.
    if (const TySpDeviceInfo device = m_devices->getDeviceInfo(event.device))
        addEvent(device, event.type, event.time, event.value);
}

void DockEventTableView::slotNewDeviceEventList(QList<NOTIFY_DEVICE_EVENT>) {}

// Runs for logging in and logging out alike, so rows collected under one login do not stay for the
// next.
void DockEventTableView::slotChangeLoginStatus(bool) { m_model->clearRows(); }

void DockEventTableView::slotChangeConfig(int)
{
    m_model->clearRows();
    viewport()->resize(size());
}

void DockEventTableView::sltEventOccur(QString, VKDEVICE_EVENT_INFO_T evt)
{
    // This way goes around the model's batch, so pausing the model does not hold these events
    // back. The device is found by its unique key instead of the identifier used by
    // slotNewDeviceEvent.
    if (const TySpDeviceInfo device = m_devices->getDeviceInfoByUniqueKey(evt.device))
        addEvent(device, evt.type, evt.time, evt.value);
}

void DockEventTableView::openQuickViews(bool live)
{
    for (const QModelIndex &cell : selectedItems(ColumnDevice)) {
        const TySpDeviceInfo device = cell.data(kDeviceRole).value<TySpDeviceInfo>();
        if (!device)
            continue;
        // The row's own time: the text may be in a format no longer current.
        const QDateTime start = cell.sibling(cell.row(), ColumnTime).data(kTimeRole).toDateTime();
        if (live)
            qCDebug(lcMaps) << start;
        else
            qCDebug(lcMaps) << "init quick view pb time" << start;
        // The right is checked for this very device and for the requested mode, since live and
        // playback are granted separately. A row that fails is skipped and the loop goes on.
        if (!m_container || !DEVICE_INFO::IsVideoChannelType(device->GetDeviceType())
            || !m_users->loginUserMay(live ? Rights::kLive : Rights::kPlayback, device))
            continue;
        const QSharedPointer<IQuickView> view = m_container->createQuickView(device, live, start);
        if (!view || !view->widget())
            continue;
        // The local pointer ends with this turn of the loop; the entry in m_quickViews keeps the
        // view alive and lets the destructor find it.
        holdUntilClosed(this, m_quickViews, view);
        view->widget()->show();
    }
}

void DockEventTableView::slotActLiveConnect() { openQuickViews(true); }
void DockEventTableView::slotActPlayBackConnect() { openQuickViews(false); }

void DockEventTableView::slotPreferenceChange()
{
    const PREFERENCE_STRUCT &p = m_preferences->preference();
    // Rows already in the table keep their old text; only events added from now on use the new
    // format.
    m_dateTimeFormat = formatFor(p.date_format, p.time_format);
}

void DockEventTableView::paintEvent(QPaintEvent *event)
{
    UI::QVkTableView::paintEvent(event);
    // Created after the base class has finished, because only one painter at a time may be active
    // on the viewport.
    QPainter painter(viewport());
    painter.setOpacity(1);
    painter.setPen(m_rowPen);
    const QRect r = viewport()->rect();
    // Lines are drawn for the full height, below the last row too, so an empty table still shows
    // its grid. With a row height of 20 and a viewport 100 high they lie at 19, 39, 59, 79 and 99.
    for (int k = 1; k <= r.height() / kRowHeight; ++k) {
        const int y = r.top() - 1 + kRowHeight * k;
        painter.drawLine(r.left(), y, r.right(), y);
    }
}

void DockEventTableView::resizeEvent(QResizeEvent *event) { UI::QVkTableView::resizeEvent(event); }
void DockEventTableView::showEvent(QShowEvent *event) { UI::QVkTableView::showEvent(event); }

void DockEventTableView::wheelEvent(QWheelEvent *event)
{
    UI::QVkTableView::wheelEvent(event);
    // Scrolling shifts the pixels already on screen, grid lines included, and repaints only the
    // strip that appears. The lines belong to the viewport and not to the rows, so the whole area
    // is drawn again.
    viewport()->update();
}

void DockEventTableView::contextMenuEvent(QContextMenuEvent *event)
{
    qCDebug(lcMaps) << event;
    showContextMenu(QCursor::pos(), indexAt(event->pos()));
}

// ---- dock

EventDockWidget::EventDockWidget(MapCommander *source, const QString &title, QWidget *parent,
                                 Qt::WindowFlags flags)
    : QDockWidget(title, parent, flags), m_source(source)
{
    QGlobalConfig *hub = source ? source->config() : nullptr;
    m_skin = hub ? hub->getSkin() : nullptr;
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, UI::defineColor(m_skin, GUI_SKIN::kColorDeep));
    setPalette(pal);
    setAutoFillBackground(true);
    auto *bar = new O2DWTitleBar(title, m_skin, this);
    bar->setContentsMargins(0, 0, 0, 0);
    setTitleBarWidget(bar);
    // Without these features the dock cannot be closed, moved or floated by the user.
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    // One hub object serves as all three interfaces: devices, users and preferences.
    m_view = new DockEventTableView(hub, hub, hub, this);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setWidget(m_view);
    setContentsMargins(8, 0, 8, 0);
    if (m_source)
        connect(m_source, &MapCommander::sigEventOccur, m_view, &DockEventTableView::sltEventOccur,
                Qt::QueuedConnection);
}

bool EventDockWidget::event(QEvent *event) { return QDockWidget::event(event); }
void EventDockWidget::resizeEvent(QResizeEvent *event) { QDockWidget::resizeEvent(event); }
