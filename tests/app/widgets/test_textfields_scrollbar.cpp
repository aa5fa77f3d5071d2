// The picture-drawn scroll bar: which picture each part shows for hover,
// press and the pointer's place, the slider margins and the style's extent.
#include "probes.h"

#include <widgets/vkscrollbar.h>

#include <QCursor>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace probes;

namespace {

// Each part of the bar in the colours of one role, by state code.
constexpr Role kGroove = Fill;
constexpr Role kAddLine = Icon;
constexpr Role kSubLine = Frame;
constexpr Role kSlider = Picture;

// Holds one 4 x 4 picture per part and state, each in its own colour, so that a probed pixel tells
// which part drew it and in which state. p() returns an address inside the array, valid only while
// this object lives.
struct BarPictures
{
    BarPictures()
    {
        for (Role role : {kGroove, kAddLine, kSubLine, kSlider})
            for (int s : {Normal, Pressed, Hover})
                at[role][s] = solid(QSize(4, 4), colour(role, s));
    }
    QPixmap *p(Role role, int state) { return &at[role][state]; }
    // The state code is the second index, so it must stay below 5. Only Normal, Pressed and Hover
    // are filled; the other slots stay null pixmaps.
    QPixmap at[RoleCount][5];
};

// A vertical bar 14 x 120 on a fixed base style, on screen at a known place.
class ScrollBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.setGeometry(100, 100, 60, 160);
        // A named base style keeps the places of the parts the same whatever the desktop's own
        // style is. The fixture keeps ownership, as setStyle() does not take it.
        style = std::make_unique<UI::QVkScrollBarStyle>(QStringLiteral("Fusion"));
        bar = new UI::QVkScrollBar(Qt::Vertical, &host);
        bar->setStyle(style.get());
        bar->setGeometry(10, 10, 14, 120);
        bar->setRange(0, 100);
        bar->setPageStep(20);
        bar->setValue(50);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    // The tests move the real cursor; parking it keeps it from hovering over the next test's bar,
    // which comes up at the same place.
    void TearDown() override { QCursor::setPos(0, 0); }

    void setAllPictures()
    {
        bar->setGroovePixmaps(pics.p(kGroove, Normal), pics.p(kGroove, Hover), pics.p(kGroove, Pressed));
        bar->setAddLinePixmaps(pics.p(kAddLine, Normal), pics.p(kAddLine, Hover), pics.p(kAddLine, Pressed));
        bar->setSubLinePixmaps(pics.p(kSubLine, Normal), pics.p(kSubLine, Hover), pics.p(kSubLine, Pressed));
        bar->setSliderPixmaps(pics.p(kSlider, Normal), pics.p(kSlider, Hover), pics.p(kSlider, Pressed));
    }
    // Fills the option from the bar's public getters and asks the bar's own style where a part
    // lies. The slider's rectangle follows from range, page step and value, so a rectangle taken
    // earlier can be out of date once the value changes.
    QRect part(QStyle::SubControl sc) const
    {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        option.upsideDown = bar->invertedAppearance();
        option.subControls = QStyle::SC_All;
        if (bar->orientation() == Qt::Horizontal)
            option.state |= QStyle::State_Horizontal;
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, sc, bar);
    }
    // The middle pixel of a part's rectangle.
    static std::string at(const QImage &image, const QRect &r)
    {
        return probe(image, r.center().x(), r.center().y());
    }
    // A place on the groove that no line button or slider covers.
    QPoint grooveOnly() const
    {
        // x = 7 is the middle of the 14 wide bar, and the rows just below the upper button are
        // free groove as long as the slider stays away from the top, as it does at value 50.
        const QRect sub = part(QStyle::SC_ScrollBarSubLine);
        return QPoint(7, sub.bottom() + 3);
    }

    QWidget host;
    std::unique_ptr<UI::QVkScrollBarStyle> style;
    UI::QVkScrollBar *bar = nullptr;
    BarPictures pics;
};

TEST_F(ScrollBarTest, WithOnlySliderPicturesJustTheNarrowedSliderShows)
{
    bar->setSliderPixmaps(pics.p(kSlider, Normal), pics.p(kSlider, Hover), pics.p(kSlider, Pressed));
    const QRect slider = part(QStyle::SC_ScrollBarSlider);
    ASSERT_TRUE(slider.isValid());
    const QImage image = shot(bar);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The slider picture is narrowed by 2 pixels on both sides: a slider rectangle from x
            // = 0 to 13 shows it in columns 2 to 11. Every other pixel must be "none", so parts
            // without pictures draw nothing.
            const bool inside = y >= slider.top() && y <= slider.bottom() && x >= slider.left() + 2
                                && x <= slider.right() - 2;
            ASSERT_EQ(probe(image, x, y), inside ? name(kSlider, Normal) : "none") << x << ", " << y;
        }
    }
}

struct PartCase
{
    const char *name;
    // What the pointer and the buttons do before the picture is taken.
    enum Action { Idle, HoverGroove, HoverSlider, PressAddLineAndLeave, PressSlider } action;
    int groove, addLine, subLine, slider;
};

class ScrollBarParts : public ScrollBarTest, public ::testing::WithParamInterface<PartCase>
{
};

TEST_P(ScrollBarParts, ShowThePictureOfTheirOwnState)
{
    const PartCase c = GetParam();
    setAllPictures();
    const QRect addLine = part(QStyle::SC_ScrollBarAddLine);
    const QRect subLine = part(QStyle::SC_ScrollBarSubLine);
    const QRect slider = part(QStyle::SC_ScrollBarSlider);
    auto pointAt = [this](const QPoint &local) { QCursor::setPos(bar->mapToGlobal(local)); };
    // Each case starts with the real cursor outside the bar, so that hover can come only from the
    // case's own action.
    pointAt(QPoint(-50, -50));
    switch (c.action) {
    case PartCase::Idle: break;
    case PartCase::HoverGroove:
        send(bar, QEvent::Enter);
        pointAt(grooveOnly());
        break;
    case PartCase::HoverSlider:
        send(bar, QEvent::Enter);
        pointAt(slider.center());
        break;
    case PartCase::PressAddLineAndLeave:
        send(bar, QEvent::Enter);
        pointAt(addLine.center());
        // There is no release yet: the button must look pressed although the pointer then moves on
        // to the groove.
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, addLine.center());
        pointAt(grooveOnly());
        break;
    case PartCase::PressSlider:
        send(bar, QEvent::Enter);
        pointAt(slider.center());
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, slider.center());
        break;
    }
    const QImage image = shot(bar);
    EXPECT_EQ(at(image, QRect(grooveOnly(), QSize(1, 1))), name(kGroove, c.groove));
    EXPECT_EQ(at(image, addLine), name(kAddLine, c.addLine));
    EXPECT_EQ(at(image, subLine), name(kSubLine, c.subLine));
    EXPECT_EQ(at(image, slider), name(kSlider, c.slider));
    if (c.action == PartCase::PressAddLineAndLeave || c.action == PartCase::PressSlider) {
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, grooveOnly());
        pointAt(QPoint(-50, -50));
        const QImage released = shot(bar);
        EXPECT_EQ(at(released, addLine), name(kAddLine, Normal)) << "the release ends every press";
        // The groove keeps its hover picture with the cursor outside, because an Enter was sent
        // and no Leave.
        EXPECT_EQ(at(released, QRect(grooveOnly(), QSize(1, 1))), name(kGroove, Hover));
    }
}

// The last four values are the states expected of groove, add line, sub line and slider. The
// groove reacts to the bar as a whole: it shows hover while the slider is hovered, and pressed
// while the add line button or the slider is held.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollBarParts,
    ::testing::Values(PartCase{"idle", PartCase::Idle, Normal, Normal, Normal, Normal},
                      PartCase{"hover_groove", PartCase::HoverGroove, Hover, Normal, Normal, Normal},
                      PartCase{"hover_slider", PartCase::HoverSlider, Hover, Normal, Normal, Hover},
                      PartCase{"add_line_pressed_pointer_gone", PartCase::PressAddLineAndLeave, Pressed,
                               Pressed, Normal, Normal},
                      PartCase{"slider_pressed", PartCase::PressSlider, Pressed, Normal, Normal, Pressed}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(QVkScrollBarStyle, FixesTheThicknessOfTheBarsItStyles)
{
    for (int extent : {10, 14, 22}) {
        QScrollArea area;
        area.resize(120, 120);
        auto *content = new QWidget;
        // Content 600 high in an area of 120 forces the vertical bar to appear.
        content->setMinimumSize(80, 600);
        area.setWidget(content);
        auto *style = new UI::QVkScrollBarStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // The bar does not take ownership of its style, so the area is made the owner.
        style->setParent(&area);
        // 14 is left unset, which checks it as the default extent.
        if (extent != 14)
            style->setExtent(extent);
        auto *bar = new UI::QVkScrollBar(Qt::Vertical);
        bar->setStyle(style);
        area.setVerticalScrollBar(bar);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        EXPECT_EQ(bar->width(), extent);
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        EXPECT_EQ(style->pixelMetric(QStyle::PM_ScrollBarSliderMin),
                  fusion->pixelMetric(QStyle::PM_ScrollBarSliderMin))
            << "other metrics come from the base style";
    }
}

} // namespace
