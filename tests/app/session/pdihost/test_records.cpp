/*
 * Checks what crosses the boundary between the host's plug-in adapters and a recording test
 * plug-in, in both directions. For calls going out, a test loads an adapter, calls a method and
 * compares the integers or documents the plug-in recorded. For data coming back, it first scripts
 * a return value, a reply document or a series of callbacks, then looks at what the adapter hands
 * over. The fixture drives the plug-in through control exports, so reset() has to come before a
 * call whose record is checked alone, and waitIdle() before delivered callbacks are compared.
 */
#include "../pditestfixture.h"

#include <session/pdihost/pdidecoderadapter.h>
#include <session/pdihost/pdiliveadapter.h>
#include <session/pdihost/pdisearchadapter.h>
#include <session/pdihost/pdisetupadapter.h>

#include <QThread>
#include <mutex>

using Records = PluginTest;

// The plug-in reads each PTZ and trigger record with the fields the host
// wrote (size, channel, kind, result 0, then the kind's fields).
TEST_F(Records, PtzAndTriggerRecordsArriveWithTheHostsFields)
{
    CPDILiveAdapter live;
    ASSERT_TRUE(live.Load(PluginDir(), Name(), Ext()));
    struct Case {
        std::function<void()> op;
        const char *exportName;
        QList<qint64> fields;
    };
    // The channel is the last argument of these calls but the second field of the record.
    // ControlPanTilt(0, 5, 6, 1, 4, 2, 3) gives channel 3, kind 1, result 0, then 0, 1, 4, 2, with
    // 5 and 6 moved to the end. A call without a channel, such as MovePreset(17), sends -1. Aux,
    // wiper and light share one record of kind 4 and differ in the field after the result: 0, 1
    // and 2.
    const Case cases[] = {
        {[&] { live.ControlPanTilt(0, 5, 6, 1, 4, 2, 3); }, "PDILIVE_DoPTZAction",
         {sizeof(_PDIPTZPANTILT), 3, 1, 0, 0, 1, 4, 2, 5, 6}},
        {[&] { live.MovePreset(17); }, "PDILIVE_DoPTZAction", {sizeof(_PDIPTZPRESET), -1, 2, 0, 1, 17}},
        {[&] { live.SetPreset(-3, 2); }, "PDILIVE_SetPTZAction", {sizeof(_PDIPTZPRESET), 2, 2, 0, 2, -3}},
        {[&] { live.ToggleTour(3, 2, true, 1); }, "PDILIVE_DoPTZAction", {sizeof(_PDIPTZTOUR), 1, 3, 0, 3, 2, 1}},
        {[&] { live.ToggleAux(4, true, 0); }, "PDILIVE_DoPTZAction", {sizeof(_PDIPTZAUX), 0, 4, 0, 0, 4, 1}},
        {[&] { live.ToogleWiper(true); }, "PDILIVE_DoPTZAction", {sizeof(_PDIPTZAUX), -1, 4, 0, 1, 0, 1}},
        {[&] { live.ToggleLight(false, 5); }, "PDILIVE_DoPTZAction", {sizeof(_PDIPTZAUX), 5, 4, 0, 2, 0, 0}},
        {[&] { live.DoManualTrigger(9, 11); }, "PDILIVE_DoManualTrigger", {sizeof(_PDITRIGGERBASE), 9, 11, 0}},
    };
    for (const Case &c : cases) {
        // Load and the previous case may have left calls behind, and the size check below accepts
        // exactly one.
        reset();
        c.op();
        ASSERT_EQ(Calls().size(), 1) << c.exportName;
        EXPECT_EQ(Calls()[0].name, c.exportName);
        EXPECT_EQ(Calls()[0].values, c.fields) << c.exportName;
    }

    // The outcome comes back in the record and, for the trigger, as the result.
    setReturn("PDILIVE_DoManualTrigger", 0);
    EXPECT_FALSE(live.DoManualTrigger(1, 0));
    setReturn("PDILIVE_DoManualTrigger", 1);
    EXPECT_TRUE(live.DoManualTrigger(1, 0));
    // The adapter's PTZ methods are not used to look at the outcome here. The export is called
    // directly with the adapter's handle, so that the record stays in the test's hands and its
    // result field can be read afterwards.
    setReturn("PDILIVE_DoPTZAction", 7);
    _PDIPTZPRESET preset;
    preset.action = 1;
    QLibrary lib(PluginDir() + "/pditest.pdi");
    auto doPtz = reinterpret_cast<PFN_PDILIVE_DoPTZAction>(lib.resolve("PDILIVE_DoPTZAction"));
    ASSERT_NE(doPtz, nullptr);
    EXPECT_EQ(doPtz(live.GetHandle(), reinterpret_cast<_PDIPTZBASE *>(&preset)), 7);
    EXPECT_EQ(preset.result, 7);
    EXPECT_EQ(doPtz(live.GetHandle() + 1000, reinterpret_cast<_PDIPTZBASE *>(&preset)), 0);  // stale handle
    // The record still held 7 from the call before, so 0 shows that the result is written for an
    // unknown handle too, not left as it was.
    EXPECT_EQ(preset.result, 0);
}

// Values planted beforehand tell a cleared output from an untouched one. Malformed text makes the
// call fail, while a well-formed document with another root counts as success but supplies no
// values.
TEST_F(Records, ReplyDocumentsAreReadOnlyWhenWellFormedAndOfTheirRoot)
{
    CPDILiveAdapter live;
    CPDISearchAdapter search;
    ASSERT_TRUE(live.Load(PluginDir(), Name(), Ext()));
    ASSERT_TRUE(search.Load(PluginDir(), Name(), Ext()));
    CPDIChannelStatus stale;
    stale.SetValue("stale");

    // A good reply fills the list in order.
    CPDIChannelStatusParam answer;
    CPDIChannelStatus item;
    item.SetChannel(2);
    item.SetValue("1");
    answer.AddStatusItem(item);
    item.SetChannel(3);
    item.SetValue("0");
    answer.AddStatusItem(item);
    setReply("PDILIVE_GetChannelStatus", CXmlSerializer::ToText(answer));
    // The stale entry must be gone afterwards: the reply replaces the list and is not appended to
    // it, hence the size of 2 and not 3.
    QList<CPDIChannelStatus> items{stale};
    ASSERT_TRUE(live.GetChannelStatus(0, 4, 1, items));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].GetChannel(), 2);
    EXPECT_EQ(items[1].GetValue(), "0");

    struct Case { const char *reply; bool ok; };
    const Case cases[] = {
        {"<ChannelStatusParam><StatusItems><StatusItem>", false},  // not well-formed
        {"", false},
        {"<RecordStatus><Channel>1</Channel></RecordStatus>", true},  // foreign root: nothing read
    };
    for (const Case &c : cases) {
        setReply("PDILIVE_GetChannelStatus", c.reply);
        // The previous call emptied the list, so it is filled again; otherwise an empty list would
        // prove nothing.
        items = {stale};
        EXPECT_EQ(live.GetChannelStatus(0, 4, 1, items), c.ok) << c.reply;
        EXPECT_TRUE(items.isEmpty()) << c.reply;
    }
    // A return of 0 fails before the list is cleared, unlike a malformed reply, which fails with
    // the list already emptied.
    setReturn("PDILIVE_GetChannelStatus", 0);
    items = {stale};
    EXPECT_FALSE(live.GetChannelStatus(0, 4, 1, items));
    EXPECT_EQ(items.size(), 1);  // untouched

    CPDISearchRecStatusParam status;
    // The 5 is a marker. It survives the OverlappedInfo reply, whose Range of 9 must not be picked
    // up, and becomes 9 only once the same field arrives under RecordStatus.
    status.SetRange(5);
    setReply("PDISEARCH_GetRecordStatus", "<RecordStatus><Range>");
    EXPECT_FALSE(search.GetRecordStatus(7, 0, QDateTime(), status));
    setReply("PDISEARCH_GetRecordStatus", "<OverlappedInfo><Range>9</Range></OverlappedInfo>");
    EXPECT_TRUE(search.GetRecordStatus(7, 0, QDateTime(), status));
    EXPECT_EQ(status.GetRange(), 5);
    setReply("PDISEARCH_GetRecordStatus",
             "<RecordStatus><Range>9</Range><Status><Item><Value>3</Value></Item></Status></RecordStatus>");
    EXPECT_TRUE(search.GetRecordStatus(7, 0, QDateTime(), status));
    EXPECT_EQ(status.GetRange(), 9);
    EXPECT_EQ(status.GetStatus(), QList<quint16>({3}));
    setReturn("PDISEARCH_GetRecordStatus", -1);
    EXPECT_FALSE(search.GetRecordStatus(7, 0, QDateTime(), status));
    EXPECT_FALSE(search.RequestRecordStatusAll());

    CPDISearchOverlappedInfoParam info;
    // The ID 1 plays the same part: an EventInfo root is accepted, yet leaves it in place.
    info.SetOverlappedIDs({1});
    setReply("PDISEARCH_GetOverlappedInfo", "garbage<");
    EXPECT_FALSE(search.GetOverlappedInfo(QDateTime(), info, true));
    setReply("PDISEARCH_GetOverlappedInfo", "<EventInfo/>");
    EXPECT_TRUE(search.GetOverlappedInfo(QDateTime(), info, true));
    EXPECT_EQ(info.GetOverlappedIDs(), QList<int>({1}));
}

namespace {
// Collects what the callbacks deliver. They run on the plug-in's thread while the test reads from
// its own, so the lists are guarded by the mutex. Both callbacks append to handles and threads,
// which therefore mix notifications and packets.
struct Received
{
    std::mutex mutex;
    QList<int> codes;
    // Filled for codes 3 and 50 only, so its indexes do not line up with codes: codes 1, 3, 50 go
    // with just two channels.
    QList<int> payloadChannels;
    QList<PDIHANDLE> handles;
    QList<QByteArray> packets;
    QList<int> packetChannels;
    QList<int> codecs;
    QList<Qt::HANDLE> threads;
};

// The user pointer is the Received given at registration, which is how one function can serve
// several adapters and keep their deliveries apart.
void onNotify(PDIHANDLE h, _PDINOTIFYMSG *msg, void *user)
{
    auto *r = static_cast<Received *>(user);
    std::lock_guard<std::mutex> lock(r->mutex);
    r->codes.append(msg->code);
    r->handles.append(h);
    r->threads.append(QThread::currentThreadId());
    // The payload holds the address of a record whose type depends on the code, so it may be read
    // only after the code is known. Other codes leave it alone.
    if (msg->code == 3) {
        _PDIMSGSTREAMPARAM param;
        PDIReadRecord(reinterpret_cast<const void *>(msg->payload), &param);
        r->payloadChannels.append(param.channel);
    } else if (msg->code == 50) {
        _PDIEVENTDATA event;
        PDIReadRecord(reinterpret_cast<const void *>(msg->payload), &event);
        r->payloadChannels.append(event.channel);
    }
}

void onStream(PDIHANDLE h, _PDISTREAMDATA *data, void *user)
{
    auto *r = static_cast<Received *>(user);
    std::lock_guard<std::mutex> lock(r->mutex);
    r->handles.append(h);
    // Copies the bytes with an explicit length, so the packet outlives the callback and zero bytes
    // inside it are kept.
    r->packets.append(QByteArray(reinterpret_cast<const char *>(data->data), data->dataLength));
    r->packetChannels.append(data->channel);
    _PDIDATAVIDEO video;
    PDIReadRecord(data->mediaHeader, &video);
    r->codecs.append(video.codec);
    r->threads.append(QThread::currentThreadId());
}
} // namespace

// Two adapters on the same plug-in get separate receivers, so a delivery sent to the wrong object
// would show up in the other one.
TEST_F(Records, ScriptedDeliveriesReachTheRegisteredHandlersOnThePluginsThread)
{
    CPDILiveAdapter live;
    CPDISearchAdapter search;
    ASSERT_TRUE(live.Load(PluginDir(), Name(), Ext()));
    ASSERT_TRUE(search.Load(PluginDir(), Name(), Ext()));
    Received r;
    Received other;
    live.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(&onNotify), &r);
    live.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(&onStream), &r);
    live.RegisterHandler(2, PDIHandlerPtr(&onStream), &r);  // not a kind: ignored
    search.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(&onNotify), &other);

    PDITestEvent connected;
    connected.code = 1;
    PDITestEvent opened;
    opened.code = 3;
    opened.payloadRecord = 1;
    // The slot that becomes the channel depends on the record: slot 0 for this one and slot 3 for
    // the event below, which gives the expected channels 2 and 4.
    opened.fields[0] = 2;
    PDITestEvent event;
    event.code = 50;
    event.payloadRecord = 2;
    event.fields[3] = 4;
    PDITestEvent packet;
    packet.kind = PDI_HANDLER_STREAM;
    packet.channel = 2;
    packet.codec = 4;
    // The length of 9 is needed because the data starts with zero bytes; without it QByteArray
    // would stop at the first and be empty.
    packet.data = QByteArray("\0\0\0\1frame", 9);
    replay(live.GetHandle(), {connected, opened, packet, event});
    ASSERT_TRUE(waitIdle(5000));
    {
        // The lock ends with this block. The second replay needs the same mutex in its callbacks,
        // and holding it across waitIdle() would block them.
        std::lock_guard<std::mutex> lock(r.mutex);
        EXPECT_EQ(r.codes, QList<int>({1, 3, 50}));
        EXPECT_EQ(r.payloadChannels, QList<int>({2, 4}));
        // A single packet, though onStream was passed twice: the registration under kind 2 caused
        // no second delivery.
        EXPECT_EQ(r.packets, QList<QByteArray>({packet.data}));
        EXPECT_EQ(r.packetChannels, QList<int>({2}));
        EXPECT_EQ(r.codecs, QList<int>({4}));
        for (PDIHANDLE h : r.handles)
            EXPECT_EQ(h, live.GetHandle());
        for (Qt::HANDLE t : r.threads)
            EXPECT_NE(t, QThread::currentThreadId());
    }
    EXPECT_TRUE(other.codes.isEmpty());  // the search object got nothing

    // Unregistered handlers receive nothing more; the search object's still do.
    live.UnregisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(&onStream), &r);
    live.UnregisterAllHandlers(PDI_HANDLER_NOTIFY);
    replay(live.GetHandle(), {connected, packet});
    replay(search.GetHandle(), {connected});
    ASSERT_TRUE(waitIdle(5000));
    std::lock_guard<std::mutex> lock(r.mutex);
    // The counts stay at 3 and 1 from the first replay, although a notification and a packet were
    // replayed again.
    EXPECT_EQ(r.codes.size(), 3);
    EXPECT_EQ(r.packets.size(), 1);
    EXPECT_EQ(other.codes, QList<int>({1}));
}

// Both kinds are registered and both are replayed. Since waitIdle() has returned, an empty packet
// list means the stream handler was not called, not that the packet is still on its way.
TEST_F(Records, SetupHandlersTakeNotificationsOnly)
{
    CPDISetupAdapter setup;
    ASSERT_TRUE(setup.Load(PluginDir(), Name(), Ext()));
    Received r;
    setup.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(&onStream), &r);
    setup.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(&onNotify), &r);
    PDITestEvent progress;
    progress.code = 80;
    PDITestEvent packet;
    packet.kind = PDI_HANDLER_STREAM;
    replay(setup.GetHandle(), {progress, packet});
    ASSERT_TRUE(waitIdle(5000));
    std::lock_guard<std::mutex> lock(r.mutex);
    EXPECT_EQ(r.codes, QList<int>({80}));
    EXPECT_TRUE(r.packets.isEmpty());
}

TEST_F(Records, DecoderKeepsItsInterfaceViewsAndFisheyeMode)
{
    CPDIDecoderAdapter decoder;
    EXPECT_EQ(decoder.GetDecoderInterface(), nullptr);
    ASSERT_TRUE(decoder.Load(PluginDir(), Name(), Ext()));
    EXPECT_NE(decoder.GetDecoderInterface(), nullptr);

    // Flattens the recorded filter documents into pairs of type and state in the order sent, so a
    // comparison also checks that order.
    auto filterCalls = [&] {
        QList<QPair<int, bool>> out;
        for (const PDITestCall &c : Calls("PDIDECODER_EnableFilter")) {
            CPDIDecoderFilterParam p;
            EXPECT_EQ(CXmlSerializer::FromText(c.documents[0], p), 1);
            for (const auto &f : p.GetFilters())
                out.append({f->type, f->enable});
        }
        return out;
    };
    const QList<QPair<int, bool>> allOff = {{PDI_FILTER_PERI_CEILING, false}, {PDI_FILTER_PERI_WALL, false},
                                            {PDI_FILTER_QUAD_CEILING, false}, {PDI_FILTER_QUAD_WALL, false}};
    // Selecting a mode first switches the four dewarp filters off and then the chosen one on,
    // which makes five pairs with the quad wall filter in them twice.
    decoder.SelectFisheyeMode(PDI_FILTER_QUAD_WALL);
    EXPECT_EQ(decoder.GetFisheyeMode(), unsigned(PDI_FILTER_QUAD_WALL));
    QList<QPair<int, bool>> switched = allOff;
    switched.append({PDI_FILTER_QUAD_WALL, true});
    EXPECT_EQ(filterCalls(), switched);
    reset();
    decoder.SelectFisheyeMode(PDI_FILTER_QUAD_WALL);  // the same mode again: off
    EXPECT_EQ(decoder.GetFisheyeMode(), 0u);
    EXPECT_EQ(filterCalls(), allOff);
    reset();
    decoder.SelectFisheyeMode(0x40);                  // not a dewarp mode: all off, value kept
    EXPECT_EQ(decoder.GetFisheyeMode(), 0x40u);
    EXPECT_EQ(filterCalls(), allOff);

    decoder.AddView(3);
    decoder.AddView(1);
    decoder.AddView(3);
    // View 3 comes first although 1 is lower, so the number itself does not decide. With no views
    // left the answer is -1.
    EXPECT_EQ(decoder.FirstView(), 3);
    EXPECT_TRUE(decoder.HasView(1));
    decoder.RemoveView(3);
    EXPECT_EQ(decoder.FirstView(), 1);
    decoder.ClearViews();
    EXPECT_EQ(decoder.FirstView(), -1);

    _PDISTREAMDATA in;
    in.channel = 6;
    in.dataLength = 12;
    _PDIDECODEDATA out;
    out.outWidth = 320;
    out.outHeight = 240;
    // Drops the filter calls, then the one decode call should show the channel and length from the
    // input and the size from the output: 6, 12, 320, 240.
    reset();
    EXPECT_TRUE(decoder.Decode(&in, &out));
    EXPECT_EQ(Calls("PDIDECODER_Decode")[0].values, QList<qint64>({6, 12, 320, 240}));

    decoder.CloseAndUnload();
    EXPECT_EQ(decoder.GetDecoderInterface(), nullptr);
    EXPECT_FALSE(decoder.Decode(&in, &out));
    decoder.SelectFisheyeMode(PDI_FILTER_PERI_WALL);  // unloaded: the mode still changes
    EXPECT_EQ(decoder.GetFisheyeMode(), unsigned(PDI_FILTER_PERI_WALL));
}

// The caller supplies no output buffer: it passes a null pointer, which the call sets to the
// encoded block along with its length, here 4 for 16 bytes in. The audio type is -1 before loading
// and 2 once audio was opened with 2.
TEST_F(Records, EncoderHandsBackThePluginsBlock)
{
    CPDIEncoderAdapter encoder;
    EXPECT_EQ(encoder.GetAudioType(), -1);
    ASSERT_TRUE(encoder.Load(PluginDir(), Name(), Ext()));
    EXPECT_TRUE(encoder.OpenAudio(2, 8000, 64000));
    EXPECT_EQ(Calls("PDIENCODER_OpenAudio")[0].values, QList<qint64>({2, 8000, 64000}));
    const unsigned char pcm[16] = {};
    unsigned char *out = nullptr;
    int outLength = 0;
    ASSERT_TRUE(encoder.EncodeAudio(pcm, 16, &out, &outLength));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(outLength, 4);
    EXPECT_EQ(encoder.GetAudioType(), 2);
}
