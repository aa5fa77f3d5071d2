/*
 * Builds the playback bar with its clock, calendar, event search, thumbnail and bookmark buttons,
 * and runs clip exports from setup to the status list. An export passes from the setup dialog into
 * an EXPORT_TASK, which goes to the process-wide executor; the executor reports back through a
 * static callback. Those notifications update a table of rows shared by every bar under one mutex,
 * and a copy of the changed row is then passed to the status dialog. The end of a task takes a
 * queued signal instead, so that the result and the written files are examined on the bar's own
 * thread. User commands from the status dialog go back to the executor, which has to be started
 * and given its handler in the constructor before tasks are handed over.
 */
#include "vktplaybackfuncwidget.h"

#include "clipexportsetupdlg.h"
#include "eventsearchpopupdlg.h"
#include "exportstatusdlg.h"
#include "playbacklog.h"
#include "vktplaybackctrlmanager.h"
#include "vktsearchcalendar.h"

#include <common/singleton.h>
#include <config/globalconfig.h>
#include <config/rights.h>
#include <media/exportexecuter.h>
#include <session/pdimanage.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/panelseams.h>
#include <widgets/psbutton.h>
#include <widgets/skinlook.h>
#include <widgets/topcolumn.h>
#include <widgets/vklabel.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLocale>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int kButtonFrames = 5;
constexpr int kToolTipMs = 1000;

// Every bar's notifications, on whatever thread they come, meet here: the
// rows of all tasks and the once-a-second progress clock are one for the
// process, so one mutex guards both.
std::mutex g_exportMutex;
QMap<quint64, EXPORT_TASK_INFO> g_exportTaskInfos;
// Negative until the first progress notification arrives, which then starts the clock.
qint64 g_progressClockMs = -1;
quint64 g_nextTaskId = 1;

// What toStatusList() should do with a row. handleNotify() starts from -1, which is none of these
// and means that the list needs no change.
enum StatusChange { AddRow, RemoveRow, UpdateRow };

// A finished video-file export this much shorter than asked was cut short
// (the device sent less than the range): its row says how much is written.
constexpr qint64 kShortClipSlackSecs = 5;

// The length of a written clip as its container tells it; -1 when unknown.
double writtenSeconds(const QString &file)
{
    // When the open fails, libavformat frees the context itself, so the early return has nothing
    // to close.
    AVFormatContext *context = nullptr;
    if (file.isEmpty() || avformat_open_input(&context, QFile::encodeName(file).constData(), nullptr, nullptr) < 0)
        return -1;
    double seconds = -1;
    // Some containers state no duration in their header, and FFmpeg's "no value" mark is negative,
    // so this test catches both. Reading the stream info may then supply the duration.
    if (context->duration <= 0)
        avformat_find_stream_info(context, nullptr);
    // FFmpeg counts the duration in units of AV_TIME_BASE to the second, hence the division.
    if (context->duration > 0)
        seconds = double(context->duration) / AV_TIME_BASE;
    avformat_close_input(&context);
    return seconds;
}

QString clipLengthText(qint64 seconds)
{
    // The seconds are padded to two digits: 125 gives "2 min 05 s".
    return QCoreApplication::translate("VKTPlayBackFuncWidget", "%1 min %2 s")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// What was written of the range when the written clip falls short of it;
// empty otherwise, and for exports whose files are not read here.
QString shortClipNote(const EXPORT_TASK &task)
{
    if (task.exportKind != EXPORT_TASK::KindMp4 || !task.start.isValid() || !task.end.isValid())
        return QString();
    const qint64 asked = task.start.secsTo(task.end);
    double written = -1;
    // The longest file decides, so one channel that is shorter than the others brings no note as
    // long as another covers the range. Files that cannot be read give -1 and do not count.
    for (const QString &file : task.outputNames)
        written = qMax(written, writtenSeconds(file));
    // The written length is cut to whole seconds first. With 60 seconds asked, 54.9 written gives
    // 54 + 5 = 59 and a note; 55 gives 60 and none. If no file could be read, nothing is claimed.
    if (written < 0 || qint64(written) + kShortClipSlackSecs >= asked)
        return QString();
    return QCoreApplication::translate("VKTPlayBackFuncWidget", "only %1 of %2 written")
        .arg(clipLengthText(qint64(written)), clipLengthText(asked));
}

QDateTime utc(quint64 t)
{
    return QDateTime::fromSecsSinceEpoch(qint64(t), Qt::UTC);
}

// Without a skin, or without pictures for this button, it gets a fixed size of 24 by 24 so that it
// still takes up room in the bar.
UI::PsButton *barButton(QWidget *parent, GUI_SKIN::CSkinEntry *skin, quint32 image, const QString &id,
                        const QString &tip, bool checkable)
{
    auto *button = new UI::PsButton(parent, checkable ? UI::PsButton::Selectable : 0, id);
    button->setFocusPolicy(Qt::NoFocus);
    if (const GUI_SKIN::BUTTONIMG *pictures = skin ? skin->get_button_image(image) : nullptr)
        button->setStatePixmaps(pictures->normal, pictures->hover, pictures->pressed, pictures->fifth,
                                pictures->disabled, kButtonFrames);
    else
        button->setFixedSize(24, 24);
    button->setToolTip(tip, kToolTipMs);
    return button;
}

void deleteOutputs(const EXPORT_TASK &task)
{
    for (const QString &name : task.outputNames) {
        if (QFileInfo::exists(name))
            QFile::remove(name);
    }
}

// The names of the files a task writes (an MP4 export one per channel),
// not the pattern they are made from.
QString shownFileNames(const EXPORT_TASK &task)
{
    QStringList names;
    for (const QString &file : task.outputNames)
        names << QFileInfo(file).fileName();
    // A task with no output names yet is shown under the file name of its output path.
    return names.isEmpty() ? QFileInfo(task.outputPath).fileName() : names.join(QStringLiteral(", "));
}

} // namespace

VKTPlayBackFuncWidget::VKTPlayBackFuncWidget(VKTPlayBackCtrlManager *manager, QWidget *parent,
                                             const QColor &background)
    : ColorWidget(parent, background, QColor(170, 190, 206))
    , m_manager(manager)
{
    const IHubPreferences *hub = m_manager ? m_manager->hub() : nullptr;
    m_skin = hub && hub->getSkin() ? hub->getSkin() : UI::currentSkin();
    // Rows travel through queued signals, for which Qt must know the type at run time, so it is
    // registered before those connections are made.
    EXPORT_TASK_INFO::registerMetaType();
    setFixedSize(kWidth, kHeight);

    auto *layout = UI::topColumn(this, 0, 0, 0, 0);
    m_dateTimeLabel = new UI::QVkLabel(QStringLiteral("0000.00.00 00:00:00"), this);
    m_dateTimeLabel->setIndent(0);
    m_dateTimeLabel->setAlignment(Qt::AlignCenter);
    const QColor labelColor = UI::defineColor(m_skin, GUI_SKIN::kColorBright, QColor(170, 190, 206));
    m_dateTimeLabel->setTextColors(labelColor);
    m_dateTimeLabel->setHoverTextColor(labelColor);
    m_dateTimeLabel->setSelectedTextColor(labelColor);
    m_dateTimeLabel->setTextColor(UI::defineColor(m_skin, GUI_SKIN::kColorAccent, labelColor));
    if (QFont *font = UI::skinFont(m_skin, GUI_SKIN::kFontGroupTitle))
        m_dateTimeLabel->setFont(*font);
    m_dateTimeLabel->setFixedHeight(28);

    m_searchButton = barButton(this, m_skin, GUI_SKIN::kButtonPlaybackSearch,
                               QStringLiteral("event search"), tr("Event Search"), false);
    m_exportButton = barButton(this, m_skin, GUI_SKIN::kButtonPlaybackExport,
                               QStringLiteral("export"), tr("Export"), false);
    m_thumbnailButton = barButton(this, m_skin, GUI_SKIN::kButtonPlaybackThumbnail,
                                  QStringLiteral("thumbnail"), tr("Thumbnail"), true);
    m_bookmarkButton = barButton(this, m_skin, GUI_SKIN::kButtonPlaybackBookmark,
                                 QStringLiteral("bookmark"), tr("Bookmark"), false);

    layout->addSpacing(9);
    layout->addWidget(m_dateTimeLabel);
    layout->addSpacing(7);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addSpacing(14);
    buttons->addWidget(m_searchButton);
    buttons->addSpacing(22);
    buttons->addWidget(m_exportButton);
    buttons->addSpacing(22);
    buttons->addWidget(m_thumbnailButton);
    buttons->addSpacing(22);
    buttons->addWidget(m_bookmarkButton);
    buttons->addSpacing(14);
    layout->addLayout(buttons);
    layout->addSpacing(9);

    connect(m_exportButton, &QPushButton::clicked, this, &VKTPlayBackFuncWidget::Export);
    // The button's change is passed on through the bar's own signal, which the next connection
    // ties to the manager. Without a manager the bar still emits it.
    connect(m_thumbnailButton, &UI::PsButton::signalSelectChange, this, &VKTPlayBackFuncWidget::slotShowThumbanil);
    if (m_manager)
        connect(this, &VKTPlayBackFuncWidget::signalShowThumbanil, m_manager, &VKTPlayBackCtrlManager::setShowThumbnail);
    connect(m_searchButton, &QPushButton::clicked, this, &VKTPlayBackFuncWidget::showSearchDlg);
    connect(m_bookmarkButton, &QPushButton::clicked, this, &VKTPlayBackFuncWidget::addBookMark);

    // Created without a parent, so the destructor has to delete it.
    m_calendar = new VKTSearchCalendar(m_manager, m_skin);
    connect(m_dateTimeLabel, &UI::QVkLabel::clicked, this, &VKTPlayBackFuncWidget::showCalandar);
    if (m_manager) {
        // The clock follows the manager's play time; the calendar's choice goes the other way and
        // sets the manager's view time.
        connect(m_manager, &VKTPlayBackCtrlManager::changePlayTime, this,
                [this](qulonglong time) { changePlayTime(time); });
        connect(m_calendar, &VKTSearchCalendar::selectTimeRange, m_manager,
                qOverload<qulonglong, qulonglong, bool>(&VKTPlayBackCtrlManager::setViewTime));
    }

    m_setupDialog = new ClipExportSetupDlg(m_manager, m_skin, this);
    connect(m_setupDialog, &QDialog::finished, this, &VKTPlayBackFuncWidget::exportSetupFinish);
    if (m_manager)
        connect(m_manager, &VKTPlayBackCtrlManager::signalExportSize, m_setupDialog, &ClipExportSetupDlg::slotExportSize);

    // One executor serves the whole process, so each bar gets the same instance and registers
    // itself as a further handler.
    m_executor = PDICOMMON::singleton<CExportExecuter>::getInstance();
    m_statusDialog = new ExportStatusDlg(m_manager, m_skin, m_executor->TaskListModelHolder(), this);
    if (QGlobalConfig *hub = m_manager ? m_manager->hub() : nullptr)
        m_executor->SetConfig(hub);
    m_executor->Start();
    // Registered after the status dialog has been created, because a notification may arrive on
    // another thread and handleNotify() passes rows to that dialog.
    m_executor->RegisterHandler(&VKTPlayBackFuncWidget::onExportNotify, this);

    slotPreferenceChange();

    // Queued so that the work at the end of a task runs on the bar's thread and outside the
    // executor's callback, from which the signal is emitted.
    connect(this, &VKTPlayBackFuncWidget::exportFinish, this, &VKTPlayBackFuncWidget::onExportFinish,
            Qt::QueuedConnection);
    connect(m_statusDialog, &ExportStatusDlg::signalExportStatusUserChange, this,
            &VKTPlayBackFuncWidget::exportStatusUserChange, Qt::QueuedConnection);
    connect(m_statusDialog, &ExportStatusDlg::clearFinishTask, this, &VKTPlayBackFuncWidget::clearFinishTask);
    if (const IHubPreferences *hub = m_manager ? m_manager->hub() : nullptr)
        hub->connectPreferenceChange(this, [this] { slotPreferenceChange(); }, Qt::QueuedConnection);
}

VKTPlayBackFuncWidget::~VKTPlayBackFuncWidget()
{
    // No notification reaches the bar once this returns.
    m_executor->UnregisterHandler(&VKTPlayBackFuncWidget::onExportNotify, this);
    // The calendar is not a child of the bar, so Qt does not delete it along with the other
    // widgets.
    delete m_calendar;
}

// Returns a copy made under the mutex, so the caller can go through it while notifications keep
// changing the table.
QMap<quint64, EXPORT_TASK_INFO> VKTPlayBackFuncWidget::exportTaskInfos()
{
    std::lock_guard<std::mutex> lock(g_exportMutex);
    return g_exportTaskInfos;
}

// Only looks at the next id; exportSetupFinish() is what uses it up.
quint64 VKTPlayBackFuncWidget::nextTaskId()
{
    std::lock_guard<std::mutex> lock(g_exportMutex);
    return g_nextTaskId;
}

void VKTPlayBackFuncWidget::showCalandar()
{
    const QDate today = ORVALITEV2::seams::now().toUTC().date();
    const QDateTime first(QDate(today.year(), today.month(), 1), QTime(0, 0), Qt::UTC);
    // Asks for the records of 30 days (30 * 86400 = 2592000 seconds) from midnight UTC on the
    // first of the current month.
    if (m_manager)
        m_manager->requestDevice1DayRecInfo(quint64(first.toSecsSinceEpoch()), 2592000);
    // Puts the calendar above the bar, with its lower edge 4 pixels over the bar's top. The
    // position must be a global one because the calendar has no parent.
    m_calendar->move(mapToGlobal(QPoint(2, -4 - m_calendar->height())));
    m_calendar->show();
    m_calendar->setDate(today);
}

void VKTPlayBackFuncWidget::changePlayTime(quint64 time)
{
    const QDateTime t = utc(time);
    const QLocale locale;
    m_dateTimeLabel->setText(locale.toString(t, m_dateFormat) + QLatin1Char(' ') + locale.toString(t, m_timeFormat));
}

void VKTPlayBackFuncWidget::slotPreferenceChange()
{
    const IHubPreferences *hub = m_manager ? m_manager->hub() : nullptr;
    if (hub) {
        // A value outside the listed ones leaves the format as it was; the same goes for the time
        // format below.
        switch (hub->preference().date_format) {
        case 0: m_dateFormat = QStringLiteral("yyyy.MM.dd"); break;
        case 1: m_dateFormat = QStringLiteral("dd.MM.yyyy"); break;
        case 2: m_dateFormat = QStringLiteral("MM.dd.yyyy"); break;
        default: break;
        }
        switch (hub->preference().time_format) {
        case 0: m_timeFormat = QStringLiteral("APhh:mm:ss"); break;
        case 1: m_timeFormat = QStringLiteral("hh:mm:ss"); break;
        default: break;
        }
    }
    // Writes the clock again at once, so a new format shows without waiting for the next change of
    // play time.
    if (m_manager)
        changePlayTime(m_manager->playTime());
}

void VKTPlayBackFuncWidget::Export()
{
    QGlobalConfig *hub = m_manager ? m_manager->hub() : nullptr;
    // The right is tested twice: here for the user in general, and further down for this
    // particular device.
    if (!hub || !hub->loginUserHolds(Rights::kBackup))
        return;
    if (m_manager->isStopped())
        return;
    const TySpDeviceInfo root = m_manager->device();
    // The device is fetched again from the hub by its key, so a device the hub no longer knows
    // ends the export here.
    const TySpDeviceInfo device = root ? hub->getDeviceInfo(root->GetUuid()) : TySpDeviceInfo();
    if (!device || !hub->loginUserMay(Rights::kBackup, device))
        return;
    const quint64 play = m_manager->playTime();
    // Proposes a minute around the play time: at 1000 with the range ending at 5000 it is 970 to
    // 1030. At or past the range end it is the last minute, 4940 to 5000.
    const quint64 end = play >= m_manager->rangeEnd() ? m_manager->rangeEnd() : play + 30;
    const quint64 start = end - 60;
    m_setupDialog->setupExport(device, m_manager->rangeStart(), m_manager->rangeEnd(), start, end,
                               m_manager->limitStart(), m_manager->limitEnd());
    emit prepareExport(start, end);
    m_setupDialog->setModal(true);
    // The dialog is shown without waiting for it; its finished signal leads to
    // exportSetupFinish().
    m_setupDialog->show();
    m_setupDialog->raise();
    m_setupDialog->activateWindow();
}

void VKTPlayBackFuncWidget::exportSetupFinish(int result)
{
    qCDebug(lcPlayback) << "export setup finished" << result;
    // Sent before any return, so that the prepareExport() sent when the dialog was opened is
    // matched on cancel as well.
    emit prepareEndExport();
    // Zero is QDialog's result for a rejected dialog.
    if (result == 0)
        return;
    const ClipExportSetupDlg::ChannelSet set = m_setupDialog->checkedChannels();
    if (set.none())
        return;
    const std::shared_ptr<CPDIManage> session = m_manager ? m_manager->session() : nullptr;
    const TySpDeviceInfo device = session ? session->GetDeviceInfo() : TySpDeviceInfo();
    // Asked again when the export starts: the user may have changed meanwhile.
    QGlobalConfig *hub = m_manager->hub();
    if (!hub || !hub->loginUserMay(Rights::kBackup, device))
        return;

    EXPORT_TASK task;
    {
        std::lock_guard<std::mutex> lock(g_exportMutex);
        // Taken under the mutex because the counter is shared by every bar; two exports never get
        // the same id.
        task.taskId = g_nextTaskId++;
    }
    task.start = utc(m_setupDialog->startTime());
    task.end = utc(m_setupDialog->endTime());
    task.startValue = -1;
    task.streamFlag = 1;
    task.deviceKey = device ? device->GetUuid() : QString();
    task.deviceType = device ? device->GetDeviceType() : 0;
    task.streamMode = 1;
    task.outputPath = m_setupDialog->filePath();
    task.size = m_setupDialog->estimatedSize();
    task.progressTotal = 100;
    task.streamChoice = m_setupDialog->isMainStream() ? 1 : 0;
    task.startDst = m_setupDialog->isStartDst() ? 1 : 0;
    task.endDst = m_setupDialog->isEndDst() ? 1 : 0;
    // A device that is not a recorder is exported as its own single channel. For a recorder, the
    // children whose channel was ticked in the dialog are collected, and keys and numbers are
    // appended together so that both lists stay in step.
    if (device && !DEVICE_INFO::IsRecorderType(device->GetDeviceType())) {
        task.channelKeys << device->GetUuid();
        task.channelNumbers << device->GetDeviceChannel();
    } else if (device) {
        for (const TySpDeviceInfo &channel : device->GetChildren()) {
            const int number = channel->GetDeviceChannel();
            // The bounds are checked first, so that the set is not asked for a position it does
            // not have; a negative channel number is skipped too.
            if (number >= 0 && number < int(set.size()) && set.test(size_t(number))) {
                task.channelKeys << channel->GetUuid();
                task.channelNumbers << number;
            }
        }
    }
    // The viewer format writes one file at the chosen path and is the only kind that takes the
    // password and the hash setting.
    if (m_setupDialog->exportType() == ClipExportSetupDlg::Viewer) {
        if (m_setupDialog->isPasswordUsed())
            task.password = m_setupDialog->password();
        task.exportKind = EXPORT_TASK::KindNative;
        task.hashFlag = m_setupDialog->isHashEnabled() ? 1 : 0;
        task.outputNames << task.outputPath;
    } else {
        task.exportKind = EXPORT_TASK::KindMp4;
        // Everything from the marker on is replaced for each channel. A path of "clip[CH].mp4"
        // with channels 0 and 2 gives "clip[1].mp4" and "clip[3].mp4", as channels count from 0
        // but are shown from 1. Without the marker the whole path is the base.
        const int at = task.outputPath.indexOf(QStringLiteral("[CH]"));
        const QString base = at < 0 ? task.outputPath : task.outputPath.left(at);
        for (int number : task.channelNumbers)
            task.outputNames << base + QStringLiteral("[%1].mp4").arg(number + 1);
    }
    m_executor->UpdateTask(task);
    showExportStatus();
}

// The executor takes a plain function and a user pointer; the pointer is the bar that was
// registered, and it leads back to the object.
void VKTPlayBackFuncWidget::onExportNotify(int code, quint32 taskId, void *user)
{
    if (auto *bar = static_cast<VKTPlayBackFuncWidget *>(user))
        bar->handleNotify(code, taskId);
}

// Works in three steps: ask the executor, change the shared table under the mutex while copying
// the row, then tell the dialog after the mutex is released. The copy keeps the dialog from
// touching the table.
void VKTPlayBackFuncWidget::handleNotify(int code, quint64 id)
{
    // The executor is asked before the rows' mutex is taken, never under it.
    const EXPORT_TASK task = m_executor->FindTask(id);
    const int percent = code == CExportExecuter::TaskProgress ? m_executor->GetProgressPercent(id) : 0;
    EXPORT_TASK_INFO entry;
    int change = -1;
    {
        std::lock_guard<std::mutex> lock(g_exportMutex);
        switch (code) {
        case CExportExecuter::TaskAdded:
            entry.taskId = task.taskId;
            entry.name = shownFileNames(task);
            entry.size = task.size;
            entry.state = EXPORT_TASK_INFO::Waiting;
            entry.progress = 0;
            g_exportTaskInfos[id] = entry;
            change = AddRow;
            break;
        case CExportExecuter::TaskRemoved:
            // The row is copied before it is removed, since the dialog needs the entry to know
            // which one to take out.
            entry = g_exportTaskInfos.value(id);
            g_exportTaskInfos.remove(id);
            change = RemoveRow;
            break;
        case CExportExecuter::TaskStarted:
            // The lookup comes first because operator[] on the map would create an empty row for
            // an unknown id.
            if (g_exportTaskInfos.contains(id)) {
                EXPORT_TASK_INFO &row = g_exportTaskInfos[id];
                row.state = EXPORT_TASK_INFO::Exporting;
                entry = row;
                change = UpdateRow;
            }
            break;
        case CExportExecuter::TaskEnded:
            break;
        case CExportExecuter::TaskProgress: {
            const qint64 now = ORVALITEV2::seams::nowMs();
            if (g_progressClockMs < 0)
                g_progressClockMs = now;
            // Progress passes at most once a second for all tasks together. If the clock starts at
            // 0 ms, a report at 400 is dropped and one at 1000 goes through. A dropped report is
            // not stored in the row either.
            if (now - g_progressClockMs < 1000)
                break;
            g_progressClockMs = now;
            // A report of 100 percent is left out here; onExportFinish() sets 100 together with
            // the final state.
            if (g_exportTaskInfos.contains(id) && percent < 100) {
                EXPORT_TASK_INFO &row = g_exportTaskInfos[id];
                row.progress = percent;
                row.state = EXPORT_TASK_INFO::Exporting;
                entry = row;
                change = UpdateRow;
            }
            break;
        }
        case CExportExecuter::TaskSize:
            if (g_exportTaskInfos.contains(id)) {
                EXPORT_TASK_INFO &row = g_exportTaskInfos[id];
                // The task was read before the lock was taken, so this is the size the executor
                // held at that moment.
                row.size = task.size;
                entry = row;
                change = UpdateRow;
            }
            break;
        default:
            break;
        }
    }
    // Both ways out lie behind the lock, so neither a slot nor the dialog runs while the mutex is
    // held.
    if (code == CExportExecuter::TaskEnded)
        emit exportFinish(id);
    else if (change >= 0)
        toStatusList(change, entry);
}

void VKTPlayBackFuncWidget::toStatusList(int change, const EXPORT_TASK_INFO &entry)
{
    ExportStatusDlg *dialog = m_statusDialog;
    // The entry is captured by value, because a queued call runs after this function has returned.
    auto apply = [dialog, change, entry] {
        switch (change) {
        case AddRow: dialog->addExportTask(entry); break;
        case RemoveRow: dialog->removeExportTask(entry); break;
        default: dialog->updateExportTask(entry); break;
        }
    };
    // Widgets may only be touched on their own thread. A notification from another thread is
    // posted to the dialog's event loop, and Qt drops the call if the dialog has gone by then.
    if (QThread::currentThread() == dialog->thread())
        apply();
    else
        QMetaObject::invokeMethod(dialog, apply, Qt::QueuedConnection);
}

void VKTPlayBackFuncWidget::onExportFinish(quint64 taskId)
{
    const int result = m_executor->GetTaskResult(taskId);
    // The executor measures the written files as it lets the task go: the
    // row then shows their size, not the estimate.
    m_executor->TaskEndProc(taskId);
    // Read after TaskEndProc() on purpose: a copy taken earlier would still hold the estimated
    // size.
    const EXPORT_TASK task = m_executor->FindTask(taskId);
    const quint64 written = task.size;
    // Read outside the rows' lock: the containers are read from disk.
    const QString shortNote = result == EXPORT_TASK::Failed ? QString() : shortClipNote(task);
    EXPORT_TASK_INFO entry;
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(g_exportMutex);
        // The row may have been removed while the signal was waiting in the queue. It is then not
        // created again, and neither the log nor the dialog hears of it.
        if (g_exportTaskInfos.contains(taskId)) {
            EXPORT_TASK_INFO &row = g_exportTaskInfos[taskId];
            row.progress = 100;
            // A written size of zero keeps the size already in the row.
            if (written > 0)
                row.size = written;
            row.state = result == EXPORT_TASK::Failed ? EXPORT_TASK_INFO::Failed
                                                                                 : EXPORT_TASK_INFO::Completed;
            // A clip the device cut short is not passed off as the whole range.
            if (row.state == EXPORT_TASK_INFO::Completed && !shortNote.isEmpty())
                row.name = QStringLiteral("%1 (%2)").arg(row.name, shortNote);
            entry = row;
            known = true;
        }
    }
    if (known) {
        qCInfo(lcPlayback).noquote() << "export" << entry.taskId
                                     << (entry.state == EXPORT_TASK_INFO::Failed ? "failed:" : "completed:") << entry.name
                                     << entry.size << "bytes";
        // Called directly, without toStatusList(), because the queued connection has already
        // brought this onto the bar's thread.
        m_statusDialog->updateExportTask(entry);
    }
}

void VKTPlayBackFuncWidget::showExportStatus()
{
    m_statusDialog->setModal(true);
    m_statusDialog->show();
    m_statusDialog->raise();
    m_statusDialog->activateWindow();
}

void VKTPlayBackFuncWidget::showSearchDlg()
{
    if (!m_manager || m_manager->isStopped())
        return;
    auto *dialog = new EventSearchPopupDlg(m_manager, nullptr);
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
    // The dialog must survive its own closing, since it is deleted explicitly once the modal run
    // returns; deletion on close would make that a second delete.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFocus(Qt::OtherFocusReason);
    ORVALITEV2::seams::runModal(dialog);
    delete dialog;
}

void VKTPlayBackFuncWidget::exportStatusUserChange(const EXPORT_TASK_INFO &entry)
{
    // Copied before anything is removed, since the cases below still need the file names and the
    // retry needs the whole task.
    EXPORT_TASK task = m_executor->FindTask(entry.taskId);
    switch (entry.state) {
    case EXPORT_TASK_INFO::Waiting:
        m_executor->RemoveTask(entry.taskId);
        // For a task that has not started, the output file is deleted for a native export, while
        // the files named by an MP4 export are left alone.
        if (task.exportKind == EXPORT_TASK::KindNative)
            deleteOutputs(task);
        break;
    case EXPORT_TASK_INFO::Exporting:
        m_executor->RemoveTask(entry.taskId);
        // Dropping a running export also deletes what it has written so far.
        deleteOutputs(task);
        break;
    case EXPORT_TASK_INFO::Completed:
        // A folder's "#" or "%" stays part of its name.
        ORVALITEV2::seams::openUrl(QUrl::fromLocalFile(QFileInfo(task.outputPath).path()));
        break;
    // A failed export is tried again: the old task and its files go, and the same task, with its
    // id, range and channels, is handed over as waiting.
    case EXPORT_TASK_INFO::Failed:
        m_executor->RemoveTask(entry.taskId);
        deleteOutputs(task);
        task.status = EXPORT_TASK::Waiting;
        m_executor->UpdateTask(task);
        break;
    default:
        break;
    }
    qCDebug(lcPlayback) << "user command";
}

void VKTPlayBackFuncWidget::clearFinishTask()
{
    m_executor->RemoveTasksWithStatus(EXPORT_TASK::Ended);
}

void VKTPlayBackFuncWidget::slotShowThumbanil(bool on)
{
    emit signalShowThumbanil(on);
}

void VKTPlayBackFuncWidget::slotInitState() {}
