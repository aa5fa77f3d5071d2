// Smart Discovery: the engine that finds devices on the LAN and registers
// them. The main window makes the program's one engine at start-up and stops
// it at shut-down and before it opens a dialog.
#pragma once

#include <QObject>

class QEasyInstall : public QObject
{
    Q_OBJECT

public:
    explicit QEasyInstall(QObject *parent = nullptr) : QObject(parent) {}
    ~QEasyInstall() override = default;

    // How long one run lasts.
    void setSearchTime(quint64 ms) { m_searchTimeMs = ms; }
    quint64 searchTime() const { return m_searchTimeMs; }
    bool isRunning() const { return m_running; }

    // Ends a run; signalEasyInstallStop() follows only when one was running.
    void stopEasyInstall();

signals:
    void signalEasyInstallStart();
    void signalEasyInstallStop();

protected:
    void setRunning(bool running) { m_running = running; }

private:
    quint64 m_searchTimeMs = 0;
    bool m_running = false;
};

// The program's engine, with the brand of the build it belongs to.
class QEasyInstallEx : public QEasyInstall
{
    Q_OBJECT

public:
    explicit QEasyInstallEx(QObject *parent = nullptr) : QEasyInstall(parent) {}

    // Major code in the top byte, the minor code's low byte below it.
    quint32 m_brandCode = 0;
};
