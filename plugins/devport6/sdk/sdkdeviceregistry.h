// The process-wide map from SDK device handle to device session, through
// which Devport6's PDI objects find their sessions for each operation. Its
// creation loads the SDK.
#pragma once

#include "sdkdevice.h"

#include <map>
#include <memory>
#include <mutex>

class SdkDeviceRegistry {
public:
    // Connection kinds of CreateSession.
    enum ConnectionKind { Direct = 2, Relay = 7, NameService = 8 };

    // The one registry, created on first use.
    static SdkDeviceRegistry *Instance();

    // A connected session registered under its handle, or one whose
    // connect failed (negative handle, not registered).
    std::shared_ptr<SdkDevice> CreateSession(int ownerKind, const _KeyToValues &record, int kind);
    // Closes and forgets the session; false when none has the handle.
    bool RemoveSession(int handle);
    std::shared_ptr<SdkDevice> FindSession(int handle);

    // The connection record CreateDevice gets for the kind (empty for an
    // unknown kind): the kind's keys in order, missing ones empty.
    static std::unique_ptr<_KeyToValues> BuildConnectionRecord(const _KeyToValues &record, int kind);

private:
    SdkDeviceRegistry();

    std::mutex m_mutex;
    std::map<int, std::shared_ptr<SdkDevice>> m_sessions;
};
