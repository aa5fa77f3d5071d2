// What the search object of one PWT DVR drives: the search session. It
// starts no thread; every call runs on the caller's, sends its request and,
// where the host wants an answer, waits for the reply there. It keeps the
// parameters of the last search so the host can page through the results.
#pragma once

#include "pwtsearchcmdmanager.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

namespace devport3 {

class CPwtSearchUIThread {
public:
    static constexpr int kSearchWait = 60;     // seconds
    static constexpr int kOverlapWait = 5;     // seconds
    static constexpr int kControlWaitMs = 5000;

    CPwtSearchUIThread();
    virtual ~CPwtSearchUIThread();
    CPwtSearchUIThread(const CPwtSearchUIThread &) = delete;
    CPwtSearchUIThread &operator=(const CPwtSearchUIThread &) = delete;

    std::shared_ptr<CPwtSearchCmdManager> GetCmdManager() const { return m_session; }

    bool Connect(const QString &address, uint16_t port, const QByteArray &user, const QByteArray &password,
                 uint32_t oemCode);
    bool Disconnect();
    bool ChangeChannels(uint32_t mask);
    bool StartPlayback(const pwt::DateTime &at, int overlapId);
    bool RequestChannelPreview(const pwt::DateTime &at, int overlapId);
    // Stop (10) and pause (70) wait for their reply; other commands return at once.
    bool SendControl(uint32_t command);
    bool SendControlAndWait(uint32_t command, bool wait);
    bool ApplyForwardSpeed();
    bool ApplyBackwardSpeed();

    bool RequestCalendarInfo(const pwt::DateTime &at, uint8_t option, int overlapId);
    bool RequestDayInfo(const pwt::DateTime &at, int overlapId);
    bool Request24HourInfo(const pwt::DateTime &at, int overlapId);
    bool RequestOverlapInfo(const pwt::DateTime &at, bool wait);
    bool RequestRec1DayInfo(const pwt::DateTime &at, uint32_t range);
    bool RequestRecHourInfo(const pwt::DateTime &at, uint32_t range);
    bool RequestRecMinuteInfo(const pwt::DateTime &at, uint32_t range);
    bool RequestRecRange();

    bool SearchEvents(const QList<int> &channels, const QList<int> &kinds, const QDateTime &start,
                      const QDateTime &end, bool useStartDst, bool useEndDst, uint32_t *total, int overlapId);
    bool SearchEventsNext(const QList<int> &channels, const QList<int> &kinds, int startIndex, int endIndex,
                          const QDateTime &start, const QDateTime &end, bool useStartDst, bool useEndDst,
                          int overlapId);
    bool SearchText(const QList<int> &channels, const QDateTime &start, const QDateTime &end, bool useStartDst,
                    bool useEndDst, int overlapId, const QString &parameter, int maxCount, uint32_t *total);
    bool SearchTextNext(const QList<int> &channels, int startIndex, int endIndex, const QDateTime &start,
                        const QDateTime &end, bool useStartDst, bool useEndDst, int overlapId,
                        const QString &parameter, int maxCount);
    bool SearchVaEvents(const QList<int> &channels, const QList<int> &kinds, const QDateTime &start,
                        const QDateTime &end, bool useStartDst, bool useEndDst, uint32_t *total, int overlapId);
    bool SearchVaEventsNext(const QList<int> &channels, const QList<int> &kinds, int startIndex, int endIndex,
                            const QDateTime &start, const QDateTime &end, bool useStartDst, bool useEndDst,
                            int overlapId);
    bool GetThumbnail(int channel, const QDateTime &at, int extra1, int extra2, int extra3);
    bool CalcExportDataSize(const pwt::DateTime &start, const pwt::DateTime &end, uint32_t channelMask,
                            int overlapId);
    uint32_t GetChannelMask() const;

    // The OR of the channels' bits; channels below 0 are skipped.
    static uint32_t ChannelMask(const QList<int> &channels);
    static uint32_t EventKindMask(const QList<int> &kinds);
    static std::vector<int32_t> VaTypes(const QList<int> &kinds);
    static pwt::DateTime ToDateTime(const QDateTime &t);

private:
    // The wait for a search reply: false when it did not come or was refused.
    bool AwaitResults();
    // A search sent: its reply awaited and its count into total.
    bool AwaitCount(bool sent, uint32_t (CPwtSearchCmdManager::*count)() const, uint32_t *total);
    // A next page sent: the first one after the count is not awaited (its
    // paging flag, read before the send, is cleared); any later one is.
    bool AwaitPage(bool firstRequest, bool sent, void (CPwtSearchCmdManager::*clearFirst)());
    void SetPage(int startIndex, int endIndex);

    void SetSearchParams(const QList<int> &channels, const QList<int> &kinds, const QDateTime &start,
                         const QDateTime &end, int overlapId);
    void SetTextSearchParams(const QList<int> &channels, const QDateTime &start, const QDateTime &end,
                             int overlapId, const QString &parameter, int maxCount);
    bool WaitControl(uint32_t since);

    std::shared_ptr<CPwtSearchCmdManager> m_session;
    QList<int> m_channels;
    QList<int> m_kinds;
    int m_startIndex = 0;
    int m_endIndex = 0;
    QDateTime m_start;
    QDateTime m_end;
    QString m_textParameter;
    int m_overlapId = -1;
    int m_maxCount = 30;
    uint32_t m_exportMask = 0;
};

} // namespace devport3
