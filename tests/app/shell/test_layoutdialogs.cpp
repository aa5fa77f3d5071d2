// The layout chooser and the save-layout dialog.
#include "tabsfixture.h"

#include <shell/layoutdialogs.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoralineedit.h>
#include <widgets/vktableview.h>
#include <widgets/vktableviewitemmodel.h>

#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// ---- chooser

CLayoutItem stored(const QString &name, const QString &key, int views)
{
    // Makes an item with just the fields the chooser tests need. An empty key makes it pass for a
    // built-in layout.
    CLayoutItem item;
    item.Name = name;
    item.UniqueKey = key;
    item.NumberOfView = views;
    return item;
}

// Shows the full chooser on a prepared set of layouts. No started window or database is needed, as
// the set is passed in directly.
class Chooser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        layouts.InitDefaultLayouts();
        // Three changes to the default set: code 1 is a layout that should be listed, 10017 is a
        // stored one that should not, and removing 10005 leaves its button without a layout. They
        // come before setCustomLayout, so the dialog gets the finished set.
        layouts.SetLayout(1, stored(QStringLiteral("Mine"), QStringLiteral("k1"), 3));
        layouts.SetLayout(10017, stored(QStringLiteral("Past"), QStringLiteral("k17"), 2));
        layouts.RemoveLayout(10005);
        dialog.setCustomLayout(layouts, true);
        dialog.show();
        QCoreApplication::processEvents();
    }
    QStringList emitted(QSignalSpy &spy)
    {
        QStringList names;
        for (const QList<QVariant> &args : spy)
            names << args.at(0).toString();
        return names;
    }
    CCustomLayout layouts;
    UI::QSelecteLayoutDialog dialog{true};
    QStringList changed;
};

TEST_F(Chooser, ListsOnlyLayoutsOutsideTheBuiltInCodes)
{
    // One row out of the whole set: neither the defaults nor "Past" at code 10017 may appear.
    ASSERT_EQ(dialog.listModel()->rowCount(), 1);
    // The shown text has a leading blank, so the layout is better identified by the key kept under
    // Qt::UserRole + 1.
    EXPECT_EQ(dialog.listModel()->item(0)->text(), QStringLiteral(" Mine"));
    EXPECT_EQ(dialog.listModel()->item(0)->data(Qt::UserRole + 1).toString(), QStringLiteral("k1"));
    // No current layout has been set yet, so there is nothing to modify or delete.
    EXPECT_FALSE(dialog.modifyButton()->isEnabled());
    EXPECT_FALSE(dialog.deleteButton()->isEnabled());
}

TEST_F(Chooser, LayoutButtonsReportTheirLayoutOrOnlyHide)
{
    QObject::connect(&dialog, &UI::QSelecteLayoutDialog::signalChangeLayout,
                     [&](CLayoutItem *item) { changed << QString::number(item->ViewLayout); });
    dialog.layoutButton(10005)->click();  // not in the set
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_FALSE(dialog.isVisible());
    // The click before has hidden the dialog. It is shown again so that the next check of
    // isVisible() means something.
    dialog.show();
    dialog.layoutButton(10001)->click();
    EXPECT_EQ(changed, QStringList{QStringLiteral("10001")});
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.layoutButton(10000)) << "no 1x1 button";
}

TEST_F(Chooser, TheCurrentStoredLayoutEnablesModifyAndDelete)
{
    QStringList modified, deleted;
    QObject::connect(&dialog, &UI::QSelecteLayoutDialog::signalModifyLayout,
                     [&](CLayoutItem *item) { modified << item->Name; });
    QObject::connect(&dialog, &UI::QSelecteLayoutDialog::signalDeleteLayout,
                     [&](CLayoutItem *item) { deleted << item->Name; });
    // This item has an empty key, and the buttons stay off. The next one carries "k1", the key of
    // a layout in the set, and switches them on.
    dialog.setCurrentLayoutItem(stored(QString(), QString(), 4));  // a built-in one
    EXPECT_FALSE(dialog.modifyButton()->isEnabled());
    dialog.setCurrentLayoutItem(stored(QStringLiteral("Mine"), QStringLiteral("k1"), 3));
    EXPECT_TRUE(dialog.modifyButton()->isEnabled());
    EXPECT_TRUE(dialog.deleteButton()->isEnabled());
    // Delete is tried first because it leaves the chooser open, while modify hides it.
    dialog.deleteButton()->click();
    EXPECT_EQ(deleted, QStringList{QStringLiteral("Mine")});
    EXPECT_TRUE(dialog.isVisible()) << "delete keeps the chooser open";
    dialog.modifyButton()->click();
    EXPECT_EQ(modified, QStringList{QStringLiteral("Mine")});
    EXPECT_FALSE(dialog.isVisible());
}

TEST(ChooserCompact, HasOnlyTheFixedLayouts)
{
    UI::QSelecteLayoutDialog dialog(false);
    CCustomLayout layouts;
    layouts.InitDefaultLayouts();
    layouts.SetLayout(1, stored(QStringLiteral("Mine"), QStringLiteral("k1"), 3));
    dialog.setCustomLayout(layouts, true);
    // A stored layout is made current here as well, to run that path in the form that has no list
    // and no add button.
    dialog.setCurrentLayoutItem(stored(QStringLiteral("Mine"), QStringLiteral("k1"), 3));
    EXPECT_FALSE(dialog.listView());
    EXPECT_FALSE(dialog.addButton());
    EXPECT_EQ(dialog.height(), 80);
    // Walks through all sixteen codes from 10001 to 10016. Each needs a button in the small form
    // too.
    for (int code = 10001; code <= 10016; ++code)
        EXPECT_TRUE(dialog.layoutButton(code)) << code;
}

// ---- save layout, against the stored layouts of the started window

class SaveLayout : public tabstest::TabsWindow
{
protected:
    void SetUp() override
    {
        TabsWindow::SetUp();
        if (HasFatalFailure())
            return;
        // One stored layout is enough for the name check. Its index is read after addLayout, when
        // the record has been stored.
        TySpLayoutInfo lobby(new LAYOUT_STRUCT);
        lobby->layout_name = QStringLiteral("Lobby");
        lobby->view_layout = 1;
        ASSERT_TRUE(QGlobalConfig::instance()->addLayout(lobby));
        lobbyIndex = int(lobby->layout_index);
    }
    int lobbyIndex = 0;
};

TEST_F(SaveLayout, NamesAreCheckedAgainstTheOtherStoredLayouts)
{
    CLayoutItem lobby;
    // The item carries the index and no name, so the last case can pass only if the dialog
    // recognises the edited layout by its index.
    lobby.LayoutIndex = lobbyIndex;
    struct Case {
        const char *typed;
        bool editLobby;
        const char *message;  // empty: accepted
    };
    // "lobby" shows that letter case counts, and three blanks show that the name is not trimmed
    // before the check for an empty one.
    const Case cases[] = {
        {"", false, "Please input name"},
        {"Lobby", false, "The inputed name already exists. Please re-input name"},
        {"lobby", false, ""},
        {"   ", false, ""},
        {"Lobby", true, ""},  // its own name
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        UI::QSaveLayoutDialog dialog(nullptr, QStringLiteral("initial"), c.editLobby ? &lobby : nullptr);
        dialog.nameEdit()->setText(QString::fromLatin1(c.typed));
        QStringList shown;
        {
            // The watcher lives in its own block, around the one call that may open a box, so it
            // is gone before the results are checked.
            shelltest::ModalWatcher watcher([&](QWidget *modal) {
                if (auto *box = qobject_cast<QMessageBox *>(modal))
                    shown << box->text();
                QTimer::singleShot(0, modal, &QWidget::close);
            });
            dialog.slotClickedBtnOk();
        }
        if (*c.message) {
            EXPECT_EQ(shown, QStringList{QString::fromLatin1(c.message)});
            EXPECT_NE(dialog.result(), int(QDialog::Accepted));
            // After a refusal the dialog still reports the name it was opened with, not the text
            // that was typed.
            EXPECT_EQ(dialog.getLayoutName(), QStringLiteral("initial"));
        } else {
            EXPECT_TRUE(shown.isEmpty());
            EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
            // An accepted name comes back as typed, so the three blanks are returned untrimmed.
            EXPECT_EQ(dialog.getLayoutName(), QString::fromLatin1(c.typed));
        }
    }
}

} // namespace
