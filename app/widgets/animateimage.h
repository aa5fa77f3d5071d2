// Plays a list of pictures as an endless animation: a thread of its own
// emits frameChanged with the next frame, waits the frame interval and
// repeats. Receivers on the GUI thread get the frames queued.
#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace UI {

class QAnimateImage : public QObject
{
    Q_OBJECT

public:
    explicit QAnimateImage(QObject *parent = nullptr);
    // One frame per file; the animator keeps those pictures.
    explicit QAnimateImage(const QStringList &files, QObject *parent = nullptr);
    // Ends the frame thread before the object goes.
    ~QAnimateImage() override;

    // The frames in playing order; borrowed.
    void setFrames(const QList<QPixmap *> &frames);
    void setInterval(double seconds);
    int frameCount() const;
    // The frame that plays next.
    QPixmap currentPixmap() const;
    // Starts the frame thread; nothing while it runs.
    void start();
    // The frame thread ends at once.
    void stop();

signals:
    // From the frame thread.
    void frameChanged(const QPixmap &pixmap);

private slots:
    // One step on the calling thread.
    void changeImage();

private:
    void run();
    void step();

    // Guards the frames, interval and index, and the frame thread's wait.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    QList<QPixmap *> m_frames;
    std::thread m_thread;
    double m_interval = 0.1;
    qint64 m_index = 0;
    std::atomic<bool> m_running{false};
    std::vector<std::unique_ptr<QPixmap>> m_loaded;
};

} // namespace UI
