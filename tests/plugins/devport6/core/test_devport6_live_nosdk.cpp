// Without the SDK (its folder holds no library) Devport6's objects are
// still made, and the live object's operations fail cleanly.

#include <devport6/core/devport6objects.h>
#include <devport6/sdk/sdkbinding.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

using namespace devport6;

// Points the SDK binding at an empty folder before any object is made, then creates each kind from
// 0 to 5 and runs a live object through its calls. Creation must succeed without the library; only
// the operations report failure.
TEST(Devport6WithoutSdk, ObjectsAreMadeAndTheirOperationsFail)
{
    QTemporaryDir empty;
    sdkbinding::SetLibraryFolder(empty.path());
    for (unsigned int kind = 0; kind <= 5; ++kind) {
        std::unique_ptr<CPDIObjectBase> object(CreateDevport6Object(kind));
        EXPECT_NE(object, nullptr) << kind;
    }
    CPDILive live;
    // The text is complete and well formed, so the refusal can't come from parsing it.
    EXPECT_FALSE(live.Connect(QStringLiteral("<ConnectionInfo><Address>127.0.0.1</Address><Port>1</Port>"
                                             "<User>admin</User><Password>secret</Password></ConnectionInfo>")));
    EXPECT_LT(live.ControlHandle(), 0);
    EXPECT_LT(live.MainStreamHandle(), 0);
    EXPECT_FALSE(live.IsConnected());
    EXPECT_EQ(live.SetChannel(0, 1, 0, 1), 0);
    EXPECT_FALSE(live.IsStreamOpened(QStringLiteral("<StreamInfo><StreamDataType>1</StreamDataType><Channel>0</Channel></StreamInfo>")));
    int in = 0, out = 0;
    EXPECT_FALSE(live.GetAlarmCount(&in, &out));
    std::string path = "ls";
    DEC_FILE_ENTRIES entries;
    EXPECT_FALSE(live.GetPath(&path, &entries));
    // Must also return normally when no session was ever made.
    live.Disconnect();
}
