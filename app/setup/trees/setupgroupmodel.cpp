#include "setupgroupmodel.h"
#include "setuptreelook.h"

#include <widgets/ovcontainer.h>

QSetupGroupModel::QSetupGroupModel(QObject *parent, int columns, OvContainer *container)
    : QStandardItemModel(0, columns, parent), m_container(container)
{
    applySkin();
}

QSetupGroupModel::~QSetupGroupModel() = default;

bool QSetupGroupModel::applySkin()
{
    if (!m_container)
        return false;
    m_skin = m_container->skin();
    return setuptree::folderIcon(m_skin, m_folderIcon);
}
