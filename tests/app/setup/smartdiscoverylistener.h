// Listens to a Smart Discovery engine as the device tree does: the found,
// checked, failed and finish signals queued, start and stop directly.
#pragma once

#include <setup/discovery/easyinstall.h>

#include <QMap>
#include <QObject>
#include <QStringList>

// Records what an engine emits so a test can compare it later. The device, failure and finish
// signals are queued, so their records fill when the listener's thread runs its event loop, while
// starts and stops are counted inside the emit. clear() resets the records between runs and leaves
// the connections in place.
class SmartDiscoveryListener : public QObject
{
public:
    void listen(QEasyInstall *engine)
    {
        connect(engine, &QEasyInstall::signalDiscoveryDevice, this,
                [this](TySpDeviceInfo d) {
                    found << d->GetMacAddress();
                    provisional << d;
                },
                Qt::QueuedConnection);
        connect(engine, &QEasyInstall::signalGetDeviceInfo, this, [this](TySpDeviceInfo d) { records << d; },
                Qt::QueuedConnection);
        connect(engine, &QEasyInstall::signalFinishDiscovery, this, [this] { ++finishes; }, Qt::QueuedConnection);
        connect(engine, &QEasyInstall::signalDiscoveryDeviceFailedReason, this,
                [this](QString mac, QString ip, int code) {
                    // Both maps are keyed by MAC, so a second failure for the same MAC replaces
                    // the earlier code and address.
                    failures.insert(mac, code);
                    failureAddresses.insert(mac, ip);
                },
                Qt::QueuedConnection);
        connect(engine, &QEasyInstall::signalEasyInstallStart, this, [this] { ++starts; }, Qt::DirectConnection);
        connect(engine, &QEasyInstall::signalEasyInstallStop, this, [this] { ++stops; }, Qt::DirectConnection);
    }
    // Signals still queued at this point arrive afterwards and land in the emptied records.
    void clear()
    {
        found.clear();
        provisional.clear();
        records.clear();
        failures.clear();
        failureAddresses.clear();
        finishes = starts = stops = 0;
    }

    QStringList found;
    QList<TySpDeviceInfo> provisional;
    QList<TySpDeviceInfo> records;
    QMap<QString, int> failures;
    QMap<QString, QString> failureAddresses;
    int finishes = 0;
    int starts = 0;
    int stops = 0;
};
