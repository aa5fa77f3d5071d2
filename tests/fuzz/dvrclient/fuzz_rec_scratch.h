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

// Puts data as the whole contents of an open file: the file is written over
// in place, its pages kept, rather than made and removed again.
inline void replaceContents(int fd, const uint8_t *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
        if (n <= 0)
            break;
        done += size_t(n);
    }
    if (ftruncate(fd, off_t(size)) != 0) {
    }
}

// One input file of the scratch folder, made at the first input and written
// over by every later one (for readers: nothing replaces it meanwhile);
// removed at exit. For a function-local static.
struct InputFile {
    std::string path;
    int fd = -1;

    InputFile(const char *name, const char *file) : path(scratch(name) + "/" + file)
    {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    }
    ~InputFile()
    {
        if (fd >= 0)
            close(fd);
        unlink(path.c_str());
    }
    void put(const uint8_t *data, size_t size) const
    {
        if (fd >= 0)
            replaceContents(fd, data, size);
    }
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
};

// The files of one backup folder, made at the first input and written over
// by every later one (the players only read them); removed at exit. Plain
// buffers: the clean-up at exit runs after static strings are gone.
struct BackupFiles {
    bool made = false;
    int db = -1;
    int slot = -1;
    char dbPath[96] = {};
    char folderPath[96] = {};
    char slotPaths[2][112] = {};

    static BackupFiles &get()
    {
        static BackupFiles files;
        return files;
    }
    static void remove()
    {
        BackupFiles &f = get();
        for (const char *p : f.slotPaths)
            unlink(p);
        rmdir(f.folderPath);
        unlink(f.dbPath);
    }
    // The day folder under its new name, with the two slot names (one file).
    void name(const std::string &dir, uint32_t dayId)
    {
        char folder[96];
        std::snprintf(folder, sizeof folder, "%s/%08u", dir.c_str(), dayId);
        if (std::strcmp(folder, folderPath) == 0)
            return;
        if (rename(folderPath, folder) != 0)
            return;
        std::strcpy(folderPath, folder);
        std::snprintf(slotPaths[0], sizeof slotPaths[0], "%s/000.dmd", folderPath);
        std::snprintf(slotPaths[1], sizeof slotPaths[1], "%s/007.dmd", folderPath);
    }
    bool make(const std::string &dir)
    {
        if (made)
            return db >= 0 && slot >= 0;
        made = true;
        std::snprintf(dbPath, sizeof dbPath, "%s/data.db6", dir.c_str());
        std::snprintf(folderPath, sizeof folderPath, "%s/%08u", dir.c_str(), 0u);
        std::snprintf(slotPaths[0], sizeof slotPaths[0], "%s/000.dmd", folderPath);
        std::snprintf(slotPaths[1], sizeof slotPaths[1], "%s/007.dmd", folderPath);
        mkdir(folderPath, 0755);
        db = open(dbPath, O_RDWR | O_CREAT | O_TRUNC, 0644);
        slot = open(slotPaths[0], O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (slot >= 0 && link(slotPaths[0], slotPaths[1]) != 0) {
            close(slot);
            slot = -1;
        }
        std::atexit(remove);
        return db >= 0 && slot >= 0;
    }
};

// A backup folder cut from an input: a 2-byte length (big-endian), a mode
// byte, a spare byte, that many bytes of data.db6, the rest the .dmd file of
// slots 0 and 7 of its first day (the day folder is named by the first day
// record's id). Written into the scratch folder; ok is false for an input
// too short or too long to cut. One folder per process, written over by the
// next input.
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
        BackupFiles &files = BackupFiles::get();
        if (!files.make(dir))
            return;
        replaceContents(files.db, data, n);
        if (n >= 40)
            dayId = uint32_t(data[28]) << 24 | uint32_t(data[29]) << 16 | uint32_t(data[30]) << 8 | data[31];
        files.name(dir, dayId);
        replaceContents(files.slot, data + n, size - n);
        db = files.dbPath;
        folder = files.folderPath;
        slotFiles[0] = files.slotPaths[0];
        slotFiles[1] = files.slotPaths[1];
        ok = true;
    }
    BackupFolder(const BackupFolder &) = delete;
    BackupFolder &operator=(const BackupFolder &) = delete;
};

} // namespace fuzzrec
