// The video-analytics state of one channel: kept by the session per channel,
// copied onto each packet handed to the renderer, which draws from it.
#pragma once

#include <QMap>
#include <QVariantList>

struct CVAState
{
    int value1 = 0;
    int value2 = 0;
    int keyFirst = -1;
    int keySecond = -1;
    // Items taken over from the plug-in's metadata records.
    QVariantList list1;
    QVariantList list2;
    QVariantList list3;
    // When each rule id last fired, milliseconds since 1970.
    QMap<int, qint64> lastSeen;
};
