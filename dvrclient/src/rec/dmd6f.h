// The .dmd finder of search: days and their calendar, record maps and event
// lists of one file, without playing it. One object per open file, owned by
// one worker thread. A finder is opened in map mode or in event mode; calls
// of the other mode fail.
#pragma once

#include "dmd6.h"

namespace qelint {

constexpr int32_t kDmd6fValidity = 17528;

struct dmd6f;

// One event found. Text kinds carry the loaded text (valid until the
// finder's results are dropped); other kinds the entry's packed word and
// offset, or for version-1552 files the picture values their codes name.
struct dmd6f_event {
    uint8_t kind;
    uint8_t hour;
    uint8_t minute;
    uint8_t sec2;
    uint32_t duration;
    uint32_t packed;
    uint32_t offset;
    uint16_t height;
    uint16_t width;
    uint8_t rate;
    uint8_t b13;
    uint8_t b14;
    const char *text;
    uint32_t text_length;
};

dmd6f *dmd6f_open(const char *path, int map_mode, uint32_t excluded, uint32_t text_mask);
void dmd6f_close(dmd6f *f);
int dmd6f_set_kinds(dmd6f *f, const uint8_t kinds[kDmdEventKinds]);
int dmd6f_set_text(dmd6f *f, const char *text, uint32_t text_mask);
int dmd6f_set_range(dmd6f *f, int start, int end);
int dmd6f_set_event_only(dmd6f *f, int flag);
int dmd6f_find_day(dmd6f *f, int year, int month, int day, int n);
int dmd6f_get_day(dmd6f *f, int index, int *year, int *month, int *day, int *count, int *day_index);
// A finder's listed day handed out through the places the caller asks for
// (each may be null).
template <class Entry>
void rec_day_out(const Entry &e, int *year, int *month, int *day, int *count)
{
    if (year)
        *year = e.year;
    if (month)
        *month = e.month;
    if (day)
        *day = e.day;
    if (count)
        *count = e.count;
}
int dmd6f_get_month(dmd6f *f, int n, int *year, int *month, int counts[32]);
int dmd6f_hour_map(dmd6f *f, int index, uint64_t recorded[32], uint64_t events[32]);
int dmd6f_minute_map(dmd6f *f, int index, int hour, uint64_t recorded[32], uint64_t events[32]);
int dmd6f_second_map(dmd6f *f, int index, int hour, int minute, uint64_t recorded[32], uint64_t events[32]);
int dmd6f_get_events(dmd6f *f, int index, int n, int count, dmd6f_event *out, uint32_t *numbers);

// Over the 10-minute files of one day of a recording folder.
struct dmd6f_setup {
    uint32_t excluded;
    uint32_t text_mask;
    const uint8_t *kinds; // NULL: every kind
    const char *text;     // NULL or empty: none
};
struct dmd6f_slot_item {
    int slot;
    int first;
    int count;
};
struct dmd6f_day_list;
// folder and day id name the files "%s/%08d/%03d.dmd".
dmd6f_day_list *dmd6f_day_list_new(const char *folder, uint32_t day_id, const dmd6f_setup &setup);
// Frees the list, its open finder and the texts its results point at.
void dmd6f_day_list_free(dmd6f_day_list *list);
int64_t dmd6f_day_count_events(dmd6f_day_list *list, int start, int end, const db6_day &record);
int dmd6f_day_items(const dmd6f_day_list *list, const dmd6f_slot_item **items);
// Texts of the results stay valid until the list is freed.
int dmd6f_day_get_events(dmd6f_day_list *list, int n, int count, uint32_t *numbers, dmd6f_event *out);
uint64_t db6_count_kinds(const db6_day &record, const uint8_t kinds[kDmdEventKinds]);

} // namespace qelint
