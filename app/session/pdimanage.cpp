#include "pdimanage.h"
#include "livestream.h"
#include "reconnectmanager.h"

#include <config/globalconfig.h>
#include <devices/entities.h>

#include <QDebug>
#include <QThread>
#include <chrono>
#include <unordered_map>
#include <session/sessionlog.h>

namespace {

// The plug-in file that serves the setup of this model's devices instead of
// the one its protocol names.
constexpr int kSetupFromDevport3Model = 11;

// Sessions by handler-gate id; ids are never reused.
std::mutex g_gateMutex;
std::unordered_map<quintptr, CPDIManage *> g_gates;
quintptr g_nextGateId = 1;

// The session whose handler this thread is running, for a teardown that
// would otherwise wait for itself.
thread_local CPDIManage *t_handlerSession = nullptr;
thread_local int t_handlerDepth = 0;

} // namespace

// One call of a plug-in's handler: finds the session behind the gate id and
// keeps it from being torn down until the call returns.
class CSessionHandlerCall
{
public:
    explicit CSessionHandlerCall(void *user)
    {
        {
            std::lock_guard<std::mutex> lock(g_gateMutex);
            auto it = g_gates.find(reinterpret_cast<quintptr>(user));
            if (it == g_gates.end())
                return;
            m_session = it->second;
            std::lock_guard<std::mutex> calls(m_session->m_callsMutex);
            ++m_session->m_callsInFlight;
        }
        m_previous = t_handlerSession;
        t_handlerSession = m_session;
        ++t_handlerDepth;
    }
    ~CSessionHandlerCall()
    {
        if (!m_session)
            return;
        t_handlerSession = m_previous;
        --t_handlerDepth;
        // Notified under the mutex: the session's teardown may destroy the
        // condition as soon as it sees no call in flight.
        std::lock_guard<std::mutex> calls(m_session->m_callsMutex);
        --m_session->m_callsInFlight;
        m_session->m_callsDone.notify_all();
    }
    CSessionHandlerCall(const CSessionHandlerCall &) = delete;
    CSessionHandlerCall &operator=(const CSessionHandlerCall &) = delete;

    // The session, or null when the gate id names none (any more).
    CPDIManage *Session() const { return m_session; }

private:
    CPDIManage *m_session = nullptr;
    CPDIManage *m_previous = nullptr;
};

namespace {

QString &DdnsServer()
{
    static QString host = QStringLiteral("dvrns.example.net");
    return host;
}

QString &P2PServer()
{
    static QString host = QStringLiteral("p2p.example.net");
    return host;
}

std::mutex g_serverMutex;

} // namespace

void CPDIManage::SetDdnsServer(const QString &host)
{
    std::lock_guard<std::mutex> lock(g_serverMutex);
    DdnsServer() = host;
}

QString CPDIManage::GetDdnsServer()
{
    std::lock_guard<std::mutex> lock(g_serverMutex);
    return DdnsServer();
}

void CPDIManage::SetP2PServer(const QString &host)
{
    std::lock_guard<std::mutex> lock(g_serverMutex);
    P2PServer() = host;
}

QString CPDIManage::GetP2PServer()
{
    std::lock_guard<std::mutex> lock(g_serverMutex);
    return P2PServer();
}

CPDIManage::CPDIManage(int index, int deviceType, const QString &deviceKey, int pdiModelId,
                       QGlobalConfig *config, bool cameraEvent)
    : CPDIBase(index, deviceType, deviceKey), m_config(config), m_pdiModelId(pdiModelId),
      m_cameraEvent(cameraEvent)
{
    {
        std::lock_guard<std::mutex> lock(g_gateMutex);
        m_gateId = g_nextGateId++;
        g_gates.emplace(m_gateId, this);
    }
    BindAdapters();
    if (m_config)
        m_loginUser = m_config->getLoginUserId();
}

CPDIManage::~CPDIManage()
{
    // A disconnect or close the plug-in asked for may be running on the
    // deferred-work thread: it ends before anything here is taken apart.
    StopDeferredWork();
    // The reconnect list holds the session itself: a recording session or a
    // renumbered one shares the index of another device's session.
    m_autoReconnect = false;
    QReconnectManager::Instance()->Remove(this);
    CloseAllStreams();
    ClearStreams();
    m_live.Disconnect();
    m_connected = false;
    for (int kind : {PDI_HANDLER_NOTIFY, PDI_HANDLER_STREAM}) {
        m_live.UnregisterAllHandlers(kind);
        m_search.UnregisterAllHandlers(kind);
        m_setup.UnregisterAllHandlers(kind);
        m_export.UnregisterAllHandlers(kind);
    }
    // The plug-in calls its handlers from a copy of its list, so a call may
    // still be on its way; none may find this session half gone.
    DrainHandlerCalls();
    // A disconnect notice that was on its way may have listed it again.
    QReconnectManager::Instance()->Remove(this);
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
        for (const std::weak_ptr<CLiveStream> &made : m_madeStreams) {
            if (TySpLiveStream stream = made.lock())
                stream->ReleaseOwner();
        }
        m_madeStreams.clear();
    }
    ReleaseRecordedSide();
    m_live.Unload();
    m_search.Unload();
    m_setup.Unload();
    m_export.Unload();
    qCDebug(lcSession, "~CPDIManage()");
}

bool CPDIManage::GetModelProtocol(qint64 *protocolId, QString *fileName, QString *extension,
                                  bool *useSearch)
{
    if (!m_config)
        return false;
    CEntityDeviceModel model(m_config);
    if (!m_config->GetEntity(IDataStore::KindDeviceModels, qint64(m_pdiModelId), &model))
        return false;
    const CEntityProtocol protocol = model.GetProtocol();
    if (protocolId)
        *protocolId = model.GetProtocolID();
    if (fileName)
        *fileName = protocol.GetFileName();
    if (extension)
        *extension = protocol.GetFileExtName();
    if (useSearch)
        *useSearch = model.GetUseSearch();
    return true;
}

void CPDIManage::BindAdapters()
{
    QString fileName, extension;
    bool useSearch = false;
    GetModelProtocol(nullptr, &fileName, &extension, &useSearch);
    const QString folder = m_config ? m_config->GetFolder(1) : QString();
    void *gate = reinterpret_cast<void *>(m_gateId);

    m_live.Load(folder, fileName, extension);
    m_live.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(&CPDIManage::LiveNotifyHandler), gate);
    m_live.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(&CPDIManage::LiveStreamHandler), gate);

    m_search.Load(folder, fileName, extension);
    m_search.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(&CPDIManage::SearchNotifyHandler), gate);
    m_search.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(&CPDIManage::SearchStreamHandler), gate);

    if (useSearch)
        m_export.Load(folder, fileName, extension);

    const QString setupFile =
        m_pdiModelId == kSetupFromDevport3Model ? QStringLiteral("Devport3") : fileName;
    m_setup.Load(folder, setupFile, extension);
    m_setupSendsSuccessFlag = setupFile == QLatin1String("Devport1");
    m_setup.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(&CPDIManage::SetupNotifyHandler), gate);
}

void CPDIManage::DrainHandlerCalls()
{
    {
        std::lock_guard<std::mutex> lock(g_gateMutex);
        g_gates.erase(m_gateId);
    }
    // A teardown from inside one of this session's own handlers cannot wait
    // for that call; it waits for the others only.
    const int own = t_handlerSession == this ? t_handlerDepth : 0;
    if (own > 0)
        qCWarning(lcSession, "session %d torn down on its plug-in's thread", GetIndex());
    std::unique_lock<std::mutex> lock(m_callsMutex);
    while (m_callsInFlight > own) {
        if (!m_callsDone.wait_for(lock, std::chrono::seconds(5), [&] { return m_callsInFlight <= own; }))
            qCWarning(lcSession, "session %d still waiting for %d handler calls", GetIndex(),
                      m_callsInFlight - own);
    }
}

TySpDeviceInfo CPDIManage::GetDeviceInfo() const
{
    if (!m_config || m_deviceKey.isEmpty())
        return TySpDeviceInfo();
    return m_config->getDeviceInfo(m_deviceKey);
}

void CPDIManage::GetChannelVA(int channel, std::shared_mutex **lock, CVAState **state)
{
    std::lock_guard<std::mutex> guard(m_vaMutex);
    std::unique_ptr<std::shared_mutex> &l = m_vaLocks[channel];
    if (!l)
        l = std::make_unique<std::shared_mutex>();
    std::unique_ptr<CVAState> &s = m_vaStates[channel];
    if (!s)
        s = std::make_unique<CVAState>();
    *lock = l.get();
    *state = s.get();
}

// ------------------------------------------------------------------ handlers

void CPDIManage::LiveNotifyHandler(PDIHANDLE handle, _PDINOTIFYMSG *msg, void *user)
{
    CSessionHandlerCall call(user);
    if (CPDIManage *session = call.Session())
        session->OnLiveNotify(handle, msg);
}

void CPDIManage::LiveStreamHandler(PDIHANDLE handle, _PDISTREAMDATA *record, void *user)
{
    CSessionHandlerCall call(user);
    if (CPDIManage *session = call.Session())
        session->OnLiveStreamData(handle, record);
}

void CPDIManage::SearchNotifyHandler(PDIHANDLE handle, _PDINOTIFYMSG *msg, void *user)
{
    CSessionHandlerCall call(user);
    if (CPDIManage *session = call.Session())
        session->OnSearchNotify(handle, msg);
}

void CPDIManage::SearchStreamHandler(PDIHANDLE handle, _PDISTREAMDATA *record, void *user)
{
    CSessionHandlerCall call(user);
    if (CPDIManage *session = call.Session())
        session->OnSearchStreamData(handle, record);
}

void CPDIManage::ExportNotifyHandler(PDIHANDLE handle, _PDINOTIFYMSG *msg, void *user)
{
    CSessionHandlerCall call(user);
    if (CPDIManage *session = call.Session())
        session->OnExportNotify(handle, msg);
}

void CPDIManage::ExportStreamHandler(PDIHANDLE handle, _PDISTREAMDATA *record, void *user)
{
    CSessionHandlerCall call(user);
    if (CPDIManage *session = call.Session())
        session->OnExportStreamData(handle, record);
}

void CPDIManage::SetupNotifyHandler(PDIHANDLE handle, _PDINOTIFYMSG *msg, void *user)
{
    CSessionHandlerCall call(user);
    if (CPDIManage *session = call.Session())
        session->OnSetupNotify(handle, msg);
}
