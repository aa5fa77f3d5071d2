// The clip export dialogs drawn with the real skin, to one PNG: the setup
// dialog for a recorder of eight channels with a size estimate, the same as
// a Video File export with a password-less, hash-less look, and the status
// dialog with a waiting, an exporting, a finished and a failed task.
#include "../widgets/gallery.h"

#include <common/singleton.h>
#include <config/globalconfig.h>
#include <media/exportexecuter.h>
#include <playback/clipexportsetupdlg.h>
#include <playback/exportstatusdlg.h>
#include <playback/vktplaybackctrlmanager.h>
#include <session/pdimanage.h>
#include <trees/exporttblview.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/skinlook.h>

#include <QLocale>

namespace {

using gallery::add;
using gallery::shot;

// Seconds since the epoch for a time on 20 December 2024 in UTC, independent of the machine's
// clock and time zone.
quint64 at(int h, int mi, int s)
{
    return quint64(QDateTime(QDate(2024, 12, 20), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch());
}

// Builds a task entry with its state and progress set by hand, so the status dialog can show each
// stage without an export being run.
EXPORT_TASK_INFO row(quint64 id, const QString &name, quint64 size, int state, int progress)
{
    EXPORT_TASK_INFO t;
    t.taskId = id;
    t.name = name;
    t.size = size;
    t.state = state;
    t.progress = progress;
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    // Kept outside the lambda so that the manager and the session outlive it and last until
    // gallery::run has returned.
    std::unique_ptr<VKTPlayBackCtrlManager> manager;
    std::shared_ptr<CPDIManage> session;
    return gallery::run(argc, argv, "gallery_playback_export", [&](GUI_SKIN::CSkinEntry *skin) {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QGlobalConfig *hub = QGlobalConfig::instance();
        hub->setSkin(skin);
        UI::setCurrentSkin(skin);
        hub->m_preference.date_format = 0;
        hub->m_preference.time_format = 1;
        // A fixed folder, so that the picture doesn't show a path from the machine it is drawn on.
        hub->m_preference.video_path = QStringLiteral("/home/operator/Videos");

        TySpDeviceInfo recorder(new DEVICE_INFO);
        recorder->SetDeviceType(6);
        // The slash is legal in a device name but not in a file name; the task names further down
        // spell the same recorder "YardGate NVR".
        recorder->SetDeviceName(QStringLiteral("Yard/Gate NVR"));
        recorder->SetAddress(QStringLiteral("127.0.0.1"));
        recorder->SetDeviceMaxChannel(8);
        hub->addDevice(recorder, false, false);
        // Keeps the channels in the order they were made, for filling the setup dialog's list by
        // hand later.
        QList<TySpDeviceInfo> channels;
        for (int i = 0; i < 8; ++i) {
            TySpDeviceInfo child(new DEVICE_INFO);
            child->SetDeviceType(8);
            child->SetDeviceChannel(i);
            child->SetDeviceName(QStringLiteral("Yard %1").arg(i + 1));
            hub->addDevice(child, false, false);
            child->SetParentUuid(recorder->GetUuid());
            recorder->AddChild(child);
            channels << child;
        }
        // No database is passed, as nothing in this gallery stores or reads bookmarks.
        manager = std::make_unique<VKTPlayBackCtrlManager>(hub, nullptr);
        session = std::make_shared<CPDIManage>(0, 6, recorder->GetUuid(), 0, hub, false);
        manager->openDevice(session, recorder, 0);

        auto gallery = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(gallery.get(), QColor(40, 40, 40));

        // The channels in view come from the playback; here the gallery
        // lists all eight itself.
        auto *setup = new ClipExportSetupDlg(manager.get(), skin, gallery.get());
        // The recorder's range runs from 00:00 to 18:00, and the clip is the one minute from
        // 09:59:30 to 10:00:30 within it.
        setup->setupExport(recorder, at(0, 0, 0), at(18, 0, 0), at(9, 59, 30), at(10, 0, 30), 0, 0);
        // The last argument is false for channels 1, 4 and 7 and true for the other five, so the
        // list shows rows in both states.
        for (const TySpDeviceInfo &channel : channels)
            setup->channelList()->addDevice(-1, channel, channel->GetDeviceChannel() % 3 != 1);
        setup->refreshFileSize();
        // The estimate is passed straight to the slot instead of being awaited from a recorder. It
        // carries the address of the manager's session as a number, and 1610612736 bytes is 1.5 *
        // 1024^3, the 1.5 GB of the caption. It follows refreshFileSize, so the figure given here
        // is the one left standing.
        setup->slotExportSize(quintptr(manager->session().get()), 1610612736);
        add(layout, 0, 0, QStringLiteral("Setup: recorder of 8 channels, viewer program, 1.5 GB"), shot(setup));

        // The same dialog is changed in place; the first picture is already a pixmap and keeps the
        // earlier look.
        setup->videoFileRadio()->setChecked(true);
        setup->movieExportCheck(true);
        add(layout, 0, 1, QStringLiteral("Setup: Video File, one MP4 per channel"), shot(setup));

        CExportExecuter *executer = PDICOMMON::singleton<CExportExecuter>::getInstance();
        // The dialog shows the task list model of the process-wide executer. Like the setup dialog
        // it is a child of the gallery widget, which deletes both.
        auto *status = new ExportStatusDlg(manager.get(), skin, executer->TaskListModelHolder(), gallery.get());
        // The digits in the name are the start of the clip set up above, 20 December 2024 at
        // 09:59:30, and the size is the same 1.5 GB.
        status->addExportTask(row(1, QStringLiteral("YardGate NVR_20241220095930.exe"), 1610612736,
                                  EXPORT_TASK_INFO::Completed, 100));
        // 524288000 bytes are 500 MB; the two tasks after this one are 100 MB and 70 MB.
        status->addExportTask(row(2, QStringLiteral("YardGate NVR_20241220101500_[1].mp4"), 524288000,
                                  EXPORT_TASK_INFO::Exporting, 42));
        status->addExportTask(row(3, QStringLiteral("YardGate NVR_20241220103000_[CH].mp4"), 104857600,
                                  EXPORT_TASK_INFO::Waiting, 0));
        // Progress is 100 here just as in the finished task, so the state alone tells the two
        // apart.
        status->addExportTask(row(4, QStringLiteral("YardGate NVR_20241220110000.exe"), 73400320,
                                  EXPORT_TASK_INFO::Failed, 100));
        add(layout, 1, 0, QStringLiteral("Status: finished, exporting, waiting, failed"), shot(status), 2);
        return gallery;
    });
}
