// The way a plug-in object of this family lets go of its sessions.
#pragma once

#include <atomic>

namespace devport3 {

// A plug-in object withdrawn from its sessions once, on Uninitialize or as
// it goes, whichever comes first: nothing they still have queued reaches it
// afterwards. A connect may attach it again.
template <class Base>
class CAttachedObject : public Base {
public:
    void Uninitialize() override { Detach(); }

protected:
    void Attach() { m_attached.store(true); }
    // Withdraws the object when it is attached; the destructor of the
    // object calls it first.
    void Detach()
    {
        if (m_attached.exchange(false))
            Withdraw();
    }
    // Takes the object out of its sessions' callbacks and closes them.
    virtual void Withdraw() = 0;

private:
    std::atomic<bool> m_attached{false};
};

} // namespace devport3
