// The proxy styles that size and paint the items of the kit's two skinned
// menus: 28-pixel rows and 8-pixel separators, items in the menu's palette,
// and nothing at all for an option that is not a menu item, so that the
// menu's own background shows; the base style's menu panel is not drawn
// either. They differ in the separator, the sub-menu
// arrow, the checked mark and scrolling.
#pragma once

#include <QProxyStyle>

class QPixmap;

// What both item styles share: the opacity, the sub-menu arrow pictures,
// the metrics, the size rule and the item painting.
class QVkMenuItemStyle : public QProxyStyle
{
    Q_OBJECT

public:
    ~QVkMenuItemStyle() override;

    void setOpacity(double opacity) { m_opacity = opacity; }
    double opacity() const { return m_opacity; }
    // Borrowed.
    void setSubMenuArrowPixmaps(QPixmap *normal, QPixmap *selected);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;

protected:
    explicit QVkMenuItemStyle(QStyle *style);
    explicit QVkMenuItemStyle(const QString &key);

    // Paints a menu-item option and nothing else. contextLook: one dark
    // separator line, the check mark on only when selected, and always the
    // primitive sub-menu arrow.
    void paintItem(const QStyleOption *option, QPainter *painter, const QWidget *widget,
                   bool contextLook) const;

private:
    double m_opacity = 1.0;
    QPixmap *m_arrowNormal = nullptr;
    QPixmap *m_arrowSelected = nullptr;
};

// QVkMenu's: two-line separators, the arrow pictures when set, scrolling.
class QVkStyleProxyMenu : public QVkMenuItemStyle
{
    Q_OBJECT

public:
    explicit QVkStyleProxyMenu(QStyle *style = nullptr);
    explicit QVkStyleProxyMenu(const QString &key);
    ~QVkStyleProxyMenu() override;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr,
                  const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

// QVkContextMenu's; its arrow pictures are stored and never drawn.
class QVkStyleProxyContextMenu : public QVkMenuItemStyle
{
    Q_OBJECT

public:
    explicit QVkStyleProxyContextMenu(QStyle *style = nullptr);
    explicit QVkStyleProxyContextMenu(const QString &key);
    ~QVkStyleProxyContextMenu() override;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
};
