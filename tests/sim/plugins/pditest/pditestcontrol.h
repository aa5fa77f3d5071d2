// Control interface of the recording test plug-in "pditest.pdi". Tests
// resolve these extra exports from the same loaded file the adapters use,
// read what the plug-in received and script what it answers and sends.
#pragma once

#include <pdi/pdirecords.h>
#include <pdi/vcadata.h>

#include <QByteArray>
#include <QList>
#include <QString>

// One export call as the plug-in received it.
struct PDITestCall
{
    QString name;                 // the export's name
    PDIHANDLE handle = 0;
    bool known = false;           // the handle named a live object of the plug-in
    QList<QString> documents;     // text arguments, in order (XML documents)
    QList<qint64> values;         // scalar arguments, then the fields of a record argument
};

// One scripted delivery through an object's registered handlers.
struct PDITestEvent
{
    int kind = PDI_HANDLER_NOTIFY;   // or PDI_HANDLER_STREAM
    int delayMs = 0;                 // wait before this delivery
    // notify: code, plain payload and value; payloadRecord 1 sends a
    // _PDIMSGSTREAMPARAM (fields[0] channel, fields[1] stream data type),
    // 2 a _PDIEVENTDATA (fields: event type, value, sub-kind, channel).
    int code = 0;
    qint64 payload = 0;
    int value = 0;
    int payloadRecord = 0;
    int fields[4] = {0, 0, 0, 0};
    // The rest of a _PDIEVENTDATA; with withVca the VA data is the address
    // of a copy of vca that lives for the delivery.
    qint64 vaData = 0;
    int vaData2 = 0;
    int eventTime = 0;
    bool withVca = false;
    VcaData vca;
    // stream packet: a _PDISTREAMDATA with a _PDIDATAVIDEO (mediaType 1)
    // or _PDIDATAAUDIO (mediaType 2) descriptor.
    int streamId = 1;
    int mediaType = 1;
    int channel = 0;
    QByteArray data;
    int codec = 3;
    int width = 0;
    int height = 0;
    int frameType = 1;
    qint64 captureTime = 0;
    int captureMs = 0;
    // Wait between taking the copy of the handler list and calling it, as a
    // plug-in thread can be when the host unregisters meanwhile.
    int holdMs = 0;
    // The rest of a recorded packet: the video header's display flag, the
    // capture's daylight-saving mark, the end mark, the audio header.
    int display = 1;
    int captureDst = 0;
    int endMark = 0;
    int audioChannels = 0;
    int audioRate = 0;
    int audioClockRate = 0;
};

// payloadRecord 3: the notification's payload is a 64-bit block holding
// the event's payload value (a clip size), valid for the delivery.

// Clears the call log, the script and the replay queue.
typedef void (*PFN_PDITEST_Reset)();
// Copies the call log.
typedef void (*PFN_PDITEST_GetCalls)(QList<PDITestCall> *out);
// The result an export gives from now on (bool exports: value != 0; the
// PTZ and trigger exports also store it in the record's result field).
typedef void (*PFN_PDITEST_SetReturn)(const char *exportName, qint64 value);
// The text an export writes into its reply or result string. For
// PDILIVE_GetStreamName a reply holds the names, one line per channel: a
// channel past the last line or with an empty line gets none; for
// PDILIVE_GetSatelliteState it holds the channels' names likewise, written
// into the state block; for PDILIVE_GetPath the listing, one "name\tkind"
// line an entry (kind "d" a folder, "f" a file).
typedef void (*PFN_PDITEST_SetReply)(const char *exportName, const QString &reply);
// Makes an export throw a C++ exception.
typedef void (*PFN_PDITEST_SetThrow)(const char *exportName, bool on);
// Queues events for the object behind handle, delivered in order on the
// plug-in's own replay thread.
typedef void (*PFN_PDITEST_Replay)(PDIHANDLE handle, const QList<PDITestEvent> &events);
// Waits until the replay queue is empty and no delivery runs; false on time-out.
typedef bool (*PFN_PDITEST_WaitIdle)(int timeoutMs);
// Number of live objects of the plug-in.
typedef int (*PFN_PDITEST_ObjectCount)();
// Makes an export take this long before it answers (0: at once); a call
// already held answers once the time now set has passed since it began.
typedef void (*PFN_PDITEST_SetDelay)(const char *exportName, int ms);
// Waits until a delivery holds its copy of the handler list; false on time-out.
typedef bool (*PFN_PDITEST_WaitHolding)(int timeoutMs);
// Decoder objects decode through the rendering library (true) or only
// record and answer as scripted (false, the start).
typedef void (*PFN_PDITEST_SetRealDecode)(bool on);
