/*
 * Checks the device record: its defaults, its conversion from and to a stored row, the child
 * records made for a recorder's channels and monitors, and what each of two copy operations
 * carries over. A row is a list of values in the order of DeviceColumns(), so the tests find a
 * value by its column's index. SampleRow supplies the input for the row tests, and MakeRecorder
 * that for the channel and copy tests. The last test leaves the record and checks status values
 * and time arithmetic.
 */
#include <common/seedcipher.h>
#include <devices/channelrecords.h>
#include <devices/deviceinfo.h>
#include <devices/devicerow.h>
#include <devices/devicestatus.h>

#include "qtprint.h"

#include <gtest/gtest.h>

#include <QUuid>

TEST(DeviceInfo, NewRecordHasTheDefaults)
{
    DEVICE_INFO d;
    EXPECT_EQ(d.GetDeviceType(), 2);
    EXPECT_EQ(d.GetProtocolType(), 3);
    EXPECT_EQ(d.GetStreamPort(), 554);
    EXPECT_EQ(d.GetSetupPort(), 80);
    EXPECT_EQ(d.GetWebserverPort(), 80);
    EXPECT_EQ(d.GetRtspPort(), 554);
    EXPECT_EQ(d.GetHttpPort(), 80);
    EXPECT_EQ(d.GetHttpsPort(), 443);
    EXPECT_EQ(d.GetLowStream(), 2);
    EXPECT_EQ(d.GetHighStream(), 0);
    EXPECT_EQ(d.GetManageID(), -1);
    EXPECT_EQ(d.GetID(), "admin");
    // Compared with the setting instead of a literal, because the default password can be changed
    // at run time.
    EXPECT_EQ(d.GetPassword(), DEVICE_INFO::DefaultPassword());
    EXPECT_EQ(d.GetDiscoveryFamily(), -1);
    EXPECT_FALSE(d.IsEventEnable());
    for (int i = 0; i < DEVICE_INFO::kEventSlotCount; ++i)
        EXPECT_FALSE(d.GetEventSlot(i).IsEnabled());
}

TEST(DeviceInfo, DefaultPasswordIsASetting)
{
    // The default is shared by the whole process, so it is put back at the end for the tests that
    // follow. The check in between is an EXPECT, which lets the restoring line run even when it
    // fails.
    const QString before = DEVICE_INFO::DefaultPassword();
    DEVICE_INFO::SetDefaultPassword("s3cret");
    DEVICE_INFO d;
    EXPECT_EQ(d.GetPassword(), "s3cret");
    DEVICE_INFO::SetDefaultPassword(before);
}

TEST(DeviceInfo, NamesFallBackToReportedNameThenCamera)
{
    DEVICE_INFO d;
    // With true, the name falls back from the set name to the reported one and then to "Camera";
    // with false, only the set name is returned, even if empty.
    EXPECT_EQ(d.GetDeviceName(true), "Camera");
    EXPECT_EQ(d.GetDeviceName(false), "");
    d.SetReportedName("Lobby");
    EXPECT_EQ(d.GetDeviceName(true), "Lobby");
    EXPECT_TRUE(d.SetDeviceName("Gate"));
    // The setter reports whether the name changed, so setting the same one again gives false.
    EXPECT_FALSE(d.SetDeviceName("Gate"));
    EXPECT_EQ(d.GetDeviceName(true), "Gate");
}

TEST(DeviceInfo, ServicePortBySearchPortAndType)
{
    DEVICE_INFO d;
    d.SetDeviceType(NVR);
    d.SetStreamPort(7000);
    d.SetHttpPort(8080);
    // Three different ports show which one is picked. A search port other than 0 wins for either
    // type; without one, the recorder uses its stream port and the camera its HTTP port.
    EXPECT_EQ(d.GetServicePort(), 7000);
    d.SetSearchPort(9000);
    EXPECT_EQ(d.GetServicePort(), 9000);
    d.SetSearchPort(0);
    d.SetDeviceType(ZELKOR_CAMERA);
    EXPECT_EQ(d.GetServicePort(), 8080);
    EXPECT_TRUE(d.IsNotRecorder());
}

TEST(DeviceInfo, ViewOptionsSetAndClearBits)
{
    DEVICE_INFO d;
    d.AddViewOptions(1 | 4);
    EXPECT_TRUE(d.HasViewOption(4));
    // One common bit is enough: the options are 5, and 5 & 6 leaves 4. Once bit 4 is removed, 1 &
    // 6 is 0.
    EXPECT_TRUE(d.HasViewOption(2 | 4));
    d.RemoveViewOptions(4);
    EXPECT_FALSE(d.HasViewOption(4 | 2));
    EXPECT_EQ(d.GetViewOptions(), 1u);
}

namespace {

// Builds one value per column, in column order. The order of the branches matters, because exact
// names have to come before the prefix and suffix rules that would also catch them: ptz_enable
// would otherwise become true and webserver_port 3. Remaining columns get "v-" plus their own
// name, so a value read from the wrong column shows up in the failure output.
QVariantList SampleRow()
{
    QVariantList row;
    for (const QString &column : DeviceColumns()) {
        if (column == "device_type") row << "X4_RECODER";
        else if (column == "password") row << EncryptText("pa:ss@word");
        else if (column == "dvrns_password") row << "legacy-clear";
        else if (column == "webserver_port") row << 8080;
        else if (column == "stream_port") row << 9554;
        else if (column == "info_xml") row << "<InfoXml><Rotation angle=\"90\"/></InfoXml>";
        else if (column == "config_options") row << "PTZ SMART_FOCUS";
        else if (column == "config_txt") row << "a=1\nb=2";
        else if (column == "device_index") row << qint64(42);
        else if (column == "device_max_channel") row << 16;
        else if (column == "ptz_enable") row << false;
        else if (column == "id" || column == "dvrns_id" || column == "p2p_peer_id")
            row << QString("v-" + column);
        else if (column.endsWith("_port") || column.endsWith("_stream") || column == "sequence"
                 || column.startsWith("device_") || column.endsWith("_id") || column.endsWith("_code")
                 || column == "protocol_type")
            row << 3;
        else if (column.startsWith("enable_") || column.endsWith("_enable") || column == "support_fisheye")
            row << true;
        else
            row << QString("v-" + column);
    }
    return row;
}

} // namespace

TEST(DeviceRow, LoadedRecordHasPortsEventsAndClearPassword)
{
    ASSERT_EQ(DeviceColumns().size(), 47);
    const TySpDeviceInfo d = DeviceInfoFromRow(SampleRow());
    EXPECT_EQ(d->GetDeviceIndex(), 42);
    EXPECT_EQ(d->GetDeviceType(), X4_RECODER);
    EXPECT_EQ(d->GetPassword(), "pa:ss@word");
    // A stored value that is not encrypted text is taken as it stands.
    EXPECT_EQ(d->GetDvrnsPassword(), "legacy-clear");
    EXPECT_EQ(d->GetWebserverPort(), 8080);
    // The HTTP port follows the webserver_port column, whereas the RTSP port below keeps its
    // default 554 and does not follow stream_port.
    EXPECT_EQ(d->GetHttpPort(), 8080);
    EXPECT_EQ(d->GetStreamPort(), 9554);
    EXPECT_EQ(d->GetRtspPort(), 554);
    EXPECT_FLOAT_EQ(d->GetRotationAngle(), 90.0f);
    EXPECT_EQ(d->GetConfigValue("b"), "2");
    EXPECT_TRUE(d->IsEventEnable());
    for (int i = 0; i < DEVICE_INFO::kEventSlotCount; ++i)
        EXPECT_TRUE(d->GetEventSlot(i).IsEnabled()) << i;
    EXPECT_EQ(d->GetModelName(), "v-model_name");
    EXPECT_EQ(d->GetP2pPeerID(), "v-p2p_peer_id");
}

TEST(DeviceRow, RowRoundTripsEveryColumn)
{
    const TySpDeviceInfo d = DeviceInfoFromRow(SampleRow());
    d->ParsePtzOptions();
    const QVariantList row = DeviceInfoToRow(*d);
    ASSERT_EQ(row.size(), 47);
    const QStringList &cols = DeviceColumns();
    // The type goes back into the row as its name, not as a number.
    EXPECT_EQ(row.at(cols.indexOf("device_type")).toString(), "X4_RECODER");
    EXPECT_EQ(DecryptText(row.at(cols.indexOf("password")).toString()), "pa:ss@word");
    EXPECT_EQ(DecryptText(row.at(cols.indexOf("dvrns_password")).toString()), "legacy-clear");
    // A recorder always offers PTZ, whatever the stored column said.
    EXPECT_TRUE(row.at(cols.indexOf("ptz_enable")).toBool());
    // The written row is loaded and written once more, and the two written rows are compared.
    // SampleRow itself would not match, since writing encrypts the clear password and turns
    // ptz_enable to true.
    const TySpDeviceInfo again = DeviceInfoFromRow(row);
    again->ParsePtzOptions();
    const QVariantList row2 = DeviceInfoToRow(*again);
    for (int i = 0; i < row.size(); ++i) {
        // Passwords are compared after decryption, so the test does not depend on EncryptText
        // giving the same text twice.
        if (cols.at(i).endsWith("password"))
            EXPECT_EQ(DecryptText(row2.at(i).toString()), DecryptText(row.at(i).toString())) << cols.at(i);
        else
            EXPECT_EQ(row2.at(i).toString(), row.at(i).toString()) << cols.at(i);
    }
}

TEST(DeviceRow, EmptyStoredDvrnsPasswordStaysEmpty)
{
    QVariantList row = SampleRow();
    // An encrypted empty text must decrypt to empty and not be taken for a clear password, which
    // would return the encrypted text itself. The second case stores nothing at all.
    row[DeviceColumns().indexOf("dvrns_password")] = EncryptText(QString());
    EXPECT_EQ(DeviceInfoFromRow(row)->GetDvrnsPassword(), "");
    row[DeviceColumns().indexOf("dvrns_password")] = QString();
    EXPECT_EQ(DeviceInfoFromRow(row)->GetDvrnsPassword(), "");
}

namespace {

// Makes a record with a fresh uuid and settings that differ from the defaults, such as stream port
// 7554 instead of 554 and user "operator" instead of "admin", so a copied value cannot be mistaken
// for a default one. The type need not be a recorder; one test passes a camera.
TySpDeviceInfo MakeRecorder(int type, int channels, int monitors = 0)
{
    TySpDeviceInfo r(new DEVICE_INFO);
    r->SetDeviceType(type);
    r->SetUuid(QUuid::createUuid().toString());
    r->SetDeviceMaxChannel(channels);
    r->SetDeviceMaxMonitor(monitors);
    r->SetAddress("10.0.0.5");
    r->SetStreamPort(7554);
    r->SetHttpPort(8081);
    r->SetID("operator");
    r->SetPassword("pw");
    r->SetModelType("SNModel");
    r->SetConfigOptions("M_PTZ");
    r->SetPtzOptions("PAN TILT");
    r->SetManufactureID(5);
    r->SetFisheyeLensModel("L1");
    return r;
}

} // namespace

TEST(ChannelRecords, TypesFollowTheRecorderType)
{
    struct Case { int recorder, channel; };
    const Case cases[] = {{4, 5}, {6, 8}, {7, 8}, {11, 12}, {13, 14}, {15, 16}, {18, 16},
                          {19, 16}, {20, 16}, {21, 16}, {22, 16}, {25, 16}};
    for (const Case &c : cases) {
        const TySpDeviceInfo r = MakeRecorder(c.recorder, 2);
        AddChannelRecords(r);
        // Stops here when there are no children, because first() must not be called on an empty
        // list.
        ASSERT_GE(r->GetChildCount(), 2) << c.recorder;
        EXPECT_EQ(r->GetChildren().first()->GetDeviceType(), c.channel) << c.recorder;
    }
    EXPECT_EQ(DeviceTypes::ChannelTypeOf(24), 16);
    EXPECT_EQ(DeviceTypes::ChannelTypeOf(2), 5);
    // A channel count of 4 alone does not bring children; the type has to be a recorder's.
    const TySpDeviceInfo camera = MakeRecorder(ZELKOR_CAMERA, 4);
    AddChannelRecords(camera);
    EXPECT_EQ(camera->GetChildCount(), 0);
}

TEST(ChannelRecords, RecorderGetsNamedChannelsWithItsSettings)
{
    const TySpDeviceInfo r = MakeRecorder(X4_RECODER, 16);
    AddChannelRecords(r);
    const QList<TySpDeviceInfo> children = r->GetChildren();
    ASSERT_EQ(children.size(), 16);
    for (int i = 0; i < 16; ++i) {
        const TySpDeviceInfo &c = children.at(i);
        // Pads the number to two digits: index 0 gives "Cam 01" and index 15 gives "Cam 16".
        const QString name = QString("Cam %1").arg(i + 1, 2, 10, QChar('0'));
        EXPECT_EQ(c->GetDeviceName(), name);
        EXPECT_EQ(c->GetModelName(), name);
        EXPECT_EQ(c->GetDeviceType(), X4_RECODER_CAM);
        // The channel number counts from 0 and the name from 1, so "Cam 16" is channel 15.
        EXPECT_EQ(c->GetDeviceChannel(), i);
        EXPECT_EQ(c->GetParentUuid(), r->GetUuid());
        // QUuid is null when the text cannot be parsed, so this checks the format as well as the
        // presence of an id.
        EXPECT_FALSE(QUuid(c->GetUuid()).isNull());
    }
    EXPECT_NE(children.at(0)->GetUuid(), children.at(1)->GetUuid());
    const TySpDeviceInfo c = children.at(15);
    EXPECT_EQ(c->GetDeviceName(), "Cam 16");
    EXPECT_EQ(c->GetAddress(), "10.0.0.5");
    EXPECT_EQ(c->GetStreamPort(), 7554);
    EXPECT_EQ(c->GetHttpPort(), 8081);
    EXPECT_EQ(c->GetID(), "operator");
    EXPECT_EQ(c->GetPassword(), "pw");
    EXPECT_EQ(c->GetModelType(), "SNModel");
    EXPECT_EQ(c->GetManufactureID(), 5);
    EXPECT_EQ(c->GetDeviceMaxChannel(), 16);
    EXPECT_EQ(c->GetPtzOptions(), "PAN TILT");
    EXPECT_EQ(c->GetFisheyeLensModel(), "L1");
    EXPECT_EQ(c->GetStreamUrlXml(), "");
    // Channel records parse their own PTZ flags from the copied options.
    EXPECT_TRUE(c->IsManualPtz());
}

TEST(ChannelRecords, DecoderAlsoGetsMonitorRecords)
{
    const TySpDeviceInfo r = MakeRecorder(VK_DEVICE_ZELKOR_SDK_DECODER, 2, 3);
    AddChannelRecords(r);
    const QList<TySpDeviceInfo> children = r->GetChildren();
    // Two channels come first, then three monitors. Monitor names and channel numbers start again,
    // so child 4 is "Monitor 03" with channel 2.
    ASSERT_EQ(children.size(), 5);
    EXPECT_EQ(children.at(1)->GetDeviceType(), VK_DEVICE_ZELKAN_SDK_NVR_CAM);
    EXPECT_EQ(children.at(2)->GetDeviceType(), VK_DEVICE_ZELKOR_SDK_MONITOR);
    EXPECT_EQ(children.at(2)->GetDeviceName(), "Monitor 01");
    EXPECT_EQ(children.at(4)->GetDeviceName(), "Monitor 03");
    EXPECT_EQ(children.at(4)->GetDeviceChannel(), 2);
}

TEST(DeviceInfoCopy, CopyFromTakesIdentityButNotRunTimeState)
{
    const TySpDeviceInfo src = MakeRecorder(NVR, 2);
    src->SetDeviceIndex(7);
    src->SetDeviceChannel(3);
    src->SetSequence(9);
    src->SetManageID(4);
    src->SetConnectStatus(1);
    src->SetReportedName("Reported");
    src->SetConfigTxt("k=v");
    src->SetSignal(true);
    src->SetRotationAngle(180);
    AddChannelRecords(src);

    DEVICE_INFO dst;
    // Channel and manage id are set to values that differ from both the source's and the defaults,
    // so a kept value can be told from a copied or a reset one.
    dst.SetDeviceChannel(1);
    dst.SetManageID(2);
    dst.CopyFrom(*src);
    EXPECT_EQ(dst.GetUuid(), src->GetUuid());
    EXPECT_EQ(dst.GetDeviceIndex(), 7);
    EXPECT_EQ(dst.GetDeviceName(), "Reported");  // empty name became the reported one
    EXPECT_EQ(dst.GetDeviceChannel(), 1);
    // The source has 9; the 0 is the target's own value, left alone like its connect status and
    // signal.
    EXPECT_EQ(dst.GetSequence(), 0);
    EXPECT_EQ(dst.GetManageID(), 2);
    EXPECT_EQ(dst.GetConnectStatus(), 0);
    EXPECT_FALSE(dst.HasSignal());
    EXPECT_EQ(dst.GetChildCount(), 2);
    EXPECT_EQ(dst.GetConfigValue("k"), "v");
    EXPECT_FLOAT_EQ(dst.GetRotationAngle(), 180.0f);
    // Flags follow the copied options and type: a recorder offers PTZ.
    EXPECT_TRUE(dst.IsPtz());
    // The same M_PTZ option makes a channel record manual in the test above, but not a recorder.
    EXPECT_FALSE(dst.IsManualPtz());
}

TEST(DeviceInfoCopy, CopySettingsFromKeepsIdentity)
{
    const TySpDeviceInfo target = MakeRecorder(NVR, 2);
    target->SetDeviceIndex(11);
    target->SetParentDeviceIndex(3);
    target->SetPdiModelID(8);
    target->SetPdiProtocolID(3);
    target->SetUniqueKey("{key}");
    AddChannelRecords(target);
    const QString uuid = target->GetUuid();

    // Differs from the target in type, channel count, monitor count, address and keys, so each
    // check below shows which side a value came from.
    const TySpDeviceInfo edited = MakeRecorder(DVR, 8, 2);
    edited->SetDeviceName("Edited");
    edited->SetAddress("10.9.9.9");
    edited->SetDeviceIndex(99);
    edited->SetPdiModelID(1);
    edited->SetUniqueKey("{other}");
    edited->SetConfigOptions("MANUAL_TRIGGER");

    target->CopySettingsFrom(*edited);
    EXPECT_EQ(target->GetUuid(), uuid);
    EXPECT_EQ(target->GetDeviceIndex(), 11);
    EXPECT_EQ(target->GetParentDeviceIndex(), 3);
    EXPECT_EQ(target->GetPdiModelID(), 8);
    EXPECT_EQ(target->GetPdiProtocolID(), 3);
    EXPECT_EQ(target->GetUniqueKey(), "{key}");
    // The channel count stays at 2, not 8, and so still agrees with the two children that are
    // kept. The monitor count is taken over, but no monitor records are added for it.
    EXPECT_EQ(target->GetDeviceMaxChannel(), 2);
    EXPECT_EQ(target->GetChildCount(), 2);
    EXPECT_EQ(target->GetDeviceMaxMonitor(), 2);
    EXPECT_EQ(target->GetDeviceName(), "Edited");
    EXPECT_EQ(target->GetAddress(), "10.9.9.9");
    EXPECT_EQ(target->GetDeviceType(), DVR);
    // The flag comes from the copied option text, so it must be worked out again after the copy.
    EXPECT_TRUE(target->HasManualTrigger());
}

TEST(DeviceInfoCopy, SelfCopyKeepsTheRecord)
{
    const TySpDeviceInfo r = MakeRecorder(NVR, 1);
    r->SetDeviceName("Same");
    // Fails if the copy clears or resets a field before reading it from the same object.
    r->CopyFrom(*r);
    EXPECT_EQ(r->GetDeviceName(), "Same");
    EXPECT_EQ(r->GetAddress(), "10.0.0.5");
}

// The configuration's group record; the record only keeps pointers to it.
struct DEVICE_GROUP_INFO {
    int n = 0;
};

TEST(DeviceGroups, AddGroupKeepsTheFirstPerKey)
{
    DEVICE_INFO d;
    const TySpDeviceGroupInfo a(new DEVICE_GROUP_INFO{1});
    const TySpDeviceGroupInfo b(new DEVICE_GROUP_INFO{2});
    d.AddGroup("k2", a);
    d.AddGroup("k1", b);
    // The key k2 is taken, so this call is ignored; had it replaced the entry, the second group in
    // the list would be b instead of a.
    d.AddGroup("k2", b);
    const QList<TySpDeviceGroupInfo> groups = d.GetGroupList();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups.at(0), b);  // key order
    EXPECT_EQ(groups.at(1), a);
    d.ClearGroups();
    EXPECT_TRUE(d.GetGroupList().isEmpty());
}

TEST(DevStatus, NewStatusAndElapsedTime)
{
    _DEVSTATUS s;
    EXPECT_EQ(s.GetResolution(), "-");
    EXPECT_EQ(s.GetCodec(), "");
    EXPECT_EQ(s.GetFrameRate(), 0);
    EXPECT_FALSE(s.GetFlagC());
    EXPECT_FALSE(s.IsRecording());
    // One recording flag is enough for IsRecording to be true.
    s.SetRecordFlag2(true);
    EXPECT_TRUE(s.IsRecording());
    s.SetCodec("H264");
    s.SetResolution("1920x1080");
    EXPECT_EQ(s.GetCodec(), "H264");
    EXPECT_EQ(s.GetResolution(), "1920x1080");

    const DEVSTATUS_TIME from{10, 900}, to{11, 100};
    // From 10.900 s to 11.100 s is 1000 + 100 - 900 = 200 ms, and the limit itself counts as
    // reached.
    EXPECT_TRUE(ElapsedAtLeast(from, to, 200));
    EXPECT_FALSE(ElapsedAtLeast(from, to, 201));
    // Only the low 32 bits of the seconds count.
    const DEVSTATUS_TIME wrapFrom{0xFFFFFFFFLL, 0}, wrapTo{0x100000000LL, 0};
    // The low 32 bits go from 0xFFFFFFFF to 0, which unsigned arithmetic counts as one second, or
    // 1000 ms.
    EXPECT_TRUE(ElapsedAtLeast(wrapFrom, wrapTo, 1000));

    // Stamps of epoch milliseconds, beyond 32-bit seconds included.
    const struct {
        qint64 ms, seconds;
        quint16 milliseconds;
    } stamps[] = {{0, 0, 0}, {999, 0, 999}, {1000, 1, 0}, {1700000000123, 1700000000, 123},
                  {5000000000999LL * 1000 + 999, 5000000000999LL, 999}};
    // Stamps split into whole seconds and the remainder: 1700000000123 gives 1700000000 and 123.
    // The last stamp's seconds exceed 32 bits and must come back whole, although ElapsedAtLeast
    // uses only their low half.
    for (const auto &c : stamps) {
        const DEVSTATUS_TIME t = StatusTimeOfMs(c.ms);
        EXPECT_EQ(t.seconds, c.seconds) << c.ms;
        EXPECT_EQ(t.milliseconds, c.milliseconds) << c.ms;
    }
}
