// A copy of a value taken while the lock that guards it is held: the getters
// of the objects that several threads share.
#pragma once

#include <mutex>

namespace PDICOMMON {

template <typename T, typename Mutex>
T LockedCopy(Mutex &mutex, const T &value)
{
    std::lock_guard<Mutex> lock(mutex);
    return value;
}

} // namespace PDICOMMON
