#include "pdiinstances.h"

#include <common/lockedcopy.h>

CPDIInstances::CPDIInstances(Factory factory, Step start, Step end, Steps steps)
    : m_factory(factory), m_start(start), m_end(end), m_steps(steps)
{
}

PDIHANDLE CPDIInstances::Create(unsigned int kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool aroundAll = m_steps == Steps::AroundAll;
    if (!aroundAll && kind == PDI_TYPE_LIVE && m_start)
        m_start();
    std::shared_ptr<CPDIObjectBase> object(m_factory ? m_factory(kind) : nullptr);
    if (!object)
        return 0;
    const PDIHANDLE handle = m_handles.Add(object);
    if (!handle)
        return 0;
    // The first object of any kind starts the services, before it is
    // counted and initialised; an unknown kind started nothing.
    if (aroundAll && m_counts.empty() && m_start)
        m_start();
    object->SetHandle(handle);
    ++m_counts[kind];
    object->Initialize();
    return handle;
}

int CPDIInstances::Close(PDIHANDLE *handle)
{
    if (!handle || *handle == 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::shared_ptr<CPDIObjectBase> object = m_handles.Remove(*handle);
    if (!object)
        return 0;
    auto it = m_counts.find(static_cast<unsigned int>(object->GetType()));
    if (it != m_counts.end() && --it->second <= 0)
        m_counts.erase(it);
    const bool last = m_counts.empty();
    if (m_steps == Steps::AroundLive) {
        if (last && m_end)
            m_end();
        object->Uninitialize();
    } else {
        // The object closes its sessions and detaches from them first:
        // work they queued must not run against it once the end step ran.
        object->Uninitialize();
        if (last && m_end)
            m_end();
    }
    // A call still running on another thread holds its own reference; the
    // object goes when that call returns.
    object.reset();
    *handle = 0;
    return 1;
}

std::map<unsigned int, int> CPDIInstances::Counts() const
{
    return PDICOMMON::LockedCopy(m_mutex, m_counts);
}
