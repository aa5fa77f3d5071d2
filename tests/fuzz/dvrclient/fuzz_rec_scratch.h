// One scratch folder per fuzzing process, and inputs written as files there.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzzrec {

constexpr size_t kMaxInput = 256 * 1024;

// Scratch files live on a memory filesystem where there is one: on a disk,
// creating and unlinking files per input (and the discards and syncs behind
// them) took most of each input's time.
inline const char *scratchRoot()
{
    static const char *root = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return root;
}

inline char *dirName()
{
    static char dir[64];
    return dir;
}

inline void cleanUp()
{
    rmdir(dirName());
}

inline std::string scratch(const char *name)
{
    char *dir = dirName();
    if (!dir[0]) {
        std::snprintf(dir, 64, "%s/%s.XXXXXX", scratchRoot(), name);
        if (!mkdtemp(dir))
            std::strcpy(dir, scratchRoot());
        else
            std::atexit(cleanUp);
    }
    return dir;
}

inline void writeFile(const std::string &path, const uint8_t *data, size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    if (write(fd, data, size) < 0) {
    }
    close(fd);
}

} // namespace fuzzrec
