// The LAN discovery simulator as a child process: N devices on
// 127.0.1.x, the UDP port they answer probes on, and what they logged, in
// the order requests arrived. transport() maps the search onto loopback.
#pragma once

#include <devsearch/devsearch.h>
#include <testsupport.h>

#include <QRegularExpression>
#include <QStringList>

#include <memory>

namespace discoverytest {

struct SimDevice {
    QString name;
    QString address;
    quint16 httpPort = 0;
    int channel = 0;
    QString mac;
};

class DiscoverySim {
public:
    // Default login of the simulated devices.
    static QString user() { return QStringLiteral("admin"); }
    static QString password() { return QStringLiteral("4321a"); }

    // args: "--fleet", "20", "--device", "name=cam,channel=0,fault=silent", ...
    bool start(const QStringList &args)
    {
        m_proc = std::make_unique<orvtest::BackgroundProcess>();
        const QString script = orvtest::sourceDir() + QStringLiteral("/tests/sim/discovery/discovery_sim.py");
        if (!m_proc->start(QStringLiteral("/usr/bin/python3"), QStringList{script} + args)
            || !m_proc->waitForOutput("READY ", 30000))
            return false;
        const QString out = QString::fromUtf8(m_proc->output());
        const QRegularExpression ready(QStringLiteral("READY (\\d+) (\\S+)"));
        const QRegularExpressionMatch m = ready.match(out);
        if (!m.hasMatch())
            return false;
        m_port = quint16(m.captured(1).toUInt());
        m_group = m.captured(2);
        const QRegularExpression dev(QStringLiteral("^DEVICE (\\S+) (\\S+) (\\d+) (\\d) (\\S+)$"),
                                     QRegularExpression::MultilineOption);
        for (auto it = dev.globalMatch(out); it.hasNext();) {
            const QRegularExpressionMatch d = it.next();
            m_devices.append({d.captured(1), d.captured(2), quint16(d.captured(3).toUInt()), d.captured(4).toInt(),
                              d.captured(5)});
        }
        return m_port != 0 && !m_devices.isEmpty();
    }

    quint16 port() const { return m_port; }
    QList<SimDevice> devices() const { return m_devices; }
    SimDevice device(const QString &name) const
    {
        for (const SimDevice &d : m_devices)
            if (d.name == name)
                return d;
        return {};
    }

    // Probes go to the simulator's port over lo: multicast from 127.0.0.1
    // with loop on and TTL 0, and, with unicast, to every device as well
    // (unicastOnly: to the devices alone, the group on a port nobody uses).
    DevSearchTransport transport(bool unicast = false, bool unicastOnly = false) const
    {
        DevSearchTransport t;
        t.group = m_group;
        t.port = unicastOnly ? quint16(1) : m_port;
        t.interfaceAddress = QStringLiteral("127.0.0.1");
        t.ttl = 0;
        t.loop = true;
        if (unicast || unicastOnly)
            for (const SimDevice &d : m_devices)
                t.unicastTargets.append({d.address, m_port});
        return t;
    }

    // A request's connection record for one device, with the default login.
    _CONNECTION_INFO_T connection(const QString &name) const
    {
        const SimDevice d = device(name);
        _CONNECTION_INFO_T c;
        c.address = d.address;
        c.port = d.httpPort;
        c.loginId = user();
        c.password = password();
        c.macAddress = d.mac;
        return c;
    }

    QStringList lines()
    {
        if (m_proc)
            m_proc->waitForOutput("\x01", 30);
        QStringList out;
        if (!m_proc)
            return out;
        for (const QString &l : QString::fromUtf8(m_proc->output()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!l.startsWith(QLatin1String("READY")) && !l.startsWith(QLatin1String("DEVICE ")))
                out << l;
        return out;
    }
    // The logged lines that begin with prefix ("REQ dev03", "AUTHFAIL").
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
    orvtest::BackgroundProcess *process() { return m_proc.get(); }

private:
    quint16 m_port = 0;
    QString m_group;
    QList<SimDevice> m_devices;
    std::unique_ptr<orvtest::BackgroundProcess> m_proc;
};

} // namespace discoverytest
