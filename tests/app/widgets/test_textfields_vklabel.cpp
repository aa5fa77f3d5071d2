// The view label: text and background colours by state, the frame, and a
// palette left alone when no colour is valid.
#include "probes.h"

#include <widgets/vklabel.h>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace probes;

namespace {

class VkLabelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Large bold letters have strokes wide enough to hold pixels in the plain text colour,
        // which textIs() searches for; thin strokes would be mostly blended edges.
        QFont font;
        font.setPixelSize(24);
        font.setBold(true);
        label = new UI::QVkLabel(QStringLiteral("MW"), &host);
        label->setFont(font);
        label->setGeometry(0, 0, 80, 40);
        label->setTextColor(colour(Text, Normal));
        label->setHoverTextColor(colour(Text, Hover));
        label->setSelectedTextColor(colour(Text, Selected));
        label->setFillBackground(true);
        label->setBackgroundColors(colour(Fill, Normal), colour(Fill, Hover), colour(Fill, Selected),
                                   colour(Fill, Disabled));
    }
    // Pixel (1, 1) is in the corner, clear of the letters, so it shows the fill alone.
    std::string background() { return probe(shot(label), 1, 1); }
    bool textIs(int state) { return contains(shot(label), label->rect(), colour(Text, state)); }

    QWidget host;
    UI::QVkLabel *label = nullptr;
};

TEST_F(VkLabelTest, SetSelectShowsTheSelectedLookUntilFocusIsLost)
{
    EXPECT_TRUE(textIs(Normal));
    EXPECT_EQ(background(), name(Fill, Normal));
    label->setSelect(true);
    EXPECT_TRUE(textIs(Selected));
    EXPECT_EQ(background(), name(Fill, Selected));
    send(label, QEvent::Enter);
    EXPECT_TRUE(textIs(Selected)) << "selected wins over hover";
    send(label, QEvent::FocusIn);
    send(label, QEvent::FocusOut);
    EXPECT_TRUE(textIs(Normal)) << "focus out ends the selected look; the enter came while selected";
    // This second Enter takes effect without a Leave before it, since the first one left no hover
    // behind.
    send(label, QEvent::Enter);
    EXPECT_TRUE(textIs(Hover));
    label->setEnabled(false);
    EXPECT_EQ(background(), name(Fill, Disabled));
}

TEST_F(VkLabelTest, AFocusedLabelTakesNoHoverAndAReleaseAnywhereClicks)
{
    QSignalSpy clicks(label, &UI::QVkLabel::clicked);
    send(label, QEvent::FocusIn);
    send(label, QEvent::Enter);
    // Losing focus does not bring back the hover that was refused: the Enter is dropped, not kept
    // for later.
    send(label, QEvent::FocusOut);
    EXPECT_TRUE(textIs(Normal)) << "the enter came while focused";
    QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(background(), name(Fill, Selected)) << "pressed shows the selected look";
    // (300, 300) lies far outside the 80 x 40 label, and the release still counts as a click and
    // ends the pressed look.
    QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(background(), name(Fill, Normal));
}

TEST(QVkLabel, InvalidColoursLeaveThePaletteAndAFrameRunsAlongTheEdges)
{
    QWidget host;
    UI::QVkLabel label(QStringLiteral("text"), &host);
    label.resize(30, 20);
    const QPalette before = label.palette();
    // None of the state colours has been set, so neither the selected look nor the fill may change
    // these palette entries.
    label.setSelect(true);
    label.setFillBackground(true);
    label.setFrame(true, colour(Frame, Normal));
    const QImage image = shot(&label);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), before.color(QPalette::WindowText));
    EXPECT_EQ(label.palette().color(QPalette::Window), before.color(QPalette::Window));
    for (const QPoint &edge : {QPoint(0, 10), QPoint(29, 10), QPoint(15, 0), QPoint(15, 19)})
        EXPECT_EQ(probe(image, edge.x(), edge.y()), name(Frame, Normal)) << edge.x() << ", " << edge.y();
    // The frame is one pixel wide here: column 29, the last of 30, has the frame colour and column
    // 28 no longer does.
    EXPECT_NE(probe(image, 28, 10), name(Frame, Normal));
}

} // namespace
