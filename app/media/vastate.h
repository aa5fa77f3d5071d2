// The video-analytics state of one channel: the device's rule set with the
// size of its analysis picture, and its latest detection report. The session
// keeps one per channel and copies it onto each packet handed to the
// renderer, which draws from it.
#pragma once

#include <pdi/vcadata.h>

#include <QList>
#include <QMap>

struct CVAState
{
    qint64 time = 0;  // when the objects were read, ms since 1970 UTC
    int inputWidth = -1;
    int inputHeight = -1;
    QList<VcaRule> rules;
    QList<VcaObject> objects;
    QList<VcaObject> fireObjects;
    // When each rule id last fired, milliseconds since 1970.
    QMap<int, qint64> lastSeen;
};
