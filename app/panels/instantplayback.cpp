/*
 * Keeps the latest minute report of each view and turns one channel row of it into time bar marks.
 * Writers swap whole blocks under the mutex, so a reader needs the lock only to copy the shared
 * pointer.
 */
#include "instantplayback.h"

#include <algorithm>

namespace ORVALITEV2 {

bool buildRecordMarks(const RecordInfoBlock &info, int channelRow, QMap<qint64, bool> &marks)
{
    if (channelRow < 0 || std::size_t(channelRow) >= info.channels.size())
        return false;
    const std::vector<int> &cells = info.channels[std::size_t(channelRow)].cells;
    // The span count comes from the device: multiplied only when small.
    std::size_t minutes = cells.size();
    // Tested by division: 90 cells give 90 / 60 + 1 = 2, so a span count of 1 cuts the loop to 60
    // minutes and 2 or more keeps all 90.
    if (info.spanCount < minutes / 60 + 1)
        minutes = std::min<std::size_t>(minutes, std::size_t(info.spanCount) * 60);
    for (std::size_t i = 0; i < minutes; ++i)
        marks[qint64(info.start + 60 * i)] = cells[i] != 0;
    return true;
}

void RecordInfoStore::ensure(int view)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto &block = m_blocks[view];
    if (!block)
        block = std::make_shared<RecordInfoBlock>();
}

void RecordInfoStore::replace(int view, const PB_REC_INFO &info)
{
    // Copied before the lock: the copy allocates.
    auto copy = std::make_shared<RecordInfoBlock>(info);
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_blocks.find(view);
    if (it != m_blocks.end())
        it->second = std::move(copy);
}

void RecordInfoStore::clear(int view)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_blocks.find(view);
    // A fresh block, because a reader may still be using the old one.
    if (it != m_blocks.end())
        it->second = std::make_shared<RecordInfoBlock>();
}

void RecordInfoStore::removeAll()
{
    // Declared before the lock, so it is destroyed after the unlock and the blocks are freed
    // outside the mutex.
    std::map<int, TySpRecordInfoBlock> gone;
    std::lock_guard<std::mutex> lock(m_mutex);
    gone.swap(m_blocks);
}

bool RecordInfoStore::contains(int view) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks.count(view) != 0;
}

bool RecordInfoStore::buildRecordMarks(int view, int channelRow, QMap<qint64, bool> &marks) const
{
    TySpRecordInfoBlock block;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_blocks.find(view);
        if (it == m_blocks.end() || !it->second)
            return false;
        block = it->second;
    }
    // Blocks are replaced, never changed, so the marks are built unlocked.
    return ORVALITEV2::buildRecordMarks(*block, channelRow, marks);
}

} // namespace ORVALITEV2
