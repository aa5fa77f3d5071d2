// The kit's picture-drawn scroll bar and the proxy style that fixes its
// thickness. The bar paints only its pictures (groove, the two line buttons
// and the slider, each normal, hover or pressed), never the base style's
// pages or arrows. Pictures are borrowed, normally from the skin.
#pragma once

#include <QProxyStyle>
#include <QScrollBar>
#include <QString>

#include "kithover.h"

class QAbstractItemView;
class QAbstractScrollArea;
class QPixmap;
class QStyle;

namespace GUI_SKIN {
class CSkinEntry;
}

namespace UI {

class QVkScrollBar : public UI::KitHover<QScrollBar>
{
    Q_OBJECT

public:
    // The first also filters its own events (letting every one through).
    QVkScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);
    explicit QVkScrollBar(QWidget *parent = nullptr);
    ~QVkScrollBar() override;

    // Each takes normal, hover, pressed; no repaint.
    void setGroovePixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed);
    void setAddLinePixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed);
    void setSubLinePixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed);
    void setSliderPixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed);
    // Added to the slider rectangle's edges before its picture is drawn;
    // the default (2, 0, -2, 0) narrows it by 2 pixels on each side.
    void setSliderMargins(int left, int top, int right, int bottom);
    // Painter opacity of the pictures.
    void setOpacity(double opacity);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // One part's three pictures.
    struct Pictures
    {
        QPixmap *normal = nullptr;
        QPixmap *hover = nullptr;
        QPixmap *pressed = nullptr;
    };

    void setUp();
    QRect partRect(QStyle::SubControl part) const;
    // The picture of a part that holds the cursor or is pressed, else normal.
    QPixmap *pick(const Pictures &pictures, bool active) const;

    Pictures m_groove;
    Pictures m_addLine;
    Pictures m_subLine;
    Pictures m_slider;
    double m_opacity = 1.0;
    bool m_pressed = false;
    bool m_sliderPressed = false;
    bool m_addLinePressed = false;
    bool m_subLinePressed = false;
    int m_sliderLeft = 2;
    int m_sliderTop = 0;
    int m_sliderRight = -2;
    int m_sliderBottom = 0;
};

// A proxy style whose scroll bars are extent pixels thick.
class QVkScrollBarStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Takes ownership of style, as QProxyStyle does.
    explicit QVkScrollBarStyle(QStyle *style = nullptr);
    // The base style named by key, as QStyleFactory knows it.
    explicit QVkScrollBarStyle(const QString &key);
    ~QVkScrollBarStyle() override;

    void setExtent(int extent);

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

private:
    int m_extent = 14;
};

// The skin's scroll-bar pictures on a bar: the groove (its normal face in
// every state), the slider, the line buttons of the bar's orientation (down
// and up, or right and left) and the slider inset, or insetWithoutSkin
// when there is no skin. A picture the skin lacks is left as it was.
void dressScrollBar(QVkScrollBar *bar, GUI_SKIN::CSkinEntry *skin, int insetWithoutSkin = 2);
// Two such bars made for the view and installed on it; horizontal
// scrolling per pixel.
void dressScrollBars(QAbstractItemView *view, GUI_SKIN::CSkinEntry *skin);
// The area's width less the vertical bar while that bar shows.
int availableWidth(const QAbstractScrollArea *area);

} // namespace UI
