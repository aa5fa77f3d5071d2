// Devport4's live object: one ONVIF camera, watched over RTSP. It holds
// the camera's live streams; until it is told how to reach the camera it
// refuses what needs one. The camera moves nothing on PTZ or triggers.
#pragma once

#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <QString>

class CPDILive : public CPDILiveCamera, public CCameraHandlerManager {
public:
    CPDILive() = default;
    ~CPDILive() override = default;
    CPDILive(const CPDILive &) = delete;
    CPDILive &operator=(const CPDILive &) = delete;

    bool Connect(const QString &xml) override;
    void Disconnect() override;
    bool IsConnected() override;
    bool OpenStream(const QString &xml) override;
    void CloseStream(const QString &xml) override;
    void CloseStreamAll(const QString &xml) override;
    bool IsStreamOpened(const QString &xml) override;

    bool ToggleRelay(const QString &) override { return false; }
    int GetChannelStatus(const QString &request, QString *reply) override;
    bool ToggleManualRecording(int) override { return false; }
    const char16_t *GetStreamName(int) override { return nullptr; }

protected:
    int OnPanTilt(_PDIPTZBASE *) override { return 0; }
    int OnPreset(_PDIPTZBASE *) override { return 0; }
    int OnPresetSetting(_PDIPTZBASE *) override { return 0; }
    int OnTour(_PDIPTZBASE *) override { return 0; }
    int OnAux(_PDIPTZBASE *) override { return 0; }
    int OnManualTrigger(_PDITRIGGERBASE *) override { return 0; }
};
