// Conversions of a recorder's day, hour and minute records into the maps
// the host is sent. Every count and index is checked against the record it
// is read from: a record may come from any recorder.
#pragma once

#include <g2clientgdk/g2clientgdk.h>
#include <pdi/pdirecordmaps.h>

#include <QDate>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace devport5 {

constexpr int kCameras = 32;

// A day with recordings and the value word of the record that had it.
struct RecordedDate {
    QDate date;
    std::int32_t value = 0;
};

// Seconds since 1970 of an SDK time's elements read as UTC (the recorder's
// wall clock marked as UTC); 0 for an invalid time.
std::int64_t Seconds(const g2_time &t);
QDateTime WallAsUtc(const g2_time &t);
// The local wall-clock elements of t, marked as UTC.
QDateTime WallAsUtc(const QDateTime &t);

// Sorts records by their start, ascending and stable.
void SortByStart(std::list<g2_record_info> &records);

// The blocks whose entries the record holds (at most its block count).
int Blocks(const g2_record_info &record);

// Entry c of block k, or null when the record does not hold it.
const g2_time_range *Entry(const g2_record_info &record, int block, int camera);

// The days with recordings: blocks 1 to blocks - 1 of each record, block k
// standing for start + k - 1 days, counted when any of its entries has a
// flag. With a day table (32 x 186, zeroed first), each flagged entry also
// marks its camera's day, counted from the first day with recordings.
// The result is sorted by date.
std::vector<RecordedDate> RecordedDates(const std::list<g2_record_info> &records, DayRecordMap *table);

// Map 59 from the recorded dates, counted from requestTime.
void DayMap(const std::vector<RecordedDate> &dates, const QDateTime &requestTime, DayRecordMap *map);

// Map 57: minutes from the start of rangeStart's hour to rangeEnd.
void MinuteMap(const std::list<g2_record_info> &records, const QDateTime &rangeStart, const QDateTime &rangeEnd,
               MinuteRecordMap *map);

// Map 58: half hours from rangeStart's midnight to rangeEnd.
void HalfHourMap(const std::list<g2_record_info> &records, const QDateTime &rangeStart, const QDateTime &rangeEnd,
                 HalfHourRecordMap *map);

// Day records of the search family built from its record dates: one record
// per month with dates, 32 cameras, block count 32, block d marking every
// camera on day d of the month.
std::list<g2_record_info> DayRecordsFromDates(const g2_date_array &dates);

} // namespace devport5
