// The kit's text fields: which signals each key gives, the state looks and
// border lines of the skinned and colour fields, the IPv4 field's address
// rules, the search field's text colours and where mouse and focus events
// go.
#include "probes.h"

#include <widgets/clickablelabel.h>
#include <widgets/colorlineedit.h>
#include <widgets/ivoralineedit.h>
#include <widgets/psbutton.h>
#include <widgets/searchlineedit.h>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace probes;

namespace {

// What text() returns after the keys 192168001010: typed leading zeros stay, and the mask's spaces
// stand around the dots.
const QString kAddress = QStringLiteral(" 192 . 168 . 001 . 010");

// One field class: how to make it and the signatures of its signals.
struct Field
{
    // Also the key by which field() finds the entry, so the names in the key cases must match it
    // exactly.
    const char *name;
    // The new field belongs to parent, which deletes it.
    std::function<QLineEdit *(QWidget *parent)> make;
    // Maps a short label shared by all the fields to the class's own signal. Being a std::map it
    // iterates by label: doubleClicked, esc, shiftReturn.
    std::map<std::string, const char *> own;
};

const std::vector<Field> &fields()
{
    // The signals are given as SIGNAL strings because the classes name them differently, as in
    // sigEscPressed and escPressed; one Recorder can then serve all four. The list is built on the
    // first call and lives to the end of the run, so references into it stay valid.
    static const std::vector<Field> all = {
        {"QIvoraLineEdit", [](QWidget *p) { return new QIvoraLineEdit(p, QIvoraLineEdit::eLEA_Normal); },
         {{"esc", SIGNAL(sigEscPressed())}, {"shiftReturn", SIGNAL(sigShiftReturnPressed())},
          {"doubleClicked", SIGNAL(sigDoubleClicked())}}},
        {"SearchLineEdit", [](QWidget *p) { return new UI::SearchLineEdit(p); },
         {{"esc", SIGNAL(escPressed())}, {"shiftReturn", SIGNAL(shiftReturnPressed())},
          {"doubleClicked", SIGNAL(doubleClicked())}}},
        {"QColorLineEdit", [](QWidget *p) { return new QColorLineEdit(p); },
         {{"esc", SIGNAL(escPressed())}, {"shiftReturn", SIGNAL(shiftReturnPressed())},
          {"doubleClicked", SIGNAL(doubleClicked())}}},
        {"QColorIpEdit", [](QWidget *p) { return new QColorIpEdit(p); },
         {{"esc", SIGNAL(escPressed())}, {"shiftReturn", SIGNAL(shiftReturnPressed())},
          {"doubleClicked", SIGNAL(doubleClicked())}}},
    };
    return all;
}

const Field &field(const std::string &name)
{
    for (const Field &f : fields())
        if (name == f.name)
            return f;
    // A misspelt name in a case ends that test with an exception instead of testing another field.
    throw std::runtime_error(name);
}

// Records every signal of a field by its short name, in order.
class Recorder
{
public:
    // The order of the watch calls is the order in take()'s result: the two QLineEdit signals
    // first, then the field's own by label.
    Recorder(QLineEdit *edit, const Field &f)
    {
        watch(edit, "returnPressed", SIGNAL(returnPressed()));
        watch(edit, "editingFinished", SIGNAL(editingFinished()));
        for (const auto &s : f.own)
            watch(edit, s.first, s.second);
    }
    // Returns the labels separated by spaces, one for each emission, and empties the spies for the
    // next call. The labels are grouped by signal and not by time: an esc followed by two
    // returnPressed gives "returnPressed returnPressed esc". No signal gives an empty string.
    std::string take()
    {
        std::string out;
        for (auto &spy : m_spies)
            for (int i = 0; i < spy.second->count(); ++i)
                out += (out.empty() ? "" : " ") + spy.first;
        for (auto &spy : m_spies)
            spy.second->clear();
        return out;
    }

private:
    void watch(QLineEdit *edit, const std::string &label, const char *signature)
    {
        // A QSignalSpy can be neither copied nor moved, while the vector moves its elements as it
        // grows, hence the pointer.
        m_spies.emplace_back(label, std::make_unique<QSignalSpy>(edit, signature));
    }
    std::vector<std::pair<std::string, std::unique_ptr<QSignalSpy>>> m_spies;
};

// One key press on one field, with or without Shift, and the exact text that Recorder::take() must
// return for it.
struct KeyCase
{
    const char *field;
    Qt::Key key;
    bool shift;
    // What the key gives, in the order returnPressed, editingFinished, then
    // the field's own signals by name.
    const char *expected;
};

class LineEditKeys : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(LineEditKeys, GiveExactlyTheSignalsOfTheirField)
{
    const KeyCase c = GetParam();
    const Field &f = field(c.field);
    QWidget host;
    // Made before host is shown, so it appears together with host; a child added later would need
    // its own show().
    QLineEdit *edit = f.make(&host);
    host.show();
    // A complete address, so the IP field's own acceptable-input rule lets
    // the keypad's Enter through.
    if (std::string(c.field) == "QColorIpEdit") {
        // Typing starts at the first octet. The mask steps over the dots, so twelve digits fill
        // the four octets.
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, QStringLiteral("192168001010"));
        ASSERT_EQ(edit->text(), kAddress);
    } else {
        edit->setText(QStringLiteral("text"));
    }
    // Created only after the text is in place, so that nothing the preparation emits is counted.
    Recorder recorder(edit, f);
    Qt::KeyboardModifiers modifiers = c.shift ? Qt::ShiftModifier : Qt::NoModifier;
    // The keypad's Enter carries this modifier on a real keyboard as well; it is added to Shift
    // and does not replace it.
    if (c.key == Qt::Key_Enter)
        modifiers |= Qt::KeypadModifier;
    QTest::keyClick(edit, c.key, modifiers);
    // The whole string is compared, so an extra signal or a repeated one fails as surely as a
    // missing one.
    EXPECT_EQ(recorder.take(), c.expected);
}

// Short names for the table below: Ret is the main Return key and Ent the keypad's Enter, which
// some fields treat differently.
constexpr Qt::Key Esc = Qt::Key_Escape;
constexpr Qt::Key Ret = Qt::Key_Return;
constexpr Qt::Key Ent = Qt::Key_Enter;

// Escape ignores Shift, and Return gives returnPressed or shiftReturn in all four fields. They
// part at the keypad's Enter: QIvoraLineEdit and QColorLineEdit treat it like Return, while
// SearchLineEdit and QColorIpEdit give returnPressed and editingFinished with or without Shift,
// the pair QLineEdit itself emits for acceptable input.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineEditKeys,
    ::testing::Values(
        KeyCase{"QIvoraLineEdit", Esc, false, "esc"}, KeyCase{"QIvoraLineEdit", Esc, true, "esc"},
        KeyCase{"QIvoraLineEdit", Ret, false, "returnPressed"},
        KeyCase{"QIvoraLineEdit", Ret, true, "shiftReturn"},
        KeyCase{"QIvoraLineEdit", Ent, false, "returnPressed"},
        KeyCase{"QIvoraLineEdit", Ent, true, "shiftReturn"},
        KeyCase{"SearchLineEdit", Esc, false, "esc"}, KeyCase{"SearchLineEdit", Esc, true, "esc"},
        KeyCase{"SearchLineEdit", Ret, false, "returnPressed"},
        KeyCase{"SearchLineEdit", Ret, true, "shiftReturn"},
        KeyCase{"SearchLineEdit", Ent, false, "returnPressed editingFinished"},
        KeyCase{"SearchLineEdit", Ent, true, "returnPressed editingFinished"},
        KeyCase{"QColorLineEdit", Esc, false, "esc"}, KeyCase{"QColorLineEdit", Esc, true, "esc"},
        KeyCase{"QColorLineEdit", Ret, false, "returnPressed"},
        KeyCase{"QColorLineEdit", Ret, true, "shiftReturn"},
        KeyCase{"QColorLineEdit", Ent, false, "returnPressed"},
        KeyCase{"QColorLineEdit", Ent, true, "shiftReturn"},
        KeyCase{"QColorIpEdit", Esc, false, "esc"}, KeyCase{"QColorIpEdit", Esc, true, "esc"},
        KeyCase{"QColorIpEdit", Ret, false, "returnPressed"},
        KeyCase{"QColorIpEdit", Ret, true, "shiftReturn"},
        KeyCase{"QColorIpEdit", Ent, false, "returnPressed editingFinished"},
        KeyCase{"QColorIpEdit", Ent, true, "returnPressed editingFinished"}),
    [](const auto &info) {
        const KeyCase &c = info.param;
        // Any key other than Esc and Ret is named KeypadEnter, so a case with a fourth key needs a
        // branch here to keep the test names unique, as in QColorIpEdit_ShiftKeypadEnter.
        const char *key = c.key == Esc ? "Esc" : c.key == Ret ? "Return" : "KeypadEnter";
        return std::string(c.field) + "_" + (c.shift ? "Shift" : "") + key;
    });

// A parent that counts the presses reaching it and, like a plain widget,
// leaves them unaccepted.
class IgnoringParent : public QWidget
{
public:
    int presses = 0;
    int focusIns = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        // QWidget's handler ignores the press, which is what leaves it unaccepted.
        QWidget::mousePressEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        ++focusIns;
        QWidget::focusInEvent(event);
    }
};

// Exactly one press matters: Qt itself passes an unaccepted press on to the parent, so a field
// that also forwarded it by hand would make the count 2. Qt does not pass on focus events, so that
// count can only come from the field.
TEST(LineEditForwarding, EveryFieldHandsItsPressAndFocusToTheParentOnce)
{
    for (const Field &f : fields()) {
        SCOPED_TRACE(f.name);
        // A new parent for each field starts both counters at zero and deletes the field at the
        // end of the round.
        IgnoringParent parent;
        QLineEdit *edit = f.make(&parent);
        edit->resize(100, 28);
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        EXPECT_EQ(parent.presses, 1);
        send(edit, QEvent::FocusIn);
        EXPECT_EQ(parent.focusIns, 1);
    }
}

TEST(LineEditForwarding, WithForwardingOffTheParentSeesNoClick)
{
    IgnoringParent parent;
    auto *edit = new QIvoraLineEdit(&parent, QIvoraLineEdit::eLEA_Normal);
    edit->resize(100, 28);
    QSignalSpy doubleClicks(edit, &QIvoraLineEdit::sigDoubleClicked);
    QTest::mouseDClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(doubleClicks.count(), 1);
    // One simulated double click contains more than one mouse event, so the number of presses is
    // not fixed here. It is kept as the mark that must not move once forwarding is off.
    const int withForwarding = parent.presses;
    EXPECT_GE(withForwarding, 1);
    edit->setForwardEvents(false);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    send(edit, QEvent::FocusIn);
    EXPECT_EQ(parent.presses, withForwarding);
    // The only focus event of this test is sent after the switch, so the count is still at its
    // start.
    EXPECT_EQ(parent.focusIns, 0);
}

// A 100 x 28 skinned field whose colours name their state.
class IvoraLineEditLook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without eLEA_DrawBGColor the field would paint none of the fills that these tests read.
        edit = new QIvoraLineEdit(&host, QIvoraLineEdit::eLEA_Normal | QIvoraLineEdit::eLEA_DrawBGColor);
        edit->setGeometry(0, 0, 100, 28);
        // Setter order normal, hovered, empty, focused, disabled; the probe
        // colours by kit state code stand for them.
        edit->setBackgroundColors(colour(Fill, Normal), colour(Fill, Hover), colour(Fill, Pressed),
                                  colour(Fill, Selected), colour(Fill, Disabled));
        edit->setBorderColors(colour(Frame, Normal), colour(Frame, Hover), colour(Frame, Pressed),
                              colour(Frame, Selected), colour(Frame, Disabled));
    }
    // Paints the field anew at each call and reads a pixel at half height, well to the right of a
    // short text such as "x".
    std::string fill() { return probe(shot(edit), 60, 14); }

    QWidget host;
    // Owned by host, which deletes it; each test gets a new one from SetUp.
    QIvoraLineEdit *edit = nullptr;
};

// The probe's kit state that each field state's colours were given as.
const std::map<int, int> kFieldColour = {{QIvoraLineEdit::Normal, Normal},
                                         {QIvoraLineEdit::Hovered, Hover},
                                         {QIvoraLineEdit::Empty, Pressed},
                                         {QIvoraLineEdit::Focused, Selected},
                                         {QIvoraLineEdit::Disabled, Disabled}};

// Walks through the states in an order that shows which one wins: focus over hover, hover over
// empty, and empty over normal. The steps build on each other, so moving one changes what the
// later ones see.
TEST_F(IvoraLineEditLook, EmptyShowsUntilFocusWhichWinsEvenWhileEmpty)
{
    EXPECT_EQ(fill(), name(Fill, kFieldColour.at(QIvoraLineEdit::Empty)));
    edit->setText(QStringLiteral("x"));
    EXPECT_EQ(fill(), name(Fill, kFieldColour.at(QIvoraLineEdit::Normal)));
    edit->clear();
    // The field is empty again and now also hovered, and hover wins.
    send(edit, QEvent::Enter);
    EXPECT_EQ(fill(), name(Fill, kFieldColour.at(QIvoraLineEdit::Hovered)));
    send(edit, QEvent::FocusIn);
    EXPECT_EQ(fill(), name(Fill, kFieldColour.at(QIvoraLineEdit::Focused))) << "focused, empty and hovered";
    send(edit, QEvent::Leave);
    EXPECT_EQ(fill(), name(Fill, kFieldColour.at(QIvoraLineEdit::Focused)));
    // The mouse has already left, so only the emptiness remains to decide the look.
    send(edit, QEvent::FocusOut);
    EXPECT_EQ(fill(), name(Fill, kFieldColour.at(QIvoraLineEdit::Empty)));
    edit->setEnabled(false);
    EXPECT_EQ(fill(), name(Fill, kFieldColour.at(QIvoraLineEdit::Disabled)));
}

TEST_F(IvoraLineEditLook, WithoutTheColourSwitchTheFieldIsTransparentAndAPictureShows)
{
    // At 8 x 8 the picture reaches the probe at (60, 14) only if the field spreads it over its
    // area. One plain colour makes it irrelevant how that is done.
    QPixmap picture = solid(QSize(8, 8), colour(Picture, Normal));
    // The same picture for every state, so the result does not depend on which state the field is
    // in.
    edit->setBackgroundPixmaps(&picture, &picture, &picture, &picture, &picture);
    EXPECT_EQ(fill(), name(Fill, kFieldColour.at(QIvoraLineEdit::Empty))) << "the colour covers the picture";
    // The new attributes replace the old ones, so this also switches the background colour off.
    edit->setAttributes(QIvoraLineEdit::eLEA_DrawBGImage);
    EXPECT_EQ(fill(), name(Picture, Normal));
    edit->setAttributes(QIvoraLineEdit::eLEA_Normal);
    EXPECT_EQ(fill(), "none");
}

// Where the border of a 100 x 28 field with a one-pixel border lies, for
// every field that draws one: after the base's painting, on x = 98 and
// y = 26 at the right and bottom.
struct BorderCase
{
    const char *name;
    // Makes the field opaque (fill/normal) with a frame/normal border.
    std::function<QLineEdit *(QWidget *host)> make;
};

class LineEditBorder : public ::testing::TestWithParam<BorderCase>
{
};

// A one-pixel rectangle drawn from (0, 0) with width 98 and height 26 covers x = 0 to 98 and y = 0
// to 26. That leaves x = 99 and y = 27 showing the background.
TEST_P(LineEditBorder, RunsOnePixelInsideTheRightAndBottomEdgesOverTheBase)
{
    QWidget host;
    QLineEdit *edit = GetParam().make(&host);
    edit->setGeometry(0, 0, 100, 28);
    // Far wider than the field, so text that was painted after the border would run over the right
    // line.
    edit->setText(QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"));
    const QImage image = shot(edit);
    const std::string frame = name(Frame, Normal);
    const std::string fill = name(Fill, Normal);
    EXPECT_EQ(probe(image, 0, 20), frame);
    EXPECT_EQ(probe(image, 50, 0), frame);
    EXPECT_EQ(probe(image, 98, 20), frame) << "right line";
    EXPECT_EQ(probe(image, 50, 26), frame) << "bottom line";
    EXPECT_EQ(probe(image, 99, 20), fill);
    EXPECT_EQ(probe(image, 50, 27), fill);
    // Only the kind of colour is compared, not its state: the pixel beside the line must be
    // background, neither border nor text.
    EXPECT_EQ(probe(image, 97, 20).substr(0, 5), "fill/") << "nothing wider than a pixel";
}

INSTANTIATE_TEST_SUITE_P(
    Fields, LineEditBorder,
    ::testing::Values(
        BorderCase{"QIvoraLineEdit",
                   [](QWidget *host) -> QLineEdit * {
                       auto *e = new QIvoraLineEdit(host, QIvoraLineEdit::eLEA_DrawBGColor
                                                              | QIvoraLineEdit::eLEA_DrawBorder);
                       // Every state gets the same colour, so the expected pixels hold whether the
                       // field counts as empty, focused or normal.
                       e->setBackgroundColors(colour(Fill, Normal), colour(Fill, Normal), colour(Fill, Normal),
                                              colour(Fill, Normal), colour(Fill, Normal));
                       e->setBorderColors(colour(Frame, Normal), colour(Frame, Normal), colour(Frame, Normal),
                                          colour(Frame, Normal), colour(Frame, Normal));
                       // Text in a colour of its own cannot pass for the border or the background.
                       e->setTextColor(colour(Text, Normal));
                       return e;
                   }},
        BorderCase{"QColorLineEdit",
                   [](QWidget *host) -> QLineEdit * {
                       auto *e = new QColorLineEdit(host);
                       e->setBackgroundColor(colour(Fill, Normal));
                       e->setBorderColor(colour(Frame, Normal));
                       e->setTextColor(colour(Text, Normal));
                       e->setBorder(true, 1);
                       // Removes the room around the text so that it comes as close to the border
                       // as it can.
                       e->setTextMargins(0, 0, 0, 0);
                       return e;
                   }},
        BorderCase{"QColorIpEdit",
                   [](QWidget *host) -> QLineEdit * {
                       auto *e = new QColorIpEdit(host);
                       e->setBackgroundColor(colour(Fill, Normal));
                       // This class takes four border colours where QIvoraLineEdit takes five.
                       e->setBorderColors(colour(Frame, Normal), colour(Frame, Normal), colour(Frame, Normal),
                                          colour(Frame, Normal));
                       e->setTextColor(colour(Text, Normal));
                       e->setBorder(true, 1);
                       return e;
                   }}),
    [](const auto &info) { return std::string(info.param.name); });

// One field goes through typing, confirming, clearing and setText in turn, and the signal counts
// add up over the whole test.
TEST(QColorIpEdit, TakesATypedAddressInTheMaskFormAndStillRefusesBadOctets)
{
    QWidget host;
    auto *edit = new QColorIpEdit(&host);
    host.show();
    QSignalSpy returns(edit, &QLineEdit::returnPressed);
    QSignalSpy finished(edit, &QLineEdit::editingFinished);

    // Nine digits fill three octets and leave the fourth blank.
    QTest::keyClicks(edit, QStringLiteral("192168001"));
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(returns.count(), 0) << "an incomplete address is not acceptable";
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(returns.count(), 1) << "Return does not ask";
    // Typing goes on in the fourth octet, so neither of the two keys above moved the cursor or
    // changed the text.
    QTest::keyClicks(edit, QStringLiteral("010"));
    EXPECT_EQ(edit->text(), kAddress);
    EXPECT_TRUE(edit->hasAcceptableInput());
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(returns.count(), 2);
    // Return gave returnPressed alone and the refused Enter gave nothing, so the one
    // editingFinished belongs to the accepted Enter.
    EXPECT_EQ(finished.count(), 1);

    // Clearing a typed address is an edit like any other.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // An emptied field does not return an empty string: the mask's dots and spaces remain, so code
    // testing for no address cannot rely on isEmpty().
    EXPECT_EQ(edit->text(), QStringLiteral("  .  .  . "));
    EXPECT_FALSE(edit->hasAcceptableInput());
    // One digit typed and taken back must lead to the same blank form as deleting everything.
    QTest::keyClicks(edit, QStringLiteral("1"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("  .  .  . "));

    // The first two nines are taken; the third would make 999 and is refused, leaving 99 in the
    // octet.
    QTest::keyClicks(edit, QStringLiteral("999"));
    EXPECT_EQ(edit->text(), QStringLiteral(" 99 .  .  . ")) << "no octet above 255";
    edit->setText(QStringLiteral("10.0.0.1"));
    // Each dot moves on to the next octet, and short octets are neither filled up with zeros nor
    // refused.
    EXPECT_EQ(edit->text(), QStringLiteral(" 10 . 0 . 0 . 1"));
    EXPECT_TRUE(edit->hasAcceptableInput());
}

// A press flips a pressed flag that looks like focus when the field has none. The steps depend on
// how many clicks came before and on whether the mouse entered with or without focus, so their
// order must stay.
TEST(QColorLineEdit, ClicksIntoAFocusedFieldFlipPressedWhileTheFocusColoursStay)
{
    QWidget host;
    auto *edit = new QColorLineEdit(&host);
    edit->resize(100, 28);
    const QPalette before = edit->palette();
    edit->setBorder(true, 1);
    // (98, 10) is on the line where the right border would run, so the palette's base colour there
    // shows that none is drawn.
    EXPECT_EQ(shot(edit).pixel(98, 10), before.color(QPalette::Base).rgba())
        << "no colours yet: no border, the application's palette";
    // The order is normal, hover, focused, disabled. There is no colour for pressed, which borrows
    // the focused one.
    edit->setBackgroundColors(colour(Fill, Normal), colour(Fill, Hover), colour(Fill, Selected),
                              colour(Fill, Disabled));
    auto fill = [&] { return probe(shot(edit), 60, 14); };
    send(edit, QEvent::FocusIn);
    EXPECT_EQ(fill(), name(Fill, Selected));
    // Two presses flip the flag there and back; the focused colour must show regardless.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(fill(), name(Fill, Selected));
    // A third press leaves the flag flipped an odd number of times when the focus goes.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    send(edit, QEvent::Enter);
    send(edit, QEvent::FocusOut);
    EXPECT_EQ(fill(), name(Fill, Normal)) << "focus out ends pressed; the enter came while focused";
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(fill(), name(Fill, Selected)) << "a press without focus shows the focus colours";
    // The mouse enters without focus this time, so the hover counts; the next press ends pressed
    // and lets the hover colour through.
    send(edit, QEvent::Enter);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(fill(), name(Fill, Hover));
    edit->setEnabled(false);
    EXPECT_EQ(fill(), name(Fill, Disabled));
}

TEST(QColorLineEdit, TheEditButtonSitsAtTheRightEndAndStartsTheSearch)
{
    QWidget host;
    auto *edit = new QColorLineEdit(&host);
    QPixmap faces[5];
    // Each face has its own colour, in the order in which the five are handed to createEditButton.
    for (int s = 0; s < 5; ++s)
        faces[s] = solid(QSize(16, 12), colour(Icon, s));
    edit->createEditButton(&faces[0], &faces[1], &faces[2], &faces[3], &faces[4]);
    // The button is used through this pointer below, so the test stops here if there is none.
    ASSERT_NE(edit->editButton(), nullptr);
    // The size changes after the button was made, so the button has to follow the field's new
    // right end.
    edit->resize(120, 30);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Worked out: x = 120 - 16 - 6 = 98 and y = (30 - 12) / 2 = 9, with 6 pixels kept free to the
    // right of the button.
    EXPECT_EQ(edit->editButton()->geometry(), QRect(120 - 16 - 6, (30 - 12) / 2, 16, 12));
    QSignalSpy search(edit, &QColorLineEdit::signalSearchStart);
    // The click goes to the button itself, and the field must answer it with its own signal.
    QTest::mouseClick(edit->editButton(), Qt::LeftButton);
    EXPECT_EQ(search.count(), 1);
}

TEST(QColorLineEdit, ADisabledEditButtonIsHiddenAndLeavesTheTextItsRoom)
{
    QWidget host;
    auto *edit = new QColorLineEdit(&host);
    // Switched off before the button exists: the button comes hidden.
    edit->setEditButtonEnabled(false);
    QPixmap faces[5];
    for (int s = 0; s < 5; ++s)
        faces[s] = solid(QSize(16, 12), colour(Icon, s));
    edit->createEditButton(&faces[0], &faces[1], &faces[2], &faces[3], &faces[4]);
    edit->resize(120, 30);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_FALSE(edit->editButton()->isVisible());
    EXPECT_FALSE(edit->editButton()->isEnabled());
    // No room is kept for a hidden button, so the text may use the full width.
    EXPECT_EQ(edit->textMargins().right(), 0);

    // Switched on while the window is already open, the button must appear and the text margin
    // grow to 16 + 6 = 22 at once.
    edit->setEditButtonEnabled(true);
    EXPECT_TRUE(edit->isEditButtonEnabled());
    EXPECT_TRUE(edit->editButton()->isVisible());
    EXPECT_TRUE(edit->editButton()->isEnabled());
    // Typed text stops short of the button.
    EXPECT_EQ(edit->textMargins().right(), 16 + 6);
    // A button that was created hidden must still be connected to the search signal.
    QSignalSpy search(edit, &QColorLineEdit::signalSearchStart);
    QTest::mouseClick(edit->editButton(), Qt::LeftButton);
    EXPECT_EQ(search.count(), 1);
}

struct SearchColourCase
{
    const char *name;
    // Whether setEmptyTextColor is called at all; without it the field has only the one colour
    // from setTextColor.
    bool emptyColour;
    bool withText;
    // The palette's text colour after focus in, then after focus out.
    int focused, afterFocusOut;
};

class SearchLineEditColours : public ::testing::TestWithParam<SearchColourCase>
{
};

// The colours are read from the palette and not from pixels, so the cases without text can be
// checked too.
TEST_P(SearchLineEditColours, FollowFocusAndEmptiness)
{
    const SearchColourCase c = GetParam();
    QWidget host;
    auto *edit = new UI::SearchLineEdit(&host);
    edit->setTextColor(colour(Text, Selected));
    if (c.emptyColour)
        edit->setEmptyTextColor(colour(Text, Normal));
    if (c.withText)
        edit->setText(QStringLiteral("cam"));
    // Focus must bring the setTextColor colour in every case, even in an empty field that has an
    // empty colour.
    send(edit, QEvent::FocusIn);
    EXPECT_EQ(edit->palette().color(QPalette::Text), colour(Text, c.focused));
    send(edit, QEvent::FocusOut);
    EXPECT_EQ(edit->palette().color(QPalette::Text), colour(Text, c.afterFocusOut));
}

// The empty colour comes back on focus out only if it was set and the field has no text. If either
// condition fails, the colour from setTextColor stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchLineEditColours,
    ::testing::Values(SearchColourCase{"focused_colour_only", false, false, Selected, Selected},
                      SearchColourCase{"both_empty", true, false, Selected, Normal},
                      SearchColourCase{"both_with_text", true, true, Selected, Selected}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SearchLineEdit, DrawsItsPictureUnderTheTextAndKeepsDoubleClicksToItself)
{
    QWidget host;
    auto *edit = new UI::SearchLineEdit(&host);
    edit->resize(80, 24);
    QPixmap picture = solid(QSize(4, 4), colour(Picture, Normal));
    edit->setBackgroundPixmap(&picture);
    // A transparent colour lets the picture show through. The probe at (70, 12) is outside a
    // single 4 x 4 copy, so the picture must fill the field.
    edit->setBackgroundColor(Qt::transparent);
    EXPECT_EQ(probe(shot(edit), 70, 12), name(Picture, Normal));
    edit->setText(QStringLiteral("one two"));
    edit->setCursorPosition(0);
    QSignalSpy doubles(edit, &UI::SearchLineEdit::doubleClicked);
    // The click lands on the word "one". QLineEdit's own double-click handling would select that
    // word, so the missing selection shows that the field emits its signal without it.
    QTest::mouseDClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(6, 12));
    EXPECT_EQ(doubles.count(), 1);
    EXPECT_FALSE(edit->hasSelectedText()) << "no word selection";
}

// The label gets the release because it took the press, even at (500, 500), far outside its 60 x
// 20 pixels, and it does not check the position.
TEST(ClickableLabel, AReleaseOutsideAfterAPressInsideStillClicks)
{
    QWidget host;
    auto *label = new ClickableLabel(QStringLiteral("Group"), &host);
    label->resize(60, 20);
    // Both signals write to one list, so their order is checked along with their number.
    std::vector<std::string> order;
    QObject::connect(label, qOverload<>(&ClickableLabel::clicked), [&] { order.push_back("clicked()"); });
    QObject::connect(label, qOverload<ClickableLabel *>(&ClickableLabel::clicked), [&](ClickableLabel *l) {
        // The signal's argument must be the label that was clicked, so a slot serving several
        // labels can tell them apart.
        order.push_back(l == label ? "clicked(label)" : "clicked(other)");
    });
    QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The press alone must give nothing; the click belongs to the release.
    EXPECT_TRUE(order.empty());
    QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, QPoint(500, 500));
    EXPECT_EQ(order, (std::vector<std::string>{"clicked()", "clicked(label)"}));
}

} // namespace
