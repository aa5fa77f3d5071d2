// The "Authority" page of the user and user-group editors: the eight rights
// that have a row, checked from the edited record's mask. A user is limited
// to its group's rights (the others show disabled) and must keep one of
// Live, Playback or Status.
#pragma once

#include <setup/framework/qmenudialog.h>

class QAuthTblView;

class QUserAuthorityDlg : public QMenuDialog
{
    Q_OBJECT

public:
    // The rights that have a row, in row order.
    static const QList<quint64> &shownRights();
    // What a group of the level holds until the operator changes it.
    static quint64 defaultAuthority(int permissionLevel);

    QUserAuthorityDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    int setUserGroupInfo(int mode, QList<TySpDeviceInfo> *devices,
                         QList<TySpDeviceGroupInfo> *deviceGroups, QList<TySpFavoriteInfo> *favorites,
                         QList<TySpUserGroupInfo> *userGroups, TySpUserGroupInfo group) override;
    int setUserInfo(int mode, QList<TySpDeviceInfo> *devices, QList<TySpDeviceGroupInfo> *deviceGroups,
                    QList<TySpFavoriteInfo> *favorites, QList<TySpUserGroupInfo> *userGroups,
                    QList<TySpUserInfo> *users, TySpUserGroupInfo group, TySpUserInfo user) override;
    int changeGroup(TySpUserGroupInfo group) override;
    // 0 stored, -1 no record, -4 another mode, -5 refused (message in text()).
    int saveData() override;

    QAuthTblView *table() const { return m_table; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void enableByMask(quint64 mask);
    void checkByMask(quint64 mask);
    quint64 checkedMask() const;

    QAuthTblView *m_table = nullptr;
    TySpUserGroupInfo m_group;
    TySpUserInfo m_user;
};
