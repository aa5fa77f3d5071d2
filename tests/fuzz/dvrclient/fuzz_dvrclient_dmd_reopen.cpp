// Any bytes as an existing .dmd file, db5 image or self-playing program
// (first byte: which): open a writer on it, write one frame and one event,
// close. Nothing may read or write outside the records the file names.
#include <rec/dmd6e.h>
#include <rec/dmde.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

char g_dir[64];

void cleanUp()
{
    rmdir(g_dir);
}

std::string scratch()
{
    if (!g_dir[0]) {
        std::strcpy(g_dir, "/tmp/fuzz_dmd_reopen.XXXXXX");
        if (!mkdtemp(g_dir))
            std::strcpy(g_dir, "/tmp");
        else
            std::atexit(cleanUp);
    }
    return g_dir;
}

void writeFile(const std::string &path, const uint8_t *data, size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    if (write(fd, data, size) < 0) {
    }
    close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int mode = data[0] % 3;
    ++data;
    --size;
    if (size > 256 * 1024)
        size = 256 * 1024;
    static const uint8_t picture[64] = {0, 0, 0, 1, 0x65};
    dmd6_event ev{};
    ev.kind = 7;
    ev.hour = 1;
    if (mode == 1) {
        const std::string path = scratch() + "/image.dmd";
        writeFile(path, data, size);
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
    const std::string path = scratch() + (mode == 0 ? "/file.dmd" : "/player.exe");
    writeFile(path, data, size);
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
