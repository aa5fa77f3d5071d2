// The action dialogs over a device tree, over the real hub and skin: which
// devices each lists for the logged-in user, the lists below the tree, and
// what a picked row answers.
#include "../eventhubfixture.h"

#include <setup/events/qeventparamdialogs.h>
#include <setup/trees/qsetupdevicetreelistmodel.h>
#include <setup/trees/qsetupdevicetreeview.h>
#include <widgets/colorcombobox.h>

#include <QTest>

#include <memory>

namespace {

// Builds each dialog on the stack without running it modally, then reads its tree through the
// model and its lists through the combo boxes. OK is pressed by calling its slot, and result() is
// read afterwards. A test that needs a user logs in before building the dialog, because the tree
// is expected to be filled for that user as soon as the dialog exists. Devices are fetched from
// the hub by index, so the answers can be compared with the hub's own records.
class EventTreeDialogs : public EventHubTest
{
protected:
    // The shown rows' device names: top level, channels indented by "  ".
    static QStringList rows(const UI::QEventTreeDialog &dialog)
    {
        QStringList out;
        const QAbstractItemModel *m = dialog.deviceTree()->model();
        // Walks two levels, recorders or cameras and then channels. The children are asked for
        // through their parent index, as their row numbers start again at 0 under each recorder.
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex top = m->index(r, 0);
            out << deviceName(top);
            for (int c = 0; c < m->rowCount(top); ++c)
                out << QStringLiteral("  ") + deviceName(m->index(c, 0, top));
        }
        return out;
    }
    static QString deviceName(const QModelIndex &index)
    {
        const TySpDeviceInfo d = index.data(QSetupDeviceTreeListModel::kDeviceRole).value<TySpDeviceInfo>();
        // A row that carries no device becomes "?", so it shows up in the comparison instead of
        // causing a null access.
        return d ? d->GetDeviceName() : QStringLiteral("?");
    }
    static QStringList texts(const UI::QColorComboBox *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->itemText(i);
        return out;
    }
};

} // namespace

// Till is missing under Store NVR although the spot dialog lists it for the same user, so channels
// are filtered one by one, and the recorder stays because Aisle remains.
TEST_F(EventTreeDialogs, ThePresetDialogListsPtzDevicesAndTheirPtzChannels)
{
    login("admin");
    UI::QEventPTZPresetDialog dialog;
    // The dialog lives on the stack, so Qt must not delete it when it closes. The other tests
    // switch this off for the same reason.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(dialog.titleText(), "PTZ Preset");
    EXPECT_EQ(rows(dialog), (QStringList{"Store NVR", "  Aisle", "Gate"}));
    ASSERT_EQ(dialog.presetList()->count(), 256);
    EXPECT_EQ(dialog.presetList()->itemText(0), "Preset 1");
    EXPECT_EQ(dialog.presetList()->itemText(255), "Preset 256");
    // Indexes start at 0, so 9 stands for "Preset 10".
    dialog.setPresetIndex(9);
    EXPECT_EQ(dialog.getPresetIndex(), 9);
    EXPECT_FALSE(dialog.getSelectedDevice()) << "nothing picked yet";

    const TySpDeviceInfo gate = hub.getDeviceInfoByIndex(4);
    dialog.setSelectedDevice(gate);
    EXPECT_EQ(dialog.getSelectedDevice(), gate);
}

// A recorder is not an answer in itself here: setting device 1, Store NVR, gives back device 2,
// its first channel.
TEST_F(EventTreeDialogs, PickingARecorderPicksItsFirstChannel)
{
    login("admin");
    UI::QEventPTZPresetDialog dialog;
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.setSelectedDevice(hub.getDeviceInfoByIndex(1));
    EXPECT_EQ(dialog.getSelectedDevice(), hub.getDeviceInfoByIndex(2));
}

// The same user gets a different tree in each dialog, as the user's rights and the dialog's own
// filter both apply. A recorder whose channels are all filtered out goes too, and is not left as
// an empty heading.
TEST_F(EventTreeDialogs, ARestrictedUserSeesOnlyTheAllowedDevices)
{
    login("guard");
    UI::QEventEventSpotDialog spot;
    spot.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(rows(spot), (QStringList{"Gate", "Yard NVR", "  Yard"}));
    UI::QEventPTZPresetDialog preset;
    preset.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(rows(preset), (QStringList{"Gate"})) << "Yard NVR has no PTZ channel";
}

TEST_F(EventTreeDialogs, SpotAndPopupOfferDwellTimesWindowsAndMonitors)
{
    login("admin");
    UI::QEventEventSpotDialog spot;
    spot.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(spot.titleText(), "Event Spot");
    EXPECT_EQ(rows(spot), (QStringList{"Store NVR", "  Aisle", "  Till", "Gate", "Door", "Yard NVR", "  Yard", "Lobby",
                                          "Dock", "Odd"}));
    ASSERT_EQ(spot.dwellTimeList()->count(), 180);
    EXPECT_EQ(spot.dwellTimeList()->itemText(0), "1 sec");
    EXPECT_EQ(spot.dwellTimeList()->itemText(179), "180 sec");
    EXPECT_EQ(texts(spot.windowList()), (QStringList{"Live 1", "Live 2", "Live 3", "Live 4"}));
    spot.setWindowIndex(2);
    spot.setDwellTimeIndex(4);
    EXPECT_EQ(spot.getWindowIndex(), 2);
    EXPECT_EQ(spot.getDwellTimeIndex(), 4);

    // The source is static and shared by all popup dialogs, so it is set just before the
    // constructor and cleared straight after, to keep it out of other tests. The dialog must have
    // read it by then. The one true entry, at index 1, gives "2 Monitor(P)".
    UI::QEventPopupWindowSettingDialog::screenSource() = [] { return QList<bool>{false, true, false}; };
    UI::QEventPopupWindowSettingDialog popup;
    UI::QEventPopupWindowSettingDialog::screenSource() = nullptr;
    popup.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(popup.titleText(), "Popup Window");
    EXPECT_EQ(texts(popup.monitorList()), (QStringList{"1 Monitor", "2 Monitor(P)", "3 Monitor"}));
    EXPECT_EQ(popup.dwellTimeList()->count(), 180);
    EXPECT_EQ(rows(popup), rows(spot));
}

// Output 0 comes round again after the empty output 3, which shows that each change refills the
// tree from all devices and does not narrow the rows already there. Output 7 is beyond the list
// and empties the tree.
TEST_F(EventTreeDialogs, TheTriggerTargetListFollowsTheChosenOutput)
{
    login("admin");
    UI::QEventTriggerTargetDialog dialog;
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(texts(dialog.triggerList()), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(dialog.getTriggerIndex(), 0);
    const struct {
        int index;
        QStringList rows;
    } cases[] = {{0, {"Gate", "Door", "Dock"}}, {1, {"Gate", "Dock"}}, {2, {"Dock"}}, {3, {}},
                 {0, {"Gate", "Door", "Dock"}}, {7, {}}};
    EXPECT_EQ(rows(dialog), cases[0].rows) << "filled for output 0 at first";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        dialog.setTriggerIndex(c.index);
        EXPECT_EQ(rows(dialog), c.rows);
    }
    EXPECT_EQ(dialog.getTriggerIndex(), -1) << "an index beyond the list leaves none current";
}

// Each list is tried one step past its end: 256 for the presets 0 to 255, 180 for the dwell times
// 0 to 179, and 4 for the four windows.
TEST_F(EventTreeDialogs, AnIndexBeyondAListLeavesNoneCurrent)
{
    login("admin");
    UI::QEventPTZPresetDialog preset;
    preset.setAttribute(Qt::WA_DeleteOnClose, false);
    preset.setPresetIndex(256);
    EXPECT_EQ(preset.getPresetIndex(), -1);
    // OK still accepts with no preset current, so a caller can receive -1 and has to allow for it.
    preset.slotClickedBtnOk();
    EXPECT_EQ(preset.result(), 1);
    EXPECT_EQ(preset.getPresetIndex(), -1);
    UI::QEventEventSpotDialog spot;
    spot.setAttribute(Qt::WA_DeleteOnClose, false);
    spot.setDwellTimeIndex(179);
    EXPECT_EQ(spot.dwellTimeList()->currentText(), "180 sec");
    spot.setDwellTimeIndex(180);
    EXPECT_EQ(spot.getDwellTimeIndex(), -1);
    spot.setWindowIndex(4);
    EXPECT_EQ(spot.getWindowIndex(), -1);
}

TEST_F(EventTreeDialogs, TheEmergencyRecordDialogIsATreeWithOkAndCancel)
{
    login("admin");
    UI::QEventERecordDialog dialog;
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(dialog.titleText(), "Emergency Record");
    // Ten rows are as many as the spot dialog shows this user, channels included.
    EXPECT_EQ(rows(dialog).size(), 10);
    dialog.setSelectedDevice(hub.getDeviceInfoByIndex(8));
    EXPECT_EQ(dialog.getSelectedDevice(), hub.getDeviceInfoByIndex(8));
    dialog.slotClickedBtnOk();
    EXPECT_EQ(dialog.result(), 1);
}

// With no user there are no rights to list by, so the tree stays empty and the selected device is
// null.
TEST_F(EventTreeDialogs, NobodyLoggedInListsNothing)
{
    UI::QEventEventSpotDialog spot;
    spot.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_TRUE(rows(spot).isEmpty());
    EXPECT_FALSE(spot.getSelectedDevice());
}

TEST_F(EventTreeDialogs, TheDeviceListOffersWhatCanRaiseTheEvent)
{
    login("admin");
    const QStringList all{"Store NVR", "  Aisle", "  Till", "Gate", "Door", "Yard NVR", "  Yard", "Lobby",
                          "Dock", "Odd"};
    const QStringList cameras{"Gate", "Door", "Lobby", "Dock", "Odd"};
    const struct {
        int code, trigger;
        QStringList rows;
    } cases[] = {
        {16, -1, {"Store NVR", "Yard NVR"}},                                    // HDD error
        {20, -1, {"Store NVR", "  Aisle", "  Till", "Yard NVR", "  Yard"}},    // recorder alarm
        {0, -1, cameras}, {1, -1, cameras}, {18, -1, cameras}, {19, -1, cameras},
        {3, 0, {"Gate", "Door", "Dock"}}, {3, 1, {"Gate", "Dock"}}, {3, 2, {"Dock"}},
        {2, -1, all},                                                          // motion
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("code %1 trigger %2").arg(c.code).arg(c.trigger).toStdString());
        UI::QEventDeviceListDialog dialog(c.code, c.trigger);
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_EQ(dialog.titleText(), "Device List");
        QStringList shown;
        const QAbstractItemModel *m = dialog.deviceTree()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex top = m->index(r, 0);
            shown << deviceName(top);
            for (int k = 0; k < m->rowCount(top); ++k)
                shown << QStringLiteral("  ") + deviceName(m->index(k, 0, top));
        }
        EXPECT_EQ(shown, c.rows);
        // An unticked tree falls back to the selection, so an empty answer also means that no row
        // is selected when the dialog opens.
        EXPECT_TRUE(dialog.getCheckedDevices().isEmpty());
    }
}

TEST_F(EventTreeDialogs, TheDeviceListHidesWhatTheUserMayNotSee)
{
    // The mend: the list follows the logged-in user as the other dialogs do.
    login("guard");
    UI::QEventDeviceListDialog motion(2, -1);
    motion.setAttribute(Qt::WA_DeleteOnClose, false);
    QStringList shown;
    const QAbstractItemModel *m = motion.deviceTree()->model();
    // Only the top level is read here, so Yard NVR's channel does not appear in the expected
    // names.
    for (int r = 0; r < m->rowCount(); ++r)
        shown << deviceName(m->index(r, 0));
    EXPECT_EQ(shown, (QStringList{"Gate", "Yard NVR"})) << "Store NVR is left out";
    // Device 1 is Store NVR, which this user's tree does not hold. The tick is dropped without an
    // error, so the answer can be shorter than the stored list.
    motion.setCheckedDevices({hub.getDeviceInfoByIndex(1)});
    EXPECT_TRUE(motion.getCheckedDevices().isEmpty()) << "a device without a row is skipped";
}

// Ticking a recorder ticks its channels as well, so two devices go in and four come out, in tree
// order: Store NVR, its channels 2 and 3, then Lobby.
TEST_F(EventTreeDialogs, AStoredRecorderOpensTickedWithItsChannelsAndComesBackWhole)
{
    login("admin");
    UI::QEventDeviceListDialog dialog(2, -1);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    const TySpDeviceInfo store = hub.getDeviceInfoByIndex(1);
    const TySpDeviceInfo lobby = hub.getDeviceInfoByIndex(8);
    dialog.setCheckedDevices({store, lobby});
    EXPECT_EQ(dialog.getCheckedDevices(),
              (QList<TySpDeviceInfo>{store, hub.getDeviceInfoByIndex(2), hub.getDeviceInfoByIndex(3), lobby}));
    // The number is stored, but for code 2 the rows do not depend on it. A refill would build new
    // rows and lose the four ticks.
    dialog.setTriggerIndex(3);
    EXPECT_EQ(dialog.triggerIndex(), 3);
    EXPECT_EQ(dialog.getCheckedDevices().size(), 4) << "the tree is not refilled";
    dialog.slotClickedBtnOk();
    EXPECT_EQ(dialog.result(), 1);
}

// Selecting a row does not tick it. With code 16 the tree holds the two recorders alone, so row 1
// is Yard NVR, device 6, and it comes back by itself without its channel.
TEST_F(EventTreeDialogs, WithNothingTickedTheDeviceListGivesTheSelection)
{
    login("admin");
    UI::QEventDeviceListDialog dialog(16, -1);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    QSetupDeviceTreeView *tree = dialog.deviceTree();
    tree->selectionModel()->setCurrentIndex(tree->model()->index(1, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Current);
    EXPECT_EQ(dialog.getCheckedDevices(), QList<TySpDeviceInfo>{hub.getDeviceInfoByIndex(6)});
}
