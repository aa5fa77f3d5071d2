/*
 * Ties one plug-in object to the library it comes from. The object is closed before the library is
 * unloaded, because PDIClose is resolved from that library. A zero handle means no object, so a
 * repeated close does nothing.
 */
#include "pdiadapterbase.h"

#include <QtDebug>
#include <session/pdihost/pdihostlog.h>

CPDIAdapterBase::~CPDIAdapterBase()
{
    // In a destructor the call stays at this class, so an adapter's own override of Close does not
    // run here.
    Close();
    CLibWrapBase::Unload();
    m_handle = 0;
}

bool CPDIAdapterBase::LoadAndCreate(const QString &path)
{
    if (!CLibWrapBase::Load(path))
        return false;
    if (!Create()) {
        CloseAndUnload();
        return false;
    }
    return true;
}

void CPDIAdapterBase::CloseAndUnload()
{
    Close();
    CLibWrapBase::Unload();
    // A plug-in without PDIClose keeps its object, but the id means
    // nothing once the library is gone.
    m_handle = 0;
}

bool CPDIAdapterBase::Create()
{
    if (m_handle != 0)
        return true;
    auto create = Export<PDIX_PDICreate>();
    if (!create)
        return false;
    // A zero answer counts as failure, and LoadAndCreate then unloads the library.
    m_handle = create(GetType());
    return m_handle != 0;
}

void CPDIAdapterBase::Close()
{
    if (m_handle == 0)
        return;
    if (auto close = Export<PDIX_PDIClose>()) {
        close(&m_handle);
        m_handle = 0;
    }
}

void CPDIAdapterBase::FreeString(char **str)
{
    if (m_handle == 0 || !str)
        return;
    if (auto freeStr = Export<PDIX_PDIFreeStrMemory>()) {
        freeStr(str);
        return;
    }
    delete[] *str;
    *str = nullptr;
}

qint64 CPDIAdapterBase::Seconds32(const QDateTime &time)
{
    // The cast keeps the low 32 bits: 4294967296 seconds becomes 0.
    return time.isValid() ? qint64(quint32(time.toSecsSinceEpoch())) : qint64(0xFFFFFFFFu);
}

void CPDIAdapterBase::LogException(const char *operation) const
{
    qCWarning(lcPdiHost, "[%s::%s] ERROR - Unexpected Exception\n", GetLogName(), operation);
}
