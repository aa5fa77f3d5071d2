// The relay and location-service settings that every session object of
// this family keeps for its connect.
#pragma once

#include <devport6/sdk/sdkdeviceregistry.h>

#include <QString>

namespace devport6 {

// A session object whose connect goes the way its route says: direct,
// through the location service or through the relay.
template <class Family>
class CRoutedSession : public Family {
public:
    bool IsSupportDdvrls() override { return m_route.useDdvrls; }
    void SetSupportDdvrls(bool on, const QString &server, const QString &id, const QString &) override
    {
        m_route.SetDdvrls(on, server, id);
    }
    bool IsEnableP2P() override { return m_route.useP2P != 0; }
    void SetP2PInfo(int on, const QString &peerId, const QString &suffix, const QString &address) override
    {
        m_route.SetP2P(on, peerId, suffix, address);
    }

protected:
    // The location service's address into address, when one is given.
    void CopyDdvrlsAddress(QString *address) const
    {
        if (address)
            *address = m_route.ddvrlsServer;
    }

    SdkRoute m_route;
};

} // namespace devport6
