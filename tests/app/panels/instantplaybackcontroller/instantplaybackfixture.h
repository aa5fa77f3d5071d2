// A live panel in a real main panel with a camera over the recording test
// plug-in in its views, the panel seams answered by the test, and the
// reports of a view's own search session scripted on the plug-in's
// notification thread.
#pragma once

#include "livefixture.h"

#include <media/pbmanage.h>
#include <pdi/pdirecordmaps.h>
#include <widgets/panelseams.h>

#include <QCoreApplication>
#include <QDialog>

#include <functional>
#include <memory>

namespace instantplaybacktest {

using ORVALITEV2::LivePanel;

// A recording time: wall clock counted as UTC, as every playback time.
inline QDateTime Clock(int hour, int minute, int second)
{
    return QDateTime(QDate(2024, 3, 10), QTime(hour, minute, second), Qt::UTC);
}

inline PDITestEvent Notice(int code, int value = 0, qint64 payload = 0)
{
    PDITestEvent e;
    e.kind = PDI_HANDLER_NOTIFY;
    e.code = code;
    e.value = value;
    e.payload = payload;
    return e;
}

class InstantPlaybackControllerTest : public livetest::LiveTest
{
protected:
    void SetUp() override
    {
        LiveTest::SetUp();
        // The surface keeps its calls for the test.
        CDizezarUda::SetRecording(true);
        ORVALITEV2::PanelSeams seams;
        seams.runModal = [this](QDialog *dialog) {
            ++modals;
            return modalAnswer ? modalAnswer(dialog) : int(QDialog::Rejected);
        };
        seams.popupMenu = [this](QMenu *menu, const QPoint &) { menus << ORVALITEV2::menuEntries(menu); };
        m_seams = std::make_unique<ORVALITEV2::PanelSeams::Scope>(seams);
        panel = addLivePanel();
        ASSERT_TRUE(panel);
        camera = addCamera();
        for (int view : {0, 1}) {
            int at = view;
            ASSERT_TRUE(panel->connectChannel(at, camera, true));
        }
        ASSERT_EQ(panel->getViewDeviceKey(1), camera->GetUuid());
        liveObjects = objectCount();
    }

    void TearDown() override
    {
        if (waitIdle)
            waitIdle(5000);
        panel = nullptr;
        LiveTest::TearDown();
        m_seams.reset();
        CDizezarUda::SetRecording(false);
    }

    // Starts instant playback on view through a duration entry.
    void start(int view, void (ORVALITEV2::InstantPlaybackController::*entry)() = &ORVALITEV2::InstantPlaybackController::slotActInstPlay5Min)
    {
        panel->GetDisplay()->SetSelect(view);
        (panel->instantPlayback()->*entry)();
    }

    CPDIManage *search(int view) const { return panel->instantPlayback()->instantPlaybackSession(view); }
    std::shared_ptr<CPBManage> engine(int view) const { return panel->instantPlayback()->instantPlaybackManager(view); }

    // The search session of view reports what the device would, and the
    // queued calls it causes run on the GUI thread.
    void report(int view, const QList<PDITestEvent> &events)
    {
        CPDIManage *session = search(view);
        ASSERT_TRUE(session);
        replay(session->GetSearchAdapter().GetHandle(), events);
        ASSERT_TRUE(waitIdle(5000));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Connected, then the record range with the newest recording at last.
    void connectedWithNewest(int view, const QDateTime &last)
    {
        range = RecordRangeTimes{};
        range.now = last.addSecs(60);
        range.first = last.addDays(-1);
        range.last = last;
        report(view, {Notice(1, 0), Notice(56, 0, reinterpret_cast<qint64>(&range))});
        ASSERT_TRUE(orvtest::waitUntil([&] { return engine(view)->GetPlayState() != 0; }, 5000));
    }

    LivePanel *panel = nullptr;
    TySpDeviceInfo camera;
    int liveObjects = 0;
    RecordRangeTimes range;
    int modals = 0;
    std::function<int(QDialog *)> modalAnswer;
    QList<QList<ORVALITEV2::PanelMenuEntry>> menus;

private:
    std::unique_ptr<ORVALITEV2::PanelSeams::Scope> m_seams;
};

} // namespace instantplaybacktest
