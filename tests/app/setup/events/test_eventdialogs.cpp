// The event side's radio dialogs over the real skin: titles and boxes in
// their order, at most one tick, none for an index out of range, and the
// answer of OK, Cancel and the close button.
#include "../setupfixture.h"

#include <setup/events/qeventparamdialogs.h>
#include <widgets/colorcombobox.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoralabel.h>
#include <widgets/ivoralineedit.h>
#include <widgets/panelseams.h>

#include <QMediaPlayer>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Adds nothing to the skin fixture; it gives these tests a suite name of their own.
class EventDialogs : public SetupSkinTest
{
};

// Counts the ticked boxes themselves, because getSelectedIndex() returns a single index and could
// not reveal two ticks at once.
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
    // A case holds a function that makes the dialog, so each dialog is built when its turn comes
    // and is gone before the next one.
    struct Case {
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
        std::unique_ptr<UI::QEventRadioDialog> dialog(c.make());
        // As the table runs them: it deletes the dialog itself.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_EQ(dialog->titleText(), c.title);
        QStringList texts;
        for (const QIvoraRadioBox *box : dialog->radioBoxes())
            texts << box->label()->text();
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(dialog->getSelectedIndex(), -1) << "none ticked at first";
        // The ticks are set one after the other without clearing in between, so a count of 1 shows
        // that the earlier tick was taken away.
        for (int i = 0; i < c.texts.size(); ++i) {
            dialog->setSelectedIndex(i);
            EXPECT_EQ(dialog->getSelectedIndex(), i);
            EXPECT_EQ(ticked(*dialog), 1);
        }
        // The first index past the end, 4 for the Trigger dialog. The last box is still ticked
        // from the loop, so the count of 0 proves that such an index clears rather than being
        // ignored.
        dialog->setSelectedIndex(int(c.texts.size()));
        EXPECT_EQ(ticked(*dialog), 0) << "an index beyond the boxes";
        // OK is accepted, result 1, even with nothing ticked; the caller has to read -1 as "no
        // choice".
        dialog->slotClickedBtnOk();
        EXPECT_EQ(dialog->result(), 1);
        EXPECT_EQ(dialog->getSelectedIndex(), -1);
    }
}

TEST_F(EventDialogs, ATickClearsTheOthersAndMayBeTakenBack)
{
    UI::QEventVAFieldDialog field;
    // The dialog is on the stack, so a close must not delete it. The same holds for the other
    // stack dialogs here.
    field.setAttribute(Qt::WA_DeleteOnClose, false);
    const QList<QIvoraRadioBox *> boxes = field.radioBoxes();
    // Checked with ASSERT because the lines below index into the list.
    ASSERT_EQ(boxes.size(), 5);
    boxes[1]->setChecked(true);  // "Enter"
    boxes[2]->setChecked(true);  // "Exit"
    EXPECT_FALSE(boxes[1]->isChecked());
    EXPECT_EQ(field.getSelectedIndex(), 2);
    EXPECT_EQ(ticked(field), 1);
    // Unlike a usual radio group, the ticked box can be switched off again, which leaves no choice
    // at all.
    boxes[2]->setChecked(false);
    EXPECT_EQ(field.getSelectedIndex(), -1) << "the ticked box reported false";

    UI::QEventVAIntrusionDialog intrusion;
    intrusion.setAttribute(Qt::WA_DeleteOnClose, false);
    // The four boxes have indexes 0 to 3, so 5 ticks none.
    intrusion.setSelectedIndex(5);
    EXPECT_EQ(ticked(intrusion), 0);
    // From here on the buttons get real mouse clicks, so the window has to be on screen first.
    intrusion.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&intrusion));
    QTest::mouseClick(intrusion.okButton(), Qt::LeftButton);
    EXPECT_EQ(intrusion.result(), 1);
    EXPECT_EQ(intrusion.getSelectedIndex(), -1) << "OK with nothing ticked";

    // Cancel and the close button must behave alike: result 0 and the window gone, although a box
    // was ticked.
    for (const bool viaClose : {false, true}) {
        UI::QEventTriggerDialog trigger;
        trigger.setAttribute(Qt::WA_DeleteOnClose, false);
        trigger.setSelectedIndex(1);
        trigger.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&trigger));
        QTest::mouseClick(viaClose ? trigger.closeButton() : trigger.cancelButton(), Qt::LeftButton);
        EXPECT_EQ(trigger.result(), 0);
        EXPECT_FALSE(trigger.isVisible());
    }
}

TEST_F(EventDialogs, TheSoundDialogPlaysPicksAndClearsItsPath)
{
    // The hooks below capture these three by reference. They record what the dialog asks for, and
    // a later change of the answer steers what the next file dialog returns.
    QList<QPair<QUrl, int>> played;
    QStringList asked;
    QString answer;
    ORVALITEV2::PanelSeams hooks;
    hooks.playSound = [&](const QUrl &url, int volume) { played.append({url, volume}); };
    hooks.openFileName = [&](const QString &caption, const QString &folder, const QString &filter) {
        asked << caption << folder << filter;
        return answer;
    };
    // Installed before the dialog is made and, being declared earlier, removed after it is
    // destroyed, so the hooks hold for the dialog's whole life.
    ORVALITEV2::PanelSeams::Scope scope(hooks);

    UI::QEventSoundDialog dialog;
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(dialog.titleText(), "Sound");
    ASSERT_EQ(dialog.soundList()->count(), 2);
    EXPECT_EQ(dialog.soundList()->itemText(0), "ORVALITE 1");
    EXPECT_EQ(dialog.soundList()->itemText(1), "USER MODE");
    EXPECT_EQ(dialog.soundList()->currentIndex(), 0);
    // The built-in sound is a resource URL, of which the field shows just the last part.
    const QString builtIn = QStringLiteral("qrc:/OrvaliteV2/wav/orvalite_sound_1.wav");
    EXPECT_EQ(dialog.getSoundPath(), builtIn);
    EXPECT_EQ(dialog.pathField()->text(), "orvalite_sound_1.wav");

    QTest::mouseClick(dialog.playButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.playButton(), Qt::LeftButton);
    ASSERT_EQ(played.size(), 2) << "a second click plays again from the start";
    EXPECT_EQ(played[0].first, QUrl(builtIn));
    // 50 is the volume the dialog hands to the player hook.
    EXPECT_EQ(played[0].second, 50);
    EXPECT_EQ(played[1], played[0]);

    // Cancelling the file dialog changes nothing; a pick shows the whole path.
    QTest::mouseClick(dialog.folderButton(), Qt::LeftButton);
    // The answer is still empty, which stands for a cancelled dialog. One call records three
    // strings: caption, start folder and filter.
    EXPECT_EQ(asked, (QStringList{"Select Sound file", "", "wav files (*.wav);;All files (*.*)"}));
    EXPECT_EQ(dialog.getSoundPath(), builtIn);
    // The space in the name checks that the path survives the way into a file URL.
    answer = QStringLiteral("/srv/sounds/door bell.wav");
    QTest::mouseClick(dialog.folderButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.getSoundPath(), answer);
    EXPECT_EQ(dialog.pathField()->text(), answer);
    QTest::mouseClick(dialog.playButton(), Qt::LeftButton);
    ASSERT_EQ(played.size(), 3);
    EXPECT_EQ(played[2].first, QUrl::fromLocalFile(answer)) << "a path without a scheme is a file";

    // "USER MODE" clears the path; the play button then does nothing.
    dialog.soundList()->setCurrentIndex(1);
    EXPECT_EQ(dialog.getSoundPath(), "");
    EXPECT_EQ(dialog.pathField()->text(), "");
    QTest::mouseClick(dialog.playButton(), Qt::LeftButton);
    // Still the three plays from before, so the click with an empty path never reached the hook.
    EXPECT_EQ(played.size(), 3);

    // A stored path: the field shows its file name, the list is left alone.
    dialog.soundList()->setCurrentIndex(0);
    // The setter differs from a pick: a pick put the whole path in the field, while this shows
    // "alarm.wav" and getSoundPath() still returns the full path.
    dialog.setSoundPath(QStringLiteral("/data/alarm.wav"));
    EXPECT_EQ(dialog.pathField()->text(), "alarm.wav");
    EXPECT_EQ(dialog.soundList()->currentIndex(), 0);
    dialog.slotClickedBtnOk();
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(dialog.getSoundPath(), "/data/alarm.wav");
}

TEST_F(EventDialogs, WithoutTheHookThePlayerIsMadeOnFirstPlayAndAnEmptyPathPlaysNothing)
{
    // No hooks are installed in this test, so the play button works with a real QMediaPlayer.
    UI::QEventSoundDialog dialog;
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    // "USER MODE" empties the path first, so the clicks below have nothing to play and the test
    // needs no sound device.
    dialog.soundList()->setCurrentIndex(1);
    // The player is looked up among the dialog's children: none exists until the first click makes
    // one.
    EXPECT_EQ(dialog.findChild<QMediaPlayer *>(), nullptr);
    QTest::mouseClick(dialog.playButton(), Qt::LeftButton);
    QMediaPlayer *player = dialog.findChild<QMediaPlayer *>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->state(), QMediaPlayer::StoppedState);
    // The player exists but was given no media, so an empty path stops short of loading anything.
    EXPECT_TRUE(player->media().isNull());
    QTest::mouseClick(dialog.playButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.findChildren<QMediaPlayer *>().size(), 1) << "one player for the dialog's life";
}
