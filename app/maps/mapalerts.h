// The device event kinds a map item blinks for, with the colour it blinks in
// and the label and skin icon the event dock lists them with: one table.
#pragma once

#include <QColor>
#include <QString>

struct MapAlertKind {
    int kind;            // the device event record's type
    const char *label;   // the dock's text (translated there); null: "Unknown"
    int iconId;          // the skin icon of the dock's row; 0: none
    QColor blinkColor;
};

// True for the kinds 2 to 23 but 4, 5, 10 and 14.
bool isMapAlertEvent(int kind);
// The row of an alert kind; null for any other kind.
const MapAlertKind *mapAlertKind(int kind);
