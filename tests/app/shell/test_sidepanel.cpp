// The side panel against the real skin and hub: its six sections, the Smart
// Discovery button by permission level, the logout collapse, and the search
// bar reaching every view.
#include "../widgets/realskin.h"

#include <panels/vkeventlistview.h>
#include <shell/sidepanel.h>
#include <trees/vkdectreeview.h>
#include <trees/vkdevicetreeview.h>
#include <trees/vkfavoritetreeview.h>
#include <trees/vkgrouptreeview.h>
#include <trees/vkmaptreeview.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivorasearch.h>
#include <widgets/ovcontainer.h>
#include <widgets/skinlook.h>
#include <widgets/vklabel.h>
#include <widgets/vktoolbox.h>
#include <widgets/vktoolboxheader.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace UI;

// Minimal hub for the panel under test: the callback answers 0 to whatever it is asked, so no
// other window takes part.
class LoneContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// Builds a new panel for each test. The skin has to be in place in the hub, in the current skin
// and in the container before the panel is constructed.
class SidePanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because the lines after it use realskin::skin().
        REQUIRE_SKIN();
        QGlobalConfig::instance()->setSkin(realskin::skin());
        UI::setCurrentSkin(realskin::skin());
        container.setSkin(realskin::skin());
        panel = std::make_unique<QVkSidePanel>(nullptr, &container, QStringLiteral("Sidepanel"), nullptr);
        panel->resize(300, 900);
    }
    // Gives an empty string when the header is of another type or does not hold exactly two
    // labels, so a changed header shows up as a wrong title in a comparison and not as a crash.
    static QString titleOf(QVkToolBoxItem *item)
    {
        auto *header = qobject_cast<QVkToolBoxHeader *>(item->header());
        // The title is the second label added.
        return header && header->labels().size() == 2 ? header->labels().at(1)->text() : QString();
    }
    // Sends a single left press straight to the header, near its top left corner. No release
    // follows, so the section has to react to the press itself.
    static void click(QVkToolBoxItem *item)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(item->header(), &press);
    }
    // The order is that of the sections in the tool box: the first test compares contents by
    // index, so a view moved here breaks that comparison.
    QList<QWidget *> views() const
    {
        return {panel->getDeviceTreeView(), panel->getGroupTreeView(), panel->getMapTreeView(),
                panel->getFavoriteTreeView(), panel->getEventListView(), panel->getDecoderTreeView()};
    }
    // Declared before the panel, and so destroyed after it: the panel was given a pointer to this
    // container.
    LoneContainer container;
    std::unique_ptr<QVkSidePanel> panel;
};

TEST_F(SidePanelTest, SixSectionsStartCollapsedInOrderWithEmptyCounts)
{
    const QList<QVkToolBoxItem *> items = panel->getToolBox()->items();
    QStringList titles;
    for (QVkToolBoxItem *item : items) {
        titles << titleOf(item);
        EXPECT_FALSE(item->isContentsVisible());
        auto *header = qobject_cast<QVkToolBoxHeader *>(item->header());
        // Asserted before the text is read, because the next line dereferences the result of
        // findLabel().
        ASSERT_TRUE(header && header->findLabel(QStringLiteral("volumeLabel")));
        EXPECT_EQ(header->findLabel(QStringLiteral("volumeLabel"))->text(), QString());
    }
    EXPECT_EQ(titles, (QStringList{"Devices", "Group", "Map", "Favorite", "Event", "Decoder"}));
    EXPECT_EQ(items, (QList<QVkToolBoxItem *>{panel->getDeviceItem(), panel->getGroupItem(),
                                               panel->getMapItem(), panel->getFavoriteItem(),
                                               panel->getEventItem(), panel->getDecoderItem()}));
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->contents(), views()[i]) << i;
    EXPECT_EQ(panel->getDeviceTreeView()->toolBoxHeader(), panel->getDeviceItem()->header());
    EXPECT_GE(panel->minimumWidth(), realskin::skin()->get_coordinate_size(10));
}

// Each row logs in a user and tells the panel about it. The button must come back for admin2 after
// it was hidden for guard, so the rows also check the change in both directions. Level 0 alone is
// not enough: "nobody" has it too, but is never added to the hub, and gets no button.
TEST_F(SidePanelTest, SmartDiscoveryShowsOnlyForAdministrators)
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    auto *header = qobject_cast<QVkToolBoxHeader *>(panel->getDeviceItem()->header());
    QWidget *discovery = header->findItem(QStringLiteral("Smart Discovery"));
    ASSERT_NE(discovery, nullptr);
    const struct {
        const char *id;
        int level;
        bool add;
        bool shown;
    } cases[] = {{"chief", 0, true, true}, {"guard", 1, true, false}, {"admin2", 0, true, true},
                 {"nobody", 0, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        TySpUserInfo user(new USER_STRUCT);
        user->id = QString::fromLatin1(c.id);
        user->permission_level = c.level;
        // The row that skips this leaves an id that the hub does not know, while the login call
        // below is still made with it.
        if (c.add)
            ASSERT_TRUE(hub->addUser(user, false));
        // The login user changes before the panel is notified, so that the slot finds the new user
        // in the hub.
        hub->setLoginUser(user->id, false);
        panel->slotChangeLoginStatus(true);
        // Visibility is asked relative to the header because the panel itself is never shown in
        // this test, and isVisible() would be false for every row.
        EXPECT_EQ(discovery->isVisibleTo(header), c.shown);
    }
}

// Two of the six sections are opened, one near each end of the box. After the logout none may be
// open, which also means that the four closed ones were not toggled open.
TEST_F(SidePanelTest, LogoutCollapsesExactlyTheOpenSections)
{
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), 5000));
    click(panel->getDeviceItem());
    click(panel->getEventItem());
    ASSERT_TRUE(panel->getDeviceItem()->isContentsVisible());
    ASSERT_TRUE(panel->getEventItem()->isContentsVisible());
    panel->slotChangeLoginStatus(false);
    for (QVkToolBoxItem *item : panel->getToolBox()->items())
        EXPECT_FALSE(item->isContentsVisible()) << titleOf(item).toStdString();
}

TEST_F(SidePanelTest, TheSearchBarReachesEveryViewAndItsButtonShowsWhetherThereIsText)
{
    QIvoraSearch *search = panel->searchBar()->searchWidget();
    ASSERT_NE(search, nullptr);
    auto *button = qobject_cast<QIvoraButton *>(search->button());
    ASSERT_NE(button, nullptr);
    // Fetched from the same skin that the panel uses, so the pictures can be compared directly
    // with what the button reports.
    GUI_SKIN::BUTTONIMG *image = realskin::skin()->get_button_image(21);
    ASSERT_NE(image, nullptr);
    search->lineEdit()->setText(QStringLiteral("Lobby"));
    // Views that are not a QVkTreeView are passed over here, as searchText() is read through that
    // type.
    for (QWidget *view : views()) {
        if (auto *tree = qobject_cast<QVkTreeView *>(view))
            EXPECT_EQ(tree->searchText(), QStringLiteral("Lobby")) << view->objectName().toStdString();
    }
    // The normal picture: frame 0 of button image 21 with text, frame 1 without.
    EXPECT_EQ(button->statePixmap(0), image->normal);
    // Clearing the line has to travel the same way as typing: the button changes its picture and
    // the trees drop the old text.
    search->lineEdit()->clear();
    EXPECT_EQ(button->statePixmap(0), image->pressed);
    for (QWidget *view : views()) {
        if (auto *tree = qobject_cast<QVkTreeView *>(view))
            EXPECT_EQ(tree->searchText(), QString());
    }

    // The edit button's state reaches all six views.
    emit panel->searchBar()->editButton()->signalSelectChange(true);
    // Unlike the search loops, this one lets no view pass unchecked: one that is neither a tree
    // nor a table is reported as a failure.
    for (QWidget *view : views()) {
        if (auto *tree = qobject_cast<QVkTreeView *>(view))
            EXPECT_TRUE(tree->editMode());
        else if (auto *table = qobject_cast<QVkTableView *>(view))
            EXPECT_TRUE(table->editMode());
        else
            ADD_FAILURE() << "not a kit view";
    }
}

} // namespace
