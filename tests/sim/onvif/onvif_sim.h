// The ONVIF camera simulator as a child process on a free loopback
// port, and what it logged, in the order requests arrived.
#pragma once

#include <testsupport.h>

#include <QRegularExpression>
#include <QStringList>

#include <memory>
#include <signal.h>

namespace onviftest {

class OnvifSim {
public:
    bool start(const QStringList &extra = {})
    {
        m_proc = std::make_unique<orvtest::BackgroundProcess>();
        const QString script = orvtest::sourceDir() + QStringLiteral("/tests/sim/onvif/onvif_ptz_sim.py");
        QStringList args{script, QStringLiteral("--port"), QStringLiteral("0")};
        args += extra;
        if (!m_proc->start(QStringLiteral("/usr/bin/python3"), args) || !m_proc->waitForOutput("READY ", 20000))
            return false;
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("READY (\\d+)")).match(QString::fromUtf8(m_proc->output()));
        m_port = m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
        return m_port != 0;
    }
    quint16 port() const { return m_port; }
    // SIGUSR1: the camera goes silent; SIGUSR2: it answers again.
    void signal(int sig)
    {
        if (m_proc)
            ::kill(pid_t(m_proc->process().processId()), sig);
    }

    // Every line logged so far, less the READY line.
    QStringList lines()
    {
        // The simulator logs a request before it answers it, so whatever a
        // finished call caused is in the pipe; a short read drains it.
        if (m_proc)
            m_proc->waitForOutput("\x01", 30);
        QStringList all = m_proc ? QString::fromUtf8(m_proc->output()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                 : QStringList();
        QStringList out;
        for (const QString &l : all)
            if (!l.startsWith(QLatin1String("READY")))
                out << l;
        return out;
    }
    // The logged lines that begin with prefix ("REQ GotoPreset", "AUTHFAIL").
    QStringList lines(const QString &prefix)
    {
        QStringList out;
        for (const QString &l : lines())
            if (l.startsWith(prefix))
                out << l;
        return out;
    }
    bool waitForLines(const QString &prefix, int count, int ms = 20000)
    {
        return orvtest::waitUntil([&] { return lines(prefix).size() >= count; }, ms);
    }

private:
    quint16 m_port = 0;
    std::unique_ptr<orvtest::BackgroundProcess> m_proc;
};

} // namespace onviftest
