// The recording mode's memory of calls and pictures.
#include "dizezaruda.h"

#include <QHash>

#include <mutex>

// One mutex guards all three containers, so calls can be recorded on one thread and read on
// another.
struct CDizezarUdaRecorder::Data {
    mutable std::mutex mutex;
    QStringList calls;
    QHash<int, QList<QImage>> frames;
    // Totals are kept apart because the picture lists are trimmed.
    QHash<int, int> frameCounts;
};

CDizezarUdaRecorder::CDizezarUdaRecorder() : d(new Data) {}

CDizezarUdaRecorder::~CDizezarUdaRecorder() = default;

QStringList CDizezarUdaRecorder::Calls() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->calls;
}

QStringList CDizezarUdaRecorder::Calls(const QString &name) const
{
    // The bracket ends the name: "Play" finds "Play(1)" but not "PlayAll(1)".
    const QString prefix = name + QLatin1Char('(');
    QStringList out;
    std::lock_guard<std::mutex> lock(d->mutex);
    for (const QString &c : d->calls)
        if (c.startsWith(prefix))
            out.append(c);
    return out;
}

int CDizezarUdaRecorder::Count(const QString &name) const
{
    return Calls(name).size();
}

QList<QImage> CDizezarUdaRecorder::Frames(int view) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // value gives an empty list for an unknown view and, unlike the index operator, adds no entry.
    return d->frames.value(view);
}

int CDizezarUdaRecorder::FrameCount(int view) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->frameCounts.value(view);
}

void CDizezarUdaRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->calls.clear();
    d->frames.clear();
    d->frameCounts.clear();
}

void CDizezarUdaRecorder::Record(const QString &call)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->calls.append(call);
}

void CDizezarUdaRecorder::KeepFrame(int view, const QImage &picture)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    QList<QImage> &kept = d->frames[view];
    kept.append(picture);
    // The oldest pictures go first, so memory stays bounded per view.
    while (kept.size() > kKeptFrames)
        kept.removeFirst();
    // Counts trimmed pictures too, so it can exceed the length of Frames.
    ++d->frameCounts[view];
}
