// Payloads of the search family's record notifications: the recorded period
// (56), the per-minute, per-half-hour and per-day maps of where recordings
// exist (57 to 59) and the byte size of a clip (73). They belong to the
// plug-in and are valid only while the notification is delivered.
#pragma once

#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <vector>

// Codes of the notifications that carry these payloads.
enum PDI_RECORD_NOTIFY : int {
    PDI_NOTIFY_RECORD_RANGE = 56,
    PDI_NOTIFY_MINUTE_MAP = 57,
    PDI_NOTIFY_HALF_HOUR_MAP = 58,
    PDI_NOTIFY_DAY_MAP = 59,
    PDI_NOTIFY_CLIP_SIZE = 73,
};

// 56: five consecutive date-times, each a clock reading marked as UTC.
struct RecordRangeTimes
{
    QDateTime now;
    QDateTime first;
    QDateTime last;
    QDateTime unused[2];
};

// 57: one entry of two arrays of 1440 cells from the start minute on: the
// minute flags (1 recorded, 0 not), and a second array that stays 0.
struct MinuteRecordEntry
{
    std::vector<std::int32_t> minutes;
    std::vector<std::int32_t> second;
};

struct MinuteRecordMap
{
    static constexpr int kCells = 1440;
    std::vector<MinuteRecordEntry> entries;
    std::int64_t start = 0; // seconds since 1970 of the start's clock reading
    std::int64_t hours = 0;
};

// 58: a cell per half hour (1 when any of its minutes is recorded), room for
// 32 channels of 31 days.
struct HalfHourRecordMap
{
    static constexpr int kCells = 47616;
    static constexpr int kMaxCount = 1488;
    std::int32_t cells[kCells] = {};
    std::int64_t start = 0;
    std::int64_t hours = 0;
};

// 59: a cell per day (1 when recorded), room for 32 channels of 186 days.
struct DayRecordMap
{
    static constexpr int kCells = 5952;
    static constexpr int kMaxDays = 186;
    std::int32_t cells[kCells] = {};
    std::int64_t start = 0;
    std::int64_t days = 0;
};

static_assert(sizeof(RecordRangeTimes) == 5 * sizeof(QDateTime), "five consecutive date-times");
static_assert(offsetof(HalfHourRecordMap, start) == HalfHourRecordMap::kCells * 4, "");
static_assert(offsetof(DayRecordMap, start) == DayRecordMap::kCells * 4, "");
