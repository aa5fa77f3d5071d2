/*
 * Polls the camera from one background thread. Run sleeps for a pass, takes the manager pointer
 * under m_mutex, then works without the lock, so Stop and SetPause can set their flags during a
 * slow status request. A new checker is paused: after Start the thread idles until
 * SetPause(false). Stop joins the thread, after which the checker no longer uses the manager.
 */
#include "devicechecker.h"

#include "core4log.h"
#include "livemanager.h"

#include <onvif.h>

#include <QDebug>

#include <chrono>
#include <cstring>

namespace devport4 {

namespace {

// The library's texts are NUL-terminated; a full field is read to its end.
template <size_t N>
QString FieldText(const char (&field)[N])
{
    return QString::fromUtf8(field, int(strnlen(field, N)));
}

} // namespace

CDeviceChecker::CDeviceChecker(CLiveManager *manager, int passMs) : m_manager(manager), m_passMs(passMs) {}

CDeviceChecker::~CDeviceChecker()
{
    Stop();
}

void CDeviceChecker::Start()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_thread)
            return;
        m_stop = false;
    }
    m_connected = false;
    // A QThread, so that Stop can end a status request that waits on a
    // silent camera.
    m_thread.reset(QThread::create([this] { Run(); }));
    m_thread->setObjectName(QStringLiteral("devport4_CDeviceChecker"));
    m_thread->start();
}

void CDeviceChecker::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_pause stays set after a stop, so a checker started again idles until SetPause(false).
        m_pause = true;
        m_stop = true;
    }
    m_wake.notify_all();
    m_connected = false;
    if (m_thread) {
        m_thread->requestInterruption();
        m_thread->wait();
        m_thread.reset();
    }
}

void CDeviceChecker::SetPause(bool pause)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pause = pause;
}

void CDeviceChecker::SetManager(CLiveManager *manager)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_manager = manager;
}

bool CDeviceChecker::Paused()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pause || m_stop;
}

void CDeviceChecker::Run()
{
    qCDebug(lcD4Core, "====================[ DEVPORT4 ][ CHECKER THREAD START ] %p",
            static_cast<void *>(QThread::currentThread()));
    for (;;) {
        CLiveManager *manager = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_stop)
                break;
            // The predicate looks at m_stop alone: a stop ends the wait at once, a change of pause
            // counts from the next wake-up. The first check comes a full pass after the start.
            m_wake.wait_for(lock, std::chrono::milliseconds(m_passMs), [this] { return m_stop; });
            if (m_stop)
                break;
            if (m_pause)
                continue;
            manager = m_manager;
        }
        // A withdrawn manager ends the thread for good; Start does nothing until Stop has cleared
        // m_thread.
        if (!manager)
            break;
        manager->CheckStreams();
        StatusPass(manager);
    }
    qCDebug(lcD4Core, "====================[ DEVPORT4 ][ CHECKER THREAD END ] %p",
            static_cast<void *>(QThread::currentThread()));
}

void CDeviceChecker::StatusPass(CLiveManager *manager)
{
    _ONVIF_DEVICE_STATUS_INFO info;
    std::memset(&info, 0, sizeof(info));
    if (Onvif *onvif = manager->GetOnvif()) {
        const _RT_ONVIFINFO r = onvif->GetDeviceStatusInfo(manager->GetConnectRecord(), &info);
        // A Disconnect or a stop during the request: nothing more is said.
        if (r == ONVIF_ERR_ABORTED || Paused())
            return;
        // The slot numbers are shared with CLiveManager::SetDeviceInfo, which copies 0, 1, 2, 3
        // and 8, and with CPDILive::GetChannelStatus, which reads them; change them together.
        if (r == ONVIF_OK) {
            LiveDeviceInfo device;
            device.slot[0] = FieldText(info.videoCodec);
            device.slot[1] = FieldText(info.resolution);
            device.slot[8] = FieldText(info.firmware);
            device.slot[2] = QString::number(info.frameRate);
            device.slot[3] = QString::number(info.bitRate);
            manager->SetDeviceInfo(device);
            // After the values: a host told of the connection may ask for them at once.
            if (!m_connected.exchange(true))
                manager->OnNotifyMsg(1, 0);
            return;
        }
    } else if (Paused()) {
        return;
    }
    // Reached after a failed request and also when the manager has no Onvif object, unless a pause
    // or stop came meanwhile.
    m_connected = false;
    manager->OnNotifyMsg(2, 8);
}

} // namespace devport4
