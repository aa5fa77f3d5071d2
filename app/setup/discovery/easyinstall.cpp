/*
 * Runs a search on the shared DevSearch object and checks what it reports. Reports come through
 * the callback to onDeviceFound, where the concrete engine may queue them; pool workers take them
 * off the queue, try the login with checkDevice and pass good results to makeDeviceInfo, while
 * failures leave as a signal. One lock guards the queue, the seen keys and the finish flag, a
 * second the worker list and count, a third the login. The timer only marks the search time as
 * over; the workers then drain the queue and end, and stopEasyInstall closes the run.
 */
#include "easyinstall.h"

#include "discoverylog.h"

#include <common/httprequest.h>

#include <QThread>
#include <QThreadPool>
#include <QTimerEvent>

#include <chrono>
#include <memory>

void QEasyInstallSearchCallBack::OnDeviceInfo(const DEVICE_INFO_T *info)
{
    if (!m_engine || !info)
        return;
    // The engine gets its own copy, so a worker can use it later without depending on how long the
    // library keeps its report.
    m_engine->onDeviceFound(std::make_shared<DEVICE_INFO_T>(*info));
}

QDeviceCheckWorker::QDeviceCheckWorker(QEasyInstall *engine) : m_engine(engine)
{
    // The pool deletes the worker after run, and that destruction is what signs it off from the
    // engine.
    setAutoDelete(true);
}

QDeviceCheckWorker::~QDeviceCheckWorker()
{
    // Last contact with the engine, which must still exist here; shutDown waits for this call.
    m_engine->removeWorker(this);
}

_CONNECTION_INFO_T QDeviceCheckWorker::connectionFor(const DEVICE_INFO_T &found, bool secondAddress) const
{
    _CONNECTION_INFO_T c;
    const QString zeroConf = DeviceInfoText(found.zeroConfAddress);
    // Without a second address both attempts of run go to the IP address, so such a device is
    // simply tried twice.
    c.address = secondAddress && !zeroConf.isEmpty() ? zeroConf : DeviceInfoText(found.ipAddress);
    c.zeroConfAddress = zeroConf;
    c.port = found.httpPort;
    m_engine->getLogin(c.loginId, c.password);
    c.macAddress = DeviceInfoText(found.macAddress);
    c.ssl = found.ssl == 1;
    return c;
}

void QDeviceCheckWorker::run()
{
    while (!m_stop.load()) {
        // Sleeping at the top of each round keeps an idle worker from spinning on the empty queue;
        // it also spaces out its checks.
        QThread::msleep(QEasyInstall::kPollMs);
        if (m_engine->finishIfDone())
            return;
        const TySpDeviceInfoT found = m_engine->takeFront();
        if (!found)
            continue;
        // The stop flag is looked at again before each slow step, because a check can last until
        // its time-outs. A device already taken is then dropped without a signal.
        if (m_stop.load())
            break;
        _CONNECTION_INFO_T connection = connectionFor(*found, true);
        const bool atSecond = !connection.zeroConfAddress.isEmpty();
        const QString modelType = DeviceInfoText(found->modelType);
        if (m_stop.load())
            break;
        QDeviceInfo *info = nullptr;
        int code = RT_DEVICEINFO_FAILED;
        bool ok = m_engine->checkDevice(&connection, found->channel, &info, &code, modelType);
        if (!ok) {
            if (m_stop.load())
                break;
            // The second attempt uses the IP address, and its code, not that of the first, is the
            // one reported on failure.
            connection = connectionFor(*found, false);
            ok = m_engine->checkDevice(&connection, found->channel, &info, &code, modelType);
            if (!ok) {
                emit m_engine->signalDiscoveryDeviceFailedReason(DeviceInfoText(found->macAddress),
                                                                 DeviceInfoText(found->ipAddress), code);
                continue;
            }
        } else if (atSecond) {
            // The second address answered, so it becomes the record's main address too; later
            // steps then use the one known to work.
            info->setIpAddress(connection.address);
            info->setZeroConfAddress(connection.address);
        }
        info->setDeviceStatus(code);
        // Ownership of the raw pointer from checkDevice passes to the shared pointer here.
        m_engine->makeDeviceInfo(TySpQDeviceInfo(info));
    }
    qCDebug(lcSetupDiscovery) << "QDeviceCheckWorker close";
}

QEasyInstall::QEasyInstall(QObject *parent) : QObject(parent)
{
    // Its records reach the GUI thread through queued signals.
    qRegisterMetaType<TySpDeviceInfo>();
    m_callback = std::make_unique<QEasyInstallSearchCallBack>(this);
    m_search = DevSearchsingleton<DevSearch>::getInstance();
    // A search already under way on the shared instance is ended before its reports could reach
    // this engine.
    if (m_search->IsStartSearch())
        m_search->StopSearch();
    installCallback();
    m_pool = new QThreadPool(this);
    m_pool->setMaxThreadCount(kWorkers);
}

QEasyInstall::~QEasyInstall()
{
    shutDown();
    if (m_pool->activeThreadCount() > 0)
        m_pool->waitForDone(kCheckBoundMs);
    // Deleted by hand because QObject would delete its children only after this class's mutexes
    // and queue are gone, and workers use both.
    delete m_pool;
    m_pool = nullptr;
}

void QEasyInstall::shutDown()
{
    // No report or worker may reach the engine's hooks once the concrete
    // engine is gone.
    m_search->SetDeviceCallback(nullptr);
    // Order matters: first no new reports, then no search, then the workers are told to end. A
    // second call, from the base destructor, finds no live workers and does not wait.
    m_search->StopSearch();
    stopWorkers();
    // Locked only after stopWorkers, which takes the same non-recursive mutex. The wait releases
    // it, so that removeWorker can count down.
    std::unique_lock<std::mutex> locker(m_workersMutex);
    m_workersGone.wait_for(locker, std::chrono::milliseconds(kCheckBoundMs), [this] { return m_liveWorkers == 0; });
}

void QEasyInstall::installCallback()
{
    m_search->SetDeviceCallback(m_callback.get());
}

void QEasyInstall::startEasyInstall(bool quiet)
{
    // Before the search starts: its first reports already go by the kind of run.
    m_quiet.store(quiet);
    m_running.store(true);
    m_searchFinished.store(false);
    {
        // The finish flag and the keys belong to the queue's lock; clearing them lets this run
        // emit its finish signal and queue devices seen in the last one.
        std::unique_lock<std::shared_mutex> locker(m_queueLock);
        m_finishEmitted = false;
        m_seenKeys.clear();
    }
    m_startTime = QDateTime::currentDateTimeUtc();
    installCallback();

    QString loginId, password;
    getLogin(loginId, password);
    const quint64 duration = searchTime();
    m_search->StartSearch(DEVSEARCH_CHANNEL_IP, duration, 0, true, loginId, password, m_brandCode);
    // The top byte of the brand code picks the second search: 0x0D000000 >> 24 is 13 and gives the
    // ONVIF channel, other values the second IP channel.
    const quint16 second = (m_brandCode >> 24) == 13 ? DEVSEARCH_CHANNEL_ONVIF : DEVSEARCH_CHANNEL_IP_V2;
    m_search->StartSearch(second, duration, 0, true, loginId, password, m_brandCode);

    for (int i = 0; i < kWorkers; ++i) {
        auto *worker = new QDeviceCheckWorker(this);
        {
            // Counted before the pool starts it: a worker may end at once, and its removeWorker
            // must find the count already raised.
            std::lock_guard<std::mutex> locker(m_workersMutex);
            m_workers.append(worker);
            ++m_liveWorkers;
        }
        m_pool->start(worker);
        m_pool->setObjectName(QStringLiteral("QDeviceCheckWorker"));
    }

    if (!quiet) {
        // Qt starts and kills timers only in the object's own thread, so interactive runs must be
        // started and stopped there. Quiet runs skip this.
        m_timerId = startTimer(kTimerMs, Qt::CoarseTimer);
        emit signalEasyInstallStart();
    }
}

int QEasyInstall::stopEasyInstall()
{
    const bool quiet = m_quiet.load();
    if (!quiet) {
        if (m_timerId == -1)
            return -1;
        // Once the time is up, timerEvent has killed this timer, and its id could by now belong to
        // another one.
        if (!m_searchFinished.load())
            killTimer(m_timerId);
        m_timerId = -1;
    }
    m_search->StopSearch();
    stopWorkers();
    {
        std::unique_lock<std::shared_mutex> locker(m_queueLock);
        m_seenKeys.clear();
    }
    if (!quiet)
        emit signalEasyInstallStop();
    // Cleared last, so a slot connected directly to the stop signal still sees the run as running.
    m_running.store(false);
    return 0;
}

void QEasyInstall::stopWorkers()
{
    // Only sets flags and does not wait. The listed pointers are valid because a worker's
    // destructor needs this mutex to take itself off the list. Clearing the list leaves
    // m_liveWorkers alone, as the workers are still finishing.
    std::lock_guard<std::mutex> locker(m_workersMutex);
    for (QDeviceCheckWorker *worker : qAsConst(m_workers))
        worker->stop();
    m_workers.clear();
}

void QEasyInstall::removeWorker(QDeviceCheckWorker *worker)
{
    std::lock_guard<std::mutex> locker(m_workersMutex);
    m_workers.removeOne(worker);
    --m_liveWorkers;
    // Notified under the lock, so shutDown cannot go on before this call is made.
    m_workersGone.notify_all();
}

void QEasyInstall::setLogin(const QString &loginId, const QString &password)
{
    std::lock_guard<std::mutex> locker(m_loginMutex);
    m_loginId = loginId;
    m_password = password;
}

void QEasyInstall::getLogin(QString &loginId, QString &password) const
{
    // Both strings are read under one lock, so an ID never pairs with another login's password.
    // Workers ask for each attempt, so a new login applies from the next one.
    std::lock_guard<std::mutex> locker(m_loginMutex);
    loginId = m_loginId;
    password = m_password;
}

void QEasyInstall::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId)
        return QObject::timerEvent(event);
    // Checked once per tick, so the end comes up to about one second after the search time: 30000
    // ms ends at the first tick at or past 30 s.
    if (quint64(m_startTime.msecsTo(QDateTime::currentDateTimeUtc())) >= searchTime()) {
        m_searchFinished.store(true);
        killTimer(event->timerId());  // the id stays until stop
    }
}

bool QEasyInstall::enqueue(const TySpDeviceInfoT &found)
{
    // The channel is part of the key, so a device reported on two channels is queued once for
    // each.
    const QPair<QString, int> key(DeviceInfoText(found->macAddress), found->channel);
    std::unique_lock<std::shared_mutex> locker(m_queueLock);
    if (m_seenKeys.contains(key))
        return false;
    m_queue.append(found);
    m_seenKeys.append(key);
    return true;
}

TySpDeviceInfoT QEasyInstall::takeFront()
{
    std::unique_lock<std::shared_mutex> locker(m_queueLock);
    return m_queue.isEmpty() ? TySpDeviceInfoT() : m_queue.takeFirst();
}

bool QEasyInstall::finishIfDone()
{
    if (!m_searchFinished.load())
        return false;
    {
        // A shared lock lets the polling workers look at the queue together; the exclusive one
        // below is needed only to test and set the flag.
        std::shared_lock<std::shared_mutex> locker(m_queueLock);
        if (!m_queue.isEmpty())
            return false;
    }
    std::unique_lock<std::shared_mutex> locker(m_queueLock);
    if (!m_finishEmitted) {
        // An empty queue means nothing is waiting; other workers may still be busy with their last
        // check when the signal goes out.
        m_finishEmitted = true;
        emit signalFinishDiscovery();
    }
    return true;
}

void QEasyInstall::adopt(const TySpDeviceInfo &record)
{
    QThread *home = thread();
    if (record->thread() == home)
        return;
    // Qt lets an object be moved only by the thread it lives in, hence the tests. Children are
    // moved one by one, and all of this must come before the record is emitted and other threads
    // use it.
    for (const TySpDeviceInfo &child : record->GetChildren())
        if (child->thread() == QThread::currentThread())
            child->moveToThread(home);
    if (record->thread() == QThread::currentThread())
        record->moveToThread(home);
}

namespace {

struct LoginPage {
    const char *modelType;
    const char *page;
};

// The page fetched to try the login for each model type. The lookup keeps the last match, so a
// type should have one row.
const LoginPage kLoginPages[] = {
    {"HModel", "/system/network.php"},
    {"SModel", "/system/network.php"},
    {"SModel2", "/system/network.php"},
    {"SModel3", "/system/network.php"},
    {"EModel", "/admin/network.html"},
    {"SNModel", "/setup.php?setup_code=1040100"},
    {"SNModel2", "/setup.cgi?setup_code=1040100"},
};

QString ModelTypeOfParam(const QString &param)
{
    if (param == QLatin1String("PNVR"))
        return QStringLiteral("SNModel2");
    if (param == QLatin1String("N1") || param == QLatin1String("N2"))
        return QStringLiteral("SNModel");
    // Any other value, even an empty one, gets this type, so the result always has a row in the
    // table above.
    return QStringLiteral("SModel3");
}

} // namespace

bool QEasyInstall::checkDevice(_CONNECTION_INFO_T *connection, quint8 channel, QDeviceInfo **infoOut, int *code,
                               const QString &modelTypeArg)
{
    *infoOut = nullptr;
    _RT_DEVICEINFO status = RT_DEVICEINFO_FAILED;
    // Held by a unique_ptr, so every failing return below frees it; only release hands it to the
    // caller.
    std::unique_ptr<QDeviceInfo> info(m_search->GetDeviceInfo(connection, channel, 0, status));
    *code = status;
    if (!info) {
        // A refused login stays a refused login: the wizard asks for another.
        *code = status == RT_DEVICEINFO_OK ? RT_DEVICEINFO_NO_CONNECTION : status;
        return false;
    }
    if (info->getIpAddress() != connection->address)
        info->setIpAddress(connection->address);
    // A device that reports no MAC takes the one from the search; otherwise the two must agree,
    // except for ONVIF, which is accepted without that test or a login page.
    if (info->getMacName().isEmpty()) {
        info->setMacName(connection->macAddress);
    } else {
        if (info->getModelTypeName() == QLatin1String("ONVIF")) {
            *infoOut = info.release();
            return true;
        }
        // Another device answers at this address, so its data must not be taken for the one found.
        if (info->getMacName() != connection->macAddress) {
            *code = 104;
            return false;
        }
    }
    if (info->getModelVendor() == DEVICE_VENDOR_SDK) {
        info->SetStringModelType(QStringLiteral("SModel3"));
        *code = RT_DEVICEINFO_OK;
        *infoOut = info.release();
        return true;
    }
    if (info->getIpAddress().isEmpty()) {
        *code = RT_DEVICEINFO_NO_CONNECTION;
        return false;
    }
    QString modelType = modelTypeArg;
    // The type found by the search wins; the device is asked only when that is empty.
    if (modelType.isEmpty())
        modelType = ModelTypeOfParam(info->getParamValueToString(QStringLiteral("model_type"), QString()));
    const char *page = nullptr;
    for (const LoginPage &row : kLoginPages)
        if (modelType == QLatin1String(row.modelType))
            page = row.page;
    if (!page) {
        qCDebug(lcSetupDiscovery) << "invalid model type" << info->getIpAddress() << info->getModelName();
        *code = RT_DEVICEINFO_NO_CONNECTION;
        return false;
    }
    // A quiet run accepts the library's answer and sends no page request.
    if (m_quiet.load()) {
        info->SetStringModelType(modelType);
        *code = RT_DEVICEINFO_OK;
        *infoOut = info.release();
        return true;
    }
    QHttpRequest request(nullptr, 8, nullptr, 3000, 0);
    request.SetReplyOptions(connection);
    request.SetTimeout(kPageTimeoutMs);
    int httpStatus = 0;
    QString reason;
    if (!request.Get(QLatin1String(page)) || !request.GetStatusCode(httpStatus, reason)) {
        *code = RT_DEVICEINFO_NO_CONNECTION;
        return false;
    }
    // Only 200 proves the login. 401 means it was refused, which another login may cure; a 404,
    // say, counts as no connection.
    if (httpStatus == 200) {
        info->SetStringModelType(modelType);
        *code = RT_DEVICEINFO_OK;
        *infoOut = info.release();
        return true;
    }
    *code = httpStatus == 401 ? RT_DEVICEINFO_LOGIN_REFUSED : RT_DEVICEINFO_NO_CONNECTION;
    return false;
}
