#include "vkmenu.h"

#include "skinholder.h"
#include "skinlook.h"
#include "vkstyleproxymenu.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QEvent>
#include <QPainter>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

constexpr double kSubMenuOpacity = 0.9;
constexpr int kMenuWidth = 185;

void setRole(QWidget *menu, QPalette::ColorRole role, const QColor &color)
{
    if (!color.isValid())
        return;
    QPalette pal = menu->palette();
    pal.setBrush(QPalette::All, role, QBrush(color));
    menu->setPalette(pal);
}

// Text and highlight from the skin's define colours.
void applySkinPalette(QWidget *menu, GUI_SKIN::CSkinEntry *skin)
{
    const QColor text = UI::defineColor(skin, GUI_SKIN::kColorBright);
    setRole(menu, QPalette::WindowText, text);
    setRole(menu, QPalette::ButtonText, text);
    setRole(menu, QPalette::Highlight, UI::defineColor(skin, GUI_SKIN::kColorSelection));
}

// The native menu window class drops its shadow once per class and process.
void clearDropShadow(QWidget *menu, bool &done)
{
#ifdef Q_OS_WIN
    if (done)
        return;
    done = true;
    HWND hwnd = reinterpret_cast<HWND>(menu->winId());
    const DWORD style = GetClassLongW(hwnd, GCL_STYLE);
    SetClassLongW(hwnd, GCL_STYLE, style & ~DWORD(CS_DROPSHADOW));
#else
    Q_UNUSED(menu);
    Q_UNUSED(done);
#endif
}

void paintMenu(QWidget *menu, double opacity, const QColor &fill, const QColor *border)
{
    QPainter painter(menu);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    // The item styles paint nothing outside items, so this fill is the
    // menu's whole background.
    painter.fillRect(menu->rect(), fill.isValid() ? fill : QColor(Qt::transparent));
    if (border) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(*border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(menu->rect().adjusted(0, 0, -1, -1));
    }
}

bool g_menuShadowCleared = false;
bool g_contextMenuShadowCleared = false;

} // namespace

QVkMenu::QVkMenu(const QString &title, QWidget *parent) : QMenu(title, parent) { applySkin(); }

QVkMenu::QVkMenu(QWidget *parent) : QMenu(parent) { applySkin(); }

QVkMenu::~QVkMenu() = default;

void QVkMenu::applySkin()
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    if (!m_style) {
        m_style = new QVkStyleProxyMenu(static_cast<QStyle *>(nullptr));
        m_style->setParent(this);
    }
    setStyle(m_style);
    setContentsMargins(0, 0, 0, 0);
    if (GUI_SKIN::CSkinEntry *skin = UI::currentSkin()) {
        if (const QFont *font = skin->get_font(GUI_SKIN::kFontBody))
            setFont(*font);
        if (GUI_SKIN::BUTTONIMG *arrow = skin->get_button_image(GUI_SKIN::kButtonMore))
            m_style->setSubMenuArrowPixmaps(arrow->normal, arrow->hover);
        if (const GUI_SKIN::LINEINFO *line = skin->get_skin_line_info(GUI_SKIN::kLineBorder))
            m_borderColor = line->color;
        m_backgroundColor = UI::defineColor(skin, GUI_SKIN::kColorRaised);
        applySkinPalette(this, skin);
    }
    setBaseSize(kMenuWidth, height());
    setMinimumWidth(kMenuWidth);
}

QVkMenu *QVkMenu::addMenu(const QIcon &icon, const QString &title)
{
    auto *menu = new QVkMenu(title, this);
    menu->setIcon(icon);
    addSubMenu(menu);
    return menu;
}

QVkMenu *QVkMenu::addMenu(const QString &title)
{
    auto *menu = new QVkMenu(title, this);
    addSubMenu(menu);
    return menu;
}

void QVkMenu::addSubMenu(QVkMenu *menu)
{
    if (!menu)
        return;
    menu->setOpacity(kSubMenuOpacity);
    QMenu::addMenu(menu);
}

void QVkMenu::setOpacity(double opacity)
{
    m_opacity = opacity;
    m_style->setOpacity(opacity);
}

void QVkMenu::setTextColor(const QColor &color)
{
    setPaletteColor(QPalette::WindowText, color);
    setPaletteColor(QPalette::ButtonText, color);
}

void QVkMenu::setPaletteColor(QPalette::ColorRole role, const QColor &color)
{
    setRole(this, role, color);
}

bool QVkMenu::event(QEvent *event)
{
    if (event->type() == QEvent::WinIdChange)
        clearDropShadow(this, g_menuShadowCleared);
    // QMenu's own handling keeps the keys an open menu needs (arrows, Return,
    // Tab) from application shortcuts.
    return QMenu::event(event);
}

void QVkMenu::paintEvent(QPaintEvent *event)
{
    const QColor border = m_borderColor;
    paintMenu(this, m_opacity, m_backgroundColor, border.isValid() ? &border : nullptr);
    QMenu::paintEvent(event);
}

QVkContextMenu::QVkContextMenu(const QString &title, QWidget *parent, UI::CSkinHolder *holder)
    : QMenu(title, parent), m_holder(holder)
{
    applySkin();
}

QVkContextMenu::QVkContextMenu(QWidget *parent, UI::CSkinHolder *holder)
    : QMenu(parent), m_holder(holder)
{
    applySkin();
}

QVkContextMenu::~QVkContextMenu() = default;

void QVkContextMenu::applySkin()
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    if (!m_style) {
        m_style = new QVkStyleProxyContextMenu(static_cast<QStyle *>(nullptr));
        m_style->setParent(this);
    }
    setStyle(m_style);
    setContentsMargins(0, 0, 0, 0);
    if (GUI_SKIN::CSkinEntry *skin = m_holder ? m_holder->skin() : nullptr) {
        if (const QFont *font = skin->get_font(GUI_SKIN::kFontContextMenu))
            setFont(*font);
        m_backgroundColor = UI::defineColor(skin, GUI_SKIN::kColorRaised);
        applySkinPalette(this, skin);
    }
    setMinimumWidth(kMenuWidth);
}

QVkContextMenu *QVkContextMenu::addMenu(const QIcon &icon, const QString &title)
{
    auto *menu = new QVkContextMenu(title, this, m_holder);
    menu->setIcon(icon);
    addSubMenu(menu);
    return menu;
}

QVkContextMenu *QVkContextMenu::addMenu(const QString &title)
{
    auto *menu = new QVkContextMenu(title, this, m_holder);
    addSubMenu(menu);
    return menu;
}

void QVkContextMenu::addSubMenu(QVkContextMenu *menu)
{
    if (!menu)
        return;
    menu->setOpacity(kSubMenuOpacity);
    QMenu::addMenu(menu);
}

void QVkContextMenu::setOpacity(double opacity)
{
    m_opacity = opacity;
    m_style->setOpacity(opacity);
}

void QVkContextMenu::setTextColor(const QColor &color)
{
    setPaletteColor(QPalette::WindowText, color);
    setPaletteColor(QPalette::ButtonText, color);
}

void QVkContextMenu::setPaletteColor(QPalette::ColorRole role, const QColor &color)
{
    setRole(this, role, color);
}

bool QVkContextMenu::event(QEvent *event)
{
    if (event->type() == QEvent::WinIdChange)
        clearDropShadow(this, g_contextMenuShadowCleared);
    return QMenu::event(event);
}

void QVkContextMenu::paintEvent(QPaintEvent *event)
{
    paintMenu(this, m_opacity, m_backgroundColor, nullptr);
    QMenu::paintEvent(event);
}
