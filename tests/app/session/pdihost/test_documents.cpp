/*
 * Pins down the XML text and the plain values that the adapters pass to the plug-in. The helpers
 * build the expected field lists in document order, Doc and ListDoc turn them into text, and the
 * recording plug-in supplies what really arrived. The large table compares that text exactly, so a
 * changed order, default or number format fails it. Adapters keep settings such as the overlap id,
 * the resume time and the stream quality between calls, so later expectations depend on earlier
 * operations. The other tests parse a document back to look at single settings, or check arguments
 * that travel outside the document.
 */
#include "../pditestfixture.h"

#include <session/pdihost/pdidecoderadapter.h>
#include <session/pdihost/pdiexportadapter.h>
#include <session/pdihost/pdiliveadapter.h>
#include <session/pdihost/pdisearchadapter.h>
#include <session/pdihost/pdisetupadapter.h>

#include <functional>

namespace {
// A list of pairs rather than a map, because the order of the elements is part of what is
// compared.
typedef QList<QPair<QString, QString>> Fields;

// The values are written as they stand in the XML, so the password passed as p&w is expected with
// its ampersand escaped. The wait is the value after defaulting: 0 and -1 both become 10000, while
// 2500 is sent unchanged.
Fields liveConn(const QString &async, const QString &wait)
{
    return {{"Address", "10.1.2.3"}, {"Port", "554"}, {"Webport", "80"}, {"User", "admin"},
            {"Password", "p&amp;w"}, {"IsAsync", async}, {"ModelParam", "M1"}, {"AsyncWaitTime", wait},
            {"Protocol", "TCP"}, {"PtzType", "PTZ1"}, {"OemCode", "3"}};
}
// The default URLs are what the adapter fills in when it is given empty ones. They do not follow
// the channel: opening channel 2 still sends /1/stream1 and /1/stream3. Closing and querying send
// them too, and closing all streams uses channel -1.
Fields liveStream(int type, int channel, const QString &url1 = "/1/stream1",
                  const QString &url2 = "/1/stream3", const QString &protocol = "TCP")
{
    return {{"StreamDataType", QString::number(type)}, {"Channel", QString::number(channel)},
            {"Protocol", protocol}, {"Port", "554"}, {"URL1", url1}, {"URL2", url2}};
}
// The search and export connections share this layout. Search passes its own search port, here
// 8001 beside port 8000; export has no such argument and repeats its port, so both fields read
// 8000. A negative wait such as -5 becomes 10000 here as well.
Fields searchConn(int port, int searchPort, const QString &wait, const QString &stream1)
{
    return {{"Address", "dvr"}, {"Port", QString::number(port)}, {"StreamPort", "9000"},
            {"SearchPort", QString::number(searchPort)}, {"User", "u"}, {"Password", "pw"},
            {"IsAsync", "true"}, {"ModelParam", "MP"}, {"AsyncWaitTime", wait}, {"StreamUri", ""},
            {"OemCode", "4"}, {"Stream1", stream1}};
}
// The playback time is in whole seconds, unlike the export and event documents, which use
// milliseconds. Closing sends time 0. Channel -1 stands in the document when all streams are
// closed, and also for OpenStreamEx, whose channel list is passed separately.
Fields stream(int type, int channel, qint64 time, const QString &protocol = "TCP")
{
    return {{"StreamDataType", QString::number(type)}, {"Channel", QString::number(channel)},
            {"PlaybackTime", QString::number(time)}, {"Protocol", protocol}};
}
// Speed is text because its format is compared too: 2 has to appear as "2" and 0.5f as "0.5",
// without padding. The quality is 2 as long as SetStreamType has not been called.
Fields playback(int type, const QString &speed, const QString &useTime, const QString &isStop,
                const QString &resume, int overlap, int quality)
{
    return {{"PlaybackType", QString::number(type)}, {"Speed", speed}, {"UseTime", useTime},
            {"IsStop", isStop}, {"IsResume", resume}, {"OverlapID", QString::number(overlap)},
            {"StreamQuality", QString::number(quality)}};
}
// This group is nested, so it is built as raw text with its own tabs and CRLF line ends. Numbers
// are not padded: March gives <Month>3</Month>. Qt returns 0 for the date parts and -1 for the
// time parts of an invalid QDateTime, the values SeekFirst is expected to send.
QString timeGroup(int y, int mo, int d, int h, int mi, int s, int ms)
{
    QString out = "\t<PlaybackTime>\r\n";
    const QPair<const char *, int> parts[] = {{"Year", y}, {"Month", mo}, {"Day", d}, {"Hour", h},
                                              {"Minute", mi}, {"Second", s}, {"MSecond", ms}};
    for (const auto &p : parts)
        out += QString("\t\t<%1>%2</%1>\r\n").arg(p.first).arg(p.second);
    return out + "\t</PlaybackTime>\r\n";
}
// Two similar ids come from different places: OverlappedID is the call's own argument, fixed at 5
// here, while OverlapID is what SetOverlapID stored in the adapter. The DST flags are fixed as
// well, so a case using this helper has to pass true, false and 5. Method is 2 for a start with a
// path, 1 without one and 0 for a size calculation.
Fields exportInfo(int method, qint64 start, qint64 end, const QString &file,
                  const QString &password, const QString &viewer, int overlap, const QString &stream1)
{
    return {{"Method", QString::number(method)}, {"StartTime", QString::number(start)},
            {"EndTime", QString::number(end)}, {"OverlappedID", "5"}, {"Password", password},
            {"FilePath", file}, {"IncludeViewer", viewer}, {"OverlapID", QString::number(overlap)},
            {"Stream1", stream1}, {"UseStartDst", "true"}, {"UseEndDst", "false"}};
}
// The DST flags are the reverse of those in exportInfo, so swapped arguments would show.
// Operations without a filter or limit of their own expect an empty filter and 30;
// GetPosEventCount passes "card" and 5 and expects exactly those. Counting calls leave both
// indexes at 0.
Fields eventInfo(qint64 start, qint64 end, int startIndex, int endIndex, int overlap,
                 const QString &filter, int maxLimits)
{
    return {{"StartTime", QString::number(start)}, {"EndTime", QString::number(end)},
            {"OverlappedID", "0"}, {"StartIndex", QString::number(startIndex)},
            {"EndIndex", QString::number(endIndex)}, {"OverlapID", QString::number(overlap)},
            {"Filter", filter}, {"MaxLimits", QString::number(maxLimits)}, {"UseStartDst", "false"},
            {"UseEndDst", "true"}};
}
// The type is printed in decimal, so 0x20000000 appears in the document as 536870912.
QString filterDoc(int type, bool on)
{
    return Doc("FilterItems", {}, QString("\t<FilterItem>\r\n\t\t<Type>%1</Type>\r\n\t\t<Enable>%2</Enable>\r\n\t</FilterItem>\r\n")
                                      .arg(type).arg(on ? "true" : "false"));
}
} // namespace

using Documents = PluginTest;

// Each adapter operation and the exact document the plug-in receives.
TEST_F(Documents, EachOperationSendsItsExactDocument)
{
    CPDILiveAdapter live;
    CPDISearchAdapter search;
    CPDIExportAdapter exporter;
    CPDISetupAdapter setup;
    CPDIDecoderAdapter decoder;
    for (CPDIAdapterBase *a : std::initializer_list<CPDIAdapterBase *>{&live, &search, &exporter, &setup, &decoder})
        ASSERT_TRUE(a->Load(PluginDir(), Name(), Ext()));

    // The 250 ms matter: they survive in ms and in the playback groups but are dropped from secs,
    // so a document that uses the wrong unit or loses the fraction fails.
    const QDateTime t = QDateTime(QDate(2024, 3, 1), QTime(12, 30, 15, 250), Qt::UTC);
    const qint64 ms = t.toMSecsSinceEpoch();
    const qint64 secs = t.toSecsSinceEpoch();
    // This is the same instant as t, one hour ahead on the clock. Playback documents carry clock
    // fields instead of a count, so their hour is expected to be 13.
    const QDateTime local = QDateTime(QDate(2024, 3, 1), QTime(13, 30, 15, 250));  // Europe/Berlin
    QList<CPDIChannelStatus> items;
    CPDISearchRecStatusParam recStatus;
    CPDISearchOverlappedInfoParam overlapped;
    QString result;
    int count = 0;
    const QList<int> req{3, 4};

    struct Case {
        const char *name;
        // An op may set adapter state before its call, as long as only one call reaches the
        // plug-in.
        std::function<void()> op;
        const char *exportName;
        QString document;
    };
    // The order of the cases counts, because each adapter is shared. The resume time set for
    // PlayForward is still sent by PlayBackward. Overlap id 3, set before StopPlayback, reappears
    // in Seek, GetRecordStatus and the event cases, although RequestRecordStatus sends -1 and
    // RequestRecordStatusAll 0. In the exporter, SetStream1(true) holds from Connect through both
    // Start cases, whereas CalcDataSize sends false and CalcExportDataSize its own argument.
    // Overlap id 8 lasts from the first Start to the end. A case inserted or moved can therefore
    // change the documents after it.
    const std::vector<Case> cases = {
        {"live Connect with wait 0", [&] { live.Connect("10.1.2.3", 554, 80, "admin", "p&w", "M1", 3, true, 0, "PTZ1"); },
         "PDILIVE_Connect", Doc("ConnectionInfo", liveConn("true", "10000"))},
        {"live Connect with wait -1", [&] { live.Connect("10.1.2.3", 554, 80, "admin", "p&w", "M1", 3, false, -1, "PTZ1"); },
         "PDILIVE_Connect", Doc("ConnectionInfo", liveConn("false", "10000"))},
        {"live Connect with wait 2500", [&] { live.Connect("10.1.2.3", 554, 80, "admin", "p&w", "M1", 3, true, 2500, "PTZ1"); },
         "PDILIVE_Connect", Doc("ConnectionInfo", liveConn("true", "2500"))},
        {"live OpenStream, default URLs", [&] { live.OpenStream(1, 2, "", "", "UDP"); },
         "PDILIVE_OpenStream", Doc("StreamInfo", liveStream(1, 2, "/1/stream1", "/1/stream3", "UDP"))},
        {"live OpenStream, own URLs", [&] { live.OpenStream(3, 0, "/a", "/b"); },
         "PDILIVE_OpenStream", Doc("StreamInfo", liveStream(3, 0, "/a", "/b"))},
        {"live CloseStream", [&] { live.CloseStream(1, 7); }, "PDILIVE_CloseStream", Doc("StreamInfo", liveStream(1, 7))},
        {"live CloseStreamAll", [&] { live.CloseStreamAll(2); }, "PDILIVE_CloseStreamAll", Doc("StreamInfo", liveStream(2, -1))},
        {"live IsStreamOpened", [&] { live.IsStreamOpened(1, 5); }, "PDILIVE_IsStreamOpened", Doc("StreamInfo", liveStream(1, 5))},
        {"live ToggleRelay", [&] { live.ToggleRelay(2, true, 1); }, "PDILIVE_ToggleRelay",
         Doc("LiveRelayParam", {{"Channel", "1"}, {"Relay", "2"}, {"On", "true"}})},
        {"live GetChannelStatus with channels", [&] { live.GetChannelStatus(1, 16, &req, 2, items); },
         "PDILIVE_GetChannelStatus",
         Doc("ChannelStatusParam", {{"ChannelType", "1"}, {"MaxChannel", "16"}, {"StatusType", "2"}},
             ListDoc("ReqChannels", "Channel", {3, 4}))},
        {"live GetChannelStatus", [&] { live.GetChannelStatus(0, 4, 1, items); }, "PDILIVE_GetChannelStatus",
         Doc("ChannelStatusParam", {{"ChannelType", "0"}, {"MaxChannel", "4"}, {"StatusType", "1"}})},
        {"setup Connect with wait 0", [&] { setup.Connect("cam", 80, "u", "p", "MP", 2, true, 0); }, "PDISETUP_Connect",
         Doc("ConnectionInfo", {{"Address", "cam"}, {"Port", "80"}, {"User", "u"}, {"Password", "p"}, {"IsAsync", "true"},
                                {"ModelParam", "MP"}, {"AsyncWaitTime", "10000"}, {"OemCode", "2"}})},
        {"setup OpenSetup", [&] { setup.OpenSetup("cam", 8080, "u", "p"); }, "PDISETUP_OpenSetup",
         Doc("ConnectionInfo", {{"Address", "cam"}, {"Port", "8080"}, {"User", "u"}, {"Password", "p"}, {"IsAsync", "false"},
                                {"ModelParam", ""}, {"AsyncWaitTime", "10000"}, {"OemCode", "0"}})},
        {"search Connect with wait -5", [&] { search.Connect("dvr", 8000, 9000, 8001, "u", "pw", "MP", 4, true, -5); },
         "PDISEARCH_Connect", Doc("ConnectionInfo", searchConn(8000, 8001, "10000", "false"))},
        {"search OpenStream", [&] { search.OpenStream(1, 2, t, "UDP"); }, "PDISEARCH_OpenStream",
         Doc("StreamInfo", stream(1, 2, secs, "UDP"))},
        {"search OpenStreamEx", [&] { search.OpenStreamEx(1, {0, 2}, t); }, "PDISEARCH_OpenStreamEx",
         Doc("StreamInfo", stream(1, -1, secs))},
        {"search CloseStream", [&] { search.CloseStream(1, 3); }, "PDISEARCH_CloseStream", Doc("StreamInfo", stream(1, 3, 0))},
        {"search CloseStreamAll", [&] { search.CloseStreamAll(1); }, "PDISEARCH_CloseStreamAll", Doc("StreamInfo", stream(1, -1, 0))},
        {"search PlayForward on a fresh adapter", [&] { search.SetResumeTime(local); search.PlayForward(2, true); },
         "PDISEARCH_DoPlayback",
         Doc("SearchPlayback", playback(1, "2", "true", "true", "true", -1, 2), timeGroup(2024, 3, 1, 13, 30, 15, 250))},
        {"search PlayBackward", [&] { search.PlayBackward(0.5f); }, "PDISEARCH_DoPlayback",
         Doc("SearchPlayback", playback(2, "0.5", "true", "true", "false", -1, 2), timeGroup(2024, 3, 1, 13, 30, 15, 250))},
        {"search SeekFirst", [&] { search.SeekFirst(); }, "PDISEARCH_DoPlayback",
         Doc("SearchPlayback", playback(5, "0", "true", "true", "false", -1, 2), timeGroup(0, 0, 0, -1, -1, -1, -1))},
        {"search StopPlayback", [&] { search.SetOverlapID(3); search.StopPlayback(local, false); }, "PDISEARCH_DoPlayback",
         Doc("SearchPlayback", playback(0, "0", "false", "true", "false", 3, 2), timeGroup(2024, 3, 1, 13, 30, 15, 250))},
        {"search Seek", [&] { search.Seek(local, false); }, "PDISEARCH_DoPlayback",
         Doc("SearchPlayback", playback(7, "0", "false", "false", "false", 3, 2), timeGroup(2024, 3, 1, 13, 30, 15, 250))},
        {"search GetRecordStatus", [&] { search.GetRecordStatus(8, 1, t, recStatus); }, "PDISEARCH_GetRecordStatus",
         Doc("RecordStatus", {{"Channel", "1"}, {"StatusUnit", "8"}, {"RequestTime", QString::number(secs)}, {"OverlapID", "3"},
                              {"Read", "false"}, {"Range", "0"}})},
        {"search RequestRecordStatus", [&] { search.RequestRecordStatus(9, t, 4); }, "PDISEARCH_GetRecordStatus",
         Doc("RecordStatus", {{"Channel", "0"}, {"StatusUnit", "9"}, {"RequestTime", QString::number(secs)}, {"OverlapID", "-1"},
                              {"Read", "false"}, {"Range", "4"}})},
        {"search RequestRecordStatusAll", [&] { search.RequestRecordStatusAll(); }, "PDISEARCH_GetRecordStatus",
         Doc("RecordStatus", {{"Channel", "0"}, {"StatusUnit", "6"}, {"RequestTime", "4294967295"}, {"OverlapID", "0"},
                              {"Read", "false"}, {"Range", "0"}})},
        {"search GetOverlappedInfo", [&] { search.GetOverlappedInfo(t, overlapped, false); }, "PDISEARCH_GetOverlappedInfo",
         Doc("OverlappedInfo", {{"PlaybackTime", QString::number(ms)}, {"Dst", "false"}})},
        {"search SelectOverlappedSection", [&] { search.SelectOverlappedSection(t, 6); }, "PDISEARCH_SelectOverlappedSection",
         Doc("OverlappedInfo", {{"PlaybackTime", QString::number(ms)}, {"Dst", "true"}}, ListDoc("OverlappedIDs", "OverlappedID", {6}))},
        {"search CalcExportDataSize", [&] { search.CalcExportDataSize({1}, t, t.addSecs(10), true, false, 5, false, 99, true); },
         "PDISEARCH_CalcExportDataSize",
         Doc("ExportCalcSize", exportInfo(0, ms, ms + 10000, "", "", "false", 3, "true"), ListDoc("Channels", "Channel", {1}))},
        {"search GetEvents", [&] { search.GetEvents({0, 1}, {7}, 99, t, t.addSecs(1), false, true, 10, 20, &result); },
         "PDISEARCH_GetEvents",
         Doc("EventInfo", eventInfo(ms, ms + 1000, 10, 20, 3, "", 30),
             ListDoc("Channels", "Channel", {0, 1}) + ListDoc("EventTypes", "EventType", {7}))},
        {"search GetPosEventCount", [&] { search.GetPosEventCount({2}, t, t, false, true, "card", 5, &count); },
         "PDISEARCH_GetPosEventCount", Doc("EventInfo", eventInfo(ms, ms, 0, 0, 3, "card", 5), ListDoc("Channels", "Channel", {2}))},
        {"search GetVAEventCount", [&] { search.GetVAEventCount({}, {}, 0, t, t, false, true, &count); },
         "PDISEARCH_GetVAEventCount", Doc("EventInfo", eventInfo(ms, ms, 0, 0, 3, "", 30))},
        {"export Connect", [&] { exporter.SetStream1(true); exporter.Connect("dvr", 8000, 9000, "u", "pw", "MP", 4, true, 0); },
         "PDIEXPORT_Connect", Doc("ConnectionInfo", searchConn(8000, 8000, "10000", "true"))},
        {"export OpenStream", [&] { exporter.OpenStream(1, 4, t); }, "PDIEXPORT_OpenStream", Doc("StreamInfo", stream(1, 4, secs))},
        {"export Start with a path", [&] { exporter.SetOverlapID(8); exporter.Start("/x/clip", t, t.addSecs(60), true, false, 5, "pw", true, {2, 3}); },
         "PDIEXPORT_Start",
         Doc("ExportInfo", exportInfo(2, ms, ms + 60000, "/x/clip", "pw", "true", 8, "true"), ListDoc("Channels", "Channel", {2, 3}))},
        {"export Start without a path", [&] { exporter.Start("", t, t, true, false, 5, "", false); }, "PDIEXPORT_Start",
         Doc("ExportInfo", exportInfo(1, ms, ms, "", "", "false", 8, "true"))},
        {"export CalcDataSize", [&] { exporter.CalcDataSize({1}, t, t, true, false, 5, true); }, "PDIEXPORT_CalcDataSize",
         Doc("ExportCalcSize", exportInfo(0, ms, ms, "", "", "true", 8, "false"), ListDoc("Channels", "Channel", {1}))},
        {"export CalcExportDataSize", [&] { exporter.CalcExportDataSize({}, t, t, true, false, 5, true, true); },
         "PDIEXPORT_CalcExportDataSize", Doc("ExportCalcSize", exportInfo(0, ms, ms, "", "", "true", 8, "true"))},
        {"decoder EnableDeinterlace", [&] { decoder.EnableDeinterlace(true); }, "PDIDECODER_EnableFilter", filterDoc(1, true)},
        {"decoder EnablePeriWall off", [&] { decoder.EnablePeriWall(false); }, "PDIDECODER_EnableFilter", filterDoc(0x20000000, false)},
    };
    for (const Case &c : cases) {
        // This clears the plug-in's record of earlier calls; the settings held by the adapters
        // carry on into the next case.
        reset();
        c.op();
        const QList<PDITestCall> calls = Calls();
        // A fatal check, since the lines below index the first call. The failure message lists the
        // names that did arrive.
        ASSERT_EQ(calls.size(), 1) << c.name << ": " << qPrintable(CallNames().join(","));
        EXPECT_EQ(calls[0].name, c.exportName) << c.name;
        EXPECT_TRUE(calls[0].known) << c.name;
        ASSERT_FALSE(calls[0].documents.isEmpty()) << c.name;
        // Only the first document is compared. Arguments passed beside it, such as the {0, 2} of
        // OpenStreamEx, are covered by ChannelListsAndScalarsPassThrough.
        EXPECT_EQ(calls[0].documents[0], c.document) << c.name << "\n" << qPrintable(calls[0].documents[0]);
    }
}

TEST_F(Documents, PlaybackSettingsPersistAndMissingStreamTypeStillSetsQuality)
{
    CPDISearchAdapter search;
    ASSERT_TRUE(search.Load(PluginDir(), Name(), Ext()));
    // The stream type is sent to its own export and also remembered as the quality for later
    // playback documents.
    EXPECT_TRUE(search.SetStreamType(1));
    search.StepForward(QDateTime());
    CPDISearchPlaybackParam sent;
    // The document is parsed back because only two of its settings matter here. last() picks the
    // newest playback call, as the record is not cleared in this test.
    ASSERT_EQ(CXmlSerializer::FromText(Calls("PDISEARCH_DoPlayback").last().documents[0], sent), 1);
    EXPECT_EQ(sent.GetStreamQuality(), 1);
    EXPECT_EQ(sent.GetPlaybackType(), PDI_PLAYBACK_NEXT_STEP);

    // A plug-in without the export: false, but the quality is kept.
    class NoStreamType : public CPDISearchAdapter
    {
    protected:
        // Only this one export is missing; every other name resolves as usual, so playback still
        // reaches the plug-in.
        QFunctionPointer LookUp(const char *name) override
        {
            return qstrcmp(name, "PDISEARCH_SetStreamType") == 0 ? nullptr : CPDISearchAdapter::LookUp(name);
        }
    } lacking;
    ASSERT_TRUE(lacking.Load(PluginDir(), Name(), Ext()));
    // 0 differs both from the 2 that an untouched adapter sends and from the 1 parsed earlier, so
    // finding it below proves that this failed call stored it.
    EXPECT_FALSE(lacking.SetStreamType(0));
    lacking.StepBackward(QDateTime());
    ASSERT_EQ(CXmlSerializer::FromText(Calls("PDISEARCH_DoPlayback").last().documents[0], sent), 1);
    EXPECT_EQ(sent.GetStreamQuality(), 0);
    EXPECT_EQ(sent.GetPlaybackType(), PDI_PLAYBACK_PREVIOUS_STEP);
}

TEST_F(Documents, ChannelListsAndScalarsPassThrough)
{
    CPDILiveAdapter live;
    CPDISearchAdapter search;
    ASSERT_TRUE(live.Load(PluginDir(), Name(), Ext()));
    ASSERT_TRUE(search.Load(PluginDir(), Name(), Ext()));
    struct Case {
        std::function<void()> op;
        const char *exportName;
        // Plain arguments are recorded as integers in call order; a channel list contributes one
        // entry per channel and true counts as 1.
        QList<qint64> values;
    };
    // SetViewLayout does not pass its argument on: 1 and 4 arrive as 0, while 5 and 0 arrive as 1.
    // The neighbours 4 and 5 mark the switch, and 0 shows that a layout of zero is not grouped
    // with the small ones.
    const Case cases[] = {
        {[&] { live.SetViewLayout(1); }, "PDILIVE_SetViewLayout", {0}},
        {[&] { live.SetViewLayout(4); }, "PDILIVE_SetViewLayout", {0}},
        {[&] { live.SetViewLayout(5); }, "PDILIVE_SetViewLayout", {1}},
        {[&] { live.SetViewLayout(0); }, "PDILIVE_SetViewLayout", {1}},
        {[&] { live.Pause({1, 3}); }, "PDILIVE_Pause", {1, 3}},
        {[&] { live.SetChannel(1, 2, 3, 4); }, "PDILIVE_SetChannel", {1, 2, 3, 4}},
        {[&] { live.EnableAudioTwoWay(true); }, "PDILIVE_EnableAudioTwoWay", {1}},
        {[&] { search.OpenStreamEx(1, {0, 2}, QDateTime()); }, "PDISEARCH_OpenStreamEx", {0, 2}},
        {[&] { search.SetChannelChange({5, 6}); }, "PDISEARCH_SetChannelChange", {5, 6}},
        {[&] { search.SetChannelEnable(3); }, "PDISEARCH_SetChannelEnable", {3}},
    };
    for (const Case &c : cases) {
        // Each case has to leave exactly one call, so Calls()[0] cannot be a leftover from the
        // case before.
        reset();
        c.op();
        ASSERT_EQ(Calls().size(), 1) << c.exportName;
        EXPECT_EQ(Calls()[0].name, c.exportName);
        EXPECT_EQ(Calls()[0].values, c.values) << c.exportName;
    }
    reset();
    search.SetADUPLoginInfo("second", "secret");
    // The two strings arrive unwrapped, without an XML document around them, and are recorded in
    // argument order.
    EXPECT_EQ(Calls("PDISEARCH_SetADUPLoginInfo")[0].documents, QList<QString>({"second", "secret"}));
    const char16_t *name = live.GetStreamName(2);
    // GetStreamName returns null when it cannot deliver a name, so the pointer is checked fatally
    // before it is read as zero-terminated UTF-16.
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(QString::fromUtf16(name), "Stream 2");
}
