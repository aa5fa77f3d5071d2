// The users of the User page: one model per user group, the one of the
// page's current group shown through a filter that keeps the rows whose
// ID or name the search text matches. Rows are told apart by the user's
// GUID: users added in this session all have user_index 0 until stored.
#pragma once

#include <setup/tables/qcmnsetuptablestyleditemdelegate.h>
#include <setup/tables/qsetuptablebase.h>
#include <setup/tables/setupfilterproxy.h>
#include <setup/tables/setuplistmodel.h>

#include <database/records.h>

#include <QColor>
#include <QMap>
#include <QPen>
#include <QStandardItemModel>
#include <QTableView>

class OvContainer;
class QCmnHeaderView;

namespace GUI_SKIN {
class CSkinEntry;
}

class QUserListModel : public QSetupListModel
{
    Q_OBJECT

public:
    static constexpr int kUserRole = Qt::UserRole + 10;

    QUserListModel(QObject *parent, int columnCount, OvContainer *container);
    ~QUserListModel() override;

    void addUser(int row, const TySpUserInfo &user);
    // The row of the same user GUID takes the record's texts and pointer;
    // false for a null user or when no row holds that GUID.
    bool updateUser(const TySpUserInfo &user);
    bool findUser(const TySpUserInfo &user, QModelIndex *index) const;
    TySpUserInfo findUserByGuid(const QString &guid) const;

    static TySpUserInfo userOf(const QModelIndex &index);
};

class QUserListProxyModel : public QSetupListFilterProxy
{
public:
    using QSetupListFilterProxy::QSetupListFilterProxy;
};

class QUserItemDelegate : public QCmnSetupTableStyledItemDelegate
{
    Q_OBJECT

public:
    using QCmnSetupTableStyledItemDelegate::QCmnSetupTableStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class QUserTblView : public QSetupTableBase
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 33;
    static const QString kAllUsersKey;

    QUserTblView(QWidget *parent, OvContainer *container);
    ~QUserTblView() override;

    bool addGroupModel(const QString &groupKey);
    bool setCurrentGroup(const QString &groupKey);
    bool removeGroupModel(const QString &groupKey);
    bool groupUsers(const QString &groupKey, QList<TySpUserInfo> &users) const;
    bool currentUsers(QList<TySpUserInfo> &users) const;
    QUserListModel *groupModel(const QString &groupKey) const;
    QUserListModel *currentModel() const { return m_current; }

    // row -1 appends to the current group's model.
    void addUser(int row, const TySpUserInfo &user);
    void updateUser(const TySpUserInfo &user);
    // A view index: the row shown, whatever the sort and filter.
    void removeUser(const QModelIndex &index);
    TySpUserInfo userAt(const QModelIndex &index) const;
    TySpUserInfo findUserByGuid(const QString &guid) const;
    void updateColumnWidths() override;

    QUserListProxyModel *proxy() const { return m_proxy; }
    QCmnHeaderView *header() const { return m_header; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void signalCurrentChanged(QString sGuid);

public slots:
    void slotKeyboardSearch(QString search);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    QUserListProxyModel *m_proxy = nullptr;
    QMap<QString, QUserListModel *> m_models;
    QUserListModel *m_current = nullptr;
    QCmnHeaderView *m_header = nullptr;
    int m_columnCount = 0;
};
