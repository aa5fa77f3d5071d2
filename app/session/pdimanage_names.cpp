// Channel and device names over the maker's device pages, the setup session
// and firmware upload.
#include "pdimanage.h"

#include <common/httprequest.h>
#include <config/globalconfig.h>

#include <QDebug>
#include <QRegularExpression>
#include <QUrl>

#include <cstring>
#include <memory>
#include <session/sessionlog.h>

namespace {

constexpr int kHttpOptions = 8;
constexpr int kHttpTimeoutMs = 2000;
// A camera-name line longer than this is cut.
constexpr int kMaxNameBytes = 1023;

// The block the decoder family's satellite state fills: 64 entries of 296
// bytes after a 60-byte head, each starting with its channel's name.
constexpr int kSatelliteBlockBytes = 19268;
// Entry i starts at 60 + 296 * i: entry 0 at 60, entry 63 at 18708. The last one ends at 19004,
// inside the 19268-byte block, so these numbers have to change together.
constexpr int kSatelliteHeadBytes = 60;
constexpr int kSatelliteEntryBytes = 296;
constexpr int kSatelliteEntries = 64;

// Device families whose names come from the plug-in instead of a web page.
bool NamesFromPlugin(int type) { return type == 11 || type == 12; }
bool NamesFromSatelliteState(int type) { return type == 22 || type == 23; }

// Which port a page is asked on: HTTPS with SSL, else the web server port
// for reading and the HTTP port for writing.
enum class PagePort { Read, Write };

_CONNECTION_INFO_T ConnectionOf(const TySpDeviceInfo &device, PagePort port)
{
    _CONNECTION_INFO_T c;
    c.address = device->GetAddress();
    c.loginId = device->GetID();
    c.password = device->GetPassword();
    c.ssl = device->IsSslEnable();
    const int p = c.ssl ? device->GetHttpsPort()
                  : port == PagePort::Read ? device->GetWebserverPort()
                                           : device->GetHttpPort();
    c.port = quint16(p);
    return c;
}

// GETs path; false (with the debug line) when no reply came, else the
// status and the body.
bool GetPage(const TySpDeviceInfo &device, PagePort port, const QString &path, int *status,
             QByteArray *body)
{
    // Declared before http and so destroyed after it: http is given the address of this local and
    // may use it until the function ends.
    _CONNECTION_INFO_T connection = ConnectionOf(device, port);
    QHttpRequest http(nullptr, kHttpOptions, nullptr, kHttpTimeoutMs, 0);
    http.SetReplyOptions(&connection);
    if (!http.Get(path)) {
        qCWarning(lcSession, "Connection Fail.");
        return false;
    }
    QString reason;
    // True from here on means only that a reply came. An unreadable status code becomes 0, which
    // fails the callers' test for 200.
    if (!http.GetStatusCode(*status, reason))
        *status = 0;
    if (body)
        *body = http.GetResponseData();
    return true;
}

// The user's text inside a query: every byte but the unreserved ones encoded.
QString Encoded(const QString &text)
{
    // A name such as "A&B" becomes "A%26B", so it cannot start a new query parameter. Letters
    // outside ASCII are encoded as their UTF-8 bytes, which leaves plain ASCII for fromLatin1.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

// Finds the value of device_name in the text of either page: the information page joins its pairs
// with '&', the other puts one on each line. "device_name=Gate&x=1" gives "Gate" on the first. The
// result is null when the key is missing.
QString CPDIManage::ParseDeviceName(const QString &body, bool informationPage)
{
    const QStringList pairs = informationPage
                                  ? body.split(QLatin1Char('&'), Qt::SkipEmptyParts)
                                  : body.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    QString name;
    for (const QString &pair : pairs) {
        // Only the first '=' splits the pair, so "device_name=a=b" gives "a=b". The loop runs on
        // after a match: with the key given twice, the last value wins.
        const int eq = pair.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? pair : pair.left(eq);
        if (key == QLatin1String("device_name"))
            name = eq < 0 ? QString() : pair.mid(eq + 1);
    }
    return name;
}

// An empty line gives an empty name, so the names after it keep their places. "Door\n\nYard\nLo"
// gives "Door", "" and "Yard".
QStringList CPDIManage::ParseCameraNames(const QByteArray &body)
{
    // One name per line; text after the last line feed is no line.
    QStringList names;
    int start = 0;
    for (int lf = body.indexOf('\n'); lf >= 0; lf = body.indexOf('\n', start)) {
        names << QString::fromUtf8(body.constData() + start, qMin(lf - start, kMaxNameBytes));
        start = lf + 1;
    }
    return names;
}

// Picks one of three sources by m_deviceType: the plug-in's stream names, the satellite state, or
// the camera-name page. Names are appended, so whatever the caller's list already holds stays in
// front of them.
bool CPDIManage::ReadCameraNames(const TySpDeviceInfo &device, QStringList &names)
{
    if (!device)
        return false;
    if (NamesFromPlugin(m_deviceType)) {
        for (int i = 0; i < device->GetDeviceMaxChannel(); ++i) {
            // A channel without a name still takes a place in the list, which keeps the later
            // names in step with their channel numbers.
            const char16_t *name = m_live.GetStreamName(i);
            names << (name ? QString::fromUtf16(name) : QString());
        }
        return true;
    }
    if (NamesFromSatelliteState(m_deviceType)) {
        // The trailing () zeroes the block, so an entry the plug-in leaves untouched reads as an
        // empty name.
        std::unique_ptr<char[]> block(new char[kSatelliteBlockBytes]());
        if (m_live.GetSatelliteState(block.get())) {
            const int count = qMin(device->GetDeviceMaxChannel(), kSatelliteEntries);
            for (int i = 0; i < count; ++i) {
                const char *entry = block.get() + kSatelliteHeadBytes + kSatelliteEntryBytes * i;
                // Bounded by the entry: a name without its terminator stops there.
                const std::size_t length = strnlen(entry, kSatelliteEntryBytes);
                names << QString::fromLatin1(entry, int(length));
            }
        }
        return true;
    }
    int status = 0;
    QByteArray body;
    if (!GetPage(device, PagePort::Read, QStringLiteral("/cgi-bin/av_camera_name.cgi"), &status, &body))
        return false;
    // GetPage is also true for an error page, whose text would otherwise be read as names.
    if (status != 200)
        return false;
    names << ParseCameraNames(body);
    return true;
}

bool CPDIManage::SetCameraName(const TySpDeviceInfo &channel, const QString &name)
{
    if (!channel)
        return false;
    int status = 0;
    // Titles count from 1 while channels count from 0: channel 0 is written as title1. The name
    // goes in last, so that no later arg() can take a "%26" in the encoded text for a place
    // marker.
    const QString path = QStringLiteral("/cgi-bin/av_camera_api.cgi?title%1=%2")
                             .arg(channel->GetDeviceChannel() + 1)
                             .arg(Encoded(name));
    return GetPage(channel, PagePort::Write, path, &status, nullptr) && status == 200;
}

QString CPDIManage::ReadDeviceName(const TySpDeviceInfo &device)
{
    if (!device)
        return QString();
    const int type = device->GetDeviceType();
    QString path;
    // Has to match the path chosen below, since ParseDeviceName splits the two pages on different
    // characters. A type in none of the groups gives an empty name without a request.
    bool informationPage = false;
    if (DEVICE_INFO::IsRecorderType(type) || DEVICE_INFO::IsChildType(type)) {
        path = QStringLiteral("/config.txt");
    } else if (DEVICE_INFO::IsCameraType(type)) {
        path = QStringLiteral("/system/information.php?app=get");
        informationPage = true;
    } else {
        return QString();
    }
    int status = 0;
    QByteArray body;
    if (!GetPage(device, PagePort::Read, path, &status, &body) || status != 200)
        return QString();
    return ParseDeviceName(QString::fromUtf8(body), informationPage);
}

bool CPDIManage::WriteDeviceName(const TySpDeviceInfo &device, const QString &name)
{
    if (!device)
        return false;
    const QString page = DEVICE_INFO::IsRecorderType(device->GetDeviceType())
                             ? QStringLiteral("/cgi-bin/system_system_api.cgi?deviceName=%1")
                             : QStringLiteral("/system/information.php?app=set&device_name=%1");
    int status = 0;
    return GetPage(device, PagePort::Write, page.arg(Encoded(name)), &status, nullptr) && status == 200;
}

// ------------------------------------------------------------------ setup

bool CPDIManage::ConnectSetup(const QString &address, int port, const QString &user,
                              const QString &password, bool async, int asyncWaitTime)
{
    const TySpDeviceInfo device = GetDeviceInfo();
    // Held until Connect returns, so the other setup calls below wait for it, IsSetupConnected
    // included.
    std::lock_guard<std::mutex> lock(m_setupMutex);
    const int oemCode = m_config && m_config->getClientInfo() ? int(m_config->getClientInfo()->brand_code) : 0;
    QString target = address;
    // With DVRNS enabled the address argument is ignored and the resolved one is used; port, user
    // and password stay as given. An empty result gives up before Connect is called.
    if (device && device->IsEnableDvrns()) {
        target = ResolveDdnsAddress();
        if (target.isEmpty())
            return false;
    }
    return m_setup.Connect(target, port, user, password, QString(), oemCode, async, asyncWaitTime);
}

void CPDIManage::DisconnectSetup()
{
    std::lock_guard<std::mutex> lock(m_setupMutex);
    m_setup.Disconnect();
}

bool CPDIManage::IsSetupConnected()
{
    std::lock_guard<std::mutex> lock(m_setupMutex);
    return m_setup.IsConnected();
}

bool CPDIManage::UpgradeFirmware(QObject *receiver, int value, const QString &firmwarePath)
{
    std::lock_guard<std::mutex> lock(m_setupMutex);
    QString path = firmwarePath;
    return m_setup.UpgradeFirmware2(receiver, value, &path);
}

bool CPDIManage::UpgradeFirmwareOld()
{
    std::lock_guard<std::mutex> lock(m_setupMutex);
    return m_setup.UpgradeFirmware();
}
