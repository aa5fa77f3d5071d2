// The rights word of users and user groups: one bit per right. The hub
// answers whether the logged-in user holds one (QGlobalConfig::loginUserHolds);
// nothing else reads the word for that.
#pragma once

#include <QString>
#include <QtGlobal>

namespace Rights {

constexpr quint64 kLive = 0x1;
constexpr quint64 kPtz = 0x2;
// Sound and microphone alike: the microphone has no right of its own.
constexpr quint64 kAudio = 0x4;
constexpr quint64 kEmergencyRecording = 0x8;
constexpr quint64 kSnapshot = 0x10;
constexpr quint64 kPlayback = 0x20;
// Clip export. The views' emergency recording asks for this bit, the one
// the rights editor stores for it, not for kEmergencyRecording.
constexpr quint64 kBackup = 0x40;
constexpr quint64 kStatus = 0x80;
constexpr quint64 kLog = 0x100;
constexpr quint64 kLogBackup = 0x200;
constexpr quint64 kMap = 0x400;
constexpr quint64 kEvent = 0x800;
constexpr quint64 kDecoder = 0x1000;

// Every right: the thirteen bits above. A word of exactly this value holds
// any right asked for.
constexpr quint64 kAll = 8191;
// What every user the hub hands out holds besides the rights it was given.
constexpr quint64 kImplied = kMap | kEvent | kDecoder;
// Only the allow lists are asked, no right.
constexpr quint64 kNone = 0;

// What an action is about, for the hub's one authorisation step
// (QGlobalConfig::isActionAllowed): nothing, a device (a channel is allowed
// with its recorder), a device group or a favourite, by key.
struct Target
{
    enum Kind { Nothing, Device, DeviceGroup, Favorite };
    Kind kind = Nothing;
    QString key;

    static Target device(const QString &key) { return {Device, key}; }
    static Target deviceGroup(const QString &key) { return {DeviceGroup, key}; }
    static Target favorite(const QString &key) { return {Favorite, key}; }
};

} // namespace Rights
