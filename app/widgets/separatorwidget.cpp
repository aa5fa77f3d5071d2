/*
 * Paints a widget as two full-width bands of equal height: at height 7, rows 0 to 2 are upper and
 * rows 3 to 5 lower.
 */
#include "separatorwidget.h"

#include <QPainter>

SeparatorWidget::SeparatorWidget(QWidget *parent, const QColor &upper, const QColor &lower)
    : QWidget(parent), m_upper(upper), m_lower(lower)
{
}

SeparatorWidget::~SeparatorWidget() = default;

void SeparatorWidget::paintEvent(QPaintEvent *)
{
    // With an odd height the last row stays unpainted.
    const int half = height() / 2;
    QPainter painter(this);
    painter.fillRect(0, 0, width(), half, m_upper);
    painter.fillRect(0, half, width(), half, m_lower);
}
