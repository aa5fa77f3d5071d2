// Devport5's search, export and setup objects and its object factory. The
// search and export objects refuse their operations until their sessions
// are built; the setup object refuses every setup call.
#pragma once

#include "devport5live.h"
#include "gdkcontext.h"

#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <memory>

class CPDISearch : public CPDISearchCamera,
                   public CCameraHandlerManager,
                   public lfg2_listener,
                   public lfg2_g2_listener {
public:
    CPDISearch();

    bool Connect(const QString &) override { return false; }
    void Disconnect() override {}
    bool IsConnected() override { return false; }
    bool OpenStream(const QString &) override { return false; }
    void CloseStream(const QString &) override {}
    void CloseStreamAll(const QString &) override {}
    bool IsStreamOpened(const QString &) override { return false; }
    bool GetRecordStatus(const QString &, QString *) override { return false; }
    void DoPlayback(const QString &) override {}
    int GetOverlappedInfo(const QString &, QString *) override { return 0; }
    bool SelectOverlappedSection(const QString &) override { return false; }
    int QueryEventCount(const QString &) override { return 0; }
    bool QueryEvents(const QString &, QString *) override { return false; }
    long long CalcExportDataSize(const QString &) override { return 0; }

    // Both listener families share these two.
    void OnConnected() override {}
    void OnDisconnected() override {}
    void OnRecordRange(const g2_time &, const g2_time &) override {}
    void OnMinuteRecords(std::list<g2_time_range> &) override {}
    void OnHourRecords(std::list<g2_time_range> &) override {}
    void OnDayRecords(std::list<g2_time> &) override {}
    void OnPlaybackFrame(const g2_frame &) override {}
    void OnCommandNotice(int) override {}

private:
    std::shared_ptr<GDKHandleContext> m_context;
};

class CPDIExport : public CPDIExportCamera,
                   public CCameraHandlerManager,
                   public lfg2_listener,
                   public lfg2_g2_listener {
public:
    CPDIExport();

    bool Connect(const QString &) override { return false; }
    void Disconnect() override {}
    bool IsConnected() override { return false; }
    bool OpenStream(const QString &) override { return false; }
    void CloseStream(const QString &) override {}
    void CloseStreamAll(const QString &) override {}
    bool IsStreamOpened(const QString &) override { return false; }
    bool Start(const QString &) override { return false; }
    void Stop() override {}
    bool IsStarted() override { return false; }
    long long CalcDataSize(const QString &) override { return 0; }
    long long CalcExportDataSize(const QString &) override { return 0; }

    void OnConnected() override {}
    void OnDisconnected() override {}
    void OnRecordRange(const g2_time &, const g2_time &) override {}
    void OnMinuteRecords(std::list<g2_time_range> &) override {}
    void OnHourRecords(std::list<g2_time_range> &) override {}
    void OnDayRecords(std::list<g2_time> &) override {}
    void OnPlaybackFrame(const g2_frame &) override {}
    void OnCommandNotice(int) override {}

private:
    std::shared_ptr<GDKHandleContext> m_context;
};

class CPDISetup : public CPDISetupBase, public CCameraHandlerManager {
public:
    bool Connect(const QString &) override { return false; }
    void Disconnect() override {}
    bool IsConnected() override { return false; }
    bool ShowSetup() override { return false; }
    bool OpenSetup(const QString &) override { return false; }
    bool Connect2(const QString &, int, const QString &, const QString &) override { return false; }
    bool UpgradeFirmware(const QString &) override { return false; }
    bool UpgradeFirmwareNoFile() override { return false; }
};

CPDIObjectBase *CreateDevport5Object(unsigned int kind);
