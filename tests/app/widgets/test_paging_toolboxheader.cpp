// The side-panel section header: buttons and labels found by name, the
// separators between buttons, the two clicked signals and the icon.
#include "realskin.h"

#include <widgets/ovcontainer.h>
#include <widgets/vklabel.h>
#include <widgets/vktoolboxheader.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The smallest container that can be created: its callback ignores the arguments and answers 0.
// The tests use it only to hand a skin to the header.
class SkinContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

class ToolBoxHeaderTest : public RealSkinTest
{
protected:
    void SetUp() override
    {
        // This override replaces the base SetUp(), so it has to be called by hand, and before the
        // skin is read for the container.
        RealSkinTest::SetUp();
        container.setSkin(realskin::skin());
    }
    // The object name set here is the key that findItem() looks up and that the header's clicked
    // signal reports. The button has no parent until a header takes it in.
    static QPushButton *button(const char *name)
    {
        auto *b = new QPushButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(22, 22);
        return b;
    }
    // The layout's items as "spacing N", "line", "button NAME".
    static QStringList buttonRow(UI::QVkToolBoxHeader &header)
    {
        QStringList row;
        QHBoxLayout *layout = header.buttonLayout();
        // A separator line is a widget like a button, so the label test has to come before the
        // general widget test, or lines would be listed as buttons.
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem *item = layout->itemAt(i);
            if (item->spacerItem())
                row << QStringLiteral("spacing %1").arg(item->spacerItem()->sizeHint().width());
            else if (auto *label = qobject_cast<QLabel *>(item->widget()))
                row << QStringLiteral("line %1x%2").arg(label->pixmap(Qt::ReturnByValue).width()).arg(label->pixmap(Qt::ReturnByValue).height());
            else if (item->widget())
                row << QStringLiteral("button ") + item->widget()->objectName();
        }
        return row;
    }
    SkinContainer container;
};

TEST_F(ToolBoxHeaderTest, ButtonsAreAddedOnceWithASeparatorBeforeEveryLaterOne)
{
    UI::QVkToolBoxHeader header(nullptr, &container, false);
    QPushButton *add = button("Add");
    QPushButton *discovery = button("Smart Discovery");
    header.addButton(add);
    header.addButton(add);
    header.addButton(discovery);
    // Adding the same button twice leaves one entry. The first button has no separator; the second
    // is preceded by a gap, two lines and another gap, six items in all.
    EXPECT_EQ(buttonRow(header), (QStringList{"button Add", "spacing 7", "line 1x22", "line 1x22",
                                              "spacing 7", "button Smart Discovery"}));
    // The two lines are the skin's defined colours 17 and 10.
    QHBoxLayout *layout = header.buttonLayout();
    // The index must be that of a line, since the cast result is used unchecked; in the row above
    // those are 2 and 3. Each line is one pixel wide, so its corner gives the colour.
    auto colourOf = [&](int i) {
        return qobject_cast<QLabel *>(layout->itemAt(i)->widget())->pixmap(Qt::ReturnByValue).toImage().pixelColor(0, 0);
    };
    EXPECT_EQ(colourOf(2), UI::defineColor(realskin::skin(), 17));
    EXPECT_EQ(colourOf(3), UI::defineColor(realskin::skin(), 10));
}

TEST_F(ToolBoxHeaderTest, ButtonsAndLabelsAreFoundByTheirExactName)
{
    UI::QVkToolBoxHeader header(nullptr, &container, false);
    header.addButton(button("Smart Discovery"));
    auto *count = new UI::QVkLabel(QStringLiteral("12"));
    // The label's name differs from its text on purpose: the search goes by name, so looking for
    // "12" below finds nothing.
    count->setLabelName(QStringLiteral("volumeLabel"));
    header.addLabel(count);
    header.addLabel(count);
    header.addLabel(new UI::QVkLabel(QStringLiteral("Devices")));

    ASSERT_NE(header.findItem(QStringLiteral("Smart Discovery")), nullptr);
    // The lookup is case-sensitive, so callers have to spell the name exactly as it was set.
    EXPECT_EQ(header.findItem(QStringLiteral("smart discovery")), nullptr);
    EXPECT_EQ(header.findLabel(QStringLiteral("volumeLabel")), count);
    EXPECT_EQ(header.findLabel(QStringLiteral("12")), nullptr);
    // The count label was added twice but is kept once; with the title label that makes two.
    EXPECT_EQ(header.labels().size(), 2);
}

TEST_F(ToolBoxHeaderTest, AButtonReportsItsNameAndTheStripTogglesTheSelection)
{
    UI::QVkToolBoxHeader header(nullptr, &container, false);
    QPushButton *add = button("Add");
    header.addButton(add);
    // Labels see the press too, and must not hand it back to the header.
    auto *title = new UI::QVkLabel(QStringLiteral("Devices"));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    header.addLabel(title);
    header.resize(300, header.minimumHeight());
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header, 5000));
    // The header has two signals called clicked: its own with the button's name, and one without
    // arguments inherited from PixmapWidget. qOverload picks which one each spy watches.
    QSignalSpy named(&header, qOverload<QString>(&UI::QVkToolBoxHeader::clicked));
    QSignalSpy strip(&header, qOverload<>(&UI::PixmapWidget::clicked));

    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(named.first().first().toString(), QStringLiteral("Add"));
    // The button's click must not count as a click on the strip as well, or pressing it would also
    // toggle the selection.
    EXPECT_EQ(strip.size(), 0);

    EXPECT_FALSE(header.isSelected());
    // The click goes to the header itself, near its left edge and halfway down. It toggles the
    // selection and leaves the count of named signals at one.
    QTest::mouseClick(&header, Qt::LeftButton, Qt::NoModifier, QPoint(5, header.height() / 2));
    EXPECT_EQ(strip.size(), 1);
    EXPECT_TRUE(header.isSelected());
    EXPECT_EQ(named.size(), 1);
}

TEST_F(ToolBoxHeaderTest, ASecondIconReplacesThePicturesOfTheFirst)
{
    UI::QVkToolBoxHeader header(nullptr, &container, false);
    QPixmap small(10, 10), large(16, 14);
    small.fill(Qt::red);
    large.fill(Qt::blue);
    header.setIcon(&small, &small);
    // Kept to compare with the widget after the second call: setIcon() has to reuse it and resize
    // it to the new picture, from 10 by 10 to 16 by 14.
    UI::PixmapWidget *icon = header.iconWidget();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(10, 10));
    header.setIcon(&large, &large);
    EXPECT_EQ(header.iconWidget(), icon);
    EXPECT_EQ(icon->size(), QSize(16, 14));
    // The header is a PixmapWidget too, but findChildren() leaves out the object it is called on,
    // so the single match is the icon. A leftover from the first call would make it two.
    EXPECT_EQ(header.findChildren<UI::PixmapWidget *>().size(), 1);
}

} // namespace
