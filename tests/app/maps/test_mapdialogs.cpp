// The map tree's "Add Map Group" and "Add Map" against the started main
// window: its map dialogs, answered through the modal seam, end up in the
// hub, in the configuration database and in the tree.
#include "../shell/tabsfixture.h"

#include <config/globalconfig.h>
#include <maps/addmapdialog.h>
#include <shell/sidepanel.h>
#include <trees/vkmaptreeview.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivoralineedit.h>
#include <widgets/panelseams.h>
#include <widgets/vkmenu.h>
#include <widgets/vktreeitemmodel.h>

#include <QAction>
#include <QFileInfo>
#include <QImage>
#include <QStandardItem>
#include <QTemporaryDir>

namespace {

using namespace tabstest;

// Runs against a logged-in main window. runEntry() opens the tree's "Add" menu, triggers one entry
// and lets the test answer the dialog in place of a user. groupNamed() and mapNamed() then look
// the result up in the hub, and stored() in the database file, so the three places can be compared
// with one another.
class MapDialogs : public TabsWindow
{
protected:
    void SetUp() override
    {
        TabsWindow::SetUp();
        // A failed ASSERT in the base only leaves the base's SetUp, so the failure has to be
        // looked for here before the window is used.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(logIn(QStringLiteral("admin"), QStringLiteral("kvrtq")));
        settle();
        UI::QVkSidePanel *side = embedded->getSidePanel();
        ASSERT_TRUE(side);
        tree = side->getMapTreeView();
        ASSERT_TRUE(tree);
        ASSERT_TRUE(folder.isValid());
        // The picture lies in a temporary folder that is deleted together with the fixture.
        picture = folder.filePath(QStringLiteral("floor.png"));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(picture));
    }

    // Triggers the tree's entry with the dialog it opens answered by answer
    // (which returns the dialog's result) and notes the dialog's class.
    void runEntry(const QString &entry, const std::function<int(QDialog *)> &answer)
    {
        ORVALITEV2::PanelSeams seams;
        // Stands in for the blocking run of a dialog: the answer works on the open dialog and its
        // return value is passed back as the dialog's result.
        seams.runModal = [&](QDialog *dialog) {
            opened << dialog->metaObject()->className();
            EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
            return answer(dialog);
        };
        // The popup is swallowed, as a shown menu would wait for a click. Its actions are read
        // from headerMenu() instead.
        seams.popupMenu = [](QMenu *, const QPoint &) {};
        // Has to be in place before the menu is asked for and stay until the entry has been
        // handled, so it lives to the end of the function.
        ORVALITEV2::PanelSeams::Scope scope(seams);
        // The section header's "Add" menu: the logged-in user may add maps.
        tree->slotHeaderButtonClicked(QStringLiteral("Add"));
        QAction *action = nullptr;
        // Looks for the entry by its text; if two had the same text the last would be taken. The
        // pointer stays null when none matches, which the ASSERT catches before the trigger.
        for (QAction *a : tree->headerMenu()->actions())
            action = a->text() == entry ? a : action;
        ASSERT_TRUE(action) << entry.toStdString();
        action->trigger();
        settle();
    }

    static tySpMapGroup groupNamed(const QString &name)
    {
        // Asks the hub anew on each call and returns a null pointer if no group has that name, so
        // callers check the result first.
        for (const tySpMapGroup &g : QGlobalConfig::instance()->getMapGroupList())
            if (g->_name == name)
                return g;
        return {};
    }
    static tySpMap mapNamed(const QString &name)
    {
        for (const tySpMap &m : QGlobalConfig::instance()->getMapList())
            if (m->_name == name)
                return m;
        return {};
    }
    // What the configuration database holds, read with the sqlite3 tool.
    static QStringList stored()
    {
        const QString path =
            QGlobalConfig::instance()->getWorkDirectory() + QStringLiteral("/configDatabase.db3");
        // A separate process sees only what has been committed to the file, not what the program
        // still holds in memory.
        const orvtest::ProcessResult r = orvtest::runProcess(
            QStringLiteral("sqlite3"),
            {QStringLiteral("-batch"), path,
             QStringLiteral("SELECT 'group:' || _name FROM tbl_map_group; SELECT 'map:' || _name || ' ' "
                            "|| _filename || ' ' || length(_filedata) FROM tbl_map; SELECT DISTINCT "
                            "'in:' || (SELECT g._name FROM tbl_map_group g WHERE g._key = r._group_key) || "
                            "'/' || (SELECT m._name FROM tbl_map m WHERE m._key = r._map_key) FROM "
                            "tbl_relation_map_to_group r;")});
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
        // Groups come first, then maps, then which map is in which group. Empty lines are skipped,
        // so an empty database gives an empty list.
        return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    UI::VkMapTreeView *tree = nullptr;
    QTemporaryDir folder;
    QString picture;
    // Class names of the dialogs in the order they were opened.
    QStringList opened;
};

TEST_F(MapDialogs, AGroupAndAMapInItAddedFromTheTreeReachTheHubTheDatabaseAndTheTree)
{
    // No row is current, so the new group is added without one being chosen.
    tree->setCurrentIndex(QModelIndex());
    runEntry(QStringLiteral("Add Map Group"), [](QDialog *dialog) {
        auto *d = qobject_cast<AddMapGroupDialog *>(dialog);
        // A dialog of another class is answered with 0, as if cancelled; the group is then missing
        // and the ASSERT below reports it.
        if (!d)
            return 0;
        d->nameEdit()->setText(QStringLiteral("Campus"));
        d->slotClickedBtnOk();
        return d->result();
    });
    const tySpMapGroup group = groupNamed(QStringLiteral("Campus"));
    ASSERT_TRUE(group);
    QStandardItem *groupRow = tree->findItemByKey(group->_key);
    ASSERT_TRUE(groupRow);
    EXPECT_EQ(groupRow->text(), QStringLiteral("Campus"));

    // With the group row current the map dialog preselects that group.
    tree->setCurrentIndex(tree->proxyModel()->mapFromSource(groupRow->index()));
    QString preselected;
    runEntry(QStringLiteral("Add Map"), [&](QDialog *dialog) {
        auto *d = qobject_cast<AddMapDialog *>(dialog);
        if (!d)
            return 0;
        // With nothing selected the name stays empty, so the comparison below fails instead of
        // reading through a null pointer.
        preselected = d->groupCombo()->currentItemData() ? d->groupCombo()->currentItemData()->text : QString();
        d->nameEdit()->setText(QStringLiteral("Lobby"));
        d->setImagePath(picture);
        d->slotClickedBtnOk();
        return d->result();
    });
    EXPECT_EQ(preselected, QStringLiteral("Campus"));
    EXPECT_EQ(opened, QStringList({"AddMapGroupDialog", "AddMapDialog"}));

    const tySpMap map = mapNamed(QStringLiteral("Lobby"));
    ASSERT_TRUE(map);
    // Only the file's name is kept, without its folder.
    EXPECT_EQ(map->_filename, QStringLiteral("floor.png"));
    EXPECT_FALSE(map->_filedata.isEmpty());
    // The group is fetched again, because the pointer from before the map was added need not show
    // the new key.
    EXPECT_TRUE(groupNamed(QStringLiteral("Campus"))->_map_keys.contains(map->_key));
    QStandardItem *mapRow = tree->findItemByKey(map->_key);
    ASSERT_TRUE(mapRow);
    EXPECT_EQ(mapRow->parent(), groupRow);
    EXPECT_EQ(tree->mapCount(), 1);
    // The length stored in the database equals the size of the file on disk, so the picture's
    // bytes went in as they are and not re-encoded to another size.
    EXPECT_EQ(stored(), QStringList({"group:Campus", "map:Lobby floor.png " +
                                                          QString::number(QFileInfo(picture).size()),
                                     "in:Campus/Lobby"}));
}

TEST_F(MapDialogs, CancelledDialogsAddNothing)
{
    tree->setCurrentIndex(QModelIndex());
    const auto cancel = [](QDialog *dialog) {
        // A name is typed before cancelling, so there is something that could be stored by
        // mistake.
        if (auto *line = dialog->findChild<QIvoraLineEdit *>())
            line->setText(QStringLiteral("Unused"));
        // 0 is QDialog::Rejected, the result of a cancelled dialog.
        return 0;
    };
    runEntry(QStringLiteral("Add Map Group"), cancel);
    runEntry(QStringLiteral("Add Map"), cancel);
    // Shows that both dialogs did open; otherwise the empty lists below would prove nothing.
    EXPECT_EQ(opened, QStringList({"AddMapGroupDialog", "AddMapDialog"}));
    EXPECT_TRUE(QGlobalConfig::instance()->getMapGroupList().isEmpty());
    EXPECT_TRUE(QGlobalConfig::instance()->getMapList().isEmpty());
    EXPECT_EQ(tree->itemModel()->invisibleRootItem()->rowCount(), 0);
    EXPECT_TRUE(stored().isEmpty());
}

} // namespace
