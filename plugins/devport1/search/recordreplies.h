// The recording CGI's queries and replies: query texts, the key=value reply
// body, and the records the recorded-video search builds from it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace devport1 {

// One key and value of a reply body, in body order.
using SearchReplyPairs = std::vector<std::pair<QByteArray, QByteArray>>;

// Splits a reply body ("k=v&k=v...") into its pairs: empty parts and a part
// that is just "=" are skipped, a part without a value gives an empty one.
// False for an empty body.
bool ParseSearchReply(const QByteArray &body, SearchReplyPairs *pairs);
// A decimal value; 0 when the text is not a number.
int ReplyNumber(const QByteArray &value);

// Reply of the month and hour queries.
struct RecordStatusReply
{
    std::int16_t unused = 0;
    std::int16_t year = 0;
    std::uint8_t month = 0, day = 0, hour = 0, minute = 0;
    // '1' recorded; '0', or 0 after a reset, not.
    char dayFlags[31] = {};
    char hourFlags[24] = {};
    char minuteFlags[60] = {};
};

// Reply of the first- and last-recording queries.
struct RecordEdgeReply
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, index = 0;
};

// One recorded event: the device's event code, its value and its time as
// the device's clock reads it, marked as UTC.
struct RecordedEvent
{
    int code = 0;
    int value = 0;
    QDateTime time;
};

// Fill the records from a parsed body; keys they do not know are ignored.
void ReadRecordStatus(const SearchReplyPairs &pairs, RecordStatusReply *reply);
void ReadRecordEdge(const SearchReplyPairs &pairs, RecordEdgeReply *reply);
// "clipcopy_size": 0 when missing or -1.
qint64 ReadClipSize(const SearchReplyPairs &pairs);
// The events of "event_list" whose clock reading lies in [from, to] and
// whose device code is in codes; from and to are clock readings marked as UTC.
QList<RecordedEvent> ReadEventList(const SearchReplyPairs &pairs, const QDateTime &from, const QDateTime &to,
                                   const QList<int> &codes);

// The host's event text of events first..last (inclusive, fewer when the
// list ends): "1|<bit>|yyyy-MM-dd|hh:mm:ss" joined by ",".
QString EventText(const QList<RecordedEvent> &events, int first, int last);
// The host's event bit of a device event code, 0 for an unknown code.
int EventBitOfDeviceCode(int code);
// The device code that the manager's event code (2, 3, 6, 7, 8) stands for,
// 0 for any other.
int DeviceCodeOfSearchCode(int code);
// The manager's event code of a host event bit (32 to 512), 0 for any other.
int SearchCodeOfHostBit(int bit);
// The manager's codes, in table order and each once, of the host's event
// types: its bits, and the kinds its event search page sends (0 alarm,
// 1 motion, 2 video loss, 14 every event); other values are dropped.
QList<int> SearchCodesOfHostTypes(const QList<int> &types);

// Query texts, the part after "/playback/search.php?".
QByteArray MonthQuery(int year, int month);
QByteArray HourQuery(int year, int month, int day, int hour);
QByteArray EdgeQuery(bool first);
QByteArray EventQuery(const QDate &start, const QDate &end);
QByteArray ClipSizeQuery(bool audio, const QDateTime &start, const QDateTime &end);

// A date-time's clock reading in the local zone, marked as UTC, so that it
// compares with the device's own clock readings.
QDateTime LocalClockReading(const QDateTime &time);
// The same clock reading marked as UTC.
QDateTime AsUtcReading(const QDateTime &time);

} // namespace devport1
