/*
 * Decides which source rows pass a search, using setuptable::matchingCell to look through the
 * cells of a row.
 */
#include "setupfilterproxy.h"
#include "setuptablescheme.h"

QSetupListFilterProxy::QSetupListFilterProxy(QObject *parent) : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
}

QSetupListFilterProxy::~QSetupListFilterProxy() = default;

bool QSetupListFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // The base test covers the key column in the filter role; matchingCell then tries the display
    // text of the row's cells.
    return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent)
           || setuptable::matchingCell(this, sourceRow, sourceParent).isValid();
}

QSetupTreeFilterProxy::QSetupTreeFilterProxy(QObject *parent) : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
}

QSetupTreeFilterProxy::~QSetupTreeFilterProxy() = default;

bool QSetupTreeFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (sourceParent.isValid())
        return true;
    const QModelIndex cell = setuptable::matchingCell(this, sourceRow, sourceParent);
    if (!cell.isValid())
        return false;
    // The index belongs to the source model, so a receiver has to map it before using it on the
    // view.
    emit const_cast<QSetupTreeFilterProxy *>(this)->signalExpandIndex(cell, true);
    return true;
}
