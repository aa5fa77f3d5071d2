// The configuration service of live sessions: asks each connected device for
// its "/config.txt" at once and then every poll period on a thread of its
// own, hands the parsed record to the device's live manager, and sends the
// device's manual triggers.
#pragma once

#include "devicecheckinfo.h"
#include "deviceservice.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace devport1 {

struct DeviceCheckerTimings {
    int pollMs = 15000;           // between two configuration requests
    int triggerRetries = 5;       // further attempts while the connection is busy
    int triggerRetryWaitUs = 200; // between two attempts
    HttpClientTimings http;
};

// One registered live manager and its device's configuration.
class CCheckItem : public CServiceItem {
public:
    using CServiceItem::CServiceItem;

    void OnStatus(const std::string &key, int32_t state, int32_t error);
    void OnData(const std::string &key, const char *data, int32_t length, const std::string &marker);
    // Reads one reply body into info and hands info to the manager.
    int ParseConfig(const char *data, int32_t length);

    // Under mutex.
    QString path;
    bool manualTrigger = false;
    DeviceCheckInfo info;

protected:
    void ResetOwnFields() override;
};

class CDeviceChecker : public QObject, public CDeviceService<CCheckItem> {
    Q_OBJECT
public:
    explicit CDeviceChecker(DeviceCheckerTimings timings = DeviceCheckerTimings(), QObject *parent = nullptr);
    ~CDeviceChecker() override;

    // Starts the poll thread.
    void Start();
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

private:
    void CheckLoop();
    bool sendConfigRequest(CCheckItem &item);

    const DeviceCheckerTimings m_timings;
    std::thread m_thread;
    std::condition_variable m_wake;
    std::mutex m_waitMutex;
    bool m_stopRequested = false;  // under m_waitMutex
};

} // namespace devport1
