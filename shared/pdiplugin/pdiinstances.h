// The plug-in's objects: the handle table that the exports look handles up
// in, and the instance table (live objects per kind). Creating and closing
// run one at a time, so hosts may create and close from several threads.
#pragma once

#include <pdi/pdihandletable.h>
#include "pdiobjects.h"

#include <map>
#include <memory>
#include <mutex>

class CPDIInstances {
public:
    typedef CPDIObjectBase *(*Factory)(unsigned int kind);
    // Plug-in-wide steps: the start runs when an object is made while no
    // object is open (AroundLive: only for a live object), the end when
    // the last object is closed.
    typedef void (*Step)();
    enum class Steps {
        // End before the last object's Uninitialize.
        AroundLive,
        // Start before the first object of any kind; end after the last
        // object's Uninitialize.
        AroundAll,
    };

    explicit CPDIInstances(Factory factory, Step start = nullptr, Step end = nullptr,
                           Steps steps = Steps::AroundLive);
    CPDIInstances(const CPDIInstances &) = delete;
    CPDIInstances &operator=(const CPDIInstances &) = delete;

    // The new object's handle, 0 for an unknown kind.
    PDIHANDLE Create(unsigned int kind);
    // Ends the object and clears *handle; 0 (and *handle kept) for a null
    // pointer, a 0 handle or one that is not in the table.
    int Close(PDIHANDLE *handle);

    std::shared_ptr<CPDIObjectBase> Find(PDIHANDLE handle) const { return m_handles.Find(handle); }
    // The object as T (a family base or a registry); null for a handle of
    // another family, a stale or an unknown one.
    template <class T>
    std::shared_ptr<T> FindAs(PDIHANDLE handle) const
    {
        return std::dynamic_pointer_cast<T>(m_handles.Find(handle));
    }

    std::map<unsigned int, int> Counts() const;

private:
    Factory m_factory;
    Step m_start;
    Step m_end;
    Steps m_steps;
    mutable std::mutex m_mutex; // guards m_counts and orders create and close
    std::map<unsigned int, int> m_counts;
    CPDIHandleTable<CPDIObjectBase> m_handles;
};

