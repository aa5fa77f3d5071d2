// The session object tree behind the plug-in's handles. Every export finds
// its object in the handle table and calls one virtual operation of the
// family base; the concrete objects of a plug-in fill the operations in.
#pragma once

#include <pdi/pdirecords.h>

#include <QByteArray>
#include <QString>

#include <list>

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
};

class CPDILiveBase : public CPDISessionBase<PDI_TYPE_LIVE> {};

class CPDILiveCamera : public CPDILiveBase {
public:
    // Dispatches by the record's kind to the handler of that kind; the
    // result also goes into the record.
    virtual int DoPTZAction(_PDIPTZBASE *ptz);
    virtual void DoPTZActions(_PDIPTZLIST *list);
    virtual int SetPTZAction(_PDIPTZBASE *ptz);
    virtual bool ToggleRelay(const QString &xml) = 0;
    // The reply's length in characters, 0 when there is none.
    virtual int GetChannelStatus(const QString &request, QString *reply) = 0;
    virtual bool ToggleManualRecording(int on) = 0;
    virtual const char16_t *GetStreamName(int channel) = 0;
    virtual bool DoManualTrigger(_PDITRIGGERBASE *trigger);

protected:
    virtual int OnPanTilt(_PDIPTZBASE *ptz) = 0;
    virtual int OnPreset(_PDIPTZBASE *ptz) = 0;
    virtual int OnPresetSetting(_PDIPTZBASE *ptz) = 0;
    virtual int OnTour(_PDIPTZBASE *ptz) = 0;
    virtual int OnAux(_PDIPTZBASE *ptz) = 0;
    virtual int OnManualTrigger(_PDITRIGGERBASE *trigger) = 0;

public:
    // Operations that not every device family has; a live object that
    // lacks one refuses it with false, 0 or nothing.
    virtual bool EnableAudioTwoWay(int on) { return false; }
    virtual int SetMicData(const unsigned char *data, int length) { return 0; }
    virtual void SetEventChannel(int on) {}
    // True when the object took the type.
    virtual bool SetStreamType(int type) { return false; }
    virtual void SetViewLayout(bool large) {}
    virtual void Pause(const std::list<int> &channels) {}
    virtual void Resume(const std::list<int> &channels) {}
    virtual int SetChannel(int channel, int active, int large, int fourth) { return 0; }
};

class CPDISearchBase : public CPDISessionBase<PDI_TYPE_SEARCH> {};

class CPDISearchCamera : public CPDISearchBase {
public:
    virtual bool GetRecordStatus(const QString &request, QString *reply) = 0;
    virtual void DoPlayback(const QString &xml) = 0;
    virtual int GetOverlappedInfo(const QString &request, QString *reply) = 0;
    virtual bool SelectOverlappedSection(const QString &xml) = 0;
    virtual int QueryEventCount(const QString &xml) = 0;
    virtual bool QueryEvents(const QString &xml, QString *out) = 0;
    virtual long long CalcExportDataSize(const QString &xml) = 0;
    // The event search of a device family that has one; false otherwise.
    virtual bool GetEventCount(const QString &xml, int *count) { return false; }
    virtual bool GetEvents(const QString &xml, QString *text) { return false; }
};

class CPDIExportBase : public CPDISessionBase<PDI_TYPE_EXPORT> {};

class CPDIExportCamera : public CPDIExportBase {
public:
    virtual bool Start(const QString &xml) = 0;
    virtual void Stop() = 0;
    virtual bool IsStarted() = 0;
    virtual long long CalcDataSize(const QString &xml) = 0;
    virtual long long CalcExportDataSize(const QString &xml) = 0;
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
};
