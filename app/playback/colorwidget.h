// A plain widget painted in one colour, with its text colour in the
// palette: dividers, frames and the playback bars build on it.
#pragma once

#include <QColor>
#include <QWidget>

class ColorWidget : public QWidget
{
    Q_OBJECT

public:
    ColorWidget(QWidget *parent, const QColor &background, const QColor &text);
};
