// A change of user leaves nothing of the last user's cameras on screen: the
// administrator's live views, quick view, event popup, playback view with
// its timeline rows and thumbnails, the side panel's device tree and event
// list hold cameras the next user may not see (the map's items: the map
// window's tests); after the logout and his login none of them shows a
// picture, caption or name of those, and no view keeps a frozen picture of
// his own camera looking live.
#include "livefixture.h"

#include <config/rights.h>
#include <dizezaruda/dizezaruda_codec.h>
#include <panels/playbackpanel.h>
#include <panels/vkeventlistview.h>
#include <panels/vkeventtableitemmodel.h>
#include <playback/devicerecinfoview.h>
#include <playback/playbackctrlwidget.h>
#include <playback/thumbnailitem.h>
#include <playback/timelinegraphicsview.h>
#include <shell/sidepanel.h>
#include <trees/vkdevicetreeview.h>
#include <widgets/iquickview.h>

#include <QDateTime>
#include <QSharedPointer>

#include <functional>
#include <vector>

using namespace livetest;
using ORVALITEV2::PlaybackPanel;

namespace {

// One solid picture into a view, as a decoder hands it over.
void paintView(CDizezarUda *surface, int view)
{
    static std::vector<quint32> pixels(64 * 36, 0xff3366ccu);
    DZ_PICTURE picture{};
    picture.width = 64;
    picture.height = 36;
    picture.format = DZ_OUT_RGB32;
    picture.plane[0] = reinterpret_cast<uint8_t *>(pixels.data());
    picture.lineSize[0] = 64 * 4;
    CDizezarUda::RenderPicture(surface, unsigned(view), &picture);
}

struct Holder {
    const char *name;
    // True while it still shows the last user's camera.
    std::function<bool()> shows;
};

} // namespace

class LiveUserChange : public LiveTest
{
protected:
    void SetUp() override
    {
        LiveTest::SetUp();
        gate = addCamera(QStringLiteral("Gate"));
        yard = addCamera(QStringLiteral("Yard"));
        TySpUserInfo guard(new USER_STRUCT);
        guard->id = QStringLiteral("guard");
        guard->password = QStringLiteral("night");
        guard->authority = Rights::kLive | Rights::kPlayback;
        guard->allowed_devices.insert(gate->GetUuid(), gate);
        ASSERT_TRUE(hub->addUser(guard, false));
    }
    TySpDeviceInfo gate;
    TySpDeviceInfo yard;
};

TEST_F(LiveUserChange, theNextUserFindsNoneOfTheLastUsersCamerasAnywhere)
{
    // The administrator's live tab: Gate in view 0, Yard in view 1, both
    // with a picture.
    ORVALITEV2::MainPanel *main = nullptr;
    LivePanel *live = addLivePanel(&main);
    ASSERT_TRUE(live);
    main->show();
    // Logged in again: the side panel's trees are built for him.
    ASSERT_TRUE(hub->setLoginUser(QStringLiteral("operator"), true));
    QAbstractItemModel *tree = main->getSidePanel()->getDeviceTreeView()->model();
    ASSERT_TRUE(tree);
    live->setLayoutById(10001);
    CDizezarUda *surface = live->GetDisplay();
    int view = 0;
    ASSERT_TRUE(live->connectChannel(view, gate, true));
    ASSERT_TRUE(live->connectChannel(view, yard, true));
    paintView(surface, 0);
    paintView(surface, 1);

    // A quick view and a network-loss popup of Yard.
    QSharedPointer<IQuickView> quick = window->createQuickView(yard, true, QDateTime::currentDateTime());
    ASSERT_TRUE(quick && quick->widget());
    quick->widget()->show();
    window->showEventPopup(Ovviewer::PopupNetworkLoss, yard);

    // A row of Yard in the side panel's event list.
    UI::VkEventListView *events = main->getSidePanel()->getEventListView();
    ASSERT_TRUE(events);
    auto *eventModel = qobject_cast<UI::VkEventTableItemModel *>(events->model());
    ASSERT_TRUE(eventModel);
    eventModel->addEventRow(yard, 1, QDateTime::currentDateTime(), {}, 0);

    // A playback tab of a recorder he may not see either: its view, the
    // timeline's rows with its channels' names, a thumbnail.
    const TySpDeviceInfo recorder = addRecorder(2);
    recorder->SetDeviceMaxChannel(2);
    ORVALITEV2::MainPanel *second = window->openDetachedPanel();
    ASSERT_TRUE(second && second->tabWidget());
    auto *playback = qobject_cast<PlaybackPanel *>(second->tabWidget()->addDispPanel(TabWidget::KindPlaybackRequest));
    ASSERT_TRUE(playback);
    second->resize(1280, 900);
    second->show();
    QCoreApplication::processEvents();
    playback->slotNeedConnectDevice({}, {recorder}, -1);
    PlayBackCtrlWidget *strip = playback->controlWidget();
    ASSERT_TRUE(strip && strip->rowsView() && strip->timelineView());
    CDizezarUda *playbackSurface = playback->GetDisplay();
    paintView(playbackSurface, 0);
    ThumbnailItem *thumbnail = strip->timelineView()->timelineScene()->thumbnail(0);
    const std::vector<uchar> bgra(125 * 78 * 4, 0x80);
    thumbnail->setThumbnailData(bgra.data(), int(bgra.size()));
    thumbnail->setDataTime(quint64(QDateTime::currentSecsSinceEpoch()));

    const auto caption = [](CDizezarUda *s, int v) { return s->GetCaption(v); };
    const Holder holders[] = {
        {"the live view of the camera he may not see",
         [&] { return surface->IsVideoOn(1) || caption(surface, 1) == "Yard" || !live->getViewDeviceKey(1).isEmpty(); }},
        {"the live view of his own camera, frozen under its caption",
         [&] { return live->getViewDeviceKey(0).isEmpty() && (surface->IsVideoOn(0) || caption(surface, 0) == "Gate"); }},
        {"the quick view", [&] { return quick->widget() && quick->widget()->isVisible(); }},
        {"the event popup", [&] { return window->openPopup(Ovviewer::PopupNetworkLoss, yard->GetUuid()) != nullptr; }},
        {"the event list", [&] { return eventModel->rowCount() > 0; }},
        {"the playback view",
         [&] { return playbackSurface->IsVideoOn(0) || !caption(playbackSurface, 0).isEmpty(); }},
        {"the timeline rows",
         [&] {
             for (const auto *item : strip->rowsView()->recScene()->nameItems())
                 if (item->text().startsWith(QLatin1String("Channel")))
                     return true;
             return false;
         }},
        {"the thumbnail", [&] { return thumbnail->dataTime() != 0; }},
        {"the device tree",
         [&] {
             return !tree->match(tree->index(0, 0), Qt::DisplayRole, QStringLiteral("Yard"), 1,
                                 Qt::MatchExactly | Qt::MatchRecursive)
                         .isEmpty();
         }},
    };
    // Before: every holder shows it, Gate's view live (bound) included.
    EXPECT_FALSE(live->getViewDeviceKey(0).isEmpty());
    for (const Holder &h : holders) {
        if (QLatin1String(h.name).contains(QLatin1String("frozen")))
            continue;
        EXPECT_TRUE(h.shows()) << "before the change: " << h.name;
    }

    hub->setLoginUser(QString(), true);
    ASSERT_TRUE(hub->setLoginUser(QStringLiteral("guard"), true));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    for (const Holder &h : holders)
        EXPECT_FALSE(h.shows()) << h.name;
}
