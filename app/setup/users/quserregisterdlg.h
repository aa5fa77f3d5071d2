// The User page of the setup window: the user-group tree on the left, the
// users of the current group on the right, six command buttons and a
// search box above them. It loads the working copy once, keeps its own
// state in the tree and the table, and writes the result back into the
// copy when the setup window applies.
#pragma once

#include <setup/framework/qmenudialog.h>

class QIvoraButton;
class QIvoraSearch;
class QSignalMapper;
class QUserEditorDlg;
class QUserGroupTreeView;
class QUserTblView;

class QUserRegisterDlg : public QMenuDialog
{
    Q_OBJECT

public:
    enum Command {
        AddGroup = 0,
        ModifyGroup = 1,
        DeleteGroup = 2,
        AddUser = 3,
        ModifyUser = 4,
        DeleteUser = 5,
    };

    explicit QUserRegisterDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // -1 without a copy.
    int setConfig(QGlobalConfig *config) override;
    void setActive(bool active) override;
    // The number of adds, modifies and deletes the copy accepted.
    int applyChanges(QGlobalConfig *config, int flag) override;

    // Each command checks its own rule first; true when the page changed.
    bool runCommand(int id);

    QUserGroupTreeView *groupTree() const { return m_tree; }
    QUserTblView *userTable() const { return m_table; }
    QIvoraSearch *searchWidget() const { return m_search; }
    QIvoraButton *button(int id) const;
    TySpUserGroupInfo administratorGroup() const { return m_adminGroup; }
    // The users of every group of the tree, in tree order.
    int getUserList(QList<TySpUserInfo> &users) const;

signals:
    void clicked(int id);

public slots:
    void slotClickedMenuButton(int id);
    void slotSearchEditButton();
    void slotCurrentGroupChanged(QString strGroupId);
    void slotPopupMenu(int menuType);
    void slotCurrentUserChanged(QString strUserGuid);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void initLayout();
    bool initSearchWidget();
    bool initButtons();
    bool initViews();

    bool addUserGroup();
    bool modifyUserGroup();
    bool deleteUserGroup();
    bool addUser();
    bool modifyUser();
    bool deleteUser();

    int applyUserChanges(QGlobalConfig *config);
    int applyUserGroupChanges(QGlobalConfig *config);

    bool insertUserGroup(const TySpUserGroupInfo &parent, const TySpUserGroupInfo &group);
    bool insertUser(const TySpUserGroupInfo &group, const TySpUserInfo &user);
    QString loginUserGroupKey() const;
    bool containsGroupKey(const TySpUserGroupInfo &group, const QString &key) const;
    void selectUserGroup(const QString &key);
    // The rules the group and user buttons follow.
    static bool isProtectedGroup(const TySpUserGroupInfo &group);
    bool isProtectedUser(const TySpUserInfo &user) const;
    void refreshAdministratorDevices();
    void windowActive(bool active);
    // The editor runs modal over the page, which is inactive meanwhile;
    // whether it was accepted.
    bool runEditor(QUserEditorDlg *editor);
    // A modal box of the page; its result.
    int showMessage(int kind, const QString &text, int buttonSet);

    QIvoraSearch *m_search = nullptr;
    QSignalMapper *m_mapper = nullptr;
    QUserGroupTreeView *m_tree = nullptr;
    QUserTblView *m_table = nullptr;
    QGlobalConfig *m_config = nullptr;
    QList<TySpDeviceInfo> m_devices;
    QList<TySpDeviceGroupInfo> m_deviceGroups;
    QList<TySpFavoriteInfo> m_favorites;
    QList<TySpUserGroupInfo> m_userGroups;
    QList<TySpUserInfo> m_users;
    TySpUserGroupInfo m_adminGroup;
    QIvoraButton *m_modifyGroupButton = nullptr;
    QIvoraButton *m_deleteGroupButton = nullptr;
    QIvoraButton *m_modifyUserButton = nullptr;
    QIvoraButton *m_deleteUserButton = nullptr;
};
