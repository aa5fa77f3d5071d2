// The kit's skinned pop-up menus: frameless and translucent, filled with
// the skin's menu colour (QVkMenu also draws a one-pixel border), their
// items sized and painted by a proxy style each menu owns. Sub-menus made
// through them paint at 0.9 opacity.
#pragma once

#include <QColor>
#include <QMenu>
#include <QPalette>

class QVkMenuItemStyle;
class QVkStyleProxyContextMenu;
class QVkStyleProxyMenu;

namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class CSkinHolder;
}

// What both skinned menus share: the frameless translucent window drawn by
// the item style the menu owns, its opacity, fill and palette colours, the
// painted background, sub-menus at 0.9 opacity and the native shadow
// dropped once per kind of menu.
class QVkMenuBase : public QMenu
{
    Q_OBJECT

public:
    ~QVkMenuBase() override;

    // The painter opacity of the menu and of its items; no repaint.
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }
    QColor backgroundColor() const { return m_backgroundColor; }
    // WindowText and ButtonText.
    void setTextColor(const QColor &color);
    // All colour groups; an invalid colour changes nothing.
    void setPaletteColor(QPalette::ColorRole role, const QColor &color);

protected:
    // shadowCleared: the flag of the menu's kind, set once its shadow is gone.
    QVkMenuBase(const QString &title, QWidget *parent, bool *shadowCleared);
    QVkMenuBase(QWidget *parent, bool *shadowCleared);

    // Frameless, translucent and without margins, items drawn by style (the
    // menu's child).
    void dress(QVkMenuItemStyle *style);
    // Makes style, an item style of the menu's kind, on the first call, and
    // dresses the menu in it.
    template <class Style>
    void dressInOwn(Style *&style);
    // The skin's font fontId, its raised colour as the fill and its palette.
    void takeSkinLook(GUI_SKIN::CSkinEntry *skin, quint16 fontId);
    // menu becomes a sub-menu at 0.9 opacity.
    void addSubMenuOf(QVkMenuBase *menu);
    // The fill at the menu's opacity, a one-pixel border when given, then
    // the items.
    void paintMenu(QPaintEvent *event, const QColor *border);

    bool event(QEvent *event) override;

    QColor m_backgroundColor;

private:
    QVkMenuItemStyle *m_itemStyle = nullptr;
    double m_opacity = 1.0;
    bool *m_shadowCleared;
};

class QVkMenu : public QVkMenuBase
{
    Q_OBJECT

public:
    // Skinned from the kit's current skin; without one the menu keeps the
    // application's font and palette and a transparent fill.
    QVkMenu(const QString &title, QWidget *parent = nullptr);
    explicit QVkMenu(QWidget *parent = nullptr);
    ~QVkMenu() override;

    // A new sub-menu at 0.9 opacity.
    QVkMenu *addMenu(const QIcon &icon, const QString &title);
    QVkMenu *addMenu(const QString &title);
    // menu becomes a sub-menu at 0.9 opacity.
    void addSubMenu(QVkMenu *menu);

    QColor borderColor() const { return m_borderColor; }
    QVkStyleProxyMenu *menuStyle() const { return m_style; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applySkin();

    QVkStyleProxyMenu *m_style = nullptr;
    QColor m_borderColor;
};

class QVkContextMenu : public QVkMenuBase
{
    Q_OBJECT

public:
    // holder: borrowed, may be null (then the application's font and
    // palette and a transparent fill).
    QVkContextMenu(const QString &title, QWidget *parent, UI::CSkinHolder *holder);
    QVkContextMenu(QWidget *parent, UI::CSkinHolder *holder);
    ~QVkContextMenu() override;

    QVkContextMenu *addMenu(const QIcon &icon, const QString &title);
    QVkContextMenu *addMenu(const QString &title);
    void addSubMenu(QVkContextMenu *menu);

    QVkStyleProxyContextMenu *menuStyle() const { return m_style; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applySkin();

    QVkStyleProxyContextMenu *m_style = nullptr;
    UI::CSkinHolder *m_holder;
};
