// The live session's answer readers and its status-change step over any
// bytes: byte 0 the camera, sensor and alarm-output counts, then answers of
// [selector, u16 length, body]; the selector's low bit is the byte order,
// the rest picks the command. Each body lies in a buffer of exactly its size.
#include "fuzz_pieces.h"

#include <qel_live.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace qelint;

namespace {

const uint32_t kLe[] = {0x811C, 0x100B, 0x1008, 0x1009, 0x100A};
const uint32_t kBe[] = {0x0305, 0x0124, 0x0125, 0x0131, 0x0307, 0x0600, 0x0700, 0x0701,
                        0x0708, 0x0710, 0x0711, 0x0800, 0x0801, 0x0123, 0x0303};

int onEvent(void *, const qel_time_stamp *stamp, int kind, int index, const char *text)
{
    if (!stamp || !text || strlen(text) > 2100 || index < 0 || index > 31 || kind < 0 || kind > 22)
        abort();
    return 0;
}

int onSession(void *, int event, int64_t value)
{
    if (event == QEL_EV_LIVE_EVENT_LOG) {
        const auto *e = reinterpret_cast<const qel_event_log_entry *>(intptr_t(value));
        if (e->text_length > sizeof e->text)
            abort();
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzdvr::startLibrary();
    if (size < 1)
        return 0;
    qel_session session = qel_live_new(1, 0);
    if (!session)
        return 0;
    auto *r = reinterpret_cast<qel_live_record *>(session);
    vrk_ra *ra = r->head.connection;
    ra->cameras = data[0] & 0x3F;  // up to 63: more than the library keeps
    ra->sensors = (data[0] >> 3) & 0x1F;
    ra->alarms = 33 - (data[0] & 0x1F);
    strcpy(ra->user, "admin");
    qel_set_cb(session, onSession, nullptr);
    qel_live_set_event_cb(session, onEvent, nullptr);
    fuzzdvr::Pieces pieces(data, size, 1, 1);
    while (pieces.next()) {
        const uint8_t sel = uint8_t(pieces.head());
        const size_t length = pieces.length();
        const bool be = sel & 1;
        const uint32_t cmd = be ? kBe[(sel >> 1) % (sizeof kBe / sizeof kBe[0])]
                                : kLe[(sel >> 1) % (sizeof kLe / sizeof kLe[0])];
        qel_live_handle_answer(r, cmd, pieces.bodyOrNull(), uint32_t(length), be);
        const qel_storage_info &s = r->st.storage;
        const qel_health_info &h = r->st.health;
        if (s.disks < 0 || (s.disks > 0 && !s.disk_f) || h.disks < 0 || (h.disks > 0 && !h.disk_f))
            abort();
        for (const auto &name : r->st.alarm_names)
            if (!memchr(name, 0, sizeof name))
                abort();
    }
    qel_live_delete(session);
    return 0;
}
