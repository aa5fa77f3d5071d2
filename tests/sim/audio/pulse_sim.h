// A private PulseAudio server for the audio tests: a null sink that drains
// at the real rate and a null source that yields silence, as the default
// output and input. It runs in the test's own runtime folder (run-test.sh
// gives each test one), so tests never meet a real sound card. Qt looks
// for the server once per process, so the server starts before any audio
// object is made: register PulseEnvironment with gtest.
// Qt's sound engine lets go of its loop thread at exit without that thread's
// lock: anything the server still sends then (a sink going idle, its sinks
// removed as it ends) meets the engine's teardown and can crash libpulse.
// So the server ends first, and the tests wait until the engine has seen it
// go and stopped its thread.
#pragma once

#include <testsupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <memory>

namespace audiotest {

class PulseServer {
public:
    bool start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty() || qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            return false;
        m_proc = std::make_unique<orvtest::BackgroundProcess>();
        const QStringList args{
            QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
            QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=info"),
            QStringLiteral("--load=module-native-protocol-unix"),
            QStringLiteral("--load=module-null-sink sink_name=orv_null"),
            QStringLiteral("--load=module-null-source source_name=orv_mic")};
        return m_proc->start(program, args) && m_proc->waitForOutput("Daemon startup complete", 15000);
    }
    void stop()
    {
        if (m_proc)
            m_proc->stop();
    }

private:
    std::unique_ptr<orvtest::BackgroundProcess> m_proc;
};

inline bool &audioAvailable()
{
    static bool available = false;
    return available;
}

// True when the private server runs; tests that need a device skip otherwise.
inline bool haveAudio() { return audioAvailable(); }

class PulseEnvironment : public ::testing::Environment {
public:
    void SetUp() override { audioAvailable() = m_server.start(); }
    void TearDown() override
    {
        m_server.stop();
        // The engine stops its thread from a queued call once the context failed.
        orvtest::waitUntil([] { return !hasThreadNamed("threaded-ml"); }, 10000);
    }

private:
    static bool hasThreadNamed(const QByteArray &name)
    {
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
                return true;
        }
        return false;
    }

private:
    PulseServer m_server;
};

} // namespace audiotest

// Skips the current test when no sound server could be started.
#define ORV_REQUIRE_AUDIO()                                                                 \
    do {                                                                                    \
        if (!audiotest::haveAudio())                                                        \
            GTEST_SKIP() << "no sound server: pulseaudio is not installed or did not start"; \
    } while (0)
