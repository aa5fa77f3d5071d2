// The pixmap button: pictures that size it, cut from a strip or handed in,
// the selected flag and its tool tip, icon corners and animation frames.
#include "probes.h"

#include <widgets/psbutton.h>

#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <testsupport.h>

#include <gtest/gtest.h>

using namespace probes;

namespace {


// The bands are painted in the order normal, pressed, hover, so the checks below also fix which
// frame of a strip serves which state. With 100 columns and 3 frames each frame is 100 / 3 = 33
// wide.
TEST(PsButton, AStripOfThreeFramesCutsFramesOfAThirdAndSizesTheButtonToOne)
{
    // Bands 0..32, 33..65 and 66..98; column 99 belongs to no frame.
    QImage strip(100, 20, QImage::Format_ARGB32);
    // This colour stays visible only in column 99, so a cut that rounds up or starts too far right
    // shows "icon/normal" in a probe.
    strip.fill(colour(Icon, Normal));
    QPainter p(&strip);
    p.fillRect(0, 0, 33, 20, colour(Picture, Normal));
    p.fillRect(33, 0, 33, 20, colour(Picture, Pressed));
    p.fillRect(66, 0, 33, 20, colour(Picture, Hover));
    // The painter must let go of the image before it is saved.
    p.end();
    const QString file = orvtest::makeTempDir() + QStringLiteral("/strip.png");
    ASSERT_TRUE(strip.save(file));

    QWidget host;
    UI::PsButton b(&host, 0, QStringLiteral("strip"));
    // Three refusals come first on the same button: a count of 2, a count of 7, and a missing file
    // with a good count. The load that follows must still work after them.
    EXPECT_FALSE(b.loadStateStrip(file, 2));
    EXPECT_FALSE(b.loadStateStrip(file, 7));
    EXPECT_FALSE(b.loadStateStrip(file + QStringLiteral(".missing"), 3));
    ASSERT_TRUE(b.loadStateStrip(file, 3));
    EXPECT_EQ(b.pixmapSize(), QSize(33, 20));
    EXPECT_EQ(b.size(), QSize(33, 20));
    EXPECT_EQ(b.pos(), QPoint(0, 0));

    // Columns 0 and 32 are the first and last of a 33-pixel frame. Both showing one colour proves
    // that the cut neither starts early nor reaches into the next band.
    auto looks = [&] {
        const QImage image = shot(&b);
        return probe(image, 0, 10) + " " + probe(image, 32, 10);
    };
    EXPECT_EQ(looks(), "picture/normal picture/normal");
    send(&b, QEvent::Enter);
    EXPECT_EQ(looks(), "picture/hover picture/hover");
    // Pressed outranks hover: the Enter sent above still holds, which is why hover comes back once
    // the button is up again.
    b.setDown(true);
    EXPECT_EQ(looks(), "picture/pressed picture/pressed");
    b.setDown(false);
    // No disabled frame: the picture it would show when enabled.
    b.setEnabled(false);
    // Hover, not normal, because no Leave was sent since the Enter above.
    EXPECT_EQ(looks(), "picture/hover picture/hover");
}

// One call of the setter and what it must leave behind. ok and normalTaken are separate because a
// call can fail and still have replaced the normal picture.
struct SetCase
{
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *name;
    int frames;
    int missing;  // argument left null (normal, hover, pressed, selected, disabled), or -1
    bool ok;
    bool normalTaken;
};

class SetStatePixmaps : public ::testing::TestWithParam<SetCase>
{
};

// Each case runs the setter twice on one button. A complete call first stores 20 x 10 pictures in
// the icon colour, then the case's own call offers 30 x 12 ones in the picture colour, so size and
// colour tell which call left its mark.
TEST_P(SetStatePixmaps, NeedsFramesAndEveryPictureButSelected)
{
    const SetCase c = GetParam();
    QWidget host;
    UI::PsButton b(&host, 0, QStringLiteral("set"));
    QPixmap old[5], now[5];
    QPixmap *first[5], *second[5];
    for (int i = 0; i < 5; ++i) {
        old[i] = solid(QSize(20, 10), colour(Icon, Normal));
        now[i] = solid(QSize(30, 12), colour(Picture, Normal));
        first[i] = &old[i];
        // A missing value of -1 matches no index, so such a case hands over all five pictures.
        second[i] = c.missing == i ? nullptr : &now[i];
    }
    ASSERT_TRUE(b.setStatePixmaps(first[0], first[1], first[2], first[3], first[4], 3));
    EXPECT_EQ(b.setStatePixmaps(second[0], second[1], second[2], second[3], second[4], c.frames), c.ok);
    // The size changes only on success; what was stored before the failing
    // check keeps its new value.
    EXPECT_EQ(b.size(), c.ok ? QSize(30, 12) : QSize(20, 10));
    // Point (5, 5) lies inside both sizes. For "no_hover" the new normal picture is stored, the
    // null hover then fails the call, and the probe reads "picture/normal" on a button still 20 x
    // 10.
    EXPECT_EQ(probe(shot(&b), 5, 5), c.normalTaken ? "picture/normal" : "icon/normal");
}

// Too few frames and a null normal picture fail before anything is stored. A null hover or
// disabled picture fails after the normal one was taken, and a null selected picture is accepted.
INSTANTIATE_TEST_SUITE_P(Cases, SetStatePixmaps,
                         ::testing::Values(SetCase{"complete", 6, -1, true, true},
                                           SetCase{"too_few_frames", 2, -1, false, false},
                                           SetCase{"no_normal", 3, 0, false, false},
                                           SetCase{"no_hover", 3, 1, false, true},
                                           SetCase{"no_selected", 3, 3, true, true},
                                           SetCase{"no_disabled", 3, 4, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Loaded pictures belong to the button, handed-in ones to their owner, also
// when a failed setter leaves a mix of both.
TEST(PsButton, FreesOnlyThePicturesItLoaded)
{
    // Cut in three, this gives 10 x 10 frames of one colour, the same size as the picture handed
    // in below, so only the colour tells whose picture is drawn.
    QImage strip(30, 10, QImage::Format_ARGB32);
    strip.fill(colour(Picture, Normal));
    const QString file = orvtest::makeTempDir() + QStringLiteral("/strip.png");
    ASSERT_TRUE(strip.save(file));
    // Lives on the stack and outside the block below, so it outlasts the button and can be read
    // after the button's destructor ran.
    QPixmap mine = solid(QSize(10, 10), colour(Icon, Normal));
    {
        QWidget host;
        UI::PsButton b(&host, 0, QStringLiteral("mix"));
        ASSERT_TRUE(b.loadStateStrip(file, 3));
        // The null hover picture fails the call after the normal one was replaced. The button now
        // holds a normal picture owned by the test next to a pressed frame it loaded itself.
        EXPECT_FALSE(b.setStatePixmaps(&mine, nullptr, nullptr, nullptr, nullptr, 3));
        EXPECT_EQ(probe(shot(&b), 5, 5), "icon/normal");
        b.setDown(true);
        EXPECT_EQ(probe(shot(&b), 5, 5), "picture/normal") << "the loaded pressed frame lives on";
    }
    // Read after the button is gone: its destructor must have left the handed-in picture alone.
    EXPECT_EQ(mine.toImage().pixel(0, 0), colour(Icon, Normal).rgb());
}

TEST(PsButton, KeepsTheFirstNonEmptyToolTipAndWithdrawsItWhileSelected)
{
    QWidget host;
    UI::PsButton b(&host, UI::PsButton::Selectable, QStringLiteral("tip"));
    b.setButtonSize(20, 20);
    // An empty text does not count as the first one, so the next call can still set the tip.
    b.setToolTip(QString(), 500);
    EXPECT_EQ(b.toolTip(), QString());
    b.setToolTip(QStringLiteral("Zoom in"), 500);
    // The second text is dropped but its duration is taken: "Zoom in" stays and 500 becomes 700.
    b.setToolTip(QStringLiteral("Zoom out"), 700);
    EXPECT_EQ(b.toolTip(), QStringLiteral("Zoom in"));
    EXPECT_EQ(b.toolTipDuration(), 700);

    QSignalSpy selects(&b, &UI::PsButton::signalSelectChange);
    QTest::mouseClick(&b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Selecting the button empties its tip; the click after this one deselects it and brings the
    // stored text back.
    EXPECT_EQ(b.toolTip(), QString());
    QTest::mouseClick(&b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(b.toolTip(), QStringLiteral("Zoom in"));
    // The restored tip gets a duration of 1000, not the 700 set last.
    EXPECT_EQ(b.toolTipDuration(), 1000);
    ASSERT_EQ(selects.count(), 2);
    // The signal carries the new state: true for the click that selects, false for the one that
    // deselects.
    EXPECT_TRUE(selects.at(0).at(0).toBool());
    EXPECT_FALSE(selects.at(1).at(0).toBool());
}


TEST(PsButton, OnlyASelectableButtonSignalsAndTheRightButtonGoesToTheParent)
{
    PressCounter parent;
    UI::PsButton plain(&parent, 0, QStringLiteral("plain"));
    UI::PsButton selectable(&parent, UI::PsButton::Selectable, QStringLiteral("selectable"));
    // No picture gives these buttons a size, so it is set by hand to put the click point (5, 5)
    // inside them.
    for (UI::PsButton *b : {&plain, &selectable}) {
        b->setButtonSize(20, 20);
        b->setToolTip(QStringLiteral("tip"), 500);
    }
    QSignalSpy plainSelects(&plain, &UI::PsButton::signalSelectChange);
    QSignalSpy selectableSelects(&selectable, &UI::PsButton::signalSelectChange);
    // A left click on a button without the flag is still consumed: no signal, the tip stays, and
    // the parent counts no press.
    QTest::mouseClick(&plain, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(plainSelects.count(), 0);
    EXPECT_EQ(plain.toolTip(), QStringLiteral("tip"));
    EXPECT_EQ(parent.presses, 0);

    // Qt offers a mouse press that a widget ignores to its parent, which is how the parent comes
    // to count it.
    QTest::mouseClick(&selectable, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(selectableSelects.count(), 0);
    EXPECT_EQ(parent.presses, 1);
    // Passing events on does not replace the button's own handling: the same left click selects it
    // and also raises the parent's count from 1 to 2.
    selectable.setPassMouseEvents(true);
    QTest::mouseClick(&selectable, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(selectableSelects.count(), 1);
    EXPECT_EQ(parent.presses, 2);
}

// Two points that pin the icon's edge for one corner number: the first must show the icon, the
// second the face.
struct CornerCase
{
    int corner;
    QPoint inside;   // a corner of the icon rectangle
    QPoint outside;  // the next pixel out
};

class IconCorner : public ::testing::TestWithParam<CornerCase>
{
};

// A 40 x 30 button with 8 x 6 icons.
TEST_P(IconCorner, PutsTheIconInItsCorner)
{
    const CornerCase c = GetParam();
    QWidget host;
    UI::PsButton b(&host, UI::PsButton::IconPixmaps, QStringLiteral("icon"));
    QPixmap face = solid(QSize(40, 30), colour(Picture, Normal));
    QPixmap icon = solid(QSize(8, 6), colour(Icon, Normal));
    // The pictures must come before the icons: they give the button its 40 x 30 size, and the icon
    // setter refuses a button that has none.
    ASSERT_TRUE(b.setStatePixmaps(&face, &face, &face, &face, &face, 3));
    ASSERT_TRUE(b.setIconPixmaps(&icon, &icon, &icon, &icon, &icon, 3));
    EXPECT_EQ(probe(shot(&b), c.inside.x(), c.inside.y()), "picture/normal")
        << "no icon before a corner is set";
    b.setIconCorner(c.corner);
    const QImage image = shot(&b);
    EXPECT_EQ(probe(image, c.inside.x(), c.inside.y()), "icon/normal");
    EXPECT_EQ(probe(image, c.outside.x(), c.outside.y()), "picture/normal");
}

// The numbers run left top, left bottom, right top, right bottom. The icon touches the left and
// top edges but stops one pixel short of the right and bottom ones: in corner 3 its last pixel is
// (38, 28) on a button that ends at (39, 29).
INSTANTIATE_TEST_SUITE_P(Corners, IconCorner,
                         ::testing::Values(CornerCase{0, {0, 0}, {8, 6}},
                                           CornerCase{1, {0, 28}, {0, 29}},
                                           CornerCase{2, {38, 0}, {39, 0}},
                                           CornerCase{3, {38, 28}, {39, 29}}),
                         [](const auto &info) { return "corner_" + std::to_string(info.param.corner); });

// Each button lacks exactly one of the two conditions, so each refusal has a single cause.
TEST(PsButton, IconsNeedTheirFlagAndASize)
{
    QWidget host;
    QPixmap icon = solid(QSize(8, 6), colour(Icon, Normal));
    UI::PsButton noFlag(&host, 0, QStringLiteral("a"));
    noFlag.setButtonSize(20, 20);
    EXPECT_FALSE(noFlag.setIconPixmaps(&icon, &icon, &icon, &icon, &icon, 3));
    UI::PsButton noSize(&host, UI::PsButton::IconPixmaps, QStringLiteral("b"));
    EXPECT_FALSE(noSize.setIconPixmaps(&icon, &icon, &icon, &icon, &icon, 3));
}

TEST(PsButton, AnAnimationFrameShowsCentredAtItsOwnSizeUntilTheMovieStops)
{
    QWidget host;
    UI::PsButton b(&host, 0, QStringLiteral("anim"));
    QPixmap face = solid(QSize(40, 30), colour(Picture, Normal));
    ASSERT_TRUE(b.setStatePixmaps(&face, &face, &face, &face, &face, 3));
    // Calling the slot by name needs no access to it from here. The call returns false when no
    // slot matches the name and argument type, hence the assertion.
    ASSERT_TRUE(QMetaObject::invokeMethod(&b, "slotAnimatePixmapChanged",
                                          Q_ARG(QPixmap, solid(QSize(10, 10), colour(Icon, Hover)))));
    // Centre (19, 14) less the frame's centre (4, 4): x 15..24, y 10..19.
    const QImage image = shot(&b);
    EXPECT_EQ(probe(image, 15, 10), "icon/hover");
    EXPECT_EQ(probe(image, 24, 19), "icon/hover");
    // While a frame is shown the face is not drawn at all, so the pixels around the frame stay
    // transparent.
    EXPECT_EQ(probe(image, 14, 10), "none");
    EXPECT_EQ(probe(image, 25, 19), "none");
    b.stopMovie();
    // Stopping drops the frame, and the same pixel shows the face again.
    EXPECT_EQ(probe(shot(&b), 15, 10), "picture/normal");
}

} // namespace
