// Unpacking the setup archive over any bytes (at most 64 KiB, so runs stay
// short): into one scratch folder, emptied after each input; anything
// written beside the folder fails the target.
#include <qel_setup_unpack.h>

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace qelint;

namespace {

std::string g_root;

int removeOne(const char *path, const struct stat *, int, struct FTW *)
{
    remove(path);
    return 0;
}

void emptyFolder(const std::string &path)
{
    nftw(path.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
    mkdir(path.c_str(), 0755);
}

// The root holds the input and the folder, nothing else.
void checkRoot()
{
    DIR *d = opendir(g_root.c_str());
    if (!d)
        abort();
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && name != "in.7z" && name != "out")
            abort();
    }
    closedir(d);
}

} // namespace

// A damaged header can make libarchive ask for gigabytes or terabytes of
// address space. It copes with a null answer and touches only what it reads,
// so ASan gives null above its maximum and libFuzzer's allocation limit is
// lifted for this target; its memory limit still holds what is used.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static char limit[] = "-malloc_limit_mb=1048576";
    static std::vector<char *> args;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + (*argc > 0 ? 1 : 0), limit);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    if (g_root.empty()) {
        // In memory where the system has it: each input writes a file and
        // a folder, and a disk's journal would be most of the time.
        char inMemory[] = "/dev/shm/fuzz_dvrclient_7z_unpack.XXXXXX";
        char onDisk[] = "/tmp/fuzz_dvrclient_7z_unpack.XXXXXX";
        const char *made = mkdtemp(inMemory);
        if (!made)
            made = mkdtemp(onDisk);
        if (!made)
            abort();
        g_root = made;
        atexit([] { nftw(g_root.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS); });
    }
    const std::string in = g_root + "/in.7z";
    const std::string out = g_root + "/out";
    emptyFolder(out);
    FILE *f = fopen(in.c_str(), "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);
    FILE *sink = fopen("/dev/null", "w");
    const int result = qel_setup_unpack_to(out.c_str(), in.c_str(), sink);
    fclose(sink);
    if (result != 0 && result != 1)
        abort();
    checkRoot();
    emptyFolder(out);
    return 0;
}
