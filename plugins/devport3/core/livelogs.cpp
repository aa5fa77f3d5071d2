/*
 * Formats a block of DVR log entries as numbered text lines, checking first that the block holds
 * as many bytes as its entry count needs.
 */
#include "livelogs.h"

#include <devport3/pwt/pwtprotocol.h>

#include <cstring>

namespace devport3 {

namespace {

constexpr size_t kTextAt = 44;
constexpr size_t kTextSize = 64;

} // namespace

int AppendLogLines(const PwtLogBlock &block, int firstIndex, int maximum, QString &out)
{
    const size_t entry = CPwtLiveCmdManager::kLogEntry;
    if (block.entries.size() < size_t(block.received) * entry)
        return 0;
    int n = int(std::min<uint32_t>(block.received, uint32_t(INT32_MAX)));
    if (maximum >= 0 && maximum < n)
        n = maximum;
    for (int i = 0; i < n; ++i) {
        const uint8_t *e = block.entries.data() + size_t(i) * entry;
        // A calendar time in the C library's field order, then the text. The
        // words are the DVR's: 64-bit sums, so none can overflow.
        const auto field = [e](int k) { return qint64(int32_t(pwt::U32(e, size_t(k) * 4))); };
        const char *text = reinterpret_cast<const char *>(e + kTextAt);
        const size_t length = strnlen(text, kTextSize);
        // With firstIndex 10 the first line is number 11. Years count from 1900 and months from 0,
        // so 124 and 0 print as 2024-01.
        QString line = QString::asprintf("%lld [%04lld-%02lld-%02lld %02lld:%02lld:%02lld] ",
                                         qint64(firstIndex) + i + 1, field(5) + 1900, field(4) + 1, field(3),
                                         field(2), field(1), field(0));
        line += QString::fromLatin1(text, int(length));
        // No break follows the last line, so a caller that appends a second block to the same text
        // must add one between them.
        if (i + 1 < n)
            line += QStringLiteral("\r\n");
        out += line;
    }
    return n;
}

} // namespace devport3
