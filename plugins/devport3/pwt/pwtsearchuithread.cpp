/*
 * Turns the host's channel lists, event kinds and Qt dates into the masks, type lists and protocol
 * times that the session takes, and decides for a request whether to wait for its answer. Stop and
 * pause wait on a reply counter, while searches and an awaited overlap query wait on the session's
 * reply flag. A search begins with a call that waits and returns a count. The first further-page
 * call after it returns without waiting, and later ones wait for their own reply. Many other calls
 * return true once the request has been handed over, whatever the session made of it.
 */
#include "pwtsearchuithread.h"

#include "pwteventcodes.h"
#include "pwtlog.h"

#include <QDebug>

namespace devport3 {

CPwtSearchUIThread::CPwtSearchUIThread() : m_session(CPwtSearchCmdManager::Create()) {}

// Disconnects before dropping the pointer because GetCmdManager hands out shared copies: while one
// of those lives, the reset alone would not end the session. Passing false keeps the owner from
// getting code 2 during teardown.
CPwtSearchUIThread::~CPwtSearchUIThread()
{
    if (m_session)
        m_session->Disconnect(false);
    m_session.reset();
    qCDebug(lcPwt).noquote() << "~CPwtSearchUIThread()";
}

// Channels wrap at 32, so 33 sets the same bit as 1. For example {0, 3, 33} gives 1 | 8 | 2 = 11.
// Duplicates change nothing and an empty list gives 0.
uint32_t CPwtSearchUIThread::ChannelMask(const QList<int> &channels)
{
    uint32_t mask = 0;
    for (int channel : channels) {
        // In C++ -1 % 32 is -1, and shifting by a negative count is undefined, so negative
        // channels must be left out before the shift.
        if (channel >= 0)
            mask |= 1u << (channel % 32);
    }
    return mask;
}

uint32_t CPwtSearchUIThread::EventKindMask(const QList<int> &kinds)
{
    uint32_t mask = 0;
    for (int kind : kinds)
        mask |= ToPwtEventSearchBit(uint32_t(kind));
    return mask;
}

// Unlike the two masks, this keeps one entry per kind, in the given order and with duplicates.
std::vector<int32_t> CPwtSearchUIThread::VaTypes(const QList<int> &kinds)
{
    std::vector<int32_t> types;
    types.reserve(size_t(kinds.size()));
    for (int kind : kinds)
        types.push_back(ToPwtVaType(uint32_t(kind)));
    return types;
}

pwt::DateTime CPwtSearchUIThread::ToDateTime(const QDateTime &t)
{
    return pwt::ToDateTime(t);
}

bool CPwtSearchUIThread::Connect(const QString &address, uint16_t port, const QByteArray &user,
                                 const QByteArray &password, uint32_t oemCode)
{
    // Set ahead of Connect so that the code is already in place when the connection attempt
    // starts.
    m_session->SetOemCode(oemCode);
    return m_session->Connect(address, port, user, password);
}

// The session object itself stays, so the pointer remains valid for later calls, another Connect
// included.
bool CPwtSearchUIThread::Disconnect()
{
    m_session->Disconnect(false);
    return true;
}

bool CPwtSearchUIThread::ChangeChannels(uint32_t mask)
{
    m_session->ChangeChannels(mask);
    return true;
}

// The overlap id goes out as an unsigned word, so a -1 is sent as 0xFFFFFFFF. The result tells
// nothing about whether playback started.
bool CPwtSearchUIThread::StartPlayback(const pwt::DateTime &at, int overlapId)
{
    m_overlapId = overlapId;
    m_session->StartPlayback(at, uint32_t(overlapId));
    return true;
}

bool CPwtSearchUIThread::RequestChannelPreview(const pwt::DateTime &at, int overlapId)
{
    m_overlapId = overlapId;
    m_session->RequestChannelPreview(at, uint32_t(overlapId));
    return true;
}

bool CPwtSearchUIThread::WaitControl(uint32_t since)
{
    return m_session->WaitControlReply(since, int(CPwtConnection::ScaleMs(kControlWaitMs)));
}

// Only stop and pause report failure here, either because the send failed or because no reply came
// in time. For any other command the result is true even when the session did not send it.
bool CPwtSearchUIThread::SendControl(uint32_t command)
{
    // Counted from before the request: a reply that beats the wait ends it.
    const uint32_t since = m_session->GetControlReplyCount();
    const bool sent = m_session->SendControl(command);
    if (command != CPwtSearchCmdManager::kStop && command != CPwtSearchCmdManager::kPause)
        return true;
    // A request that was not sent gets no reply, so waiting would only use up the whole timeout.
    if (!sent)
        return false;
    return WaitControl(since);
}

// Here the caller, not the command, decides on the wait. The counter grows on stop and pause
// replies alone, so waiting after another command runs to the timeout unless such a reply happens
// to arrive.
bool CPwtSearchUIThread::SendControlAndWait(uint32_t command, bool wait)
{
    const uint32_t since = m_session->GetControlReplyCount();
    const bool sent = m_session->SendControl(command);
    if (!wait)
        return true;
    return sent && WaitControl(since);
}

// The speed is cut to a whole number first, so 2.5 counts as 2.
bool CPwtSearchUIThread::ApplyForwardSpeed()
{
    const int n = int(m_session->GetSpeed());
    if (m_session->IsO2Interface()) {
        // On this interface one command carries the speed, as n + 1: speed 4 sends 5. Below the
        // threshold, which is 2 with synchronous playback and 3 without, nothing is sent.
        if (n >= (m_session->IsSyncPlayback() ? 2 : 3))
            m_session->SendControlValue(CPwtSearchCmdManager::kForwardSpeed, uint32_t(n + 1));
        return true;
    }
    // Without that interface the speed is reached by repeated steps, one fewer than its value:
    // speed 4 sends three steps, speed 1 none.
    for (int i = 1; i < n; ++i)
        m_session->SendControl(CPwtSearchCmdManager::kSpeedStep);
    return true;
}

bool CPwtSearchUIThread::ApplyBackwardSpeed()
{
    const int n = int(m_session->GetSpeed());
    if (m_session->IsO2Interface()) {
        static const uint32_t kValues[] = {3, 4, 5, 6, 6};
        // Speeds 1 to 5 map to 3, 4, 5, 6 and 6, so 4 and 5 send the same value. The range check
        // keeps the index inside the table, and a speed outside it is sent unchanged.
        const uint32_t value = n >= 1 && n <= 5 ? kValues[n - 1] : uint32_t(n);
        m_session->SendControlValue(CPwtSearchCmdManager::kBackwardSpeed, value);
        return true;
    }
    // One plain command, in which the current speed plays no part.
    m_session->SendControl(CPwtSearchCmdManager::kBackward);
    return true;
}

// The overlap id is stored even when the session is not ready and the call fails. Nothing is
// awaited: the record information reaches the owner later through the notify callback, as code 33.
bool CPwtSearchUIThread::RequestCalendarInfo(const pwt::DateTime &at, uint8_t option, int overlapId)
{
    m_overlapId = overlapId;
    if (!m_session->IsReady())
        return false;
    m_session->RequestCalendarInfo(at, option, uint32_t(overlapId));
    return true;
}

bool CPwtSearchUIThread::RequestDayInfo(const pwt::DateTime &at, int overlapId)
{
    m_overlapId = overlapId;
    if (!m_session->IsReady())
        return false;
    m_session->RequestDayInfo(at, uint32_t(overlapId));
    return true;
}

bool CPwtSearchUIThread::Request24HourInfo(const pwt::DateTime &at, int overlapId)
{
    m_overlapId = overlapId;
    if (!m_session->IsReady())
        return false;
    m_session->Request24HourInfo(at, uint32_t(overlapId));
    return true;
}

// With wait false the result is true even if the request was not sent. Otherwise true means that
// the reply flag was set within the 5 seconds.
bool CPwtSearchUIThread::RequestOverlapInfo(const pwt::DateTime &at, bool wait)
{
    const bool sent = m_session->RequestOverlapInfo(at);
    if (!wait)
        return true;
    // A refused request ends the call at once.
    return sent && m_session->WaitReply(kOverlapWait);
}

// Passes on the session's own result, as the hour and minute requests do. The map itself arrives
// later through the notify callback, as code 92.
bool CPwtSearchUIThread::RequestRec1DayInfo(const pwt::DateTime &at, uint32_t range)
{
    return m_session->RequestRec1DayInfo(at, range);
}

bool CPwtSearchUIThread::RequestRecHourInfo(const pwt::DateTime &at, uint32_t range)
{
    return m_session->RequestRecHourInfo(at, range);
}

bool CPwtSearchUIThread::RequestRecMinuteInfo(const pwt::DateTime &at, uint32_t range)
{
    return m_session->RequestRecMinuteInfo(at, range);
}

bool CPwtSearchUIThread::RequestRecRange()
{
    m_session->RequestRecRange();
    return true;
}

// Puts the page back to 0, 0, so a further-page call must set its indexes after this, not before.
void CPwtSearchUIThread::SetSearchParams(const QList<int> &channels, const QList<int> &kinds,
                                         const QDateTime &start, const QDateTime &end, int overlapId)
{
    m_channels = channels;
    m_kinds = kinds;
    m_start = start;
    m_end = end;
    m_overlapId = overlapId;
    SetPage(0, 0);
}

// Leaves the kinds of an earlier search in place, since a text search has none.
void CPwtSearchUIThread::SetTextSearchParams(const QList<int> &channels, const QDateTime &start,
                                             const QDateTime &end, int overlapId, const QString &parameter,
                                             int maxCount)
{
    m_channels = channels;
    m_start = start;
    m_end = end;
    m_overlapId = overlapId;
    m_textParameter = parameter;
    m_maxCount = maxCount;
    SetPage(0, 0);
}

bool CPwtSearchUIThread::AwaitResults()
{
    // A refused reply ends the wait at once and fails the call.
    return m_session->WaitReply(kSearchWait) && !m_session->IsReplyRefused();
}

// The caller's total is written only on success and may be null. The getter comes as a member
// pointer so that the three kinds of search share this code.
bool CPwtSearchUIThread::AwaitCount(bool sent, uint32_t (CPwtSearchCmdManager::*count)() const, uint32_t *total)
{
    if (!sent || !AwaitResults())
        return false;
    if (total)
        *total = (m_session.get()->*count)();
    return true;
}

// The search already brought in the first page, so the first further-page call has its records at
// hand. If its send fails the flag stays set, and a repeated call still counts as the first.
bool CPwtSearchUIThread::AwaitPage(bool firstRequest, bool sent, void (CPwtSearchCmdManager::*clearFirst)())
{
    if (!sent)
        return false;
    if (firstRequest) {
        (m_session.get()->*clearFirst)();
        return true;
    }
    return AwaitResults();
}

void CPwtSearchUIThread::SetPage(int startIndex, int endIndex)
{
    m_startIndex = startIndex;
    m_endIndex = endIndex;
}

bool CPwtSearchUIThread::SearchEvents(const QList<int> &channels, const QList<int> &kinds, const QDateTime &start,
                                      const QDateTime &end, bool useStartDst, bool useEndDst, uint32_t *total,
                                      int overlapId)
{
    SetSearchParams(channels, kinds, start, end, overlapId);
    qCDebug(lcPwt).noquote() << "SearchEvents" << start.toString(Qt::ISODate) << end.toString(Qt::ISODate);
    return AwaitCount(m_session->SearchEvents(ChannelMask(channels), EventKindMask(kinds), ToDateTime(start),
                                              ToDateTime(end), useStartDst, useEndDst, uint32_t(overlapId)),
                      &CPwtSearchCmdManager::GetEventCount, total);
}

bool CPwtSearchUIThread::SearchEventsNext(const QList<int> &channels, const QList<int> &kinds, int startIndex,
                                          int endIndex, const QDateTime &start, const QDateTime &end,
                                          bool useStartDst, bool useEndDst, int overlapId)
{
    SetSearchParams(channels, kinds, start, end, overlapId);
    SetPage(startIndex, endIndex);
    // Read into a local because the order in which call arguments are evaluated is unspecified:
    // inside the call below, the flag might be read after the send.
    const bool firstRequest = m_session->IsEventFirstRequest();
    return AwaitPage(firstRequest,
                     m_session->SearchEventsNext(ChannelMask(channels), EventKindMask(kinds), startIndex, endIndex,
                                                 ToDateTime(start), ToDateTime(end), useStartDst, useEndDst,
                                                 uint32_t(overlapId)),
                     &CPwtSearchCmdManager::ClearEventFirstRequest);
}

bool CPwtSearchUIThread::SearchText(const QList<int> &channels, const QDateTime &start, const QDateTime &end,
                                    bool useStartDst, bool useEndDst, int overlapId, const QString &parameter,
                                    int maxCount, uint32_t *total)
{
    SetTextSearchParams(channels, start, end, overlapId, parameter, maxCount);
    return AwaitCount(m_session->SearchText(ChannelMask(channels), ToDateTime(start), ToDateTime(end), useStartDst,
                                            useEndDst, uint32_t(overlapId), parameter, maxCount),
                      &CPwtSearchCmdManager::GetTextResultCount, total);
}

bool CPwtSearchUIThread::SearchTextNext(const QList<int> &channels, int startIndex, int endIndex,
                                        const QDateTime &start, const QDateTime &end, bool useStartDst,
                                        bool useEndDst, int overlapId, const QString &parameter, int maxCount)
{
    SetTextSearchParams(channels, start, end, overlapId, parameter, maxCount);
    SetPage(startIndex, endIndex);
    const bool firstRequest = m_session->IsTextFirstRequest();
    return AwaitPage(firstRequest,
                     m_session->SearchTextNext(ChannelMask(channels), startIndex, endIndex, ToDateTime(start),
                                               ToDateTime(end), useStartDst, useEndDst, uint32_t(overlapId),
                                               parameter, maxCount),
                     &CPwtSearchCmdManager::ClearTextFirstRequest);
}

// The kinds go out as a list of types, not as a bit mask as in SearchEvents.
bool CPwtSearchUIThread::SearchVaEvents(const QList<int> &channels, const QList<int> &kinds,
                                        const QDateTime &start, const QDateTime &end, bool useStartDst,
                                        bool useEndDst, uint32_t *total, int overlapId)
{
    SetSearchParams(channels, kinds, start, end, overlapId);
    return AwaitCount(m_session->SearchVaEvents(ChannelMask(channels), VaTypes(kinds), ToDateTime(start),
                                                ToDateTime(end), useStartDst, useEndDst, uint32_t(overlapId)),
                      &CPwtSearchCmdManager::GetVaEventCount, total);
}

bool CPwtSearchUIThread::SearchVaEventsNext(const QList<int> &channels, const QList<int> &kinds, int startIndex,
                                            int endIndex, const QDateTime &start, const QDateTime &end,
                                            bool useStartDst, bool useEndDst, int overlapId)
{
    SetSearchParams(channels, kinds, start, end, overlapId);
    SetPage(startIndex, endIndex);
    const bool firstRequest = m_session->IsVaFirstRequest();
    return AwaitPage(firstRequest,
                     m_session->SearchVaEventsNext(ChannelMask(channels), VaTypes(kinds), startIndex, endIndex,
                                                   ToDateTime(start), ToDateTime(end), useStartDst, useEndDst,
                                                   uint32_t(overlapId)),
                     &CPwtSearchCmdManager::ClearVaFirstRequest);
}

// True means only that the session accepted the request; the picture is not awaited.
bool CPwtSearchUIThread::GetThumbnail(int channel, const QDateTime &at, int extra1, int extra2, int extra3)
{
    return m_session->RequestThumbnail(channel, ToDateTime(at), extra1, extra2, extra3);
}

// Returns before the size is known, and its result does not show whether the request went out.
bool CPwtSearchUIThread::CalcExportDataSize(const pwt::DateTime &start, const pwt::DateTime &end,
                                            uint32_t channelMask, int overlapId)
{
    m_exportMask = channelMask;
    m_overlapId = overlapId;
    m_session->CalcExportDataSize(start, end, channelMask, uint32_t(overlapId));
    return true;
}

uint32_t CPwtSearchUIThread::GetChannelMask() const
{
    return m_session ? m_session->GetChannelMask() : 0;
}

} // namespace devport3
