/*
 * Upgrades the firmware of a list of devices and shows the state of each in a table. start()
 * copies the given records, connects to each device's signals and has startRow() open a session
 * and hand over the file. After that the two update slots find rows by guid, change the copies and
 * redraw the table. The copies are guarded by m_lock, which start() holds for its whole run, so
 * the device signals must stay queued: a slot called directly on the same thread would wait for
 * that lock for ever.
 */
#include "qfwupgradedlg.h"

#include "qupgradetblview.h"

#include <devices/deviceinfo.h>
#include <session/pdimanage.h>
#include <setup/framework/setupcontext.h>
#include <setup/framework/setupwidgets.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/panelseams.h>
#include <widgets/textcolorbutton.h>

#include <QBoxLayout>
#include <QThread>

namespace {
// The device answers the upgrade only once its setup session has settled.
constexpr unsigned long kSettleMs = 3000;
// The device's failure reasons.
constexpr int kFirstFailure = 1;
constexpr int kLastFailure = 5;
} // namespace

// The reason type is registered before anything else because a queued connection can only carry
// argument types known to Qt's meta-type system. Without a frame no widgets are built and m_table
// stays null, hence the tests for it in the other methods.
QFwUpgradeDlg::QFwUpgradeDlg(QWidget *parent) : SetupDialogFrame(parent, Qt::WindowFlags(), tr("F/W Upgrade"))
{
    qRegisterMetaType<PDI_FWUPGRADE_REASON_TYPE>("PDI_FWUPGRADE_REASON_TYPE");
    if (!isFramed())
        return;
    m_table = new QUpgradeTblView(this, m_context->owner);
    m_closeButton = setupui::textButton(tr("Close"), m_skin, this);

    QVBoxLayout *body = bodyLayout();
    auto *tableRow = new QHBoxLayout;
    tableRow->setContentsMargins(20, 0, 20, 0);
    tableRow->addWidget(m_table);
    body->addLayout(tableRow, 1);
    QHBoxLayout *buttons = nullptr;
    QWidget *bar = buttonBar(&buttons);
    buttons->setContentsMargins(20, 8, 20, 8);
    buttons->addWidget(m_closeButton);
    body->addWidget(bar);
    connect(m_closeButton, &QAbstractButton::clicked, this, &QFwUpgradeDlg::slotCloseButton);
    setFixedSize(m_skin->get_coordinate_size(GUI_SKIN::kSizeFwUpgradeWidth),
                 m_skin->get_coordinate_size(GUI_SKIN::kSizeFwUpgradeHeight));
}

// Cuts the device signals before the row copies are freed. The sessions were given this dialog in
// startRow(), so they are dropped here, while it is still whole.
QFwUpgradeDlg::~QFwUpgradeDlg()
{
    QWriteLocker lock(&m_lock);
    for (UPGRADE_INFO_T *row : qAsConst(m_rows)) {
        if (row->device)
            disconnect(row->device.data(), nullptr, this, nullptr);
        delete row;
    }
    m_rows.clear();
    m_sessions.clear();
}

QList<UPGRADE_INFO_T> QFwUpgradeDlg::rows() const
{
    QReadLocker lock(&m_lock);
    QList<UPGRADE_INFO_T> out;
    for (const UPGRADE_INFO_T *row : m_rows)
        out << *row;
    return out;
}

bool QFwUpgradeDlg::start(const QList<UPGRADE_INFO_T *> &rows)
{
    if (rows.isEmpty())
        return false;
    QWriteLocker lock(&m_lock);
    // Null entries are skipped. The caller keeps its records, because the dialog works on heap
    // copies that it frees in the destructor.
    for (const UPGRADE_INFO_T *given : rows) {
        if (!given)
            continue;
        auto *row = new UPGRADE_INFO_T(*given);
        m_rows << row;
        if (m_table)
            m_table->addUpgradeInfo(-1, *row);
        if (row->device) {
            connect(row->device.data(), SIGNAL(signalFWUpdateProgress(QString, int)), this,
                    SLOT(slotFWUpdateProgress(QString, int)), Qt::QueuedConnection);
            connect(row->device.data(), SIGNAL(signalFWUpdateStatus(QString, PDI_FWUPGRADE_REASON_TYPE)), this,
                    SLOT(slotFWUpdateStatus(QString, PDI_FWUPGRADE_REASON_TYPE)), Qt::QueuedConnection);
        }
        // A row that can't start is closed at once. Progress must be 100 for the table to show an
        // outcome at all, so 100 with success 0 reads as "Failed", and the loop goes on with the
        // next device.
        if (!startRow(*row)) {
            row->progress = 100;
            row->success = 0;
            if (m_table)
                m_table->updateUpgradeInfo(*row);
        }
    }
    // True even if no upgrade could be started; the outcome of each device is in its row.
    return true;
}

bool QFwUpgradeDlg::startRow(const UPGRADE_INFO_T &row)
{
    const TySpDeviceInfo device = row.device;
    if (!device)
        return false;
    const int type = device->GetDeviceType();
    // The one port the plug-in's setup object uploads to.
    int port = 0;
    if (DEVICE_INFO::IsRecorderType(type))
        port = device->GetWebserverPort();
    else if (DEVICE_INFO::IsCameraType(type))
        port = device->GetSetupPort();
    else
        return false;
    QGlobalConfig *config = m_context ? m_context->config : nullptr;
    // Stored before it connects, since the upgrade outlasts this call and needs its session alive.
    // A session that fails to connect also stays in the list until the destructor.
    m_sessions.push_back(std::make_unique<CPDIManage>(-1, type, device->GetUuid(), int(device->GetPdiModelID()),
                                                      config, false));
    CPDIManage *session = m_sessions.back().get();
    if (!session->ConnectSetup(device->GetAddress(), port, device->GetID(), device->GetPassword(), true, 0))
        return false;
    // Slept only after a successful connection: with five devices of which two refuse, the waits
    // add up to 9 seconds.
    QThread::msleep(kSettleMs);
    return session->UpgradeFirmware(this, 0, row.firmwareFile);
}

void QFwUpgradeDlg::slotCloseButton()
{
    m_cancelled = false;
    close();
}

void QFwUpgradeDlg::closeWindow()
{
    ORVALITEV2::seams::messageBox(this, 1, QString(), tr("User canceled the connection"), 2);
    m_cancelled = true;
    close();
}

void QFwUpgradeDlg::slotUpdateTimer()
{
    // Works on copies, so the lock is already released when the table is redrawn.
    const QList<UPGRADE_INFO_T> copies = rows();
    if (m_table)
        for (const UPGRADE_INFO_T &row : copies)
            m_table->updateUpgradeInfo(row);
}

void QFwUpgradeDlg::slotFWUpdateProgress(QString sGuid, int nProgress)
{
    QWriteLocker lock(&m_lock);
    for (UPGRADE_INFO_T *row : qAsConst(m_rows)) {
        // A row at 100 is closed to progress reports: a late 97 neither reopens a completed row
        // nor hides a failed start.
        if (row->guid != sGuid || row->progress >= 100)
            continue;
        row->progress = nProgress;
        if (row->progress >= 100)
            row->success = 1;
        else if (row->progress < 0)
            row->success = 0;
        if (m_table)
            m_table->updateUpgradeInfo(*row);
    }
}

void QFwUpgradeDlg::slotFWUpdateStatus(QString sGuid, PDI_FWUPGRADE_REASON_TYPE eFWUpgradeReason)
{
    QWriteLocker lock(&m_lock);
    const int reason = int(eFWUpgradeReason);
    for (UPGRADE_INFO_T *row : qAsConst(m_rows)) {
        if (row->guid != sGuid)
            continue;
        // Unlike progress, a failure reason also overrides a row already at 100, so a success can
        // still turn into a failure. A reason outside 1 to 5 leaves the record as it is and only
        // redraws it.
        if (reason >= kFirstFailure && reason <= kLastFailure) {
            row->progress = 100;
            row->success = 0;
        }
        if (m_table)
            m_table->updateUpgradeInfo(*row);
    }
}
