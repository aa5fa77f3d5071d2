// What a video surface keeps after the real skin handed it its pictures,
// font and colours: the surface's recording mode reads back every call.
#include "skinlibrary.h"

#include <dizezaruda/dizezaruda.h>
#include <skin/skinrows.h>

#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using GUI_SKIN::CSkinEntry;

namespace {

// Lets unique_ptr give a surface back through the library's own destroy function instead of
// delete. unique_ptr does not call it for a null pointer.
struct SurfaceRelease {
    void operator()(CDizezarUda *s) const { CDizezarUda::DestroyDizezarUda(s); }
};
using SurfacePtr = std::unique_ptr<CDizezarUda, SurfaceRelease>;

// Makes a surface whose calls can be read back through GetRecorder(). Recording is a switch of the
// class and not of one object, so it is on only around the creation and off again before the
// surface is handed out.
SurfacePtr recordingSurface()
{
    CDizezarUda::SetRecording(true);
    SurfacePtr s(CDizezarUda::CreateDizezarUda());
    CDizezarUda::SetRecording(false);
    return s;
}

// Button states, each a bit of its own. The ON_ values are the plain ones shifted up by 16 bits: N
// 0x1 becomes ON_N 0x10000 and H 0x1000 becomes ON_H 0x10000000.
constexpr int N = 0x1, H = 0x1000, P = 0x10, DIS = 0x100;
constexpr int ON_N = 0x10000, ON_H = 0x10000000, ON_P = 0x100000;

// Kinds 1 to 45 as the video view shows them: size and the states that get
// a picture; "-" marks a state whose picture the bundle does not hold.
struct KindCase {
    int kind;
    const char *size;
    std::vector<int> states;
    // The one state expected with the size 0x0. The default 0 equals none of the states above, so
    // a kind that leaves it out expects its full size throughout.
    int emptyState = 0;
};

// Covers each kind from 1 to 45 once: 24 rows in the table and 21 from the loop. Their states add
// up to 75 + 63 = 138 button pictures, a number the tests below rely on.
std::vector<KindCase> kindCases()
{
    const std::vector<int> three = {N, H, P};
    const std::vector<int> twoFaces = {N, H, P, ON_N, ON_H, ON_P};
    std::vector<KindCase> cases = {
        {1, "12x12", {N}},        {2, "12x12", {N}},       {3, "12x12", {N}},
        {4, "12x12", {N}},        {5, "12x12", three},     {6, "16x28", three},
        {7, "28x28", twoFaces},   {8, "28x28", twoFaces},  {15, "28x28", twoFaces},
        {16, "16x28", three},     {24, "28x28", twoFaces}, {26, "57x44", three},
        {27, "34x58", three},     {28, "57x44", three},    {29, "57x44", three},
        {30, "57x44", three},     {31, "34x58", three},    {32, "38x38", three},
        {33, "24x24", {N, H, P, DIS}},
        {34, "12x12", {N, H, P, DIS}, DIS},
        {37, "28x28", twoFaces},  {43, "15x16", {N}},      {44, "15x16", {N}},
        {45, "15x16", {N}},
    };
    for (int kind : {9, 10, 11, 12, 13, 14, 17, 18, 19, 20, 21, 22, 23, 25, 35, 36, 38, 39, 40, 41, 42})
        cases.push_back({kind, "28x28", three});
    return cases;
}

QStringList expectedCalls(const QString &stroke, const QString &ground)
{
    QStringList calls = {
        "SetBgImage(590x346)",          "SetRotInfoBgImage(72x22)",
        "SetPtzBgImage(114x114)",       "SetFlameObjectTagImage(22x22)",
        "SetPtzCenterArrowImage(21x29)", "SetHandleOverImage(36x36)",
        "SetHandleClickImage(36x36)",   "SetFingerOverImage(36x36)",
        "SetFingerClickImage(36x36)",
    };
    // States are written in decimal: the disabled state 0x100 of kind 33 gives "SetButtonImage(33,
    // 256, 24x24)". Kind 34 has DIS as its emptyState, so its line is "SetButtonImage(34, 256,
    // 0x0)".
    for (const KindCase &c : kindCases())
        for (int state : c.states)
            calls << QStringLiteral("SetButtonImage(%1, %2, %3)")
                         .arg(c.kind)
                         .arg(state)
                         .arg(state == c.emptyState ? "0x0" : c.size);
    calls << "SetFont(NanumGothic)" << QStringLiteral("setStrokeClr(%1)").arg(stroke)
          << QStringLiteral("setTransparentBgClr(%1)").arg(ground);
    // With both sides sorted the order of the calls does not matter, but a call made twice or left
    // out still shows, since duplicates stay in the list.
    std::sort(calls.begin(), calls.end());
    return calls;
}

QStringList sortedCalls(const CDizezarUda &s)
{
    QStringList calls = s.GetRecorder()->Calls();
    std::sort(calls.begin(), calls.end());
    return calls;
}

class DisplayImages : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without the
    // library.
    void SetUp() override { ASSERT_NE(skinInitialize(), nullptr) << "OrvaliteV2.so beside the test"; }
};

} // namespace

TEST_F(DisplayImages, ASurfaceGetsTheSinglesEveryKindInItsStatesTheFontAndTheThemesColours)
{
    // Kinds 1 to 4 and 43 to 45 normal only; 7, 8, 15, 24 and 37 with a
    // second face; 33 and 34 disabled too, 34 with an empty picture.
    const struct {
        int theme;
        const char *stroke;
        const char *ground;
    } themes[] = {{0, "#ff112130", "#ff081723"}, {1, "#ff284870", "#ff203858"}};
    for (const auto &t : themes) {
        SCOPED_TRACE(testing::Message() << "colour theme " << t.theme);
        SkinPtr skin = loadedSkin(t.theme, t.theme);
        ASSERT_TRUE(skin && skin->isLoad());
        SurfacePtr surface = recordingSurface();
        ASSERT_TRUE(surface->Create(4, QRect(0, 0, 640, 480), true, nullptr));
        // Drops whatever Create() recorded, so that the list compared below holds only what
        // load_display_lib_images() did.
        surface->GetRecorder()->Clear();
        EXPECT_TRUE(skin->load_display_lib_images(surface.get()));
        EXPECT_EQ(sortedCalls(*surface), expectedCalls(t.stroke, t.ground));
    }
}

TEST_F(DisplayImages, EverySurfaceGetsTheSameCalls)
{
    SkinPtr skin = loadedSkin(0, 0);
    // Create() is not called on either surface, and the skin must still push its whole set.
    // Calls() is compared unsorted below, so here the order has to agree too.
    SurfacePtr first = recordingSurface(), second = recordingSurface();
    ASSERT_TRUE(skin->load_display_lib_images(first.get()));
    ASSERT_TRUE(skin->load_display_lib_images(second.get()));
    EXPECT_EQ(first->GetRecorder()->Calls(), second->GetRecorder()->Calls());
    EXPECT_EQ(first->GetRecorder()->Count("SetButtonImage"), 138);
}

TEST_F(DisplayImages, ThePicturesAreTheNamedOnesOfTheBundle)
{
    // The surface keeps only sizes in its record, so the names go by the
    // skin's plan: kind 32 shows its "_press" picture on hover and the plain
    // one when pressed, and the pictures of one kind differ.
    SkinPtr skin = loadedSkin(0, 0);
    // The kind in the upper 32 bits and the state in the lower 32 make one key: kind 32 with state
    // H gives 0x2000001000.
    QHash<qint64, QString> byKindState;
    for (const GUI_SKIN::DisplayPicture &p : GUI_SKIN::displayButtonPictures())
        byKindState.insert(qint64(p.kind) << 32 | p.state, p.name);
    // value() gives an empty string for a pair that the plan does not hold, so a missing row fails
    // the comparison.
    auto name = [&](int kind, int state) { return byKindState.value(qint64(kind) << 32 | unsigned(state)); };
    EXPECT_EQ(name(32, N), "ptz_center_point_bg");
    EXPECT_EQ(name(32, H), "ptz_center_point_bg_press");
    EXPECT_EQ(name(32, P), "ptz_center_point_bg");
    EXPECT_EQ(name(37, ON_N), "instant_playback_pause_nor");
    EXPECT_EQ(name(15, ON_P), "btn_emergency_rec_on_press");
    EXPECT_EQ(name(44, N), "timeline_play_handle");
    const QImage hover(":/OrvaliteV2/images/ptz_center_point_bg_press.png");
    const QImage plain(":/OrvaliteV2/images/ptz_center_point_bg.png");
    // Ruled out first because a picture that failed to load differs from a loaded one: EXPECT_NE
    // would then pass without comparing any pixels.
    ASSERT_FALSE(hover.isNull() || plain.isNull());
    EXPECT_NE(hover, plain);
    EXPECT_TRUE(QImage(":/OrvaliteV2/images/" + name(34, DIS) + ".png").isNull());
}

TEST_F(DisplayImages, NothingIsPushedWithoutASurfaceOrWithoutFont27AndColours9And10)
{
    const struct {
        const char *what;
        int themeColor, themeFont;  // -1: never loaded
        bool surface;
        bool pushed;
    } cases[] = {
        {"a loaded skin, no surface", 0, 0, false, false},
        {"a skin never loaded", -1, -1, true, false},
        {"no define colours (colour theme 2)", 2, 0, true, false},
        {"no fonts (font theme 2)", 0, 2, true, false},
        {"a loaded skin", 0, 0, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SkinPtr skin = newSkin();
        // A themeColor of -1 skips the load. For theme 2 loadGui() must still return true: the
        // skin counts as loaded, and only the empty table holds the pictures back.
        if (c.themeColor >= 0) {
            ASSERT_TRUE(skin->loadGui(CSkinEntry::THEME_COLOR(c.themeColor), CSkinEntry::THEME_FONT(c.themeFont)));
        }
        SurfacePtr surface = recordingSurface();
        EXPECT_EQ(skin->load_display_lib_images(c.surface ? surface.get() : nullptr), c.pushed);
        // All or nothing: 150 is 138 button pictures, 9 single ones, the font and 2 colours, and a
        // refused push must not leave a part of them behind. The surface exists in the "no
        // surface" row as well, where it has to stay untouched.
        EXPECT_EQ(surface->GetRecorder()->Calls().size(), c.pushed ? 150 : 0);
    }
    // A second loadGui fails on a loaded skin and leaves its tables: the
    // surface still gets everything.
    SkinPtr skin = loadedSkin(0, 0);
    EXPECT_FALSE(skin->loadGui(CSkinEntry::THEME_COLOR_0, CSkinEntry::THEME_FONT_0));
    SurfacePtr surface = recordingSurface();
    EXPECT_TRUE(skin->load_display_lib_images(surface.get()));
    EXPECT_EQ(sortedCalls(*surface), expectedCalls("#ff112130", "#ff081723"));
}
