// The skin object's builders and colour sets over the test's own pictures
// (tests/fixtures/skin/builders.qrc), and what a copy of a skin shares.
#include <skin/orvalitev2.h>
#include <skin/skinrelease.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Test failures print the quoted text through this overload. It has to stay in the global
// namespace, where QString itself lives, because the test library finds PrintTo by
// argument-dependent lookup; QStringList elements are printed through it too.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using GUI_SKIN::BUTTONCOLOR;
using GUI_SKIN::BUTTONIMG;
using GUI_SKIN::CSkinEntry;
using GUI_SKIN::OrvaliteV2;

namespace {

// Opens the builders to the test.
class BuilderProbe : public OrvaliteV2
{
public:
    using OrvaliteV2::getButtonColors;
    using OrvaliteV2::getButtonImages;
    using OrvaliteV2::getIconImages;
    using OrvaliteV2::getImageInfos;
    using OrvaliteV2::getLineButtonColors;
    using OrvaliteV2::getLineInfos;
    using OrvaliteV2::getPixmap;
    using OrvaliteV2::getPixmapImages;
    using OrvaliteV2::getStaticImages;
    using OrvaliteV2::getTextButtonColors;
    using OrvaliteV2::getTextColors;
};

// A loaded probe, ended through unloadGui as the skin ends itself.
struct ProbeRelease {
    // There is no delete here: ending the object is left to unloadGui. A ProbePtr must therefore
    // hold a probe made with new, and nothing else may unload it first.
    void operator()(BuilderProbe *probe) const { probe->unloadGui(); }
};
using ProbePtr = std::unique_ptr<BuilderProbe, ProbeRelease>;

ProbePtr loadedProbe(int theme)
{
    ProbePtr probe(new BuilderProbe);
    // One number selects both the colour theme and the font theme, so a test cannot mix them
    // through this helper.
    probe->loadGui(CSkinEntry::THEME_COLOR(theme), CSkinEntry::THEME_FONT(theme));
    return probe;
}

// The red channel of a picture's top-left pixel: the fixtures tell their
// pictures apart by it (green for the icon pictures).
int red(const QPixmap *p) { return p && !p->isNull() ? qRed(p->toImage().pixel(0, 0)) : -1; }
// Channels run from 0 to 255, so -1 for a null picture can never equal an expected colour. red()
// gives the same -1 for a null pointer, which lets callers pass a field that may be unset.
int green(const QPixmap &p) { return p.isNull() ? -1 : qGreen(p.toImage().pixel(0, 0)); }

// The values are 40 apart in this order, and the getImageInfos check computes them as kRedNor + 40
// * i. Changing one here means changing that loop and the fixture pictures as well.
constexpr int kRedNor = 40, kRedPress = 80, kRedOver = 120, kRedDis = 160, kRedSel = 200;

QString hexArgb(const QColor &c)
{
    // Alpha is kept because some colours are translucent: text type 164 in theme 1 expects
    // #33F8F8F8 for disabled. An invalid QColor would otherwise print like opaque black, hence the
    // separate word.
    return c.isValid() ? c.name(QColor::HexArgb).toUpper() : QStringLiteral("invalid");
}

// The order is normal, pressed, hover, disabled, fifth, and the expected lists below must be
// written in that order. The set is only read; the caller still owns it.
QStringList colorSet(const BUTTONCOLOR *set)
{
    return {hexArgb(set->normal), hexArgb(set->pressed), hexArgb(set->hover),
            hexArgb(set->disabled), hexArgb(set->fifth)};
}

// Takes over a result that plain delete can end, such as a pixmap or a colour set. The button,
// icon, static and image records go to GUI_SKIN::release instead.
template <typename T>
std::unique_ptr<T> own(T *p) { return std::unique_ptr<T>(p); }

} // namespace

TEST(SkinBuilders, FolderSelectorsPickTheImageFolder)
{
    // The picture exists in a different size per folder, so its side length shows which folder was
    // read. Selector 7 has no folder of its own here and yields the 1 px picture, the same as
    // selector 0.
    const struct {
        quint32 folder;
        int side;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {7, 1}};
    ProbePtr probe = loadedProbe(0);
    for (const auto &c : cases) {
        auto picture = own(probe->getPixmap(QStringLiteral("probe"), c.folder));
        ASSERT_NE(picture, nullptr) << c.folder;
        EXPECT_EQ(picture->size(), QSize(c.side, c.side)) << "folder " << c.folder;
    }
}

TEST(SkinBuilders, AnEmptyNameHasNoPictureAnAbsentOneAnEmptyPicture)
{
    ProbePtr probe = loadedProbe(0);
    EXPECT_EQ(probe->getPixmap(QString(), 0), nullptr);
    // An absent picture still comes back as an allocated QPixmap, so callers must test isNull() as
    // well as the pointer, and must free it.
    auto absent = own(probe->getPixmap(QStringLiteral("no_such_picture"), 0));
    ASSERT_NE(absent, nullptr);
    EXPECT_TRUE(absent->isNull());
    EXPECT_EQ(probe->getPixmapImages(QString(), "d", "g", 0, 0), nullptr);
}

TEST(SkinBuilders, ButtonImagesFollowTheFlagWord)
{
    ProbePtr probe = loadedProbe(1);
    const QString nor = "_nor", press = "_press", over = "_over", dis = "_dis", sel = "_sel";

    // A colour button may have no pictures: 39 carries the colour set.
    BUTTONIMG *colour = probe->getButtonImages("", "tab header", "main tab", 0, 39, 0, "", "",
                                               "", "", "");
    ASSERT_NE(colour, nullptr);
    EXPECT_TRUE(!colour->normal && !colour->pressed && !colour->hover && !colour->disabled);
    EXPECT_EQ(colour->fifth, nullptr);
    ASSERT_NE(colour->colors, nullptr);
    // These are the theme 1 colours, since the probe was loaded with 1.
    EXPECT_EQ(colorSet(colour->colors),
              QStringList({"#FF203858", "#FF203858", "#FF284870", "#FF284870", "#FF284870"}));
    EXPECT_EQ(*colour->description, QStringLiteral("tab header"));
    EXPECT_EQ(*colour->group, QStringLiteral("main tab"));
    EXPECT_EQ(colour->flags, 39u);
    GUI_SKIN::release(colour);

    // Without a colour set, the first three states are required.
    EXPECT_EQ(probe->getButtonImages("", "", "", 0, 7, 0, "", "", "", "", ""), nullptr);

    // The suffixes are passed from the fifth state back to normal, the reverse of the field order.
    // With flags 7 the "_sel" suffix is given but not used, so fifth stays null.
    BUTTONIMG *four = probe->getButtonImages("btn", "", "", 0, 7, 0, sel, dis, over, press, nor);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(red(four->normal), kRedNor);
    EXPECT_EQ(red(four->pressed), kRedPress);
    EXPECT_EQ(red(four->hover), kRedOver);
    EXPECT_EQ(red(four->disabled), kRedDis);
    EXPECT_EQ(four->fifth, nullptr);
    EXPECT_EQ(four->colors, nullptr);
    GUI_SKIN::release(four);

    // Flags 8 bring in the fifth picture, still without a colour set.
    BUTTONIMG *five = probe->getButtonImages("btn", "", "", 3, 8, 0, sel, dis, over, press, nor);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(red(five->fifth), kRedSel);
    EXPECT_EQ(red(five->disabled), kRedDis);
    EXPECT_EQ(five->colors, nullptr);
    GUI_SKIN::release(five);
}

TEST(SkinBuilders, AStripIsCutIntoFourOrFiveFrames)
{
    // The strip's red is 10 per 5 px band, so a frame's first pixel tells its x.
    const struct {
        // The strip is 100 px wide. Flags 0 cut it into four frames of 25 px; flags 8 cut five of
        // 20 px. In the five-frame cut, disabled takes the last frame at x 80 and fifth takes the
        // one before it at x 60.
        quint32 flags;
        int width;
        int normal, pressed, hover, disabled, fifth;  // x of each frame, -1 none
    } cases[] = {
        {0, 25, 0, 25, 50, 75, -1},
        {8, 20, 0, 20, 40, 80, 60},
    };
    ProbePtr probe = loadedProbe(0);
    // For example, x 25 is in band 5 and gives red 50, while x 60 gives 120. A missing frame maps
    // to -1, matching what red() returns for a null pointer.
    auto bandAt = [](int x) { return x < 0 ? -1 : (x / 5) * 10; };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags);
        // This shorter overload takes no suffixes: it loads one picture and cuts the frames from
        // it.
        BUTTONIMG *r = probe->getButtonImages("strip", "d", "g", 0, c.flags, 0);
        ASSERT_NE(r, nullptr);
        for (const QPixmap *frame : {r->normal, r->pressed, r->hover, r->disabled})
            EXPECT_EQ(frame->size(), QSize(c.width, 20));
        EXPECT_EQ(red(r->normal), bandAt(c.normal));
        EXPECT_EQ(red(r->pressed), bandAt(c.pressed));
        EXPECT_EQ(red(r->hover), bandAt(c.hover));
        EXPECT_EQ(red(r->disabled), bandAt(c.disabled));
        EXPECT_EQ(red(r->fifth), bandAt(c.fifth));
        EXPECT_EQ(r->fifth == nullptr, c.fifth < 0);
        GUI_SKIN::release(r);
    }
    EXPECT_EQ(probe->getButtonImages("", "d", "g", 0, 0, 0), nullptr);
}

TEST(SkinBuilders, IconPicturesGoToTheirModes)
{
    ProbePtr probe = loadedProbe(0);
    // The suffixes run selected, disabled, then "_nor" twice, so Normal and Active both show green
    // 40. The 6 by 5 picture is not square, so swapped width and height would be noticed.
    GUI_SKIN::ICONIMG *r = probe->getIconImages("icon", "d", "g", 0, "_sel", "_dis", "_nor", "_nor");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 6);
    EXPECT_EQ(r->height, 5);
    const QSize size(6, 5);
    EXPECT_EQ(green(r->icon->pixmap(size, QIcon::Normal)), 40);
    EXPECT_EQ(green(r->icon->pixmap(size, QIcon::Active)), 40);
    EXPECT_EQ(green(r->icon->pixmap(size, QIcon::Selected)), 80);
    EXPECT_EQ(green(r->icon->pixmap(size, QIcon::Disabled)), 120);
    GUI_SKIN::release(r);

    // No picture at all: the size stays unknown.
    GUI_SKIN::ICONIMG *empty = probe->getIconImages("", "", "", 0, "", "", "", "");
    // Unlike the button builder, this one returns a record even when it has no pictures, so the
    // caller must release it.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->width, -1);
    EXPECT_TRUE(empty->icon->isNull());
    GUI_SKIN::release(empty);
}

TEST(SkinBuilders, StaticImagesTakeTheirNamesAndTextsCrosswise)
{
    ProbePtr probe = loadedProbe(0);
    GUI_SKIN::_STATICIMG *r =
        probe->getStaticImages("btn_nor", "btn_press", "btn_over", "text a", "text b", 3, 0);
    ASSERT_NE(r, nullptr);
    // The second name lands in third and the third name in second; the two texts are swapped as
    // well. Code that fills or reads this record must keep that crossing.
    EXPECT_EQ(red(r->first), kRedNor);
    EXPECT_EQ(red(r->third), kRedPress);
    EXPECT_EQ(red(r->second), kRedOver);
    EXPECT_EQ(*r->firstText, QStringLiteral("text b"));
    EXPECT_EQ(*r->secondText, QStringLiteral("text a"));
    EXPECT_EQ(r->number, 3u);
    GUI_SKIN::release(r);
    // One empty picture name is enough to get no record at all.
    EXPECT_EQ(probe->getStaticImages("btn_nor", "", "btn_over", "", "", 0, 0), nullptr);

    GUI_SKIN::IMAGEINFO *info =
        probe->getImageInfos("btn_nor", "btn_press", "btn_over", "btn_dis", "btn_sel", 0);
    ASSERT_NE(info, nullptr);
    // Here the pictures keep the order of the arguments: index 0 expects 40, index 1 expects 80
    // and index 4 expects 200.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(red(info->images[i]), kRedNor + 40 * i) << i;
    GUI_SKIN::release(info);
    EXPECT_EQ(probe->getImageInfos("btn_nor", "btn_press", "btn_over", "btn_dis", "", 0), nullptr);
}

TEST(SkinBuilders, ColourSetsCopyTheThemeAndUnknownTypesStayInvalid)
{
    using Maker = BUTTONCOLOR *(BuilderProbe::*)(quint32);
    const QStringList invalid = {"invalid", "invalid", "invalid", "invalid", "invalid"};
    const struct {
        const char *what;
        // Naming a method through the probe makes the protected builder reachable, yet the pointer
        // is still to an OrvaliteV2 member. It converts implicitly to this derived-class type.
        Maker make;
        int theme;
        quint32 type;
        QStringList colors;
    } cases[] = {
        {"button", &BuilderProbe::getButtonColors, 0, 1,
         {"#FF051019", "#FF112130", "#FF081723", "#FF051019", "#FF112130"}},
        {"button", &BuilderProbe::getButtonColors, 1, 8,
         {"#FF102038", "#FF064172", "#FF284870", "#FF102038", "#FF102038"}},
        {"button", &BuilderProbe::getButtonColors, 0, 9, invalid},
        {"text button", &BuilderProbe::getTextButtonColors, 0, 4,
         {"#FF0C1722", "#FF064172", "#FF0F1C29", "#FF0C1722", "#FF1C2D3F"}},
        {"text button", &BuilderProbe::getTextButtonColors, 0, 15, invalid},
        {"text", &BuilderProbe::getTextColors, 1, 164,
         {"#FFF8F8F8", "#FFF8F8F8", "#FFAABECE", "#33F8F8F8", "#FFAABECE"}},
        {"text", &BuilderProbe::getTextColors, 0, 9,
         {"#FF596A77", "#FFFFFFFF", "#FF596A77", "#FF233442", "#FFFFFFFF"}},
        {"text", &BuilderProbe::getTextColors, 0, 163, invalid},
        {"line", &BuilderProbe::getLineButtonColors, 1, 165,
         {"#FF3B536A", "#FF064172", "#FF284870", "#FF3B536A", "#FF064172"}},
        {"line", &BuilderProbe::getLineButtonColors, 0, 10,
         {"#FF051019", "#FF064172", "#FF112130", "#FF051019", "#FF051019"}},
        {"line", &BuilderProbe::getLineButtonColors, 0, 15, invalid},
    };
    // The array index is the theme number, so c.theme picks the probe directly.
    ProbePtr probes[2] = {loadedProbe(0), loadedProbe(1)};
    for (const auto &c : cases) {
        // unique_ptr has no ->* operator, so get() supplies the raw pointer. The outer parentheses
        // are needed because a call binds tighter than ->*.
        auto set = own((probes[c.theme].get()->*c.make)(c.type));
        // An unknown type also returns an allocated set; only its colours are invalid. Callers
        // cannot detect it by a null check.
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(colorSet(set.get()), c.colors) << c.what << " type " << c.type << " theme "
                                                 << c.theme;
    }

    // Line type 6 behaves alike: a record comes back, with an invalid colour and width 0.
    auto line = own(probes[0]->getLineInfos(6));
    EXPECT_FALSE(line->color.isValid());
    EXPECT_EQ(line->width, 0);
}

TEST(SkinObject, ACopySharesTheVeryEntriesOfTheSkin)
{
    // Declared before the copies, so it is destroyed after them, and the shared entries last as
    // long as either copy.
    ProbePtr skin = loadedProbe(1);
    ASSERT_TRUE(skin->isLoad());
    EXPECT_EQ(skin->get_skin_cursor(0), nullptr);

    // Copies never unload: the entries belong to the original.
    const OrvaliteV2 copy(*skin);
    // This one never calls loadGui; its loaded state comes from the assignment alone.
    OrvaliteV2 assigned;
    assigned = *skin;
    for (OrvaliteV2 *other : {const_cast<OrvaliteV2 *>(&copy), &assigned}) {
        EXPECT_TRUE(other->isLoad());
        // Where a getter returns a pointer, the comparison is of addresses, so a deep copy with
        // equal contents would fail.
        EXPECT_EQ(other->get_font(27), skin->get_font(27));
        EXPECT_EQ(other->get_define_color(9), skin->get_define_color(9));
        EXPECT_EQ(other->get_skin_text_color(32), skin->get_skin_text_color(32));
        EXPECT_EQ(other->get_text_button_info(165), skin->get_text_button_info(165));
        EXPECT_EQ(other->get_skin_line_info(4), skin->get_skin_line_info(4));
        EXPECT_EQ(other->get_static_image(0), skin->get_static_image(0));
        EXPECT_EQ(other->get_wav_path(0), skin->get_wav_path(0));
    }
}
