// Onvif stand-in: the ONVIF library Devport4 links (libOnvif.so beside the
// program). One object serves one camera: its device status on request and
// its events through a PullPoint subscription on a thread of its own.
// Credentials go only into the WS-Security UsernameToken as a password
// digest; they are never logged.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>

#if defined(ONVIF_BUILD)
#define ONVIF_API Q_DECL_EXPORT
#else
#define ONVIF_API Q_DECL_IMPORT
#endif

// How to reach a camera; handed over by value.
struct _ONVIF_CONNECT_T
{
    QString deviceService;  // "http://host[:port]/onvif/device_service"
    QString user;
    QString password;
    QString host;
    int port = 80;
    int reserved1 = 0;
    QString reserved2;
    int16_t reserved3 = 0;
    QString reserved4;
    QString reserved5;
};

// The device status: NUL-terminated texts, cut to fit.
struct _ONVIF_DEVICE_STATUS_INFO
{
    char videoCodec[32];
    char resolution[32];
    char firmware[64];
    int32_t frameRate;
    int32_t bitRate;
};
static_assert(sizeof(_ONVIF_DEVICE_STATUS_INFO) == 136, "the status record is 136 bytes");

enum _RT_ONVIFINFO : int {
    ONVIF_OK = 0,
    ONVIF_ERR_ARGUMENT = 1,      // no usable device-service address
    ONVIF_ERR_NO_ANSWER = 2,     // refused, lost or timed out
    ONVIF_ERR_NOT_AUTHORIZED = 3,
    ONVIF_ERR_FAULT = 4,         // SOAP fault or HTTP error
    ONVIF_ERR_UNREADABLE = 5,    // a reply without what was asked
    ONVIF_ERR_ABORTED = 6,       // the calling thread asked to stop
};

// Five texts about the device; this library sends none at present.
struct _ONVIF_DEVICE_TEXTS_T
{
    QString texts[5];
};

// One event: its time, then flag A (motion), B (any other topic) and C
// (digital input).
struct _ONVIF_EVENT_T
{
    QDateTime time;
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    uint8_t flagC = 0;
};

class OnvifCallback {
public:
    virtual ~OnvifCallback() = default;
    virtual void OnOnvifDeviceTexts(_ONVIF_DEVICE_TEXTS_T texts) = 0;
    // Called on the library's event thread.
    virtual void OnOnvifEvent(_ONVIF_EVENT_T event) = 0;
};

class ONVIF_API Onvif : public QObject {
public:
    // The third argument is accepted and not used.
    static Onvif *createNew(QObject *parent, OnvifCallback *callback, int options);
    ~Onvif() override;

    // Starts the event stream; a stream already open to the same camera is
    // kept (one subscription), another camera's is replaced. 0 on success.
    virtual int OpenEventStream(_ONVIF_CONNECT_T connect);
    // Ends the event stream and unsubscribes; no event is delivered after.
    virtual void CloseEventStream();
    // Blocks the calling thread; fills *info (zeroed first) and returns
    // ONVIF_OK, or another _RT_ONVIFINFO. A QThread that asks for
    // interruption ends the wait promptly.
    virtual _RT_ONVIFINFO GetDeviceStatusInfo(_ONVIF_CONNECT_T connect, _ONVIF_DEVICE_STATUS_INFO *info);

    // One request's time-out; tests shorten it.
    void setRequestTimeoutMs(int ms);

private:
    Onvif(QObject *parent, OnvifCallback *callback);
    class Private;
    Private *d;
};
