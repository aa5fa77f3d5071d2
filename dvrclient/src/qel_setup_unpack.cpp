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

// What the archive's own tables claim, checked before libarchive reads them:
// it sizes its buffers from these numbers, so a few hundred bytes that claim
// a header of exabytes, or a packed header or a block that unpacks to
// gigabytes, would have it allocate and fill that much.
constexpr uint64_t kMaxHeaderBytes = uint64_t(64) << 20;
constexpr uint64_t kMaxBlockBytes = uint64_t(kMaxEntryBytes);
constexpr uint64_t kMaxCount = 4096;

enum class Claim { Fits, TooLarge, Damaged };

// A reader of the header's variable-length numbers and tables.
class HeaderReader
{
public:
    HeaderReader(const uint8_t *data, size_t size) : m_at(data), m_end(data + size) {}

    bool byte(uint8_t *out)
    {
        if (m_at >= m_end)
            return false;
        *out = *m_at++;
        return true;
    }
    bool skip(uint64_t n)
    {
        if (n > uint64_t(m_end - m_at))
            return false;
        m_at += n;
        return true;
    }
    // The first byte's high bits say how many bytes follow; its remaining
    // bits are the top of the value.
    bool number(uint64_t *out)
    {
        uint8_t first;
        if (!byte(&first))
            return false;
        uint64_t value = 0;
        uint8_t mask = 0x80;
        for (int i = 0; i < 8; ++i) {
            if (!(first & mask)) {
                *out = value | (uint64_t(first & (mask - 1)) << (8 * i));
                return true;
            }
            uint8_t next;
            if (!byte(&next))
                return false;
            value |= uint64_t(next) << (8 * i);
            mask >>= 1;
        }
        *out = value;
        return true;
    }
    bool count(uint64_t *out) { return number(out) && *out <= kMaxCount; }
    // A count of items of at least one byte each: no more than the bytes left.
    bool items(uint64_t *out) { return number(out) && *out <= uint64_t(m_end - m_at); }
    // A set of n flags, or "all defined"; how many are set.
    bool flags(uint64_t n, uint64_t *set)
    {
        uint8_t all;
        if (!byte(&all))
            return false;
        if (all) {
            *set = n;
            return true;
        }
        *set = 0;
        for (uint64_t i = 0; i < n; i += 8) {
            uint8_t bits;
            if (!byte(&bits))
                return false;
            for (uint64_t b = i; b < n && b < i + 8; ++b)
                *set += (bits >> (7 - (b - i))) & 1;
        }
        return true;
    }
    bool digests(uint64_t n)
    {
        uint64_t set;
        return flags(n, &set) && skip(set * 4);
    }
    // A property this check does not need: its size, then its bytes.
    bool skipProperty()
    {
        uint64_t size;
        return number(&size) && skip(size);
    }

private:
    const uint8_t *m_at;
    const uint8_t *m_end;
};

enum : uint64_t {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kMainStreamsInfo = 0x04,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSize = 0x09,
    kCrc = 0x0A,
    kFolder = 0x0B,
    kCodersUnpackSize = 0x0C,
    kEncodedHeader = 0x17,
};

// The number of streams a block's coders write, or false.
bool blockOutputs(HeaderReader &r, uint64_t *outputs)
{
    uint64_t coders, inputs = 0;
    *outputs = 0;
    if (!r.count(&coders) || coders == 0)
        return false;
    for (uint64_t i = 0; i < coders; ++i) {
        uint8_t flags;
        if (!r.byte(&flags) || (flags & 0x80) || !r.skip(flags & 0x0F))
            return false;
        uint64_t in = 1, out = 1;
        if ((flags & 0x10) && (!r.count(&in) || !r.count(&out)))
            return false;
        inputs += in;
        *outputs += out;
        if ((flags & 0x20) && !r.skipProperty())
            return false;
    }
    if (*outputs == 0 || *outputs > kMaxCount || inputs > kMaxCount || inputs < *outputs - 1)
        return false;
    for (uint64_t i = 0; i + 1 < *outputs; ++i) {
        uint64_t in, out;
        if (!r.number(&in) || !r.number(&out))
            return false;
    }
    const uint64_t packed = inputs - (*outputs - 1);
    for (uint64_t i = 0; packed > 1 && i < packed; ++i) {
        uint64_t index;
        if (!r.number(&index))
            return false;
    }
    return true;
}

// Reads a streams table up to its blocks' unpacked sizes; each must be at
// most limit.
Claim streamsFit(HeaderReader &r, uint64_t limit)
{
    uint64_t id;
    if (!r.number(&id))
        return Claim::Damaged;
    if (id == kPackInfo) {
        uint64_t position, streams;
        if (!r.number(&position) || !r.items(&streams))
            return Claim::Damaged;
        for (;;) {
            if (!r.number(&id))
                return Claim::Damaged;
            if (id == kEnd)
                break;
            bool ok = true;
            for (uint64_t i = 0; id == kSize && ok && i < streams; ++i) {
                uint64_t size;
                ok = r.number(&size);
            }
            if (id == kCrc)
                ok = r.digests(streams);
            else if (id != kSize)
                ok = r.skipProperty();
            if (!ok)
                return Claim::Damaged;
        }
        if (!r.number(&id))
            return Claim::Damaged;
    }
    if (id != kUnpackInfo)
        return Claim::Fits;
    uint64_t blocks;
    uint8_t external;
    if (!r.number(&id) || id != kFolder || !r.items(&blocks) || !r.byte(&external) || external)
        return Claim::Damaged;
    std::vector<uint64_t> outputs(blocks);
    for (uint64_t &o : outputs)
        if (!blockOutputs(r, &o))
            return Claim::Damaged;
    if (!r.number(&id) || id != kCodersUnpackSize)
        return Claim::Damaged;
    for (const uint64_t o : outputs) {
        for (uint64_t i = 0; i < o; ++i) {
            uint64_t size;
            if (!r.number(&size))
                return Claim::Damaged;
            if (size > limit)
                return Claim::TooLarge;
        }
    }
    return Claim::Fits;
}

// The start header, then the header it points at: inside the file, and
// what it claims to unpack within bounds.
Claim archiveFits(int fd)
{
    struct stat st;
    uint8_t start[32];
    if (fstat(fd, &st) != 0 || pread(fd, start, sizeof start, 0) != ssize_t(sizeof start) ||
        memcmp(start, "7z\xBC\xAF\x27\x1C", 6) != 0)
        return Claim::Fits;  // not ours to judge: libarchive says what it is
    uint64_t offset = 0, size = 0;
    for (int i = 7; i >= 0; --i) {
        offset = (offset << 8) | start[12 + i];
        size = (size << 8) | start[20 + i];
    }
    const uint64_t fileSize = uint64_t(st.st_size);
    if (size == 0)
        return Claim::Fits;  // an empty archive
    if (offset > fileSize || size > fileSize - 32 || offset > fileSize - 32 - size)
        return Claim::Damaged;
    if (size > kMaxHeaderBytes)
        return Claim::TooLarge;
    std::vector<uint8_t> header(static_cast<size_t>(size));
    if (pread(fd, header.data(), header.size(), off_t(32 + offset)) != ssize_t(header.size()))
        return Claim::Damaged;
    HeaderReader r(header.data(), header.size());
    uint64_t id;
    if (!r.number(&id))
        return Claim::Damaged;
    if (id == kEncodedHeader)
        return streamsFit(r, kMaxHeaderBytes);
    if (id != kHeader)
        return Claim::Fits;
    if (!r.number(&id))
        return Claim::Damaged;
    if (id == kArchiveProperties) {
        for (;;) {
            if (!r.number(&id))
                return Claim::Damaged;
            if (id == kEnd)
                break;
            if (!r.skipProperty())
                return Claim::Damaged;
        }
        if (!r.number(&id))
            return Claim::Damaged;
    }
    // Anything else (an additional streams table, which 7-Zip's tools do not
    // write, or files only) is for libarchive to judge.
    if (id != kMainStreamsInfo)
        return Claim::Fits;
    return streamsFit(r, kMaxBlockBytes);
}

} // namespace

int qel_setup_unpack_fd(int folder_fd, int archive_fd, FILE *out, std::vector<qel_unpacked_file> *written)
{
    if (!out)
        out = stdout;
    if (folder_fd < 0 || archive_fd < 0 || lseek(archive_fd, 0, SEEK_SET) != 0)
        return fail(out, "can not open input file");
    switch (archiveFits(archive_fd)) {
    case Claim::Fits:
        break;
    case Claim::TooLarge:
        return fail(out, "can not allocate memory");
    case Claim::Damaged:
        fprintf(out, "\nERROR #%d\n", kDataError);
        fflush(out);
        return 1;
    }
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
