// The colour check box and colour combo box: right clicks, the popup of
// long lists laid over the box and kept on the screen, and the list rows.
#include "probes.h"
#include "skinfixture.h"

#include <widgets/colorcheckbox.h>
#include <widgets/colorcombobox.h>
#include <widgets/flatstyle.h>
#include <widgets/skinholder.h>

#include <QAbstractItemView>
#include <QFrame>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace probes;

namespace {

class ColorControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        skin = skinfixture::skin();
        ASSERT_TRUE(skin);
        hub = std::make_unique<skinfixture::HubSkin>(skin);
        holder.setSkin(skin);
    }
    // A box of count items, 120 x 24, at global pos inside a window.
    UI::QColorComboBox *comboAt(const QPoint &pos, int count)
    {
        // Replacing the window destroys the previous one together with its box, so a pointer from
        // an earlier comboAt() call must not be used after the next.
        window = std::make_unique<QWidget>();
        // The box sits at (10, 10) in its window, so shifting the window back by the same amount
        // puts the box itself at pos.
        window->setGeometry(QRect(pos - QPoint(10, 10), QSize(140, 44)));
        auto *box = new UI::QColorComboBox(window.get(), &holder);
        box->setGeometry(10, 10, 120, 24);
        for (int k = 0; k < count; ++k)
            box->addItem(QStringLiteral("item %1").arg(k));
        window->show();
        // EXPECT is used because ASSERT returns without a value and so needs a void function.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return box;
    }
    // Qt's combo box builds its popup frame on demand, so this can be null before showPopup().
    static QFrame *popup(UI::QColorComboBox *box) { return box->findChild<QFrame *>(); }

    GUI_SKIN::CSkinEntry *skin = nullptr;
    std::unique_ptr<skinfixture::HubSkin> hub;
    UI::CSkinHolder holder;
    std::unique_ptr<QWidget> window;
};

TEST_F(ColorControls, aRightClickChangesNothing)
{
    QWidget host;
    auto *check = new UI::QColorCheckBox(&host, &holder);
    check->setButtonSize(40, 20);
    EXPECT_TRUE(qobject_cast<QFlatStyle *>(check->style())) << "skin pictures make it flat";
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QTest::mouseClick(check, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_FALSE(check->isChecked());
    // The same point with the left button shows that the spot does react, so the right click was
    // ignored and did not simply miss.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(check->isChecked());

    UI::QColorComboBox *box = comboAt(QPoint(100, 100), 3);
    QSignalSpy clicked(box, SIGNAL(signalComboClicked()));
    // The signal comes for the right button too; only the popup is held back.
    QTest::mousePress(box, Qt::RightButton, {}, QPoint(20, 12));
    QTest::mouseRelease(box, Qt::RightButton, {}, QPoint(20, 12));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(box->view()->isVisible());
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(20, 12));
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_TRUE(box->view()->isVisible());
    box->hidePopup();
}

TEST_F(ColorControls, longListsPopUpSevenBoxHeightsOverTheBox)
{
    const QPoint at(100, 100);
    // Seven items is the longest list left to Qt's popup. With eight the frame covers the box and
    // is 24 * 7 = 168 high, less than the 272 that eight rows of 34 would need.
    for (int count : {7, 8}) {
        UI::QColorComboBox *box = comboAt(at, count);
        box->showPopup();
        QFrame *frame = popup(box);
        ASSERT_TRUE(frame && frame->isVisible()) << count;
        const QRect overBox(box->mapToGlobal(QPoint(0, 0)), QSize(120, 24 * 7));
        if (count == 7)
            EXPECT_NE(frame->geometry(), overBox) << "Qt's own popup";
        else
            EXPECT_EQ(frame->geometry(), overBox);
        // Every list row is 34 high whatever the font.
        EXPECT_EQ(box->view()->visualRect(box->model()->index(0, 0)).height(), 34);
        box->hidePopup();
    }
}

TEST_F(ColorControls, aPopupOverTheScreensEdgeMovesBackByTheOverflow)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case
    {
        const char *where;
        QPoint boxAt;
    };
    const Case cases[] = {
        {"bottom", QPoint(100, screen.bottom() - 60)},
        {"right", QPoint(screen.right() - 60, 100)},
    };
    for (const Case &c : cases) {
        UI::QColorComboBox *box = comboAt(c.boxAt, 9);
        box->showPopup();
        QFrame *frame = popup(box);
        ASSERT_TRUE(frame) << c.where;
        // The expected place starts from where the box really is, not from boxAt, in case the
        // window was placed elsewhere.
        QRect wanted(box->mapToGlobal(QPoint(0, 0)), QSize(120, 24 * 7));
        // The part on the screen is measured before any move. In the bottom case the box starts 60
        // above the last row, so 61 of 168 rows are inside; moving up by 168 - 61 = 107 puts the
        // last popup row on the last screen row. The right case moves by 120 - 61 = 59.
        const QRect inside = wanted & screen;
        if (wanted.bottom() > screen.bottom())
            wanted.translate(0, -(wanted.height() - inside.height()));
        if (wanted.right() > screen.right())
            wanted.translate(-(wanted.width() - inside.width()), 0);
        EXPECT_EQ(frame->geometry(), wanted) << c.where;
        EXPECT_TRUE(screen.contains(frame->geometry())) << c.where;
        box->hidePopup();
    }
}

TEST_F(ColorControls, buttonTextColourBringsBackTheButtonPalette)
{
    UI::QColorCheckBox check(nullptr, &holder);
    const QColor before = check.palette().color(QPalette::Window);
    check.setColors(colour(Fill, Normal), colour(Fill, Pressed), colour(Fill, Hover),
                    colour(Fill, Disabled), colour(Fill, Selected));
    EXPECT_EQ(check.palette().color(QPalette::Base), colour(Fill, Normal));
    // Setting the text colour after setColors() discards the Base colour set there, and Window
    // matches the application's palette again; only the new text colour stands out.
    check.setButtonTextColor(colour(Text, Normal));
    EXPECT_EQ(check.buttonTextColor(), colour(Text, Normal));
    EXPECT_EQ(check.palette().color(QPalette::ButtonText), colour(Text, Normal));
    EXPECT_NE(check.palette().color(QPalette::Base), colour(Fill, Normal));
    EXPECT_EQ(check.palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Window));
    Q_UNUSED(before);
}

} // namespace
