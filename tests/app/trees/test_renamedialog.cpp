// The rename dialog: an empty OK is refused with a notice and keeps the
// dialog open, blanks pass unchanged, Enter acts as OK, and the field
// shows only what setName put there.
#include "treefixture.h"

#include <trees/renamedialog.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoralineedit.h>
#include <widgets/panelseams.h>

#include <QTest>

namespace {

using treetest::TreeHub;

// Every test starts with a dialog built with the name "Old" and already open, while the notices it
// raises are collected as text instead of being shown.
class RenameDialog : public TreeHub
{
protected:
    void SetUp() override
    {
        TreeHub::SetUp();
        ORVALITEV2::PanelSeams seams;
        // Returns 1 at once, so a click on an empty OK comes back to the test without a box to
        // close. Each notice becomes "kind|title|text".
        seams.messageBox = [this](int kind, const QString &title, const QString &text, int) {
            notices << QStringLiteral("%1|%2|%3").arg(kind).arg(title, text);
            return 1;
        };
        scope = std::make_unique<ORVALITEV2::PanelSeams::Scope>(seams);
        dialog = std::make_unique<UI::QRenameDialog>(nullptr, QStringLiteral("Old"));
        dialog->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    QLineEdit *field() const { return dialog->loginIdEdit(); }

    // Members are destroyed in reverse order: the dialog goes first, then the scope, and last this
    // list, which the message box lambda writes to through its captured this.
    QStringList notices;
    std::unique_ptr<ORVALITEV2::PanelSeams::Scope> scope;
    std::unique_ptr<UI::QRenameDialog> dialog;
};

TEST_F(RenameDialog, theFieldShowsOnlyWhatSetNamePutThere)
{
    ASSERT_TRUE(field());
    EXPECT_TRUE(field()->text().isEmpty()) << "the constructor's name is not shown";
    dialog->setName(QStringLiteral("Lobby"));
    EXPECT_EQ(field()->text(), QStringLiteral("Lobby"));
    // setName reaches only the field; name() keeps the constructor's value until OK takes the
    // text.
    EXPECT_EQ(dialog->name(), QStringLiteral("Old"));
}

TEST_F(RenameDialog, anEmptyOkShowsTheNoticeAndTheDialogStaysOpen)
{
    dialog->okButton()->click();
    EXPECT_EQ(notices, QStringList{"1|insert device name|insert device name"});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->name().isEmpty()) << "the empty text was taken before the check";
    dialog->cancelButton()->click();
    // Cancel does not bring "Old" back: the refused OK had already overwritten the name with the
    // empty text.
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_TRUE(dialog->name().isEmpty());
}

TEST_F(RenameDialog, blanksAndEnterAreAcceptedAsTyped)
{
    const struct {
        const char *name;
        QString text;
        bool enter;
    } cases[] = {{"blanks by OK", "   ", false}, {"a name by Enter", "Gate 2", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An accepted dialog is hidden, so the second case has to open it again; in the first it
        // is still open from SetUp.
        dialog->open();
        field()->setText(c.text);
        if (c.enter)
            QTest::keyClick(field(), Qt::Key_Return);
        else
            dialog->okButton()->click();
        EXPECT_EQ(dialog->result(), 1);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->name(), c.text);
    }
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(RenameDialog, enterInAnEmptyFieldShowsTheNotice)
{
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(notices.size(), 1);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(RenameDialog, theCloseButtonRejectsAndKeepsTheDialog)
{
    dialog->setName(QStringLiteral("Typed"));
    dialog->closeButton()->click();
    EXPECT_EQ(dialog->result(), 0);
    // Closing drops the typed text, because only OK or Enter copies the field into the name.
    EXPECT_EQ(dialog->name(), QStringLiteral("Old"));
}

} // namespace
