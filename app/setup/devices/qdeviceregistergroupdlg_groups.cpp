// The device groups of the Devices page: the All Group, the group buttons,
// the group dialog's device lists and the apply of group changes.
#include "qdeviceregistergroupdlg.h"

#include <setup/trees/qgrouptreeview.h>
#include <setup/trees/qsetupdevicetreelistmodel.h>
#include <setup/trees/qsetupdevicetreeview.h>

#include <config/globalconfig.h>
#include <widgets/colormessagebox.h>
#include <widgets/panelseams.h>

#include <QUuid>

#include <memory>

bool QDeviceRegisterGroupDlg::addAllGroup()
{
    if (!m_groupTree)
        return false;
    TySpDeviceGroupInfo all(new DEVICE_GROUP_INFO);
    // The key is new on each call, so code that looks for this group has to compare with
    // allGroupKey() and cannot rely on a key from an earlier run.
    all->group_key = QUuid::createUuid().toString();
    all->device_group_name = tr("All Group");
    all->flag = true;
    m_allGroupKey = all->group_key;
    addGroupItem(TySpDeviceGroupInfo(), all, true);
    return true;
}

// A group lives in two places under one key: as a row in the group tree and as a device model in
// the device tree. Both are made here, and deleteGroup has to remove both. A null parent is
// accepted, as addAllGroup passes one.
bool QDeviceRegisterGroupDlg::addGroupItem(const TySpDeviceGroupInfo &parent, const TySpDeviceGroupInfo &group,
                                           bool main)
{
    if (!m_groupTree || !m_deviceTree || !group)
        return false;
    m_groupTree->addGroup(parent, group);
    return m_deviceTree->addModel(group->group_key, main);
}

bool QDeviceRegisterGroupDlg::updateGroupItem(const TySpDeviceGroupInfo &oldGroup,
                                              const TySpDeviceGroupInfo &newGroup)
{
    if (!m_groupTree)
        return false;
    m_groupTree->updateGroup(oldGroup, newGroup);
    return true;
}

// Searches by key and does nothing when the tree has no such group.
void QDeviceRegisterGroupDlg::selectGroup(const QString &key)
{
    if (!m_groupTree)
        return;
    for (const TySpDeviceGroupInfo &g : m_groupTree->getGroupList(false))
        if (g->group_key == key)
            m_groupTree->selectGroup(g);
}

// The selected group is offered as the parent, so one must be selected. The dialog gets this page
// as its callback and can read group members through getGroupDeviceList. Nothing changes in the
// trees unless the dialog is accepted.
bool QDeviceRegisterGroupDlg::addGroup()
{
    if (!m_groupTree)
        return false;
    const TySpDeviceGroupInfo selected = m_groupTree->getSelectedGroups();
    if (!selected || selected->group_key.isEmpty())
        return false;
    std::unique_ptr<QAddGroupDlg> dialog(new QAddGroupDlg(this, this, false));
    dialog->setGroups(m_groupTree->getGroupList(false), selected->group_key, QString());
    setWindowActive(false);
    ORVALITEV2::seams::runModal(dialog.get());
    setWindowActive(true);
    if (!dialog->isAccepted())
        return false;
    const TySpDeviceGroupInfo g = dialog->getGroupInfo();
    const TySpDeviceGroupInfo p = dialog->getParentGroupInfo();
    if (!g || !addGroupItem(p, g))
        return false;
    m_groupTree->expandGroup(p, true);
    // showDevice takes no group, so the new group is selected before its devices are shown.
    selectGroup(g->group_key);
    if (p) {
        // The link is kept on both sides: the child holds its parent's key, and the parent lists
        // the child.
        g->parent_group_key = p->group_key;
        p->child_groups << g;
    }
    const QMap<int, TySpDeviceInfo> devices = dialog->selectedDevices();
    // Reads the map by the keys 0 to size - 1, so the dialog has to number its devices without
    // gaps. A missing key yields a null record, which is skipped.
    for (int i = 0; i < devices.size(); ++i)
        if (const TySpDeviceInfo d = devices.value(i))
            showDevice(d, 0);
    return true;
}

bool QDeviceRegisterGroupDlg::modifyGroup()
{
    if (!m_groupTree || !m_deviceTree)
        return false;
    const TySpDeviceGroupInfo s = m_groupTree->getSelectedGroups();
    const TySpDeviceGroupInfo o = m_groupTree->getSelectedParentGroup();
    // The key stays empty when the group has no parent, and the dialog is told so that way.
    const QString parentKey = o && !o->group_key.isEmpty() ? o->group_key : QString();
    if (!s || s->group_key.isEmpty())
        return false;
    std::unique_ptr<QAddGroupDlg> dialog(new QAddGroupDlg(this, this, true));
    dialog->setGroups(m_groupTree->getGroupList(false), parentKey, s->group_key);
    ORVALITEV2::seams::runModal(dialog.get());
    if (!dialog->isAccepted())
        return false;
    const TySpDeviceGroupInfo g = dialog->getGroupInfo();
    if (!g)
        return false;
    updateGroupItem(s, g);
    if (o) {
        g->parent_group_key = o->group_key;
        o->child_groups << g;
    }
    // The device model is looked up by the key of the edited group, so the dialog has to keep the
    // old key. With another key the tree row is already updated when this returns false.
    QSetupDeviceTreeListModel *model = m_deviceTree->findModel(g->group_key);
    if (!model)
        return false;
    // The dialog returns the full new membership, not a difference. The model is emptied first, so
    // devices left out in the dialog disappear from the group.
    model->clear();
    const QMap<int, TySpDeviceInfo> devices = dialog->selectedDevices();
    for (int i = 0; i < devices.size(); ++i)
        if (const TySpDeviceInfo d = devices.value(i))
            showDevice(d, 0);
    return true;
}

bool QDeviceRegisterGroupDlg::deleteGroup()
{
    if (!m_groupTree || !m_deviceTree)
        return false;
    if (!ORVALITEV2::seams::messageBox(this, QColorMessageBox::KindWarning, QString(),
                                       tr("Are you sure that you want to delete the selected group(s)?"),
                                       QColorMessageBox::YesNo))
        return false;
    // Read before the current row moves up, because afterwards the selection would name a
    // different group.
    const TySpDeviceGroupInfo s = m_groupTree->getSelectedGroups();
    if (!s)
        return false;
    const QModelIndex above = m_groupTree->indexAbove(m_groupTree->currentIndex());
    if (above.isValid())
        m_groupTree->setCurrentIndex(above);
    // The device models go first, as the list of subgroups comes from the tree and needs the rows
    // still there. If a model cannot be removed, the group keeps its row.
    for (const TySpDeviceGroupInfo &g : m_groupTree->getSubtreeGroups(s))
        if (!m_deviceTree->removeModel(g->group_key))
            return false;
    m_groupTree->removeGroup(s);
    // The shown group is the one that became current.
    const TySpDeviceGroupInfo current = m_groupTree->getSelectedGroups();
    if (current)
        m_deviceTree->setCurrentModel(current->group_key);
    return true;
}

// Works in two passes: stored groups that are gone from the tree are deleted, then the groups in
// the tree are added or modified. One deleted, one renamed and one new group return 3.
int QDeviceRegisterGroupDlg::applyGroupChanges(QGlobalConfig *config)
{
    if (!config || !m_groupTree || !m_deviceTree)
        return 0;
    const QList<TySpDeviceGroupInfo> stored = config->getDeviceGroupList(true);
    int count = 0;
    for (const TySpDeviceGroupInfo &c : stored) {
        if (c->group_key.isEmpty())
            continue;
        // An empty subtree serves as the test that the tree no longer holds the group.
        if (m_groupTree->getSubtreeGroups(c).isEmpty()) {
            config->deleteDeviceGroup(c, false);
            ++count;
        }
    }
    const QList<TySpDeviceGroupInfo> shown = m_groupTree->getGroupList(true);
    for (const TySpDeviceGroupInfo &t : shown) {
        if (t->group_key.isEmpty())
            continue;
        // Collects the old members before t->devices is refilled below. Children are listed next
        // to their recorder and duplicates dropped, so a recorder with two channels gives three
        // entries to compare with the model's list.
        QList<TySpDeviceInfo> before;
        for (const TySpDeviceInfo &d : qAsConst(t->devices)) {
            if (!d)
                continue;
            if (!before.contains(d))
                before << d;
            for (const TySpDeviceInfo &c : d->GetChildren())
                if (c && !before.contains(c))
                    before << c;
        }
        QList<TySpDeviceInfo> members;
        m_deviceTree->getModelDeviceList(t->group_key, members);
        // This is the tree's own record, so its member list is refreshed from the model even when
        // the group turns out unchanged.
        t->devices.clear();
        for (const TySpDeviceInfo &d : qAsConst(members))
            if (d)
                t->devices << d;
        TySpDeviceGroupInfo same;
        for (const TySpDeviceGroupInfo &c : stored)
            if (c->group_key == t->group_key)
                same = c;
        if (same) {
            // Both the group's own data and its members have to match for the group to be skipped;
            // a changed member list alone is enough to write it.
            if (QGlobalConfig::isEqualDeviceGroup(same, t) && QGlobalConfig::isEqualDeviceList(before, t->devices))
                continue;
            config->modifyDeviceGroup(t, false);
        } else {
            config->addDeviceGroup(t, false);
        }
        ++count;
    }
    return count;
}

// An empty key yields the page's own device map with its keys unchanged; another key yields that
// group's rows, numbered from 0. The target map is not cleared: equal keys are overwritten and
// other entries stay.
void QDeviceRegisterGroupDlg::getGroupDeviceList(QString groupKey, QMap<int, TySpDeviceInfo> *devices)
{
    if (!devices)
        return;
    if (groupKey.isEmpty()) {
        for (auto it = m_groupDeviceMap.cbegin(); it != m_groupDeviceMap.cend(); ++it)
            devices->insert(it.key(), it.value());
        return;
    }
    QSetupDeviceTreeListModel *model = m_deviceTree ? m_deviceTree->findModel(groupKey) : nullptr;
    if (!model)
        return;
    int next = 0;
    for (int r = 0; r < model->rowCount(); ++r) {
        const TySpDeviceInfo d =
            model->index(r, 3).data(QSetupDeviceTreeListModel::kDeviceRole).value<TySpDeviceInfo>();
        // The number rises only for rows with a record, so the keys have no gaps: rows A, null, B
        // become 0 for A and 1 for B.
        if (d)
            devices->insert(next++, d);
    }
}
