// The allow-list pages of the user and user-group editors: the devices, the
// device groups and the favourites a user (or, for devices, a user group)
// may see. Each ticks entries in a source list on the left and shows the
// choice on the right; "OK" rebuilds the record's map from the right list.
#pragma once

#include <setup/framework/qmenudialog.h>

#include <QModelIndex>

class QCmnSetupTblView;
class QGroupTreeView;
class QIvoraSearch;
class QLabel;
class QBoxLayout;

namespace UI {
class QTextColorButton;
}

// What the three pages share: the search field, the two lists' titles, the
// arrow between the lists and the layout around them.
class QUserAllowListDlg : public QMenuDialog
{
    Q_OBJECT

public:
    QIvoraSearch *searchWidget() const { return m_search; }
    QWidget *leftList() const { return m_left; }
    QWidget *rightList() const { return m_right; }

protected:
    QUserAllowListDlg(QWidget *parent, Qt::WindowFlags flags);
    // The skin entries and the lists; false leaves the page without layout.
    bool build(int searchInfoId, const QString &title, const QString &hint, QWidget *left,
               QWidget *right);
    void paintEvent(QPaintEvent *event) override;

    QIvoraSearch *m_search = nullptr;
    QWidget *m_left = nullptr;
    QWidget *m_right = nullptr;
    TySpUserGroupInfo m_group;
    TySpUserInfo m_user;
};

// The two pages that pick from a flat list: a checkable source table on
// the left, the chosen rows in a plain one on the right.
class QUserAllowTableDlg : public QUserAllowListDlg
{
    Q_OBJECT

public:
    QCmnSetupTblView *sourceList() const { return m_source; }
    QCmnSetupTblView *selectedList() const { return m_selected; }

protected:
    QUserAllowTableDlg(QWidget *parent, Qt::WindowFlags flags, const QString &title, const QString &hint);

    QCmnSetupTblView *m_source = nullptr;
    QCmnSetupTblView *m_selected = nullptr;
};

class QUserDeviceDlg : public QUserAllowTableDlg
{
    Q_OBJECT

public:
    QUserDeviceDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    int setUserGroupInfo(int mode, QList<TySpDeviceInfo> *devices,
                         QList<TySpDeviceGroupInfo> *deviceGroups, QList<TySpFavoriteInfo> *favorites,
                         QList<TySpUserGroupInfo> *userGroups, TySpUserGroupInfo group) override;
    int setUserInfo(int mode, QList<TySpDeviceInfo> *devices, QList<TySpDeviceGroupInfo> *deviceGroups,
                    QList<TySpFavoriteInfo> *favorites, QList<TySpUserGroupInfo> *userGroups,
                    QList<TySpUserInfo> *users, TySpUserGroupInfo group, TySpUserInfo user) override;
    int saveData() override;
    void checkClicked(int row, bool checked) override;

private:
    QList<TySpDeviceInfo> *m_devices = nullptr;
};

class QUserDeviceGroupDlg : public QUserAllowListDlg
{
    Q_OBJECT

public:
    QUserDeviceGroupDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    int setUserInfo(int mode, QList<TySpDeviceInfo> *devices, QList<TySpDeviceGroupInfo> *deviceGroups,
                    QList<TySpFavoriteInfo> *favorites, QList<TySpUserGroupInfo> *userGroups,
                    QList<TySpUserInfo> *users, TySpUserGroupInfo group, TySpUserInfo user) override;
    int saveData() override;

    QGroupTreeView *sourceTree() const { return m_source; }
    QGroupTreeView *selectedTree() const { return m_selected; }

public slots:
    void slotCheckClicked(QModelIndex index, bool checked);

private:
    // The group's ticked descendants gather under it in the right tree.
    void gatherChildren(const TySpDeviceGroupInfo &group, int depth);

    QGroupTreeView *m_source = nullptr;
    QGroupTreeView *m_selected = nullptr;
    QList<TySpDeviceGroupInfo> *m_deviceGroups = nullptr;
};

class QUserFavoriteDlg : public QUserAllowTableDlg
{
    Q_OBJECT

public:
    QUserFavoriteDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    int setUserInfo(int mode, QList<TySpDeviceInfo> *devices, QList<TySpDeviceGroupInfo> *deviceGroups,
                    QList<TySpFavoriteInfo> *favorites, QList<TySpUserGroupInfo> *userGroups,
                    QList<TySpUserInfo> *users, TySpUserGroupInfo group, TySpUserInfo user) override;
    int saveData() override;
    void checkClicked(int row, bool checked) override;

private:
    QList<TySpFavoriteInfo> *m_favorites = nullptr;
};
