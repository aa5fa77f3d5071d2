// One scratch folder per fuzzing process, and inputs written as files there.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstdio>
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

// A backup folder cut from an input: a 2-byte length (big-endian), a mode
// byte, a spare byte, that many bytes of data.db6, the rest the .dmd file of
// slots 0 and 7 of its first day (the day folder is named by the first day
// record's id). Written into the scratch folder, removed when it goes out of
// scope; ok is false for an input too short or too long to cut.
struct BackupFolder {
    bool ok = false;
    uint8_t mode = 0;
    uint32_t dayId = 0;
    std::string dir;
    std::string db;
    std::string folder;
    std::string slotFiles[2];

    BackupFolder(const char *name, const uint8_t *data, size_t size)
    {
        if (size < 4 || size > kMaxInput)
            return;
        size_t n = size_t(data[0]) << 8 | data[1];
        mode = data[2];
        data += 4;
        size -= 4;
        if (n > size)
            n = size;
        dir = scratch(name);
        db = dir + "/data.db6";
        writeFile(db, data, n);
        if (n >= 40)
            dayId = uint32_t(data[28]) << 24 | uint32_t(data[29]) << 16 | uint32_t(data[30]) << 8 | data[31];
        char day[32];
        std::snprintf(day, sizeof day, "/%08u", dayId);
        folder = dir + day;
        mkdir(folder.c_str(), 0755);
        slotFiles[0] = folder + "/000.dmd";
        slotFiles[1] = folder + "/007.dmd";
        for (const auto &s : slotFiles)
            writeFile(s, data + n, size - n);
        ok = true;
    }
    ~BackupFolder()
    {
        if (!ok)
            return;
        for (const auto &s : slotFiles)
            unlink(s.c_str());
        rmdir(folder.c_str());
        unlink(db.c_str());
    }
    BackupFolder(const BackupFolder &) = delete;
    BackupFolder &operator=(const BackupFolder &) = delete;
};

} // namespace fuzzrec
