/*
 * Both menu kinds are built the same way: the constructor applies the skin, which first creates
 * the item style and dresses the window in it, then takes font, fill and palette from a skin if
 * there is one. They differ in where the skin comes from and in the border. Painting is shared
 * too: the base fills the background, adds a border when given one and lets QMenu draw the items
 * through the style. Opacity is held by the menu for its background and by the style for the
 * items.
 */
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

// An invalid colour, such as one a skin lacks, leaves the palette entry as it was.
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
    // Set before winId(), which can create the native window and so send WinIdChange again; the
    // nested call then returns at once.
    done = true;
    HWND hwnd = reinterpret_cast<HWND>(menu->winId());
    const DWORD style = GetClassLongW(hwnd, GCL_STYLE);
    // A class style belongs to every window of that class, which is why one change is enough. Only
    // the shadow bit is removed.
    SetClassLongW(hwnd, GCL_STYLE, style & ~DWORD(CS_DROPSHADOW));
#else
    Q_UNUSED(menu);
    Q_UNUSED(done);
#endif
}

// Shared by all menus of a kind; the constructors hand the address to the base.
bool g_menuShadowCleared = false;
bool g_contextMenuShadowCleared = false;

} // namespace

// The flag's address is kept and later dereferenced unchecked, so it must not be null and must
// outlive the menu.
QVkMenuBase::QVkMenuBase(const QString &title, QWidget *parent, bool *shadowCleared)
    : QMenu(title, parent), m_shadowCleared(shadowCleared)
{
}

QVkMenuBase::QVkMenuBase(QWidget *parent, bool *shadowCleared) : QMenu(parent), m_shadowCleared(shadowCleared) {}

QVkMenuBase::~QVkMenuBase() = default;

void QVkMenuBase::dress(QVkMenuItemStyle *style)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_itemStyle = style;
    // setStyle() takes no ownership; dressInOwn() makes the style a child of the menu so that it
    // is deleted with it.
    setStyle(style);
    setContentsMargins(0, 0, 0, 0);
}

// Takes the derived class's pointer by reference, so the style is stored there under its exact
// type while the base keeps it as the common one. A second call reuses it.
template <class Style>
void QVkMenuBase::dressInOwn(Style *&style)
{
    if (!style) {
        // The cast makes the null a base-style pointer, which settles the constructor to use.
        style = new Style(static_cast<QStyle *>(nullptr));
        style->setParent(this);
    }
    dress(style);
}

void QVkMenuBase::takeSkinLook(GUI_SKIN::CSkinEntry *skin, quint16 fontId)
{
    // A skin without this font leaves the menu's current one in place. The skin itself must not be
    // null.
    if (const QFont *font = skin->get_font(fontId))
        setFont(*font);
    m_backgroundColor = UI::defineColor(skin, GUI_SKIN::kColorRaised);
    applySkinPalette(this, skin);
}

void QVkMenuBase::addSubMenuOf(QVkMenuBase *menu)
{
    if (!menu)
        return;
    menu->setOpacity(kSubMenuOpacity);
    // QMenu does not take ownership of a menu added this way; those made by the addMenu()
    // overloads are deleted with their parent menu.
    QMenu::addMenu(menu);
}

void QVkMenuBase::setOpacity(double opacity)
{
    m_opacity = opacity;
    // Needs the style, so a menu must have been dressed before its opacity is set; both derived
    // constructors see to that.
    m_itemStyle->setOpacity(opacity);
}

void QVkMenuBase::setTextColor(const QColor &color)
{
    setPaletteColor(QPalette::WindowText, color);
    setPaletteColor(QPalette::ButtonText, color);
}

void QVkMenuBase::setPaletteColor(QPalette::ColorRole role, const QColor &color)
{
    setRole(this, role, color);
}

bool QVkMenuBase::event(QEvent *event)
{
    // Sent when the native window handle changes, the point at which there is a window class to
    // alter.
    if (event->type() == QEvent::WinIdChange)
        clearDropShadow(this, *m_shadowCleared);
    // QMenu's own handling keeps the keys an open menu needs (arrows, Return,
    // Tab) from application shortcuts.
    return QMenu::event(event);
}

void QVkMenuBase::paintMenu(QPaintEvent *event, const QColor *border)
{
    {
        QPainter painter(this);
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_opacity);
        // The item styles paint nothing outside items, so this fill is the
        // menu's whole background.
        painter.fillRect(rect(), m_backgroundColor.isValid() ? m_backgroundColor : QColor(Qt::transparent));
        // Antialiasing goes off so that the line stays one sharp pixel and is not blurred over
        // two. The block then ends this painter before QMenu opens its own on the same widget.
        if (border) {
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(QPen(*border, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
    QMenu::paintEvent(event);
}

QVkMenu::QVkMenu(const QString &title, QWidget *parent) : QVkMenuBase(title, parent, &g_menuShadowCleared)
{
    applySkin();
}

QVkMenu::QVkMenu(QWidget *parent) : QVkMenuBase(parent, &g_menuShadowCleared) { applySkin(); }

QVkMenu::~QVkMenu() = default;

// Called from this class's constructors and not from the base's, because the style pointer it
// fills is a member that does not exist yet while the base is being built.
void QVkMenu::applySkin()
{
    dressInOwn(m_style);
    if (GUI_SKIN::CSkinEntry *skin = UI::currentSkin()) {
        // Arrow, border and font are each optional: a missing one is skipped and its default
        // stays.
        if (GUI_SKIN::BUTTONIMG *arrow = skin->get_button_image(GUI_SKIN::kButtonMore))
            m_style->setSubMenuArrowPixmaps(arrow->normal, arrow->hover);
        if (const GUI_SKIN::LINEINFO *line = skin->get_skin_line_info(GUI_SKIN::kLineBorder))
            m_borderColor = line->color;
        takeSkinLook(skin, GUI_SKIN::kFontBody);
    }
    setBaseSize(kMenuWidth, height());
    setMinimumWidth(kMenuWidth);
}

// Hides QMenu's non-virtual functions of the same name, so a call through a QMenu pointer still
// creates a plain, unskinned sub-menu.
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

void QVkMenu::addSubMenu(QVkMenu *menu) { addSubMenuOf(menu); }

void QVkMenu::paintEvent(QPaintEvent *event)
{
    const QColor border = m_borderColor;
    // Null stands for no border, as when the skin supplied no line colour.
    paintMenu(event, border.isValid() ? &border : nullptr);
}

QVkContextMenu::QVkContextMenu(const QString &title, QWidget *parent, UI::CSkinHolder *holder)
    : QVkMenuBase(title, parent, &g_contextMenuShadowCleared), m_holder(holder)
{
    applySkin();
}

QVkContextMenu::QVkContextMenu(QWidget *parent, UI::CSkinHolder *holder)
    : QVkMenuBase(parent, &g_contextMenuShadowCleared), m_holder(holder)
{
    applySkin();
}

QVkContextMenu::~QVkContextMenu() = default;

void QVkContextMenu::applySkin()
{
    dressInOwn(m_style);
    // The skin is read from the holder once, at construction; a later change of skin does not
    // reach an existing menu through this path.
    if (GUI_SKIN::CSkinEntry *skin = m_holder ? m_holder->skin() : nullptr)
        takeSkinLook(skin, GUI_SKIN::kFontContextMenu);
    setMinimumWidth(kMenuWidth);
}

QVkContextMenu *QVkContextMenu::addMenu(const QIcon &icon, const QString &title)
{
    // Handing on the holder gives the sub-menu the same skin source. It is read again here, so it
    // must still be alive when sub-menus are added.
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

void QVkContextMenu::addSubMenu(QVkContextMenu *menu) { addSubMenuOf(menu); }

void QVkContextMenu::paintEvent(QPaintEvent *event) { paintMenu(event, nullptr); }
