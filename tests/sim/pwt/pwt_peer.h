// The PWT DVR simulator (pwt_sim.py next to this file) as a child process of
// a test, on a free loopback port, with its log of what arrived. Tests and
// the simulator share one credential mask (kTestMaskHex), which the tests put
// into the setting the connection core reads.
#pragma once

#include <loopbackaddress.h>
#include <testsupport.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>

#include <memory>

#include <signal.h>
#include <sys/types.h>

namespace pwttest {

// 50 bytes: i * 37 + 11.
inline QByteArray TestMask()
{
    QByteArray m;
    for (int i = 0; i < 50; ++i)
        m.append(char((i * 37 + 11) & 0xFF));
    return m;
}
inline QString TestMaskHex() { return QString::fromLatin1(TestMask().toHex()); }

// Before the first session of the process reads it.
inline void InstallTestMask()
{
    QSettings().setValue(QStringLiteral("Devport3/CredentialMask"), TestMaskHex());
}

// The DVR location fake (tests/sim/dvrns/dvrns_fake.py) on a loopback
// address of its own, for the protocol's fixed port; a few tries, since
// another test may take the address between the probe and the fake's bind.
class DvrnsFake {
public:
    bool start(quint16 port)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            address = orvtest::loopbackAddressWithFreePort(port);
            if (address.isEmpty())
                return false;
            m_proc = std::make_unique<orvtest::BackgroundProcess>();
            if (m_proc->start(QStringLiteral("/usr/bin/python3"),
                              {orvtest::sourceDir() + QStringLiteral("/tests/sim/dvrns/dvrns_fake.py"),
                               QStringLiteral("--address"), address, QStringLiteral("--mask"), TestMaskHex()}) &&
                m_proc->waitForOutput("READY ", 20000))
                return true;
            m_proc->stop();
        }
        return false;
    }
    // The lines of its log that start with prefix.
    QStringList lines(const QString &prefix)
    {
        m_proc->waitForOutput("\x01", 300);
        QStringList out;
        for (const QString &l : QString::fromUtf8(m_proc->output()).split('\n', Qt::SkipEmptyParts))
            if (l.startsWith(prefix))
                out << l;
        return out;
    }
    void stop()
    {
        if (m_proc)
            m_proc->stop();
    }
    QString address;

private:
    std::unique_ptr<orvtest::BackgroundProcess> m_proc;
};

class PwtSim {
public:
    bool start(const QStringList &extra = {})
    {
        m_proc = std::make_unique<orvtest::BackgroundProcess>();
        QStringList args{orvtest::sourceDir() + QStringLiteral("/tests/sim/pwt/pwt_sim.py"), QStringLiteral("--port"),
                         QStringLiteral("0"), QStringLiteral("--mask"), TestMaskHex()};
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
    // The DVR falls silent (on) or speaks again; true once it said so.
    bool setMute(bool on)
    {
        if (!m_proc)
            return false;
        const QString line = on ? QStringLiteral("^MUTE on$") : QStringLiteral("^MUTE off$");
        const int before = count(line);
        ::kill(pid_t(m_proc->process().processId()), on ? SIGUSR1 : SIGUSR2);
        return waitFor(line, before + 1, 5000);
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
    // The records received with this kind and command, as bytes, in order.
    QList<QByteArray> received(int kind, int command)
    {
        QList<QByteArray> out;
        const QRegularExpression re(QStringLiteral("^RX conn=\\d+ kind=%1 cmd=%2 len=\\d+ ([0-9a-f]+)$").arg(kind).arg(command),
                                    QRegularExpression::MultilineOption);
        auto it = re.globalMatch(QString::fromUtf8(log()));
        while (it.hasNext())
            out.append(QByteArray::fromHex(it.next().captured(1).toLatin1()));
        return out;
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
    std::unique_ptr<orvtest::BackgroundProcess> m_proc;
};

} // namespace pwttest
