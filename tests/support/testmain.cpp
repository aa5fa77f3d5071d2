// main() of every test program: a Qt application object for the lifetime of
// the tests, so event loops, timers and sockets work in every case.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QString>
#ifdef ORV_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

#include "leakcheck.h"

namespace {

// Under tests/run-test.sh every case gets home and XDG folders of its own,
// as it does when CTest runs it alone: files that one case leaves there do
// not reach the next when the program runs whole.
class CaseFolders : public ::testing::EmptyTestEventListener
{
public:
    explicit CaseFolders(const QByteArray &scratch) : m_scratch(scratch) {}
    void OnTestStart(const ::testing::TestInfo &) override
    {
        const QString base = QString::fromLocal8Bit(m_scratch) + QStringLiteral("/case-%1").arg(++m_count);
        const struct {
            const char *variable;
            const char *folder;
        } folders[] = {{"HOME", "home"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"},
                       {"XDG_CACHE_HOME", "cache"}};
        for (const auto &f : folders) {
            const QString path = base + QLatin1Char('/') + QLatin1String(f.folder);
            QDir().mkpath(path);
            qputenv(f.variable, path.toLocal8Bit());
        }
    }

private:
    QByteArray m_scratch;
    int m_count = 0;
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const QByteArray scratch = qgetenv("ORV_TEST_SCRATCH");
    if (!scratch.isEmpty())
        ::testing::UnitTest::GetInstance()->listeners().Append(new CaseFolders(scratch));
    // The offscreen platform never frees the screen and cursor it makes
    // while the application object is built.
    orvtest::beginUnreportedAllocations();
    TestApp app(argc, argv);
    orvtest::endUnreportedAllocations();
    return RUN_ALL_TESTS();
}
