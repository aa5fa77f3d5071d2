// The frame of the setup pop-up dialogs, the login question and the IP
// assignment dialog, over the real skin.
#include "setupfixture.h"

#include <mousedrive.h>

#include <devices/deviceinfo.h>
#include <setup/discovery/qassignipdlg.h>
#include <setup/discovery/qloginquestiondlg.h>
#include <setup/framework/setupdialogframe.h>
#include <skin/skinentry.h>
#include <widgets/colorcheckbox.h>
#include <widgets/colorlineedit.h>
#include <widgets/ivorabutton.h>
#include <widgets/textcolorbutton.h>
#include <widgets/titlebar.h>

#include <QBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class FramedTestDialog : public SetupDialogFrame
{
public:
    FramedTestDialog() : SetupDialogFrame(nullptr, Qt::WindowFlags(), QStringLiteral("Frame"))
    {
        // Without a skin the frame builds no body, so the body is touched only when framed. That
        // lets the same class serve the test without a skin.
        if (!isFramed())
            return;
        QHBoxLayout *buttons = nullptr;
        QVBoxLayout *body = bodyLayout();
        body->addStretch(1);
        body->addWidget(buttonBar(&buttons));
    }
};

// The edits keep their mask's blanks (" 10 . 0 . 0 . 1").
QString plain(QString text)
{
    return text.remove(QLatin1Char(' '));
}

QImage picture(QWidget *w)
{
    return w->grab().toImage();
}

} // namespace

TEST(SetupFrame, WithoutASkinTheDialogIsAnEmptyWindow)
{
    // This test has no fixture, so it saves and restores the shared context itself. Keep to EXPECT
    // in between: a failing ASSERT would return early and leave the context without its skin. The
    // inner block destroys the dialogs before the skin comes back.
    const SetupContext saved = *SetupContext::instance();
    SetupContext::instance()->skin = nullptr;
    {
        FramedTestDialog frame;
        EXPECT_FALSE(frame.isFramed());
        EXPECT_EQ(frame.titleBar(), nullptr);
        EXPECT_TRUE(frame.findChildren<QWidget *>().isEmpty());
        QLoginQuestionDlg login;
        EXPECT_TRUE(login.findChildren<QWidget *>().isEmpty());
        EXPECT_TRUE(login.loginId().isEmpty()) << "the initial login needs a skin";
        QAssignIpDlg assign(nullptr, Qt::WindowFlags(), nullptr, false);
        EXPECT_EQ(assign.ipEdit(), nullptr);
        assign.setMultipleDevices(true);  // nothing to hide, nothing breaks
    }
    *SetupContext::instance() = saved;
}

using SetupFrameTest = SetupSkinTest;

TEST_F(SetupFrameTest, KeepsTheDialogTypeWithoutTheSystemFrame)
{
    FramedTestDialog frame;
    ASSERT_TRUE(frame.isFramed());
    EXPECT_EQ(frame.windowType(), Qt::Dialog);
    EXPECT_TRUE(frame.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(frame.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(frame.titleBar()->title(), QStringLiteral("Frame"));
    EXPECT_EQ(frame.titleBar()->height(), realskin::skin()->get_coordinate_size(51));
    // Compared for equality and not as a bit test, so an additional mode flag on the bar fails
    // here.
    EXPECT_EQ(frame.titleBar()->mode(), UI::Titlebar::CloseOnly | UI::Titlebar::TitleLabel);
}

TEST_F(SetupFrameTest, DraggingTheTitleBarMovesByExactlyTheOffset)
{
    FramedTestDialog frame;
    frame.resize(400, 300);
    frame.move(100, 100);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const QPoint before = frame.pos();
    UI::Titlebar *bar = frame.titleBar();
    const QPoint grip = bar->mapToGlobal(QPoint(bar->width() / 3, bar->height() / 2));
    mousedrive::press(&frame, grip);
    // Both moves are measured from the first grip point, not from each other. The window must end
    // 37 pixels to the right; adding up the two offsets would give 47.
    mousedrive::move(&frame, grip + QPoint(10, 0));
    mousedrive::move(&frame, grip + QPoint(37, 21));
    mousedrive::release(&frame, grip + QPoint(37, 21));
    EXPECT_EQ(frame.pos() - before, QPoint(37, 21));

    // The title bar's close button closes the dialog, queued.
    ASSERT_TRUE(bar->closeButton());
    bar->closeButton()->click();
    // The close is queued, so the dialog is still visible right after the click and goes only when
    // the events are processed.
    EXPECT_TRUE(frame.isVisible());
    QApplication::processEvents();
    EXPECT_FALSE(frame.isVisible());
}

TEST_F(SetupFrameTest, TheSeparatorStaysFiftyPixelsAboveTheBottom)
{
    for (int height : {200, 333, 600}) {
        FramedTestDialog frame;
        frame.setFixedSize(300, height);
        frame.show();
        QApplication::processEvents();
        const QImage shot = picture(&frame);
        const QColor separator = frame.separatorPen().color();
        const QColor background = frame.backgroundColor();
        // With equal colours the pixel checks below would prove nothing.
        ASSERT_NE(separator.rgb(), background.rgb());
        // The line is measured from the bottom edge: with a bar of 50 pixels, heights 200, 333 and
        // 600 put it at rows 150, 283 and 550. The rows just above and below must show the
        // background, so the line is one pixel thick.
        const int y = height - SetupDialogFrame::kButtonBarHeight;
        EXPECT_EQ(QColor(shot.pixel(150, y)).rgb(), separator.rgb()) << height;
        EXPECT_EQ(QColor(shot.pixel(150, y - 1)).rgb(), background.rgb()) << height;
        EXPECT_EQ(QColor(shot.pixel(150, y + 1)).rgb(), background.rgb()) << height;
        // The border's right and bottom edges are pulled in by one pixel.
        EXPECT_EQ(QColor(shot.pixel(299, height / 2)).rgb(), frame.borderPen().color().rgb()) << height;
    }
}

TEST_F(SetupFrameTest, LoginQuestion)
{
    struct Case {
        const char *name;
        QString id, password;
        bool ok;  // OK clicked; otherwise Cancel
        bool open;
        QString wantId, wantPassword, message;
    };
    const QString dflt = DEVICE_INFO::DefaultPassword();
    // Only an empty ID holds the dialog open with a message. An empty password is accepted as it
    // stands. Cancel throws away what was typed, so both values are back at the defaults, "admin"
    // and the default password.
    const Case cases[] = {
        {"empty id", "", "secret", true, true, "", "secret", "Please enter your Login ID"},
        {"empty password", "operator", "", true, false, "operator", "", ""},
        {"both", "operator", "pw1", true, false, "operator", "pw1", ""},
        {"cancel", "typed", "typed", false, false, "admin", dflt, ""},
    };
    for (const Case &c : cases) {
        QLoginQuestionDlg dialog;
        ASSERT_TRUE(dialog.okButton());
        EXPECT_EQ(dialog.titleBar()->title(), QStringLiteral("Onvif Discovery"));
        EXPECT_EQ(dialog.loginId(), QStringLiteral("admin"));
        EXPECT_EQ(dialog.password(), dflt);
        EXPECT_EQ(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
        dialog.show();
        dialog.loginEdit()->setText(c.id);
        dialog.passwordEdit()->setText(c.password);
        (c.ok ? dialog.okButton() : dialog.cancelButton())->click();
        EXPECT_EQ(dialog.isVisible(), c.open) << c.name;
        EXPECT_EQ(dialog.messageLabel()->text(), c.message) << c.name;
        // The results are read only once the dialog has closed. The row that stays open is judged
        // by its visibility and message.
        if (!c.open) {
            EXPECT_EQ(dialog.loginId(), c.wantId) << c.name;
            EXPECT_EQ(dialog.password(), c.wantPassword) << c.name;
        }
    }
}

TEST_F(SetupFrameTest, LoginQuestionMessageIsRed)
{
    QLoginQuestionDlg dialog;
    dialog.show();
    dialog.okButton()->click();
    // Read from the palette's text role, so the check does not depend on the label having a text.
    EXPECT_EQ(dialog.messageLabel()->palette().color(QPalette::WindowText), QColor(245, 73, 73));
}

TEST_F(SetupFrameTest, AssignIpForOneDeviceProposesItsSettings)
{
    DEVICE_INFO_T record = MakeEmptyDeviceInfoT();
    SetDeviceInfoText(record.deviceName, "Lobby camera");
    SetDeviceInfoText(record.modelName, "IPC-A100");
    SetDeviceInfoText(record.macAddress, "00:1A:2B:00:00:01");
    SetDeviceInfoText(record.ipAddress, "192.168.3.7");
    SetDeviceInfoText(record.subnetMask, "255.255.0.0");
    SetDeviceInfoText(record.gateway, "192.168.3.1");
    // The dialog gets a pointer to the record, which is declared first and so outlives it.
    QAssignIpDlg dialog(nullptr, Qt::WindowFlags(), &record, false);
    dialog.setMultipleDevices(false);
    dialog.show();
    EXPECT_EQ(dialog.titleBar()->title(), QStringLiteral("Assign IP Address"));
    EXPECT_EQ(dialog.size(), QSize(378, 460));
    // isVisible() is false for a child as long as its window is hidden, so the sections can be
    // told apart only after show().
    EXPECT_TRUE(dialog.deviceSection()->isVisible());
    EXPECT_FALSE(dialog.noteSection()->isVisible());
    EXPECT_EQ(dialog.valueLabel(0)->text(), "IPC-A100");
    EXPECT_EQ(dialog.valueLabel(1)->text(), "Lobby camera");
    EXPECT_EQ(dialog.valueLabel(2)->text(), "192.168.3.7");
    EXPECT_EQ(dialog.valueLabel(3)->text(), "00:1A:2B:00:00:01");
    EXPECT_EQ(plain(dialog.ipEdit()->text()), "192.168.3.7");
    EXPECT_EQ(plain(dialog.subnetEdit()->text()), "255.255.0.0");
    EXPECT_EQ(plain(dialog.gatewayEdit()->text()), "192.168.3.1");

    dialog.okButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(plain(dialog.getIpAddress()), "192.168.3.7");
    EXPECT_EQ(plain(dialog.getSubnetMask()), "255.255.0.0");
    EXPECT_EQ(plain(dialog.getGateway()), "192.168.3.1");
    EXPECT_FALSE(dialog.useDhcp());
}

TEST_F(SetupFrameTest, AssignIpForSeveralDevicesShowsTheNote)
{
    QAssignIpDlg dialog(nullptr, Qt::WindowFlags(), nullptr, false);
    dialog.setMultipleDevices(true);
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(378, 375));
    EXPECT_FALSE(dialog.deviceSection()->isVisible());
    EXPECT_TRUE(dialog.noteSection()->isVisible());
    EXPECT_TRUE(dialog.valueLabel(0)->text().isEmpty());
    // The note's lines all fit its label, the last one ("entered.") too.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QLabel *note = dialog.noteSection()->findChild<QLabel *>();
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text().endsWith(QStringLiteral("entered.")));
    // Measures the text wrapped at the label's real width; the 1000 only leaves enough room
    // downwards. The width is final only after the layout has run, which is why the test waits for
    // the window to be exposed first.
    const int needed =
        note->fontMetrics().boundingRect(QRect(0, 0, note->width(), 1000), Qt::TextWordWrap, note->text()).height();
    EXPECT_GE(note->height(), needed) << "width " << note->width();
}

TEST_F(SetupFrameTest, AssignIpDhcpAndCancel)
{
    QAssignIpDlg dialog(nullptr, Qt::WindowFlags(), nullptr, false);
    dialog.show();
    dialog.ipEdit()->setText("10.1.1.9");
    dialog.dhcpCheckBox()->setChecked(true);
    EXPECT_FALSE(dialog.ipEdit()->isEnabled());
    EXPECT_FALSE(dialog.subnetEdit()->isEnabled());
    EXPECT_FALSE(dialog.gatewayEdit()->isEnabled());
    dialog.okButton()->click();
    EXPECT_TRUE(dialog.useDhcp());
    // A checked DHCP box disables the edits but does not empty them, so OK still takes over the
    // address.
    EXPECT_EQ(plain(dialog.getIpAddress()), "10.1.1.9") << "whatever the edits hold";
    // The box is unchecked after OK and then the dialog is cancelled. That useDhcp() is still true
    // at the end shows that it returns the choice taken at OK and not the present state of the
    // box.
    dialog.dhcpCheckBox()->setChecked(false);
    EXPECT_TRUE(dialog.ipEdit()->isEnabled());

    dialog.show();
    dialog.cancelButton()->click();
    // Cancel also drops the address that the earlier OK had stored, so callers find empty texts
    // instead of 10.1.1.9.
    EXPECT_TRUE(dialog.getIpAddress().isEmpty());
    EXPECT_TRUE(dialog.getSubnetMask().isEmpty());
    EXPECT_TRUE(dialog.getGateway().isEmpty());
    EXPECT_TRUE(dialog.useDhcp()) << "Cancel leaves the DHCP choice";
}
