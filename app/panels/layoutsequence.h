// A layout sequence of a display panel: the favourite layouts it steps
// through, each shown for its dwell, and whether it runs or is paused while
// its panel is hidden. The live panel and the decoder tab start one from a
// "Live_Layout_Seq" favourite and ask it once a second for the step due.
// Every user runs on the GUI thread; the lock keeps a reader from seeing a
// half-made sequence.
#pragma once

#include <database/records.h>

#include <QDateTime>
#include <QList>
#include <QReadWriteLock>
#include <QString>

namespace ORVALITEV2 {

class LayoutSequence
{
public:
    // Replaces a running sequence with sequence, its first step to get its
    // whole dwell; false (nothing changes) for a favourite of another type
    // or without steps.
    bool start(const FAVORITE_STRUCT &sequence);
    // The step whose time has come, or empty: the first call after start
    // gives the first step, later ones the next step once the current one's
    // dwell has passed. Nothing while stopped or paused.
    TySpFavoriteInfo due();
    bool isRunning() const;
    void suspend();
    void resume();
    bool isSuspended() const;
    void stop();
    QString name() const;

private:
    mutable QReadWriteLock m_lock;
    QList<TySpFavoriteInfo> m_layouts;
    bool m_running = false;
    bool m_suspended = false;
    qint32 m_index = 0;
    QDateTime m_time;
    QString m_name;
};

} // namespace ORVALITEV2
