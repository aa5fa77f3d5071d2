// A recording plug-in: every export records its call (handle, documents,
// scalar arguments and record fields), answers what the test scripted, and
// the objects' registered handlers receive scripted notifications and
// stream packets from the plug-in's own replay thread. Its decoder objects
// decode for real through the rendering library when a test asks them to.
//
// Like every plug-in of the system it does not export PDIFreeStrMemory, so
// the host releases returned strings itself.
#include "pditestcontrol.h"
#include "pditestdecoder.h"

#include <pdi/pdiexports.h>
#include <pdiplugin/pdidecoder.h>
#include <pdi/pdihandletable.h>
#include <session/decfileentry.h>

#include <QDateTime>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Exports pass through enter, which looks up the object behind the handle, appends the call to a
// shared log and applies any scripted delay or throw; result and reply then pick the scripted
// answer or a default. Tests steer this with the PDITEST_ functions, keyed by export name, and
// g_mutex guards both log and script. Events travel separately: PDITEST_Replay queues them, and
// the Replayer thread hands each one to the handlers registered on its object. That thread starts
// with the first replay, stops when PDIClose finds the table empty, and starts again with the next
// replay.
PDI_DECLARE_ALL_EXPORTS()

PDI_EXPORT void PDITEST_Reset();
PDI_EXPORT void PDITEST_GetCalls(QList<PDITestCall> *out);
PDI_EXPORT void PDITEST_SetReturn(const char *exportName, qint64 value);
PDI_EXPORT void PDITEST_SetReply(const char *exportName, const QString &reply);
PDI_EXPORT void PDITEST_SetThrow(const char *exportName, bool on);
PDI_EXPORT void PDITEST_Replay(PDIHANDLE handle, const QList<PDITestEvent> &events);
PDI_EXPORT bool PDITEST_WaitIdle(int timeoutMs);
PDI_EXPORT int PDITEST_ObjectCount();
PDI_EXPORT void PDITEST_SetDelay(const char *exportName, int ms);
PDI_EXPORT bool PDITEST_WaitHolding(int timeoutMs);
PDI_EXPORT void PDITEST_SetRealDecode(bool on);

namespace {

// One registration. Its identity is the pair of function and user pointer, so the same function
// with another user pointer counts as a second handler. The function stays untyped here and is
// cast at delivery according to the list it sits in.
struct Handler
{
    void *fn;
    void *user;
    bool operator==(const Handler &o) const { return fn == o.fn && user == o.user; }
};

// What a handle stands for. The table and running calls share ownership through shared_ptr, so a
// close during a call does not destroy the object under that call.
struct TestObject
{
    explicit TestObject(unsigned int t) : type(t)
    {
        // Only decoder objects get a real decoder; for other types the pointer stays null, and the
        // exports test it before use.
        if (type == PDI_TYPE_DECODER) {
            decoder = std::make_unique<CPDIDecoderBase>();
            decoder->Initialize();
        }
    }
    ~TestObject()
    {
        // Uninitialize has to run while the decoder still exists; the unique_ptr frees it after
        // this body.
        if (decoder)
            decoder->Uninitialize();
    }
    // Set at construction and not changed afterwards, so registerHandler reads it without taking
    // the mutex.
    unsigned int type;
    // The rendering library's decoder behind a decoder object.
    std::unique_ptr<CPDIDecoderBase> decoder;
    // Guards the handler lists and streamName. It is not held together with g_mutex, so the two
    // need no locking order.
    std::mutex mutex;
    // Index 0 or 1 is the kind passed at registration. The order in a list is the order in which
    // handlers are called.
    std::vector<Handler> handlers[2];  // notify, stream
    // Backs the pointer that PDILIVE_GetStreamName returns, so it has to outlive that call.
    QString streamName;
};

// The table is a function-local static: it is built at the first use, and the language makes that
// first construction thread-safe.
CPDIHandleTable<TestObject> &objects()
{
    static CPDIHandleTable<TestObject> table;
    return table;
}

// Call log and script.
std::mutex g_mutex;
// In the order the calls entered, not the order they finished; a delayed call is already listed
// while it waits.
QList<PDITestCall> g_calls;
// This map and the three after it are keyed by the export's function name, as __func__ gives it. A
// missing key means default result, untouched output, no throw and no delay.
std::map<std::string, qint64> g_returns;
std::map<std::string, QString> g_replies;
std::map<std::string, bool> g_throws;
std::map<std::string, int> g_delays;
// Used with g_mutex; signalled when delays change, so that waiting calls compute their due time
// again.
std::condition_variable g_delayChanged;
// Atomic because PDIDECODER_Decode reads it without holding g_mutex.
std::atomic<bool> g_realDecode{false};
// A delivery that holds its copy of the handler list.
std::condition_variable g_holdChanged;
// True while a delivery sleeps in its hold; guarded by g_mutex like the log.
bool g_holding = false;

// The add overloads sort arguments by type: text goes to documents, everything else to values.
// Order is kept inside each list but not between them, so the arguments ("x", 3, "y") give
// documents x, y and values 3.
void add(PDITestCall &c, const QString &text) { c.documents.append(text); }
// Milliseconds since the epoch, or -1 for an invalid time.
void add(PDITestCall &c, const QDateTime &t) { c.values.append(t.isValid() ? t.toMSecsSinceEpoch() : -1); }
void add(PDITestCall &c, const std::list<int> &l)
{
    // Each element becomes a value of its own, without a count, so an empty list leaves no trace
    // in the record.
    for (int v : l)
        c.values.append(v);
}
// A null pointer also gives -2. Exports that need to tell null apart pass a comparison with
// nullptr or a -1 in place of the missing field.
void add(PDITestCall &c, const void *) { c.values.append(-2); }  // pointers are not followed
// Restricted to arithmetic types so that pointers fall through to the overload above; without the
// restriction the template would be the better match for a void pointer and try to convert it to a
// number.
template <class T, class = typename std::enable_if<std::is_arithmetic<T>::value>::type>
void add(PDITestCall &c, T v)
{
    c.values.append(qint64(v));
}

// Ends the recursion below once no arguments are left.
void addAll(PDITestCall &) {}
template <class A, class... R>
void addAll(PDITestCall &c, const A &a, const R &...rest)
{
    add(c, a);
    addAll(c, rest...);
}

// Records the call and throws when scripted; the object behind h, or null.
template <class... A>
std::shared_ptr<TestObject> enter(const char *name, PDIHANDLE h, const A &...args)
{
    // Looked up before any delay: the returned pointer keeps the object alive even if another
    // thread closes the handle while this call is held.
    std::shared_ptr<TestObject> obj = objects().Find(h);
    PDITestCall call;
    call.name = QString::fromLatin1(name);
    call.handle = h;
    // An unknown handle is still logged, with known false, so a test can see calls made on closed
    // objects.
    call.known = obj != nullptr;
    addAll(call, args...);
    bool throws = false;
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        // Logged before the delay and the throw, so a held or failing call is visible too.
        g_calls.append(call);
        auto it = g_throws.find(name);
        // The decision to throw is taken before the wait; changing the script during the delay
        // does not affect this call.
        throws = it != g_throws.end() && it->second;
        // The delay in force counts from the call's start: a test that
        // lowers it (to 0) lets a call that is held go on at once.
        const auto start = std::chrono::steady_clock::now();
        // Reads the delay afresh each time, with g_mutex held. A call begun at 0 ms with a delay
        // of 500 is due at 500; if the delay is set to 200 at 300 ms, the new due time has passed
        // and the call goes on.
        const auto due = [&] {
            auto d = g_delays.find(name);
            return start + std::chrono::milliseconds(d == g_delays.end() ? 0 : d->second);
        };
        // Waiting releases g_mutex, so other calls can be logged and the script can be changed
        // meanwhile. The loop also absorbs spurious wake-ups, and a zero or negative delay skips
        // it.
        while (std::chrono::steady_clock::now() < due())
            g_delayChanged.wait_until(lock, due());
    }
    // Thrown after the lock is released and before the export does any work of its own.
    if (throws)
        throw std::runtime_error(name);
    return obj;
}

// Appends fields to the newest logged call with this name, so it must run after ENTER in the same
// export. If the log holds no such call, for instance after a reset, the fields are dropped.
void addRecordFields(const char *name, const std::vector<std::int32_t> &fields)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Searched from the end because the log keeps earlier calls of the same name.
    for (int i = g_calls.size() - 1; i >= 0; --i) {
        if (g_calls[i].name == QLatin1String(name)) {
            for (std::int32_t f : fields)
                g_calls[i].values.append(f);
            return;
        }
    }
}

// The scripted result, or def; 0 for an unknown handle.
template <class R>
R result(const char *name, bool known, R def)
{
    // Decided before the script is read: a scripted value cannot make an unknown handle succeed.
    if (!known)
        return R();
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_returns.find(name);
    // The stored 64-bit value is converted to the export's type, so for a bool any nonzero script
    // value means true.
    return it == g_returns.end() ? def : R(it->second);
}

// Writes the scripted text, if there is one; otherwise the caller's string keeps its content.
// Unlike result, it does not look at whether the handle is known.
void reply(const char *name, QString *out)
{
    if (!out)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_replies.find(name);
    if (it != g_replies.end())
        *out = it->second;
}

// Deliveries on the plug-in's own thread.
class Replayer
{
public:
    // A std::thread destroyed while joinable terminates the process, so the thread is stopped
    // first.
    ~Replayer() { Stop(); }

    // Queues events behind those already waiting and returns without waiting for delivery. The
    // handle is resolved at delivery time, so an event whose object has been closed by then is
    // dropped.
    void Post(PDIHANDLE h, const QList<PDITestEvent> &events)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const PDITestEvent &e : events)
            m_queue.emplace_back(h, e);
        // The thread is joinable from its start until Stop. After a stop, the flag has to be
        // cleared before the new thread runs, or that thread would leave at once.
        if (!m_thread.joinable()) {
            m_stop = false;
            m_thread = std::thread([this] { Run(); });
        }
        m_wake.notify_all();
    }

    // True once nothing is queued and nothing is being delivered, which includes the case where no
    // event was ever posted; false on timeout.
    bool WaitIdle(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this] { return m_queue.empty() && !m_busy; });
    }

    // Drops waiting events only. A delivery already under way continues to its end.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.clear();
    }

    // Discards the queue and ends the thread. Called from another thread, it returns after the
    // current delivery has finished, including its delay and hold, so no handler runs after that.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_queue.clear();
            m_wake.notify_all();
        }
        // Joining happens outside m_mutex because Run needs that mutex to finish. A handler that
        // closes the last object arrives here on the replay thread itself, which cannot join
        // itself, so it is detached and leaves its loop after the delivery.
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
        else if (m_thread.joinable())
            m_thread.detach();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            // The stop flag is tested before the queue, so a stop wins over pending events.
            if (m_stop)
                break;
            // Copied out, since the queue may change once the lock is released.
            auto item = m_queue.front();
            m_queue.pop_front();
            // Set before unlocking: with one event posted the queue is now empty, and without this
            // flag WaitIdle would report idle while the handlers still run.
            m_busy = true;
            // Delays and handlers run unlocked, so a handler may post more events or close its
            // object without deadlock.
            lock.unlock();
            if (item.second.delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(item.second.delayMs));
            Deliver(item.first, item.second);
            lock.lock();
            m_busy = false;
            m_idle.notify_all();
        }
        m_busy = false;
        m_idle.notify_all();
    }

    // Builds the record for one event and calls the handlers registered at that moment. All
    // records are locals of this function, so the pointers a handler receives are valid only until
    // it returns.
    static void Deliver(PDIHANDLE h, const PDITestEvent &e)
    {
        std::shared_ptr<TestObject> obj = objects().Find(h);
        if (!obj)
            return;
        // Any kind other than the stream kind is delivered as a notification.
        const int kind = e.kind == PDI_HANDLER_STREAM ? 1 : 0;
        std::vector<Handler> copy;
        {
            std::lock_guard<std::mutex> lock(obj->mutex);
            // The lock covers the copy alone. Handlers can then register or unregister on the same
            // object, which would deadlock if the mutex were held during the calls; such changes
            // take effect from the next delivery.
            copy = obj->handlers[kind];
        }
        obj.reset();  // a closed object still gets the delivery it copied
        // Keeps the copied list pending for holdMs, so a test can wait with PDITEST_WaitHolding
        // and then unregister or close while the delivery still has the old handlers.
        if (e.holdMs > 0) {
            {
                std::lock_guard<std::mutex> lock(g_mutex);
                g_holding = true;
            }
            g_holdChanged.notify_all();
            std::this_thread::sleep_for(std::chrono::milliseconds(e.holdMs));
            std::lock_guard<std::mutex> lock(g_mutex);
            // No signal is needed here, since waiters wait only for the flag to become true.
            g_holding = false;
        }
        if (kind == 0) {
            _PDIMSGSTREAMPARAM streamParam;
            _PDIEVENTDATA eventData;
            const VcaData vca = e.vca;  // the plug-in's block, gone after the delivery
            // Used for payloadRecord 3, where the handler gets the address of this 64-bit copy
            // instead of the number.
            std::int64_t block = e.payload;
            _PDINOTIFYMSG msg;
            msg.code = e.code;
            // The plain number is the default; the cases below replace it with the address of a
            // local record.
            msg.payload = std::intptr_t(e.payload);
            msg.value = e.value;
            if (e.payloadRecord == 1) {
                streamParam.channel = e.fields[0];
                streamParam.streamDataType = e.fields[1];
                msg.payload = reinterpret_cast<std::intptr_t>(&streamParam);
            } else if (e.payloadRecord == 2) {
                eventData.eventType = e.fields[0];
                eventData.value = e.fields[1];
                eventData.subKind = e.fields[2];
                eventData.channel = e.fields[3];
                eventData.vaData = std::intptr_t(e.vaData);
                eventData.vaData2 = e.vaData2;
                eventData.eventTime = e.eventTime;
                // The copied VCA block takes precedence over the number in e.vaData set above.
                if (e.withVca)
                    eventData.vaData = reinterpret_cast<std::intptr_t>(&vca);
                msg.payload = reinterpret_cast<std::intptr_t>(&eventData);
            } else if (e.payloadRecord == 3) {
                msg.payload = reinterpret_cast<std::intptr_t>(&block);
            }
            // One message is shared by all handlers, so what one writes into it the next one sees.
            for (const Handler &hd : copy) {
                // An exception leaving a thread function would terminate the process; catching per
                // handler also lets the remaining handlers run.
                try {
                    PDIToNotifyHandler(hd.fn)(h, &msg, hd.user);
                } catch (...) {
                }
            }
        } else {
            // A QByteArray shares its bytes until written. Asking for the mutable pointer below
            // detaches this copy, so handlers can change the packet without touching the event.
            QByteArray data = e.data;
            _PDIDATAVIDEO video;
            _PDIDATAAUDIO audio;
            _PDISTREAMDATA packet;
            packet.streamId = e.streamId;
            packet.mediaType = e.mediaType;
            packet.channel = e.channel;
            packet.data = reinterpret_cast<unsigned char *>(data.data());
            packet.dataLength = data.size();
            packet.captureTime = e.captureTime;
            packet.captureMs = std::uint16_t(e.captureMs);
            packet.captureDst = std::uint16_t(e.captureDst);
            packet.endMark = std::uint32_t(e.endMark);
            // The buffer belongs to the local byte array and goes away with it.
            packet.ownsBuffer = 0;
            // Types 1 and 2 get a video or audio header; for any other type mediaHeader stays as
            // the packet's construction left it.
            if (e.mediaType == 1) {
                video.codec = e.codec;
                video.width = e.width;
                video.height = e.height;
                video.frameType = e.frameType;
                video.display = e.display;
                packet.mediaHeader = &video;
            } else if (e.mediaType == 2) {
                audio.codec = e.codec;
                audio.channels = e.audioChannels;
                audio.rate = e.audioRate;
                audio.clockRate = e.audioClockRate;
                packet.mediaHeader = &audio;
            }
            for (const Handler &hd : copy) {
                try {
                    PDIToStreamHandler(hd.fn)(h, &packet, hd.user);
                } catch (...) {
                }
            }
        }
    }

    // Guards the queue and both flags; the condition variables below wait on it.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::pair<PDIHANDLE, PDITestEvent>> m_queue;
    std::thread m_thread;
    bool m_stop = false;
    bool m_busy = false;
};

Replayer &replayer()
{
    static Replayer r;
    return r;
}

// Adds a handler unless the object is unknown, the kind is out of range or the object is a decoder
// or encoder. Each refusal is silent, as the exports return nothing. With notifyOnly the only kind
// accepted is 0.
void registerHandler(PDIHANDLE h, int kind, void *fn, void *user, bool notifyOnly)
{
    std::shared_ptr<TestObject> obj = objects().Find(h);
    if (!obj || kind < 0 || kind > (notifyOnly ? 0 : 1) || obj->type == PDI_TYPE_DECODER
        || obj->type == PDI_TYPE_ENCODER)
        return;
    std::lock_guard<std::mutex> lock(obj->mutex);
    auto &list = obj->handlers[kind];
    const Handler hd{fn, user};
    // Registering the same pair twice keeps one entry, so it is called once per event and one
    // unregister removes it.
    for (const Handler &x : list) {
        if (x == hd)
            return;
    }
    list.push_back(hd);
}

// Removes the matching pair; an unknown handle, kind or pair changes nothing.
void unregisterHandler(PDIHANDLE h, int kind, void *fn, void *user)
{
    std::shared_ptr<TestObject> obj = objects().Find(h);
    if (!obj || kind < 0 || kind > 1)
        return;
    std::lock_guard<std::mutex> lock(obj->mutex);
    auto &list = obj->handlers[kind];
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == Handler{fn, user}) {
            // Erasing invalidates the iterator, so the loop has to end here; duplicates cannot
            // exist.
            list.erase(it);
            return;
        }
    }
}

// Empties one kind's list and leaves the other kind in place.
void unregisterAll(PDIHANDLE h, int kind)
{
    std::shared_ptr<TestObject> obj = objects().Find(h);
    if (!obj || kind < 0 || kind > 1)
        return;
    std::lock_guard<std::mutex> lock(obj->mutex);
    obj->handlers[kind].clear();
}

// Logs the fields of a PTZ record, then writes the result both into the record and to the caller.
// An unknown handle still has its fields logged but gets 0; a null record is not touched and gives
// 0.
int ptzResult(const char *name, const std::shared_ptr<TestObject> &obj, _PDIPTZBASE *ptz)
{
    if (!ptz)
        return 0;
    std::vector<std::int32_t> fields;
    _PDIPTZPANTILT all;  // the longest PTZ record: every field the host could send
    PDIReadRecord(ptz, &all);
    const int size = ptz->size;
    const std::int32_t *words = reinterpret_cast<const std::int32_t *>(&all);
    // One value per 32-bit word the caller's size covers, capped at the longest record. A size of
    // 20 gives five words, i from 0 to 4. Word 0 is taken from the caller's record, so the log
    // shows the size the host sent.
    for (int i = 0; i * 4 < size && i * 4 < int(sizeof all); ++i)
        fields.push_back(i == 0 ? size : words[i]);
    addRecordFields(name, fields);
    const int r = result<int>(name, obj != nullptr, 1);
    ptz->result = r;
    return r;
}

} // namespace

// Declares the local obj, so it can stand only once in a function. __func__ makes the export's own
// name the key for log and script.
#define ENTER(...) std::shared_ptr<TestObject> obj = enter(__func__, __VA_ARGS__)
// Needs the obj declared by ENTER. The cast lets the default be written as a plain literal for any
// return type.
#define RESULT(T, def) result<T>(__func__, obj != nullptr, static_cast<T>(def))

// --- base ------------------------------------------------------------------

PDIHANDLE PDICreate(unsigned int type)
{
    {
        // Logs by hand because there is no handle to look up yet; scripted delays and throws
        // therefore have no effect on this export.
        std::lock_guard<std::mutex> lock(g_mutex);
        PDITestCall call;
        call.name = QStringLiteral("PDICreate");
        call.values.append(type);
        g_calls.append(call);
        auto it = g_returns.find("PDICreate");
        // Of the scripted values only 0 matters, and it refuses the creation. Any other value is
        // ignored and a real handle is returned.
        if (it != g_returns.end() && it->second == 0)
            return 0;
    }
    // Types above the encoder's are refused after being logged.
    if (type > PDI_TYPE_ENCODER)
        return 0;
    return objects().Add(std::make_shared<TestObject>(type));
}

// A null pointer or a zero handle returns 0 and is not logged. An unknown handle is logged, set to
// 0 and also answered with 0.
int PDIClose(PDIHANDLE *handle)
{
    if (!handle || *handle == 0)
        return 0;
    // A scripted throw leaves here, before the removal, so the object stays open and the caller's
    // handle keeps its value. obj holds the object until this function returns.
    ENTER(*handle);
    bool empty = false;
    objects().Remove(*handle, &empty);
    *handle = 0;
    // With the last object gone the replay thread has nothing to deliver to. No lock is held here,
    // so Stop can wait for a running delivery.
    if (empty)
        replayer().Stop();
    return obj ? 1 : 0;
}

// Does not pass through enter, so it is neither logged nor scriptable.
int PDIGetProtocolID() { return 99; }

// --- decoder and encoder ------------------------------------------------------

void PDIDECODER_SetCSPType(PDIHANDLE h, int type)
{
    ENTER(h, type);
    // Passed on to the real decoder, while PDIDECODER_GetCSPType answers from the script or with
    // 4.
    if (obj && obj->decoder)
        obj->decoder->SetCSPType(type);
}
int PDIDECODER_GetCSPType(PDIHANDLE h) { ENTER(h); return RESULT(int, 4); }
void PDIDECODER_EnableFilter(PDIHANDLE h, QString filters) { ENTER(h, filters); }
bool PDIDECODER_Decode(PDIHANDLE h, _PDISTREAMDATA *in, _PDIDECODEDATA *out)
{
    // Sizes are logged before decoding, as the caller set them; -1 marks a null record.
    ENTER(h, in ? in->channel : -1, in ? in->dataLength : -1, out ? out->outWidth : -1,
          out ? out->outHeight : -1);
    // Real decoding bypasses the scripted result: the decoder's own answer is returned.
    if (obj && obj->decoder && g_realDecode)
        return obj->decoder->Decode(in, out);
    return RESULT(bool, true);
}
CDecoderInterface *PDIDECODER_GetDecoderInterface(PDIHANDLE h)
{
    ENTER(h);
    // The object keeps ownership; the pointer is valid until the object is destroyed.
    return obj && obj->decoder ? obj->decoder.get() : nullptr;
}
bool PDIDECODER_Process(PDIHANDLE h, _PDISTREAMDATA *in) { ENTER(h, in ? in->channel : -1); return RESULT(bool, true); }
void PDIDECODER_EnableHW(PDIHANDLE h, bool on) { ENTER(h, on); }
bool PDIDECODER_IsEnabledHW(PDIHANDLE h) { ENTER(h); return RESULT(bool, false); }
int PDIDECODER_AddCallbackFunction(PDIHANDLE h, unsigned int id, void *cb, void *user) { ENTER(h, id, cb, user); return RESULT(int, 1); }
int PDIDECODER_UpdateCallbackFunction(PDIHANDLE h, unsigned int id, void *cb, void *user) { ENTER(h, id, cb, user); return RESULT(int, 1); }
unsigned int PDIDECODER_RemoveCallbackFunction(PDIHANDLE h, unsigned int id, CDizezarUda *s, unsigned int view, bool all)
{
    ENTER(h, id, static_cast<const void *>(s), view, all);
    return RESULT(unsigned int, 1);
}
void PDIDECODER_RemoveCallbackFunctionAll(PDIHANDLE h, bool flag) { ENTER(h, flag); }
// A null option is logged as empty text, so the call has one document either way.
void PDIDECODER_SetVideoFilterOption(PDIHANDLE h, const char *option) { ENTER(h, QString::fromUtf8(option ? option : "")); }
// The six words of the software PTZ record follow the pointer, as their raw
// bits (pan, tilt and zoom are floats).
int PDIDECODER_SetFisheyeControl(PDIHANDLE h, const void *control)
{
    // The pointer itself gives -2, followed by the six words when it is not null.
    ENTER(h, control);
    if (control) {
        std::vector<std::int32_t> words(6);
        // Copies 24 bytes without conversion, so a pan of 1.0 is logged as 1065353216, the bit
        // pattern of that float. A non-null control must point to at least that many readable
        // bytes.
        std::memcpy(words.data(), control, words.size() * sizeof(std::int32_t));
        addRecordFields(__func__, words);
    }
    return RESULT(int, 1);
}
bool PDIDECODER_GetFIsheyePositionFromPoint(PDIHANDLE h, int *point, void *a, void *b)
{
    // Logs the two coordinates, or -1 twice for a null point, so the number of values stays the
    // same.
    ENTER(h, point ? point[0] : -1, point ? point[1] : -1, a, b);
    return RESULT(bool, true);
}
int PDIDECODER_GetImage(PDIHANDLE h, void *a, int b, int c, int d, int e) { ENTER(h, a, b, c, d, e); return RESULT(int, 1); }

bool PDIENCODER_OpenAudio(PDIHANDLE h, int type, int rate, int bitRate) { ENTER(h, type, rate, bitRate); return RESULT(bool, true); }
int PDIENCODER_GetAudioType(PDIHANDLE h) { ENTER(h); return RESULT(int, 2); }
bool PDIENCODER_EncodeAudio(PDIHANDLE h, const unsigned char *data, int length, unsigned char **out, int *outLength)
{
    ENTER(h, length);
    // One static buffer serves all calls and objects: the caller must not free it. The input is
    // not read, and four bytes come back whatever its length.
    static unsigned char encoded[4] = {1, 2, 3, 4};
    if (out)
        *out = encoded;
    if (outLength)
        *outLength = int(sizeof encoded);
    return RESULT(bool, true);
}
void PDIENCODER_CloseAudio(PDIHANDLE h) { ENTER(h); }
bool PDIENCODER_IsOpenedAudio(PDIHANDLE h) { ENTER(h); return RESULT(bool, true); }
int PDIENCODER_GetAudioBitRate(PDIHANDLE h) { ENTER(h); return RESULT(int, 64000); }
int PDIENCODER_GetAudioSampleRate(PDIHANDLE h) { ENTER(h); return RESULT(int, 8000); }

// --- handler registration of every family ---------------------------------------

#define PDITEST_HANDLER_EXPORTS(Family, notifyOnly)                                        \
    void Family##_RegisterHandler(PDIHANDLE h, int kind, void *cb, void *user)             \
    {                                                                                      \
        ENTER(h, kind, cb, user);                                                          \
        registerHandler(h, kind, cb, user, notifyOnly);                                    \
    }                                                                                      \
    void Family##_UnregisterHandler(PDIHANDLE h, int kind, void *cb, void *user)           \
    {                                                                                      \
        ENTER(h, kind, cb, user);                                                          \
        unregisterHandler(h, kind, cb, user);                                              \
    }                                                                                      \
    void Family##_UnregisterAllHandlers(PDIHANDLE h, int kind)                             \
    {                                                                                      \
        ENTER(h, kind);                                                                    \
        unregisterAll(h, kind);                                                            \
    }
// Inside the macro __func__ is the generated function's name, so each family is logged and
// scripted on its own. The last argument true limits registration for PDISETUP to notifications.
PDITEST_HANDLER_EXPORTS(PDILIVE, false)
PDITEST_HANDLER_EXPORTS(PDISEARCH, false)
PDITEST_HANDLER_EXPORTS(PDIEXPORT, false)
PDITEST_HANDLER_EXPORTS(PDISETUP, true)

// --- export ---------------------------------------------------------------------

bool PDIEXPORT_Connect(PDIHANDLE h, const QString &conn) { ENTER(h, conn); return RESULT(bool, true); }
void PDIEXPORT_Disconnect(PDIHANDLE h) { ENTER(h); }
bool PDIEXPORT_IsConnected(PDIHANDLE h) { ENTER(h); return RESULT(bool, true); }
bool PDIEXPORT_OpenStream(PDIHANDLE h, const QString &s) { ENTER(h, s); return RESULT(bool, true); }
void PDIEXPORT_CloseStream(PDIHANDLE h, const QString &s) { ENTER(h, s); }
void PDIEXPORT_CloseStreamAll(PDIHANDLE h, const QString &s) { ENTER(h, s); }
bool PDIEXPORT_IsStreamOpened(PDIHANDLE h, const QString &s) { ENTER(h, s); return RESULT(bool, true); }
bool PDIEXPORT_Start(PDIHANDLE h, QString info) { ENTER(h, info); return RESULT(bool, true); }
void PDIEXPORT_Stop(PDIHANDLE h) { ENTER(h); }
bool PDIEXPORT_IsStarted(PDIHANDLE h) { ENTER(h); return RESULT(bool, true); }
long long PDIEXPORT_CalcDataSize(PDIHANDLE h, QString calc) { ENTER(h, calc); return RESULT(long long, 0); }
bool PDIEXPORT_OpenStreamEx(PDIHANDLE h, const QString &s, std::list<int> *channels)
{
    // A null channel list is logged like an empty one, without values.
    ENTER(h, s, channels ? *channels : std::list<int>());
    return RESULT(bool, true);
}
bool PDIEXPORT_IsSupportDdvrls(PDIHANDLE h) { ENTER(h); return RESULT(bool, true); }
void PDIEXPORT_SetSupportDdvrls(PDIHANDLE h, bool on, QString *a, QString *b, QString *c)
{
    // Null strings become empty documents, so there are three documents in each record and their
    // positions are fixed.
    ENTER(h, on, a ? *a : QString(), b ? *b : QString(), c ? *c : QString());
}
bool PDIEXPORT_GetDdvrlsAddress(PDIHANDLE h, QString *out) { ENTER(h); reply(__func__, out); return RESULT(bool, true); }
bool PDIEXPORT_IsEnableP2P(PDIHANDLE h) { ENTER(h); return RESULT(bool, true); }
void PDIEXPORT_SetP2PInfo(PDIHANDLE h, int v, QString *a, QString *b, QString *c)
{
    ENTER(h, v, a ? *a : QString(), b ? *b : QString(), c ? *c : QString());
}
long long PDIEXPORT_CalcExportDataSize(PDIHANDLE h, QString calc) { ENTER(h, calc); return RESULT(long long, 0); }

// --- live -----------------------------------------------------------------------

int PDILIVE_Connect(PDIHANDLE h, const QString &conn) { ENTER(h, conn); return RESULT(int, 1); }
void PDILIVE_Disconnect(PDIHANDLE h) { ENTER(h); }
bool PDILIVE_IsConnected(PDIHANDLE h) { ENTER(h); return RESULT(bool, true); }
int PDILIVE_OpenStream(PDIHANDLE h, const QString &s) { ENTER(h, s); return RESULT(int, 1); }
void PDILIVE_CloseStream(PDIHANDLE h, const QString &s) { ENTER(h, s); }
void PDILIVE_CloseStreamAll(PDIHANDLE h, const QString &s) { ENTER(h, s); }
bool PDILIVE_IsStreamOpened(PDIHANDLE h, const QString &s) { ENTER(h, s); return RESULT(bool, true); }
// ptzResult adds the record's fields to the call ENTER has just logged, so ENTER has to come
// first.
int PDILIVE_DoPTZAction(PDIHANDLE h, _PDIPTZBASE *ptz) { ENTER(h); return ptzResult(__func__, obj, ptz); }
int PDILIVE_SetPTZAction(PDIHANDLE h, _PDIPTZBASE *ptz) { ENTER(h); return ptzResult(__func__, obj, ptz); }
void PDILIVE_ToggleRelay(PDIHANDLE h, const QString &r) { ENTER(h, r); }
int PDILIVE_GetChannelStatus(PDIHANDLE h, const QString &request, QString *out)
{
    ENTER(h, request);
    reply(__func__, out);
    return RESULT(int, 1);
}
// The returned pointer refers to text kept in the object; it is valid until the next name is
// stored there or the object is destroyed.
const char16_t *PDILIVE_GetStreamName(PDIHANDLE h, int channel)
{
    ENTER(h, channel);
    if (!obj)
        return nullptr;
    QString scripted;
    bool isScripted = false;
    {
        // Copied out under g_mutex, which is released before the object's mutex is taken.
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_replies.find(__func__);
        if (it != g_replies.end()) {
            scripted = it->second;
            isScripted = true;
        }
    }
    std::lock_guard<std::mutex> lock(obj->mutex);
    if (isScripted) {
        // One line per channel: with the reply "A\n\nC", channel 0 gets A, channel 2 gets C, and
        // channel 1, with its empty line, and channels from 3 on get null.
        const QStringList lines = scripted.split(QLatin1Char('\n'));
        if (channel < 0 || channel >= lines.size() || lines[channel].isEmpty())
            return nullptr;
        obj->streamName = lines[channel];
    } else {
        // Without a script each channel has a name, for example "Stream 3" for channel 3.
        obj->streamName = QStringLiteral("Stream %1").arg(channel);
    }
    return reinterpret_cast<const char16_t *>(obj->streamName.utf16());
}
void PDILIVE_SetViewLayout(PDIHANDLE h, bool large) { ENTER(h, large); }
bool PDILIVE_SetStreamType(PDIHANDLE h, int type) { ENTER(h, type); return RESULT(bool, true); }
void PDILIVE_SetEventChannel(PDIHANDLE h, int value) { ENTER(h, value); }
bool PDILIVE_IsSupportDdvrls(PDIHANDLE h) { ENTER(h); return RESULT(bool, true); }
void PDILIVE_SetSupportDdvrls(PDIHANDLE h, bool on, QString *a, QString *b, QString *c)
{
    ENTER(h, on, a ? *a : QString(), b ? *b : QString(), c ? *c : QString());
}
void PDILIVE_GetDdvrlsAddress(PDIHANDLE h, QString *out) { ENTER(h); reply(__func__, out); }
int PDILIVE_SetMicData(PDIHANDLE h, const unsigned char *data, int length) { ENTER(h, length); return RESULT(int, 1); }
bool PDILIVE_EnableAudioTwoWay(PDIHANDLE h, int on) { ENTER(h, on); return RESULT(bool, true); }
int PDILIVE_GetCameraConfig(PDIHANDLE h, int channel, bool *flag, QString *text, int value)
{
    // For the two output pointers only their presence is logged, as 1 or 0, and nothing is written
    // through them.
    ENTER(h, channel, flag != nullptr, text != nullptr, value);
    return RESULT(int, 1);
}
int PDILIVE_GetEventLogCount(PDIHANDLE h, int filter2, int filter, QDateTime from, QDateTime to, int count)
{
    // The dates are logged as ISO text and so land in documents, while the filters and the count
    // land in values. An invalid date gives an empty document.
    ENTER(h, filter2, filter, from.toString(Qt::ISODate), to.toString(Qt::ISODate), count);
    return RESULT(int, 0);
}
bool PDILIVE_GetEventLog(PDIHANDLE h, int filter2, int filter, int first, QDateTime from, QDateTime to, int count,
                         QString *text)
{
    ENTER(h, filter2, filter, first, from.toString(Qt::ISODate), to.toString(Qt::ISODate), count);
    reply(__func__, text);
    // The default is false even when a reply is scripted; a test that wants success also has to
    // script a nonzero return.
    return RESULT(bool, false);
}
int PDILIVE_GetSystemLogCount(PDIHANDLE h, int filter, QDateTime from, QDateTime to, int count)
{
    ENTER(h, filter, from.toString(Qt::ISODate), to.toString(Qt::ISODate), count);
    return RESULT(int, 0);
}
bool PDILIVE_GetSystemLog(PDIHANDLE h, int filter, int first, QDateTime from, QDateTime to, int count, QString *text)
{
    ENTER(h, filter, first, from.toString(Qt::ISODate), to.toString(Qt::ISODate), count);
    reply(__func__, text);
    return RESULT(bool, false);
}
int PDILIVE_RequestVCAMeta(PDIHANDLE h, int a, int b) { ENTER(h, a, b); return RESULT(int, 1); }
int PDILIVE_GetVCADayInfo(PDIHANDLE h) { ENTER(h); return RESULT(int, 0); }
int PDILIVE_GetVCAMonInfo(PDIHANDLE h) { ENTER(h); return RESULT(int, 0); }
bool PDILIVE_DoManualTrigger(PDIHANDLE h, _PDITRIGGERBASE *trigger)
{
    ENTER(h);
    if (!trigger)
        return false;
    _PDITRIGGERBASE rec;
    PDIReadRecord(trigger, &rec);
    // Logs size, number, value2 and the incoming result, which must happen before the result is
    // overwritten below.
    addRecordFields(__func__, {trigger->size, rec.triggerNumber, rec.value2, rec.result});
    const int r = RESULT(int, 1);
    trigger->result = r;
    // The record gets the full number and the caller only its truth: a scripted 5 stores 5 and
    // returns true.
    return r != 0;
}
int PDILIVE_SetChannel(PDIHANDLE h, int a, int b, int c, int d) { ENTER(h, a, b, c, d); return RESULT(int, 1); }
void PDILIVE_RemoveChannel(PDIHANDLE h, int channel) { ENTER(h, channel); }
void PDILIVE_RemoveAllChannel(PDIHANDLE h) { ENTER(h); }
bool PDILIVE_IsEnableP2P(PDIHANDLE h) { ENTER(h); return RESULT(bool, true); }
void PDILIVE_SetP2PInfo(PDIHANDLE h, int v, QString *a, QString *b, QString *c)
{
    ENTER(h, v, a ? *a : QString(), b ? *b : QString(), c ? *c : QString());
}
bool PDILIVE_SetDivisionControl(PDIHANDLE h, int a, int b, int c, int d, int e, int f, void *p)
{
    ENTER(h, a, b, c, d, e, f, p);
    // The list fields follow the six numbers and the -2 logged for the pointer.
    addRecordFields(__func__, pditestDivisionList(p));
    return RESULT(bool, true);
}
void PDILIVE_Pause(PDIHANDLE h, std::list<int> channels) { ENTER(h, channels); }
void PDILIVE_Resume(PDIHANDLE h, std::list<int> channels) { ENTER(h, channels); }
bool PDILIVE_SetChannelConfig(PDIHANDLE h, int a, void *p, int b, int c, int d)
{
    ENTER(h, a, p, b, c, d);
    pditestKeepChannelConfigs(p);
    return RESULT(bool, true);
}
// The command is recorded as a document; a scripted reply lists one entry
// a line, "name\tkind" with kind "d" for a folder and "f" for a file.
bool PDILIVE_GetPath(PDIHANDLE h, std::string *command, void *p)
{
    ENTER(h, command ? QString::fromStdString(*command) : QString());
    QString listing;
    reply(__func__, &listing);
    auto *entries = static_cast<DEC_FILE_ENTRIES *>(p);
    // Without a reply the caller's list stays as it is; entries are appended, so existing ones are
    // kept.
    if (entries && !listing.isEmpty()) {
        for (const QString &line : listing.split(QLatin1Char('\n'))) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            DEC_FILE_ENTRY entry;
            // value() gives an empty string for a missing column, so a line without a tab yields
            // an entry that is neither folder nor file.
            entry.name = fields.value(0);
            entry.directory = fields.value(1) == QLatin1String("d");
            entry.file = fields.value(1) == QLatin1String("f");
            entries->append(entry);
        }
    }
    return RESULT(bool, true);
}
bool PDILIVE_GetSatelliteState(PDIHANDLE h, void *p)
{
    ENTER(h, p);
    // Runs first, so the scripted names below are laid over the state it fills in.
    pditestFillDecoderState(p);
    // A scripted reply fills the 64 channel entries' names, one line each.
    QString names;
    reply(__func__, &names);
    if (p && !names.isEmpty()) {
        const QStringList lines = names.split(QLatin1Char('\n'));
        // Lines beyond the 64th are ignored.
        for (int i = 0; i < lines.size() && i < 64; ++i) {
            // At most 295 bytes are kept, so a name never reaches the last byte of its 296-byte
            // entry.
            const QByteArray name = lines[i].toLatin1().left(295);
            // Entry i starts at byte 60 + 296 * i, so entry 2 is at 652, and 64 entries need a
            // block of 19004 bytes. Only the name's own bytes are copied; what follows them stays
            // as filled before.
            std::memcpy(static_cast<char *>(p) + 60 + 296 * i, name.constData(), size_t(name.size()));
        }
    }
    return RESULT(bool, true);
}
bool PDILIVE_GetAlarmCount(PDIHANDLE h, void *p, void *q)
{
    ENTER(h, p, q);
    pditestFillAlarmCount(p, q);
    return RESULT(bool, true);
}
void PDILIVE_DoPTZActions(PDIHANDLE h, _PDIPTZLIST *list)
{
    ENTER(h);
    // All records add their fields to the single call logged above. Each group begins with its
    // size, which shows where the next one starts. A null list logs the call alone.
    for (int i = 0; list && i < list->count; ++i)
        ptzResult(__func__, obj, list->records[i]);
}
void PDILIVE_ToggleManualRecording(PDIHANDLE h, int on) { ENTER(h, on); }

// --- search -----------------------------------------------------------------------

bool PDISEARCH_Connect(PDIHANDLE h, const QString &conn) { ENTER(h, conn); return RESULT(bool, true); }
void PDISEARCH_Disconnect(PDIHANDLE h) { ENTER(h); }
bool PDISEARCH_IsConnected(PDIHANDLE h) { ENTER(h); return RESULT(bool, true); }
bool PDISEARCH_OpenStream(PDIHANDLE h, const QString &s) { ENTER(h, s); return RESULT(bool, true); }
void PDISEARCH_CloseStream(PDIHANDLE h, const QString &s) { ENTER(h, s); }
void PDISEARCH_CloseStreamAll(PDIHANDLE h, const QString &s) { ENTER(h, s); }
bool PDISEARCH_IsStreamOpened(PDIHANDLE h, const QString &s) { ENTER(h, s); return RESULT(bool, true); }
int PDISEARCH_GetRecordStatus(PDIHANDLE h, QString request, QString *out)
{
    ENTER(h, request);
    reply(__func__, out);
    return RESULT(int, 1);
}
void PDISEARCH_DoPlayback(PDIHANDLE h, QString playback) { ENTER(h, playback); }
int PDISEARCH_GetOverlappedInfo(PDIHANDLE h, QString request, QString *out)
{
    ENTER(h, request);
    reply(__func__, out);
    return RESULT(int, 1);
}
bool PDISEARCH_SelectOverlappedSection(PDIHANDLE h, QString request) { ENTER(h, request); return RESULT(bool, true); }
long long PDISEARCH_CalcExportDataSize(PDIHANDLE h, QString calc) { ENTER(h, calc); return RESULT(long long, 0); }
// One scripted number serves both the count and the return value: 7 gives a count of 7 and true, 0
// gives 0 and false. Unscripted, the count is 0 and the return true.
bool PDISEARCH_GetEventCount(PDIHANDLE h, QString filter, int *count)
{
    ENTER(h, filter);
    if (count)
        *count = RESULT(int, 0);
    return RESULT(bool, true);
}
bool PDISEARCH_GetEvents(PDIHANDLE h, QString filter, QString *out) { ENTER(h, filter); reply(__func__, out); return RESULT(bool, true); }
bool PDISEARCH_GetPosEventCount(PDIHANDLE h, QString filter, int *count)
{
    ENTER(h, filter);
    if (count)
        *count = RESULT(int, 0);
    return RESULT(bool, true);
}
bool PDISEARCH_GetPosEvents(PDIHANDLE h, QString filter, QString *out) { ENTER(h, filter); reply(__func__, out); return RESULT(bool, true); }
bool PDISEARCH_OpenStreamEx(PDIHANDLE h, const QString &s, std::list<int> *channels)
{
    ENTER(h, s, channels ? *channels : std::list<int>());
    return RESULT(bool, true);
}
bool PDISEARCH_GetThumbnail(PDIHANDLE h, int channel, QDateTime time, int a, int b, int c)
{
    // The time is passed as a QDateTime and so is logged in values as milliseconds, between the
    // channel and the three numbers.
    ENTER(h, channel, time, a, b, c);
    return RESULT(bool, true);
}
bool PDISEARCH_SetViewLayout(PDIHANDLE h, int layout) { ENTER(h, layout); return RESULT(bool, true); }
bool PDISEARCH_SetStreamType(PDIHANDLE h, int type) { ENTER(h, type); return RESULT(bool, true); }
bool PDISEARCH_GetVAEventCount(PDIHANDLE h, QString filter, int *count)
{
    ENTER(h, filter);
    if (count)
        *count = RESULT(int, 0);
    return RESULT(bool, true);
}
bool PDISEARCH_GetVAEvents(PDIHANDLE h, QString filter, QString *out) { ENTER(h, filter); reply(__func__, out); return RESULT(bool, true); }
bool PDISEARCH_IsSupportDdvrls(PDIHANDLE h) { ENTER(h); return RESULT(bool, true); }
void PDISEARCH_SetSupportDdvrls(PDIHANDLE h, bool on, QString *a, QString *b, QString *c)
{
    ENTER(h, on, a ? *a : QString(), b ? *b : QString(), c ? *c : QString());
}
bool PDISEARCH_GetDdvrlsAddress(PDIHANDLE h, QString *out) { ENTER(h); reply(__func__, out); return RESULT(bool, true); }
bool PDISEARCH_IsEnableP2P(PDIHANDLE h) { ENTER(h); return RESULT(bool, true); }
void PDISEARCH_SetP2PInfo(PDIHANDLE h, int v, QString *a, QString *b, QString *c)
{
    ENTER(h, v, a ? *a : QString(), b ? *b : QString(), c ? *c : QString());
}
void PDISEARCH_SetChannelChange(PDIHANDLE h, std::list<int> channels) { ENTER(h, channels); }
int PDISEARCH_SetChannelEnable(PDIHANDLE h, int channel) { ENTER(h, channel); return RESULT(int, 1); }
int PDISEARCH_SetChannelDisable(PDIHANDLE h, int channel) { ENTER(h, channel); return RESULT(int, 1); }
void PDISEARCH_SetADUPLoginInfo(PDIHANDLE h, QString user, QString password) { ENTER(h, user, password); }
int PDISEARCH_QueryEventCount(PDIHANDLE h, QString filter) { ENTER(h, filter); return RESULT(int, 0); }
bool PDISEARCH_QueryEvents(PDIHANDLE h, QString filter, QString *out) { ENTER(h, filter); reply(__func__, out); return RESULT(bool, true); }

// --- setup ------------------------------------------------------------------------

bool PDISETUP_Connect(PDIHANDLE h, const QString &conn) { ENTER(h, conn); return RESULT(bool, true); }
void PDISETUP_Disconnect(PDIHANDLE h) { ENTER(h); }
bool PDISETUP_IsConnected(PDIHANDLE h) { ENTER(h); return RESULT(bool, true); }
bool PDISETUP_ShowSetup(PDIHANDLE h) { ENTER(h); return RESULT(bool, false); }
bool PDISETUP_UpgradeFirmware(PDIHANDLE h) { ENTER(h); return RESULT(bool, true); }
bool PDISETUP_OpenSetup(PDIHANDLE h, const QString &conn) { ENTER(h, conn); return RESULT(bool, true); }
bool PDISETUP_UpgradeFirmware2(PDIHANDLE h, QObject *receiver, int value, QString *path)
{
    ENTER(h, static_cast<const void *>(receiver), value, path ? *path : QString());
    return RESULT(bool, true);
}
bool PDISETUP_Connect2(PDIHANDLE h, const QString &address, int port, const QString &user, const QString &password)
{
    // The password is logged as a star or as empty text, which shows whether one was given without
    // keeping it.
    ENTER(h, address, port, user, password.isEmpty() ? QString() : QStringLiteral("*"));
    return RESULT(bool, true);
}

// --- control --------------------------------------------------------------------------

void PDITEST_Reset()
{
    // Waiting events go first, then log and script. Open objects and their registered handlers are
    // left alone, as is a delivery already running.
    replayer().Clear();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.clear();
    g_returns.clear();
    g_replies.clear();
    g_throws.clear();
    g_delays.clear();
    // With the delays gone, calls still held are due at once; the signal wakes them to see it.
    g_delayChanged.notify_all();
    g_realDecode = false;
    pditestResetDecoder();
}

// out must not be null; its previous content is replaced.
void PDITEST_GetCalls(QList<PDITestCall> *out)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    *out = g_calls;
    // A copy of its own: the log grows on other threads while the test reads.
    out->detach();
}

// Stays in force for all later calls of that export until it is set again or reset.
void PDITEST_SetReturn(const char *exportName, qint64 value)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_returns[exportName] = value;
}

void PDITEST_SetReply(const char *exportName, const QString &text)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_replies[exportName] = text;
}

// Affects exports that pass through enter. The call is logged first and then fails with a
// runtime_error carrying the export's name.
void PDITEST_SetThrow(const char *exportName, bool on)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_throws[exportName] = on;
}

void PDITEST_Replay(PDIHANDLE handle, const QList<PDITestEvent> &events)
{
    replayer().Post(handle, events);
}

bool PDITEST_WaitIdle(int timeoutMs)
{
    return replayer().WaitIdle(timeoutMs);
}

int PDITEST_ObjectCount()
{
    // Counts the objects in the handle table; one that is closed but still used by a running call
    // is not included.
    return int(objects().Count());
}

void PDITEST_SetDelay(const char *exportName, int ms)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_delays[exportName] = ms;
    // Wakes the held calls of all exports; each one checks its own due time again and goes back to
    // sleep if it is not reached.
    g_delayChanged.notify_all();
}

void PDITEST_SetRealDecode(bool on)
{
    g_realDecode = on;
}

bool PDITEST_WaitHolding(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    // Returns true at once if a hold is in progress. A hold that has already ended does not count,
    // so holdMs has to be long enough for the waiting thread to see it.
    return g_holdChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_holding; });
}
