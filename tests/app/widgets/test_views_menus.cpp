// The skinned menus and their item styles: row and separator heights, the
// size rule, sub-menu opacity, the two sub-menu arrows, options that are not
// menu items, the skin's colours, and keyboard use of an open menu.
#include "probes.h"
#include "skinfixture.h"

#include <widgets/skinholder.h>
#include <widgets/vkmenu.h>
#include <widgets/vkstyleproxymenu.h>

#include <QAction>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionMenuItem>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace probes;

namespace {

QImage blank(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A plain enabled row of 200 x 28 with no check mark and no icon column. Type and text are the
// arguments; tests change single fields afterwards to look at one effect at a time.
QStyleOptionMenuItem item(QStyleOptionMenuItem::MenuItemType type, const QString &text)
{
    QStyleOptionMenuItem o;
    o.menuItemType = type;
    o.text = text;
    o.rect = QRect(0, 0, 200, 28);
    o.state = QStyle::State_Enabled;
    o.checkType = QStyleOptionMenuItem::NotCheckable;
    o.maxIconWidth = 0;
    o.font = QApplication::font();
    return o;
}

// The columns of a 200 x 28 row where the style drew anything.
template <typename Style>
QList<int> drawnColumns(const Style &style, const QStyleOption &option, QRect *bounds = nullptr)
{
    // Paints one item on a transparent image and returns the columns with paint in them, in rising
    // order. The optional rectangle receives the bounds of the painted area and is null if nothing
    // was drawn.
    QImage image = blank(QSize(200, 28));
    {
        QPainter p(&image);
        style.drawControl(QStyle::CE_MenuItem, &option, &p, nullptr);
    }
    QList<int> columns;
    QRect drawn;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) != 0) {
                // Uniting with a null rectangle gives the other one, so the first painted pixel
                // starts the bounds.
                drawn |= QRect(x, y, 1, 1);
                // The scan goes column by column, so comparing with the last entry is enough to
                // list a column once.
                if (columns.isEmpty() || columns.last() != x)
                    columns << x;
            }
    if (bounds)
        *bounds = drawn;
    return columns;
}

TEST(MenuStyles, itemSizesFollowTheSizeRule)
{
    QVkStyleProxyMenu menu;
    QVkStyleProxyContextMenu context;
    // The contents size given to both styles. Its height of 17 does not count: rows come out 28
    // high and separators 8.
    const QSize in(100, 17);
    struct Case
    {
        const char *what;
        QStyleOptionMenuItem option;
        QSize size;
    };
    QStyleOptionMenuItem withIcon = item(QStyleOptionMenuItem::Normal, QStringLiteral("Play"));
    withIcon.icon = QIcon(solid(QSize(16, 16), Qt::red));
    QStyleOptionMenuItem wideIcons = item(QStyleOptionMenuItem::Normal, QStringLiteral("Play"));
    wideIcons.maxIconWidth = 30;
    // The width is icon column + contents + 25. The column is 12, or maxIconWidth when that is
    // wider (30 here). The contents lose 6 in a text row without an icon, so 100 becomes 94; a row
    // with an icon and a separator keep 100. A shortcut adds 20 and a sub-menu 12. Plain gives 12
    // + 94 + 25 = 131, with a shortcut 151.
    const Case cases[] = {
        {"plain", item(QStyleOptionMenuItem::Normal, QStringLiteral("Play")),
         QSize(12 + 94 + 25, 28)},
        {"with a shortcut", item(QStyleOptionMenuItem::Normal, QStringLiteral("Play\tCtrl+P")),
         QSize(12 + 94 + 20 + 25, 28)},
        {"sub-menu", item(QStyleOptionMenuItem::SubMenu, QStringLiteral("More")),
         QSize(12 + 94 + 12 + 25, 28)},
        {"with an icon", withIcon, QSize(12 + 100 + 25, 28)},
        {"wide icon column", wideIcons, QSize(30 + 94 + 25, 28)},
        {"separator", item(QStyleOptionMenuItem::Separator, QString()), QSize(12 + 100 + 25, 8)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(menu.sizeFromContents(QStyle::CT_MenuItem, &c.option, in, nullptr), c.size)
            << c.what;
        EXPECT_EQ(context.sizeFromContents(QStyle::CT_MenuItem, &c.option, in, nullptr), c.size)
            << c.what;
    }
    // An option of another type has no item fields to read, so the contents size comes back
    // unchanged.
    QStyleOption notAnItem;
    EXPECT_EQ(menu.sizeFromContents(QStyle::CT_MenuItem, &notAnItem, in, nullptr), in);
}

// Both styles must check the option's type before painting, and then leave the row empty.
TEST(MenuStyles, aNonMenuItemOptionPaintsNothing)
{
    QStyleOption option;
    option.rect = QRect(0, 0, 200, 28);
    EXPECT_TRUE(drawnColumns(QVkStyleProxyMenu(), option).isEmpty());
    EXPECT_TRUE(drawnColumns(QVkStyleProxyContextMenu(), option).isEmpty());
}

TEST(MenuStyles, subMenuArrowsSitWhereEachStylePutsThem)
{
    const QStyleOptionMenuItem sub = item(QStyleOptionMenuItem::SubMenu, QString());
    QPixmap normal = solid(QSize(10, 10), colour(Icon, Normal));
    QPixmap selected = solid(QSize(10, 10), colour(Icon, Selected));
    QVkStyleProxyMenu menu;
    // With pictures set, the menu style draws them unscaled: x = 200 - 12 - 10 = 178 and y = (28 -
    // 10) / 2 = 9.
    menu.setSubMenuArrowPixmaps(&normal, &selected);
    QRect drawn;
    drawnColumns(menu, sub, &drawn);
    EXPECT_EQ(drawn, QRect(200 - 12 - 10, 9, 10, 10)) << "the picture, 12 from the right";

    QVkStyleProxyContextMenu context;
    drawnColumns(context, sub, &drawn);
    // The arrow's square is 12 x 12 and ends 8 from the right: x = 180 to 191, y = (28 - 12) / 2 =
    // 8 to 19. The arrow need not fill it, so the check is containment, plus a right edge at 186
    // or beyond.
    EXPECT_TRUE(QRect(200 - 8 - 12, 8, 12, 12).contains(drawn)) << "the primitive arrow's square";
    EXPECT_GE(drawn.right(), 200 - 8 - 12 + 6);

    // A menu style without pictures falls back to the same primitive arrow, so its bounds must
    // equal those just measured.
    QVkStyleProxyMenu bare;
    QRect bareDrawn;
    drawnColumns(bare, sub, &bareDrawn);
    EXPECT_EQ(bareDrawn, drawn) << "without pictures the menu draws the context menu's arrow";
}

// In an 8-pixel row the menu style draws two translucent lines, at y = 4 with alpha 51 and at y =
// 5 with alpha 25. The context menu style draws one solid line at y = 4 and leaves y = 5
// untouched.
TEST(MenuStyles, separatorsDifferBetweenTheStyles)
{
    QStyleOptionMenuItem separator = item(QStyleOptionMenuItem::Separator, QString());
    separator.rect = QRect(0, 0, 200, 8);
    auto draw = [&](const QStyle &style) {
        QImage image = blank(QSize(200, 8));
        QPainter p(&image);
        style.drawControl(QStyle::CE_MenuItem, &separator, &p, nullptr);
        p.end();
        return image;
    };
    const QImage menu = draw(QVkStyleProxyMenu());
    EXPECT_EQ(QColor::fromRgba(menu.pixel(100, 4)), QColor(0, 0, 0, 51));
    EXPECT_EQ(qAlpha(menu.pixel(100, 5)), 25);
    const QImage context = draw(QVkStyleProxyContextMenu());
    EXPECT_EQ(QColor::fromRgba(context.pixel(100, 4)), QColor(0x20, 0x30, 0x48));
    EXPECT_EQ(qAlpha(context.pixel(100, 5)), 0);
}

// A menu with an action, a separator, an action with a shortcut and a
// sub-menu.
template <typename Menu>
void fill(Menu &menu)
{
    menu.addAction(QStringLiteral("Live"));
    menu.addSeparator();
    // The tab separates the label from the shortcut text shown at the right; no real shortcut is
    // set on the action.
    menu.addAction(QStringLiteral("Export\tCtrl+E"));
    menu.addMenu(QStringLiteral("Layout"))->addAction(QStringLiteral("2 x 2"));
}

TEST(Menus, rowsAre28SeparatorsAre8AndMenusAtLeast185Wide)
{
    // A holder without a skin: the heights and the minimum width must hold without one too.
    UI::CSkinHolder none;
    QVkMenu menu;
    QVkContextMenu context(nullptr, &none);
    fill(menu);
    fill(context);
    for (QMenu *m : {static_cast<QMenu *>(&menu), static_cast<QMenu *>(&context)}) {
        const QList<QAction *> actions = m->actions();
        // The separator is an action as well, so the indexes below are text, separator, text,
        // sub-menu.
        ASSERT_EQ(actions.size(), 4);
        EXPECT_EQ(m->actionGeometry(actions[0]).height(), 28);
        EXPECT_EQ(m->actionGeometry(actions[1]).height(), 8);
        EXPECT_EQ(m->actionGeometry(actions[2]).height(), 28);
        EXPECT_EQ(m->actionGeometry(actions[3]).height(), 28);
        m->popup(QPoint(100, 100));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
        // The width is read after the menu has been shown, when popup has given it its final size.
        EXPECT_GE(m->width(), 185);
        m->hide();
    }
}

TEST(Menus, subMenusPaintAt09)
{
    GUI_SKIN::CSkinEntry *skin = skinfixture::skin();
    ASSERT_TRUE(skin);
    // The hub's skin is put in place before any menu is built. The QVkMenu objects are given no
    // skin of their own, while the context menu gets one through its holder.
    skinfixture::HubSkin hub(skin);
    UI::CSkinHolder holder(skin);
    QVkMenu top;
    // A sub-menu can come into being in two ways, made by addMenu or built outside and passed to
    // addSubMenu. Both must end up with the sub-menu opacity.
    QVkMenu *made = top.addMenu(QStringLiteral("Made"));
    auto *given = new QVkMenu(QStringLiteral("Given"), &top);
    top.addSubMenu(given);
    QVkContextMenu context(nullptr, &holder);
    QVkContextMenu *contextSub = context.addMenu(QStringLiteral("Sub"));
    for (QMenu *m :
         {static_cast<QMenu *>(&top), static_cast<QMenu *>(made), static_cast<QMenu *>(given),
          static_cast<QMenu *>(&context), static_cast<QMenu *>(contextSub)}) {
        m->addAction(QStringLiteral("row"));
        m->resize(200, 40);
    }
    const QColor background = *skin->get_define_color(4);
    struct Case
    {
        const char *what;
        QWidget *menu;
        int alpha;
    };
    // An opacity of 0.9 gives 0.9 * 255 = 229.5, so 229 is expected with a tolerance of 1. Menus
    // opened on their own stay opaque at 255.
    const Case cases[] = {
        {"top menu", &top, 255},
        {"addMenu", made, 229},
        {"addSubMenu", given, 229},
        {"context menu", &context, 255},
        {"context addMenu", contextSub, 229},
    };
    for (const Case &c : cases) {
        const QImage image = shot(c.menu);
        // Inside the border, in the margin above the first row.
        const QRgb px = image.pixel(100, 2);
        EXPECT_NEAR(qAlpha(px), c.alpha, 1) << c.what;
        EXPECT_NEAR(qRed(px), background.red(), 2) << c.what;
    }
    EXPECT_DOUBLE_EQ(made->menuStyle()->opacity(), 0.9);
    EXPECT_DOUBLE_EQ(contextSub->menuStyle()->opacity(), 0.9);
    EXPECT_EQ(top.minimumWidth(), 185);
    // Column 0 at half the height of 40 lies on the left border, away from the corners.
    EXPECT_EQ(QColor::fromRgb(shot(&top).pixel(0, 20)), skin->get_skin_line_info(2)->color)
        << "border";
}

TEST(Menus, withoutASkinTheApplicationsLookAndATransparentFill)
{
    // Neither the hub nor the context menu's holder offers a skin here, so font and highlight
    // colour must be the application's.
    skinfixture::HubSkin none(nullptr);
    QVkMenu menu;
    QVkContextMenu context(nullptr, nullptr);
    for (QMenu *m : {static_cast<QMenu *>(&menu), static_cast<QMenu *>(&context)}) {
        EXPECT_EQ(m->font(), QApplication::font());
        EXPECT_EQ(m->palette().color(QPalette::Highlight),
                  QApplication::palette().color(QPalette::Highlight));
        m->addAction(QStringLiteral("row"));
        m->resize(200, 40);
        // With no skin colour to fill with, the margin above the first row stays fully
        // transparent.
        EXPECT_EQ(qAlpha(shot(m).pixel(100, 2)), 0);
    }
    const QPalette before = menu.palette();
    // A default QColor is invalid. Ignoring it lets callers pass on a colour that could not be
    // found without spoiling the palette.
    menu.setPaletteColor(QPalette::Highlight, QColor());
    EXPECT_EQ(menu.palette(), before) << "an invalid colour changes nothing";
}

TEST(Menus, arrowsAndReturnWorkDespiteAnApplicationShortcutOnDown)
{
    QWidget window;
    auto *stolen = new QAction(&window);
    // An application-wide shortcut is matched before the key reaches the focused widget, so
    // without special care in the menu this action would take Down away from it.
    stolen->setShortcut(Qt::Key_Down);
    stolen->setShortcutContext(Qt::ApplicationShortcut);
    window.addAction(stolen);
    QSignalSpy shortcut(stolen, SIGNAL(triggered()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QVkMenu menu(&window);
    QAction *first = menu.addAction(QStringLiteral("first"));
    QAction *second = menu.addAction(QStringLiteral("second"));
    QSignalSpy chosen(second, SIGNAL(triggered()));
    // popup expects global coordinates, so the window has to be on screen before its position is
    // mapped.
    menu.popup(window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::keyClick(&menu, Qt::Key_Down);
    // No entry is active when the menu opens; the first Down selects the first entry instead of
    // skipping it.
    EXPECT_EQ(menu.activeAction(), first);
    QTest::keyClick(&menu, Qt::Key_Down);
    EXPECT_EQ(menu.activeAction(), second);
    QTest::keyClick(&menu, Qt::Key_Up);
    EXPECT_EQ(menu.activeAction(), first);
    // Up has gone back to the first entry, so this Down makes the second one active again and
    // Return triggers that one. The menu closes itself afterwards, and the shortcut must not have
    // fired for any of the Down presses.
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Return);
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(shortcut.count(), 0);
    EXPECT_FALSE(menu.isVisible());
}

} // namespace
