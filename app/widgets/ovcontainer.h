// The main window as the panels, tabs, playback and map windows see it: one
// callback with an operation code and a sub-operation, the skin (through the
// kit's skin holder) and the side panel's shared event-list model with the
// lock that guards its pointer; the side-panel trees' shared context: one
// item model per tree kind, the Smart Discovery engine, the drag lock and
// what a tree asks of the shell.
#pragma once

#include "skinholder.h"

#include <devices/deviceinfo.h>

#include <QDateTime>
#include <QObject>
#include <QList>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace UI {
class VkEventTableItemModel;
class QVkTreeItemModel;
}
class IQuickView;
class QEasyInstall;
class QWidget;
struct FAVORITE_LAYOUT;
struct FAVORITE_STRUCT;
struct st_map;
struct st_map_group;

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

    // What the favourite tree asks of the shell; sidePanel is the side
    // panel the tree sits in, whose main panel's current tab counts.
    // Nothing here: no live panel, no dialog.
    enum FavoriteKind { kFavoriteSession, kFavoriteLayout, kFavoriteSequence, kFavoriteSequenceStep };
    // Whether the current tab holds a live panel.
    virtual bool isLivePanel(QWidget *sidePanel) const
    {
        Q_UNUSED(sidePanel);
        return false;
    }
    // Applies one layout, or starts a sequence, in that live panel.
    virtual void runFavorite(QWidget *sidePanel, const FAVORITE_LAYOUT &layout)
    {
        Q_UNUSED(sidePanel);
        Q_UNUSED(layout);
    }
    virtual void runLayoutSequence(QWidget *sidePanel, const FAVORITE_STRUCT &sequence)
    {
        Q_UNUSED(sidePanel);
        Q_UNUSED(sequence);
    }
    // The favourite dialogs, modal. sequence: the hub's record of the
    // sequence a step belongs to (null for the other kinds). Create gives
    // the new favourite's key (and for a step its index), empty when
    // cancelled; modify stores the screen into favorite; rename changes
    // its name only; removeSequenceStep takes the step out of its sequence
    // and stores the sequence. False when cancelled or refused.
    virtual QString createFavorite(QWidget *sidePanel, FavoriteKind kind, FAVORITE_STRUCT *sequence,
                                   int *stepIndex)
    {
        Q_UNUSED(sidePanel);
        Q_UNUSED(kind);
        Q_UNUSED(sequence);
        Q_UNUSED(stepIndex);
        return QString();
    }
    virtual bool modifyFavorite(QWidget *sidePanel, FavoriteKind kind, FAVORITE_STRUCT *favorite,
                                FAVORITE_STRUCT *sequence)
    {
        Q_UNUSED(sidePanel);
        Q_UNUSED(kind);
        Q_UNUSED(favorite);
        Q_UNUSED(sequence);
        return false;
    }
    virtual bool renameFavorite(QWidget *sidePanel, FavoriteKind kind, FAVORITE_STRUCT *favorite,
                                FAVORITE_STRUCT *sequence)
    {
        Q_UNUSED(sidePanel);
        Q_UNUSED(kind);
        Q_UNUSED(favorite);
        Q_UNUSED(sequence);
        return false;
    }
    virtual bool removeSequenceStep(QWidget *sidePanel, FAVORITE_STRUCT *sequence, FAVORITE_STRUCT *step)
    {
        Q_UNUSED(sidePanel);
        Q_UNUSED(sequence);
        Q_UNUSED(step);
        return false;
    }

    // The map tree's dialogs, modal: the new record, empty when cancelled
    // (here: no dialog). parentGroup, parentMap: the new record's parent,
    // may be empty; groups and selectedGroupKey: what the map dialog offers
    // after "None" and which it preselects (empty: "None").
    virtual QSharedPointer<st_map_group> addMapGroup(QWidget *sidePanel, const QSharedPointer<st_map_group> &parentGroup)
    {
        Q_UNUSED(sidePanel);
        Q_UNUSED(parentGroup);
        return {};
    }
    virtual QSharedPointer<st_map> addMap(QWidget *sidePanel, const QSharedPointer<st_map> &parentMap,
                                          const QList<QSharedPointer<st_map_group>> &groups,
                                          const QString &selectedGroupKey)
    {
        Q_UNUSED(sidePanel);
        Q_UNUSED(parentMap);
        Q_UNUSED(groups);
        Q_UNUSED(selectedGroupKey);
        return {};
    }

    // A quick view of device, live or in playback from start, not shown
    // yet; null here (no panels).
    virtual QSharedPointer<IQuickView> createQuickView(const TySpDeviceInfo &device, bool live,
                                                       const QDateTime &start)
    {
        Q_UNUSED(device);
        Q_UNUSED(live);
        Q_UNUSED(start);
        return {};
    }
    // A live window of its own with the devices connected. Nothing here.
    virtual void openMultiView(const QList<TySpDeviceInfo> &devices) { Q_UNUSED(devices); }

private:
    UI::QVkTreeItemModel *m_treeModels[kTreeKinds] = {};
    std::unique_ptr<QObject> m_treeModelOwners[kTreeKinds];
    QEasyInstall *m_easyInstall = nullptr;
    bool m_dragLocked = false;
};
