/*
 * Draws each map item as a set of separate scene items: icon, background and label, plus a range
 * fan for cameras or a count badge for clusters. The icon leads: when it moves or the zoom
 * changes, layoutAt places the other parts around its centre and scales them against the zoom, so
 * they keep their size on screen. The icon's mouse and selection signals arrive in the slots here,
 * which pass them on with the item's key. Cameras and clusters extend the build, layout and
 * visibility steps and call the base version in each. baseState gathers what is stored about an
 * item, and applyItemLook puts a stored look back.
 */
#include "mapgraphicsitems.h"

#include "mapalerts.h"
#include "mapcommander.h"
#include "mapslog.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// Deletes a part unless the scene took it with it already; deleting also
// takes it off the scene.
template <typename T>
void dropPart(QPointer<T> &part, QObject *owner)
{
    if (part) {
        // Cut off first, so nothing emitted during the deletion reaches an owner that is itself
        // being destroyed.
        part->disconnect(owner);
        delete part.data();
    }
    part.clear();
}

// Every relayout sets each part's scale; only a new one is handed on, as
// setScale marks the part's geometry changed even when it stays.
void keepScale(QGraphicsItem *part, qreal scale)
{
    if (part && part->scale() != scale)
        part->setScale(scale);
}

} // namespace

MapGraphicsBaseItem::MapGraphicsBaseItem(MapCommander *commander, QGraphicsView *view,
                                         QGraphicsScene *scene, QGraphicsItem *parent)
    : BaseGraphicsObjcet(parent), m_view(view), m_scene(scene), m_commander(commander)
{
    m_kind = kBaseKind;
    m_blinkTimer.setInterval(kBlinkIntervalMs);
    // Named with its class because a constructor cannot reach a subclass's build; cameras and
    // clusters call theirs from their own constructors. The connections below need the parts it
    // creates.
    MapGraphicsBaseItem::build();
    connect(m_icon, &MapImageItem::sigFocusInEvent, this, &MapGraphicsBaseItem::sltFocusInEvent);
    connect(m_icon, &MapImageItem::sigFocusOutEvent, this, &MapGraphicsBaseItem::sltFocusOutEvent);
    connect(m_icon, &MapImageItem::sigHoverEnterEvent, this, &MapGraphicsBaseItem::sltHoverEnterEvent);
    connect(m_icon, &MapImageItem::sigHoverMoveEvent, this, &MapGraphicsBaseItem::sltHoverMoveEvent);
    connect(m_icon, &MapImageItem::sigHoverLeaveEvent, this, &MapGraphicsBaseItem::sltHoverLeaveEvent);
    connect(m_icon, &MapImageItem::sigMousePressEvent, this, &MapGraphicsBaseItem::sltMousePressEvent);
    connect(m_icon, &MapImageItem::sigMouseMoveEvent, this, &MapGraphicsBaseItem::sltMouseMoveEvent);
    connect(m_icon, &MapImageItem::sigMouseReleaseEvent, this,
            &MapGraphicsBaseItem::sltMouseReleaseEvent);
    connect(m_icon, &MapImageItem::sigSelectChange, this, &MapGraphicsBaseItem::sltSelectChange);
    connect(m_icon, &MapImageItem::sigDblClicked, this, &MapGraphicsBaseItem::sltDblClicked);
    connect(m_label, &MapTextItem::sigUpdateRect, this, &MapGraphicsBaseItem::sltUpdateRectText);
}

// The parts have no parent item, so they would outlive this object if they were not deleted here.
MapGraphicsBaseItem::~MapGraphicsBaseItem()
{
    m_blinkTimer.stop();
    if (m_groupColor && m_bg)
        m_bg->setColor(m_ownColor);
    m_groupColor.reset();
    dropPart(m_icon, this);
    dropPart(m_bg, this);
    dropPart(m_label, this);
    m_record.reset();
}

// May run more than once: the subclasses call it again, and m_built keeps the scene insertions and
// connections from being repeated. The view's zoom signal is looked up by name at run time,
// because QGraphicsView itself declares no such signal.
void MapGraphicsBaseItem::build()
{
    if (!m_icon)
        m_icon = new MapImageItem;
    if (!m_bg)
        m_bg = new MapBgItem;
    if (!m_label)
        m_label = new MapTextItem;
    if (m_built)
        return;
    // Remembers the background's starting colour, so clearGroupColor has something to go back to
    // before setBgColor is ever called.
    m_ownColor = m_bg->getColor();
    if (m_scene) {
        m_scene->addItem(this);
        m_scene->addItem(m_icon);
        m_scene->addItem(m_bg);
        m_scene->addItem(m_label);
    }
    const QPointF at = m_icon->pos();
    layoutAt(at);
    emit sigPosChange(at);
    connect(m_icon, &MapImageItem::sigPosChange, this, &MapGraphicsBaseItem::sltPosChange);
    // The map view announces its zoom; a plain view has nothing to announce.
    if (m_view && m_view->metaObject()->indexOfSignal("sigScaleChange()") >= 0)
        connect(m_view, SIGNAL(sigScaleChange()), this, SLOT(sltScaleChange()));
    connect(&m_blinkTimer, &QTimer::timeout, this, &MapGraphicsBaseItem::sltTimeoutBlink);
    m_blinkTimer.stop();
    m_built = true;
}

// The item's box is the background's, which is why setBgSize has to announce a geometry change on
// this item.
QRectF MapGraphicsBaseItem::boundingRect() const
{
    return m_bg ? m_bg->boundingRect() : QRectF();
}

// The result is always finite and above zero, since the layout divides by it; a missing view or an
// unusable transform counts as a zoom of 1.
qreal MapGraphicsBaseItem::viewScale() const
{
    const qreal s = m_view ? m_view->transform().m11() : 1.0;
    return std::isfinite(s) && s > 0 ? s : 1.0;
}

// Returns the top left corner that puts a part's centre on the icon's centre. Parts are drawn at
// 1/s of their size, so both halves are divided by s. With the icon at 100 and 40 wide, a part 60
// wide and s = 2, that is 100 + 10 - 15 = 95: the icon spans 100 to 120, the part 95 to 125, and
// both centre on 110.
QPointF MapGraphicsBaseItem::centredOnIcon(const QPointF &imagePos, const QSizeF &partSize,
                                           qreal s) const
{
    const QSizeF icon = m_icon ? m_icon->boundingRect().size() : QSizeF();
    return imagePos + QPointF(icon.width() / 2, icon.height() / 2) / s
           - QPointF(partSize.width() / 2, partSize.height() / 2) / s;
}

// Moves everything except the icon, so running it from the icon's own position signal cannot loop.
void MapGraphicsBaseItem::layoutAt(const QPointF &imagePos)
{
    const qreal s = viewScale();
    setPos(imagePos);
    if (m_bg)
        m_bg->setPos(centredOnIcon(imagePos, m_bg->boundingRect().size(), s));
    if (m_label && m_icon) {
        // The label is centred below the icon's centre, lowered by half its own height plus 5. At
        // s = 1, an icon of 40 by 40 at (100, 100) and a label of 80 by 20 give (120 - 40, 120 +
        // 10 + 5) = (80, 135).
        const QSizeF icon = m_icon->boundingRect().size();
        const QSizeF label = m_label->boundingRect().size();
        m_label->setPos(imagePos + QPointF(icon.width() / 2, icon.height() / 2) / s
                        + QPointF(-label.width() / 2, label.height() / 2 + 5) / s);
    }
    applyViewScale(s);
    applyZValues();
    update();
}

void MapGraphicsBaseItem::applyViewScale(qreal scale)
{
    // Cancels the view's zoom: at zoom 2 the parts are scaled by 0.5 and keep their size on
    // screen.
    const qreal f = 1.0 / scale;
    keepScale(this, f);
    keepScale(m_icon, f);
    keepScale(m_bg, f);
    keepScale(m_label, f);
}

// The icon lies on top, so it is the part that gets the mouse. The camera's range (0.4) and the
// cluster's badge (0.2) fit between it and the background.
void MapGraphicsBaseItem::applyZValues()
{
    setZValue(0.1);
    if (m_bg)
        m_bg->setZValue(0.1);
    if (m_label)
        m_label->setZValue(0.1);
    if (m_icon)
        m_icon->setZValue(0.5);
}

// Lays out again after a size change; unlike sltPosChange it emits nothing, as the icon has not
// moved.
void MapGraphicsBaseItem::relayout()
{
    if (m_icon)
        layoutAt(m_icon->pos());
}

// The parts are not children of this item, so hiding it would leave them on the scene. This also
// sets the label, overriding an earlier setNameVisible.
void MapGraphicsBaseItem::setAllVisible(bool visible)
{
    setVisible(visible);
    if (m_icon)
        m_icon->setVisible(visible);
    if (m_bg)
        m_bg->setVisible(visible);
    if (m_label)
        m_label->setVisible(visible);
}

bool MapGraphicsBaseItem::containsGraphicsItem(const QGraphicsItem *item) const
{
    // The null test matters: a part that is gone is null as well and would otherwise match a null
    // item.
    return item && (item == this || item == m_icon.data() || item == m_bg.data()
                    || item == m_label.data());
}

// Covers the item's own colour without changing m_ownColor, so the group can be taken off again.
void MapGraphicsBaseItem::setGroupColor(const QColor &c)
{
    clearGroupColor();
    m_groupColor = c;
    if (m_bg)
        m_bg->setColor(c);
}

void MapGraphicsBaseItem::clearGroupColor()
{
    m_groupColor.reset();
    if (m_bg)
        m_bg->setColor(m_ownColor);
}

void MapGraphicsBaseItem::setMapItemRecord(const tySpMapItem &record)
{
    // Keeps a private copy, so later changes to the caller's record do not show here; null clears
    // it.
    m_record = record ? tySpMapItem(new st_map_item(*record)) : tySpMapItem();
}

void MapGraphicsBaseItem::setImagePath(const QString &path)
{
    if (m_icon)
        m_icon->setImagePath(path);
}

QString MapGraphicsBaseItem::getImagePath() const
{
    return m_icon ? m_icon->getImagePath() : QString();
}

// Moves only the icon; the other parts follow through its sigPosChange.
void MapGraphicsBaseItem::setImagePos(const QPointF &pos)
{
    if (m_icon)
        m_icon->setPos(pos);
}

QPointF MapGraphicsBaseItem::getImagePos() const
{
    return m_icon ? m_icon->pos() : QPointF();
}

void MapGraphicsBaseItem::centerImageOn(const QPointF &pos)
{
    if (m_icon) {
        const QSizeF size = m_icon->boundingRect().size();
        m_icon->setPos(pos - QPointF(size.width() / 2, size.height() / 2));
    }
}

QPointF MapGraphicsBaseItem::getBgBottomRight() const
{
    if (!m_bg)
        return {};
    const QSizeF size = m_bg->boundingRect().size();
    return m_bg->pos() + QPointF(size.width(), size.height());
}

void MapGraphicsBaseItem::setImageSize(const QSizeF &size)
{
    if (!m_icon)
        return;
    // The rectangle starts at (0, 0) because the layout works from sizes alone. A new size shifts
    // the icon's centre without moving its position, hence the explicit relayout.
    m_icon->setRect(QRectF(QPointF(0, 0), size));
    relayout();
}

QSizeF MapGraphicsBaseItem::getImageSize() const
{
    // The negative size marks a missing icon; QSizeF treats it as invalid.
    return m_icon ? m_icon->boundingRect().size() : QSizeF(-1, -1);
}

void MapGraphicsBaseItem::setImageMovable(bool movable)
{
    // Only the icon can be dragged, and it takes the other parts along.
    if (m_icon)
        m_icon->setFlag(ItemIsMovable, movable);
}

// Selection lives on the icon, and sltSelectChange mirrors it onto this item.
void MapGraphicsBaseItem::setImageSelected(bool selected)
{
    if (m_icon)
        m_icon->setSelected(selected);
}

bool MapGraphicsBaseItem::isImageSelected() const
{
    return m_icon && m_icon->isSelected();
}

bool MapGraphicsBaseItem::isImageVisible() const
{
    return m_icon && m_icon->isVisible();
}

void MapGraphicsBaseItem::setToolTip(const QString &tip)
{
    if (m_icon)
        m_icon->setToolTip(tip);
}

void MapGraphicsBaseItem::setBgColor(const QColor &c)
{
    // Becomes the item's own colour, the one that clearGroupColor restores and baseState stores.
    m_ownColor = c;
    if (m_bg)
        m_bg->setColor(c);
}

void MapGraphicsBaseItem::setBorderColor(const QColor &c)
{
    if (m_bg)
        m_bg->setBorderColor(c);
}

QColor MapGraphicsBaseItem::getBorderColor() const
{
    return m_bg ? m_bg->getBorderColor() : QColor();
}

void MapGraphicsBaseItem::setBorderWidth(int width)
{
    if (m_bg)
        m_bg->setBorderWidth(width);
}

int MapGraphicsBaseItem::getBorderWidth() const
{
    return m_bg ? m_bg->getBorderWidth() : 0;
}

void MapGraphicsBaseItem::setBgSize(const QSizeF &size)
{
    if (!m_bg)
        return;
    // The item's box is the background's: only a new size changes it
    // (compared exactly, as QSizeF's == is fuzzy).
    const QSizeF now = m_bg->boundingRect().size();
    if (now.width() != size.width() || now.height() != size.height())
        prepareGeometryChange();
    m_bg->setRect(QRectF(QPointF(0, 0), size));
    relayout();
}

QSizeF MapGraphicsBaseItem::getBgSize() const
{
    return m_bg ? m_bg->boundingRect().size() : QSizeF(-1, -1);
}

void MapGraphicsBaseItem::setName(const QString &name)
{
    // A new text changes the label's width and so its centring; the label's sigUpdateRect leads to
    // the new layout.
    if (m_label)
        m_label->setText(name);
}

void MapGraphicsBaseItem::setNameBgColor(const QColor &c)
{
    if (m_label)
        m_label->setBgColor(c);
}

QColor MapGraphicsBaseItem::getNameBgColor() const
{
    return m_label ? m_label->getBgColor() : QColor();
}

void MapGraphicsBaseItem::setNameColor(const QColor &c)
{
    if (m_label)
        m_label->setTextColor(c);
}

QColor MapGraphicsBaseItem::getNameColor() const
{
    return m_label ? m_label->getTextColor() : QColor();
}

void MapGraphicsBaseItem::setNameFont(const QFont &font)
{
    if (m_label)
        m_label->setFont(font);
}

void MapGraphicsBaseItem::setNameVisible(bool visible)
{
    if (m_label)
        m_label->setVisible(visible);
}

bool MapGraphicsBaseItem::isNameVisible() const
{
    return m_label && m_label->isVisible();
}

void MapGraphicsBaseItem::setCursorShape(Qt::CursorShape shape)
{
    // Hover moves arrive in quick succession, so the viewport's cursor is only set when its shape
    // differs.
    if (!m_view || m_view->viewport()->cursor().shape() == shape)
        return;
    m_cursor = QCursor(shape);
    m_view->viewport()->setCursor(m_cursor);
}

void MapGraphicsBaseItem::sltPosChange()
{
    if (!m_icon)
        return;
    const QPointF at = m_icon->pos();
    // Laid out before the signal, so listeners find the parts in their new places.
    layoutAt(at);
    emit sigPosChange(at);
}

void MapGraphicsBaseItem::sltScaleChange()
{
    // The icon keeps its scene position, but each offset from it depends on the zoom. Listeners
    // get sigPosChange for this as well.
    sltPosChange();
}

void MapGraphicsBaseItem::sltUpdateRectText(QRectF)
{
    sltPosChange();
}

void MapGraphicsBaseItem::sltSelectChange(bool bSelected)
{
    qCDebug(lcMaps) << "item select change : " << bSelected;
    // Selecting a blinking item ends its alert early; deselecting does not. The count goes back to
    // 0 so the next alert runs its full length.
    if (bSelected && m_blinkTimer.isActive()) {
        m_blinkTimer.stop();
        m_blinkCount = 0;
        if (m_bg)
            m_bg->setColor(normalColor());
    }
    setSelected(bSelected);
    if (m_bg)
        m_bg->setBorderVisible(bSelected);
    emit sigSelectChange(m_key, bSelected);
}

void MapGraphicsBaseItem::sltDblClicked()
{
    emit sigDblClicked(m_key);
}

void MapGraphicsBaseItem::sltHoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    m_hovered = true;
}

void MapGraphicsBaseItem::sltHoverMoveEvent(QGraphicsSceneHoverEvent *)
{
    setCursorShape(m_hovered ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void MapGraphicsBaseItem::sltHoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    m_hovered = false;
    setCursorShape(Qt::ArrowCursor);
}

// The repeated selection is emitted from the icon instead of calling the slot here, so each
// follower of the icon hears it, including the camera's range. Qt reports no change when an item
// that is already selected is selected again.
void MapGraphicsBaseItem::sltMousePressEvent(QGraphicsSceneMouseEvent *event)
{
    qCDebug(lcMaps) << "item press" << event->button();
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    // A press on the selected icon selects it again for the view and docks.
    if (m_icon && m_icon->isSelected())
        emit m_icon->sigSelectChange(true);
}

void MapGraphicsBaseItem::sltMouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    qCDebug(lcMaps) << "item release" << event->button();
    m_pressed = false;
}

void MapGraphicsBaseItem::sltEventOccur(VKDEVICE_EVENT_INFO_T evt)
{
    // Alerts are ignored in edit mode, where centring the view would pull the map away from under
    // the user's work.
    if (!m_commander || !m_view || m_commander->getAccessMode() == eMapAccessEdit)
        return;
    // Event types without an alert kind neither blink nor move the view.
    const MapAlertKind *kind = mapAlertKind(evt.type);
    if (!kind)
        return;
    qCDebug(lcMaps) << "sltEventOccur";
    emit sigEventOccur(m_key, evt);
    if (m_icon)
        m_view->centerOn(m_icon);
    m_blinkColor = kind->blinkColor;
    // A second alert during the blinking takes over the colour and starts the count again. A
    // stopped timer needs no reset, as both places that stop it also set the count to 0.
    if (!m_blinkTimer.isActive())
        m_blinkTimer.start(kBlinkIntervalMs);
    else
        m_blinkCount = 0;
}

void MapGraphicsBaseItem::sltTimeoutBlink()
{
    if (!m_bg)
        return;
    // Even counts show the alert colour and odd ones the normal colour. If kBlinkTicks were 4,
    // counts 1 to 5 would show normal, alert, normal, alert, normal, and the sixth tick would stop
    // the timer.
    if (m_blinkCount <= kBlinkTicks) {
        ++m_blinkCount;
        m_bg->setColor(m_blinkCount % 2 == 0 ? m_blinkColor : normalColor());
        return;
    }
    m_blinkTimer.stop();
    m_blinkCount = 0;
    m_bg->setColor(normalColor());
}

// Reads sizes from the parts' own boxes, which the zoom scaling does not touch, so the stored
// values do not depend on the zoom. A missing part leaves its fields at their defaults.
MapDescription::ItemState MapGraphicsBaseItem::baseState() const
{
    MapDescription::ItemState state;
    state.pos = getImagePos();
    if (m_icon) {
        state.imageSize = m_icon->boundingRect().size();
        state.imagePath = m_icon->getImagePath();
    }
    if (m_bg) {
        state.borderColor = m_bg->getBorderColor();
        state.bgSize = m_bg->boundingRect().size();
    }
    // The item's own colour: a group or blink colour on show is not its own.
    state.bgColor = m_ownColor;
    if (m_label) {
        state.nameBgColor = m_label->getBgColor();
        state.nameColor = m_label->getTextColor();
    }
    return state;
}

// Camera items.

MapGraphicsCamItem::MapGraphicsCamItem(MapCommander *commander, QGraphicsView *view,
                                       QGraphicsScene *scene, QGraphicsItem *parent)
    : MapGraphicsBaseItem(commander, view, scene, parent)
{
    // Must match the class: MapEditController casts to a camera item on the strength of this
    // value.
    m_kind = kCamKind;
    build();
}

MapGraphicsCamItem::~MapGraphicsCamItem()
{
    // Dropped here because the base destructor knows only the icon, background and label.
    dropPart(m_range, this);
}

void MapGraphicsCamItem::build()
{
    // The base comes first, since the connections below need its icon.
    MapGraphicsBaseItem::build();
    if (m_range)
        return;
    m_range = new MapDeviceRangeItem;
    // Kept so that clearGroupColor can undo a group's tint even if setRangeColors was never
    // called.
    m_fanColor = m_range->getFanColor();
    m_rangeColor = m_range->getRangeColor();
    if (m_scene)
        m_scene->addItem(m_range);
    // Hidden until the icon is selected; see sltImageSelectChange.
    m_range->setShown(false);
    applyZValues();
    // Turning the fan raises the item's own signal, and the icon's rotation hangs on that signal,
    // so outside listeners and the icon hear the same change.
    connect(m_range, &MapDeviceRangeItem::signalDirectionChange, this,
            &MapGraphicsCamItem::sigDeviceDirectionChange);
    connect(this, &MapGraphicsCamItem::sigDeviceDirectionChange, this,
            &MapGraphicsCamItem::sltDeviceDirectionChange);
    connect(m_icon, &MapImageItem::sigSelectChange, this, &MapGraphicsCamItem::sltImageSelectChange);
    // The base laid the item out before the range existed, so the range still needs its place.
    relayout();
}

void MapGraphicsCamItem::layoutAt(const QPointF &imagePos)
{
    if (m_range)
        m_range->setPos(centredOnIcon(imagePos, m_range->boundingRect().size(), viewScale()));
    MapGraphicsBaseItem::layoutAt(imagePos);
}

void MapGraphicsCamItem::applyViewScale(qreal scale)
{
    MapGraphicsBaseItem::applyViewScale(scale);
    keepScale(m_range, 1.0 / scale);
}

void MapGraphicsCamItem::applyZValues()
{
    MapGraphicsBaseItem::applyZValues();
    if (m_range)
        m_range->setZValue(0.4);
}

void MapGraphicsCamItem::setAllVisible(bool visible)
{
    MapGraphicsBaseItem::setAllVisible(visible);
    // The range comes back only if it was switched on; otherwise showing a camera would open its
    // fan without a selection.
    if (m_range)
        m_range->setVisible(visible && m_range->isShown());
}

bool MapGraphicsCamItem::containsGraphicsItem(const QGraphicsItem *item) const
{
    return MapGraphicsBaseItem::containsGraphicsItem(item) || (item && item == m_range.data());
}

void MapGraphicsCamItem::setGroupColor(const QColor &c)
{
    // The base goes first because it calls clearGroupColor, which resets the range's colours; a
    // tint set before that would be lost. The alpha values are 40% (102 of 255) for the fan and
    // 20% (51 of 255) for the range.
    MapGraphicsBaseItem::setGroupColor(c);
    if (m_range)
        m_range->setColors(withAlpha(c, 102), withAlpha(c, 51));
}

void MapGraphicsCamItem::clearGroupColor()
{
    MapGraphicsBaseItem::clearGroupColor();
    if (m_range)
        m_range->setColors(m_fanColor, m_rangeColor);
}

// Writes the description in place, from the same state that descriptionState hands out for writing
// in other threads.
QString MapGraphicsCamItem::toExtInfo(const QString &extInfo) const
{
    MapDescription::ItemState state;
    descriptionState(state);
    return MapDescription::writeBack(extInfo, state);
}

bool MapGraphicsCamItem::descriptionState(MapDescription::ItemState &state) const
{
    state = baseState();
    state.camera = true;
    if (m_range) {
        state.direction = m_range->getDirection();
        state.radius = m_range->getRadius();
        state.angle = m_range->getAngle();
    }
    // True tells storeItems that the state is complete and the text can be written away from the
    // GUI thread.
    return true;
}

void MapGraphicsCamItem::setRangeShown(bool shown)
{
    if (m_range)
        m_range->setShown(shown);
}

bool MapGraphicsCamItem::isRangeShown() const
{
    return m_range && m_range->isShown();
}

void MapGraphicsCamItem::setRangeEditable(bool editable)
{
    if (m_range)
        m_range->setEditable(editable);
}

bool MapGraphicsCamItem::isRangeEditable() const
{
    return m_range && m_range->isEditable();
}

void MapGraphicsCamItem::setViewAngle(qreal degrees)
{
    if (m_range)
        m_range->setAngle(degrees);
}

// Turns the fan and the picture together, so the icon points where the camera looks.
void MapGraphicsCamItem::setDirection(qreal degrees)
{
    if (m_range)
        m_range->setDirection(degrees);
    if (m_icon)
        m_icon->setImageRotation(degrees);
}

void MapGraphicsCamItem::setRangeRadius(qreal r)
{
    if (!m_range)
        return;
    // A new radius changes the range's box, so it has to be centred on the icon again.
    m_range->setRadius(r);
    relayout();
}

void MapGraphicsCamItem::setRangeColors(const QColor &fanColor, const QColor &rangeColor)
{
    // Remembered even when there is no range, as the colours to return to after a group's tint.
    m_fanColor = fanColor;
    m_rangeColor = rangeColor;
    if (m_range)
        m_range->setColors(fanColor, rangeColor);
}

void MapGraphicsCamItem::sltDeviceDirectionChange(double degree)
{
    if (m_icon)
        m_icon->setImageRotation(degree);
}

void MapGraphicsCamItem::sltImageSelectChange(bool bSelected)
{
    setRangeShown(bSelected);
}

// Link items.

MapGraphicsLinkMapItem::MapGraphicsLinkMapItem(MapCommander *commander, QGraphicsView *view,
                                               QGraphicsScene *scene, QGraphicsItem *parent)
    : MapGraphicsBaseItem(commander, view, scene, parent)
{
    // A link adds no part of its own, so the base's build is enough.
    m_kind = kLinkMapKind;
}

QString MapGraphicsLinkMapItem::toExtInfo(const QString &extInfo) const
{
    return MapDescription::writeBack(extInfo, baseState());
}

bool MapGraphicsLinkMapItem::descriptionState(MapDescription::ItemState &state) const
{
    state = baseState();
    return true;
}

// Cluster items.

MapGraphicsGroupItem::MapGraphicsGroupItem(MapCommander *commander, QGraphicsView *view,
                                           QGraphicsScene *scene, QGraphicsItem *parent)
    : MapGraphicsBaseItem(commander, view, scene, parent)
{
    m_kind = kGroupKind;
    build();
}

MapGraphicsGroupItem::~MapGraphicsGroupItem()
{
    dropPart(m_badge, this);
}

void MapGraphicsGroupItem::build()
{
    MapGraphicsBaseItem::build();
    if (m_badge)
        return;
    m_badge = new MapBadgeItem;
    if (m_scene)
        m_scene->addItem(m_badge);
    applyZValues();
    // The badge did not exist during the base's layout and is placed now.
    relayout();
}

void MapGraphicsGroupItem::layoutAt(const QPointF &imagePos)
{
    if (m_badge && m_bg && m_icon) {
        const qreal s = viewScale();
        const QSizeF icon = m_icon->boundingRect().size();
        const QSizeF bg = m_bg->boundingRect().size();
        const QSizeF badge = m_badge->boundingRect().size();
        // Centres the badge on the background's top right corner. At s = 1, with the icon's centre
        // at (120, 120), a background of 60 by 60 and a badge of 20 by 20, it lands at (140, 80)
        // and covers the corner at (150, 90) evenly.
        m_badge->setPos(imagePos + QPointF(icon.width() / 2, icon.height() / 2) / s
                        + QPointF(bg.width() / 2 - badge.width() / 2,
                                  -(bg.height() / 2 + badge.height() / 2))
                              / s);
    }
    MapGraphicsBaseItem::layoutAt(imagePos);
}

void MapGraphicsGroupItem::applyViewScale(qreal scale)
{
    MapGraphicsBaseItem::applyViewScale(scale);
    keepScale(m_badge, 1.0 / scale);
}

void MapGraphicsGroupItem::applyZValues()
{
    MapGraphicsBaseItem::applyZValues();
    if (m_badge)
        m_badge->setZValue(0.2);
}

void MapGraphicsGroupItem::setAllVisible(bool visible)
{
    MapGraphicsBaseItem::setAllVisible(visible);
    if (m_badge)
        m_badge->setVisible(visible);
}

bool MapGraphicsGroupItem::containsGraphicsItem(const QGraphicsItem *item) const
{
    return MapGraphicsBaseItem::containsGraphicsItem(item) || (item && item == m_badge.data());
}

// Called with m_membersLock held, so it reads the list directly; memberCount would take the lock a
// second time. The relayout follows because the number of digits can change the badge's width.
void MapGraphicsGroupItem::showCount()
{
    if (m_badge)
        m_badge->setText(QString::number(m_members.size()));
    relayout();
}

void MapGraphicsGroupItem::addMember(const QString &key)
{
    QMutexLocker locker(&m_membersLock);
    // The list keeps the order of joining and the set answers membership quickly; both must change
    // together. A key added twice counts once.
    if (!m_memberSet.contains(key)) {
        m_members.append(key);
        m_memberSet.insert(key);
    }
    showCount();
}

void MapGraphicsGroupItem::addMembers(const QStringList &keys)
{
    // One lock and one badge update for the whole batch.
    QMutexLocker locker(&m_membersLock);
    for (const QString &key : keys) {
        if (!m_memberSet.contains(key)) {
            m_members.append(key);
            m_memberSet.insert(key);
        }
    }
    showCount();
}

void MapGraphicsGroupItem::removeMember(const QString &key)
{
    QMutexLocker locker(&m_membersLock);
    m_members.removeAll(key);
    m_memberSet.remove(key);
    showCount();
}

void MapGraphicsGroupItem::removeMembers(const QSet<QString> &keys)
{
    QMutexLocker locker(&m_membersLock);
    // Goes through the list once, keeping the order of the remaining members; removing key by key
    // would search it again for each.
    m_members.erase(std::remove_if(m_members.begin(), m_members.end(),
                                   [&keys](const QString &key) { return keys.contains(key); }),
                    m_members.end());
    m_memberSet.subtract(keys);
    showCount();
}

bool MapGraphicsGroupItem::hasMember(const QString &key) const
{
    QMutexLocker locker(&m_membersLock);
    return m_memberSet.contains(key);
}

int MapGraphicsGroupItem::memberCount() const
{
    QMutexLocker locker(&m_membersLock);
    return m_members.size();
}

QStringList MapGraphicsGroupItem::members() const
{
    QMutexLocker locker(&m_membersLock);
    // Returns a copy, so the caller can walk it without holding the lock.
    return m_members;
}

void MapGraphicsGroupItem::setBadgeFont(const QFont &font)
{
    if (!m_badge)
        return;
    m_badge->setFont(font);
    relayout();
}

// Applies a parsed description through the setters, so the layout and the remembered colours stay
// in step; a null item is ignored.
void applyItemLook(MapGraphicsBaseItem *item, const MapDescription::ItemLook &look)
{
    if (!item)
        return;
    item->setImagePath(look.imagePath);
    item->setImagePos(look.pos);
    item->setImageSize(look.size);
    // Null for links and clusters, which have no direction or range.
    if (auto *cam = qobject_cast<MapGraphicsCamItem *>(item)) {
        cam->setDirection(look.direction);
        cam->setRangeRadius(look.radius);
        cam->setViewAngle(look.angle);
        cam->setRangeColors(look.pieColor, look.rangeColor);
    }
    item->setNameBgColor(look.nameBgColor);
    item->setNameColor(look.nameColor);
    item->setBorderColor(look.borderColor);
    // Without a rectangular background in the look, the item keeps its present background colour
    // and size.
    if (look.rectBackground) {
        item->setBgColor(look.bgColor);
        item->setBgSize(look.bgSize);
    }
}
