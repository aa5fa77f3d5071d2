// The RTSP peers of the client tests (rtsp_sim_peers.h) and a recorder of
// what the client hands back.
#pragma once

#include <devport1/rtsp/rtspclientmgr.h>
#include <rtsp_sim_peers.h>
#include <testsupport.h>

#include <QRegularExpression>

#include <atomic>
#include <mutex>
#include <signal.h>
#include <string>
#include <vector>

namespace rtsptest {

// What a session hands back: frames by kind and state events.
class Recorder {
public:
    RtpStreamCallback frames()
    {
        return [this](const std::string &, const RtpFrame &f) {
            if (f.mediaKind == kRtpMediaVideo)
                ++video;
            else if (f.mediaKind == kRtpMediaAudio)
                ++audio;
            if (f.length <= 0 || !f.data)
                ++empty;
            bytes += f.length;
        };
    }
    devport1::CRtspClient::StateCallback states(std::function<void(const std::string &, int)> also = {})
    {
        return [this, also](const std::string &key, int32_t event, int32_t value) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                events.emplace_back(event, value);
            }
            if (event == devport1::kRtspConnected)
                ++connected;
            else
                ++failed;
            if (also)
                also(key, event);
        };
    }
    bool waitVideo(int n, int ms = 30000)
    {
        const int base = video;
        return orvtest::waitUntil([&] { return video >= base + n; }, ms);
    }

    std::atomic<int> video{0}, audio{0}, empty{0}, connected{0}, failed{0};
    std::atomic<long long> bytes{0};
    std::mutex mutex;
    std::vector<std::pair<int, int>> events;
};

// Generous bound of a wait for something that must happen.
constexpr int kLongWait = 30000;

inline devport1::RtspMgrTimings fastTimings()
{
    devport1::RtspMgrTimings t;
    t.loopMs = 300;
    t.keepAliveEvery = 3;
    // Long enough for a loaded machine to start the peer's encoders, which
    // GStreamer does while it answers DESCRIBE.
    t.client.connectMs = 10000;
    t.client.answerMs = 8000;
    t.client.silenceMs = 3000;
    return t;
}

// Open parameters that keep their texts alive.
struct Open {
    std::string address, user, password;
    int mode = 1;
    devport1::RtspOpenParams params() const
    {
        devport1::RtspOpenParams p;
        p.address = address.c_str();
        p.user = user.c_str();
        p.password = password.c_str();
        p.mode = mode;
        return p;
    }
};

inline std::string addr(quint16 port, const char *path)
{
    return "127.0.0.1:" + std::to_string(port) + path;
}

} // namespace rtsptest
