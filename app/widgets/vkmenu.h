// The kit's skinned pop-up menus: frameless and translucent, filled with
// the skin's menu colour (QVkMenu also draws a one-pixel border), their
// items sized and painted by a proxy style each menu owns. Sub-menus made
// through them paint at 0.9 opacity.
#pragma once

#include <QColor>
#include <QMenu>
#include <QPalette>

class QVkStyleProxyContextMenu;
class QVkStyleProxyMenu;

namespace UI {
class CSkinHolder;
}

class QVkMenu : public QMenu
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

    // The painter opacity of the menu and of its items; no repaint.
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }
    QColor backgroundColor() const { return m_backgroundColor; }
    QColor borderColor() const { return m_borderColor; }
    // WindowText and ButtonText.
    void setTextColor(const QColor &color);
    // All colour groups; an invalid colour changes nothing.
    void setPaletteColor(QPalette::ColorRole role, const QColor &color);
    QVkStyleProxyMenu *menuStyle() const { return m_style; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applySkin();

    QVkStyleProxyMenu *m_style = nullptr;
    QColor m_backgroundColor;
    QColor m_borderColor;
    double m_opacity = 1.0;
};

class QVkContextMenu : public QMenu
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

    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setTextColor(const QColor &color);
    void setPaletteColor(QPalette::ColorRole role, const QColor &color);
    QVkStyleProxyContextMenu *menuStyle() const { return m_style; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applySkin();

    QVkStyleProxyContextMenu *m_style = nullptr;
    QColor m_backgroundColor;
    double m_opacity = 1.0;
    UI::CSkinHolder *m_holder;
};
