// Favourite documents from tbl_favorites and the last-session arrangement:
// whatever we read, what we write back reads as itself.
#include <config/favoritemanager.h>
#include <config/globalconfig.h>

#include <QDomDocument>

#include <cstdint>
#include <cstdlib>

#include "../fuzz_flags.h"

// The hub outlives the inputs.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzflags::noLeakCheckPerInput(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QGlobalConfig hub;
    QFavoriteManager manager(&hub);
    const FAVORITE_STRUCT first =
        manager.fromFavoriteXml(QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)));
    // One written form per input, by the input's length: the other form's
    // round trip is the next input's.
    const bool layout = size & 1;
    const auto write = [&](const FAVORITE_STRUCT &f) {
        return layout ? manager.toLayoutFavoriteXml(f) : manager.toSessionFavoriteXml(f);
    };
    const QString once = write(first);
    QDomDocument written;
    if (!written.setContent(once))
        abort();
    const QString twice = write(manager.fromFavoriteXml(written));
    // Where the second writing is the first again, reading it gives what
    // reading the first gave: only a text that changed needs its read.
    if (twice != once && write(manager.fromFavoriteXml(twice)) != twice)
        abort();
    // A few steps of a sequence show what writing one does; writing every
    // one of thousands adds nothing but time.
    int steps = 0;
    for (const TySpFavoriteInfo &step : first.sequence_items) {
        if (++steps > 4)
            break;
        manager.toLayoutFavoriteXml(*step);
    }
    return 0;
}
