// Layout XML from the layout table and favourite documents.

#include <common/customlayout.h>

#include <cstdint>

// Reads the input as one layout item, parses an accepted item's own XML again, then builds a
// layout list from the same text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    CLayoutItem item;
    if (item.FromXml(text)) {
        CLayoutItem back;
        back.FromXml(item.ToXml());
    }
    // Reached for text FromXml refused too.
    CCustomLayout layouts({{QStringLiteral("k"), QString(), 1, 1, QString(), text}});
    (void)layouts.NextFreeId();
    return 0;
}
