// The proxy styles that size and paint the items of the kit's two skinned
// menus: 28-pixel rows and 8-pixel separators, items in the menu's palette,
// and nothing at all for an option that is not a menu item, so that the
// menu's own background shows; the base style's menu panel is not drawn
// either. They differ in the separator, the sub-menu
// arrow, the checked mark and scrolling.
#pragma once

#include <QProxyStyle>

class QPixmap;

class QVkStyleProxyMenu : public QProxyStyle
{
    Q_OBJECT

public:
    explicit QVkStyleProxyMenu(QStyle *style = nullptr);
    explicit QVkStyleProxyMenu(const QString &key);
    ~QVkStyleProxyMenu() override;

    void setOpacity(double opacity) { m_opacity = opacity; }
    double opacity() const { return m_opacity; }
    // Borrowed; without both the primitive arrow is drawn.
    void setSubMenuArrowPixmaps(QPixmap *normal, QPixmap *selected);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr,
                  const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

private:
    double m_opacity = 1.0;
    QPixmap *m_arrowNormal = nullptr;
    QPixmap *m_arrowSelected = nullptr;
};

class QVkStyleProxyContextMenu : public QProxyStyle
{
    Q_OBJECT

public:
    explicit QVkStyleProxyContextMenu(QStyle *style = nullptr);
    explicit QVkStyleProxyContextMenu(const QString &key);
    ~QVkStyleProxyContextMenu() override;

    void setOpacity(double opacity) { m_opacity = opacity; }
    double opacity() const { return m_opacity; }
    // Stored only: the context menu always draws the primitive arrow.
    void setSubMenuArrowPixmaps(QPixmap *normal, QPixmap *selected);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;

private:
    double m_opacity = 1.0;
    QPixmap *m_arrowNormal = nullptr;
    QPixmap *m_arrowSelected = nullptr;
};
