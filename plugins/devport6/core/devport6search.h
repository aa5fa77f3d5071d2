// Devport6's recorded-video object: one search session of the maker's SDK
// per device, found in the device registry for each host call. Playback,
// thumbnails and timelines come back on the SDK's threads; the searches
// block the calling host thread until the device answers or time runs out.
#pragma once

#include "routedsession.h"
#include "sessionslot.h"

#include <devport6/sdk/sdkdeviceregistry.h>
#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <QDateTime>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CPDISearchEventParam;

namespace devport6 {

class CPDISearch : public CRoutedSession<CPDISearchCamera>, public CCameraHandlerManager {
public:
    CPDISearch();
    ~CPDISearch() override;

    bool Connect(const QString &xml) override;
    void Disconnect() override;
    bool IsConnected() override;
    bool OpenStream(const QString &xml) override;
    void CloseStream(const QString &xml) override;
    void CloseStreamAll(const QString &xml) override;
    bool IsStreamOpened(const QString &) override { return false; }
    bool GetRecordStatus(const QString &request, QString *reply) override;
    void DoPlayback(const QString &xml) override;
    int GetOverlappedInfo(const QString &request, QString *reply) override;
    bool SelectOverlappedSection(const QString &xml) override;
    long long CalcExportDataSize(const QString &xml) override;
    bool GetEventCount(const QString &xml, int *count) override;
    bool GetEvents(const QString &xml, QString *text) override;
    bool GetPosEventCount(const QString &xml, int *count) override;
    bool GetPosEvents(const QString &xml, QString *text) override;
    bool GetVAEventCount(const QString &xml, int *count) override;
    bool GetVAEvents(const QString &xml, QString *text) override;
    bool GetThumbnail(int channel, const QDateTime &time, int interval, int unused, int count) override;

    bool SetViewLayout(int layout) override;
    bool SetStreamType(int) override { return true; }
    bool GetDdvrlsAddress(QString *address) override
    {
        CopyDdvrlsAddress(address);
        return true;
    }
    void SetP2PInfo(int on, const QString &peerId, const QString &suffix, const QString &address) override;
    void SetChannelChange(const std::list<int> &channels) override;
    int SetChannelEnable(int channel) override;
    int SetChannelDisable(int channel) override;

    // The SDK's handlers (its threads): a recorded frame or thumbnail; a
    // timeline or device-information reply.
    static void OnFrame(const unsigned char *payload, void *object);
    static void OnTimeline(const unsigned char *payload, int zero, void *object);

    // Tests: every wait for the device is this many times shorter (10 ms
    // at least).
    void SetWaitDivisor(int divisor) { m_waitDivisor = divisor > 0 ? divisor : 1; }

    int DeviceId() const { return m_slot.Handle(); }
    bool IsSecondStream() const { return m_secondStream.load(); }
    bool IsLaterSection() const { return m_laterSection.load(); }
    int ViewLayout() const { return m_viewLayout.load(); }
    int StreamQuality() const { return m_streamQuality.load(); }

    // The record type of a timeline item's flags.
    static int RecordType(std::uint16_t flags);
    // Event-type bits of the host's values, and the value of a device's
    // bits, for the ordinary and the video-analytics family.
    static std::uint32_t EventBits(const QList<int> &types, bool analytics);
    static int EventValue(std::uint32_t bits, bool analytics);
    // The value under "Keyword" of a text filter ("a=b,Keyword=X").
    static std::string FilterKeyword(const QString &filter);

    // The readers of the device's replies; each stays within the blocks.
    enum Family { Ordinary, Text, Analytics };
    // A recorded frame or thumbnail as the host's record and descriptors;
    // false for anything else or a block that does not hold its data.
    static bool ReadFrame(const unsigned char *payload, _PDISTREAMDATA &data, _PDIDATAVIDEO &video,
                          _PDIDATAAUDIO &audio);
    static std::vector<int> ReadOverlapIds(const std::vector<SdkReplyBuffer> &replies);
    static std::int64_t ReadCount(Family family, const std::vector<SdkReplyBuffer> &replies);
    static QStringList ReadLines(Family family, const std::vector<SdkReplyBuffer> &replies);
    static quint64 ReadSizeMiB(const std::vector<SdkReplyBuffer> &replies);
    // Notify 57, 58 or 59 of a timeline reply, with the device's DST state.
    void ReportTimeline(const SdkDevice &device, const unsigned char *payload);

private:

    std::shared_ptr<SdkDevice> Device() const { return m_slot.Find(); }
    // The session for the SDK's threads; none once the object has let it go.
    std::shared_ptr<SdkDevice> Bound() const { return m_slot.Handle() < 0 ? nullptr : m_slot.Bound(); }
    int Wait(int ms) const;
    std::vector<int> OverlapIds(SdkDevice &device, const QDateTime &time) const;
    int FirstOverlapId(SdkDevice &device, const QDateTime &time) const;
    // The answers of an awaitable request, or nothing (the entry dropped)
    // when none completed in time.
    std::vector<SdkReplyBuffer> Await(SdkDevice &device, int key, int ms) const;
    bool Count(Family family, const QString &xml, int *count);
    bool List(Family family, const QString &xml, QString *text);
    bool SendSearch(Family family, bool list, SdkDevice &device, const CPDISearchEventParam &param, int *key);
    // The replies of a count or list search of the host's text; none when
    // the text does not parse, the request was refused or timed out.
    std::vector<SdkReplyBuffer> Search(Family family, bool list, const QString &xml);

    void DeliverFrame(const unsigned char *payload);
    void DeliverTimeline(const unsigned char *payload);
    void ReportRange(const SdkDevice &device);

    // Serialises connecting, opening, closing, the layout's stream switch
    // and destruction; never held while waiting for the device.
    QReadWriteLock m_connectionLock;
    CSdkSessionSlot m_slot;
    int m_waitDivisor = 1;

    std::atomic<int> m_streamQuality{2};
    std::atomic<bool> m_secondStream{false};
    std::atomic<int> m_viewLayout{16};
    std::atomic<bool> m_laterSection{false};
    int m_eventCount = -1;
    int m_vaEventCount = -1;
    int m_textEventCount = -1;
    quint64 m_exportSize = 0;
};

// Logs the session in unless it is, then waits for the login: passes of
// 1 ms, at most 1001, with the host's events processed on the main thread.
bool Devport6AwaitLogin(SdkDevice &session, const std::string &user, const std::string &password, int oemCode);

// A date-time's clock reading labelled as UTC.
QDateTime Devport6AsUtc(const QDateTime &time);

} // namespace devport6
