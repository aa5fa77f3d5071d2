/*
 * Shows one of two borrowed pictures in a frameless window at the cursor. The mode decides the
 * picture, the window's size and its placement, so set pictures and mode before calling moveTo.
 * Painting reads the pictures through the stored pointers, so they must stay alive while the
 * window can repaint.
 */
#include "dragwidget.h"

#include <QPainter>
#include <QStyle>

DragWidget::DragWidget(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                          | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
}

DragWidget::~DragWidget() = default;

void DragWidget::fixSizeTo(const QPixmap *pixmap)
{
    // Converts device pixels to window units: 200 by 100 at ratio 2 gives 100 by 50. Without a
    // picture the old size stays.
    if (pixmap && !pixmap->isNull())
        setFixedSize(pixmap->size() / pixmap->devicePixelRatio());
}

void DragWidget::setPixmaps(QPixmap *freePixmap, QPixmap *overPixmap)
{
    m_freePixmap = freePixmap;
    m_overPixmap = overPixmap;
    fixSizeTo(m_freePixmap);
    update();
}

void DragWidget::setMode(quint8 mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    fixSizeTo(m_mode == Free ? m_freePixmap : m_overPixmap);
    update();
}

void DragWidget::moveTo(const QPoint &globalPos)
{
    // With the cursor at (300, 200), a 100 by 50 window goes to (310, 210) when free, otherwise to
    // (250, 175).
    if (m_mode == Free)
        move(globalPos + QPoint(kFreeOffset, kFreeOffset));
    else
        move(globalPos - QPoint(width() / 2, height() / 2));
}

void DragWidget::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void DragWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    const QPixmap *pixmap = m_mode == Free ? m_freePixmap : m_overPixmap;
    if (pixmap && !pixmap->isNull())
        style()->drawItemPixmap(&painter, rect(), Qt::AlignCenter, *pixmap);
    if (m_mode == OverDropArea) {
        m_borderRect = rect().adjusted(m_borderInset, m_borderInset, -m_borderInset, -m_borderInset);
        painter.setPen(m_borderColor);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_borderRect);
    }
}
