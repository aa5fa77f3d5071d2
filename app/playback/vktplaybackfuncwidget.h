// The small bar under the playback timeline: the play date-time (a click
// opens the recording calendar) and the event search, export, thumbnail
// and bookmark buttons. It runs the clip export flow: the setup dialog, the
// task for the process-wide export executor, and the status dialog kept up
// to date from the executor's notifications.
#pragma once

#include "colorwidget.h"

#include <media/exporttaskinfo.h>

#include <QMap>

#include <mutex>

class CExportExecuter;
class ClipExportSetupDlg;
class ExportStatusDlg;
class VKTPlayBackCtrlManager;
class VKTSearchCalendar;
namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class PsButton;
class QVkLabel;
} // namespace UI

class VKTPlayBackFuncWidget : public ColorWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 186;
    static constexpr int kHeight = 62;

    VKTPlayBackFuncWidget(VKTPlayBackCtrlManager *manager, QWidget *parent, const QColor &background);
    ~VKTPlayBackFuncWidget() override;

    // The executor's handler; user is the bar.
    static void onExportNotify(int code, quint32 taskId, void *user);

    // The last known row of every task, shared by every bar.
    static QMap<quint64, EXPORT_TASK_INFO> exportTaskInfos();
    // The id the next queued task gets.
    static quint64 nextTaskId();

    ClipExportSetupDlg *setupDialog() const { return m_setupDialog; }
    ExportStatusDlg *statusDialog() const { return m_statusDialog; }
    VKTSearchCalendar *calendar() const { return m_calendar; }
    UI::QVkLabel *dateTimeLabel() const { return m_dateTimeLabel; }
    UI::PsButton *searchButton() const { return m_searchButton; }
    UI::PsButton *exportButton() const { return m_exportButton; }
    UI::PsButton *thumbnailButton() const { return m_thumbnailButton; }
    UI::PsButton *bookmarkButton() const { return m_bookmarkButton; }

signals:
    void addBookMark();
    void prepareExport(quint64 start, quint64 end);
    void prepareEndExport();
    void exportFinish(quint64 taskId);
    void signalShowThumbanil(bool on);

public slots:
    void showCalandar();
    void changePlayTime(quint64 time);
    void Export();
    void exportSetupFinish(int result);
    void onExportFinish(quint64 taskId);
    void showExportStatus();
    void showSearchDlg();
    void exportStatusUserChange(const EXPORT_TASK_INFO &entry);
    void clearFinishTask();
    void slotShowThumbanil(bool on);
    void slotInitState();
    void slotPreferenceChange();

private:
    void handleNotify(int code, quint64 taskId);
    // Runs on the status dialog's thread: at once there, else queued.
    void toStatusList(int change, const EXPORT_TASK_INFO &entry);

    VKTSearchCalendar *m_calendar = nullptr;
    VKTPlayBackCtrlManager *m_manager;
    UI::QVkLabel *m_dateTimeLabel = nullptr;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    ClipExportSetupDlg *m_setupDialog = nullptr;
    CExportExecuter *m_executor = nullptr;
    ExportStatusDlg *m_statusDialog = nullptr;
    UI::PsButton *m_searchButton = nullptr;
    UI::PsButton *m_exportButton = nullptr;
    UI::PsButton *m_thumbnailButton = nullptr;
    UI::PsButton *m_bookmarkButton = nullptr;
    QString m_dateFormat = QStringLiteral("yyyy.MM.dd");
    QString m_timeFormat = QStringLiteral("hh:mm:ss");
};
