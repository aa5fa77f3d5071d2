// The event page end to end: a Devport1 camera against the camera
// simulator's recording CGI with twenty alarm and motion events, through
// the real session core and playback engine. Pages of nine, a double-
// clicked result moving playback, and the CSV export of every result.
#include "calendarcells.h"
#include "camera_peer.h"
#include "managerfixture.h"

#include <playback/datetimepickwidget.h>
#include <playback/eventsearchwidget.h>
#include <trees/commontbllistmodel.h>
#include <trees/searchtblview.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoralineedit.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/panelseams.h>

#include <QFile>
#include <QTest>

namespace {

QDateTime At(int hour, int minute, int second)
{
    return QDateTime(QDate(2024, 3, 5), QTime(hour, minute, second), Qt::UTC);
}

// Event i at 14:01:09 + 3i minutes, alarms (device code 2) and motions (4) by turns.
QDateTime EventTime(int i)
{
    return At(14, 1, 9).addSecs(180 * i);
}

QString Events()
{
    QStringList items;
    for (int i = 0; i < 20; ++i)
        items << QStringLiteral("%1|%2|1").arg(i % 2 ? 4 : 2).arg(EventTime(i).toString("yyyy-MM-ddThh:mm:ss"));
    return items.join(',');
}

} // namespace

class EventSearchDevport1 : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        hub->m_preference.date_format = 2;
        hub->m_preference.time_format = 1;
        ASSERT_TRUE(sim.start({"--recordings", "2024-03-05T13:00/2024-03-05T15:00", "--events", Events(),
                               "--rtsp-port", "0"}));
        const QRegularExpressionMatch m = QRegularExpression("RTSP READY (\\d+)").match(QString::fromUtf8(sim.log()));
        ASSERT_TRUE(m.hasMatch());
        camera = AddCamera(kModelDevport1);
        camera->SetDeviceName(QStringLiteral("Gate, \"North\""));
        camera->SetWebserverPort(sim.port());
        camera->SetStreamPort(m.captured(1).toInt());
        camera->SetHttpPort(sim.port());
        camera->SetID(QStringLiteral("admin"));
        camera->SetPassword(QStringLiteral("admin"));
        cameraSession = NewSession(camera);
        ASSERT_TRUE(manager->openDevice(cameraSession, camera, 0));
        // The record range arrives once the search has connected.
        ASSERT_TRUE(orvtest::waitUntil(
            [&] {
                Settle();
                return manager->isStarted();
            },
            20000))
            << sim.log().constData();
        ASSERT_EQ(manager->rangeStartTime(), At(13, 0, 0));
    }
    void TearDown() override
    {
        manager->closeDevice();
        cameraSession.reset();
        ManagerTest::TearDown();
        sim.stop();
    }

    static QList<QDateTime> Times(EventSearchWidget &page)
    {
        QList<QDateTime> times;
        QCommonTblListModel *model = page.table()->tableModel();
        for (int r = 0; r < model->rowCount(); ++r)
            times << model->index(r, 0).data(QCommonTblListModel::kRecordRole).value<ST_EVENT_SEARCH_DATA>().time;
        return times;
    }
    static QList<QDateTime> EventTimes(int from, int count)
    {
        QList<QDateTime> out;
        for (int i = from; i < from + count; ++i)
            out << EventTime(i);
        return out;
    }

    camtest::CameraSim sim;
    TySpDeviceInfo camera;
    std::shared_ptr<CPDIManage> cameraSession;
};

TEST_F(EventSearchDevport1, TwentyEventsArePagedAndExported)
{
    EventSearchWidget page(manager.get(), nullptr);
    page.show();
    page.startCheck()->setChecked(true);
    page.endCheck()->setChecked(true);
    emit page.searchButton()->clicked();
    ASSERT_EQ(page.total(), 20) << sim.log().constData();
    EXPECT_EQ(page.pageNavigator()->pageCount(), 3);
    EXPECT_EQ(page.pageNavigator()->currentField()->text().trimmed(), QStringLiteral("1"));
    EXPECT_EQ(page.pageNavigator()->countField()->text().trimmed(), QStringLiteral("3"));
    EXPECT_EQ(Times(page), EventTimes(0, 9));
    emit page.pageNavigator()->sigClickedNextBtn();
    EXPECT_EQ(Times(page), EventTimes(9, 9));
    emit page.pageNavigator()->sigClickedNextBtn();
    EXPECT_EQ(Times(page), EventTimes(18, 2));

    const QString out = orvtest::makeTempDir(QStringLiteral("csv")) + QStringLiteral("/events.csv");
    ORVALITEV2::PanelSeams seams = ORVALITEV2::PanelSeams::current();
    seams.saveFileName = [&](const QString &, const QString &, const QString &) { return out; };
    ORVALITEV2::PanelSeams::Scope scope(seams);
    emit page.exportButton()->clicked();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    ASSERT_EQ(lines.takeLast(), QString()) << "every line ends with a line break";
    ASSERT_EQ(lines.size(), 21);
    EXPECT_EQ(lines[0], QStringLiteral("Time,Device,Event"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("03-05-2024 14:07:09,"))) << qPrintable(lines[3]);
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(lines[i + 1].startsWith(EventTime(i).toString("MM-dd-yyyy hh:mm:ss") + ","))
            << qPrintable(lines[i + 1]);
        EXPECT_EQ(lines[i + 1].section(',', 1, 2), QStringLiteral("\"Gate, \"\"North\"\"\""))
            << "the device's name stays one field";
    }
}

TEST_F(EventSearchDevport1, ADoubleClickedResultMovesPlaybackThere)
{
    EventSearchWidget page(manager.get(), nullptr);
    page.show();
    page.startCheck()->setChecked(true);
    page.endCheck()->setChecked(true);
    emit page.searchButton()->clicked();
    ASSERT_EQ(page.total(), 20) << sim.log().constData();
    // The first hour of the range in view: every result lies after it.
    manager->setViewTime(Secs(At(13, 0, 0)), Secs(At(14, 0, 0)), false);
    ASSERT_FALSE(manager->isInView(Secs(EventTime(0))));

    QStringList steps;
    QObject listener;  // goes before steps
    QObject::connect(manager.get(), &VKTPlayBackCtrlManager::changeViewRange, &listener, [&] { steps << "view"; });
    QObject::connect(manager.get(), &VKTPlayBackCtrlManager::changePlayTime, &listener,
                     [&](qulonglong t) { steps << QStringLiteral("play %1").arg(t); });
    QSearchTblView *table = page.table();
    auto doubleClickRow = [&](int row) {
        const QRect cell = table->visualRect(table->model()->index(row, 0));
        calendarcells::doubleClick(table->viewport(), cell.center());
    };

    // Outside the view: re-centred on it (it fits the range), its record
    // information asked for the new view, then the play time.
    // The first view asked for hours 14 and 15 only.
    const QString hour13 = QStringLiteral("method=get_hour&year=2024&month=3&day=5&hour=13&minute=0");
    ASSERT_EQ(sim.count(QRegularExpression::escape(hour13)), 0);
    doubleClickRow(0);
    const quint64 first = Secs(EventTime(0));
    EXPECT_EQ(manager->viewStart(), first - 1800);
    EXPECT_EQ(manager->viewEnd(), first + 1800);
    EXPECT_EQ(manager->playTime(), first);
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.first(), QStringLiteral("view"));
    EXPECT_EQ(steps.last(), QStringLiteral("play %1").arg(first));
    EXPECT_TRUE(sim.waitFor(QRegularExpression::escape(hour13), 1, 15000)) << sim.log().constData();

    // Inside the view: only the play time.
    steps.clear();
    const quint64 viewStart = manager->viewStart();
    doubleClickRow(1);
    EXPECT_EQ(steps, QStringList{QStringLiteral("play %1").arg(Secs(EventTime(1)))});
    EXPECT_EQ(manager->viewStart(), viewStart);
    EXPECT_EQ(manager->playTime(), Secs(EventTime(1)));

    // Outside, but the centred view would pass the range end: the view
    // stays, the play time moves.
    manager->setViewTime(Secs(At(13, 0, 0)), Secs(At(14, 0, 0)), false);
    emit page.pageNavigator()->sigClickedNextBtn();
    emit page.pageNavigator()->sigClickedNextBtn();
    ASSERT_EQ(page.table()->resultCount(), 2);
    steps.clear();
    doubleClickRow(1);
    EXPECT_EQ(manager->viewStart(), Secs(At(13, 0, 0)));
    EXPECT_EQ(manager->playTime(), Secs(EventTime(19)));
    EXPECT_EQ(steps, QStringList{QStringLiteral("play %1").arg(Secs(EventTime(19)))});
}

TEST_F(EventSearchDevport1, APickedDayAsksTheDeviceForTheWholeDay)
{
    // The first view asks for the hours around the recordings; the day
    // picked in the calendar (from the recordings' start) asks for its 24
    // hours, which the device answers.
    const QString lastHour = QStringLiteral("method=get_hour&year=2024&month=3&day=6&hour=12&");
    ASSERT_EQ(sim.count(lastHour), 0);
    manager->setViewTime(quint64(At(0, 0, 0).toSecsSinceEpoch()), 0, true);
    const quint64 start = quint64(At(13, 0, 0).toSecsSinceEpoch());
    ASSERT_EQ(manager->viewStart(), start);
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            Settle();
            return sim.count(lastHour) > 0 && manager->minuteInfo().start == start
                   && manager->minuteInfo().end == start + 86400;
        },
        20000))
        << "the day's minute map did not arrive; " << sim.log().constData();
    int dst = 0;
    EXPECT_NE(manager->minuteCell(-1, quint64(At(14, 50, 0).toSecsSinceEpoch()), dst), 0);
}
