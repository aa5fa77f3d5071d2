// The User tab over the shell's setup session: the rights page and its
// masks, the name pages' checks, the page's safeguards (also when a command
// is called directly), and a whole session from the editors to the database
// and the next login.
#include "../../shell/setupfixture.h"

#include <config/globalconfig.h>
#include <config/rights.h>
#include <setup/devices/qdevicedlg.h>
#include <setup/devices/qdeviceregistergroupdlg.h>
#include <setup/framework/qsetuptab.h>
#include <setup/ovsetupdlg.h>
#include <setup/tables/qcmnheaderview.h>
#include <setup/tables/qcmnsetuptblview.h>
#include <setup/users/qadduserdlg.h>
#include <setup/users/qauthtblview.h>
#include <setup/users/quserallowdlgs.h>
#include <setup/users/quserauthoritydlg.h>
#include <setup/users/quserdlg.h>
#include <setup/users/qusergrouptreeview.h>
#include <setup/users/qusernamedlg.h>
#include <setup/users/quserregisterdlg.h>
#include <setup/users/qusertblview.h>
#include <widgets/colorcombobox.h>
#include <widgets/colorlineedit.h>
#include <widgets/colormessagebox.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoralineedit.h>
#include <widgets/textcolorbutton.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>

using namespace shelltest;

namespace {

// Answers the modal windows that come up, in order, one step each. A
// window nobody answers, or one that stays open after its step, is closed
// after ten seconds and fails the test.
class ModalScript
{
public:
    using Step = std::function<void(QWidget *)>;

    // Polls every 10 ms. A command that opens a modal window blocks the test body in that window's
    // own event loop, and the timer still fires there. The connection ends with m_timer, so the
    // captured pointer cannot outlive the script.
    ModalScript()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(10);
    }
    // A step left over means that an expected window did not come up, which would otherwise go
    // unnoticed.
    ~ModalScript() { EXPECT_TRUE(m_steps.empty()) << m_steps.size() << " modal step(s) not reached"; }
    // Queue the steps before the command that opens their windows, since the command does not
    // return until the windows are closed.
    void then(Step step) { m_steps.push_back(std::move(step)); }
    // The message of every box that came up, in order.
    QStringList messages;

    // A step that answers a message box with the button of id.
    Step answer(int id)
    {
        // The message is recorded before the button is pressed, because pressing it closes the
        // box. A failed ASSERT leaves just this step; the box then stays open until the timeout in
        // tick() closes it.
        return [this, id](QWidget *w) {
            auto *box = qobject_cast<QColorMessageBox *>(w);
            ASSERT_TRUE(box) << w->metaObject()->className();
            messages << box->message();
            box->slotClickedMenuButton(id);
        };
    }

private:
    // Hands each new modal window the next step, and otherwise watches how long a window has been
    // left open.
    void tick()
    {
        QWidget *modal = QApplication::activeModalWidget();
        // The setup window itself is modal.
        if (qobject_cast<OvSetupDlg *>(modal))
            modal = nullptr;
        // With no window to answer, the clock stops, so time spent between two windows does not
        // count towards the limit.
        if (!modal) {
            m_since.invalidate();
            return;
        }
        // The property marks a window as served. Without it the next tick would spend the
        // following step on the same window while it is still closing.
        if (!modal->property("scripted").toBool() && !m_steps.empty()) {
            modal->setProperty("scripted", true);
            // The step leaves the queue before it runs, so the queue is already right whatever the
            // step sets off.
            Step step = std::move(m_steps.front());
            m_steps.pop_front();
            m_since.invalidate();
            step(modal);
            return;
        }
        // The first tick that finds a window waiting starts its clock. After 10000 ms the window
        // is closed as well as reported, because the test body would otherwise stay blocked behind
        // it.
        if (modal != m_waiting) {
            m_waiting = modal;
            m_since.start();
        } else if (m_since.isValid() && m_since.elapsed() > 10000) {
            ADD_FAILURE() << "modal window left open: " << modal->metaObject()->className();
            m_since.invalidate();
            modal->close();
        }
    }

    QTimer m_timer;
    std::deque<Step> m_steps;
    // Turns null when the window is deleted, so a later window that happens to get the same
    // address starts a fresh clock.
    QPointer<QWidget> m_waiting;
    QElapsedTimer m_since;
};

// Lets events run until pred holds, for at most ms; its last answer.
bool waitFor(const std::function<bool()> &pred, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a condition met by the last batch of events still counts
    // when the time has run out.
    return pred();
}

// "OK" of an editor, after the step has returned.
void pressOk(QWidget *editor)
{
    // Queued so that the step and tick() have returned before saving starts. Saving may open a
    // message box, and the script's timer must be free to answer it.
    QMetaObject::invokeMethod(editor, "slotSaveConfig", Qt::QueuedConnection);
}

// Null when the window is no tab dialog, when the index has no page, or when the page is of
// another type, so callers assert the result before using it.
template <typename Page> Page *pageOf(QWidget *editor, int index)
{
    auto *dialog = qobject_cast<QTabDialog *>(editor);
    return dialog ? qobject_cast<Page *>(dialog->page(index)) : nullptr;
}

// Lists the rights in row order, so a comparison also checks the order of the table: Live, PTZ,
// Audio, Snapshot, Playback, Backup, Status, Log.
QList<quint64> checkedRights(QAuthTblView *table)
{
    QList<quint64> out;
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->isChecked(row))
            out << table->authorityAt(row);
    return out;
}

// Independent of the check marks: a right can be enabled and unchecked, as the rest of the table
// is for a user with only PTZ.
QList<quint64> enabledRights(QAuthTblView *table)
{
    QList<quint64> out;
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->authModel()->item(row, 0)->isEnabled())
            out << table->authorityAt(row);
    return out;
}

// Adds a group to the hub before a session is opened. The defaults make an ordinary top-level
// group: level 1 and 23, which is Live, PTZ, Audio and Snapshot. The parent must have been added
// already, since its index and key are copied from its record.
TySpUserGroupInfo storedGroup(QGlobalConfig *hub, const QString &name, int level = 1, quint64 rights = 23,
                              const TySpUserGroupInfo &parent = {})
{
    TySpUserGroupInfo g(new USERGROUP_STRUCT);
    g->user_group_name = name;
    g->permission_level = level;
    g->authority = qint64(rights);
    if (parent) {
        g->parent_user_group_index = parent->user_group_index;
        g->parent_user_group_key = parent->user_group_key;
    }
    EXPECT_TRUE(hub->addUserGroup(g, true)) << name.toStdString();
    return g;
}

// The group must come from the hub or from storedGroup(), because its index and key are copied
// now. The login ID doubles as the user name.
TySpUserInfo storedUser(QGlobalConfig *hub, const QString &id, const TySpUserGroupInfo &group, int level = 1)
{
    TySpUserInfo u(new USER_STRUCT);
    u->id = id;
    u->user_name = id;
    u->password = QStringLiteral("stored-pw");
    u->permission_level = level;
    u->user_group_index = group->user_group_index;
    u->user_group_key = group->user_group_key;
    EXPECT_TRUE(hub->addUser(u, true)) << id.toStdString();
    return u;
}

// Reads and drives the User tab of the open setup window. The helpers take the page as an argument
// and look at what its tree and table show, not at the hub, so a test can compare the two. Fetch
// page() again after each open().
class UsersSession : public SetupSession
{
protected:
    // Null without a setup window or without its User tab, so tests assert it after open().
    QUserRegisterDlg *page() const
    {
        OvSetupDlg *window = panel->setupDialog();
        return window && window->userTab() ? window->userTab()->registerPage() : nullptr;
    }
    // Returns the first group of that name, or a null pointer. The result is the tree's own
    // record, which is what selectGroup() and the equality checks need.
    static TySpUserGroupInfo groupNamed(QUserRegisterDlg *p, const QString &name)
    {
        for (const TySpUserGroupInfo &g : p->groupTree()->getGroupList(false))
            if (g->user_group_name == name)
                return g;
        return {};
    }
    // Keeps the order of the tree's list, so the tests notice a moved group as well as a missing
    // one.
    static QStringList treeNames(QUserRegisterDlg *p)
    {
        QStringList out;
        for (const TySpUserGroupInfo &g : p->groupTree()->getGroupList(false))
            out << g->user_group_name;
        return out;
    }
    // A failed ASSERT leaves this helper alone, and the calling test runs on with the old
    // selection. The second check makes sure the tree took the selection, as the commands act on
    // the selected group.
    static void selectGroup(QUserRegisterDlg *p, const QString &name)
    {
        const TySpUserGroupInfo g = groupNamed(p, name);
        ASSERT_TRUE(g) << name.toStdString();
        p->groupTree()->selectGroup(g);
        ASSERT_EQ(p->groupTree()->getSelectedGroup(), g);
    }
    // Makes the row of the login ID current in the shown group.
    static bool selectUser(QUserRegisterDlg *p, const QString &id)
    {
        // Searches the shown group alone, so select the user's group first. The answer is returned
        // rather than asserted here, which lets the caller stop its own test.
        QUserTblView *table = p->userTable();
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex index = table->model()->index(row, 0);
            if (const TySpUserInfo u = table->userAt(index))
                if (u->id == id) {
                    table->setCurrentIndex(index);
                    return true;
                }
        }
        return false;
    }
    // Covers the users of the selected group, in table order.
    static QStringList shownIds(QUserRegisterDlg *p)
    {
        QStringList out;
        QList<TySpUserInfo> users;
        p->userTable()->currentUsers(users);
        for (const TySpUserInfo &u : users)
            out << u->id;
        return out;
    }
};

} // namespace

// Checks which rights the page ticks, which it lets the user change and what it stores, given the
// masks of the group and the user. Loading comes first, then a change of level where the case asks
// for one, and saving last.
TEST_F(UsersSession, RightsPageMasks)
{
    // The pages take the skin from the setup window's context.
    ASSERT_TRUE(open());
    using namespace Rights;
    // The rights the page lists, in row order. Together they make 503.
    const QList<quint64> eight{kLive, kPtz, kAudio, kSnapshot, kPlayback, kBackup, kStatus, kLog};
    struct Case {
        const char *name;
        int mode;             // 0 add group, 3 modify user
        quint64 groupMask;
        quint64 userMask;     // user modes
        int newLevel;         // -1: the level stays
        QList<quint64> checked, enabled;
        int result;
        quint64 saved;
    };
    // 8191 sets thirteen bits, but the page lists eight rights worth 503, so saving the new group
    // drops the other bits. Switched to "User", the group keeps four ticks, 16 + 4 + 2 + 1 = 23,
    // while all eight rows stay enabled. A user is cut down to the group's rights and needs Live,
    // Playback or Status: PTZ alone gives -5. A new group may be saved with no right at all.
    const Case cases[] = {
        {"new Administrator group", 0, 8191, 0, -1, eight, eight, 0, 503},
        {"switched to User", 0, 8191, 0, 1, {kLive, kPtz, kAudio, kSnapshot}, eight, 0, 23},
        {"group of Emergency Recording alone", 0, kEmergencyRecording, 0, -1, {}, eight, 0, 0},
        {"user rights the group lacks", 3, kLive | kPtz | kStatus, 8191, -1, {kLive, kPtz, kStatus},
         {kLive, kPtz, kStatus}, 0, kLive | kPtz | kStatus},
        {"user with only PTZ", 3, kAll, kPtz, -1, {kPtz}, eight, -5, kPtz},
        {"user with only Status", 3, kAll, kStatus, -1, {kStatus}, eight, 0, kStatus},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each case, so no tick or message carries over from the one before.
        QUserAuthorityDlg authority;
        ASSERT_TRUE(authority.table());
        EXPECT_EQ(authority.table()->rowCount(), 8);
        TySpUserGroupInfo group(new USERGROUP_STRUCT);
        group->authority = qint64(c.groupMask);
        TySpUserInfo user(new USER_STRUCT);
        user->authority = c.userMask;
        if (c.mode == 0)
            ASSERT_EQ(authority.setUserGroupInfo(0, nullptr, nullptr, nullptr, nullptr, group), 0);
        else
            ASSERT_EQ(authority.setUserInfo(3, nullptr, nullptr, nullptr, nullptr, nullptr, group, user), 0);
        // The level is written into the record first, because changeGroup() is handed nothing but
        // the group.
        if (c.newLevel >= 0) {
            group->permission_level = c.newLevel;
            authority.changeGroup(group);
        }
        // Ticks and enabled rows are read before saveData(), so they show what loading and the
        // level change did.
        EXPECT_EQ(checkedRights(authority.table()), c.checked);
        EXPECT_EQ(enabledRights(authority.table()), c.enabled);
        EXPECT_EQ(authority.saveData(), c.result);
        // Group cases store into the group and user cases into the user. After the refusal with -5
        // the user still holds PTZ, the mask it came with.
        EXPECT_EQ(c.mode == 0 ? quint64(group->authority) : user->authority, c.saved);
        EXPECT_EQ(authority.text(), c.result ? QStringLiteral("you have to choice one of \"live\" or "
                                                              "\"playback\" or \"status\".")
                                             : QString());
    }
}

// Runs the group's and the user's Name page through accepted and refused input. A refusal returns
// -2, leaves its message in text() and must leave the record as it was.
TEST_F(UsersSession, NamePagesCheckBeforeTheyStore)
{
    // The pages take the skin from the setup window's context.
    ASSERT_TRUE(open());
    TySpUserGroupInfo admin(new USERGROUP_STRUCT), ops(new USERGROUP_STRUCT);
    admin->user_group_name = QStringLiteral("Administrator");
    admin->user_group_key = QStringLiteral("{a}");
    ops->user_group_name = QStringLiteral("Ops");
    ops->user_group_key = QStringLiteral("{o}");
    // The null entry in the middle checks that the search for a name in use steps over it and
    // still finds "Ops" behind it.
    QList<TySpUserGroupInfo> groups{admin, TySpUserGroupInfo(), ops};

    struct GroupCase {
        const char *name;
        int mode;
        QString start, typed, message;
    };
    // Names are compared with regard to case, so "administrator" is accepted beside
    // "Administrator", and three spaces count as a name. In modify mode the name the record
    // started with is no clash, although "Ops" is also in the list.
    const GroupCase groupCases[] = {
        {"empty name", 0, {}, {}, "Empty name field."},
        {"case-only different", 0, {}, "administrator", {}},
        {"name in use", 0, {}, "Ops", "The user group name is already in use."},
        {"spaces only", 0, {}, "   ", {}},
        {"unchanged in modify mode", 1, "Ops", "Ops", {}},
        {"renamed to another group's name", 1, "Ops", "Administrator", "The user group name is already in use."},
    };
    for (const GroupCase &c : groupCases) {
        SCOPED_TRACE(c.name);
        QUserGroupNameDlg name;
        ASSERT_TRUE(name.nameEdit() && name.levelBox());
        EXPECT_TRUE(name.nameEdit()->isEditButtonEnabled());
        // Has no key, so in the unchanged case nothing but the name links it to the "Ops" in the
        // list.
        TySpUserGroupInfo g(new USERGROUP_STRUCT);
        g->user_group_name = c.start;
        g->permission_level = 1;
        name.setUserGroupInfo(c.mode, nullptr, nullptr, nullptr, &groups, g);
        // The level can be chosen while adding a group, and is fixed when modifying one.
        EXPECT_EQ(name.levelBox()->isEnabled(), c.mode == 0);
        name.nameEdit()->setText(c.typed);
        EXPECT_EQ(name.saveData(), c.message.isEmpty() ? 0 : -2);
        EXPECT_EQ(name.text(), c.message);
        // An accepted name is stored exactly as typed, and a refused one leaves the starting name.
        EXPECT_EQ(g->user_group_name, c.message.isEmpty() ? c.typed : c.start);
    }

    // Carries a key of its own, so a clash over "taken" is a clash with a different user and not
    // with the one being edited.
    TySpUserInfo other(new USER_STRUCT);
    other->id = QStringLiteral("taken");
    other->user_key = QStringLiteral("{other}");
    struct UserCase {
        const char *name;
        int mode;
        QString id, password, confirm;
        QString message, stored;  // stored: the password afterwards
    };
    const QString old = QStringLiteral("old-pw");
    // In modify mode two empty password fields mean "keep": the record still holds "old-pw".
    // Typing "fresh" while the confirmation still says "old-pw" is a mismatch, not a half-made
    // change. In add mode an empty password is refused.
    const UserCase userCases[] = {
        {"add: login ID in use", 2, "taken", "a", "a", "The user ID is already in use.", old},
        {"add: empty login ID", 2, "", "a", "a", "Empty login id field.", old},
        {"add: empty password", 2, "new", "", "a", " Empty password & confirm field.", old},
        {"add: confirmation differs", 2, "new", "a", "b", " The password confirmation does not match.", old},
        {"add: accepted", 2, "new", "a", "a", {}, "a"},
        {"modify: cleared password keeps the old", 3, "me", "", "", {}, old},
        {"modify: new password, old confirmation", 3, "me", "fresh", old,
         " The password confirmation does not match.", old},
        {"modify: new password in both", 3, "me", "fresh", "fresh", {}, "fresh"},
        {"modify: another user's login ID", 3, "taken", old, old, "The user ID is already in use.", old},
        {"modify: emptied login ID", 3, "", old, old, "Empty login id field.", old},
    };
    for (const UserCase &c : userCases) {
        SCOPED_TRACE(c.name);
        QUserNameDlg name;
        ASSERT_TRUE(name.groupBox() && name.passwordEdit());
        EXPECT_EQ(name.passwordEdit()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(name.confirmEdit()->echoMode(), QLineEdit::Password);
        TySpUserInfo u(new USER_STRUCT);
        u->id = QStringLiteral("me");
        u->user_key = QStringLiteral("{me}");
        u->user_name = QStringLiteral("Me");
        // Set in add mode too, so that a refusal can be told from a store: "old-pw" must still be
        // there after each refused case, and "a" after the accepted one.
        u->password = old;
        u->previous_password = c.mode == 3 ? old : QString();
        // The edited user is in the list itself, so keeping the login ID "me" must not count as a
        // clash. The null entry has to be skipped here as well.
        QList<TySpUserInfo> users{u, TySpUserInfo(), other};
        name.setUserInfo(c.mode, nullptr, nullptr, nullptr, &groups, &users, ops, u);
        // The group can be chosen when a user is added, and is locked on this page when one is
        // modified.
        EXPECT_EQ(name.groupBox()->isEnabled(), c.mode == 2);
        EXPECT_EQ(name.passwordEdit()->text(), old);
        name.idEdit()->setText(c.id);
        name.passwordEdit()->setText(c.password);
        name.confirmEdit()->setText(c.confirm);
        EXPECT_EQ(name.saveData(), c.message.isEmpty() ? 0 : -2);
        EXPECT_EQ(name.text(), c.message);
        EXPECT_EQ(u->password, c.stored);
        // Login ID and group are stored together with the password or not at all. The record
        // starts without a group key, so a key after a refusal would show a partial store.
        EXPECT_EQ(u->id, c.message.isEmpty() ? c.id : QStringLiteral("me"));
        EXPECT_EQ(u->user_group_key, c.message.isEmpty() ? ops->user_group_key : QString());
    }
}

// Follows the link between two pages of one editor: the group picked on the Name page sets the
// limits of the Authority page. Then "OK" must stop at the first page that refuses and bring it to
// the front.
TEST_F(UsersSession, TheUserEditorFollowsTheGroupAndReportsTheFirstRefusingPage)
{
    // The pages take the skin from the setup window's context.
    ASSERT_TRUE(open());
    TySpUserGroupInfo wide(new USERGROUP_STRUCT), narrow(new USERGROUP_STRUCT);
    wide->user_group_name = QStringLiteral("Wide");
    wide->user_group_key = QStringLiteral("{w}");
    wide->authority = qint64(Rights::kAll);
    narrow->user_group_name = QStringLiteral("Narrow");
    narrow->user_group_key = QStringLiteral("{n}");
    // Holds neither Live, Playback nor Status, so a user in this group cannot pass the rights
    // page. The second refusal below depends on that.
    narrow->authority = qint64(Rights::kPtz | Rights::kAudio);
    QList<TySpUserGroupInfo> groups{wide, narrow};
    QList<TySpUserInfo> users;
    QList<TySpDeviceInfo> devices;
    QList<TySpDeviceGroupInfo> deviceGroups;
    QList<TySpFavoriteInfo> favorites;
    // The lists and the user are declared before the editor that works on them, so they are
    // destroyed after it.
    TySpUserInfo user(new USER_STRUCT);

    QAddUserDlg editor(nullptr, Qt::WindowFlags(), nullptr);
    // Mode 2 adds a user. Page 0 is then the Name page and page 4 the Authority page.
    ASSERT_EQ(editor.setUserInfo(2, &devices, &deviceGroups, &favorites, &groups, &users, wide, user), 0);
    auto *name = pageOf<QUserNameDlg>(&editor, 0);
    auto *authority = pageOf<QUserAuthorityDlg>(&editor, 4);
    ASSERT_TRUE(name && authority);
    EXPECT_EQ(checkedRights(authority->table()).size(), 8);
    // Another group on the Name page: the rights follow it.
    name->groupBox()->setCurrentIndex(1);
    // Index 1 in the group box is the second entry of the groups list.
    EXPECT_EQ(editor.currentGroup(), narrow);
    EXPECT_EQ(checkedRights(authority->table()), (QList<quint64>{Rights::kPtz, Rights::kAudio}));

    // The Name page refuses first; once mended, the rights page does.
    ModalScript script;
    // Two boxes are expected, one for each "OK" below: the first about the empty name, the second
    // about the rights.
    script.then(script.answer(QColorMessageBox::IdDone));
    script.then(script.answer(QColorMessageBox::IdDone));
    editor.show();
    // Called directly here, unlike in pressOk(), because no script step is running and the timer
    // can answer the box. The call returns once the box is closed, so the fields can be filled in
    // afterwards.
    editor.slotSaveConfig();
    name->nameEdit()->setText(QStringLiteral("n"));
    name->idEdit()->setText(QStringLiteral("n"));
    name->passwordEdit()->setText(QStringLiteral("p"));
    name->confirmEdit()->setText(QStringLiteral("p"));
    editor.slotSaveConfig();
    EXPECT_EQ(script.messages, (QStringList{"Empty name field.",
                                            "you have to choice one of \"live\" or \"playback\" or \"status\"."}));
    // The editor has turned to the refusing page, so the user sees what to correct.
    EXPECT_EQ(editor.menuStrip()->currentIndex(), 4);
    EXPECT_FALSE(editor.isAccepted());
    // Closing after a refusal must not turn into acceptance, or the caller would take over a user
    // that was turned down.
    editor.closeWindow();
    EXPECT_FALSE(editor.isAccepted());
}

// Disabled buttons are not the last guard: each command is also run directly and must refuse by
// itself. The protected records are the Administrator group, the built-in user, the logged-in user
// and the groups that hold the logged-in user.
TEST_F(UsersSession, SafeguardsHoldWhenCommandsAreCalledDirectly)
{
    const TySpUserGroupInfo admin = hub->getUserGroupInfo(1);
    ASSERT_TRUE(admin);
    // "Mid" lies under "Top" and holds the logged-in user, so deleting "Top" would take that user
    // along. "Root" has level 999 and is refused with the Administrator message despite its name.
    // "Spare" and "Other" can be deleted.
    const TySpUserGroupInfo top = storedGroup(hub, QStringLiteral("Top"), 0, 8191);
    const TySpUserGroupInfo mid = storedGroup(hub, QStringLiteral("Mid"), 0, 8191, top);
    const TySpUserGroupInfo root = storedGroup(hub, QStringLiteral("Root"), 999, 8191);
    const TySpUserGroupInfo spare = storedGroup(hub, QStringLiteral("Spare"));
    const TySpUserGroupInfo other = storedGroup(hub, QStringLiteral("Other"));
    // Level 0 lets this user open the setup window; the level 1 viewer of a later test is turned
    // away even though that user is in the Administrator group.
    storedUser(hub, QStringLiteral("boss"), mid, 0);
    storedUser(hub, QStringLiteral("clerk"), admin);
    // The login has to come before open(), because the safeguards below are about the user logged
    // in during the session.
    ASSERT_TRUE(hub->setLoginUser(QStringLiteral("boss"), false));
    ASSERT_TRUE(open());
    QUserRegisterDlg *p = page();
    ASSERT_TRUE(p);
    EXPECT_EQ(treeNames(p), (QStringList{"Administrator", "Top", "Mid", "Root", "Spare", "Other"}));

    // The Administrator group: its buttons are off and its commands refuse.
    EXPECT_EQ(p->groupTree()->getSelectedGroup(), p->administratorGroup());
    EXPECT_FALSE(p->button(QUserRegisterDlg::ModifyGroup)->isEnabled());
    EXPECT_FALSE(p->button(QUserRegisterDlg::DeleteGroup)->isEnabled());
    {
        // A script without steps: a box that came up here would be closed after ten seconds and
        // fail the test, so the two commands have to refuse silently.
        ModalScript none;
        EXPECT_FALSE(p->runCommand(QUserRegisterDlg::ModifyGroup));
        EXPECT_FALSE(p->runCommand(QUserRegisterDlg::DeleteGroup));
    }
    // The built-in user and the logged-in one stay; another goes.
    ASSERT_TRUE(selectUser(p, QStringLiteral("admin")));
    EXPECT_FALSE(p->button(QUserRegisterDlg::DeleteUser)->isEnabled());
    EXPECT_FALSE(p->runCommand(QUserRegisterDlg::DeleteUser));
    ASSERT_TRUE(selectUser(p, QStringLiteral("clerk")));
    EXPECT_TRUE(p->button(QUserRegisterDlg::DeleteUser)->isEnabled());
    // Deleting a user asks no question, so no script is needed, whereas deleting a group asks
    // first.
    EXPECT_TRUE(p->runCommand(QUserRegisterDlg::DeleteUser));
    EXPECT_EQ(shownIds(p), QStringList{"admin"});
    selectGroup(p, QStringLiteral("Mid"));
    ASSERT_TRUE(selectUser(p, QStringLiteral("boss")));
    EXPECT_FALSE(p->button(QUserRegisterDlg::DeleteUser)->isEnabled());
    EXPECT_FALSE(p->runCommand(QUserRegisterDlg::DeleteUser));
    EXPECT_EQ(shownIds(p), QStringList{"boss"});

    const QString loginGroup = "The selected user group can not be deleted. (Including the current login user information)";
    const QString question = "Are you sure that you want to delete the selected user group(s)?";
    struct Case {
        const char *group;
        QString refusal;
    };
    // "Mid" holds the login user directly and "Top" through its child, yet both give the same
    // message.
    const Case cases[] = {
        {"Mid", loginGroup},
        {"Top", loginGroup},
        {"Root", "You can not delete a selected group(Administrator)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        selectGroup(p, QString::fromLatin1(c.group));
        ModalScript script;
        // The question comes before the check, so a refused deletion shows two boxes: the first is
        // confirmed, the second just closed.
        script.then(script.answer(QColorMessageBox::IdOk));
        script.then(script.answer(QColorMessageBox::IdDone));
        EXPECT_FALSE(p->runCommand(QUserRegisterDlg::DeleteGroup));
        EXPECT_EQ(script.messages, (QStringList{question, c.refusal}));
    }
    EXPECT_EQ(treeNames(p), (QStringList{"Administrator", "Top", "Mid", "Root", "Spare", "Other"}));

    // The checked group goes, not the tree's current row.
    QUserGroupTreeView *tree = p->groupTree();
    const QModelIndex spareRow = tree->treeModel()->findItemByKey(groupNamed(p, "Spare"))->index();
    const QModelIndex otherRow = tree->treeModel()->findItemByKey(groupNamed(p, "Other"))->index();
    // setCurrentIndex() moves both the current row and the selection. The select() after it moves
    // the selection alone, so "Other" stays current while "Spare" is selected.
    tree->setCurrentIndex(otherRow);
    tree->selectionModel()->select(spareRow, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(tree->getSelectedGroup()->user_group_name, QStringLiteral("Spare"));
    {
        ModalScript script;
        script.then(script.answer(QColorMessageBox::IdOk));
        EXPECT_TRUE(p->runCommand(QUserRegisterDlg::DeleteGroup));
    }
    EXPECT_EQ(treeNames(p), (QStringList{"Administrator", "Top", "Mid", "Root", "Other"}));
    // The table's list of users for the group must go with the group. The key is taken from the
    // hub's own record, so hub and session share keys.
    EXPECT_FALSE(p->userTable()->groupModel(spare->user_group_key));
}

// Takes one session through all its stages: edits in the windows, saving into the copy, the
// database, logging in with the reloaded users, and a second session that finds nothing to write.
// Along the way the typed passwords must not show up in the messages or the activity log.
TEST_F(UsersSession, ASessionReachesTheDatabaseAndTheNextLogin)
{
    const TySpUserGroupInfo admin = hub->getUserGroupInfo(1);
    // "Old" is stored ahead of "Keep", so deleting it moves the groups behind it. "keeper" is
    // there to show that a user follows the group to its new index.
    const TySpUserGroupInfo old = storedGroup(hub, QStringLiteral("Old"));
    const TySpUserGroupInfo keep = storedGroup(hub, QStringLiteral("Keep"));
    storedUser(hub, QStringLiteral("keeper"), keep);
    storedUser(hub, QStringLiteral("temp"), admin);
    // Starts before the window opens, so the search for passwords at the end covers the whole
    // session.
    MessageCapture capture;
    QGlobalConfig *copy = open();
    ASSERT_TRUE(copy);
    QUserRegisterDlg *p = page();
    ASSERT_TRUE(p);
    // Only login ID and name are shown.
    QAbstractItemModel *shown = p->userTable()->model();
    EXPECT_EQ(shown->columnCount(), 2);
    EXPECT_EQ(p->userTable()->header()->columnNames(), (QStringList{"ID", "NAME"}));

    // Both kinds of quotes, a semicolon and SQL words in one login ID. It must be stored as plain
    // data and come back character for character.
    const QString quoted = QStringLiteral("o'hara\"; DROP TABLE tbl_users;--");
    // 300 Cyrillic letters, 600 bytes in UTF-8, to show that a long name outside ASCII is neither
    // cut nor changed on its way to the database.
    const QString longName = QString(300, QChar(0x0416));
    const QString firstPw = QStringLiteral("Pw#first-7731"), secondPw = QStringLiteral("Pw#second-9914");
    auto addUserStep = [&](const QString &id, const QString &name, const QString &pw) {
        // Captures by value, because the step runs later, when the arguments of addUserStep() are
        // gone.
        return [=](QWidget *w) {
            auto *namePage = pageOf<QUserNameDlg>(w, 0);
            ASSERT_TRUE(namePage);
            // The new user's group is preset from the group selected in the tree, which is the
            // "Ops" just added.
            EXPECT_EQ(namePage->groupBox()->currentItemData()->text, QStringLiteral("Ops"));
            namePage->nameEdit()->setText(name);
            namePage->idEdit()->setText(id);
            namePage->passwordEdit()->setText(pw);
            namePage->confirmEdit()->setText(pw);
            pressOk(w);
        };
    };
    {
        ModalScript script;
        // A new group of level "User".
        script.then([](QWidget *w) {
            auto *name = pageOf<QUserGroupNameDlg>(w, 0);
            auto *authority = pageOf<QUserAuthorityDlg>(w, 2);
            ASSERT_TRUE(name && authority);
            EXPECT_EQ(checkedRights(authority->table()).size(), 8);
            name->nameEdit()->setText(QStringLiteral("Ops"));
            name->levelBox()->setCurrentIndex(1);
            // Announces the choice as a user's pick would, so the editor passes the new level on
            // to the rights page. Eight ticks then become four.
            emit name->levelBox()->activated(1);
            EXPECT_EQ(checkedRights(authority->table()),
                      (QList<quint64>{Rights::kLive, Rights::kPtz, Rights::kAudio, Rights::kSnapshot}));
            pressOk(w);
        });
        script.then(addUserStep(quoted, QStringLiteral("Ann \"the\" 'first'; x"), firstPw));
        script.then(addUserStep(QStringLiteral("ops2"), longName, secondPw));
        ASSERT_TRUE(p->runCommand(QUserRegisterDlg::AddGroup));
        // The new group has to be selected at once, since both AddUser commands below put their
        // user into the selected group.
        ASSERT_EQ(p->groupTree()->getSelectedGroup()->user_group_name, QStringLiteral("Ops"));
        EXPECT_EQ(p->groupTree()->getSelectedGroup()->authority, 23);
        EXPECT_EQ(p->groupTree()->getSelectedGroup()->permission_level, 1);
        ASSERT_TRUE(p->runCommand(QUserRegisterDlg::AddUser));
        ASSERT_TRUE(p->runCommand(QUserRegisterDlg::AddUser));
        EXPECT_EQ(shownIds(p), (QStringList{quoted, QStringLiteral("ops2")}));

        // The built-in user: only its name page, renamed.
        selectGroup(p, QStringLiteral("Administrator"));
        ASSERT_TRUE(selectUser(p, QStringLiteral("admin")));
        script.then([](QWidget *w) {
            auto *editor = qobject_cast<QAddUserDlg *>(w);
            ASSERT_TRUE(editor);
            // Pages 1 to 4 are hidden for the built-in user, so devices and rights cannot be taken
            // from that account.
            for (int i = 1; i < 5; ++i)
                EXPECT_FALSE(editor->menuStrip()->button(i)->isVisible()) << i;
            auto *name = pageOf<QUserNameDlg>(w, 0);
            EXPECT_FALSE(name->groupBox()->isEnabled());
            name->nameEdit()->setText(QStringLiteral("Chief"));
            pressOk(w);
        });
        ASSERT_TRUE(p->runCommand(QUserRegisterDlg::ModifyUser));
        ASSERT_TRUE(selectUser(p, QStringLiteral("temp")));
        ASSERT_TRUE(p->runCommand(QUserRegisterDlg::DeleteUser));
        // A group deleted before the others renumbers the tree.
        selectGroup(p, QStringLiteral("Old"));
        // Just one box this time: "Old" holds no protected user, so the deletion follows the
        // question without a refusal.
        script.then(script.answer(QColorMessageBox::IdOk));
        ASSERT_TRUE(p->runCommand(QUserRegisterDlg::DeleteGroup));

        script.then(script.answer(QColorMessageBox::IdDone));
        panel->setupDialog()->slotSaveConfig();
        EXPECT_EQ(script.messages.last(), QStringLiteral("Save Complete"));
    }
    EXPECT_TRUE(copy->changeFlags() & 2);
    // Everything is the copy's now: a second apply asks nothing of it.
    EXPECT_EQ(panel->setupDialog()->userTab()->applyChanges(copy, 1), 0);
    {
        // A question would come only for changes since "Save".
        ModalScript script;
        panel->setupDialog()->closeWindow();
        // The copy is let go some time after closeWindow() returns, so the test runs events until
        // it is gone. The queries below would otherwise be too early.
        ASSERT_TRUE(waitFor([&] { return !panel->setupCopy(); }));
    }

    EXPECT_EQ(sql("SELECT user_name FROM tbl_users WHERE user_index = 1"), QStringLiteral("Chief"));
    EXPECT_EQ(sql("SELECT count(*) FROM tbl_users WHERE id = 'temp'"), QStringLiteral("0"));
    EXPECT_EQ(sql("SELECT count(*) FROM tbl_user_groups WHERE user_group_name = 'Old'"), QStringLiteral("0"));
    // The index is looked up rather than written down, because deleting "Old" changes the
    // numbering.
    const QString opsIndex = sql("SELECT user_group_index FROM tbl_user_groups WHERE user_group_name = 'Ops'");
    const QString keepIndex = sql("SELECT user_group_index FROM tbl_user_groups WHERE user_group_name = 'Keep'");
    ASSERT_FALSE(opsIndex.isEmpty());
    EXPECT_EQ(sql("SELECT authority FROM tbl_user_groups WHERE user_group_name = 'Ops'"), QStringLiteral("23"));
    // One row per user, fields joined by "|" and rows by a line break. The quoted ID sorts first,
    // because an apostrophe comes before the "p" of "ops2".
    EXPECT_EQ(sql("SELECT id || '|' || user_name || '|' || user_group_index FROM tbl_users "
                  "WHERE user_group_index = " + opsIndex + " ORDER BY id"),
              quoted + "|Ann \"the\" 'first'; x|" + opsIndex + "\nops2|" + longName + "|" + opsIndex);
    // Fails if the groups were renumbered without carrying their users along.
    EXPECT_EQ(sql("SELECT user_group_index FROM tbl_users WHERE id = 'keeper'"), keepIndex);
    const QString stored = sql("SELECT password FROM tbl_users WHERE id = 'ops2'");
    EXPECT_FALSE(stored.isEmpty());
    // The column must hold something other than the typed text; the logins below show that it
    // still accepts the right password.
    EXPECT_NE(stored, secondPw);

    // The reloaded users log in with what was typed, and only with that.
    EXPECT_TRUE(panel->slotProcessTryLogin(QStringLiteral("ops2"), secondPw));
    // Uses the other new user's password, which exists in the database but must not open this
    // account.
    EXPECT_FALSE(panel->slotProcessTryLogin(QStringLiteral("ops2"), firstPw));
    EXPECT_TRUE(panel->slotProcessTryLogin(quoted, firstPw));
    // The last login was an "Ops" user. An administrator has to be logged in again before the next
    // open().
    ASSERT_TRUE(hub->setLoginUser(QStringLiteral("admin"), false));

    // The next session shows the same tree and writes nothing.
    QGlobalConfig *second = open();
    ASSERT_TRUE(second);
    EXPECT_EQ(treeNames(page()), (QStringList{"Administrator", "Keep", "Ops"}));
    selectGroup(page(), QStringLiteral("Ops"));
    QStringList ids = shownIds(page());
    // Sorted so that the order in which the reloaded users are shown does not matter.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{quoted, QStringLiteral("ops2")}));
    EXPECT_EQ(panel->setupDialog()->userTab()->applyChanges(second, 1), 0);
    panel->slotSetupDlgClose();

    // Read by the sqlite3 tool: no second connection beside the log's writer.
    EXPECT_TRUE(hub->getActiveLogDatabase()->waitForFlush(5000));
    QProcess tool;
    // Program and arguments are passed separately and no shell is involved, so the query needs no
    // extra quoting. The timeout lets the tool wait up to 5000 ms for a lock held by the log's
    // writer.
    tool.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"),
                                           hub->getWorkDirectory() + QStringLiteral("/activeLogDatabase.db3"),
                                           QStringLiteral("SELECT user || '|' || etc FROM tlb_log")});
    ASSERT_TRUE(tool.waitForFinished(10000));
    const QStringList texts = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'));
    // Splitting empty output still gives one empty string, so more than one is needed to prove
    // that rows were read. Otherwise the search below could pass on nothing.
    EXPECT_GT(texts.size(), 1);
    for (const QString &line : capture.lines() + texts)
        for (const QString &pw : {firstPw, secondPw})
            EXPECT_FALSE(line.contains(pw)) << line.toStdString();
}

// Two separate conditions keep the window shut: a user of level 1, even in the Administrator
// group, and a locked screen, even for the built-in administrator.
TEST_F(UsersSession, OnlyAnUnlockedAdministratorOpensTheUsers)
{
    storedUser(hub, QStringLiteral("viewer"), hub->getUserGroupInfo(1), 1);
    ASSERT_TRUE(hub->setLoginUser(QStringLiteral("viewer"), false));
    panel->slotSetupDlg();
    EXPECT_FALSE(panel->setupDialog());
    ASSERT_TRUE(hub->setLoginUser(QStringLiteral("admin"), false));
    hub->setScreenLocked(true);
    panel->slotSetupDlg();
    EXPECT_FALSE(panel->setupDialog());
    // Unlocks again so that the fixture is torn down in the state it started with.
    hub->setScreenLocked(false);
}

// Allow lists are kept per device, while the editor lists a recorder as one row. The test checks
// that the Administrator group gains each new device and that picking a recorder also brings its
// channels.
TEST_F(UsersSession, AllowListsCoverEveryDeviceAndKeepARecordersChannels)
{
    TySpDeviceInfo recorder(new DEVICE_INFO);
    recorder->SetDeviceType(NVR);
    recorder->SetDeviceName(QStringLiteral("nvr"));
    // The recorder goes in first, because the channels need the index it has once it is stored.
    ASSERT_TRUE(hub->addDevice(recorder, true, false));
    for (int ch = 0; ch < 2; ++ch) {
        TySpDeviceInfo channel(new DEVICE_INFO);
        channel->SetDeviceType(CHILD_CAMERA);
        channel->SetDeviceChannel(ch);
        channel->SetParentDeviceIndex(recorder->GetDeviceIndex());
        channel->SetDeviceName(QStringLiteral("ch%1").arg(ch));
        ASSERT_TRUE(hub->addDevice(channel, true, false));
    }
    // Has to come before open(), so that the session starts with the three new devices.
    reloadLiveDevices();
    QGlobalConfig *copy = open();
    ASSERT_TRUE(copy);
    QUserRegisterDlg *p = page();
    const TySpUserGroupInfo admin = p->administratorGroup();
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->allowed_devices.size(), copy->getDeviceList(true).size());
    // The recorder and its two channels.
    EXPECT_EQ(admin->allowed_devices.size(), 3);

    // A camera registered on the Devices page; leaving the page writes it
    // into the copy.
    QSetupTab *tabs = panel->setupDialog()->tabWidget();
    ASSERT_TRUE(tabs);
    tabs->setCurrentIndex(0);
    QDeviceRegisterGroupDlg *devicePage = panel->setupDialog()->deviceTab()->registerPage();
    ASSERT_TRUE(devicePage);
    TySpDeviceInfo camera(new DEVICE_INFO);
    camera->SetDeviceType(ONVIF_CAMERA);
    camera->SetDeviceName(QStringLiteral("door"));
    devicePage->slotDeviceMenualRegister(camera, 0);
    // Going back to the User tab is what leaves the Devices page. The group record fetched earlier
    // must show the change, so the page updates that record and does not replace it.
    tabs->setCurrentIndex(1);
    EXPECT_TRUE(admin->allowed_devices.contains(camera->GetUuid()));
    EXPECT_EQ(admin->allowed_devices.size(), 4);

    // A user of the Administrator group allowed the recorder.
    {
        ModalScript script;
        script.then([](QWidget *w) {
            auto *name = pageOf<QUserNameDlg>(w, 0);
            auto *devices = pageOf<QUserDeviceDlg>(w, 1);
            ASSERT_TRUE(name && devices);
            name->nameEdit()->setText(QStringLiteral("Rec"));
            name->idEdit()->setText(QStringLiteral("rec"));
            name->passwordEdit()->setText(QStringLiteral("x"));
            name->confirmEdit()->setText(QStringLiteral("x"));
            // Channels are not listed.
            ASSERT_EQ(devices->sourceList()->rowCount(), 2);
            for (int row = 0; row < devices->sourceList()->rowCount(); ++row)
                if (devices->sourceList()->deviceAt(row)->GetDeviceType() == NVR)
                    devices->checkClicked(row, true);
            // The selected list also counts the recorder once; its channels appear in the stored
            // user below.
            EXPECT_EQ(devices->selectedList()->rowCount(), 1);
            pressOk(w);
        });
        selectGroup(p, QStringLiteral("Administrator"));
        ASSERT_TRUE(p->runCommand(QUserRegisterDlg::AddUser));
        script.then(script.answer(QColorMessageBox::IdDone));
        panel->setupDialog()->slotSaveConfig();
    }
    panel->slotSetupDlgClose();
    const TySpUserInfo rec = hub->getUserInfo(QStringLiteral("rec"));
    ASSERT_TRUE(rec);
    QStringList names;
    // Read from the hub after the session, not from the copy. One ticked row has become three
    // devices: the recorder and both channels.
    for (const TySpDeviceInfo &d : rec->allowed_devices)
        names << d->GetDeviceName();
    names.sort();
    EXPECT_EQ(names, (QStringList{"ch0", "ch1", "nvr"}));
    // The column separates devices with commas, so three parts mean that the channels were written
    // too.
    EXPECT_EQ(sql("SELECT allow_device FROM tbl_users WHERE id = 'rec'").split(',').size(), 3);
}

// Puts two users with one login ID straight into the table, past the editor's check.
// applyChanges() must count what the copy accepted, keep the refused row on the page and report it
// without its password.
TEST_F(UsersSession, OnlyAcceptedRecordsCountAndARefusedOneStays)
{
    QGlobalConfig *copy = open();
    ASSERT_TRUE(copy);
    QUserRegisterDlg *p = page();
    MessageCapture capture;
    // Two new users with one login ID, as no editor would let through.
    selectGroup(p, QStringLiteral("Administrator"));
    for (const char *pw : {"first-secret", "second-secret"}) {
        TySpUserInfo u(new USER_STRUCT);
        u->id = QStringLiteral("twin");
        u->password = QString::fromLatin1(pw);
        // Each twin has a key of its own, so the two are separate records that clash by login ID
        // alone.
        u->user_key = QGlobalConfig::createUniqueKey();
        u->user_group_key = p->administratorGroup()->user_group_key;
        p->userTable()->addUser(-1, u);
    }
    // The copy takes the first twin and turns the second away, so one change is counted, not two.
    EXPECT_EQ(p->applyChanges(copy, 1), 1);
    // The refused user is still shown, so the input is not lost and can be corrected.
    EXPECT_EQ(shownIds(p), (QStringList{"admin", "twin", "twin"}));
    bool named = false;
    for (const QString &line : capture.lines()) {
        named |= line.contains(QStringLiteral("twin"));
        EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << line.toStdString();
    }
    // Proves that the refusal was reported with the login ID. Without it the search for passwords
    // could pass on an empty capture.
    EXPECT_TRUE(named);
    panel->slotSetupDlgClose();
}

// Guards the comparison that tells an edited user from a stored one. Each case changes a single
// part of the record, so a part that isEqualUser() ignored would show up under its own name.
TEST(UserRecords, EveryEditIsAChange)
{
    TySpDeviceInfo camera(new DEVICE_INFO);
    camera->SetUuid(QStringLiteral("{cam}"));
    struct Case {
        const char *name;
        std::function<void(USER_STRUCT &)> edit;
    };
    const Case cases[] = {
        {"renamed", [](USER_STRUCT &u) { u.user_name = QStringLiteral("other"); }},
        {"new login ID", [](USER_STRUCT &u) { u.id = QStringLiteral("other"); }},
        {"new password", [](USER_STRUCT &u) { u.password = QStringLiteral("other"); }},
        {"previous password", [](USER_STRUCT &u) { u.previous_password = QStringLiteral("other"); }},
        {"another device", [&](USER_STRUCT &u) {
             // Clearing first keeps the number of devices at one, with the same camera behind
             // another key, so comparing sizes or values alone would miss the change.
             u.allowed_devices.clear();
             u.allowed_devices.insert(QStringLiteral("{other}"), camera);
         }},
        {"another favourite", [](USER_STRUCT &u) { u.allowed_favorites.insert(QStringLiteral("{f}"), {}); }},
        {"another device group", [](USER_STRUCT &u) { u.allowed_device_groups.insert(QStringLiteral("{g}"), {}); }},
    };
    TySpUserInfo stored(new USER_STRUCT);
    stored->user_index = 4;
    stored->id = QStringLiteral("id");
    stored->user_name = QStringLiteral("name");
    stored->password = QStringLiteral("pw");
    stored->allowed_devices.insert(camera->GetUuid(), camera);
    // The starting point: an untouched copy counts as equal. If it did not, the cases below would
    // pass whatever they changed.
    EXPECT_TRUE(QGlobalConfig::isEqualUser(stored, TySpUserInfo(new USER_STRUCT(*stored))));
    for (const Case &c : cases) {
        // Each case edits a fresh copy, so a difference comes from that case alone.
        TySpUserInfo edited(new USER_STRUCT(*stored));
        c.edit(*edited);
        EXPECT_FALSE(QGlobalConfig::isEqualUser(stored, edited)) << c.name;
    }
}
