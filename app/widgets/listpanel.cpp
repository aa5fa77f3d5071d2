/*
 * Draws thumbnails as framed graphics items and sets them in a row on a scene. Pressing an item
 * makes it signal the panel, which unselects the item at its current index, stores the new index
 * and reports it. The items read their pictures through a pointer when they paint. Building items
 * only puts them on the scene, so relayout() has to follow to place them.
 */
#include "listpanel.h"

#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStyleOptionGraphicsItem>

namespace UI {

namespace {

const QColor kShadow(50, 50, 50);
constexpr int kFadeMs = 2000;
constexpr int kRowY = 10;
constexpr int kItemGap = 6;

} // namespace

// The frame is inset 5 pixels and the picture 7, which leaves a rim 2 pixels wide. With itemHeight
// 60 the item is 90 by 60, its frame 80 by 50 and the picture 76 wide.
TFrameItem::TFrameItem(QPixmap *pixmap, int itemHeight, QMenu *contextMenu)
    : m_outer(0, 0, int(itemHeight * 1.5), itemHeight),
      m_picturePos(7, 7),
      m_pictureWidth(int(itemHeight * 1.5) - 14),
      m_pictureHeight(itemHeight - 14),
      m_frame(5, 5, int(itemHeight * 1.5) - 10, itemHeight - 10),
      m_hoverColor(250, 250, 250, 100),
      m_selectionColor(0, 0, 250, 100),
      m_frameFill(250, 250, 250, 250),
      m_pixmap(pixmap),
      m_contextMenu(contextMenu),
      m_shadowPen(QColor(10, 10, 10, 0), -1, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin),
      m_framePen(QColor(250, 250, 250, 250), 0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
{
    setAcceptHoverEvents(true);
}

TFrameItem::~TFrameItem() = default;

void TFrameItem::select()
{
    if (!m_selected) {
        update();
        // The signal goes out before the flag is set, because the panel's slot may unselect this
        // very item when it already sits at the current index, as item 0 does at the start.
        // Setting the flag last leaves it selected.
        emit onSelectItem(*this);
    }
    m_selected = true;
}

void TFrameItem::unselect()
{
    m_selected = false;
    update();
}

QRectF TFrameItem::boundingRect() const { return m_outer; }

void TFrameItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (isObscured())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(m_shadowPen);
    const qreal b = m_outer.width();
    const qreal a = m_outer.height();
    // Rings from the inside out, each fainter and larger.
    for (int i = m_shadowSteps; i >= 0; --i) {
        QColor ring = kShadow;
        // At 5 steps the alpha falls from 85 at an inset of 5 to 10 at the full rectangle.
        ring.setAlpha(15 * i + 10);
        painter->setBrush(ring);
        painter->drawRoundedRect(QRectF(i, i, b - 2 * i, a - 2 * i), 15, 15, Qt::RelativeSize);
    }
    painter->setPen(m_framePen);
    painter->setBrush(m_frameFill);
    painter->drawRoundedRect(m_frame, 0, 0, Qt::RelativeSize);
    if (m_pixmap && !m_pixmap->isNull())
        painter->drawPixmap(m_picturePos,
                            m_pixmap->scaledToWidth(m_pictureWidth, Qt::FastTransformation));
    if (m_hover) {
        painter->setBrush(m_hoverColor);
        painter->drawRoundedRect(m_frame, 0, 0, Qt::RelativeSize);
    }
    if (m_selected) {
        painter->setBrush(m_selectionColor);
        painter->drawRoundedRect(m_frame, 0, 0, Qt::RelativeSize);
    }
}

void TFrameItem::slotSave() { emit onSave(*this); }

void TFrameItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    if (m_contextMenu)
        m_contextMenu->exec(event->screenPos());
}

void TFrameItem::hoverMoveEvent(QGraphicsSceneHoverEvent *)
{
    m_hover = true;
    setScale(1.1);
    setOpacity(0.5);
    update();
}

void TFrameItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    m_hover = false;
    setScale(1.0);
    setOpacity(1.0);
    update();
}

void TFrameItem::mousePressEvent(QGraphicsSceneMouseEvent *) { select(); }

TListPanel::TListPanel(QWidget *parent) : QGraphicsView(parent)
{
    setAttribute(Qt::WA_TranslucentBackground, false);
    setWindowFlags(Qt::FramelessWindowHint);
    setBackgroundBrush(QBrush(QPixmap(QStringLiteral("TListPanel/brush.png"), "PNG")));
    setCacheMode(QGraphicsView::CacheBackground);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setVisible(true);
    m_scene = new QGraphicsScene(this);
    setScene(m_scene);
    m_contextMenu = new QMenu(this);
    m_fade = new QPropertyAnimation(this, "windowOpacity", this);
    m_fade->setDuration(kFadeMs);
}

TListPanel::~TListPanel() = default;

// A null list falls back to the panel's own, so m_pixmaps is never null and buildItems() can use
// it unchecked.
void TListPanel::setPixmapList(QList<QPixmap> *list) { m_pixmaps = list ? list : &m_ownPixmaps; }

void TListPanel::buildItems()
{
    // By reference, since the item keeps the address of the list element; a loop copy would be
    // gone after each pass.
    for (QPixmap &pixmap : *m_pixmaps) {
        auto *item = new TFrameItem(&pixmap, m_itemHeight, m_contextMenu);
        m_items.append(item);
        connect(item, SIGNAL(onSelectItem(TFrameItem &)), this, SLOT(slotSelectItem(TFrameItem &)));
        m_scene->addItem(item);
    }
}

void TListPanel::removeItem(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    TFrameItem *item = m_items.takeAt(index);
    // The scene gives up ownership here, so the item has to be deleted by the panel. Deferring
    // that lets an event handler of the item that is still running return first.
    m_scene->removeItem(item);
    // Nothing else holds it any more.
    item->deleteLater();
    relayout();
    m_currentIndex = 0;
}

void TListPanel::relayout()
{
    int x = 0;
    for (TFrameItem *item : qAsConst(m_items)) {
        item->setPos(x, kRowY);
        x += int(item->boundingRect().width() + kItemGap);
    }
    // Set by hand because a scene's automatic rectangle only grows and would keep the room of
    // removed items.
    m_scene->setSceneRect(m_scene->itemsBoundingRect());
    m_scene->advance();
    setScene(m_scene);
}

void TListPanel::fade(double from, double to)
{
    m_fade->stop();
    m_fade->setStartValue(from);
    m_fade->setEndValue(to);
    m_fade->start();
}

void TListPanel::slotSelectItem(TFrameItem &item)
{
    // The index can be -1 or, with an empty list, 0, hence the range test. Pressing item 2 while
    // item 0 is current unselects 0 and reports 2.
    if (m_currentIndex >= 0 && m_currentIndex < m_items.size())
        m_items.at(m_currentIndex)->unselect();
    m_currentIndex = m_items.indexOf(&item);
    emit changeItem(m_currentIndex);
}

void TListPanel::slotSaveItem(TFrameItem &item) { emit onSave(m_items.indexOf(&item)); }

void TListPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        emit onDeActiveWindow();
}

TFrameStruct::TFrameStruct() : QObject(nullptr) {}

TFrameStruct::~TFrameStruct() = default;

void TFrameStruct::append(const QString &fileName) { m_fileNames.append(fileName); }

void TFrameStruct::removeAt(int index)
{
    if (index >= 0 && index < m_fileNames.size())
        m_fileNames.removeAt(index);
}

// value() gives an empty name for an index outside the list, and the picture made from it is null.
QPixmap TFrameStruct::pixmap(int index) const { return QPixmap(m_fileNames.value(index)); }

} // namespace UI
