// Any bytes as an existing .dmd file, db5 image or self-playing program
// (first byte: which): open a writer on it, write one frame and one event,
// close. Nothing may read or write outside the records the file names.
#include "fuzz_rec_scratch.h"

#include <rec/dmd6e.h>
#include <rec/dmde.h>

using namespace qelint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int mode = data[0] % 3;
    ++data;
    --size;
    if (size > fuzzrec::kMaxInput)
        size = fuzzrec::kMaxInput;
    static const uint8_t picture[64] = {0, 0, 0, 1, 0x65};
    dmd6_event ev{};
    ev.kind = 7;
    ev.hour = 1;
    if (mode == 1) {
        const std::string path = fuzzrec::scratch("fuzz_dmd_reopen") + "/image.dmd";
        fuzzrec::writeFile(path, data, size);
        if (dmde *w = dmde_open(path.c_str(), 0)) {
            dmde_frame_desc f{};
            f.key = 1;
            f.time = 3600;
            f.data = picture;
            f.length = sizeof picture;
            dmde_write_frame(w, &f);
            dmde_add_event(w, &ev);
            dmde_close(w);
        }
        unlink(path.c_str());
        return 0;
    }
    const std::string path = fuzzrec::scratch("fuzz_dmd_reopen") + (mode == 0 ? "/file.dmd" : "/player.exe");
    fuzzrec::writeFile(path, data, size);
    if (dmd6e *w = dmd6e_open(path.c_str(), mode == 2 ? int64_t(size / 2) : 0)) {
        dmd6_frame_desc f{};
        f.key = 1;
        f.time = 3600;
        f.width = 640;
        f.height = 360;
        f.rate = 25;
        f.data = picture;
        f.length = sizeof picture;
        dmd6e_write_frame(w, &f);
        dmd6e_add_event(w, &ev);
        dmd6e_close(w);
    }
    unlink(path.c_str());
    return 0;
}
