// The modal editors of the User page: QAddUserDlg edits one user (Name,
// Device, Device Group, Favorite, Authority), QAddUserGroupDlg one user
// group (Name, Device, Authority). "OK" has every page store its part or
// refuse with a message; the editor never touches the configuration.
#pragma once

#include <setup/framework/qtabdialog.h>

#include <QPen>
#include <QPoint>

#include <functional>

class QIvoraButton;

namespace UI {
class Titlebar;
}

// The frame both editors share: title bar, page strip, pages and the
// "OK" / "Cancel" row.
class QUserEditorDlg : public QTabDialog
{
    Q_OBJECT

public:
    bool isAccepted() const { return m_accepted; }
    int editMode() const { return m_mode; }
    UI::Titlebar *titleBar() const { return m_titleBar; }
    QIvoraButton *okButton() const { return m_ok; }
    QIvoraButton *cancelButton() const { return m_cancel; }

public slots:
    void moveWindow(QPoint offset);
    void closeWindow();
    void slotSaveConfig();

protected:
    QUserEditorDlg(QWidget *parent, Qt::WindowFlags flags, const QString &title, bool borderless);
    // Puts the buttons under the pages and selects the first page.
    void finishLayout();
    // Every page's changeGroup, in strip order; false at an empty slot.
    bool changeGroupOfPages(const TySpUserGroupInfo &group);
    // Hands each page in strip order to fill; false without a strip or at
    // the first empty slot.
    bool fillPages(const std::function<void(QMenuDialog *)> &fill);
    // Keeps the working lists and the group the pages are filled from.
    void keepLists(int mode, QList<TySpDeviceInfo> *devices, QList<TySpDeviceGroupInfo> *deviceGroups,
                   QList<TySpFavoriteInfo> *favorites, QList<TySpUserGroupInfo> *userGroups,
                   const TySpUserGroupInfo &group);
    int pageCount() const;
    void paintEvent(QPaintEvent *event) override;

    int m_mode = 0;
    bool m_accepted = false;
    UI::Titlebar *m_titleBar = nullptr;
    QIvoraButton *m_ok = nullptr;
    QIvoraButton *m_cancel = nullptr;
    QWidget *m_buttonRow = nullptr;
    QPen m_borderPen;
    QPen m_separatorPen;
    QList<TySpDeviceInfo> *m_devices = nullptr;
    QList<TySpDeviceGroupInfo> *m_deviceGroups = nullptr;
    QList<TySpFavoriteInfo> *m_favorites = nullptr;
    QList<TySpUserGroupInfo> *m_userGroups = nullptr;
    TySpUserGroupInfo m_group;

private:
    bool m_built = false;
};

class QAddUserDlg : public QUserEditorDlg
{
    Q_OBJECT

public:
    QAddUserDlg(QWidget *parent, Qt::WindowFlags flags, void *config);

    // Mode 2 adds, 3 modifies; 0, or -2 without the strip or a page.
    int setUserInfo(int mode, QList<TySpDeviceInfo> *devices, QList<TySpDeviceGroupInfo> *deviceGroups,
                    QList<TySpFavoriteInfo> *favorites, QList<TySpUserGroupInfo> *userGroups,
                    QList<TySpUserInfo> *users, TySpUserGroupInfo group, TySpUserInfo user);
    TySpUserGroupInfo currentGroup() const { return m_group; }

public slots:
    void slotChangeGroup(QString key);

private:
    QList<TySpUserInfo> *m_users = nullptr;
    TySpUserInfo m_user;
};

class QAddUserGroupDlg : public QUserEditorDlg
{
    Q_OBJECT

public:
    QAddUserGroupDlg(QWidget *parent, Qt::WindowFlags flags, void *config);

    // Mode 0 adds, 1 modifies; 0, or -2 without the strip or a page.
    int setUserGroupInfo(int mode, QList<TySpDeviceInfo> *devices, QList<TySpDeviceGroupInfo> *deviceGroups,
                         QList<TySpFavoriteInfo> *favorites, QList<TySpUserGroupInfo> *userGroups,
                         TySpUserGroupInfo group);

public slots:
    void slotChangePermissionLevel(int level);
};
