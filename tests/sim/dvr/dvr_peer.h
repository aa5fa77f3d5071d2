// The DVR simulator (dvr_sim.py next to this file) as a child process of a
// test, on a free loopback port, with its log of what arrived. Tests and the
// simulator share one scramble table, which the tests put into the library's
// settings file before qel_init reads it (DvrSimTest does both per case).
// Also the simulator's live frames file.
#pragma once

#include <qel.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace dvrtest {

// 15 bytes: i * 29 + 7.
inline QByteArray TestTable()
{
    QByteArray t;
    for (int i = 0; i < 15; ++i)
        t.append(char((i * 29 + 7) & 0xFF));
    return t;
}
inline QString TestTableHex() { return QString::fromLatin1(TestTable().toHex()); }

// Writes $XDG_CONFIG_HOME/qel-no-decode.conf with the test table (and any
// further "key=value" lines).
inline bool WriteSettings(const QStringList &extra = {})
{
    const QString dir = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    QDir().mkpath(dir);
    QString text = QStringLiteral("LoginScrambleTable=%1\n").arg(TestTableHex());
    for (const QString &line : extra)
        text += line + QLatin1Char('\n');
    return orvtest::writeFile(dir + QStringLiteral("/qel-no-decode.conf"), text.toUtf8());
}

class DvrSim {
public:
    bool start(const QStringList &extra = {}, const QString &host = QStringLiteral("127.0.0.1"))
    {
        m_proc = std::make_unique<orvtest::BackgroundProcess>();
        QStringList args{orvtest::sourceDir() + QStringLiteral("/tests/sim/dvr/dvr_sim.py"), QStringLiteral("--host"),
                         host, QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--table"),
                         TestTableHex()};
        args += extra;
        if (!m_proc->start(QStringLiteral("/usr/bin/python3"), args))
            return false;
        const QRegularExpressionMatch m =
            m_proc->waitForMatch(QRegularExpression(QStringLiteral("^READY (\\d+)\n"), QRegularExpression::MultilineOption),
                                 20000);
        if (!m.hasMatch())
            return false;
        m_port = quint16(m.captured(1).toUInt());
        return true;
    }
    quint16 port() const { return m_port; }
    // The discovery responder's UDP port (started by --pnp), else 0.
    quint16 udpPort()
    {
        const auto m = QRegularExpression(QStringLiteral("^UDP (\\d+)$"), QRegularExpression::MultilineOption).match(log());
        return m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
    }

    QString log()
    {
        if (!m_proc)
            return QString();
        m_proc->waitForOutput("\x01", 0);  // takes in what arrived
        return QString::fromUtf8(m_proc->output());
    }
    int count(const QString &pattern)
    {
        return int(log().count(QRegularExpression(pattern, QRegularExpression::MultilineOption)));
    }
    bool waitFor(const QString &pattern, int times = 1, int ms = 15000)
    {
        return orvtest::waitUntil([&] { return count(pattern) >= times; }, ms);
    }
    // The framing each connection opened with, in the order of the connections.
    QStringList framings()
    {
        QStringList out;
        QSet<QString> seen;
        const QRegularExpression re(QStringLiteral("^(?:RX|REJECT) conn=(\\d+) framing=(\\w+)"),
                                    QRegularExpression::MultilineOption);
        auto it = re.globalMatch(log());
        while (it.hasNext()) {
            const auto m = it.next();
            if (!seen.contains(m.captured(1))) {
                seen.insert(m.captured(1));
                out.append(m.captured(2));
            }
        }
        return out;
    }
    // The frames received with this command (hexadecimal, 4 digits), whole.
    QList<QByteArray> received(const QString &cmd)
    {
        QList<QByteArray> out;
        const QRegularExpression re(QStringLiteral("^RX conn=\\d+ framing=\\w+ cmd=%1 len=\\d+ ([0-9a-f]*)$").arg(cmd),
                                    QRegularExpression::MultilineOption);
        auto it = re.globalMatch(log());
        while (it.hasNext())
            out.append(QByteArray::fromHex(it.next().captured(1).toLatin1()));
        return out;
    }

private:
    quint16 m_port = 0;
    std::unique_ptr<orvtest::BackgroundProcess> m_proc;
};

// A case against the simulator: the settings with its table written, the
// library started for the case and ended after it.
class DvrSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteSettings());
        ASSERT_EQ(qel_init(), 0);
    }
    void TearDown() override { qel_exit(); }
};

// The simulator's --live-frames file: a frame each as a key byte (1 for a
// key frame), the payload's length (u32, big-endian) and the payload.
template <class Payload>
QByteArray LiveFramesBytes(const std::vector<std::pair<bool, Payload>> &frames)
{
    QByteArray out;
    for (const auto &f : frames) {
        out.append(char(f.first ? 1 : 0));
        const uint32_t n = uint32_t(f.second.size());
        const char length[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        out.append(length, 4);
        out.append(reinterpret_cast<const char *>(f.second.data()), int(n));
    }
    return out;
}

// That file written as `name` in the scratch folder: its path, or "" when
// it could not be written.
template <class Payload>
QString WriteLiveFrames(const std::vector<std::pair<bool, Payload>> &frames, const QString &name)
{
    const QString path = orvtest::scratchDir() + QLatin1Char('/') + name;
    return orvtest::writeFile(path, LiveFramesBytes(frames)) ? path : QString();
}

} // namespace dvrtest
