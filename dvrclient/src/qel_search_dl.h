// The replies of the DVRs that keep a DB4 record index, each read within its
// body, and how an item marks a minute map.
#pragma once

#include "qel_search.h"
#include "rec/db4.h"

namespace qelint {

struct search_index_header {
    uint32_t version, info_size, day_size, item_size, count;
    db4_info info;
    uint32_t word;
};

// 0x1100: 0 when the header is usable, else the reason code (49 for the
// 4-byte answer of a DVR without storage, 37 for a short one, 50 to 53 for
// version and record sizes, 37 for a count past what a day key can name).
int search_parse_index_header(const uint8_t *body, uint32_t length, search_index_header *out);
// 0x1103: the number of whole 704-byte records in the page; up to room
// are copied.
int search_parse_day_page(const uint8_t *body, uint32_t length, db4_day *out, int room);
// 0x1107: the number of whole items (head and extra bytes) the page holds,
// up to its announcement; up to room are copied into out (*taken).
int search_parse_item_page(const uint8_t *body, uint32_t length, db4_item *out, int room, int *taken);
// Sets the minutes an item covers within its hour (nothing when its span
// runs into the next hour).
void search_mark_item(search_map16_t *map, const db4_item_head &head);
// Range-filtered items of the selected day.
int search_download_items(const search_download_t *d);

} // namespace qelint
