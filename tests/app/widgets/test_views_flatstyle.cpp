// The flat proxy style: indicator metrics and pictures, label texts, the
// combo box's arrow area, the cell lines and the selected row's look, and
// rectangles too thin to draw in.
#include "probes.h"
#include "skinfixture.h"

#include <widgets/flatstyle.h>

#include <QHeaderView>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace probes;

namespace {

// Global because a Qt message handler is a plain function pointer and cannot carry state of its
// own. The test that installs keepMessage clears the list first.
QStringList g_messages;

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text) { g_messages << text; }

// Fusion is named as the base so that whatever the flat style passes on does not depend on the
// desktop's default style.
std::unique_ptr<QFlatStyle> flat()
{
    return std::make_unique<QFlatStyle>(QStyleFactory::create(QStringLiteral("Fusion")));
}

// A new QImage has undefined contents, so the fill is needed. Afterwards a pixel with alpha above
// 0 is one the style has painted.
QImage blank(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

TEST(FlatStyle, indicatorMetricsComeFromTheSkinOrAre16)
{
    {
        // A null skin makes the style fall back to 16 x 16. The block ends this fixture before the
        // next one puts a real skin in place.
        skinfixture::HubSkin none(nullptr);
        auto style = flat();
        EXPECT_EQ(style->pixelMetric(QStyle::PM_IndicatorWidth), 16);
        EXPECT_EQ(style->pixelMetric(QStyle::PM_IndicatorHeight), 16);
        EXPECT_EQ(style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing), 8);
    }
    GUI_SKIN::CSkinEntry *skin = skinfixture::skin();
    ASSERT_TRUE(skin);
    skinfixture::HubSkin hub(skin);
    auto style = flat();
    // The expected size is read from the skin's own picture, so the test still holds if that
    // picture gets another size.
    const QPixmap *off = skin->get_button_image(79)->normal;
    ASSERT_TRUE(off);
    EXPECT_EQ(style->pixelMetric(QStyle::PM_IndicatorWidth), off->width());
    EXPECT_EQ(style->pixelMetric(QStyle::PM_IndicatorHeight), off->height());
}

TEST(FlatStyle, theSkinsArrowIsDrawnCentredUnscaled)
{
    GUI_SKIN::CSkinEntry *skin = skinfixture::skin();
    ASSERT_TRUE(skin);
    skinfixture::HubSkin hub(skin);
    auto style = flat();
    const QPixmap arrow = *skin->get_button_image(43)->normal;
    QStyleOption option;
    option.rect = QRect(0, 0, 40, 30);
    option.state = QStyle::State_Enabled;
    QImage drawn = blank(option.rect.size());
    {
        // The painter lives in its own block so that it has finished before the image is compared.
        QPainter p(&drawn);
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &p);
    }
    QImage expected = blank(option.rect.size());
    {
        QPainter p(&expected);
        // Centring uses the picture's size capped at 30, the short side of the 40 x 30 rectangle.
        // A 10 x 6 arrow would land at x = (40 - 10) / 2 = 15 and y = (30 - 6) / 2 = 12.
        p.drawPixmap((40 - qMin(30, arrow.width())) / 2, (30 - qMin(30, arrow.height())) / 2,
                     arrow);
    }
    EXPECT_EQ(drawn, expected);
}

// Four solid check pictures 10 x 10, one colour per state.
class Indicator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each state gets a colour of its own, so the colour of one pixel tells which of the four
        // pictures was drawn.
        for (int k = 0; k < 4; ++k)
            pictures[k] = solid(QSize(10, 10), colour(Checked, k));
        style = flat();
        // The order is off, off hover, on, on hover, the same as the picture numbers in the cases
        // below. The style is given pointers to the fixture's own pixmaps.
        style->setIndicatorPixmaps(&pictures[0], &pictures[1], &pictures[2], &pictures[3]);
    }
    // The picture drawn and where, for a 40 x 20 cell.
    std::pair<std::string, int> draw(QStyle::State state, const QString &text)
    {
        // Returns the colour name and x of the first painted pixel, which is the picture's left
        // edge, or "none" and -1 if the row stayed empty.
        QStyleOptionButton option;
        option.rect = QRect(0, 0, 40, 20);
        option.state = state | QStyle::State_Enabled;
        option.text = text;
        QImage image = blank(option.rect.size());
        {
            QPainter p(&image);
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p);
        }
        // One row is enough: a 10-pixel picture centred in a height of 20 covers rows 5 to 14, so
        // row 10 crosses it.
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, 10)) != 0)
                return {probe(image, x, 10), x};
        return {"none", -1};
    }
    // Declared before the style so that they are destroyed after it and the pointers handed over
    // in SetUp stay valid for the style's whole life.
    QPixmap pictures[4];
    std::unique_ptr<QFlatStyle> style;
};

TEST_F(Indicator, centredWithoutTextAtTheLeftWithOneInThePictureOfItsState)
{
    struct Case
    {
        QStyle::State state;
        int picture; // 0 off, 1 off hover, 2 on, 3 on hover
    };
    const Case cases[] = {
        {QStyle::State_Off, 0},
        {QStyle::State_Off | QStyle::State_MouseOver, 1},
        {QStyle::State_On, 2},
        {QStyle::State_On | QStyle::State_MouseOver, 3},
    };
    for (const Case &c : cases) {
        // Without text the picture is centred, at (40 - 10) / 2 = 15; with a label it moves to x =
        // 0 to make room.
        EXPECT_EQ(draw(c.state, QString()), std::make_pair(name(Checked, c.picture), 15))
            << c.picture;
        EXPECT_EQ(draw(c.state, QStringLiteral("label")),
                  std::make_pair(name(Checked, c.picture), 0))
            << c.picture;
    }
    // Same rectangle, but not a QStyleOptionButton. The style must check the option's type before
    // it reads button fields such as the text.
    QStyleOption notAButton;
    notAButton.rect = QRect(0, 0, 40, 20);
    QImage image = blank(notAButton.rect.size());
    {
        QPainter p(&image);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &notAButton, &p);
    }
    EXPECT_EQ(image, blank(notAButton.rect.size())) << "only button options get an indicator";
}

// The literal label text "empty" stands for no label: the icon is drawn and the word is not. Other
// text, such as "Motion", is drawn to the right of the icon.
TEST(FlatStyle, aLabelEmptyDrawsOnlyItsIcon)
{
    auto style = flat();
    QStyleOptionButton option;
    option.rect = QRect(0, 0, 120, 24);
    option.state = QStyle::State_Enabled;
    option.icon = QIcon(solid(QSize(16, 16), colour(Icon, Normal)));
    option.iconSize = QSize(16, 16);
    option.palette.setColor(QPalette::WindowText, colour(Text, Normal));
    auto draw = [&](const QString &text) {
        option.text = text;
        QImage image = blank(option.rect.size());
        QPainter p(&image);
        style->drawControl(QStyle::CE_CheckBoxLabel, &option, &p);
        // The painter must end before the image is returned, because an image must not be handed
        // on while it is being painted.
        p.end();
        return image;
    };
    const QImage empty = draw(QStringLiteral("empty"));
    // The icon is 16 wide and starts at the left edge. The text is looked for from x = 20 on, so
    // icon pixels cannot be taken for text.
    EXPECT_TRUE(contains(empty, QRect(0, 0, 16, 24), colour(Icon, Normal)));
    EXPECT_FALSE(contains(empty, QRect(20, 0, 100, 24), colour(Text, Normal)));
    const QImage text = draw(QStringLiteral("Motion"));
    EXPECT_TRUE(contains(text, QRect(20, 0, 100, 24), colour(Text, Normal)));
    EXPECT_FALSE(contains(text, QRect(0, 0, 20, 24), colour(Text, Normal)))
        << "text right of the icon";
}

TEST(FlatStyle, aComboBoxArrowTakes14PixelsEnding10FromTheRight)
{
    auto style = flat();
    QStyleOptionComboBox option;
    option.rect = QRect(0, 0, 100, 22);
    const QRect arrow
        = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow);
    // The area ends 10 before the right edge, at 100 - 10 = 90, and starts 14 earlier, at 76.
    // QRect::right() is the last column inside, hence 89.
    EXPECT_EQ(arrow.left(), 76);
    EXPECT_EQ(arrow.right(), 89);
    EXPECT_EQ(arrow.height(), 22);
    // The edit field is the full rectangle and so lies under the arrow too; it is not shortened by
    // the arrow's width.
    EXPECT_EQ(style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField),
              option.rect);
    option.direction = Qt::RightToLeft;
    // Right to left mirrors the area within the rectangle: 100 - 76 - 14 = 10.
    EXPECT_EQ(style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow),
              QRect(10, 0, 14, 22));
}

TEST(FlatStyle, cellsGetLinesOnTheWindowFillAndSelectionOnlyChangesTheText)
{
    auto style = flat();
    QStandardItemModel model;
    // Equal texts, so the rows differ only by position and selection.
    for (const char *text : {"MM", "MM", "MM"})
        model.appendRow(new QStandardItem(QString::fromLatin1(text)));
    QTableView view;
    // setStyle does not take ownership. The style is declared before the view and so outlives it.
    view.setStyle(style.get());
    view.setModel(&model);
    // The view's own grid is off, so the lines found below come from the style.
    view.setShowGrid(false);
    // No keyboard focus, so no focus frame over the current row.
    view.setFocusPolicy(Qt::NoFocus);
    view.horizontalHeader()->hide();
    view.verticalHeader()->hide();
    view.verticalHeader()->setDefaultSectionSize(20);
    // Four different colours for four roles: a pixel's colour then tells which role the style
    // used, and a selection filled with Highlight would show up at once.
    QPalette pal = view.palette();
    pal.setColor(QPalette::Window, colour(Fill, Normal));
    pal.setColor(QPalette::Highlight, colour(Fill, Selected));
    pal.setColor(QPalette::Text, colour(Text, Normal));
    pal.setColor(QPalette::HighlightedText, colour(Text, Selected));
    view.setPalette(pal);
    view.setGeometry(50, 50, 200, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.selectRow(1);
    const QImage image = shot(view.viewport());
    const QRect r0 = view.visualRect(model.index(0, 0));
    const QRect r1 = view.visualRect(model.index(1, 0));
    ASSERT_EQ(r0.top(), 0);
    // None of the palette roles set above has this colour, so finding it means that the style drew
    // a line.
    const std::string line = "#ff1c2d3f";
    const std::string window = name(Fill, Normal);
    // Probed right of the texts and clear of the current cell's focus frame.
    auto at = [&](int y) { return probe(image, 70, y); };
    // Rows are 20 high, so row 0 covers y = 0 to 19. It gets a line at its top as well as its
    // bottom; row 1 gets just the one at y = 39, because the line at y = 19 already separates the
    // two.
    EXPECT_EQ(at(r0.top()), line) << "above the first row";
    EXPECT_EQ(at(r0.bottom()), line);
    EXPECT_EQ(at(r1.top()), window) << "no line above the second row";
    EXPECT_EQ(at(r1.center().y()), window) << "the selected row keeps Window";
    EXPECT_EQ(at(r1.bottom()), line);
    // Leaves out the top and bottom pixel rows, so the text checks look at the cell's inside and
    // not at its lines.
    const QRect inside1 = r1.adjusted(0, 1, 0, -1);
    EXPECT_TRUE(contains(image, inside1, colour(Text, Selected)));
    EXPECT_FALSE(contains(image, inside1, colour(Fill, Selected)));
    EXPECT_FALSE(contains(image, inside1, colour(Text, Normal)));
    EXPECT_TRUE(contains(image, r0.adjusted(0, 1, 0, -1), colour(Text, Normal)));
    EXPECT_FALSE(contains(image, QRect(0, 0, 10, r0.height()), colour(Text, Normal)))
        << "text moved 10 right";
}

TEST(FlatStyle, aRectangleOnePixelThinDrawsNothingAndLeavesThePainterAsItWas)
{
    auto style = flat();
    QPixmap arrow = solid(QSize(6, 6), colour(Icon, Normal));
    // With pictures set there is something to draw, so an empty image is the result of the thin
    // rectangle and not of a missing arrow.
    style->setArrowPixmaps(&arrow, &arrow, &arrow);
    for (const QRect &thin : {QRect(0, 0, 20, 1), QRect(0, 0, 1, 20)}) {
        QImage image = blank(QSize(20, 20));
        g_messages.clear();
        // The handler goes in before the painter starts and is taken out after the painter has
        // ended, because Qt reports unbalanced save() calls at the end. Restoring it earlier would
        // lose that warning.
        const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
        QPainter p(&image);
        // An opacity other than the default of 1.0, so that both a change and a reset by the style
        // would be noticed.
        p.setOpacity(0.5);
        QStyleOption option;
        option.rect = thin;
        option.state = QStyle::State_Enabled;
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &p);
        EXPECT_DOUBLE_EQ(p.opacity(), 0.5);
        p.end(); // warns about states the style left saved
        qInstallMessageHandler(previous);
        EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(image, blank(QSize(20, 20)));
    }
}

} // namespace
