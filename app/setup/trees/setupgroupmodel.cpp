/*
 * Fetches the folder icon during construction and on each applySkin call, but only after the skin
 * reload succeeds.
 */
#include "setupgroupmodel.h"
#include "setuptreelook.h"

QSetupGroupModel::QSetupGroupModel(QObject *parent, int columns, OvContainer *container)
    : QSetupListModel(parent, columns, container)
{
    applySkin();
}

QSetupGroupModel::~QSetupGroupModel() = default;

bool QSetupGroupModel::applySkin()
{
    return reloadSkin() && setuptree::folderIcon(m_skin, m_folderIcon);
}
