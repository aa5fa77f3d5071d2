/*
 * Fetches one still picture per camera over HTTP and puts it in place of the camera's picture
 * file. While a user is logged in, a timer tick makes slotTimeout pass the current device data
 * through addDownload to setRequest, then start the items still listed. An exchange is a chain of
 * handlers from startExchange and connect over onConnected, onWritten and onRead to onReply, with
 * onResolved in between for host names. Three values steer it: m_busy admits one exchange at a
 * time, m_generation turns late handlers away, and m_stopped ends an item for good. The I/O thread
 * must be joined before the io_context is destroyed.
 */
#include "filedownloader.h"

#include <config/hubinterfaces.h>
#include <config/snapshotpath.h>
#include <devices/deviceinfo.h>
#include <os/osfolders.h>

#include <QDir>
#include <QStringList>
#include <QFileInfo>
#include <QFile>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

constexpr int kSnapshotCameraType = 2;

// A host text that could end the request line or add a header is never sent.
bool IsPlainHost(const std::string &host)
{
    if (host.empty())
        return false;
    // Unsigned on purpose: as a signed char a UTF-8 byte such as 0xC3 would be -61 and be refused
    // as <= ' '. A colon passes, since IPv6 literals need it.
    for (unsigned char c : host) {
        if (c <= ' ' || c == 0x7f || c == '/' || c == '?' || c == '#' || c == '@')
            return false;
    }
    return true;
}

} // namespace

// ---- CDownLoadItem -------------------------------------------------------------

CDownLoadItem::CDownLoadItem(asio::io_context &io, const QString &identifier)
    : m_strand(asio::make_strand(io)), m_resolver(io), m_socket(io), m_deadline(io), m_identifier(identifier)
{
}

CDownLoadItem::~CDownLoadItem() = default;

std::string CDownLoadItem::requestText(const std::string &host, const std::string &authorization)
{
    // An IPv6 literal is bracketed in a URI and a Host line.
    const std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::string text = "GET http://" + name + kPath + " HTTP/1.1\r\n";
    text += "Host: " + name + "\r\n";
    text += "Accept: */*\r\n";
    text += "Application: text/html\r\n";
    text += "User-Agent: O2-HTTP Client\r\n";
    if (!authorization.empty())
        text += "Authorization: " + authorization + "\r\n";
    text += "Connection: Closed\r\n\r\n";
    return text;
}

// Read when startExchange arms the deadline, so an exchange already under way keeps the old limit.
void CDownLoadItem::setTimeout(std::chrono::milliseconds timeout)
{
    auto self = shared_from_this();
    asio::post(m_strand, [self, timeout] { self->m_timeout = timeout; });
}

void CDownLoadItem::setOutcomeHook(OutcomeHook hook)
{
    auto self = shared_from_this();
    asio::post(m_strand, [self, hook = std::move(hook)]() mutable { self->m_hook = std::move(hook); });
}

void CDownLoadItem::setRequest(const QString &address, int port, int channel, const QString &loginId,
                               const QString &password, const QString &filePath, bool removeOld)
{
    // The channel is not sent to the camera; addDownload has already used it to form filePath.
    Q_UNUSED(channel);
    Request fields;
    fields.host = address.toStdString();
    fields.service = std::to_string(port);
    fields.loginId = loginId.toStdString();
    fields.password = password.toStdString();
    fields.filePath = filePath;
    auto self = shared_from_this();
    asio::post(m_strand, [self, fields = std::move(fields), removeOld]() mutable {
        // A request still queued when the item was stopped must not touch the disk any more.
        if (self->m_stopped.load())
            return;
        // Consent to Basic belongs to one peer and one login.
        if (fields.host != self->m_fields.host || fields.service != self->m_fields.service
            || fields.loginId != self->m_fields.loginId)
            self->m_auth.Reset();
        // A changed password alone does not reset m_auth: the next exchange sends the new one
        // under the scheme already known.
        self->m_fields = std::move(fields);
        if (self->m_fields.filePath.isEmpty())
            return;
        // Pictures of the sites: for the user alone.
        os::MakeOwnerOnlyFolder(QFileInfo(self->m_fields.filePath).absolutePath());
        if (removeOld && QFileInfo::exists(self->m_fields.filePath))
            QFile::remove(self->m_fields.filePath);
    });
}

// Does nothing while an exchange runs. With passes every 10 s and a deadline of 30 s, a silent
// camera asked at 0 s is still busy at 10 and 20 s, so those passes skip it.
void CDownLoadItem::start()
{
    auto self = shared_from_this();
    asio::post(m_strand, [self] {
        if (self->m_stopped.load() || self->m_busy)
            return;
        self->startExchange();
    });
}

// Harmless on an idle item: m_busy is tested on the strand, after everything posted before it.
void CDownLoadItem::cancel()
{
    auto self = shared_from_this();
    asio::post(m_strand, [self] {
        if (self->m_busy && !self->m_stopped.load())
            self->endExchange(Cancelled);
    });
}

void CDownLoadItem::releaseBuffers()
{
    // Seen at once by every handler already queued.
    m_stopped.store(true);
    auto self = shared_from_this();
    // The rest must run on the strand, where no handler can be using the socket, request or reply
    // at the same time. endExchange is not used, so no outcome is reported. Raising the generation
    // turns away the handlers that the cancels below complete.
    asio::post(m_strand, [self] {
        self->m_busy = false;
        ++self->m_generation;
        self->m_deadline.cancel();
        self->m_resolver.cancel();
        self->closeSocket();
        self->m_request.clear();
        self->m_reply.reset();
    });
}

void CDownLoadItem::closeSocket()
{
    if (!m_socket.is_open())
        return;
    // Errors are of no interest here: shutdown fails on a socket that is open but not connected,
    // and the close must follow all the same.
    asio::error_code ignored;
    m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
}

void CDownLoadItem::startExchange()
{
    // Returns before m_busy is set and reports no outcome, so a later start can try again with a
    // corrected request.
    if (!IsPlainHost(m_fields.host) || m_fields.filePath.isEmpty())
        return;
    m_busy = true;
    m_repeated = false;
    const unsigned generation = ++m_generation;
    auto self = shared_from_this();
    // Armed before connect, because connect can end the exchange at once and endExchange must find
    // the timer to cancel. It covers the whole exchange: the repeat with a login does not arm it
    // again, so both attempts share the 30 s.
    m_deadline.expires_after(m_timeout);
    m_deadline.async_wait(asio::bind_executor(
        m_strand, [self, generation](const asio::error_code &error) { self->onDeadline(generation, error); }));
    // Basic goes out at once only to a peer that asked for it before.
    connect(m_auth.GetScheme() == CHttpAuth::Basic && !m_fields.loginId.empty());
}

// Runs once per attempt, so twice when a login is asked for. The repeat keeps the generation and
// gets an empty reply and a new connection; what the first attempt left must not mix with it.
void CDownLoadItem::connect(bool withAuthorization)
{
    m_sentAuthorization = withAuthorization;
    m_request = requestText(m_fields.host, withAuthorization
                                               ? m_auth.Authorization(m_fields.loginId, m_fields.password, "GET", kPath)
                                               : std::string());
    m_reply.reset();
    closeSocket();
    const unsigned generation = m_generation;
    auto self = shared_from_this();
    // An address needs no look-up: the resolver's one thread would queue
    // every camera of the pass behind the others.
    asio::error_code notNumeric;
    const asio::ip::address address = asio::ip::make_address(m_fields.host, notNumeric);
    if (!notNumeric) {
        // The resolver is bypassed here, so the port range is checked by hand. A port of -1 became
        // the text "-1", which strtoul turns into a huge unsigned value, so it fails as over
        // 65535.
        const unsigned long port = std::strtoul(m_fields.service.c_str(), nullptr, 10);
        if (port == 0 || port > 65535)
            return endExchange(Failed);
        m_socket.async_connect(asio::ip::tcp::endpoint(address, static_cast<unsigned short>(port)),
                               asio::bind_executor(m_strand, [self, generation](const asio::error_code &e) {
                                   self->onConnected(generation, e);
                               }));
        return;
    }
    // numeric_service keeps the port text from being looked up as a service name.
    m_resolver.async_resolve(
        m_fields.host, m_fields.service, asio::ip::resolver_base::numeric_service,
        asio::bind_executor(m_strand, [self, generation](const asio::error_code &error,
                                                         asio::ip::tcp::resolver::results_type endpoints) {
            self->onResolved(generation, error, endpoints);
        }));
}

bool CDownLoadItem::stepGoesOn(unsigned generation, const asio::error_code &error)
{
    // Tested before the error: closing a socket completes its pending operations with an error,
    // and such a late result must not end the newer exchange as Failed.
    if (m_stopped.load() || generation != m_generation)
        return false;
    if (error) {
        endExchange(Failed);
        return false;
    }
    return true;
}

void CDownLoadItem::onResolved(unsigned generation, const asio::error_code &error,
                               const asio::ip::tcp::resolver::results_type &endpoints)
{
    if (!stepGoesOn(generation, error))
        return;
    auto self = shared_from_this();
    // Tries the resolved addresses in turn until one connects; an error arrives only when none
    // did. The one deadline covers all the tries.
    asio::async_connect(m_socket, endpoints,
                        asio::bind_executor(m_strand, [self, generation](const asio::error_code &e,
                                                                         const asio::ip::tcp::endpoint &) {
                            self->onConnected(generation, e);
                        }));
}

void CDownLoadItem::onConnected(unsigned generation, const asio::error_code &error)
{
    if (!stepGoesOn(generation, error))
        return;
    asio::error_code ignored;
    // A closed exchange leaves no TIME_WAIT behind, 500 cameras every 10 s.
    m_socket.set_option(asio::socket_base::linger(true, 0), ignored);
    m_socket.set_option(asio::socket_base::reuse_address(true), ignored);
    auto self = shared_from_this();
    // asio::buffer does not copy: m_request must stay unchanged until the write is done. The
    // captured self keeps the string alive, and the handler runs only when all of it is sent or an
    // error occurred.
    asio::async_write(m_socket, asio::buffer(m_request),
                      asio::bind_executor(m_strand, [self, generation](const asio::error_code &e, std::size_t) {
                          self->onWritten(generation, e);
                      }));
}

void CDownLoadItem::onWritten(unsigned generation, const asio::error_code &error)
{
    if (!stepGoesOn(generation, error))
        return;
    readMore(generation);
}

// One read at a time, since every read fills the same m_chunk. A picture of 40 KB takes at least
// three reads of up to 16 KB.
void CDownLoadItem::readMore(unsigned generation)
{
    auto self = shared_from_this();
    m_socket.async_read_some(asio::buffer(m_chunk),
                             asio::bind_executor(m_strand, [self, generation](const asio::error_code &e,
                                                                              std::size_t size) {
                                 self->onRead(generation, e, size);
                             }));
}

// stepGoesOn is not used, because an error here need not be a failure: a server may mark the end
// of its reply by closing the connection. Bytes that came are fed first, then finish tells the
// reply that no more will follow, and its state decides. A reply that is complete earlier is not
// read on to the close.
void CDownLoadItem::onRead(unsigned generation, const asio::error_code &error, std::size_t size)
{
    if (m_stopped.load() || generation != m_generation)
        return;
    if (size > 0)
        m_reply.feed(m_chunk.data(), size);
    if (m_reply.state() == CSnapshotReply::Reading) {
        if (!error)
            return readMore(generation);
        m_reply.finish();
    }
    onReply(generation);
}

void CDownLoadItem::onReply(unsigned generation)
{
    switch (m_reply.state()) {
    case CSnapshotReply::Complete:
        // Before endExchange, which resets the reply that holds the picture.
        saveFile();
        return endExchange(Saved);
    case CSnapshotReply::Unauthorized: {
        // Offers of an earlier reply are dropped, so the scheme is chosen from this one alone.
        // They must be read before connect, which resets the reply.
        m_auth.ClearChallenge();
        for (const std::string &offer : m_reply.challenges())
            m_auth.AddChallenge(offer);
        // One repeat, and only to a Basic challenge: Digest is not answered here.
        if (!m_sentAuthorization && !m_repeated && !m_fields.loginId.empty()
            && m_auth.GetScheme() == CHttpAuth::Basic) {
            m_repeated = true;
            return connect(true);
        }
        // Without a Basic offer the next exchange starts without a login again. After a Basic
        // offer the scheme stays, and startExchange sends the login in the first request.
        if (m_auth.GetScheme() != CHttpAuth::Basic)
            m_auth.Reset();
        return endExchange(Failed);
    }
    default:
        return endExchange(Failed);
    }
}

void CDownLoadItem::onDeadline(unsigned generation, const asio::error_code &error)
{
    // A cancelled timer normally reports operation_aborted, but one that had already expired has
    // its handler queued without an error; the generation catches that case.
    if (error == asio::error::operation_aborted || m_stopped.load() || generation != m_generation || !m_busy)
        return;
    // As if the connection had failed.
    endExchange(Failed);
}

void CDownLoadItem::saveFile()
{
    if (m_stopped.load() || m_fields.filePath.isEmpty())
        return;
    const std::string &content = m_reply.content();
    if (content.empty())
        return;
    // Written beside and renamed over: a failed write keeps the old picture,
    // and the tool tip never reads half a file. No sync to disk: a picture
    // lost in a power cut comes again with the next pass.
    const QString part = m_fields.filePath + QStringLiteral(".part");
    QFile file(part);
    // The rights are narrowed while the file is still empty, so the picture is not readable by
    // others at any moment. Renaming carries the rights along.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return;
    const bool written = file.write(content.data(), qint64(content.size())) == qint64(content.size());
    // Closed before error() is read: QFile buffers its writes, and a full disk may show only when
    // the last bytes are flushed.
    file.close();
    const QByteArray from = QFile::encodeName(part);
    const QByteArray to = QFile::encodeName(m_fields.filePath);
    if (!written || file.error() != QFileDevice::NoError) {
        ::unlink(from.constData());
        return;
    }
    // Swapped with the old picture, which then goes: ext4 writes a file
    // renamed over another out at once, and 500 of those a pass waited on
    // the disk. Where there is no old file or no swap, a plain rename.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        ::unlink(from.constData());
        return;
    }
    if (::rename(from.constData(), to.constData()) != 0)
        ::unlink(from.constData());
}

// Every outcome passes here, on the strand. The item is idle again before the hook is called, and
// the raised generation makes handlers still to come return without effect.
void CDownLoadItem::endExchange(Outcome outcome)
{
    m_busy = false;
    ++m_generation;
    m_deadline.cancel();
    m_resolver.cancel();
    closeSocket();
    m_reply.reset();
    if (m_hook && !m_stopped.load())
        m_hook(m_identifier, outcome);
}

// ---- FileDownloader --------------------------------------------------------------

FileDownloader::FileDownloader(IHubDevices *devices, IHubUsers *users, IHubPreferences *preferences, QObject *parent)
    : QObject(parent), m_devices(devices), m_users(users), m_preferences(preferences),
      m_io(std::make_unique<asio::io_context>(1))
{
    // Keeps run from returning while nothing is pending; at this point no item exists and the
    // thread would end at once.
    m_work = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
        asio::make_work_guard(*m_io));
    asio::io_context *io = m_io.get();
    m_thread = std::thread([io] { io->run(); });
    m_timer = new QTimer(this);
    m_timer->setInterval(kIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &FileDownloader::slotTimeout);
    // The first pass comes one interval after construction, not at once.
    m_timer->start();
}

FileDownloader::~FileDownloader()
{
    stop();
    // The guard refers to the io_context, so it must go first.
    m_work.reset();
    // Pending handlers hold their items: they go with the I/O service.
    m_io.reset();
}

void FileDownloader::setOutcomeHook(CDownLoadItem::OutcomeHook hook)
{
    // Existing items get the hook here, later ones in addDownload; the lock keeps an item from
    // being added between the two steps.
    QWriteLocker locker(&m_lock);
    m_hook = std::move(hook);
    for (const auto &item : qAsConst(m_downloads))
        item->setOutcomeHook(m_hook);
}

QStringList FileDownloader::identifiers() const
{
    QReadLocker locker(&m_lock);
    return m_downloads.keys();
}

bool FileDownloader::addDownload(const QString &identifier, const QString &address, int port, int channel,
                                 const QString &loginId, const QString &password)
{
    if (m_stop.load())
        return false;
    const QString filePath = snapshotFilePath(*m_preferences, address, channel);
    QWriteLocker locker(&m_lock);
    auto it = m_downloads.find(identifier);
    if (it == m_downloads.end()) {
        // Must be owned by a shared_ptr before the setters are called, since they use
        // shared_from_this. What they post runs in order on the strand, so timeout, hook and
        // request are in place before a later start.
        auto item = std::make_shared<CDownLoadItem>(*m_io, identifier);
        item->setTimeout(std::chrono::milliseconds(m_timeoutMs));
        if (m_hook)
            item->setOutcomeHook(m_hook);
        item->setRequest(address, port, channel, loginId, password, filePath, true);
        m_downloads.insert(identifier, item);
        return true;
    }
    // removeOld is false, so the picture of an earlier pass stays until a new one replaces it.
    it.value()->setRequest(address, port, channel, loginId, password, filePath, false);
    it.value()->setEnabled(true);
    return true;
}

// Leaves m_downloads alone so that slotTimeout can call it while iterating. The item cannot be
// started again afterwards; a later addDownload for the same identifier needs the entry gone to
// make a new one.
bool FileDownloader::removeItem(const std::shared_ptr<CDownLoadItem> &item)
{
    if (m_stop.load() || !item)
        return false;
    item->setEnabled(false);
    item->cancel();
    item->releaseBuffers();
    return true;
}

void FileDownloader::stopAll()
{
    QWriteLocker locker(&m_lock);
    for (const auto &item : qAsConst(m_downloads)) {
        item->setEnabled(false);
        // Stopped before the cancel is queued: the I/O thread may run the
        // cancel at once, and a stopped item reports no outcome.
        item->releaseBuffers();
        item->cancel();
    }
    // The map's references go, but the tasks just posted still hold the items.
    m_downloads.clear();
}

// The first caller alone passes the exchange. The timer goes first so that no new pass begins; as
// it is deleted here, this must run on the timer's thread.
void FileDownloader::stop()
{
    if (m_stop.exchange(true))
        return;
    delete m_timer;
    m_timer = nullptr;
    stopAll();
    // Whatever is still queued is dropped unrun.
    m_work.reset();
    // Makes run return after the handler it is in, so the join waits for that one handler and not
    // for the network. The outcome hook runs on that same thread and must not call stop, as the
    // thread would then join itself.
    m_io->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void FileDownloader::slotTimeout()
{
    if (m_stop.load())
        return;
    // Without a login the pass leaves everything as it is: no item is started, updated or removed.
    if (m_users->getLoginUserId().isEmpty())
        return;
    const QList<TySpDeviceInfo> devices = m_devices->getDeviceList(false);
    const auto fetched = [](const TySpDeviceInfo &device) {
        return device && device->GetDeviceType() == kSnapshotCameraType && !device->GetUuid().isEmpty();
    };
    QSet<QString> listed;
    for (const TySpDeviceInfo &device : devices) {
        if (m_stop.load())
            return;
        if (!fetched(device))
            continue;
        const QString identifier = device->GetUuid();
        // Two devices with the same identifier share one item, and the request of the later one
        // counts.
        listed.insert(identifier);
        addDownload(identifier, device->GetAddress(), device->GetWebserverPort(), device->GetDeviceChannel(),
                    device->GetID(), device->GetPassword());
    }

    // Taken only after the loop above. Each start is queued behind the request posted there, so
    // the exchange uses the new data.
    QWriteLocker locker(&m_lock);
    // Keys are collected first, because removing from the hash would invalidate the iterator.
    QStringList gone;
    for (auto it = m_downloads.cbegin(); it != m_downloads.cend(); ++it) {
        if (!listed.contains(it.key())) {
            gone << it.key();
            removeItem(it.value());
        } else if (it.value()->isEnabled()) {
            it.value()->start();
        }
    }
    // Snapshot files stay: the tool tip of a camera that comes back shows its last one.
    for (const QString &identifier : qAsConst(gone))
        m_downloads.remove(identifier);
}
