// The pixmap table: one picture per id.
#include "orvalitev2.h"
#include "skinrelease.h"

#include <array>

namespace GUI_SKIN {

namespace {

struct PixmapRow {
    quint32 id;
    const char *name;
    const char *description;
    const char *group;
};

// The rows come with the bundle's pictures.
const std::array<PixmapRow, 0> kPixmapRows{};

} // namespace

bool OrvaliteV2::load_pixmap_images()
{
    for (const PixmapRow &row : kPixmapRows)
        store(m_pixmapImages, row.id,
              getPixmapImages(QString::fromLatin1(row.name), QString::fromLatin1(row.description),
                              QString::fromLatin1(row.group), 0, 0));
    return checkTable(m_pixmapImages, [](const PIXIMG &r) { return r.pixmap || r.number == 0; });
}

} // namespace GUI_SKIN
