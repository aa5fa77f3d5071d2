// The model under the setup's group trees: its groups take the skin's
// folder icon and, when the tree is checkable, a check box.
#pragma once

#include <QIcon>
#include <QStandardItemModel>

class OvContainer;

namespace GUI_SKIN {
class CSkinEntry;
}

class QSetupGroupModel : public QStandardItemModel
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

    OvContainer *m_container;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    bool m_checkable = false;
    QIcon m_folderIcon;
};
