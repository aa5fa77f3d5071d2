// What a live panel keeps of an instant playback's record information: the
// last per-minute report of each view's search session, and the minute
// marks of the view's time bar built from it.
#pragma once

#include <session/searchcallback.h>

#include <QMap>
#include <map>
#include <memory>
#include <mutex>

namespace ORVALITEV2 {

// A copy of a per-minute report of the view's search session.
struct RecordInfoBlock : PB_REC_INFO {
    RecordInfoBlock() = default;
    explicit RecordInfoBlock(const PB_REC_INFO &report) : PB_REC_INFO(report) {}
};
using TySpRecordInfoBlock = std::shared_ptr<RecordInfoBlock>;

// Minute start (seconds since 1970 UTC) -> recorded, for one channel row of
// info: false when the row is missing. Minutes past the row's cells are
// left out, so a report's span count cannot make it read or loop past them.
bool buildRecordMarks(const RecordInfoBlock &info, int channelRow, QMap<qint64, bool> &marks);

// The views' blocks under the record-information mutex. Reports arrive on
// the session's notification thread while the engine lock is held there, so
// the mutex is taken last and never held across any other lock or call.
class RecordInfoStore
{
public:
    // An empty block for a view that has none.
    void ensure(int view);
    // Replaces the view's block by a copy of info; a view without a block
    // (its playback closed meanwhile) gets none.
    void replace(int view, const PB_REC_INFO &info);
    // Empties the view's block, which stays.
    void clear(int view);
    void removeAll();
    bool contains(int view) const;
    // False without a block for the view or without its channel row.
    bool buildRecordMarks(int view, int channelRow, QMap<qint64, bool> &marks) const;

private:
    mutable std::mutex m_mutex;
    std::map<int, TySpRecordInfoBlock> m_blocks;
};

} // namespace ORVALITEV2
