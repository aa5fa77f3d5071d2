// The skin's pictures as the program gets them from "OrvaliteV2.so": the
// resource bundle against the artwork manifest, the loaded tables against
// the bundle, and the look of the set (state colours, no blank pictures).
#include "skinlibrary.h"

#include <skin/skinrows.h>
#include <testsupport.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QSet>
#include <QtEndian>

#include <gtest/gtest.h>

#include <map>

using GUI_SKIN::BUTTONIMG;
using GUI_SKIN::CSkinEntry;

namespace {

const QString kImages = QStringLiteral(":/OrvaliteV2/images");

QString imagePath(const QString &name) { return kImages + QLatin1Char('/') + name + QStringLiteral(".png"); }

struct ManifestRow {
    QString file;
    QSize size;
    QString motif;
    QString state;
};

// The manifest as the test reads it: file, size, motif, state.
const std::vector<ManifestRow> &manifest()
{
    // Read once for the whole run. The rows are not changed afterwards, so pointers to them stay
    // valid, and manifestRow relies on that.
    static const std::vector<ManifestRow> rows = [] {
        std::vector<ManifestRow> out;
        const QString text = QString::fromUtf8(
            orvtest::readFile(orvtest::sourceDir() + QStringLiteral("/skin/resources/manifest.tsv")));
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList c = line.split(QLatin1Char('\t'));
            // A line without exactly four fields is dropped without a message. Its picture then
            // shows up as a difference when the folder is compared with the manifest.
            if (c.size() != 4)
                continue;
            // "38x20" becomes QSize(38, 20). A missing or unreadable number counts as 0.
            const QStringList wh = c[1].split(QLatin1Char('x'));
            out.push_back({c[0], QSize(wh.value(0).toInt(), wh.value(1).toInt()), c[2], c[3]});
        }
        return out;
    }();
    return rows;
}

// Gives the row of a file name with its extension, or null when the manifest does not list it. If
// a file were listed twice, the later row would win.
const ManifestRow *manifestRow(const QString &file)
{
    static const QHash<QString, const ManifestRow *> byFile = [] {
        QHash<QString, const ManifestRow *> h;
        for (const ManifestRow &r : manifest())
            h.insert(r.file, &r);
        return h;
    }();
    return byFile.value(file, nullptr);
}

// The header of a PNG file: size, bit depth and colour type.
struct PngHeader {
    // Stays false when the bytes are not a PNG with its header in place, and the other fields then
    // mean nothing.
    bool ok = false;
    QSize size;
    int bitDepth = 0;
    int colorType = -1;  // 2 RGB, 3 palette, 6 RGBA
};

// The filter bytes of a PNG file's rows (one per row), from its inflated
// image data; empty when the data does not inflate to the size they need.
QByteArray rowFilters(const QByteArray &png, const QSize &size, int bytesPerPixel)
{
    QByteArray deflated;
    // The walk starts after the 8 byte signature. A chunk is 4 bytes of length, 4 of type, the
    // data and 4 of checksum, so the header chunk with its 13 bytes leads from 8 to 33.
    for (int at = 8; at + 12 <= png.size();) {
        const int length = int(qFromBigEndian<quint32>(png.constData() + at));
        // An encoder may split the image data over several IDAT chunks. Joined in file order they
        // are one zlib stream, and a single part would not inflate alone.
        if (png.mid(at + 4, 4) == "IDAT")
            deflated += png.mid(at + 8, length);
        at += 12 + length;
    }
    // Each row has its filter byte in front of the pixels: 10 pixels of 4 bytes make 41. This
    // holds for 8 bit samples without interlacing.
    const int stride = 1 + size.width() * bytesPerPixel;
    // qUncompress expects the inflated size as four big endian bytes ahead of the zlib data, which
    // a PNG does not store, so they are put in front here.
    QByteArray prefixed(4, '\0');
    qToBigEndian<quint32>(quint32(stride * size.height()), prefixed.data());
    const QByteArray rows = qUncompress(prefixed + deflated);
    // Broken data or another row layout ends here. The empty result then differs from the one byte
    // per row that the caller expects.
    if (rows.size() != stride * size.height())
        return {};
    QByteArray filters;
    for (int y = 0; y < size.height(); ++y)
        filters += rows.at(y * stride);
    return filters;
}

PngHeader pngHeader(const QByteArray &png)
{
    PngHeader h;
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    // 33 bytes are the signature (8) and the whole header chunk (4 + 4 + 13 + 4), so the reads
    // below stay inside the data.
    if (png.size() < 33 || !png.startsWith(signature) || png.mid(12, 4) != "IHDR")
        return h;
    // Skips the signature, the chunk length and the chunk type (8 + 4 + 4). Width is then at 0,
    // height at 4, bit depth at 8 and colour type at 9.
    const uchar *p = reinterpret_cast<const uchar *>(png.constData()) + 16;
    h.size = QSize(int(qFromBigEndian<quint32>(p)), int(qFromBigEndian<quint32>(p + 4)));
    h.bitDepth = p[8];
    h.colorType = p[9];
    h.ok = true;
    return h;
}

// One common format lets pictures stored as palette, RGB or RGBA be compared by pixel value. A
// missing file gives a null image.
QImage resourceImage(const QString &file)
{
    return QImage(kImages + QLatin1Char('/') + file).convertToFormat(QImage::Format_ARGB32);
}

// The colour of the state rule: normal D8, hover white, pressed and
// selected D0, disabled D4; badge states and "up"/"down" are normal pictures.
QRgb stateColour(const QString &state)
{
    if (state == QLatin1String("over"))
        return 0xFFFFFFFF;
    if (state == QLatin1String("press") || state == QLatin1String("sel"))
        return 0xFF0A85EB;
    if (state == QLatin1String("dis"))
        return 0xFF3B536A;
    return 0xFFAABECE;
}

// Opaque colours of a picture by how many pixels have them.
QHash<QRgb, int> opaqueColours(const QImage &image)
{
    QHash<QRgb, int> count;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // Half transparent pixels, such as smoothed edges, are left out because their colour
            // values would blur the count.
            if (qAlpha(c) == 255)
                ++count[c];
        }
    return count;
}

// On a tie the smaller colour value wins, so the answer does not depend on the hash's iteration
// order, which can change between runs. Without any opaque pixel the result is 0.
QRgb mostCommon(const QHash<QRgb, int> &count)
{
    QRgb best = 0;
    int n = -1;
    for (auto it = count.begin(); it != count.end(); ++it)
        if (it.value() > n || (it.value() == n && it.key() < best)) {
            best = it.key();
            n = it.value();
        }
    return best;
}

QString hex(QRgb c) { return QStringLiteral("#%1").arg(c, 8, 16, QLatin1Char('0')).toUpper(); }

// Asking for the entry function loads the library, so this happens before a test body reads the
// skin's resource paths. A fatal failure in SetUp keeps the test body from running.
class Artwork : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(skinInitialize(), nullptr) << "OrvaliteV2.so beside the test";
        ASSERT_FALSE(manifest().empty());
    }
};

} // namespace

// ---- the bundle against the manifest -------------------------------------------------

TEST_F(Artwork, TheImageFolderHoldsExactlyTheManifestsFiles)
{
    QSet<QString> listed;
    for (const ManifestRow &r : manifest())
        listed.insert(r.file);
    // Folders are listed too, so an unexpected subfolder fails the comparison just as an extra
    // file does.
    const QStringList present = QDir(kImages).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    // The 840 pictures counted in the next test and the one icon file.
    EXPECT_EQ(present.size(), 841);
    EXPECT_EQ(QSet<QString>(present.begin(), present.end()), listed);
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/OrvaliteV2/wav/orvalite_sound_1.wav")));
    // The folder selectors 1 and 2 name folders this skin does not have.
    EXPECT_FALSE(QFileInfo::exists(kImages + QStringLiteral("/en")));
    EXPECT_FALSE(QFileInfo::exists(kImages + QStringLiteral("/kr")));
}

// Each picture is written in the smallest form that keeps it exact: a
// palette when it has at most 256 colours, else RGB when it is opaque, else
// RGBA, its rows unfiltered; so the load inflates, unfilters and converts no
// more than the picture needs.
TEST_F(Artwork, EveryPictureIsEightBitAtItsManifestSizeInItsSmallestExactColourType)
{
    int pictures = 0;
    std::map<int, int> byType;
    for (const ManifestRow &r : manifest()) {
        if (!r.file.endsWith(QLatin1String(".png")))
            continue;
        ++pictures;
        const QByteArray png = orvtest::readFile(kImages + QLatin1Char('/') + r.file);
        const PngHeader h = pngHeader(png);
        ASSERT_TRUE(h.ok) << r.file.toStdString();
        EXPECT_EQ(h.size, r.size) << r.file.toStdString();
        EXPECT_EQ(h.bitDepth, 8) << r.file.toStdString();
        // Any type other than 6 or 2 is taken as one byte per pixel. A type that is not a palette
        // either is then caught by the colour type check further down.
        const int bytesPerPixel = h.colorType == 6 ? 4 : h.colorType == 2 ? 3 : 1;
        // Filter type 0 means that a row is stored as it is, so the expected value is one zero
        // byte for each row.
        EXPECT_EQ(rowFilters(png, h.size, bytesPerPixel), QByteArray(h.size.height(), '\0'))
            << r.file.toStdString() << " has filtered rows";
        const QImage image = resourceImage(r.file);
        EXPECT_EQ(image.size(), r.size) << r.file.toStdString() << " decodes";
        QSet<QRgb> colours;
        bool opaque = true;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                opaque = opaque && qAlpha(c) == 255;
                // The set stops growing at 257 entries, which is enough to rule out a palette and
                // saves work on large pictures. A count of 257 in a failure message therefore
                // means 257 or more.
                if (colours.size() <= 256)
                    colours.insert(c);
            }
        // The palette is tried first because a PNG palette can carry alpha as well. With 300
        // colours an opaque picture must be type 2, and one with a single translucent pixel type
        // 6.
        const int expected = colours.size() <= 256 ? 3 : opaque ? 2 : 6;
        EXPECT_EQ(h.colorType, expected) << r.file.toStdString() << " of " << colours.size()
                                         << (opaque ? " opaque" : "") << " colours";
        ++byType[h.colorType];
    }
    EXPECT_EQ(pictures, 840);
    // The set holds each form: the splash screens are RGB gradients.
    EXPECT_GT(byType[3], 0);
    // Pixmap ids 40 to 55 are sixteen splash frames, which sets the lower bound.
    EXPECT_GE(byType[2], 16);
}

TEST_F(Artwork, TheIconFileHoldsSixThirtyTwoBitSizes)
{
    const QString path = kImages + QStringLiteral("/vkt_icon_256.ico");
    const QByteArray ico = orvtest::readFile(path);
    // A 6 byte header and six directory entries of 16 bytes, 102 in all. Checking this first keeps
    // the fixed offsets below inside the data.
    ASSERT_GE(ico.size(), 6 + 6 * 16);
    const uchar *p = reinterpret_cast<const uchar *>(ico.constData());
    EXPECT_EQ(qFromLittleEndian<quint16>(p + 2), 1) << "an icon, not a cursor";
    ASSERT_EQ(qFromLittleEndian<quint16>(p + 4), 6);
    QList<int> directory;
    for (int i = 0; i < 6; ++i) {
        const uchar *e = p + 6 + 16 * i;
        // The directory has one byte for each side, so 256 does not fit and is stored as 0.
        directory << (e[0] ? e[0] : 256);
        EXPECT_EQ(e[0], e[1]) << "square";
        EXPECT_EQ(qFromLittleEndian<quint16>(e + 6), 32) << "bits per pixel of entry " << i;
        const quint32 size = qFromLittleEndian<quint32>(e + 8);
        const quint32 offset = qFromLittleEndian<quint32>(e + 12);
        // Added in 64 bits, since a 32 bit sum of a damaged offset and size could wrap round and
        // look small enough.
        EXPECT_LE(quint64(offset) + size, quint64(ico.size())) << "entry " << i << " inside the file";
    }
    EXPECT_EQ(directory, (QList<int>{256, 128, 64, 48, 32, 16}));

    // What Qt's icon reader makes of it, as the program's window icon does.
    QImageReader reader(path);
    ASSERT_EQ(reader.imageCount(), 6);
    QList<int> decoded;
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.width(), image.height());
        EXPECT_EQ(image.depth(), 32);
        EXPECT_TRUE(image.hasAlphaChannel());
        decoded << image.width();
    }
    // The decoded sizes must come in the directory's order as well, so the directory's entries
    // describe the images that are really behind them.
    EXPECT_EQ(decoded, directory);
}

TEST_F(Artwork, FfprobeReadsTheSoundAsStereoS16At44100OfAboutFourAndAHalfSeconds)
{
    // ffprobe is a separate process and cannot open a Qt resource path, so it gets a copy on disk.
    // The test needs ffprobe to be installed.
    const QString wav = orvtest::scratchDir() + QStringLiteral("/sound.wav");
    ASSERT_TRUE(orvtest::writeFile(wav, orvtest::readFile(QStringLiteral(":/OrvaliteV2/wav/orvalite_sound_1.wav"))));
    const orvtest::ProcessResult probe = orvtest::runProcess(
        QStringLiteral("ffprobe"),
        {"-v", "error", "-show_streams", "-show_format", "-of", "json", wav});
    // A process that did not finish has no meaningful exit code, so this is checked first.
    ASSERT_TRUE(probe.finished);
    ASSERT_EQ(probe.exitCode, 0) << probe.err.constData();
    const QJsonObject doc = QJsonDocument::fromJson(probe.out).object();
    const QJsonArray streams = doc.value("streams").toArray();
    ASSERT_EQ(streams.size(), 1);
    const QJsonObject s = streams.at(0).toObject();
    EXPECT_EQ(s.value("codec_name").toString(), QStringLiteral("pcm_s16le"));
    EXPECT_EQ(s.value("channels").toInt(), 2);
    // ffprobe writes the sample rate and the duration as JSON strings but the channel count as a
    // number, hence the different conversions.
    EXPECT_EQ(s.value("sample_rate").toString(), QStringLiteral("44100"));
    EXPECT_EQ(s.value("bits_per_sample").toInt(), 16);
    const double seconds = doc.value("format").toObject().value("duration").toString().toDouble();
    EXPECT_GE(seconds, 4.4);
    EXPECT_LE(seconds, 4.6);
}

// ---- the loaded tables against the bundle ----------------------------------------------

namespace {

// Every picture name the skin's tables compose or the program names by path.
struct NamedPicture {
    QString name;
    // Who uses the name, for failure messages only.
    QString by;
};

// Collects the names from the skin's own row tables, so a new row is covered without a change
// here. A name can occur several times, and the test below gathers them in sets to count each one
// once.
std::vector<NamedPicture> namedPictures()
{
    std::vector<NamedPicture> out;
    for (const GUI_SKIN::ButtonRow &row : GUI_SKIN::kButtonRows) {
        // Pattern numbers start at 1, the array at 0.
        const GUI_SKIN::ButtonSuffixes &s = GUI_SKIN::kButtonPatterns[size_t(row.pattern - 1)];
        const char *suffixes[] = {s.normal, s.pressed, s.hover, s.disabled, s.fifth};
        // The fifth suffix is used only when the row's flag asks for it. Otherwise a name that the
        // skin does not need would be counted as absent.
        const int states = row.flags & GUI_SKIN::SKIN_FLAG_FIFTH_IMAGE ? 5 : 4;
        for (int i = 0; i < states; ++i) {
            const QString name = QString::fromLatin1(row.base) + QString::fromLatin1(suffixes[i]);
            // A row with an empty base and an empty suffix stands for no picture.
            if (!name.isEmpty())
                out.push_back({name, QStringLiteral("button %1").arg(row.id)});
        }
    }
    for (const GUI_SKIN::IconRow &row : GUI_SKIN::kIconRows) {
        const GUI_SKIN::IconSuffixes &s = GUI_SKIN::kIconPatterns[size_t(row.pattern - 1)];
        // Icon rows have no flag for their modes, so all four names are taken.
        for (const char *suffix : {s.normal, s.active, s.selected, s.disabled})
            out.push_back({QString::fromLatin1(row.base) + QString::fromLatin1(suffix),
                           QStringLiteral("icon %1").arg(row.id)});
    }
    for (const GUI_SKIN::PixmapRow &row : GUI_SKIN::kPixmapRows)
        out.push_back({QString::fromLatin1(row.name), QStringLiteral("pixmap %1").arg(row.id)});
    for (const char *name : GUI_SKIN::kStaticImageNames)
        out.push_back({QString::fromLatin1(name), QStringLiteral("static image")});
    for (const GUI_SKIN::DisplaySingle &single : GUI_SKIN::kDisplaySingles)
        out.push_back({QString::fromLatin1(single.name), QStringLiteral("video view")});
    for (const GUI_SKIN::DisplayPicture &picture : GUI_SKIN::displayButtonPictures())
        out.push_back({picture.name, QStringLiteral("video view kind %1").arg(picture.kind)});
    // Read by the program by full path.
    for (const char *name :
         {"thumbnail_no_image", "thumbnail_connecting_image", "logo", "map_ic_device_nor",
          "map_ic_group_nor", "map_ic_region_nor", "ic_menu_list_device_press",
          "ic_menu_list_ptz_press", "ic_menu_list_bullet_press", "ic_menu_list_dome_press",
          "ic_menu_list_fisheye_press", "rotation_handle_nor", "rotation_handle_over",
          "rotation_handle_press", "Motion"})
        out.push_back({QString::fromLatin1(name), QStringLiteral("the program")});
    return out;
}

} // namespace

TEST_F(Artwork, EveryNamedPictureExistsAtItsSizeExceptTheEightAbsentOnes)
{
    QSet<QString> absent, present;
    for (const NamedPicture &n : namedPictures()) {
        const QString file = n.name + QStringLiteral(".png");
        // A name without a file must be missing from the manifest too. Otherwise the picture would
        // be promised but not delivered.
        if (!QFile::exists(imagePath(n.name))) {
            absent.insert(n.name);
            EXPECT_EQ(manifestRow(file), nullptr) << file.toStdString();
            continue;
        }
        present.insert(n.name);
        ASSERT_NE(manifestRow(file), nullptr) << file.toStdString() << " (" << n.by.toStdString() << ")";
    }
    // Compared as a whole set, so the test fails when another picture goes missing and also when
    // one of these eight appears. "vkt_icon_256" is here because the bundle has it as .ico and not
    // as .png.
    EXPECT_EQ(absent, (QSet<QString>{"ic_dropbox_open_disable", "ic_function_list_more_press",
                                     "btn_tool_text_dis", "btn_tool_region_dis",
                                     "ic_menu_list_favorite_layout_seq_sel", "rotation_ic_back_dis",
                                     "vkt_icon_256", "Motion"}));
    // The rest of the bundle is the pictures that nothing names.
    EXPECT_EQ(present.size(), 763);
    // 841 rows less the icon file less the 763 named pictures leaves 77. Adding a picture or
    // naming an unused one changes these counts together.
    EXPECT_EQ(int(manifest().size()) - 1 - present.size(), 77);
    // The names keep their capitals.
    EXPECT_TRUE(QFile::exists(imagePath(QStringLiteral("ic_Spacer_Line"))));
    // Resource paths are case sensitive, so a name in the wrong case finds nothing.
    EXPECT_FALSE(QFile::exists(imagePath(QStringLiteral("ic_spacer_line"))));
}

namespace {

// Gives each test a freshly loaded skin of its own, which the holder releases when the fixture
// goes.
class LoadedArtwork : public Artwork
{
protected:
    void SetUp() override
    {
        // A fatal failure in there returns from the base function alone. If the library is
        // missing, newSkin gives null and the check after it ends this function.
        Artwork::SetUp();
        skin = newSkin();
        ASSERT_TRUE(skin);
        // The skin is loaded here and not through loadedSkin, because that helper drops the result
        // of loadGui.
        ASSERT_TRUE(skin->loadGui(CSkinEntry::THEME_COLOR_0, CSkinEntry::THEME_FONT_0));
    }

    SkinPtr skin;
};

// A record's picture is the bundle's picture of that name, pixel for pixel;
// "" means no picture (null), "-" an empty one (no file in the bundle).
::testing::AssertionResult isPicture(const QPixmap *p, const QString &name)
{
    // This has to come before the null check, since a null pointer is the right answer for an
    // empty name.
    if (name.isEmpty())
        return p ? ::testing::AssertionFailure() << "a picture where none belongs"
                 : ::testing::AssertionSuccess();
    if (!p)
        return ::testing::AssertionFailure() << "null instead of " << name.toStdString();
    if (name == QLatin1String("-"))
        return p->isNull() ? ::testing::AssertionSuccess()
                           : ::testing::AssertionFailure() << "a picture where the bundle has none";
    const QImage expected = resourceImage(name + QStringLiteral(".png"));
    // Catches a mistyped name in a case table, which would otherwise be reported as a wrong
    // picture in the skin.
    if (expected.isNull())
        return ::testing::AssertionFailure() << "no " << name.toStdString() << " in the bundle";
    // The pixmap's own format depends on the platform and on its alpha, so both sides are brought
    // to ARGB32 before they are compared.
    if (p->toImage().convertToFormat(QImage::Format_ARGB32) != expected)
        return ::testing::AssertionFailure() << "not the picture " << name.toStdString();
    return ::testing::AssertionSuccess();
}

// Lists the five colours in the order normal, pressed, hover, disabled, fifth. As texts, a failed
// comparison prints readable values, and a null set differs from one with invalid colours.
QStringList colours(const GUI_SKIN::BUTTONCOLOR *set)
{
    if (!set)
        return {QStringLiteral("null")};
    QStringList out;
    for (const QColor &c : {set->normal, set->pressed, set->hover, set->disabled, set->fifth})
        out << (c.isValid() ? c.name(QColor::HexArgb).toUpper() : QStringLiteral("invalid"));
    return out;
}

} // namespace

TEST_F(LoadedArtwork, ButtonImagesByCase)
{
    struct Case {
        quint32 id;
        QString normal, pressed, hover, disabled, fifth;
        quint32 flags;
    };
    // One row for each kind of record: no pictures, one picture for all states, with and without a
    // fifth, and states whose file is absent. Text is the picture's name, "" a null pointer and
    // "-" an empty pixmap.
    const Case cases[] = {
        {0, "", "", "", "", "", 39},
        {1, "", "", "", "", "", 39},
        {2, "btn_top_exit_nor", "btn_top_exit_press", "btn_top_exit_over", "btn_top_exit_dis", "", 39},
        {8, "btn_tab_delete", "btn_tab_delete", "btn_tab_delete", "btn_tab_delete", "", 39},
        {28, "ic-decoder-nor", "ic-decoder-nor", "ic-decoder-over", "ic-decoder-nor", "ic-decoder-sel", 15},
        {35, "scroll_bar_bg", "scroll_bar_bg", "scroll_bar_bg", "scroll_bar_bg", "scroll_bar_bg", 15},
        {44, "ic_dropbox_open", "ic_dropbox_open", "ic_dropbox_open", "-", "", 7},
        {54, "btn_control_slide_nor", "btn_control_slide_press", "btn_control_slide_over",
         "btn_control_slide_dis", "btn_control_slide_press", 8},
        {55, "btn_control_favorite_nor", "btn_control_favorite_press", "btn_control_favorite_over",
         "btn_control_favorite_dis", "btn_control_favorite_press", 8},
        {62, "timeline_play_handle3", "timeline_play_handle3", "timeline_play_handle3", "timeline_play_handle3", "", 7},
        {78, "ic_function_list_more_nor", "-", "ic_function_list_more_over", "ic_function_list_more_nor", "", 7},
        {79, "btn_checkbox_off_nor", "btn_checkbox_off_nor", "btn_checkbox_off_nor", "btn_checkbox_off_dis",
         "btn_checkbox_off_nor", 15},
        {80, "btn_checkbox_on_nor", "btn_checkbox_on_nor", "btn_checkbox_on_nor", "btn_checkbox_on_dis",
         "btn_checkbox_on_nor", 15},
        {109, "btn_checkbox_small_on_nor", "btn_checkbox_small_on_nor", "btn_checkbox_small_on_nor",
         "btn_checkbox_small_on_dis", "", 7},
        {119, "btn_tool_text_nor", "btn_tool_text_press", "btn_tool_text_over", "-", "btn_tool_text_sel", 15},
        {131, "btn_control_list_pin_sel", "btn_control_list_pin_nor", "btn_control_list_pin_over",
         "btn_control_list_pin_dis", "btn_control_list_pin_nor", 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "button image " << c.id);
        const BUTTONIMG *b = skin->get_button_image(c.id);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(isPicture(b->normal, c.normal));
        EXPECT_TRUE(isPicture(b->pressed, c.pressed));
        EXPECT_TRUE(isPicture(b->hover, c.hover));
        EXPECT_TRUE(isPicture(b->disabled, c.disabled));
        EXPECT_TRUE(isPicture(b->fifth, c.fifth));
        EXPECT_EQ(b->flags, c.flags);
        // Among these cases the records up to id 8 carry a colour set, and the later ones must
        // have a null pointer.
        EXPECT_EQ(b->colors != nullptr, c.id <= 8);
    }
    // Colour sets: 0 and 1 their own, 5 the one of 4, 2 to 8 the title bar's.
    EXPECT_EQ(colours(skin->get_button_image(0)->colors),
              (QStringList{"#FF081723", "#FF081723", "#FF112130", "#FF112130", "#FF112130"}));
    EXPECT_EQ(colours(skin->get_button_image(1)->colors),
              (QStringList{"#FF051019", "#FF112130", "#FF081723", "#FF051019", "#FF112130"}));
    // Compares the values. Whether both records point to the same set is not tested.
    EXPECT_EQ(colours(skin->get_button_image(5)->colors), colours(skin->get_button_image(4)->colors));
    EXPECT_EQ(colours(skin->get_button_image(8)->colors),
              (QStringList{"#FF051019", "#FF064172", "#FF112130", "#FF051019", "#FF051019"}));
    // 147 is the last button image, so 148 checks the upper end of the range.
    EXPECT_EQ(skin->get_button_image(148), nullptr);
}

TEST_F(LoadedArtwork, EveryTableRecordCarriesThePicturesItsNamesGive)
{
    // Each id's pictures have the manifest size of the name composed for
    // them: the records hold what the rows name, and nothing is scaled.
    auto sizeOf = [](const QString &name) {
        const ManifestRow *r = manifestRow(name + QStringLiteral(".png"));
        // An unlisted name gives an invalid size, which no loaded picture has, so the comparison
        // fails for it.
        return r ? r->size : QSize();
    };
    for (const GUI_SKIN::ButtonRow &row : GUI_SKIN::kButtonRows) {
        const BUTTONIMG *b = skin->get_button_image(row.id);
        ASSERT_NE(b, nullptr) << row.id;
        const GUI_SKIN::ButtonSuffixes &s = GUI_SKIN::kButtonPatterns[size_t(row.pattern - 1)];
        const std::pair<const QPixmap *, const char *> states[] = {
            {b->normal, s.normal}, {b->pressed, s.pressed}, {b->hover, s.hover},
            {b->disabled, s.disabled}, {b->fifth, s.fifth}};
        for (const auto &[picture, suffix] : states) {
            // Null and empty pictures are passed over here. Which of them may be missing is fixed
            // by the case tables and the list of absent names.
            if (picture && !picture->isNull()) {
                EXPECT_EQ(picture->size(), sizeOf(QString::fromLatin1(row.base) + QString::fromLatin1(suffix)))
                    << "button " << row.id << suffix;
            }
        }
    }
    for (const GUI_SKIN::IconRow &row : GUI_SKIN::kIconRows) {
        const GUI_SKIN::ICONIMG *icon = skin->get_icon_image(quint16(row.id));
        ASSERT_NE(icon, nullptr) << row.id;
        const GUI_SKIN::IconSuffixes &s = GUI_SKIN::kIconPatterns[size_t(row.pattern - 1)];
        // The size kept in an icon record must be that of its normal picture. The other modes have
        // no size of their own in the record.
        EXPECT_EQ(QSize(icon->width, icon->height),
                  sizeOf(QString::fromLatin1(row.base) + QString::fromLatin1(s.normal)))
            << "icon " << row.id;
    }
    for (const GUI_SKIN::PixmapRow &row : GUI_SKIN::kPixmapRows) {
        const GUI_SKIN::PIXIMG *r = skin->get_pixmap_image(row.id);
        ASSERT_TRUE(r && r->pixmap) << row.id;
        EXPECT_FALSE(r->pixmap->isNull()) << "pixmap " << row.id;
        EXPECT_EQ(r->pixmap->size(), sizeOf(QString::fromLatin1(row.name))) << "pixmap " << row.id;
    }
}

// The load decodes ahead, shares the files whose bytes repeat and converts
// off the GUI thread; what the records get is still the very pixmap Qt
// makes of each file: same form (alpha or not), same pixels.
TEST_F(LoadedArtwork, EveryPictureIsThePixmapQtMakesOfItsFile)
{
    // Loads the file again directly through QPixmap and compares form first, then pixels. This is
    // stricter than isPicture, whose conversion to ARGB32 would hide a difference in format.
    auto same = [](const QPixmap *picture, const QString &name) -> ::testing::AssertionResult {
        if (!picture || picture->isNull())
            return ::testing::AssertionSuccess();  // the cases above cover the absent ones
        const QPixmap direct(imagePath(name));
        if (direct.isNull())
            return ::testing::AssertionFailure() << name.toStdString() << " is not in the bundle";
        if (picture->hasAlphaChannel() != direct.hasAlphaChannel())
            return ::testing::AssertionFailure() << name.toStdString() << ": alpha "
                                                 << picture->hasAlphaChannel();
        const QImage got = picture->toImage(), want = direct.toImage();
        if (got.format() != want.format() || got != want)
            return ::testing::AssertionFailure() << name.toStdString() << ": format " << got.format()
                                                 << " against " << want.format() << " or other pixels";
        return ::testing::AssertionSuccess();
    };
    int compared = 0;
    for (const GUI_SKIN::ButtonRow &row : GUI_SKIN::kButtonRows) {
        const BUTTONIMG *b = skin->get_button_image(row.id);
        ASSERT_NE(b, nullptr) << row.id;
        const GUI_SKIN::ButtonSuffixes &s = GUI_SKIN::kButtonPatterns[size_t(row.pattern - 1)];
        const std::pair<const QPixmap *, const char *> states[] = {
            {b->normal, s.normal}, {b->pressed, s.pressed}, {b->hover, s.hover},
            {b->disabled, s.disabled}, {b->fifth, s.fifth}};
        for (const auto &[picture, suffix] : states) {
            EXPECT_TRUE(same(picture, QString::fromLatin1(row.base) + QString::fromLatin1(suffix)))
                << "button " << row.id;
            // The condition counts as 0 or 1, so only pictures that were really compared are
            // added.
            compared += picture && !picture->isNull();
        }
    }
    for (const GUI_SKIN::PixmapRow &row : GUI_SKIN::kPixmapRows) {
        const GUI_SKIN::PIXIMG *r = skin->get_pixmap_image(row.id);
        ASSERT_TRUE(r && r->pixmap) << row.id;
        EXPECT_TRUE(same(r->pixmap, QString::fromLatin1(row.name))) << "pixmap " << row.id;
        ++compared;
    }
    for (quint16 id = 0; id < GUI_SKIN::kStaticImageNames.size(); ++id) {
        const GUI_SKIN::_STATICIMG *r = skin->get_static_image(id);
        if (!r)
            continue;
        const QString name = QString::fromLatin1(GUI_SKIN::kStaticImageNames[id]);
        // The three pointers of a static image record are all expected to show the one picture of
        // its name.
        for (const QPixmap *picture : {r->first, r->second, r->third})
            EXPECT_TRUE(same(picture, name)) << "static image " << id;
        compared += 3;
    }
    // same() also succeeds for null and empty pictures, so without this bound a skin that loaded
    // next to nothing could pass.
    EXPECT_GT(compared, 500);

    // Files of the same bytes are among them (shared, not decoded again).
    QHash<QByteArray, QString> byBytes;
    int repeats = 0;
    for (const ManifestRow &r : manifest())
        if (r.file.endsWith(QLatin1String(".png"))) {
            const QByteArray bytes = orvtest::readFile(kImages + QLatin1Char('/') + r.file);
            // Asked before the insert, so the first file with given bytes does not count: three
            // equal files add 2.
            repeats += byBytes.contains(bytes);
            byBytes.insert(bytes, r.file);
        }
    // If no two files had the same bytes, the comparisons above would say nothing about shared
    // pictures.
    EXPECT_GT(repeats, 0);
}

TEST_F(LoadedArtwork, IconsByCase)
{
    struct Case {
        quint16 id;
        QSize size;
        QString normal, active, selected, disabled;  // "-": no picture for the mode
    };
    // A mode may repeat another mode's name, as icon 48 does with "ic_add_nor" for normal and
    // disabled. That is the expected picture for the mode and not a fallback made by Qt.
    const Case cases[] = {
        {0, {38, 38}, "ic_setup_tab_devices", "ic_setup_tab_devices", "ic_setup_tab_devices", "ic_setup_tab_devices"},
        {4, {38, 38}, "ic_setup_tab_map", "ic_setup_tab_map", "ic_setup_tab_map", "ic_setup_tab_map"},
        {5, {15, 15}, "ic_vkt_setup_list_name_down", "ic_vkt_setup_list_name_up", "ic_vkt_setup_list_name_up",
         "ic_vkt_setup_list_name_up"},
        {6, {22, 22}, "ic_menu_list_device_nor", "ic_menu_list_device_nor", "ic_menu_list_device_sel",
         "ic_menu_list_device_dis"},
        {36, {21, 20}, "ic_menu_list_camera_unknwon_nor", "ic_menu_list_camera_unknwon_nor",
         "ic_menu_list_camera_unknwon_nor", "ic_menu_list_camera_unknwon_nor"},
        {46, {21, 20}, "rec_nvr", "rec_nvr", "rec_nvr", "rec_nvr"},
        {48, {22, 22}, "ic_add_nor", "ic_add_over", "ic_add_press", "ic_add_nor"},
        {51, {12, 12}, "ic_more_nor", "ic_more_nor", "ic_more_nor", "ic_more_dis"},
        {52, {22, 22}, "btn_playback_nor", "btn_playback_nor", "btn_playback_nor", "btn_playback_press"},
        {58, {22, 22}, "ic_menu_list_ptz_war_reg", "ic_menu_list_ptz_war_reg", "ic_menu_list_ptz_war_reg",
         "ic_menu_list_ptz_war_reg"},
        {81, {22, 22}, "ic_menu_list_favorite_layout_seq_nor", "ic_menu_list_favorite_layout_seq_nor", "-",
         "ic_menu_list_favorite_layout_seq_nor"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "icon " << c.id);
        const GUI_SKIN::ICONIMG *icon = skin->get_icon_image(c.id);
        ASSERT_TRUE(icon && icon->icon);
        EXPECT_EQ(QSize(icon->width, icon->height), c.size);
        const std::pair<QIcon::Mode, QString> modes[] = {{QIcon::Normal, c.normal},
                                                         {QIcon::Active, c.active},
                                                         {QIcon::Selected, c.selected},
                                                         {QIcon::Disabled, c.disabled}};
        for (const auto &[mode, name] : modes) {
            SCOPED_TRACE(testing::Message() << "mode " << int(mode));
            if (name == QLatin1String("-")) {
                // Asked through the sizes, because pixmap() would derive a picture from another
                // mode and so hide that this one has none.
                EXPECT_TRUE(icon->icon->availableSizes(mode, QIcon::Off).isEmpty());
                continue;
            }
            // Exactly one size, equal to the size requested below, means that pixmap() returns the
            // stored picture without scaling it.
            ASSERT_EQ(icon->icon->availableSizes(mode, QIcon::Off), QList<QSize>{c.size});
            const QPixmap shown = icon->icon->pixmap(c.size, mode, QIcon::Off);
            EXPECT_TRUE(isPicture(&shown, name));
        }
    }
    EXPECT_EQ(skin->get_icon_image(82), nullptr);
}

TEST_F(LoadedArtwork, PixmapsByCase)
{
    struct Case {
        quint32 id;
        QString name;
        QSize size;
    };
    // Mostly the first and last ids of each numbered run, so that a shift within the table would
    // show at one of its ends.
    const Case cases[] = {
        {0, "tab_move_thumbnail", {810, 583}},  {7, "timeline_one_device", {1, 21}},
        {8, "timeline_more_device", {1, 21}},   {10, "loading_1", {10, 10}},
        {17, "loading_8", {10, 10}},            {23, "progress_image_01", {30, 30}},
        {30, "progress_image_08", {30, 30}},    {40, "splash_screen_01", {630, 414}},
        {55, "splash_screen_16", {630, 414}},   {56, "ic_timeline_close_alarm", {1, 22}},
        {60, "ic_timeline_close_vedioloss", {1, 22}}, {61, "ic_timeline_open_alarm", {1, 22}},
        {65, "ic_timeline_open_vedioloss", {1, 22}},  {66, "ic_timeline_status_alarm", {6, 6}},
        {70, "ic_timeline_status_vedioloss", {6, 6}}, {72, "ic_number_bg_nor", {28, 14}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "pixmap " << c.id);
        const GUI_SKIN::PIXIMG *r = skin->get_pixmap_image(c.id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->pixmap->size(), c.size);
        EXPECT_TRUE(isPicture(r->pixmap, c.name));
    }
    // 72 is the last pixmap, so 73 checks the upper end.
    EXPECT_EQ(skin->get_pixmap_image(73), nullptr);
}

// ---- the look of the set --------------------------------------------------------------

namespace {

// The state suffix a manifest state stands for, to find a picture's base.
QString baseOf(const ManifestRow &r)
{
    static const char *const suffixes[] = {"_nor", "_over", "_press", "_dis", "_selected", "_sel",
                                           "_hint", "_dimed", "-nor", "-over", "-sel", "_rec",
                                           "_war", "_up", "_down"};
    QString name = r.file.left(r.file.lastIndexOf(QLatin1Char('.')));
    // A picture without states keeps its whole name, even if that name happens to end like one of
    // the suffixes.
    if (r.state == QLatin1String("one"))
        return name;
    // The first suffix that fits is cut off once: "ic_add_over" and "ic_add_press" both become
    // "ic_add" and so meet in one group.
    for (const char *s : suffixes)
        if (name.endsWith(QLatin1String(s)))
            return name.left(name.size() - int(qstrlen(s)));
    // A state file without a known suffix is its own base. It thus joins the group of files that
    // have the same name plus a suffix.
    return name;
}

} // namespace

TEST_F(Artwork, NoPictureIsBlankButTransparent)
{
    for (const ManifestRow &r : manifest()) {
        if (!r.file.endsWith(QLatin1String(".png")))
            continue;
        const QImage image = resourceImage(r.file);
        bool drawn = false;
        // Both loops stop at the first pixel that is not fully transparent, so most of the scan is
        // spared for a drawn picture.
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        // An equality and not two checks: transparent.png must be blank, and any other picture
        // must not be.
        EXPECT_EQ(drawn, r.file != QLatin1String("transparent.png")) << r.file.toStdString();
    }
}

TEST_F(Artwork, TheStateFilesOfOneBaseDifferPixelByPixel)
{
    std::map<QString, std::vector<const ManifestRow *>> bases;
    // Pictures with the state "one" have no sibling to be compared with.
    for (const ManifestRow &r : manifest())
        if (r.file.endsWith(QLatin1String(".png")) && r.state != QLatin1String("one"))
            bases[baseOf(r)].push_back(&r);
    int compared = 0;
    for (const auto &[base, rows] : bases)
        for (size_t i = 0; i < rows.size(); ++i)
            for (size_t j = i + 1; j < rows.size(); ++j) {
                ++compared;
                EXPECT_NE(resourceImage(rows[i]->file), resourceImage(rows[j]->file))
                    << rows[i]->file.toStdString() << " and " << rows[j]->file.toStdString();
            }
    // Guards against a change in the manifest or in baseOf that would leave the groups with single
    // files and nothing to compare.
    EXPECT_GT(compared, 400);
}

TEST_F(Artwork, PictogramsAreDrawnInTheStateRulesColours)
{
    // A mark on a clear ground is drawn in the state colour. Selected marks,
    // faces and overlay discs sit on a plate: the colour is there beside the
    // plate, and a selected or pressed face's plate is D2.
    const QSet<QString> bare = {"glyph", "tri", "chevron", "sign", "dots", "layout", "shape", "cross"};
    const QSet<QString> plated = {"face", "overlay", "mapitem"};
    int probed = 0;
    for (const ManifestRow &r : manifest()) {
        // The kind is the text before the first colon, and of that the part before the first plus
        // sign: "glyph:a+b" and "glyph+a:b" both give "glyph".
        const QString kind = r.motif.section(QLatin1Char(':'), 0, 0).section(QLatin1Char('+'), 0, 0);
        // Motifs with an equals sign and kinds in neither set are left out, because the colour
        // rule is not tested for them.
        if (r.motif.contains(QLatin1Char('=')) || !(bare.contains(kind) || plated.contains(kind)))
            continue;
        if (kind == QLatin1String("face") && !r.motif.contains(QLatin1Char(':')))
            continue;  // a plate without a pictogram
        ++probed;
        const QHash<QRgb, int> count = opaqueColours(resourceImage(r.file));
        const QRgb ink = stateColour(r.state);
        const bool selected = r.state == QLatin1String("sel");
        // With no plate behind it, the mark itself has the most opaque pixels, so the most common
        // colour must be the state's. The result is compared as text to make a failure readable.
        if (bare.contains(kind) && !selected) {
            EXPECT_EQ(hex(mostCommon(count)), hex(ink)) << r.file.toStdString();
            continue;
        }
        // On a plate the mark is the smaller part, so the most common colour may be the plate's.
        // Four fully opaque pixels of the ink are enough to show that the mark is there.
        EXPECT_GE(count.value(ink), 4) << r.file.toStdString() << " shows " << hex(ink).toStdString();
        // Selected pictures of each probed kind need the plate, but of the pressed ones only the
        // faces do.
        const bool onD2 = selected || (kind == QLatin1String("face") && r.state == QLatin1String("press"));
        if (onD2) {
            const QSize size = r.size;
            // At least a sixth of the area must be the plate's colour. Multiplying avoids a
            // rounded division: 22 x 22 has 484 pixels, so 81 are enough (486) and 80 are not
            // (480).
            EXPECT_GE(count.value(0xFF064172) * 6, size.width() * size.height())
                << r.file.toStdString() << " on D2";
        }
    }
    // Keeps the test from passing on a manifest whose motif names no longer match the two sets.
    EXPECT_GT(probed, 500);
}
