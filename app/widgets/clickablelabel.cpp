/*
 * Lets QLabel handle a mouse release first, then emits both clicked signals.
 */
#include "clickablelabel.h"

#include <QMouseEvent>

ClickableLabel::ClickableLabel(const QString &text, QWidget *parent, Qt::WindowFlags flags)
    : QLabel(text, parent, flags)
{
}

ClickableLabel::ClickableLabel(QWidget *parent, Qt::WindowFlags flags) : QLabel(parent, flags) {}

ClickableLabel::~ClickableLabel() = default;

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // Accepted after the base class, so the release does not travel on to the parent.
    event->accept();
    emit clicked();
    emit clicked(this);
}
