// Any bytes as a .dmd file searched: the day list and calendar, maps in
// both map modes, event lists with a range and a text. The input's zero
// runs are packed (fuzz_zero_runs.h).
#include <dl_common.h>

#include "fuzz_rec_scratch.h"
#include "fuzz_zero_runs.h"

#include <rec/dmd6f.h>

using namespace qelint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *packed, size_t packedSize)
{
    // The finder's complaints about a bad file are made, not written: a
    // line on the fuzzer's output for most inputs.
    static const bool quiet = (dl_set_log_sink([](const char *) {}), true);
    (void)quiet;
    const fuzzzero::Unpacked<fuzzzero::kUnpackedFiles> input(packed, packedSize);
    if (input.size < 1)
        return 0;
    const uint8_t mode = input.data[0];
    const uint8_t *data = input.data + 1;
    const size_t size = input.size - 1;
    static const fuzzrec::InputFile file("fuzz_dmd_finder", "f.dmd");
    file.put(data, size);
    const std::string &path = file.path;
    for (int maps = 0; maps < 2; ++maps) {
        dmd6f *f = dmd6f_open(path.c_str(), maps, mode & 0x80 ? 1u : 0u, mode & 1 ? 1u : 0u);
        if (!f)
            continue;
        uint64_t rec[32], ev[32];
        dmd6f_event out[32];
        uint32_t numbers[32];
        int y, m, d, counts[32];
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < 3; ++i) {
                dmd6f_get_day(f, i, &y, &m, &d, counts, counts + 1);
                dmd6f_get_month(f, i, &y, &m, counts);
                dmd6f_hour_map(f, i, rec, ev);
                dmd6f_minute_map(f, i, mode % 24, rec, ev);
                dmd6f_second_map(f, i, mode % 24, mode % 60, rec, ev);
                dmd6f_get_events(f, i, 0, 32, out, numbers);
                dmd6f_get_events(f, i, 1, 3, out, nullptr);
            }
            dmd6f_find_day(f, 2026, 12, 19, 0);
            if (maps) {
                dmd6f_set_event_only(f, 1);
            } else {
                dmd6f_set_text(f, "Gate", 1);
                dmd6f_set_range(f, 10, 86000);
            }
        }
        dmd6f_close(f);
    }
    return 0;
}
