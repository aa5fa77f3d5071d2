// The location client's reply reader over any bytes: whatever the split,
// a reply is read alike once all of it is there, and never before.
#include <devport3/pwt/pwtddvrls.h>

#include <cstdint>
#include <cstdlib>

using namespace devport3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using Reply = CPwtDdvrlsCmdManager::Reply;
    const Reply whole = CPwtDdvrlsCmdManager::ParseReply(data, size);
    // Every shorter prefix needs more, or already tells the same end.
    for (size_t cut = 0; cut < size && cut < 64; ++cut) {
        const Reply part = CPwtDdvrlsCmdManager::ParseReply(data, cut);
        if (part.kind != Reply::NeedMore && (part.kind != whole.kind || part.address != whole.address))
            abort();
    }
    if (whole.kind == Reply::Success && whole.address.count(QLatin1Char('.')) != 3)
        abort();
    return 0;
}
