/*
 * Puts both colours into the palette; autofill then paints the background, so no paintEvent is
 * needed.
 */
#include "colorwidget.h"

ColorWidget::ColorWidget(QWidget *parent, const QColor &background, const QColor &text)
    : QWidget(parent)
{
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Window, background);
    palette.setBrush(QPalette::WindowText, text);
    setPalette(palette);
    setAutoFillBackground(true);
}
