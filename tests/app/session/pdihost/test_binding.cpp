/*
 * Checks how the plug-in adapters bind to a library: an export is looked up by name, its result is
 * kept until the unload, and a missing export, a missing object or a throw comes back as a plain
 * failure value. The tests drive real adapters against a recording plug-in and judge them mostly
 * by the calls it noted, not just by what the adapter returned. An adapter has to be loaded before
 * its operations reach the plug-in, and CloseAndUnload takes it back to the unbound state. Tests
 * script the plug-in through setReturn and setThrow, and clear its record with reset before a step
 * whose calls are to be seen alone.
 */
#include "../pditestfixture.h"

#include <session/pdihost/pdidecoderadapter.h>
#include <session/pdihost/pdiexportadapter.h>
#include <session/pdihost/pdiliveadapter.h>
#include <session/pdihost/pdisearchadapter.h>
#include <session/pdihost/pdisetupadapter.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

// A live adapter over a plug-in that lacks the named exports, counting
// the real lookups.
class HidingLiveAdapter : public CPDILiveAdapter
{
public:
    // Names in this set resolve to null. The set is read at lookup time, so a change affects only
    // exports that have not been resolved yet.
    std::set<std::string> hidden;
    std::map<std::string, int> lookups;

protected:
    // The count goes up before the hidden check, so a lookup that finds nothing is counted as
    // well. Without that, a repeated search for a missing export would go unnoticed.
    QFunctionPointer LookUp(const char *name) override
    {
        ++lookups[name];
        return hidden.count(name) ? nullptr : CPDILiveAdapter::LookUp(name);
    }
};

// The order carries meaning: the position is the type number that GetType() returns and PDICreate
// receives, so the live adapter stands at 0 and the encoder adapter at 5. A new kind has to go in
// at its own number.
std::vector<std::unique_ptr<CPDIAdapterBase>> everyAdapter()
{
    std::vector<std::unique_ptr<CPDIAdapterBase>> all;
    all.push_back(std::make_unique<CPDILiveAdapter>());
    all.push_back(std::make_unique<CPDISearchAdapter>());
    all.push_back(std::make_unique<CPDIDecoderAdapter>());
    all.push_back(std::make_unique<CPDIExportAdapter>());
    all.push_back(std::make_unique<CPDISetupAdapter>());
    all.push_back(std::make_unique<CPDIEncoderAdapter>());
    return all;
}

} // namespace

using Binding = PluginTest;

TEST_F(Binding, EveryAdapterCreatesItsKindAndClosesIt)
{
    auto adapters = everyAdapter();
    for (unsigned int type = 0; type < adapters.size(); ++type) {
        CPDIAdapterBase &a = *adapters[type];
        EXPECT_EQ(a.GetType(), type);
        ASSERT_TRUE(a.Load(PluginDir(), Name(), Ext()));
        EXPECT_TRUE(a.IsLoaded());
        EXPECT_NE(a.GetHandle(), 0u);
        // A second load keeps the library and the object.
        const PDIHANDLE handle = a.GetHandle();
        // Load reports success on an adapter that is already loaded but leaves its handle alone. A
        // fresh object here would leak the first one and make the counts below exceed six.
        EXPECT_TRUE(a.Load(PluginDir(), Name(), Ext()));
        EXPECT_EQ(a.GetHandle(), handle);
    }
    // Load ran twice for each adapter, yet only one creation each is recorded, in type order 0 to
    // 5.
    const QList<PDITestCall> creates = Calls("PDICreate");
    ASSERT_EQ(creates.size(), 6);
    for (int type = 0; type < 6; ++type)
        EXPECT_EQ(creates[type].values, QList<qint64>({type}));
    EXPECT_EQ(objectCount(), 6);

    std::set<PDIHANDLE> handles;
    for (auto &a : adapters)
        handles.insert(a->GetHandle());
    // A set drops duplicates, so six entries prove that no two adapters share an object.
    EXPECT_EQ(handles.size(), 6u);
    for (auto &a : adapters) {
        a->CloseAndUnload();
        EXPECT_FALSE(a->IsLoaded());
        EXPECT_EQ(a->GetHandle(), 0u);
    }
    EXPECT_EQ(Calls("PDIClose").size(), 6);
    EXPECT_EQ(objectCount(), 0);
    adapters.clear();  // closing again on destruction calls nothing
    EXPECT_EQ(Calls("PDIClose").size(), 6);
}

TEST_F(Binding, APluginThatCreatesNothingLeavesTheAdapterUnloaded)
{
    CPDILiveAdapter broken;
    EXPECT_FALSE(broken.Load(PluginDir(), "pdibroken", Ext()));
    EXPECT_FALSE(broken.IsLoaded());
    EXPECT_EQ(broken.GetHandle(), 0u);
    EXPECT_FALSE(broken.IsConnected());  // the broken library exports it, but it is gone
    // Without an object, Connect has to fail by itself instead of calling into a library that has
    // been let go.
    EXPECT_FALSE(broken.Connect("h", 1, 2, "u", "p", "", 0, false, 0, ""));

    // This time the library is the working one and only the creation returns 0, so the failure
    // comes from the zero handle. The adapter must give up the library again and report itself
    // unloaded.
    setReturn("PDICreate", 0);
    CPDISearchAdapter refused;
    EXPECT_FALSE(refused.Load(PluginDir(), Name(), Ext()));
    EXPECT_FALSE(refused.IsLoaded());
    EXPECT_EQ(Calls("PDICreate").size(), 1);
    EXPECT_TRUE(Calls("PDIClose").isEmpty());  // nothing was created, nothing to close
}

TEST_F(Binding, AMissingExportFailsEveryTimeWithoutASecondLookup)
{
    HidingLiveAdapter a;
    // The three hidden exports have different failure values: false, a null pointer and 0.
    // PDILIVE_SetStreamType stays visible as the control that is expected to work.
    a.hidden = {"PDILIVE_IsConnected", "PDILIVE_GetStreamName", "PDILIVE_GetCameraConfig"};
    ASSERT_TRUE(a.Load(PluginDir(), Name(), Ext()));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(a.IsConnected());
        EXPECT_EQ(a.GetStreamName(1), nullptr);
        bool flag = false;
        QString text;
        EXPECT_EQ(a.GetCameraConfig(1, &flag, &text), 0);
        EXPECT_TRUE(a.SetStreamType(1));
    }
    // Three rounds cost one lookup per name, so a null result is remembered just as a found
    // address is. A cache that used null to mean "not looked up yet" would count 3 for the hidden
    // names.
    EXPECT_EQ(a.lookups["PDILIVE_IsConnected"], 1);
    EXPECT_EQ(a.lookups["PDILIVE_GetStreamName"], 1);
    EXPECT_EQ(a.lookups["PDILIVE_SetStreamType"], 1);
    // The cached address is really called each time: one lookup, three calls.
    EXPECT_EQ(CallNames().count("PDILIVE_SetStreamType"), 3);
    EXPECT_FALSE(CallNames().contains("PDILIVE_IsConnected"));

    // After an unload every export is looked up afresh.
    a.CloseAndUnload();
    // While unloaded the operation fails before it reaches LookUp, so the count stays at 1.
    EXPECT_FALSE(a.IsConnected());
    EXPECT_EQ(a.lookups["PDILIVE_IsConnected"], 1);
    ASSERT_TRUE(a.Load(PluginDir(), Name(), Ext()));
    // Names are hidden during Load and shown only afterwards. That IsConnected() then succeeds
    // shows that Load itself does not resolve this export; the first use does, which brings the
    // count to 2.
    a.hidden.clear();
    EXPECT_TRUE(a.IsConnected());
    EXPECT_EQ(a.lookups["PDILIVE_IsConnected"], 2);
}

// Whatever order the exports are first used in, each operation reaches its
// own export: a shared cache slot would send one to another's address.
TEST_F(Binding, ExportsNeverGetEachOthersAddress)
{
    CPDILiveAdapter live;
    ASSERT_TRUE(live.Load(PluginDir(), Name(), Ext()));
    QList<CPDIChannelStatus> items;
    QString s1, s2, s3;
    std::vector<std::pair<QString, std::function<void()>>> ops = {
        {"PDILIVE_IsConnected", [&] { live.IsConnected(); }},
        {"PDILIVE_Disconnect", [&] { live.Disconnect(); }},
        {"PDILIVE_SetStreamType", [&] { live.SetStreamType(1); }},
        {"PDILIVE_SetViewLayout", [&] { live.SetViewLayout(9); }},
        {"PDILIVE_SetEventChannel", [&] { live.SetEventChannel(1); }},
        {"PDILIVE_GetChannelStatus", [&] { live.GetChannelStatus(0, 1, 0, items); }},
        {"PDILIVE_DoPTZAction", [&] { live.MovePreset(1); }},
        {"PDILIVE_SetPTZAction", [&] { live.SetPreset(1); }},
        {"PDILIVE_DoManualTrigger", [&] { live.DoManualTrigger(1, 0); }},
        {"PDILIVE_IsEnableP2P", [&] { live.IsEnableP2P(); }},
        {"PDILIVE_SetP2PInfo", [&] { live.SetP2PInfo(1, s1, s2, s3); }},
        {"PDILIVE_RemoveAllChannel", [&] { live.RemoveAllChannel(); }},
        {"PDILIVE_Pause", [&] { live.Pause({1}); }},
        {"PDILIVE_Resume", [&] { live.Resume({1}); }},
        {"PDILIVE_GetAlarmCount", [&] { live.GetAlarmCount(nullptr, nullptr); }},
    };
    // The first round fills the cache in the listed order. The list is then reversed and the
    // adapter reloaded to empty the cache, so in the second round PDILIVE_GetAlarmCount is
    // resolved first and PDILIVE_IsConnected last. A slot shared by two exports would show up in
    // at least one of the rounds.
    for (int round = 0; round < 2; ++round) {
        for (auto &op : ops) {
            // Clearing the record first lets the check demand exactly one call, so an operation
            // that reaches a second export fails too.
            reset();
            op.second();
            EXPECT_EQ(CallNames(), QStringList({op.first})) << qPrintable(op.first);
        }
        std::reverse(ops.begin(), ops.end());
        live.CloseAndUnload();
        ASSERT_TRUE(live.Load(PluginDir(), Name(), Ext()));
    }
}

// The relay and P2P calls of the live, search and export families reach
// their own family's exports: live's lie apart in its table, so a family
// given the wrong place would call a neighbour of the same signature.
TEST_F(Binding, RelayCallsReachTheirFamilysExports)
{
    CPDILiveAdapter live;
    CPDISearchAdapter search;
    CPDIExportAdapter exporter;
    ASSERT_TRUE(live.Load(PluginDir(), Name(), Ext()));
    ASSERT_TRUE(search.Load(PluginDir(), Name(), Ext()));
    ASSERT_TRUE(exporter.Load(PluginDir(), Name(), Ext()));
    QString s1, s2, s3, address;
    // The returned functions run after this lambda has ended. They hold references to the adapter,
    // the strings and address, all of which belong to the test body and must outlive them.
    auto relayOps = [&](auto &adapter, const QString &family) {
        return std::vector<std::pair<QString, std::function<void()>>>{
            {family + "_IsSupportDdvrls", [&] { adapter.IsSupportDdvrls(); }},
            {family + "_SetSupportDdvrls", [&] { adapter.SetSupportDdvrls(true, s1, s2, s3); }},
            {family + "_GetDdvrlsAddress", [&] { adapter.GetDdvrlsAddress(&address); }},
            {family + "_IsEnableP2P", [&] { adapter.IsEnableP2P(); }},
            {family + "_SetP2PInfo", [&] { adapter.SetP2PInfo(1, s1, s2, s3); }},
        };
    };
    for (const auto &ops : {relayOps(live, "PDILIVE"), relayOps(search, "PDISEARCH"), relayOps(exporter, "PDIEXPORT")}) {
        for (const auto &op : ops) {
            reset();
            op.second();
            EXPECT_EQ(CallNames(), QStringList({op.first})) << qPrintable(op.first);
        }
    }
}

TEST_F(Binding, AThrowingExportLogsItsLineAndTheAdapterStaysLoaded)
{
    CPDILiveAdapter live;
    CPDISearchAdapter search;
    CPDIExportAdapter exporter;
    CPDISetupAdapter setup;
    ASSERT_TRUE(live.Load(PluginDir(), Name(), Ext()));
    ASSERT_TRUE(search.Load(PluginDir(), Name(), Ext()));
    ASSERT_TRUE(exporter.Load(PluginDir(), Name(), Ext()));
    ASSERT_TRUE(setup.Load(PluginDir(), Name(), Ext()));
    CPDISearchRecStatusParam status;
    // 42 is a marker: the GetRecordStatus case checks that it is still there, so a call that
    // throws must not touch the caller's status.
    status.SetRange(42);
    struct Case {
        const char *exportName;
        std::function<bool()> op;  // true when the failure value came back
        const char *line;
    };
    // Where a call's result is discarded the op simply returns true, and the log line is the real
    // check. The line names the method that does the work, not always the one called: SeekLast
    // logs as DoPlayback, OpenStreamEx as OpenStream and GetVAEventCount as GetEventCount.
    const Case cases[] = {
        {"PDILIVE_Connect", [&] { return !live.Connect("h", 1, 2, "u", "p", "", 0, false, 0, ""); },
         "[CPDILiveAdapter::Connect] ERROR - Unexpected Exception\n"},
        {"PDILIVE_DoPTZAction", [&] { live.ControlPanTilt(1, 2, 3, 0, 0, 0); return true; },
         "[CPDILiveAdapter::ControlPanTilt] ERROR - Unexpected Exception\n"},
        {"PDILIVE_ToggleRelay", [&] { live.ToggleRelay(1, true); return true; },
         "[CPDILiveAdapter::ToggleRelay] ERROR - Unexpected Exception\n"},
        {"PDISEARCH_OpenStreamEx", [&] { return !search.OpenStreamEx(1, {1, 2}, QDateTime()); },
         "[CPDISearchAdapter::OpenStream] ERROR - Unexpected Exception\n"},
        {"PDISEARCH_DoPlayback", [&] { search.SeekLast(); return true; },
         "[CPDISearchAdapter::DoPlayback] ERROR - Unexpected Exception\n"},
        {"PDISEARCH_GetRecordStatus",
         [&] { return !search.GetRecordStatus(1, 0, QDateTime(), status) && status.GetRange() == 42; },
         "[CPDISearchAdapter::GetRecordStatus] ERROR - Unexpected Exception\n"},
        {"PDISEARCH_GetVAEventCount",
         [&] { int n = 5; return !search.GetVAEventCount({}, {}, 0, QDateTime(), QDateTime(), false, false, &n); },
         "[CPDISearchAdapter::GetEventCount] ERROR - Unexpected Exception\n"},
        {"PDISEARCH_CalcExportDataSize",
         [&] { return search.CalcExportDataSize({}, QDateTime(), QDateTime(), false, false, 0, true, 0, false) == 0; },
         "[CPDISearchAdapter::CalcExportDataSize] ERROR - Unexpected Exception\n"},
        {"PDIEXPORT_Start",
         [&] { return !exporter.Start("", QDateTime(), QDateTime(), false, false, 0, "", true); },
         "[CPDIExportAdapter::Start] ERROR - Unexpected Exception\n"},
        {"PDISETUP_ShowSetup", [&] { return !setup.ShowSetup(); },
         "[CPDISetupAdapter::ShowSetup] ERROR - Unexpected Exception\n"},
    };
    for (const Case &c : cases) {
        // The export is set to return 1 before it is told to throw, so a failure value can only
        // come from the exception path and not from an ordinary refusal by the plug-in.
        setReturn(c.exportName, 1);
        setThrow(c.exportName, true);
        // The log keeps growing across cases, so only the lines added after this point are
        // searched. The whole line has to match, once.
        const int before = Log().size();
        EXPECT_TRUE(c.op()) << c.exportName;
        const QStringList lines = Log().mid(before);
        EXPECT_EQ(lines.count(QString::fromLatin1(c.line)), 1) << c.exportName << ": " << qPrintable(lines.join("|"));
        // The throw is switched off again so that the calls after the loop can show the same
        // adapters still working.
        setThrow(c.exportName, false);
    }
    EXPECT_TRUE(live.IsLoaded() && search.IsLoaded() && exporter.IsLoaded() && setup.IsLoaded());
    EXPECT_TRUE(live.Connect("h", 1, 2, "u", "p", "", 0, false, 0, ""));
    EXPECT_TRUE(setup.ShowSetup());
}

TEST_F(Binding, ReturnedStringsAreReleasedByTheHost)
{
    CPDILiveAdapter a;
    char *str = new char[8];
    // FreeString takes the address of the pointer so that it can null it. Without a loaded object
    // the string is neither freed nor nulled, which lets the same buffer serve for the second
    // call.
    a.FreeString(&str);      // no object: nothing happens
    EXPECT_NE(str, nullptr);
    ASSERT_TRUE(a.Load(PluginDir(), Name(), Ext()));
    // The buffer has to come from new[] because this path ends in delete[].
    a.FreeString(&str);      // the plug-in has no PDIFreeStrMemory: delete[] here
    EXPECT_EQ(str, nullptr);
    // A null argument has no result to compare; the call only has to return.
    a.FreeString(nullptr);
}

TEST_F(Binding, PluginFileNamesMustStayInThePluginFolder)
{
    CPDILiveAdapter a;
    // Each refusal takes another route out of the folder: climbing in the name, climbing in the
    // folder with a subfolder in the name, an absolute path in the name with no folder, and a bare
    // file name with no folder at all.
    EXPECT_FALSE(a.Load(PluginDir(), "../bin/pditest", Ext()));
    EXPECT_FALSE(a.Load(PluginDir() + "/..", "bin/pditest", Ext()));
    EXPECT_FALSE(a.Load(QString(), "/" + PluginDir() + "/pditest", Ext()));
    EXPECT_FALSE(a.Load(QStringLiteral("pditest.pdi")));
    EXPECT_FALSE(a.IsLoaded());
    // No creation is recorded, so the refusals come before any plug-in object is made.
    EXPECT_TRUE(Calls("PDICreate").isEmpty());
    // The same adapter then loads normally, so earlier refusals leave nothing behind that blocks
    // it.
    EXPECT_TRUE(a.Load(PluginDir(), Name(), Ext()));
}
