// The SDK binding, once per process: built once for each library it is
// tested with (ORV_SDK_VARIANT): the SDK beside the program, none, one
// without SetDeviceSessionID, one without CreateDevice.
#include "zksdk_peer.h"

#include <devport6/sdk/sdkbinding.h>
#include <devport6/sdk/sdkdeviceregistry.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>

using namespace devport6;

namespace {

// One test is compiled into each program, picked by ORV_SDK_VARIANT, because a successful load
// lasts for the whole process and the next test would inherit it. The test points the binding at a
// folder where it needs a special library, calls LoadSdkLibrary and reads the resolved entries
// through Entry. The variants other than the default then create a session through the registry to
// see what the absent piece does to it. The folder has to be set before the first load. The
// preprocessor takes undefined names as 0, so a build that leaves ORV_SDK_VARIANT out gets the
// default test.
#define VARIANT_DEFAULT 0
#define VARIANT_MISSING 1
#define VARIANT_NOSESSIONID 2
#define VARIANT_NOCREATEDEVICE 3

// Opening the same path again yields the library already in the process, so the counters read here
// are those the binding's own calls moved. A library without the counter export gives -1, which no
// expected count matches.
[[maybe_unused]] int CallCount(const char *name)
{
    QLibrary lib(sdkbinding::LibraryPath());
    auto fn = reinterpret_cast<int (*)(const char *)>(lib.resolve("ZkSdkCallCount"));
    return fn ? fn(name) : -1;
}

[[maybe_unused]] std::unique_ptr<_KeyToValues> Direct(quint16 port)
{
    auto record = std::make_unique<_KeyToValues>(20, 1024);
    record->Add("ADDRESS", "127.0.0.1");
    record->Add("PORT", QByteArray::number(port).constData());
    record->Add("LOGIN_ID", "admin");
    record->Add("LOGIN_PW", "secret");
    return record;
}

#if ORV_SDK_VARIANT == VARIANT_DEFAULT

TEST(SdkBinding, LoadsOnceByAbsolutePathFromTheProgramsFolder)
{
    EXPECT_EQ(sdkbinding::LibraryPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/ZKSDKx86.so"));
    EXPECT_EQ(sdkbinding::SdkHandle(), 0);
    ASSERT_TRUE(LoadSdkLibrary());
    // Kept to compare after the second load: the same handle and call counts still at 1 show that
    // the repeat did no work.
    const int handle = sdkbinding::SdkHandle();
    EXPECT_NE(handle, 0);
    EXPECT_TRUE(LoadSdkLibrary());
    EXPECT_EQ(sdkbinding::SdkHandle(), handle);
    EXPECT_EQ(CallCount("CreateSDKEx"), 1);
    EXPECT_EQ(CallCount("SetSDKType"), 1);
    // Both sides are booleans, so this demands an empty entry for DeleteSDK and a resolved one for
    // each other slot of the range.
    for (int slot = sdkbinding::CreateSDKEx; slot < sdkbinding::FirstRequestSlot; ++slot)
        EXPECT_EQ(slot == sdkbinding::DeleteSDK, sdkbinding::Entry(slot) == nullptr) << sdkbinding::SlotName(slot);
    EXPECT_EQ(sdkbinding::Entry(sdkbinding::CreateSDK), nullptr);
    // Loading leaves the request slots empty; a null here is the expected state and not a failed
    // load.
    for (int slot = sdkbinding::FirstRequestSlot; slot < sdkbinding::SlotCount; ++slot)
        EXPECT_EQ(sdkbinding::Entry(slot), nullptr) << sdkbinding::SlotName(slot);
    EXPECT_STREQ(sdkbinding::SlotName(sdkbinding::SlotCount - 1), "req_push_control");
}

#elif ORV_SDK_VARIANT == VARIANT_MISSING

TEST(SdkBinding, AMissingLibraryFailsCleanlyAndIsTriedAgain)
{
    const QString folder = orvtest::makeTempDir(QStringLiteral("sdk"));
    sdkbinding::SetLibraryFolder(folder);
    EXPECT_FALSE(LoadSdkLibrary());
    // The registry is made all the same; its sessions fail and nothing is kept.
    SdkDeviceRegistry *registry = SdkDeviceRegistry::Instance();
    // Port 1 needs no listener, since without the library the session never gets as far as a
    // connection.
    const auto session = registry->CreateSession(SdkDevice::OwnerLive, *Direct(1), SdkDeviceRegistry::Direct);
    ASSERT_TRUE(session);
    EXPECT_LT(session->GetDeviceHandle(), 0);
    EXPECT_FALSE(session->RequestSetupBlock());
    EXPECT_FALSE(registry->FindSession(session->GetDeviceHandle()));
    EXPECT_FALSE(registry->RemoveSession(session->GetDeviceHandle()));
    // Not on the search path either: only the named file is tried.
    EXPECT_FALSE(LoadSdkLibrary());
    // Put into the very folder that failed before, so the next call succeeds only if the earlier
    // failure was not remembered.
    ASSERT_TRUE(QFile::copy(orvtest::binDir() + QStringLiteral("/ZKSDKx86.so"), folder + QStringLiteral("/ZKSDKx86.so")));
    EXPECT_TRUE(LoadSdkLibrary());
    EXPECT_NE(sdkbinding::SdkHandle(), 0);
}

#elif ORV_SDK_VARIANT == VARIANT_NOSESSIONID

TEST(SdkBinding, WithoutSetDeviceSessionIdTheIdIsOnlyStored)
{
    sdkbinding::SetLibraryFolder(orvtest::binDir() + QStringLiteral("/zksdkx86-nosessionid"));
    ASSERT_TRUE(LoadSdkLibrary());
    // An absent SetDeviceSessionID leaves its slot null but does not make the load fail.
    EXPECT_EQ(sdkbinding::Entry(sdkbinding::SetDeviceSessionID), nullptr);
    EXPECT_NE(sdkbinding::Entry(sdkbinding::CreateDevice), nullptr);
    zksdktest::DeviceSim sim;
    ASSERT_TRUE(sim.start());
    SdkDeviceRegistry *registry = SdkDeviceRegistry::Instance();
    const auto session = registry->CreateSession(SdkDevice::OwnerLive, *Direct(sim.port()), SdkDeviceRegistry::Direct);
    ASSERT_GE(session->GetDeviceHandle(), 0);
    session->SetSessionId("SID-7");
    EXPECT_EQ(session->GetSessionId(), "SID-7");
    EXPECT_TRUE(session->RequestSetupBlock());
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=5 ")));
    // The wait above matters: value(0) of an empty list is a default record whose session is empty
    // too, and the check would pass without a request.
    EXPECT_EQ(sim.received(5).value(0).session, QString());
    EXPECT_TRUE(registry->RemoveSession(session->GetDeviceHandle()));
}

#elif ORV_SDK_VARIANT == VARIANT_NOCREATEDEVICE

TEST(SdkBinding, WithoutCreateDeviceEverySessionFails)
{
    sdkbinding::SetLibraryFolder(orvtest::binDir() + QStringLiteral("/zksdkx86-nocreatedevice"));
    ASSERT_TRUE(LoadSdkLibrary());
    EXPECT_EQ(sdkbinding::Entry(sdkbinding::CreateDevice), nullptr);
    SdkDeviceRegistry *registry = SdkDeviceRegistry::Instance();
    const auto session = registry->CreateSession(SdkDevice::OwnerLive, *Direct(1), SdkDeviceRegistry::Direct);
    EXPECT_EQ(session->GetDeviceHandle(), -1);
    // The failed session carries -1 as its handle, and looking up that value must not find it.
    EXPECT_FALSE(registry->FindSession(-1));
    EXPECT_FALSE(session->RequestSetupBlock());
}

#endif

} // namespace
