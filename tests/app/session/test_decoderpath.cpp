// A decoder's storage listing through the recording plug-in.
#include "sessionfixture.h"

#include <session/decfileentry.h>

namespace {

class DecoderPath : public SessionTest
{
};

// Both sessions use the same model and plug-in and differ in device type, so a difference in
// behaviour comes from the type.
TEST_F(DecoderPath, OnlyADecoderAsksItsPluginForTheListing)
{
    TySpDeviceInfo decoderRecord = AddCamera();
    // MakeSession copies the type from the record, so it has to be changed before the session is
    // made.
    decoderRecord->SetDeviceType(CPDIManage::kDecoderDeviceType);
    CPDIManage *decoder = MakeSession(decoderRecord);
    CPDIManage *camera = MakeSession(AddCamera());
    // The third line has a letter that is neither d nor f; its entry is still listed, with both
    // flags false.
    setReply("PDILIVE_GetPath", QStringLiteral("clips\td\nday1.mp4\tf\nodd\tx"));

    DEC_FILE_ENTRIES entries;
    ASSERT_TRUE(decoder->GetPath(QByteArray("ls\t/mmc/clips/"), entries));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.at(0).name, QStringLiteral("clips"));
    EXPECT_TRUE(entries.at(0).directory && !entries.at(0).file);
    EXPECT_TRUE(entries.at(1).file && !entries.at(1).directory);
    EXPECT_FALSE(entries.at(2).file || entries.at(2).directory);
    EXPECT_EQ(LastDocument("PDILIVE_GetPath"), QStringLiteral("ls\t/mmc/clips/"));

    // A filled list shows that the camera's call succeeds without clearing or adding entries. The
    // call count below stays at 1, the decoder's.
    DEC_FILE_ENTRIES untouched{DEC_FILE_ENTRY{QStringLiteral("kept"), false, true}};
    EXPECT_TRUE(camera->GetPath(QByteArray("ls\t/mmc/"), untouched));
    EXPECT_EQ(untouched.size(), 1);
    EXPECT_EQ(Calls("PDILIVE_GetPath").size(), 1);

    // A plug-in result of 0 must come back to the caller as false.
    setReturn("PDILIVE_GetPath", 0);
    DEC_FILE_ENTRIES failed;
    EXPECT_FALSE(decoder->GetPath(QByteArray("ls\t/usb/"), failed));
}

} // namespace
