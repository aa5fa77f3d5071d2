// The host's handle on a plug-in's live family (PDICreate type 0):
// connection, live streams, handlers, PTZ, relays, triggers, two-way audio,
// channel status and the family-specific pass-through calls.
#pragma once

#include "pdiadapterbase.h"

#include <pdi/pdiparams.h>

#include <QList>
#include <list>
#include <string>

class CPDILiveAdapter : public CPDIStreamAdapter<PDIX_PDILIVE_RegisterHandler, CPDILiveStreamParam>
{
public:
    unsigned int GetType() const override { return PDI_TYPE_LIVE; }

    bool Connect(const QString &address, int port, int webport, const QString &user,
                 const QString &password, const QString &modelParam, int oemCode, bool isAsync,
                 int asyncWaitTime, const QString &ptzType);

    // Empty URLs send the defaults; the port sent is always 554.
    bool OpenStream(int streamDataType, int channel, const QString &url1 = QString(),
                    const QString &url2 = QString(), const QString &protocol = QStringLiteral("TCP"));

    // Fills items from the plug-in's reply; requestedChannels may be null.
    bool GetChannelStatus(int channelType, int maxChannel, const QList<int> *requestedChannels,
                          int statusType, QList<CPDIChannelStatus> &items);
    bool GetChannelStatus(int channelType, int maxChannel, int statusType,
                          QList<CPDIChannelStatus> &items);

    // The PTZ calls answer the plug-in's result: false when it refused,
    // threw or lacks the export.
    bool ControlPanTilt(int direction, int panSpeed, int tiltSpeed, int action1, int action2,
                        int action3, int channel = -1);
    bool MovePreset(int presetIndex, int channel = -1);
    bool SetPreset(int presetIndex, int channel = -1);
    bool ToggleTour(int action, int tourNumber, bool on, int channel = -1);
    bool ToggleAux(int auxNumber, bool on, int channel = -1);
    bool ToogleWiper(bool on, int channel = -1);
    bool ToggleLight(bool on, int channel = -1);
    void ToggleRelay(int relay, bool on, int channel = -1);

    bool DoManualTrigger(int triggerNumber, int value2);
    bool EnableAudioTwoWay(bool on);
    bool SetMicData(const unsigned char *data, int length);
    // Large layout unless 1 to 4 views.
    bool SetViewLayout(int viewCount);
    bool SetStreamType(int type);
    bool SetEventChannel(int value);
    // Owned by the plug-in: copy at once, never free.
    const char16_t *GetStreamName(int channel);
    bool SetChannel(int channel, int active, int large, int fourth);
    void RemoveChannel(int channel);
    void RemoveAllChannel();
    void Pause(std::list<int> channels);
    void Resume(std::list<int> channels);
    // The camera's configuration flag and text; 0 (outputs untouched)
    // without an answer.
    int GetCameraConfig(int channel, bool *flag, QString *text);
    int RequestVCAMeta(int a, int b);
    // A decoder's: list is a const std::vector<int>*.
    bool SetDivisionControl(int kind, int output, int a, int b, int c, int d, void *list);
    // records: a std::vector<DECODER_CHANNEL_CONFIG>*.
    bool SetChannelConfig(int a, void *records, int output, int c, int d);
    // entries: a DEC_FILE_ENTRIES* the listing of command goes into.
    bool GetPath(std::string *command, void *entries);
    // state: a DECODER_STATE*.
    bool GetSatelliteState(void *state);
    // inputs, outputs: the counts of alarm inputs and outputs (int*).
    bool GetAlarmCount(void *inputs, void *outputs);

protected:
    const char *GetLogName() const override { return "CPDILiveAdapter"; }

private:
    bool DoPTZ(const char *operation, _PDIPTZBASE *record);
    // action: 0 auxiliary output, 1 wiper, 2 light.
    bool DoAux(const char *operation, int action, int auxNumber, bool on, int channel);
};
