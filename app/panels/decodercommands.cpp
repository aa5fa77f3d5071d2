/*
 * Builds the decoder's layout menus and turns the tab's choices into calls on the decoder's
 * session. Divisions, audio and alarm go out through SetDivisionControl, while a file to play and
 * dropped cameras become channel records for SetChannelConfig. The audio and alarm commands read
 * the decoder's state first, because the same command switches an output on or off depending on
 * that state. Channel numbers are zero-based in the commands and one-based in the menu labels.
 * Records carry logins, so they must go out through sendDecoderChannelConfig, which clears the
 * passwords afterwards.
 */
#include "decodercommands.h"

#include <config/globalconfig.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>

#include <QAction>
#include <QDebug>
#include <QMenu>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

namespace {

// Text used by the action labels.
QString groupLabel(int first, int second, int penultimate, int last)
{
    // For example 1, 2, 15 and 16 give "1,2...15,16".
    return QStringLiteral("%1,%2...%3,%4").arg(first).arg(second).arg(penultimate).arg(last);
}

// Counts bytes of the encoded text, not characters, and copies no more than the field holds. Bytes
// after a shorter text keep what the field had before.
void copyText(char *field, std::size_t size, const QByteArray &text)
{
    std::memcpy(field, text.constData(), std::min(size, std::size_t(text.size())));
}

// The octets of a dotted IPv4 text; a host name leaves them 0.
void copyAddress(std::uint8_t (&octets)[4], const QString &address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return;
    std::uint8_t out[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // An empty part fails the conversion too, so "10..0.1", which also splits into four parts,
        // is refused.
        const uint value = parts[i].toUInt(&ok, 10);
        if (!ok || value > 255)
            return;
        out[i] = std::uint8_t(value);
    }
    std::memcpy(octets, out, sizeof out);
}

// The login of a source; the UTF-8 copy of the password is wiped here.
void copyLogin(DECODER_CHANNEL_CONFIG &record, const DEVICE_INFO &source)
{
    copyText(record.loginId, sizeof record.loginId, source.GetID().toUtf8());
    // Held in a named variable, unlike the login above, so that its buffer can still be
    // overwritten after the copy.
    QByteArray password = source.GetPassword().toUtf8();
    copyText(record.password, sizeof record.password, password);
    wipeDecoderBytes(password.data(), std::size_t(password.size()));
}

// The address text of the stream at index; empty when the source has no such entry.
QByteArray firstStreamText(const DEVICE_INFO &source, int index)
{
    DEVICE_STREAM_ENTRY entry;
    return source.GetStream(index, entry) ? entry.url.toUtf8() : QByteArray();
}

// The last argument is the address of the vector object itself, not of its elements, so the
// receiver must cast it back to a vector of int. The vector may be a temporary or const: it must
// be read during the call and not changed.
bool sendDivisionControl(CPDIManage &session, int kind, int output, int a, int b, int c, int d,
                         const std::vector<int> &list)
{
    return session.SetDivisionControl(kind, output, a, b, c, d,
                                      const_cast<void *>(static_cast<const void *>(&list)));
}

} // namespace

QVector<QVector<DecoderLayoutAction>> decoderLayoutTable(int x)
{
    QVector<QVector<DecoderLayoutAction>> menus;
    if (x <= 0)
        return menus;
    // The square root is rounded, not cut: 12 channels (3.46) offer sizes up to 3x3, 13 channels
    // (3.61) up to 4x4, and 64 or more reach the cap of 8.
    const int offered = std::min(kDecoderLayoutSizes, int(std::floor(std::sqrt(double(x)) + 0.5)));
    for (int size = 1; size <= offered; ++size) {
        const int windows = size * size;
        QVector<DecoderLayoutAction> actions;
        switch (size) {
        case 1:
            for (int j = 0; j < x; ++j)
                actions.append({QString::number(j + 1), j});
            break;
        case 2:
            // Whole groups of four: 10 channels give "1,2,3,4" from 0 and "5,6,7,8" from 4, with
            // no entry for the last two.
            for (int j = 0; j < x / 4; ++j)
                actions.append({QStringLiteral("%1,%2,%3,%4").arg(4 * j + 1).arg(4 * j + 2).arg(4 * j + 3).arg(4 * j + 4),
                                4 * j});
            break;
        case 3: {
            // One entry more than the whole groups, for the remainder, labelled with the last
            // channel alone: 64 channels give seven groups of nine, then "64" starting at 63.
            const int count = x / 9 + 1;
            for (int j = 0; j < count; ++j) {
                const QString label = j == count - 1 ? QString::number(x)
                                                     : groupLabel(9 * j + 1, 9 * j + 2, 9 * j + 8, 9 * j + 9);
                actions.append({label, 9 * j});
            }
            break;
        }
        case 4:
        case 8:
            // Whole groups again: 64 channels give four entries at 4x4 and one at 8x8. With fewer
            // channels than windows the menu stays empty.
            for (int j = 0; j < x / windows; ++j) {
                // The label counts from 1, while the data stored with the entry counts from 0.
                const int s = windows * j + 1;
                actions.append({groupLabel(s, s + 1, s + windows - 2, s + windows - 1), s - 1});
            }
            break;
        default: {
            // The last entry takes the remainder and ends its label at the real last channel: 64
            // channels at 5x5 give "1,2...24,25", "26,27...49,50" and "51,52...63,64", starting at
            // 0, 25 and 50.
            const int count = x / windows + 1;
            for (int j = 0; j < count; ++j) {
                const int s = windows * j + 1;
                const QString label = j == count - 1 ? groupLabel(s, s + 1, x - 1, x)
                                                     : groupLabel(s, s + 1, s + windows - 2, s + windows - 1);
                actions.append({label, s - 1});
            }
            break;
        }
        }
        // Appended even when empty, so that index i stays the menu of size i + 1, which
        // buildDecoderLayoutMenus relies on.
        menus.append(actions);
    }
    return menus;
}

void buildDecoderLayoutMenus(QMenu *layoutSetting, const std::array<QMenu *, kDecoderLayoutSizes> &sizeMenus,
                             int channelCount, QObject *receiver,
                             const std::array<const char *, kDecoderLayoutSizes> &slotNames)
{
    // All size menus are cleared, also those not offered this time. layoutSetting itself is not,
    // so the caller must clear it or the submenus pile up.
    for (QMenu *menu : sizeMenus) {
        if (menu)
            menu->clear();
    }
    if (!layoutSetting)
        return;
    const QVector<QVector<DecoderLayoutAction>> table = decoderLayoutTable(channelCount);
    for (int i = 0; i < table.size(); ++i) {
        QMenu *menu = sizeMenus[std::size_t(i)];
        if (!menu)
            continue;
        // addMenu does not take ownership; the size menus still belong to the caller.
        layoutSetting->addMenu(menu);
        for (const DecoderLayoutAction &entry : table[i]) {
            // This action is owned by its menu, so the next clear deletes it together with its
            // connection and repeated building does not connect twice.
            QAction *action = menu->addAction(entry.label);
            action->setData(entry.startChannel);
            // The string form of connect is needed because the slot arrives as text chosen at run
            // time.
            if (receiver && slotNames[std::size_t(i)])
                QObject::connect(action, SIGNAL(triggered()), receiver, slotNames[std::size_t(i)]);
        }
    }
}

std::vector<int> decoderDivisionList(int windows, int start, int channelCount)
{
    // A single window passes start through without the range check used for larger divisions.
    if (windows <= 1)
        return {start};
    std::vector<int> list;
    list.reserve(std::size_t(windows));
    for (int i = 0; i < windows; ++i) {
        const int channel = start + i;
        // With 4 windows from channel 8 of 10 the list is 8, 9, 0, 0.
        list.push_back(channel > channelCount - 1 ? 0 : channel);
    }
    return list;
}

// The state is reset before reading, so a failed read does not leave values of an earlier one.
bool readDecoderState(CPDIManage &session, DECODER_STATE *state)
{
    *state = DECODER_STATE();
    return session.GetSatelliteState(state);
}

// The start channel travels inside the list; the plain numbers are the same for every division.
bool sendDecoderDivision(CPDIManage &session, int windows, int start, int channelCount)
{
    return sendDivisionControl(session, kDecoderDivision, 0, 0, -1, -1, 0,
                               decoderDivisionList(windows, start, channelCount));
}

bool sendDecoderAudioOutput(CPDIManage &session, int channel, int channelCount)
{
    // A state that cannot be read stays zeroed: channel 0 then counts as playing.
    auto state = std::make_unique<DECODER_STATE>();
    readDecoderState(session, state.get());
    // The decoder's own state decides the direction: choosing the channel that plays sends an
    // empty list and 0, any other channel sends itself and 1.
    const bool off = state->audioChannel() == channel;
    const std::vector<int> list = off ? std::vector<int>() : std::vector<int>{channel};
    // The last channel is addressed as output 1 and the others as 0: of 16 channels, only channel
    // 15 gives 1.
    const int output = channel == channelCount - 1 ? 1 : 0;
    return sendDivisionControl(session, kDecoderAudioOutput, output, 0, off ? 0 : 1, 0, 0, list);
}

bool sendDecoderAlarmOutput(CPDIManage &session, int output, int channelCount)
{
    auto state = std::make_unique<DECODER_STATE>();
    readDecoderState(session, state.get());
    // The state is a single flag, so while it is on, choosing a different output also switches
    // off. The on/off value goes one argument later than for audio.
    const bool off = state->alarmOutputOn();
    const std::vector<int> list = off ? std::vector<int>() : std::vector<int>{output};
    const int last = output == channelCount - 1 ? 1 : 0;
    return sendDivisionControl(session, kDecoderAlarmOutput, last, 0, 0, off ? 0 : 1, 3, list);
}

bool sendDecoderLoadFile(CPDIManage &session, int channel, const QString &path, int channelCount)
{
    // A vector of one, because the session takes a batch of records. The path uses the same text
    // field as a camera's main stream; sourceKind tells them apart.
    std::vector<DECODER_CHANNEL_CONFIG> records(1);
    DECODER_CHANNEL_CONFIG &record = records.front();
    record.sourceKind = kDecoderSourceFile;
    record.decoderChannel = std::int16_t(channel);
    record.inUse = 1;
    copyText(record.mainText, sizeof record.mainText, path.toUtf8());
    return sendDecoderChannelConfig(session, records, channel == channelCount - 1 ? 1 : 0);
}

// Groups the parent types into two recorder kinds: 6 gives kDecoderSourceRecorder and 18
// kDecoderSourceSdkRecorder. Type 22, a decoder, counts with the second group, and an unlisted
// type falls back to the file kind.
int decoderSourceKindOfParent(int parentType)
{
    switch (parentType) {
    case 4:
    case 6:
    case 7:
        return kDecoderSourceRecorder;
    case 15:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 25:
        return kDecoderSourceSdkRecorder;
    default:
        return kDecoderSourceFile;
    }
}

std::vector<DECODER_CHANNEL_CONFIG> decoderAssignmentRecords(const QList<TySpDeviceInfo> &sources, int startChannel,
                                                            int channelCount, const DecoderRecordLookup &lookup)
{
    std::vector<DECODER_CHANNEL_CONFIG> records;
    unsigned int channel = unsigned(startChannel);
    for (const TySpDeviceInfo &source : sources) {
        // A null source is skipped before a channel is taken, so it leaves no gap.
        if (!source)
            continue;
        // Unsigned: a negative start wraps to channel 0 as well.
        if (channel >= unsigned(std::max(channelCount, 0)))
            channel = 0;
        DECODER_CHANNEL_CONFIG record;
        // The channel moves on with each record: three sources from channel 3 of 4 go to 3, 0 and
        // 1. With more sources than channels, a channel is used again.
        record.decoderChannel = std::int16_t(channel++);
        copyLogin(record, *source);
        copyAddress(record.address, source->GetAddress());
        record.streamPort = std::uint16_t(source->GetStreamPort());
        record.webPort = std::uint16_t(source->GetWebserverPort());
        // A child is named by its parent's kind and its channel number there; any other source is
        // named by its stream addresses.
        if (DEVICE_INFO::IsChildType(source->GetDeviceType())) {
            const TySpDeviceInfo parent = lookup ? lookup(source->GetParentUuid()) : TySpDeviceInfo();
            record.sourceKind = parent ? decoderSourceKindOfParent(parent->GetDeviceType()) : kDecoderSourceFile;
            record.sourceChannel = std::int16_t(source->GetDeviceChannel());
        } else {
            record.sourceKind = kDecoderSourceCamera;
            copyText(record.mainText, sizeof record.mainText, firstStreamText(*source, source->GetHighStream()));
            copyText(record.subText, sizeof record.subText, firstStreamText(*source, source->GetLowStream()));
        }
        record.inUse = 1;
        records.push_back(record);
    }
    return records;
}

bool sendDecoderChannelConfig(CPDIManage &session, std::vector<DECODER_CHANNEL_CONFIG> &records, int output)
{
    // Passes the address of the vector, not of its first record. The records cannot be sent a
    // second time, as their passwords are zero afterwards.
    const bool sent = session.SetChannelConfig(1, &records, output, 0, 0);
    for (DECODER_CHANNEL_CONFIG &record : records)
        wipeDecoderBytes(record.password, sizeof record.password);
    return sent;
}

CPDIManage *decoderSessionOf(const TySpDeviceInfo &record)
{
    if (!record || !DEVICE_INFO::IsDecoderType(record->GetDeviceType()))
        return nullptr;
    return CPDIManageRegistry::Instance()->Find(record->GetManageID());
}

bool assignDecoderChannels(QGlobalConfig *hub, const TySpDeviceInfo &viewRecord, const QList<TySpDeviceInfo> &dropped,
                           const DecoderAssignPrompts &prompts)
{
    // The record is looked up again by its key, so a device no longer in the configuration stops
    // here, before the user is asked.
    if (!hub || !viewRecord || !hub->getDeviceInfo(viewRecord->GetUuid())
        || !DEVICE_INFO::IsDecoderType(viewRecord->GetDeviceType()))
        return false;
    if (!prompts.confirm || !prompts.confirm())
        return false;
    const int channelCount = viewRecord->GetDeviceMaxChannel();
    QList<TySpDeviceInfo> sources;
    int start = 0;
    if (!prompts.choose || !prompts.choose(channelCount, dropped, &sources, &start))
        return false;
    // Each source's login goes to the decoder: only of cameras this user may use.
    QList<TySpDeviceInfo> allowed;
    // Checks what the dialog returned rather than what was dropped, since the dialog supplies its
    // own list of sources.
    for (const TySpDeviceInfo &source : qAsConst(sources))
        if (hub->loginUserMay(Rights::kDecoder, source))
            allowed << source;
    // Looked up after the prompts, as sessions may change while a dialog is open.
    CPDIManage *session = decoderSessionOf(viewRecord);
    if (!session || allowed.isEmpty() || !hub->loginUserMay(Rights::kDecoder, viewRecord))
        return false;
    sources = allowed;
    std::vector<DECODER_CHANNEL_CONFIG> records = decoderAssignmentRecords(
        sources, start, channelCount, [hub](const QString &key) { return hub->getDeviceInfo(key); });
    sendDecoderChannelConfig(*session, records, viewRecord->GetDeviceChannel());
    // True means the records were handed over, not that the decoder accepted them.
    return true;
}

bool loadDecoderFile(const TySpDeviceInfo &viewRecord, int channel, const std::function<QString()> &choosePath)
{
    qCDebug(lcPanels) << "sltActLoadFile : " << channel;
    if (!viewRecord || !DEVICE_INFO::IsDecoderType(viewRecord->GetDeviceType()) || !choosePath)
        return false;
    // The file is chosen before the session is looked up, so no session pointer is held while the
    // dialog runs.
    const QString path = choosePath();
    if (path.isEmpty())
        return false;
    CPDIManage *session = decoderSessionOf(viewRecord);
    if (!session)
        return false;
    sendDecoderLoadFile(*session, channel, path, viewRecord->GetDeviceMaxChannel());
    return true;
}

void wipeDecoderBytes(void *data, std::size_t size)
{
    // Stores through a volatile pointer must be carried out, whereas a plain memset on a buffer
    // about to be freed may be dropped.
    volatile unsigned char *p = static_cast<volatile unsigned char *>(data);
    for (std::size_t i = 0; i < size; ++i)
        p[i] = 0;
}

} // namespace ORVALITEV2
