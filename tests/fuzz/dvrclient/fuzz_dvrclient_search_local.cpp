// Any bytes as a backup on the PC searched through the search session's
// exports: the input cut as the folder player's (a 2-byte length, a mode
// byte, a spare byte, that many bytes of data.db6, the rest the .dmd file of
// slots 0 and 7 of its first day). Mode bit 0: the event list (else the
// record maps), bit 1: the slot file opened alone, bits 2-3: a class filter,
// bits 4-7: the record filter. The session is opened, checked (and
// rebuilt), its dates, days, hour and minute maps and event lists read.
// Must hold: every request is answered (no hang), listed counts stay in the
// table's bounds and class 4 texts are terminated within their length.
#include <qel.h>
#include <dl_common.h>

#include "fuzz_rec_scratch.h"
#include "fuzz_search_driver.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzzsearch::Events events;
    static qel_session session = [] {
        dl_set_log_sink([](const char *) {});
        fuzzsearch::useShortPauses();
        qel_init();
        qel_session s = qel_search_new(0x43);
        qel_set_cb(s, &fuzzsearch::Events::Callback, &events);
        return s;
    }();
    if (size < 4 || size > fuzzrec::kMaxInput)
        return 0;
    size_t n = size_t(data[0]) << 8 | data[1];
    const uint8_t mode = data[2];
    data += 4;
    size -= 4;
    if (n > size)
        n = size;
    const std::string dir = fuzzrec::scratch("fuzz_search_local");
    const std::string db = dir + "/data.db6";
    fuzzrec::writeFile(db, data, n);
    uint32_t id = 0;
    if (n >= 40)
        id = uint32_t(data[28]) << 24 | uint32_t(data[29]) << 16 | uint32_t(data[30]) << 8 | data[31];
    char day[32];
    std::snprintf(day, sizeof day, "/%08u", id);
    const std::string folder = dir + day;
    mkdir(folder.c_str(), 0755);
    const std::string slots[] = {folder + "/000.dmd", folder + "/007.dmd"};
    for (const auto &s : slots)
        fuzzrec::writeFile(s, data + n, size - n);

    events.clear();
    qel_search_show(session, -1);
    const bool eventMode = mode & 1;
    qel_search_set_mode(session, eventMode ? 1 : 0);
    const int classes = (mode >> 2) & 3;
    qel_search_set_filter_type(session, classes == 0 ? -1 : 1 << classes, -1, classes == 1 ? 0 : -1, -1, -1);
    qel_search_set_filter_rei(session, mode >> 4);
    const std::string path = (mode & 2) ? slots[0] : dir;
    if (qel_search_open(session, path.c_str()) == 0)
        fuzzsearch::walk(events, session, eventMode);
    qel_search_close(session);
    for (const auto &s : slots)
        unlink(s.c_str());
    rmdir(folder.c_str());
    unlink(db.c_str());
    return 0;
}
