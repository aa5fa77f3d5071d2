// ZKSDKx86: the device maker's SDK as Devport6 sees it. The plug-in loads
// "ZKSDKx86.so" at run time and resolves these names; nothing links it.
//
// Records: _KeyToValues (below) carries named 8-bit texts both ways. The
// plug-in builds request and connection records; the records that the SDK
// hands to the callbacks are the SDK's and live for the call only.
//
// Payload blocks: the plug-in allocates each request block with calloc and
// hands it over with RequestCmd; the SDK frees it (with free) once it has
// sent or refused it. The SDK works out a block's length from its COMMAND
// and the count fields inside the block. A reply block handed to the
// response callback is exactly 36 bytes of header plus the data length at
// its offset 4 (u32, little-endian); a reply without data has no block
// (null).
//
// Connections: CreateDevice's record names the kind in "SOCKET_TYPE":
//   2  direct: "ADDRESS", "PORT";
//   8  through the DVR name service at "DVRNS_ADDRESS":"DVRNS_PORT", which
//      maps "DVRNS_ID" to the device's address and port;
//   7  through the P2P relay at "ADDRESS" (host, or host:port; port 9992
//      when none is given), which maps "P2P_PEER_ID" and "P2P_SUFFIX" to
//      the device.
// A device then gets six TCP connections, one per socket kind: 0 CMD,
// 1 LIVE, 2 EVENT, 3 SEARCH, 4 EXPORT, 5 LOGIN. The connect and disconnect
// callbacks report each one by its kind in "SOCKET_TYPE"; a disconnect
// also carries "ERROR_STR". A lost socket stays down until a request needs
// it: then it connects again (to the address the device was reached at),
// the request waiting for the hello, and is reported up once more. A
// socket that never had an address (the name service failed) refuses. A
// device starts connecting once its connect and disconnect callbacks are
// both set, so that no socket goes unreported; requests made before wait
// for their socket.
//
// Besides the nine functions the library exports two for tests:
// ZkSdkCallCount(name), how often an export was called, and
// ZkSdkLastCreateKeys(buffer, size), the keys (never the values) of the
// last connection record.
//
// Wire protocol (ours): every message in both directions is one frame,
//   u32  length of the rest of the frame (at most kZkMaxFrame)
//   u16  pair count (at most kZkMaxPairs)
//   per pair: u16 key length, key bytes, u16 value length, value bytes
//            (each text at most kZkMaxText bytes)
//   u32  block length, then the block (exactly the rest of the frame)
// all integers little-endian. On each connection the SDK's first frame is
// a hello ("SOCKET_TYPE", "CONNECTION", and for the relay "P2P_PEER_ID",
// "P2P_SUFFIX"); the peer answers "RESULT" = "SUCCESSED" before anything
// else, or another RESULT and closes. Requests are frames with the
// request record's pairs (plus "SESSION_ID" once one is set) and the block;
// replies, stream packets and events are frames with "COMMAND", "RESULT"
// and the reply block. The name service takes one frame with "DVRNS_ID"
// and answers "RESULT", "ADDRESS" and "PORT", then closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

// A fixed table of key/value pairs: `capacity` entries, each key and value
// in a buffer of `bufferSize` bytes (texts up to bufferSize - 1 bytes, NUL
// terminated; longer ones are cut).
struct _KeyToValues {
    struct Buffer {
        std::int32_t size = 0;
        char *text = nullptr;
    };
    struct Entry {
        Buffer *key = nullptr;
        Buffer *value = nullptr;
    };

    std::int32_t capacity = 0;
    std::int32_t count = 0;
    std::uint32_t bufferSize = 0;
    Entry **entries = nullptr;

    _KeyToValues(int slotCount, unsigned bytes)
        : capacity(slotCount > 0 ? slotCount : 0), bufferSize(bytes)
    {
        entries = new Entry *[capacity > 0 ? capacity : 1];
        for (int i = 0; i < capacity; ++i) {
            Entry *e = new Entry;
            if (bufferSize != 0) {
                e->key = NewBuffer();
                e->value = NewBuffer();
            }
            entries[i] = e;
        }
    }
    ~_KeyToValues()
    {
        for (int i = 0; i < capacity; ++i) {
            FreeBuffer(entries[i]->key);
            FreeBuffer(entries[i]->value);
            delete entries[i];
        }
        delete[] entries;
    }
    _KeyToValues(const _KeyToValues &) = delete;
    _KeyToValues &operator=(const _KeyToValues &) = delete;

    // Appends the pair; nothing when full, for a null or empty key, or
    // when the buffers are of size 0. A null value is stored empty.
    void Add(const char *key, const char *value)
    {
        if (count >= capacity || key == nullptr || key[0] == '\0' || bufferSize == 0)
            return;
        Entry *e = entries[count];
        Copy(e->key, key);
        Copy(e->value, value ? value : "");
        ++count;
    }
    // The value of the first entry with this key, or null.
    const char *Find(const char *key) const
    {
        if (key == nullptr)
            return nullptr;
        for (int i = 0; i < count; ++i) {
            const Entry *e = entries[i];
            if (e->key && e->key->text && std::strcmp(e->key->text, key) == 0)
                return e->value && e->value->text ? e->value->text : "";
        }
        return nullptr;
    }
    bool Has(const char *key) const { return key != nullptr && Find(key) != nullptr; }
    // The key and value of entry i (i below count).
    const char *KeyAt(int i) const { return entries[i]->key->text; }
    const char *ValueAt(int i) const { return entries[i]->value->text; }

private:
    Buffer *NewBuffer() const
    {
        Buffer *b = new Buffer;
        b->size = std::int32_t(bufferSize);
        b->text = static_cast<char *>(std::calloc(bufferSize, 1));
        return b;
    }
    static void FreeBuffer(Buffer *b)
    {
        if (!b)
            return;
        std::free(b->text);
        delete b;
    }
    static void Copy(Buffer *b, const char *text)
    {
        const std::size_t room = std::size_t(b->size) - 1;
        std::size_t n = 0;
        while (n < room && text[n] != '\0')
            ++n;
        std::memcpy(b->text, text, n);
        b->text[n] = '\0';
    }
};

// Callbacks, held by the SDK until DeleteDevice. The response callback gets
// the reply record and the reply block (null when the reply has no data).
typedef std::function<void(_KeyToValues *, unsigned char *)> ZkResponseFunction;
typedef std::function<void(_KeyToValues *)> ZkNotifyFunction;

constexpr std::uint32_t kZkMaxFrame = 8u << 20;
constexpr unsigned kZkMaxPairs = 64;
constexpr unsigned kZkMaxText = 1023;
constexpr unsigned short kZkRelayPort = 9992;

// The socket kinds of one device.
enum ZkSocketType { ZK_SOCKET_CMD = 0, ZK_SOCKET_LIVE, ZK_SOCKET_EVENT, ZK_SOCKET_SEARCH, ZK_SOCKET_EXPORT, ZK_SOCKET_LOGIN };
constexpr int kZkSocketCount = 6;

extern "C" {
// An SDK instance with `workers` threads; its handle (1 or more), or 0.
typedef int (*ZkCreateSDKExFn)(int workers);
typedef void (*ZkSetSDKTypeFn)(int sdk, int type);
// A device for the connection record; its handle (0 or more), negative on failure.
typedef int (*ZkCreateDeviceFn)(int sdk, _KeyToValues *record);
typedef void (*ZkSetResponseFunctionFn)(int sdk, int device, ZkResponseFunction fn);
typedef void (*ZkSetNotifyFn)(int sdk, int device, ZkNotifyFunction fn);
typedef void (*ZkSetDeviceSessionIDFn)(int sdk, int device, const char *sessionId);
// True when the request was accepted; the block is the SDK's from here on.
typedef bool (*ZkRequestCmdFn)(int sdk, int device, _KeyToValues *record, void *block, int flags);
// Ends the device's connections; no callback of it starts afterwards.
typedef void (*ZkDeleteDeviceFn)(int sdk, int device);
}
