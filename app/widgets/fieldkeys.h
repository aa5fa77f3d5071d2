// The keys the kit's text fields turn into signals of their own.
#pragma once

#include <QKeyEvent>

namespace UI {

// Escape as the field's escape signal, Return (and, with keypadEnter, the
// keypad's Enter) as returnPressed() or, with Shift, the field's
// shift-return signal; true when the key was one of them. The base never
// sees these keys, so it emits no editingFinished() for them.
template <class Field>
bool handleReturnKeys(Field *field, QKeyEvent *event, bool keypadEnter,
                      void (Field::*escape)() = &Field::escPressed,
                      void (Field::*shiftReturn)() = &Field::shiftReturnPressed)
{
    if (event->key() == Qt::Key_Escape) {
        emit (field->*escape)();
        return true;
    }
    if (event->key() == Qt::Key_Return || (keypadEnter && event->key() == Qt::Key_Enter)) {
        if (event->modifiers() & Qt::ShiftModifier)
            emit (field->*shiftReturn)();
        else
            emit field->returnPressed();
        return true;
    }
    return false;
}

} // namespace UI
