// The search replies over any bytes (first byte: which reply, second: how
// many entries the caller has room for), each body handed over in a buffer
// of exactly its size: date information of both orders, month tables, a
// selection, mask arrays, 0x5AA5 and 16-byte event pages, the record index
// header, day-record and item pages, and the minutes an item marks.
#include <qel_search.h>
#include <qel_search_dl.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace qelint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int which = data[0] % 9;
    const int room = data[1] % 120;
    std::vector<uint8_t> body(data + 2, data + size);
    const uint8_t *b = body.empty() ? nullptr : body.data();
    const auto length = uint32_t(body.size());
    switch (which) {
    case 0: {
        search_date_info info;
        for (bool be : {true, false})
            if (search_parse_date_info(b, length, be, &info))
                (void)search_counts_sane(info.months, info.days);
        break;
    }
    case 1: {
        std::vector<month_info_t> months(static_cast<size_t>(room) + 1);
        if (search_parse_months_be(b, length, room, months.data()) > room)
            abort();
        month_info_t one;
        search_parse_month_le(b, length, &one);
        break;
    }
    case 2: {
        int32_t sel[3];
        search_parse_select(b, length, true, sel);
        search_parse_select(b, length, false, sel);
        std::vector<uint64_t> masks(static_cast<size_t>(room));
        for (bool be : {true, false})
            if (search_parse_u64s(b, length, be, room / 2, room, masks.data()) > room)
                abort();
        break;
    }
    case 3: {
        std::vector<search_event_t> list(static_cast<size_t>(room));
        int parsed = 0;
        const int n = search_parse_events_be(b, length, list.data(), room, &parsed);
        if (n > room || n > parsed)
            abort();
        for (int i = 0; i < n; ++i)
            if (list[size_t(i)].text && (size_t(list[size_t(i)].text_length) > length ||
                                         strlen(list[size_t(i)].text) != size_t(list[size_t(i)].text_length)))
                abort();
        for (int i = 0; i < n; ++i)
            free(list[size_t(i)].text);
        break;
    }
    case 4: {
        std::vector<search_event16_t> list(static_cast<size_t>(room));
        int parsed = 0;
        const int n = search_parse_events_le(b, length, list.data(), room, &parsed);
        if (n > room || n > parsed)
            abort();
        for (int i = 0; i < n; ++i)
            free(list[size_t(i)].text);
        break;
    }
    case 5: {
        search_index_header h;
        if (search_parse_index_header(b, length, &h) == 0 && h.count > kMaxDayRecords)
            abort();
        break;
    }
    case 6: {
        std::vector<db4_day> days(static_cast<size_t>(room));
        search_parse_day_page(b, length, days.data(), room);
        break;
    }
    case 7: {
        std::vector<db4_item> items(static_cast<size_t>(room));
        int taken = 0;
        search_parse_item_page(b, length, items.data(), room, &taken);
        if (taken > room)
            abort();
        for (int i = 0; i < taken; ++i)
            if (strlen(items[size_t(i)].text) > MAX_TEXTIN)
                abort();
        break;
    }
    default: {
        // Item heads of a page, each marking a map.
        search_map16_t map{};
        for (size_t at = 0; at + sizeof(db4_item_head) <= body.size(); at += sizeof(db4_item_head)) {
            db4_item_head head;
            memcpy(&head, body.data() + at, sizeof head);
            search_mark_item(&map, head);
        }
        break;
    }
    }
    return 0;
}
