// The five-state look shared by the pixmap-state widget and the skinned
// dialog: a state picture on a state background colour, framed by a state
// border colour. Every array is indexed by the state code; the pictures
// belong to whoever handed them in (normally the skin).
#pragma once

#include "kitstates.h"

#include <QColor>
#include <QRect>
#include <QSize>
#include <Qt>

class QPainter;
class QPixmap;
class QWidget;

namespace UI {

struct CStateLook
{
    // Paint modes of the picture.
    enum Mode : quint8 { NaturalSize = 0, Scaled = 1 };

    // Disabled, then focused or selected (state 4; the dialog's "focused"),
    // then pressed, then hover, else normal.
    static int stateOf(bool disabled, bool focusedOrSelected, bool pressed, bool hovered);

    // Setters take their values in state-code order.
    void setPixmaps(QPixmap *normal, QPixmap *pressed, QPixmap *hover, QPixmap *disabled,
                    QPixmap *selected, quint8 paintMode);
    void setBackgrounds(const QColor &normal, const QColor &pressed, const QColor &hover,
                        const QColor &disabled, const QColor &selected);
    void setBorders(const QColor &normal, const QColor &pressed, const QColor &hover,
                    const QColor &disabled, const QColor &selected);

    // What the picture of state takes in a widget of widgetSize: its own size
    // in mode 0, the widget's in mode 1, else (0, 0); (0, 0) without a picture.
    QSize pixmapSize(int state, const QSize &widgetSize) const;
    // The background and the picture of state into paintRect.
    void paintFace(QPainter &painter, const QWidget *widget, const QRect &paintRect, int state) const;
    // The frame of state along the edges of widgetRect.
    void paintFrame(QPainter &painter, const QRect &widgetRect, int state) const;

    Qt::Alignment alignment = Qt::AlignCenter;
    QPixmap *pixmaps[StateCount] = {};
    QColor backgrounds[StateCount];
    QColor borders[StateCount];
    int borderWidth = 1;
    double opacity = 1.0;
    quint8 mode = NaturalSize;
};

} // namespace UI
