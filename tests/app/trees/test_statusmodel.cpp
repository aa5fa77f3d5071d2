// The device status rows: the resolution names, the status index of device
// and channel rows before and after an update, the cells a status record
// gives, where a channel without its device goes, one row per device, the
// identifier index behind the searches, the placeholders that stay out of
// the stored record, and the filter proxy.
#include "statustreefixture.h"

#include "../config/hubfixture.h"

#include <trees/devicetreelistmodel.h>
#include <trees/devicetreeview.h>
#include <trees/treestatusimageitem.h>

#include <database/records.h>

#include <QSignalSpy>

namespace {

using statustree::channelOf;
using statustree::Figures;
using statustree::record;
using statustree::setStatus;
using Model = QDeviceTreeListModel;

// Each row is checked in both directions: "1080P" must give "1920X1080", and "1920X1080" given
// again must come back unchanged, so a text that has already been translated can be passed through
// a second time. The value streamed after each check names the failing pair.
TEST(ResolutionText, NamesAndSizesMapToTheSizeAndEverythingElseStays)
{
    const struct {
        const char *size;
        const char *name;
    } pairs[] = {
        {"2592X1944", "1944P"}, {"2048X1536", "QXGA"},  {"1920X1080", "1080P"},
        {"1600X1200", "UXGA"},  {"1280X1024", "SXGA"},  {"1280X960", "QUADVGA"},
        {"1280X720", "720P"},   {"1024X768", "XGA"},    {"704X576", "576P"},
        {"704X480", "480P"},    {"640X480", "VGA"},     {"640X360", "VGAWIDE"},
        {"352X288", "CIFP"},    {"352X240", "CIFN"},    {"320X240", "QVGA"},
    };
    for (const auto &p : pairs) {
        EXPECT_EQ(resolutionText(QString::fromLatin1(p.name)), QLatin1String(p.size)) << p.name;
        EXPECT_EQ(resolutionText(QString::fromLatin1(p.size)), QLatin1String(p.size)) << p.size;
    }
    // Exact comparisons only.
    for (const char *other : {"1920x1080", "1080p", "vga", " 720P", "720P ", "", "-", "4K"})
        EXPECT_EQ(resolutionText(QString::fromLatin1(other)), QLatin1String(other)) << other;
}

// Reads the model through its items, so a test compares what a row actually stores. The holder
// passed to the model comes from the base class, which means it is constructed before the model
// and destroyed after it.
class StatusModel : public statustree::SkinnedTest
{
protected:
    // An item with no value under the role also reads as 0, so an expected 0 cannot tell a stored
    // index from one never set. The nonzero cases are the ones that prove the role was written.
    int statusIndex(const QStandardItem *first) const
    {
        return first->data(Model::kStatusIndexRole).toInt();
    }
    QString text(int row, int column) const { return model.item(row, column)->text(); }
    QString childText(int row, int child, int column) const
    {
        return model.item(row, 0)->child(child, column)->text();
    }
    // A null parent selects a top-level row, and any other parent selects the child at that row.
    // The five status columns come back as one list, so a single comparison covers them all and a
    // failure prints the whole row.
    QStringList statusCells(const QStandardItem *parent, int row) const
    {
        QStringList out;
        for (int c = 4; c <= 8; ++c)
            out << (parent ? parent->child(row, c)->text() : model.item(row, c)->text());
        return out;
    }

    Model model{nullptr, Model::kColumnCount, false, QStringLiteral("test"), &holder};
};

// Each status goes through three stages on one device and its channel: creation, an update without
// recording, and an update with recording. The mappings differ between stages, so the order of the
// steps matters.
TEST_F(StatusModel, TheStatusIndexFollowsTheConnectionStatusForDevicesAndChannels)
{
    // Status 2 shows the difference between the two columns: the device row starts at 0 and its
    // channel at 2, but after an update the channel is at 0 as well. Statuses -1 and 11 both end
    // at 0.
    const struct {
        int status;
        int device;   // device rows, and every row after an update
        int channel;  // channel rows at creation
    } cases[] = {{-1, 0, 0}, {0, 0, 0}, {1, 1, 1}, {2, 0, 2}, {3, 0, 3}, {4, 4, 4}, {5, 4, 4},
                 {6, 1, 1},  {7, 4, 4}, {8, 0, 0}, {9, 1, 1}, {10, 1, 1}, {11, 0, 0}};
    for (const auto &c : cases) {
        // The status is part of the identifier, so every pass gets its own device row in the
        // shared model. With one fixed key the second pass would meet a device that is already
        // present and could not observe a creation.
        const QString key = QStringLiteral("{nvr%1}").arg(c.status);
        const TySpDeviceInfo nvr = record(key, QStringLiteral("NVR"), ZELKOR_NVR, c.status);
        const TySpDeviceInfo ch = channelOf(nvr, 0, QStringLiteral("CH"), c.status);
        model.addDevice(nvr, 0);
        model.addChannel(nvr, ch);
        // This item pointer is used again after both updates, so the updates have to change the
        // existing items in place. Replacing the row's items would leave the pointer dangling.
        QStandardItem *row = model.findDeviceItem(nvr);
        ASSERT_TRUE(row);
        EXPECT_EQ(statusIndex(row), c.device) << c.status;
        EXPECT_EQ(statusIndex(row->child(0, 0)), c.channel) << c.status;

        // Without recording an update keeps the device mapping, and the
        // channel takes it too.
        setStatus(nvr, {});
        setStatus(ch, {});
        EXPECT_TRUE(model.updateDevice(nvr));
        EXPECT_TRUE(model.updateChannel(nvr, ch));
        EXPECT_EQ(statusIndex(row), c.device) << c.status;
        EXPECT_EQ(statusIndex(row->child(0, 0)), c.device) << c.status;

        // Recording turns a connected row into a recording one at its update.
        Figures recording;
        // The second recording flag is used here and the first one in the next test; either is
        // enough to make a connected row a recording one.
        recording.record2 = true;
        setStatus(nvr, recording);
        setStatus(ch, recording);
        EXPECT_TRUE(model.updateDevice(nvr));
        EXPECT_TRUE(model.updateChannel(nvr, ch));
        // Only index 1 moves. Status 6 maps to 1 and is then shown as 4, while status 2 stays at 0
        // because a device that is not connected is not shown as recording, and status 5 is at 4
        // already.
        const int shown = c.device == 1 ? 4 : c.device;
        EXPECT_EQ(statusIndex(row), shown) << c.status;
        EXPECT_EQ(statusIndex(row->child(0, 0)), shown) << c.status;
    }
}

// The recording flag is set before the row is added, so a creation that looked at it would show 4
// at once. The row must start at 1 with a dash in column 8, and take both the index and the "Yes"
// from the first update.
TEST_F(StatusModel, AConnectedRecordingDeviceShowsConnectedUntilItsFirstUpdate)
{
    const TySpDeviceInfo cam = record(QStringLiteral("{cam}"), QStringLiteral("Yard"),
                                      ZELKOR_CAMERA, 1);
    Figures recording;
    recording.record1 = true;
    setStatus(cam, recording);
    model.addDevice(cam, 4);  // the argument is not what counts
    EXPECT_EQ(statusIndex(model.item(0, 0)), 1);
    EXPECT_EQ(text(0, 8), "-");
    model.updateDevice(cam);
    EXPECT_EQ(statusIndex(model.item(0, 0)), 4);
    EXPECT_EQ(text(0, 8), "Yes");
}

// All cases reuse one row whose record says 0, so each index must come from the byte passed in and
// replace the one before it: 5 gives 4, then 10 brings it back to 1. The last case, 255, is what
// -1 becomes in a quint8; it leaves the index at 0, where 11 had put it, and the call still
// returns true. The result therefore says that the row was found, not that it changed.
TEST_F(StatusModel, UpdateDeviceStatusMapsTheGivenByte)
{
    const TySpDeviceInfo cam = record(QStringLiteral("{cam}"), QStringLiteral("Yard"),
                                      ZELKOR_CAMERA, 0);
    model.addDevice(cam, 0);
    const struct {
        quint8 status;
        int index;
    } cases[] = {{1, 1}, {2, 0}, {5, 4}, {10, 1}, {11, 0}, {255, 0}};
    for (const auto &c : cases) {
        EXPECT_TRUE(model.updateDeviceStatus(cam, c.status));
        EXPECT_EQ(statusIndex(model.item(0, 0)), c.index) << int(c.status);
    }
    // Neither a device without a row nor an empty record has anything to update, and both answer
    // false.
    EXPECT_FALSE(model.updateDeviceStatus(record(QStringLiteral("{other}"), "x"), 1));
    EXPECT_FALSE(model.updateDeviceStatus(TySpDeviceInfo(), 1));
}

// Device and channel rows are given the same figures and must show the same five cells. Between
// creation and update only column 8 changes: it starts as a dash even when a flag is set, and an
// update turns it into "Yes" or "No".
TEST_F(StatusModel, StatusCellsComeFromTheStatusRecordWithDashesForWhatIsMissing)
{
    struct Case {
        const char *name;
        bool hasRecord;
        // The first four figures feed columns 4 to 7 in order, the third one through the
        // resolution names, so "1080P" is shown as "1920X1080". Either of the two flags that
        // follow gives "Yes". Each cell falls back to a dash on its own: in the last case a first
        // figure of 0 is a dash next to a 12.
        Figures figures;
        QStringList created;  // columns 4..8
        QStringList updated;
    };
    const Case cases[] = {
        {"no record", false, {}, {"-", "-", "-", "-", "-"}, {"-", "-", "-", "-", "No"}},
        {"zeros and empty texts", true, {0, 0, "", ""},
         {"-", "-", "-", "-", "-"}, {"-", "-", "-", "-", "No"}},
        {"figures", true, {2048, 25, "1080P", "H264"},
         {"2048", "25", "1920X1080", "H264", "-"}, {"2048", "25", "1920X1080", "H264", "No"}},
        {"small x kept", true, {1, 30, "1920x1080", "H265", true},
         {"1", "30", "1920x1080", "H265", "-"}, {"1", "30", "1920x1080", "H265", "Yes"}},
        {"second flag", true, {0, 12, "QVGA", "MJPEG", false, true},
         {"-", "12", "320X240", "MJPEG", "-"}, {"-", "12", "320X240", "MJPEG", "Yes"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        const TySpDeviceInfo d = record(QStringLiteral("{d%1}").arg(++n), QString::fromLatin1(c.name));
        const TySpDeviceInfo ch = channelOf(d, 0, QStringLiteral("CH"));
        // Without a record both rows are left with no status at all. The update still writes "No"
        // in column 8, the same result as a record full of zeros.
        if (c.hasRecord) {
            setStatus(d, c.figures);
            setStatus(ch, c.figures);
        }
        model.addDevice(d, 1);
        model.addChannel(d, ch);
        // A new device is appended, so the row just added is the last one, and the numbered key
        // keeps it distinct from the earlier cases.
        const int row = model.rowCount() - 1;
        EXPECT_EQ(statusCells(nullptr, row), c.created) << c.name;
        EXPECT_EQ(statusCells(model.item(row, 0), 0), c.created) << c.name;
        model.updateDevice(d);
        model.updateChannel(d, ch);
        EXPECT_EQ(statusCells(nullptr, row), c.updated) << c.name;
        EXPECT_EQ(statusCells(model.item(row, 0), 0), c.updated) << c.name;
    }
}

// Follows one channel through creation, then a second add that acts as an update. Columns 2, 3 and
// 9 lose their texts in that step, and column 8 goes from a dash to "No".
TEST_F(StatusModel, AChannelRowShowsItsNumberAndEmptiesItsAddressAtItsUpdate)
{
    const TySpDeviceInfo nvr = record(QStringLiteral("{nvr}"), QStringLiteral("Lobby"));
    const TySpDeviceInfo ch = channelOf(nvr, 2, QStringLiteral("Door"));
    model.addDevice(nvr, 1);
    model.addChannel(nvr, ch);
    // At creation the channel shows its name in columns 0 and 1 and has an address and a MAC
    // address of its own; the remaining six cells are dashes.
    const QStringList created = {"Door", "Door", "127.0.0.1", "00:11:22:33:44:55", "-",
                                 "-",    "-",    "-",         "-",                 "-"};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(childText(0, 0, c), created[c]) << c;
    const auto item = model.item(0, 0)->child(0, 0)->data(Model::kStatusItemRole)
                          .value<QTreeStatusImageItem>();
    // Channel numbers count from 0 in the record and from 1 on screen, so channel 2 is "#3". The
    // name is the text of the cell in column 0, not part of this status item.
    EXPECT_EQ(item.text(), " - CH #3");
    EXPECT_FALSE(item.iconRow());
    EXPECT_TRUE(item.hasIcons());
    // The device row's item: the model name, on the recorder icon row.
    const auto deviceItem =
        model.item(0, 0)->data(Model::kStatusItemRole).value<QTreeStatusImageItem>();
    EXPECT_EQ(deviceItem.text(), "NR-16");
    EXPECT_TRUE(deviceItem.iconRow());

    // Adding the present channel again updates it.
    ch->SetDeviceName(QStringLiteral("Back door"));
    model.addChannel(nvr, ch);
    // This must hold before the cells are compared: a second child would carry the new name while
    // child 0 kept the old one.
    ASSERT_EQ(model.item(0, 0)->rowCount(), 1);
    const QStringList updated = {"Back door", "Back door", "", "", "-", "-", "-", "-", "No", ""};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(childText(0, 0, c), updated[c]) << c;
    // Column 3 has lost its text by now but must keep the record, because a search for a channel
    // ends on this item.
    EXPECT_EQ(model.item(0, 0)->child(0, 3)->data(Model::kRecordRole).value<TySpDeviceInfo>(), ch);
}

// Two channels end up at the top for different reasons. The first names a device that has no row.
// The second is given an empty device although it was made from one that is present, so the device
// argument decides the place, not the channel's own record.
TEST_F(StatusModel, AChannelWithoutItsDeviceGoesToTheTopMarkedAsNotPlaced)
{
    const TySpDeviceInfo nvr = record(QStringLiteral("{nvr}"), QStringLiteral("Lobby"));
    const TySpDeviceInfo lost = channelOf(record(QStringLiteral("{gone}"), "gone"), 0,
                                          QStringLiteral("Lost"));
    const TySpDeviceInfo placed = channelOf(nvr, 0, QStringLiteral("Door"));
    model.addDevice(nvr, 1);
    model.addChannel(record(QStringLiteral("{gone}"), "gone"), lost);
    model.addChannel(TySpDeviceInfo(), channelOf(nvr, 5, QStringLiteral("No parent")));
    model.addChannel(nvr, placed);
    // Row 0 is the device, and rows 1 and 2 are the two channels in the order they were added. The
    // placed channel adds no top-level row.
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(text(1, 1), "Lost");
    EXPECT_EQ(text(2, 1), "No parent");
    for (int c = 0; c < 10; ++c) {
        const bool statusColumn = c >= 4 && c <= 8;
        // A channel at the top has the mark true in columns 4 to 8 only, while a placed one has it
        // true in all ten. Reading it as a bool cannot tell false from missing, which is why the
        // device row below is tested with isValid instead.
        EXPECT_EQ(model.item(1, c)->data(Model::kPlacedRole).toBool(), statusColumn) << c;
        EXPECT_TRUE(model.item(0, 0)->child(0, c)->data(Model::kPlacedRole).toBool()) << c;
        // Device rows carry no such mark.
        EXPECT_FALSE(model.item(0, c)->data(Model::kPlacedRole).isValid()) << c;
    }
    // The search returns the item in column 0 for a top-level row but the one in column 3 for a
    // channel below its device. Code that needs another cell of the row has to allow for both.
    EXPECT_EQ(model.findDeviceItem(lost), model.item(1, 0));
    EXPECT_EQ(model.findDeviceItem(placed), model.item(0, 0)->child(0, 3));
}

// The searches go through an identifier index, so each way of losing a row is followed by lookups
// of what went and of what stayed.
TEST_F(StatusModel, ADeviceHasOneRowAndTheSearchesFollowRowsThatGo)
{
    const TySpDeviceInfo a = record(QStringLiteral("{a}"), QStringLiteral("A"));
    const TySpDeviceInfo b = record(QStringLiteral("{b}"), QStringLiteral("B"));
    model.addDevice(a, 1);
    model.addDevice(a, 1);
    model.addDevice(b, 1);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.countDevice(a), 1);
    // A second record of the same device is the same row.
    EXPECT_TRUE(model.containsDevice(record(QStringLiteral("{a}"), QStringLiteral("copy"))));

    // Taking away row 0 moves b from row 1 to row 0, so a remembered row number would now be
    // wrong. Adding a again appends it as row 1 behind b.
    model.removeDevice(a);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_FALSE(model.containsDevice(a));
    EXPECT_EQ(model.findDeviceItem(b), model.item(0, 0));
    model.addDevice(a, 1);
    EXPECT_EQ(model.findDeviceItem(a), model.item(1, 0));

    // Rows taken away past the model's own calls are not found either.
    model.removeRow(0);
    EXPECT_FALSE(model.containsDevice(b));
    EXPECT_EQ(model.findDeviceItem(a), model.item(0, 0));
    // After clearing, b is added once more. An entry left over from its earlier row would make it
    // look present, and the row count would stay at 0.
    model.clearAll();
    EXPECT_FALSE(model.containsDevice(a));
    model.addDevice(b, 1);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_FALSE(model.updateDevice(TySpDeviceInfo()));
}

// The value 37 is enabled (32), drag enabled (4) and selectable (1), so no cell is editable.
// Alignment 129 is vertically centred (128) plus left (1) for the first two columns, and 132 is
// vertically centred plus horizontally centred (4) for the rest.
TEST_F(StatusModel, RowsHaveTheirFlagsAlignmentAndExpandIcon)
{
    model.addDevice(record(QStringLiteral("{a}"), QStringLiteral("A")), 1);
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(int(model.item(0, c)->flags()), 37) << c;
        EXPECT_EQ(model.item(0, c)->data(Qt::TextAlignmentRole).toInt(), c < 2 ? 129 : 132) << c;
    }
    EXPECT_FALSE(model.expandIcon().isNull());
    EXPECT_FALSE(model.item(0, 0)->icon().isNull());
}

// Rows that hold records of discovery. The status panel adds none of them,
// so they are placed the way another tree would place them (role 266 on
// column 3); the model then finds, refuses and rewrites them.
class StatusRecords : public StatusModel
{
protected:
    // The recorder must be in row 0 before a test starts, since the stream row is placed below it
    // and the other rows are counted from it.
    void SetUp() override
    {
        StatusModel::SetUp();
        nvr = record(QStringLiteral("{nvr}"), QStringLiteral("NVR"), ZELKOR_NVR, 1);
        model.addDevice(nvr, 1);
        found.setMacName(QStringLiteral("00:11:22:aa:bb:cc"));
        found.addStreamInfo(streamInfo(0, 1));
        found.addStreamInfo(streamInfo(1, 1));
        // The name fills its whole field, NUL-less, and the next field
        // differs: only the name's own width may count.
        plain = MakeEmptyDeviceInfoT();
        // The fill has to come after the structure is emptied, or the name would be wiped again.
        // All 64 bytes are set, leaving no terminator inside the field.
        memset(plain.deviceName, 'N', sizeof plain.deviceName);
        SetDeviceInfoText(plain.modelName, QStringLiteral("first"));
    }
    static _STREAMINFO streamInfo(quint8 stream, quint16 channel)
    {
        _STREAMINFO s;
        s.url = QStringLiteral("rtsp://127.0.0.1/%1").arg(stream);
        s.streamId = stream;
        s.channel = channel;
        return s;
    }
    static DEVICE_STREAM_ENTRY stream(quint8 streamId, quint8 channelId)
    {
        DEVICE_STREAM_ENTRY e;
        e.streamId = streamId;
        e.channelId = channelId;
        return e;
    }
    // A row of placeholders whose column 3 holds value.
    QList<QStandardItem *> rowHolding(const QVariant &value)
    {
        QList<QStandardItem *> row;
        for (int c = 0; c < Model::kColumnCount; ++c)
            row << new QStandardItem;
        // Only column 3 carries data, so a match can come from nowhere else. The items have no
        // owner until the list is passed to appendRow, which takes them over.
        row[Model::kRecordColumn]->setData(value, Model::kRecordRole);
        return row;
    }

    TySpDeviceInfo nvr;
    // Rows store the address of this object, not a copy, so it has to stay alive for as long as a
    // row is searched.
    QDeviceInfo found;
    DEVICE_INFO_T plain{};
};

// The adding calls must leave both models as they were, and only then are rows put in by hand.
// Afterwards row 0 is the recorder with a stream below it, row 1 the discovered device and row 2
// the plain record, and the checks rely on those positions.
TEST_F(StatusRecords, AddingChangesNoRowsAndPlacedRecordsAreFoundRefusedAndReadBack)
{
    QDeviceTreeView view(nullptr, false, &holder, QGlobalConfig::instance());
    QDeviceTreeListModel *shown = view.currentModel();
    ASSERT_TRUE(shown);
    view.addDiscoveredDevice(-1, &found);
    view.addDeviceRecord(plain);
    model.addDiscoveredDevice(&found);
    model.addDiscoveredStream(&found, stream(0, 1));
    model.addDeviceRecord(plain);
    EXPECT_EQ(shown->rowCount(), 0);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.item(0, 0)->rowCount(), 0);

    model.appendRow(rowHolding(QVariant::fromValue(&found)));
    model.appendRow(rowHolding(QVariant::fromValue(plain)));
    model.item(0, 0)->appendRow(rowHolding(QVariant::fromValue(stream(1, 1))));

    // The stored address has colons and lower-case letters, and this one has neither. They must
    // still match, while a difference in the last digit alone must not.
    QDeviceInfo sameMac;
    sameMac.setMacName(QStringLiteral("001122AABBCC"));
    QDeviceInfo otherMac;
    otherMac.setMacName(QStringLiteral("00:11:22:AA:BB:CD"));
    DEVICE_INFO_T sameName = plain;
    SetDeviceInfoText(sameName.modelName, QStringLiteral("second"));
    DEVICE_INFO_T otherName = plain;
    // The last byte of the field is the only difference, so a comparison that stopped one short
    // would take the two names as equal.
    otherName.deviceName[63] = 'M';
    const TySpDeviceInfo stranger = record(QStringLiteral("{x}"), QStringLiteral("X"), ZELKOR_NVR);

    // The calls run from top to bottom while the table is built, before the first check. Calls
    // expected to fail are negated, so true means the right answer in every row, and both refused
    // writes come before the ones that succeed.
    const struct {
        const char *what;
        bool answer;
    } cases[] = {
        {"discovered, same MAC", model.containsDiscoveredDevice(&sameMac)},
        {"discovered, other MAC", !model.containsDiscoveredDevice(&otherMac)},
        {"discovered, none", !model.containsDiscoveredDevice(nullptr)},
        {"stream, same numbers", model.containsStream(nvr, stream(1, 1))},
        {"stream, other stream", !model.containsStream(nvr, stream(0, 1))},
        {"stream, other channel", !model.containsStream(nvr, stream(1, 2))},
        {"stream, other device", !model.containsStream(stranger, stream(1, 1))},
        {"set discovered, other MAC", !model.setDiscoveredDevice(&otherMac)},
        {"set record, other name", !model.setDeviceRecord(otherName)},
        {"set discovered, same MAC", model.setDiscoveredDevice(&sameMac)},
        {"set record, same name", model.setDeviceRecord(sameName)},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(c.answer) << c.what;

    // The set variants write column 0 of the matched row; column 3 keeps
    // the record the searches read.
    EXPECT_EQ(model.item(1, 0)->data(Model::kRecordRole).value<QDeviceInfo *>(), &sameMac);
    // Had the write gone to column 3 as well, later searches would read the new object instead of
    // the one placed there.
    EXPECT_EQ(model.item(1, 3)->data(Model::kRecordRole).value<QDeviceInfo *>(), &found);
    const DEVICE_INFO_T written = model.item(2, 0)->data(Model::kRecordRole).value<DEVICE_INFO_T>();
    EXPECT_EQ(DeviceInfoText(written.modelName), "second");
    EXPECT_EQ(DeviceInfoText(written.deviceName), QString(64, QLatin1Char('N')));
    EXPECT_EQ(model.rowCount(), 3);

    // The view reads the plain record of a row, and a zeroed one elsewhere.
    const DEVICE_INFO_T back = view.getDeviceRecord(model.index(2, 0));
    // Column 0 of this row now says "second", yet the view returns "first": it reads the record in
    // column 3, whichever cell the index points to.
    EXPECT_EQ(DeviceInfoText(back.modelName), "first");
    // Row 0 holds a record of another type, so the result is the zeroed structure and its name is
    // empty.
    const DEVICE_INFO_T none = view.getDeviceRecord(model.index(0, 0));
    EXPECT_EQ(DeviceInfoText(none.deviceName), "");
    // The view's own model has no rows, so nothing can match, and the answer is still true. Unlike
    // the model's answer, it does not tell whether a row was found.
    EXPECT_TRUE(view.setDiscoveredDevice(&otherMac));
    EXPECT_TRUE(view.setDeviceRecord(otherName));
}

// The configuration hub over a real database: what the row shows and what
// the hub then stores.
class StatusModelHub : public HubTest
{
protected:
    // This fixture has a different base, so it brings its own holder and gives it the skin. The
    // check comes first so that a missing skin stops the test here.
    void SetUp() override
    {
        HubTest::SetUp();
        ASSERT_TRUE(statustree::skin());
        holder.setSkin(statustree::skin());
    }
    UI::CSkinHolder holder;
};

// Device and user go into the database first and are then loaded, so the record under test is the
// one the hub hands out and later saves, not the local one that was inserted.
TEST_F(StatusModelHub, PlaceholdersAreCellTextsAndNeverReachTheStoredRecord)
{
    TySpDeviceInfo bare = makeDevice(0, ZELKOR_CAMERA);
    bare->SetAddress(QStringLiteral("127.0.0.9"));
    insertDevices({bare});
    TySpUserInfo admin(new USER_STRUCT);
    admin->id = QStringLiteral("admin");
    admin->permission_level = 0;
    admin->authority = 8191;
    ASSERT_TRUE(db->insertUser(admin));
    loadAll();
    ASSERT_TRUE(hub.setLoginUser(QStringLiteral("admin"), false));
    const QList<TySpDeviceInfo> devices = hub.getDeviceList(true);
    ASSERT_EQ(devices.size(), 1);
    const TySpDeviceInfo device = devices.first();

    QDeviceTreeListModel model(nullptr, Model::kColumnCount, false, QStringLiteral("k"), &holder);
    model.addDevice(device, 0);
    EXPECT_EQ(model.item(0, 0)->text(), "   -");
    EXPECT_EQ(model.item(0, 3)->text(), "-");
    EXPECT_EQ(model.item(0, 9)->text(), "-");
    // The row has just been filled with dashes from this same record. Its texts must still be
    // empty, or the next save would store the dashes.
    EXPECT_EQ(device->GetModelName(), "");
    EXPECT_EQ(device->GetFirmware(), "");
    EXPECT_EQ(device->GetMacAddress(), "");
    // An update shows the same placeholders.
    model.updateDevice(device);
    EXPECT_EQ(model.item(0, 3)->text(), "-");
    EXPECT_EQ(model.item(0, 9)->text(), "-");

    // The new name proves that the save reached the table. Without it, the empty columns could
    // simply be those of the first insert.
    device->SetDeviceName(QStringLiteral("renamed"));
    ASSERT_TRUE(hub.modifyDevice(device, true));
    // Joining with NULL gives NULL in SQL, so each optional column is turned into an empty text
    // first. A stored placeholder would appear between the bars.
    EXPECT_EQ(sql(QStringLiteral("SELECT device_name || '|' || ifnull(model_name, '') || '|' || "
                                 "ifnull(firmware, '') || '|' || ifnull(mac_address, '') FROM "
                                 "tbl_devices;")),
              "renamed|||");
}

class StatusProxy : public StatusModel
{
protected:
    // Row 0 is a recorder with one channel and row 1 a camera with a different address. The
    // camera's address is changed before it is added because the cells are filled at that moment.
    void SetUp() override
    {
        StatusModel::SetUp();
        proxy.setSourceModel(&model);
        const TySpDeviceInfo lobby = record(QStringLiteral("{l}"), QStringLiteral("Lobby"));
        model.addDevice(lobby, 1);
        model.addChannel(lobby, channelOf(lobby, 0, QStringLiteral("Door")));
        TySpDeviceInfo yard = record(QStringLiteral("{y}"), QStringLiteral("Yard"), ZELKOR_CAMERA);
        yard->SetAddress(QStringLiteral("127.0.0.2"));
        model.addDevice(yard, 1);
    }
    void filter(const QString &text) { proxy.setFilterRegExp(QRegExp(text, Qt::CaseInsensitive)); }
    QDeviceTreeItemProxyModel proxy;
};

// A row stays when one of its own cells matches: "0\.2$" fits only the camera's address, and
// "^nr-1" is anchored to the start of a cell. "door" finds nothing, since a channel does not keep
// its device visible, and the broken patterns "[" and "(" hide every row.
TEST_F(StatusProxy, TopLevelRowsMatchAnyCellAndChildrenAlwaysPass)
{
    const struct {
        const char *filter;
        int rows;
    } cases[] = {{"", 2}, {"lob", 1}, {"YARD", 1}, {"^nr-1", 2}, {"0\\.2$", 1}, {"door", 0},
                 {"[", 0}, {"(", 0}, {"nothing", 0}};
    for (const auto &c : cases) {
        filter(QString::fromLatin1(c.filter));
        EXPECT_EQ(proxy.rowCount(), c.rows) << c.filter;
    }
    filter(QStringLiteral("lobby"));
    ASSERT_EQ(proxy.rowCount(), 1);
    // The channel's name does not match "lobby", but it stays below its device.
    EXPECT_EQ(proxy.rowCount(proxy.index(0, 0)), 1);
}

// The pattern fits one cell only, the address in row 1, column 2.
TEST_F(StatusProxy, TheFirstMatchingCellIsAnnounced)
{
    QSignalSpy expand(&proxy, &QDeviceTreeItemProxyModel::signalExpandIndex);
    filter(QStringLiteral("127\\.0\\.0\\.2"));
    // Filtering may announce a cell more than once, so the count is a minimum and the last signal
    // is read. Reading it from an empty list would be invalid.
    ASSERT_GE(expand.count(), 1);
    const QModelIndex cell = expand.last().at(0).value<QModelIndex>();
    // The announced index belongs to the source model, so it must be mapped before it is used with
    // the proxy.
    EXPECT_EQ(cell.model(), &model);
    EXPECT_EQ(cell.row(), 1);
    EXPECT_EQ(cell.column(), 2);
    EXPECT_TRUE(expand.last().at(1).toBool());
}

} // namespace
