// The event policy table over the real hub and skin, offscreen: the lists
// its rows show, what changing them throws away, the parameter dialogs its
// add-more buttons open (answered through the modal seam), the column
// widths, deleting ticked and selected rows, and Escape.
#include "../eventhubfixture.h"

#include <setup/events/qeventparamdialogs.h>
#include <setup/events/qeventtbldelegate.h>
#include <setup/events/qeventtblheaderview.h>
#include <setup/events/qeventtblmodel.h>
#include <setup/events/qeventtblview.h>
#include <widgets/colorcombobox.h>
#include <widgets/panelseams.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using Values = QMap<QString, QString>;

// The fixture drives the real table the way a user would: addPolicy puts a policy into the hub and
// the table, paint makes the rows' lists, answerWith installs what the next dialogs are to answer,
// and clickAddMore presses a button and waits for its dialog. The answer hook leaves the dialog's
// count, size and place in the fields at the end, for the test to check afterwards. The Scope that
// answerWith returns must still be alive when a button is pressed.
class EventView : public EventHubTest
{
protected:
    void SetUp() override
    {
        EventHubTest::SetUp();
        // A fatal failure or a skip in the base returns only from the base's SetUp, so it has to
        // be asked for here before hub is touched. The view then stays null, and resetting it in
        // TearDown does nothing.
        if (HasFatalFailure() || IsSkipped())
            return;
        login("admin");
        gate = hub.getDeviceInfoByIndex(4);
        lobby = hub.getDeviceInfoByIndex(8);
        view = std::make_unique<QEventTblView>(nullptr, &container);
        view->resize(1000, 300);
    }
    void TearDown() override
    {
        // The view was given a pointer to container, so it goes before the base takes its own
        // things down; as a member it would otherwise live on until the fixture is destroyed.
        view.reset();
        EventHubTest::TearDown();
    }

    // Hub, table and caller share one policy object, so a test can keep the result and read the
    // table's edits straight from it. Row -1 puts the policy last: the tests find the newest
    // policy at rowCount() - 1.
    TySpEventPolicy addPolicy(int in, int out, const QList<TySpDeviceInfo> &inDevices = {},
                              const QList<TySpDeviceInfo> &outDevices = {}, const Values &outValues = {})
    {
        TySpEventPolicy p(new EVENTPOLICY_STRUCT);
        p->eventin_type = in;
        p->eventout_type = out;
        p->eventin_devices = inDevices;
        p->eventout_devices = outDevices;
        p->eventout_map = outValues;
        // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(hub.addEventPolicy(p, false));
        view->insertPolicyRow(-1, p);
        return p;
    }
    // Shows the table and paints it, which makes the rows' lists.
    void paint()
    {
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // repaint() paints at once and not on a later turn of the event loop, so comboAt can be
        // asked as soon as paint() returns.
        view->viewport()->repaint();
    }
    QString text(int row, int column) const
    {
        return view->sourceModel()->index(row, column).data().toString();
    }
    // Reads the model's number for how a cell is shown. For the event-in column the tests see 12
    // while the list has an add-more button and 4 while it has none.
    int kind(int row, int column) const
    {
        return view->sourceModel()->index(row, column).data(QEventTblModel::kKindRole).toInt();
    }
    // Presses the add-more button of a list, or of a text cell, and waits
    // for the queued dialog.
    void clickAddMore(int row, int column)
    {
        // Taken before the press, so that the wait at the end is for exactly one more dialog,
        // however many the test has already answered.
        const int before = dialogs;
        // A column with a list has a widget of its own that takes the click. In the other columns
        // the button is only a rectangle worked out by the delegate, so the click goes to the
        // table's viewport.
        if (UI::QColorComboBox *box = view->comboAt(row, column)) {
            ASSERT_TRUE(box->addMoreButtonVisible());
            box->repaint();
            // A null rectangle stops here; its centre would be a meaningless point and the failure
            // would show up only as a timeout.
            ASSERT_FALSE(box->addMoreRect().isNull());
            QTest::mouseClick(box, Qt::LeftButton, {}, box->addMoreRect().center());
        } else {
            // visualRect needs an index of the model the view shows, which is the proxy. text()
            // and kind() use the same row number on the source model, so the two agree only while
            // the proxy keeps the source's order.
            const QRect cell = view->visualRect(view->proxyModel()->index(row, column));
            const QRect more = view->eventDelegate()->addMoreRect(cell);
            ASSERT_FALSE(more.isNull());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, more.center());
        }
        // The wait runs the event loop, which is what lets the queued dialog come up at all.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs, before + 1, 5000);
    }
    // Every dialog goes to answer; its size and place are kept.
    ORVALITEV2::PanelSeams::Scope answerWith(std::function<int(QDialog *)> answer)
    {
        ORVALITEV2::PanelSeams seams;
        // The hook holds its own copy of answer, but whatever answer itself captured by reference
        // must outlive the Scope. Size and place are noted before answer runs, so nothing it does
        // to the dialog can change them. Its result stands for the dialog's: 1 accepts, 0 cancels.
        seams.runModal = [this, answer](QDialog *dialog) {
            ++dialogs;
            height = dialog->height();
            position = dialog->pos();
            width = dialog->width();
            return answer(dialog);
        };
        return ORVALITEV2::PanelSeams::Scope(seams);
    }
    // Centred over the view and 100 pixels above its top edge. It uses the width of the last
    // dialog, so it means something only after one has run: a dialog 400 wide over a view 1000
    // wide gives x = 500 - 200 = 300.
    QPoint expectedPosition() const
    {
        return view->mapToGlobal(QPoint(view->width() / 2 - width / 2, -100));
    }

    std::unique_ptr<QEventTblView> view;
    TySpDeviceInfo gate;
    TySpDeviceInfo lobby;
    int dialogs = 0;
    int height = 0;
    int width = 0;
    QPoint position;
};

} // namespace

TEST_F(EventView, ColumnsCarryTheirTitlesAndShareTheWidthByWeight)
{
    addPolicy(20, 0);
    paint();
    QStringList titles;
    for (int c = 0; c < 5; ++c)
        titles << view->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"", "EVENT IN", "DEVICE", "EVENT OUT", "TARGET"}));
    // A visible scroll bar would take its width from the columns and the numbers below would no
    // longer hold.
    ASSERT_FALSE(view->verticalScrollBar()->isVisible());
    QList<int> widths;
    for (int c = 0; c < 5; ++c)
        widths << view->columnWidth(c);
    // The tick column takes 40 and the others share the remaining 960: 190 + 300 + 170 + 300.
    EXPECT_EQ(widths, (QList<int>{40, 190, 300, 170, 300}));
    EXPECT_EQ(view->lastWidth(), 1000);
}

TEST_F(EventView, ListsShowTheCodesAndAChangeEmptiesItsSide)
{
    const TySpEventPolicy p = addPolicy(20, 0, {gate}, {lobby}, {{"PTZ_PRESET", "3"}});
    // Filled so that the change further down has something to throw away; fields that were empty
    // from the start would pass even if nothing cleared them.
    p->eventin_map.insert(QStringLiteral("TRIGGER"), QStringLiteral("1"));
    p->eventin_device_list = QStringLiteral("4");
    paint();
    UI::QColorComboBox *in = view->comboAt(0, 1);
    UI::QColorComboBox *out = view->comboAt(0, 3);
    ASSERT_TRUE(in && out);
    EXPECT_EQ(view->indexWidget(view->proxyModel()->index(0, 1)), in);
    QList<int> codes;
    for (int i = 0; i < in->count(); ++i)
        codes << in->itemData(i).toInt();
    EXPECT_EQ(codes, QEventTblDelegate::eventInOrder());
    EXPECT_EQ(in->currentText(), QStringLiteral("Alarm(Recorder)"));
    EXPECT_FALSE(in->addMoreButtonVisible());
    EXPECT_EQ(kind(0, 1), 4);
    EXPECT_EQ(out->count(), 7);
    EXPECT_EQ(out->currentIndex(), 0);
    EXPECT_EQ(text(0, 2), makeDeviceListText({gate}));
    // The stored preset counts from 0 and the text from 1, so "3" reads as Preset 4.
    EXPECT_EQ(text(0, 4), makeDeviceListText({lobby}) + QStringLiteral(" - Preset 4"));

    // Chosen by its code, since this list follows eventInOrder() and a row's position says nothing
    // about its code.
    in->setCurrentIndex(in->findData(3));
    EXPECT_TRUE(in->addMoreButtonVisible());
    EXPECT_EQ(kind(0, 1), 12);
    EXPECT_EQ(p->eventin_type, 3);
    EXPECT_TRUE(p->eventin_devices.isEmpty());
    EXPECT_TRUE(p->eventin_device_list.isEmpty());
    EXPECT_TRUE(p->eventin_map.isEmpty());
    EXPECT_EQ(text(0, 2), QString());
    EXPECT_EQ(p->eventout_devices, QList<TySpDeviceInfo>{lobby}) << "the other side stays";

    // In the event-out list the position is the code: index 3 gives type 3.
    out->setCurrentIndex(3);
    EXPECT_EQ(p->eventout_type, 3);
    EXPECT_TRUE(p->eventout_devices.isEmpty());
    EXPECT_TRUE(p->eventout_map.isEmpty());
    EXPECT_EQ(text(0, 4), QString());
    EXPECT_EQ(kind(0, 3), 4);

    in->setCurrentIndex(in->findData(2));
    EXPECT_FALSE(in->addMoreButtonVisible());
    EXPECT_EQ(kind(0, 1), 4);
}

TEST_F(EventView, EventInAddMoreStoresTheChosenIndexAndTheTickedDevices)
{
    // Trigger input 3 (index 2): the camera with three inputs can raise it.
    const TySpDeviceInfo dock = hub.getDeviceInfoByIndex(9);
    const TySpEventPolicy p = addPolicy(3, 5);
    // Gives the dialog a stored index to open with; preset must come back as 1 below.
    p->eventin_map.insert(QStringLiteral("TRIGGER"), QStringLiteral("1"));
    paint();
    // A value no stored index has, so a dialog of the wrong type, or none at all, cannot pass for
    // a preselected one.
    int preset = -2;
    {
        auto scope = answerWith([&](QDialog *d) {
            auto *radios = qobject_cast<UI::QEventTriggerDialog *>(d);
            EXPECT_TRUE(radios);
            preset = radios ? radios->getSelectedIndex() : -2;
            if (radios)
                radios->setSelectedIndex(2);
            return 1;
        });
        clickAddMore(0, 1);
    }
    EXPECT_EQ(preset, 1);
    EXPECT_EQ(p->eventin_map, (Values{{"TRIGGER", "2"}}));

    {
        auto scope = answerWith([&](QDialog *d) {
            auto *list = qobject_cast<UI::QEventDeviceListDialog *>(d);
            EXPECT_TRUE(list);
            if (list) {
                // The second dialog is told the index the first one stored, so the order of the
                // two presses matters here.
                EXPECT_EQ(list->triggerIndex(), 2);
                list->setCheckedDevices({dock});
            }
            return 1;
        });
        clickAddMore(0, 2);
    }
    // For the 300 high view of SetUp this is a dialog 415 high.
    EXPECT_EQ(height, view->height() + 115);
    EXPECT_EQ(position, expectedPosition());
    EXPECT_EQ(p->eventin_devices, QList<TySpDeviceInfo>{dock});
    // The text form of the device list is kept in step with the list itself: dock was fetched by
    // index 9.
    EXPECT_EQ(p->eventin_device_list, QStringLiteral("9"));
    EXPECT_EQ(text(0, 2), makeDeviceListText({dock}));

    // Cancelled: nothing changes.
    {
        auto scope = answerWith([](QDialog *) { return 0; });
        clickAddMore(0, 1);
        clickAddMore(0, 2);
    }
    EXPECT_EQ(p->eventin_map, (Values{{"TRIGGER", "2"}}));
    EXPECT_EQ(p->eventin_devices, QList<TySpDeviceInfo>{dock});
}

TEST_F(EventView, TargetAddMoreWritesTheActionOnlyWithADevice)
{
    // One key an answer may replace and one that no dialog writes. If STALE survives an accepted
    // device, the map was merged and not rebuilt.
    const Values stale{{"PTZ_PRESET", "1"}, {"STALE", "x"}};
    struct Case {
        const char *name;
        int code;
        int extra;  // past the view's height; 0: not resized
        std::function<void(QDialog *)> answer;
        bool withDevice;
        Values values;
    };
    const Case cases[] = {
        {"PTZ resets to the device with its preset", 0, 125,
         [&](QDialog *d) {
             auto *ptz = qobject_cast<UI::QEventPTZPresetDialog *>(d);
             // The answer returns nothing, so ASSERT is allowed in it; it leaves only the answer,
             // and the hook around it still accepts the dialog.
             ASSERT_TRUE(ptz);
             // The preset kept in stale is offered again when the dialog opens.
             EXPECT_EQ(ptz->getPresetIndex(), 1);
             ptz->setSelectedDevice(gate);
             ptz->setPresetIndex(4);
         },
         true, {{"PTZ_PRESET", "4"}}},
        // The current device is no PTZ device, so the list offers none.
        {"PTZ accepted without a device", 0, 125, [](QDialog *) {}, false, stale},
        {"popup accepted without a device", 1, 105, [](QDialog *) {}, false, stale},
        {"event spot accepted without a device", 2, 105, [](QDialog *) {}, false, stale},
        {"trigger output", 3, 125,
         [&](QDialog *d) {
             auto *trigger = qobject_cast<UI::QEventTriggerTargetDialog *>(d);
             ASSERT_TRUE(trigger);
             trigger->setTriggerIndex(1);
             trigger->setSelectedDevice(gate);
         },
         true, {{"TRIGGER", "1"}}},
        {"emergency record", 5, 110,
         [&](QDialog *d) {
             auto *record = static_cast<UI::QEventTreeDialog *>(d);
             EXPECT_EQ(record->getSelectedDevice(), lobby) << "the current device is offered";
             record->setSelectedDevice(gate);
         },
         true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TySpEventPolicy p = addPolicy(2, c.code, {}, {lobby}, stale);
        // addPolicy has no parameter for these two. They show whether the text list and the old
        // values follow the devices or are left alone.
        p->eventout_device_list = QStringLiteral("8");
        p->eventout_values = QByteArrayLiteral("old");
        // The rows of earlier cases stay in the table, so each case works on the last one, and row
        // 0 still holds the first case at the end.
        const int row = view->sourceModel()->rowCount() - 1;
        paint();
        const QString before = text(row, 4);
        // Each case accepts the dialog; what separates them is whether a device was chosen.
        auto scope = answerWith([&](QDialog *d) {
            c.answer(d);
            return 1;
        });
        clickAddMore(row, 4);
        EXPECT_EQ(height, view->height() + c.extra);
        EXPECT_EQ(position, expectedPosition());
        EXPECT_EQ(p->eventout_map, c.values);
        if (c.withDevice) {
            EXPECT_EQ(p->eventout_devices, QList<TySpDeviceInfo>{gate});
            EXPECT_EQ(p->eventout_device_list, QStringLiteral("4"));
            EXPECT_TRUE(p->eventout_values.isEmpty());
            EXPECT_EQ(text(row, 4), makeTargetText(p));
        } else {
            EXPECT_EQ(p->eventout_devices, QList<TySpDeviceInfo>{lobby});
            EXPECT_EQ(p->eventout_device_list, QStringLiteral("8"));
            EXPECT_EQ(text(row, 4), before);
        }
        EXPECT_EQ(p->eventout_type, c.code);
    }
    // Row 0 is the PTZ case: its stored preset 4 is shown as 5.
    EXPECT_EQ(text(0, 4), makeDeviceListText({gate}) + QStringLiteral(" - Preset 5"));
}

TEST_F(EventView, ASoundTargetKeepsOnlyThePathAndANullType)
{
    // The policy starts with a device, so that its removal by the sound can be seen.
    const TySpEventPolicy p = addPolicy(2, 4, {}, {lobby}, {{"SOUND_PATH", "qrc:/sound/old.wav"}});
    paint();
    QString offered;
    auto scope = answerWith([&](QDialog *d) {
        auto *sound = qobject_cast<UI::QEventSoundDialog *>(d);
        EXPECT_TRUE(sound);
        if (sound) {
            offered = sound->getSoundPath();
            sound->setSoundPath(QStringLiteral("/srv/sounds/bell.wav"));
        }
        return 1;
    });
    clickAddMore(0, 4);
    EXPECT_EQ(offered, QStringLiteral("qrc:/sound/old.wav"));
    EXPECT_TRUE(p->eventout_devices.isEmpty());
    // The keys are compared first because value() gives a null string for a missing key too; only
    // then does the null check below prove an entry without a type. QMap returns its keys sorted.
    EXPECT_EQ(p->eventout_map.keys(), (QStringList{"SOUND_PATH", "SOUND_TYPE"}));
    EXPECT_TRUE(p->eventout_map.value(QStringLiteral("SOUND_TYPE")).isNull());
    EXPECT_EQ(p->eventout_map.value(QStringLiteral("SOUND_PATH")), QStringLiteral("/srv/sounds/bell.wav"));
    EXPECT_EQ(text(0, 4), QStringLiteral("bell.wav"));
}

TEST_F(EventView, TickedAndSelectedRowsLeaveTheTableAndTheCache)
{
    QList<TySpEventPolicy> policies;
    for (int i = 0; i < 5; ++i)
        policies << addPolicy(2, 5);
    paint();
    // Rows 1 and 3 are ticked and row 2 is selected only, so the deletion must join both sets.
    // Policies 0 and 4 remain and move together to rows 0 and 1.
    view->sourceModel()->setRowCheck(1, 0, true);
    view->sourceModel()->setRowCheck(3, 0, true);
    view->selectRow(2);
    view->deletePolicies();
    ASSERT_EQ(view->sourceModel()->rowCount(), 2);
    EXPECT_EQ(view->policyAt(0), policies[0]);
    EXPECT_EQ(view->policyAt(1), policies[4]);
    EXPECT_EQ(hub.getEventPolicyList().size(), 2);
    // The rows are gone from the table already; this asks the hub by key, where the same three
    // must be gone as well.
    for (int i : {1, 2, 3})
        EXPECT_FALSE(hub.getEventPolicyInfo(policies[i]->key)) << i;
    EXPECT_TRUE(view->selectionModel()->selectedIndexes().isEmpty());
}

TEST_F(EventView, TheHeaderBoxTicksAndClearsEveryRow)
{
    for (int i = 0; i < 3; ++i)
        addPolicy(2, 5);
    paint();
    view->horizontalHeader()->viewport()->repaint();
    // The header works out its box itself, so the box is asked for after the header has been
    // painted, and an empty one ends the test before the click.
    const QRect box = view->eventHeader()->checkBoxRect();
    ASSERT_FALSE(box.isEmpty());
    QTest::mouseClick(view->horizontalHeader()->viewport(), Qt::LeftButton, {}, box.center());
    QTRY_COMPARE_WITH_TIMEOUT(view->sourceModel()->tickedRows().size(), 3, 5000);
    QTest::mouseClick(view->horizontalHeader()->viewport(), Qt::LeftButton, {}, box.center());
    QTRY_COMPARE_WITH_TIMEOUT(view->sourceModel()->tickedRows().size(), 0, 5000);
}

TEST_F(EventView, ReleasingEscapeClearsTheSelectionAndSaysSo)
{
    addPolicy(2, 5);
    addPolicy(2, 5);
    paint();
    // The signal's argument is true when nothing is selected any more and false when something is.
    QSignalSpy changes(view.get(), &QEventTblView::selectionHasChanged);
    view->selectRow(1);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_FALSE(changes.last().at(0).toBool());
    // Only the release is sent, with no press before it, so the clearing must hang on the release.
    QTest::keyRelease(view.get(), Qt::Key_Escape);
    EXPECT_TRUE(view->selectionModel()->selectedIndexes().isEmpty());
    ASSERT_EQ(changes.count(), 2);
    EXPECT_TRUE(changes.last().at(0).toBool());
}

TEST_F(EventView, PressingAListSelectsItsRow)
{
    addPolicy(2, 5);
    addPolicy(2, 5);
    paint();
    UI::QColorComboBox *box = view->comboAt(1, 3);
    ASSERT_TRUE(box);
    // The press lands on the list's own widget and not on the table's viewport, so the table does
    // not see it as a click on the row; the selection has to be passed on.
    QTest::mousePress(box, Qt::RightButton, {}, QPoint(5, 5));
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().row(), 1);
}

// A box keeps its own row when the rows above it go: its add-more edits
// the policy it shows, not the one that sat in its old row.
TEST_F(EventView, AfterRowZeroGoesTheNewRowZeroEditsItsOwnPolicy)
{
    const TySpEventPolicy first = addPolicy(3, 5);
    const TySpEventPolicy second = addPolicy(3, 5);
    const TySpEventPolicy third = addPolicy(3, 5);
    paint();
    // The lists of all three rows must exist before the deletion, or they would be made afresh
    // with the right rows and the test would show nothing.
    ASSERT_TRUE(view->comboAt(2, 1));
    view->selectRow(0);
    view->deletePolicies();
    ASSERT_EQ(view->policyAt(0), second);
    view->viewport()->repaint();

    auto scope = answerWith([](QDialog *d) {
        static_cast<UI::QEventRadioDialog *>(d)->setSelectedIndex(2);
        return 1;
    });
    clickAddMore(0, 1);
    // The list now in row 0 was made for row 1. Had it kept that number, it would have written to
    // third, which sits in row 1 after the deletion.
    EXPECT_EQ(second->eventin_map, (Values{{"TRIGGER", "2"}}));
    EXPECT_TRUE(third->eventin_map.isEmpty());
    EXPECT_TRUE(first->eventin_map.isEmpty());
    // The same for the last list: it was made for row 2, a row that no longer exists.
    clickAddMore(1, 1);
    EXPECT_EQ(third->eventin_map, (Values{{"TRIGGER", "2"}}));
}
