// Devport1's live, search, export and setup objects. The device work behind
// them comes later: until then each one exists, carries its registry and
// refuses what it cannot do with its failure value.
#pragma once

#include "camerahandlermanager.h"
#include "pdiobjects.h"

#include <QDebug>

// A session that has no device behind it yet: it connects and opens
// nothing, and says so in the log.
template <class Family>
class CPDIRefusingSession : public Family, public CCameraHandlerManager {
public:
    bool Connect(const QString &) override { return Refused("Connect"); }
    void Disconnect() override {}
    bool IsConnected() override { return false; }
    bool OpenStream(const QString &) override { return Refused("OpenStream"); }
    void CloseStream(const QString &) override {}
    void CloseStreamAll(const QString &) override {}
    bool IsStreamOpened(const QString &) override { return false; }

protected:
    bool Refused(const char *what)
    {
        qDebug("[Devport1] %s of object kind %d is not available yet\n", what, this->GetType());
        return false;
    }
};

class CPDILive : public CPDIRefusingSession<CPDILiveCamera> {
public:
    bool ToggleRelay(const QString &) override { return false; }
    bool GetChannelStatus(const QString &, QString *) override { return false; }
    bool ToggleManualRecording(int) override { return false; }
    const char16_t *GetStreamName(int) override { return nullptr; }

    bool EnableAudioTwoWay(int on);
    int SetMicData(const unsigned char *data, int length);
    void SetEventChannel(int on) { eventChannel = on; }
    void SetStreamType(int type);
    void SetViewLayout(bool large);
    int SetChannel(int a, int b, int c, int d);

    // State the host sets; the live manager reads it once it exists.
    bool audioTwoWay = false;
    int streamType = 0;
    bool autoStreamType = false;
    bool largeLayout = false;
    int eventChannel = 0;

protected:
    int OnPanTilt(_PDIPTZBASE *) override { return 0; }
    int OnPreset(_PDIPTZBASE *) override { return 0; }
    int OnPresetSetting(_PDIPTZBASE *) override { return 0; }
    int OnTour(_PDIPTZBASE *) override { return 0; }
    int OnAux(_PDIPTZBASE *) override { return 0; }
    int OnManualTrigger(_PDITRIGGERBASE *) override { return 0; }
};

class CPDISearch : public CPDIRefusingSession<CPDISearchCamera> {
public:
    bool GetRecordStatus(const QString &, QString *) override { return false; }
    void DoPlayback(const QString &) override {}
    int GetOverlappedInfo(const QString &, QString *) override { return 0; }
    bool SelectOverlappedSection(const QString &) override { return true; }
    int QueryEventCount(const QString &) override { return 0; }
    bool QueryEvents(const QString &, QString *) override { return false; }
    long long CalcExportDataSize(const QString &) override { return 0; }

    bool GetEventCount(const QString &xml, int *count);
    bool GetEvents(const QString &xml, QString *text);
};

class CPDIExport : public CPDIRefusingSession<CPDIExportCamera> {
public:
    bool Start(const QString &) override { return Refused("Start"); }
    void Stop() override {}
    bool IsStarted() override { return false; }
    long long CalcDataSize(const QString &) override { return 0; }
    long long CalcExportDataSize(const QString &) override { return 0; }
};

class QPDIFWUpgradeStatusCallback {
public:
    virtual ~QPDIFWUpgradeStatusCallback() = default;
    virtual void OnUpgradeProgress(int percent) = 0;
    virtual void OnUpgradeResult(int result) = 0;
};

class CPDISetup : public CPDISetupBase,
                  public CCameraHandlerManager,
                  public QPDIFWUpgradeStatusCallback {
public:
    bool Connect(const QString &xml) override;
    void Disconnect() override {}
    bool IsConnected() override { return false; }
    bool ShowSetup() override { return false; }
    bool UpgradeFirmware(const QString &path);

    // Notifications 80 (progress) and 81 (result) to the host.
    void OnUpgradeProgress(int percent) override;
    void OnUpgradeResult(int result) override;
};

// Makes the Devport1 object of a kind; null for an unknown kind.
CPDIObjectBase *CreateDevport1Object(unsigned int kind);
