// The skin loader: one skin at a time, from the library in the program's
// folder or a folder the test names, whatever later calls pass; kept while a
// window holds it or once a plain caller has it.
#include <widgets/skinloader.h>

#include <config/globalconfig.h>
#include <skintestcontrol.h>
#include <testsupport.h>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QLibrary>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <thread>

static bool operator==(const SkinTestCounts &a, const SkinTestCounts &b)
{
    return a.initializeCalls == b.initializeCalls && a.loadGuiCalls == b.loadGuiCalls
           && a.lastThemeColor == b.lastThemeColor && a.lastThemeFont == b.lastThemeFont;
}

static void PrintTo(const SkinTestCounts &c, std::ostream *os)
{
    *os << "{initialize " << c.initializeCalls << ", loadGui " << c.loadGuiCalls << ", themes "
        << c.lastThemeColor << "/" << c.lastThemeFont << "}";
}

namespace {

// The loader never forgets its skin: a second case in one process would
// see the first one's. CTest runs every case in a process of its own.
class SkinLoader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static bool used = false;
        if (used)
            GTEST_SKIP() << "the skin loader needs a process per case (run it through ctest)";
        used = true;
        m_folder = orvtest::makeTempDir(QStringLiteral("skin"));
    }

    // Copies a library of the build into folder as the skin library.
    static bool putLibrary(const QString &folder, const char *fixture)
    {
        const QString target = folder + QLatin1Char('/') + QLatin1String(kSkinLibraryFile);
        QFile::remove(target);
        return QFile::copy(orvtest::binDir() + QLatin1Char('/') + QLatin1String(fixture), target);
    }

    // What the counting library in folder has seen.
    static SkinTestCounts counts(const QString &folder)
    {
        QLibrary library(folder + QLatin1Char('/') + QLatin1String(kSkinLibraryFile));
        auto fn = reinterpret_cast<SkinTestCountsFn>(library.resolve(SKINTEST_COUNTS_NAME));
        return fn ? fn() : SkinTestCounts{-1, -1, -1, -1, -1};
    }

    QString m_folder;
};

class BrokenSkinLibrary : public SkinLoader, public ::testing::WithParamInterface<const char *>
{
};

} // namespace

TEST_F(SkinLoader, AnAbsentLibraryGivesNullAndTheNextCallLoadsItOncePresent)
{
    EXPECT_EQ(loadSkin(0, 0, m_folder), nullptr);
    ASSERT_TRUE(putLibrary(m_folder, "skincounting.so"));
    GUI_SKIN::CSkinEntry *skin = loadSkin(1, 0, m_folder);
    ASSERT_NE(skin, nullptr);
    EXPECT_TRUE(skin->isLoad());
    EXPECT_EQ(counts(m_folder), (SkinTestCounts{1, 1, 1, 0}));
}

TEST_F(SkinLoader, ARelativeFolderIsRefused)
{
    ASSERT_TRUE(putLibrary(m_folder, "skincounting.so"));
    const QString relative = QDir::current().relativeFilePath(m_folder);
    ASSERT_TRUE(QDir::isRelativePath(relative));
    EXPECT_EQ(loadSkin(0, 0, relative), nullptr);
    EXPECT_NE(loadSkin(0, 0, m_folder), nullptr);
}

TEST_P(BrokenSkinLibrary, GivesNullAndKeepsNothing)
{
    ASSERT_TRUE(putLibrary(m_folder, GetParam()));
    EXPECT_EQ(loadSkin(0, 0, m_folder), nullptr);
    EXPECT_EQ(loadSkin(0, 0, m_folder), nullptr);

    // Nothing was stored: a good library elsewhere still loads.
    const QString good = orvtest::makeTempDir(QStringLiteral("good"));
    ASSERT_TRUE(putLibrary(good, "skincounting.so"));
    EXPECT_NE(loadSkin(0, 0, good), nullptr);
    EXPECT_EQ(counts(good).initializeCalls, 1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BrokenSkinLibrary,
                         ::testing::Values("skinnoexport.so", "skinnull.so"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

TEST_F(SkinLoader, LaterCallsReturnTheSameSkinWithoutLoadingAgain)
{
    ASSERT_TRUE(putLibrary(m_folder, "skincounting.so"));
    GUI_SKIN::CSkinEntry *skin = loadSkin(0, 0, m_folder);
    ASSERT_NE(skin, nullptr);

    // An empty folder can only answer with the kept skin.
    EXPECT_EQ(loadSkin(1, 1, orvtest::makeTempDir()), skin);
    EXPECT_EQ(loadSkin(1, 1, m_folder), skin);
    EXPECT_EQ(loadSkin(1, 1), skin);
    EXPECT_EQ(counts(m_folder), (SkinTestCounts{1, 1, 0, 0}));
}

TEST_F(SkinLoader, TheLastHoldUnloadsTheSkinAndTheNextHoldMakesANewOne)
{
    EXPECT_EQ(holdSkin(0, 0, m_folder), nullptr);  // no library: nothing held
    ASSERT_TRUE(putLibrary(m_folder, "skincounting.so"));
    GUI_SKIN::CSkinEntry *first = holdSkin(0, 0, m_folder);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(holdSkin(1, 1, m_folder), first);
    EXPECT_FALSE(releaseSkin());  // the other window still paints with it
    EXPECT_TRUE(first->isLoad());
    EXPECT_TRUE(releaseSkin());
    EXPECT_EQ(counts(m_folder).unloadGuiCalls, 1);
    EXPECT_FALSE(releaseSkin());  // nothing held

    ASSERT_NE(holdSkin(0, 0, m_folder), nullptr);
    EXPECT_EQ(counts(m_folder).initializeCalls, 2);
    // A plain caller has no hold to give back: the skin stays.
    GUI_SKIN::CSkinEntry *kept = loadSkin(0, 0, m_folder);
    EXPECT_FALSE(releaseSkin());
    EXPECT_TRUE(kept->isLoad());
    EXPECT_EQ(counts(m_folder).unloadGuiCalls, 1);
    EXPECT_EQ(holdSkin(0, 0, orvtest::makeTempDir()), kept);
    EXPECT_FALSE(releaseSkin());
}

TEST_F(SkinLoader, TwoThreadsAtOnceGetOneSkinMadeOnce)
{
    ASSERT_TRUE(putLibrary(m_folder, "skincounting.so"));
    std::atomic<int> waiting{0};
    GUI_SKIN::CSkinEntry *results[2] = {nullptr, nullptr};
    auto call = [&](int index) {
        ++waiting;
        // Both threads call as soon as both are running.
        while (waiting.load() < 2)
            std::this_thread::yield();
        results[index] = loadSkin(index, index, m_folder);
    };
    std::thread a(call, 0);
    std::thread b(call, 1);
    a.join();
    b.join();
    ASSERT_NE(results[0], nullptr);
    EXPECT_EQ(results[0], results[1]);
    const SkinTestCounts seen = counts(m_folder);
    EXPECT_EQ(seen.initializeCalls, 1);
    EXPECT_EQ(seen.loadGuiCalls, 1);
    // The themes are the winning caller's.
    EXPECT_EQ(seen.lastThemeColor, seen.lastThemeFont);
}

TEST_F(SkinLoader, TheSkinFromTheProgramFolderServesThroughTheHub)
{
    GUI_SKIN::CSkinEntry *skin = loadSkin(0, 0);
    ASSERT_NE(skin, nullptr) << "OrvaliteV2.so beside the test program";
    ASSERT_TRUE(skin->isLoad());
    QGlobalConfig::instance()->setSkin(skin);

    GUI_SKIN::CSkinEntry *served = QGlobalConfig::instance()->getSkin();
    ASSERT_EQ(served, skin);
    const QFont *font = served->get_font(27);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->family(), QStringLiteral("NanumGothic"));
    EXPECT_EQ(font->pixelSize(), 12);
    EXPECT_EQ(font->weight(), QFont::Bold);
    const QColor *define9 = served->get_define_color(9);
    ASSERT_NE(define9, nullptr);
    EXPECT_EQ(*define9, QColor(0x11, 0x21, 0x30));
}
