// Devport6's export object: one export session of the maker's SDK per
// device. It works out the size of a time range, starts and stops the
// device's backup transfer and hands the transferred frames to the host's
// stream handlers (SDK threads).
#pragma once

#include "routedsession.h"
#include "sessionslot.h"

#include <devport6/sdk/sdkdeviceregistry.h>
#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CPDIExportInfoParam;

namespace devport6 {

class CPDIExport : public CRoutedSession<CPDIExportCamera>, public CCameraHandlerManager {
public:
    CPDIExport();
    ~CPDIExport() override;

    bool Connect(const QString &xml) override;
    void Disconnect() override;
    bool IsConnected() override;
    bool OpenStream(const QString &xml) override;
    bool OpenStreamEx(const QString &xml, std::list<int> *) override { return OpenStream(xml); }
    void CloseStream(const QString &xml) override;
    void CloseStreamAll(const QString &xml) override;
    bool IsStreamOpened(const QString &) override { return false; }
    bool Start(const QString &xml) override;
    void Stop() override;
    bool IsStarted() override { return m_started.load(); }
    long long CalcDataSize(const QString &xml) override;
    long long CalcExportDataSize(const QString &xml) override { return CalcDataSize(xml); }

    bool GetDdvrlsAddress(QString *address) override
    {
        CopyDdvrlsAddress(address);
        return true;
    }

    // The SDK's handlers: a transferred frame; the end of the transfer.
    static void OnStreamPacket(const unsigned char *payload, void *object);
    static void OnTransferDone(void *object);

    // Tests: every wait for the device is this many times shorter (10 ms
    // at least).
    void SetWaitDivisor(int divisor) { m_waitDivisor = divisor > 0 ? divisor : 1; }
    int ExportHandle() const { return m_slot.Handle(); }
    QDateTime StartTime() const { return m_startTime; }
    QDateTime EndTime() const { return m_endTime; }

private:
    std::shared_ptr<SdkDevice> Session() const { return m_slot.Find(); }
    // The session for the SDK's threads.
    std::shared_ptr<SdkDevice> Bound() const { return m_slot.Bound(); }
    int OverlapIndex(SdkDevice &session, const CPDIExportInfoParam &param) const;
    // RequestBackupSize over the stored channels; the answers, or none
    // when it was refused or timed out.
    bool AskSize(SdkDevice &session, const CPDIExportInfoParam &param, int overlap, std::vector<SdkReplyBuffer> *replies);
    void DeliverPacket(const unsigned char *payload);

    std::atomic<bool> m_started{false};
    // Start and Stop in turn: the device may report the transfer done
    // before StartBackup has returned to Start. Recursive: a host handler
    // of notify 70 may stop the export at once.
    std::recursive_mutex m_runLock;
    QDateTime m_startTime, m_endTime;
    CSdkSessionSlot m_slot;
    std::vector<int> m_exportChannels;
    quint64 m_exportSize = 0;
    int m_waitDivisor = 1;
};

} // namespace devport6
