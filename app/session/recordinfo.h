// The record maps of the search side's notifications, read into the
// record information its owner is told of: one entry per channel of the
// search stream, as many cells as the map says it covers and no more than
// the map holds.
#pragma once

#include "searchcallback.h"

struct DayRecordMap;
struct HalfHourRecordMap;
struct MinuteRecordMap;

// A channel the map has no cells for gets cells of 0.
PB_REC_INFO RecordInfoOf(const MinuteRecordMap &map, int channels);
PB_REC_INFO RecordInfoOf(const HalfHourRecordMap &map, int channels);
PB_REC_INFO RecordInfoOf(const DayRecordMap &map, int channels);
