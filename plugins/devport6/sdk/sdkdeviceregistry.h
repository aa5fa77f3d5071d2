// The process-wide map from SDK device handle to device session, through
// which Devport6's PDI objects find their sessions for each operation. Its
// creation loads the SDK.
#pragma once

#include "sdkdevice.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace devport6 {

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

// The host's route settings of a PDI object: through the name service,
// through the relay, or else straight to the address it connects to.
struct SdkRoute {
    bool useDdvrls = false;
    QString ddvrlsServer, ddvrlsId;
    // The host's value cut to a byte; only 1 goes through the relay.
    std::uint8_t useP2P = 0;
    QString p2pPeerId, p2pSuffix, p2pAddress;

    void SetDdvrls(bool on, const QString &server, const QString &id);
    void SetP2P(int on, const QString &peerId, const QString &suffix, const QString &address);
    // Fills CreateSession's record for the route with the login words (the
    // address and port only for a direct one); the connection kind.
    int FillRecord(_KeyToValues &record, const QString &address, int port, const std::string &user,
                   const std::string &password) const;
};

} // namespace devport6
