// Keeps a recent still picture of every camera for the device tree's tool
// tips. One per process: the main window makes it at start-up and stops it
// at shut-down, after the managers that feed it have stopped.
#pragma once

#include <QObject>

#include <atomic>

class FileDownloader : public QObject
{
    Q_OBJECT

public:
    explicit FileDownloader(QObject *parent = nullptr) : QObject(parent) {}
    ~FileDownloader() override { stop(); }

    // Ends all fetching for good; a second call does nothing.
    void stop() { m_stop.store(true); }
    bool isStopped() const { return m_stop.load(); }

private:
    std::atomic<bool> m_stop{false};
};
