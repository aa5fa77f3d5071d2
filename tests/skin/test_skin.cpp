// The skin library as the program uses it: loaded by path, one export,
// every table read through the interface in both themes.
#include "skinlibrary.h"

#include <testsupport.h>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QPixmap>
#include <QRawFont>
#include <QSet>

#include <gtest/gtest.h>

using GUI_SKIN::BUTTONCOLOR;
using GUI_SKIN::CSkinEntry;

namespace {

// Upper-case "#AARRGGBB", to compare with the tables below. Qt would name an invalid colour
// "#ff000000", the same as opaque black, so it gets a word of its own.
QString hexArgb(const QColor &c)
{
    return c.isValid() ? c.name(QColor::HexArgb).toUpper() : QStringLiteral("invalid");
}

// A missing entry becomes a text, so the comparison fails with a readable message where following
// the pointer would crash.
QString hexArgb(const QColor *c) { return c ? hexArgb(*c) : QStringLiteral("null"); }

// Five colours as "#AARRGGBB" in the state order.
QStringList colorSet(const BUTTONCOLOR *set)
{
    // One element instead of five, so a missing set cannot equal an expected one.
    if (!set)
        return {QStringLiteral("null")};
    return {hexArgb(set->normal), hexArgb(set->pressed), hexArgb(set->hover),
            hexArgb(set->disabled), hexArgb(set->fifth)};
}

// Skips the '#' and puts full alpha in front: "#0C1722" becomes "#FF0C1722". The digits go through
// unchanged, so the tables must write them in upper case to match hexArgb().
QString opaque(const char *rgb) { return QStringLiteral("#FF") + QString::fromLatin1(rgb + 1); }

QStringList fiveTimes(const QString &text) { return {text, text, text, text, text}; }

class Skin : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(skinInitialize(), nullptr) << "OrvaliteV2.so beside the test"; }
};

} // namespace

TEST_F(Skin, TheLibraryExportsOnlySkinInitialize)
{
    const QString library = QDir(orvtest::binDir()).filePath("OrvaliteV2.so");
    // nm -D lists the dynamic symbols, the ones another module can link to or look up, and
    // --defined-only leaves out those that the library merely imports.
    const orvtest::ProcessResult nm =
        orvtest::runProcess("nm", {"-D", "--defined-only", library});
    ASSERT_TRUE(nm.finished);
    ASSERT_EQ(nm.exitCode, 0) << nm.err.constData();
    // The linker's own section markers are defined in every library.
    const QSet<QString> markers = {"__bss_start", "_edata", "_end", "_init", "_fini"};
    QStringList names;
    for (const QByteArray &line : nm.out.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A defined symbol is printed as address, type and name. The empty piece after the last
        // newline has a single field and is skipped here.
        if (fields.size() == 3 && !markers.contains(QString::fromLatin1(fields[2])))
            names << QString::fromLatin1(fields[2]);
    }
    EXPECT_EQ(names, QStringList{"SKIN_Initialize"});
}

TEST_F(Skin, EveryCallMakesANewUnloadedSkin)
{
    SkinPtr a = newSkin();
    SkinPtr b = newSkin();
    ASSERT_TRUE(a && b);
    // Both skins are alive at this point, so equal pointers could only mean one shared object.
    EXPECT_NE(a.get(), b.get());
    EXPECT_FALSE(a->isLoad());
    EXPECT_EQ(a->get_font(1), nullptr);
    EXPECT_EQ(a->get_define_color(0), nullptr);
}

TEST_F(Skin, ScalarsHoldBeforeAndAfterLoading)
{
    SkinPtr skin = newSkin();
    // Both passes use the same skin. The unloaded one has to come first, because nothing here
    // undoes the load.
    for (bool load : {false, true}) {
        if (load) {
            ASSERT_TRUE(skin->loadGui(CSkinEntry::THEME_COLOR_0, CSkinEntry::THEME_FONT_0));
        }
        SCOPED_TRACE(load ? "loaded" : "not loaded");
        EXPECT_EQ(skin->isLoad(), load);
        EXPECT_FLOAT_EQ(skin->ratio(), 1.0f);
        EXPECT_EQ(skin->get_skin_style(), 5u);
        EXPECT_EQ(skin->get_skin_language_id(), 2);
    }
}

TEST_F(Skin, ASecondLoadFailsRegistersTheFontsAgainAndChangesNoTable)
{
    SkinPtr skin = loadedSkin(0, 0);
    ASSERT_TRUE(skin->isLoad());
    // The raw pointers are kept to be compared after the second load: the same address shows that
    // an entry was not replaced, and the values read through it show that it was not overwritten.
    QFont *font1 = skin->get_font(1);
    QColor *define9 = skin->get_define_color(9);
    GUI_SKIN::TEXT_BUTTON *button7 = skin->get_text_button_info(7);
    GUI_SKIN::LINEINFO *line4 = skin->get_skin_line_info(4);
    ASSERT_TRUE(font1 && define9 && button7 && line4);

    // Application font ids are handed out in order: the gap shows how many
    // registrations the second load made.
    const QString probe = QStringLiteral(":/OrvaliteV2/fonts/NanumGothic.ttf");
    const int before = QFontDatabase::addApplicationFont(probe);
    // Asks for the other theme in both colours and fonts, so that a changed table would show: font
    // 1 has 14 pixels there instead of 11, and define colour 9 is #284870 instead of #112130.
    EXPECT_FALSE(skin->loadGui(CSkinEntry::THEME_COLOR_1, CSkinEntry::THEME_FONT_1));
    const int after = QFontDatabase::addApplicationFont(probe);
    // addApplicationFont() returns -1 on failure, and the gap means something only when counted
    // from a real id.
    ASSERT_GE(before, 0);
    // Three registrations and the probe's own step: if before is 3, the load takes 4, 5 and 6, and
    // after is 7.
    EXPECT_EQ(after - before, 4);

    EXPECT_TRUE(skin->isLoad());
    EXPECT_EQ(skin->get_font(1), font1);
    EXPECT_EQ(font1->pixelSize(), 11);  // still font theme 0
    EXPECT_EQ(skin->get_define_color(9), define9);
    EXPECT_EQ(hexArgb(define9), opaque("#112130"));  // still colour theme 0
    EXPECT_EQ(skin->get_text_button_info(7), button7);
    EXPECT_EQ(skin->get_skin_line_info(4), line4);
}

TEST_F(Skin, UnloadOfASkinThatWasNeverLoadedDoesNothing)
{
    SkinPtr skin = newSkin();
    skin->unloadGui();
    EXPECT_FALSE(skin->isLoad());
    EXPECT_EQ(skin->get_skin_style(), 5u);
    // The early unload must leave the skin able to load for the first time, with its font table
    // filled.
    ASSERT_TRUE(skin->loadGui(CSkinEntry::THEME_COLOR_0, CSkinEntry::THEME_FONT_0));
    EXPECT_NE(skin->get_font(27), nullptr);
}

// Ids that agree in both themes (0 and 18) stand beside ids that differ (such as 9 and 10), so
// tables swapped between the themes are noticed. The first byte is alpha: in theme 0, ids 0 and 1
// are the same blue with 0xFF and 0x66.
TEST_F(Skin, DefineColoursOfBothThemes)
{
    struct Case {
        int theme;
        quint16 id;
        const char *argb;
    } const cases[] = {
        {0, 0, "#FF0A85EB"},  {1, 0, "#FF0A85EB"},  {0, 1, "#660A85EB"},  {0, 5, "#4C3B536A"},
        {0, 9, "#FF112130"},  {1, 9, "#FF284870"},  {0, 10, "#FF081723"}, {1, 10, "#FF203858"},
        {0, 12, "#66051019"}, {1, 12, "#66102038"}, {0, 15, "#FFFAFAFA"}, {1, 15, "#FFF8F8F8"},
        {0, 16, "#33FAFAFA"}, {1, 16, "#33F8F8F8"}, {0, 17, "#FF000000"}, {1, 17, "#FF080808"},
        {0, 18, "#33080808"}, {1, 18, "#33080808"},
    };
    // Indexed by the theme number of each case, so the order of the two skins matters.
    SkinPtr skins[2] = {loadedSkin(0, 0), loadedSkin(1, 1)};
    for (const Case &c : cases)
        EXPECT_EQ(hexArgb(skins[c.theme]->get_define_color(c.id)), QString::fromLatin1(c.argb))
            << "theme " << c.theme << " define colour " << c.id;
    for (SkinPtr &skin : skins) {
        // The ids run from 0 to 18 without a gap, and 19 is the first past the end.
        for (quint16 id = 0; id <= 18; ++id)
            EXPECT_NE(skin->get_define_color(id), nullptr) << id;
        EXPECT_EQ(skin->get_define_color(19), nullptr);
    }
}

TEST_F(Skin, AnUnknownColourThemeLoadsEmptyColourTablesAndInvalidCopies)
{
    // loadGui() accepts a theme number that has no table. The skin then counts as loaded and
    // lookups in that table give null, while tables that do not depend on it are filled. The
    // second skin shows the same with the fonts missing.
    SkinPtr skin = loadedSkin(2, 0);
    ASSERT_TRUE(skin->isLoad());
    EXPECT_EQ(skin->get_define_color(0), nullptr);
    EXPECT_EQ(skin->get_skin_text_color(0), nullptr);
    // Text button 0 copies define colours; literal rows stay as they are.
    EXPECT_EQ(colorSet(skin->get_text_button_info(0)->buttonColors),
              fiveTimes(QStringLiteral("invalid")));
    EXPECT_EQ(hexArgb(skin->get_text_button_info(3)->buttonColors->normal), opaque("#0C1722"));
    EXPECT_NE(skin->get_font(1), nullptr);

    SkinPtr noFonts = loadedSkin(0, 2);
    ASSERT_TRUE(noFonts->isLoad());
    EXPECT_EQ(noFonts->get_font(1), nullptr);
    EXPECT_NE(noFonts->get_define_color(0), nullptr);
}

TEST_F(Skin, TextColoursAreTheSameInBothThemes)
{
    const struct {
        quint16 id;
        const char *rgb;
    } cases[] = {{0, "#AABECE"}, {5, "#36424D"}, {13, "#112130"}, {25, "#5B788F"},
                 {29, "#19A973"}, {30, "#D9431F"}, {32, "#387DB6"}};
    for (int theme : {0, 1}) {
        SkinPtr skin = loadedSkin(theme, theme);
        for (const auto &c : cases)
            EXPECT_EQ(hexArgb(skin->get_skin_text_color(c.id)), opaque(c.rgb))
                << "theme " << theme << " text colour " << c.id;
        // Text colours have 33 entries, 0 to 32, in either theme.
        for (quint16 id = 0; id <= 32; ++id)
            EXPECT_NE(skin->get_skin_text_color(id), nullptr) << id;
        EXPECT_EQ(skin->get_skin_text_color(33), nullptr);
    }
}

TEST_F(Skin, TextButtonsHaveTheirSizesFlagsAndColourSets)
{
    // Type 7 is the one row with flags 47, which is 39 with the bit 0x8 added. Types 11, 14, 164
    // and 165 have no size of their own, yet they need their colour sets like the others.
    const struct {
        quint32 id;
        int width;
        int height;
        quint32 flags;
    } cases[] = {
        {0, 140, 34, 39}, {1, 108, 34, 39}, {2, 38, 34, 39},  {3, 20, 20, 39},  {4, 140, 34, 39},
        {5, 280, 34, 39}, {6, 130, 34, 39}, {7, 105, 40, 47}, {8, 140, 34, 39}, {9, 225, 34, 39},
        {10, 140, 34, 39}, {11, 0, 0, 39},  {14, 0, 0, 39},   {164, 0, 0, 39},  {165, 0, 0, 39},
    };
    SkinPtr skin = loadedSkin(0, 0);
    for (const auto &c : cases) {
        const GUI_SKIN::TEXT_BUTTON *b = skin->get_text_button_info(c.id);
        // Fatal, because the lines below follow the pointer. The first missing type therefore ends
        // the whole test.
        ASSERT_NE(b, nullptr) << c.id;
        EXPECT_EQ(b->width, c.width) << c.id;
        EXPECT_EQ(b->height, c.height) << c.id;
        EXPECT_EQ(b->flags, c.flags) << c.id;
        EXPECT_TRUE(b->buttonColors && b->textColors && b->lineColors) << c.id;
        // Both members are pointers that are followed unchecked, so a type without any text still
        // needs a string object behind each of them.
        EXPECT_EQ(*b->description, QString()) << c.id;
        EXPECT_EQ(*b->group, QString()) << c.id;
    }
    // 15 and 163 are the neighbours of the present types 14 and 164, and 166 comes right after
    // 165.
    for (quint32 absent : {15u, 163u, 166u})
        EXPECT_EQ(skin->get_text_button_info(absent), nullptr) << absent;

    // Type 11 has colour sets even without a size.
    const GUI_SKIN::TEXT_BUTTON *b11 = skin->get_text_button_info(11);
    EXPECT_EQ(colorSet(b11->buttonColors), fiveTimes(opaque("#112130")));
    EXPECT_EQ(colorSet(b11->textColors),
              QStringList({opaque("#9DABBC"), opaque("#064172"), opaque("#AABECE"),
                           opaque("#9DABBC"), opaque("#9DABBC")}));
}

TEST_F(Skin, TextButton164TakesItsTextColoursFromTheTheme)
{
    // The first, second and fourth colours equal define colours 15, 15 and 16 of the loaded theme,
    // the last of these with alpha 0x33. The two "#FFAABECE" entries are the same in both themes.
    SkinPtr theme1 = loadedSkin(1, 1);
    EXPECT_EQ(colorSet(theme1->get_text_button_info(164)->textColors),
              QStringList({"#FFF8F8F8", "#FFF8F8F8", "#FFAABECE", "#33F8F8F8", "#FFAABECE"}));
    SkinPtr theme0 = loadedSkin(0, 0);
    EXPECT_EQ(colorSet(theme0->get_text_button_info(164)->textColors),
              QStringList({"#FFFAFAFA", "#FFFAFAFA", "#FFAABECE", "#33FAFAFA", "#FFAABECE"}));
    // 165 copies define colours 11, 2, 9, 4, 2 into its face.
    EXPECT_EQ(colorSet(theme1->get_text_button_info(165)->buttonColors),
              QStringList({"#FF102038", "#FF064172", "#FF284870", "#FF3B536A", "#FF064172"}));
}

TEST_F(Skin, CoordinateSizesLineInfosStaticImagesAndTheSound)
{
    SkinPtr skin = loadedSkin(0, 0);
    // An unknown id gives 0 and no error, so a caller cannot tell it from a size of 0. Id 64 is
    // just past the present 63, and 65535 is the largest id a quint16 can hold.
    const struct {
        quint16 id;
        int size;
    } sizes[] = {{0, 1366}, {1, 768}, {23, 1}, {29, 725}, {44, 1033}, {63, 441}, {64, 0}, {65535, 0}};
    for (const auto &c : sizes)
        EXPECT_EQ(skin->get_coordinate_size(c.id), c.size) << c.id;

    const struct {
        quint16 id;
        const char *rgb;
        int width;
    } lines[] = {{0, "#064172", 1}, {3, "#182A3C", 1}, {4, "#078BF8", 2}, {5, "#040C14", 1}};
    for (const auto &c : lines) {
        const GUI_SKIN::LINEINFO *line = skin->get_skin_line_info(c.id);
        ASSERT_NE(line, nullptr) << c.id;
        EXPECT_EQ(hexArgb(line->color), opaque(c.rgb)) << c.id;
        EXPECT_EQ(line->width, c.width) << c.id;
    }
    EXPECT_EQ(skin->get_skin_line_info(6), nullptr);

    const char *const names[] = {"menu_bg_variable", "search_over_bg_variable",
                                 "search_selected_bg_variable", "list_open_bg_variable",
                                 "transparent", "vkt_icon_256"};
    // The id is also the index into names, so that list has to stay in id order.
    for (quint16 id = 0; id < 6; ++id) {
        const GUI_SKIN::_STATICIMG *image = skin->get_static_image(id);
        ASSERT_NE(image, nullptr) << id;
        // The three pointers must be set even when no picture was found. Id 5 below has null
        // pixmaps behind valid pointers, so whether there is a picture is told by isNull() and not
        // by the pointer.
        ASSERT_TRUE(image->first && image->second && image->third) << id;
        EXPECT_EQ(*image->firstText, QString::fromLatin1(names[id]));
        EXPECT_EQ(*image->secondText, QString::fromLatin1(names[id]));
        EXPECT_EQ(image->number, 0u);
    }
    // The bundle has "vkt_icon_256" only as an icon file.
    const GUI_SKIN::_STATICIMG *icon = skin->get_static_image(5);
    EXPECT_TRUE(icon->first->isNull() && icon->second->isNull() && icon->third->isNull());
    EXPECT_EQ(skin->get_static_image(6), nullptr);

    // The path comes as a "qrc:" URL, not in the ":/" form that QFile opens. An unknown id gives
    // an empty string.
    EXPECT_EQ(skin->get_wav_path(0), QStringLiteral("qrc:/OrvaliteV2/wav/orvalite_sound_1.wav"));
    EXPECT_EQ(skin->get_wav_path(1), QString());
    // These two getters give null for id 0 even though the skin is loaded.
    EXPECT_EQ(skin->get_skin_color(0), nullptr);
    EXPECT_EQ(skin->get_gif_image(0), nullptr);
}

TEST_F(Skin, FontsHaveTheirPixelSizesAndDrawWithThePinnedFace)
{
    // Weights are QFont numbers on the scale from 0 to 99: 25 is light, 50 normal, 63 demi-bold
    // and 75 bold. In these rows 25 and 50 draw with the Regular face, 63 and 75 with the Bold
    // one.
    const struct {
        int theme;
        quint16 id;
        int pixels;
        int weight;
        const char *face;
    } cases[] = {
        {0, 0, 8, 25, "Regular"},  {0, 1, 11, 50, "Regular"}, {1, 1, 14, 50, "Regular"},
        {0, 3, 8, 63, "Bold"},     {1, 4, 14, 63, "Bold"},    {1, 9, 16, 25, "Regular"},
        {0, 27, 12, 75, "Bold"},   {1, 27, 14, 75, "Bold"},   {0, 40, 14, 75, "Bold"},
        {1, 40, 16, 75, "Bold"},   {0, 20, 13, 50, "Regular"}, {1, 39, 9, 50, "Regular"},
    };
    SkinPtr skins[2] = {loadedSkin(0, 0), loadedSkin(1, 1)};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "theme " << c.theme << " font " << c.id);
        const QFont *font = skins[c.theme]->get_font(c.id);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->family(), QStringLiteral("NanumGothic"));
        EXPECT_EQ(font->pixelSize(), c.pixels);
        // A QFont whose size was set in pixels reports -1 as its point size, so this proves that
        // the size does not depend on the screen's resolution.
        EXPECT_EQ(font->pointSize(), -1);
        EXPECT_EQ(font->weight(), c.weight);
        EXPECT_FALSE(font->italic());
        EXPECT_EQ(font->letterSpacingType(), QFont::AbsoluteSpacing);
        EXPECT_EQ(font->letterSpacing(), 0.0);
        // family() only repeats the name that was asked for. QRawFont tells which face was really
        // picked, so a substitute font is found out here.
        const QRawFont raw = QRawFont::fromFont(*font);
        EXPECT_EQ(raw.familyName(), QStringLiteral("NanumGothic"));
        EXPECT_EQ(raw.styleName(), QString::fromLatin1(c.face));
    }
    for (SkinPtr &skin : skins) {
        int defined = 0;
        // Each font found adds 1. Of the 42 ids from 0 to 41 three have no font, 7 and 8 among
        // them.
        for (quint16 id = 0; id <= 41; ++id)
            defined += skin->get_font(id) != nullptr;
        EXPECT_EQ(defined, 39);
        EXPECT_EQ(skin->get_font(7), nullptr);
        EXPECT_EQ(skin->get_font(8), nullptr);
    }
}

TEST_F(Skin, TheEmbeddedFontsAreThePackagedFiles)
{
    for (const char *file : {"NanumGothic.ttf", "NanumGothicBold.ttf", "NanumGothicExtraBold.ttf"}) {
        QFile embedded(QStringLiteral(":/OrvaliteV2/fonts/") + QString::fromLatin1(file));
        ASSERT_TRUE(embedded.open(QIODevice::ReadOnly)) << file;
        const QByteArray packaged =
            orvtest::readFile(QStringLiteral(ORV_NANUM_DIR "/") + QString::fromLatin1(file));
        // readFile() gives an empty array for a file it cannot read, so a missing package is
        // reported as such and not as a difference in content.
        ASSERT_FALSE(packaged.isEmpty()) << file;
        EXPECT_TRUE(embedded.readAll() == packaged) << file;
    }
}
