// A display panel's layout sequence; the class comment is in the header.
#include "layoutsequence.h"
#include "panelseams.h"

namespace ORVALITEV2 {

namespace {
// A sequence is known by its type, whatever the user named it.
const QLatin1String kLayoutSequenceType("Live_Layout_Seq");
} // namespace

bool LayoutSequence::start(const FAVORITE_STRUCT &sequence)
{
    if (sequence.type != kLayoutSequenceType || sequence.sequence_items.isEmpty())
        return false;
    QWriteLocker locker(&m_lock);
    m_layouts.clear();
    m_index = 0;
    // A sequence started over a running one gives its first entry its whole dwell.
    m_time = QDateTime();
    m_name = sequence.favorite_name;
    // Kept by index; an index the favourite lacks is left out.
    for (int i = 0; i < sequence.sequence_items.size(); ++i) {
        if (const TySpFavoriteInfo step = sequence.sequence_items.value(i))
            m_layouts << step;
    }
    m_running = !m_layouts.isEmpty();
    return true;
}

TySpFavoriteInfo LayoutSequence::due()
{
    QWriteLocker locker(&m_lock);
    if (!m_running || m_suspended || m_layouts.isEmpty())
        return {};
    const QDateTime now = seams::now();
    const int count = m_layouts.size();
    if (!m_time.isValid()) {
        m_index = m_index % count;
    } else {
        const TySpFavoriteInfo current = m_layouts.value(m_index % count);
        const qint64 dwellMs = current ? qint64(current->layout.dwellTime) * 1000 : 0;
        if (m_time.msecsTo(now) < dwellMs)
            return {};
        m_index = (m_index + 1) % count;
    }
    m_time = now;
    return m_layouts.value(m_index);
}

bool LayoutSequence::isRunning() const
{
    QReadLocker locker(&m_lock);
    return m_running;
}

void LayoutSequence::suspend()
{
    QWriteLocker locker(&m_lock);
    m_suspended = true;
}

void LayoutSequence::resume()
{
    QWriteLocker locker(&m_lock);
    m_suspended = false;
}

bool LayoutSequence::isSuspended() const
{
    QReadLocker locker(&m_lock);
    return m_suspended;
}

void LayoutSequence::stop()
{
    QWriteLocker locker(&m_lock);
    m_running = false;
    m_layouts.clear();
    m_index = 0;
    m_name.clear();
    m_time = QDateTime();
}

QString LayoutSequence::name() const
{
    QReadLocker locker(&m_lock);
    return m_name;
}

} // namespace ORVALITEV2
