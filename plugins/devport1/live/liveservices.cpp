#include "liveservices.h"

#include <devport1/event/devicechecker.h>
#include <devport1/event/eventreceiver.h>
#include <devport1/ptz/ptzmanager.h>
#include <devport1/rtsp/rtspclientmgr.h>

#include <mutex>

namespace devport1 {

namespace {

// One pointer per service, each under a mutex of its own.
template <class T>
struct Slot {
    std::mutex mutex;
    T *service = nullptr;

    T *Get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return service;
    }
    // The service when one was made now.
    template <class Make>
    T *CreateIfMissing(Make make)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (service)
            return nullptr;
        service = make();
        return service;
    }
    T *Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        T *s = service;
        service = nullptr;
        return s;
    }
};

Slot<CEventReceiver> g_receiver;
Slot<CDeviceChecker> g_checker;
Slot<CPTZManager> g_ptz;

} // namespace

namespace LiveServices {

void Start()
{
    g_receiver.CreateIfMissing([] { return new CEventReceiver; });
    g_checker.CreateIfMissing([] { return new CDeviceChecker; });
    CRtspClientMgr::CreateInstance();  // keeps one that exists
    if (CPTZManager *ptz = g_ptz.CreateIfMissing([] { return new CPTZManager; })) {
        ptz->SetRunning();
        ptz->start(QThread::InheritPriority);
    }
}

void End()
{
    // The RTSP manager goes first: once its threads are joined no frame or
    // session state reaches a live manager any more.
    CRtspClientMgr::DestroyInstance();
    delete g_receiver.Take();
    delete g_checker.Take();
    delete g_ptz.Take();
}

CEventReceiver *Receiver() { return g_receiver.Get(); }
CDeviceChecker *Checker() { return g_checker.Get(); }
CRtspClientMgr *Rtsp() { return CRtspClientMgr::GetInstance(); }
CPTZManager *Ptz() { return g_ptz.Get(); }

} // namespace LiveServices

} // namespace devport1
