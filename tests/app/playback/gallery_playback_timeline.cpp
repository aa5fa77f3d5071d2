// The playback timeline drawn with the real skin, to one PNG: a 1-hour and
// a 1-day view of a recorder with bars of several record kinds, the filled
// thumbnails strip, two bookmark pins, the export range, the scroll bar and
// eight unfolded channel rows.
#include "../widgets/gallery.h"

#include <config/globalconfig.h>
#include <database/configdatabase.h>
#include <media/pbmanage.h>
#include <playback/bookmarkgraphicsitem.h>
#include <playback/devicerecinfoview.h>
#include <playback/scrollgraphicsview.h>
#include <playback/thumbnaildecoder.h>
#include <playback/timelinegraphicsview.h>
#include <playback/vktplaybackctrlmanager.h>
#include <session/pdimanage.h>
#include <widgets/skinlook.h>

#include <QLocale>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

using gallery::add;

// Width of the bar columns in pixels. Spread over it, an hour is 3 seconds a pixel and a day is
// 72. The widgets are made one pixel wider than this.
constexpr int kWidth = 1200;
// Width left of the bars for the channel names. The channel rows span it as well, while the
// timeline and the scroll bar leave it free.
constexpr int kNames = 186;

// A time in December 2024 in UTC, given by day, hour and minute.
QDateTime utc(int d, int h, int mi)
{
    return QDateTime(QDate(2024, 12, d), QTime(h, mi), Qt::UTC);
}
quint64 secs(const QDateTime &t)
{
    return quint64(t.toSecsSinceEpoch());
}

// A picture of a thumbnail: a gradient whose hue follows the slot.
QByteArray picture(int n)
{
    // The loop writes four bytes for each pixel, so kPictureBytes must be no less than kWidth *
    // kHeight * 4.
    QByteArray out(ThumbnailDecoder::kPictureBytes, '\0');
    // Neighbouring slots differ by 37 degrees of hue, which makes a misplaced thumbnail easy to
    // spot. The remainder keeps the hue in range: slot 10 gives 370, which becomes 10.
    const QColor base = QColor::fromHsv((n * 37) % 360, 150, 200);
    for (int y = 0; y < ThumbnailDecoder::kHeight; ++y)
        for (int x = 0; x < ThumbnailDecoder::kWidth; ++x) {
            const int i = (y * ThumbnailDecoder::kWidth + x) * 4;
            // A factor of 100 leaves the colour as it is, and larger ones darken it. It grows by
            // one a row and by ten for every 25 columns, as x / 25 is an integer division: x = 60,
            // y = 20 gives 100 + 20 + 20 = 140.
            const QColor c = base.darker(100 + y + (x / 25) * 10);
            // Blue, green, red, alpha is how a 32-bit QImage pixel lies in memory on a
            // little-endian machine. The alpha of 255 makes each pixel opaque.
            out[i] = char(c.blue());
            out[i + 1] = char(c.green());
            out[i + 2] = char(c.red());
            out[i + 3] = char(255);
        }
    return out;
}

// The strip under a video: timeline and scroll bar over the bar columns,
// then the channel rows.
std::unique_ptr<QWidget> strip(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin,
                               TimeLineGraphicsView **timeline)
{
    auto widget = std::make_unique<QWidget>();
    // Names, bars and the one extra pixel; the channel rows below get the same width, so they fill
    // the widget.
    widget->setFixedWidth(kNames + kWidth + 1);
    // Where the control area's buttons would stand.
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, UI::defineColor(skin, 9));
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(widget.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *view = new TimeLineGraphicsView(manager, skin, widget.get());
    // The 81 pixels are the room for the thumbnails. The day view, which has none, is cut back to
    // 83 by main.
    view->setFixedSize(kWidth + 1, 83 + 81);
    auto *bar = new ScrollGraphicsView(manager, widget.get());
    bar->setFixedSize(kWidth + 1, 18);
    auto *rows = new DeviceRecinfoView(manager, skin, widget.get());
    // Eight rows of 22 pixels, one for each channel of the recorder.
    rows->setFixedSize(kNames + kWidth + 1, 8 * 22);
    // Changes of the timeline's rectangle are passed on to the channel rows, which keeps their
    // bars under the same times. The connection has to exist before the caller sets the view time.
    QObject::connect(view->timelineScene(), &TimeLineGraphicsScene::scenechangeRect, rows->recScene(),
                     &DeviceRecInfoScene::recinfoRectUpdate);
    // The rows are built from the manager's current device, so openDevice must have run before
    // this function is called.
    rows->changeDeviceInfo(manager->device());
    // Aligned right, the narrower timeline and scroll bar stand exactly over the bar part of the
    // rows, leaving the name column empty.
    layout->addWidget(view, 0, Qt::AlignRight);
    layout->addWidget(bar, 0, Qt::AlignRight);
    layout->addWidget(rows);
    *timeline = view;
    // The view handed out through the pointer is a child of this widget and dies with it, so the
    // caller must not use it after dropping the strip.
    return widget;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir scratch;
    std::unique_ptr<Database::QConfigDatabase> db;
    std::unique_ptr<VKTPlayBackCtrlManager> manager;
    std::shared_ptr<CPDIManage> session;
    return gallery::run(argc, argv, "gallery_playback_timeline", [&](GUI_SKIN::CSkinEntry *skin) {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QGlobalConfig *hub = QGlobalConfig::instance();
        hub->setSkin(skin);
        UI::setCurrentSkin(skin);

        // An eight-channel recorder whose session reaches no plug-in.
        TySpDeviceInfo recorder(new DEVICE_INFO);
        recorder->SetDeviceType(6);
        recorder->SetDeviceName(QStringLiteral("Lobby NVR"));
        recorder->SetAddress(QStringLiteral("127.0.0.1"));
        recorder->SetDeviceMaxChannel(8);
        recorder->SetDeviceIndex(7);
        hub->addDevice(recorder, false, false);
        db = std::make_unique<Database::QConfigDatabase>();
        if (db->hasManager() && db->open(scratch.path() + QStringLiteral("/configDatabase.db3"), QStringLiteral("QSQLITE")))
            db->createTables();
        manager = std::make_unique<VKTPlayBackCtrlManager>(hub, db.get());
        manager->setSkin(skin);
        session = std::make_shared<CPDIManage>(0, 6, recorder->GetUuid(), 0, hub, false);
        manager->openDevice(session, recorder, 0);
        QDateTime first = utc(1, 0, 0), last = utc(20, 23, 0), from = utc(1, 0, 0), to = utc(21, 0, 0);
        manager->onRecordRange(session.get(), first, last, from, to);
        // Delivers what the range report has queued, so that the manager has taken the range in
        // before the next steps build on it.
        QCoreApplication::sendPostedEvents();
        manager->pbManage()->SetPlayState(CPBManage::kModeForward);

        // Per-minute records of 20 December: each channel its own kinds.
        PB_REC_INFO minutes;
        minutes.start = secs(utc(20, 0, 0));
        minutes.spanCount = 24;
        minutes.channels.resize(8);
        const int kinds[] = {1, 20, 19, 21, 23, 1, 20, 21};
        for (int c = 0; c < 8; ++c) {
            auto &ch = minutes.channels[size_t(c)];
            // One cell for each minute of the day, 24 * 60 = 1440; cells the loop skips keep the 0
            // set here.
            ch.cells.assign(1440, 0);
            ch.dst.assign(1440, 0);
            for (int m = 0; m < 1440; ++m) {
                const int hourOfDay = m / 60;
                // Records come in cycles of 90 minutes, 55 on and 35 off, moved by 17 minutes from
                // channel to channel. Channel 1 at 10:00 has (600 + 17) % 90 = 77 and is off; at
                // 10:13 the remainder is 0 and it is on. Nothing is recorded before hour 2 + c /
                // 2, which is 02:00 for channels 0 and 1 and 05:00 for channels 6 and 7.
                const bool on = (m + c * 17) % 90 < 55 && hourOfDay >= 2 + c / 2;
                // Every third stretch of 25 minutes borrows the kind of the channel three further
                // on, so each row has two kinds. For channel 0, minute 675 has 675 / 25 = 27,
                // divisible by three, and gets kinds[3] = 21; minute 630 gives 25 and keeps
                // kinds[0] = 1.
                if (on)
                    ch.cells[size_t(m)] = (m / 25) % 3 == 0 ? kinds[(c + 3) % 8] : kinds[c];
            }
        }
        manager->onRecInfo1Min(session.get(), minutes);
        QCoreApplication::sendPostedEvents();

        manager->setShowThumbnail(true);
        manager->setViewTime(secs(utc(20, 10, 0)), secs(utc(20, 11, 0)), false);
        manager->setCurrPlayTime(secs(utc(20, 10, 24)));
        // Both times lie inside the hour shown. The minute goes into the name, so the pins read
        // "Gate 12" and "Gate 41".
        for (const QDateTime &t : {utc(20, 10, 12), utc(20, 10, 41)}) {
            auto *pin = new BookmarkGraphicsItem(QStringLiteral("Pin"), secs(t), 0);
            pin->setName(QStringLiteral("Gate %1").arg(t.time().minute()));
            manager->addBookmark(secs(t), pin);
        }

        TimeLineGraphicsView *hourView = nullptr, *dayView = nullptr;
        std::unique_ptr<QWidget> hourStrip = strip(manager.get(), skin, &hourView);
        hourStrip->show();
        QCoreApplication::processEvents();
        // The earlier call with this hour came before this view existed. It is repeated now that
        // the strip has been shown and its events have been handled, so the new scene works from
        // the right span.
        manager->setViewTime(secs(utc(20, 10, 0)), secs(utc(20, 11, 0)), false);
        TimeLineGraphicsScene *scene = hourView->timelineScene();
        // The step is read after the view time is set, and the times of the pictures below are
        // counted in it.
        const quint64 step = scene->getThumbnailTimeoffset();
        for (int i = 0; i < TimeLineGraphicsScene::kThumbnailCount; ++i) {
            // Slot 0 lies one step before 10:00 and slot 1 exactly on it, so the strip is also
            // filled at its left edge.
            const quint64 t = secs(utc(20, 10, 0)) - step + quint64(i) * step;
            // The scene is given a pointer into this local array, which is valid until the end of
            // the pass.
            QByteArray p = picture(i);
            scene->receviceThumbnailData(t, reinterpret_cast<uchar *>(p.data()), p.size());
        }
        scene->prepareExport(secs(utc(20, 10, 30)), secs(utc(20, 10, 52)));
        // The pixmap is taken now because the strip is destroyed before the gallery is put
        // together.
        const QPixmap hour = gallery::shot(hourStrip.get());

        // The first strip goes before the manager's settings change, so they reach one strip at a
        // time. hourView and scene are invalid from here on.
        hourStrip.reset();
        manager->setShowThumbnail(false);
        std::unique_ptr<QWidget> dayStrip = strip(manager.get(), skin, &dayView);
        // Without thumbnails the view needs just its upper 83 pixels; strip made it taller by the
        // thumbnails' 81.
        dayView->setFixedSize(kWidth + 1, 83);
        dayStrip->show();
        QCoreApplication::processEvents();
        manager->setViewTime(secs(utc(20, 0, 0)), secs(utc(21, 0, 0)), false);
        manager->setCurrPlayTime(secs(utc(20, 14, 30)));
        // Three hours are an eighth of the day, so the range takes 150 of the 1200 pixels.
        dayView->timelineScene()->prepareExport(secs(utc(20, 9, 0)), secs(utc(20, 12, 0)));
        const QPixmap day = gallery::shot(dayStrip.get());

        auto gallery = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(gallery.get(), QColor(40, 40, 40));
        add(layout, 0, 0, QStringLiteral("1 hour, 20 December 10:00-11:00: thumbnails, two pins, export 10:30-10:52, "
                                         "eight channel rows"), hour);
        add(layout, 1, 0, QStringLiteral("1 day, 20 December: export 09:00-12:00, no thumbnails"), day);
        return gallery;
    });
}
