/*
 * Carries out the public calls of DevSearch along two separate paths. Searches go to the
 * DevSearchChannel stored under the channel number, whose thread hands its finds back through
 * report(). Device requests run on the caller's thread, touch no member of the object, and split
 * on IsOnvif between SoapCall and CgiGet. A request made of several calls shares one Budget, so
 * its time-out covers the whole and not each call. m_mutex guards the transport and
 * m_callbackMutex the callback, so changing one does not wait for the other.
 */
#include "devsearch.h"

#include "deviceanswers.h"
#include "devicerequest.h"
#include "devsearchchannel.h"
#include "devsearchlog.h"
#include "safexml.h"

#include <redavo/onvifsoap.h>

#include <QElapsedTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

const char kDeviceService[] = "/onvif/device_service";
const char kInfoPage[] = "/cgi-bin/deviceinfo.cgi";

bool IsOnvif(quint16 channel)
{
    return channel == DEVSEARCH_CHANNEL_ONVIF;
}

QByteArray Query(const QList<QPair<QString, QString>> &items)
{
    QByteArray q;
    for (const auto &kv : items) {
        if (!q.isEmpty())
            q += '&';
        q += QUrl::toPercentEncoding(kv.first) + '=' + QUrl::toPercentEncoding(kv.second);
    }
    return q;
}

// Time left of a request's budget.
struct Budget {
    // The clock starts with the object, so create it right before the first call it is meant to
    // cover.
    explicit Budget(int ms) : total(ms) { clock.start(); }
    // Of 5000 ms, 800 are left after 4200; after 5300 the result is 0 and not -300.
    int left() const { return int(qMax<qint64>(0, total - clock.elapsed())); }
    int total;
    QElapsedTimer clock;
};

// The ONVIF answers beyond the identity: MAC, mask, PTZ and streams. A
// later call that fails only leaves its part empty; a refused login ends
// the whole fetch.
_RT_DEVICEINFO FetchOnvifDetails(const _CONNECTION_INFO_T &c, const Budget &budget, QDeviceInfo *info)
{
    QByteArray reply;
    _RT_DEVICEINFO r = devsearch::SoapCall(c, QLatin1String(kDeviceService), "device", "GetNetworkInterfaces",
                                           redavo::BodyGetNetworkInterfaces(), budget.left(), &reply);
    // A refused login would be refused again by the calls that follow, so it is passed up at once;
    // other failures fall through to the next step.
    if (r == RT_DEVICEINFO_LOGIN_REFUSED)
        return r;
    devsearch::OnvifInterface itf;
    // The status is tested first because SoapCall fills reply only on success.
    if (r == RT_DEVICEINFO_OK && devsearch::ReadOnvifInterface(reply, &itf)) {
        info->setMacName(itf.mac);
        info->setSubnetMask(devsearch::MaskOfPrefix(itf.prefixLength));
    }
    r = devsearch::SoapCall(c, QLatin1String(kDeviceService), "device", "GetCapabilities",
                            redavo::BodyGetCapabilities(), budget.left(), &reply);
    if (r == RT_DEVICEINFO_LOGIN_REFUSED)
        return r;
    QString media;
    bool ptz = false;
    // Without a media address there is nothing to ask for profiles, yet the identity read earlier
    // is still good, so the fetch ends with success.
    if (r != RT_DEVICEINFO_OK || !devsearch::ReadOnvifMediaAddress(reply, &media, &ptz))
        return RT_DEVICEINFO_OK;
    info->setSupportPtz(ptz);
    // Only a path goes on from here: SoapCall takes host and port from c, whatever host the device
    // put into its media address.
    const QString mediaPath = redavo::XAddrPath(media, QStringLiteral("/onvif/media_service"));
    r = devsearch::SoapCall(c, mediaPath, "media", "GetProfiles", redavo::BodyGetProfiles(), budget.left(), &reply);
    if (r == RT_DEVICEINFO_LOGIN_REFUSED)
        return r;
    if (r != RT_DEVICEINFO_OK)
        return RT_DEVICEINFO_OK;
    const QList<devsearch::OnvifProfile> profiles = devsearch::ReadOnvifProfiles(reply);
    for (const devsearch::OnvifProfile &p : profiles) {
        // One call per profile, all from the same budget, so a device with many profiles may use
        // it up before the last of them.
        r = devsearch::SoapCall(c, mediaPath, "media", "GetStreamUri", redavo::BodyGetStreamUri(p.token),
                                budget.left(), &reply);
        if (r == RT_DEVICEINFO_LOGIN_REFUSED)
            return r;
        _STREAMINFO s = p.stream;
        // After a failed call reply still holds the body of an earlier answer, hence the test of r
        // before reading it. The profile is then left out, as it is when the answer has no
        // address.
        s.url = r == RT_DEVICEINFO_OK ? devsearch::ReadOnvifStreamUri(reply) : QString();
        if (s.url.isEmpty())
            continue;
        if (info->getRTSPPort() == 0) {
            const QUrl url(s.url);
            if (url.isValid() && url.scheme() == QLatin1String("rtsp"))
                info->setRTSPPort(quint16(url.port(554)));
        }
        info->addStreamInfo(s);
    }
    return RT_DEVICEINFO_OK;
}

} // namespace

DevSearch::DevSearch(QObject *parent) : QObject(parent)
{
    RegisterMetaTypes();
    // The channel number is also the array index, which the other methods rely on after checking
    // it against DEVSEARCH_CHANNEL_COUNT. Each channel keeps a pointer to this object for its
    // reports.
    for (quint16 ch = 0; ch < DEVSEARCH_CHANNEL_COUNT; ++ch)
        m_channels[ch] = std::make_unique<DevSearchChannel>(this, ch);
}

DevSearch::~DevSearch()
{
    // Done in the body, while the callback and its mutex still exist, because a channel thread may
    // be inside report() at this moment.
    StopSearch();
}

void DevSearch::RegisterMetaTypes()
{
    qRegisterMetaType<DEVICE_INFO_T>("DEVICE_INFO_T");
    qRegisterMetaType<QDeviceInfo *>("QDeviceInfo");
}

void DevSearch::SetTransport(const DevSearchTransport &transport)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_transport = transport;
}

DevSearchTransport DevSearch::Transport() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transport;
}

void DevSearch::SetDeviceCallback(IDeviceInfoCallback *callback)
{
    // The mutex is recursive so that a callback may replace or clear itself from within
    // OnDeviceInfo.
    std::lock_guard<std::recursive_mutex> lock(m_callbackMutex);
    m_callback = callback;
}

void DevSearch::report(const DEVICE_INFO_T &info)
{
    // One lock serves all channels, so reports of different channels never overlap, and a slow
    // callback holds up the other searches too.
    std::lock_guard<std::recursive_mutex> lock(m_callbackMutex);
    if (m_callback)
        m_callback->OnDeviceInfo(&info);
}

bool DevSearch::IsStartSearch() const
{
    for (const auto &c : m_channels) {
        if (c->running())
            return true;
    }
    return false;
}

bool DevSearch::StartSearch(quint16 channel, quint64 timeoutMs, int, bool, const QString &, const QString &,
                            quint32 brandCode)
{
    if (channel >= DEVSEARCH_CHANNEL_COUNT)
        return false;
    // Transport() hands over a copy, so a later SetTransport does not reach into a running search.
    return m_channels[channel]->start(Transport(), timeoutMs, brandCode);
}

void DevSearch::StopSearch(quint16 channel)
{
    if (channel < DEVSEARCH_CHANNEL_COUNT)
        m_channels[channel]->stop();
}

void DevSearch::StopSearch()
{
    for (const auto &c : m_channels)
        c->stop();
}

QDeviceInfo *DevSearch::GetDeviceInfo(_CONNECTION_INFO_T *connection, quint16 channel, int timeoutMs,
                                      _RT_DEVICEINFO &status)
{
    // Set before the checks, so that a null connection or an unknown channel also leaves a defined
    // status.
    status = RT_DEVICEINFO_NO_CONNECTION;
    if (!connection || channel >= DEVSEARCH_CHANNEL_COUNT)
        return nullptr;
    const Budget budget(timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs);
    // Owned here until release() at the end; each early return below deletes the half-filled
    // object.
    auto info = std::make_unique<QDeviceInfo>();
    if (IsOnvif(channel)) {
        QByteArray reply;
        // The identity comes first and is required: if this call or its reading fails there is no
        // result at all, while the details after it are mostly optional.
        status = devsearch::SoapCall(*connection, QLatin1String(kDeviceService), "device", "GetDeviceInformation",
                                     redavo::BodyGetDeviceInformation(), budget.left(), &reply);
        if (status == RT_DEVICEINFO_OK)
            status = devsearch::ReadOnvifDeviceInformation(reply, info.get());
        if (status == RT_DEVICEINFO_OK)
            status = FetchOnvifDetails(*connection, budget, info.get());
        if (status != RT_DEVICEINFO_OK)
            return nullptr;
        // Address and port are filled in from the connection that was asked with.
        info->setIpAddress(connection->address);
        info->setZeroConfAddress(connection->zeroConfAddress);
        if (connection->ssl)
            info->setHttpsPort(connection->port);
        else
            info->setHttpPort(connection->port);
        info->setSSL(connection->ssl);
    } else {
        devsearch::DeviceReply reply;
        status = devsearch::CgiGet(*connection, kInfoPage, budget.left(), &reply);
        // CgiGet reports success for any status but 401. A 404 means that the device has no such
        // page and is taken as an unsupported model; the rest become RT_DEVICEINFO_FAILED.
        if (status == RT_DEVICEINFO_OK && reply.httpStatus != 200) {
            qCInfo(lcDevSearch) << "device information answered with HTTP" << reply.httpStatus;
            status = reply.httpStatus == 404 ? RT_DEVICEINFO_MODEL_UNSUPPORTED : RT_DEVICEINFO_FAILED;
        }
        if (status == RT_DEVICEINFO_OK)
            status = devsearch::ReadCgiDeviceInfo(reply.body, channel, info.get());
        if (status != RT_DEVICEINFO_OK)
            return nullptr;
        // An address given by the device itself wins; the one asked with only fills a gap.
        if (info->getIpAddress().isEmpty())
            info->setIpAddress(connection->address);
    }
    info->setUserName(connection->loginId);
    info->setUserPassword(connection->password);
    info->setDeviceStatus(RT_DEVICEINFO_OK);
    return info.release();
}

namespace {

// Which maintenance request.
enum class Maintenance { Reboot, Reset, FactoryDefault };

bool SendMaintenance(const _CONNECTION_INFO_T &c, quint16 channel, Maintenance what)
{
    const int timeoutMs = DevSearch::kDefaultTimeoutMs;
    if (IsOnvif(channel)) {
        QByteArray reply;
        // ONVIF has one operation for both kinds of reset. The flag is true for FactoryDefault and
        // false for Reset.
        const QByteArray body = what == Maintenance::Reboot ? redavo::BodySystemReboot()
                                                            : redavo::BodySetSystemFactoryDefault(what == Maintenance::FactoryDefault);
        const char *op = what == Maintenance::Reboot ? "SystemReboot" : "SetSystemFactoryDefault";
        return devsearch::SoapCall(c, QLatin1String(kDeviceService), "device", op, body, timeoutMs, &reply)
            == RT_DEVICEINFO_OK;
    }
    const char *action = what == Maintenance::Reboot ? "reboot" : what == Maintenance::Reset ? "reset" : "default";
    devsearch::DeviceReply reply;
    // Both tests are needed, since a 404 or 500 also comes back as RT_DEVICEINFO_OK.
    return devsearch::CgiGet(c, "/cgi-bin/system.cgi?action=" + QByteArray(action), timeoutMs, &reply)
               == RT_DEVICEINFO_OK
        && reply.httpStatus == 200;
}

} // namespace

bool DevSearch::RequestReboot(_CONNECTION_INFO_T connection, quint16 channel)
{
    return channel < DEVSEARCH_CHANNEL_COUNT && SendMaintenance(connection, channel, Maintenance::Reboot);
}

bool DevSearch::RequestReset(_CONNECTION_INFO_T connection, quint16 channel)
{
    return channel < DEVSEARCH_CHANNEL_COUNT && SendMaintenance(connection, channel, Maintenance::Reset);
}

bool DevSearch::RequestFactoryDefault(_CONNECTION_INFO_T connection, quint16 channel)
{
    return channel < DEVSEARCH_CHANNEL_COUNT && SendMaintenance(connection, channel, Maintenance::FactoryDefault);
}

bool DevSearch::RequestAssignIp(_CONNECTION_INFO_T connection, const QString &address, const QString &subnetMask,
                                const QString &gateway, quint16 channel)
{
    if (channel >= DEVSEARCH_CHANNEL_COUNT || !devsearch::IsIpv4(address))
        return false;
    const int prefix = devsearch::PrefixOfMask(subnetMask);
    if (prefix < 0 || (!gateway.isEmpty() && !devsearch::IsIpv4(gateway)))
        return false;
    const Budget budget(kDefaultTimeoutMs);
    if (IsOnvif(channel)) {
        QByteArray reply;
        // The change has to name the interface by its token, which only the device can tell.
        if (devsearch::SoapCall(connection, QLatin1String(kDeviceService), "device", "GetNetworkInterfaces",
                                redavo::BodyGetNetworkInterfaces(), budget.left(), &reply)
            != RT_DEVICEINFO_OK)
            return false;
        devsearch::OnvifInterface itf;
        if (!devsearch::ReadOnvifInterface(reply, &itf) || itf.token.isEmpty())
            return false;
        // An empty gateway leaves the device's own setting alone. If the gateway is refused, the
        // address is not touched.
        if (!gateway.isEmpty()
            && devsearch::SoapCall(connection, QLatin1String(kDeviceService), "device", "SetNetworkDefaultGateway",
                                   redavo::BodySetNetworkDefaultGateway(gateway), budget.left(), &reply)
                   != RT_DEVICEINFO_OK)
            return false;
        // The address goes last: the device may be gone from the old one after it.
        return devsearch::SoapCall(connection, QLatin1String(kDeviceService), "device", "SetNetworkInterfaces",
                                   redavo::BodySetNetworkInterfaces(itf.token, address, prefix), budget.left(), &reply)
            == RT_DEVICEINFO_OK;
    }
    devsearch::DeviceReply reply;
    // Here everything goes in a single request, so no order has to be kept.
    const QByteArray path = "/cgi-bin/network.cgi?" + Query({{QStringLiteral("action"), QStringLiteral("set")},
                                                             {QStringLiteral("ip"), address},
                                                             {QStringLiteral("mask"), subnetMask},
                                                             {QStringLiteral("gateway"), gateway}});
    return devsearch::CgiGet(connection, path, budget.left(), &reply) == RT_DEVICEINFO_OK && reply.httpStatus == 200;
}
