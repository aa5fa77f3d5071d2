/*
 * Paints the recordings of a device as coloured runs on a time axis and turns mouse positions on
 * that axis back into play times. The control manager holds the shared state: visible range, play
 * time, drag flag and recording cells. The bars item samples those cells at paint time and keeps
 * no copy, so a change needs just a repaint. The scene maps between x and time through m_drawRect,
 * whose width comes from recinfoRectUpdate; until that has run the width is zero and timeAt
 * answers the view start. The view sizes the scene to the channel count before the scene rebuilds
 * its rows.
 */
#include "devicerecinfoview.h"
#include "linegraphicitem.h"
#include "vktplaybackctrlmanager.h"

#include <config/globalconfig.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/skinlook.h>
#include <widgets/vkscrollbar.h>

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>

namespace {

// These two spans are the limits at which cellSeconds moves to a coarser cell; kDay is also the
// coarsest cell itself.
constexpr quint64 kDay = 86400;
constexpr quint64 kThirtyDays = 2592000;
// However long the view, a row never queries more cells than this.
constexpr int kMaxCells = 100000;

// A null manager or null preferences gives a null skin, and the colour and font lookups are then
// made with their fallbacks.
GUI_SKIN::CSkinEntry *processSkin(const VKTPlayBackCtrlManager *manager)
{
    const IHubPreferences *preferences = manager ? manager->hub() : nullptr;
    return preferences ? preferences->getSkin() : nullptr;
}

// Falls back at each missing link: no skin, no image, or a null pixmap. The substitute is one
// pixel wide and one row high, which is enough because paint stretches it to the width of the run.
QPixmap skinPixmap(GUI_SKIN::CSkinEntry *skin, quint32 id, const QColor &fallback)
{
    if (skin)
        if (GUI_SKIN::PIXIMG *image = skin->get_pixmap_image(id))
            if (image->pixmap && !image->pixmap->isNull())
                return *image->pixmap;
    QPixmap pixmap(1, DeviceRecInfoScene::kRowHeight);
    pixmap.fill(fallback);
    return pixmap;
}

QPen rowPen(const QColor &color, int width)
{
    // The flat cap ends a line at its end points, so a row's border does not reach into the row
    // below.
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
}

} // namespace

// ---------------------------------------------------------------- name cell

ChannelNameRectItem::ChannelNameRectItem(const QRectF &rect, GUI_SKIN::CSkinEntry *skin)
    : QGraphicsRectItem(rect),
      m_text(QObject::tr("Camera")),
      m_borderPen(rowPen(UI::defineColor(skin, GUI_SKIN::kColorLine, Qt::black), 1)),
      m_textPen(rowPen(UI::defineColor(skin, GUI_SKIN::kColorText, Qt::lightGray), 2))
{
    if (QFont *font = UI::skinFont(skin, GUI_SKIN::kFontSetupCell))
        m_font = *font;
    // Clears any extra spacing the skin's font brought along.
    m_font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
}

void ChannelNameRectItem::setText(const QString &text)
{
    m_text = text;
    update();
}

void ChannelNameRectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // The text's y is its baseline, 15 pixels down a 22-pixel row. The name is not elided or
    // clipped here, so a long one runs on past the border line.
    const QRectF r = rect();
    painter->setPen(m_borderPen);
    painter->drawLine(QPointF(r.right(), r.top()), QPointF(r.right(), r.bottom()));
    painter->setPen(m_textPen);
    painter->setFont(m_font);
    painter->drawText(QPointF(r.x() + 24, r.y() + 15), m_text);
}

// ---------------------------------------------------------------- bars

CamRecInfoGraphicsItem::CamRecInfoGraphicsItem(VKTPlayBackCtrlManager *manager)
    : m_manager(manager),
      m_alarmPixmap(skinPixmap(manager->skin(), GUI_SKIN::kPixmapMarkAlarm, QColor(200, 50, 50))),
      m_motionPixmap(skinPixmap(manager->skin(), GUI_SKIN::kPixmapMarkMotion, QColor(230, 170, 40))),
      m_sensorPixmap(skinPixmap(manager->skin(), GUI_SKIN::kPixmapMarkSensor, QColor(160, 80, 200))),
      m_otherPixmap(skinPixmap(manager->skin(), GUI_SKIN::kPixmapMarkOther, QColor(40, 160, 70)))
{
}

void CamRecInfoGraphicsItem::setRect(const QRectF &rect)
{
    // Has to come before m_rect changes: boundingRect returns m_rect, and the scene must learn of
    // the old bounds before they are lost.
    prepareGeometryChange();
    m_rect = rect;
    update();
}

// Picks the cell by the length of the view, limits included: 86400 s gives 60, 86401 s gives 1800,
// and 2592001 s gives 86400. The unsigned subtraction wraps when the end lies before the start,
// but that case returns 0 before span is used.
quint64 CamRecInfoGraphicsItem::cellSeconds() const
{
    const quint64 span = m_manager->viewEnd() - m_manager->viewStart();
    if (m_manager->viewEnd() <= m_manager->viewStart())
        return 0;
    return span <= kDay ? 60 : span <= kThirtyDays ? 1800 : kDay;
}

// Needs a view that is not empty, since it divides by its length; runs makes sure of that through
// cellSeconds. Times outside the view land on its edges. With a 3600 s view drawn 900 wide, a time
// 1800 s in gives 186 + 450 = 636.
double CamRecInfoGraphicsItem::xOf(quint64 t) const
{
    const quint64 s = m_manager->viewStart(), e = m_manager->viewEnd();
    t = std::clamp(t, s, e);
    return DeviceRecInfoScene::kNameWidth + double(t - s) * m_rect.width() / double(e - s);
}

// Values without a picture of their own, 0 included, get the general one; runs never hands out 0.
const QPixmap &CamRecInfoGraphicsItem::pixmapFor(int value) const
{
    switch (value) {
    case 19:
    case 23:
        return m_alarmPixmap;
    case 20:
        return m_motionPixmap;
    case 21:
        return m_sensorPixmap;
    default:
        return m_otherPixmap;
    }
}

// Walks each channel's cells from left to right and joins neighbours of equal value into one run,
// so a paint draws a few stretched pixmaps instead of one per cell. The result is empty without a
// device, a view or a width.
QVector<CamRecInfoGraphicsItem::Run> CamRecInfoGraphicsItem::runs(int *cells) const
{
    QVector<Run> out;
    int queries = 0;
    const quint64 cell = cellSeconds();
    if (cell != 0 && m_manager->device() && m_rect.width() > 0) {
        // Rounds down to a whole cell, because cells are asked for by their start. A view starting
        // at 100 with 60 s cells begins at 60; xOf then clamps that cell to the left edge.
        const quint64 first = m_manager->viewStart() / cell * cell;
        const quint64 end = m_manager->viewEnd();
        for (int row = 0; row < m_manager->deviceChannelCount(); ++row) {
            int value = 0;
            double runX = 0;
            int rowCells = 0;
            // Ends the open run at x, if there is one. Both edges are cut to whole pixels before
            // subtracting, so touching runs share an edge: 190.7 to 195.2 becomes x 190, width 5,
            // and the next run starts at 195.
            auto close = [&](double x) {
                if (value != 0)
                    out.append({row, value, int(runX), int(x) - int(runX)});
                value = 0;
            };
            for (quint64 t = first; t < end && rowCells < kMaxCells; t += cell, ++rowCells) {
                int v = 0;
                if (cell == 60) {
                    int dst = 0;
                    v = m_manager->minuteCell(row, t, dst);
                } else if (cell == 1800) {
                    // Half-hour cells tell just whether there is a recording, so the kind is
                    // reduced to 1 or 0.
                    v = m_manager->halfHourCell(row, t) ? 1 : 0;
                } else {
                    v = m_manager->dayCell(row, t);
                }
                ++queries;
                // An unchanged value lengthens the open run, or the open gap when it is 0.
                if (v == value)
                    continue;
                const double x = xOf(t);
                close(x);
                if (v != 0) {
                    value = v;
                    runX = x;
                }
            }
            // The loop closes a run when the value changes, so one that lasts to the end of the
            // view is still open here.
            close(xOf(end));
        }
    }
    if (cells)
        *cells = queries;
    return out;
}

void CamRecInfoGraphicsItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const bool halfHours = cellSeconds() == 1800;
    for (const Run &run : runs()) {
        // Cells narrower than a pixel can give a run of width 0, and there is nothing to scale a
        // pixmap to.
        if (run.width <= 0)
            continue;
        // In the half-hour view the value carries no recording type, so one picture serves for all
        // runs.
        const QPixmap &pixmap = halfHours ? m_otherPixmap : pixmapFor(run.value);
        // The item sits at the scene's origin, so the run's x, which already includes the name
        // column, is used as it is.
        painter->drawPixmap(run.x, DeviceRecInfoScene::kRowHeight * run.row,
                            pixmap.scaled(run.width, DeviceRecInfoScene::kRowHeight, Qt::IgnoreAspectRatio,
                                          Qt::FastTransformation));
    }
}

// ---------------------------------------------------------------- scene

DeviceRecInfoScene::DeviceRecInfoScene(VKTPlayBackCtrlManager *manager, int nameCells)
    : m_manager(manager), m_recordItem(new CamRecInfoGraphicsItem(manager)), m_lineItem(new LineGraphicItem())
{
    setBackgroundBrush(UI::defineColor(processSkin(m_manager), GUI_SKIN::kColorDeep, QColor(20, 24, 30)));
    // A fixed rectangle from the start: one grown from the items would
    // follow the play line it places itself.
    setSceneRect(0, 0, 570, 88);
    // Placeholder rows with the default text, shown until setDevice replaces them with one per
    // channel.
    for (int i = 0; i < nameCells; ++i) {
        auto *item = new ChannelNameRectItem(QRectF(0, 0, kNameWidth, kRowHeight), processSkin(m_manager));
        item->setPos(-1, kRowHeight * i);
        addItem(item);
        m_nameItems.append(item);
    }
    m_recordItem->setPos(0, 0);
    addItem(m_recordItem);
    addItem(m_lineItem);
    // Connected after setSceneRect and after the items exist, so the constructor's own rectangle
    // does not trigger rectChange.
    connect(this, &QGraphicsScene::sceneRectChanged, this, &DeviceRecInfoScene::rectChange);
    connect(manager, &VKTPlayBackCtrlManager::changePlayTime, this, &DeviceRecInfoScene::playHandleFlagMove);
    connect(manager, &VKTPlayBackCtrlManager::changeViewRange, this, &DeviceRecInfoScene::moveTimeRange);
    connect(manager, &VKTPlayBackCtrlManager::updateRecInfo, this, &DeviceRecInfoScene::recinfoUpdate);
}

// The reverse of the placing in playHandleFlagMove; the two must use the same scale or a click
// would not put the line under the pointer. An x over the names counts as the view start and one
// past the right edge as the view end. With a 3600 s view drawn 900 wide, x 636 gives 450 / 0.25 =
// 1800 s after the start.
quint64 DeviceRecInfoScene::timeAt(double x) const
{
    const quint64 s = m_manager->viewStart(), e = m_manager->viewEnd();
    const double width = m_drawRect.width();
    if (e <= s || !(width > 0))
        return s;
    const double from = std::clamp(x - kNameWidth, 0.0, width);
    return s + quint64(from / (width / double(e - s)));
}

void DeviceRecInfoScene::recinfoRectUpdate(QRectF rect)
{
    // The given rectangle covers the time axis alone: it is moved right by the name column and
    // keeps its width, while its height is replaced by the channel rows. A rectangle 900 wide at
    // 0,0 with 4 channels becomes 186,0 with size 900 x 88.
    m_drawRect = QRectF(rect.x() + kNameWidth, rect.y(), rect.width(), m_manager->deviceChannelCount() * kRowHeight);
    m_recordItem->setRect(m_drawRect);
}

void DeviceRecInfoScene::placeNames()
{
    for (int i = 0; i < m_nameItems.size(); ++i)
        m_nameItems[i]->setPos(-1, kRowHeight * i);
}

// Stretches the play line over the full scene height, then puts the line and names back in their
// places.
void DeviceRecInfoScene::rectChange(QRectF rect)
{
    m_lineItem->setRect(QRectF(0, 0, 1, rect.height()));
    playHandleFlagMove(m_manager->playTime());
    placeNames();
}

void DeviceRecInfoScene::playHandleFlagMove(qulonglong time)
{
    const quint64 s = m_manager->viewStart(), e = m_manager->viewEnd();
    // Hides the line when the play time is out of view. The empty-view test also keeps the
    // division below from a zero length.
    if (!m_manager->isInView(time) || e <= s) {
        m_lineItem->hide();
        return;
    }
    const double x = kNameWidth + double(time - s) * m_drawRect.width() / double(e - s);
    m_lineItem->setPos(int(x), 0);
    m_lineItem->show();
}

// The arguments are not used, as the manager already holds the range. A new range changes the
// line's x even when the play time stands still.
void DeviceRecInfoScene::moveTimeRange(qulonglong, qulonglong)
{
    playHandleFlagMove(m_manager->playTime());
    update();
}

void DeviceRecInfoScene::recinfoUpdate(qulonglong, qulonglong)
{
    update();
}

// Acts on the mouse first and then passes each event on to the base class, so normal scene
// handling still takes place.
bool DeviceRecInfoScene::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        if (!views().isEmpty())
            views().first()->setCursor(Qt::PointingHandCursor);
        break;
    case QEvent::GraphicsSceneMousePress: {
        auto *e = static_cast<QGraphicsSceneMouseEvent *>(event);
        // Requires the left button alone: a left press while another button is held starts no
        // drag.
        if (e->button() == Qt::LeftButton && e->buttons() == Qt::LeftButton) {
            m_manager->setHandleDragging(true);
            m_manager->setCurrPlayTime(timeAt(e->scenePos().x()));
        }
        break;
    }
    case QEvent::GraphicsSceneMouseMove: {
        auto *e = static_cast<QGraphicsSceneMouseEvent *>(event);
        // The drag flag lives in the manager, so moves seek for as long as it is set there.
        if (m_manager->handleDragging())
            m_manager->setCurrPlayTime(timeAt(e->scenePos().x()));
        break;
    }
    case QEvent::GraphicsSceneMouseRelease: {
        auto *e = static_cast<QGraphicsSceneMouseEvent *>(event);
        // Only the press that started a drag seeks on its release.
        if (m_manager->handleDragging()) {
            // Cleared before the last seek, so setCurrPlayTime runs with the drag already over.
            m_manager->setHandleDragging(false);
            m_manager->setCurrPlayTime(timeAt(e->scenePos().x()));
        }
        break;
    }
    default:
        break;
    }
    return QGraphicsScene::event(event);
}

// Rebuilds the name rows. The argument is just remembered for device(); the row count and the
// channel names are read from the manager, which must therefore hold the new device by now.
void DeviceRecInfoScene::setDevice(TySpDeviceInfo device)
{
    m_device = device;
    for (ChannelNameRectItem *item : qAsConst(m_nameItems)) {
        // Taken out of the scene before deletion; the scene owns its items, and the list still
        // points at them until it is cleared below.
        removeItem(item);
        delete item;
    }
    m_nameItems.clear();
    const int count = m_manager->deviceChannelCount();
    for (int i = 0; i < count; ++i) {
        auto *item = new ChannelNameRectItem(QRectF(0, 0, kNameWidth, kRowHeight), processSkin(m_manager));
        item->setPos(-1, kRowHeight * i);
        addItem(item);
        m_nameItems.append(item);
    }
    if (const TySpDeviceInfo root = m_manager->device()) {
        // Just the height follows the new channel count; the position and width set by
        // recinfoRectUpdate stay.
        m_drawRect.setHeight(count * kRowHeight);
        m_recordItem->setRect(m_drawRect);
        if (DEVICE_INFO::IsRecorderType(root->GetDeviceType())) {
            const QList<TySpDeviceInfo> channels = root->GetChildren();
            // A channel without a child entry is named by its position, so index 4 becomes "CAM
            // 5". Devices that are not recorders keep the default text.
            for (int i = 0; i < count; ++i) {
                const QString name = i < channels.size() && channels[i] ? channels[i]->GetDeviceName(true)
                                                                        : QStringLiteral("CAM %1").arg(i + 1);
                m_nameItems[i]->setText(name);
                m_nameItems[i]->show();
            }
        }
    }
    update();
}

// ---------------------------------------------------------------- view

DeviceRecinfoView::DeviceRecinfoView(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin, QWidget *parent)
    : QGraphicsView(parent),
      m_skin(skin),
      m_manager(manager),
      m_scene(new DeviceRecInfoScene(manager, 32)),
      m_verticalBar(new UI::QVkScrollBar(Qt::Vertical, this)),
      m_barStyle(new UI::QVkScrollBarStyle(static_cast<QStyle *>(nullptr)))
{
    // setStyle does not take ownership, so the view becomes the style's parent and deletes it.
    m_barStyle->setParent(this);
    setScene(m_scene);
    setFrameStyle(0);
    setContentsMargins(0, 0, 0, 0);
    // Keeps a scene smaller than the viewport in the top left corner instead of the centre.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scene->setSceneRect(0, 0, 570, 88);
    if (skin) {
        m_barStyle->setExtent(skin->get_coordinate_size(GUI_SKIN::kSizeScrollBarExtent));
        UI::dressScrollBar(m_verticalBar, skin);
    }
    m_verticalBar->setStyle(m_barStyle);
    setVerticalScrollBar(m_verticalBar);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    setMinimumHeight(88);
    connect(manager, &VKTPlayBackCtrlManager::changeDevice, this, &DeviceRecinfoView::changeDeviceInfo);
}

DeviceRecinfoView::~DeviceRecinfoView()
{
    // The scene was created without a parent, so the view deletes it, after detaching from it.
    setScene(nullptr);
    delete m_scene;
}

// Does nothing when the scene already shows this device. A null device keeps the row count and
// heights of the last one.
void DeviceRecinfoView::changeDeviceInfo(TySpDeviceInfo parentDeviceInfo)
{
    if (parentDeviceInfo == m_scene->device())
        return;
    // A closed device leaves its rows without its channels' names.
    if (!parentDeviceInfo) {
        m_scene->setDevice(parentDeviceInfo);
        return;
    }
    m_rows = m_manager->deviceChannelCount();
    // Keeps the view from growing past its rows: 16 channels give at most 352 pixels.
    setMaximumHeight(m_rows * DeviceRecInfoScene::kRowHeight);
    m_scene->setSceneRect(0, 0, width(), m_rows * DeviceRecInfoScene::kRowHeight);
    m_scene->setDevice(parentDeviceInfo);
}

void DeviceRecinfoView::resizeEvent(QResizeEvent *event)
{
    // The scene takes the viewport's new width but keeps its height by rows, so there is nothing
    // to scroll sideways.
    m_scene->setSceneRect(0, 0, event->size().width(), m_rows * DeviceRecInfoScene::kRowHeight);
    QGraphicsView::resizeEvent(event);
}

// Over the name column the wheel scrolls the rows as usual. Over the bars it is accepted, so it
// does not go on to the parent, and its delta is passed on by signal.
void DeviceRecinfoView::wheelEvent(QWheelEvent *event)
{
    if (event->position().x() < DeviceRecInfoScene::kNameWidth + 1) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    event->accept();
    if (rect().contains(event->position().toPoint()))
        emit signalMouseWheel(event->angleDelta().y());
}
