/*
 * Runs the frame loop on its own thread: step() hands out one frame, then run() waits out the
 * interval or until stop() wakes it. Once the thread runs, the frame list, index and interval are
 * shared with callers and touched under m_mutex. setFrames() stores bare pointers, so those
 * pictures must live as long as they are in the list.
 */
#include "animateimage.h"

#include <chrono>

namespace UI {

QAnimateImage::QAnimateImage(QObject *parent) : QObject(parent) {}

QAnimateImage::QAnimateImage(const QStringList &files, QObject *parent) : QObject(parent)
{
    for (const QString &file : files) {
        m_loaded.push_back(std::make_unique<QPixmap>(file));
        m_frames.append(m_loaded.back().get());
    }
}

QAnimateImage::~QAnimateImage()
{
    stop();
    // The loop may still be emitting: the object must outlive it.
    if (m_thread.joinable())
        m_thread.join();
}

void QAnimateImage::setFrames(const QList<QPixmap *> &frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames = frames;
}

void QAnimateImage::setInterval(double seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_interval = seconds;
}

int QAnimateImage::frameCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames.size();
}

QPixmap QAnimateImage::currentPixmap() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_frames.isEmpty())
        return QPixmap();
    // After the last frame m_index equals the frame count: with 3 frames, index 3 reads as frame
    // 0, which step() plays next.
    const qint64 index = m_index < m_frames.size() ? m_index : 0;
    return *m_frames.at(int(index));
}

void QAnimateImage::start()
{
    if (m_running.load())
        return;
    // A stopped loop must be gone before the flag goes up again, or it
    // would carry on beside the new one.
    if (m_thread.joinable())
        m_thread.join();
    m_running.store(true);
    m_thread = std::thread([this] { run(); });
}

void QAnimateImage::stop()
{
    {
        // Clearing the flag under the mutex keeps the loop from testing it, missing the
        // notification and sleeping a whole interval.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running.store(false);
    }
    m_wake.notify_all();
}

void QAnimateImage::changeImage() { step(); }

void QAnimateImage::step()
{
    QPixmap frame;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Without frames there is nothing to show.
        if (m_frames.isEmpty())
            return;
        if (m_index >= m_frames.size())
            m_index = 0;
        frame = *m_frames.at(int(m_index));
        ++m_index;
    }
    // Emitted after the unlock, so a directly connected slot may call setFrames() without
    // deadlocking.
    emit frameChanged(frame);
}

void QAnimateImage::run()
{
    while (m_running.load()) {
        step();
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto interval = std::chrono::milliseconds(qint64(m_interval * 1000));
        m_wake.wait_for(lock, interval, [this] { return !m_running.load(); });
    }
}

} // namespace UI
