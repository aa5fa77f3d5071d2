// The message boxes against the real skin, answered by clicks from a timer
// while exec() runs.
#include "realskin.h"

#include <widgets/colormessagebox.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/textcolorbutton.h>

#include <config/globalconfig.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Answers a modal box from within its own event loop. exec() blocks the test, so the click has to
// be queued before the call.
class MessageBoxTest : public RealSkinTest
{
protected:

    // Runs exec() with answer() called once the box is up; a box nobody
    // answers is closed after a while so the case cannot hang.
    static int execWith(QColorMessageBox &box, const std::function<void()> &answer)
    {
        // A timer of 0 ms fires only once exec() processes events. With the box as context the
        // call is dropped if the box is gone by then.
        QTimer::singleShot(0, &box, answer);
        // The closing timer has no context object and can fire long after the box was destroyed.
        // The QPointer turns null at that moment, which makes the late call harmless.
        QPointer<QColorMessageBox> guard(&box);
        QTimer::singleShot(10000, [guard] {
            if (guard)
                guard->reject();
        });
        return box.exec();
    }
};

} // namespace

// Two numbers describe each answer: the id sent by the signal, different for each label, and the
// result of exec(), which is 1 for OK and Yes and 0 for Cancel, No and Done.
TEST_F(MessageBoxTest, ExecAnswersByTheButtonClicked)
{
    struct Case
    {
        int set;
        int button;
        int id;
        int result;
        const char *label;
    } const cases[] = {
        {QColorMessageBox::OkCancel, 0, 0, 1, "OK"}, {QColorMessageBox::OkCancel, 1, 1, 0, "Cancel"},
        {QColorMessageBox::YesNo, 0, 2, 1, "Yes"},   {QColorMessageBox::YesNo, 1, 3, 0, "No"},
        {QColorMessageBox::Done, 0, 4, 0, "Done"},
    };
    QWidget parent;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QColorMessageBox box(1, QStringLiteral("Title"), QStringLiteral("Saved."), c.set, &parent,
                             realskin::skin());
        QSignalSpy clicked(&box, SIGNAL(clicked(int)));
        QAbstractButton *button = box.button(c.button);
        // Must hold before going on, since the button is read here and clicked later from the
        // timer.
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromLatin1(c.label));
        const int result = execWith(box, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(clicked.size(), 1);
        EXPECT_EQ(clicked.at(0).at(0).toInt(), c.id);
        EXPECT_FALSE(box.isVisible());
    }

    QColorMessageBox escaped(1, QString(), QStringLiteral("Saved."), QColorMessageBox::OkCancel,
                             &parent, realskin::skin());
    EXPECT_EQ(execWith(escaped, [&] { QTest::keyClick(&escaped, Qt::Key_Escape); }), 0);
    // Escape gives 0 just as Cancel does. Only the clicked id tells them apart: it stays at
    // IdNone.
    EXPECT_EQ(escaped.clickedId(), QColorMessageBox::IdNone);
}

// ask() makes its box itself and returns when it is answered, so the test gets hold of the box
// through the active modal widget.
TEST_F(MessageBoxTest, AskAnswersTheClickedIdKeepsOnTopWhenToldAndLeavesNoBox)
{
    struct Case
    {
        int set;
        int button;
        bool onTop;
        int id;
    } const cases[] = {
        {QColorMessageBox::YesNo, 0, true, QColorMessageBox::IdYes},
        {QColorMessageBox::YesNo, 1, false, QColorMessageBox::IdNo},
        {QColorMessageBox::Done, 0, false, QColorMessageBox::IdDone},
    };
    QWidget parent;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        bool sawBox = false;
        bool onTop = false;
        // Capturing locals by reference works because the timer fires while ask() is still
        // running. If no box is found, sawBox stays false and the case fails below.
        QTimer::singleShot(0, &parent, [&] {
            auto *box = qobject_cast<QColorMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            sawBox = true;
            onTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
            QTest::mouseClick(box->button(c.button), Qt::LeftButton);
        });
        // Closes a box that nobody answered so the test cannot hang. With parent as context, a
        // timer still pending when the test ends is dropped.
        QTimer::singleShot(10000, &parent, [] {
            if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                box->reject();
        });
        const int answer = QColorMessageBox::ask(QColorMessageBox::KindWarning,
                                                 QStringLiteral("Exit?"), c.set, &parent,
                                                 realskin::skin(), c.onTop);
        ASSERT_TRUE(sawBox);
        // ask() returns the id of the button, not exec()'s 0 or 1, so No and Done can be told
        // apart.
        EXPECT_EQ(answer, c.id);
        EXPECT_EQ(onTop, c.onTop);
        // The box must be deleted before ask() returns. One left as a child would live as long as
        // the parent.
        EXPECT_TRUE(parent.findChildren<QColorMessageBox *>().isEmpty());
    }
}

TEST_F(MessageBoxTest, LaysOutDoneAtTheRightAndDrawsTheSeparator)
{
    QWidget parent;
    QColorMessageBox box(4, QString(), QStringLiteral("Done."), QColorMessageBox::Done, &parent,
                         realskin::skin());
    box.show();
    // The positions and pixels below are only meaningful once the window is shown and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, 5000));
    EXPECT_TRUE(box.isWindow());
    EXPECT_EQ(box.windowType(), Qt::Dialog) << "a dialog the window manager keeps over its parent";
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);

    QAbstractButton *done = box.button(0);
    // The second button exists for this set too, but is hidden.
    EXPECT_TRUE(box.button(1)->isHidden());
    const int frame = realskin::skin()->get_skin_line_info(2)->width;
    const QPoint doneRight = done->mapTo(&box, QPoint(done->width() - 1, 0));
    EXPECT_EQ(box.width() - 1 - doneRight.x(), 20 + frame);
    EXPECT_GE(box.messageLabel()->width(), 200) << "a one-word message";

    const GUI_SKIN::LINEINFO *separator = realskin::skin()->get_skin_line_info(3);
    const QImage shot = box.grab().toImage();
    // The separator runs 50 rows above the last row. Three rows higher the plain background must
    // show, so the line is not just a coloured area.
    const int y = shot.height() - 1 - 50;
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, y).rgb(), separator->color.rgb());
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, y - 3).rgb(),
              UI::defineColor(realskin::skin(), 9).rgb());
    // The warning picture for kind 4.
    EXPECT_EQ(box.picture()->size(), realskin::pixmap(39)->size());
}

TEST_F(MessageBoxTest, LongMessagesWrapWithinTheScreenAndShowAsPlainText)
{
    QWidget parent;
    // The tags serve two ends: they lengthen the text far beyond one line, and they would vanish
    // if the label took the message for rich text.
    QString message;
    for (int i = 0; i < 80; ++i)
        message += QStringLiteral("<b>Camera %1</b> lost its connection. ").arg(i);
    QColorMessageBox box(4, QString(), message, QColorMessageBox::OkCancel, &parent,
                         realskin::skin());
    // Lays the box out without showing it, which is enough for the widths checked here.
    box.adjustSize();
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    EXPECT_LE(box.messageLabel()->minimumWidth(), screen);
    EXPECT_LE(box.sizeHint().width(), screen);
    EXPECT_EQ(box.messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(box.messageLabel()->text(), message);
}

// Kinds 1 to 5 have a check box and give its state as the result; kind 6 has none and gives the
// number 0.
TEST_F(MessageBoxTest, EventBoxGivesItsCheckBoxOrZero)
{
    QWidget parent;
    for (int kind = 1; kind <= 6; ++kind) {
        for (bool check : {false, true}) {
            SCOPED_TRACE(testing::Message() << kind << " " << check);
            QColorEventNotiMessageBox box(1, QString(), QStringLiteral("Motion on Gate"), kind,
                                          QColorMessageBox::OkCancel, &parent, realskin::skin());
            EXPECT_EQ(box.checkBox() != nullptr, kind <= 5);
            if (box.checkBox() && check)
                box.checkBox()->setChecked(true);
            QAbstractButton *ok = box.button(0);
            EXPECT_EQ(execWith(box, [ok] { QTest::mouseClick(ok, Qt::LeftButton); }), 1);
            if (kind <= 5) {
                // The type is checked as well as the value, because an unticked box and a missing
                // one would both read as false.
                EXPECT_EQ(box.resultValue().type(), QVariant::Bool);
                EXPECT_EQ(box.resultValue().toBool(), check);
            } else {
                EXPECT_EQ(box.resultValue().type(), QVariant::Int);
                EXPECT_EQ(box.resultValue().toInt(), 0);
            }
        }
    }
}

// Without a skin the constructor makes no controls. The accessors then return null, so a caller
// has to check them before use.
TEST_F(MessageBoxTest, WithoutASkinTheBoxIsEmpty)
{
    QColorMessageBox box(1, QString(), QStringLiteral("x"), 0, nullptr, nullptr);
    EXPECT_EQ(box.button(0), nullptr);
    EXPECT_EQ(box.messageLabel(), nullptr);
}
