// Unpacking the DVR's setup archive (7z) into a folder with libarchive.
// Every name is checked before anything of its entry is written: it stays
// inside the folder (no absolute name, no "..", no empty or "." part), is
// ASCII, and names a folder or a regular file (no link, hard link, device or
// pipe). Everything is made relative to the folder's descriptor, never
// through a link; a file that is there already is removed and made anew, so
// that nothing is written through it; modes are ours, not the archive's.
#include "qel_setup_unpack.h"

#include "qel.h"
#include "qel_setup.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace qelint {

namespace {

constexpr int64_t kMaxEntryBytes = int64_t(256) << 20;
constexpr int kDataError = 1;

// The name of an entry as its bytes (each unit's low byte), or false.
bool safeName(const archive_entry *entry, std::string *out)
{
    const wchar_t *wide = archive_entry_pathname_w(const_cast<archive_entry *>(entry));
    if (!wide || !*wide)
        return false;
    std::string name;
    for (const wchar_t *p = wide; *p; ++p) {
        if (*p > 0x7F || *p == 0)
            return false;
        name += char(*p);
    }
    if (name[0] == '/')
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = name.find('/', start);
        const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == ".." || part == "." || (part.empty() && end != std::string::npos && end + 1 < name.size()))
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    *out = name;
    return !name.empty();
}

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr mode_t kProgramMode = 0700;

// Closes a descriptor at the end of a scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
    void reset(int f)
    {
        if (fd >= 0)
            close(fd);
        fd = f;
    }
};

// A folder below dir, made (0700) when missing; its descriptor, or -1 when
// it cannot be made or is anything but a folder (a link is not followed).
int folderBelow(int dir, const std::string &name)
{
    if (mkdirat(dir, name.c_str(), kFolderMode) == 0) {
        const int fd = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            fchmod(fd, kFolderMode);  // whatever the umask
        return fd;
    }
    if (errno != EEXIST)
        return -1;
    return openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The folder that holds the last part of a relative path (all parts when
// whole), made below root; its descriptor or -1.
int folderOf(int root, const std::string &relative, bool whole, std::string *last)
{
    Fd dir(dup(root));
    if (dir.fd < 0)
        return -1;
    size_t at = 0;
    for (;;) {
        const size_t slash = relative.find('/', at);
        const std::string part = relative.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (slash == std::string::npos && !whole) {
            *last = part;
            const int out = dir.fd;
            dir.fd = -1;
            return out;
        }
        dir.reset(folderBelow(dir.fd, part));
        if (dir.fd < 0)
            return -1;
        if (slash == std::string::npos) {
            const int out = dir.fd;
            dir.fd = -1;
            return out;
        }
        at = slash + 1;
    }
}

// The reader's messages for libarchive's errors; "" for a damaged stream,
// which it reports as its data error (1).
const char *dataError(archive *a)
{
    const char *text = archive_error_string(a);
    if (!text)
        return nullptr;
    if (strstr(text, "CRC") || strstr(text, "crc"))
        return "CRC error";
    if (strstr(text, "codec") || strstr(text, "upport"))
        return "decoder doesn't support this archive";
    if (strstr(text, "memory"))
        return "can not allocate memory";
    if (strstr(text, "ecompression failed") || strstr(text, "amaged") || strstr(text, "runcated"))
        return "";
    return nullptr;
}

int fail(FILE *out, const char *message)
{
    fprintf(out, "\nERROR: %s\n", message);
    fflush(out);
    return 1;
}

int failCode(FILE *out, archive *a)
{
    const char *m = dataError(a);
    if (m && *m)
        return fail(out, m);
    fprintf(out, "\nERROR #%d\n", m ? kDataError : archive_errno(a));
    fflush(out);
    return 1;
}

int unpack(archive *a, int folder, FILE *out, std::vector<qel_unpacked_file> *written)
{
    std::vector<uint8_t> data;
    for (;;) {
        archive_entry *entry = nullptr;
        const int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return failCode(out, a);
        std::string name;
        const mode_t type = archive_entry_filetype(entry);
        if (!safeName(entry, &name) || type == AE_IFLNK || archive_entry_hardlink(entry) ||
            (type != AE_IFDIR && type != AE_IFREG))
            return fail(out, "can not open output file");
        const bool isFolder = type == AE_IFDIR;
        fprintf(out, "%s%s\n", name.c_str(), isFolder ? "/" : "");
        if (isFolder) {
            std::string unused;
            Fd made(folderOf(folder, name, true, &unused));
            if (made.fd < 0)
                return fail(out, "can not open output file");
            continue;
        }
        const int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        if (size < 0 || size > kMaxEntryBytes)
            return fail(out, "can not allocate memory");
        data.clear();
        try {
            data.reserve(size_t(size));
        } catch (const std::bad_alloc &) {
            return fail(out, "can not allocate memory");
        }
        uint8_t chunk[65536];
        for (;;) {
            const la_ssize_t n = archive_read_data(a, chunk, sizeof chunk);
            if (n == 0)
                break;
            if (n < 0)
                return failCode(out, a);
            if (data.size() + size_t(n) > size_t(kMaxEntryBytes))
                return fail(out, "can not allocate memory");
            data.insert(data.end(), chunk, chunk + n);
        }
        std::string leaf;
        Fd dir(folderOf(folder, name, false, &leaf));
        if (dir.fd < 0)
            return fail(out, "can not open output file");
        // A file there (or a link, or a hard link to a file elsewhere) is
        // taken away first: the new one is always a file of its own.
        if (unlinkat(dir.fd, leaf.c_str(), 0) != 0 && errno != ENOENT)
            return fail(out, "can not open output file");
        const mode_t mode = (archive_entry_perm(entry) & 0111) ? kProgramMode : kFileMode;
        const int fd = openat(dir.fd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0)
            return fail(out, "can not open output file");
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t w = write(fd, data.data() + done, data.size() - done);
            if (w <= 0) {
                close(fd);
                return fail(out, "can not write output file");
            }
            done += size_t(w);
        }
        // Whatever the umask; never a set-id bit from the archive.
        fchmod(fd, mode);
        if (close(fd) != 0)
            return fail(out, "can not close output file");
        if (written)
            written->push_back({name, qel_setup_sha256_bytes(data.data(), data.size())});
    }
    fputs("\nEverything is Ok\n", out);
    fflush(out);
    return 0;
}

} // namespace

int qel_setup_unpack_fd(int folder_fd, int archive_fd, FILE *out, std::vector<qel_unpacked_file> *written)
{
    if (!out)
        out = stdout;
    if (folder_fd < 0 || archive_fd < 0 || lseek(archive_fd, 0, SEEK_SET) != 0)
        return fail(out, "can not open input file");
    archive *a = archive_read_new();
    if (!a)
        return fail(out, "can not allocate memory");
    archive_read_support_format_7zip(a);
    int result;
    if (archive_read_open_fd(a, archive_fd, 65536) != ARCHIVE_OK)
        result = fail(out, "can not open input file");
    else
        result = unpack(a, folder_fd, out, written);
    archive_read_free(a);
    return result;
}

int qel_setup_unpack_to(const char *folder, const char *archive_path, FILE *out)
{
    if (!out)
        out = stdout;
    Fd dir(folder ? open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
    Fd in(archive_path ? open(archive_path, O_RDONLY | O_CLOEXEC) : -1);
    if (dir.fd < 0 || in.fd < 0)
        return fail(out, "can not open input file");
    return qel_setup_unpack_fd(dir.fd, in.fd, out, nullptr);
}

extern "C" QEL_API int qel_setup_unpack(const char *folder, const char *archive_path)
{
    // The archive is checked before anything of it is written, from the
    // copy that is then unpacked.
    std::string digest;
    Fd in(qel_setup_seal(archive_path, &digest));
    if (in.fd < 0)
        return fail(stdout, "can not open input file");
    if (!qel_setup_trusted_digest(digest, archive_path))
        return fail(stdout, "the archive is not trusted");
    Fd dir(folder ? open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
    if (dir.fd < 0)
        return fail(stdout, "can not open output file");
    return qel_setup_unpack_fd(dir.fd, in.fd, stdout, nullptr);
}

} // namespace qelint
