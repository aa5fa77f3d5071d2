/*
 * Collects the settings of a video export: time range, stream, channels, output kind, hash,
 * password and target path. setupExport() has to run before each use, as it resets the options and
 * takes the bounds that later edits are held to. An edit in a picker passes the range rules, goes
 * to the playback manager and rebuilds the suggested file name; a range coming from the manager is
 * only shown, not sent back. Size estimates are asynchronous: refreshFileSize() asks the session,
 * and slotExportSize() picks out the answer to the latest request by counting.
 */
#include "clipexportsetupdlg.h"

#include "colorwidget.h"
#include "datetimepickwidget.h"
#include "framelesstitle.h"
#include "playbacklayout.h"
#include "playbacklog.h"
#include "vktplaybackctrlmanager.h"

#include <skin/skinids.h>
#include <config/globalconfig.h>
#include <session/pdimanage.h>
#include <trees/exporttblview.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoralineedit.h>
#include <widgets/panelseams.h>
#include <widgets/skinlook.h>
#include <widgets/topcolumn.h>
#include <widgets/widgetfactory.h>
#include <widgets/dialogkeys.h>

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRegExp>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace {
constexpr quint64 kMiB = 1048576;
constexpr quint64 kGiB = 1073741824;
constexpr int kChannelListType = 0;

// The value is capped before the cast, since seconds above the signed 64-bit maximum would turn
// negative.
QDateTime utc(quint64 t)
{
    return QDateTime::fromSecsSinceEpoch(qint64(std::min<quint64>(t, quint64(std::numeric_limits<qint64>::max()))),
                                         Qt::UTC);
}

// The way back from utc(). An invalid date-time or one before 1970 gives 0, where a plain cast of
// a negative number would wrap to a huge one.
quint64 secondsOf(const QDateTime &t)
{
    const qint64 s = t.isValid() ? t.toSecsSinceEpoch() : 0;
    return s > 0 ? quint64(s) : 0;
}

// The layout has no parent yet; the caller must add it to another layout, which then owns it.
QHBoxLayout *row(int left = 40)
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(left, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// One part of a form row: a widget, or a gap of that many pixels.
struct RowPart {
    // Neither constructor is explicit, which lets addRow() take a braced mix such as {label, 22,
    // picker}. A null widget counts as a gap of 0 pixels.
    RowPart(QWidget *part) : widget(part) {}
    RowPart(int pixels) : gap(pixels) {}
    QWidget *widget = nullptr;
    int gap = 0;
};

// A form row left-indented by left: its parts in turn, then a stretch; then
// after pixels (when any) down to the next row.
void addRow(QVBoxLayout *layout, int left, std::initializer_list<RowPart> parts, int after)
{
    QHBoxLayout *r = row(left);
    for (const RowPart &part : parts) {
        if (part.widget)
            r->addWidget(part.widget);
        else
            r->addSpacing(part.gap);
    }
    // The stretch takes the spare width, so the parts stay together at the left.
    r->addStretch();
    layout->addLayout(r);
    if (after > 0)
        layout->addSpacing(after);
}
} // namespace

ClipExportSetupDlg::ClipExportSetupDlg(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint), m_manager(manager), m_skin(skin)
{
    setFixedSize(kWidth, kHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, UI::defineColor(skin, GUI_SKIN::kColorPanel, QColor(17, 33, 48)));
    pal.setColor(QPalette::WindowText, UI::defineColor(skin, GUI_SKIN::kColorText, QColor(89, 106, 119)));
    setPalette(pal);
    setAutoFillBackground(true);
    const LabelLook look{UI::skinFont(skin, GUI_SKIN::kFontSmall), UI::defineColor(skin, GUI_SKIN::kColorText, QColor(89, 106, 119))};

    // The order matters. Both create steps fill the members that the layout steps place, and extra
    // has to reach layOutOutput() so that labels and fields fit together. The signals are
    // connected last, so values set while building reach no slot.
    createRangeWidgets(skin, look);
    const int extra = createOutputWidgets(look);
    auto *layout = UI::topColumn(this, 1, 1, 1, 1);
    layOutRange(layout, look);
    layOutOutput(layout, look, extra);
    connectWidgets();

    m_mainStream = true;
    // The configured video folder is the first target folder. If it is empty, or there is no
    // manager, setupExport() falls back to the user's movies folder.
    if (const IHubPreferences *hub = m_manager ? m_manager->hub() : nullptr)
        m_folder = hub->preference().video_path;
}

QLabel *ClipExportSetupDlg::makeLabel(const LabelLook &look, const QString &text, int w, int h, Qt::Alignment align)
{
    auto *l = new QLabel(text, this);
    dressLabel(l, look.font, look.color);
    l->setFixedSize(w, h);
    l->setAlignment(align);
    return l;
}

// The title, both ends of the range, the stream choice, the size estimate
// and the channel list.
void ClipExportSetupDlg::createRangeWidgets(GUI_SKIN::CSkinEntry *skin, const LabelLook &look)
{
    m_title = new FrameLessTitle(skin, this);
    m_title->setTitle(tr("Backup Export"));
    // Without a manager both limits are the epoch; setupExport() replaces them in any case.
    const QDateTime limitStart = m_manager ? m_manager->limitStartTime() : utc(0);
    const QDateTime limitEnd = m_manager ? m_manager->limitEndTime() : utc(0);
    m_startPicker = new QVKTDateTimePickWidget(skin, false, this, m_manager ? m_manager->hub() : nullptr);
    m_startPicker->setDSTEnabled(true);
    m_startPicker->setDSTRange(limitStart, limitEnd);
    m_endPicker = new QVKTDateTimePickWidget(skin, false, this, m_manager ? m_manager->hub() : nullptr);
    m_endPicker->setDSTEnabled(true);
    m_endPicker->setDSTRange(limitStart, limitEnd);
    // The range rule below moves a half-typed time against the other end.
    m_startPicker->setKeyboardTracking(false);
    m_endPicker->setKeyboardTracking(false);
    m_highStream = createRadioBox(1, tr("High Stream"), this);
    m_lowStream = createRadioBox(1, tr("Low Stream"), this);
    m_sizeLabel = makeLabel(look, tr("File Size:") + QStringLiteral("0MB"), 315, 24, Qt::AlignRight | Qt::AlignVCenter);
    m_refreshButton = createButton(6, 28, 28, QString(), GUI_SKIN::kButtonClipRefresh, kImageButton, this);
    m_channelList = new QExportTblView(this, skin, true, kChannelListType);
    m_channelList->setFixedSize(347, 195);
}

// The output kind, hash, password, file name and the two buttons; returns
// how much wider than usual the labels of the password and file name rows are.
int ClipExportSetupDlg::createOutputWidgets(const LabelLook &look)
{
    m_viewer = createRadioBox(1, tr("Viewer"), this);
    m_videoFile = createRadioBox(1, tr("Video File"), this);
    m_hash = createCheckBox(1, tr("Enable Hash"), 15, this);
    m_passwordCheck = createCheckBox(1, tr("Password"), 15, this);
    // The labels have 56 pixels before the fields start to shrink. If the widest translated text
    // needs 70, extra is 14: the file name label grows to 70 and both fields go from 194 to 180,
    // so the row keeps its total width.
    const QFontMetrics metrics(look.font ? *look.font : font());
    const int widest = std::max(metrics.horizontalAdvance(tr("File Name")), metrics.horizontalAdvance(tr("Password")));
    const int extra = widest > 56 ? widest - 56 : 0;
    m_passwordEdit = createLineEdit(4, QString(), this);
    m_passwordEdit->setFixedSize(194 - extra, 34);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_fileNameEdit = createLineEdit(4, QString(), this);
    m_fileNameEdit->setFixedSize(194 - extra, 34);
    m_fileNameEdit->setFrame(false);
    QPalette editPal = m_fileNameEdit->palette();
    editPal.setColor(QPalette::Base, QColor(12, 23, 34));
    editPal.setColor(QPalette::Text, QColor(89, 106, 119));
    m_fileNameEdit->setPalette(editPal);
    m_browseButton = createButton(6, 38, 34, QString(), GUI_SKIN::kButtonFolder, kImageButton, this);
    m_exportButton = createButton(1, 134, 34, tr("Export"), GUI_SKIN::kButtonPopup, kImageButton, this);
    m_cancelButton = createButton(1, 134, 34, tr("Cancel"), GUI_SKIN::kButtonPopup, kImageButton, this);
    return extra;
}

void ClipExportSetupDlg::layOutRange(QVBoxLayout *layout, const LabelLook &look)
{
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    layout->addWidget(m_title);
    layout->addSpacing(30);
    addRow(layout, 40, {makeLabel(look, tr("Start Time"), 90, 34, left), 22, m_startPicker}, 12);
    addRow(layout, 40, {makeLabel(look, tr("End Time"), 90, 34, left), 22, m_endPicker}, 26);
    addRow(layout, 40, {makeLabel(look, tr("Stream"), 100, 20, left), 10, m_highStream, 10, m_lowStream}, 20);
    addRow(layout, 40, {m_sizeLabel, 8, m_refreshButton}, 8);
    addRow(layout, 40, {m_channelList}, 20);
}

// Here extra must be the value createOutputWidgets() returned, because the fields were already
// narrowed by it.
void ClipExportSetupDlg::layOutOutput(QVBoxLayout *layout, const LabelLook &look, int extra)
{
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    addRow(layout, 40, {makeLabel(look, tr("Format"), 94, 20, right), 16, m_viewer, 10, m_videoFile}, 20);
    addRow(layout, 150, {m_hash}, 20);
    addRow(layout, 36, {m_passwordCheck, 16, m_passwordEdit}, 12);
    addRow(layout, 36, {makeLabel(look, tr("File Name"), 56 + extra, 34, right), 16, m_fileNameEdit, m_browseButton},
           0);
    // Pushes the separator and the two buttons down to the bottom edge.
    layout->addStretch();
    auto *separator = new ColorWidget(this, UI::defineColor(m_skin, GUI_SKIN::kColorRaised, QColor(59, 83, 106)), look.color);
    separator->setFixedHeight(1);
    layout->addWidget(separator);
    layout->addSpacing(8);
    QHBoxLayout *r = row(0);
    r->addStretch();
    r->addWidget(m_exportButton);
    r->addSpacing(8);
    r->addWidget(m_cancelButton);
    r->addStretch();
    layout->addLayout(r);
    layout->addSpacing(8);
}

void ClipExportSetupDlg::connectWidgets()
{
    connect(m_title, &FrameLessTitle::mouseMove, this, &ClipExportSetupDlg::moveWindow);
    connect(m_title, &FrameLessTitle::pushClose, this, &QDialog::reject);
    connect(m_startPicker, &QVKTDateTimePickWidget::changeDateTime, this, &ClipExportSetupDlg::changeStartDateTime);
    connect(m_endPicker, &QVKTDateTimePickWidget::changeDateTime, this, &ClipExportSetupDlg::changeEndDateTime);
    // The either-or choice is kept by hand, here and for the output kind below: each button's slot
    // unticks its partner.
    connect(m_highStream, &QIvoraRadioBox::sigSelectChange, this, &ClipExportSetupDlg::slotMainStreamCheck);
    connect(m_lowStream, &QIvoraRadioBox::sigSelectChange, this, &ClipExportSetupDlg::slotSecondStreamCheck);
    connect(m_refreshButton, &QPushButton::clicked, this, &ClipExportSetupDlg::refreshFileSize);
    connect(m_viewer, &QIvoraRadioBox::sigSelectChange, this, &ClipExportSetupDlg::clipExportCheck);
    connect(m_videoFile, &QIvoraRadioBox::sigSelectChange, this, &ClipExportSetupDlg::movieExportCheck);
    connect(m_hash, &QIvoraCheckBox::sigSelectChange, this, &ClipExportSetupDlg::slotWatermarkCheckChange);
    connect(m_passwordCheck, &QIvoraCheckBox::sigSelectChange, this, &ClipExportSetupDlg::passwordUseCheck);
    connect(m_fileNameEdit, &QLineEdit::editingFinished, this, &ClipExportSetupDlg::slotFileNameChangeed);
    connect(m_browseButton, &QPushButton::clicked, this, &ClipExportSetupDlg::showExistingDirectory);
    // The start is committed before the end, because the end's lower limit is worked out from
    // m_start, and both before accept(), so that the owner reads the final range.
    connect(m_exportButton, &QPushButton::clicked, this, [this] {
        // A time still being typed when Export is pressed counts.
        m_startPicker->commitTypedText();
        m_endPicker->commitTypedText();
        accept();
    });
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    if (m_manager)
        connect(m_manager, &VKTPlayBackCtrlManager::changeExportRange, this, &ClipExportSetupDlg::changeExportRange);
}

ClipExportSetupDlg::~ClipExportSetupDlg() = default;

// These getters read the widgets at the moment of the call, not a saved copy, so the owner must
// call them while the dialog still exists.
bool ClipExportSetupDlg::isPasswordUsed() const { return m_passwordCheck->isChecked(); }
QString ClipExportSetupDlg::password() const { return m_passwordEdit->text(); }
QString ClipExportSetupDlg::filePath() const { return m_fileNameEdit->text(); }
bool ClipExportSetupDlg::isStartDst() const { return m_startPicker->isDST(); }
bool ClipExportSetupDlg::isEndDst() const { return m_endPicker->isDST(); }
ClipExportSetupDlg::ChannelSet ClipExportSetupDlg::checkedChannels() const { return m_channelList->checkedChannels(); }

// Units are binary, with one decimal: 1572864 bytes give 1.5MB, and exactly 1073741824 bytes give
// 1.0GB. The largest 64-bit value is not a size but the mark for an unknown one, so it must be
// caught before the division.
QString ClipExportSetupDlg::sizeText(quint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("0MB");
    if (bytes == std::numeric_limits<quint64>::max())
        return tr("Unknown");
    if (bytes < kGiB)
        return QStringLiteral("%1MB").arg(QString::number(double(bytes) / double(kMiB), 'f', 1));
    return QStringLiteral("%1GB").arg(QString::number(double(bytes) / double(kGiB), 'f', 1));
}

// Trimming comes after the removal, which can leave a space at either end: "? Gate 1/2" becomes
// "Gate 12". The result can be empty, which callers have to allow for.
QString ClipExportSetupDlg::cleanName(const QString &text)
{
    QString out = text;
    out.remove(QRegExp(QStringLiteral("[\\\\/:?*<>|]")));
    return out.trimmed();
}

// The record bounds limit later edits in the pickers; start and end are shown as given, without a
// check against them. The options go back to high stream, viewer, hash on and no password, while
// m_folder keeps the folder of the previous use.
void ClipExportSetupDlg::setupExport(const TySpDeviceInfo &device, quint64 recordStart, quint64 recordEnd,
                                     quint64 start, quint64 end, quint64 limitStart, quint64 limitEnd)
{
    m_device = device;
    m_recordStart = recordStart;
    m_recordEnd = recordEnd;
    m_limitStart = limitStart;
    m_limitEnd = limitEnd;
    // A limit of 0 at either end means there is no daylight-saving span. The box is then cleared
    // as well as disabled, because the range rules ask isDST() and a tick from an earlier use
    // would still count.
    const bool dst = limitStart != 0 && limitEnd != 0;
    for (QVKTDateTimePickWidget *picker : {m_startPicker, m_endPicker}) {
        picker->setDSTRange(utc(limitStart), utc(limitEnd));
        picker->setDSTEnabled(dst);
        if (!dst)
            picker->dstCheckBox()->setChecked(false);
    }
    showRange(start, end);
    // With -1, slotExportSize() ignores answers until the first request raises the count to 0.
    // Both counters restart together because they are compared with each other.
    m_requestsSent = m_answersSeen = -1;
    m_estimatedSize = 0;
    m_highStream->setChecked(true);
    m_lowStream->setChecked(false);
    m_mainStream = true;
    // Must be cleared before rebuildFileName() below, which leaves a name typed by the user alone.
    m_customName = false;
    m_exportType = Viewer;
    m_passwordCheck->setEnabled(true);
    m_hash->setEnabled(true);
    m_viewer->setChecked(true);
    m_videoFile->setChecked(false);
    m_passwordCheck->setChecked(false);
    m_hash->setChecked(true);
    m_hashEnabled = true;
    m_passwordEdit->setEnabled(false);
    m_passwordEdit->clear();
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    rebuildFileName();

    // Everything above is reset even without a device; what follows needs one.
    if (!m_device)
        return;
    // Rows of the previous use go first, or the new device would be listed below them.
    if (QAbstractItemModel *model = m_channelList->model())
        model->removeRows(0, model->rowCount());
    m_channelList->addDevice(-1, m_device, false);
    const int type = m_device->GetDeviceType();
    if (DEVICE_INFO::IsRecorderType(type)) {
        // The channels the playback shows, in view order.
        const std::shared_ptr<CPDIManage> session = m_manager ? m_manager->session() : nullptr;
        const IHubDevices *hub = m_manager ? m_manager->hub() : nullptr;
        if (session && hub) {
            // Views with an empty id, and channels the hub does not know, get no row.
            for (const auto &view : session->GetSearchChannels()) {
                if (view.second.isEmpty())
                    continue;
                if (const TySpDeviceInfo channel = hub->getDeviceInfo(view.second))
                    m_channelList->addDevice(-1, channel, false);
            }
        }
    } else if (DEVICE_INFO::IsStandaloneType(type)) {
        // A standalone device is its own channel, so it is ticked at once; with nothing ticked the
        // estimate below would just show 0MB.
        m_channelList->setDeviceChecked(m_device, true);
    } else {
        return;
    }
    refreshFileSize();
}

void ClipExportSetupDlg::moveWindow(QPoint pt)
{
    move(pt);
}

// Keeps the start at least one second before the end and not before the record start, which wins
// because it is applied last. With a record start of 1000 and an end of 2000, 2500 becomes 1999
// and 400 becomes 1000. An m_end of 0 sets no upper limit, which also keeps m_end - 1 from
// wrapping.
void ClipExportSetupDlg::changeStartDateTime(const QDateTime &date)
{
    const quint64 t = secondsOf(date);
    quint64 candidate = m_end > 0 ? std::min(t, m_end - 1) : t;
    candidate = std::max(candidate, m_recordStart);
    // Written back only when corrected, so a value that fits does not set the picker again from
    // its own signal.
    if (candidate != t)
        m_startPicker->setDateTime(utc(candidate));
    // With the DST box ticked the change goes through even if the seconds are the same; otherwise
    // an unchanged start is not sent on.
    if (m_startPicker->isDST() || candidate != m_start) {
        // The stored estimate belonged to the old range; it stays 0 until the answer to a request
        // is taken.
        m_estimatedSize = 0;
        m_start = candidate;
        if (m_manager)
            m_manager->setExportRange(m_start, m_end);
        qCDebug(lcPlayback) << "chang start DateTime" << utc(candidate);
        rebuildFileName();
    }
}

// Caps the end at the record end, then raises it to the lower limit, which therefore wins. With
// m_start at 10000 the end must be at least 10001, or 10000 + 1 - 3600 = 6401 when the start's DST
// box is ticked.
void ClipExportSetupDlg::changeEndDateTime(const QDateTime &date)
{
    const quint64 t = secondsOf(date);
    // The repeated hour of a daylight-saving change may end before it starts.
    const quint64 lower = m_startPicker->isDST() ? m_start + 1 - 3600 : m_start + 1;
    quint64 candidate = std::min(t, m_recordEnd);
    candidate = std::max(candidate, lower);
    if (candidate != t)
        m_endPicker->setDateTime(utc(candidate));
    if (candidate != m_end) {
        m_estimatedSize = 0;
        m_end = candidate;
        if (m_manager)
            m_manager->setExportRange(m_start, m_end);
        qCDebug(lcPlayback) << "chang end DateTime" << utc(candidate);
        rebuildFileName();
    }
}

// Handles the manager's own range signal. The pickers stay quiet in showRange(), so no
// setExportRange() goes back and the two cannot call each other in a loop.
void ClipExportSetupDlg::changeExportRange(qulonglong start, qulonglong end)
{
    showRange(start, end);
}

void ClipExportSetupDlg::showRange(quint64 start, quint64 end)
{
    // Both ends are taken before either picker shows its value, and the
    // pickers stay quiet meanwhile: a picker reports the date and the time
    // separately, and the range rules would judge the new start against the
    // old end (or a half-changed value) and move it.
    m_start = start;
    m_end = end;
    for (QVKTDateTimePickWidget *picker : {m_startPicker, m_endPicker}) {
        const QSignalBlocker quiet(picker);
        picker->setDateTime(utc(picker == m_startPicker ? start : end));
    }
}

// With folder "D:/clips" and base name "Gate" this gives "D:/clips/Gate.exe", or
// "D:/clips/Gate_[CH].mp4" for a video file; "[CH]" stays in the text as it is. The two-argument
// arg() replaces both markers in one pass, so a "%2" inside the folder name is left untouched.
QString ClipExportSetupDlg::pathFor(const QString &dir) const
{
    return m_exportType == VideoFile ? QStringLiteral("%1/%2_[CH].mp4").arg(dir, m_baseName)
                                     : QStringLiteral("%1/%2.exe").arg(dir, m_baseName);
}

void ClipExportSetupDlg::clipExportCheck(bool selected)
{
    if (!selected) {
        m_viewer->setChecked(false);
        m_viewer->update();
        return;
    }
    // setupExport() sets the type before it ticks this button, so a signal from that tick would
    // end here.
    if (m_exportType != VideoFile)
        return;
    // The two boxes can be used again but stay unticked, since movieExportCheck() cleared them.
    m_passwordCheck->setEnabled(true);
    m_hash->setEnabled(true);
    m_videoFile->setChecked(false);
    // The type has to change before pathFor() runs, because the suffix is chosen from it.
    m_exportType = Viewer;
    m_outputPath = pathFor(m_folder);
    m_fileNameEdit->setText(m_outputPath);
}

void ClipExportSetupDlg::movieExportCheck(bool selected)
{
    if (!selected) {
        m_videoFile->setChecked(false);
        m_videoFile->update();
        return;
    }
    if (m_exportType == VideoFile)
        return;
    // A video file is exported without password or hash, so both boxes are cleared and locked.
    // m_hashEnabled is also set directly, so it does not depend on the box reporting the change.
    m_passwordCheck->setChecked(false);
    m_passwordCheck->setEnabled(false);
    m_hash->setChecked(false);
    m_hash->setEnabled(false);
    m_hashEnabled = false;
    m_passwordEdit->setEnabled(false);
    m_viewer->setChecked(false);
    m_exportType = VideoFile;
    m_outputPath = pathFor(m_folder);
    m_fileNameEdit->setText(m_outputPath);
}

void ClipExportSetupDlg::passwordUseCheck(bool checked)
{
    // Only the field's state changes. Its text stays when the box is unticked, so password()
    // counts only while isPasswordUsed() is true.
    m_passwordEdit->setEnabled(checked);
}

// Suggests the device name and the start time: "Gate/1" at 03:04:05 on 2 January 2024 gives
// "Gate1_20240102030405". The time is read from the picker, not from m_start, so the picker must
// show the new start before this is called.
void ClipExportSetupDlg::rebuildFileName()
{
    if (m_customName || !m_device)
        return;
    // The device's name may hold separators: it names no other folder.
    m_baseName = QStringLiteral("%1_%2").arg(cleanName(m_device->GetDeviceName(true)),
                                             m_startPicker->dateTime().toString(QStringLiteral("yyyyMMddhhmmss")));
    m_outputPath = pathFor(m_folder);
    m_fileNameEdit->setText(m_outputPath);
}

// Splits a hand-typed path into folder and base name and builds the path anew. With the viewer
// kind, "D:/out/Yard.mp4" gives the base name "Yard" and the path "D:/out/Yard.exe", as the suffix
// follows the chosen kind and not the typing.
void ClipExportSetupDlg::slotFileNameChangeed()
{
    const QString text = m_fileNameEdit->text();
    // editingFinished also comes when the field merely loses focus; without this test the
    // suggested name would then count as typed.
    if (text == m_outputPath)
        return;
    const QFileInfo info(text);
    QString name = info.fileName();
    // Both suffixes are four characters long, hence chop(4), and upper or lower case makes no
    // difference.
    if (QRegExp(QStringLiteral("*.exe"), Qt::CaseInsensitive, QRegExp::Wildcard).exactMatch(name)
        || QRegExp(QStringLiteral("*.mp4"), Qt::CaseInsensitive, QRegExp::Wildcard).exactMatch(name))
        name.chop(4);
    name = cleanName(name);
    const QString typedFolder = info.path();
    // An unknown folder discards the whole edit and brings back the last path; no member has been
    // changed up to here.
    if (!QFileInfo(typedFolder).isDir()) {
        m_fileNameEdit->setText(m_outputPath);
        return;
    }
    // A name that is empty after cleaning keeps the old base name, while the typed folder still
    // applies.
    if (!name.isEmpty()) {
        m_customName = true;
        m_baseName = name;
    }
    // QFileInfo::path() returns "." for a bare file name; here that means the chosen folder, not
    // the program's working directory.
    const QString dir = typedFolder == QStringLiteral(".") ? m_folder : typedFolder;
    // pathFor() adds "_[CH]" itself. Taking over the shown "Yard_[CH]" unchanged would double the
    // mark with every edit.
    if (m_exportType == VideoFile)
        m_baseName.remove(QStringLiteral("_[CH]"));
    const QString path = pathFor(dir);
    if (path != m_outputPath) {
        m_outputPath = path;
        m_fileNameEdit->setText(path);
    }
}

void ClipExportSetupDlg::showExistingDirectory()
{
    // The chooser is given the current folder; an empty answer leaves folder and file name as they
    // were.
    const QString chosen = ORVALITEV2::seams::existingFolder(this, QString(), m_folder);
    if (chosen.isEmpty())
        return;
    m_folder = chosen;
    rebuildFileName();
}

void ClipExportSetupDlg::showSize(const QString &text)
{
    m_sizeLabel->setText(tr("File Size:") + text);
}

// Asks for the size of the ticked channels over the kept range; the answer comes later through
// slotExportSize(). With nothing ticked it shows 0MB and sends no request, so the counter must not
// move either.
void ClipExportSetupDlg::refreshFileSize()
{
    const ChannelSet set = checkedChannels();
    showSize(tr("Requesting..."));
    if (set.none()) {
        showSize(QStringLiteral("0MB"));
        return;
    }
    const std::shared_ptr<CPDIManage> session = m_manager ? m_manager->session() : nullptr;
    const TySpDeviceInfo device = session ? session->GetDeviceInfo() : TySpDeviceInfo();
    QList<int> channels;
    // A device that is no recorder is asked for by its own channel number; for a recorder, each
    // child whose number is ticked is added.
    if (device && !DEVICE_INFO::IsRecorderType(device->GetDeviceType())) {
        channels << device->GetDeviceChannel();
    } else if (device) {
        for (const TySpDeviceInfo &channel : device->GetChildren()) {
            const int number = channel->GetDeviceChannel();
            // The bounds are tested before test(), because a negative channel number cast to
            // size_t would become a huge index.
            if (number >= 0 && number < int(set.size()) && set.test(size_t(number)))
                channels << number;
        }
    }
    // Counted before the call, so an answer that came back during it would already find its
    // request.
    ++m_requestsSent;
    if (session)
        session->CalcExportDataSize(channels, utc(m_start), utc(m_end), m_startPicker->isDST(), m_endPicker->isDST(),
                                    -1, false, 7, m_mainStream);
}

// Matches answers to requests by count, which relies on one answer arriving for each request.
// After two quick requests m_requestsSent is 1 and m_answersSeen -1: the first answer gives -1 + 1
// = 0, not 1, and is only counted; the second gives 0 + 1 = 1 and is shown.
void ClipExportSetupDlg::slotExportSize(quintptr session, qulonglong size)
{
    if (m_requestsSent < 0)
        return;
    // Only the answer to the latest request counts.
    if (m_answersSeen + 1 != m_requestsSent || !m_manager || session != quintptr(m_manager->session().get())) {
        ++m_answersSeen;
        return;
    }
    // An unknown size is stored as 0, while the label gets the raw value and shows it as unknown.
    m_estimatedSize = size == std::numeric_limits<quint64>::max() ? 0 : size;
    showSize(sizeText(size));
    ++m_answersSeen;
}

void ClipExportSetupDlg::slotMainStreamCheck(bool selected)
{
    // Being unticked is ignored, because the partner's slot has already taken the choice.
    // m_mainStream goes along with the next size request.
    if (selected && !m_mainStream) {
        m_mainStream = true;
        m_lowStream->setChecked(false);
    }
}

void ClipExportSetupDlg::slotSecondStreamCheck(bool selected)
{
    if (selected && m_mainStream) {
        m_mainStream = false;
        m_highStream->setChecked(false);
    }
}

void ClipExportSetupDlg::slotWatermarkCheckChange(bool checked)
{
    m_hashEnabled = checked;
}

void ClipExportSetupDlg::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(UI::defineColor(m_skin, GUI_SKIN::kColorRaised, QColor(59, 83, 106)));
    // One pixel less each way, or the right and bottom lines would fall outside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ClipExportSetupDlg::keyPressEvent(QKeyEvent *event)
{
    // A key reported as swallowed does not reach QDialog, whose own handler rejects the dialog on
    // Esc and can press the default button on Enter.
    if (!UI::swallowClosingKey(event))
        QDialog::keyPressEvent(event);
}
