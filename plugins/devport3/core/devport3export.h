// Devport3's export object: clip downloads from one PWT DVR over an export
// session of its own. The open channels live in the session (it filters the
// frames by them); this object turns the host's requests into session calls
// and the session's frame records into the host's stream records.
#pragma once

#include "attachedobject.h"

#include <devport3/pwt/pwtexportuithread.h>
#include <devport3/pwt/pwtowner.h>
#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <QDateTime>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

namespace devport3 {

struct _PWTFRAMEDATA;

class CPDIExport : public CAttachedObject<CPDIExportCamera>, public CCameraHandlerManager, public IPwtExportOwner {
public:
    CPDIExport();
    ~CPDIExport() override;

    // True when the DVR accepted the login within the session's wait.
    bool Connect(const QString &xml) override;
    void Disconnect() override;
    bool IsConnected() override;
    bool OpenStream(const QString &xml) override;
    void CloseStream(const QString &xml) override;
    void CloseStreamAll(const QString &xml) override;
    bool IsStreamOpened(const QString &xml) override;
    bool Start(const QString &xml) override;
    void Stop() override;
    bool IsStarted() override { return m_started.load(); }
    // The size in bytes the DVR reports for the range, 0 without an answer.
    long long CalcDataSize(const QString &xml) override;
    long long CalcExportDataSize(const QString &xml) override;

    bool IsEnableP2P() override { return m_p2pEnabled; }
    void SetP2PInfo(int value, const QString &a, const QString &b, const QString &c) override;

    // The session owner's side.
    void NotifyMessage(_PDINOTIFYMSG *msg) override;
    void StopExport() override { Stop(); }
    unsigned char *OverlapBlock() override { return m_overlap; }

    // Hands one frame of an open channel to the stream handlers; on the
    // session's I/O thread.
    void OnIdisFrameLoaded(const _PWTFRAMEDATA &frame);
    static void OnFrame(_PWTFRAMEDATA *frame, void *owner);

    CPwtExportUIThread &UIThread() { return *m_ui; }
    uint32_t GetOpenChannels() const { return m_session->GetDeliveryMask(); }
    QString GetP2PText(int which) const { return which >= 0 && which < 3 ? m_p2pText[which] : QString(); }

private:
    void Withdraw() override;

    std::unique_ptr<CPwtExportUIThread> m_ui;
    std::shared_ptr<CPwtExportCmdManager> m_session;
    std::atomic<bool> m_started{false};
    QDateTime m_startTime;
    QDateTime m_endTime;
    unsigned char m_overlap[kOverlapBlockSize] = {};
    bool m_p2pEnabled = false;
    QString m_p2pText[3];
    // Written by video frames, read by the audio frames of the same session.
    std::atomic<bool> m_dst{false};
    // Orders a start's code 70 before the stop's 71, whichever thread stops
    // (the DVR ends a short range on an I/O thread); a handler may stop from
    // inside code 70.
    std::recursive_mutex m_runMutex;
};

} // namespace devport3
