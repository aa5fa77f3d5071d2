// The event search dialog drawn with the real skin, to one PNG: the dialog
// on each of its four pages with results (events, video-analytics events,
// bookmarks, POS events), and the event-type selector popup.
#include "../widgets/gallery.h"

#include <config/globalconfig.h>
#include <database/configdatabase.h>
#include <media/pbmanage.h>
#include <playback/bookmarksearchwidget.h>
#include <playback/datetimepickwidget.h>
#include <playback/eventsearchpopupdlg.h>
#include <playback/eventsearchwidget.h>
#include <playback/eventtypeselectorwidget.h>
#include <playback/poseventsearchwidget.h>
#include <playback/vaeventsearchwidget.h>
#include <playback/vktplaybackctrlmanager.h>
#include <session/pdimanage.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivorasearch.h>
#include <widgets/skinlook.h>

#include <QLineEdit>
#include <QLocale>
#include <QStackedWidget>
#include <QTemporaryDir>

namespace {

using gallery::add;
using gallery::shot;

// Every time in this gallery is built on one fixed day in UTC, so the picture depends neither on
// the current date nor on the machine's time zone.
QDateTime utc(int h, int mi, int s)
{
    return QDateTime(QDate(2024, 12, 20), QTime(h, mi, s), Qt::UTC);
}

// A recorder's search side that answers the pages' queries from a fixed
// list, nine at a time; everything else it refuses.
class ScriptedSearch : public IPlaybackSession
{
public:
    CMessageSender *GetMessageSender() override { return nullptr; }
    bool ConnectSearch(CPBManage *, PDISearchMessageCallback *, const QDateTime &, int, int, int) override
    {
        return false;
    }
    bool IsSearchOpen() override { return true; }
    void DisconnectSearch() override {}
    void CloseAllSearchStreams() override {}
    bool PlayAt(int, int, int, int, int, int, int) override { return false; }
    bool PlayForward(int) override { return false; }
    bool PlayBackward(int) override { return false; }
    bool Play(int, bool) override { return false; }
    bool StepForward() override { return false; }
    bool StepBackward() override { return false; }
    bool PlaybackType5() override { return false; }
    bool PlaybackType6() override { return false; }
    bool StopPlayback(int) override { return false; }
    bool ResumePlayback() override { return false; }
    void SetResumePending(bool) override {}
    // The count must equal the total that SearchEvents hands to Page, or the pager would promise
    // rows that never come. Fourteen results at nine a page make a full page and one of five.
    bool GetEventCount(const PB_SEARCH_QUERY &, int, int *count) override { return Count(count, 14); }
    bool SearchEvents(const PB_SEARCH_QUERY &q, int, QList<PB_EVENT_ITEM> *out) override
    {
        // Codes repeat every three rows: rows 0, 3, 6, 9 and 12 get code 0, the others code 1, so
        // both kinds stand on the first page.
        return Page(q, out, 14, [](int i, PB_EVENT_ITEM &e) { e.code = i % 3 == 0 ? 0 : 1; });
    }
    bool GetVAEventCount(const PB_SEARCH_QUERY &, int, int *count) override { return Count(count, 11); }
    bool SearchVAEvents(const PB_SEARCH_QUERY &q, int, QList<PB_EVENT_ITEM> *out) override
    {
        // The codes run from 6 to 13 and then start again: row 7 gets 13 and row 8 gets 6.
        return Page(q, out, 11, [](int i, PB_EVENT_ITEM &e) { e.code = 6 + i % 8; });
    }
    bool GetPOSEventCount(const PB_SEARCH_QUERY &, int *count) override { return Count(count, 6); }
    bool SearchPOSEvents(const PB_SEARCH_QUERY &q, QList<PB_EVENT_ITEM> *out) override
    {
        // The query's search text is not looked at, so the same six sales, #4100 to #4105, come
        // back whatever was typed.
        return Page(q, out, 6, [](int i, PB_EVENT_ITEM &e) {
            e.text1 = QStringLiteral("SALE #%1  2 x Coffee  7.80").arg(4100 + i);
        });
    }
    quint64 CalcExportDataSize(const QList<int> &, const QDateTime &, const QDateTime &, bool, bool, int, bool, int,
                               bool) override
    {
        return 0;
    }
    bool GetOverlappedInfo(const QDateTime &, QList<int> *) override { return false; }
    bool GetRecordRange() override { return false; }
    bool GetMinuteRecordStatus(const QDateTime &, int) override { return false; }
    bool GetHalfHourRecordStatus(const QDateTime &, int) override { return false; }
    bool GetDayRecordStatus(const QDateTime &, int) override { return false; }
    bool GetThumbnails(int, const QDateTime &, int, int) override { return false; }

private:
    static bool Count(int *count, int n)
    {
        *count = n;
        return true;
    }
    // Both indexes of the query are inclusive, and the window is cut at the total: 9 to 17 out of
    // 14 yields rows 9 to 13. A window that starts beyond the total adds nothing and still reports
    // success. Rows are appended, so whatever the caller's list already held stays in it.
    template <class Fill>
    static bool Page(const PB_SEARCH_QUERY &q, QList<PB_EVENT_ITEM> *out, int total, Fill fill)
    {
        for (int i = q.firstIndex; i <= q.lastIndex && i < total; ++i) {
            PB_EVENT_ITEM e;
            e.position = i;
            // Channels go round 0 to 3, matching the four channels the recorder is given in main.
            e.channel = i % 4;
            e.deviceName = QStringLiteral("Lobby NVR");
            // Rows stand 21 minutes apart. The last of the longest list, row 13, falls on 13:33,
            // so each row lies after the 08:00 start set in the pickers and before the 18:00 end
            // of the manager's time range.
            e.time = utc(9, 0, 0).addSecs(i * 1260);
            // The page's own fields are filled last, after the common ones, and before the append,
            // which stores a copy.
            fill(i, e);
            out->append(e);
        }
        return true;
    }
};

} // namespace

int main(int argc, char **argv)
{
    // These objects belong to main, not to the lambda, so they live until gallery::run has
    // returned. They go in reverse order of declaration: the manager before the database it was
    // given, and the database before the directory that holds its file.
    QTemporaryDir scratch;
    std::unique_ptr<Database::QConfigDatabase> db;
    std::unique_ptr<VKTPlayBackCtrlManager> manager;
    std::shared_ptr<CPDIManage> session;
    // Declared last and so destroyed first, while the manager still exists. That is why the engine
    // must be pointed away from it before the lambda ends.
    ScriptedSearch search;
    return gallery::run(argc, argv, "gallery_playback_eventsearch", [&](GUI_SKIN::CSkinEntry *skin) {
        // A fixed default locale keeps number and date texts the same on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QGlobalConfig *hub = QGlobalConfig::instance();
        hub->setSkin(skin);
        UI::setCurrentSkin(skin);
        hub->m_preference.date_format = 0;
        hub->m_preference.time_format = 1;

        // A recorder of four channels with a session that reaches no
        // plug-in; its engine asks the scripted search side instead.
        TySpDeviceInfo recorder(new DEVICE_INFO);
        recorder->SetDeviceType(6);
        recorder->SetDeviceName(QStringLiteral("Lobby NVR"));
        recorder->SetAddress(QStringLiteral("127.0.0.1"));
        recorder->SetDeviceMaxChannel(4);
        // The bookmark rows below carry the same index 7, which ties them to this recorder.
        recorder->SetDeviceIndex(7);
        hub->addDevice(recorder, false, false);
        for (int i = 0; i < 4; ++i) {
            TySpDeviceInfo child(new DEVICE_INFO);
            child->SetDeviceType(8);
            child->SetDeviceChannel(i);
            child->SetDeviceName(QStringLiteral("Lobby %1").arg(i + 1));
            hub->addDevice(child, false, false);
            // The link is made in both directions: the child stores the recorder's id, and the
            // recorder lists the child.
            child->SetParentUuid(recorder->GetUuid());
            recorder->AddChild(child);
        }
        db = std::make_unique<Database::QConfigDatabase>();
        // The file lies in the temporary directory, so no bookmark from an earlier run can turn
        // up. If the database can't be opened, the tables are not created and the gallery still
        // goes on.
        if (db->hasManager() && db->open(scratch.path() + QStringLiteral("/configDatabase.db3"), QStringLiteral("QSQLITE")))
            db->createTables();
        // Five bookmarks 45 minutes apart, at 10:00, 10:45, 11:30, 12:15 and 13:00. Unlike the
        // other three result lists, these come from the database and not from the scripted search.
        for (int i = 0; i < 5; ++i) {
            BOOKMARK_STRUCT row;
            row.bookmark_name = QStringLiteral("Delivery %1").arg(i + 1);
            row.device_index = 7;
            row.device_channel = -1;
            row.datetime = utc(10, 0, 0).addSecs(i * 2700).toSecsSinceEpoch();
            db->insertBookmark(&row);
        }
        manager = std::make_unique<VKTPlayBackCtrlManager>(hub, db.get());
        session = std::make_shared<CPDIManage>(0, 6, recorder->GetUuid(), 0, hub, false);
        manager->openDevice(session, recorder, 0);
        manager->setTimeRange(quint64(utc(0, 0, 0).toSecsSinceEpoch()), quint64(utc(18, 0, 0).toSecsSinceEpoch()));
        // This has to happen before the first search button is pressed; from here on the engine's
        // queries go to the fixed lists above.
        manager->pbManage()->SetSession(&search);

        auto gallery = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(gallery.get(), QColor(40, 40, 40));

        EventSearchPopupDlg dialog(manager.get(), nullptr);
        dialog.eventPage()->startPicker()->setDateTime(utc(8, 0, 0));
        // The signal is emitted directly, so the connected search runs without a mouse event. The
        // picture is taken right after it, so the results must have arrived by the time the emit
        // returns.
        emit dialog.eventPage()->searchButton()->clicked();
        add(layout, 0, 0, QStringLiteral("Event page: 14 found, page 1 of 2"), shot(&dialog));

        // One dialog serves all four pictures. shot returns a finished pixmap, so switching the
        // page now leaves the picture already taken as it was.
        dialog.changeSearchType(EventSearchPage::KindVAEvent);
        dialog.vaEventPage()->startPicker()->setDateTime(utc(8, 0, 0));
        emit dialog.vaEventPage()->searchButton()->clicked();
        add(layout, 0, 1, QStringLiteral("Video-analytics page: 11 found, page 1 of 2"), shot(&dialog));

        dialog.changeSearchType(EventSearchPage::KindBookmark);
        dialog.bookmarkPage()->startPicker()->setDateTime(utc(8, 0, 0));
        emit dialog.bookmarkPage()->searchField()->sigBtnClicked();
        add(layout, 1, 0, QStringLiteral("Bookmark page: 5 found"), shot(&dialog));

        dialog.changeSearchType(EventSearchPage::KindPosEvent);
        dialog.posEventPage()->startPicker()->setDateTime(utc(8, 0, 0));
        // The text has to be in the field before the signal, since the search starts from the
        // signal.
        dialog.posEventPage()->searchField()->lineEdit()->setText(QStringLiteral("SALE"));
        emit dialog.posEventPage()->searchField()->sigBtnClicked();
        add(layout, 1, 1, QStringLiteral("POS page: \"SALE\", 6 found"), shot(&dialog));

        EventTypeSelectorWidget selector(skin);
        add(layout, 2, 0, QStringLiteral("Event-type selector, every type checked"), shot(&selector));

        // The engine forgets the scripted side before the dialog goes.
        manager->pbManage()->SetSession(session.get());
        return gallery;
    });
}
