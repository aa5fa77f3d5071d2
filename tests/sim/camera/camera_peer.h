// The camera simulator (camera_sim.py next to this file) as a child process
// of a test, on a free loopback port, with its log of what arrived.
#pragma once

#include <testsupport.h>

#include <QRegularExpression>
#include <QStringList>
#include <QTcpSocket>

#include <memory>

namespace camtest {

class CameraSim {
public:
    // extra: more arguments, e.g. {"--auth", "digest"}; host "::1" for IPv6;
    // port 0 lets the simulator pick a free port and name it (a port looked
    // up beforehand may be taken by another test before the simulator binds
    // it); a simulator started again on its old port keeps it.
    bool start(const QStringList &extra = {}, const QString &host = QStringLiteral("127.0.0.1"),
               quint16 port = 0)
    {
        m_proc = std::make_unique<orvtest::BackgroundProcess>();
        m_host = host;
        QStringList args{orvtest::sourceDir() + QStringLiteral("/tests/sim/camera/camera_sim.py"),
                         QStringLiteral("--host"), host, QStringLiteral("--port"), QString::number(port)};
        args += extra;
        if (!m_proc->start(QStringLiteral("/usr/bin/python3"), args) || !m_proc->waitForOutput("READY ", 20000)
            || !orvtest::waitUntil([&] { return readyPort() != 0; }, 5000))
            return false;
        m_port = readyPort();
        return true;
    }
    void stop()
    {
        if (m_proc)
            m_proc->stop();
    }
    quint16 port() const { return m_port; }
    QString base() const
    {
        const QString host = m_host.contains(QLatin1Char(':')) ? QLatin1Char('[') + m_host + QLatin1Char(']') : m_host;
        return QStringLiteral("http://%1:%2").arg(host).arg(m_port);
    }

    QByteArray log()
    {
        if (m_proc)
            m_proc->waitForOutput("\x01", 0);  // takes in what arrived
        return m_proc ? m_proc->output() : QByteArray();
    }
    int count(const QString &pattern)
    {
        return int(QString::fromUtf8(log()).count(QRegularExpression(pattern, QRegularExpression::MultilineOption)));
    }
    bool waitFor(const QString &pattern, int times = 1, int ms = 15000)
    {
        return orvtest::waitUntil([&] { return count(pattern) >= times; }, ms);
    }

    // A control request ("/sim/emit?motion=1"); true on an OK answer.
    bool control(const QString &pathAndQuery)
    {
        QTcpSocket s;
        s.connectToHost(m_host, m_port);
        if (!s.waitForConnected(5000))
            return false;
        s.write("GET " + pathAndQuery.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        for (int i = 0; i < 100 && !answer.contains("\r\n\r\nOK"); ++i) {
            if (!s.waitForReadyRead(100) && s.state() != QAbstractSocket::ConnectedState)
                break;
            answer += s.readAll();
        }
        answer += s.readAll();
        return answer.startsWith("HTTP/1.") && answer.contains(" 200 ");
    }

private:
    quint16 readyPort()
    {
        m_proc->waitForOutput("\x01", 0);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^READY (\\d+)\n"), QRegularExpression::MultilineOption)
                .match(QString::fromUtf8(m_proc->output()));
        return m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
    }

    quint16 m_port = 0;
    QString m_host = QStringLiteral("127.0.0.1");
    std::unique_ptr<orvtest::BackgroundProcess> m_proc;
};

} // namespace camtest
