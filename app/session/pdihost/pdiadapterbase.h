// A loaded plug-in plus the one plug-in object an adapter drives. Every
// operation of the adapters follows one pattern: nothing without a loaded
// library, the export resolved by its place in the name table, the handle
// as first argument, and for guarded operations a catch-all that logs the
// adapter's line and returns the failure value.
#pragma once

#include <common/serialization.h>
#include <pdi/libwrapbase.h>
#include <pdi/pdiexportnames.h>

#include <QDateTime>
#include <type_traits>
#include <utility>

class CPDIAdapterBase : public CLibWrapBase
{
public:
    CPDIAdapterBase() = default;
    ~CPDIAdapterBase() override;

    using CLibWrapBase::Load;
    // Loads the library and creates the adapter's object; a library that
    // cannot create one is closed and unloaded again.
    bool Load(const QString &path) override { return LoadAndCreate(path); }
    void Unload() override { CloseAndUnload(); }

    bool LoadAndCreate(const QString &path);
    void CloseAndUnload();
    // True at once when an object exists; else PDICreate(GetType()).
    virtual bool Create();
    // PDIClose on the object; nothing without one.
    virtual void Close();
    // The PDICreate type: live 0, search 1, decoder 2, export 3, setup 4, encoder 5.
    virtual unsigned int GetType() const = 0;

    PDIHANDLE GetHandle() const { return m_handle; }
    // Releases a string the plug-in returned (allocated there with new[]).
    void FreeString(char **str);

protected:
    // The export at index I, null when no library is loaded or it lacks the export.
    template <PDIExportIndex I>
    typename PDIExportType<I>::type Export()
    {
        return reinterpret_cast<typename PDIExportType<I>::type>(
            Resolve(g_PDIExportNames[I].cacheId, g_PDIExportNames[I].name));
    }

    // Runs call inside a catch-all: an exception writes
    // "[<class>::<operation>] ERROR - Unexpected Exception" and gives failure.
    template <class R, class F>
    R Guard(const char *operation, R failure, F &&call) const
    {
        try {
            return std::forward<F>(call)();
        } catch (...) {
            LogException(operation);
            return failure;
        }
    }
    template <class F>
    void GuardVoid(const char *operation, F &&call) const
    {
        try {
            std::forward<F>(call)();
        } catch (...) {
            LogException(operation);
        }
    }
    // Export I called guarded with the handle, param's XML text and extra:
    // its answer as R (for bool: whether non-zero); R() without the export.
    template <PDIExportIndex I, class R = bool, class Param, class... Extra>
    R GuardParam(const char *operation, const Param &param, Extra... extra)
    {
        auto fn = Export<I>();
        if (!fn)
            return R();
        const QString text = CXmlSerializer::ToText(param);
        return Guard(operation, R(), [&] { return R(fn(GetHandle(), text, extra...)); });
    }
    // The same call whose export fills a reply text: read's answer to the
    // reply; false without the export or a reply.
    template <PDIExportIndex I, class Param, class Read>
    bool GuardReply(const char *operation, const Param &param, Read &&read)
    {
        auto fn = Export<I>();
        if (!fn)
            return false;
        const QString text = CXmlSerializer::ToText(param);
        return Guard(operation, false, [&] {
            QString reply;
            if (fn(GetHandle(), text, &reply) <= 0)
                return false;
            return read(reply);
        });
    }
    template <PDIExportIndex I, class Param>
    void GuardParamVoid(const char *operation, const Param &param)
    {
        auto fn = Export<I>();
        if (!fn)
            return;
        const QString text = CXmlSerializer::ToText(param);
        GuardVoid(operation, [&] { fn(GetHandle(), text); });
    }
    // Export I called unguarded with the handle and args: whether it
    // answered non-zero; false without the export.
    template <PDIExportIndex I, class... Args>
    bool CallFlag(Args &&...args)
    {
        auto fn = Export<I>();
        return fn && fn(GetHandle(), std::forward<Args>(args)...) != 0;
    }
    // The same call with its answer unread: whether the plug-in has the export.
    template <PDIExportIndex I, class... Args>
    bool CallIfPresent(Args &&...args)
    {
        auto fn = Export<I>();
        if (!fn)
            return false;
        fn(GetHandle(), std::forward<Args>(args)...);
        return true;
    }
    // The class name in the exception line.
    virtual const char *GetLogName() const { return "CPDIAdapterBase"; }

    // asyncWaitTime when at least 1, else the documents' 10000.
    static int AsyncWait(int asyncWaitTime) { return asyncWaitTime >= 1 ? asyncWaitTime : 10000; }
    // Whole seconds since 1970 UTC in 32 unsigned bits (a null time gives 4294967295).
    static qint64 Seconds32(const QDateTime &time);

private:
    void LogException(const char *operation) const;

    PDIHANDLE m_handle = 0;
};

// The calls every session family (live, search, export, setup) makes alike,
// each through the family's own export: the handler registrations (kind 0
// notify handlers, kind 1 stream handlers; callback a PDIHandlerPtr), the
// disconnect and the connection state. Every family's exports open with the
// same six, from First on: RegisterHandler, UnregisterHandler,
// UnregisterAllHandlers, Connect, Disconnect, IsConnected.
template <PDIExportIndex First>
class CPDISessionAdapter : public CPDIAdapterBase
{
    static constexpr PDIExportIndex kRegister = First;
    static constexpr PDIExportIndex kUnregister = PDIExportIndex(First + 1);
    static constexpr PDIExportIndex kUnregisterAll = PDIExportIndex(First + 2);
    static constexpr PDIExportIndex kDisconnect = PDIExportIndex(First + 4);
    static constexpr PDIExportIndex kIsConnected = PDIExportIndex(First + 5);
    static_assert(std::is_same<typename PDIExportType<kUnregister>::type,
                               void (*)(PDIHANDLE, int, void *, void *)>::value
                      && std::is_same<typename PDIExportType<kUnregisterAll>::type, void (*)(PDIHANDLE, int)>::value
                      && std::is_same<typename PDIExportType<kDisconnect>::type, void (*)(PDIHANDLE)>::value
                      && std::is_same<typename PDIExportType<kIsConnected>::type, bool (*)(PDIHANDLE)>::value,
                  "a session family's exports open with the handler calls, Connect, Disconnect and IsConnected");

public:
    void RegisterHandler(int kind, void *callback, void *user)
    {
        if (auto fn = Export<kRegister>())
            GuardVoid("RegisterHandler", [&] { fn(GetHandle(), kind, callback, user); });
    }
    void UnregisterHandler(int kind, void *callback, void *user)
    {
        if (auto fn = Export<kUnregister>())
            GuardVoid("UnregisterHandler", [&] { fn(GetHandle(), kind, callback, user); });
    }
    void UnregisterAllHandlers(int kind)
    {
        if (auto fn = Export<kUnregisterAll>())
            GuardVoid("UnregisterAllHandlers", [&] { fn(GetHandle(), kind); });
    }
    void Disconnect()
    {
        if (auto fn = Export<kDisconnect>())
            GuardVoid("Disconnect", [&] { fn(GetHandle()); });
    }
    bool IsConnected()
    {
        auto fn = Export<kIsConnected>();
        return fn && Guard("IsConnected", false, [&] { return fn(GetHandle()); });
    }
};

// Where the relay and P2P exports of a stream family (its exports from
// First on) stand: IsSupportDdvrls, SetSupportDdvrls and GetDdvrlsAddress
// from relay on, IsEnableP2P and SetP2PInfo from p2p on.
template <PDIExportIndex First>
struct PDIRelayExports;
template <>
struct PDIRelayExports<PDIX_PDILIVE_RegisterHandler> {
    static constexpr PDIExportIndex relay = PDIX_PDILIVE_IsSupportDdvrls;
    static constexpr PDIExportIndex p2p = PDIX_PDILIVE_IsEnableP2P;
};
template <>
struct PDIRelayExports<PDIX_PDISEARCH_RegisterHandler> {
    static constexpr PDIExportIndex relay = PDIX_PDISEARCH_IsSupportDdvrls;
    static constexpr PDIExportIndex p2p = PDIX_PDISEARCH_IsEnableP2P;
};
template <>
struct PDIRelayExports<PDIX_PDIEXPORT_RegisterHandler> {
    static constexpr PDIExportIndex relay = PDIX_PDIEXPORT_IsSupportDdvrls;
    static constexpr PDIExportIndex p2p = PDIX_PDIEXPORT_IsEnableP2P;
};

// The relay and P2P calls of the live, search and export families: whether
// the plug-in supports the relay, the relay's server, id and protocol, the
// address the relay resolved, whether P2P is on and the P2P peer.
template <PDIExportIndex First>
class CPDIRelayAdapter : public CPDISessionAdapter<First>
{
    static constexpr PDIExportIndex kIsSupport = PDIRelayExports<First>::relay;
    static constexpr PDIExportIndex kSetSupport = PDIExportIndex(kIsSupport + 1);
    static constexpr PDIExportIndex kGetAddress = PDIExportIndex(kIsSupport + 2);
    static constexpr PDIExportIndex kIsEnableP2P = PDIRelayExports<First>::p2p;
    static constexpr PDIExportIndex kSetP2PInfo = PDIExportIndex(kIsEnableP2P + 1);
    using AddressCall = typename PDIExportType<kGetAddress>::type;
    static_assert(std::is_same<typename PDIExportType<kIsSupport>::type, bool (*)(PDIHANDLE)>::value
                      && std::is_same<typename PDIExportType<kSetSupport>::type,
                                      void (*)(PDIHANDLE, bool, QString *, QString *, QString *)>::value
                      && (std::is_same<AddressCall, bool (*)(PDIHANDLE, QString *)>::value
                          || std::is_same<AddressCall, void (*)(PDIHANDLE, QString *)>::value)
                      && std::is_same<typename PDIExportType<kIsEnableP2P>::type, bool (*)(PDIHANDLE)>::value
                      && std::is_same<typename PDIExportType<kSetP2PInfo>::type,
                                      void (*)(PDIHANDLE, int, QString *, QString *, QString *)>::value,
                  "the relay exports run IsSupportDdvrls, SetSupportDdvrls, GetDdvrlsAddress; "
                  "the P2P ones IsEnableP2P, SetP2PInfo");

public:
    bool IsSupportDdvrls() { return Ask<kIsSupport>(); }
    void SetSupportDdvrls(bool on, QString &server, QString &id, QString &protocol)
    {
        Tell<kSetSupport>(on, server, id, protocol);
    }
    // A family whose export answers nothing (live) gives true once it ran.
    bool GetDdvrlsAddress(QString *out)
    {
        auto fn = this->template Export<kGetAddress>();
        if (!fn)
            return false;
        if constexpr (std::is_same<AddressCall, void (*)(PDIHANDLE, QString *)>::value) {
            fn(this->GetHandle(), out);
            return true;
        } else {
            return fn(this->GetHandle(), out);
        }
    }
    bool IsEnableP2P() { return Ask<kIsEnableP2P>(); }
    void SetP2PInfo(int value, QString &peer, QString &s2, QString &relay) { Tell<kSetP2PInfo>(value, peer, s2, relay); }

private:
    // A yes or no of the plug-in's; false without the export.
    template <PDIExportIndex I>
    bool Ask()
    {
        auto fn = this->template Export<I>();
        return fn && fn(this->GetHandle());
    }
    // A value and three strings to the plug-in; nothing without the export.
    template <PDIExportIndex I, class Value>
    void Tell(Value value, QString &a, QString &b, QString &c)
    {
        if (auto fn = this->template Export<I>())
            fn(this->GetHandle(), value, &a, &b, &c);
    }
};

// The stream calls the live, search and export families make alike, each
// with its family's stream document (StreamParam): the close of one
// channel's streams, of all streams, and whether a channel's stream is
// open. Their exports follow the six shared ones and OpenStream.
template <PDIExportIndex First, class StreamParam>
class CPDIStreamAdapter : public CPDIRelayAdapter<First>
{
    static constexpr PDIExportIndex kCloseStream = PDIExportIndex(First + 7);
    static constexpr PDIExportIndex kCloseStreamAll = PDIExportIndex(First + 8);
    static constexpr PDIExportIndex kIsStreamOpened = PDIExportIndex(First + 9);
    static_assert(std::is_same<typename PDIExportType<kCloseStream>::type, void (*)(PDIHANDLE, const QString &)>::value
                      && std::is_same<typename PDIExportType<kCloseStreamAll>::type,
                                      void (*)(PDIHANDLE, const QString &)>::value
                      && std::is_same<typename PDIExportType<kIsStreamOpened>::type,
                                      bool (*)(PDIHANDLE, const QString &)>::value,
                  "a stream family's exports go on with OpenStream, CloseStream, CloseStreamAll and IsStreamOpened");

public:
    void CloseStream(int streamDataType, int channel)
    {
        if (auto fn = this->template Export<kCloseStream>()) {
            const QString text = StreamText(streamDataType, channel);
            this->GuardVoid("CloseStream", [&] { fn(this->GetHandle(), text); });
        }
    }
    void CloseStreamAll(int streamDataType)
    {
        if (auto fn = this->template Export<kCloseStreamAll>()) {
            StreamParam param;
            param.SetStreamDataType(streamDataType);
            const QString text = CXmlSerializer::ToText(param);
            this->GuardVoid("CloseStreamAll", [&] { fn(this->GetHandle(), text); });
        }
    }
    bool IsStreamOpened(int streamDataType, int channel)
    {
        auto fn = this->template Export<kIsStreamOpened>();
        if (!fn)
            return false;
        const QString text = StreamText(streamDataType, channel);
        return this->Guard("IsStreamOpened", false, [&] { return fn(this->GetHandle(), text); });
    }

private:
    static QString StreamText(int streamDataType, int channel)
    {
        StreamParam param;
        param.SetStreamDataType(streamDataType);
        param.SetChannel(channel);
        return CXmlSerializer::ToText(param);
    }
};
