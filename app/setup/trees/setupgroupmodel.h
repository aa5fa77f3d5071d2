// The model under the setup's group trees: its groups take the skin's
// folder icon and, when the tree is checkable, a check box.
#pragma once

#include <setup/tables/setuplistmodel.h>

#include <QIcon>

class QSetupGroupModel : public QSetupListModel
{
    Q_OBJECT

public:
    ~QSetupGroupModel() override;

    bool applySkin();
    void setCheckable(bool checkable) { m_checkable = checkable; }
    bool isCheckable() const { return m_checkable; }
    QIcon folderIcon() const { return m_folderIcon; }

protected:
    QSetupGroupModel(QObject *parent, int columns, OvContainer *container);

    bool m_checkable = false;
    QIcon m_folderIcon;
};
