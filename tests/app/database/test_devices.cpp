// tbl_devices.
#include "dbfixture.h"

#include <common/seedcipher.h>
#include <devices/deviceinfo.h>

using namespace Database;

namespace {

// Fixture for the device tests. Records are built with just a name and a type, so a test sets only
// the fields it is about. Checks on stored data go through sql(), which gives text, and therefore
// numbers are compared as strings.
class DevicesTest : public CreatedDbTest {
protected:
    static TySpDeviceInfo device(const QString &name, int type = ZELKOR_CAMERA)
    {
        TySpDeviceInfo d(new DEVICE_INFO);
        d->SetDeviceName(name);
        d->SetDeviceType(type);
        return d;
    }
    QString count() { return sql("SELECT count(*) FROM tbl_devices;"); }
};

TEST_F(DevicesTest, EveryColumnRoundTrips)
{
    TySpDeviceInfo d = device("Gate", ONVIF_CAMERA);
    d->SetParentDeviceIndex(0);
    d->SetDeviceChannel(3);
    d->SetDeviceMaxChannel(16);
    d->SetModelName("MX-1");
    d->SetModelType("dome");
    d->SetShapeType("box");
    d->SetProtocolType(3);
    d->SetAddress("192.0.2.7");
    d->SetMacAddress("00:11:22:33:44:55");
    d->SetZeroConfAddress("169.254.1.2");
    d->SetID("viewer");
    // Characters outside ASCII have to survive encryption and the text encoding on the way out and
    // back.
    d->SetPassword("pa$$ w\u00f6rd");
    d->SetStreamUrlXml("<streams/>");
    d->SetAudioEnable(true);
    d->SetSslEnable(true);
    d->SetStreamPort(8554);
    d->SetSetupPort(8000);
    d->SetWebserverPort(8080);
    d->SetOnvifUrl("http://192.0.2.7/onvif/device_service");
    d->SetOnvifPtz("ptz");
    d->SetEnableDvrns(true);
    d->SetDvrnsID("dns-id");
    d->SetDvrnsPassword("dns-secret");
    d->SetInfoXml("<InfoXml><Rotation angle=\"90\"/></InfoXml>");
    d->SetHighStream(1);
    d->SetLowStream(3);
    // Larger than 32 bits can hold, so a narrowing anywhere between setter, column and getter
    // changes it.
    d->SetPdiProtocolID(5000000000LL);
    d->SetPdiModelID(77);
    d->SetManufactureID(-4);
    d->SetConfigOptions("A B");
    d->SetPtzOptions("PTZ=1");
    d->SetFirmware("1.2.3");
    d->SetSearchPort(9000);
    d->SetSupportFisheye(true);
    d->SetFisheyeLensModel("lens");
    d->SetFisheyeLensModelCode(-7);
    d->SetConfigTxt("a=1\nb=2");
    d->SetEnableP2p(true);
    d->SetP2pPeerID("peer");
    d->SetDeviceMaxMonitor(4);
    // Turned off on purpose: a single insert stores the device with events on all the same, as the
    // 1 in event_enable shows below.
    d->SetEventEnableAll(false);
    ASSERT_TRUE(db->insertDevice(d));
    // The insert writes the new row's index and key into the caller's record. A UUID in braces has
    // 38 characters: 32 digits, 4 hyphens and 2 braces.
    EXPECT_EQ(d->GetDeviceIndex(), 1);
    EXPECT_EQ(d->GetUniqueKey().size(), 38);

    // Stored forms, seen from outside.
    EXPECT_EQ(sql("SELECT device_type, typeof(protocol_type), protocol_type, event_enable, "
                  "sequence, pdi_protocol_id FROM tbl_devices;"),
              "ONVIF_CAMERA|text|3|1|1|5000000000");
    // The column must not hold the password as typed. Decrypting it with a helper of the tests
    // shows the stored form without going through readDevices.
    EXPECT_NE(sql("SELECT password FROM tbl_devices;"), d->GetPassword());
    EXPECT_EQ(opensslDecrypt(sql("SELECT password FROM tbl_devices;")), d->GetPassword());
    EXPECT_EQ(opensslDecrypt(sql("SELECT dvrns_password FROM tbl_devices;")), "dns-secret");

    QList<TySpDeviceInfo> back;
    ASSERT_TRUE(db->readDevices(back));
    ASSERT_EQ(back.size(), 1);
    const DEVICE_INFO &r = *back[0];
    EXPECT_EQ(r.GetDeviceIndex(), 1);
    EXPECT_EQ(r.GetDeviceChannel(), 3);
    EXPECT_EQ(r.GetDeviceMaxChannel(), 16);
    EXPECT_EQ(r.GetDeviceType(), ONVIF_CAMERA);
    EXPECT_EQ(r.GetDeviceName(), "Gate");
    EXPECT_EQ(r.GetModelName(), "MX-1");
    EXPECT_EQ(r.GetModelType(), "dome");
    EXPECT_EQ(r.GetShapeType(), "box");
    EXPECT_EQ(r.GetProtocolType(), 3);
    EXPECT_EQ(r.GetAddress(), "192.0.2.7");
    EXPECT_EQ(r.GetMacAddress(), "00:11:22:33:44:55");
    EXPECT_EQ(r.GetZeroConfAddress(), "169.254.1.2");
    EXPECT_EQ(r.GetID(), "viewer");
    EXPECT_EQ(r.GetPassword(), d->GetPassword());
    EXPECT_EQ(r.GetStreamUrlXml(), "<streams/>");
    EXPECT_TRUE(r.IsEventEnable());
    EXPECT_TRUE(r.IsAudioEnable());
    EXPECT_TRUE(r.IsSslEnable());
    EXPECT_EQ(r.GetStreamPort(), 8554);
    EXPECT_EQ(r.GetSetupPort(), 8000);
    EXPECT_EQ(r.GetWebserverPort(), 8080);
    // No HTTP port was set: the getter gives the web server port.
    EXPECT_EQ(r.GetHttpPort(), 8080);
    EXPECT_EQ(r.GetOnvifUrl(), d->GetOnvifUrl());
    EXPECT_EQ(r.GetOnvifPtz(), "ptz");
    EXPECT_TRUE(r.IsEnableDvrns());
    EXPECT_EQ(r.GetDvrnsID(), "dns-id");
    EXPECT_EQ(r.GetDvrnsPassword(), "dns-secret");
    EXPECT_EQ(r.GetInfoXml(), d->GetInfoXml());
    // The angle was never set by itself; it comes from the Rotation element in the info XML.
    EXPECT_FLOAT_EQ(r.GetRotationAngle(), 90.0f);
    EXPECT_EQ(r.GetHighStream(), 1);
    EXPECT_EQ(r.GetLowStream(), 3);
    EXPECT_EQ(r.GetPdiProtocolID(), 5000000000LL);
    EXPECT_EQ(r.GetPdiModelID(), 77);
    EXPECT_EQ(r.GetManufactureID(), -4);
    EXPECT_EQ(r.GetConfigOptions(), "A B");
    EXPECT_EQ(r.GetPtzOptions(), "PTZ=1");
    EXPECT_EQ(r.GetFirmware(), "1.2.3");
    EXPECT_EQ(r.GetSearchPort(), 9000);
    EXPECT_EQ(r.GetUniqueKey(), d->GetUniqueKey());
    EXPECT_EQ(r.GetSequence(), 1);
    EXPECT_TRUE(r.IsSupportFisheye());
    EXPECT_EQ(r.GetFisheyeLensModel(), "lens");
    EXPECT_EQ(r.GetFisheyeLensModelCode(), -7);
    EXPECT_EQ(r.GetConfigTxt(), "a=1\nb=2");
    EXPECT_TRUE(r.IsEnableP2p());
    EXPECT_EQ(r.GetP2pPeerID(), "peer");
    EXPECT_EQ(r.GetDeviceMaxMonitor(), 4);

    // An update rewrites the columns, never the key.
    const QString key = d->GetUniqueKey();
    // A changed key in the record must not reach the table, since the key identifies the row for
    // good. The address and the sequence changed beside it do get written.
    d->SetUniqueKey("{other}");
    d->SetAddress("192.0.2.8");
    d->SetSequence(9);
    ASSERT_TRUE(db->updateDevice(d));
    // event_enable is 0 now: the update takes the flag from the record, where the insert had
    // stored 1 regardless.
    EXPECT_EQ(sql("SELECT address, sequence, unique_key, event_enable FROM tbl_devices;"),
              "192.0.2.8|9|" + key + "|0");
}

TEST_F(DevicesTest, PasswordsStoredInClearOrDamaged)
{
    ASSERT_TRUE(db->insertDevice(device("a")));
    // Written past the database class, to get values its own insert would not produce.
    sql("UPDATE tbl_devices SET password = 'garbage', dvrns_password = 'plain-old', device_type "
        "= 'NO_SUCH_TYPE', sequence = NULL;");
    QList<TySpDeviceInfo> back;
    ASSERT_TRUE(db->readDevices(back));
    ASSERT_EQ(back.size(), 1);
    // Text that does not decrypt is handled differently in the two columns: the device password
    // reads empty, while the DVRNS password is taken as clear text.
    EXPECT_TRUE(back[0]->GetPassword().isEmpty());
    EXPECT_EQ(back[0]->GetDvrnsPassword(), "plain-old");
    // An unknown type name and a NULL sequence both read as 0, and the row is still returned.
    EXPECT_EQ(back[0]->GetDeviceType(), 0);
    EXPECT_EQ(back[0]->GetSequence(), 0);
    // Writing the record back must not lose the password that was found in clear.
    ASSERT_TRUE(db->updateDevice(back[0]));
    EXPECT_EQ(DecryptText(sql("SELECT dvrns_password FROM tbl_devices;")), "plain-old");
}

TEST_F(DevicesTest, UnnamedDeviceIsStoredUnderItsReportedNameOrCamera)
{
    // Neither has a name. The first falls back to its reported name, and the second, with none
    // reported either, to the fixed text Camera.
    TySpDeviceInfo a = device(""), b = device("");
    a->SetReportedName("Lobby");
    ASSERT_TRUE(db->insertDevice(a));
    ASSERT_TRUE(db->insertDevice(b));
    EXPECT_EQ(sql("SELECT group_concat(device_name) FROM tbl_devices;"), "Lobby,Camera");
}

TEST_F(DevicesTest, SequenceCountsRowsWhileTheRecordGetsItsIndex)
{
    // Leaves rows 1, 2 and 3, of which the middle one is deleted, so that the row count and the
    // highest index differ.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(db->insertDevice(device(QString::number(i))));
    ASSERT_TRUE(db->deleteDevice(2));
    TySpDeviceInfo d = device("new");
    ASSERT_TRUE(db->insertDevice(d));
    EXPECT_EQ(d->GetDeviceIndex(), 4);
    // The record and the table disagree here. The record's sequence is the new index, 4, while the
    // column gets the number of rows: two left plus the new one, 3.
    EXPECT_EQ(d->GetSequence(), 4);
    EXPECT_EQ(sql("SELECT sequence FROM tbl_devices WHERE device_index = 4;"), "3");
}

TEST_F(DevicesTest, RecorderWithChannelsIsWrittenAllOrNothing)
{
    // Builds a recorder with four child channels. Channels count from 0 and names from 1, so the
    // child named b-ch3 is channel 2.
    auto recorder = [](const QString &prefix) {
        TySpDeviceInfo r = device(prefix, ZELKOR_NVR);
        for (int c = 0; c < 4; ++c) {
            TySpDeviceInfo ch = device(QStringLiteral("%1-ch%2").arg(prefix).arg(c + 1),
                                       ZELKOR_NVR_CAM);
            ch->SetDeviceChannel(c);
            r->AddChild(ch);
        }
        return r;
    };
    // An empty list is reported as a failure, not as a success with nothing to do.
    EXPECT_FALSE(db->insertDevices({}));
    EXPECT_FALSE(db->updateDevices({}));

    TySpDeviceInfo nvr = recorder("nvr");
    ASSERT_TRUE(db->insertDevices({nvr}));
    // The recorder gets index 1 and parent 0. Its channels follow as 2 to 5 with parent 1, so the
    // recorder has to be inserted first for its index to be known.
    EXPECT_EQ(sql("SELECT group_concat(device_index || ':' || parent_device_index || ':' || "
                  "device_channel) FROM tbl_devices;"),
              "1:0:0,2:1:0,3:1:1,4:1:2,5:1:3");
    QList<TySpDeviceInfo> back;
    ASSERT_TRUE(db->readDevices(back));
    // The read gives a flat list: the recorder and its four channels as separate entries.
    EXPECT_EQ(back.size(), 5);

    // The third channel of the second recorder fails: nothing of the call stays.
    failInsertsWhere(path, "tbl_devices", "device_name", "'b-ch3'");
    const QString before = sql("SELECT * FROM tbl_devices;");
    // A plain camera and the first rows of recorder b come before the failing channel, so there
    // are rows to take back. Comparing the whole table also shows that the first recorder was left
    // alone.
    EXPECT_FALSE(db->insertDevices({device("cam"), recorder("b")}));
    EXPECT_EQ(sql("SELECT * FROM tbl_devices;"), before);

    nvr->SetFirmware("2.0");
    back[1]->SetFirmware("2.1");
    // Mixes a recorder that still has its children with a channel read back from the table; both
    // rows must be rewritten.
    ASSERT_TRUE(db->updateDevices({nvr, back[1]}));
    EXPECT_EQ(sql("SELECT group_concat(firmware) FROM tbl_devices WHERE device_index <= 2;"),
              "2.0,2.1");
    ASSERT_TRUE(db->deleteAllDevices());
    EXPECT_EQ(count(), "0");
}

// One record at a time is stored with events on; a list keeps each record's
// own event flag, channels included.
TEST_F(DevicesTest, ListInsertKeepsEachRecordsEventFlag)
{
    // The recorder and its channel have opposite flags, so a channel that took over its parent's
    // flag would be noticed.
    TySpDeviceInfo quiet = device("quiet", ZELKOR_NVR);
    quiet->SetEventEnableAll(false);
    TySpDeviceInfo channel = device("quiet-ch1", ZELKOR_NVR_CAM);
    channel->SetEventEnableAll(true);
    quiet->AddChild(channel);
    TySpDeviceInfo loud = device("loud");
    loud->SetEventEnableAll(true);
    ASSERT_TRUE(db->insertDevices({quiet, loud}));
    EXPECT_EQ(sql("SELECT group_concat(device_name || ':' || event_enable) FROM tbl_devices;"),
              "quiet:0,quiet-ch1:1,loud:1");
    TySpDeviceInfo single = device("single");
    single->SetEventEnableAll(false);
    ASSERT_TRUE(db->insertDevice(single));
    EXPECT_EQ(sql("SELECT event_enable FROM tbl_devices WHERE device_name = 'single';"), "1");
}

TEST_F(DevicesTest, ReadByIndexesKeepsTheListOrderAndOnlyItsIntegers)
{
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(db->insertDevice(device(QString::number(i))));
    // Rows 3 and 5 remain.
    for (int i : {1, 2, 4})
        ASSERT_TRUE(db->deleteDevice(i));
    QList<TySpDeviceInfo> out;
    // 5 comes first as in the text, its repetition adds no second entry, and 9 has no row and is
    // skipped. That leaves 5 and 3.
    ASSERT_TRUE(db->readDevicesByIndexes(out, "5,3,5,9"));
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0]->GetDeviceIndex(), 5);
    EXPECT_EQ(out[1]->GetDeviceIndex(), 3);
    // Text that is no number reads as 0 and never reaches the statement.
    ASSERT_TRUE(db->readDevicesByIndexes(out, "3) OR 1=1 --,x"));
    // The list still held two devices from the call before, so being empty also shows that the
    // read replaces what it is given.
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(count(), "2");
}

// A file of another release: the table's columns in another order, some
// missing. Each value comes from its own column in every row, the missing
// ones read empty.
TEST_F(DevicesTest, ColumnsAreReadByNameInAnyOrderAndMissingOnesReadEmpty)
{
    sql("DROP TABLE tbl_devices; CREATE TABLE tbl_devices ( firmware VARCHAR, device_name VARCHAR, "
        "device_channel INTEGER, device_index INTEGER PRIMARY KEY ); "
        "INSERT INTO tbl_devices VALUES ( '1.0', 'Gate', 2, 7 ), ( '2.0', 'Yard', 5, 9 );");
    QList<TySpDeviceInfo> back;
    ASSERT_TRUE(db->readDevices(back));
    ASSERT_EQ(back.size(), 2);
    // The two rows differ in all four columns, so a value taken from the wrong column or from the
    // other row fails the comparison.
    const struct {
        qint64 index;
        const char *name;
        const char *firmware;
        int channel;
    } expected[] = {{7, "Gate", "1.0", 2}, {9, "Yard", "2.0", 5}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i]->GetDeviceIndex(), expected[i].index);
        EXPECT_EQ(back[i]->GetDeviceName(false), expected[i].name);
        EXPECT_EQ(back[i]->GetFirmware(), expected[i].firmware);
        EXPECT_EQ(back[i]->GetDeviceChannel(), expected[i].channel);
        // The table has no such column, and the read still succeeds.
        EXPECT_TRUE(back[i]->GetModelName().isEmpty());
    }
}

TEST_F(ConfigDbTest, PolicyDeviceListIsBuiltFromItsDevicesOnlyWhenEmpty)
{
    db->createTables();
    TySpEventPolicy p(new EVENTPOLICY_STRUCT);
    // Not in ascending order, so the text built from them shows that the order of the devices is
    // kept.
    for (int index : {3, 12, 7}) {
        TySpDeviceInfo d(new DEVICE_INFO);
        d->SetDeviceIndex(index);
        p->eventin_devices.append(d);
    }
    p->eventout_devices = p->eventin_devices;
    // Both sides have the same devices, but this one already has its text, which must win over the
    // devices.
    p->eventout_device_list = "5";
    ASSERT_TRUE(db->insertEventPolicy(p));
    // The insert also puts the built text into the caller's record, not just into the row.
    EXPECT_EQ(p->eventin_device_list, "3,12,7");
    EXPECT_EQ(sql("SELECT eventin_device_list, eventout_device_list FROM tbl_eventpolicy;"),
              "3,12,7|5");
}

} // namespace
