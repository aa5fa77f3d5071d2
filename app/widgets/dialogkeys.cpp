/*
 * Accepts the three closing keys by key code and leaves other key events untouched.
 */
#include "dialogkeys.h"

#include <QKeyEvent>

namespace UI {

bool swallowClosingKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return true;
    default:
        return false;
    }
}

} // namespace UI
