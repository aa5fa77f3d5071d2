// The search replies of the DVRs, each read within its body: date
// information, month tables, selections, mask arrays and event pages.
#include "qel_search.h"

#include <cstdlib>
#include <cstring>

namespace qelint {

namespace {

// Reads four bytes in the given order; the caller has checked that they exist. Each byte is
// widened before its shift, so a top byte of 0x80 or more does not shift into the sign of an int.
uint32_t u32At(const uint8_t *p, bool big_endian)
{
    if (big_endian)
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint16_t u16Be(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }

} // namespace

// Takes the first six words, 24 bytes; a longer body is accepted and its rest ignored. On failure
// out is left as it was.
bool search_parse_date_info(const uint8_t *body, uint32_t length, bool big_endian, search_date_info *out)
{
    if (!body || length < 24 || !out)
        return false;
    uint32_t w[6];
    for (int i = 0; i < 6; ++i)
        w[i] = u32At(body + 4 * i, big_endian);
    *out = search_date_info{w[0], w[1], w[2], w[3], w[4], w[5]};
    return true;
}

bool search_counts_sane(uint32_t months, uint32_t days)
{
    if (months > kMaxMonths)
        return false;
    // The product is formed in 64 bits. Two months allow up to 62 days; with no months the day
    // count is not looked at.
    return months == 0 || uint64_t(days) <= uint64_t(months) * 31;
}

int search_parse_months_be(const uint8_t *body, uint32_t length, int count, month_info_t *out)
{
    if (!body || !out || count <= 0)
        return 0;
    // A record is 34 words, or 136 bytes: year, month and 32 day words. A body of 300 bytes holds
    // two whole records, and the remaining 28 bytes are dropped.
    const size_t whole = size_t(length) / (34 * 4);
    const int n = whole < size_t(count) ? int(whole) : count;
    for (int i = 0; i < n; ++i) {
        const uint8_t *p = body + size_t(i) * 34 * 4;
        out[i].year = int32_t(u32At(p, true));
        out[i].month = int32_t(u32At(p + 4, true));
        for (int d = 0; d < 32; ++d)
            out[i].days[d] = int32_t(u32At(p + 8 + 4 * d, true));
    }
    return n;
}

bool search_parse_month_le(const uint8_t *body, uint32_t length, month_info_t *out)
{
    if (!body || !out || length < sizeof(month_info_t))
        return false;
    out->year = int32_t(u32At(body, false));
    out->month = int32_t(u32At(body + 4, false));
    for (int d = 0; d < 32; ++d)
        out->days[d] = int32_t(u32At(body + 8 + 4 * d, false));
    return true;
}

bool search_parse_select(const uint8_t *body, uint32_t length, bool big_endian, int32_t out[3])
{
    if (!body || length < 12)
        return false;
    for (int i = 0; i < 3; ++i)
        out[i] = int32_t(u32At(body + 4 * i, big_endian));
    return true;
}

// Reads count values starting at index first of the body; with first 2, the first value lies at
// bytes 16 to 23. Values past the end are set to 0 and left out of the result, so out is filled in
// full and a short body shows in the return value.
int search_parse_u64s(const uint8_t *body, uint32_t length, bool big_endian, int first, int count, uint64_t *out)
{
    int taken = 0;
    for (int i = 0; i < count; ++i) {
        const size_t at = (size_t(first) + size_t(i)) * 8;
        out[i] = 0;
        if (!body || at + 8 > length)
            continue;
        const uint64_t hi = u32At(body + at, big_endian);
        const uint64_t lo = u32At(body + at + 4, big_endian);
        // hi is simply the word that comes first in the body. In little-endian order that is the
        // low half, hence the swapped roles.
        out[i] = big_endian ? (hi << 32 | lo) : (lo << 32 | hi);
        ++taken;
    }
    return taken;
}

// Walks items that each begin with a two-byte length not counting itself. *parsed counts all whole
// items, the result only those stored, so a caller with a null out or too little room can still
// learn how many there are.
int search_parse_events_be(const uint8_t *body, uint32_t length, search_event_t *out, int room, int *parsed)
{
    *parsed = 0;
    if (!body || length < 4)
        return 0;
    const uint32_t announced = u32At(body, true);
    size_t pos = 4;
    int stored = 0;
    while (uint32_t(*parsed) < announced && pos + 2 <= length) {
        const size_t l = u16Be(body + pos);
        // An item cut off by the end of the body ends the walk and is not counted.
        if (pos + 2 + l > length)
            break;
        // Fields past a short item read as 0.
        uint8_t it[22] = {};
        // The copy includes the length word, so the item's own first byte is it[2].
        memcpy(it, body + pos, l + 2 < sizeof it ? l + 2 : sizeof it);
        ++*parsed;
        if (stored < room && out) {
            search_event_t &e = out[stored];
            memset(&e, 0, sizeof e);
            e.event_class = it[2];
            e.sub_code = it[3];
            e.code = uint8_t(it[2] * 32 + it[3]);
            e.hour = it[4];
            e.minute = it[5];
            // Counts in half seconds: 42 in it[6] with the low bit of it[7] set gives 85.
            e.sec2 = uint8_t(it[6] * 2 + (it[7] & 1));
            // These three bytes run low to high, unlike the item's other multi-byte fields.
            e.entry_id = int32_t(it[8] | it[9] << 8 | it[10] << 16);
            if (it[2] == 3) {
                e.state_present = (it[11] & 0x80) ? 1 : 0;
                e.state = e.state_present ? (it[11] & 1) : 1;
            } else if (it[2] == 0) {
                e.value_a = u16Be(it + 12);
                e.value_b = u16Be(it + 14);
                e.value_e = int32_t(u32At(it + 16, true));
                e.value_c = it[20];
                e.value_d = it[21];
            } else if (it[2] == 4 && l > 10) {
                const size_t n = l - 10;
                e.text = static_cast<char *>(malloc(n + 1));
                if (e.text) {
                    memcpy(e.text, body + pos + 12, n);
                    e.text[n] = 0;
                    e.text_length = int32_t(strnlen(e.text, n));
                }
            }
            ++stored;
        }
        // Moves on by the announced length even when the item was not stored, which keeps the walk
        // aligned.
        pos += 2 + l;
    }
    return stored;
}

// The little-endian page has its item count in the second word, then items of 16 bytes, some
// followed by a text. Counting and storing are separate, as in search_parse_events_be.
int search_parse_events_le(const uint8_t *body, uint32_t length, search_event16_t *out, int room, int *parsed)
{
    *parsed = 0;
    if (!body || length < 8)
        return 0;
    const uint32_t announced = u32At(body + 4, false);
    size_t pos = 8;
    int stored = 0;
    while (uint32_t(*parsed) < announced && pos + 16 <= length) {
        const uint8_t *it = body + pos;
        const uint8_t code = it[0];
        const uint32_t textLength = u32At(it + 12, false);
        // Only codes 48 to 63 carry a text; for other codes the last word is not taken as a
        // length.
        const bool hasText = code >= 48 && code <= 63 && textLength > 0;
        // The loop condition guarantees that the subtraction cannot go below 0. Comparing this way
        // avoids a sum that a huge text length could wrap.
        if (hasText && textLength > length - pos - 16)
            break;
        ++*parsed;
        if (stored < room && out) {
            search_event16_t &e = out[stored];
            // The 16 bytes are kept as received, so the item still states its text length when the
            // allocation below fails and text stays null.
            memcpy(e.item, it, 16);
            e.text = nullptr;
            if (hasText) {
                e.text = static_cast<char *>(malloc(size_t(textLength) + 1));
                if (e.text) {
                    memcpy(e.text, it + 16, textLength);
                    e.text[textLength] = 0;
                }
            }
            ++stored;
        }
        // An item with a 20-byte text takes 36 bytes in all.
        pos += 16 + (hasText ? textLength : 0);
    }
    return stored;
}

namespace {

// A day's list of either event type with the texts its items own.
template <typename Event>
void freeEvents(Event *list, int count)
{
    if (!list)
        return;
    // count must be the number of items filled in, since each text pointer is passed to free; a
    // null one is harmless.
    for (int i = 0; i < count; ++i)
        free(list[i].text);
    free(list);
}

} // namespace

void search_free_events(search_event_t *list, int count) { freeEvents(list, count); }

void search_free_events16(search_event16_t *list, int count) { freeEvents(list, count); }

} // namespace qelint
