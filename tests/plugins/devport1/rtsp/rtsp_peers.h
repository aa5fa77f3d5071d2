// The RTSP peers of the client tests: GStreamer's RTSP server and the
// camera-side simulator in front of it, each a child process on a free
// loopback port, and a recorder of what the client hands back.
#pragma once

#include <devport1/rtsp/rtspclientmgr.h>
#include <testsupport.h>

#include <QRegularExpression>

#include <atomic>
#include <mutex>
#include <signal.h>
#include <string>
#include <vector>

namespace rtsptest {

inline QString simDir() { return orvtest::sourceDir() + QStringLiteral("/tests/sim/rtsp/"); }

class Peer {
public:
    // A loaded machine may take long to start Python and GStreamer; a free
    // port taken by someone else meanwhile gets one more try on another.
    bool start(const QStringList &extra = {}, quint16 port = 0)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            m_proc = std::make_unique<orvtest::BackgroundProcess>();
            m_port = port ? port : orvtest::freeTcpPort();
            QStringList args{simDir() + m_script, QStringLiteral("--port"), QString::number(m_port)};
            args += extra;
            if (m_proc->start(QStringLiteral("/usr/bin/python3"), args) && m_proc->waitForOutput("READY", 60000))
                return true;
            m_proc->stop();
        }
        return false;
    }
    void stop()
    {
        if (m_proc)
            m_proc->stop();
    }
    void signal(int sig)
    {
        if (m_proc)
            ::kill(pid_t(m_proc->process().processId()), sig);
    }
    QByteArray log()
    {
        if (m_proc)
            m_proc->waitForOutput("\x01", 0);
        return m_proc ? m_proc->output() : QByteArray();
    }
    int count(const QString &pattern)
    {
        return int(QString::fromUtf8(log()).count(QRegularExpression(pattern, QRegularExpression::MultilineOption)));
    }
    bool waitFor(const QString &pattern, int ms = 30000, int times = 1)
    {
        return orvtest::waitUntil([&] { return count(pattern) >= times; }, ms);
    }
    quint16 port() const { return m_port; }

protected:
    explicit Peer(const char *script) : m_script(QString::fromLatin1(script)) {}

private:
    QString m_script;
    quint16 m_port = 0;
    std::unique_ptr<orvtest::BackgroundProcess> m_proc;
};

struct GstPeer : Peer {
    GstPeer() : Peer("rtsp_peer.py") {}
};
struct SimPeer : Peer {
    SimPeer() : Peer("rtsp_tunnel_sim.py") {}
};
// A camera that misbehaves on purpose (hostile_rtsp_peer.py --mode ...).
struct HostilePeer : Peer {
    HostilePeer() : Peer("hostile_rtsp_peer.py") {}
};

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
    CRtspClient::StateCallback states(std::function<void(const std::string &, int)> also = {})
    {
        return [this, also](const std::string &key, int32_t event, int32_t value) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                events.emplace_back(event, value);
            }
            if (event == kRtspConnected)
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

inline RtspMgrTimings fastTimings()
{
    RtspMgrTimings t;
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
    RtspOpenParams params() const
    {
        RtspOpenParams p;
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
