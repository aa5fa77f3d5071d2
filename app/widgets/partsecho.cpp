/*
 * Passes a surface's focus and hover changes on to its parts before the base class handles them.
 * Each of the four handlers calls the subclass's echo() first. deliverCopy() builds the copy on
 * the stack, so the pointer given to deliver is valid only during that call.
 */
#include "partsecho.h"

#include <QFocusEvent>
#include <QMouseEvent>

namespace UI {

PartsEchoWidget::PartsEchoWidget(QWidget *parent, const QString &text) : PixmapWidget(parent, text)
{
}

PartsEchoWidget::~PartsEchoWidget() = default;

void PartsEchoWidget::deliverCopy(QEvent *event, const std::function<void(QEvent *)> &deliver)
{
    // The type is tested first because each static_cast relies on it; the copy starts out
    // accepted, whatever the original's flag says.
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        QMouseEvent copy(mouse->type(), mouse->localPos(), mouse->windowPos(), mouse->screenPos(),
                         mouse->button(), mouse->buttons(), mouse->modifiers());
        deliver(&copy);
    } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        QFocusEvent copy(event->type(), static_cast<QFocusEvent *>(event)->reason());
        deliver(&copy);
    } else {
        QEvent copy(event->type());
        deliver(&copy);
    }
}

void PartsEchoWidget::focusInEvent(QFocusEvent *event)
{
    echo(event);
    PixmapWidget::focusInEvent(event);
}

void PartsEchoWidget::focusOutEvent(QFocusEvent *event)
{
    echo(event);
    PixmapWidget::focusOutEvent(event);
}

void PartsEchoWidget::enterEvent(QEvent *event)
{
    echo(event);
    PixmapWidget::enterEvent(event);
}

void PartsEchoWidget::leaveEvent(QEvent *event)
{
    echo(event);
    PixmapWidget::leaveEvent(event);
}

} // namespace UI
