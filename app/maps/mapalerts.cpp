/*
 * Looks event kinds up in one constant table, so being listed there is what makes a kind an alert.
 */
#include "mapalerts.h"

namespace {

// Kinds are matched by value, not by position, and the first match wins, so each needs one row. A
// new row also lets that kind open quick views.
const MapAlertKind kAlertKinds[] = {
    {2, "Motion", 39, QColor(0, 104, 184)},
    {3, "Video Loss", 43, QColor(59, 83, 106)},
    {6, "Alarm %1", 37, QColor(245, 179, 36)},
    {7, "Trigger %1", 42, QColor(176, 22, 23)},
    {8, nullptr, 0, QColor(50, 50, 50)},
    {9, "Audio", 38, QColor(16, 168, 42)},
    {11, "HDD Error", 44, QColor(176, 22, 23)},
    {12, nullptr, 0, QColor(80, 80, 80)},
    {13, nullptr, 0, QColor(90, 90, 90)},
    {15, "VA Motion", 39, QColor(100, 100, 100)},
    {16, "Line Detect", 39, QColor(110, 110, 110)},
    {17, "Field Detect", 39, QColor(120, 120, 120)},
    {18, "Absent", 39, QColor(130, 130, 130)},
    {19, "Loitering", 39, QColor(140, 140, 140)},
    {20, "Tamper", 41, QColor(0, 104, 184)},
    {21, "Human Detect", 39, QColor(160, 160, 160)},
    {22, "Intrusion", 39, QColor(170, 170, 170)},
    {23, nullptr, 0, QColor(232, 32, 64)},
};

} // namespace

// The result points into the constant table: it stays valid and must not be deleted.
const MapAlertKind *mapAlertKind(int kind)
{
    for (const MapAlertKind &k : kAlertKinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

bool isMapAlertEvent(int kind)
{
    return mapAlertKind(kind) != nullptr;
}
