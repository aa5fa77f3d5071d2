// The event side's radio dialogs over the real skin: titles and boxes in
// their order, at most one tick, none for an index out of range, and the
// answer of OK, Cancel and the close button.
#include "setupfixture.h"

#include <setup/qeventparamdialogs.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoralabel.h>

#include <QTest>

#include <functional>
#include <memory>

namespace {

// Adds no state to the base fixture: each test builds its own dialogs and switches off their
// delete-on-close attribute.
class EventDialogs : public SetupSkinTest
{
};

// Counts the checked boxes themselves instead of asking getSelectedIndex(), since a single index
// could not show that two boxes are ticked at once.
int ticked(const UI::QEventRadioDialog &dialog)
{
    int n = 0;
    for (const QIvoraRadioBox *box : dialog.radioBoxes())
        n += box->isChecked() ? 1 : 0;
    return n;
}

} // namespace

TEST_F(EventDialogs, RadioDialogsOfferTheirIndexesInOrder)
{
    struct Case {
        // A factory, so that each dialog is built inside the loop, under its own trace, and is
        // gone before the next one is made.
        std::function<UI::QEventRadioDialog *()> make;
        QString title;
        QStringList texts;
    };
    const Case cases[] = {
        {[] { return new UI::QEventTriggerDialog; }, "Trigger", {"1", "2", "3", "4"}},
        {[] { return new UI::QEventVALineDialog; }, "VA Line", {"Any", "Clockwise", "CounterClockwise"}},
        {[] { return new UI::QEventVAFieldDialog; }, "VA Field", {"Any", "Enter", "Exit", "Appear", "Disappear"}},
        {[] { return new UI::QEventVAIntrusionDialog; }, "VA Intrusion", {"Any", "Enter", "Exit", "Appear"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // The unique_ptr owns the dialog, so delete-on-close must be off before OK is pressed;
        // otherwise the dialog could be freed twice, and result() would be read from a dead
        // object.
        std::unique_ptr<UI::QEventRadioDialog> dialog(c.make());
        // As the table runs them: it deletes the dialog itself.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_EQ(dialog->titleText(), c.title);
        QStringList texts;
        for (const QIvoraRadioBox *box : dialog->radioBoxes())
            texts << box->label()->text();
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(dialog->getSelectedIndex(), -1) << "none ticked at first";
        // Each pass starts with the previous box still ticked, so a count of 1 also shows that the
        // old tick was cleared.
        for (int i = 0; i < c.texts.size(); ++i) {
            dialog->setSelectedIndex(i);
            EXPECT_EQ(dialog->getSelectedIndex(), i);
            EXPECT_EQ(ticked(*dialog), 1);
        }
        // The size is the first index out of range, 4 for the four trigger boxes. The loop left
        // the last box ticked, so a count of 0 means that the call clears the tick and does not
        // just ignore the index.
        dialog->setSelectedIndex(int(c.texts.size()));
        EXPECT_EQ(ticked(*dialog), 0) << "an index beyond the boxes";
        // OK is accepted without a tick: the result is 1 while the index stays -1, so a caller has
        // to look at both.
        dialog->slotClickedBtnOk();
        EXPECT_EQ(dialog->result(), 1);
        EXPECT_EQ(dialog->getSelectedIndex(), -1);
    }
}

TEST_F(EventDialogs, ATickClearsTheOthersAndMayBeTakenBack)
{
    UI::QEventVAFieldDialog field;
    field.setAttribute(Qt::WA_DeleteOnClose, false);
    const QList<QIvoraRadioBox *> boxes = field.radioBoxes();
    // Stops the test here if the count is wrong, because the lines below index the list directly.
    ASSERT_EQ(boxes.size(), 5);
    // Ticks the boxes directly, not through setSelectedIndex(), so clearing the other box has to
    // follow from the box's own change of state.
    boxes[1]->setChecked(true);  // "Enter"
    boxes[2]->setChecked(true);  // "Exit"
    EXPECT_FALSE(boxes[1]->isChecked());
    EXPECT_EQ(field.getSelectedIndex(), 2);
    EXPECT_EQ(ticked(field), 1);
    boxes[2]->setChecked(false);
    EXPECT_EQ(field.getSelectedIndex(), -1) << "the ticked box reported false";

    UI::QEventVAIntrusionDialog intrusion;
    intrusion.setAttribute(Qt::WA_DeleteOnClose, false);
    // The valid indexes here are 0 to 3, so 5 leaves every box clear.
    intrusion.setSelectedIndex(5);
    EXPECT_EQ(ticked(intrusion), 0);
    intrusion.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&intrusion));
    QTest::mouseClick(intrusion.okButton(), Qt::LeftButton);
    EXPECT_EQ(intrusion.result(), 1);
    EXPECT_EQ(intrusion.getSelectedIndex(), -1) << "OK with nothing ticked";

    // Both ways of dismissing the dialog start with the second box ticked, so a result of 0 is
    // seen with a choice present.
    for (const bool viaClose : {false, true}) {
        UI::QEventTriggerDialog trigger;
        trigger.setAttribute(Qt::WA_DeleteOnClose, false);
        trigger.setSelectedIndex(1);
        trigger.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&trigger));
        QTest::mouseClick(viaClose ? trigger.closeButton() : trigger.cancelButton(), Qt::LeftButton);
        EXPECT_EQ(trigger.result(), 0);
        // A QDialog's result is 0 before it is answered too, so it is the hidden window that
        // proves the click closed it.
        EXPECT_FALSE(trigger.isVisible());
    }
}
