// The combo box's rows and face by their pixels: the separator's hairlines,
// the colour swatch and its outline, the line-style strokes, elided text,
// the check mark's room and the face's arrow.
#include "probes.h"

#include <widgets/ivoracommonwidget.h>

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace probes;

namespace {

using Item = QIvoraComboboxItem;

// Text colours only: no background or frame under the content.
COMBO_STYLE_T bare(QFont *font)
{
    COMBO_STYLE_T s;
    // The style holds only the font's address, so the caller's font must outlive what is painted
    // with it.
    s.font = font;
    // Each of the five slots gets its own colour, so a pixel of text also tells which state
    // painted it.
    for (int i = 0; i < 5; ++i)
        s.textColors[i] = colour(Text, i);
    return s;
}

// Fixture for painting one row or face at a time. Rows become children of host, which deletes
// them, so tests never delete a row themselves.
class RowTest : public ::testing::Test
{
protected:
    // A pixel size keeps the text's height independent of the screen's resolution, which a point
    // size would not.
    void SetUp() override { font.setPixelSize(12); }
    // A row of record, width x height, painted alone.
    QIvoraDroplistItem *row(Item *record, int width, int height = 22)
    {
        auto *r = new QIvoraDroplistItem(bare(&font), record);
        r->setParent(&host);
        r->setFixedSize(width, height);
        return r;
    }
    // Columns holding the normal text colour, as [first, last]; (-1, -1)
    // when none.
    static std::pair<int, int> textSpan(const QImage &image)
    {
        // Only the first hit sets first while each hit moves last, so gaps between letters do not
        // end the span.
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (contains(image, QRect(x, 0, 1, image.height()), colour(Text, Normal))) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        return {first, last};
    }

    // Declared before host so that it is destroyed after it: the rows deleted with host were
    // styled with this font's address.
    QFont font;
    QWidget host;
};

TEST_F(RowTest, ASeparatorIsTwoHairlinesBetweenItsMargins)
{
    Item record(Item::Separator);
    const QImage image = shot(row(&record, 100, 2));
    // The alpha is part of the comparison, because fromRgba keeps it where QColor's plain QRgb
    // constructor would drop it. 51 of 255 is 20 % black and 25 is just under 10 % white.
    const QColor dark(0, 0, 0, 51);
    const QColor light(255, 255, 255, 25);
    // The first, a middle and the last column of the line: in a row 100 wide it ends at 100 - 2 =
    // 98, that pixel included.
    for (int x : {1, 50, 98}) {
        EXPECT_EQ(QColor::fromRgba(image.pixel(x, 0)), dark) << x;
        EXPECT_EQ(QColor::fromRgba(image.pixel(x, 1)), light) << x;
    }
    for (int x : {0, 99})
        EXPECT_EQ(probe(image, x, 0), "none") << "margins 1 and 2, line to width - 2";
}

TEST_F(RowTest, TheChosenColourRowOutlinesItsSwatchInTheTextColour)
{
    Item record(Item::Color);
    record.color = colour(Picture, Normal);
    QIvoraDroplistItem *r = row(&record, 120);
    // The swatch: 12 x 12 at (11, 5).
    const QImage plain = shot(r);
    // Opposite corners of the swatch: 11 + 12 - 1 = 22 across and 5 + 12 - 1 = 16 down, where 5 is
    // (22 - 12) / 2. The two probes after them lie one pixel outside, left and right.
    EXPECT_EQ(probe(plain, 11, 5), name(Picture, Normal));
    EXPECT_EQ(probe(plain, 22, 16), name(Picture, Normal));
    EXPECT_EQ(probe(plain, 10, 11), "none");
    EXPECT_EQ(probe(plain, 23, 11), "none");
    // The same row is painted again, so any difference from the plain picture comes from the focus
    // alone.
    r->setFocused(true);
    const QImage chosen = shot(r);
    // A corner and a point on the right, bottom and left edges. They are the swatch's own
    // outermost pixels, so the outline replaces them and does not enlarge the swatch.
    for (const QPoint &edge : {QPoint(11, 5), QPoint(22, 11), QPoint(16, 16), QPoint(11, 11)})
        EXPECT_EQ(probe(chosen, edge.x(), edge.y()), name(Text, Normal)) << edge.x() << ", " << edge.y();
    EXPECT_EQ(probe(chosen, 16, 10), name(Picture, Normal));
}

// Pairs a record's style number with the look it must give: 0 shows the text instead of a stroke,
// 1 and 7 a solid line, 2 to 5 a line with gaps.
struct LineCase
{
    int style;
    enum Look { Solid, Dashed, CentredText } look;
};

class RowLineStyle : public RowTest, public ::testing::WithParamInterface<LineCase>
{
};

TEST_P(RowLineStyle, StrokesItsPenStyleOrShowsTheTextCentred)
{
    const LineCase c = GetParam();
    Item record(Item::LineStyle);
    record.lineStyle = c.style;
    record.text = QStringLiteral("Mid");
    // Margins 11 and 12: the stroke runs from x = 11 over 177 pixels.
    const QImage image = shot(row(&record, 200));
    int painted = 0;
    // Counts the stroke's columns along y = 11, the middle line of the stroke: 200 - 11 - 12 = 177
    // of them, the last at x = 187.
    for (int x = 11; x < 11 + 177; ++x)
        painted += probe(image, x, 11) == name(Text, Normal);
    const std::pair<int, int> span = textSpan(image);
    switch (c.look) {
    case LineCase::Solid:
        EXPECT_EQ(painted, 177);
        EXPECT_EQ(probe(image, 10, 11), "none");
        EXPECT_EQ(probe(image, 188, 11), "none");
        // With y = 11 counted above, rows 10 to 12 make the thickness, and y = 9 must stay bare.
        for (int y : {10, 12})
            EXPECT_EQ(probe(image, 100, y), name(Text, Normal)) << "three pixels thick";
        EXPECT_EQ(probe(image, 100, 9), "none");
        break;
    case LineCase::Dashed:
        // The bounds are wide on purpose of leaving the dash pattern open: some columns are
        // painted, but clearly fewer than the solid line's 177.
        EXPECT_GT(painted, 30);
        EXPECT_LT(painted, 160) << "gaps between the dashes";
        break;
    case LineCase::CentredText:
        // Stops here when no text was painted, as the span (-1, -1) would make the average below
        // meaningless.
        ASSERT_GE(span.first, 0);
        // The centre is 105.5, halfway between the left margin and the row's right edge. Taking
        // off the right margin as well would give (11 + 188) / 2 = 99.5, outside the tolerance of
        // 3.
        EXPECT_NEAR((span.first + span.second) / 2.0, (11 + 200) / 2.0, 3.0);
        // Letters may cross y = 11 too, so a few painted columns are allowed.
        EXPECT_LT(painted, 20) << "no stroke";
        break;
    }
}

// The test names come from the style number, and GoogleTest needs them unique, so a style can
// appear only once here.
INSTANTIATE_TEST_SUITE_P(Styles, RowLineStyle,
                         ::testing::Values(LineCase{0, LineCase::CentredText}, LineCase{1, LineCase::Solid},
                                           LineCase{2, LineCase::Dashed}, LineCase{3, LineCase::Dashed},
                                           LineCase{4, LineCase::Dashed}, LineCase{5, LineCase::Dashed},
                                           LineCase{7, LineCase::Solid}),
                         [](const auto &info) { return "style_" + std::to_string(info.param.style); });

TEST_F(RowTest, ALongTextEndsInAnEllipsisWithinItsRoom)
{
    Item longText(Item::Text);
    longText.text = QStringLiteral("Front door camera on the ground floor, east wing");
    // Margins 11 and 20: 89 pixels of room in a 120-pixel row.
    const QString elided = QFontMetrics(font).elidedText(longText.text, Qt::ElideRight, 89);
    // Makes sure the text really is too long; otherwise the two rows compared below would hold the
    // same string and prove nothing.
    ASSERT_TRUE(elided.endsWith(QChar(0x2026)));
    Item shortText(Item::Text);
    shortText.text = elided;
    const QImage image = shot(row(&longText, 120));
    // The second row's text is already cut to fit. Equal pictures therefore mean the row cut the
    // long text at the same letter, whatever the font's glyphs look like.
    EXPECT_EQ(image, shot(row(&shortText, 120)));
    EXPECT_LE(textSpan(image).second, 11 + 89);
}

TEST_F(RowTest, AnUntickedCheckRowShowsNoMarkButKeepsItsRoom)
{
    QPixmap mark = solid(QSize(12, 12), colour(Checked, Normal));
    Item ticked(Item::Check);
    ticked.text = QStringLiteral("Cam");
    ticked.checkMark = &mark;
    ticked.checked = true;
    // The copy shares the mark's pointer and text, so the two records differ in checked only.
    Item unticked = ticked;
    unticked.checked = false;
    const QImage on = shot(row(&ticked, 120));
    const QImage off = shot(row(&unticked, 120));
    // The mark's opposite corners: it covers x = 7 to 18 and y = 5 to 16, centred in the 22 pixels
    // of height.
    EXPECT_EQ(probe(on, 7, 5), name(Checked, Normal));
    EXPECT_EQ(probe(on, 18, 16), name(Checked, Normal));
    EXPECT_FALSE(contains(off, off.rect(), colour(Checked, Normal)));
    // The text must not shift when the row is ticked or unticked.
    EXPECT_EQ(textSpan(on).first, textSpan(off).first);
    EXPECT_GE(textSpan(off).first, 7 + 12 + 12) << "left margin, mark, spacing";
}

TEST_F(RowTest, AFaceWithoutAnItemPaintsBackgroundFrameAndArrowOnly)
{
    COMBO_STYLE_T s = bare(&font);
    const int order[5] = {Normal, Hover, Pressed, Selected, Disabled};
    for (int i = 0; i < 5; ++i) {
        // Slot i takes the colours of state order[i], so slot 2 holds the pressed pair expected
        // once the face is open.
        s.backgroundColors[i] = colour(Fill, order[i]);
        s.borderColors[i] = colour(Frame, order[i]);
    }
    QIvoraDropdown face(s);
    face.resize(120, 22);
    QPixmap closed = solid(QSize(8, 6), colour(Icon, Normal));
    QPixmap open = solid(QSize(8, 6), colour(Icon, Pressed));
    face.setArrowPixmaps(&closed, &open);
    // The arrow: right margin 12, vertically centred by the closed arrow.
    const QImage image = shot(&face);
    EXPECT_EQ(probe(image, 60, 11), name(Fill, Normal));
    EXPECT_EQ(probe(image, 0, 11), name(Frame, Normal));
    // Left edge 120 - 12 - 8 = 100 and top (22 - 6) / 2 = 8, so the 8 x 6 arrow ends at (107, 13)
    // and x = 108 is background again.
    EXPECT_EQ(probe(image, 100, 8), name(Icon, Normal));
    EXPECT_EQ(probe(image, 107, 13), name(Icon, Normal));
    EXPECT_EQ(probe(image, 108, 11), name(Fill, Normal));
    // Looks for the text colour of all five states, so text painted in a wrong state would be
    // found too.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(contains(image, image.rect(), colour(Text, i)));

    // Open: the pressed colours and the open arrow.
    face.setPressed(true);
    face.setColorState(COMBO_STYLE_T::Pressed);
    const QImage opened = shot(&face);
    EXPECT_EQ(probe(opened, 60, 11), name(Fill, Pressed));
    EXPECT_EQ(probe(opened, 100, 8), name(Icon, Pressed));
}

TEST_F(RowTest, TheFaceStrokeStopsTwentyFivePixelsShortOfItsRoom)
{
    QIvoraDropdown face(bare(&font));
    face.resize(120, 22);
    QPixmap closed = solid(QSize(8, 6), colour(Icon, Normal));
    // The arrow's width of 8 is part of the room worked out below, so a wider pixmap would change
    // the expected numbers.
    face.setArrowPixmaps(&closed, &closed);
    Item record(Item::LineStyle);
    face.setItemData(&record);
    // Room: 120 - (8 + 2 x 12) - 8 = 80, less 25.
    EXPECT_EQ(face.textWidth(), 80);
    const QImage image = shot(&face);
    // The stroke is 80 - 25 = 55 pixels long from x = 12, so its last pixel is x = 66 and x = 67
    // is bare.
    EXPECT_EQ(probe(image, 12, 11), name(Text, Normal));
    EXPECT_EQ(probe(image, 12 + 54, 11), name(Text, Normal));
    EXPECT_EQ(probe(image, 12 + 55, 11), "none");
}

} // namespace
