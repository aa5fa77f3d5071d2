// The small dialogs the panels open: the standard frame's title and
// dismissal, the search login's result and texts, the volume popup's value
// and handle.
#include "dialogrun.h"
#include <config/globalconfig.h>
#include <dialogs/aduplogindlg.h>
#include <dialogs/basedialog.h>
#include <dialogs/micspeakerdialog.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoralineedit.h>
#include <widgets/skinloader.h>
#include <widgets/skinlook.h>

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {
class SmallDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QGlobalConfig::instance()->initialize();
        GUI_SKIN::CSkinEntry *skin = loadSkin(0, 0);
        ASSERT_TRUE(skin);
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
    }
};

using dialogrun::whenRunning;

void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &pos,
               Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
} // namespace

namespace {
class FrameDialog : public UI::QStandardDialog
{
public:
    FrameDialog(const QString &title, Dismissal dismissal) : QStandardDialog(nullptr, title, dismissal)
    {
        assemble();
    }
};
} // namespace

TEST_F(SmallDialogs, StandardFrameShowsItsTitleAndEndsAsItsDismissalSays)
{
    using Dismissal = UI::QStandardDialog::Dismissal;
    enum Button { Close, Cancel, Ok };
    const struct {
        Dismissal dismissal;
        Button button;
        int result;
        // Pressed while the dialog is not shown: only a rejecting one tells it.
        int hiddenRejects;
    } cases[] = {
        {Dismissal::Close, Close, 0, 0},  {Dismissal::Close, Cancel, 0, 0},
        {Dismissal::Reject, Close, 0, 1}, {Dismissal::Reject, Cancel, 0, 1},
        {Dismissal::Reject, Ok, 1, 0},
    };
    for (const auto &c : cases) {
        const auto press = [&c](FrameDialog &dialog) {
            switch (c.button) {
            case Close: dialog.closeButton()->click(); break;
            case Cancel: dialog.cancelButton()->click(); break;
            case Ok: dialog.okButton()->click(); break;
            }
        };
        FrameDialog dialog(QStringLiteral("Frame"), c.dismissal);
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_EQ(dialog.titleText(), QStringLiteral("Frame"));
        whenRunning(dialog, [&] { press(dialog); });
        EXPECT_EQ(dialog.exec(), c.result) << int(c.dismissal) << " " << int(c.button);

        FrameDialog hidden(QStringLiteral("Frame"), c.dismissal);
        hidden.setAttribute(Qt::WA_DeleteOnClose, false);
        QSignalSpy rejected(&hidden, &QDialog::rejected);
        press(hidden);
        EXPECT_EQ(rejected.count(), c.hiddenRejects) << int(c.dismissal) << " " << int(c.button);
    }
}

TEST_F(SmallDialogs, SearchLoginReturnsExactlyTheTypedPairOnlyWhenConfirmed)
{
    enum How { ReturnInPassword, OkButton, CloseButton, CancelButton };
    const struct {
        const char *id;
        const char *password;
        How how;
        int result;
    } cases[] = {
        {" Op 1", "Se cret ", ReturnInPassword, 1}, {"op", "pw", OkButton, 1},
        {"op", "pw", CloseButton, 0},               {"op", "pw", CancelButton, 0},
    };
    for (const auto &c : cases) {
        UI::ADUPLogInDlg dialog(nullptr, QString(), QString());
        whenRunning(dialog, [&] {
            QTest::keyClicks(dialog.loginIdEdit(), QString::fromUtf8(c.id));
            QTest::keyClicks(dialog.passwordEdit(), QString::fromUtf8(c.password));
            switch (c.how) {
            case ReturnInPassword: QTest::keyClick(dialog.passwordEdit(), Qt::Key_Return); break;
            case OkButton: dialog.okButton()->click(); break;
            case CloseButton: dialog.closeButton()->click(); break;
            case CancelButton: dialog.cancelButton()->click(); break;
            }
        });
        EXPECT_EQ(dialog.exec(), c.result) << c.id << " " << int(c.how);
        if (c.result == 1) {
            EXPECT_EQ(dialog.getLoginID(), QString::fromUtf8(c.id));
            EXPECT_EQ(dialog.getLoginPassword(), QString::fromUtf8(c.password));
        }
    }
}

TEST_F(SmallDialogs, SearchLoginWithAnEmptyFieldStaysOpenWithItsNotice)
{
    UI::ADUPLogInDlg dialog(nullptr, QStringLiteral("op"), QString());
    QString notice;
    bool stayedOpen = false;
    whenRunning(dialog, [&] {
        dialog.okButton()->click();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        stayedOpen = dialog.isVisible();
        notice = dialog.noticeText();
        dialog.cancelButton()->click();
    });
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(notice, QStringLiteral("Please Insert another user ID or Password."));
}

TEST_F(SmallDialogs, VolumeHandleAndValueAlongTheTrack)
{
    // Opened with 2 the handle sits at 144 and the first drag there reads 3.
    UI::QMicSpeakerDialog popup(nullptr, 1, 1, 100, 2, false);
    EXPECT_EQ(popup.size(), QSize(40, 200));
    EXPECT_EQ(popup.handleTop(), 144);
    QSignalSpy speaker(&popup, &UI::QMicSpeakerDialog::signalChangeSpeakerValue);
    QSignalSpy mic(&popup, &UI::QMicSpeakerDialog::signalChangeMicValue);
    const QPoint grab(18, 144 + 10);
    sendMouse(&popup, QEvent::MouseButtonPress, grab);
    EXPECT_EQ(popup.handleState(), UI::QMicSpeakerDialog::HandlePressed);
    sendMouse(&popup, QEvent::MouseMove, grab, Qt::LeftButton);
    ASSERT_EQ(speaker.count(), 1);
    EXPECT_EQ(speaker.at(0).at(0).toInt(), 3);

    // Handle top against the value, the ends held beyond the track; every
    // value of 1 to 100 is reachable.
    const struct {
        int pointerY;
        int handleTop;
        int value;
    } moves[] = {{26 + 10, 26, 100}, {146 + 10, 146, 1}, {-500, 26, 100},
                 {900, 146, 1},      {86 + 10, 86, 51}};
    for (const auto &m : moves) {
        sendMouse(&popup, QEvent::MouseMove, QPoint(18, m.pointerY), Qt::LeftButton);
        EXPECT_EQ(popup.handleTop(), m.handleTop) << m.pointerY;
        EXPECT_EQ(speaker.last().at(0).toInt(), m.value) << m.pointerY;
    }
    QSet<int> reached;
    for (int top = 26; top <= 146; ++top) {
        sendMouse(&popup, QEvent::MouseMove, QPoint(18, top + 10), Qt::LeftButton);
        reached.insert(speaker.last().at(0).toInt());
    }
    EXPECT_EQ(reached.size(), 100);
    EXPECT_EQ(mic.count(), 0);
    sendMouse(&popup, QEvent::MouseButtonRelease, QPoint(18, 146 + 10), Qt::NoButton);
    EXPECT_EQ(popup.handleState(), UI::QMicSpeakerDialog::HandlePressed);
    sendMouse(&popup, QEvent::MouseMove, QPoint(30, 5), Qt::NoButton);
    EXPECT_EQ(popup.handleState(), UI::QMicSpeakerDialog::HandleNormal);
}

TEST_F(SmallDialogs, VolumePressOffTheRoundHandleDoesNotDragAndMuteOnlyReports)
{
    UI::QMicSpeakerDialog popup(nullptr, 0, 1, 100, 100, false);
    QSignalSpy values(&popup, &UI::QMicSpeakerDialog::signalChangeMicValue);
    QSignalSpy mutes(&popup, &UI::QMicSpeakerDialog::signalMicClickedMute);
    QSignalSpy speakerMutes(&popup, &UI::QMicSpeakerDialog::signalSpeakerClickedMute);
    // The corner of the handle's square, outside its circle.
    sendMouse(&popup, QEvent::MouseButtonPress, QPoint(9, 27));
    sendMouse(&popup, QEvent::MouseMove, QPoint(9, 120), Qt::LeftButton);
    EXPECT_EQ(values.count(), 0);
    EXPECT_EQ(popup.handleTop(), 26);
    sendMouse(&popup, QEvent::MouseButtonRelease, QPoint(9, 120), Qt::NoButton);

    popup.muteButton()->click();
    popup.muteButton()->click();
    EXPECT_EQ(mutes.count(), 2);
    EXPECT_EQ(speakerMutes.count(), 0);
    EXPECT_FALSE(popup.isMuted());
    EXPECT_EQ(popup.muteButton()->size(), QSize(28, 28));
}
