// The check and radio boxes with their label, and the label on its own.
#include "probes.h"

#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoralabel.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace probes;

namespace {

// One of each set's pictures per state: checked ones in the "checked" role.
struct BoxPictures
{
    // The state value s is both the array index and the colour's state, so a probed pixel names
    // the set and the state it came from. The pictures are 12x12 and of one colour, which makes
    // any pixel inside them good enough to probe.
    BoxPictures()
    {
        for (int s = 0; s < 5; ++s) {
            checked[s] = solid(QSize(12, 12), colour(Checked, s));
            unchecked[s] = solid(QSize(12, 12), colour(Picture, s));
        }
    }
    // The entries are picked by state name because the setter's order, with Selected before
    // Disabled, need not be the order of the state values.
    void giveChecked(QIvoraToggleBox *box)
    {
        box->setCheckedPixmaps(&checked[Normal], &checked[Hover], &checked[Pressed],
                               &checked[Selected], &checked[Disabled]);
    }
    void giveUnchecked(QIvoraToggleBox *box)
    {
        box->setUncheckedPixmaps(&unchecked[Normal], &unchecked[Hover], &unchecked[Pressed],
                                 &unchecked[Selected], &unchecked[Disabled]);
    }
    QPixmap checked[5];
    QPixmap unchecked[5];
};

// Takes the picture of the button alone, without the label, and reads the middle of the 12x12
// area. The result has the form "checked/selected": first the set, then the state.
std::string looks(QIvoraToggleBox *box) { return probe(shot(box->button()), 6, 6); }

// make builds a box under the given parent with the given flags, so each Box test runs unchanged
// on the check box and on the radio box.
struct BoxKind
{
    const char *name;
    std::function<QIvoraToggleBox *(QWidget *, int)> make;
};

class Box : public ::testing::TestWithParam<BoxKind>
{
protected:
    // The box is a child of host, which deletes it. The checked set is given last and would show
    // first, so refresh() starts each test from the unchecked state.
    void SetUp() override
    {
        box = GetParam().make(&host, 0);
        pictures.giveUnchecked(box);
        pictures.giveChecked(box);
        box->refresh();
    }
    QWidget host;
    QIvoraToggleBox *box = nullptr;
    BoxPictures pictures;
};

// The second setChecked(true) finds nothing to change and must stay silent. The signal's argument
// is the new state, and a checked box shows its button in the selected state.
TEST_P(Box, SetCheckedSignalsOnlyAChange)
{
    QSignalSpy changes(box, &QIvoraToggleBox::sigSelectChange);
    box->setChecked(true);
    box->setChecked(true);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_TRUE(changes.at(0).at(0).toBool());
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(looks(box), "checked/selected");
}

TEST_P(Box, RefreshUnchecksWithOneSignal)
{
    box->setChecked(true);
    // The spy is made after setChecked(true), so the one signal it counts is the uncheck by the
    // first refresh(). The second refresh() finds the box already unchecked.
    QSignalSpy changes(box, &QIvoraToggleBox::sigSelectChange);
    box->refresh();
    box->refresh();
    ASSERT_EQ(changes.count(), 1);
    EXPECT_FALSE(changes.at(0).at(0).toBool());
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(looks(box), "picture/normal");
}

TEST_P(Box, AClickOnTheButtonTogglesAndAClickOnTheLabelDoesNot)
{
    // The fixture's box is made with flags 0 and has no label, so this test builds its own.
    QIvoraToggleBox *labelled = GetParam().make(&host, QIvoraToggleBox::WithLabel);
    pictures.giveUnchecked(labelled);
    pictures.giveChecked(labelled);
    labelled->refresh();
    ASSERT_NE(labelled->label(), nullptr);
    QSignalSpy changes(labelled, &QIvoraToggleBox::sigSelectChange);
    QTest::mouseClick(labelled->label(), Qt::LeftButton);
    EXPECT_EQ(changes.count(), 0);
    QTest::mouseClick(labelled->button(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
    EXPECT_TRUE(labelled->isChecked());
    EXPECT_EQ(looks(labelled), "checked/selected");
    QTest::mouseClick(labelled->button(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
    EXPECT_FALSE(labelled->isChecked());
    EXPECT_EQ(looks(labelled), "picture/normal");
    // Two clicks on the button give two changes, and the click on the label adds none.
    EXPECT_EQ(changes.count(), 2);
}

// Giving a set puts its picture on the button at once, whatever the checked flag says. That is why
// an unchecked box shows "checked/normal" here. Each toggle then picks the set that fits the flag.
TEST_P(Box, TheSetGivenLastShowsUntilTheNextToggle)
{
    // No refresh() on this box, unlike in SetUp(), because the look straight after the setters is
    // what is tested.
    QIvoraToggleBox *fresh = GetParam().make(&host, 0);
    pictures.giveUnchecked(fresh);
    pictures.giveChecked(fresh);
    ASSERT_FALSE(fresh->isChecked());
    EXPECT_EQ(looks(fresh), "checked/normal");
    EXPECT_EQ(fresh->button()->size(), QSize(12, 12));
    fresh->setChecked(true);
    EXPECT_EQ(looks(fresh), "checked/selected");
    fresh->setChecked(false);
    EXPECT_EQ(looks(fresh), "picture/normal");
}

TEST_P(Box, WithoutALabelTheTextSettersDoNothing)
{
    ASSERT_EQ(box->label(), nullptr);
    QFont font;
    box->setText(QStringLiteral("Auto login"));
    box->setTextFonts(&font, &font, &font, &font, &font);
    box->setTextColors(Qt::red, Qt::red, Qt::red, Qt::red, Qt::red);
    box->setTextMargins(QMargins(4, 0, 0, 0));
    // The setters must not create a label on demand either, so the box is searched for one.
    EXPECT_EQ(box->findChildren<QIvoraLabel *>().size(), 0);

    // The counterpart: on a box with a label the same calls do reach it, so the silence above
    // comes from the missing label.
    QIvoraToggleBox *labelled = GetParam().make(&host, QIvoraToggleBox::WithLabel);
    labelled->setText(QStringLiteral("Auto login"));
    labelled->setTextMargins(QMargins(4, 0, 0, 0));
    EXPECT_EQ(labelled->label()->text(), QStringLiteral("Auto login"));
    EXPECT_EQ(labelled->label()->contentsMargins(), QMargins(4, 0, 0, 0));
}

// The button takes its size from the normal picture only. The other four are 30x30 here, and none
// of them may resize it.
TEST_P(Box, WithoutANormalPictureTheButtonKeepsItsSize)
{
    const QSize before = box->button()->size();
    QPixmap hover = solid(QSize(30, 30), colour(Picture, Hover));
    box->setCheckedPixmaps(nullptr, &hover, &hover, &hover, &hover);
    EXPECT_EQ(box->button()->size(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Box,
    ::testing::Values(BoxKind{"QIvoraCheckBox", [](QWidget *p, int f) -> QIvoraToggleBox * { return new QIvoraCheckBox(p, f); }},
                      BoxKind{"QIvoraRadioBox", [](QWidget *p, int f) -> QIvoraToggleBox * { return new QIvoraRadioBox(p, f); }}),
    [](const auto &info) { return std::string(info.param.name); });

// selectedAfter is the selection after the first click. The second click needs no field, since it
// ends unselected in every case.
struct ReleaseCase
{
    const char *name;
    int flags;
    Qt::MouseButton button;
    bool selectedAfter;
};

class LabelRelease : public ::testing::TestWithParam<ReleaseCase>
{
};

TEST_P(LabelRelease, EveryReleaseClicksAndFlipsASelectableLabel)
{
    const ReleaseCase c = GetParam();
    QWidget host;
    QIvoraLabel label(QStringLiteral("Camera 1"), &host, c.flags);
    QSignalSpy clicks(&label, &QIvoraLabel::sigClicked);
    QTest::mouseClick(&label, c.button);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(label.isSelected(), c.selectedAfter);
    QTest::mouseClick(&label, c.button);
    EXPECT_EQ(clicks.count(), 2);
    // A selectable label has flipped twice and is back at unselected, while a plain one was not
    // selected in the first place.
    EXPECT_FALSE(label.isSelected());
}

// The right button selects just as the left one does. Without the Selectable flag the click is
// still signalled, but the selection stays off.
INSTANTIATE_TEST_SUITE_P(Cases, LabelRelease,
                         ::testing::Values(ReleaseCase{"selectable_left", QIvoraLabel::Selectable, Qt::LeftButton, true},
                                           ReleaseCase{"selectable_right", QIvoraLabel::Selectable, Qt::RightButton, true},
                                           ReleaseCase{"plain_left", 0, Qt::LeftButton, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// With width 2 on a 40x30 label the right border shows at x = 37, which is 40 - 3, and the bottom
// one at y = 27, which is 30 - 3. The outermost column 39 and row 29 stay unpainted.
TEST(QIvoraLabel, ABorderOfWidthTwoEndsThreePixelsInFromTheFarEdges)
{
    QWidget host;
    QIvoraLabel label(&host, QIvoraLabel::RightBorder | QIvoraLabel::BottomBorder);
    label.setGeometry(0, 0, 40, 30);
    label.setBorderWidth(2);
    const QColor frame = colour(Frame, Normal);
    label.setBorderColors(frame, frame, frame, frame, frame);
    const QImage image = shot(&label);
    EXPECT_EQ(probe(image, 37, 10), "frame/normal");
    EXPECT_EQ(probe(image, 39, 10), "none");
    EXPECT_EQ(probe(image, 10, 27), "frame/normal");
    EXPECT_EQ(probe(image, 10, 29), "none");
}

// textColour names the one text colour that may appear in the picture. The other four must be
// absent.
struct BySelectionCase
{
    const char *name;
    int flags;
    bool selected;
    const char *textColour;
};

class TextColourBySelection : public ::testing::TestWithParam<BySelectionCase>
{
};

// A hovered label: its fill follows the hover state either way.
TEST_P(TextColourBySelection, KeepsTheTextColourOfTheSelectionOnHover)
{
    const BySelectionCase c = GetParam();
    QWidget host;
    // BackgroundColors is added in each case so that the fill is painted and can be probed along
    // with the text.
    QIvoraLabel label(QStringLiteral("WWW"), &host, c.flags | QIvoraLabel::BackgroundColors);
    label.setGeometry(0, 0, 80, 30);
    QFont font;
    font.setPixelSize(20);
    // Without antialiasing the glyph pixels have the exact text colour. Blended edges would not
    // match the colours searched for.
    font.setStyleStrategy(QFont::NoAntialias);
    label.setTextFont(&font);
    label.setTextColors(colour(Text, Normal), colour(Text, Hover), colour(Text, Pressed),
                        colour(Text, Selected), colour(Text, Disabled));
    label.setBackgroundColors(colour(Fill, Normal), colour(Fill, Hover), colour(Fill, Pressed),
                              colour(Fill, Selected), colour(Fill, Disabled));
    label.setTextColorBySelection(true);
    label.setSelected(c.selected);
    send(&label, QEvent::Enter);
    const QImage image = shot(&label);
    // The top right corner is clear of the text, so this reads the fill. Selection wins over hover
    // there, and an unselected label shows the hover fill.
    EXPECT_EQ(probe(image, 78, 2), c.selected ? "fill/selected" : "fill/hover");
    // All five colours are searched for, so text drawn in a wrong state's colour fails the test as
    // well as missing text.
    for (int s = 0; s < 5; ++s) {
        const bool expected = name(Text, s) == c.textColour;
        EXPECT_EQ(contains(image, image.rect(), colour(Text, s)), expected) << name(Text, s);
    }
}

// All three labels are hovered. With the setting in force an unselected one keeps "text/normal"
// and a selected one "text/selected". The label that is not selectable follows the hover.
INSTANTIATE_TEST_SUITE_P(Cases, TextColourBySelection,
                         ::testing::Values(BySelectionCase{"unselected", QIvoraLabel::Selectable, false, "text/normal"},
                                           BySelectionCase{"selected", QIvoraLabel::Selectable, true, "text/selected"},
                                           // Without the selectable flag the setting is refused.
                                           BySelectionCase{"not_selectable", 0, false, "text/hover"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
