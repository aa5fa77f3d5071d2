// REDAvo: the PTZ library the plug-ins link. It drives a camera's
// pan, tilt, zoom, presets and preset tours through the ONVIF PTZ service
// (SOAP 1.2 over HTTP, WS-Security UsernameToken with password digest).
// Every call that talks to the device blocks the calling thread until the
// device answers or the request's time runs out; a thread that asks for
// interruption (QThread::requestInterruption) ends a waiting call early.
// Focus and iris are not PTZ-service operations: their actions are refused.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <memory>

#if defined(REDAVO_BUILD)
#define REDAVO_API Q_DECL_EXPORT
#else
#define REDAVO_API Q_DECL_IMPORT
#endif

// Action codes of DoPtzControl. They equal the host's PTZ command codes.
enum _EnumPtzAction : int {
    PTZ_ACTION_STOP = 0,
    PTZ_ACTION_UP = 1,
    PTZ_ACTION_DOWN = 2,
    PTZ_ACTION_LEFT = 3,
    PTZ_ACTION_RIGHT = 4,
    PTZ_ACTION_FOCUS_NEAR = 5,
    PTZ_ACTION_FOCUS_FAR = 6,
    PTZ_ACTION_ZOOM_IN = 7,
    PTZ_ACTION_ZOOM_OUT = 8,
    PTZ_ACTION_IRIS_OPEN = 9,
    PTZ_ACTION_IRIS_CLOSE = 10,
    PTZ_ACTION_GOTO_PRESET = 11,    // parameter: preset number from 1
    PTZ_ACTION_SET_PRESET = 12,     // parameter: preset number from 1
    PTZ_ACTION_TOUR_PAUSE = 13,     // parameter: tour number from 1
    PTZ_ACTION_TOUR_START = 14,
    PTZ_ACTION_TOUR_STOP = 15,
    PTZ_ACTION_UP_LEFT = 24,
    PTZ_ACTION_DOWN_LEFT = 25,
    PTZ_ACTION_UP_RIGHT = 26,
    PTZ_ACTION_DOWN_RIGHT = 27,
    PTZ_ACTION_FOCUS_STOP = 30,
    PTZ_ACTION_ZOOM_STOP = 31,
    PTZ_ACTION_IRIS_STOP = 32,
    PTZ_ACTION_FOCUS_MODE_4 = 42,
    PTZ_ACTION_FOCUS_MODE_5 = 43,
    PTZ_ACTION_FOCUS_MODE_6 = 44,
};

// Results of DoPtzControl (and the reason a bool call returned false).
enum REDAVO_RESULT : int {
    REDAVO_OK = 0,
    REDAVO_ERR_NOT_READY = -1,      // not initialised, or no usable device address
    REDAVO_ERR_UNSUPPORTED = -2,    // action this library does not carry out
    REDAVO_ERR_TIMEOUT = -3,        // the device did not answer in time
    REDAVO_ERR_AUTH = -4,           // the device refused the login
    REDAVO_ERR_DEVICE = -5,         // SOAP fault, HTTP error or unreadable reply
    REDAVO_ERR_NETWORK = -6,        // connection refused or lost
    REDAVO_ERR_ABORTED = -7,        // the calling thread asked for interruption
    REDAVO_ERR_ARGUMENT = -8,       // preset or tour number out of range
};

// Connection record, passed by value: 11 texts, three bytes, 15 integers
// and a byte, in that order.
struct _PTZ_CONNECT_PARAM
{
    QString address;                // text 1: host name or IP address
    QString text2, text3, text4;
    QString user;                   // text 5
    QString password;               // text 6
    QString text7, text8, text9, text10;
    QString option;                 // text 11: the device's PTZ option text

    std::uint8_t byte1 = 0;
    std::uint8_t byte2 = 0;
    std::uint8_t ptzCapable = 0;

    // 1 channel, 2 port, 3 second port, 4 request time-out in ms, 5 session
    // time, 6 camera id, 7 protocol number, 8 to 12 serial line settings,
    // 13 to 15 default pan, tilt and zoom speeds (1 to 8; 0: 4).
    std::int32_t values[15] = {0, 80, 80, 7000, 15000, 1, 998, 1, 9600, 8, 0, 1, 0, 0, 0};

    std::uint8_t connectNeeded = 0;

    enum : int { kPort = 1, kTimeoutMs = 3, kProtocol = 6, kPanSpeed = 12, kTiltSpeed = 13, kZoomSpeed = 14 };
};

class QREDAvoPrivate;

class REDAVO_API QREDAvo : public QObject
{
    Q_OBJECT
public:
    // A new library object of the given interface version (2), or null.
    static QREDAvo *createNew(QObject *parent, int version);
    ~QREDAvo() override;

    bool IsInitialized() const { return m_initialized.load(); }

    // Takes the connection record; nothing is sent yet.
    bool InitializePtz(const _PTZ_CONNECT_PARAM &connection);
    // Switches to the record's device. With connectNow false the device is
    // first asked at the next action; with true it is asked at once and the
    // result tells whether it offers a PTZ profile.
    bool Connect(const _PTZ_CONNECT_PARAM &connection, bool connectNow);
    // Carries out one action; REDAVO_OK or a negative REDAVO_RESULT.
    int DoPtzControl(_EnumPtzAction &action, int parameter);
    // Speeds (1 to 8) of the next pan and tilt moves; safe from any thread.
    void SetPanSpeed(int speed);
    void SetTiltSpeed(int speed);

private:
    explicit QREDAvo(QObject *parent);

    std::atomic<bool> m_initialized{false};
    std::unique_ptr<QREDAvoPrivate> d;
};
