// The panel kinds as the tab widget builds them: each class with its own
// surface in a window container, 64 free views, the close signal only on the
// kinds that close themselves, and the favourite view of its bindings.
#include <panels/panelkinds.h>

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <widgets/skinholder.h>

#include <QApplication>
#include <QMetaMethod>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace ORVALITEV2;

namespace {
struct KindRow {
    const char *className;
    std::function<DispPanel *(QWidget *, UI::CSkinHolder *)> make;
    bool closesItself;
    bool showsVideo;  // the tabs without video never create the surface's window
};

// Wraps the constructor of one class so that the rows can build different panels through the same
// call. The panel comes back as a raw pointer that the caller has to own, with 3 as its tab index.
template <class Panel>
std::function<DispPanel *(QWidget *, UI::CSkinHolder *)> maker()
{
    return [](QWidget *parent, UI::CSkinHolder *skin) {
        return new Panel(QGlobalConfig::instance(), parent, skin, nullptr, 3);
    };
}
} // namespace

TEST(PanelKinds, VideoKindsHaveTheirSurfaceAndOnlySomeCloseThemselves)
{
    const KindRow rows[] = {
        {"ORVALITEV2::PlaybackPanel", maker<PlaybackPanel>(), true, true},
        {"ORVALITEV2::StatusPanel", maker<StatusPanel>(), true, false},
        {"ORVALITEV2::LogPanel", maker<LogPanel>(), false, false},
        {"ORVALITEV2::MapPanel", maker<MapPanel>(), false, false},
        {"ORVALITEV2::EventPanel", maker<EventPanel>(), false, false},
    };
    // skin and host are declared before the loop's panels and so outlive them. Each panel is
    // deleted at the end of its round, and Qt then takes it out of host's children, so host does
    // not delete it again.
    UI::CSkinHolder skin;
    QWidget host;
    for (const KindRow &row : rows) {
        std::unique_ptr<DispPanel> panel(row.make(&host, &skin));
        EXPECT_STREQ(panel->metaObject()->className(), row.className);
        EXPECT_EQ(panel->tabIndex(), 3);
        EXPECT_EQ(panel->skinContext(), &skin);
        EXPECT_EQ(panel->getPanelKind(), -1);  // the tab widget sets it
        ASSERT_TRUE(panel->GetDisplay()) << row.className;
        EXPECT_EQ(panel->GetDisplay()->IsCreated(), row.showsVideo) << row.className;
        if (row.showsVideo) {
            ASSERT_TRUE(panel->surfaceContainer()) << row.className;
            EXPECT_EQ(panel->surfaceContainer()->parentWidget(), panel.get());
        } else {
            EXPECT_FALSE(panel->surfaceContainer()) << row.className;
        }
        // 0 and 63 are the ends of the range, 64 and -1 lie just outside; both kinds give an empty
        // key while nothing is bound.
        for (int view : {0, 63, 64, -1})
            EXPECT_TRUE(panel->getViewDeviceKey(view).isEmpty());
        // indexOfSignal() returns -1 for an unknown signature, so the comparison checks that the
        // signal is there on the closing kinds and absent on the others.
        EXPECT_EQ(panel->metaObject()->indexOfSignal("signalChangeLiveClose()") >= 0,
                  row.closesItself)
            << row.className;
        // Looked up by their text, so a renamed slot would still compile here but fail the check.
        for (const char *slot : {"slotActMerge()", "slotActUnmerge()", "slotActSaveLayout()",
                                 "slotActCancelLayout()"})
            EXPECT_GE(panel->customLayouts()->metaObject()->indexOfSlot(slot), 0) << slot;
    }
}

TEST(PanelKinds, BoundViewsAreTheOccupiedOnesAndTheLayoutFollowsTheSurface)
{
    UI::CSkinHolder skin;
    PlaybackPanel panel(QGlobalConfig::instance(), nullptr, &skin, nullptr, 0);
    TySpDeviceInfo device(new DEVICE_INFO);
    device->SetUuid(QStringLiteral("{camera-1}"));
    // Read back from the device, so the comparison holds whatever form SetUuid() stores.
    const QString key = device->GetUuid();
    // Of these three calls only the first binds a view: 64 is out of range and the last has no
    // device, so view 6 stays free.
    panel.connectChannel(device, 5);
    panel.connectChannel(device, 64);       // past the last view
    panel.connectChannel(TySpDeviceInfo(), 6);
    ASSERT_EQ(panel.occupiedViews().size(), 1);
    EXPECT_EQ(panel.occupiedViews().at(0).ch, 5);
    EXPECT_EQ(panel.occupiedViews().at(0).deviceUniqueID, key);
    panel.disconnectView(5);
    EXPECT_TRUE(panel.occupiedViews().isEmpty());

    EXPECT_EQ(panel.viewLayout(), DispPanel::kDefaultLayout);
    panel.setViewLayout(CDizezarUda::kLayout1x1);
    EXPECT_EQ(panel.viewLayout(), CDizezarUda::kLayout1x1);
    EXPECT_EQ(panel.GetDisplay()->GetViewLayout(), CDizezarUda::kLayout1x1);
    panel.setViewLayout(123456);  // no such layout: unchanged
    EXPECT_EQ(panel.viewLayout(), CDizezarUda::kLayout1x1);
}
