// The pixmap-state widget and the skinned dialog: paint rectangle and frame,
// the click before the pressed flag, picture sizes, focus and deletion.
#include "probes.h"

#include <widgets/pixmapwidget.h>
#include <widgets/skindialog.h>

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace probes;

namespace {



// Each probe sits beside an edge, so a one-pixel error in the margins or in the frame changes a
// result.
TEST(PixmapWidget, ImageMarginsMoveThePaintRectangleWhileTheFrameStaysOnTheEdges)
{
    QWidget host;
    UI::PixmapWidget w(&host);
    w.resize(40, 30);
    // Nothing to paint: nothing visible.
    const QImage empty = shot(&w);
    for (const QPoint &at : {QPoint(0, 0), QPoint(20, 15), QPoint(39, 29)})
        EXPECT_EQ(probe(empty, at.x(), at.y()), "none");

    QPixmap picture = solid(QSize(4, 4), colour(Picture, Normal));
    // Mode 1 stretches the picture over the whole paint rectangle. At its own 4x4 size it could
    // not reach probes such as (38, 15).
    w.setStatePixmap(&picture, 1);
    // Left and top move in by 1, a right margin of -1 moves the right edge in by 1, and a bottom
    // margin of 0 leaves the edge alone. On 40x30 the picture then covers x 1..38 and y 1..29.
    w.setImageMargins(1, 1, -1, 0);
    const QImage inside = shot(&w);
    EXPECT_EQ(probe(inside, 0, 15), "none");
    EXPECT_EQ(probe(inside, 20, 0), "none");
    EXPECT_EQ(probe(inside, 1, 1), "picture/normal");
    EXPECT_EQ(probe(inside, 38, 15), "picture/normal");
    EXPECT_EQ(probe(inside, 39, 15), "none");
    EXPECT_EQ(probe(inside, 20, 29), "picture/normal");

    // The border ignores the margins. It lands on columns 0 and 39 and rows 0 and 29, and (1, 1)
    // still shows the picture.
    w.setBorderColor(colour(Frame, Normal));
    const QImage framed = shot(&w);
    for (const QPoint &at : {QPoint(0, 15), QPoint(39, 15), QPoint(20, 0), QPoint(20, 29)})
        EXPECT_EQ(probe(framed, at.x(), at.y()), "frame/normal") << at.x() << ", " << at.y();
    EXPECT_EQ(probe(framed, 1, 1), "picture/normal");
}

TEST(PixmapWidget, ClickedComesOnThePressBeforeThePressedFlagAndThePressGoesOnToTheParent)
{
    PressCounter parent;
    UI::PixmapWidget w(&parent);
    w.resize(40, 30);
    w.setBackgroundColors(colour(Fill, Normal), colour(Fill, Pressed), colour(Fill, Hover),
                          colour(Fill, Disabled), colour(Fill, Selected));
    std::vector<bool> pressedAtClick;
    // The flag is read inside the handler, because after mousePress() returns it is already set
    // and the order could no longer be seen.
    QObject::connect(&w, &UI::PixmapWidget::clicked, [&] { pressedAtClick.push_back(w.isPressed()); });

    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(pressedAtClick, std::vector<bool>{false});
    EXPECT_TRUE(w.isPressed());
    EXPECT_EQ(w.currentBackgroundColor(), colour(Fill, Pressed));
    EXPECT_EQ(parent.presses, 1);

    QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(pressedAtClick.size(), 1u) << "no click on the release";
    EXPECT_FALSE(w.isPressed());
}

// Enter arrives while the focus holds the look and is dropped, not remembered. Losing the focus
// does not bring the hover back, although no Leave was sent.
TEST(PixmapWidget, AFocusedWidgetTakesNoHover)
{
    QWidget host;
    UI::PixmapWidget w(&host);
    send(&w, QEvent::FocusIn);
    send(&w, QEvent::Enter);
    send(&w, QEvent::FocusOut);
    EXPECT_FALSE(w.isHovered());
    EXPECT_EQ(w.currentState(), int(Normal));
}

// hasPixmap chooses between a null pointer and a real one, and nullPixmap makes the real one point
// to an empty QPixmap. Both must give size 0x0.
struct SizeCase
{
    const char *name;
    bool hasPixmap;
    bool nullPixmap;
    quint8 mode;
    QSize expected;
};

class PixmapSize : public ::testing::TestWithParam<SizeCase>
{
};

// The widget and the dialog are both 40x30 and get the same 10x8 picture, so one expected size
// must hold for both classes.
TEST_P(PixmapSize, IsWhatTheCurrentPictureTakes)
{
    const SizeCase c = GetParam();
    QWidget host;
    UI::PixmapWidget w(&host);
    w.resize(40, 30);
    QPixmap picture = c.nullPixmap ? QPixmap() : solid(QSize(10, 8), colour(Picture, Normal));
    w.setStatePixmap(c.hasPixmap ? &picture : nullptr, c.mode);
    EXPECT_EQ(w.pixmapSize(), c.expected);

    UI::QSkinDialog dialog;
    dialog.resize(40, 30);
    dialog.setStatePixmap(c.hasPixmap ? &picture : nullptr, c.mode);
    EXPECT_EQ(dialog.pixmapSize(), c.expected);
}

// Mode 0 gives the picture's own 10x8, mode 1 the widget's 40x30, and mode 2 gives 0x0 even with a
// valid picture.
INSTANTIATE_TEST_SUITE_P(Cases, PixmapSize,
                         ::testing::Values(SizeCase{"none", false, false, 0, QSize(0, 0)},
                                           SizeCase{"null", true, true, 0, QSize(0, 0)},
                                           SizeCase{"natural", true, false, 0, QSize(10, 8)},
                                           SizeCase{"scaled", true, false, 1, QSize(40, 30)},
                                           SizeCase{"other_mode", true, false, 2, QSize(0, 0)}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(QSkinDialog, IsDeletedWhenClosed)
{
    // The dialog must live on the heap, since closing it deletes it. QPointer turns null when that
    // happens.
    QPointer<UI::QSkinDialog> dialog = new UI::QSkinDialog(nullptr, QStringLiteral("title"));
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->close();
    // Closing only posts the deletion. No event loop runs here to carry it out, so the
    // DeferredDelete events are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST(QSkinDialog, LosingFocusAlsoEndsPressed)
{
    UI::QSkinDialog dialog;
    // This dialog is on the stack, so it must not be deleted by a close.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.resize(40, 30);
    QSignalSpy clicks(&dialog, &UI::QSkinDialog::clicked);
    send(&dialog, QEvent::FocusIn);
    QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(dialog.isPressed());
    EXPECT_EQ(dialog.currentState(), int(Selected)) << "focused wins over pressed";

    // No release was sent, so the loss of focus is the only thing that can have ended the press.
    send(&dialog, QEvent::FocusOut);
    EXPECT_FALSE(dialog.isPressed());
    EXPECT_EQ(dialog.currentState(), int(Normal));
}

} // namespace
