// The event tab: the live list shows the shared event model, the frozen
// "Snap List" copies it only when checked or refreshed, and full screen
// moves between the bottom bar and the lists.
#include "infopanelfixture.h"

#include <panels/eventpanel.h>
#include <panels/vkeventlistview.h>
#include <panels/vkeventtableitemmodel.h>
#include <widgets/ovcontainer.h>

#include <dizezaruda/dizezaruda.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/pixmapwidget.h>
#include <widgets/psbutton.h>

#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using ORVALITEV2::EventPanel;

// Drives an event tab through its check box, buttons and signals, then compares the rows and the
// full-screen state of its two lists. The fixture makes a Container with a skin, a side list on it
// and then the panel; addEvent() writes into the container's model, and devices() reads back what
// either list shows. The container's callback answers 0, and no test looks at it.
class Container : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

class EventPanelTest : public infopanels::PanelTest
{
protected:
    void SetUp() override
    {
        infopanels::PanelTest::SetUp();
        container.setSkin(infopanels::skin());
        // The side panel's list makes the shared model, as in the program.
        QGlobalConfig *hub = QGlobalConfig::instance();
        sideList = std::make_unique<UI::VkEventListView>(nullptr, &container, true, 1,
                                                         UI::EventListHub{hub, hub, hub, hub});
        // Built after the side list, because the live list is expected to show
        // container.m_eventListModel, which that list creates.
        panel = std::make_unique<EventPanel>(QGlobalConfig::instance(), nullptr, &container,
                                             &frame, 0);
        panel->resize(900, 700);
        // isVisible() is true only when the parents are shown too, so the visibility checks below
        // need a shown panel.
        panel->show();
    }
    void TearDown() override
    {
        // The panel goes first, while the side list and the container's model still exist.
        panel.reset();
        sideList.reset();
        infopanels::PanelTest::TearDown();
    }
    // Writes straight into the shared model, which must exist by then. The name serves as both the
    // device name and, in braces, the uuid: "door" gets the uuid "{door}".
    void addEvent(const QString &name)
    {
        TySpDeviceInfo device(new DEVICE_INFO);
        device->SetUuid(QStringLiteral("{%1}").arg(name));
        device->SetDeviceName(name);
        container.m_eventListModel->addEventRow(device, 1, QDateTime::currentDateTime(), {}, 1);
    }
    // Reads the device column from the top row down, so a comparison checks the order of the rows
    // as well as their content.
    static QStringList devices(UI::VkEventListView *list)
    {
        QStringList out;
        for (int r = 0; r < list->itemModel()->rowCount(); ++r)
            out << list->itemModel()->index(r, UI::VkEventTableItemModel::ColumnDevice).data().toString();
        return out;
    }

    Container container;
    std::unique_ptr<UI::VkEventListView> sideList;
    std::unique_ptr<EventPanel> panel;
};

TEST_F(EventPanelTest, TheLiveListShowsTheSharedModelAndTheSnapListAModelOfItsOwn)
{
    // A null model would make the comparisons below meaningless, so the test stops here without
    // one.
    ASSERT_TRUE(container.m_eventListModel);
    EXPECT_EQ(panel->liveList()->itemModel(), container.m_eventListModel);
    EXPECT_NE(panel->snapList()->itemModel(), container.m_eventListModel);
    EXPECT_FALSE(panel->snapContainer()->isVisible());
    EXPECT_FALSE(panel->refreshButton()->isVisible());
    EXPECT_FALSE(panel->GetDisplay()->IsCreated());
}

TEST_F(EventPanelTest, CheckingSnapListCopiesTheLiveRowsAndLaterEventsWaitForARefresh)
{
    QTest::mouseClick(panel->snapCheck()->button(), Qt::LeftButton);
    ASSERT_TRUE(panel->snapCheck()->isChecked());
    EXPECT_TRUE(panel->snapContainer()->isVisible());
    EXPECT_TRUE(panel->refreshButton()->isVisible());
    EXPECT_TRUE(devices(panel->snapList()).isEmpty());  // empty live list: empty copy

    addEvent(QStringLiteral("door"));
    addEvent(QStringLiteral("gate"));
    // The newest event is on top: "door" was added first and so ends up below "gate".
    EXPECT_EQ(devices(panel->liveList()), (QStringList{"gate", "door"}));
    EXPECT_TRUE(devices(panel->snapList()).isEmpty());

    panel->refreshButton()->click();
    EXPECT_EQ(devices(panel->snapList()), (QStringList{"gate", "door"}));
    addEvent(QStringLiteral("hall"));
    // The copy has no tie to the live model, so "hall" stays out until the next copy is taken.
    EXPECT_EQ(devices(panel->snapList()), (QStringList{"gate", "door"}));

    // Unchecking hides it; checking again takes the current rows.
    QTest::mouseClick(panel->snapCheck()->button(), Qt::LeftButton);
    EXPECT_FALSE(panel->snapContainer()->isVisible());
    EXPECT_FALSE(panel->refreshButton()->isVisible());
    QTest::mouseClick(panel->snapCheck()->button(), Qt::LeftButton);
    EXPECT_EQ(devices(panel->snapList()), (QStringList{"hall", "gate", "door"}));
}

TEST_F(EventPanelTest, FullScreenHidesTheButtonAndEitherListLeavesIt)
{
    panel->fullScreenButton()->click();
    // The click does not stand in for this call: the test hides the controls itself, then checks
    // the button and the flags of both lists.
    panel->setControlsHidden(true);
    EXPECT_FALSE(panel->fullScreenButton()->isVisible());
    EXPECT_TRUE(panel->liveList()->m_bFullScreen);
    EXPECT_TRUE(panel->snapList()->m_bFullScreen);
    emit panel->snapList()->signalCloseFullScreen();
    emit panel->liveList()->signalCloseFullScreen();
    panel->setControlsHidden(false);
    EXPECT_TRUE(panel->fullScreenButton()->isVisible());
    EXPECT_FALSE(panel->liveList()->m_bFullScreen);
    // One true comes from the button and one false from each list's signal. The
    // setControlsHidden() calls add no entry.
    EXPECT_EQ(frame.fullScreen, (QList<bool>{true, false, false}));
}

TEST_F(EventPanelTest, WithoutASkinTheTabStaysEmpty)
{
    UI::CSkinHolder none;
    // This holder is never given a skin. The tab then has neither a live list nor a layout, so
    // liveList() can return null and a caller has to allow for it.
    EventPanel bare(QGlobalConfig::instance(), nullptr, &none, &frame, 0);
    EXPECT_FALSE(bare.liveList());
    EXPECT_FALSE(bare.layout());
}

} // namespace
