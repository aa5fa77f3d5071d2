// A playback control manager bound to a real search session over the
// recording test plug-in: a recorder with four channels in the hub, a real
// configuration database for the bookmarks, and a manual clock for "now"
// and the manager's timers.
#pragma once

#include "recordedfixture.h"

#include <common/serialization.h>
#include <database/configdatabase.h>
#include <pdi/pdiparams.h>
#include <pdi/pdirecordmaps.h>
#include <playback/vktplaybackctrlmanager.h>
#include <widgets/panelseams.h>

#include <QCoreApplication>

#include <memory>

class ManagerTest : public RecordedTest
{
protected:
    static constexpr int kChannels = 4;

    void SetUp() override
    {
        RecordedTest::SetUp();
        clock = std::make_shared<ORVALITEV2::ManualPanelClock>(recordedtest::Clock(12, 0, 0).toMSecsSinceEpoch());
        ORVALITEV2::PanelSeams seams;
        seams.clock = clock;
        scope = std::make_unique<ORVALITEV2::PanelSeams::Scope>(seams);

        dbPath = orvtest::makeTempDir(QStringLiteral("pbdb")) + QStringLiteral("/configDatabase.db3");
        db = std::make_unique<Database::QConfigDatabase>();
        ASSERT_TRUE(db->hasManager());
        ASSERT_TRUE(db->open(dbPath, QStringLiteral("QSQLITE")));
        db->createTables();

        recorder = AddRecorder(kChannels);
        recorder->SetDeviceIndex(7);
        for (int i = 0; i < kChannels; ++i) {
            const TySpDeviceInfo child = recorder->GetChildren().value(i);
            child->SetDeviceIndex(100 + i);
            child->SetParentDeviceIndex(7);
        }
        session = NewSession(recorder);
        manager = std::make_unique<VKTPlayBackCtrlManager>(hub.get(), db.get());
    }

    void TearDown() override
    {
        manager.reset();
        session.reset();
        scope.reset();
        db.reset();
        RecordedTest::TearDown();
    }

    std::shared_ptr<CPDIManage> NewSession(const TySpDeviceInfo &device)
    {
        return std::make_shared<CPDIManage>(0, device->GetDeviceType(), device->GetUuid(),
                                            int(device->GetPdiModelID()), hub.get(), false);
    }
    TySpDeviceInfo Channel(int i) const { return recorder->GetChildren().value(i); }

    // Opens channel 0 in view 0 and lets the first record range arrive.
    void OpenWithRange(const QDateTime &first, const QDateTime &last)
    {
        ASSERT_TRUE(manager->openDevice(session, Channel(0), 0));
        ASSERT_TRUE(session->IsSearchOpen());
        SendRange(first, last);
        ASSERT_TRUE(orvtest::waitUntil([&] { return manager->isStarted(); }));
        Settle();
    }
    void SendRange(const QDateTime &first, const QDateTime &last)
    {
        range.now = last;
        range.first = first;
        range.last = last;
        range.unused[0] = first.addDays(-1);
        range.unused[1] = last.addDays(1);
        Replay({recordedtest::Notice(PDI_NOTIFY_RECORD_RANGE, 0, reinterpret_cast<qint64>(&range))});
    }
    // Delivered on the plug-in's replay thread; the effects are queued.
    void Replay(const QList<PDITestEvent> &events)
    {
        replay(SearchHandle(), events);
        ASSERT_TRUE(waitIdle(5000));
        Settle();
    }
    // Runs what the reports queued, and the record-information requests
    // those queued in turn.
    void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }
    PDIHANDLE SearchHandle() { return session->GetSearchAdapter().GetHandle(); }

    // The record-status requests the plug-in got since the last reset: (unit, range).
    QList<QPair<int, int>> StatusRequests() const
    {
        QList<QPair<int, int>> out;
        for (const PDITestCall &c : Calls("PDISEARCH_GetRecordStatus")) {
            CPDISearchRecStatusParam p;
            EXPECT_EQ(CXmlSerializer::FromText(c.documents.value(0), p), 1);
            out.append({p.GetStatusUnit(), p.GetRange()});
        }
        return out;
    }

    static quint64 Secs(const QDateTime &t) { return quint64(t.toSecsSinceEpoch()); }

    std::shared_ptr<ORVALITEV2::ManualPanelClock> clock;
    std::unique_ptr<ORVALITEV2::PanelSeams::Scope> scope;
    QString dbPath;
    std::unique_ptr<Database::QConfigDatabase> db;
    TySpDeviceInfo recorder;
    std::shared_ptr<CPDIManage> session;
    std::unique_ptr<VKTPlayBackCtrlManager> manager;
    RecordRangeTimes range;
};
