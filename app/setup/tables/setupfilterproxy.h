// The search filters of the setup tables and trees: the filter expression
// is matched against the text of every cell of a row.
#pragma once

#include <QSortFilterProxyModel>

// A list table keeps a row whose key column or any cell matches.
class QSetupListFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit QSetupListFilterProxy(QObject *parent = nullptr);
    ~QSetupListFilterProxy() override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

// A tree keeps a top-level row with a matching cell, and its child rows
// with it; each match asks the view to open that row.
class QSetupTreeFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit QSetupTreeFilterProxy(QObject *parent = nullptr);
    ~QSetupTreeFilterProxy() override;

signals:
    void signalExpandIndex(const QModelIndex &index, bool expand);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};
