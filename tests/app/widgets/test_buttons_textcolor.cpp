// The text colour button: where picture and text go in each mode, the
// underline, selection by click and its tool tip.
#include "probes.h"

#include <widgets/textcolorbutton.h>

#include <QApplication>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace probes;

namespace {

// The expected positions below are worked out from these sizes: a 10-pixel picture centred in 30
// rows covers rows 10 to 19.
constexpr int kW = 100;
constexpr int kH = 30;
constexpr int kPw = 10;

// Without antialiasing the glyph pixels carry the exact text colour, which the colour searches
// below rely on. A size in pixels keeps the text independent of the screen's resolution.
QFont crispFont()
{
    QFont font;
    font.setPixelSize(14);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Face colours in the fill role and text colours in the text role, one per
// state (the setters are crossed).
void giveStateColours(UI::QTextColorButton *b)
{
    b->setTextColors(colour(Fill, Normal), colour(Fill, Hover), colour(Fill, Pressed),
                     colour(Fill, Selected), colour(Fill, Disabled));
    b->setFrameColors(colour(Text, Normal), colour(Text, Hover), colour(Text, Pressed),
                      colour(Text, Selected), colour(Text, Disabled));
}

// Leftmost and rightmost columns with a pixel of colour c, or (-1, -1).
std::pair<int, int> columnsOf(const QImage &image, const QColor &c)
{
    // The scan runs left to right, so left is set at the first match only while right moves on
    // with each one. A single matching column gives the same number twice.
    int left = -1, right = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (contains(image, QRect(x, 0, 1, image.height()), c)) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    return {left, right};
}

// One mode with its expected layout. The mode is given twice because setting pictures can change
// it, and the text bounds are not used when the text is empty.
struct ContentCase
{
    const char *name;
    quint16 mode;
    bool pixmaps;
    const char *text;
    quint16 modeAfter;
    int pixmapLeft;   // -1: no picture drawn; -2: left of the centred text
    int textLeftMin;  // text pixels no further left than this
    int textRightMax; // and no further right than this
};

class Content : public ::testing::TestWithParam<ContentCase>
{
protected:
    // The pictures are indexed by state and each has its state's colour, so the probe also tells
    // which of them was drawn.
    void SetUp() override
    {
        for (int s = 0; s < 5; ++s)
            pics[s] = solid(QSize(kPw, 10), colour(Picture, s));
    }
    QPixmap pics[5];
};

TEST_P(Content, PlacesPictureAndTextByMode)
{
    const ContentCase c = GetParam();
    QWidget host;
    UI::QTextColorButton b(&host, c.mode, QStringLiteral("content"));
    b.setFont(crispFont());
    b.setButtonSize(kW, kH);
    b.setText(QString::fromLatin1(c.text));
    const QColor face = colour(Fill, Normal);
    const QColor text = colour(Text, Normal);
    // The face colour goes through setTextColors and the text colour through setFrameColors.
    // Giving all five states the same colour keeps the state out of this test.
    b.setTextColors(face, face, face, face, face);
    b.setFrameColors(text, text, text, text, text);
    // Here disabled comes before selected, the reverse of the colour setters above and of
    // PsButton's setter of the same name.
    if (c.pixmaps)
        b.setStatePixmaps(&pics[Normal], &pics[Hover], &pics[Pressed], &pics[Disabled], &pics[Selected]);
    // Checked only after the pictures were handed over, since that call turns mode 4 into 0x24.
    EXPECT_EQ(b.mode(), c.modeAfter);

    const QImage image = shot(&b);
    int pixmapLeft = c.pixmapLeft;
    // The text width depends on the font found at run time, so this position cannot stand in the
    // table. Text, picture and 7 more pixels are centred as one block: a text 21 wide would give
    // (100 - 21 - 10 - 7) / 2 = 31.
    if (pixmapLeft == -2) {
        const int tw = QFontMetrics(crispFont()).horizontalAdvance(QString::fromLatin1(c.text));
        pixmapLeft = (kW - tw - kPw - 7) / 2;
    }
    if (pixmapLeft >= 0) {
        EXPECT_EQ(columnsOf(image, colour(Picture, Normal)), std::make_pair(pixmapLeft, pixmapLeft + kPw - 1));
        EXPECT_EQ(probe(image, pixmapLeft, 10), "picture/normal");
        // Row 9 is the last row of face above the picture, as (30 - 10) / 2 = 10.
        EXPECT_EQ(probe(image, pixmapLeft, 9), "fill/normal") << "vertically centred";
        EXPECT_EQ(probe(image, pixmapLeft, 19), "picture/normal");
    } else {
        EXPECT_EQ(columnsOf(image, colour(Picture, Normal)).first, -1);
    }
    const auto [textLeft, textRight] = columnsOf(image, text);
    if (*c.text) {
        EXPECT_GE(textLeft, c.textLeftMin);
        EXPECT_LE(textRight, c.textRightMax);
        // kPixmapRight puts the picture after the text, so the order is checked for the other
        // modes only.
        if (pixmapLeft >= 0 && c.mode != UI::QTextColorButton::kPixmapRight) {
            EXPECT_GT(textLeft, pixmapLeft + kPw - 1) << "text right of the picture";
        }
    } else {
        EXPECT_EQ(textLeft, -1);
    }
}

// With a width of 100, the picture at the right starts at 100 - 1 - 13 - 10 - 1 = 75 and the text
// must stay within columns 13 to 76. Alone in mode 4 the picture starts at (100 - 10) / 2 = 45.
INSTANTIATE_TEST_SUITE_P(
    Modes, Content,
    ::testing::Values(
        // Pictures add 0x20 to mode 4: picture, then text, the pair centred.
        ContentCase{"beside_text", 4, true, "OK", 0x24, -2, 0, kW - 1},
        ContentCase{"centred_without_text", 4, true, "", 0x24, (kW - kPw) / 2, 0, 0},
        // Mode 0x41 stays: the picture at the right inside 13-pixel margins.
        ContentCase{"at_right", 0x41, true, "Channel", 0x41, kW - 1 - 13 - kPw - 1, 13, kW - 1 - 13 - kPw},
        ContentCase{"at_right_without_text", 0x41, true, "", 0x41, kW - 1 - 13 - kPw - 1, 0, 0},
        // No pictures: the text centred.
        ContentCase{"text_only", 12, false, "OK", 12, -1, 30, 70},
        ContentCase{"underline_mode", 17, false, "Device", 17, -1, 20, 80}),
    [](const auto &info) { return std::string(info.param.name); });

// The three dots sit on the base line; the letters before them reach up.
TEST(QTextColorButton, ElidesALongTextAtTheRightInMode0x41)
{
    QWidget host;
    UI::QTextColorButton b(&host, 0x41, QStringLiteral("elide"));
    b.setFont(crispFont());
    b.setButtonSize(kW, kH);
    // Twenty wide letters at 14 pixels cannot fit between the margins, so the button has to
    // shorten the text.
    b.setText(QStringLiteral("HHHHHHHHHHHHHHHHHHHH"));
    const QColor text = colour(Text, Normal);
    b.setFrameColors(text, text, text, text, text);
    QPixmap pic = solid(QSize(kPw, 10), colour(Picture, Normal));
    b.setStatePixmaps(&pic, &pic, &pic, &pic, &pic);
    const QImage image = shot(&b);
    const auto [left, right] = columnsOf(image, text);
    // The lower bound also catches the -1 that stands for no text at all, before left and right
    // are used as coordinates.
    ASSERT_GE(left, 13);
    ASSERT_LE(right, kW - 1 - 13 - kPw);
    // Finds the highest text pixel in the last two text columns. Column right is known to hold
    // one, so the loop ends before kH.
    int topOfEnd = kH;
    for (int y = 0; y < kH; ++y)
        if (contains(image, QRect(right - 1, y, 2, 1), text)) {
            topOfEnd = y;
            break;
        }
    // The same search over the first two columns, where the first letter stands.
    int topOfStart = kH;
    for (int y = 0; y < kH; ++y)
        if (contains(image, QRect(left, y, 2, 1), text)) {
            topOfStart = y;
            break;
        }
    // A cut H would reach as high at the end as at the start, while a dot lies well below the
    // letter's top.
    EXPECT_GT(topOfEnd, topOfStart + 4) << "the text ends in dots, not a cut letter";
}

TEST(QTextColorButton, ADisabledButtonTakesTheDisabledFaceAndTextColours)
{
    QWidget host;
    UI::QTextColorButton b(&host, 4, QStringLiteral("disabled"));
    b.setFont(crispFont());
    b.setButtonSize(kW, kH);
    b.setText(QStringLiteral("Cancel"));
    giveStateColours(&b);
    // Selected and then disabled, so the test shows which of the two states wins.
    b.select();
    b.setEnabled(false);
    const QImage image = shot(&b);
    // Near the corner and away from the centred text, so this reads the face and not a letter.
    EXPECT_EQ(probe(image, 2, 2), "fill/disabled");
    EXPECT_TRUE(contains(image, image.rect(), colour(Text, Disabled)));
    EXPECT_FALSE(contains(image, image.rect(), colour(Text, Selected)));
}

TEST(QTextColorButton, ASelectableButtonFlipsOnLeftClicksOnly)
{
    QWidget host;
    UI::QTextColorButton b(&host, 17, QStringLiteral("tab"));
    b.setButtonSize(kW, kH);
    b.setToolTipText(QStringLiteral("Devices"), 500);
    // As with the pixmap button, the first text is kept and a later one is ignored.
    b.setToolTipText(QStringLiteral("Users"), 500);
    EXPECT_EQ(b.toolTip(), QStringLiteral("Devices"));
    QSignalSpy selects(&b, &UI::QTextColorButton::signalSelectChange);
    QSignalSpy clicks(&b, &QAbstractButton::clicked);

    // A right click must leave both signals silent, the button's own and the one inherited from
    // QAbstractButton.
    QTest::mouseClick(&b, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(selects.count(), 0);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(b.isSelected());

    QTest::mouseClick(&b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(b.isSelected());
    EXPECT_EQ(b.toolTip(), QString());
    QTest::mouseClick(&b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(b.isSelected());
    EXPECT_EQ(b.toolTip(), QStringLiteral("Devices"));
    ASSERT_EQ(selects.count(), 2);
    EXPECT_TRUE(selects.at(0).at(0).toBool());
    EXPECT_FALSE(selects.at(1).at(0).toBool());
    // Selection comes on top of the normal click: each of the two left clicks also emits clicked.
    EXPECT_EQ(clicks.count(), 2);
}

// Hover would be hidden while the button is selected, so the test deselects it afterwards: a hover
// state recorded on entering would then show as "fill/hover".
TEST(QTextColorButton, EnteringASelectedButtonSetsNoHover)
{
    QWidget host;
    UI::QTextColorButton b(&host, 17, QStringLiteral("tab"));
    b.setButtonSize(kW, kH);
    giveStateColours(&b);
    b.select();
    send(&b, QEvent::Enter);
    b.unselect();
    EXPECT_EQ(probe(shot(&b), 2, 2), "fill/normal");
}

} // namespace
