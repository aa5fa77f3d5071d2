/*
 * Shows device rows in a skinned tree and keeps several row models under string keys, one of which
 * is current. Each key has its own QDeviceTreeListModel; the proxy filters the current one and
 * feeds the view, so view indexes belong to the proxy and have to be mapped before they reach a
 * model. Calls that change rows go to the current model, or to every model in the InAll variants,
 * and then refit the columns. The default model is tracked apart from the current one and is what
 * collectDevices reads. initUi has to finish first, since it creates the header, proxy and first
 * model that the other methods use.
 */
#include "devicetreeview.h"

#include "checkindicators.h"
#include "commontreeheaderview.h"
#include "csvfield.h"
#include "devicetreedelegate.h"

#include <config/hubinterfaces.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/flatstyle.h>
#include <widgets/keyedmodels.h>
#include <widgets/skinholder.h>
#include <widgets/tipaction.h>
#include <widgets/vkmenu.h>
#include <widgets/vkscrollbar.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace {
// Stored untranslated and only marked for translation; columnTitles looks the text up on each
// call, so a translator installed after start-up still counts. The order is the model's column
// order, and columnWeights needs one entry per title.
const char *const kTitles[] = {
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Model"),
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Name"),
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Address"),
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Mac"),
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Bps"),
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Fps"),
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Resolution"),
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Codec"),
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Record"),
    QT_TRANSLATE_NOOP("QDeviceTreeView", "Ver"),
};
constexpr int kColumns = int(std::size(kTitles));

// Scroll bar pictures: add and sub line of each bar, groove, slider.

using BarSetter = void (UI::QVkScrollBar::*)(QPixmap *, QPixmap *, QPixmap *);
// The setter pointer chooses which part of the bar gets the pictures. It takes them in the order
// normal, hover, pressed; with firstOnly the normal picture fills all three places, so that part
// looks the same in each state. An id without an image leaves the bar's part as it was.
void setBarPictures(UI::QVkScrollBar *bar, GUI_SKIN::CSkinEntry *skin, quint32 id,
                    BarSetter setter, bool firstOnly)
{
    GUI_SKIN::BUTTONIMG *image = skin->get_button_image(id);
    if (!image)
        return;
    if (firstOnly)
        (bar->*setter)(image->normal, image->normal, image->normal);
    else
        (bar->*setter)(image->normal, image->hover, image->pressed);
}

// A colour the skin does not define becomes an invalid QColor instead of a null dereference.
QColor colourOr(const QColor *colour) { return colour ? *colour : QColor(); }

// Gives a null record for a null item and also for an item holding another type, because
// QVariant::value then returns a default-constructed value. Callers therefore test the result
// before using it.
TySpDeviceInfo recordAt(const QStandardItem *item)
{
    return item ? item->data(QDeviceTreeListModel::kRecordRole).value<TySpDeviceInfo>()
                : TySpDeviceInfo();
}
} // namespace

// Both context and users may be null; initUi tests them. modelFlag is only passed on to the models
// that addModel creates.
QDeviceTreeView::QDeviceTreeView(QWidget *parent, bool modelFlag, UI::CSkinHolder *context, IHubUsers *users)
    : KitQuietView(parent), m_context(context), m_users(users), m_modelFlag(modelFlag)
{
    initUi();
}

QDeviceTreeView::~QDeviceTreeView() = default;

QStringList QDeviceTreeView::columnTitles()
{
    QStringList out;
    for (const char *title : kTitles)
        out << QCoreApplication::translate("QDeviceTreeView", title);
    return out;
}

// Relative shares, not pixels or percent: they add up to 121, so the model column gets 24/121 of
// the width, about a fifth. fitColumns would size a column of weight 0 to its contents.
QList<int> QDeviceTreeView::columnWeights() { return {24, 20, 13, 15, 8, 5, 10, 9, 9, 8}; }

// Runs once, from the constructor. The order of the steps matters: the labels go into the header
// before the first addModel, which takes its column count from them, and the header and proxy
// exist before any model is attached.
void QDeviceTreeView::initUi()
{
    QPalette pal = palette();
    // A palette keeps separate brushes per colour group, so the background is cleared in all
    // three; otherwise it would come back when the window loses focus or is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setBrush(group, backgroundRole(), Qt::NoBrush);
    setPalette(pal);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(false);
    setDragEnabled(false);
    setDropIndicatorShown(false);
    // QTreeView then measures one row and uses its height for the others, in keeping with the
    // evenly spaced grid lines of paintEvent.
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setExpandsOnDoubleClick(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Channel rows start at the same left edge as their device's row, and no space is left for
    // branch arrows.
    setIndentation(0);

    // Stays null without a context, so each direct use of the skin below is guarded.
    m_skin = m_context ? m_context->skin() : nullptr;
    m_verticalBar = new UI::QVkScrollBar(Qt::Vertical, this);
    m_horizontalBar = new UI::QVkScrollBar(Qt::Horizontal, this);
    if (m_skin)
        skinScrollBars();

    // Without a skin or its grid line the view keeps its parts and lacks
    // only the look.
    if (const GUI_SKIN::LINEINFO *line =
            m_skin ? m_skin->get_skin_line_info(GUI_SKIN::kLineGrid) : nullptr)
        m_gridPen = QPen(colourOr(m_skin->get_define_color(GUI_SKIN::kColorPanel)), line->width);
    m_header = new QCommonTreeHeaderView(this, m_context, true);
    m_header->setLabels(columnTitles());
    m_header->setDefaultSectionSize(m_rowHeight);
    // The weights size every column, the last one too.
    m_header->setStretchLastSection(false);
    setHeader(m_header);
    // setHeader turns clicks off while the view does not sort; the header
    // still takes them to remember its sort orders.
    m_header->setSectionsClickable(true);
    m_header->setSortIndicatorShown(true);

    // The scroll area takes ownership of the bars and deletes the ones it had.
    setVerticalScrollBar(m_verticalBar);
    setHorizontalScrollBar(m_horizontalBar);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    m_delegate = new QDeviceTreeItemDelegate(this, m_context);
    setItemDelegate(m_delegate);
    // Only a parent that has the slot hears the delegate.
    QWidget *owner = parentWidget();
    // indexOfSlot compares normalized text, hence normalizedSignature, which drops the space after
    // the comma. It returns -1 for an unknown slot, where a plain connect would only warn at run
    // time.
    if (owner && owner->metaObject()->indexOfSlot(
                     QMetaObject::normalizedSignature("slotCheckClicked(int, bool)")) >= 0)
        connect(m_delegate, SIGNAL(signalCheckClicked(int, bool)), owner,
                SLOT(slotCheckClicked(int, bool)));

    if (m_skin)
        m_backgroundColour = colourOr(m_skin->get_define_color(GUI_SKIN::kColorGround));
    m_proxy = new QDeviceTreeItemProxyModel(this);
    // The view starts with a model in place, so m_currentModel is set from here on. It is not
    // added as the default, so collectDevices returns false until a default model is added.
    addModel(QString::fromLatin1(kDummyModel), false);
    setModel(m_proxy);

    auto *flat = new QFlatStyle(QFlatStyle::baseFor(style()));
    if (UI::setSkinCheckIndicators(flat, m_skin)) {
        // setStyle does not take ownership, so the view becomes the style's parent and frees it. A
        // style that received no indicators is never installed and is deleted at once.
        flat->setParent(this);
        setStyle(flat);
    } else {
        delete flat;
    }

    // paintEvent places the grid and edge lines by viewport coordinates, not by content, so the
    // whole viewport is repainted while a slider is dragged.
    for (UI::QVkScrollBar *bar : {m_verticalBar, m_horizontalBar}) {
        connect(bar, SIGNAL(sliderPressed()), viewport(), SLOT(update()));
        connect(bar, SIGNAL(sliderMoved(int)), viewport(), SLOT(update()));
        connect(bar, SIGNAL(sliderReleased()), viewport(), SLOT(update()));
    }
    connect(m_horizontalBar, SIGNAL(sliderMoved(int)), m_header->viewport(), SLOT(update()));

    connect(this, SIGNAL(doubleClicked(const QModelIndex &)), this,
            SLOT(slotDoubleClicked(const QModelIndex &)));
    // Queued, so the slot runs from the event loop after the header has finished handling the
    // click.
    connect(m_header, SIGNAL(signalSelectAllCheckBox(bool)), this,
            SLOT(slotSelectAllCheckBox(bool)), Qt::QueuedConnection);
    connect(this, SIGNAL(expanded(const QModelIndex &)), this,
            SLOT(slotExpanded(const QModelIndex &)));
    connect(this, SIGNAL(collapsed(const QModelIndex &)), this,
            SLOT(slotCollapsed(const QModelIndex &)));
    if (m_users)
        m_users->connectLoginChanged(this, [this](bool loggedIn) { slotChangeLoginStatus(loggedIn); });

    if (!m_contextMenu)
        m_contextMenu = new QVkMenu(this);
    if (!m_closeFullScreenAction)
        m_closeFullScreenAction = UI::tipAction(tr("Close Fullscreen"), this, &QDeviceTreeView::signalCloseFullScreen);
    // The view filters its own events, which lets eventFilter see a key release before the view's
    // handlers do.
    installEventFilter(this);
}

// Needs a skin: m_skin is used unchecked here, and initUi calls this only when there is one.
void QDeviceTreeView::skinScrollBars()
{
    const int inset = m_skin->get_coordinate_size(GUI_SKIN::kSizeSliderInset);
    for (UI::QVkScrollBar *bar : {m_verticalBar, m_horizontalBar}) {
        setBarPictures(bar, m_skin, GUI_SKIN::kButtonScrollGroove,
                       &UI::QVkScrollBar::setGroovePixmaps, true);
        setBarPictures(bar, m_skin, GUI_SKIN::kButtonScrollSlider,
                       &UI::QVkScrollBar::setSliderPixmaps, false);
        bar->setSliderMargins(inset, 0, -inset, 0);
    }
    // In Qt's terms the add line raises the bar's value and the sub line lowers it: down and right
    // are add lines, up and left are sub lines.
    setBarPictures(m_verticalBar, m_skin, GUI_SKIN::kButtonScrollDown,
                   &UI::QVkScrollBar::setAddLinePixmaps, false);
    setBarPictures(m_verticalBar, m_skin, GUI_SKIN::kButtonScrollUp,
                   &UI::QVkScrollBar::setSubLinePixmaps, false);
    setBarPictures(m_horizontalBar, m_skin, GUI_SKIN::kButtonScrollLeft,
                   &UI::QVkScrollBar::setSubLinePixmaps, false);
    setBarPictures(m_horizontalBar, m_skin, GUI_SKIN::kButtonScrollRight,
                   &UI::QVkScrollBar::setAddLinePixmaps, false);
}

// ------------------------------------------------------------------ models

bool QDeviceTreeView::addModel(const QString &key, bool isDefault)
{
    // A key in use is refused, and the current model stays as it was.
    if (m_models.contains(key))
        return false;
    auto *model =
        new QDeviceTreeListModel(this, m_header->labels().size(), m_modelFlag, key, m_context);
    // The model's own flag stays off even for the default model; the view knows its default
    // through m_defaultModel.
    model->setIsDefault(false);
    m_header->setModel(model);
    m_proxy->setSourceModel(model);
    m_models.insert(key, model);
    // A new model is shown at once, whether or not it is the default.
    m_currentModel = model;
    // A later default replaces the earlier one, which stays in m_models as an ordinary model.
    if (isDefault)
        m_defaultModel = model;
    return true;
}

bool QDeviceTreeView::setCurrentModel(const QString &key)
{
    return UI::showKeyedModel(m_models, key, m_proxy, m_currentModel);
}

void QDeviceTreeView::removeModel(const QString &key)
{
    const UI::TakenModel<QDeviceTreeListModel> out = UI::takeKeyedModel(m_models, key);
    QDeviceTreeListModel *removed = out.taken;
    QDeviceTreeListModel *next = out.next;
    if (!removed)
        return;
    // The default role does not pass to the next model. Until another default is added,
    // collectDevices returns false.
    if (removed == m_defaultModel)
        m_defaultModel = nullptr;
    // Removing a model that is not shown leaves the current one and the proxy alone.
    if (removed == m_currentModel) {
        m_currentModel = next;
        m_proxy->setSourceModel(next);
    }
    if (next)
        m_header->setModel(next);
    // Deleted last, after the default and current pointers and the proxy have let go of it.
    delete removed;
}

// -------------------------------------------------------------------- rows

void QDeviceTreeView::addDevice(const TySpDeviceInfo &device, int status)
{
    if (!m_currentModel || !device)
        return;
    // A device already in the model is updated in place, so adding it twice does not make a second
    // row.
    if (m_currentModel->findDeviceItem(device))
        m_currentModel->updateDevice(device);
    else
        m_currentModel->addDevice(device, status);
    fitColumns();
}

void QDeviceTreeView::addChannel(const TySpDeviceInfo &device, const TySpDeviceInfo &channel)
{
    if (!m_currentModel || !channel)
        return;
    // A channel whose device has no row goes in as a top-level row of its own, or updates that row
    // if it is already there.
    if (m_currentModel->findDeviceItem(device))
        m_currentModel->addChannel(device, channel);
    else
        addDevice(channel, channel->GetConnectStatus());
    fitColumns();
}

bool QDeviceTreeView::updateDevice(const TySpDeviceInfo &device)
{
    if (!m_currentModel || !device)
        return false;
    const bool done = m_currentModel->updateDevice(device);
    fitColumns();
    return done;
}

bool QDeviceTreeView::updateDeviceStatus(const TySpDeviceInfo &device, quint8 status)
{
    if (!m_currentModel || !device)
        return false;
    const bool done = m_currentModel->updateDeviceStatus(device, status);
    fitColumns();
    return done;
}

void QDeviceTreeView::updateDeviceInAll(const TySpDeviceInfo &device)
{
    if (!device)
        return;
    // The results are ignored because a device need not be in every model. qAsConst keeps the loop
    // from detaching the shared container.
    for (QDeviceTreeListModel *model : qAsConst(m_models))
        model->updateDevice(device);
    fitColumns();
}

void QDeviceTreeView::updateDeviceStatusInAll(const TySpDeviceInfo &device, quint8 status)
{
    if (!device)
        return;
    for (QDeviceTreeListModel *model : qAsConst(m_models))
        model->updateDeviceStatus(device, status);
    fitColumns();
}

bool QDeviceTreeView::containsDevice(const TySpDeviceInfo &device) const
{
    if (!device)
        return false;
    // With no current model the answer is true for any device that is not null.
    return !m_currentModel || m_currentModel->containsDevice(device);
}

bool QDeviceTreeView::containsDeviceIn(const QString &key, const TySpDeviceInfo &device) const
{
    const QDeviceTreeListModel *model = m_models.value(key);
    return model && model->containsDevice(device);
}

bool QDeviceTreeView::containsDeviceInAny(const TySpDeviceInfo &device) const
{
    for (const QDeviceTreeListModel *model : m_models) {
        if (model->containsDevice(device))
            return true;
    }
    return false;
}

int QDeviceTreeView::countDevice(const QString &key, const TySpDeviceInfo &device) const
{
    const QDeviceTreeListModel *model = m_models.value(key);
    return model ? model->countDevice(device) : 0;
}

int QDeviceTreeView::countDeviceInAll(const TySpDeviceInfo &device) const
{
    int count = 0;
    for (const QDeviceTreeListModel *model : m_models)
        count += model->countDevice(device);
    return count;
}

void QDeviceTreeView::removeDevice(const TySpDeviceInfo &device)
{
    if (!m_currentModel)
        return;
    m_currentModel->removeDevice(device);
    fitColumns();
}

// Expects an index of the source model, not one taken from the view, which would belong to the
// proxy.
void QDeviceTreeView::removeIndex(const QModelIndex &sourceIndex)
{
    if (!m_currentModel)
        return;
    m_currentModel->removeIndex(sourceIndex);
    fitColumns();
}

void QDeviceTreeView::removeCurrentRow()
{
    if (!m_currentModel)
        return;
    // The row under the cursor, through the filter, at the top level.
    QModelIndex source = m_proxy->mapToSource(currentIndex());
    // Climbs from a channel to its device, so a cursor on a channel removes the whole device row
    // with its channels. Without a current index the mapped index is invalid and nothing is
    // removed.
    while (source.parent().isValid())
        source = source.parent();
    if (source.isValid())
        m_currentModel->removeRow(source.row());
    fitColumns();
}

void QDeviceTreeView::clearDevices()
{
    if (!m_currentModel)
        return;
    m_currentModel->clearAll();
    fitColumns();
}

// ----------------------------------------------------------------- reading

QStringList QDeviceTreeView::getCsvLines() const
{
    if (!m_currentModel)
        return {};
    QList<int> columns;
    // Takes every column of the source model, so neither the filter nor columns hidden in the view
    // affect the lines.
    for (int c = 0; c < m_currentModel->columnCount(); ++c)
        columns << c;
    return csvLines(*m_currentModel, columns);
}

bool QDeviceTreeView::getDeviceList(const QString &key, QList<TySpDeviceInfo> &out) const
{
    const QDeviceTreeListModel *model = m_models.value(key);
    // An unknown key also returns true and leaves out unchanged, so the result does not tell
    // whether the key exists.
    if (!model)
        return true;
    for (int row = 0; row < model->rowCount(); ++row) {
        const TySpDeviceInfo device = recordAt(model->item(row, kRecordColumn));
        if (!device)
            continue;
        out << device;
        // Only recorders have their child rows read. Each channel follows its recorder in the
        // list.
        if (!DEVICE_INFO::IsRecorderType(device->GetDeviceType()))
            continue;
        // Child rows hang on the item in column 0, while their records sit in column 3.
        const QStandardItem *first = model->item(row, 0);
        for (int child = 0; first && child < first->rowCount(); ++child) {
            if (const TySpDeviceInfo channel = recordAt(first->child(child, kRecordColumn)))
                out << channel;
        }
    }
    return true;
}

void QDeviceTreeView::getDeviceMap(QMap<int, TySpDeviceInfo> &out) const
{
    if (!m_currentModel)
        return;
    // The key is the source row. A row without a record still gets an entry, holding a null
    // record, so callers must test the values.
    for (int row = 0; row < m_currentModel->rowCount(); ++row)
        out.insert(row, recordAt(m_currentModel->item(row, kRecordColumn)));
}

// Numbers the records of the default model in one running sequence and links channels to their
// devices. For a camera followed by a recorder with two channels, the camera gets 1, the recorder
// 2 and the channels 3 and 4; the channels have parent index 2, the top-level devices 0. The
// numbers are written through the record pointers, so this const method does change the records.
bool QDeviceTreeView::collectDevices(QList<TySpDeviceInfo> &out) const
{
    if (!m_defaultModel)
        return false;
    qint64 number = 0;
    for (int row = 0; row < m_defaultModel->rowCount(); ++row) {
        const TySpDeviceInfo device = recordAt(m_defaultModel->item(row, kRecordColumn));
        // A device without an identifier is left out along with its channels and uses up no
        // number.
        if (!device || device->GetUuid().isEmpty())
            continue;
        device->SetParentDeviceIndex(0);
        device->SetDeviceIndex(++number);
        out << device;
        if (DEVICE_INFO::IsCameraType(device->GetDeviceType()))
            continue;
        // Emptied before the channels are added again, so a repeated call does not pile them up.
        device->ClearChildren();
        const QStandardItem *first = m_defaultModel->item(row, 0);
        for (int child = 0; first && child < first->rowCount(); ++child) {
            const TySpDeviceInfo channel = recordAt(first->child(child, kRecordColumn));
            if (!channel || !DEVICE_INFO::IsChildType(channel->GetDeviceType()))
                continue;
            out << channel;
            channel->SetDeviceIndex(++number);
            channel->SetParentDeviceIndex(device->GetDeviceIndex());
            device->AddChild(channel);
        }
    }
    return true;
}

QModelIndexList QDeviceTreeView::getSelectedIndexes() const
{
    QModelIndexList out;
    if (!m_currentModel || !selectionModel())
        return out;
    for (const QModelIndex &row : selectionModel()->selectedRows(0)) {
        const QModelIndex source = m_proxy->mapToSource(row);
        // Selected channel rows are passed over; only top-level rows are returned, as source
        // indexes that removeIndex can take.
        if (!source.isValid() || source.parent().isValid())
            continue;
        if (recordAt(m_currentModel->item(source.row(), kRecordColumn)))
            out << source;
    }
    return out;
}

int QDeviceTreeView::getSelectedValue() const
{
    if (!selectionModel())
        return 0;
    const QModelIndexList rows = selectionModel()->selectedRows(kRecordColumn);
    if (rows.isEmpty())
        return 0;
    const QVariant value = rows.first().data(kRecordRole);
    // Only a plain integer in the record role counts. A row holding a device record gives 0, the
    // same as no selection.
    return value.userType() == QMetaType::Int ? value.toInt() : 0;
}

DEVICE_INFO_T QDeviceTreeView::getDeviceRecord(const QModelIndex &index) const
{
    // Works from any column of the row, and with proxy or source indexes alike, because sibling
    // and data go through the index's own model.
    const QModelIndex data = index.sibling(index.row(), kRecordColumn);
    const QVariant value = data.isValid() ? data.data(kRecordRole) : QVariant();
    if (value.userType() != qMetaTypeId<DEVICE_INFO_T>())
        return MakeEmptyDeviceInfoT();
    return value.value<DEVICE_INFO_T>();
}

void QDeviceTreeView::addDiscoveredDevice(int row, QDeviceInfo *device)
{
    Q_UNUSED(row);
    if (m_currentModel && device) {
        for (int i = 0; i < device->getStreamInfoCount(); ++i) {
            _STREAMINFO info;
            if (!device->getStreamInfo(i, info))
                continue;
            DEVICE_STREAM_ENTRY stream;
            stream.url = info.url;
            stream.resolution = info.resolution;
            stream.codecText = info.codec;
            // Clamped before narrowing: 300 becomes 255, where a bare cast to quint8 would wrap to
            // 44, and a negative rate becomes 0. The channel number below has the same upper
            // limit.
            stream.fps = quint8(qBound(0, info.fps, 255));
            stream.bitrate = info.bitrate;
            stream.gop = info.gop;
            stream.streamId = info.streamId;
            stream.channelId = quint8(qMin<quint16>(info.channel, 255));
            m_currentModel->addDiscoveredStream(device, stream);
        }
        m_currentModel->addDiscoveredDevice(device);
    }
    fitColumns();
}

void QDeviceTreeView::addDeviceRecord(const DEVICE_INFO_T &record)
{
    if (m_currentModel)
        m_currentModel->addDeviceRecord(record);
    fitColumns();
}

// Returns true whether or not a row matched; the model's own answer is not passed on.
// setDeviceRecord does the same.
bool QDeviceTreeView::setDiscoveredDevice(QDeviceInfo *device)
{
    if (m_currentModel)
        m_currentModel->setDiscoveredDevice(device);
    return true;
}

bool QDeviceTreeView::setDeviceRecord(const DEVICE_INFO_T &record)
{
    if (m_currentModel)
        m_currentModel->setDeviceRecord(record);
    return true;
}

// A top-level row has depth 0 and a channel under it 1. An invalid index also gives 0.
int QDeviceTreeView::indexDepth(const QAbstractItemModel *model, const QModelIndex &index)
{
    Q_UNUSED(model);
    int depth = 0;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        ++depth;
    return depth;
}

QString QDeviceTreeView::currentKey() const
{
    return m_currentModel ? m_currentModel->key() : QString();
}

int QDeviceTreeView::currentRowCount() const
{
    return m_currentModel ? m_currentModel->rowCount() : 0;
}

// ------------------------------------------------------------------- slots

void QDeviceTreeView::slotExpanded(const QModelIndex &) {}
// initUi connects this slot and its two neighbours by signature text, so renaming one would still
// compile and fail only at run time.
void QDeviceTreeView::slotCollapsed(const QModelIndex &) {}
void QDeviceTreeView::slotDoubleClicked(const QModelIndex &) {}

void QDeviceTreeView::slotPopupMenu(int n) { emit signalPopupMenu(n); }

void QDeviceTreeView::slotSelectAllCheckBox(bool on)
{
    if (!m_currentModel)
        return;
    for (int row = 0; row < m_currentModel->rowCount(); ++row)
        m_currentModel->setRowChecked(m_currentModel->index(row, 0), on);
}

void QDeviceTreeView::slotExpandIndex(const QModelIndex &sourceIndex, bool expand)
{
    // The expanded state belongs to the index in column 0, so the row's first cell is looked up. A
    // row the filter hides maps to an invalid index and is skipped; one already open is left
    // alone.
    const QModelIndex index = m_proxy->mapFromSource(sourceIndex.sibling(sourceIndex.row(), 0));
    if (index.isValid() && !isExpanded(index))
        setExpanded(index, expand);
}

void QDeviceTreeView::slotKeyboardSearch(const QString &text)
{
    // The text is a pattern, not a literal: "10.1" also matches "10x1". Case is ignored.
    m_proxy->setFilterRegExp(QRegExp(text, Qt::CaseInsensitive));
}

void QDeviceTreeView::slotChangeLoginStatus(bool loggedIn)
{
    // Logging out empties every model, not only the one shown; logging in changes nothing here.
    if (loggedIn)
        return;
    for (QDeviceTreeListModel *model : qAsConst(m_models))
        model->clearAll();
}

// ------------------------------------------------------------------ events

QList<QAction *> QDeviceTreeView::contextMenuActions() const
{
    if (!m_fullScreenMode)
        return {};
    return {m_closeFullScreenAction};
}

void QDeviceTreeView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_fullScreenMode)
        return;
    m_contextMenu->clear();
    m_contextMenu->addAction(m_closeFullScreenAction);
    m_contextMenu->exec(event->globalPos());
}

bool QDeviceTreeView::eventFilter(QObject *watched, QEvent *event)
{
    // Escape clears the selection on release, and the event is still handed on to QTreeView.
    if (watched == this && event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        clearSelection();
    return QTreeView::eventFilter(watched, event);
}

// Shares the width among the visible columns by weight. At 1210 pixels with all ten columns shown,
// each weight unit is worth 1210 / 121 = 10 pixels, so the columns get 240, 200, 130, 150, 80, 50,
// 100, 90, 90 and 80. Other widths round down and can leave a few pixels over on the right.
void QDeviceTreeView::fitColumns()
{
    int available = width();
    if (verticalScrollBar()->isVisible())
        available -= verticalScrollBar()->width();
    // Keeps the calls after each row change cheap: columns are resized only when the view's width
    // changes or the vertical bar appears or goes.
    if (available == m_fittedWidth)
        return;
    m_fittedWidth = available;
    const QList<int> weights = columnWeights();
    const int columns = qMin(kColumns, m_header->count());
    int sum = 0;
    for (int c = 0; c < columns; ++c) {
        if (isColumnHidden(c))
            continue;
        if (weights.at(c) > 0) {
            sum += weights.at(c);
        } else {
            resizeColumnToContents(c);
            available -= columnWidth(c) - 1;
        }
    }
    if (sum == 0)
        return;
    for (int c = 0; c < columns; ++c) {
        // The product is taken in 64 bits and divided last, so it neither overflows nor loses the
        // share to early rounding.
        if (weights.at(c) > 0 && !isColumnHidden(c))
            setColumnWidth(c, int(qint64(available) * weights.at(c) / sum));
    }
}

void QDeviceTreeView::paintEvent(QPaintEvent *event)
{
    const QRect area = viewport()->rect();
    {
        // The block ends this painter before QTreeView::paintEvent opens its own, as a widget can
        // have only one active painter at a time.
        QPainter painter(viewport());
        painter.setOpacity(1.0);
        painter.fillRect(area, m_backgroundColour);
        painter.setPen(m_gridPen);
        for (int b = 1; b <= area.height() / m_rowHeight; ++b) {
            // Puts each line on the last pixel of its row: with a row height of 30 the lines fall
            // at y = 29, 59, 89. m_rowHeight must not be 0, since the loop bound divides by it.
            const int y = area.top() - 1 + b * m_rowHeight;
            painter.drawLine(area.left(), y, area.right(), y);
        }
    }
    const bool empty = !m_currentModel || m_currentModel->rowCount() == 0;
    // An empty model leaves just the background and grid. The rows are otherwise painted over
    // them, so the fill has to come first.
    if (!empty)
        QTreeView::paintEvent(event);
    QPainter painter(viewport());
    // Drawn last in the background colour, to cover the outermost pixels of grid and rows on the
    // leading edge, and at the bottom when no horizontal bar is there.
    painter.setPen(m_backgroundColour);
    if (isRightToLeft()) {
        const int x = empty ? area.right() - 1 : area.right();
        painter.drawLine(x, area.top(), x, empty ? area.bottom() - 1 : area.bottom());
    } else {
        painter.drawLine(area.left(), area.top(), area.left(), area.bottom());
    }
    if (!horizontalScrollBar()->isVisible())
        painter.drawLine(0, area.bottom(), area.right(), area.bottom());
}

void QDeviceTreeView::resizeEvent(QResizeEvent *event)
{
    // width() already has the new value when the resize event arrives, so the columns are fitted
    // before the base class handles it.
    fitColumns();
    QTreeView::resizeEvent(event);
}

void QDeviceTreeView::showEvent(QShowEvent *event)
{
    fitColumns();
    QTreeView::showEvent(event);
}
