/*
 * Checks whether a device answers and accepts its login, and returns the result as a status
 * number. ONVIF and SDK types are asked through the search object, other types by fetching a web
 * page that depends on the model. Helpers build the connection from a registered device or from a
 * search result. FoundLogin holds two connections for a found device, so that a caller can start
 * at the zero-configuration address and fall back to the plain one.
 */
#include "deviceprobe.h"

#include "registrationlog.h"

#include <common/httprequest.h>
#include <devsearch/devsearch.h>

#include <QDebug>

namespace deviceprobe {

namespace {

constexpr int kNoAnswer = 102;
constexpr int kLoginRefused = 103;
constexpr int kOtherStatus = 109;

int askSearch(DevSearch *search, _CONNECTION_INFO_T connection, quint16 mode)
{
    if (!search)
        return kNoAnswer;
    // Starts as "no connection", so that is the answer if the search leaves the status untouched.
    _RT_DEVICEINFO status = RT_DEVICEINFO_NO_CONNECTION;
    // Only the status matters here, so the returned object is deleted at once; deleting null does
    // nothing. The search gets a pointer to this function's own copy of the connection, not to the
    // caller's.
    delete search->GetDeviceInfo(&connection, mode, kProbeTimeoutMs, status);
    return int(status);
}

// The request flags of a login check, as given; the connection's SSL flag
// picks the scheme.
constexpr int kWebLoginOptions = 8;

QString modelPath(const DEVICE_INFO &d, const QString &address)
{
    // An unknown model type is logged but does not stop here; the empty path goes back to the
    // caller.
    const QString path = probePath(d.GetModelType());
    if (path.isEmpty())
        qCDebug(lcSetupRegistration) << "invalid model type" << d.GetModelName() << address;
    return path;
}

int probeOptions(const TySpDeviceInfo &device)
{
    return device->IsSslEnable() ? QHttpRequest::OptionHttps : 0;
}

// One GET of the model's network page: 200 gives 0, 401 103, another
// status 109, no answer 102.
int getModelPage(const DEVICE_INFO &d, int options, int timeoutMs)
{
    _CONNECTION_INFO_T c = webConnection(d);
    if (c.address.isEmpty())
        return kNoAnswer;
    const QString path = modelPath(d, c.address);
    QHttpRequest request(nullptr, options, nullptr, timeoutMs, 0);
    // The request gets a pointer to c. As c is declared before the request it is destroyed after
    // it, so keep that order.
    request.SetReplyOptions(&c);
    const bool replied = request.Get(path);
    int status = 0;
    QString reason;
    // A 401 without a body is still an answer.
    if (!request.GetStatusCode(status, reason) && !replied)
        return kNoAnswer;
    if (status == 200)
        return 0;
    if (status == 401)
        return kLoginRefused;
    // A 404, for example, gives 109: the device is there but did not serve the page. A status of
    // zero or less counts as no answer.
    return status > 0 ? kOtherStatus : kNoAnswer;
}

} // namespace

_CONNECTION_INFO_T webConnection(const DEVICE_INFO &d)
{
    _CONNECTION_INFO_T c;
    c.address = d.GetAddress();
    c.ssl = d.IsSslEnable();
    // The port has to follow the SSL flag, as the two schemes use separate ports.
    c.port = quint16(c.ssl ? d.GetHttpsPort() : d.GetHttpPort());
    c.loginId = d.GetID();
    c.password = d.GetPassword();
    return c;
}

_CONNECTION_INFO_T foundConnection(const DEVICE_INFO_T &found, bool rtspPort, const QString &loginId,
                                   const QString &password)
{
    _CONNECTION_INFO_T c;
    c.address = DeviceInfoText(found.ipAddress);
    // Only the exact value 1 turns SSL on; any other value means plain HTTP.
    c.ssl = found.ssl == 1;
    // The RTSP port is taken whatever the SSL flag says; the flag chooses only between the two web
    // ports.
    if (rtspPort)
        c.port = found.rtspPort;
    else
        c.port = c.ssl ? found.httpsPort : found.httpPort;
    c.loginId = loginId;
    c.password = password;
    c.macAddress = DeviceInfoText(found.macAddress);
    return c;
}

// The first attempt goes to the zero-configuration address when the device reported one. Only the
// address differs between used and plain; port, login and SSL flag are the same. Without such an
// address both are equal and atZeroConf is false.
FoundLogin::FoundLogin(const DEVICE_INFO_T &found, const QString &loginId, const QString &password)
    : plain(foundConnection(found, found.channel == DEVSEARCH_CHANNEL_IP_V2, loginId, password))
{
    plain.zeroConfAddress = DeviceInfoText(found.zeroConfAddress);
    used = plain;
    atZeroConf = !plain.zeroConfAddress.isEmpty();
    if (atZeroConf)
        used.address = plain.zeroConfAddress;
}

// Switches to the plain address for good; from then on stamp leaves records alone.
void FoundLogin::fallBack()
{
    used = plain;
    atZeroConf = false;
}

void FoundLogin::stamp(const TySpDeviceInfo &record) const
{
    // Only a login at the zero-configuration address has to be written to the record, where it
    // then replaces the normal address too.
    if (!atZeroConf)
        return;
    record->SetZeroConfAddress(used.address);
    record->SetAddress(used.address);
}

QString probePath(const QString &modelType)
{
    // The names are compared exactly, upper and lower case included; a type matching none of them
    // yields an empty path.
    if (modelType == QLatin1String("HModel") || modelType == QLatin1String("SModel")
        || modelType == QLatin1String("SModel2") || modelType == QLatin1String("SModel3"))
        return QStringLiteral("/system/network.php");
    if (modelType == QLatin1String("EModel"))
        return QStringLiteral("/admin/network.html");
    if (modelType == QLatin1String("SNModel"))
        return QStringLiteral("/setup.php?setup_code=1040100");
    if (modelType == QLatin1String("SNModel2"))
        return QStringLiteral("/setup.cgi?setup_code=1040100");
    return QString();
}

int checkOnvifDevice(const TySpDeviceInfo &device, DevSearch *search)
{
    if (!device || device->GetAddress().isEmpty() || !search)
        return kNoAnswer;
    _CONNECTION_INFO_T c = webConnection(*device);
    // webConnection does not fill in the MAC address, so it is added for the search.
    c.macAddress = device->GetMacAddress();
    return askSearch(search, c, DEVSEARCH_CHANNEL_ONVIF);
}

int checkDeviceConnection(const TySpDeviceInfo &device, DevSearch *search)
{
    if (!device)
        return kNoAnswer;
    const int type = device->GetDeviceType();
    if (DEVICE_INFO::IsOnvifType(type))
        return checkOnvifDevice(device, search);
    if (DEVICE_INFO::IsSdkType(type)) {
        _CONNECTION_INFO_T c = webConnection(*device);
        c.zeroConfAddress = device->GetZeroConfAddress();
        // Replaces the web port set by webConnection: SDK types are asked on their stream port.
        c.port = quint16(device->GetStreamPort());
        c.macAddress = device->GetMacAddress();
        return askSearch(search, c, DEVSEARCH_CHANNEL_IP_V2);
    }
    return getModelPage(*device, probeOptions(device), kProbeTimeoutMs);
}

int checkWebLogin(const TySpDeviceInfo &device, int timeoutMs)
{
    if (!device)
        return kNoAnswer;
    const int type = device->GetDeviceType();
    // These types are not checked over the web, so they pass with 0 and no request is sent;
    // checkDeviceConnection is what really asks them.
    if (DEVICE_INFO::IsOnvifType(type) || DEVICE_INFO::IsSdkType(type))
        return 0;
    return getModelPage(*device, kWebLoginOptions, timeoutMs);
}

} // namespace deviceprobe
