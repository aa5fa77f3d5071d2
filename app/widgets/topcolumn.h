// A column laid out from the top inside the given margins, with no spacing
// of its own: each page puts in the gaps it wants.
#pragma once

#include <QVBoxLayout>

namespace UI {

inline QVBoxLayout *topColumn(QWidget *owner, int left, int top, int right, int bottom)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(left, top, right, bottom);
    column->setAlignment(Qt::AlignTop);
    column->setSpacing(0);
    return column;
}

} // namespace UI
