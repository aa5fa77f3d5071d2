// The search object's event, POS and video-analytics searches over its
// search session: the host's event types to the recorder's, the result
// records to the text lists the host splits. The list builders read only
// the bytes a result copy holds, so tests and fuzzers drive them directly.
#pragma once

#include <devport3/pwt/pwtsearchuithread.h>

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

namespace devport3 {

// The host's event types as the recorder's event codes (0 → 6, 1 → 2,
// 2 → 3, 3 → 12, 4 → 13); other types are dropped.
QList<int> ToRecorderEventTypes(const QList<int> &hostTypes);
// The host's analytics types 6 to 13 as the recorder's 15 to 22; other
// types are dropped.
QList<int> ToRecorderVaTypes(const QList<int> &hostTypes);
// A result's recorder code as the host's type: the session's code
// conversion, then back to the host's numbering; codes outside the table
// pass unchanged.
int HostEventType(uint32_t recorderCode);
// -1 when the code converts to no analytics type.
int HostVaType(uint32_t recorderCode);

// Append the entries of a result copy to out: events and analytics as
// "channel+1|type|yyyy-MM-dd|hh:mm:ss" joined by ",", POS results as
// "channel;text;year-MM-dd hh:mm:ss" joined by "\r\n". Records beyond the
// bytes held are not read.
void AppendEventList(const PwtSearchResults &results, QString *out);
void AppendVaList(const PwtSearchResults &results, QString *out);
void AppendPosList(const PwtSearchResults &results, QString *out);

// The searches as the search object's exports run them: false (out
// untouched) when the session is not logged in, the text does not parse or
// the recorder gives no answer within the session's wait. Without the
// recorder's event or POS search a count is -1 with true, a list false.
bool GetEventCount(CPwtSearchUIThread &ui, const QString &xml, int *count);
bool GetEvents(CPwtSearchUIThread &ui, const QString &xml, QString *out);
bool GetVAEventCount(CPwtSearchUIThread &ui, const QString &xml, int *count);
bool GetVAEvents(CPwtSearchUIThread &ui, const QString &xml, QString *out);
bool GetPosEventCount(CPwtSearchUIThread &ui, const QString &xml, int *count);
bool GetPosEvents(CPwtSearchUIThread &ui, const QString &xml, QString *out);
bool GetThumbnail(CPwtSearchUIThread &ui, int channel, const QDateTime &time, int a, int b, int c);

} // namespace devport3
