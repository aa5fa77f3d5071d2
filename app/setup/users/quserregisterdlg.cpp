/*
 * Lets an operator edit user groups in a tree and the users of the current group in a table, and
 * writes the result to the configuration in one go. setConfig fills both views; from then on the
 * views hold the working state, and the add, modify and delete commands change that state alone.
 * Button clicks pass through one signal mapper to runCommand, while selection changes in the views
 * switch the buttons on and off. applyChanges later compares the views with the stored lists by
 * unique key and issues the deletions, modifications and additions.
 */
#include "quserregisterdlg.h"

#include "qadduserdlg.h"
#include "qusergrouptreeview.h"
#include "qusertblview.h"
#include "userslog.h"

#include <config/globalconfig.h>
#include <setup/framework/setupcontext.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colormessagebox.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivorasearch.h>
#include <widgets/ovcontainer.h>
#include <widgets/widgetfactory.h>

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QSignalMapper>

#include <memory>

namespace {

// Compared with the stored group name as it is, so it must stay untranslated: both the full device
// access given in setConfig and the group protection hang on this exact text.
const QString kAdministrator = QStringLiteral("Administrator");

// One row per button. The id doubles as the command number that runCommand receives, so a new row
// also needs a case there.
struct ButtonEntry {
    int id;
    int textButtonInfo;
    int imageId;
    const char *text;
};

// The group buttons carry no text because initButtons makes them as bare icons. The other texts
// are marked with QT_TRANSLATE_NOOP since tr() is later called on a variable, which the
// translation tools cannot extract.
const ButtonEntry kButtons[] = {
    {QUserRegisterDlg::AddGroup, 2, GUI_SKIN::kButtonSetupAdd, ""},
    {QUserRegisterDlg::ModifyGroup, 2, GUI_SKIN::kButtonSetupModify, ""},
    {QUserRegisterDlg::DeleteGroup, 2, GUI_SKIN::kButtonSetupDelete, ""},
    {QUserRegisterDlg::AddUser, 1, GUI_SKIN::kButtonSetupAdd,
     QT_TRANSLATE_NOOP("QUserRegisterDlg", "Add User")},
    {QUserRegisterDlg::ModifyUser, 1, GUI_SKIN::kButtonSetupModify,
     QT_TRANSLATE_NOOP("QUserRegisterDlg", "User Modify")},
    {QUserRegisterDlg::DeleteUser, 1, GUI_SKIN::kButtonSetupDelete,
     QT_TRANSLATE_NOOP("QUserRegisterDlg", "Delete")},
};

// A copy the editor may change and the page may drop; the child list is the
// tree's to rebuild.
TySpUserGroupInfo copyGroup(const TySpUserGroupInfo &g)
{
    // The copy keeps the group's key, which is how the edited record is still matched with the
    // stored one when changes are applied.
    TySpUserGroupInfo out(new USERGROUP_STRUCT(*g));
    out->child_groups.clear();
    return out;
}

TySpUserInfo copyUser(const TySpUserInfo &u)
{
    TySpUserInfo out(new USER_STRUCT(*u));
    // Records the password as it stood when editing began, because the editor may overwrite the
    // password field of the same copy.
    out->previous_password = u->password;
    return out;
}

} // namespace

QUserRegisterDlg::QUserRegisterDlg(QWidget *parent, Qt::WindowFlags flags) : QMenuDialog(parent, flags)
{
    initLayout();
}

// Builds search field, buttons and views in that order and stops at the first failure. The tree
// and table pointers may then still be null, which is why the other methods test them before use.
void QUserRegisterDlg::initLayout()
{
    // Masking keeps the window type bits and drops the other hints before the frameless one is
    // added.
    setWindowFlags((windowFlags() & Qt::WindowType_Mask) | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, false);
    // Closing the page destroys it, so a pointer to it must not be used after close.
    setAttribute(Qt::WA_DeleteOnClose, true);
    m_mapper = new QSignalMapper(this);
    // Mapper to clicked(int) to slotClickedMenuButton: the id is sent out as a signal of the page
    // as well, so outside listeners see the same clicks that run the commands.
    connect(m_mapper, SIGNAL(mapped(int)), this, SIGNAL(clicked(int)));
    connect(this, SIGNAL(clicked(int)), this, SLOT(slotClickedMenuButton(int)));
    if (!initSearchWidget() || !initButtons() || !initViews())
        return;

    layOutRegisterPage(ownedWidgetBar(DeleteUser, DeleteGroup, m_search), m_tree, m_table, 0, 0);
    // Has to follow initViews, since the table that receives the search text does not exist
    // earlier.
    connect(m_search, SIGNAL(sigTextChanged(QString)), m_table, SLOT(slotKeyboardSearch(QString)));
}

bool QUserRegisterDlg::initSearchWidget()
{
    m_search = createSearchWidget(1, tr("Search"), this);
    if (!m_search)
        return false;
    m_search->setFixedSize(340, 34);
    connect(m_search, SIGNAL(sigBtnClicked()), this, SLOT(slotSearchEditButton()));
    return true;
}

// Creates the buttons of kButtons and returns false at the first one that cannot be made; those
// made before it stay registered.
bool QUserRegisterDlg::initButtons()
{
    if (!m_skin)
        return false;
    QFont *font = m_skin->get_font(GUI_SKIN::kFontSmall);
    for (const ButtonEntry &entry : kButtons) {
        if (!m_skin->get_text_button_info(quint32(entry.textButtonInfo)))
            return false;
        QIvoraButton *b = nullptr;
        // Relies on the group command ids being lower than AddUser: these become 34 by 34 icons,
        // the rest get a caption.
        if (entry.id < AddUser) {
            b = createButton(4, 34, 34, QString(), quint32(entry.imageId), kImageButton, this, 0);
        } else {
            const QString text = tr(entry.text);
            const int w = QFontMetrics(font ? *font : QFont()).horizontalAdvance(text);
            // Captions up to 104 pixels wide share a width of 118; longer ones get their own width
            // plus 20. A text of 90 gives 118, one of 130 gives 150.
            b = createButton(4, w > 104 ? w + 20 : 118, 34, text, quint32(entry.imageId), kImageButton, this, 0);
            if (b && font)
                b->setFont(*font);
        }
        if (!b)
            return false;
        connect(b, SIGNAL(clicked()), m_mapper, SLOT(map()));
        m_mapper->setMapping(b, entry.id);
        // Registration is what makes the button work: slotClickedMenuButton runs only ids found
        // among the owned widgets, and button() looks there too.
        addOwnedWidget(b, entry.id);
        // Only the buttons whose enabled state depends on the selection are remembered; the two
        // Add buttons are never switched here.
        switch (entry.id) {
        case ModifyGroup: m_modifyGroupButton = b; break;
        case DeleteGroup: m_deleteGroupButton = b; break;
        case ModifyUser: m_modifyUserButton = b; break;
        case DeleteUser: m_deleteUserButton = b; break;
        default: break;
        }
    }
    return true;
}

bool QUserRegisterDlg::initViews()
{
    OvContainer *owner = m_context ? m_context->owner : nullptr;
    m_tree = new (std::nothrow) QUserGroupTreeView(this, owner);
    if (!m_tree)
        return false;
    m_tree->setFixedWidth(304);
    connect(m_tree, SIGNAL(signalCurrentChanged(QString)), this, SLOT(slotCurrentGroupChanged(QString)));
    m_table = new (std::nothrow) QUserTblView(this, owner);
    if (!m_table)
        return false;
    // A direct connection runs the slot inside the table's emit, so the user buttons are already
    // up to date when the emit returns.
    connect(m_table, SIGNAL(signalCurrentChanged(QString)), this, SLOT(slotCurrentUserChanged(QString)),
            Qt::DirectConnection);
    return true;
}

// Returns null both for an unknown id and for an owned widget that is not a QIvoraButton, because
// qobject_cast yields null on a type mismatch.
QIvoraButton *QUserRegisterDlg::button(int id) const
{
    for (const OwnedWidget *owned : m_ownedWidgets)
        if (owned->id == id)
            return qobject_cast<QIvoraButton *>(owned->widget);
    return nullptr;
}

// Loads the page from the configuration. Only a null configuration gives -1; a page whose views
// were not built returns 0 with its lists empty or untouched.
int QUserRegisterDlg::setConfig(QGlobalConfig *config)
{
    if (!config)
        return -1;
    m_config = config;
    m_devices.clear();
    m_deviceGroups.clear();
    m_favorites.clear();
    m_userGroups.clear();
    if (!m_tree || !m_table)
        return 0;
    m_devices = config->getDeviceList(true);
    m_deviceGroups = config->getDeviceGroupList(true);
    m_favorites = config->getFavoriteList(true);
    m_userGroups = config->getUserGroupList();
    m_users = config->getUserList();
    for (const TySpUserGroupInfo &g : qAsConst(m_userGroups)) {
        if (!g)
            continue;
        insertUserGroup(config->getUserGroupInfo(g->parent_user_group_index), g);
        // The table is switched to the new group before its users go in, since insertUser passes
        // no group on to the table. Users are matched by group index here, whereas later steps
        // match by key.
        m_table->setCurrentGroup(g->user_group_key);
        for (const TySpUserInfo &u : qAsConst(m_users))
            if (u && u->user_group_index == g->user_group_index)
                insertUser(g, u);
        // The administrator group is given every known device and favorite, whatever its record
        // lists. m_adminGroup points to the same record as the tree's group, so later refreshes
        // reach it too.
        if (g->user_group_name == kAdministrator) {
            m_adminGroup = g;
            for (const TySpDeviceInfo &d : qAsConst(m_devices))
                if (d)
                    g->allowed_devices.insert(d->GetUuid(), d);
            for (const TySpFavoriteInfo &f : qAsConst(m_favorites))
                if (f)
                    g->allowed_favorites.insert(f->favorite_key, f);
        }
    }
    // Done after the loop, when all groups are in the tree; the loop itself leaves the table on
    // the last group it inserted.
    if (m_adminGroup)
        m_tree->selectGroup(m_adminGroup);
    return 0;
}

// Devices may have changed while another page was shown, so they are read again on activation.
// Does nothing until setConfig has supplied a configuration.
void QUserRegisterDlg::setActive(bool active)
{
    if (!active || !m_config)
        return;
    m_devices = m_config->getDeviceList(true);
    m_deviceGroups = m_config->getDeviceGroupList(true);
    refreshAdministratorDevices();
}

void QUserRegisterDlg::refreshAdministratorDevices()
{
    if (!m_adminGroup)
        return;
    // Cleared first so that devices which no longer exist drop out instead of lingering beside the
    // current ones.
    m_adminGroup->allowed_devices.clear();
    for (const TySpDeviceInfo &d : qAsConst(m_devices))
        if (d)
            m_adminGroup->allowed_devices.insert(d->GetUuid(), d);
}

// Returns the number of records written, users and groups together, e.g. 2 users and 1 group give
// 3. Users go first, so applyUserChanges has to set their group indexes itself and cannot count on
// the group step.
int QUserRegisterDlg::applyChanges(QGlobalConfig *config, int)
{
    if (!config)
        return 0;
    const int users = applyUserChanges(config);
    return users + applyUserGroupChanges(config);
}

// Writes the difference between the page's users and the stored ones, matched by user_key:
// deletions, then modifications, then additions. Only calls that succeed are counted; failed
// modifications and additions are logged and the loop goes on.
int QUserRegisterDlg::applyUserChanges(QGlobalConfig *config)
{
    QList<TySpUserInfo> pageUsers;
    if (getUserList(pageUsers) == 0)
        return 0;
    const QList<TySpUserGroupInfo> groups = m_tree->getGroupList(false);
    for (const TySpUserInfo &u : qAsConst(pageUsers)) {
        for (const TySpUserGroupInfo &g : groups) {
            if (g->user_group_key != u->user_group_key)
                continue;
            // A user cannot keep a right that the group lacks: user bits 0111 with group bits 0101
            // leave 0101. This changes the page's own record, before the comparison below, so a
            // narrowed group causes its users to be written.
            u->authority &= quint64(g->authority);
            // The tree's numbering, so that a copy equal to its stored
            // record but for the group index is still written.
            u->user_group_index = g->user_group_index;
            break;
        }
    }
    int count = 0;
    const QList<TySpUserInfo> stored = config->getUserList();
    QMap<QString, TySpUserInfo> storedByGuid;
    for (const TySpUserInfo &s : stored)
        if (s && !s->user_key.isEmpty())
            storedByGuid.insert(s->user_key, s);
    QSet<QString> onPage;
    for (const TySpUserInfo &u : qAsConst(pageUsers))
        onPage.insert(u->user_key);
    // A stored user whose key is missing from the page was removed there. Deleting first also
    // frees that user's login ID for the steps that follow.
    for (const TySpUserInfo &s : qAsConst(storedByGuid))
        if (!onPage.contains(s->user_key) && config->deleteUser(s->user_key, false))
            ++count;
    // Modifications before additions: a new user may take the login ID that
    // a renamed one gives up.
    for (const TySpUserInfo &u : qAsConst(pageUsers)) {
        // value() yields a null pointer for a key that is not stored; such users are left to the
        // addition loop.
        const TySpUserInfo s = storedByGuid.value(u->user_key);
        if (u->user_key.isEmpty() || !s)
            continue;
        // The group index is compared separately because isEqualUser alone would let a change of
        // that index go unnoticed.
        if (QGlobalConfig::isEqualUser(s, u) && s->user_group_index == u->user_group_index)
            continue;
        if (config->modifyUser(u, false))
            ++count;
        else
            qCWarning(lcSetupUsers) << "user not modified:" << u->id;
    }
    for (const TySpUserInfo &u : qAsConst(pageUsers)) {
        if (u->user_key.isEmpty() || storedByGuid.contains(u->user_key))
            continue;
        if (config->addUser(u, false))
            ++count;
        else
            qCWarning(lcSetupUsers) << "user not added:" << u->id;
    }
    return count;
}

// Writes the difference between the tree and the stored groups, matched by key: groups gone from
// the tree are deleted first, then the remaining ones are added or modified in tree order. Returns
// the number of successful calls.
int QUserRegisterDlg::applyUserGroupChanges(QGlobalConfig *config)
{
    int count = 0;
    QUserGroupTreeModel *model = m_tree ? m_tree->treeModel() : nullptr;
    if (!model)
        return 0;
    const QList<TySpUserGroupInfo> stored = config->getUserGroupList();
    for (const TySpUserGroupInfo &s : stored)
        if (s && !s->user_group_key.isEmpty() && !model->findItemByKey(s)
            && config->deleteUserGroup(s->user_group_key, false))
            ++count;
    // Turns the allowed device and favorite maps into the index texts held in the record. It must
    // run before a group is compared or written, otherwise edits to the maps would not show in
    // those texts.
    auto allowTexts = [](const TySpUserGroupInfo &g) {
        g->allow_device = QGlobalConfig::deviceIndexListText(g->allowed_devices.values(), false);
        g->allow_favorite = QGlobalConfig::favoriteIndexListText(g->allowed_favorites.values());
    };
    for (const TySpUserGroupInfo &g : m_tree->getGroupList(false)) {
        if (g->user_group_key.isEmpty())
            continue;
        QList<TySpUserInfo> users;
        m_table->groupUsers(g->user_group_key, users);
        // Brings the users' group references in line with the tree, so that both index and key
        // point to the group they are listed under.
        for (const TySpUserInfo &u : qAsConst(users)) {
            u->user_group_index = g->user_group_index;
            u->user_group_key = g->user_group_key;
        }
        const TySpUserGroupInfo s = config->getUserGroupInfoByKey(g->user_group_key);
        if (!s) {
            allowTexts(g);
            if (config->addUserGroup(g, false))
                ++count;
            else
                qCWarning(lcSetupUsers) << "user group not added:" << g->user_group_name;
            continue;
        }
        // Both sides get their texts from the same functions, so the comparison reflects the
        // allowed entries and not an older way of writing them.
        allowTexts(s);
        allowTexts(g);
        // Position counts as a change too: a group whose content is equal but whose own or parent
        // index moved is still written.
        if (QGlobalConfig::isEqualUserGroup(s, g) && s->user_group_index == g->user_group_index
            && s->parent_user_group_index == g->parent_user_group_index)
            continue;
        if (config->modifyUserGroup(g, false))
            ++count;
        else
            qCWarning(lcSetupUsers) << "user group not modified:" << g->user_group_name;
    }
    return count;
}

// Returns true only if the command changed the page; a cancelled editor, a refusal and an unknown
// id all give false.
bool QUserRegisterDlg::runCommand(int id)
{
    switch (id) {
    case AddGroup: return addUserGroup();
    case ModifyGroup: return modifyUserGroup();
    case DeleteGroup: return deleteUserGroup();
    case AddUser: return addUser();
    case ModifyUser: return modifyUser();
    case DeleteUser: return deleteUser();
    default: return false;
    }
}

// A null group counts as not protected, so callers that go on to use the group must test for null
// themselves.
bool QUserRegisterDlg::isProtectedGroup(const TySpUserGroupInfo &group)
{
    return group && group->user_group_name == kAdministrator;
}

// Opposite to isProtectedGroup, a null user counts as protected. Otherwise the user with index 1
// and the one logged in cannot be deleted.
bool QUserRegisterDlg::isProtectedUser(const TySpUserInfo &user) const
{
    if (!user)
        return true;
    return user->user_index == 1 || (m_config && user->id == m_config->getLoginUserId());
}

void QUserRegisterDlg::windowActive(bool active)
{
    if (m_context && m_context->callback)
        m_context->callback->setWindowActive(active);
}

// Runs the editor modally and tells the host window that it is inactive meanwhile. The caller
// keeps ownership; the edited record is the one it handed to the editor, and it is to be used only
// when this returns true.
bool QUserRegisterDlg::runEditor(QUserEditorDlg *editor)
{
    windowActive(false);
    editor->exec();
    windowActive(true);
    return editor->isAccepted();
}

// Blocks until the box is closed and returns the id of the clicked button, which the caller
// compares with the one it accepts.
int QUserRegisterDlg::showMessage(int kind, const QString &text, int buttonSet)
{
    QColorMessageBox box(kind, QString(), text, buttonSet, this, m_skin);
    box.exec();
    return box.clickedId();
}

bool QUserRegisterDlg::addUserGroup()
{
    if (!m_tree || !m_table)
        return false;
    std::unique_ptr<QAddUserGroupDlg> editor(new (std::nothrow) QAddUserGroupDlg(this, Qt::WindowFlags(), m_config));
    if (!editor)
        return false;
    TySpUserGroupInfo group(new USERGROUP_STRUCT);
    // The key is made before the editor opens. As it is not in the configuration yet,
    // applyUserGroupChanges later takes the group for a new one.
    group->user_group_key = QGlobalConfig::createUniqueKey();
    group->authority = qint64(8191);
    group->permission_level = 0;
    QList<TySpUserGroupInfo> groups = m_tree->getGroupList(false);
    editor->setUserGroupInfo(0, &m_devices, &m_deviceGroups, &m_favorites, &groups, group);
    if (!runEditor(editor.get()))
        return false;
    editor.reset();
    // A null parent is passed, so a new group is not placed under the group that was selected.
    insertUserGroup(TySpUserGroupInfo(), group);
    m_tree->selectGroup(group);
    return true;
}

bool QUserRegisterDlg::modifyUserGroup()
{
    if (!m_tree)
        return false;
    const TySpUserGroupInfo group = m_tree->getSelectedGroup();
    if (!group || isProtectedGroup(group))
        return false;
    std::unique_ptr<QAddUserGroupDlg> editor(new (std::nothrow) QAddUserGroupDlg(this, Qt::WindowFlags(), m_config));
    if (!editor)
        return false;
    // The editor works on a copy, so cancelling leaves the tree's record as it was. Mode 1 goes
    // with an existing group, mode 0 with a new one.
    const TySpUserGroupInfo copy = copyGroup(group);
    QList<TySpUserGroupInfo> groups = m_tree->getGroupList(false);
    editor->setUserGroupInfo(1, &m_devices, &m_deviceGroups, &m_favorites, &groups, copy);
    if (!runEditor(editor.get()))
        return false;
    m_tree->updateGroup(copy);
    return true;
}

// Removes the selected group from tree and table after a confirmation; the stored group is deleted
// only when changes are applied. With nothing selected the question still appears, and the null
// test after it ends the command.
bool QUserRegisterDlg::deleteUserGroup()
{
    if (!m_tree || !m_table)
        return false;
    // The rule of the button comes first: a disabled button asks nothing.
    if (isProtectedGroup(m_tree->getSelectedGroup()))
        return false;
    if (showMessage(4, tr("Are you sure that you want to delete the selected user group(s)?"),
                    QColorMessageBox::OkCancel)
        != QColorMessageBox::IdOk)
        return false;
    // Read again because the message box runs its own event loop, in which the selection may have
    // changed; the protection test is repeated for the same reason.
    const TySpUserGroupInfo group = m_tree->getSelectedGroup();
    if (!group || isProtectedGroup(group))
        return false;
    const QString key = loginUserGroupKey();
    // An empty key means the logged-in user is not on the page, and then there is nothing to
    // guard.
    if (!key.isEmpty() && containsGroupKey(group, key)) {
        showMessage(2, tr("The selected user group can not be deleted. (Including the current login user information)"),
                    QColorMessageBox::Done);
        return false;
    }
    if (group->permission_level == 999) {
        showMessage(2, tr("You can not delete a selected group(Administrator)."), QColorMessageBox::Done);
        return false;
    }
    // The table goes first: if it refuses, the tree is still untouched and the two views stay in
    // step.
    if (!m_table->removeGroupModel(group->user_group_key))
        return false;
    // The group that passed the checks, wherever the current row is.
    m_tree->removeGroup(group);
    return true;
}

bool QUserRegisterDlg::addUser()
{
    if (!m_tree || !m_table)
        return false;
    const TySpUserGroupInfo group = m_tree->getSelectedGroup();
    if (!group)
        return false;
    std::unique_ptr<QAddUserDlg> editor(new (std::nothrow) QAddUserDlg(this, Qt::WindowFlags(), m_config));
    if (!editor)
        return false;
    TySpUserInfo user(new USER_STRUCT);
    // A new user starts with the level and rights of the selected group; applyUserChanges later
    // masks the rights with those of the group the user ends up in.
    user->permission_level = group->permission_level;
    user->authority = quint64(group->authority);
    user->user_group_index = group->user_group_index;
    user->user_group_key = group->user_group_key;
    user->user_key = QGlobalConfig::createUniqueKey();
    QList<TySpUserGroupInfo> groups = m_tree->getGroupList(false);
    QList<TySpUserInfo> users;
    // Collected from the page rather than from the configuration, so the editor also sees users
    // that were added or renamed but not yet applied.
    getUserList(users);
    editor->setUserInfo(2, &m_devices, &m_deviceGroups, &m_favorites, &groups, &users, group, user);
    if (!runEditor(editor.get()))
        return false;
    editor.reset();
    // Uses the key from the edited record, since the editor lets the user's group be changed. The
    // group is selected before the table receives the user.
    selectUserGroup(user->user_group_key);
    m_table->addUser(-1, user);
    return true;
}

bool QUserRegisterDlg::modifyUser()
{
    if (!m_tree || !m_table)
        return false;
    const TySpUserInfo user = m_table->userAt(m_table->currentIndex());
    if (!user) {
        showMessage(2, tr("Choose the user you want to edit."), QColorMessageBox::Done);
        return false;
    }
    QList<TySpUserGroupInfo> groups = m_tree->getGroupList(false);
    TySpUserGroupInfo group;
    // The group is looked up by the user's own key, not taken from the tree's selection.
    for (const TySpUserGroupInfo &g : qAsConst(groups))
        if (g->user_group_key == user->user_group_key) {
            group = g;
            break;
        }
    if (!group) {
        showMessage(2, tr("This user is not included in the user group."), QColorMessageBox::Done);
        return false;
    }
    std::unique_ptr<QAddUserDlg> editor(new (std::nothrow) QAddUserDlg(this, Qt::WindowFlags(), m_config));
    if (!editor)
        return false;
    // As with groups, the editor gets a copy that replaces the table's record only after
    // acceptance. Mode 3 goes with an existing user, mode 2 with a new one.
    const TySpUserInfo copy = copyUser(user);
    QList<TySpUserInfo> users;
    getUserList(users);
    editor->setUserInfo(3, &m_devices, &m_deviceGroups, &m_favorites, &groups, &users, group, copy);
    if (!runEditor(editor.get()))
        return false;
    m_table->updateUser(copy);
    return true;
}

bool QUserRegisterDlg::deleteUser()
{
    if (!m_table)
        return false;
    const QModelIndex current = m_table->currentIndex();
    const TySpUserInfo user = m_table->userAt(current);
    if (!user || isProtectedUser(user))
        return false;
    // Takes the user off the page only; applyUserChanges notices the missing key and deletes the
    // stored record.
    m_table->removeUser(current);
    return true;
}

// Adds the group to the tree and gives it its own user model in the table under the same key. Both
// are needed, as getUserList walks the tree's groups and asks the table for each one's users.
bool QUserRegisterDlg::insertUserGroup(const TySpUserGroupInfo &parent, const TySpUserGroupInfo &group)
{
    if (!m_tree || !m_table || !group)
        return false;
    m_tree->addGroup(parent, group);
    return m_table->addGroupModel(group->user_group_key);
}

bool QUserRegisterDlg::insertUser(const TySpUserGroupInfo &, const TySpUserInfo &user)
{
    if (!m_table || !user)
        return false;
    m_table->addUser(-1, user);
    return true;
}

// Appends to the given list without clearing it and returns only the number added: a list of 2
// that grows to 5 gives 3. Groups without a key are skipped.
int QUserRegisterDlg::getUserList(QList<TySpUserInfo> &users) const
{
    if (!m_tree || !m_table)
        return 0;
    int before = users.size();
    for (const TySpUserGroupInfo &g : m_tree->getGroupList(false))
        if (!g->user_group_key.isEmpty())
            m_table->groupUsers(g->user_group_key, users);
    return users.size() - before;
}

// Searches the page's users, so a logged-in user moved to another group counts as a member of the
// new one even before changes are applied. Empty when there is no match.
QString QUserRegisterDlg::loginUserGroupKey() const
{
    if (!m_config)
        return QString();
    const QString login = m_config->getLoginUserId();
    QList<TySpUserInfo> users;
    getUserList(users);
    for (const TySpUserInfo &u : qAsConst(users))
        if (!u->user_key.isEmpty() && !u->user_group_key.isEmpty() && u->id == login)
            return u->user_group_key;
    return QString();
}

// Checks the group's whole branch, so a parent cannot be deleted while the logged-in user sits in
// a nested group.
bool QUserRegisterDlg::containsGroupKey(const TySpUserGroupInfo &group, const QString &key) const
{
    for (const TySpUserGroupInfo &g : m_tree->getSubtreeGroups(group))
        if (g && g->user_group_key == key)
            return true;
    return false;
}

void QUserRegisterDlg::selectUserGroup(const QString &key)
{
    for (const TySpUserGroupInfo &g : m_tree->getGroupList(false))
        if (g->user_group_key == key)
            m_tree->selectGroup(g);
}

void QUserRegisterDlg::slotClickedMenuButton(int id)
{
    // An id that belongs to no owned widget is ignored, even if it arrives through the public
    // clicked signal.
    for (const OwnedWidget *owned : m_ownedWidgets)
        if (owned->id == id)
            runCommand(id);
}

void QUserRegisterDlg::slotSearchEditButton()
{
    if (m_search && m_search->lineEdit())
        m_search->lineEdit()->text();
}

void QUserRegisterDlg::slotCurrentGroupChanged(QString strGroupId)
{
    if (!m_tree || !m_table)
        return;
    for (const TySpUserGroupInfo &g : m_tree->getGroupList(false)) {
        if (g->user_group_key != strGroupId)
            continue;
        // The buttons change only when the key is found in the tree; an unknown key leaves them as
        // they were, though the table is still switched.
        const bool editable = !isProtectedGroup(g);
        if (m_modifyGroupButton)
            m_modifyGroupButton->setEnabled(editable);
        if (m_deleteGroupButton)
            m_deleteGroupButton->setEnabled(editable);
    }
    m_table->setCurrentGroup(strGroupId);
    // Starts each group at its first user, so the selection does not refer to a row of the
    // previous group.
    m_table->selectRow(0);
}

void QUserRegisterDlg::slotPopupMenu(int) {}

void QUserRegisterDlg::slotCurrentUserChanged(QString strUserGuid)
{
    if (!m_table)
        return;
    const TySpUserInfo user = m_table->findUserByGuid(strUserGuid);
    if (!user)
        return;
    // This user can never be deleted, so the slot ends here without touching the Modify button.
    if (user->user_index == 1) {
        if (m_deleteUserButton)
            m_deleteUserButton->setEnabled(false);
        return;
    }
    if (m_modifyUserButton)
        m_modifyUserButton->setEnabled(true);
    // The logged-in user may be modified but not deleted: with index 5 and the current login ID,
    // Modify is enabled and Delete disabled.
    if (m_deleteUserButton)
        m_deleteUserButton->setEnabled(!isProtectedUser(user));
}

void QUserRegisterDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the whole page, not just the exposed part, since the window is set up as opaque.
    painter.fillRect(rect(), m_backgroundColor);
}
