// Keeps a recent still picture of every camera for the device tree's tool
// tips. One per process: the main window makes it at start-up and stops it
// at shut-down, after the managers that feed it have stopped.
//
// Every 10 s the GUI thread hands each visible camera of type 2 to its
// item; the exchanges run side by side on one asio I/O thread, each item's
// work on its own strand. The GUI thread never touches an item's socket or
// buffers: what it asks of an item is posted onto the item's strand.
#pragma once

#include "snapshotreply.h"

#include <net/httpauth.h>

#include <QHash>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>

#include <asio.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class IHubDevices;
class IHubPreferences;
class IHubUsers;

class QTimer;

// One camera's download. Shared: every pending operation holds the item,
// so it lives until the last of them has run.
class CDownLoadItem : public std::enable_shared_from_this<CDownLoadItem>
{
public:
    static constexpr const char *kPath = "/snapshot/1/snapshot.jpg";

    // How an exchange ended, for whoever watches (tests).
    enum Outcome { Saved, Failed, Cancelled };
    using OutcomeHook = std::function<void(const QString &identifier, Outcome outcome)>;

    CDownLoadItem(asio::io_context &io, const QString &identifier);
    ~CDownLoadItem();

    // filePath: where the picture goes (the work directory's snapshot
    // folder). removeOld: delete an existing file there first.
    void setRequest(const QString &address, int port, int channel, const QString &loginId,
                    const QString &password, const QString &filePath, bool removeOld);
    // Begins one exchange unless one is under way.
    void start();
    // Ends the exchange under way; the item may start again.
    void cancel();
    // Ends the item for good: every handler then returns at once.
    void releaseBuffers();

    void setTimeout(std::chrono::milliseconds timeout);
    void setOutcomeHook(OutcomeHook hook);

    QString identifier() const { return m_identifier; }
    bool isStopped() const { return m_stopped.load(); }
    void setEnabled(bool enabled) { m_enabled.store(enabled); }
    bool isEnabled() const { return m_enabled.load(); }

    // The request as sent; exposed for the tests.
    static std::string requestText(const std::string &host, const std::string &authorization);

private:
    struct Request {
        std::string host;
        std::string service;
        std::string loginId;
        std::string password;
        QString filePath;
    };

    void startExchange();
    void connect(bool withAuthorization);
    void onResolved(unsigned generation, const asio::error_code &error,
                    const asio::ip::tcp::resolver::results_type &endpoints);
    // Whether the exchange goes on after a step of generation: not after a
    // stop or once a newer exchange began; a failed step ends the exchange.
    bool stepGoesOn(unsigned generation, const asio::error_code &error);
    void onConnected(unsigned generation, const asio::error_code &error);
    void onWritten(unsigned generation, const asio::error_code &error);
    void readMore(unsigned generation);
    void onRead(unsigned generation, const asio::error_code &error, std::size_t size);
    void onDeadline(unsigned generation, const asio::error_code &error);
    void onReply(unsigned generation);
    void saveFile();
    void endExchange(Outcome outcome);
    void closeSocket();

    // Strand only, below.
    asio::strand<asio::io_context::executor_type> m_strand;
    asio::ip::tcp::resolver m_resolver;
    asio::ip::tcp::socket m_socket;
    asio::steady_timer m_deadline;
    std::chrono::milliseconds m_timeout{30000};
    std::string m_request;
    std::array<char, 16 * 1024> m_chunk{};
    CSnapshotReply m_reply;
    Request m_fields;
    CHttpAuth m_auth;
    bool m_busy = false;
    bool m_sentAuthorization = false;
    bool m_repeated = false;
    // Each exchange's handlers carry its number; a stale one returns.
    unsigned m_generation = 0;
    OutcomeHook m_hook;

    const QString m_identifier;
    std::atomic<bool> m_enabled{true};
    std::atomic<bool> m_stopped{false};
};

class FileDownloader : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 10000;
    static constexpr int kExchangeTimeoutMs = 30000;

    // The cameras come from devices, fetching waits for a login in users,
    // the pictures go under preferences' work directory.
    FileDownloader(IHubDevices *devices, IHubUsers *users, IHubPreferences *preferences,
                   QObject *parent = nullptr);
    ~FileDownloader() override;

    // Creates or updates one camera's item; false once stopped.
    bool addDownload(const QString &identifier, const QString &address, int port, int channel,
                     const QString &loginId, const QString &password);
    // Shuts one item down; the caller drops the map entry. False once stopped.
    bool removeItem(const std::shared_ptr<CDownLoadItem> &item);
    void stopAll();
    // Ends all fetching for good; returns without waiting for any exchange.
    // A second call does nothing.
    void stop();
    bool isStopped() const { return m_stop.load(); }

    // For tests: the deadline of each exchange (items made later), the
    // items by identifier, and every exchange's end as it happens (called
    // on the I/O thread).
    void setExchangeTimeout(int ms) { m_timeoutMs = ms; }
    QStringList identifiers() const;
    void setOutcomeHook(CDownLoadItem::OutcomeHook hook);

public slots:
    // The periodic pass.
    void slotTimeout();

private:
    IHubDevices *const m_devices;
    IHubUsers *const m_users;
    IHubPreferences *const m_preferences;
    std::unique_ptr<asio::io_context> m_io;
    std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> m_work;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    QHash<QString, std::shared_ptr<CDownLoadItem>> m_downloads;
    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    QTimer *m_timer = nullptr;
    int m_timeoutMs = kExchangeTimeoutMs;
    CDownLoadItem::OutcomeHook m_hook;
};
