/*
 * Runs one device session: Connect creates the SDK device and registers three callbacks, through
 * which the SDK's threads report replies and sockets that come up or go down. A lost socket
 * usually ends in ResetSession, which clears the login state and then tells the owning object
 * through the handler slot of its kind. Each slot has its own read-write lock, held for reading
 * during a notification and for writing when the slot changes. Close empties the slots before it
 * deletes the device. As the callbacks hold shared references, the destructor cannot run while the
 * SDK keeps them, so a connected session has to be closed explicitly.
 */
#include "sdkdevice.h"

#include "sdkbinding.h"
#include "sdklog.h"

#include <pdiplugin/camerahandlermanager.h>

#include <QDebug>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace devport6 {

namespace {

// Indexed by SocketType, as is the disconnect list below; both handlers turn away types above
// SocketLogin before they index.
const char *const kConnectMessages[] = {
    "[ CONNECT ] SOCKET_TYPE_CMD => ",    "[ CONNECT ] SOCKET_TYPE_LIVE => ",   "[ CONNECT ] SOCKET_TYPE_EVENT => ",
    "[ CONNECT ] SOCKET_TYPE_SEARCH => ", "[ CONNECT ] SOCKET_TYPE_EXPORT => ", "[ CONNECT ] SOCKET_TYPE_LOGIN => "};
const char *const kDisconnectMessages[] = {
    "[ DISCONNECT ] SOCKET_TYPE_CMD => ",    "[ DISCONNECT ] SOCKET_TYPE_LIVE => ",
    "[ DISCONNECT ] SOCKET_TYPE_EVENT => ",  "[ DISCONNECT ] SOCKET_TYPE_SEARCH => ",
    "[ DISCONNECT ] SOCKET_TYPE_EXPORT => ", "[ DISCONNECT ] SOCKET_TYPE_LOGIN => "};

// "80ab" reads as 80 and "-5" as 0. There is no range check: the value wraps at 32 bits, so
// "4294967297" reads as 1.
std::uint32_t ParseUnsigned(const char *text)
{
    std::uint32_t v = 0;
    if (!text)
        return 0;
    for (const char *p = text; *p >= '0' && *p <= '9'; ++p)
        v = v * 10 + std::uint32_t(*p - '0');
    return v;
}

// A missing key reads as the empty text.
const char *ValueOf(const _KeyToValues *record, const char *key)
{
    const char *v = record ? record->Find(key) : nullptr;
    return v ? v : "";
}

} // namespace

std::uint32_t SdkDevice::ReadUnsigned(const _KeyToValues *record, const char *key)
{
    return ParseUnsigned(ValueOf(record, key));
}

SdkDevice::SdkDevice(int ownerKind) : m_ownerKind(ownerKind), m_setupBlock(kSetupBlockSize, 0) {}

SdkDevice::~SdkDevice()
{
    Log(__LINE__, QStringLiteral("start ~SDKDevice() - %1").arg(m_deviceHandle.load()));
    Close();
    // Shows -1, because Close has swapped the handle out by now.
    Log(__LINE__, QStringLiteral("end ~SDKDevice() - %1").arg(m_deviceHandle.load()));
}

int SdkDevice::Connect(const _KeyToValues &record)
{
    // The callbacks hold the session: one that no shared owner holds would
    // leave the SDK a device nobody ends.
    const std::shared_ptr<SdkDevice> self = weak_from_this().lock();
    if (!self)
        return -1;
    // Held to the end, so that readers of the session id, address or port on other threads wait
    // until the connection is fully set up.
    std::unique_lock<std::shared_mutex> lock(m_stateLock);
    auto create = sdkbinding::Fn<ZkCreateDeviceFn>(sdkbinding::CreateDevice);
    const int sdk = sdkbinding::SdkHandle();
    const int handle = create ? create(sdk, const_cast<_KeyToValues *>(&record)) : -1;
    if (handle < 0)
        return handle;
    // Handle, address and port are stored before the callbacks are registered, because those log
    // the address without a lock.
    m_deviceHandle = handle;
    if (record.Has("ADDRESS"))
        m_address = record.Find("ADDRESS");
    if (record.Has("PORT"))
        m_port = ParseUnsigned(record.Find("PORT"));
    if (auto fn = sdkbinding::Fn<ZkSetResponseFunctionFn>(sdkbinding::SetResponseFunction))
        fn(sdk, handle, [self](_KeyToValues *r, unsigned char *p) {
            // No exception may leave the lambda, since its caller is the SDK on a thread of its
            // own. The same holds for the two callbacks below.
            try {
                self->OnResponse(r, p);
            } catch (...) {
            }
        });
    if (auto fn = sdkbinding::Fn<ZkSetNotifyFn>(sdkbinding::SetConnectNotify))
        fn(sdk, handle, [self](_KeyToValues *r) {
            try {
                self->OnConnect(r);
            } catch (...) {
            }
        });
    if (auto fn = sdkbinding::Fn<ZkSetNotifyFn>(sdkbinding::SetDisconnectNotify))
        fn(sdk, handle, [self](_KeyToValues *r) {
            try {
                self->OnDisconnect(r);
            } catch (...) {
            }
        });
    return handle;
}

void SdkDevice::OnConnect(_KeyToValues *record)
{
    // A record without SOCKET_TYPE reads as 0 and so counts as the command socket.
    const std::uint32_t type = ParseUnsigned(ValueOf(record, "SOCKET_TYPE"));
    if (type > SocketLogin)
        return;
    Log(__LINE__, QString::fromLatin1(kConnectMessages[type]) + QString::fromStdString(m_address));
    // Only the live and search sockets have a flag; the others are just logged.
    if (type == SocketLive)
        m_liveSocketUp.exchange(true);
    else if (type == SocketSearch)
        m_searchSocketUp.exchange(true);
}

void SdkDevice::OnDisconnect(_KeyToValues *record)
{
    const std::uint32_t type = ParseUnsigned(ValueOf(record, "SOCKET_TYPE"));
    if (type > SocketLogin)
        return;
    Log(__LINE__, QString::fromLatin1(kDisconnectMessages[type]) + QString::fromStdString(m_address));
    switch (type) {
    // Losing the command socket leaves the login and the other sockets' flags as they are.
    case SocketCmd:
        return;
    case SocketLogin: {
        // The login socket's end matters only while no session id is kept. With one, the session
        // goes on.
        bool loggedOut;
        {
            // The lock must be gone before ResetSession, whose SetSessionId takes it for writing;
            // a thread that still held it for reading would block itself.
            std::shared_lock<std::shared_mutex> lock(m_stateLock);
            loggedOut = m_sessionId.empty();
        }
        if (loggedOut)
            ResetSession();
        return;
    }
    default: {
        // The live, event, search and export sockets come here. The text's encoding is not known,
        // so it is logged in three readings.
        const char *error = ValueOf(record, "ERROR_STR");
        qCDebug(lcDevport6Sdk).noquote() << "ERROR_STR : " << QString::fromLatin1(error) << QString::fromLocal8Bit(error)
                                         << QString::fromUtf8(error);
        ResetSession();
        return;
    }
    }
}

// Waits for a notification that is still running under this lock. Once a call with nulls returns,
// the old object gets no more of them from this slot. For the same reason it must not be called
// from inside such a notification.
void SdkDevice::SetLiveHandlers(SdkStreamFn streamFn, SdkEventFn eventFn, void *object, CCameraHandlerManager *notifier,
                                PDIHANDLE handle)
{
    std::unique_lock<std::shared_mutex> lock(m_liveLock);
    m_live = Slot{streamFn, eventFn, nullptr, nullptr, object, notifier, handle};
}

void SdkDevice::SetSearchHandlers(SdkStreamFn streamFn, SdkEventFn eventFn, void *object,
                                  CCameraHandlerManager *notifier, PDIHANDLE handle)
{
    std::unique_lock<std::shared_mutex> lock(m_searchLock);
    m_search = Slot{streamFn, eventFn, nullptr, nullptr, object, notifier, handle};
}

void SdkDevice::SetExportHandlers(SdkStreamFn streamFn, SdkStreamFn secondFn, void *object,
                                  CCameraHandlerManager *notifier, PDIHANDLE handle, SdkObjectFn stopFn)
{
    std::unique_lock<std::shared_mutex> lock(m_exportLock);
    // The initializers follow Slot's field order: the second stream function goes in third place,
    // and the event function, which an export does not have, stays null.
    m_export = Slot{streamFn, nullptr, secondFn, stopFn, object, notifier, handle};
}

void SdkDevice::SetSessionId(const std::string &sessionId)
{
    std::unique_lock<std::shared_mutex> lock(m_stateLock);
    m_sessionId = sessionId;
    const int handle = m_deviceHandle.load();
    auto fn = sdkbinding::Fn<ZkSetDeviceSessionIDFn>(sdkbinding::SetDeviceSessionID);
    // Called under the lock, so that two threads setting ids leave the SDK and m_sessionId with
    // the same one. Without a device the id is only stored.
    if (fn && handle >= 0)
        fn(sdkbinding::SdkHandle(), handle, m_sessionId.c_str());
}

std::string SdkDevice::GetSessionId() const
{
    std::shared_lock<std::shared_mutex> lock(m_stateLock);
    return m_sessionId;
}

std::string SdkDevice::GetAddress() const
{
    std::shared_lock<std::shared_mutex> lock(m_stateLock);
    return m_address;
}

unsigned SdkDevice::GetPort() const
{
    std::shared_lock<std::shared_mutex> lock(m_stateLock);
    return m_port;
}

// The slot comes by reference and is read only after the lock is taken; a copy made by the caller
// could name an owner that has since unregistered.
void SdkDevice::NotifyOwner(std::shared_mutex &slotLock, const Slot &slot, _PDINOTIFYMSG *msg)
{
    std::shared_lock<std::shared_mutex> lock(slotLock);
    if (!slot.notifier)
        return;
    try {
        slot.notifier->NotifyMesasge(slot.handle, msg);
    } catch (...) {
    }
}

void SdkDevice::PostNotify(_PDINOTIFYMSG *msg)
{
    switch (m_ownerKind) {
    case OwnerLive:
    // Both live kinds share the one live slot.
    case OwnerLive2:
        NotifyOwner(m_liveLock, m_live, msg);
        break;
    case OwnerSearch:
        NotifyOwner(m_searchLock, m_search, msg);
        break;
    case OwnerExport:
        NotifyOwner(m_exportLock, m_export, msg);
        break;
    default:
        break;
    }
}

// The state is cleared before the owner is told, so an owner that asks from its notification
// already sees the session logged out. No lock on the state is held by then. Every call notifies,
// even when nothing was left to clear: losing the live and the event socket gives two
// notifications.
void SdkDevice::ResetSession()
{
    m_dstEndSet.exchange(false);
    m_liveSocketUp.exchange(false);
    m_searchSocketUp.exchange(false);
    m_loggedIn.exchange(false);
    SetSessionId(std::string());
    _PDINOTIFYMSG msg;
    msg.code = 2;
    PostNotify(&msg);
}

void SdkDevice::Disconnect()
{
    Log(__LINE__, QStringLiteral("TODO : Implement disconnect"));
    std::unique_lock<std::shared_mutex> lock(m_stateLock);
    m_liveChannels.reset();
}

// The caller needs a reference of its own, because DeleteDevice drops those of the callbacks.
// Calling it again is harmless, as the handle is gone after the first time.
void SdkDevice::Close()
{
    m_closing = true;
    {
        std::unique_lock<std::shared_mutex> lock(m_liveLock);
        // Taking each slot lock for writing waits for a running notification, so the owners are
        // out of reach before the device goes.
        m_live = Slot{};
    }
    {
        std::unique_lock<std::shared_mutex> lock(m_searchLock);
        m_search = Slot{};
    }
    {
        std::unique_lock<std::shared_mutex> lock(m_exportLock);
        m_export = Slot{};
    }
    {
        std::lock_guard<std::mutex> lock(m_replyLock);
        m_pendingReplies.clear();
    }
    // Waiters wake now and find their entries gone.
    m_replyCv.notify_all();
    m_loggedIn = false;
    // The exchange lets just one caller see the handle, so the device is deleted once, and later
    // requests are refused with -1. No session lock is held during the deletion, so a callback in
    // progress can still take one and finish.
    const int handle = m_deviceHandle.exchange(-1);
    if (handle >= 0) {
        Log(__LINE__, QStringLiteral("DELETE SDKDevice : %1").arg(handle));
        if (auto fn = sdkbinding::Fn<ZkDeleteDeviceFn>(sdkbinding::DeleteDevice))
            fn(sdkbinding::SdkHandle(), handle);
    }
    m_closing = false;
}

// Takes the block over in every case. It must come from the malloc family, and null is allowed,
// since free ignores it.
bool SdkDevice::SendRecord(_KeyToValues *record, void *block)
{
    auto fn = sdkbinding::Fn<ZkRequestCmdFn>(sdkbinding::RequestCmd);
    const int handle = m_deviceHandle.load();
    if (!fn || handle < 0) {
        std::free(block);  // nobody else will
        return false;
    }
    // A false result here does not give the block back; it must not be freed or sent again.
    return fn(sdkbinding::SdkHandle(), handle, record, block, 0);
}

// Takes no lock, so it may be called with m_stateLock held.
void SdkDevice::Log(int line, const QString &message) const
{
    // Address and port are set once, in Connect, before any callback.
    qCDebug(lcDevport6Sdk).noquote().nospace()
        << "====[ SDK_LOG ][ " << "SDKDevice " << line << " ][ ]" << " [ IP : " << QString::fromStdString(m_address)
        << ", PORT : " << m_port << " ] " << message;
}

} // namespace devport6
