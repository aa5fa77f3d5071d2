// The bytes of every parameter document, held as fixtures: what each class
// writes at its defaults and filled, what it writes after reading its own
// filled document back, and after reading a document that lacks most of its
// elements (the readers' defaults). Peers on the other side of the plug-in
// interface parse exactly these bytes.
//
// ORV_UPDATE_FIXTURES=1 writes the fixtures from the current code instead.

#include <pdi/pdiparams.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One row drives both tests. make is called anew for each object, so no state passes from one
// variant to the next, and name ends up in the fixture path and in the failure trace. A new row
// needs its default, filled and sparse fixtures written before the tests can pass.
struct Document {
    const char *name;  // the fixture files' stem
    std::function<std::unique_ptr<ISerializable>()> make;
    std::function<void(ISerializable &)> fill;
    const char *sparse;  // a document with few of the class's elements
};

// Builds with plain new T, so the default document shows exactly what T's own constructor sets.
template <class T>
std::function<std::unique_ptr<ISerializable>()> Make()
{
    return [] { return std::unique_ptr<ISerializable>(new T); };
}

// Adapts a filler for T to the common ISerializable signature. The static_cast checks nothing at
// run time, so a row must name the same T in Fill as in Make, or a base of it. f is captured by
// value because the returned function outlives this call.
template <class T>
std::function<void(ISerializable &)> Fill(std::function<void(T &)> f)
{
    return [f](ISerializable &o) { f(static_cast<T &>(o)); };
}

// 2023-11-14 22:13:20.123 UTC. The 123 ms make it visible in the fixtures whether a class keeps or
// drops the milliseconds.
const QDateTime kT0 = QDateTime::fromMSecsSinceEpoch(1700000000123LL, Qt::UTC);

// Takes the class by reference so that the ExportConnParam row can pass its own object too. The
// ampersands and the less-than sign must be escaped in XML text, so a writer that copied them raw
// would fail to read its document back.
void FillSearchConn(CPDISearchConnParam &p)
{
    p.Set("h&1", 1, 2, "u", "p<", true, "m", "rtsp://x/y?z=1", 4);
    p.SetSearchPort(3);
    p.SetStream1(true);
    p.SetOemCode(9);
}

// Shared by the ExportInfoParam and ExportCalcSizeParam rows, whose fixtures therefore differ by
// class and not by input.
void FillExportInfo(CPDIExportInfoParam &p)
{
    p.SetMethod(1);
    p.SetStartTime(kT0);
    p.SetEndTime(kT0.addSecs(60));
    // The overlapped ID is 2 and the overlap ID below is 5. Keep the two different, or a mix-up of
    // the two similar setters would leave the bytes unchanged.
    p.SetOverlappedID(2);
    p.SetPassword("pw\"");
    p.SetFilePath("/tmp/a b.mp4");
    p.SetIncludeViewer(false);
    p.SetOverlapID(5);
    p.SetStream1(true);
    p.SetUseStartDst(true);
    p.SetUseEndDst(true);
    p.SetChannels({1, 2, 3});
}

// Built on the first call and then shared by both tests, which only read it. Each row gives name,
// make, fill and sparse in that order. The filled values lean towards the awkward ones, such as
// 4294967296, which is 2 to the power of 32 and needs more than 32 bits.
const std::vector<Document> &Documents()
{
    static const std::vector<Document> docs = {
        {"LiveConnParam", Make<CPDILiveConnParam>(), Fill<CPDILiveConnParam>([](CPDILiveConnParam &p) {
             p.SetAddress("10.0.0.1");
             p.SetPort(554);
             p.SetWebport(80);
             p.SetUser("u<");
             // Covers both kinds of quote and the ampersand in element text.
             p.SetPassword("p\"'&");
             p.SetAsync(true);
             p.SetModelParam("m");
             p.SetAsyncWaitTime(5);
             p.SetProtocol("UDP");
             p.SetPtzType("x");
             p.SetOemCode(7);
         }),
         "<ConnectionInfo><Address>a</Address></ConnectionInfo>"},
        {"LiveStreamParam", Make<CPDILiveStreamParam>(), Fill<CPDILiveStreamParam>([](CPDILiveStreamParam &p) {
             p.Set(3, 2, 8554);
             p.SetURL1("/a");
             p.SetURL2("/b?c=d&e");
             p.SetProtocol("HTTP");
         }),
         "<StreamInfo><StreamDataType>1</StreamDataType></StreamInfo>"},
        {"LiveRelayParam", Make<CPDILiveRelayParam>(), Fill<CPDILiveRelayParam>([](CPDILiveRelayParam &p) {
             p.SetChannel(1);
             p.SetRelay(2);
             p.SetOn(true);
         }),
         "<LiveRelayParam/>"},
        {"ChannelStatus", Make<CPDIChannelStatus>(), Fill<CPDIChannelStatus>([](CPDIChannelStatus &p) {
             p.SetChannel(3);
             // 0x10000 is 65536, one more than 16 bits can hold, so a status type cut to 16 bits
             // would come out as 0.
             p.SetStatusType(0x10000);
             p.SetValue("1920x1080");
         }),
         "<StatusItem><Value>v</Value></StatusItem>"},
        {"ChannelStatusParam", Make<CPDIChannelStatusParam>(),
         Fill<CPDIChannelStatusParam>([](CPDIChannelStatusParam &p) {
             p.SetChannelType(1);
             p.SetMaxChannel(16);
             p.SetStatusType(3);
             p.SetReqChannels({1, 5});
             CPDIChannelStatus s;
             s.SetChannel(5);
             s.SetStatusType(3);
             s.SetValue("on");
             p.AddStatusItem(s);
             // The second item reuses s and so keeps status type 3. It differs in its channel, 6,
             // and in its null value, which covers an item without text.
             s.SetChannel(6);
             s.SetValue(QString());
             p.AddStatusItem(s);
         }),
         "<ChannelStatusParam><StatusItems><StatusItem/></StatusItems></ChannelStatusParam>"},
        {"SetupConnParam", Make<CPDISetupConnParam>(), Fill<CPDISetupConnParam>([](CPDISetupConnParam &p) {
             p.Set("h", 80, "u", "p", true, "m", 3);
             p.SetOemCode(2);
         }),
         "<ConnectionInfo><Port>8</Port></ConnectionInfo>"},
        {"SearchConnParam", Make<CPDISearchConnParam>(), Fill<CPDISearchConnParam>(FillSearchConn),
         "<ConnectionInfo><StreamUri>s</StreamUri></ConnectionInfo>"},
        {"ExportConnParam", Make<CPDIExportConnParam>(),
         Fill<CPDIExportConnParam>([](CPDIExportConnParam &p) { FillSearchConn(p); }), "<ConnectionInfo/>"},
        {"SearchStreamParam", Make<CPDISearchStreamParam>(),
         Fill<CPDISearchStreamParam>([](CPDISearchStreamParam &p) { p.Set(1, 4, 4294967296LL, "UDP"); }),
         "<StreamInfo><Channel>3</Channel></StreamInfo>"},
        {"ExportStreamParam", Make<CPDIExportStreamParam>(),
         Fill<CPDIExportStreamParam>([](CPDIExportStreamParam &p) { p.Set(2, 0, -7, "TCP"); }), "<StreamInfo/>"},
        {"ExportInfoParam", Make<CPDIExportInfoParam>(), Fill<CPDIExportInfoParam>(FillExportInfo),
         "<ExportInfo><StartTime>5</StartTime><EndTime>6</EndTime></ExportInfo>"},
        {"ExportCalcSizeParam", Make<CPDIExportCalcSizeParam>(),
         Fill<CPDIExportCalcSizeParam>([](CPDIExportCalcSizeParam &p) { FillExportInfo(p); }),
         "<ExportCalcSize><StartTime>5</StartTime><EndTime>6</EndTime><Method>3</Method></ExportCalcSize>"},
        {"SearchPlaybackParam", Make<CPDISearchPlaybackParam>(),
         Fill<CPDISearchPlaybackParam>([](CPDISearchPlaybackParam &p) {
             // 1.5 has an exact binary form, so the float brings no rounding digits into the text.
             p.Set(7, kT0.toLocalTime(), 1.5f);
             p.SetUseTime(false);
             p.SetStop(false);
             p.SetResume(true);
             p.SetOverlapID(3);
             p.SetStreamQuality(2);
         }),
         "<SearchPlayback><PlaybackTime><Year>2024</Year><Month>2</Month><Day>29</Day></PlaybackTime>"
         "</SearchPlayback>"},
        {"SearchRecStatusParam", Make<CPDISearchRecStatusParam>(),
         Fill<CPDISearchRecStatusParam>([](CPDISearchRecStatusParam &p) {
             // Goes through whole seconds: 1700000000123 ms becomes 1700000000 s, so this request
             // time carries no milliseconds, unlike kT0 itself.
             p.SetRequestTime(QDateTime::fromSecsSinceEpoch(kT0.toSecsSinceEpoch(), Qt::UTC));
             p.Set(8, 2);
             p.SetRead(true);
             p.SetRange(3);
             // 65535 is the largest unsigned 16-bit value. The sparse document below goes past it
             // with 70000 and adds an element that is not an Item, so its fixture records how the
             // reader treats both.
             p.SetStatus({1, 65535, 0});
         }),
         "<RecordStatus><Status><Item><Value>70000</Value></Item><Other/></Status></RecordStatus>"},
        {"SearchOverlappedInfoParam", Make<CPDISearchOverlappedInfoParam>(),
         Fill<CPDISearchOverlappedInfoParam>([](CPDISearchOverlappedInfoParam &p) {
             p.SetPlaybackTime(kT0);
             p.SetDst(false);
             // The -1 covers a negative number in the list.
             p.SetOverlappedIDs({4, -1});
         }),
         "<OverlappedInfo/>"},
        {"SearchEventParam", Make<CPDISearchEventParam>(), Fill<CPDISearchEventParam>([](CPDISearchEventParam &p) {
             p.SetStartTime(kT0);
             p.SetEndTime(kT0.addDays(1));
             p.SetOverlappedID(1);
             p.SetStartIndex(10);
             p.SetEndIndex(20);
             p.SetOverlapID(2);
             // The text %1 is also a QString::arg placeholder. A writer that passed the filter
             // through arg as part of a pattern would replace it and change the bytes.
             p.SetFilter("a%1b");
             p.SetMaxLimits(5);
             p.SetUseStartDst(true);
             p.SetUseEndDst(true);
             p.SetChannels({0, 1});
             p.SetEventTypes({7, 1024});
         }),
         "<EventInfo><StartTime>5</StartTime><EndTime>6</EndTime><EventTypes><EventType><Value>3</Value>"
         "</EventType></EventTypes></EventInfo>"},
        {"FilterItem", [] { return std::unique_ptr<ISerializable>(new _PDIFILTERBASE); },
         Fill<_PDIFILTERBASE>([](_PDIFILTERBASE &p) {
             p.type = PDI_FILTER_PERI_CEILING;
             p.enable = true;
         }),
         "<FilterItem><Enable>true</Enable></FilterItem>"},
        {"DecoderFilterParam", Make<CPDIDecoderFilterParam>(),
         Fill<CPDIDecoderFilterParam>([](CPDIDecoderFilterParam &p) {
             p.SetFilter(PDI_FILTER_QUAD_WALL, true);
             p.SetFilter(PDI_FILTER_DEINTERLACE, false);
             p.SetFilter(PDI_FILTER_ROTATION_ACW90, true);
         }),
         "<FilterItems><FilterItem><Type>4</Type></FilterItem><FilterItem><Type>3</Type></FilterItem>"
         "</FilterItems>"},
    };
    return docs;
}

// Both names are filled in by one arg call, so LiveConnParam with filled gives
// /pdi/params/LiveConnParam.filled.xml below the fixtures directory.
QString FixturePath(const Document &d, const char *variant)
{
    return orvtest::fixturesDir() + QStringLiteral("/pdi/params/%1.%2.xml").arg(d.name, variant);
}

// Compares with the fixture, or writes it in update mode.
void ExpectFixture(const Document &d, const char *variant, const QByteArray &bytes)
{
    const QString path = FixturePath(d, variant);
    // Tests only whether the variable exists, so setting it to 0 or to nothing also switches to
    // writing.
    if (qEnvironmentVariableIsSet("ORV_UPDATE_FIXTURES")) {
        ASSERT_TRUE(orvtest::writeFile(path, bytes)) << qPrintable(path);
        return;
    }
    const QByteArray expected = orvtest::readFile(path);
    // An empty file counts as missing. The assertion leaves just this helper, so the caller goes
    // on with its next variant.
    ASSERT_FALSE(expected.isEmpty()) << "missing fixture " << qPrintable(path);
    EXPECT_EQ(bytes, expected) << d.name << "." << variant;
}

} // namespace

// Each variant starts from a new object, so a value left by an earlier step cannot hide an element
// the reader skips. A fixture mismatch lets the loop go on, while a failed parse ends the test and
// leaves the later documents unchecked.
TEST(PDIParamBytes, EveryClassWritesTheBytesOfItsFixtures)
{
    for (const Document &d : Documents()) {
        SCOPED_TRACE(d.name);
        const auto fresh = d.make();
        ExpectFixture(d, "default", CXmlSerializer::ToUtf8(*fresh));

        const auto filled = d.make();
        d.fill(*filled);
        const QByteArray filledBytes = CXmlSerializer::ToUtf8(*filled);
        ExpectFixture(d, "filled", filledBytes);

        // Read back through the reader and written again: the same bytes.
        const auto back = d.make();
        // This round trip uses no fixture, so it also guards the bytes while fixtures are being
        // written.
        ASSERT_EQ(CXmlSerializer::FromText(QString::fromUtf8(filledBytes), *back), 1);
        EXPECT_EQ(CXmlSerializer::ToUtf8(*back), filledBytes);

        // Elements absent from the sparse text keep whatever the constructor and the reader give
        // them, and writing the object again makes those values visible.
        const auto sparse = d.make();
        ASSERT_EQ(CXmlSerializer::FromText(QString::fromUtf8(d.sparse), *sparse), 1);
        ExpectFixture(d, "sparse", CXmlSerializer::ToUtf8(*sparse));
    }
}

// Starts from the stored files instead of freshly written bytes. For the sparse variant this also
// shows that a document completed with defaults is stable: reading and writing it once more adds
// nothing. The default variant is not read back here.
TEST(PDIParamBytes, TheFixturesReadBackIntoTheSameBytes)
{
    // In update mode the other test replaces these files, so comparing against them would prove
    // nothing.
    if (qEnvironmentVariableIsSet("ORV_UPDATE_FIXTURES"))
        GTEST_SKIP() << "writing fixtures";
    for (const Document &d : Documents()) {
        for (const char *variant : {"filled", "sparse"}) {
            SCOPED_TRACE(std::string(d.name) + "." + variant);
            const QByteArray bytes = orvtest::readFile(FixturePath(d, variant));
            ASSERT_FALSE(bytes.isEmpty());
            const auto read = d.make();
            ASSERT_EQ(CXmlSerializer::FromText(QString::fromUtf8(bytes), *read), 1);
            EXPECT_EQ(CXmlSerializer::ToUtf8(*read), bytes);
        }
    }
}
