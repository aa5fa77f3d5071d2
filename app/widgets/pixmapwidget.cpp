/*
 * Sends out the base's click hook and the widget's resize events as signals.
 */
#include "pixmapwidget.h"

#include <QResizeEvent>

namespace UI {

PixmapWidget::PixmapWidget(QWidget *parent, const QString &text)
    : CStateSurface<QWidget>(text, parent)
{
    setAttribute(Qt::WA_MouseTracking);
}

PixmapWidget::~PixmapWidget() = default;

void PixmapWidget::setImageMargins(int left, int top, int right, int bottom)
{
    m_imageMargins = QMargins(left, top, right, bottom);
}

void PixmapWidget::notifyClicked() { emit clicked(); }

void PixmapWidget::resizeEvent(QResizeEvent *event)
{
    // The event lives only during this call, so receivers need a direct connection.
    emit signalResizeEvent(event);
    QWidget::resizeEvent(event);
}

} // namespace UI
