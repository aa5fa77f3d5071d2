// The facade through which the export object drives its export session:
// the calls that need the recorder's answer send the request and wait on
// the calling thread (its Qt events keep moving) for up to 5 s. It starts no
// thread of its own.
#pragma once

#include "pwtexportcmdmanager.h"

#include <QString>

#include <memory>

namespace devport3 {

class CPwtExportUIThread {
public:
    static constexpr int kWaitSeconds = 5;

    CPwtExportUIThread();
    // Closes the session without a notification; the session lives on until
    // its pending handlers have run.
    virtual ~CPwtExportUIThread();
    CPwtExportUIThread(const CPwtExportUIThread &) = delete;
    CPwtExportUIThread &operator=(const CPwtExportUIThread &) = delete;

    std::shared_ptr<CPwtExportCmdManager> GetCmdManager() const { return m_session; }

    // True when the login was accepted within the wait, or the session was
    // logged in or connecting already.
    bool Connect(const QString &address, int port, const QString &user, const QString &password, int oemCode,
                 bool stream1);
    bool Disconnect();
    // True when the overlap reply came within the wait; false at once when
    // not logged in.
    bool QueryOverlap(const pwt::DateTime &start);
    // 1 when the size reply came within the wait (its parts are then the
    // session's), else 0; 0 at once when not logged in.
    qint64 CalcDataSize(const pwt::DateTime &start, const pwt::DateTime &end, bool useStartDst, bool useEndDst,
                        uint32_t mask, uint32_t overlapId);
    // Selects the channels the recorder sends; true.
    bool CloseStream(uint32_t mask);
    // Starts the transfer without waiting; true.
    bool Start(const pwt::DateTime &start, const pwt::DateTime &end, bool useStartDst, bool useEndDst, uint32_t mask,
               uint32_t overlapId);
    bool Stop();

    uint32_t GetLastMask() const { return m_mask; }
    uint32_t GetLastOverlapId() const { return m_overlapId; }

private:
    std::shared_ptr<CPwtExportCmdManager> m_session;
    uint32_t m_mask = 0;
    uint32_t m_overlapId = 0;
};

} // namespace devport3
