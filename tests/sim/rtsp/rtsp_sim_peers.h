// The RTSP peers of the client tests: GStreamer's RTSP server, the
// camera-side simulator in front of it and the hostile camera, each a child
// process on a free loopback port.
#pragma once

#include <testsupport.h>

#include <QRegularExpression>

#include <memory>
#include <signal.h>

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

} // namespace rtsptest
