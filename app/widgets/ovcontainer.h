// The main window as the panels, tabs, playback and map windows see it: one
// callback with an operation code and a sub-operation, the skin (through the
// kit's skin holder) and the side panel's shared event-list model with the
// lock that guards its pointer.
#pragma once

#include "skinholder.h"

#include <QObject>
#include <QReadWriteLock>
#include <QtGlobal>

#include <memory>

namespace UI {
class VkEventTableItemModel;
}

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
    OvContainer() = default;
    ~OvContainer() override
    {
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
};
