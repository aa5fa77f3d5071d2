#include "ptzmanager.h"

#include "ptzlog.h"

#include <pthread.h>

namespace devport1 {

namespace {

// An idle thread sleeps until an item or the stop wakes it; the bound only
// keeps the wait finite.
constexpr std::chrono::seconds kIdleBound{10};
constexpr unsigned long kStopPollMs = 10;

} // namespace

CPTZManager::CPTZManager(QObject *parent) : QThread(parent), m_connection(DefaultConnectParams())
{
    // Qt joins its threads with locks the thread checker cannot see; passing
    // the queue lock at the very end of the thread lets Stop's own take of it
    // order everything the thread did before the object is freed.
    connect(
        this, &QThread::finished, this, [this] { std::lock_guard<std::mutex> lock(m_queueMutex); },
        Qt::DirectConnection);
}

CPTZManager::~CPTZManager()
{
    Stop();
    qCDebug(lcD1Ptz) << "==== CPTZManager closed ====";
}

void CPTZManager::SetRunning()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // A stopped thread is not started again: its queue would never be read.
    if (!m_stopped)
        m_running = true;
}

_PTZ_CONNECT_PARAM CPTZManager::DefaultConnectParams()
{
    return _PTZ_CONNECT_PARAM();
}

_PTZ_CONNECT_PARAM CPTZManager::BuildConnectParams(const QString &address, quint16 port, const QString &user,
                                                   const QString &password, const QString &optionText,
                                                   int protocolNumber)
{
    _PTZ_CONNECT_PARAM p;
    p.address = address;
    p.user = user;
    p.password = password;
    p.option = optionText;
    p.byte1 = 0;
    p.byte2 = 0;
    p.ptzCapable = optionText.contains(QLatin1String("PTZ"), Qt::CaseSensitive) ? 1 : 0;
    const std::int32_t values[15] = {0, port, 80, 5000, 15000, 1, protocolNumber, 1, 9600, 8, 0, 1, 4, 4, 4};
    std::copy(std::begin(values), std::end(values), std::begin(p.values));
    p.connectNeeded = 0;
    return p;
}

bool CPTZManager::SameDevice(const _PTZ_CONNECT_PARAM &a, const _PTZ_CONNECT_PARAM &b)
{
    return a.byte1 == b.byte1 && a.values[_PTZ_CONNECT_PARAM::kProtocol] == b.values[_PTZ_CONNECT_PARAM::kProtocol]
        && a.values[_PTZ_CONNECT_PARAM::kPort] == b.values[_PTZ_CONNECT_PARAM::kPort] && a.address == b.address
        && a.user == b.user && a.password == b.password && a.option == b.option && a.ptzCapable == b.ptzCapable;
}

void CPTZManager::StoreConnectParams(const QString &address, quint16 port, const QString &user,
                                     const QString &password, const QString &optionText, int protocolNumber)
{
    _PTZ_CONNECT_PARAM p = BuildConnectParams(address, port, user, password, optionText, protocolNumber);
    p.connectNeeded = SameDevice(p, m_connection) ? 0 : 1;
    m_connection = p;
}

void CPTZManager::SetConnectParams(const QString &address, quint16 port, const QString &user,
                                   const QString &password, const QString &optionText, int protocolNumber)
{
    std::lock_guard<std::mutex> lock(m_connMutex);
    StoreConnectParams(address, port, user, password, optionText, protocolNumber);
}

void CPTZManager::SetPanSpeed(int speed)
{
    ApplySpeed(m_panSpeed, speed, &QREDAvo::SetPanSpeed);
}

void CPTZManager::SetTiltSpeed(int speed)
{
    ApplySpeed(m_tiltSpeed, speed, &QREDAvo::SetTiltSpeed);
}

// The speed is kept for a library made later; a live one gets it at once
// when the device can move.
void CPTZManager::ApplySpeed(std::atomic<int> &kept, int speed, void (QREDAvo::*apply)(int))
{
    kept = speed;
    bool capable;
    {
        std::lock_guard<std::mutex> lock(m_connMutex);
        capable = m_connection.ptzCapable != 0;
    }
    if (!m_running || !capable)
        return;
    std::lock_guard<std::mutex> lock(m_libMutex);
    if (m_library)
        (m_library->*apply)(speed);
}

bool CPTZManager::QueueStoredAction(int action, int parameter)
{
    if (!m_running || !m_connection.ptzCapable)
        return false;
    return AddQueuePtzItem(PtzItem::kAction, action, parameter, m_connection);
}

bool CPTZManager::QueueAction(int action, int parameter)
{
    std::lock_guard<std::mutex> lock(m_connMutex);
    return QueueStoredAction(action, parameter);
}

bool CPTZManager::QueueActionFor(const QString &address, quint16 port, const QString &user,
                                 const QString &password, const QString &optionText, int protocolNumber,
                                 int action, int parameter)
{
    std::lock_guard<std::mutex> lock(m_connMutex);
    StoreConnectParams(address, port, user, password, optionText, protocolNumber);
    return QueueStoredAction(action, parameter);
}

bool CPTZManager::AddQueuePtzItem(quint16 command, quint16 speed, const _PTZ_CONNECT_PARAM &connection)
{
    auto item = QSharedPointer<PtzItem>::create();
    item->command = command;
    item->speed = speed;
    item->connection = connection;
    return Append(item);
}

bool CPTZManager::AddQueuePtzItem(quint16 command, int action, int parameter, const _PTZ_CONNECT_PARAM &connection)
{
    qCDebug(lcD1Ptz) << "AddQueuePtzItem";
    auto item = QSharedPointer<PtzItem>::create();
    item->command = command;
    item->action = action;
    item->parameter = parameter;
    item->connection = connection;
    return Append(item);
}

bool CPTZManager::Append(const QSharedPointer<PtzItem> &item)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // Checked under the queue lock: Stop clears the flag under it too, so no
    // item is left behind in a queue that nothing will read any more.
    if (!m_running)
        return false;
    m_queue.push_back(item);
    qCDebug(lcD1Ptz) << "PTZ move";
    m_queueWake.notify_one();
    return true;
}

_PTZ_CONNECT_PARAM CPTZManager::ConnectParams() const
{
    std::lock_guard<std::mutex> lock(m_connMutex);
    return m_connection;
}

int CPTZManager::QueuedCount() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return int(m_queue.size());
}

void CPTZManager::run()
{
    pthread_setname_np(pthread_self(), "d1_ptz");
    while (m_running) {
        QSharedPointer<PtzItem> item;
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            if (!m_queueWake.wait_for(lock, kIdleBound, [this] { return !m_queue.empty() || !m_running; }))
                continue;
            if (!m_running)
                break;
            item = m_queue.front();
            m_queue.pop_front();
        }
        Perform(*item);
    }
}

void CPTZManager::Perform(const PtzItem &item)
{
    if (!m_library || !m_library->IsInitialized()) {
        if (!m_library) {
            QREDAvo *library = QREDAvo::createNew(nullptr, 2);
            if (!library) {
                qCWarning(lcD1Ptz) << "CPTZManager: the PTZ library could not be created; item dropped";
                return;
            }
            // Speeds set before the library existed still apply to its first move.
            if (m_panSpeed.load() > 0)
                library->SetPanSpeed(m_panSpeed.load());
            if (m_tiltSpeed.load() > 0)
                library->SetTiltSpeed(m_tiltSpeed.load());
            std::lock_guard<std::mutex> lock(m_libMutex);
            m_library = library;
        }
        m_library->InitializePtz(item.connection);
    }
    switch (item.command) {
    case PtzItem::kAction: {
        if (item.connection.connectNeeded)
            m_library->Connect(item.connection, false);
        _EnumPtzAction action = _EnumPtzAction(item.action);
        const int result = m_library->DoPtzControl(action, item.parameter);
        if (result != REDAVO_OK)
            qCDebug(lcD1Ptz) << "CPTZManager: action" << item.action << "failed:" << result;
        break;
    }
    case PtzItem::kPanSpeed:
        m_library->SetPanSpeed(item.speed);
        break;
    case PtzItem::kTiltSpeed:
        m_library->SetTiltSpeed(item.speed);
        break;
    default:
        break;
    }
}

void CPTZManager::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_running = false;
        m_stopped = true;
        m_queueWake.notify_all();
    }
    // The library's waits end early on interruption, so an action that waits
    // for a silent device does not hold the stop up for its whole time-out.
    requestInterruption();
    // Bounded: every library call ends within its request time-out. The
    // thread cannot wait for itself (it ends by the cleared flag instead).
    if (QThread::currentThread() != this) {
        while (!wait(kStopPollMs)) {
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.clear();
    }
    std::lock_guard<std::mutex> lock(m_libMutex);
    delete m_library;
    m_library = nullptr;
}

} // namespace devport1
