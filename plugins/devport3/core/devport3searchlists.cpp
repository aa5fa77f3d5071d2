/*
 * Turns the host's event, analytics and POS search requests, which come as XML, into calls on the
 * search session, and turns the records that come back into delimited text. Each search has two
 * halves: a count, run through CountSearch, and a page of results, run through ListSearch. Both
 * check that the session is ready and parse the request before anything is asked. Event types are
 * translated to the recorder's codes on the way out and back to the host's on the way in. The
 * functions keep no state here; a page's results are held by the session's command manager and
 * read from there once the search has succeeded.
 */
#include "devport3searchlists.h"

#include <common/serialization.h>
#include <devport3/pwt/pwteventcodes.h>
#include <devport3/pwt/pwtprotocol.h>
#include <pdi/pdiparams.h>

#include <cstring>

namespace devport3 {

namespace {

// An event record is read as word 0, a type code in word 1 and the broken-down time from byte 8.
constexpr size_t kEventRecord = CPwtSearchCmdManager::kEventRecord;  // 24 words
constexpr size_t kPosRecord = CPwtSearchCmdManager::kPosRecord;
constexpr size_t kPosText = 4;
constexpr size_t kPosTextBytes = 256;
constexpr size_t kPosTime = 260;  // words 65 to 70

struct HostToRecorder {
    int host;
    int recorder;
};

// Read in both directions: ToRecorderEventTypes looks up by host, HostEventType by recorder, so a
// value must stay unique in its column.
constexpr HostToRecorder kEventTypes[] = {{0, 6}, {1, 2}, {2, 3}, {3, 12}, {4, 13}};
// Analytics types need no table because both ranges run in step: host 6 to 13 are recorder 15 to
// 22.
constexpr int kFirstHostVa = 6;
constexpr int kFirstRecorderVa = 15;
constexpr int kVaTypes = 8;

// Pads to at least two digits, so 7 gives 07; longer values are not cut.
QString Two(int64_t v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// The six words of a broken-down time at offset: seconds, minutes, hours,
// day of month, month from 0, year from 1900.
struct Broken {
    int64_t second, minute, hour, day, month, year;
};

// Reads 24 bytes from offset, so the caller must know the record reaches that far. A stored month
// of 0 and year of 124 become 1 and 2024. No range is checked: odd values go into the text as
// numbers.
Broken BrokenAt(const uint8_t *record, size_t offset)
{
    Broken b;
    b.second = pwt::I32(record, offset);
    b.minute = pwt::I32(record, offset + 4);
    b.hour = pwt::I32(record, offset + 8);
    b.day = pwt::I32(record, offset + 12);
    // In 64 bits: no overflow for any value the recorder sends.
    b.month = int64_t(pwt::I32(record, offset + 16)) + 1;
    b.year = int64_t(pwt::I32(record, offset + 20)) + 1900;
    return b;
}

// The number of records that can be read: the reported count, limited to the whole records the
// buffer holds. A count of 10 with bytes for seven and a half records gives 7, which keeps the
// list loops inside the buffer.
uint32_t Held(const PwtSearchResults &results, size_t recordSize)
{
    return uint32_t(std::min<size_t>(results.count, results.records.size() / recordSize));
}

// Events and analytics share the record; type gives -1 for one left out.
template <class Type>
void AppendCodeList(const PwtSearchResults &results, QString *out, Type type)
{
    if (!out)
        return;
    const uint32_t n = Held(results, kEventRecord);
    bool first = true;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t *r = results.records.data() + size_t(i) * kEventRecord;
        // The code goes to the translator unsigned and comes back in 64 bits, so that -1 stays
        // distinct from every 32-bit code.
        const int64_t code = type(uint32_t(pwt::I32(r, 4)));
        if (code < 0)
            continue;
        const Broken t = BrokenAt(r, 8);
        // A flag and not i > 0, because records may be left out: if the first were skipped, the
        // text would otherwise begin with a comma.
        if (!first)
            out->append(QLatin1Char(','));
        first = false;
        // One pass over the pattern: no substituted text is read as a marker.
        out->append(QStringLiteral("%1|%2|%3-%4-%5|%6:%7:%8")
                        .arg(QString::number(int64_t(pwt::I32(r, 0)) + 1), QString::number(code),
                             QStringLiteral("%1").arg(t.year, 4, 10, QLatin1Char('0')), Two(t.month), Two(t.day),
                             Two(t.hour), Two(t.minute), Two(t.second)));
    }
}

// Nothing is asked of a session that is not logged in, nor with a text
// that does not parse.
bool Ready(CPwtSearchUIThread &ui, const QString &xml, CPDISearchEventParam &param)
{
    // The order matters: a session that is not ready ends the call before the text is parsed. On
    // success param holds the request.
    return ui.GetCmdManager()->IsReady() && CXmlSerializer::FromText(xml, param) != 0;
}

// Lets the shared templates ask the command manager either IsEventSearch or IsPosSearch.
typedef bool (CPwtSearchCmdManager::*SearchOffered)() const;

// The count of one kind of search: -1 when the recorder has no search of
// that kind.
template <class Run>
bool CountSearch(CPwtSearchUIThread &ui, const QString &xml, int *count, SearchOffered offered, Run run)
{
    CPDISearchEventParam p;
    if (!count || !Ready(ui, xml, p))
        return false;
    // A search the recorder does not offer is a successful answer of -1, which the host can tell
    // from a failed search (false, count untouched) and from no matches (0).
    if (!(ui.GetCmdManager().get()->*offered)()) {
        *count = -1;
        return true;
    }
    uint32_t total = 0;
    if (!run(p, &total))
        return false;
    *count = int(total);
    return true;
}

// The next page of one kind of search, as the results' text.
template <class Run>
bool ListSearch(CPwtSearchUIThread &ui, const QString &xml, QString *out, SearchOffered offered,
                PwtSearchResults (CPwtSearchCmdManager::*results)() const,
                void (*append)(const PwtSearchResults &, QString *), Run run)
{
    CPDISearchEventParam p;
    // Unlike the count, a page of a search that is not offered fails, since text has no value to
    // stand for it.
    if (!out || !Ready(ui, xml, p) || !(ui.GetCmdManager().get()->*offered)())
        return false;
    if (!run(p))
        return false;
    // Read only after run has succeeded, as the getter takes no request and returns what the
    // manager holds. The text is added to what out already contains.
    append((ui.GetCmdManager().get()->*results)(), out);
    return true;
}

} // namespace

// Types without a row are dropped, while order and duplicates are kept: 1, 9, 4 becomes 2, 13. The
// result may be empty.
QList<int> ToRecorderEventTypes(const QList<int> &hostTypes)
{
    QList<int> out;
    for (int t : hostTypes) {
        for (const HostToRecorder &row : kEventTypes) {
            if (row.host == t)
                out.append(row.recorder);
        }
    }
    return out;
}

// Shifts by the distance between the ranges: 6 becomes 15 and 13 becomes 22, while 5 and 14 are
// dropped.
QList<int> ToRecorderVaTypes(const QList<int> &hostTypes)
{
    QList<int> out;
    for (int t : hostTypes) {
        if (t >= kFirstHostVa && t < kFirstHostVa + kVaTypes)
            out.append(t - kFirstHostVa + kFirstRecorderVa);
    }
    return out;
}

// The code is first put through FromPwtEventType, then looked up: 12 there gives host type 3. One
// without a row is returned as it is.
int HostEventType(uint32_t recorderCode)
{
    const uint32_t code = FromPwtEventType(recorderCode);
    for (const HostToRecorder &row : kEventTypes) {
        if (uint32_t(row.recorder) == code)
            return row.host;
    }
    return int(code);
}

// After FromPwtVaType, 17 gives 17 - 15 + 6 = 8. Anything outside 15 to 22 gives -1, which makes
// AppendCodeList leave the record out.
int HostVaType(uint32_t recorderCode)
{
    const uint32_t code = FromPwtVaType(recorderCode);
    if (code >= uint32_t(kFirstRecorderVa) && code < uint32_t(kFirstRecorderVa + kVaTypes))
        return int(code) - kFirstRecorderVa + kFirstHostVa;
    return -1;
}

// The cast through uint32_t keeps a code with its top bit set positive; as a negative int it would
// be taken for a record to leave out.
void AppendEventList(const PwtSearchResults &results, QString *out)
{
    // Codes outside the table pass unchanged: no event is left out.
    AppendCodeList(results, out, [](uint32_t code) { return int64_t(uint32_t(HostEventType(code))); });
}

void AppendVaList(const PwtSearchResults &results, QString *out)
{
    AppendCodeList(results, out, [](uint32_t code) { return int64_t(HostVaType(code)); });
}

// No record is skipped here, so i > 0 is enough to place the line breaks between records. Word 0
// is written as stored, whereas the event list adds one to it.
void AppendPosList(const PwtSearchResults &results, QString *out)
{
    if (!out)
        return;
    const uint32_t n = Held(results, kPosRecord);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t *r = results.records.data() + size_t(i) * kPosRecord;
        // The text ends at its NUL or at the end of its 256 bytes.
        const char *text = reinterpret_cast<const char *>(r + kPosText);
        const QString pos = QString::fromUtf8(text, int(strnlen(text, kPosTextBytes)));
        const Broken t = BrokenAt(r, kPosTime);
        if (i > 0)
            out->append(QStringLiteral("\r\n"));
        // One pass: a "%" in the recorder's text stays as it is.
        out->append(QStringLiteral("%1;%2;%3-%4-%5 %6:%7:%8")
                        .arg(QString::number(pwt::I32(r, 0)), pos, QString::number(t.year), Two(t.month), Two(t.day),
                             Two(t.hour), Two(t.minute), Two(t.second)));
    }
}

bool GetEventCount(CPwtSearchUIThread &ui, const QString &xml, int *count)
{
    return CountSearch(ui, xml, count, &CPwtSearchCmdManager::IsEventSearch,
                       [&ui](const CPDISearchEventParam &p, uint32_t *total) {
                           return ui.SearchEvents(p.GetChannels(), ToRecorderEventTypes(p.GetEventTypes()),
                                                  p.GetStartTime(), p.GetEndTime(), p.IsUseStartDst(),
                                                  p.IsUseEndDst(), total, p.GetOverlapID());
                       });
}

bool GetEvents(CPwtSearchUIThread &ui, const QString &xml, QString *out)
{
    return ListSearch(ui, xml, out, &CPwtSearchCmdManager::IsEventSearch, &CPwtSearchCmdManager::GetEventResults,
                      AppendEventList, [&ui](const CPDISearchEventParam &p) {
                          return ui.SearchEventsNext(p.GetChannels(), ToRecorderEventTypes(p.GetEventTypes()),
                                                     p.GetStartIndex(), p.GetEndIndex(), p.GetStartTime(),
                                                     p.GetEndTime(), p.IsUseStartDst(), p.IsUseEndDst(),
                                                     p.GetOverlapID());
                      });
}

// Analytics have no check of their own: they count as offered when event search is. The request's
// event types are read as host analytics types.
bool GetVAEventCount(CPwtSearchUIThread &ui, const QString &xml, int *count)
{
    return CountSearch(ui, xml, count, &CPwtSearchCmdManager::IsEventSearch,
                       [&ui](const CPDISearchEventParam &p, uint32_t *total) {
                           return ui.SearchVaEvents(p.GetChannels(), ToRecorderVaTypes(p.GetEventTypes()),
                                                    p.GetStartTime(), p.GetEndTime(), p.IsUseStartDst(),
                                                    p.IsUseEndDst(), total, p.GetOverlapID());
                       });
}

bool GetVAEvents(CPwtSearchUIThread &ui, const QString &xml, QString *out)
{
    return ListSearch(ui, xml, out, &CPwtSearchCmdManager::IsEventSearch, &CPwtSearchCmdManager::GetVaResults,
                      AppendVaList, [&ui](const CPDISearchEventParam &p) {
                          return ui.SearchVaEventsNext(p.GetChannels(), ToRecorderVaTypes(p.GetEventTypes()),
                                                       p.GetStartIndex(), p.GetEndIndex(), p.GetStartTime(),
                                                       p.GetEndTime(), p.IsUseStartDst(), p.IsUseEndDst(),
                                                       p.GetOverlapID());
                      });
}

// POS searches carry no event types; the request's filter and maximum limits go to the session
// instead.
bool GetPosEventCount(CPwtSearchUIThread &ui, const QString &xml, int *count)
{
    return CountSearch(ui, xml, count, &CPwtSearchCmdManager::IsPosSearch,
                       [&ui](const CPDISearchEventParam &p, uint32_t *total) {
                           return ui.SearchText(p.GetChannels(), p.GetStartTime(), p.GetEndTime(),
                                                p.IsUseStartDst(), p.IsUseEndDst(), p.GetOverlapID(), p.GetFilter(),
                                                p.GetMaxLimits(), total);
                       });
}

bool GetPosEvents(CPwtSearchUIThread &ui, const QString &xml, QString *out)
{
    return ListSearch(ui, xml, out, &CPwtSearchCmdManager::IsPosSearch, &CPwtSearchCmdManager::GetTextResults,
                      AppendPosList, [&ui](const CPDISearchEventParam &p) {
                          return ui.SearchTextNext(p.GetChannels(), p.GetStartIndex(), p.GetEndIndex(),
                                                   p.GetStartTime(), p.GetEndTime(), p.IsUseStartDst(),
                                                   p.IsUseEndDst(), p.GetOverlapID(), p.GetFilter(),
                                                   p.GetMaxLimits());
                      });
}

// Takes no XML, so only the session's readiness is checked before the request is passed on.
bool GetThumbnail(CPwtSearchUIThread &ui, int channel, const QDateTime &time, int a, int b, int c)
{
    return ui.GetCmdManager()->IsReady() && ui.GetThumbnail(channel, time, a, b, c);
}

} // namespace devport3
