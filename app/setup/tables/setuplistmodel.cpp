/*
 * Builds item rows of full width and keeps the skin taken from the container.
 */
#include "setuplistmodel.h"

#include <widgets/ovcontainer.h>

QSetupListModel::QSetupListModel(QObject *parent, int columnCount, OvContainer *container)
    : QStandardItemModel(0, columnCount, parent), m_container(container),
      m_skin(container ? container->skin() : nullptr)
{
}

QSetupListModel::~QSetupListModel() = default;

bool QSetupListModel::reloadSkin()
{
    if (!m_container)
        return false;
    m_skin = m_container->skin();
    return true;
}

void QSetupListModel::padCells(QList<QStandardItem *> &cells) const
{
    while (cells.size() < columnCount())
        cells << new QStandardItem;
}

void QSetupListModel::insertCells(int row, QList<QStandardItem *> cells)
{
    padCells(cells);
    // With 5 rows, row -1 or 9 becomes 5 and appends, while 5 itself is already the end. The model
    // owns the items from here on.
    insertRow(row < 0 || row > rowCount() ? rowCount() : row, cells);
}
