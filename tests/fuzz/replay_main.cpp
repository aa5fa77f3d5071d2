// Replays fuzz inputs in the ordinary test build: every file named on the
// command line, or found in a folder named there, is fed once to the target.
// The first argument is the target's seed corpus: a corpus that is missing
// or empty fails the replay, since it would test nothing. Later ones (the
// regression inputs) may be absent.
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

static bool readFile(const std::string &path, std::vector<uint8_t> &out)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

static int replay(const std::string &path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return 0;
    if (S_ISDIR(st.st_mode)) {
        int count = 0;
        if (DIR *d = opendir(path.c_str())) {
            while (dirent *e = readdir(d)) {
                std::string name = e->d_name;
                if (name == "." || name == ".." || name == "README")
                    continue;
                count += replay(path + "/" + name);
            }
            closedir(d);
        }
        return count;
    }
    std::vector<uint8_t> data;
    if (!readFile(path, data))
        return 0;
    LLVMFuzzerTestOneInput(data.data(), data.size());
    return 1;
}

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    // A target may add libFuzzer flags in its initialiser; they mean
    // nothing here.
    std::vector<const char *> places;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-')
            places.push_back(argv[i]);
    if (places.empty()) {
        std::fprintf(stderr, "usage: %s CORPUS [MORE...]\n", argv[0]);
        return 2;
    }
    int count = replay(places[0]);
    if (count == 0) {
        std::fprintf(stderr, "no seed input in %s\n", places[0]);
        return 1;
    }
    for (size_t i = 1; i < places.size(); ++i)
        count += replay(places[i]);
    // Always run the empty input too: it is the smallest edge case.
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(""), 0);
    std::printf("replayed %d inputs\n", count + 1);
    return 0;
}
