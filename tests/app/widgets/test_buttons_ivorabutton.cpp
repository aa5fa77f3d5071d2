// The general push button: its horizontal layout, what a press does and
// where it goes, the hover look on screen, kept pictures and decorations.
#include "probes.h"

#include <widgets/ivorabutton.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWeakPointer>

#include <testsupport.h>

#include <gtest/gtest.h>

using namespace probes;

namespace {

// A font and a text that measures exactly width pixels in it.
struct MeasuredText
{
    QFont font;
    QString text;
};

// Tries pixel sizes 6 to 40 with 1 to 20 repeats of one letter and returns the first exact match;
// five letters of 8 pixels would do for 40. The layout cases count in whole pixels, so a near
// match is of no use. Which font and text come out depends on the machine's default font.
MeasuredText textOfWidth(int width)
{
    for (int px = 6; px <= 40; ++px) {
        QFont font;
        font.setPixelSize(px);
        const QFontMetrics metrics(font);
        for (int n = 1; n <= 20; ++n) {
            for (QChar ch : {QChar('x'), QChar('m'), QChar('i'), QChar('n')}) {
                const QString text(n, ch);
                if (metrics.horizontalAdvance(text) == width)
                    return {font, text};
            }
        }
    }
    // The empty text tells the caller that no combination fits, and it has to be checked before
    // use.
    return {};
}

// Writes a layout as one line, so a failed case shows all places at once. QRect::right() is left +
// width - 1, so both ends are inclusive: a 16-pixel image from x = 20 reads "image 20..35".
std::string describe(const QList<LayoutItem> &items)
{
    std::string out;
    for (const LayoutItem &item : items) {
        if (!out.empty())
            out += " | ";
        switch (item.kind) {
        case LayoutItem::Image: out += "image"; break;
        case LayoutItem::Text: out += "text"; break;
        case LayoutItem::Movie: out += "movie"; break;
        case LayoutItem::Spacer: out += "spacer"; break;
        // A kind without a name is written as its number, so it still shows up in the comparison.
        default: out += std::to_string(item.kind);
        }
        out += item.rect.isEmpty() ? std::string(" empty")
                                   : " " + std::to_string(item.rect.left()) + ".."
                                         + std::to_string(item.rect.right());
    }
    return out;
}

struct LayoutCase
{
    const char *name;
    int flags;
    int textWidthMode;
    int spareWidthMode;
    QList<int> order;
    bool withText;
    bool withNormalPixmap;
    const char *expected;
};

class Layout : public ::testing::TestWithParam<LayoutCase>
{
};

// Contents 100 pixels wide from x = 0, spacing 4, a 16-pixel image and a
// text of 40 pixels.
TEST_P(Layout, PlacesItemsLeftToRight)
{
    const LayoutCase c = GetParam();
    MeasuredText measured = textOfWidth(40);
    // The expected places are right only for a text of exactly 40 pixels, so the case stops here
    // if none was found.
    ASSERT_FALSE(measured.text.isEmpty()) << "no text of 40 pixels in the default font";
    QWidget host;
    QIvoraButton b(&host, c.flags);
    b.setGeometry(0, 0, 100, 30);
    b.setSpacing(4);
    b.setTextWidthMode(c.textWidthMode);
    b.setSpareWidthMode(c.spareWidthMode);
    // The order holds item numbers: with {2, 1, 4} the text comes before the image. Items in the
    // list show up only if their flag is set, as the 4 does for the movie with 0x70 but not with
    // 0x30.
    b.setItemOrder(c.order);
    b.setTextFont(&measured.font);
    if (c.withText)
        b.setText(measured.text);
    QPixmap image = solid(QSize(16, 16), colour(Picture, Normal));
    QPixmap hover = solid(QSize(16, 16), colour(Picture, Hover));
    b.setStatePixmaps(c.withNormalPixmap ? &image : nullptr, &hover, &image, &image, &image);
    // The hover picture is as large as the normal one, and the places must not shift between the
    // two states.
    for (int state : {int(Normal), int(Hover)})
        EXPECT_EQ(describe(b.layoutItems(state)), c.expected) << "state " << state;
}

// Centred: 16 + 4 + 40 = 60 of 100 pixels are used, so the image starts at 20. When the text takes
// the rest it gets 100 - 16 - 4 = 80 pixels, 20..99. A stretched last item grows past its picture:
// after the text and spacer, 40 + 4 = 44, the 16-pixel image gets 44..99. An item with nothing to
// show also gets no spacer, so without a normal image the text starts at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Layout,
    ::testing::Values(
        // Spare 40 split 20 and 20.
        LayoutCase{"centred", 0x30, 2, 2, {1, 2, 4}, true, true, "image 20..35 | spacer 36..39 | text 40..79"},
        // The text takes what the others leave: nothing to centre.
        LayoutCase{"text_takes_rest", 0x30, 1, 2, {1, 2, 4}, true, true, "image 0..15 | spacer 16..19 | text 20..99"},
        // Without centring the last item takes the rest.
        LayoutCase{"last_stretched", 0x30, 2, 1, {1, 2, 4}, true, true, "image 0..15 | spacer 16..19 | text 20..99"},
        LayoutCase{"order_followed", 0x30, 2, 1, {2, 1, 4}, true, true, "text 0..39 | spacer 40..43 | image 44..99"},
        // Items whose flag is set but that have nothing to show keep an empty place.
        LayoutCase{"invisible_items", 0x70, 1, 1, {1, 2, 4}, false, true, "image 0..15 | text empty | movie empty"},
        // All states share the normal image's size: without it no image shows.
        LayoutCase{"no_normal_image", 0x30, 2, 1, {1, 2, 4}, true, false, "image empty | text 0..99"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(QIvoraButton, AStatePictureWithoutANormalPictureIsNeverShown)
{
    QWidget host;
    QIvoraButton b(&host, QIvoraButton::ImageItem);
    b.setGeometry(0, 0, 40, 30);
    QPixmap hover = solid(QSize(10, 10), colour(Picture, Hover));
    b.setStatePixmaps(nullptr, &hover, &hover, &hover, &hover);
    send(&b, QEvent::Enter);
    // The hover state is made sure of first. Otherwise the missing picture below could simply mean
    // that the button was still in its normal state.
    ASSERT_EQ(b.currentState(), int(Hover));
    EXPECT_FALSE(contains(shot(&b), b.rect(), colour(Picture, Hover)));
}

// Records signals and base handling in the order they happen.
struct Recorder
{
    // All four signals write to one log, so their order across signals can be compared, which
    // separate spies would not show. The handlers capture this, so a Recorder must stay where it
    // is while the button can signal.
    explicit Recorder(QIvoraButton *b)
    {
        QObject::connect(b, &QAbstractButton::clicked,
                         [this](bool checked) { log.push_back(checked ? "clicked(true)" : "clicked(false)"); });
        QObject::connect(b, &QIvoraButton::signalSelectChange,
                         [this](bool on) { log.push_back(on ? "select(true)" : "select(false)"); });
        QObject::connect(b, &QAbstractButton::pressed, [this] { log.push_back("pressed"); });
        QObject::connect(b, &QAbstractButton::released, [this] { log.push_back("released"); });
    }
    std::vector<std::string> log;
};


// onPress is the log after the press alone, before any release. parentPresses counts the presses
// that reached the parent.
struct PressCase
{
    const char *name;
    Qt::MouseButton button;
    bool pass;
    std::vector<std::string> onPress;
    int parentPresses;
};

class TogglePress : public ::testing::TestWithParam<PressCase>
{
};

TEST_P(TogglePress, TogglesBeforeTheBaseAndReachesTheParentAsTheCaseSays)
{
    const PressCase c = GetParam();
    PressCounter parent;
    QIvoraButton b(&parent, QIvoraButton::Toggle);
    b.setGeometry(0, 0, 40, 30);
    b.setPassMouseEvents(c.pass);
    Recorder recorder(&b);
    QTest::mousePress(&b, c.button, Qt::NoModifier, QPoint(5, 5));
    // Compared before the release, which would add entries of its own.
    EXPECT_EQ(recorder.log, c.onPress);
    EXPECT_EQ(parent.presses, c.parentPresses);
    // Ends the press, so that the button is not destroyed while held down. Nothing is checked
    // after it.
    QTest::mouseRelease(&b, c.button, Qt::NoModifier, QPoint(5, 5));
}

// "pressed" comes from the base class and stands last, so the toggle has already happened by then.
// The right button toggles nothing and reaches the parent once with or without passing on; passing
// on changes the count only for the left button, from 0 to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TogglePress,
    ::testing::Values(
        PressCase{"left", Qt::LeftButton, false, {"clicked(false)", "select(true)", "pressed"}, 0},
        // The base takes only the left button; the middle one goes on.
        PressCase{"middle", Qt::MiddleButton, false, {"clicked(false)", "select(true)"}, 1},
        PressCase{"right", Qt::RightButton, false, {}, 1},
        PressCase{"left_passed_on", Qt::LeftButton, true, {"clicked(false)", "select(true)", "pressed"}, 1},
        PressCase{"right_passed_on", Qt::RightButton, true, {}, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// One full click gives two clicked signals: the first comes with the toggle on the press, the
// second from the base on the release. The selection changes only once, so code that acts on
// clicked runs twice per click, and code that acts on signalSelectChange once.
TEST(QIvoraButton, TheBaseClickFollowsOnTheRelease)
{
    QWidget host;
    QIvoraButton b(&host, QIvoraButton::Toggle);
    b.setGeometry(0, 0, 40, 30);
    Recorder recorder(&b);
    QTest::mouseClick(&b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"clicked(false)", "select(true)", "pressed",
                                                     "released", "clicked(false)"}));
    EXPECT_TRUE(b.isSelected());
}

// Four calls make two changes, and each change signals clicked before select. The argument of
// clicked stays false even when the button becomes selected; the new selection is in
// signalSelectChange.
TEST(QIvoraButton, SelectionSignalsOnlyChanges)
{
    QWidget host;
    QIvoraButton b(&host, QIvoraButton::Toggle);
    Recorder recorder(&b);
    b.setSelected(true);
    b.setSelected(true);
    b.resetState();
    b.resetState();
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"clicked(false)", "select(true)",
                                                     "clicked(false)", "select(false)"}));
}

// The look on screen, not a fresh grab: enter and leave alone must repaint.
TEST(QIvoraButton, HoverShowsOnScreenOnEnterAndLeave)
{
    QWidget window;
    window.resize(60, 40);
    QIvoraButton b(&window, QIvoraButton::FillBackground);
    // The button fills the whole window, so the probe at (30, 20) hits its middle.
    b.setGeometry(0, 0, 60, 40);
    b.setBackgroundColors(colour(Fill, Normal), colour(Fill, Hover), colour(Fill, Pressed),
                          colour(Fill, Selected), colour(Fill, Disabled));
    QSignalSpy over(&b, &QIvoraButton::signalMouseOver);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto onScreen = [&] {
        // Reads the window's pixels from the screen without asking the button to paint, so a
        // repaint that was not requested shows up as an old colour.
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
        return probe(image, 30, 20);
    };
    // The repaint runs through the event loop and reaches the screen some time later, so the
    // colour is polled for up to 3 s. The normal look has to be there first, or the change to
    // hover would prove nothing.
    ASSERT_TRUE(orvtest::waitUntil([&] { return onScreen() == "fill/normal"; }, 3000)) << onScreen();

    send(&b, QEvent::Enter);
    EXPECT_TRUE(orvtest::waitUntil([&] { return onScreen() == "fill/hover"; }, 3000)) << onScreen();
    send(&b, QEvent::Leave);
    EXPECT_TRUE(orvtest::waitUntil([&] { return onScreen() == "fill/normal"; }, 3000)) << onScreen();
    ASSERT_EQ(over.count(), 2);
    EXPECT_EQ(over.at(0).at(0).toBool(), true);
    EXPECT_EQ(over.at(1).at(0).toBool(), false);
}

TEST(QIvoraButton, KeepsEverySharedPictureSetUntilDestroyed)
{
    // Weak pointers watch the pictures without keeping them alive.
    QList<QWeakPointer<QPixmap>> handedIn;
    {
        QWidget host;
        auto *b = new QIvoraButton(&host, QIvoraButton::ImageItem);
        for (int round = 0; round < 2; ++round) {
            // The strong pointers of the test end with each round, so after the loop only the
            // button can be holding the ten pictures.
            QSharedPointer<QPixmap> set[5];
            for (auto &p : set) {
                // The round number serves as the colour's state, which tells the two sets apart.
                p = QSharedPointer<QPixmap>::create(solid(QSize(4, 4), colour(Picture, round)));
                handedIn << p.toWeakRef();
            }
            b->setSharedStatePixmaps(set[0], set[1], set[2], set[3], set[4]);
        }
        for (const auto &weak : handedIn)
            EXPECT_FALSE(weak.isNull());
        // The set given last is the one in use, although the pictures of the first are still held.
        EXPECT_EQ(b->statePixmap(Normal)->toImage().pixel(0, 0), colour(Picture, 1).rgb());
        // Deleting the button takes it out of host's children, so host does not delete it again.
        // From here on all ten pictures must be gone.
        delete b;
        for (const auto &weak : handedIn)
            EXPECT_TRUE(weak.isNull());
    }
}

TEST(QIvoraButton, DrawsDecorationsWhereTheirFlagsPutThem)
{
    QWidget host;
    const int flags = QIvoraButton::BackgroundPixmap | QIvoraButton::OverlayPixmap
                      | QIvoraButton::SubText | QIvoraButton::LeftBorder | QIvoraButton::TopBorder
                      | QIvoraButton::RightBorder | QIvoraButton::BottomBorder;
    QIvoraButton b(&host, flags);
    b.setGeometry(0, 0, 60, 40);
    QPixmap background = solid(QSize(2, 2), colour(Fill, Normal));
    QPixmap overlay = solid(QSize(2, 2), colour(Icon, Normal));
    // Only the normal entry is set here and in the other setters, since the button stays in its
    // normal state.
    b.setBackgroundPixmaps(&background, nullptr, nullptr, nullptr, nullptr);
    b.setOverlayPixmaps(&overlay, nullptr, nullptr, nullptr, nullptr);
    // The rectangle covers x 40..49 and y 4..13, so (45, 9) lies inside it and (51, 9) just
    // outside.
    b.setOverlayRect(QRect(40, 4, 10, 10), Qt::AlignLeft);
    QFont font;
    font.setPixelSize(16);
    // Gives the glyphs the exact text colour, which contains() looks for.
    font.setStyleStrategy(QFont::NoAntialias);
    b.setSubTextFont(&font);
    b.setSubTextColors(colour(Text, Normal), QColor(), QColor(), QColor(), QColor());
    b.setSubText(QStringLiteral("WW"));
    b.setSubTextRect(QRect(4, 20, 30, 18), Qt::AlignLeft | Qt::AlignTop);
    b.setBorderColors(colour(Frame, Normal), QColor(), QColor(), QColor(), QColor());

    const QImage image = shot(&b);
    EXPECT_EQ(probe(image, 20, 10), "fill/normal") << "background picture stretched";
    EXPECT_EQ(probe(image, 45, 9), "icon/normal") << "overlay in its rectangle";
    EXPECT_EQ(probe(image, 51, 9), "fill/normal");
    EXPECT_TRUE(contains(image, QRect(4, 20, 30, 18), colour(Text, Normal))) << "sub-text";
    // The sub-text's rectangle starts at y = 20, so rows 0 to 18 must hold none of its colour.
    EXPECT_FALSE(contains(image, QRect(0, 0, 60, 19), colour(Text, Normal)));
    // Lines one pixel in from the right and bottom edges.
    EXPECT_EQ(probe(image, 0, 20), "frame/normal");
    // The left and top lines lie on the edge itself, at 0. The right one is at 60 - 2 = 58 and the
    // bottom one at 40 - 2 = 38, which leaves the background visible in column 59 and row 39.
    EXPECT_EQ(probe(image, 30, 0), "frame/normal");
    EXPECT_EQ(probe(image, 58, 20), "frame/normal");
    EXPECT_EQ(probe(image, 59, 20), "fill/normal");
    EXPECT_EQ(probe(image, 30, 38), "frame/normal");
    EXPECT_EQ(probe(image, 30, 39), "fill/normal");
}

} // namespace
