// The skin's scroll-bar pictures as every list of the program takes them:
// the line buttons by the bar's orientation, the groove in its normal face,
// the slider inset from the skin, the kit's defaults without a skin.
#include "skinfixture.h"

#include <skin/skinentry.h>
#include <widgets/vkscrollbar.h>

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// Compares scroll bars by picture: one is dressed by UI::dressScrollBar, the others get the skin's
// pictures by hand through setByHand, and the grabbed images must be equal. All the bars share the
// same size, range, page step and value, so that the dressing alone can make two grabs differ. The
// style is declared before the bar that uses it and so is destroyed after it.
struct Bar
{
    explicit Bar(Qt::Orientation orientation) : style(QStringLiteral("Fusion")), bar(orientation)
    {
        bar.setStyle(&style);
        bar.resize(orientation == Qt::Vertical ? QSize(14, 120) : QSize(120, 14));
        bar.setRange(0, 100);
        bar.setPageStep(20);
        bar.setValue(50);
    }
    QImage shot() { return bar.grab().toImage(); }

    UI::QVkScrollBarStyle style;
    UI::QVkScrollBar bar;
};

// A bar given the skin's pictures by hand, add and sub line named.
void setByHand(UI::QVkScrollBar &bar, GUI_SKIN::CSkinEntry *skin, quint32 addLine, quint32 subLine)
{
    const GUI_SKIN::BUTTONIMG *groove = skin->get_button_image(35);
    const GUI_SKIN::BUTTONIMG *add = skin->get_button_image(addLine);
    const GUI_SKIN::BUTTONIMG *sub = skin->get_button_image(subLine);
    const GUI_SKIN::BUTTONIMG *slider = skin->get_button_image(36);
    ASSERT_TRUE(groove && add && sub && slider);
    // The groove gets its normal picture for all three faces, while the line buttons and the
    // slider get three different ones.
    bar.setGroovePixmaps(groove->normal, groove->normal, groove->normal);
    bar.setAddLinePixmaps(add->normal, add->hover, add->pressed);
    bar.setSubLinePixmaps(sub->normal, sub->hover, sub->pressed);
    bar.setSliderPixmaps(slider->normal, slider->hover, slider->pressed);
    const int inset = skin->get_coordinate_size(26);
    // The right margin is the left one negated: an inset of 2 is passed as 2, 0, -2, 0.
    bar.setSliderMargins(inset, 0, -inset, 0);
}

struct DressCase
{
    const char *name;
    Qt::Orientation orientation;
    quint32 addLine;
    quint32 subLine;
};

class DressScrollBar : public ::testing::TestWithParam<DressCase>
{
};

} // namespace

TEST_P(DressScrollBar, TakesTheLineButtonsOfItsOrientation)
{
    GUI_SKIN::CSkinEntry *skin = skinfixture::skin();
    if (!skin)
        GTEST_SKIP() << "no skin library beside the test";
    const DressCase c = GetParam();
    Bar dressed(c.orientation);
    UI::dressScrollBar(&dressed.bar, skin);
    Bar expected(c.orientation);
    setByHand(expected.bar, skin, c.addLine, c.subLine);
    Bar swapped(c.orientation);
    setByHand(swapped.bar, skin, c.subLine, c.addLine);

    const QImage shot = dressed.shot();
    EXPECT_EQ(shot, expected.shot());
    // A second bar with the buttons exchanged proves that the two pictures differ; without it the
    // equality above could hold even with the buttons mixed up.
    EXPECT_NE(shot, swapped.shot()) << "the two line buttons must not trade places";
}

INSTANTIATE_TEST_SUITE_P(Orientations, DressScrollBar,
                         ::testing::Values(DressCase{"vertical", Qt::Vertical, 31, 32},
                                           DressCase{"horizontal", Qt::Horizontal, 33, 34}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DressScrollBarWithoutSkin, LeavesTheBarBare)
{
    Bar dressed(Qt::Vertical);
    // With a null skin the call must leave the bar exactly as an untouched one paints.
    UI::dressScrollBar(&dressed.bar, nullptr, 0);
    Bar bare(Qt::Vertical);
    EXPECT_EQ(dressed.shot(), bare.shot());
}
