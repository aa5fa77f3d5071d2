// The commands the decoder tab sends to a hardware decoder through its
// session: the screen division, the audio and alarm outputs, a file from
// the decoder's storage and camera sources for its channels; and the
// layout menus that offer the divisions.
#pragma once

#include "decoderrecords.h"

#include <devices/deviceinfo.h>

#include <QList>
#include <QString>
#include <QVector>

#include <array>
#include <functional>
#include <vector>

class CPDIManage;
class QGlobalConfig;
class QMenu;
class QObject;

namespace ORVALITEV2 {

constexpr int kDecoderDeviceType = 22;
constexpr int kMonitorDeviceType = 23;

// Kinds of SetDivisionControl.
enum DecoderDivisionKind : int {
    kDecoderDivision = 1,
    kDecoderAudioOutput = 8,
    kDecoderAlarmOutput = 16,
};

// The eight division sizes of the layout menus, 1x1 to 8x8.
constexpr int kDecoderLayoutSizes = 8;

// One entry of a layout-size menu.
struct DecoderLayoutAction {
    QString label;
    int startChannel = 0;
};

// The layout-size menus for a decoder of channelCount channels, 1x1 first;
// only the sizes offered are present (none for a count of 0 or less).
QVector<QVector<DecoderLayoutAction>> decoderLayoutTable(int channelCount);

// Fills layoutSetting with the offered sizeMenus (cleared first) for a
// decoder of channelCount channels; each action carries its start channel
// as data and triggers the slot of its size on receiver.
void buildDecoderLayoutMenus(QMenu *layoutSetting, const std::array<QMenu *, kDecoderLayoutSizes> &sizeMenus,
                             int channelCount, QObject *receiver,
                             const std::array<const char *, kDecoderLayoutSizes> &slotNames);

// The windows' channels of a division of `windows` windows from start;
// a channel past the decoder's last becomes 0.
std::vector<int> decoderDivisionList(int windows, int start, int channelCount);

// Each reads or sends through the decoder's session and returns the
// session's answer; the decoder tab ignores it.
bool readDecoderState(CPDIManage &session, DECODER_STATE *state);
bool sendDecoderDivision(CPDIManage &session, int windows, int start, int channelCount);
// Switches the audio to channel, or off when channel already plays.
bool sendDecoderAudioOutput(CPDIManage &session, int channel, int channelCount);
// Switches the alarm output on at output, or off when it is on.
bool sendDecoderAlarmOutput(CPDIManage &session, int output, int channelCount);
// Plays a file of the decoder's storage on channel.
bool sendDecoderLoadFile(CPDIManage &session, int channel, const QString &path, int channelCount);

// The source kind of a recorder's channel by the recorder's type.
int decoderSourceKindOfParent(int parentType);

// Finds a record by its key (the configuration's device lookup).
using DecoderRecordLookup = std::function<TySpDeviceInfo(const QString &key)>;

// One record per source, to channels from startChannel on, wrapping past
// the last channel to 0. The records hold the sources' passwords: hand
// them to sendDecoderChannelConfig, which wipes them.
std::vector<DECODER_CHANNEL_CONFIG> decoderAssignmentRecords(const QList<TySpDeviceInfo> &sources, int startChannel,
                                                            int channelCount, const DecoderRecordLookup &lookup);
// Sends the records and wipes them afterwards, whatever the answer.
bool sendDecoderChannelConfig(CPDIManage &session, std::vector<DECODER_CHANNEL_CONFIG> &records, int output);

// The session of a decoder or monitor record (they share their decoder's);
// null for a record of any other type or without a session.
CPDIManage *decoderSessionOf(const TySpDeviceInfo &record);

// How the tab asks before a channel assignment.
struct DecoderAssignPrompts {
    // "Yes" to the question whether to assign.
    std::function<bool()> confirm;
    // Runs the assignment dialog for the dropped devices: true when it was
    // accepted, with the sources and the start channel it gives.
    std::function<bool(int channelCount, const QList<TySpDeviceInfo> &dropped, QList<TySpDeviceInfo> *sources,
                       int *startChannel)>
        choose;
};

// Assigns dropped cameras to the channels of the decoder behind the view's
// record, once the user agreed; false when nothing was sent.
bool assignDecoderChannels(QGlobalConfig *hub, const TySpDeviceInfo &viewRecord, const QList<TySpDeviceInfo> &dropped,
                           const DecoderAssignPrompts &prompts);
// Plays a file on channel of the view record's decoder; choosePath runs
// the file dialog and gives an empty path when cancelled.
bool loadDecoderFile(const TySpDeviceInfo &viewRecord, int channel, const std::function<QString()> &choosePath);

// Overwrites bytes so that the compiler keeps the write.
void wipeDecoderBytes(void *data, std::size_t size);

} // namespace ORVALITEV2
