// The export object (PDICreate kind 3): one time range of recorded video
// played once from the device, for the host to write into a file.
#pragma once

#include <devport1/search/searchmanager.h>
#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <QDateTime>

#include <memory>

class CPDIExport : public CPDIExportCamera, public CCameraHandlerManager, private ISearchManagerOwner
{
public:
    // startWaitMs: how long Start waits for the range player, in three looks.
    explicit CPDIExport(SearchTimings timings = SearchTimings(), int startWaitMs = 3000);
    ~CPDIExport() override;

    bool Connect(const QString &xml) override;
    void Disconnect() override;
    bool IsConnected() override;
    bool OpenStream(const QString &xml) override;
    void CloseStream(const QString &xml) override;
    void CloseStreamAll(const QString &xml) override;
    bool IsStreamOpened(const QString &xml) override;
    bool Start(const QString &xml) override;
    void Stop() override;
    bool IsStarted() override;
    // 0; the size arrives as notification 73.
    long long CalcDataSize(const QString &xml) override;
    long long CalcExportDataSize(const QString &xml) override;

    CSearchManager *Manager() const { return m_manager.get(); }

private:
    void NotifyFromSearch(_PDINOTIFYMSG *msg) override { NotifyMesasge(GetHandle(), msg); }
    void StreamFromSearch(_PDISTREAMDATA *data) override { NotifyStream(GetHandle(), data); }
    void NotifyStreamChange(int code);

    std::shared_ptr<CSearchManager> m_manager;
    QDateTime m_rangeStart;
    QDateTime m_rangeEnd;
    const int m_startWaitMs;
};
