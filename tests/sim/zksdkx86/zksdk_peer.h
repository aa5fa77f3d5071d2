// The SDK stand-in's device simulator (zksdkx86_sim.py next to this file)
// as a child process of a test, on a free loopback port, with its log of
// what arrived; with a name-service address of its own also the name
// service and the relay.
#pragma once

#include <loopbackaddress.h>
#include <testsupport.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <memory>

namespace zksdktest {

class DeviceSim {
public:
    // withNameService: the name service and relay on a loopback address of
    // their own (ports 9991 and 9992); a few tries, since the address was
    // only free a moment ago.
    bool start(const QStringList &extra = {}, bool withNameService = false)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            QStringList args{orvtest::sourceDir() + QStringLiteral("/tests/sim/zksdkx86/zksdkx86_sim.py"),
                             QStringLiteral("--port"), QStringLiteral("0")};
            if (withNameService) {
                m_nsAddress = orvtest::loopbackAddressWithFreePort(9991);
                if (m_nsAddress.isEmpty())
                    return false;
                args << QStringLiteral("--ns-address") << m_nsAddress;
            }
            args += extra;
            m_proc = std::make_unique<orvtest::BackgroundProcess>();
            if (!m_proc->start(QStringLiteral("/usr/bin/python3"), args))
                return false;
            const QRegularExpression ready(QStringLiteral("^READY (\\d+)$|^NS FAILED"), QRegularExpression::MultilineOption);
            const QRegularExpressionMatch m = m_proc->waitForMatch(ready, 20000);
            if (m.hasMatch() && !m.captured(1).isEmpty()) {
                m_port = quint16(m.captured(1).toUInt());
                return true;
            }
            m_proc->stop();
        }
        return false;
    }
    void stop()
    {
        if (m_proc)
            m_proc->stop();
    }
    quint16 port() const { return m_port; }
    QString nsAddress() const { return m_nsAddress; }

    // A command line on the simulator's stdin ("DROP 1", "EVENT 0").
    void command(const QByteArray &line)
    {
        m_proc->process().write(line + '\n');
        m_proc->process().waitForBytesWritten(1000);
    }
    QByteArray log()
    {
        m_proc->waitForOutput("\x01", 0);  // takes in what arrived
        return m_proc->output();
    }
    int count(const QString &pattern)
    {
        return int(QString::fromUtf8(log()).count(QRegularExpression(pattern, QRegularExpression::MultilineOption)));
    }
    bool waitFor(const QString &pattern, int times = 1, int ms = 10000)
    {
        return orvtest::waitUntil([&] { return count(pattern) >= times; }, ms);
    }
    // The "RX" lines of a command, each as the captured groups: socket,
    // sub-command, "USE_SSL", session id, block (bytes).
    struct Request {
        int socket;
        QString sub, ssl, session;
        QByteArray block;
    };
    QList<Request> received(int command)
    {
        QList<Request> out;
        const QRegularExpression re(
            QStringLiteral("^RX conn=\\d+ socket=(\\d+) cmd=%1 sub=(\\S+) ssl=(\\S+) session=(\\S*) len=\\d+ ([0-9a-f]*)$").arg(command),
            QRegularExpression::MultilineOption);
        auto it = re.globalMatch(QString::fromUtf8(log()));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            out.append({m.captured(1).toInt(), m.captured(2), m.captured(3), m.captured(4),
                        QByteArray::fromHex(m.captured(5).toLatin1())});
        }
        return out;
    }

private:
    quint16 m_port = 0;
    QString m_nsAddress;
    std::unique_ptr<orvtest::BackgroundProcess> m_proc;
};

} // namespace zksdktest
