/*
 * Tests how CLibWrapBase loads a plug-in, resolves its exports through a cache keyed by a caller's
 * id, and unloads it, using the real plug-in file pdibroken.pdi. CountingWrap counts the lookups
 * that get past the cache. Further tests check that one wrapper does not disturb another, which
 * folder, name and extension values are refused, and how a path is built. The last test checks the
 * table of export names, whose cache ids must not clash among the names that one adapter uses.
 */
#include <pdi/libwrapbase.h>
#include <pdi/pdiexportnames.h>
#include <testsupport.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Counts the real lookups behind Resolve.
class CountingWrap : public CLibWrapBase
{
public:
    using CLibWrapBase::Load;
    std::map<std::string, int> lookups;

protected:
    // Resolve reaches the library through this virtual method, so a call answered from the cache
    // leaves the count as it was.
    QFunctionPointer LookUp(const char *name) override
    {
        ++lookups[name];
        return CLibWrapBase::LookUp(name);
    }
};

// Given without a dot: the path is built as name, dot, extension.
const QString kExt = QStringLiteral("pdi");

} // namespace

TEST(CLibWrapBase, ResolvesEachNameOnceAndKeepsMissingOnesNullUntilUnload)
{
    CountingWrap lib;
    EXPECT_EQ(lib.Resolve(0, "PDICreate"), nullptr);  // nothing loaded: no lookup
    EXPECT_TRUE(lib.lookups.empty());
    ASSERT_TRUE(lib.Load(orvtest::binDir(), QStringLiteral("pdibroken"), kExt));
    EXPECT_TRUE(lib.IsLoaded());
    EXPECT_EQ(lib.GetPath(), QDir(orvtest::binDir()).absoluteFilePath("pdibroken.pdi"));

    // The numbers 0, 1 and 110 are the cache ids; a name must keep its own id, because the cached
    // address is found by id.
    const QFunctionPointer create = lib.Resolve(0, "PDICreate");
    const QFunctionPointer close = lib.Resolve(1, "PDIClose");
    ASSERT_NE(create, nullptr);
    ASSERT_NE(close, nullptr);
    EXPECT_NE(create, close);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lib.Resolve(1, "PDIClose"), close);
        EXPECT_EQ(lib.Resolve(0, "PDICreate"), create);
        EXPECT_EQ(lib.Resolve(110, "PDILIVE_Connect"), nullptr);
    }
    // Reading a missing key of the map gives 0, so these checks also fail if a name was not looked
    // up at all. PDILIVE_Connect shows that a null result is cached too: three calls, one lookup.
    EXPECT_EQ(lib.lookups["PDICreate"], 1);
    EXPECT_EQ(lib.lookups["PDIClose"], 1);
    EXPECT_EQ(lib.lookups["PDILIVE_Connect"], 1);

    // A second Load keeps the first library.
    EXPECT_TRUE(lib.Load(QStringLiteral("/nonexistent/other.pdi")));
    // The path given to the second Load does not exist, yet it returned true and the old address
    // still resolves.
    EXPECT_EQ(lib.Resolve(0, "PDICreate"), create);

    lib.Unload();
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_TRUE(lib.GetPath().isEmpty());
    // The address cached under id 0 must be dropped with the library, since it would point into
    // code that may no longer be mapped.
    EXPECT_EQ(lib.Resolve(0, "PDICreate"), nullptr);
    ASSERT_TRUE(lib.Load(orvtest::binDir(), QStringLiteral("pdibroken"), kExt));
    EXPECT_EQ(lib.Resolve(110, "PDILIVE_Connect"), nullptr);
    EXPECT_EQ(lib.lookups["PDILIVE_Connect"], 2);  // looked up afresh after the unload
}

// Two wrappers of one file: unloading one leaves the other working.
TEST(CLibWrapBase, WrappersOfOneFileAreIndependent)
{
    CLibWrapBase a;
    CLibWrapBase b;
    ASSERT_TRUE(a.Load(orvtest::binDir(), "pdibroken", kExt));
    EXPECT_FALSE(b.IsLoaded());
    ASSERT_TRUE(b.Load(orvtest::binDir(), "pdibroken", kExt));
    a.Unload();
    EXPECT_FALSE(a.IsLoaded());
    EXPECT_EQ(a.Resolve(0, "PDICreate"), nullptr);
    EXPECT_TRUE(b.IsLoaded());
    auto create = reinterpret_cast<PFN_PDICreate>(b.Resolve(0, "PDICreate"));
    ASSERT_NE(create, nullptr);
    // Calling the function, and not just comparing its address, shows that the code is still
    // mapped after the other wrapper's unload.
    EXPECT_EQ(create(PDI_TYPE_LIVE), 0u);
}

TEST(CLibWrapBase, RefusesNamesWithSeparatorsAndFilesOutsideTheFolder)
{
    const QString sub = orvtest::makeTempDir("plugins");
    // The file exists one level up, in the build's bin folder.
    QFile::copy(orvtest::binDir() + "/pdibroken.pdi", sub + "/../pdibroken.pdi");
    const QString bin = orvtest::binDir();
    struct Case { QString dir, name, ext; };
    // Several of these paths would lead to a real file if they were simply joined, so the refusal
    // must come from checking the parts. The null character matters because a C path ends there,
    // which would make the opened file differ from the checked name. The last entry is well formed
    // but has no file.
    const Case refused[] = {
        {bin, "../bin/pdibroken", kExt},
        {sub, "../pdibroken", kExt},
        {bin + "/..", "bin/pdibroken", kExt},
        {bin, "pdibroken", "pdi/../pdibroken.pdi"},
        {bin, "..\\pdibroken", kExt},
        {bin, QString("pdibroken") + QChar(0) + "x", kExt},
        {bin, "", kExt},
        {"relative/folder", "pdibroken", kExt},
        {bin, "nosuchplugin", kExt},
    };
    for (const Case &c : refused) {
        // A wrapper that has a library loaded answers true to a further Load, so one shared by the
        // cases could hide which of them was wrongly accepted.
        CLibWrapBase lib;
        EXPECT_FALSE(lib.Load(c.dir, c.name, c.ext)) << qPrintable(c.dir) << " " << qPrintable(c.name);
        EXPECT_FALSE(lib.IsLoaded());
    }
    CLibWrapBase lib;
    EXPECT_FALSE(lib.Load(QStringLiteral("pdibroken.pdi")));       // relative: search path
    EXPECT_FALSE(lib.Load(QStringLiteral("bin/pdibroken.pdi")));
    EXPECT_FALSE(lib.Load(bin));                                   // a folder, not a file
    EXPECT_FALSE(lib.IsLoaded());
}

TEST(CLibWrapBase, EmptyFolderMeansTheProgramsOwnFolder)
{
    QString path;
    // This step builds a path without loading anything; the result comes back through the pointer,
    // and the return value tells whether the parts were accepted.
    ASSERT_TRUE(CLibWrapBase::MakeLibraryPath(QString(), "Devport1", "pdi", &path));
    EXPECT_EQ(path, QCoreApplication::applicationDirPath() + "/Devport1.pdi");
    ASSERT_TRUE(CLibWrapBase::MakeLibraryPath("/opt/x", "name", "ext", &path));
    EXPECT_EQ(path, "/opt/x/name.ext");
    // The test programs live in the bin folder beside the plug-ins.
    CLibWrapBase lib;
    EXPECT_TRUE(lib.Load(QString(), "pdibroken", kExt));
}

TEST(PDIExportNames, TableNamesEveryHostExportWithDistinctCacheIdsPerFamily)
{
    // The sum is 133. Adding or removing an export changes PDIX_COUNT, and this line must then
    // change with it.
    EXPECT_EQ(int(PDIX_COUNT), 3 + 16 + 5 + 21 + 44 + 34 + 10);
    EXPECT_STREQ(g_PDIExportNames[PDIX_PDICreate].name, "PDICreate");
    // The position in the table and the cache id are separate numbers: PDIFreeStrMemory, for
    // instance, has id 50 although it ends the short run of base exports.
    EXPECT_EQ(g_PDIExportNames[PDIX_PDICreate].cacheId, 0);
    EXPECT_EQ(g_PDIExportNames[PDIX_PDIClose].cacheId, 1);
    EXPECT_EQ(g_PDIExportNames[PDIX_PDIFreeStrMemory].cacheId, 50);
    EXPECT_STREQ(g_PDIExportNames[PDIX_PDISETUP_UpgradeFirmware2].name, "PDISETUP_UpgradeFirmware2");
    EXPECT_EQ(g_PDIExportNames[PDIX_PDISETUP_ShowSetup].cacheId, 200);
    EXPECT_EQ(g_PDIExportNames[PDIX_PDILIVE_RegisterHandler].cacheId, 100);

    // Each adapter caches the base exports and one family: no two of them
    // may share an id, or the cache would hand one export's address to another.
    const char *families[] = {"PDIDECODER_", "PDIENCODER_", "PDIEXPORT_", "PDILIVE_",
                              "PDISEARCH_", "PDISETUP_"};
    for (const char *prefix : families) {
        // A new map for each family, because ids may repeat between families; only the base
        // exports are checked again with every one.
        std::map<int, std::string> ids;
        for (int i = 0; i < PDIX_COUNT; ++i) {
            const std::string name = g_PDIExportNames[i].name;
            // Relies on the base exports standing first in the table, with PDIFreeStrMemory as the
            // last of them.
            const bool base = i <= PDIX_PDIFreeStrMemory;
            if (!base && name.rfind(prefix, 0) != 0)
                continue;
            // emplace does not replace an existing entry, so on a clash the map still holds the
            // earlier name for the message.
            EXPECT_TRUE(ids.emplace(g_PDIExportNames[i].cacheId, name).second)
                << name << " shares id " << g_PDIExportNames[i].cacheId << " with "
                << ids[g_PDIExportNames[i].cacheId];
        }
    }
}
