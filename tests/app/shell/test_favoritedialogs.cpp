// The favourite dialogs against the started main window, its real display
// surfaces and the configuration database, read back with the sqlite3 tool.
#include "tabsfixture.h"

#include <config/favoritemanager.h>
#include <devices/deviceinfo.h>
#include <dizezaruda/dizezaruda.h>
#include <shell/favoritedialogs.h>
#include <shell/sidepanel.h>
#include <widgets/colormessagebox.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoralineedit.h>

#include <QDomDocument>
#include <QFile>
#include <QMessageBox>

namespace {

using namespace tabstest;

// The tests compare this text whole with the message of the box, so its wording has to match the
// dialog's letter for letter.
const QString kDuplicate = QStringLiteral(
    "The same favorite name is already existing. Please use a different name of the favorite.");

// Gives each test a started window with the administrator logged in, a registered camera and a
// display panel to bind it to. The helpers fill in a dialog, press its OK and collect the boxes
// that open. The results are then read from the database file by a separate process, so a value
// that reached only the hub's memory does not pass.
class FavoriteDialogs : public TabsWindow
{
protected:
    void SetUp() override
    {
        TabsWindow::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone. Without this check
        // the lines below would go on with a window that was not fully built.
        if (HasFatalFailure())
            return;
        // Later tests depend on this pair: "admin" is the login expected in a stored session, and
        // the password is the text that must not appear in it.
        ASSERT_TRUE(logIn(QStringLiteral("admin"), QStringLiteral("kvrtq")));
        settle();
        camera = TySpDeviceInfo(new DEVICE_INFO);
        // Views are bound by this UUID, but the stored document is expected to name the camera by
        // its unique key. The two strings differ so that a mix-up shows. Index 7 and type 2 come
        // back in the layout test.
        camera->SetUuid(QStringLiteral("{run-time-camera}"));
        camera->SetUniqueKey(QStringLiteral("camera-unique"));
        camera->SetDeviceIndex(7);
        camera->SetDeviceType(2);
        ASSERT_TRUE(QGlobalConfig::instance()->addDevice(camera, false, false));
        // There may be no current display panel yet. A tab is then added, so that the tests can
        // use panel without checking it.
        panel = embedded->tabWidget()->currentDispPanel();
        if (!panel)
            panel = embedded->tabWidget()->addDispPanel(-2);
        ASSERT_TRUE(panel && panel->GetDisplay());
        side = embedded->getSidePanel();
        ASSERT_TRUE(side);
    }

    // Runs ok() with every modal box that opens noted and closed.
    void pressOk(const std::function<void()> &ok)
    {
        // The watcher has to exist before ok() runs. A modal box blocks inside that call, so its
        // text can be noted and the box closed only from this callback.
        shelltest::ModalWatcher watcher([this](QWidget *modal) {
            // A modal widget of neither kind is closed as well, but it leaves no entry in boxes.
            if (auto *box = qobject_cast<QColorMessageBox *>(modal))
                boxes << box->message();
            else if (auto *plain = qobject_cast<QMessageBox *>(modal))
                boxes << plain->text();
            // The close is posted, so it happens after this callback has returned. With modal as
            // the context object, the timer is dropped if the box is destroyed first.
            QTimer::singleShot(0, modal, &QWidget::close);
        });
        ok();
    }

    // Name and document of every stored favourite row, by index.
    QStringList storedRows(const QString &column = QStringLiteral("favorite_name"))
    {
        const QString path =
            QGlobalConfig::instance()->getWorkDirectory() + QStringLiteral("/configDatabase.db3");
        // The column is pasted into the statement as text, so a caller may pass an SQL expression.
        // With '[' || favorite_name || ']' the name "Alpha " is printed as "[Alpha ]", which makes
        // blanks at either end visible.
        const orvtest::ProcessResult r = orvtest::runProcess(
            QStringLiteral("sqlite3"),
            {QStringLiteral("-batch"), path,
             QStringLiteral("SELECT %1 FROM tbl_favorites ORDER BY favorite_index;").arg(column)});
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
        // Skipping empty parts removes the piece after the last line end, but it would also remove
        // the row of an empty name. A test that expects such a row has to ask for the bracketed
        // form, where it reads "[]".
        return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Looks the name up in the hub to learn its index, then reads that row from the database file.
    // The result is empty when the hub knows no such name. The document is returned whole, not
    // split into lines, because the golden test compares it character by character.
    QString storedXml(const QString &name)
    {
        const TySpFavoriteInfo f = findByName(name);
        if (!f)
            return {};
        const QString path =
            QGlobalConfig::instance()->getWorkDirectory() + QStringLiteral("/configDatabase.db3");
        const orvtest::ProcessResult r = orvtest::runProcess(
            QStringLiteral("sqlite3"),
            {QStringLiteral("-batch"), path,
             QStringLiteral("SELECT favorite_xml FROM tbl_favorites WHERE favorite_index = %1;")
                 .arg(f->favorite_index)});
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
        QString text = QString::fromUtf8(r.out);
        text.chop(1);  // the tool's own line end
        return text;
    }

    // Returns the first record whose name is exactly equal, letter case and blanks included, or a
    // null pointer when there is none. Callers keep the shared pointer and watch the record change
    // through it.
    static TySpFavoriteInfo findByName(const QString &name)
    {
        for (const TySpFavoriteInfo &f : QGlobalConfig::instance()->getFavoriteList(true))
            if (f->favorite_name == name)
                return f;
        return {};
    }

    // Creates a sequence favourite through its dialog and returns the key that the dialog signals.
    // The key stays empty when no favourite was created, so callers assert on it or on the record
    // it leads to.
    QString newSequence(const QString &name)
    {
        UI::QAddLayoutSequenceFavoriteDialog dialog(nullptr, side);
        QString key;
        QObject::connect(&dialog, &UI::QAddLayoutSequenceFavoriteDialog::signalCreateFavorite,
                         [&](const QString &k) { key = k; });
        dialog.nameEdit()->setText(name);
        pressOk([&] { dialog.slotClickedBtnOk(); });
        return key;
    }

    // Adds one step through the child dialog and returns the index it signals, or -1 when the step
    // was refused. The dwell time is passed as the typed text, so that an empty field can be tried
    // too. The sequence is changed in place, and the caller has to keep it alive during the call.
    int addStep(FAVORITE_STRUCT *sequence, const QString &name, const QString &dwell)
    {
        UI::QAddLayoutSequenceChildeFavoriteDialog dialog(nullptr, side, sequence);
        int index = -1;
        QObject::connect(&dialog, &UI::QAddLayoutSequenceChildeFavoriteDialog::signalCreateFavorite,
                         [&](const QString &, int i) { index = i; });
        dialog.nameEdit()->setText(name);
        dialog.dwellEdit()->setText(dwell);
        pressOk([&] { dialog.slotClickedBtnOk(); });
        return index;
    }

    TySpDeviceInfo camera;
    // Both pointers are borrowed from the started window. SetUp asserts them, so the tests use
    // them unchecked and must not delete them.
    ORVALITEV2::DispPanel *panel = nullptr;
    UI::QVkSidePanel *side = nullptr;
    // Collects over all pressOk calls of one test. A test that checks the boxes of a single step
    // has to clear the list first.
    QStringList boxes;
};

TEST_F(FavoriteDialogs, NameCheckComparesAllowedFavouritesOnly)
{
    ASSERT_FALSE(newSequence(QStringLiteral("Alpha")).isEmpty());
    // In the hub but not among the user's allowed favourites.
    TySpFavoriteInfo hidden(new FAVORITE_STRUCT);
    // The type matches what the dialog under test creates, so the missing permission is what keeps
    // this name from counting as a duplicate.
    hidden->favorite_name = QStringLiteral("Hidden");
    hidden->type = QStringLiteral("Live_Layout_Seq");
    ASSERT_TRUE(QGlobalConfig::instance()->addFavorite(hidden, false));

    struct Case {
        const char *typed;
        bool update;  // modify the record "Alpha" instead of making a new one
        bool duplicate;
    };
    // The order of the rows matters, as each accepted one changes the store for the next. The
    // second row creates "alpha", which the fifth needs for its duplicate. The last row renames
    // "Alpha" to "Alpha ", after which findByName("Alpha") finds nothing, so further update rows
    // belong before it.
    const Case cases[] = {
        {"  Alpha ", false, true},   // a new name is compared trimmed
        {"alpha", false, false},     // letter case counts
        {"Hidden", false, false},    // not the user's favourite
        {"Alpha", true, false},      // its own name
        {"alpha", true, true},       // the name of another allowed one
        {"Alpha ", true, false},     // an update compares untrimmed
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.clear();
        const QStringList before = storedRows();
        UI::QAddLayoutSequenceFavoriteDialog dialog(nullptr, side);
        if (c.update)
            dialog.setFavorite(findByName(QStringLiteral("Alpha")), true);
        dialog.nameEdit()->setText(QString::fromLatin1(c.typed));
        pressOk([&] { dialog.slotClickedBtnOk(); });
        // The dialog ends as accepted even when the name is a duplicate. A refusal therefore shows
        // only in the box and in the unchanged rows, which the branches below check.
        EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
        if (c.duplicate) {
            EXPECT_EQ(boxes, QStringList{kDuplicate});
            EXPECT_EQ(storedRows(), before);
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
            const QString typed = QString::fromLatin1(c.typed);
            // A new "Hidden" is looked for as "[Hidden]", while the update to "Alpha " must be
            // found as "[Alpha ]" with its blank kept.
            EXPECT_TRUE(storedRows(QStringLiteral("'[' || favorite_name || ']'"))
                            .contains(QLatin1Char('[') + (c.update ? typed : typed.trimmed()) + QLatin1Char(']')));
            // An update has to rewrite its own row, so the number of rows stays the same. A new
            // favourite adds exactly one.
            EXPECT_EQ(storedRows().size(), before.size() + (c.update ? 0 : 1));
        }
    }
}

TEST_F(FavoriteDialogs, EmptyNameKeepsTheDialogOpenAndBlanksAreStoredTrimmed)
{
    UI::QAddLayoutSequenceFavoriteDialog dialog(nullptr, side);
    // Emitting the signal of the field stands for the Return key and has to lead to the same check
    // as the OK button.
    pressOk([&] { emit dialog.nameEdit()->returnPressed(); });
    EXPECT_EQ(boxes, QStringList{QStringLiteral("insert favorite name")});
    EXPECT_NE(dialog.result(), int(QDialog::Accepted));
    // The refused dialog is used again. Three blanks pass the check for an empty name, and only
    // the stored name is trimmed.
    dialog.nameEdit()->setText(QStringLiteral("   "));
    pressOk([&] { dialog.slotClickedBtnOk(); });
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    // The single row also proves that the refused first try stored nothing.
    EXPECT_EQ(storedRows(QStringLiteral("'[' || favorite_name || ']'")), QStringList{QStringLiteral("[]")});
    // A null QString compares equal to an empty one, so this finds the record with the blank name.
    EXPECT_TRUE(findByName(QString()));
}

TEST_F(FavoriteDialogs, AFavouriteTheHubRefusesKeepsTheDialogOpen)
{
    // The database goes away under the hub: the insert fails.
    const QString path =
        QGlobalConfig::instance()->getWorkDirectory() + QStringLiteral("/configDatabase.db3");
    // The table is dropped by another process while the program runs on, so the hub learns of it
    // only when its insert fails.
    const orvtest::ProcessResult r = orvtest::runProcess(
        QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, QStringLiteral("DROP TABLE tbl_favorites;")});
    ASSERT_TRUE(r.finished && r.exitCode == 0);
    UI::QAddFavoriteDialog dialog(nullptr, side);
    int signalled = 0;
    QObject::connect(&dialog, &UI::QAddFavoriteDialog::signalCreateFavorite, [&] { ++signalled; });
    dialog.nameEdit()->setText(QStringLiteral("Session"));
    // No box is asserted here, but pressOk is still needed: one that opened would otherwise block
    // the test.
    pressOk([&] { dialog.slotClickedBtnOk(); });
    // The failed insert must leave no trace: the dialog is not accepted, nothing is signalled, and
    // the hub's list has not kept a record the database did not take.
    EXPECT_NE(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(signalled, 0);
    EXPECT_FALSE(findByName(QStringLiteral("Session")));
}

TEST_F(FavoriteDialogs, ASessionHoldsEveryMainPanelInTheWindowsOrder)
{
    // With the embedded panel this makes three main panels, the number of Panel elements expected
    // below.
    ASSERT_TRUE(window->addMainPanel());
    ASSERT_TRUE(window->addMainPanel());
    settle();
    UI::QAddFavoriteDialog dialog(nullptr, side);
    QString key;
    QObject::connect(&dialog, &UI::QAddFavoriteDialog::signalCreateFavorite,
                     [&](const QString &k) { key = k; });
    dialog.nameEdit()->setText(QStringLiteral("Three"));
    pressOk([&] { dialog.slotClickedBtnOk(); });
    ASSERT_FALSE(key.isEmpty());
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(storedXml(QStringLiteral("Three"))));
    const QDomNodeList panels = doc.elementsByTagName(QStringLiteral("Panel"));
    // Fatal, because the loop below reads three elements by position.
    ASSERT_EQ(panels.size(), 3);
    // Each index attribute must be the panel number found at the same position in the window's
    // list, so both the set of panels and their order are checked.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(panels.at(i).toElement().attribute(QStringLiteral("index")).toInt(),
                  window->getMainPanels().at(i)->panelNumber());
    const TySpFavoriteInfo stored = QGlobalConfig::instance()->getFavoriteInfo(key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->login_id, QStringLiteral("admin"));
    // The password is stored enciphered.
    EXPECT_FALSE(storedXml(QStringLiteral("Three")).contains(QStringLiteral("kvrtq")));
}

TEST_F(FavoriteDialogs, ALayoutHoldsTheOccupiedViewsInSlotOrder)
{
    panel->setViewDeviceKey(2, camera->GetUuid());  // bound without a stream: no session
    panel->setViewDeviceKey(0, camera->GetUuid());  // bound without a stream: no session
    // Taken before the dialog runs, as the reference for the stored number of views and the layout
    // code.
    const CLayoutItem current = panel->GetDisplay()->GetCurrentLayoutItem();
    UI::QAddLayoutFavoriteDialog dialog(nullptr, side);
    dialog.nameEdit()->setText(QStringLiteral("Two views"));
    pressOk([&] { dialog.slotClickedBtnOk(); });
    const TySpFavoriteInfo stored = findByName(QStringLiteral("Two views"));
    ASSERT_TRUE(stored);
    // Read back from the stored document, not from the cache.
    const FAVORITE_STRUCT parsed =
        QGlobalConfig::instance()->getFavoriteManager()->fromFavoriteXml(storedXml(QStringLiteral("Two views")));
    // Two views were bound, so there are two channels. The empty views of the layout leave no
    // entry.
    ASSERT_EQ(parsed.layout.channels.size(), 2);
    for (const FAVORITE_VIDEO &v : parsed.layout.channels) {
        EXPECT_EQ(v.deviceUniqueID, QStringLiteral("camera-unique"));
        EXPECT_EQ(v.deviceIndex, 7);
        EXPECT_EQ(v.type, 2);
    }
    EXPECT_EQ(parsed.layout.views, current.views);
    // The test sets no dwell time, so 5 is the value a layout gets by itself.
    EXPECT_EQ(parsed.layout.dwellTime, 5);
    EXPECT_EQ(parsed.layout.viewLayout, current.ViewLayout);
    EXPECT_EQ(parsed.layout.name, QStringLiteral("Two views"));
}

TEST_F(FavoriteDialogs, ModifyingASessionAsDefaultClearsTheOthersAndKeepsTheirContent)
{
    // Gives the layout one channel, so that there is content to lose when the default mark is
    // cleared later.
    panel->setViewDeviceKey(1, camera->GetUuid());  // bound without a stream: no session
    UI::QAddLayoutFavoriteDialog layout(nullptr, side);
    layout.nameEdit()->setText(QStringLiteral("L"));
    pressOk([&] { layout.slotClickedBtnOk(); });
    const TySpFavoriteInfo layoutRecord = findByName(QStringLiteral("L"));
    ASSERT_TRUE(layoutRecord);
    layoutRecord->is_default = true;  // as if marked earlier
    UI::QAddFavoriteDialog first(nullptr, side);
    first.nameEdit()->setText(QStringLiteral("S"));
    pressOk([&] { first.slotClickedBtnOk(); });
    const TySpFavoriteInfo session = findByName(QStringLiteral("S"));
    ASSERT_TRUE(session);
    // Saved before the session is modified. The document written afterwards is compared with it to
    // show that clearing the mark dropped neither channels nor views.
    const QString layoutXmlBefore = storedXml(QStringLiteral("L"));

    // Another user's stored favourite keeps its login; the session's is replaced.
    session->login_id = QStringLiteral("someone");
    UI::QAddFavoriteDialog modify(nullptr, side);
    modify.setFavorite(session, false);
    modify.defaultCheck()->setChecked(true);
    // The update is called directly, without the OK button and its name check.
    modify.updateFavorite();

    // The pointers were taken before the update, so these lines also check that the records are
    // changed in place and not replaced by new ones.
    EXPECT_TRUE(session->is_default);
    EXPECT_EQ(session->login_id, QStringLiteral("admin"));
    EXPECT_FALSE(layoutRecord->is_default);
    // The mark has to be gone from the database too, not just from the record in memory.
    const FAVORITE_STRUCT layoutAfter =
        QGlobalConfig::instance()->getFavoriteManager()->fromFavoriteXml(storedXml(QStringLiteral("L")));
    const FAVORITE_STRUCT layoutBefore =
        QGlobalConfig::instance()->getFavoriteManager()->fromFavoriteXml(layoutXmlBefore);
    EXPECT_FALSE(layoutAfter.is_default);
    EXPECT_EQ(layoutAfter.layout.channels.size(), layoutBefore.layout.channels.size());
    EXPECT_EQ(layoutAfter.layout.views, layoutBefore.layout.views);
    EXPECT_TRUE(QGlobalConfig::instance()->getFavoriteManager()
                    ->fromFavoriteXml(storedXml(QStringLiteral("S"))).is_default);

    // Modifying a layout keeps its own login.
    layoutRecord->login_id = QStringLiteral("someone");
    UI::QAddLayoutFavoriteDialog modifyLayout(nullptr, side);
    modifyLayout.setFavorite(layoutRecord, false);
    modifyLayout.updateFavorite();
    EXPECT_EQ(QGlobalConfig::instance()->getFavoriteManager()
                  ->fromFavoriteXml(storedXml(QStringLiteral("L"))).login_id,
              QStringLiteral("someone"));
}

TEST_F(FavoriteDialogs, ATwoStepSequenceIsTheGoldenDocument)
{
    panel->setViewDeviceKey(0, camera->GetUuid());  // bound without a stream: no session
    const QString key = newSequence(QStringLiteral("Tour"));
    // The steps are added to the hub's record itself, which is why the stored document can be read
    // by name afterwards.
    const TySpFavoriteInfo sequence = QGlobalConfig::instance()->getFavoriteInfo(key);
    ASSERT_TRUE(sequence);
    sequence->is_default = true;  // a sequence is never written as a default
    // The two steps cover an empty dwell field and a typed one of 86400, and the returned indexes
    // count from 0.
    EXPECT_EQ(addStep(sequence.data(), QStringLiteral("First"), QString()), 0);
    EXPECT_EQ(addStep(sequence.data(), QStringLiteral("Second"), QStringLiteral("86400")), 1);
    QFile golden(orvtest::fixturesDir() + QStringLiteral("/favorites/sequence_two_steps.xml"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const QString stored = storedXml(QStringLiteral("Tour"));
    // The comparison is exact, so a change in attribute order, spacing or line ends of the written
    // XML fails here. The stored text is printed on failure, to be compared with the fixture.
    EXPECT_EQ(stored, QString::fromUtf8(golden.readAll())) << stored.toStdString();
}

TEST_F(FavoriteDialogs, StepsAreAddedRenamedAndRemovedInPlace)
{
    panel->setViewDeviceKey(3, camera->GetUuid());  // bound without a stream: no session
    const TySpFavoriteInfo sequence =
        QGlobalConfig::instance()->getFavoriteInfo(newSequence(QStringLiteral("Seq")));
    ASSERT_TRUE(sequence);
    // Two steps of a sequence may share a name; a favourite's name is refused.
    EXPECT_EQ(addStep(sequence.data(), QStringLiteral("A"), QStringLiteral("0")), 0);
    EXPECT_EQ(addStep(sequence.data(), QStringLiteral("A"), QStringLiteral("12")), 1);
    EXPECT_EQ(addStep(sequence.data(), QStringLiteral("C"), QStringLiteral("86400")), 2);
    // The sequence itself is called "Seq", so the step is refused: no index is signalled, -1 comes
    // back, and the list still has three steps.
    EXPECT_EQ(addStep(sequence.data(), QStringLiteral("Seq"), QString()), -1);
    // A single box over all four calls shows that the second step named "A" was taken without
    // complaint.
    EXPECT_EQ(boxes, QStringList{kDuplicate});
    ASSERT_EQ(sequence->sequence_items.size(), 3);
    EXPECT_EQ(sequence->sequence_items.value(0)->layout.dwellTime, 5);
    EXPECT_EQ(sequence->sequence_items.value(2)->layout.dwellTime, 86400);

    // Rename the last step: its layout's name follows, its channels stay.
    {
        UI::QAddLayoutSequenceChildeFavoriteDialog rename(nullptr, side, sequence.data());
        // The step is opened for renaming here, with its dwell field filled but greyed, so the
        // 86400 must survive the new name.
        rename.setFavorite(sequence->sequence_items.value(2), true);
        EXPECT_FALSE(rename.dwellEdit()->isEnabled());
        EXPECT_EQ(rename.dwellEdit()->text(), QStringLiteral("86400"));
        rename.nameEdit()->setText(QStringLiteral("Z"));
        pressOk([&] { rename.slotClickedBtnOk(); });
    }
    // Remove the middle step.
    {
        UI::QAddLayoutSequenceChildeFavoriteDialog remove(nullptr, side, sequence.data());
        remove.setFavorite(sequence->sequence_items.value(1), false);
        remove.removeSequenceChild();
    }
    const FAVORITE_STRUCT parsed = QGlobalConfig::instance()->getFavoriteManager()->fromFavoriteXml(
        storedXml(QStringLiteral("Seq")));
    // Removing index 1 closes the gap. Steps 0 "A", 1 "A" and 2 "Z" become 0 "A" and 1 "Z", so an
    // index remembered from before the removal may mean another step.
    ASSERT_EQ(parsed.sequence_items.keys(), (QList<int>{0, 1}));
    EXPECT_EQ(parsed.sequence_items.value(0)->favorite_name, QStringLiteral("A"));
    EXPECT_EQ(parsed.sequence_items.value(0)->layout.dwellTime, 5);
    const TySpFavoriteInfo last = parsed.sequence_items.value(1);
    EXPECT_EQ(last->favorite_name, QStringLiteral("Z"));
    EXPECT_EQ(last->layout.name, QStringLiteral("Z"));
    EXPECT_EQ(last->layout.dwellTime, 86400);
    // The renamed step still holds the camera bound before the steps were made, so renaming did
    // not rebuild its channels.
    ASSERT_EQ(last->layout.channels.size(), 1);
    EXPECT_EQ(last->layout.channels.at(0).deviceUniqueID, QStringLiteral("camera-unique"));
    // The record in memory must be renumbered in the same way as the stored document.
    EXPECT_EQ(sequence->sequence_items.keys(), (QList<int>{0, 1}));
}

} // namespace
