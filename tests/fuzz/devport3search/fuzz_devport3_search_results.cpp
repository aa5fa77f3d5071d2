// The search object's list builders over arbitrary result records and
// counts: the first byte picks the list (events, analytics, POS), the next
// four the count, the rest are the records in an exact-size buffer, so that
// AddressSanitizer sees any read past them. Entries never outnumber the
// records held, and what was in the text before stays in front.
#include <devport3/core/devport3searchlists.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace devport3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    PwtSearchResults results;
    std::memcpy(&results.count, data + 1, 4);
    results.records.assign(data + 5, data + size);
    const int list = data[0] % 3;
    const size_t record = list == 2 ? CPwtSearchCmdManager::kPosRecord : CPwtSearchCmdManager::kEventRecord;
    const size_t held = std::min<size_t>(results.count, results.records.size() / record);
    QString text = QStringLiteral("front");
    if (list == 0)
        devport3::AppendEventList(results, &text);
    else if (list == 1)
        devport3::AppendVaList(results, &text);
    else
        devport3::AppendPosList(results, &text);
    if (!text.startsWith(QLatin1String("front")))
        abort();
    if (list < 2) {
        // no free text: the separators count the entries
        const int entries = text.size() > 5 ? text.count(QLatin1Char(',')) + 1 : 0;
        if (size_t(entries) > held || text.count(QLatin1Char('|')) != entries * 3)
            abort();
    } else if (held == 0 && text.size() != 5) {
        abort();
    }
    return 0;
}
