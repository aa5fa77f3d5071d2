// The replies of the search side's event, video-analytics and POS
// searches: records of one event each, in the devices' own text formats.
#pragma once

#include <media/pbmanage.h>

#include <QList>
#include <QString>

enum EventReplyKind : int {
    kEventReplyNormal = 0,  // "channel|kind|yyyy-MM-dd|hh:mm:ss" records joined by ","
    kEventReplyVA = 1,      // "channel|kind|yyyyMMddhhmmss" records joined by ","
    kEventReplyPOS = 2,     // "channel;yyyy-MM-dd hh:mm:ss;text" records joined by CR LF
};

// A channel a search asked for: where it is shown, its key and its device channel.
struct EVENT_REPLY_CHANNEL
{
    int position = 0;
    QString key;
    int channel = -1;
};

// The events of reply, in reply order, whose 1-based channel is one of
// channels; at most maxEvents (a negative count: all). A record that does
// not read as its kind's format is passed over.
QList<PB_EVENT_ITEM> ParseEventReply(int kind, const QString &reply, const QList<EVENT_REPLY_CHANNEL> &channels,
                                     int maxEvents, const QString &deviceName);
