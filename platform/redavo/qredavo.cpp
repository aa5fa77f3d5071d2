/*
 * Turns pan, tilt, zoom, preset and tour actions into blocking ONVIF requests to one camera.
 * InitializePtz must have run before DoPtzControl accepts anything; Connect changes the device but
 * does not set that mark. The first action, or Connect when told to ask at once, runs Resolve,
 * which learns the clock offset, the PTZ path and the profile that Perform then uses. Each request
 * goes through Call, which folds transport, HTTP and SOAP outcomes into one result code. A failed
 * action normally discards what was learned, so the next one resolves again.
 */
#include "qredavo.h"

#include "onvifsoap.h"
#include "soaphttp.h"
#include "redavolog.h"

using namespace redavo;

namespace {

// Device requests always use this path. The media and PTZ paths below serve only when the device's
// own address for the service gives no usable path.
const char kDevicePath[] = "/onvif/device_service";
const char kMediaPath[] = "/onvif/media_service";
const char kPtzPath[] = "/onvif/ptz_service";

constexpr int kDefaultTimeoutMs = 5000;
constexpr int kMaxTimeoutMs = 60000;
constexpr int kMaxSpeed = 8;

// Brings a speed into 1 to 8: 0 becomes 1 and 20 becomes 8.
int ClampSpeed(int speed)
{
    return qBound(1, speed, kMaxSpeed);
}

bool Failed(int result)
{
    return result != REDAVO_OK;
}

} // namespace

// Used from one thread at a time (the caller of the blocking calls); only
// the two speeds are also written from other threads.
class QREDAvoPrivate
{
public:
    _PTZ_CONNECT_PARAM conn;
    // While this is false, ptzPath and profile may be empty or belong to an earlier device and
    // must not be used.
    bool resolved = false;
    QString ptzPath;
    QString profile;
    // Device clock minus local clock, set by Resolve and added to the current time for each login.
    qint64 clockOffsetMs = 0;
    // 0 means that no speed was set yet, and the record's default applies.
    std::atomic<int> panSpeed{0};
    std::atomic<int> tiltSpeed{0};

    QString Host() const
    {
        // An IPv6 address may come in brackets; "[::1]" becomes "::1".
        QString h = conn.address.trimmed();
        if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
            h = h.mid(1, h.size() - 2);
        return h;
    }
    // Returns 0 for a port outside 1 to 65535, which the callers treat as no usable address.
    quint16 Port() const
    {
        const int p = conn.values[_PTZ_CONNECT_PARAM::kPort];
        return p > 0 && p <= 65535 ? quint16(p) : 0;
    }
    int TimeoutMs() const
    {
        const int t = conn.values[_PTZ_CONNECT_PARAM::kTimeoutMs];
        // Zero or less selects the default; other values are kept between 100 ms and a minute, so
        // 50 gives 100 and 90000 gives 60000.
        return t <= 0 ? kDefaultTimeoutMs : qBound(100, t, kMaxTimeoutMs);
    }
    // Magnitude of a move from 0.125 to 1; Perform adds the sign. The explicit speed wins, then
    // the record's, then the middle value 4: 6 gives 0.75, and nothing set gives 0.5.
    double Velocity(int explicitSpeed, int recordIndex) const
    {
        int s = explicitSpeed > 0 ? explicitSpeed : conn.values[recordIndex];
        return (s > 0 ? ClampSpeed(s) : 4) / double(kMaxSpeed);
    }

    int Call(const QString &path, const char *service, const char *op, const QByteArray &body, bool login,
             QByteArray *replyBody);
    int Resolve();
    int Perform(_EnumPtzAction action, int parameter);
};

// Sends one operation and waits for its answer. The name op serves twice: in the SOAP action and,
// with "Response" appended, as the element the reply must hold. replyBody may be null and is
// written only on success.
int QREDAvoPrivate::Call(const QString &path, const char *service, const char *op, const QByteArray &body,
                         bool login, QByteArray *replyBody)
{
    const QString host = Host();
    const quint16 port = Port();
    if (host.isEmpty() || !port)
        return REDAVO_ERR_NOT_READY;
    // Without login the user stays empty, and so the envelope carries no security header.
    SoapLogin who;
    if (login) {
        who.user = conn.user;
        who.password = conn.password;
        // The digest carries a time that the device compares with its own clock.
        who.created = QDateTime::currentDateTimeUtc().addMSecs(clockOffsetMs);
    }
    HttpReply reply;
    const int sent = PostSoap(host, port, path, SoapAction(service, op), BuildEnvelope(body, who), TimeoutMs(), &reply);
    // The transport's code is passed on unchanged; Resolve relies on it to tell a silent device
    // from one that answered with an error.
    if (Failed(sent)) {
        qCDebug(lcRedavo) << "REDAvo:" << op << "to" << host << port << "failed:" << sent;
        return sent;
    }
    const QByteArray responseName = QByteArray(op) + "Response";
    const SoapReply r = ReadReply(reply.body, responseName.constData());
    // Must come before the general check below, since a refused login also fails that one and
    // would be reported as a device error.
    if (reply.status == 401 || r.kind == SoapReply::NotAuthorized) {
        qCWarning(lcRedavo) << "REDAvo:" << op << "refused for user" << conn.user << "at" << host << port;
        return REDAVO_ERR_AUTH;
    }
    if (r.kind != SoapReply::Ok || reply.status < 200 || reply.status > 299) {
        qCDebug(lcRedavo) << "REDAvo:" << op << "answered" << reply.status << r.faultText;
        return REDAVO_ERR_DEVICE;
    }
    if (replyBody)
        *replyBody = reply.body;
    return REDAVO_OK;
}

int QREDAvoPrivate::Resolve()
{
    // Cleared first, so that each early return leaves the device unresolved.
    resolved = false;
    QByteArray body;
    // The clock question needs no login; a device that cannot answer it
    // keeps the offset at 0, one that does not answer at all is given up.
    int r = Call(QString::fromLatin1(kDevicePath), "device", "GetSystemDateAndTime", BodyGetSystemDateAndTime(), false,
                 &body);
    // These codes mean that no answer was had at all. A refusal or a device error falls through,
    // as the later requests may still work.
    if (r == REDAVO_ERR_TIMEOUT || r == REDAVO_ERR_NETWORK || r == REDAVO_ERR_ABORTED || r == REDAVO_ERR_NOT_READY
        || r == REDAVO_ERR_ARGUMENT)
        return r;
    QDateTime deviceUtc;
    // A device 90 seconds behind gives -90000, and later logins are then dated 90 seconds back to
    // match its clock. This has to precede the first request with a login.
    clockOffsetMs = (!Failed(r) && ReadSystemDateTime(body, &deviceUtc))
                  ? QDateTime::currentDateTimeUtc().msecsTo(deviceUtc) : 0;

    r = Call(QString::fromLatin1(kDevicePath), "device", "GetCapabilities", BodyGetCapabilities(), true, &body);
    if (Failed(r))
        return r;
    QString mediaXAddr, ptzXAddr;
    if (!ReadCapabilities(body, &mediaXAddr, &ptzXAddr)) {
        qCDebug(lcRedavo) << "REDAvo: the device names no media and PTZ service";
        return REDAVO_ERR_UNSUPPORTED;
    }
    const QString mediaPath = XAddrPath(mediaXAddr, QString::fromLatin1(kMediaPath));
    r = Call(mediaPath, "media", "GetProfiles", BodyGetProfiles(), true, &body);
    if (Failed(r))
        return r;
    QString token;
    if (!ReadProfileToken(body, &token)) {
        qCDebug(lcRedavo) << "REDAvo: the device has no media profile";
        return REDAVO_ERR_DEVICE;
    }
    // Stored only now that all three questions are answered, so path and profile always come from
    // the same pass.
    ptzPath = XAddrPath(ptzXAddr, QString::fromLatin1(kPtzPath));
    profile = token;
    resolved = true;
    return REDAVO_OK;
}

// Maps the action to an operation and its body, then sends it to the PTZ path. Resolve must have
// succeeded before, as the profile goes into every body.
int QREDAvoPrivate::Perform(_EnumPtzAction action, int parameter)
{
    const double p = Velocity(panSpeed.load(), _PTZ_CONNECT_PARAM::kPanSpeed);
    const double t = Velocity(tiltSpeed.load(), _PTZ_CONNECT_PARAM::kTiltSpeed);
    // Zoom has no setter, so the 0 sends Velocity straight to the record's value.
    const double z = Velocity(0, _PTZ_CONNECT_PARAM::kZoomSpeed);
    const char *op = nullptr;
    QByteArray body;
    // Moves pan and tilt only. Up and right are positive: with pan 4 and tilt 8, up-left gives x
    // -0.5 and y 1.
    auto move = [&](double x, double y) {
        op = "ContinuousMove";
        body = BodyContinuousMove(profile, true, x, y, false, 0);
    };
    // Presets and tours are addressed by their number written as the token, so preset 3 is asked
    // for as "3".
    auto numbered = [&]() { return QString::number(parameter); };
    switch (action) {
    case PTZ_ACTION_UP: move(0, t); break;
    case PTZ_ACTION_DOWN: move(0, -t); break;
    case PTZ_ACTION_LEFT: move(-p, 0); break;
    case PTZ_ACTION_RIGHT: move(p, 0); break;
    case PTZ_ACTION_UP_LEFT: move(-p, t); break;
    case PTZ_ACTION_DOWN_LEFT: move(-p, -t); break;
    case PTZ_ACTION_UP_RIGHT: move(p, t); break;
    case PTZ_ACTION_DOWN_RIGHT: move(p, -t); break;
    case PTZ_ACTION_STOP:
        op = "Stop";
        // Halts pan and tilt but leaves a running zoom alone; the zoom stop below does the
        // reverse.
        body = BodyStop(profile, true, false);
        break;
    case PTZ_ACTION_ZOOM_IN:
    case PTZ_ACTION_ZOOM_OUT:
        op = "ContinuousMove";
        body = BodyContinuousMove(profile, false, 0, 0, true, action == PTZ_ACTION_ZOOM_IN ? z : -z);
        break;
    case PTZ_ACTION_ZOOM_STOP:
        op = "Stop";
        body = BodyStop(profile, false, true);
        break;
    case PTZ_ACTION_GOTO_PRESET:
        op = "GotoPreset";
        body = BodyGotoPreset(profile, numbered());
        break;
    case PTZ_ACTION_SET_PRESET:
        op = "SetPreset";
        body = BodySetPreset(profile, numbered());
        break;
    case PTZ_ACTION_TOUR_START:
    case PTZ_ACTION_TOUR_STOP:
    case PTZ_ACTION_TOUR_PAUSE:
        op = "OperatePresetTour";
        body = BodyOperatePresetTour(profile, numbered(),
                                     QString::fromLatin1(action == PTZ_ACTION_TOUR_START  ? "Start"
                                                         : action == PTZ_ACTION_TOUR_STOP ? "Stop"
                                                                                          : "Pause"));
        break;
    default:
        return REDAVO_ERR_UNSUPPORTED;
    }
    return Call(ptzPath, "ptz", op, body, true, nullptr);
}

// Gives null for any version but 2. With a parent, the parent deletes the object; without one, the
// caller must.
QREDAvo *QREDAvo::createNew(QObject *parent, int version)
{
    if (version != 2)
        return nullptr;
    return new QREDAvo(parent);
}

QREDAvo::QREDAvo(QObject *parent) : QObject(parent), d(new QREDAvoPrivate) {}

// Defined here because the unique_ptr needs the complete QREDAvoPrivate type to delete it.
QREDAvo::~QREDAvo() = default;

bool QREDAvo::InitializePtz(const _PTZ_CONNECT_PARAM &connection)
{
    d->conn = connection;
    d->resolved = false;
    // Set even when the address is unusable and the result is false; a later action then fails
    // with REDAVO_ERR_NOT_READY from Call. Speeds set earlier stay in force with the new record.
    m_initialized = true;
    return !d->Host().isEmpty() && d->Port() != 0;
}

// The new record replaces the old one even if the result is false, so there is no way back to the
// former device except by connecting again.
bool QREDAvo::Connect(const _PTZ_CONNECT_PARAM &connection, bool connectNow)
{
    d->conn = connection;
    d->resolved = false;
    if (d->Host().isEmpty() || !d->Port())
        return false;
    return connectNow ? !Failed(d->Resolve()) : true;
}

int QREDAvo::DoPtzControl(_EnumPtzAction &action, int parameter)
{
    if (!m_initialized)
        return REDAVO_ERR_NOT_READY;
    // Sorts out unsupported actions and bad numbers before anything is sent, so they cost no
    // network wait and keep the resolved state.
    switch (action) {
    case PTZ_ACTION_STOP:
    case PTZ_ACTION_UP:
    case PTZ_ACTION_DOWN:
    case PTZ_ACTION_LEFT:
    case PTZ_ACTION_RIGHT:
    case PTZ_ACTION_UP_LEFT:
    case PTZ_ACTION_DOWN_LEFT:
    case PTZ_ACTION_UP_RIGHT:
    case PTZ_ACTION_DOWN_RIGHT:
    case PTZ_ACTION_ZOOM_IN:
    case PTZ_ACTION_ZOOM_OUT:
    case PTZ_ACTION_ZOOM_STOP:
        break;
    case PTZ_ACTION_GOTO_PRESET:
    case PTZ_ACTION_SET_PRESET:
    case PTZ_ACTION_TOUR_START:
    case PTZ_ACTION_TOUR_STOP:
    case PTZ_ACTION_TOUR_PAUSE:
        if (parameter < 1)
            return REDAVO_ERR_ARGUMENT;
        break;
    default:
        // Focus and iris belong to the imaging service, not to PTZ.
        return REDAVO_ERR_UNSUPPORTED;
    }
    if (!d->resolved) {
        const int r = d->Resolve();
        if (Failed(r))
            return r;
    }
    const int r = d->Perform(action, parameter);
    // A device that failed may have restarted with other profiles: ask again next time.
    if (Failed(r) && r != REDAVO_ERR_UNSUPPORTED)
        d->resolved = false;
    return r;
}

// Takes effect at the next move; one already running keeps its speed. As the stored value is at
// least 1, the record's default is no longer used after the first call.
void QREDAvo::SetPanSpeed(int speed)
{
    d->panSpeed = ClampSpeed(speed);
}

void QREDAvo::SetTiltSpeed(int speed)
{
    d->tiltSpeed = ClampSpeed(speed);
}
