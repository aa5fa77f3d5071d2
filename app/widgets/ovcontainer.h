// The main window as the panels, tabs, playback and map windows see it: one
// callback with an operation code and a sub-operation, the skin (through the
// kit's skin holder) and the side panel's shared event-list model with the
// lock that guards its pointer; the side-panel trees' shared context: one
// item model per tree kind, the Smart Discovery engine, the drag lock and
// what a tree asks of the shell.
#pragma once

#include "skinholder.h"

#include <devices/deviceinfo.h>

#include <QObject>
#include <QReadWriteLock>
#include <QtGlobal>

#include <memory>

namespace UI {
class VkEventTableItemModel;
class QVkTreeItemModel;
}
class QEasyInstall;

class OvContrainer_callback
{
public:
    // Operations: 0/0 add or attach one display panel, 0/1 attach a list,
    // 0/2 count displays of a kind, 1/0 the cursor over another main
    // panel's tab bar, 3/0 full screen on or off.
    virtual quint16 containerCallback(int operation, int subOperation, void *pointer,
                                      qintptr value) = 0;

protected:
    ~OvContrainer_callback() = default;
};

class OvContainer : public OvContrainer_callback, public UI::CSkinHolder
{
public:
    // The side-panel trees that share one model across the main panels.
    enum TreeKind { kDeviceTree, kDecoderTree, kGroupTree, kFavoriteTree, kMapTree, kTreeKinds };

    OvContainer() = default;
    ~OvContainer() override
    {
        for (auto &owned : m_treeModelOwners)
            owned.reset();
        QObject *owned = nullptr;
        {
            QWriteLocker locker(&m_eventListLock);
            m_eventListModel = nullptr;
            owned = m_eventListModelOwner.release();
        }
        delete owned;
    }

    // Null until the first shared event list makes the model. Written and
    // read under eventListLock; the device event manager holds it for
    // writing while it hands an event to the model.
    UI::VkEventTableItemModel *m_eventListModel = nullptr;
    QReadWriteLock m_eventListLock;
    // The shared model itself: the container outlives every list that shows
    // it and the event manager that feeds it, the first list does not.
    std::unique_ptr<QObject> m_eventListModelOwner;

    // The model of that tree kind, null until the first tree of the kind
    // hands one over; GUI thread.
    UI::QVkTreeItemModel *treeModel(TreeKind kind) const { return m_treeModels[kind]; }
    // owner: the model (as a QObject); the container keeps it.
    void setTreeModel(TreeKind kind, UI::QVkTreeItemModel *model, std::unique_ptr<QObject> owner)
    {
        m_treeModelOwners[kind] = std::move(owner);
        m_treeModels[kind] = model;
    }

    // Null until Smart Discovery is built; not owned.
    QEasyInstall *easyInstall() const { return m_easyInstall; }
    void setEasyInstall(QEasyInstall *engine) { m_easyInstall = engine; }

    // While set, no tree starts a drag.
    bool isDragLocked() const { return m_dragLocked; }
    void setDragLocked(bool locked) { m_dragLocked = locked; }

    // A tree renamed device: every main panel hears of it. Nothing here.
    virtual void notifyDeviceRename(const TySpDeviceInfo &device) { Q_UNUSED(device); }

private:
    UI::QVkTreeItemModel *m_treeModels[kTreeKinds] = {};
    std::unique_ptr<QObject> m_treeModelOwners[kTreeKinds];
    QEasyInstall *m_easyInstall = nullptr;
    bool m_dragLocked = false;
};
