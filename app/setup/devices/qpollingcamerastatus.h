// The Devices page's background reader of each device's "/config.txt": it
// keeps the firmware column current while the page exists. The device tree
// and its records belong to the GUI thread, so the thread works on a copy of
// the connection data that the GUI thread hands it after every pass, and its
// results go back queued and land by key only on rows that still exist.
#pragma once

#include <devices/deviceinfo.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QReadWriteLock>
#include <QSet>
#include <QString>
#include <QThread>

#include <atomic>

class QSetupDeviceTreeView;

// Lines of key "=" value; a line with no "=" or with more than one is
// skipped, nothing is trimmed (a "\r" stays on the value), a later key wins.
QMap<QString, QString> parseKeyValueLines(const QByteArray &bytes);

class QPollingCameraStatus : public QThread
{
    Q_OBJECT

public:
    // What the thread needs of one device for one request.
    struct Target {
        QString key;
        int type = 0;
        QString address;
        quint16 port = 0;
        bool ssl = false;
        QString login;
        QString password;
    };

    explicit QPollingCameraStatus(QObject *parent = nullptr);
    // Stops the loop and waits for a request in progress.
    ~QPollingCameraStatus() override;

    // Set before start: the first pass works on the tree as it is now.
    void setTreeView(QSetupDeviceTreeView *tree);
    void setStop(bool stop) { m_stop.store(stop); }
    // The rest between passes (10 s; tests shorten it). Set before start.
    void setPassPauseMs(int ms) { m_passPauseMs = ms; }

signals:
    void signalCheckDevice(TySpDeviceInfo pDevInfo);
    // From the thread; the receivers below run on the GUI thread.
    void passFinished();
    void firmwareRead(const QString &key, const QString &firmware);
    // A device's HTTPS certificate was refused (reason) or is trusted again (empty).
    void certificateChecked(const QString &key, const QString &reason);

protected:
    void run() override;

private slots:
    void takeSnapshot();
    void applyFirmware(const QString &key, const QString &firmware);
    void applyCertificate(const QString &key, const QString &reason);

private:
    // The tree's device of the key; empty when its row has gone.
    TySpDeviceInfo treeDevice(const QString &key) const;
    // The passes, until the stop flag or a tree without a main model.
    void runPasses();
    // Sleeps in steps, false once the stop flag is set.
    bool pause(int steps, int stepMs);

    QReadWriteLock m_lock;
    QPointer<QSetupDeviceTreeView> m_tree;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_hasTree{false};
    int m_passPauseMs = 10000;

    // The poller's own thread only: devices whose certificate it refused.
    QSet<QString> m_refused;

    QMutex m_snapshotLock;
    QList<Target> m_targets;
    bool m_noMainModel = false;
};
