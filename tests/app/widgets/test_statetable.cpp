// Which look every control shows for each combination of its flags, and
// that each class's five-value setters take their own argument order. Every
// colour and picture is solid and names its role and state, so a probe
// that finds "fill/pressed" where "fill/hover" belongs says which state won
// or which argument went to the wrong slot.
#include "probes.h"

#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoralabel.h>
#include <widgets/pixmapwidget.h>
#include <widgets/psbutton.h>
#include <widgets/skindialog.h>
#include <widgets/textcolorbutton.h>

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace probes;

namespace {

// What the argument positions of each class's five-value setters stand for.
const std::map<std::string, std::array<int, 5>> kSetterOrder = {
    {"PixmapWidget", {Normal, Pressed, Hover, Disabled, Selected}},
    {"QSkinDialog", {Normal, Pressed, Hover, Disabled, Selected}},
    {"QIvoraButton", {Normal, Hover, Pressed, Selected, Disabled}},
    {"PsButton", {Normal, Hover, Pressed, Selected, Disabled}},
    {"QIvoraLabel", {Normal, Hover, Pressed, Selected, Disabled}},
    {"QTextColorButton", {Normal, Hover, Pressed, Selected, Disabled}},
    // Its pictures: the fourth takes the disabled slot.
    {"QTextColorButton pictures", {Normal, Hover, Pressed, Disabled, Selected}},
    {"QIvoraCheckBox", {Normal, Hover, Pressed, Selected, Disabled}},
};

// One bit per condition, so a row can combine them: P | H is 8 + 16 = 24. PrintTo for Row names
// the bits by position, so the values and its list of names have to stay in step.
enum Flag : unsigned { D = 1, F = 2, S = 4, P = 8, H = 16 };

// Every probe point is worked out for a control of this size. A 10 x 10 picture centred in it
// covers x 15 to 24 and y 10 to 19, which holds the default picture probe at (20, 15) and leaves
// (3, 3) to the fill.
constexpr int kW = 40;
constexpr int kH = 30;

// Pictures of one role, one per state: a 10 x 10 block, or a block in the
// middle of a transparent 40 x 30 picture (for buttons that stretch theirs).
struct Pictures
{
    // The loop index doubles as the state: at[s] gets the colour of state s, and in() later looks
    // pictures up by the same numbers. The five state values therefore have to run from 0 to 4.
    Pictures(Role role, bool framed)
    {
        for (int s = 0; s < 5; ++s) {
            if (!framed) {
                at[s] = solid(QSize(10, 10), colour(role, s));
                continue;
            }
            // The transparent surround lets the fill show at (3, 3) even when the picture covers
            // the whole control. The block takes x 15 to 24 and y 10 to 19, the same place a
            // centred small picture would have.
            at[s] = solid(QSize(kW, kH), Qt::transparent);
            QPainter p(&at[s]);
            p.fillRect(15, 10, 10, 10, colour(role, s));
        }
    }
    // Turns state order into argument order: place i of the result points at the picture of state
    // order[i]. With the order Normal, Pressed, Hover, Disabled, Selected, the second argument is
    // the pressed picture. The pointers lead into this object, so it must neither move nor die
    // while a widget may still use them.
    std::array<QPixmap *, 5> in(const std::array<int, 5> &order)
    {
        std::array<QPixmap *, 5> out;
        for (int i = 0; i < 5; ++i)
            out[i] = &at[order[i]];
        return out;
    }
    // Indexed by state, not by argument position.
    QPixmap at[5];
};


// Makes a configured control under host and drives it into the flags.
struct Subject
{
    // Returns either a child of host or a widget without a parent; the test deletes the latter
    // itself.
    std::function<QWidget *(QWidget *host)> make;
    // Drives the finished widget into the state by events and calls, in an order that matters; see
    // the apply functions.
    std::function<void(QWidget *, unsigned flags)> apply;
    // The centre of a 40 x 30 control, inside the 10 x 10 picture block.
    QPoint pictureAt{20, 15};
    // Near the top left corner: clear of the picture block and to the right of a left border.
    QPoint fillAt{3, 3};
    // The leftmost column at half height, where a left border alone is enough to be hit.
    QPoint frameAt{0, 15};
    // The widget the probes look at.
    std::function<QWidget *(QWidget *)> probed = [](QWidget *w) { return w; };
};

// The setter's class C is deduced apart from the widget's class W, because a member pointer taken
// through a derived class has the type of the class that declares the function. One common
// parameter would fail to deduce for inherited setters.
template <typename W, typename C>
void setFive(W *w, void (C::*setter)(const QColor &, const QColor &, const QColor &,
                                      const QColor &, const QColor &),
             Role role, const char *cls)
{
    // The colours come back already sorted into the argument order of cls, so they are passed on
    // by position. A class name missing from kSetterOrder makes at() throw instead of quietly
    // adding an empty order.
    const auto c = colours(role, kSetterOrder.at(cls));
    (w->*setter)(c[0], c[1], c[2], c[3], c[4]);
}

// Builds a role's five pictures on first use and keeps them until the program ends. Widgets
// receive plain pointers to these pictures, so a set must outlive each widget made from it.
// Building late also matters because a QPixmap needs the application object, which does not exist
// yet during static initialisation.
Pictures &small(Role role)
{
    static std::map<int, std::unique_ptr<Pictures>> sets;
    auto &p = sets[role];
    if (!p)
        p = std::make_unique<Pictures>(role, false);
    // The reference stays good when further roles are added, as the map owns each set through a
    // pointer.
    return *p;
}

// The same cache for the pictures with a transparent surround. It needs a map of its own: the key
// is the role alone, so a shared map would hand out whichever kind was asked for first.
Pictures &framed(Role role)
{
    static std::map<int, std::unique_ptr<Pictures>> sets;
    auto &p = sets[role];
    if (!p)
        p = std::make_unique<Pictures>(role, true);
    return *p;
}

// The bases: hover before focus (a focused widget takes no hover), press by
// the mouse, disabled last.
template <typename W>
void applyBase(QWidget *w, unsigned flags)
{
    // The order of the steps is part of the setup. For P | H the widget is entered first and then
    // pressed, and the probes must find the pressed look over the hover one.
    if (flags & H)
        send(w, QEvent::Enter);
    if (flags & F)
        send(w, QEvent::FocusIn);
    // The selection is compiled in for PixmapWidget only. For QSkinDialog the S flag would do
    // nothing, and its rows reach the selected look through F instead.
    if constexpr (std::is_same_v<W, UI::PixmapWidget>) {
        if (flags & S)
            static_cast<W *>(w)->setSelected(true);
    }
    // No release follows, so the widget is still held down when its picture is taken.
    if (flags & P)
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // This has to come after the press, since Qt delivers no mouse input to a disabled widget. D |
    // F | S | P | H thus tests that disabled wins over states that were really entered before.
    if (flags & D)
        w->setEnabled(false);
}

// Serves both base classes, which share setter names. Pictures, fill and frame all take the one
// order listed under cls, so an argument used for the wrong state shows up as a wrong state name
// at the probe.
template <typename W>
QWidget *makeBase(W *w, const char *cls)
{
    const auto pics = small(Picture).in(kSetterOrder.at(cls));
    w->setStatePixmaps(pics[0], pics[1], pics[2], pics[3], pics[4], 0);
    setFive(w, &W::setBackgroundColors, Fill, cls);
    setFive(w, &W::setBorderColors, Frame, cls);
    // Sets the size the probe points count on; the dialog has no parent whose layout or geometry
    // could give it one.
    w->resize(kW, kH);
    return w;
}

// The buttons: down through setDown (a press would also toggle).
void applyButton(QWidget *w, unsigned flags, const std::function<void()> &select)
{
    // How a button gets selected differs by class, so the caller passes that step in as select.
    // The F flag is not looked at here, and no button row uses it.
    auto *b = static_cast<QAbstractButton *>(w);
    if (flags & H)
        send(w, QEvent::Enter);
    // Selecting comes before setDown because select may be a whole mouse click, whose release
    // would let the button up again. With P | S the button is thus selected first and then held
    // down.
    if (flags & S)
        select();
    if (flags & P)
        b->setDown(true);
    // Last, because a disabled button would ignore the click that selects it. Disabling also lets
    // a held button up, which is why D | P ends in the disabled look, not in a pressed one.
    if (flags & D)
        w->setEnabled(false);
}

// Flags choose what the button paints and whether it can be selected. The pictures and both colour
// sets share one argument order here, unlike those of QTextColorButton.
QWidget *makeIvoraButton(QWidget *host, int flags)
{
    auto *b = new QIvoraButton(host, flags);
    const auto pics = small(Picture).in(kSetterOrder.at("QIvoraButton"));
    b->setStatePixmaps(pics[0], pics[1], pics[2], pics[3], pics[4]);
    setFive(b, &QIvoraButton::setBackgroundColors, Fill, "QIvoraButton");
    setFive(b, &QIvoraButton::setBorderColors, Frame, "QIvoraButton");
    b->setGeometry(0, 0, kW, kH);
    return b;
}

// Uses the framed pictures, as a small one would be stretched over the fill probe. No frame
// colours are set, so the PsButton rows leave the frame unprobed.
QWidget *makePsButton(QWidget *host, quint16 flags)
{
    auto *b = new UI::PsButton(host, flags, QStringLiteral("probe"));
    const auto pics = framed(Picture).in(kSetterOrder.at("PsButton"));
    // A failed expectation is recorded but does not stop the function, so the caller still gets a
    // button to probe.
    EXPECT_TRUE(b->setStatePixmaps(pics[0], pics[1], pics[2], pics[3], pics[4], 5));
    setFive(b, &UI::PsButton::setBackgroundColors, Fill, "PsButton");
    return b;
}

// A press flips a pixmap button's selection; the click's release leaves it up.
void clickToSelect(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); }

// The label gets a fill and a frame but no pictures, so its rows pass null for the picture probe.
QWidget *makeLabel(QWidget *host, int flags)
{
    auto *l = new QIvoraLabel(host, flags);
    setFive(l, &QIvoraLabel::setBackgroundColors, Fill, "QIvoraLabel");
    setFive(l, &QIvoraLabel::setBorderColors, Frame, "QIvoraLabel");
    l->setGeometry(0, 0, kW, kH);
    return l;
}

// Unlike the buttons, the label is pressed with a real mouse press, and without a release, so it
// is still down when probed. Selection is set directly beforehand, and disabling comes last so
// that the press still arrives.
void applyLabel(QWidget *w, unsigned flags)
{
    if (flags & H)
        send(w, QEvent::Enter);
    if (flags & S)
        static_cast<QIvoraLabel *>(w)->setSelected(true);
    if (flags & P)
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    if (flags & D)
        w->setEnabled(false);
}

// Because the setters are crossed, the role passed to each names the part that is painted, not the
// setter. A probe answering "frame/pressed" is therefore showing a colour that went in through
// setBackgroundColors.
QWidget *makeTextColorButton(QWidget *host, quint16 mode)
{
    auto *b = new UI::QTextColorButton(host, mode, QStringLiteral("probe"));
    // The crossed setters: text colours paint the face, background colours
    // the frame, frame colours the text.
    setFive(b, &UI::QTextColorButton::setTextColors, Fill, "QTextColorButton");
    setFive(b, &UI::QTextColorButton::setBackgroundColors, Frame, "QTextColorButton");
    // No row expects the Text role. If the text covered a probe point, the answer would start with
    // the name of that role and give itself away.
    setFive(b, &UI::QTextColorButton::setFrameColors, Text, "QTextColorButton");
    // The pictures need an order of their own: their fourth argument is the disabled one and the
    // fifth the selected one, while the colours above have these two the other way round.
    const auto pics = small(Picture).in(kSetterOrder.at("QTextColorButton pictures"));
    b->setStatePixmaps(pics[0], pics[1], pics[2], pics[3], pics[4]);
    b->setButtonSize(kW, kH);
    return b;
}

// The two sets use different roles, so a probe tells which set was painted as well as which state:
// "checked/pressed" against "picture/pressed". No colours are set, hence the null fill and frame
// in the rows.
QWidget *makeCheckBox(QWidget *host)
{
    auto *box = new QIvoraCheckBox(host, 0);
    const auto unchecked = small(Picture).in(kSetterOrder.at("QIvoraCheckBox"));
    const auto checked = small(Checked).in(kSetterOrder.at("QIvoraCheckBox"));
    box->setCheckedPixmaps(checked[0], checked[1], checked[2], checked[3], checked[4]);
    box->setUncheckedPixmaps(unchecked[0], unchecked[1], unchecked[2], unchecked[3], unchecked[4]);
    return box;
}

// The work is split between two widgets. Hover and press go to the inner button, which is also the
// widget probed, while the check and the enabled state go to the box, from which Qt passes
// disabling on to its children.
void applyCheckBox(QWidget *w, unsigned flags)
{
    auto *box = static_cast<QIvoraCheckBox *>(w);
    if (flags & H)
        send(box->button(), QEvent::Enter);
    if (flags & S)
        box->setChecked(true);
    if (flags & P)
        box->button()->setDown(true);
    if (flags & D)
        box->setEnabled(false);
}

// Maps the name used in a Row to the way to build and drive that control. Filled on the first call
// from a running test; the rows themselves hold only names, so no widget or pixmap is made when
// the tests are registered.
const std::map<std::string, Subject> &subjects()
{
    static const std::map<std::string, Subject> table = [] {
        std::map<std::string, Subject> t;
        t["PixmapWidget"] = {[](QWidget *host) { return makeBase(new UI::PixmapWidget(host), "PixmapWidget"); },
                             applyBase<UI::PixmapWidget>};
        // The dialog ignores host and is created without a parent, which leaves its deletion to
        // the test.
        t["QSkinDialog"] = {[](QWidget *) { return makeBase(new UI::QSkinDialog(), "QSkinDialog"); },
                            applyBase<UI::QSkinDialog>};
        // Both QIvoraButton entries use these flags and differ only in Toggle. That isolates its
        // effect: for S | H the toggle button shows selected and the plain one hover.
        const int ivora = QIvoraButton::ImageItem | QIvoraButton::FillBackground
                          | QIvoraButton::LeftBorder;
        // The inner lambda holds w by value and is run before applyButton returns, so it never
        // outlives the widget.
        auto ivoraApply = [](QWidget *w, unsigned flags) {
            applyButton(w, flags, [w] { static_cast<QIvoraButton *>(w)->setSelected(true); });
        };
        t["QIvoraButton toggle"] = {[=](QWidget *host) { return makeIvoraButton(host, ivora | QIvoraButton::Toggle); },
                                    ivoraApply};
        t["QIvoraButton plain"] = {[=](QWidget *host) { return makeIvoraButton(host, ivora); }, ivoraApply};
        // Selection goes through a real click here. Without Selectable that click must leave no
        // selection, which the plain button's S | H row checks by expecting hover.
        auto psApply = [](QWidget *w, unsigned flags) { applyButton(w, flags, [w] { clickToSelect(w); }); };
        t["PsButton selectable"] = {[](QWidget *host) {
                                        return makePsButton(host, UI::PsButton::Selectable | UI::PsButton::FillBackground);
                                    },
                                    psApply};
        t["PsButton plain"] = {[](QWidget *host) { return makePsButton(host, UI::PsButton::FillBackground); }, psApply};
        // Only the resting state loses its fill: the rows expect "none" at the fill probe for no
        // flags, but "fill/hover" once the pointer is over it.
        t["PsButton no normal fill"] = {[](QWidget *host) {
                                            return makePsButton(host, UI::PsButton::FillBackground | UI::PsButton::NoNormalFill);
                                        },
                                        psApply};
        // Differs from the plain label below only in Selectable, so the same setSelected call
        // shows as selected here and as hover there.
        t["QIvoraLabel selectable"] = {[](QWidget *host) {
                                           return makeLabel(host, QIvoraLabel::Selectable | QIvoraLabel::BackgroundColors
                                                                      | QIvoraLabel::LeftBorder);
                                       },
                                       applyLabel};
        t["QIvoraLabel plain"] = {[](QWidget *host) {
                                      return makeLabel(host, QIvoraLabel::BackgroundColors | QIvoraLabel::LeftBorder);
                                  },
                                  applyLabel};
        auto textApply = [](QWidget *w, unsigned flags) {
            applyButton(w, flags, [w] { static_cast<UI::QTextColorButton *>(w)->select(); });
        };
        t["QTextColorButton frame"] = {[](QWidget *host) {
                                           return makeTextColorButton(host, UI::QTextColorButton::Frame | 4);
                                       },
                                       textApply};
        // Mode 17: the underline along the bottom edge.
        t["QTextColorButton underline"] = {[](QWidget *host) { return makeTextColorButton(host, 17); }, textApply,
                                           {20, 15}, {3, 3}, {20, kH - 1}};
        // Points count in the inner button's coordinates, so the picture is probed at (5, 5). The
        // two points at -1 lie outside the image and are harmless only while each check box row
        // keeps null for fill and frame.
        Subject box{[](QWidget *host) { return makeCheckBox(host); }, applyCheckBox, {5, 5}, {-1, -1}, {-1, -1}};
        box.probed = [](QWidget *w) -> QWidget * { return static_cast<QIvoraCheckBox *>(w)->button(); };
        t["QIvoraCheckBox"] = box;
        return t;
    }();
    return table;
}

// One expected look: a control, the flags it is driven into, and what the probes should find.
struct Row
{
    // Has to match a key of subjects() exactly; an unknown name makes at() throw inside the test.
    const char *subject;
    unsigned flags;
    // Expected "role/state" at the picture, fill and frame probes; null: not probed.
    const char *picture;
    // The special answer "none" stands for a spot where no fill was painted.
    const char *fill;
    // May name another role than frame. The underlined button at rest expects "fill/normal" on its
    // bottom edge, because no line is drawn there until it is selected.
    const char *frame;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of Row. It makes a
// failure readable: flags 20, which is 4 + 16, print as "selected hover".
void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.subject << " flags";
    // In bit order: entry i belongs to the flag with value 1 << i.
    const char *names[] = {" disabled", " focused", " selected", " pressed", " hover"};
    for (int i = 0; i < 5; ++i)
        if (row.flags & (1u << i))
            *os << names[i];
}

class StateTable : public ::testing::TestWithParam<Row>
{
};

// Builds the row's control, drives it into the flags, takes one image and reads up to three points
// from it. A wrong answer names the state that was painted instead.
TEST_P(StateTable, ProbesShowTheStateThatWins)
{
    const Row row = GetParam();
    const Subject &subject = subjects().at(row.subject);
    QWidget host;
    host.resize(200, 100);
    // Declared after host and so destroyed before it. It is filled only for a widget without a
    // parent; host deletes the others as its children, and holding those here too would delete
    // them twice.
    std::unique_ptr<QWidget> owned;
    QWidget *w = subject.make(&host);
    if (!w->parentWidget())
        owned.reset(w);
    subject.apply(w, row.flags);
    // One image serves all three probes, so they judge the same painting. For most controls probed
    // returns the widget itself; the check box gives its inner button.
    const QImage image = shot(subject.probed(w));
    auto expect = [&](const char *what, const QPoint &at, const char *expected) {
        if (!expected)
            return;
        // Not fatal, so a wrong picture does not hide what the fill and frame probes found.
        EXPECT_EQ(probe(image, at.x(), at.y()), expected)
            << what << " probe at (" << at.x() << ", " << at.y() << ")";
    };
    expect("picture", subject.pictureAt, row.picture);
    expect("fill", subject.fillAt, row.fill);
    expect("frame", subject.frameAt, row.frame);
}

// The bases: disabled, then focused or selected, then pressed, hover, normal.
// The buttons and the label: disabled, then pressed, selected, hover, normal;
// only toggle, selectable or selectable-label ones show selected.
INSTANTIATE_TEST_SUITE_P(
    Looks, StateTable,
    ::testing::Values(
        Row{"PixmapWidget", 0, "picture/normal", "fill/normal", "frame/normal"},
        Row{"PixmapWidget", H, "picture/hover", "fill/hover", "frame/hover"},
        Row{"PixmapWidget", P | H, "picture/pressed", "fill/pressed", "frame/pressed"},
        Row{"PixmapWidget", S | P | H, "picture/selected", "fill/selected", "frame/selected"},
        Row{"PixmapWidget", F | P | H, "picture/selected", "fill/selected", "frame/selected"},
        Row{"PixmapWidget", D | F | S | P | H, "picture/disabled", "fill/disabled", "frame/disabled"},
        Row{"QSkinDialog", 0, "picture/normal", "fill/normal", "frame/normal"},
        Row{"QSkinDialog", H, "picture/hover", "fill/hover", "frame/hover"},
        Row{"QSkinDialog", P | H, "picture/pressed", "fill/pressed", "frame/pressed"},
        Row{"QSkinDialog", F | P | H, "picture/selected", "fill/selected", "frame/selected"},
        Row{"QSkinDialog", D | F | P | H, "picture/disabled", "fill/disabled", "frame/disabled"},
        Row{"QIvoraButton toggle", 0, "picture/normal", "fill/normal", "frame/normal"},
        Row{"QIvoraButton toggle", H, "picture/hover", "fill/hover", "frame/hover"},
        Row{"QIvoraButton toggle", S | H, "picture/selected", "fill/selected", "frame/selected"},
        Row{"QIvoraButton toggle", P | S | H, "picture/pressed", "fill/pressed", "frame/pressed"},
        Row{"QIvoraButton toggle", D | P | S | H, "picture/disabled", "fill/disabled", "frame/disabled"},
        Row{"QIvoraButton plain", S | H, "picture/hover", "fill/hover", "frame/hover"},
        Row{"PsButton selectable", 0, "picture/normal", "fill/normal", nullptr},
        Row{"PsButton selectable", H, "picture/hover", "fill/hover", nullptr},
        Row{"PsButton selectable", S | H, "picture/selected", "fill/selected", nullptr},
        Row{"PsButton selectable", P | S | H, "picture/pressed", "fill/pressed", nullptr},
        Row{"PsButton selectable", D | P | S | H, "picture/disabled", "fill/disabled", nullptr},
        Row{"PsButton plain", S | H, "picture/hover", "fill/hover", nullptr},
        Row{"PsButton no normal fill", 0, "picture/normal", "none", nullptr},
        Row{"PsButton no normal fill", H, "picture/hover", "fill/hover", nullptr},
        Row{"QIvoraLabel selectable", 0, nullptr, "fill/normal", "frame/normal"},
        Row{"QIvoraLabel selectable", H, nullptr, "fill/hover", "frame/hover"},
        Row{"QIvoraLabel selectable", S | H, nullptr, "fill/selected", "frame/selected"},
        Row{"QIvoraLabel selectable", P | S | H, nullptr, "fill/pressed", "frame/pressed"},
        Row{"QIvoraLabel selectable", D | P | S | H, nullptr, "fill/disabled", "frame/disabled"},
        Row{"QIvoraLabel plain", S | H, nullptr, "fill/hover", "frame/hover"},
        // The frame knows only normal and pressed; disabling a button lets it up.
        Row{"QTextColorButton frame", 0, "picture/normal", "fill/normal", "frame/normal"},
        Row{"QTextColorButton frame", H, "picture/hover", "fill/hover", "frame/normal"},
        Row{"QTextColorButton frame", S | H, "picture/selected", "fill/selected", "frame/normal"},
        Row{"QTextColorButton frame", P | S | H, "picture/pressed", "fill/pressed", "frame/pressed"},
        Row{"QTextColorButton frame", D | S | H, "picture/selected", "fill/disabled", "frame/normal"},
        // The underline shows under a selected button, pressed colour while down.
        Row{"QTextColorButton underline", 0, "picture/normal", "fill/normal", "fill/normal"},
        Row{"QTextColorButton underline", S, "picture/selected", "fill/selected", "frame/selected"},
        Row{"QTextColorButton underline", P | S, "picture/pressed", "fill/pressed", "frame/pressed"},
        // The check box: the unchecked set, or the checked one whose selected
        // picture is the usual checked look.
        Row{"QIvoraCheckBox", 0, "picture/normal", nullptr, nullptr},
        Row{"QIvoraCheckBox", H, "picture/hover", nullptr, nullptr},
        Row{"QIvoraCheckBox", S | H, "checked/selected", nullptr, nullptr},
        Row{"QIvoraCheckBox", P | S, "checked/pressed", nullptr, nullptr},
        Row{"QIvoraCheckBox", D | S, "checked/disabled", nullptr, nullptr}));

} // namespace
