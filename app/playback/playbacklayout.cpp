/*
 * Builds the gapless row and dresses a label, changing only the look it is given.
 */
#include "playbacklayout.h"

#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

QHBoxLayout *tightRow()
{
    auto *layout = new QHBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

void dressLabel(QLabel *label, const QFont *font, const QColor &color)
{
    if (font)
        label->setFont(*font);
    if (!color.isValid())
        return;
    // Starting from the label's own palette replaces just the text colour; its other roles stay.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}
