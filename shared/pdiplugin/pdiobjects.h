// The session object tree behind the plug-in's handles. Every export finds
// its object in the handle table and calls one virtual operation of the
// family base; the concrete objects of a plug-in fill the operations in.
#pragma once

#include "camerahandlermanager.h"

#include <common/serialization.h>
#include <pdi/pdirecords.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <list>
#include <string>

// Base of every plug-in object. The object knows the handle the table gave
// it, and passes it to the host's handlers.
class CPDIObjectBase {
public:
    virtual ~CPDIObjectBase() = default;
    virtual int GetType() = 0;
    virtual void Initialize() {}
    virtual void Uninitialize() {}

    PDIHANDLE GetHandle() const { return m_handle; }
    void SetHandle(PDIHANDLE handle) { m_handle = handle; }

private:
    PDIHANDLE m_handle = 0;
};

// The seven session operations that the live, search and export families
// share, in slot order after the object base.
template <int Kind>
class CPDISessionBase : public CPDIObjectBase {
public:
    int GetType() override { return Kind; }
    virtual bool Connect(const QString &xml) = 0;
    virtual void Disconnect() = 0;
    virtual bool IsConnected() = 0;
    virtual bool OpenStream(const QString &xml) = 0;
    virtual void CloseStream(const QString &xml) = 0;
    virtual void CloseStreamAll(const QString &xml) = 0;
    virtual bool IsStreamOpened(const QString &xml) = 0;

protected:
    // The host's document of an operation that needs the device: read only
    // while the session is connected; false before that or when it does not
    // read.
    template <class Param>
    bool ReadWhenConnected(const QString &xml, Param &param)
    {
        return IsConnected() && CXmlSerializer::FromText(xml, param);
    }
};

class CPDILiveBase : public CPDISessionBase<PDI_TYPE_LIVE> {};

// The seven session operations of an object whose device has no such
// session: each answers at once with its refusal.
template <class Family>
class CPDIRefusingSession : public Family {
public:
    bool Connect(const QString &) override { return false; }
    void Disconnect() override {}
    bool IsConnected() override { return false; }
    bool OpenStream(const QString &) override { return false; }
    void CloseStream(const QString &) override {}
    void CloseStreamAll(const QString &) override {}
    bool IsStreamOpened(const QString &) override { return false; }
};

class CPDILiveCamera : public CPDILiveBase {
public:
    // Dispatches by the record's kind to the handler of that kind; the
    // result also goes into the record.
    virtual int DoPTZAction(_PDIPTZBASE *ptz);
    virtual void DoPTZActions(_PDIPTZLIST *list);
    virtual int SetPTZAction(_PDIPTZBASE *ptz);
    // The reply's length in characters, 0 when there is none.
    virtual int GetChannelStatus(const QString &request, QString *reply) = 0;
    virtual bool DoManualTrigger(_PDITRIGGERBASE *trigger);

protected:
    // GetStreamName's answer lives in a buffer of the calling thread (two
    // host threads never share one): the last name put there, or name cut
    // to 259 characters.
    static const char16_t *StreamNameText();
    static const char16_t *StreamNameText(const QString &name);

    // The PTZ kinds and the trigger: a device that moves nothing or has no
    // trigger answers 0.
    virtual int OnPanTilt(_PDIPTZBASE *ptz) { return 0; }
    virtual int OnPreset(_PDIPTZBASE *ptz) { return 0; }
    virtual int OnPresetSetting(_PDIPTZBASE *ptz) { return 0; }
    virtual int OnTour(_PDIPTZBASE *ptz) { return 0; }
    virtual int OnAux(_PDIPTZBASE *ptz) { return 0; }
    virtual int OnManualTrigger(_PDITRIGGERBASE *trigger) { return 0; }

public:
    // Operations that not every device family has; a live object that
    // lacks one refuses it with false, 0 or nothing.
    virtual bool ToggleRelay(const QString &xml) { return false; }
    virtual bool ToggleManualRecording(int on) { return false; }
    // Without names: no text at all.
    virtual const char16_t *GetStreamName(int channel) { return nullptr; }
    virtual bool EnableAudioTwoWay(int on) { return false; }
    virtual int SetMicData(const unsigned char *data, int length) { return 0; }
    virtual void SetEventChannel(int on) {}
    // True when the object took the type.
    virtual bool SetStreamType(int type) { return false; }
    virtual void SetViewLayout(bool large) {}
    virtual void Pause(const std::list<int> &channels) {}
    virtual void Resume(const std::list<int> &channels) {}
    virtual int SetChannel(int channel, int active, int large, int fourth) { return 0; }
    virtual void RemoveChannel(int channel) {}
    virtual void RemoveAllChannel() {}
    // The configuration of one camera: a result other than 0 when the
    // device answered (flag and text written), 0 otherwise.
    virtual int GetCameraConfig(int channel, bool *flag, QString *text) { return 0; }
    virtual int GetEventLogCount(int filter2, int filter, const QDateTime &from, const QDateTime &to, int count)
    {
        return 0;
    }
    virtual bool GetEventLog(int filter2, int filter, int firstIndex, const QDateTime &from, const QDateTime &to,
                             int count, QString *text)
    {
        return false;
    }
    virtual int GetSystemLogCount(int filter, const QDateTime &from, const QDateTime &to, int count) { return 0; }
    virtual bool GetSystemLog(int filter, int firstIndex, const QDateTime &from, const QDateTime &to, int count,
                              QString *text)
    {
        return false;
    }
    virtual int RequestVCAMeta(int channel, int on) { return 0; }
    virtual int GetVCADayInfo() { return 0; }
    virtual int GetVCAMonInfo() { return 0; }
    // The DVR location service and the relay service.
    virtual bool IsSupportDdvrls() { return false; }
    virtual void SetSupportDdvrls(bool on, const QString &server, const QString &id, const QString &password) {}
    virtual void GetDdvrlsAddress(QString *address) {}
    virtual bool IsEnableP2P() { return false; }
    virtual void SetP2PInfo(int value, const QString &a, const QString &b, const QString &c) {}
    // Hardware-decoder boxes only.
    virtual bool SetDivisionControl(int a, int b, int c, int d, int e, int f, void *p) { return false; }
    virtual bool SetChannelConfig(int a, void *p, int b, int c, int d) { return false; }
    virtual bool GetPath(std::string *out, void *p) { return false; }
    virtual bool GetSatelliteState(void *p) { return false; }
    virtual bool GetAlarmCount(void *p, void *q) { return false; }
};

class CPDISearchBase : public CPDISessionBase<PDI_TYPE_SEARCH> {};

class CPDISearchCamera : public CPDISearchBase {
public:
    virtual bool GetRecordStatus(const QString &request, QString *reply) = 0;
    virtual void DoPlayback(const QString &xml) = 0;
    // A family without overlapped recordings has none to tell or select.
    virtual int GetOverlappedInfo(const QString &request, QString *reply) { return 0; }
    virtual bool SelectOverlappedSection(const QString &xml) { return false; }
    // The event query of this interface: no family answers it.
    virtual int QueryEventCount(const QString &xml) { return 0; }
    virtual bool QueryEvents(const QString &xml, QString *out) { return false; }
    virtual long long CalcExportDataSize(const QString &xml) = 0;
    // The event search of a device family that has one; false otherwise.
    virtual bool GetEventCount(const QString &xml, int *count) { return false; }
    virtual bool GetEvents(const QString &xml, QString *text) { return false; }
    // Families without these answer as if there were nothing to find.
    virtual bool GetPosEventCount(const QString &xml, int *count) { return true; }
    virtual bool GetPosEvents(const QString &xml, QString *text) { return true; }
    virtual bool GetThumbnail(int channel, const QDateTime &time, int a, int b, int c) { return true; }
    virtual bool GetVAEventCount(const QString &xml, int *count) { return false; }
    virtual bool GetVAEvents(const QString &xml, QString *text) { return false; }
    virtual bool OpenStreamEx(const QString &xml, std::list<int> *channels) { return false; }
    virtual bool SetViewLayout(int layout) { return false; }
    virtual bool SetStreamType(int type) { return false; }
    virtual bool IsSupportDdvrls() { return false; }
    virtual void SetSupportDdvrls(bool on, const QString &server, const QString &id, const QString &password) {}
    virtual bool GetDdvrlsAddress(QString *address) { return false; }
    virtual bool IsEnableP2P() { return false; }
    virtual void SetP2PInfo(int value, const QString &a, const QString &b, const QString &c) {}
    virtual void SetChannelChange(const std::list<int> &channels) {}
    virtual int SetChannelEnable(int channel) { return 0; }
    virtual int SetChannelDisable(int channel) { return 0; }
    virtual void SetADUPLoginInfo(const QString &user, const QString &password) {}
};

class CPDIExportBase : public CPDISessionBase<PDI_TYPE_EXPORT> {};

class CPDIExportCamera : public CPDIExportBase {
public:
    virtual bool Start(const QString &xml) = 0;
    virtual void Stop() = 0;
    // An export that keeps no started state, or cannot tell its size,
    // answers false and 0.
    virtual bool IsStarted() { return false; }
    virtual long long CalcDataSize(const QString &xml) { return 0; }
    virtual long long CalcExportDataSize(const QString &xml) { return 0; }
    virtual bool OpenStreamEx(const QString &xml, std::list<int> *channels) { return false; }
    virtual bool IsSupportDdvrls() { return false; }
    virtual void SetSupportDdvrls(bool on, const QString &server, const QString &id, const QString &password) {}
    virtual bool GetDdvrlsAddress(QString *address) { return false; }
    virtual bool IsEnableP2P() { return false; }
    virtual void SetP2PInfo(int value, const QString &a, const QString &b, const QString &c) {}
};

class CPDISetupBase : public CPDIObjectBase {
public:
    int GetType() override { return PDI_TYPE_SETUP; }
    virtual bool Connect(const QString &xml) = 0;
    virtual void Disconnect() = 0;
    virtual bool IsConnected() = 0;
    virtual bool ShowSetup() = 0;
    // Uploads the firmware file at path; false for a family without an upload.
    virtual bool UpgradeFirmware(const QString &path) { return false; }
    // A family without a setup window of its own, or without these steps,
    // reports them done.
    virtual bool OpenSetup(const QString &xml) { return true; }
    virtual bool Connect2(const QString &address, int port, const QString &user, const QString &password)
    {
        return true;
    }
    // The upload without a file (an export that takes none).
    virtual bool UpgradeFirmwareNoFile() { return true; }
};

// The setup object of a family that is set up elsewhere: every operation
// answers at once with its refusal.
class CPDIRefusingSetup : public CPDISetupBase, public CCameraHandlerManager {
public:
    bool Connect(const QString &) override { return false; }
    void Disconnect() override {}
    bool IsConnected() override { return false; }
    bool ShowSetup() override { return false; }
    bool UpgradeFirmware(const QString &) override { return false; }
    bool OpenSetup(const QString &) override { return false; }
    bool Connect2(const QString &, int, const QString &, const QString &) override { return false; }
    bool UpgradeFirmwareNoFile() override { return false; }
};
