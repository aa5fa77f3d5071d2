// The operator's input on a surface and the signals it sends: overlay
// buttons, context menus by mode, PTZ drags and lens buttons, rotation,
// instant playback, fisheye drags, view drags and drops, maximising, page
// arrows, keys, focus and the lock.

#include "surface_fixtures.h"

#include "testsupport.h"

#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using dztest::ShownSurface;
using dztest::SolidPicture;

namespace {

using Window = QDizezarUdaWindow;

// A 4 x 4 surface whose view 5 shows a device with its control row on.
struct Fixture {
    // 64 views at 4 x 4 make four pages of 16. View 5 lies on page 1 in column 1, row 1, counting
    // from 0, so its neighbours surround it and it is 160 x 120 pixels.
    ShownSurface s{64, QSize(640, 480)};
    // Taken from s, so it must stay declared after s: members are initialised in the order of
    // their declaration.
    Window *w = s.window();
    int v = 5;
    SolidPicture pic{32, 24, 0x336699};

    // DBT_EXIT, DBT_ROTATION and DBT_DIGITAL_ZOOM are missing from the list below although tests
    // click them: the view's control alone brings them up.
    Fixture()
    {
        s->EnableControl(v, true);
        for (int t : {DBT_MIC, DBT_AUDIO, DBT_SNAPSHOT, DBT_INSTANT_PLAYBACK, DBT_PTZ, DBT_EMERGENCY_RECORD})
            s->ShowControlBtn(v, t, true);
        const _MEDIA_INFO_T info = pic.info(v);
        s->MediaRender(&info, false);
    }
    // Asked again on each call instead of being kept, so it is the rectangle at the time of the
    // call.
    QRect rect() const { return s.viewRect(v); }
    // Hovers the view, then the button; its centre.
    QPoint button(int type)
    {
        // The hover comes before buttonRect because the tests expect the row on a hovered view. A
        // button that is not there gives a null rectangle; the second move is then skipped and the
        // returned point means nothing, so a test that may meet a hidden button has to ask
        // buttonRect itself.
        QTest::mouseMove(w, rect().center());
        const QRect b = w->buttonRect(v, type);
        if (!b.isNull())
            QTest::mouseMove(w, b.center());
        return b.center();
    }
    // The argument button(type) is evaluated before mouseClick runs, so both hover moves have
    // reached the window when the press arrives.
    void click(int type) { QTest::mouseClick(w, Qt::LeftButton, {}, button(type)); }
};

} // namespace

TEST(SurfaceInput, overlay_buttons_send_their_signals_for_their_view)
{
    // The spies come from functions because each has to be built on the window of its row's own
    // fixture. QSignalSpy cannot be copied, hence the raw pointer, which the loop puts into a
    // unique_ptr at once. The args column holds the exact arguments: {5} is the fixture's view, {}
    // a signal that names no view.
    const struct {
        int type;
        std::function<QSignalSpy *(Window *)> spy;
        QVariantList args;
    } table[] = {
        {DBT_EXIT, [](Window *w) { return new QSignalSpy(w, &Window::signalDisconnect); }, {5}},
        {DBT_MIC, [](Window *w) { return new QSignalSpy(w, &Window::signalMic); }, {}},
        {DBT_AUDIO, [](Window *w) { return new QSignalSpy(w, &Window::signalAudio); }, {}},
        {DBT_SNAPSHOT, [](Window *w) { return new QSignalSpy(w, &Window::signalSnapshot); }, {}},
        {DBT_INSTANT_PLAYBACK, [](Window *w) { return new QSignalSpy(w, &Window::signalInstantPlayback); }, {5}},
        {DBT_EMERGENCY_RECORD, [](Window *w) { return new QSignalSpy(w, &Window::signalEmergencyRecord); }, {5}},
    };
    for (const auto &row : table) {
        // A new surface for each row, so no button state, selection or hover is carried over from
        // the row before.
        Fixture f;
        // Moving the selection away from view 5 first is what makes the press visible as a change
        // from 0 to 5.
        f.s->SetSelect(0);
        std::unique_ptr<QSignalSpy> spy(row.spy(f.w));
        // Built after SetSelect(0), so the single signal expected below can only come from the
        // click.
        QSignalSpy select(f.w, &Window::signalChannelSelect);
        f.click(row.type);
        // ASSERT rather than EXPECT, since at(0) on an empty spy would read out of range.
        ASSERT_EQ(spy->size(), 1) << "button " << row.type;
        EXPECT_EQ(spy->at(0), row.args) << "button " << row.type;
        // Signals without a view act on the selected one: the press selected it.
        EXPECT_EQ(f.s->GetSelect(), 5);
        EXPECT_EQ(select.size(), 1);
    }
}

TEST(SurfaceInput, the_ptz_rotation_and_zoom_buttons_switch_the_views_mode)
{
    Fixture f;
    f.click(DBT_PTZ);
    EXPECT_TRUE(f.s->IsEnablePTZ(f.v));
    // The button is a toggle: the same click that entered PTZ mode leaves it again.
    f.click(DBT_PTZ);
    EXPECT_FALSE(f.s->IsEnablePTZ(f.v));
    f.click(DBT_ROTATION);
    EXPECT_TRUE(f.s->IsEnableRotation(f.v));
    // Rotation is switched off by call, so the zoom button is pressed on a view that is back in
    // its normal row.
    f.s->SetEnableRotation(f.v, false, 0);
    f.click(DBT_DIGITAL_ZOOM);
    EXPECT_TRUE(f.s->IsEnableDigitalZoom(f.v));
    // A hidden button is not there; the sequence button is hidden until shown.
    f.s->ShowControlBtn(f.v, DBT_SNAPSHOT, false);
    // Hovers the view again, so that the null rectangles below mean hidden buttons and not a row
    // that is down. The exit button, asked for under the same hover, proves the row is there.
    f.button(DBT_EXIT);
    EXPECT_TRUE(f.w->buttonRect(f.v, DBT_SNAPSHOT).isNull());
    EXPECT_TRUE(f.w->buttonRect(f.v, DBT_SEQUENCE).isNull());
    EXPECT_FALSE(f.w->buttonRect(f.v, DBT_EXIT).isNull());
    // Without the view's control there is no row at all.
    f.s->EnableControl(f.v, false);
    EXPECT_TRUE(f.w->buttonRect(f.v, DBT_EXIT).isNull());
}

TEST(SurfaceInput, a_surface_for_playback_has_no_live_only_buttons)
{
    // The third argument makes this a playback surface; the fixture leaves it at its default and
    // gets the live buttons.
    ShownSurface s(16, QSize(640, 480), false);
    s->EnableControl(0, true);
    // The buttons are asked for explicitly, so their absence below follows from the kind of
    // surface and not from their being switched off.
    for (int t : {DBT_MIC, DBT_AUDIO, DBT_INSTANT_PLAYBACK, DBT_PTZ, DBT_EMERGENCY_RECORD})
        s->ShowControlBtn(0, t, true);
    QTest::mouseMove(s.window(), s.viewRect(0).center());
    for (int t : {DBT_MIC, DBT_INSTANT_PLAYBACK, DBT_PTZ, DBT_EMERGENCY_RECORD})
        EXPECT_TRUE(s.window()->buttonRect(0, t).isNull()) << t;
    // Audio went through the same calls and the same hover. Its being there shows that the row is
    // up and that the four null rectangles above are real refusals.
    EXPECT_FALSE(s.window()->buttonRect(0, DBT_AUDIO).isNull());
}

TEST(SurfaceInput, a_right_click_sends_the_context_menu_signal_of_the_views_mode)
{
    // enter puts the view into the mode under test before the click. Layout editing ignores the
    // view number because it applies to the surface as a whole.
    const struct {
        const char *mode;
        std::function<void(CDizezarUda *, int)> enter;
        std::function<QSignalSpy *(Window *)> spy;
    } table[] = {
        {"normal", [](CDizezarUda *, int) {}, [](Window *w) { return new QSignalSpy(w, &Window::signalContextMenu); }},
        {"ptz", [](CDizezarUda *s, int v) { s->SetEnablePTZ(v, true); },
         [](Window *w) { return new QSignalSpy(w, &Window::signalPtzContextMenu); }},
        {"instant playback", [](CDizezarUda *s, int v) { s->SetEnableInstPlay(v, true); },
         [](Window *w) { return new QSignalSpy(w, &Window::signalInstPlayContextMenu); }},
        {"digital zoom", [](CDizezarUda *s, int v) { s->SetEnableDigitalZoom(v, true); },
         [](Window *w) { return new QSignalSpy(w, &Window::signalDigitalZoomContextMenu); }},
        {"rotation", [](CDizezarUda *s, int v) { s->SetEnableRotation(v, true, 0); },
         [](Window *w) { return new QSignalSpy(w, &Window::signalRotContextMenu); }},
        {"layout editing", [](CDizezarUda *s, int) { s->SetEnableCustomLayout(true); },
         [](Window *w) { return new QSignalSpy(w, &Window::signalCustomLayoutContextMenu); }},
    };
    for (const auto &row : table) {
        Fixture f;
        row.enter(f.s.get(), f.v);
        std::unique_ptr<QSignalSpy> spy(row.spy(f.w));
        // In the normal row this watches the same signal as spy, which is why the zero count below
        // is checked for the other modes only.
        QSignalSpy plain(f.w, &Window::signalContextMenu);
        // Editing runs on the 8 x 8 grid, where a cell is 80 x 60 pixels, so (10, 10) lies in cell
        // 0 and the selection is expected to be 0. In the other modes the click goes to the middle
        // of view 5 and has to select it.
        const QPoint at = f.s->IsEnableCustomLayout() ? QPoint(10, 10) : f.rect().center();
        QTest::mouseClick(f.w, Qt::RightButton, {}, at);
        EXPECT_EQ(spy->size(), 1) << row.mode;
        if (std::string(row.mode) != "normal") {
            EXPECT_EQ(plain.size(), 0) << row.mode;
        }
        EXPECT_EQ(f.s->GetSelect(), f.s->IsEnableCustomLayout() ? 0 : f.v) << row.mode;
    }
}

TEST(SurfaceInput, a_ptz_drag_reports_the_offset_and_takes_the_speeds_the_receiver_writes)
{
    Fixture f;
    f.s->SetEnablePTZ(f.v, true);
    QSignalSpy down(f.w, &Window::signalPtzMouseLButtonDown);
    QSignalSpy up(f.w, &Window::signalPtzMouseLButtonUp);
    QRectF seenRect;
    QPoint seenOffset;
    int written = 0;
    // The signal hands over pan and tilt by reference for the receiver to fill in. That needs a
    // direct connection: the lambda must have run by the time the emit returns, or the sender
    // would go on without the speeds.
    QObject::connect(f.w, &Window::signalPtzMouseMove, f.w,
                     [&](QRectF rect, QPoint offset, int &pan, int &tilt) {
                         seenRect = rect;
                         seenOffset = offset;
                         pan = 3;
                         tilt = 5;
                         ++written;
                     },
                     Qt::DirectConnection);
    const QRect r = f.rect();
    // The press is 10 pixels left of the centre and 4 below it, so the test can tell the two
    // possible origins apart. Measured from the centre the move below gives (40, -30); measured
    // from the press it would give (50, -34).
    const QPoint start = r.center() + QPoint(-10, 4);
    QTest::mousePress(f.w, Qt::LeftButton, {}, start);
    ASSERT_EQ(down.size(), 1);
    EXPECT_EQ(down[0], QVariantList{f.v});
    // The background counts as held from the press until the release; the last line of the test
    // checks that it is let go.
    EXPECT_TRUE(f.s->IsBgClick(f.v));
    QTest::mouseMove(f.w, r.center() + QPoint(40, -30));
    ASSERT_EQ(written, 1);
    EXPECT_EQ(seenRect, QRectF(r));
    // The offset is the pointer's distance from the centre of the view, with y growing downwards
    // as usual in Qt, so -30 is above the centre.
    EXPECT_EQ(seenOffset, QPoint(40, -30));
    QTest::mouseRelease(f.w, Qt::LeftButton, {}, r.center() + QPoint(40, -30));
    EXPECT_EQ(up.size(), 1);
    EXPECT_FALSE(f.s->IsBgClick(f.v));
}

TEST(SurfaceInput, lens_buttons_act_on_press_and_report_the_release)
{
    const struct {
        int type;
        std::function<QSignalSpy *(Window *)> spy;
    } table[] = {
        {DBT_PTZ_ZOOM_IN, [](Window *w) { return new QSignalSpy(w, &Window::signalPtzZoomIn); }},
        {DBT_PTZ_ZOOM_OUT, [](Window *w) { return new QSignalSpy(w, &Window::signalPtzZoomOut); }},
        {DBT_PTZ_IRIS_CLOSE, [](Window *w) { return new QSignalSpy(w, &Window::signalPtzIrisClose); }},
        {DBT_PTZ_IRIS_OPEN, [](Window *w) { return new QSignalSpy(w, &Window::signalPtzIrisOpen); }},
        {DBT_PTZ_FOCUS_NEAR, [](Window *w) { return new QSignalSpy(w, &Window::signalPtzFocusNear); }},
        {DBT_PTZ_FOCUS_FAR, [](Window *w) { return new QSignalSpy(w, &Window::signalPtzFocusFar); }},
        {DBT_PTZ_SMART_FOCUS, [](Window *w) { return new QSignalSpy(w, &Window::signalSmartFocus); }},
        {DBT_PTZ_AUTO_FOCUS, [](Window *w) { return new QSignalSpy(w, &Window::signalAutoFocus); }},
    };
    Fixture f;
    // The lens buttons belong to PTZ mode, so it has to be on before button() looks for them.
    f.s->SetEnablePTZ(f.v, true);
    QSignalSpy up(f.w, &Window::signalPtzMouseLButtonUp);
    // One fixture serves the whole table and up keeps counting, so the expected number grows by
    // one per row: 1 after the first button, 8 after the last.
    int releases = 0;
    for (const auto &row : table) {
        std::unique_ptr<QSignalSpy> spy(row.spy(f.w));
        const QPoint at = f.button(row.type);
        // Checked before the press, because a missing button would make the point meaningless and
        // the press would land somewhere else.
        ASSERT_FALSE(f.w->buttonRect(f.v, row.type).isNull()) << row.type;
        QTest::mousePress(f.w, Qt::LeftButton, {}, at);
        // The signal is expected while the button is still down: a lens movement starts with the
        // press and ends with the release reported through up.
        ASSERT_EQ(spy->size(), 1) << row.type;
        EXPECT_EQ(spy->at(0), QVariantList{f.v});
        EXPECT_EQ(up.size(), releases) << "nothing is let go yet";
        QTest::mouseRelease(f.w, Qt::LeftButton, {}, at);
        EXPECT_EQ(up.size(), ++releases) << row.type;
    }
    // The table pressed the auto focus button once, in its last row, so one flip has to be visible
    // here.
    EXPECT_TRUE(f.s->IsEnableAutoFocus(f.v)) << "the button flipped the state before its signal";
    QSignalSpy manage(f.w, &Window::signalPtzManage);
    // Unlike the lens buttons this one is tested with a whole click, so nothing is said about
    // whether the press or the release sends the signal.
    f.click(DBT_PTZ_MANAGE);
    EXPECT_EQ(manage.size(), 1);
}

TEST(SurfaceInput, leaving_rotation_by_the_overlay_reports_the_angle)
{
    Fixture f;
    f.s->SetEnableRotation(f.v, true, -90);
    // A quarter turn anticlockwise is kept as -90 and not as 270.
    EXPECT_EQ(f.s->GetRotationAngle(f.v), -90.0f);
    QSignalSpy exit(f.w, &Window::signalExitRotation);
    f.click(DBT_ROTATION_BACK);
    ASSERT_EQ(exit.size(), 1);
    EXPECT_EQ(exit[0][0].toInt(), f.v);
    // The signal carries the view first and the angle second, so a receiver can store the angle
    // without asking the surface.
    EXPECT_EQ(exit[0][1].toFloat(), -90.0f);
    EXPECT_FALSE(f.s->IsEnableRotation(f.v));
    EXPECT_EQ(f.s->GetRotationAngle(f.v), -90.0f) << "the picture stays turned";

    // The handle turns a quarter clockwise per press.
    f.s->SetEnableRotation(f.v, true, 180);
    // From 180 a quarter clockwise is 270, which the surface reports as -90.
    f.click(DBT_ROTATION_HANDLE);
    EXPECT_EQ(f.s->GetRotationAngle(f.v), -90.0f);
    // 270 given from outside is brought to -90 in the same way, and the angle is taken even though
    // the call switches the mode off.
    f.s->SetEnableRotation(f.v, false, 270);
    EXPECT_EQ(f.s->GetRotationAngle(f.v), -90.0f);
}

TEST(SurfaceInput, the_instant_playback_overlay_drives_the_playback_of_its_view)
{
    Fixture f;
    f.s->SetEnableInstPlay(f.v, true);
    // Given in UTC, so the comparisons do not depend on the time zone of the machine that runs the
    // test.
    const QDateTime start = QDateTime(QDate(2024, 1, 31), QTime(9, 7), Qt::UTC);
    f.s->SetStartTimeBarTime(f.v, start);
    // The cursor stands five minutes after the start; the DBT_IP_MOVE_TIME row below expects
    // exactly this time in its signal.
    f.s->SetCurTimeBar(f.v, start.addSecs(300));
    // A forward speed of 9 is cut to 5. Backward speeds are given as positive numbers and read
    // back negative, so 2 becomes -2.
    f.s->SetForwardSpeed(f.v, 9);
    EXPECT_EQ(f.s->GetPlaySpeed(f.v), 5);
    f.s->SetBackwardSpeed(f.v, 2);
    EXPECT_EQ(f.s->GetPlaySpeed(f.v), -2);
    QDateTime got;
    ASSERT_TRUE(f.s->GetStartTimeBarTime(f.v, got));
    EXPECT_EQ(got, start);
    EXPECT_TRUE(f.s->IsVisibleTimeBar(f.v));

    // The order of the rows matters because they share one view. The play/pause button appears
    // twice: its first click sends false and its second true, so the state it reports flips in
    // between. DBT_EXIT sends signalCloseInstantPlayback in this mode, not the signalDisconnect of
    // the normal row.
    const struct {
        int type;
        std::function<QSignalSpy *(Window *)> spy;
        QVariantList args;
    } table[] = {
        {DBT_IP_FAST_BACKWARD, [](Window *w) { return new QSignalSpy(w, &Window::signalFastBackwardPlay); }, {5}},
        {DBT_IP_STEP_BACKWARD, [](Window *w) { return new QSignalSpy(w, &Window::signalStepBackward); }, {5}},
        {DBT_IP_PLAY_PAUSE, [](Window *w) { return new QSignalSpy(w, &Window::signalPlayPause); }, {5, false}},
        {DBT_IP_PLAY_PAUSE, [](Window *w) { return new QSignalSpy(w, &Window::signalPlayPause); }, {5, true}},
        {DBT_IP_STEP_FORWARD, [](Window *w) { return new QSignalSpy(w, &Window::signalStepForward); }, {5}},
        {DBT_IP_FAST_FORWARD, [](Window *w) { return new QSignalSpy(w, &Window::signalFastForwardPlay); }, {5}},
        {DBT_IP_MOVE_TIME, [](Window *w) { return new QSignalSpy(w, &Window::signalTimeJumpWidget); },
         {5, start.addSecs(300)}},
        {DBT_IP_SNAPSHOT, [](Window *w) { return new QSignalSpy(w, &Window::signalSnapshot); }, {}},
        {DBT_IP_EXPORT, [](Window *w) { return new QSignalSpy(w, &Window::signalExport); }, {5}},
        {DBT_EXIT, [](Window *w) { return new QSignalSpy(w, &Window::signalCloseInstantPlayback); }, {5}},
    };
    for (const auto &row : table) {
        std::unique_ptr<QSignalSpy> spy(row.spy(f.w));
        f.click(row.type);
        ASSERT_EQ(spy->size(), 1) << row.type;
        EXPECT_EQ(spy->at(0), row.args) << row.type;
    }

    // A press half way along the bar moves the cursor there; the jump is
    // reported when the button is let go.
    QSignalSpy jump(f.w, &Window::signalTimeJump);
    // The exit click at the end of the table only sent its signal: the view is still in instant
    // playback and keeps its bar.
    const QRect bar = f.w->timeBarRect(f.v);
    ASSERT_FALSE(bar.isNull());
    const QPoint half(bar.left() + bar.width() / 2, bar.center().y());
    QTest::mousePress(f.w, Qt::LeftButton, {}, half);
    EXPECT_TRUE(f.s->IsTimeBarClick(f.v));
    // A press on the bar must not count as a press on the background as well.
    EXPECT_FALSE(f.s->IsBgClick(f.v));
    QTest::mouseRelease(f.w, Qt::LeftButton, {}, half);
    EXPECT_FALSE(f.s->IsTimeBarClick(f.v));
    ASSERT_EQ(jump.size(), 1);
    // The bar spans one hour, so its middle is 1800 seconds after the start. The tolerance is the
    // time one pixel stands for plus a second of rounding: a bar 240 pixels wide would allow 3600
    // / 240 + 1 = 16 seconds.
    EXPECT_NEAR(start.secsTo(jump[0][1].toDateTime()), 1800, 3600.0 / bar.width() + 1);
    // The cursor and the reported jump have to agree to the second, whatever pixel rounding went
    // into them.
    EXPECT_EQ(f.s->GetCurTimeBar(f.v), jump[0][1].toDateTime());
}

TEST(SurfaceInput, a_fisheye_view_reports_drags_and_wheel_turns_by_region)
{
    Fixture f;
    f.s->SetFisheyeFilter(f.v, 0x100000); // quad ceiling: four pictures
    EXPECT_EQ(f.s->GetFisheyeFilter(f.v), 0x100000);
    QSignalSpy start(f.w, &Window::signalFisheyePtzStart);
    QSignalSpy move(f.w, &Window::signalFisheyePtzMouseMove);
    QSignalSpy stop(f.w, &Window::signalFisheyePtzStop);
    QSignalSpy zoom(f.w, &Window::signalFisheyePtzZoom);
    const QRect r = f.rect();
    // A quarter of the view's size right of and below the centre is the middle of the lower right
    // picture. Regions count from 0, with the upper left as 0 and this one as 3.
    const QPoint lowerRight = r.center() + QPoint(r.width() / 4, r.height() / 4);
    QTest::mousePress(f.w, Qt::LeftButton, {}, lowerRight);
    QTest::mouseMove(f.w, lowerRight + QPoint(12, -7));
    QTest::mouseRelease(f.w, Qt::LeftButton, {}, lowerRight + QPoint(12, -7));
    EXPECT_EQ(start.size(), 1);
    ASSERT_EQ(move.size(), 1);
    // The offset runs from the point of the press, unlike the PTZ drag, which measures from the
    // centre of the view.
    EXPECT_EQ(move[0], (QVariantList{f.v, 3, QPointF(12, -7)}));
    EXPECT_EQ(stop.size(), 1);

    // 120 is the angle of one wheel notch in Qt and is reported as one step. The position, 5
    // pixels inside the view's corner, is in region 0.
    QWheelEvent wheel(QPointF(r.topLeft() + QPoint(5, 5)), QPointF(f.w->mapToGlobal(r.topLeft())), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.w, &wheel);
    ASSERT_EQ(zoom.size(), 1);
    EXPECT_EQ(zoom[0], (QVariantList{f.v, 0, 1}));
}

TEST(SurfaceInput, dragging_a_view_swaps_it_here_or_hands_it_to_another_panel)
{
    Fixture f;
    QSignalSpy swap(f.w, &Window::signalExchangeChannel);
    QSignalSpy away(f.w, &Window::signalVideoDropOtherPanel);
    const QPoint from = f.rect().center();
    // View 10 is in column 2, row 2, diagonally next to view 5.
    const QPoint to = f.s.viewRect(10).center();
    QTest::mousePress(f.w, Qt::LeftButton, {}, from);
    // The drag is made in two moves: the first goes 30 pixels from the press but stays inside view
    // 5, the second reaches the target.
    QTest::mouseMove(f.w, from + QPoint(30, 30));
    QTest::mouseMove(f.w, to);
    QTest::mouseRelease(f.w, Qt::LeftButton, {}, to);
    ASSERT_EQ(swap.size(), 1);
    EXPECT_EQ(swap[0], (QVariantList{5, 10}));

    // 40 pixels beyond the right edge, so no view of this surface lies under the release.
    const QPoint outside(f.w->width() + 40, 20);
    QTest::mousePress(f.w, Qt::LeftButton, {}, from);
    QTest::mouseMove(f.w, from + QPoint(30, 0));
    QTest::mouseMove(f.w, outside);
    QTest::mouseRelease(f.w, Qt::LeftButton, {}, outside);
    ASSERT_EQ(away.size(), 1);
    // Reported in global coordinates, since another panel cannot use a point relative to this
    // window.
    EXPECT_EQ(away[0][1].toPoint(), f.w->mapToGlobal(outside));
    EXPECT_EQ(away[0][2].toInt(), 5);
    EXPECT_EQ(swap.size(), 1);

    // A plain click is no drag.
    QTest::mouseClick(f.w, Qt::LeftButton, {}, from);
    // One swap and one hand-over from the drags above; the click must add to neither.
    EXPECT_EQ(swap.size() + away.size(), 2);
}

namespace {

// The length is spelled out because the data begins with a zero byte: without it QByteArray would
// stop there and be empty. Four bytes and the five characters after them make 9.
const QByteArray kDragged("\x00\x00\x00\x01 item", 9);

// Drops data of the kit's tree format, then plain text, on view 2; the
// drag's data is gone when it returns.
void dropOnViewTwo(Fixture &f)
{
    // Lives on the stack, so a receiver that runs after this function returns cannot reach it and
    // depends on what the signal carried.
    QMimeData data;
    data.setData("QVkTreeItemModel/data", kDragged);
    data.setData("text/plain", "Entrance");
    QDropEvent drop(f.s.viewRect(2).center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the event and its data outlive the surface's
    // handling of them.
    QCoreApplication::sendEvent(f.w, &drop);
    EXPECT_TRUE(drop.isAccepted());
}

} // namespace

TEST(SurfaceInput, a_drop_hands_over_its_own_copy_of_the_data_for_the_view_under_it)
{
    Fixture f;
    std::optional<QDizezarUdaDrop> received;
    // Starts at -2 because -1 is an answer the surface gives itself, for a point outside its
    // views.
    int receivedView = -2;
    QObject receiver;
    QObject::connect(f.w, &Window::signalDropEvent, &receiver,
                     [&](const QDizezarUdaDrop &drop, QObject *, int view) {
                         received = drop;
                         receivedView = view;
                     },
                     Qt::QueuedConnection);
    dropOnViewTwo(f); // the queued receiver runs after the drag's data is gone
    // Nothing has reached the lambda yet: a queued call needs the event loop, which the wait has
    // to run.
    ASSERT_TRUE(orvtest::waitUntil([&] { return received.has_value(); }));
    EXPECT_EQ(receivedView, 2);
    EXPECT_EQ(received->position.toPoint(), f.s.viewRect(2).center());
    EXPECT_EQ(received->possibleActions, Qt::CopyAction);
    EXPECT_EQ(received->buttons, Qt::LeftButton);
    // mimeData() hands out an object that belongs to the caller, here held by the unique_ptr.
    const std::unique_ptr<QMimeData> data = received->mimeData();
    EXPECT_EQ(data->formats(), (QStringList{"QVkTreeItemModel/data", "text/plain"}));
    EXPECT_EQ(data->data("QVkTreeItemModel/data"), kDragged);
    EXPECT_EQ(data->text(), QStringLiteral("Entrance"));

    // Another panel's drag over this surface: the view under a global point.
    EXPECT_EQ(f.w->slotVideoDrag(f.w->mapToGlobal(f.s.viewRect(7).center())), 7);
    EXPECT_EQ(f.w->slotVideoDrop(f.w->mapToGlobal(f.s.viewRect(7).center())), 7);
    // Just outside the upper left corner there is no view, which is reported as -1.
    EXPECT_EQ(f.w->slotVideoDrop(f.w->mapToGlobal(QPoint(-5, -5))), -1);
}

TEST(SurfaceInput, two_queued_receivers_of_a_drop_each_read_the_whole_of_it)
{
    Fixture f;
    QList<QByteArray> read;
    QObject receiver;
    // Both connections are queued, so each call carries its own copy of the drop.
    for (int i = 0; i < 2; ++i)
        QObject::connect(f.w, &Window::signalDropEvent, &receiver,
                         [&](const QDizezarUdaDrop &drop, QObject *, int view) {
                             EXPECT_EQ(view, 2);
                             // Each receiver builds its own QMimeData, so the first one reading
                             // the data must not use it up for the second.
                             read << drop.mimeData()->data("QVkTreeItemModel/data");
                         },
                         Qt::QueuedConnection);
    dropOnViewTwo(f);
    ASSERT_TRUE(orvtest::waitUntil([&] { return read.size() == 2; }));
    EXPECT_EQ(read, (QList<QByteArray>{kDragged, kDragged}));
}

TEST(SurfaceInput, a_drop_nobody_receives_leaves_nothing_behind)
{
    Fixture f;
    dropOnViewTwo(f);
    // Gives anything the drop may have queued the chance to run before the surface is asked again.
    QCoreApplication::processEvents();
    // The drop was a value: the leak checker (detect_leaks=1) finds nothing
    // at exit, and the surface goes on answering for its views.
    EXPECT_EQ(f.w->slotVideoDrop(QPoint(-5, -5)), -1);
}

TEST(SurfaceInput, a_double_click_maximises_a_view_and_a_second_one_restores_the_grid)
{
    Fixture f;
    QSignalSpy pages(f.w, &Window::signalUpdatePage);
    QTest::mouseDClick(f.w, Qt::LeftButton, {}, f.rect().center());
    ASSERT_EQ(pages.size(), 1);
    // With one view per page, view 5 is on page 5 / 1 + 1 = 6.
    EXPECT_EQ(pages[0], (QVariantList{10000, 6, true}));
    EXPECT_EQ(f.s->GetViewLayout(), 10000);
    for (int v = 0; v < 64; ++v)
        EXPECT_EQ(f.s->IsShowChannel(v), v == 5) << v;
    // The maximised view fills the window, so the middle of the window is a point on view 5.
    QTest::mouseDClick(f.w, Qt::LeftButton, {}, QPoint(f.w->width() / 2, f.w->height() / 2));
    ASSERT_EQ(pages.size(), 2);
    // Back at 16 per page, view 5 is on page 5 / 16 + 1 = 1. View 15, the last of that page, has
    // to be visible again.
    EXPECT_EQ(pages[1], (QVariantList{10003, 1, true}));
    EXPECT_TRUE(f.s->IsShowChannel(15));
}

TEST(SurfaceInput, the_page_arrows_turn_pages_round)
{
    Fixture f;
    QSignalSpy pages(f.w, &Window::signalUpdatePage);
    const QPoint left(4, f.w->height() / 2);
    // The pointer is moved to the edge before the click, as an operator's would be.
    QTest::mouseMove(f.w, left);
    QTest::mouseClick(f.w, Qt::LeftButton, {}, left);
    ASSERT_EQ(pages.size(), 1);
    // 64 views at 16 per page make four pages, so going left from page 1 wraps to page 4.
    EXPECT_EQ(pages[0], (QVariantList{10003, 4, true}));
    EXPECT_EQ(f.s->GetCurPage(), 4);
    const QPoint right(f.w->width() - 4, f.w->height() / 2);
    QTest::mouseMove(f.w, right);
    QTest::mouseClick(f.w, Qt::LeftButton, {}, right);
    // Going right from the last page wraps to the first.
    EXPECT_EQ(f.s->GetCurPage(), 1);
}

TEST(SurfaceInput, keys_and_focus_are_passed_on_and_a_locked_surface_ignores_the_operator)
{
    Fixture f;
    QSignalSpy keys(f.w, &Window::signalKeyPress);
    QSignalSpy in(f.w, &Window::sigFocusIn);
    QSignalSpy out(f.w, &Window::sigFocusOut);
    QSignalSpy menu(f.w, &Window::signalContextMenu);
    QTest::keyClick(f.w, Qt::Key_Escape);
    EXPECT_EQ(keys.size(), 1);
    // Focus events are sent by hand, so the result does not depend on whether the window system
    // really gives the window the focus.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(f.w, &focusIn);
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(f.w, &focusOut);
    EXPECT_EQ(in.size(), 1);
    EXPECT_EQ(out.size(), 1);

    f.s->SetLock(1);
    EXPECT_EQ(f.s->GetLock(), 1);
    QTest::keyClick(f.w, Qt::Key_Escape);
    QTest::mouseClick(f.w, Qt::RightButton, {}, f.rect().center());
    QTest::mouseDClick(f.w, Qt::LeftButton, {}, f.rect().center());
    // The counts are the ones from before the lock: the key added nothing, the right click opened
    // no menu, and below, the layout is still 4 x 4, so the double click did not maximise.
    EXPECT_EQ(keys.size(), 1);
    EXPECT_EQ(menu.size(), 0);
    EXPECT_EQ(f.s->GetViewLayout(), 10003);
    f.s->SetLock(0);
    // The same click that was ignored under the lock works again, so the lock left nothing blocked
    // behind.
    QTest::mouseClick(f.w, Qt::RightButton, {}, f.rect().center());
    EXPECT_EQ(menu.size(), 1);
}
