// Readers of the remote-setup answers and the local names of its files.
#include "qel_setup_caps.h"
#include "dl_common.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>

namespace qelint {

namespace {

// The terminating NUL is not in this set, so the loops that skip spaces stop at the end of the
// text.
bool space(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

int qel_setup_parse_caps(const uint8_t *body, size_t length, qel_setup_caps *out)
{
    *out = qel_setup_caps{};
    if (!body || length == 0)
        return kReasonCapsPacket;
    const auto *nul = static_cast<const uint8_t *>(memchr(body, 0, length));
    // The first NUL must be the last byte: "ab" plus NUL passes with length 3, while a NUL further
    // in is refused. The strstr calls and the pointer walk below have no length check and rely on
    // this.
    if (!nul || size_t(nul - body) + 1 != length)
        return kReasonCapsPacket;
    const char *text = reinterpret_cast<const char *>(body);
    // Looks for the keys anywhere in the text, so a missing key gets its own code; their order is
    // checked by the walk below.
    for (const char *key : {"dll:", "conf:", "img:", "log:"})
        if (!strstr(text, key))
            return kReasonCapsFilter;
    // As "dll:%s conf:%s img:%s log:%s" reads it, each word with the limit
    // of the field it goes to.
    const char *keys[] = {"dll:", "conf:", "img:", "log:"};
    std::string *fields[] = {&out->dll, &out->conf, &out->img, &out->log};
    const char *p = text;
    for (int i = 0; i < 4; ++i) {
        // Spaces are skipped before the later keys only, so text that starts with a space stops at
        // the first comparison and ends as a parse failure.
        if (i > 0)
            while (space(uint8_t(*p)))
                ++p;
        const size_t k = strlen(keys[i]);
        if (strncmp(p, keys[i], k) != 0)
            break;
        p += k;
        while (space(uint8_t(*p)))
            ++p;
        const char *start = p;
        while (*p && !space(uint8_t(*p)))
            ++p;
        if (size_t(p - start) > kSetupFieldMax) {
            *out = qel_setup_caps{};
            return kReasonCapsParse;
        }
        fields[i]->assign(start, size_t(p - start));
        // Stopping early leaves the later fields empty, which the loop below turns into the parse
        // failure. In "dll: conf:b img:c log:d" the word for dll becomes "conf:b", then "img:"
        // stands where "conf:" is expected and conf stays empty.
        if (fields[i]->empty())
            break;
    }
    for (const std::string *f : fields)
        if (f->empty()) {
            *out = qel_setup_caps{};
            return kReasonCapsParse;
        }
    return 0;
}

int qel_setup_parse_check(const uint8_t *body, size_t length, int32_t *detail)
{
    *detail = 0;
    if (body && length == 4) {
        uint32_t v;
        // Copied because body need not be aligned for a 32-bit read; the value is taken in the
        // host's byte order.
        memcpy(&v, body, 4);
        if (v != 0) {
            *detail = int32_t(v);
            return kReasonSetupRefused;
        }
    }
    return 0;
}

int qel_setup_parse_module_number(const uint8_t *body, size_t length, int *number)
{
    *number = 0;
    if (!body)
        return -1;
    // The text may come without a NUL, so the search stops at length.
    const size_t text = strnlen(reinterpret_cast<const char *>(body), length);
    if (text > 4)
        return -1;
    // The fifth byte stays zero and ends the text for atoi. "0012" gives 12; empty text or text
    // without leading digits gives 0 and still succeeds.
    char digits[5] = {};
    memcpy(digits, body, text);
    *number = atoi(digits);
    return 0;
}

std::string qel_setup_name_part(const char *text)
{
    std::string out;
    for (const char *p = text ? text : ""; *p; ++p) {
        const char c = *p;
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
        char w = keep ? c : '_';
        // Compares with what was already written, so "a..b" becomes "a._b" and "..." becomes
        // "._.".
        if (w == '.' && !out.empty() && out.back() == '.')
            w = '_';
        out += w;
    }
    return out;
}

std::string qel_setup_st_module_path(int number)
{
    char path[64];
    snprintf(path, sizeof path, "/dvr/rs_st%02d_%04d.dll", 4, number);
    return path;
}

uint32_t qel_crc32(const uint8_t *data, size_t length, uint32_t crc)
{
    static uint32_t table[256];
    // The initializer of a function-level static runs once, even with concurrent first calls, so
    // the table is complete before use.
    static const bool made = [] {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return true;
    }();
    (void)made;
    // Inverting on entry undoes the inversion on return, so passing an earlier result as crc
    // continues the sum over the next piece.
    crc = ~crc;
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

int qel_setup_local_crc(const char *path, uint32_t *crc, uint32_t *size)
{
    FILE *f = fopen(path, "rb");
    if (!f) {
        dl_log("Open %s failed!! error:%s", path, strerror(errno));
        return -1;
    }
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || st.st_size <= 0 || st.st_size > INT32_MAX) {
        dl_log("Error!! %s size zeor!!", path);
        fclose(f);
        return -1;
    }
    std::vector<uint8_t> data;
    try {
        data.resize(size_t(st.st_size));
    } catch (const std::bad_alloc &) {
        dl_log("dl_malloc %d failed!! error:%s", int(st.st_size), strerror(ENOMEM));
        fclose(f);
        return -1;
    }
    const size_t got = fread(data.data(), 1, data.size(), f);
    fclose(f);
    // A file that shrank after fstat, or a read error, ends here; the outputs are set only after a
    // full read.
    if (got != data.size()) {
        dl_log("read %d, %d size mismatch!!", int(got), int(data.size()));
        return -1;
    }
    *crc = qel_crc32(data.data(), data.size());
    *size = uint32_t(data.size());
    return 0;
}

} // namespace qelint
