// Any bytes as a .dmd file played: first byte picks the mode (all frames,
// events only, a kind filter with a text), then seeks, picks forward and
// backward, a picture group and the next time. The input's zero runs are
// packed (fuzz_zero_runs.h).
#include <dl_common.h>

#include "fuzz_rec_scratch.h"
#include "fuzz_zero_runs.h"

#include <rec/dmd6d.h>

using namespace qelint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *packed, size_t packedSize)
{
    // The reader's complaints about a bad file are made, not written: a
    // line on the fuzzer's output for most inputs.
    static const bool quiet = (dl_set_log_sink([](const char *) {}), true);
    (void)quiet;
    const fuzzzero::Unpacked<fuzzzero::kUnpackedFiles> input(packed, packedSize);
    if (input.size < 1)
        return 0;
    const uint8_t mode = input.data[0];
    const uint8_t *data = input.data + 1;
    const size_t size = input.size - 1;
    static const fuzzrec::InputFile file("fuzz_dmd_reader", "f.dmd");
    file.put(data, size);
    const std::string &path = file.path;
    uint8_t filter[kDmdEventKinds] = {};
    for (int k = 0; k < kDmdEventKinds; k += 3)
        filter[k] = 1;
    dmd6d *r = dmd6d_open(path.c_str(), mode & 0x80 ? 2u : 0u, 0, mode & 1, mode & 2 ? filter : nullptr,
                          mode & 2 ? "gate" : nullptr);
    if (r) {
        uint8_t all[32];
        std::memset(all, mode & 4 ? 1 : 0, sizeof all);
        dmd6_frame_ref out[60], text[2], audio;
        double t = 0;
        uint8_t status[kDmd6dStatusSize];
        uint32_t info[kDmdInfoWords];
        for (const int day : {0, -3, 1}) {
            if (dmd6d_seek(r, -2, day) != 0)
                continue;
            const double first = r->current;
            for (int dir = 1; dir >= 0; --dir) {
                dmd6d_set_play(r, dir, 0.5, 1.0, dir, all);
                for (int step = 0; step < 6; ++step) {
                    dmd6d_seek(r, first + step * 0.7, -1);
                    for (int c = 0; c < 3; ++c)
                        for (int k = 0; k < 2; ++k) {
                            dmd6d_pick_frames(r, &audio, c, k, out, text);
                            dmd6d_pick_gop(r, text, c, k, out);
                        }
                    dmd6d_next_time(r, &t);
                }
            }
            // Camera 0 leaves the later days (once: another call would only
            // scan the day again).
            if (!(r->excluded & 1))
                dmd6d_set_excluded(r, 1);
            dmd6d_get_status(r, status, 1);
            dmd6d_get_info(r, info);
        }
        char name[256];
        int count;
        dmd6d_get_camera_info(r, name, name, &count);
        dmd6d_get_camera_name(r, 0, name);
        dmd6d_close(r);
    }
    return 0;
}
