// Devport6's session objects: the live object over the maker's SDK, the
// setup object whose operations refuse, the search and export objects
// (they refuse until they are built), and the framework's decoder and
// encoder.
#pragma once

#include "devport6live.h"

#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/fwupgradestatus.h>
#include <pdiplugin/pdiobjects.h>

#include <QString>

class CPDISetup : public CPDISetupBase, public CCameraHandlerManager, public QPDIFWUpgradeStatusCallback {
public:
    bool Connect(const QString &) override { return false; }
    void Disconnect() override {}
    bool IsConnected() override { return false; }
    bool ShowSetup() override { return false; }
    bool UpgradeFirmware(const QString &) override { return false; }
    bool OpenSetup(const QString &) override { return false; }
    bool Connect2(const QString &, int, const QString &, const QString &) override { return false; }
    bool UpgradeFirmwareNoFile() override { return false; }
    // Nothing here drives an upgrade; the operations only report.
    void OnUpgradeProgress(int percent) override { NotifyCode(GetHandle(), 80, percent, 0); }
    void OnUpgradeResult(int result) override { NotifyCode(GetHandle(), 81, result, 0); }
};

class CPDISearch : public CPDISearchCamera, public CCameraHandlerManager {
public:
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
    bool GetPosEventCount(const QString &, int *) override { return false; }
    bool GetPosEvents(const QString &, QString *) override { return false; }
    bool GetThumbnail(int, const QDateTime &, int, int, int) override { return false; }
};

class CPDIExport : public CPDIExportCamera, public CCameraHandlerManager {
public:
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
};

// The object of a kind 0 to 5 (the device registry, and with it the SDK,
// is obtained first); null for any other.
CPDIObjectBase *CreateDevport6Object(unsigned int kind);
