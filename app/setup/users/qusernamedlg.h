// The "Name" pages of the user-group and user editors: a group's name and
// permission level, a user's group, name, login ID and password. Both check
// their fields before anything is stored and refuse with a message.
#pragma once

#include <setup/framework/qmenudialog.h>

class QColorLineEdit;
class QIvoraCombobox;
class QIvoraLineEdit;
class QLabel;

namespace UI {
class QColorComboBox;
}

class QUserGroupNameDlg : public QMenuDialog
{
    Q_OBJECT

public:
    QUserGroupNameDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    int setUserGroupInfo(int mode, QList<TySpDeviceInfo> *devices,
                         QList<TySpDeviceGroupInfo> *deviceGroups, QList<TySpFavoriteInfo> *favorites,
                         QList<TySpUserGroupInfo> *userGroups, TySpUserGroupInfo group) override;
    // 0 stored, -1 no group, -2 refused (message in text()).
    int saveData() override;

    QColorLineEdit *nameEdit() const { return m_name; }
    UI::QColorComboBox *levelBox() const { return m_level; }

public slots:
    void slotUserGroupChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColorLineEdit *m_name = nullptr;
    UI::QColorComboBox *m_level = nullptr;
    TySpUserGroupInfo m_group;
    QList<TySpUserGroupInfo> *m_userGroups = nullptr;
    QString m_startName;
};

class QUserNameDlg : public QMenuDialog
{
    Q_OBJECT

public:
    QUserNameDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    int setUserInfo(int mode, QList<TySpDeviceInfo> *devices, QList<TySpDeviceGroupInfo> *deviceGroups,
                    QList<TySpFavoriteInfo> *favorites, QList<TySpUserGroupInfo> *userGroups,
                    QList<TySpUserInfo> *users, TySpUserGroupInfo group, TySpUserInfo user) override;
    // 0 stored, -1 no user, -2 refused (message in text()).
    int saveData() override;

    QIvoraCombobox *groupBox() const { return m_groupBox; }
    QIvoraLineEdit *nameEdit() const { return m_name; }
    QIvoraLineEdit *idEdit() const { return m_id; }
    QIvoraLineEdit *passwordEdit() const { return m_password; }
    QIvoraLineEdit *confirmEdit() const { return m_confirm; }

public slots:
    void slotUserGroupChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The first refusal of the login ID, empty when it passes.
    QString checkLoginId(const QString &id) const;

    QIvoraCombobox *m_groupBox = nullptr;
    QIvoraLineEdit *m_name = nullptr;
    QIvoraLineEdit *m_id = nullptr;
    QIvoraLineEdit *m_password = nullptr;
    QIvoraLineEdit *m_confirm = nullptr;
    TySpUserInfo m_user;
    QList<TySpUserGroupInfo> *m_userGroups = nullptr;
    QList<TySpUserInfo> *m_users = nullptr;
};
