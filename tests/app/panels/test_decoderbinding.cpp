// Which stream a decoder channel uses: small cells of the custom layouts,
// the views of every decoder tab that show the channel, and the walk that
// re-chooses the streams on a page or layout change.
#include <panels/decoderbinding.h>

#include <QList>

#include <gtest/gtest.h>

using namespace ORVALITEV2;

namespace {

TEST(DecoderBinding, LargeCellsOfTheSizedCustomLayouts)
{
    // The large cells repeat with the layout's page: every 6 views in 10008 and every 17 in 10011,
    // hence 6 and 23. In 10016 the pattern 0, 1, 4 returns every 7 views. The last three layouts
    // have none.
    const struct {
        int layout;
        QList<int> large;  // the large cells among views 0..33
    } cases[] = {
        {10008, {0, 6, 12, 18, 24, 30}},
        {10009, {0, 8, 16, 24, 32}},
        {10010, {0, 10, 20, 30}},
        {10011, {6, 23}},
        {10012, {0, 17}},
        {10013, {21}},
        {10014, {0, 13, 26}},
        {10015, {0, 1, 10, 11, 20, 21, 30, 31}},
        {10016, {0, 1, 4, 7, 8, 11, 14, 15, 18, 21, 22, 25, 28, 29, 32}},
        {10003, {}},
        {10007, {}},
        {10017, {}},
    };
    for (const auto &c : cases) {
        QList<int> large;
        for (int v = 0; v < 34; ++v) {
            if (!isSmallCustomCell(c.layout, v))
                large << v;
        }
        EXPECT_EQ(large, c.large) << c.layout;
    }
}

TEST(DecoderBinding, SubStreamOnlyWhileEveryVisibleViewIsSmall)
{
    // The first field tells whether the view belongs to the tab that asks, the third whether it is
    // visible. A view of a 3x3 page counts as small and one of a 2x2 page as large.
    const DecoderViewOfRecord nineOwn{true, 3, true, 10002, 9};
    const DecoderViewOfRecord fourOther{false, 0, true, 10001, 4};
    const DecoderViewOfRecord fourHidden{false, 0, false, 10001, 4};
    const DecoderViewOfRecord largeCell{false, 6, true, 10011, 18};
    const DecoderViewOfRecord smallCell{false, 7, true, 10011, 18};
    // One visible large view is enough to rule out the sub stream. Without a view the channel
    // stays on the sub stream but is not shown. The excluded index applies to the asking tab only,
    // so view 0 of another tab still counts.
    const struct {
        const char *what;
        QVector<DecoderViewOfRecord> views;
        int excluded;
        bool subOnly, shown;
    } cases[] = {
        {"no view shows it", {}, -1, true, false},
        {"a 3x3 view", {nineOwn}, -1, true, true},
        {"and a visible 2x2 view of another tab", {nineOwn, fourOther}, -1, false, true},
        {"a 2x2 view off its page", {nineOwn, fourHidden}, -1, true, true},
        {"the large cell of layout 10011", {smallCell, largeCell}, -1, false, true},
        {"its small cell", {smallCell}, -1, true, true},
        {"the view being released does not count", {QVector<DecoderViewOfRecord>{{true, 3, true, 10001, 4}}}, 3, true,
         false},
        {"the same view index of another tab still counts", {fourOther}, 0, false, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isMonitorSubStreamOnly(c.views, c.excluded), c.subOnly) << c.what;
        // The shown test knows no excluded view, so it is checked only where nothing is excluded.
        if (c.excluded < 0) {
            EXPECT_EQ(isShownInDecoderPanel(c.views), c.shown) << c.what;
        }
    }
}

TEST(DecoderBinding, ConnectingStartsSmallOnlyInLayoutsOfMoreThanFourViews)
{
    EXPECT_TRUE(decoderConnectsSmall(9, true));
    // A layout of 0 views also connects small; below, a false second argument overrules even 16
    // views.
    EXPECT_TRUE(decoderConnectsSmall(0, true));
    EXPECT_FALSE(decoderConnectsSmall(4, true));
    EXPECT_FALSE(decoderConnectsSmall(16, false));
}

TEST(DecoderBinding, StreamWalkCarriesTheLastSmallValue)
{
    struct Expect {
        int viewLayout;
        bool shown, small;
    };
    // A shown view sets the small value and a hidden one takes over the last. In the 4x4 case,
    // view 20 starts small, view 3 is shown with false, and so view 21 gets false despite its own
    // true. The view layout follows each view's own flag: 16 for view 21, otherwise 1.
    const struct {
        const char *what;
        int layoutViews;
        QVector<DecoderBoundView> views;
        QList<Expect> expected;
    } cases[] = {
        {"a hidden first view starts from the layout's size: large for 2x2", 4,
         {{0, false, false, true}, {1, true, false, true}, {5, false, false, false}},
         {{4, false, false}, {4, true, true}, {1, false, true}}},
        {"and small for 4x4", 16,
         {{20, false, false, false}, {3, true, false, false}, {21, false, false, true}},
         {{1, false, true}, {1, true, false}, {16, false, false}}},
        {"shown in another decoder tab counts as shown", 9, {{30, false, true, false}}, {{1, true, false}}},
        {"an empty layout starts small", 0, {{0, false, false, false}}, {{1, false, true}}},
    };
    for (const auto &c : cases) {
        const QVector<DecoderStreamChoice> got = decoderStreamChoices(c.layoutViews, c.views);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].view, c.views[i].view) << c.what;
            EXPECT_EQ(got[i].viewLayout, c.expected[i].viewLayout) << c.what << " view " << i;
            EXPECT_EQ(got[i].shown, c.expected[i].shown) << c.what << " view " << i;
            EXPECT_EQ(got[i].small, c.expected[i].small) << c.what << " view " << i;
        }
    }
}

} // namespace
