/*
 * Builds the skin's tables once, serves their entries by id and tears them down again. loadGui
 * fills one map per kind of entry and sets the loaded flag only after the required tables succeed.
 * The getters return the stored pointers themselves, or null for an unknown id, so callers never
 * own them and must drop them before unloadGui, which releases the entries and deletes the object.
 */
#include "orvalitev2.h"
#include "skinrelease.h"

#include <QCursor>
#include <QDebug>
#include <QElapsedTimer>
#include <QFont>
#include <QFontDatabase>

namespace GUI_SKIN {

namespace {

const char *const kFontFiles[] = {
    ":/OrvaliteV2/fonts/NanumGothic.ttf",
    ":/OrvaliteV2/fonts/NanumGothicBold.ttf",
    ":/OrvaliteV2/fonts/NanumGothicExtraBold.ttf",
};

// Uses find because operator[] would insert a null entry for every unknown id.
template <typename T>
T *lookup(const std::map<quint32, T *> &table, quint32 id)
{
    const auto it = table.find(id);
    return it == table.end() ? nullptr : it->second;
}

// Clearing after the release leaves no dangling pointer for a later lookup to return.
template <typename T>
void releaseAll(std::map<quint32, T *> &table)
{
    for (auto &entry : table)
        release(entry.second);
    table.clear();
}

} // namespace

OrvaliteV2::OrvaliteV2() : m_resourcePrefix(QStringLiteral(":/OrvaliteV2"))
{
    set_default_entry();
}

OrvaliteV2::~OrvaliteV2() = default;

void OrvaliteV2::set_default_entry()
{
    m_entryHeader = 1;
    m_entryWords[0] = 0;
    m_entryWords[1] = 0;
    m_entryWords[2] = 8;
    m_entryWords[3] = 64;
    m_languageId = 2;
    m_moduleText = QByteArrayLiteral("OrvaliteV2 skin module");
    m_style = 5;
}

bool OrvaliteV2::loadGui(THEME_COLOR themeColor, THEME_FONT themeFont)
{
    QElapsedTimer timer;
    timer.start();
    for (const char *file : kFontFiles)
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    // False here means the skin is already loaded, not that loading failed; the tables stay as
    // they are.
    if (isLoad())
        return false;

    // Define colours first: the colour sets of the later tables copy them.
    bool loaded = load_define_color(themeColor) && load_skin_font(themeFont)
        && load_skin_text_color(themeColor) && load_skin_line_info();
    // Skipped when an early table failed, as no pictures will be built then.
    if (loaded)
        decodeImagesAhead();
    loaded = loaded && load_static_images() && load_button_images() && load_icon_images()
        && load_text_buttons() && load_pixmap_images() && load_gif_images();
    // Runs before the failure return too, so images decoded ahead are dropped either way.
    dropImagesDecodedAhead();
    if (!loaded)
        return false;
    // The result is ignored: missing sounds do not fail the load.
    initWavSound();
    setLoad(true);
    qDebug("load gui : %d", int(timer.elapsed()));
    return true;
}

// Fills and empties the very maps loadGui uses, so it must run before the real tables are built;
// on a loaded skin it would release entries still being served.
void OrvaliteV2::dryRunPictureTables()
{
    load_static_images();
    load_button_images();
    load_icon_images();
    load_pixmap_images();
    releaseAll(m_staticImages);
    releaseAll(m_buttonImages);
    releaseAll(m_iconImages);
    releaseAll(m_pixmapImages);
}

bool OrvaliteV2::isLoad() { return m_loaded; }

void OrvaliteV2::setLoad(bool loaded) { m_loaded = loaded; }

// Needs an object created with new. On a skin that is not loaded it does nothing, and the object
// stays alive.
void OrvaliteV2::unloadGui()
{
    if (!isLoad())
        return;
    setLoad(false);
    releaseAll(m_fonts);
    releaseAll(m_skinColors);
    releaseAll(m_textColors);
    releaseAll(m_staticImages);
    releaseAll(m_buttonImages);
    releaseAll(m_iconImages);
    releaseAll(m_cursors);
    releaseAll(m_lineInfos);
    releaseAll(m_textButtons);
    releaseAll(m_pixmapImages);
    releaseAll(m_gifImages);
    releaseAll(m_defineColors);
    m_sounds.clear();
    // Must stay last: no member may be touched after it.
    delete this;
}

float OrvaliteV2::ratio() { return m_ratio; }

quint64 OrvaliteV2::get_skin_style() { return m_style; }

int OrvaliteV2::get_skin_language_id() { return m_languageId; }

QFont *OrvaliteV2::get_font(quint16 id) { return lookup(m_fonts, id); }

QColor *OrvaliteV2::get_skin_color(quint16 id) { return lookup(m_skinColors, id); }

QColor *OrvaliteV2::get_skin_text_color(quint16 id) { return lookup(m_textColors, id); }

QColor *OrvaliteV2::get_define_color(quint16 id) { return lookup(m_defineColors, id); }

_STATICIMG *OrvaliteV2::get_static_image(quint16 id) { return lookup(m_staticImages, id); }

BUTTONIMG *OrvaliteV2::get_button_image(quint32 id) { return lookup(m_buttonImages, id); }

TEXT_BUTTON *OrvaliteV2::get_text_button_info(quint32 id) { return lookup(m_textButtons, id); }

LINEINFO *OrvaliteV2::get_skin_line_info(quint16 id) { return lookup(m_lineInfos, id); }

ICONIMG *OrvaliteV2::get_icon_image(quint16 id) { return lookup(m_iconImages, id); }

PIXIMG *OrvaliteV2::get_pixmap_image(quint32 id) { return lookup(m_pixmapImages, id); }

GIFIMG *OrvaliteV2::get_gif_image(quint32 id) { return lookup(m_gifImages, id); }

QCursor *OrvaliteV2::get_skin_cursor(quint16 id) { return lookup(m_cursors, id); }

QString OrvaliteV2::get_wav_path(quint32 id)
{
    const auto it = m_sounds.find(id);
    return it == m_sounds.end() ? QString() : it->second;
}

} // namespace GUI_SKIN
