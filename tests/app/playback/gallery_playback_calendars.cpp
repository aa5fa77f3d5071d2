// The playback calendars and bookmarks drawn with the real skin, to one
// PNG: the search calendar with days holding recordings, the picker in the
// repeated hour with its DST box, the bookmark naming dialog, and the
// bookmark search page on each of its two pages.
#include "../widgets/gallery.h"

#include <config/globalconfig.h>
#include <database/configdatabase.h>
#include <playback/bookmarkregisterwidget.h>
#include <playback/bookmarksearchwidget.h>
#include <playback/datetimepickwidget.h>
#include <playback/vktplaybackctrlmanager.h>
#include <playback/vktsearchcalendar.h>
#include <session/pdimanage.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/ivorasearch.h>
#include <widgets/skinlook.h>

#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>

namespace {

using gallery::add;
using gallery::shot;

// Builds the moment from its fields as UTC, so the epoch seconds derived from it don't shift with
// the time zone of the machine that runs the gallery.
QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

} // namespace

int main(int argc, char **argv)
{
    // These four are declared outside the lambda, which fills them by reference, so they outlive
    // its return. Destruction runs in reverse order: the manager goes before the database it was
    // given as a raw pointer, and the database before the temporary directory that holds its file.
    QTemporaryDir scratch;
    std::unique_ptr<Database::QConfigDatabase> db;
    std::unique_ptr<VKTPlayBackCtrlManager> manager;
    std::shared_ptr<CPDIManage> session;
    return gallery::run(argc, argv, "gallery_playback_calendars", [&](GUI_SKIN::CSkinEntry *skin) {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QGlobalConfig *hub = QGlobalConfig::instance();
        hub->setSkin(skin);
        UI::setCurrentSkin(skin);
        hub->m_preference.date_format = 0;
        hub->m_preference.time_format = 1;

        // A recorder with a session that reaches no plug-in, and a
        // configuration database of its own for the bookmarks.
        TySpDeviceInfo recorder(new DEVICE_INFO);
        recorder->SetDeviceType(6);
        recorder->SetDeviceName(QStringLiteral("Lobby NVR"));
        recorder->SetAddress(QStringLiteral("127.0.0.1"));
        recorder->SetDeviceMaxChannel(4);
        // The bookmarks inserted further down carry the same index, 7, in device_index; change
        // both together.
        recorder->SetDeviceIndex(7);
        hub->addDevice(recorder, false, false);
        db = std::make_unique<Database::QConfigDatabase>();
        // The tables are created only after a successful open. A failure here is not reported, and
        // the run carries on without them.
        if (db->hasManager() && db->open(scratch.path() + QStringLiteral("/configDatabase.db3"), QStringLiteral("QSQLITE")))
            db->createTables();
        manager = std::make_unique<VKTPlayBackCtrlManager>(hub, db.get());
        session = std::make_shared<CPDIManage>(0, 6, recorder->GetUuid(), 0, hub, false);
        manager->openDevice(session, recorder, 0);
        manager->setTimeRange(quint64(utc(2024, 12, 1, 0, 0, 0).toSecsSinceEpoch()),
                              quint64(utc(2024, 12, 20, 18, 0, 0).toSecsSinceEpoch()));

        // Recordings on six days of December.
        PB_REC_INFO days;
        // The cells count days from this midnight, so day d of December sits at index d - 1; the
        // 31 cells match spanCount.
        days.start = quint64(utc(2024, 12, 1, 0, 0, 0).toSecsSinceEpoch());
        days.spanCount = 31;
        days.channels.resize(2);
        for (auto &c : days.channels)
            c.cells.assign(31, 0);
        // Day 17, for example, marks index 16 of the first channel.
        for (int d : {2, 3, 9, 12, 17})
            days.channels[0].cells[size_t(d - 1)] = 1;
        // Index 19 is 20 December. It is set on the second channel alone, so the calendar has to
        // combine both channels to show all six days.
        days.channels[1].cells[19] = 2;
        manager->onRecInfo1Day(session.get(), days);
        // Delivers what is already queued for this thread, such as queued signal calls, before the
        // calendar is built.
        QCoreApplication::sendPostedEvents();

        auto gallery = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(gallery.get(), QColor(40, 40, 40));

        VKTSearchCalendar calendar(manager.get(), skin);
        calendar.setDate(QDate(2024, 12, 20));
        add(layout, 0, 0, QStringLiteral("Search calendar, December 2024: 2, 3, 9, 12, 17 and 20 recorded"),
            shot(&calendar));

        const QDateTime dstEnd = utc(2024, 10, 27, 3, 0, 0);
        QVKTDateTimePickWidget picker(skin, true, nullptr, hub);
        picker.setDateTimeRange(utc(2024, 1, 1, 0, 0, 0), utc(2024, 12, 31, 0, 0, 0));
        // 1200 seconds before the 03:00 end is 02:40:00.
        picker.setDateTime(dstEnd.addSecs(-1200));
        picker.setDSTEnabled(true);
        picker.setDSTRange(utc(2024, 3, 31, 2, 0, 0), dstEnd);
        // With the DST range now in place, a time five seconds later, 02:40:05, is set, so the
        // picker receives a changed value inside the last hour before the end.
        picker.setDateTime(dstEnd.addSecs(-1195));
        picker.resize(260, 28);
        add(layout, 0, 1, QStringLiteral("Picker in the repeated hour, DST box shown"), shot(&picker));

        BookMarkRegisterWidget naming(skin, nullptr);
        naming.setName(QStringLiteral("Delivery at the gate"));
        add(layout, 1, 1, QStringLiteral("Bookmark naming dialog"), shot(&naming));

        for (int i = 0; i < 12; ++i) {
            BOOKMARK_STRUCT row;
            row.bookmark_name = QStringLiteral("Bookmark %1").arg(i + 1);
            row.device_index = 7;
            row.device_channel = -1;
            // Bookmarks lie 25 minutes apart, from 09:00 to 13:35 for i = 11, all inside the 08:00
            // to 18:00 span searched below.
            row.datetime = utc(2024, 12, 20, 9, 0, 0).addSecs(i * 1500).toSecsSinceEpoch();
            db->insertBookmark(&row);
        }
        BookMarkSearchWidget page(manager.get(), nullptr);
        // The event search dialog's ground, which the page sits on.
        page.setBackgroundColor(UI::defineColor(skin, 9));
        page.startPicker()->setDateTime(utc(2024, 12, 20, 8, 0, 0));
        page.endPicker()->setDateTime(utc(2024, 12, 20, 18, 0, 0));
        // Emitting the button's signal directly starts the search without a simulated click. Both
        // pickers must be set first, and the page count in the caption is read afterwards.
        emit page.searchField()->sigBtnClicked();
        add(layout, 2, 0, QStringLiteral("Bookmark search: 12 found, page 1 of %1").arg(page.pageNavigator()->pageCount()),
            shot(&page), 2);
        // Moves on from the search above, so the first page must be drawn before this. The
        // caption's fixed "2 of 2" holds only while the 12 bookmarks fill exactly two pages.
        emit page.pageNavigator()->sigClickedNextBtn();
        add(layout, 3, 0, QStringLiteral("The same search, page 2 of 2"), shot(&page), 2);
        return gallery;
    });
}
