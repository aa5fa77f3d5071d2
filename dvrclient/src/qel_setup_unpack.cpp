// Unpacking the DVR's setup archive (7z) into a folder with libarchive.
// Every name is checked before anything of its entry is written: it stays
// inside the folder (no absolute name, no ".."), is ASCII, and no link is
// made; a file that is there already is replaced, never followed.
#include "qel_setup_unpack.h"

#include "qel.h"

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
        if (part == "..")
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

// Creates the folders of a relative path below root (the last part too
// when whole).
bool makeFolders(const std::string &root, const std::string &relative, bool whole)
{
    size_t at = 0;
    for (;;) {
        const size_t slash = relative.find('/', at);
        if (slash == std::string::npos && !whole)
            return true;
        const std::string path = root + "/" + relative.substr(0, slash);
        if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;  // not through a link or a file
        if (slash == std::string::npos)
            return true;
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

int unpack(archive *a, const char *folder, FILE *out)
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
            if (!makeFolders(folder, name, true))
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
        if (!makeFolders(folder, name, false))
            return fail(out, "can not open output file");
        const std::string path = std::string(folder) + "/" + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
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
        // The entry's attributes (libarchive gives a default where the
        // archive defines none).
        fchmod(fd, archive_entry_perm(entry) & 0777);
        if (close(fd) != 0)
            return fail(out, "can not close output file");
    }
    fputs("\nEverything is Ok\n", out);
    fflush(out);
    return 0;
}

} // namespace

int qel_setup_unpack_to(const char *folder, const char *archive_path, FILE *out)
{
    if (!out)
        out = stdout;
    if (!folder || !archive_path)
        return fail(out, "can not open input file");
    archive *a = archive_read_new();
    if (!a)
        return fail(out, "can not allocate memory");
    archive_read_support_format_7zip(a);
    int result;
    if (archive_read_open_filename(a, archive_path, 65536) != ARCHIVE_OK)
        result = fail(out, "can not open input file");
    else
        result = unpack(a, folder, out);
    archive_read_free(a);
    return result;
}

extern "C" QEL_API int qel_setup_unpack(const char *folder, const char *archive_path)
{
    return qel_setup_unpack_to(folder, archive_path, stdout);
}
