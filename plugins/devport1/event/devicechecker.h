// The configuration service of live sessions: asks each connected device for
// its "/config.txt" at once and then every poll period on a thread of its
// own, hands the parsed record to the device's live manager, and sends the
// device's manual triggers.
#pragma once

#include "devicecheckinfo.h"
#include "deviceregistry.h"
#include "httpclientslot.h"
#include "livemanagersink.h"
#include "sinkgate.h"

#include <devport1/http/asynchttpclient.h>

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

struct DeviceCheckerTimings {
    int pollMs = 15000;           // between two configuration requests
    int triggerRetries = 5;       // further attempts while the connection is busy
    int triggerRetryWaitUs = 200; // between two attempts
    HttpClientTimings http;
};

// One registered live manager and its device's configuration.
class CCheckItem {
public:
    CCheckItem(const QString &key, ILiveManagerSink *manager);

    void OnStatus(const std::string &key, int32_t state, int32_t error);
    void OnData(const std::string &key, const char *data, int32_t length, const std::string &marker);
    // Reads one reply body into info and hands info to the manager.
    int ParseConfig(const char *data, int32_t length);
    void Reset();

    const QString key;
    CSinkGate manager;

    std::mutex mutex;  // the fields below
    QString url, host, user, password, path;
    quint16 port = 0;
    bool enabled = false;
    bool connecting = false;
    bool connected = false;
    bool manualTrigger = false;
    DeviceCheckInfo info;
};

class CDeviceChecker : public QObject {
    Q_OBJECT
public:
    explicit CDeviceChecker(DeviceCheckerTimings timings = DeviceCheckerTimings(), QObject *parent = nullptr);
    ~CDeviceChecker() override;

    // Starts the poll thread.
    void Start();
    bool IsRunning() const { return m_running; }
    void SetDevice(const QString &key, ILiveManagerSink *manager);
    // Stores the device's address ("http://host:port/config.txt") and login
    // and asks for the configuration at once.
    void Connect(const QString &key, const QString &url, const QString &user, const QString &password);
    // Ends the key's exchange and its polling.
    void Disconnect(const QString &key);
    // True when the trigger request went out; false when the service does not
    // run, the device is unknown, has not announced manual triggers, or its
    // connection stayed busy through every attempt.
    bool SendManualTrigger(const QString &key, int triggerNumber, int unused = 0);
    void Stop();

    QSharedPointer<CCheckItem> FindItem(const QString &key);

private:
    void CheckLoop();
    bool sendConfigRequest(CCheckItem &item);

    const DeviceCheckerTimings m_timings;
    std::atomic<bool> m_running{false};
    CDeviceRegistry<CCheckItem> m_items;
    CHttpClientSlot m_client;
    std::thread m_thread;
    std::condition_variable m_wake;
    std::mutex m_waitMutex;
    bool m_stopRequested = false;  // under m_waitMutex
};
