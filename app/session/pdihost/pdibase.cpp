/*
 * Holds a device session's identity and its last stored connection values, which are copied whole
 * under a reader-writer lock.
 */
#include "pdibase.h"

CPDIBase::CPDIBase(int index, int deviceType, const QString &deviceKey)
    : m_index(index), m_deviceType(deviceType), m_deviceKey(deviceKey)
{
}

CPDIBase::~CPDIBase() = default;

bool CPDIBase::Connect(const QString &, int, int, const QString &, const QString &, int, bool)
{
    return true;
}

CPDIBase::ConnectionValues CPDIBase::GetConnectionValues() const
{
    std::shared_lock<std::shared_mutex> lock(m_connectionLock);
    // The copy is made before the lock is released, so values of two stores never mix.
    return m_connection;
}

void CPDIBase::StoreConnectionValues(const ConnectionValues &values)
{
    std::unique_lock<std::shared_mutex> lock(m_connectionLock);
    m_connection = values;
}
