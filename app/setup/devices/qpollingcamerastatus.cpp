/*
 * Reads "/config.txt" from the listed devices in repeated passes on a thread of its own and passes
 * firmware and certificate news to the device tree. Each pass works on m_targets, a list of plain
 * values that takeSnapshot() fills on the GUI thread; passFinished asks for a fresh one. Results
 * travel as queued signals to slots that look the device up again by key. The tree and the pause
 * length must be set before the thread starts, and m_snapshotLock guards what both threads touch.
 */
#include "qpollingcamerastatus.h"

#include <setup/trees/qsetupdevicetreeview.h>

#include <common/httprequest.h>
#include <common/threadhandover.h>

#include <QMutexLocker>
#include <QStringList>

namespace {

constexpr int kRequestTimeoutMs = 5000;
constexpr int kDeviceGapMs = 10;
// Also the longest time a stop request goes unnoticed during the rest between passes.
constexpr int kPauseStepMs = 500;

} // namespace

QMap<QString, QString> parseKeyValueLines(const QByteArray &bytes)
{
    QMap<QString, QString> map;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char('='));
        // "firmware=1.2" gives two parts and is kept, and "firmware=" is kept with an empty value.
        // "a=b=c" gives three parts and an empty last line gives one, so both are dropped.
        if (parts.size() == 2)
            map.insert(parts.at(0), parts.at(1));
    }
    return map;
}

// The object belongs to the thread that created it, not to the one it runs, so queued slots are
// executed on the creating side, where the tree may be touched.
QPollingCameraStatus::QPollingCameraStatus(QObject *parent)
    : QThread(parent)
{
    connect(this, &QPollingCameraStatus::passFinished, this, &QPollingCameraStatus::takeSnapshot,
            Qt::QueuedConnection);
    connect(this, &QPollingCameraStatus::firmwareRead, this, &QPollingCameraStatus::applyFirmware,
            Qt::QueuedConnection);
    connect(this, &QPollingCameraStatus::certificateChecked, this, &QPollingCameraStatus::applyCertificate,
            Qt::QueuedConnection);
}

QPollingCameraStatus::~QPollingCameraStatus()
{
    // The flag has to be set before wait(), or the loop would not end. Only after wait() may the
    // members go, as the passes use them.
    setStop(true);
    wait();
    PDICOMMON::takeOver(this);
}

void QPollingCameraStatus::setTreeView(QSetupDeviceTreeView *tree)
{
    {
        QWriteLocker locker(&m_lock);
        m_tree = tree;
    }
    // The snapshot is filled before m_hasTree turns true, so a pass that sees the flag also finds
    // the devices.
    takeSnapshot();
    m_hasTree.store(tree != nullptr);
}

// GUI thread: the devices the tree shows now, as plain values.
void QPollingCameraStatus::takeSnapshot()
{
    QList<Target> targets;
    bool noMainModel = false;
    QList<TySpDeviceInfo> devices;
    // A tree that gives no list sets m_noMainModel, which ends the thread. A tree that is null or
    // already deleted only leaves the list empty.
    if (!m_tree || !m_tree->getDeviceList(devices)) {
        noMainModel = m_tree != nullptr;
    }
    for (const TySpDeviceInfo &d : qAsConst(devices)) {
        Target t;
        t.key = d->GetUuid();
        t.type = d->GetDeviceType();
        t.address = d->GetAddress();
        t.ssl = d->IsSslEnable();
        t.port = quint16(t.ssl ? d->GetHttpsPort() : d->GetHttpPort());
        t.login = d->GetID();
        t.password = d->GetPassword();
        targets << t;
    }
    // Locked for the assignment alone, so the poller doesn't wait while the tree is walked.
    QMutexLocker locker(&m_snapshotLock);
    m_targets = targets;
    m_noMainModel = noMainModel;
}

// GUI thread: the row may have gone while the request ran.
TySpDeviceInfo QPollingCameraStatus::treeDevice(const QString &key) const
{
    if (!m_tree)
        return TySpDeviceInfo();
    QList<TySpDeviceInfo> devices;
    m_tree->getDeviceList(devices);
    for (const TySpDeviceInfo &d : qAsConst(devices))
        if (d->GetUuid() == key)
            return d;
    return TySpDeviceInfo();
}

void QPollingCameraStatus::applyFirmware(const QString &key, const QString &firmware)
{
    // A device found here also proves that m_tree is not null.
    if (const TySpDeviceInfo d = treeDevice(key)) {
        d->SetFirmware(firmware);
        m_tree->updateDevice(d);
    }
}

void QPollingCameraStatus::applyCertificate(const QString &key, const QString &reason)
{
    if (const TySpDeviceInfo d = treeDevice(key))
        m_tree->setDeviceProblemAll(d, reason);
}

// Sleeps first and tests the flag after each step, so a stop is noticed after one step at most,
// not after the whole pause.
bool QPollingCameraStatus::pause(int steps, int stepMs)
{
    for (int i = 0; i < steps; ++i) {
        QThread::msleep(stepMs);
        if (m_stop.load())
            return false;
    }
    return true;
}

void QPollingCameraStatus::run()
{
    runPasses();
    // Qt joins the thread through its own locks, which the thread checker
    // does not see: the destructor takes over what the passes left.
    PDICOMMON::handOver(this);
}

void QPollingCameraStatus::runPasses()
{
    while (!m_stop.load()) {
        if (!m_hasTree.load()) {
            // Not reached from the page, which sets the tree first; no spin all the same.
            pause(1, kDeviceGapMs);
            continue;
        }
        QList<Target> targets;
        {
            QMutexLocker locker(&m_snapshotLock);
            // Leaves run() for good; nothing here starts the thread again.
            if (m_noMainModel)
                return;
            targets = m_targets;
        }
        for (const Target &t : qAsConst(targets)) {
            // The break ends only this pass: passFinished still goes out and one pause step is
            // slept before the loop condition sees the flag.
            if (!pause(1, kDeviceGapMs))
                break;
            if (DEVICE_INFO::IsChildType(t.type) || DEVICE_INFO::IsOnvifType(t.type))
                continue;
            // Declared ahead of the request, which is given its address, so that it is destroyed
            // after it.
            _CONNECTION_INFO_T connection;
            connection.address = t.address;
            connection.port = t.port;
            connection.loginId = t.login;
            connection.password = t.password;
            connection.ssl = t.ssl;
            QHttpRequest request(nullptr, t.ssl ? QHttpRequest::OptionHttps : 0, nullptr, kRequestTimeoutMs, 0);
            request.SetReplyOptions(&connection);
            const bool answered = request.Get(QStringLiteral("/config.txt"));
            // The request logs the refusal in full; the row says it in short.
            const bool refused = !request.GetCertificateError().isEmpty();
            // Tested before the answer is, since a refused request may bring none. Only a change
            // is reported: a device refused in ten passes running sends one signal, and one more
            // when it is accepted again.
            if (refused != m_refused.contains(t.key)) {
                if (refused)
                    m_refused.insert(t.key);
                else
                    m_refused.remove(t.key);
                emit certificateChecked(t.key, refused ? tr("The device's HTTPS certificate has changed and is "
                                                            "refused. Tick SSL again to trust it.")
                                                       : QString());
            }
            if (!answered)
                continue;
            int status = 0;
            QString reason;
            if (!request.GetStatusCode(status, reason) || status != 200)
                continue;
            const QMap<QString, QString> lines = parseKeyValueLines(request.GetResponseData());
            const auto it = lines.constFind(QStringLiteral("firmware"));
            // Compared with the end iterator, so a missing key sends nothing while an empty value
            // is still passed on.
            if (it != lines.constEnd())
                emit firmwareRead(t.key, it.value());
        }
        // Sent before the rest, which gives the GUI thread that time to renew the snapshot for the
        // next pass.
        emit passFinished();
        // 10000 ms becomes 20 steps of 500 ms and 200 ms becomes one step of 200 ms. Lengths above
        // 500 are cut to whole steps, so 1200 ms rests for 1000.
        pause(qMax(1, m_passPauseMs / kPauseStepMs), qMin(m_passPauseMs, kPauseStepMs));
    }
}
