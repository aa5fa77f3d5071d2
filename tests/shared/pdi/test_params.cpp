/*
 * Checks the parameter objects that are exchanged as XML text: CXmlSerializer::ToText writes an
 * object, and FromText reads a text into an existing one. FromText returns 0 for malformed text
 * and 1 for well-formed text, even when the root belongs to another document and nothing is taken
 * over. The tests compare exact output, write and read back each listed document, and fix what a
 * missing element does: plain values fall back to a default, while some lists and time groups stay
 * as they were.
 */
#include <pdi/pdiparams.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
QString text(const ISerializable &obj)
{
    return CXmlSerializer::ToText(obj);
}
// The declaration and the lines after it end in CR LF, so expected texts must use \r\n as well.
const char *kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
} // namespace

TEST(PDIParams, ExportInfoRendersFieldsThenTheChannelList)
{
    // Comparing the whole text fixes the order of the elements, the tabs and the values of fields
    // not set here, such as true for IncludeViewer and -1 for OverlapID.
    CPDIExportInfoParam p;
    p.SetMethod(2);
    // Times in this document are milliseconds since the epoch: 1000 is written as 1000, not as 1
    // second.
    p.SetStartTime(QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC));
    p.SetEndTime(QDateTime::fromMSecsSinceEpoch(2500, Qt::UTC));
    p.SetFilePath("/tmp/a&b.mp4");
    // The channels keep the order given, 3 before 0, and are not sorted.
    p.SetChannels({3, 0});
    const QString expected = QString(kDecl) +
        "<ExportInfo>\r\n"
        "\t<Method>2</Method>\r\n"
        "\t<StartTime>1000</StartTime>\r\n"
        "\t<EndTime>2500</EndTime>\r\n"
        "\t<OverlappedID>0</OverlappedID>\r\n"
        "\t<Password></Password>\r\n"
        "\t<FilePath>/tmp/a&amp;b.mp4</FilePath>\r\n"
        "\t<IncludeViewer>true</IncludeViewer>\r\n"
        "\t<OverlapID>-1</OverlapID>\r\n"
        "\t<Stream1>false</Stream1>\r\n"
        "\t<UseStartDst>false</UseStartDst>\r\n"
        "\t<UseEndDst>false</UseEndDst>\r\n"
        "\t<Channels>\r\n"
        "\t\t<Channel>\r\n\t\t\t<Value>3</Value>\r\n\t\t</Channel>\r\n"
        "\t\t<Channel>\r\n\t\t\t<Value>0</Value>\r\n\t\t</Channel>\r\n"
        "\t</Channels>\r\n"
        "</ExportInfo>\r\n";
    EXPECT_EQ(text(p), expected);

    CPDIExportCalcSizeParam calc;
    EXPECT_TRUE(text(calc).contains("<ExportCalcSize>"));
    EXPECT_FALSE(text(calc).contains("<Channels>"));  // an empty list writes nothing
}

// Every document written with non-default values reads back into a fresh
// object that writes the same text.
TEST(PDIParams, EveryDocumentRoundTrips)
{
    // The odd 123 ms would reveal a document that drops the milliseconds.
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1700000000123LL, Qt::UTC);
    struct Case {
        const char *root;
        // Each call builds a new object; filled chooses between the default values and values that
        // differ from them.
        std::function<std::unique_ptr<ISerializable>(bool filled)> make;
    };
    const Case cases[] = {
        {"ConnectionInfo", [](bool f) {
             auto p = std::make_unique<CPDILiveConnParam>();
             if (f) { p->SetAddress("10.0.0.1"); p->SetPort(554); p->SetWebport(80); p->SetUser("u<");
                      // The characters <, \" and ' need care in XML, so user and password also
                      // test the escaping.
                      p->SetPassword("p\"'"); p->SetAsync(true); p->SetModelParam("m"); p->SetAsyncWaitTime(5);
                      p->SetProtocol("UDP"); p->SetPtzType("x"); p->SetOemCode(7); }
             return p; }},
        {"StreamInfo", [](bool f) {
             auto p = std::make_unique<CPDILiveStreamParam>();
             if (f) { p->Set(3, 2, 8554); p->SetURL1("/a"); p->SetURL2("/b"); p->SetProtocol("UDP"); }
             return p; }},
        {"LiveRelayParam", [](bool f) {
             auto p = std::make_unique<CPDILiveRelayParam>();
             if (f) { p->SetChannel(1); p->SetRelay(2); p->SetOn(true); }
             return p; }},
        {"ChannelStatusParam", [](bool f) {
             auto p = std::make_unique<CPDIChannelStatusParam>();
             if (f) { p->SetChannelType(1); p->SetMaxChannel(16); p->SetStatusType(3); p->SetReqChannels({1, 5});
                      CPDIChannelStatus s; s.SetChannel(5); s.SetStatusType(3); s.SetValue("on");
                      p->AddStatusItem(s); s.SetChannel(6); p->AddStatusItem(s); }
             return p; }},
        {"ConnectionInfo", [](bool f) {
             auto p = std::make_unique<CPDISetupConnParam>();
             if (f) { p->Set("h", 80, "u", "p", true, "m", 3); p->SetOemCode(2); }
             return p; }},
        {"ConnectionInfo", [](bool f) {
             auto p = std::make_unique<CPDIExportConnParam>();
             if (f) { p->Set("h", 1, 2, "u", "p", true, "m", "rtsp://x", 4); p->SetSearchPort(3);
                      p->SetStream1(true); p->SetOemCode(9); }
             return p; }},
        {"StreamInfo", [](bool f) {
             auto p = std::make_unique<CPDISearchStreamParam>();
             // 4294967295 is 2^32 - 1, too large for a signed 32-bit integer, so a narrower field
             // would read back another value.
             if (f) p->Set(1, 4, 4294967295LL, "UDP");
             return p; }},
        {"ExportCalcSize", [t0](bool f) {
             auto p = std::make_unique<CPDIExportCalcSizeParam>();
             // Set in both states, so the text does not depend on whatever time the constructor
             // puts in. The same holds for the other documents below that set a time before they
             // look at f.
             p->SetStartTime(t0); p->SetEndTime(t0.addSecs(60));
             if (f) { p->SetMethod(1); p->SetOverlappedID(2); p->SetPassword("pw"); p->SetIncludeViewer(false);
                      p->SetOverlapID(5); p->SetStream1(true); p->SetUseStartDst(true); p->SetChannels({1, 2, 3}); }
             return p; }},
        {"SearchPlayback", [t0](bool f) {
             auto p = std::make_unique<CPDISearchPlaybackParam>();
             // The playback time is written as separate year, month, day and clock values and read
             // back as local time, so t0 is converted first. The speed 1.5 has an exact float
             // value and no rounding in the text.
             if (f) { p->Set(7, t0.toLocalTime(), 1.5f); p->SetUseTime(false); p->SetStop(false); p->SetResume(true);
                      p->SetOverlapID(3); p->SetStreamQuality(2); }
             return p; }},
        {"RecordStatus", [t0](bool f) {
             auto p = std::make_unique<CPDISearchRecStatusParam>();
             // This document carries whole seconds, so t0 is cut to 1700000000 s; its 123 ms could
             // not survive the trip.
             p->SetRequestTime(QDateTime::fromSecsSinceEpoch(t0.toSecsSinceEpoch(), Qt::UTC));
             if (f) { p->Set(8, 2); p->SetRead(true); p->SetRange(3); p->SetStatus({1, 65535, 0}); }
             return p; }},
        {"OverlappedInfo", [t0](bool f) {
             auto p = std::make_unique<CPDISearchOverlappedInfoParam>();
             p->SetPlaybackTime(t0);
             // A negative id must keep its sign on the way through the text.
             if (f) { p->SetDst(false); p->SetOverlappedIDs({4, -1}); }
             return p; }},
        {"EventInfo", [t0](bool f) {
             auto p = std::make_unique<CPDISearchEventParam>();
             p->SetStartTime(t0); p->SetEndTime(t0.addDays(1));
             if (f) { p->SetOverlappedID(1); p->SetStartIndex(10); p->SetEndIndex(20); p->SetOverlapID(2);
                      // The filter text looks like a QString::arg placeholder; it must arrive
                      // unchanged and not be filled in while the document is built.
                      p->SetFilter("a%1b"); p->SetMaxLimits(5); p->SetUseStartDst(true); p->SetUseEndDst(true);
                      p->SetChannels({0, 1}); p->SetEventTypes({7}); }
             return p; }},
        {"FilterItems", [](bool f) {
             auto p = std::make_unique<CPDIDecoderFilterParam>();
             if (f) { p->SetFilter(PDI_FILTER_QUAD_WALL, true); p->SetFilter(PDI_FILTER_DEINTERLACE, false); }
             return p; }},
    };
    for (const Case &c : cases) {
        for (bool filled : {false, true}) {
            auto written = c.make(filled);
            const QString doc = text(*written);
            // An empty filter list renders as the declaration alone.
            if (!filled && QString(c.root) == "FilterItems") {
                EXPECT_EQ(doc, kDecl);
                continue;
            }
            EXPECT_TRUE(doc.contains(QString("<%1>").arg(c.root))) << c.root;
            // Starts from the default state, so in the filled case a value that is written but not
            // read shows up as a difference in the second text.
            auto read = c.make(false);
            // A result of 1 does not prove that anything was read, because a foreign root gives 1
            // too; comparing the texts below does.
            ASSERT_EQ(CXmlSerializer::FromText(doc, *read), 1) << c.root;
            EXPECT_EQ(text(*read), doc) << c.root << " filled=" << filled;
        }
    }
}

TEST(PDIParams, MalformedTextFailsAndForeignRootLeavesTheObjectUnchanged)
{
    CPDILiveConnParam p;
    p.SetAddress("keep");
    // The Address element is complete and the root's end tag is missing. The object must still
    // keep its old address, so nothing may be taken over before the whole text has proved well
    // formed.
    EXPECT_EQ(CXmlSerializer::FromText("<ConnectionInfo><Address>x</Address>", p), 0);
    EXPECT_EQ(CXmlSerializer::FromText("not xml at all", p), 0);
    EXPECT_EQ(p.GetAddress(), "keep");

    CPDISearchStreamParam stream;
    stream.Set(1, 2, 3, "UDP");
    const QString before = text(stream);
    // The two documents have element names in common, Protocol for one, so the root name alone
    // must decide whether values are taken.
    EXPECT_EQ(CXmlSerializer::FromText(text(p), stream), 1);  // a ConnectionInfo
    EXPECT_EQ(text(stream), before);
    CPDIExportCalcSizeParam calc;
    CPDIExportInfoParam info;
    info.SetMethod(2);
    EXPECT_EQ(CXmlSerializer::FromText(text(info), calc), 1);
    // 0 is the value from before the read; a match on the similar root would have brought in the
    // 2.
    EXPECT_EQ(calc.GetMethod(), 0);                           // ExportInfo is not ExportCalcSize
}

TEST(PDIParams, MissingElementsReadAsTheDocumentDefaults)
{
    CPDILiveConnParam live;
    ASSERT_EQ(CXmlSerializer::FromText("<ConnectionInfo><Address>a</Address></ConnectionInfo>", live), 1);
    // The missing wait time becomes 10000, not 0.
    EXPECT_EQ(live.GetAsyncWaitTime(), 10000);
    EXPECT_TRUE(live.GetProtocol().isEmpty());

    CPDILiveStreamParam liveStream;
    ASSERT_EQ(CXmlSerializer::FromText("<StreamInfo><StreamDataType>1</StreamDataType></StreamInfo>", liveStream), 1);
    EXPECT_EQ(liveStream.GetChannel(), 0);
    EXPECT_EQ(liveStream.GetPort(), 0);
    EXPECT_TRUE(liveStream.GetURL1().isEmpty());

    CPDISearchStreamParam stream;
    // The constructor's default and the default for a missing element differ: a new object says
    // TCP, but a document without Protocol makes it empty.
    EXPECT_EQ(stream.GetProtocol(), "TCP");
    ASSERT_EQ(CXmlSerializer::FromText("<StreamInfo><Channel>3</Channel></StreamInfo>", stream), 1);
    EXPECT_TRUE(stream.GetProtocol().isEmpty());
    EXPECT_EQ(stream.GetChannel(), 3);

    CPDISearchConnParam fresh;
    CPDISearchConnParam conn;
    // Every argument differs from the default, so a field that the reading skips would keep its
    // old value and fail a check below.
    conn.Set("h", 1, 2, "u", "p", true, "m", "s", 5);
    ASSERT_EQ(CXmlSerializer::FromText(text(fresh), conn), 1);
    EXPECT_TRUE(conn.GetAddress().isEmpty());
    // One sum covers three ports: with values of 0 or more it is 0 only if each of them is.
    EXPECT_EQ(conn.GetPort() + conn.GetStreamPort() + conn.GetSearchPort(), 0);
    EXPECT_FALSE(conn.IsAsync());
    EXPECT_EQ(conn.GetAsyncWaitTime(), 10000);
    EXPECT_EQ(conn.GetOemCode(), 0);
    EXPECT_FALSE(conn.IsStream1());

    CPDISetupConnParam setup;
    ASSERT_EQ(CXmlSerializer::FromText("<ConnectionInfo><Port>8</Port></ConnectionInfo>", setup), 1);
    EXPECT_EQ(setup.GetAsyncWaitTime(), 10000);

    // Taken before the reads, so that a time filled in during a read cannot be earlier than this.
    const QDateTime before = QDateTime::currentDateTime();
    CPDISearchEventParam event;
    // The values 0 and -5 are not taken as times: both ends come out no earlier than the moment
    // before the read, not in 1970.
    ASSERT_EQ(CXmlSerializer::FromText("<EventInfo><StartTime>0</StartTime><EndTime>-5</EndTime></EventInfo>", event), 1);
    EXPECT_GE(event.GetStartTime(), before);
    EXPECT_GE(event.GetEndTime(), before);
    EXPECT_EQ(event.GetMaxLimits(), 0);
    CPDIExportInfoParam exportInfo;
    ASSERT_EQ(CXmlSerializer::FromText("<ExportInfo><Method>1</Method></ExportInfo>", exportInfo), 1);
    EXPECT_GE(exportInfo.GetStartTime(), before);
    // A new object has this set to true, as the rendered document in the first test shows, but a
    // missing element reads as false.
    EXPECT_FALSE(exportInfo.IsIncludeViewer());
}

TEST(PDIParams, IntegerListsSkipForeignChildrenAndTheLastListWins)
{
    CPDIExportInfoParam p;
    ASSERT_EQ(CXmlSerializer::FromText(
                  "<ExportInfo><Method>1</Method>"
                  "<Channels><Channel><Value>1</Value></Channel><Other><Value>9</Value></Other>"
                  "<Channel><Value>2</Value></Channel></Channels>"
                  "<Channels><Channel><Value>7</Value></Channel></Channels>"
                  "</ExportInfo>", p), 1);
    // The second Channels element replaces the first instead of adding to it, so 1 and 2 are gone.
    EXPECT_EQ(p.GetChannels(), QList<int>({7}));
    ASSERT_EQ(CXmlSerializer::FromText(
                  "<ExportInfo><Method>1</Method>"
                  "<Channels><Channel><Value>1</Value></Channel><Other><Value>9</Value></Other>"
                  "<Channel><Value>2</Value></Channel></Channels></ExportInfo>", p), 1);
    // The object still held 7 from the read before: a new list replaces the old one. The 9 is
    // skipped because its parent is not named Channel.
    EXPECT_EQ(p.GetChannels(), QList<int>({1, 2}));

    CPDIChannelStatusParam status;
    // Set beforehand to show that a missing list differs from a missing number: the list keeps its
    // content.
    status.SetReqChannels({4});
    ASSERT_EQ(CXmlSerializer::FromText(
                  "<ChannelStatusParam><ChannelType>1</ChannelType>"
                  "<StatusItems><StatusItem><Channel>2</Channel><Value>x</Value></StatusItem>"
                  "<StatusItem><Channel>3</Channel></StatusItem></StatusItems></ChannelStatusParam>", status), 1);
    EXPECT_EQ(status.GetReqChannels(), QList<int>({4}));  // no ReqChannels element: unchanged
    // A StatusItem without a Value element still counts as an item.
    ASSERT_EQ(status.GetStatusItems().size(), 2);
    EXPECT_EQ(status.GetStatusItems()[0].GetValue(), "x");
    EXPECT_EQ(status.GetStatusItems()[1].GetChannel(), 3);
}

TEST(PDIParams, TimesAsTheSearchDocumentsCarryThem)
{
    CPDISearchRecStatusParam rec;
    // A request time that was not set is written as 4294967295, which is -1 seen as an unsigned
    // 32-bit number.
    EXPECT_TRUE(text(rec).contains("<RequestTime>4294967295</RequestTime>"));
    // Here the unit is seconds: one day after the epoch is written as 86400, where ExportInfo
    // would write 86400000.
    rec.SetRequestTime(QDateTime::fromSecsSinceEpoch(86400, Qt::UTC));
    EXPECT_TRUE(text(rec).contains("<RequestTime>86400</RequestTime>"));
    EXPECT_FALSE(text(rec).contains("<Status>"));

    CPDISearchPlaybackParam play;
    // An invalid QDateTime gives 0 for year, month and day but -1 for the hour, as Qt's date and
    // time classes do, and these values go into the text as they are.
    play.Set(5, QDateTime(), 0);
    const QString doc = text(play);
    EXPECT_TRUE(doc.contains("\t<PlaybackTime>\r\n\t\t<Year>0</Year>\r\n\t\t<Month>0</Month>\r\n\t\t<Day>0</Day>\r\n"
                             "\t\t<Hour>-1</Hour>")) << qPrintable(doc);
    // A leap day, a late hour and a single-digit millisecond, so that a shifted day or a lost part
    // would show when it is read back.
    play.Set(1, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 7)), 1.25f);
    EXPECT_TRUE(text(play).contains("<Speed>1.25</Speed>"));
    EXPECT_TRUE(text(play).contains("<MSecond>7</MSecond>"));
    CPDISearchPlaybackParam back;
    // Preset to a known time, which the first document must leave alone and the second must
    // replace.
    back.SetPlaybackTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    ASSERT_EQ(CXmlSerializer::FromText("<SearchPlayback><PlaybackType>2</PlaybackType></SearchPlayback>", back), 1);
    EXPECT_EQ(back.GetPlaybackTime(), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));  // no group: unchanged
    // A missing plain element does reset its field, in contrast to the missing time group above.
    EXPECT_FALSE(back.IsUseTime());
    ASSERT_EQ(CXmlSerializer::FromText(text(play), back), 1);
    EXPECT_EQ(back.GetPlaybackTime(), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 7)));
}

TEST(PDIParams, FilterItemsKeepOneItemPerKnownType)
{
    // Four calls leave two items: the second changes the first one's flag to false, the third is
    // dropped for its unknown type, and the fourth adds the rotation filter.
    CPDIDecoderFilterParam p;
    p.SetFilter(PDI_FILTER_PERI_WALL, true);
    p.SetFilter(PDI_FILTER_PERI_WALL, false);
    p.SetFilter(0x40, true);                      // not a filter type
    p.SetFilter(_PDIFILTERROTATIONCW90(true));
    ASSERT_EQ(p.GetFilters().size(), 2u);
    EXPECT_EQ(p.GetFilters()[0]->type, PDI_FILTER_PERI_WALL);
    EXPECT_FALSE(p.GetFilters()[0]->enable);
    // The items are written in the order in which their types were first set, with the type as a
    // decimal number: 536870912 is 0x20000000.
    EXPECT_EQ(text(p), QString(kDecl) +
              "<FilterItems>\r\n"
              "\t<FilterItem>\r\n\t\t<Type>536870912</Type>\r\n\t\t<Enable>false</Enable>\r\n\t</FilterItem>\r\n"
              "\t<FilterItem>\r\n\t\t<Type>2</Type>\r\n\t\t<Enable>true</Enable>\r\n\t</FilterItem>\r\n"
              "</FilterItems>\r\n");

    CPDIDecoderFilterParam read;
    // Reading applies the same rule as SetFilter: type 64, which is 0x40, is skipped, and so is a
    // child with another name, although its type 1 is a known one.
    ASSERT_EQ(CXmlSerializer::FromText(
                  "<FilterItems><FilterItem><Type>64</Type><Enable>true</Enable></FilterItem>"
                  "<Other><Type>1</Type></Other>"
                  "<FilterItem><Type>1</Type><Enable>true</Enable></FilterItem></FilterItems>", read), 1);
    ASSERT_EQ(read.GetFilters().size(), 1u);
    EXPECT_EQ(read.GetFilters()[0]->type, PDI_FILTER_DEINTERLACE);
    EXPECT_TRUE(read.GetFilters()[0]->enable);

    // A single item read by itself also checks the name of its root: the foreign element returns 1
    // and leaves the type as it was.
    _PDIFILTERBASE item(PDI_FILTER_QUAD_CEILING, true);
    ASSERT_EQ(CXmlSerializer::FromText("<Other><Type>1</Type></Other>", item), 1);
    EXPECT_EQ(item.type, PDI_FILTER_QUAD_CEILING);
}
