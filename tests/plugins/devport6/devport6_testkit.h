// What the tests of Devport6's device sessions share: an owner that keeps
// its notifications, records and reply blocks built by hand, and a
// recorder of every request block as it is handed to the SDK.
#pragma once

#include <devport6/sdk/sdkdevice.h>
#include <pdiplugin/camerahandlermanager.h>

#include <testsupport.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace d6test {

// A PDI object's handler manager with a notify handler that keeps codes.
struct Owner {
    CCameraHandlerManager handlers;
    std::mutex mutex;
    std::vector<int> codes;

    Owner() { handlers.RegisterNotifyHandler(&Owner::OnNotify, this); }
    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
    {
        auto *self = static_cast<Owner *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->codes.push_back(msg->code);
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        codes.clear();
    }
    std::vector<int> Codes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return codes;
    }
};

inline std::unique_ptr<_KeyToValues> Record(std::initializer_list<std::pair<const char *, std::string>> pairs)
{
    auto record = std::make_unique<_KeyToValues>(20, 1024);
    for (const auto &p : pairs)
        record->Add(p.first, p.second.c_str());
    return record;
}

// A reply block of `size` bytes: code, data length, zeros.
inline std::vector<unsigned char> Reply(std::uint32_t code, std::size_t size)
{
    std::vector<unsigned char> b(size, 0);
    const std::uint32_t length = std::uint32_t(size - 36);
    std::memcpy(b.data(), &code, 4);
    std::memcpy(b.data() + 4, &length, 4);
    return b;
}
inline void Put32(std::vector<unsigned char> &b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
inline std::uint32_t Get32(const std::vector<unsigned char> &b, std::size_t at)
{
    std::uint32_t v = 0;
    if (at + 4 <= b.size())
        std::memcpy(&v, b.data() + at, 4);
    return v;
}

// A device information reply of `cameras` cameras.
inline std::vector<unsigned char> DeviceInfo(int cameras)
{
    std::vector<unsigned char> info = Reply(0x80000002, 836 + 14 * std::size_t(cameras));
    Put32(info, 816, std::uint32_t(cameras));
    return info;
}

// Every request block handed to the SDK while it lives (one at a time).
class Requests {
public:
    struct Sent {
        std::uint32_t command;
        std::vector<unsigned char> block;
    };
    Requests()
    {
        Current() = this;
        devport6::SdkDevice::SetRequestObserver(&Requests::Observe);
    }
    ~Requests()
    {
        devport6::SdkDevice::SetRequestObserver(nullptr);
        Current() = nullptr;
    }
    std::vector<Sent> All()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    std::vector<std::uint32_t> Commands()
    {
        std::vector<std::uint32_t> out;
        for (const Sent &s : All())
            out.push_back(s.command);
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.clear();
    }

private:
    static Requests *&Current()
    {
        static Requests *current = nullptr;
        return current;
    }
    static void Observe(std::uint32_t command, const unsigned char *block, std::size_t size)
    {
        if (Requests *r = Current()) {
            std::lock_guard<std::mutex> lock(r->m_mutex);
            r->m_sent.push_back({command, std::vector<unsigned char>(block, block + size)});
        }
    }
    std::mutex m_mutex;
    std::vector<Sent> m_sent;
};

} // namespace d6test
