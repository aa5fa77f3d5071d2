/*
 * Speaks SOAP over HTTP to a camera, with two users of one request path: a background event thread
 * and a blocking status query on the caller's thread. Both go through Request, which folds
 * transport results and reply kinds into one result code. The event thread repeats Subscription,
 * which looks up the event service, creates a pull point, then pulls, delivers and renews until an
 * error or a stop. StopEvents joins that thread before it cancels the subscription, using the path
 * the thread left behind under the mutex. The status query chains its requests and stops sending
 * at the first failure.
 */
#include "onvif.h"

#include "onvifreplies.h"

#include <onvifsoap.h>
#include <qredavo.h>
#include <soaphttp.h>

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cstring>
#include <mutex>

Q_LOGGING_CATEGORY(lcOnvif, "orv.onvif")

namespace {

constexpr int kTerminationSeconds = 60;
// How long a camera is asked to hold a pull open. Subscription adds it to the request time-out, so
// with the default 3000 ms a pull may take 4000 ms before it counts as unanswered.
constexpr int kPullSeconds = 1;
constexpr int kMessageLimit = 16;
constexpr int kRetryMs = 1000;
constexpr int kUnsubscribeTimeoutMs = 1000;

// Where the device service lives; requests to other services keep this
// host and port and take only the path of the address a camera names.
struct Target
{
    QString host;
    quint16 port = 80;
    QString path;
    bool valid() const { return !host.isEmpty(); }
};

// Anything but a well-formed http address with a host and a port from 1 to 65535 gives a Target
// with an empty host, which callers detect through valid(). Host cam with port 8080 and no path
// gives cam, 8080 and the default device service path.
Target TargetOf(const QString &deviceService)
{
    const QUrl url(deviceService, QUrl::StrictMode);
    Target t;
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty())
        return t;
    const int port = url.port(80);
    if (port <= 0 || port > 65535)
        return t;
    t.host = url.host();
    t.port = quint16(port);
    t.path = url.path().isEmpty() ? QStringLiteral("/onvif/device_service") : url.path();
    return t;
}

// Copies text into a field of size bytes, cut at a character boundary so
// that the field stays valid UTF-8 and NUL-terminated.
void CopyText(char *field, size_t size, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // One byte is kept for the terminator, so size must be at least 1. A 40-byte text in a 32-byte
    // field starts with n at 31; if byte 31 continues a character, n steps back to that
    // character's first byte and the whole character is dropped. A text that fits skips the loop.
    size_t n = std::min(size_t(utf8.size()), size - 1);
    while (n > 0 && n < size_t(utf8.size()) && (uchar(utf8[int(n)]) & 0xC0) == 0x80)
        --n;
    std::memcpy(field, utf8.constData(), n);
    field[n] = '\0';
}

// Compares the three fields that requests are built from. A changed password therefore replaces a
// running stream, while a change in the other fields does not.
bool SameCamera(const _ONVIF_CONNECT_T &a, const _ONVIF_CONNECT_T &b)
{
    return a.deviceService == b.deviceService && a.user == b.user && a.password == b.password;
}

bool Interrupted()
{
    const QThread *t = QThread::currentThread();
    return t && t->isInterruptionRequested();
}

} // namespace

class Onvif::Private {
public:
    OnvifCallback *callback = nullptr;
    // Atomic because it can be changed while the event thread is sending; a request already under
    // way keeps the value it read.
    std::atomic<int> timeoutMs{3000};

    std::mutex mutex;  // the event thread and its camera
    QThread *eventThread = nullptr;
    _ONVIF_CONNECT_T eventCamera;
    std::atomic<bool> stopEvents{false};
    // The subscription's path, for the unsubscribe after the thread ended.
    QString subscriptionPath;

    // A timeout of 0 selects the shared timeoutMs. The reply body is handed out on ONVIF_OK alone,
    // so after an error the caller's buffer still holds what it held before.
    _RT_ONVIFINFO Request(const Target &t, const _ONVIF_CONNECT_T &c, const QString &path, const QByteArray &action,
                          const QByteArray &body, const char *response, QByteArray *replyBody, int timeout = 0)
    {
        redavo::SoapLogin login;
        login.user = c.user;
        login.password = c.password;
        redavo::HttpReply reply;
        const int rc = redavo::PostSoapWithLogin(t.host, t.port, path, action, redavo::BuildEnvelope(body, login),
                                                 timeout > 0 ? timeout : timeoutMs.load(), c.user, c.password, &reply);
        if (rc == REDAVO_ERR_ABORTED)
            return ONVIF_ERR_ABORTED;
        if (rc != REDAVO_OK)
            return ONVIF_ERR_NO_ANSWER;
        const redavo::SoapReply r = redavo::ReadReply(reply.body, response);
        switch (r.kind) {
        case redavo::SoapReply::Ok:
            if (replyBody)
                *replyBody = reply.body;
            return ONVIF_OK;
        case redavo::SoapReply::NotAuthorized:
            qCInfo(lcOnvif, "%s refused the login", qPrintable(t.host));
            return ONVIF_ERR_NOT_AUTHORIZED;
        case redavo::SoapReply::Fault:
            qCInfo(lcOnvif, "%s: %s", response, qPrintable(r.faultText.left(200)));
            return ONVIF_ERR_FAULT;
        case redavo::SoapReply::Unreadable:
            break;
        }
        // The body is judged before the HTTP status, so a SOAP fault is reported as such whatever
        // its status. A body that cannot be read counts as unreadable with status 200, and as a
        // fault with, say, 404.
        return reply.status == 200 ? ONVIF_ERR_UNREADABLE : ONVIF_ERR_FAULT;
    }

    _RT_ONVIFINFO Capabilities(const Target &t, const _ONVIF_CONNECT_T &c, QString *media, QString *events)
    {
        QByteArray xml;
        const _RT_ONVIFINFO r = Request(t, c, t.path, redavo::SoapAction("device", "GetCapabilities"),
                                        redavo::BodyGetCapabilities(), "GetCapabilitiesResponse", &xml);
        if (r != ONVIF_OK)
            return r;
        return onvif::ReadServiceAddresses(xml, media, events) ? ONVIF_OK : ONVIF_ERR_UNREADABLE;
    }

    // Sleeps in 20 ms steps so that a stop is noticed soon, not after the full wait. Returns false
    // when stopped.
    bool Pause(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!stopEvents && timer.elapsed() < ms)
            QThread::msleep(20);
        return !stopEvents;
    }

    // Runs on the event thread. A message that is not active is dropped, and since the topic maps
    // to a single letter, at most one of the three flags is set. Without a valid time in the
    // message, the current UTC time is used.
    void Deliver(const onvif::EventMessage &m)
    {
        if (!m.active || !callback)
            return;
        _ONVIF_EVENT_T e;
        e.time = m.time.isValid() ? m.time : QDateTime::currentDateTimeUtc();
        const char flag = onvif::TopicFlag(m.topic);
        e.flagA = flag == 'A';
        e.flagB = flag == 'B';
        e.flagC = flag == 'C';
        callback->OnOnvifEvent(e);
    }

    // One subscription from its creation to an error or the stop; returns
    // the subscription's path when it is still to be cancelled.
    void Subscription(const Target &t, const _ONVIF_CONNECT_T &c)
    {
        QString media, events;
        if (Capabilities(t, c, &media, &events) != ONVIF_OK || events.isEmpty())
            return;
        const QString eventPath = redavo::XAddrPath(events, QStringLiteral("/onvif/event_service"));
        QByteArray xml;
        if (Request(t, c, eventPath, onvif::EventAction("CreatePullPointSubscription"),
                    onvif::BodyCreatePullPointSubscription(kTerminationSeconds), "CreatePullPointSubscriptionResponse",
                    &xml)
            != ONVIF_OK)
            return;
        QString address;
        QDateTime until;
        if (!onvif::ReadSubscription(xml, &address, &until))
            return;
        const QString path = redavo::XAddrPath(address, eventPath);
        {
            // Stored before the first pull, so that StopEvents finds the path however the loop
            // below ends.
            std::lock_guard<std::mutex> lock(mutex);
            subscriptionPath = path;
        }
        QElapsedTimer sinceRenew;
        sinceRenew.start();
        while (!stopEvents) {
            const _RT_ONVIFINFO r = Request(t, c, path, onvif::EventAction("PullMessages"),
                                            onvif::BodyPullMessages(kPullSeconds, kMessageLimit),
                                            "PullMessagesResponse", &xml, timeoutMs + kPullSeconds * 1000);
            QList<onvif::EventMessage> messages;
            // Any failed pull gives up this subscription; EventLoop creates a fresh one after
            // kRetryMs.
            if (r != ONVIF_OK || !onvif::ReadPullMessages(xml, &messages))
                return;
            for (const onvif::EventMessage &m : messages)
                if (!stopEvents)
                    Deliver(m);
            // Renewed at half its time, so a slow answer cannot let it lapse.
            if (!stopEvents && sinceRenew.elapsed() >= kTerminationSeconds * 500) {
                // The threshold is 60 * 500 = 30000 ms, half of the 60 seconds asked for. A failed
                // renewal also ends the subscription.
                if (Request(t, c, path, onvif::EventAction("Renew"), onvif::BodyRenew(kTerminationSeconds),
                            "RenewResponse", nullptr)
                    != ONVIF_OK)
                    return;
                sinceRenew.restart();
            }
        }
    }

    void EventLoop(Target t, _ONVIF_CONNECT_T c)
    {
        while (!stopEvents) {
            Subscription(t, c);
            if (!stopEvents)
                Pause(kRetryMs);
        }
    }

    void StopEvents()
    {
        QThread *thread = nullptr;
        _ONVIF_CONNECT_T camera;
        QString path;
        {
            // Taking the pointer out under the lock makes a second call find null and return.
            std::lock_guard<std::mutex> lock(mutex);
            thread = eventThread;
            eventThread = nullptr;
            camera = eventCamera;
        }
        if (!thread)
            return;
        // Both signals are needed: the flag ends the loops, and the interruption ends a request
        // that is still waiting.
        stopEvents = true;
        thread->requestInterruption();
        // The mutex must not be held here, because the thread may need it to store its path and
        // the wait would then not end.
        thread->wait();
        delete thread;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Read after the join, when the thread can no longer change it. The swap leaves the
            // member empty, so the same subscription is not cancelled twice.
            path.swap(subscriptionPath);
        }
        const Target t = TargetOf(camera.deviceService);
        // Runs on the calling thread with a short time-out and its result ignored. A caller that
        // has itself been asked to stop skips it, and the subscription is left to run out at the
        // camera.
        if (!path.isEmpty() && t.valid() && !Interrupted())
            Request(t, camera, path, onvif::EventAction("Unsubscribe"), onvif::BodyUnsubscribe(),
                    "UnsubscribeResponse", nullptr, kUnsubscribeTimeoutMs);
    }
};

Onvif *Onvif::createNew(QObject *parent, OnvifCallback *callback, int)
{
    return new Onvif(parent, callback);
}

Onvif::Onvif(QObject *parent, OnvifCallback *callback) : QObject(parent), d(new Private)
{
    d->callback = callback;
}

Onvif::~Onvif()
{
    // The thread works through d, so it must have ended before d is deleted.
    d->StopEvents();
    delete d;
}

void Onvif::setRequestTimeoutMs(int ms)
{
    d->timeoutMs = ms > 0 ? ms : 1;
}

// Success means that the thread was started, not that the camera answered; connection failures are
// retried on the thread and not reported here.
int Onvif::OpenEventStream(_ONVIF_CONNECT_T connect)
{
    const Target t = TargetOf(connect.deviceService);
    if (!t.valid())
        return ONVIF_ERR_ARGUMENT;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (d->eventThread && SameCamera(d->eventCamera, connect))
            return ONVIF_OK;
    }
    // Called without the lock, since StopEvents takes the same non-recursive mutex.
    d->StopEvents();
    std::lock_guard<std::mutex> lock(d->mutex);
    // Cleared after the old thread has been joined; any earlier, that thread would miss the stop
    // and keep looping.
    d->stopEvents = false;
    d->eventCamera = connect;
    d->eventThread = QThread::create([this, t, connect] { d->EventLoop(t, connect); });
    d->eventThread->setObjectName(QStringLiteral("onvif_events"));
    d->eventThread->start();
    return ONVIF_OK;
}

void Onvif::CloseEventStream()
{
    d->StopEvents();
}

_RT_ONVIFINFO Onvif::GetDeviceStatusInfo(_ONVIF_CONNECT_T connect, _ONVIF_DEVICE_STATUS_INFO *info)
{
    if (!info)
        return ONVIF_ERR_ARGUMENT;
    std::memset(info, 0, sizeof(*info));
    const Target t = TargetOf(connect.deviceService);
    if (!t.valid())
        return ONVIF_ERR_ARGUMENT;
    QByteArray xml;
    // From here r carries the first error through the steps below: each runs while r is ONVIF_OK,
    // and on failure info stays zeroed.
    _RT_ONVIFINFO r = d->Request(t, connect, t.path, redavo::SoapAction("device", "GetDeviceInformation"),
                                 redavo::BodyGetDeviceInformation(), "GetDeviceInformationResponse", &xml);
    onvif::DeviceInformation device;
    if (r == ONVIF_OK && !onvif::ReadDeviceInformation(xml, &device))
        r = ONVIF_ERR_UNREADABLE;
    QString media, events;
    if (r == ONVIF_OK)
        r = d->Capabilities(t, connect, &media, &events);
    const QString mediaPath = redavo::XAddrPath(media, QStringLiteral("/onvif/media_service"));
    QString profile, encoder;
    if (r == ONVIF_OK)
        r = d->Request(t, connect, mediaPath, redavo::SoapAction("media", "GetProfiles"), redavo::BodyGetProfiles(),
                       "GetProfilesResponse", &xml);
    if (r == ONVIF_OK && !onvif::ReadFirstProfile(xml, &profile, &encoder))
        r = ONVIF_ERR_UNREADABLE;
    QList<onvif::EncoderConfiguration> configs;
    if (r == ONVIF_OK)
        r = d->Request(t, connect, mediaPath, redavo::SoapAction("media", "GetVideoEncoderConfigurations"),
                       onvif::BodyGetVideoEncoderConfigurations(), "GetVideoEncoderConfigurationsResponse", &xml);
    if (r == ONVIF_OK && !onvif::ReadEncoderConfigurations(xml, &configs))
        r = ONVIF_ERR_UNREADABLE;
    if (r != ONVIF_OK)
        return r;
    // The first configuration stands unless another carries the token named by the first profile.
    // With tokens a and b and a profile naming b, b is reported; with no name or no match, a is.
    onvif::EncoderConfiguration chosen = configs.first();
    for (const onvif::EncoderConfiguration &c : configs)
        if (!encoder.isEmpty() && c.token == encoder) {
            chosen = c;
            break;
        }
    CopyText(info->videoCodec, sizeof(info->videoCodec), chosen.encoding);
    CopyText(info->resolution, sizeof(info->resolution),
             QStringLiteral("%1x%2").arg(chosen.width).arg(chosen.height));
    CopyText(info->firmware, sizeof(info->firmware), device.firmware);
    info->frameRate = chosen.frameRate;
    info->bitRate = chosen.bitRate;
    return ONVIF_OK;
}
