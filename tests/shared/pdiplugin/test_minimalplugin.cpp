// A plug-in made of the framework alone (tests/sim/plugins/pdiminimal),
// driven through the host's adapters: the framework stands without any
// device plug-in's code.

#include <testsupport.h>

#include <pdi/libwrapbase.h>
#include <session/pdihost/pdidecoderadapter.h>
#include <session/pdihost/pdiexportadapter.h>
#include <session/pdihost/pdiliveadapter.h>
#include <session/pdihost/pdisearchadapter.h>
#include <session/pdihost/pdisetupadapter.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

const char kName[] = "pdiminimal";
const char kExt[] = "pdi";

// The starting values differ from what the test expects, so a handler that was not called cannot
// pass for one that was.
struct Notified {
    PDIHANDLE handle = 0;
    int code = -1;
    int value = -1;
    int count = 0;
};

// The user pointer given at registration comes back here as the Notified to fill. The count tells
// one delivery from several.
void OnNotify(PDIHANDLE handle, _PDINOTIFYMSG *msg, void *user)
{
    auto *n = static_cast<Notified *>(user);
    n->handle = handle;
    n->code = msg->code;
    n->value = msg->value;
    ++n->count;
}

} // namespace

TEST(MinimalPlugin, the_kinds_it_makes_are_created_and_closed_through_the_adapters)
{
    // Held through the base class, so one loop runs the same life cycle for each kind.
    std::vector<std::unique_ptr<CPDIAdapterBase>> made;
    made.push_back(std::make_unique<CPDILiveAdapter>());
    made.push_back(std::make_unique<CPDIDecoderAdapter>());
    made.push_back(std::make_unique<CPDIEncoderAdapter>());
    for (auto &a : made) {
        SCOPED_TRACE(a->GetType());
        ASSERT_TRUE(a->Load(orvtest::binDir(), kName, kExt));
        EXPECT_NE(a->GetHandle(), 0u);
        // Close ends the object but keeps the library loaded, so Create below works without
        // another Load. CloseAndUnload lets go of both.
        a->Close();
        EXPECT_EQ(a->GetHandle(), 0u) << "PDIClose clears the handle";
        EXPECT_TRUE(a->Create()) << "a new object after the close";
        EXPECT_NE(a->GetHandle(), 0u);
        a->CloseAndUnload();
        EXPECT_FALSE(a->IsLoaded());
    }

    // PDICreate answers 0 for the kinds the factory does not make, and the
    // adapter lets the library go again.
    std::vector<std::unique_ptr<CPDIAdapterBase>> refused;
    refused.push_back(std::make_unique<CPDISearchAdapter>());
    refused.push_back(std::make_unique<CPDIExportAdapter>());
    refused.push_back(std::make_unique<CPDISetupAdapter>());
    for (auto &a : refused) {
        SCOPED_TRACE(a->GetType());
        EXPECT_FALSE(a->Load(orvtest::binDir(), kName, kExt));
        EXPECT_FALSE(a->IsLoaded());
        EXPECT_EQ(a->GetHandle(), 0u);
    }
}

// Loads the library without an adapter, so no plug-in object is created and only the exported
// names are tested.
TEST(MinimalPlugin, its_protocol_id_and_its_map_decide_what_it_exports)
{
    CLibWrapBase lib;
    ASSERT_TRUE(lib.Load(orvtest::binDir(), kName, kExt));
    auto protocolId = reinterpret_cast<PFN_PDIGetProtocolID>(lib.Resolve(1, "PDIGetProtocolID"));
    // Must stop the test on null, because the next line calls through the pointer.
    ASSERT_NE(protocolId, nullptr);
    EXPECT_EQ(protocolId(), 99);
    EXPECT_NE(lib.Resolve(2, "PDILIVE_Connect"), nullptr);
    EXPECT_NE(lib.Resolve(3, "PDIENCODER_OpenAudio"), nullptr);
    EXPECT_EQ(lib.Resolve(4, "PDISEARCH_Connect"), nullptr) << "not in its version script";
    EXPECT_EQ(lib.Resolve(5, "PDISETUP_UpgradeFirmware2"), nullptr);
}

TEST(MinimalPlugin, the_live_object_reaches_the_host_through_the_framework_registry)
{
    CPDILiveAdapter live;
    ASSERT_TRUE(live.Load(orvtest::binDir(), kName, kExt));
    // Must stay alive while it is registered. It is destroyed before live, being declared later,
    // so the handlers are removed and the library unloaded before the test ends.
    Notified n;
    live.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(PDINotifyHandler(&OnNotify)), &n);
    EXPECT_TRUE(live.Connect("127.0.0.1", 554, 80, "u", "p", QString(), 0, false, 0, QString()));
    EXPECT_TRUE(live.IsConnected());
    // Checked straight after Connect, so the notification has to arrive before Connect returns.
    EXPECT_EQ(n.count, 1);
    EXPECT_EQ(n.handle, live.GetHandle());
    EXPECT_EQ(n.code, 1);
    EXPECT_EQ(n.value, 1);

    // What the family base refuses for a family without it.
    EXPECT_FALSE(live.EnableAudioTwoWay(true));
    // The length 2 covers the two letters without the terminating zero.
    EXPECT_FALSE(live.SetMicData(reinterpret_cast<const unsigned char *>("ab"), 2));
    EXPECT_FALSE(live.SetStreamType(1));
    EXPECT_FALSE(live.SetChannel(0, 1, 1, 0));
    // These three return nothing to check, so the connection state afterwards stands in for a
    // result.
    live.Pause({0});
    live.Resume({0});
    live.SetViewLayout(9);
    EXPECT_TRUE(live.IsConnected()) << "the refused operations changed nothing";

    live.UnregisterAllHandlers(PDI_HANDLER_NOTIFY);
    live.Disconnect();
    EXPECT_FALSE(live.IsConnected());
    // Connecting again would raise the count to 2 if the handler were still registered.
    EXPECT_TRUE(live.Connect("127.0.0.1", 554, 80, "u", "p", QString(), 0, false, 0, QString()));
    EXPECT_EQ(n.count, 1) << "no handler after UnregisterAllHandlers";
    live.CloseAndUnload();
}
