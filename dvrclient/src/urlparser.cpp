/*
 * Splits a URL into its parts and uses them to send a JSON body by HTTP POST and take back status
 * and body. hc_post runs the whole path: url_parse, hc_build_request, a non-blocking TCP
 * connection, then hc_parse_reply on everything received. One deadline is shared by connecting,
 * sending and receiving. The request asks the server to close the connection, and that close is
 * what marks the end of the reply.
 */
#include "urlparser.h"

#include "dl_common.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qelint {

namespace {

bool fail(int line, const char *what)
{
    dl_log("Error on line %d (%s)", line, what);
    return false;
}

using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds, so less than one left counts as expired. The steady clock
// keeps changes of the system time from moving the deadline.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits for the socket until the deadline; true when it is ready.
bool await(int fd, short events, Clock::time_point deadline)
{
    // A signal can interrupt poll, so it is called again with the time that is left, not the full
    // wait.
    for (int i = 0; i < 1000; ++i) {
        const int left = remainingMs(deadline);
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, left);
        // Errors and hang-ups also wake poll, so true means only that the next socket call will
        // not block; the callers find out the outcome themselves.
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
    return false;
}

} // namespace

// Parts are gathered in a local copy and handed over at the end, so *out is untouched when parsing
// fails.
bool url_parse(const char *url, url_parts *out)
{
    if (!url || !out)
        return fail(__LINE__, "url");
    url_parts u;
    const char *p = url;
    // The cast matters: isalpha is undefined for negative values, which a plain char above 127 may
    // have.
    while (isalpha(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-' || *p == '.')
        ++p;
    if (p == url || *p != ':')
        return fail(__LINE__, "scheme");
    u.scheme.assign(url, p);
    ++p;
    if (strncmp(p, "//", 2) != 0)
        return fail(__LINE__, "slashes");
    p += 2;
    // Cut off before looking for a login or port, so that '@' or ':' in the path or query is not
    // taken for one.
    const char *authEnd = p + strcspn(p, "/?#");
    const std::string authority(p, authEnd);
    std::string hostPort = authority;
    // The last '@' ends the login and the first ':' splits it, so "a:b@c@h:81" gives user "a",
    // password "b@c" and "h:81" for host and port.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::string login = authority.substr(0, at);
        const size_t colon = login.find(':');
        u.has_login = true;
        u.user = login.substr(0, colon);
        if (colon != std::string::npos)
            u.password = login.substr(colon + 1);
        hostPort = authority.substr(at + 1);
    }
    std::string portText;
    // Brackets protect the colons of an IPv6 host: "[a::b]:80" gives host "a::b" and port "80".
    // The host is kept without its brackets.
    if (!hostPort.empty() && hostPort[0] == '[') {
        const size_t close = hostPort.find(']');
        if (close == std::string::npos)
            return fail(__LINE__, "ipv6 host");
        u.host = hostPort.substr(1, close - 1);
        const std::string rest = hostPort.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':')
                return fail(__LINE__, "port");
            portText = rest.substr(1);
            if (portText.empty())
                return fail(__LINE__, "port");
        }
    } else {
        // The first colon starts the port here, so an IPv6 host without brackets, such as "a::b",
        // fails the digit check on ":b".
        const size_t colon = hostPort.find(':');
        u.host = hostPort.substr(0, colon);
        if (colon != std::string::npos) {
            portText = hostPort.substr(colon + 1);
            if (portText.empty())
                return fail(__LINE__, "port");
        }
    }
    if (u.host.empty())
        return fail(__LINE__, "host");
    if (!portText.empty()) {
        // The order matters: at most five characters, all digits, is what keeps std::stoi from
        // throwing. A URL without a port leaves the default of url_parts.
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(portText) > 65535)
            return fail(__LINE__, "port");
        u.port = portText;
    }
    p = authEnd;
    if (*p == '/') {
        // The path is stored without its leading slash, which hc_build_request puts back.
        ++p;
        const char *e = p + strcspn(p, "?#");
        u.path.assign(p, e);
        p = e;
    }
    if (*p == '?') {
        ++p;
        const char *e = p + strcspn(p, "#");
        // Tells a bare '?' from no query at all, so the request can repeat it.
        u.has_query = true;
        u.query.assign(p, e);
        p = e;
    }
    if (*p == '#')
        u.fragment = p + 1;
    *out = u;
    return true;
}

// Fails on a null body or when headers and body together exceed kHcRequestMax; *out is then left
// as it was.
bool hc_build_request(const url_parts &url, const char *body, std::string *out)
{
    if (!body || !out)
        return false;
    std::string text = "POST /" + url.path;
    if (url.has_query)
        text += "?" + url.query;
    // A colon can only come from a bracketed host, whose brackets url_parse removed and the Host
    // header needs again.
    const bool v6 = url.host.find(':') != std::string::npos;
    text += " HTTP/1.1\r\nHost:" + (v6 ? "[" + url.host + "]" : url.host) + "\r\nConnection:close\r\n";
    char length[64];
    snprintf(length, sizeof length, "Content-Length:%zu\r\n", strlen(body));
    text += length;
    text += "Content-Type:application/json; charset=UTF-8\r\ndataType:\"json\"\r\n";
    if (url.has_login) {
        const std::string login = url.user + ":" + url.password;
        // Four characters for every three bytes begun, plus the terminator: a login of 4 bytes
        // needs 2 * 4 + 1 = 9.
        std::vector<char> encoded((login.size() + 2) / 3 * 4 + 1);
        dl_base64_encode(reinterpret_cast<const uint8_t *>(login.data()), encoded.data(), unsigned(login.size()));
        text += "Authorization: Basic ";
        text += encoded.data();
        text += "\r\n";
    }
    text += "\r\n";
    text += body;
    if (text.size() > kHcRequestMax)
        return false;
    *out = text;
    return true;
}

// Succeeds for any three-digit status, so the caller has to check it; a reply without a blank line
// gives an empty body.
bool hc_parse_reply(const char *data, size_t length, hc_reply *out)
{
    if (!data || !out)
        return false;
    const std::string reply(data, length);
    // Without a line break find returns npos, and the minimum makes the whole reply the first
    // line.
    const size_t lineEnd = std::min(reply.find("\r\n"), reply.size());
    const std::string first = reply.substr(0, lineEnd);
    const size_t at = first.find("HTTP/1.1 ");
    // The marker is 9 characters long and 3 digits must follow: "HTTP/1.1 200 OK" yields "200"
    // from position 9.
    if (at == std::string::npos || at + 12 > first.size())
        return false;
    const std::string digits = first.substr(at + 9, 3);
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out->status = std::stoi(digits);
    const size_t blank = reply.find("\r\n\r\n");
    out->body = blank == std::string::npos ? std::string() : reply.substr(blank + 4);
    return true;
}

bool hc_post(const char *url, const char *body, int wait_ms, hc_reply *out)
{
    url_parts u;
    if (!url_parse(url, &u)) {
        dl_log("Unable to parse url");
        return false;
    }
    std::string request;
    if (!hc_build_request(u, body, &request)) {
        dl_log("Request too long for the lookup");
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    if (getaddrinfo(u.host.c_str(), u.port.c_str(), &hints, &res) != 0 || !res) {
        dl_log("Could not resolve the lookup host");
        return false;
    }
    // Started after the name lookup, whose time therefore does not count towards wait_ms. With
    // zero or less, the first wait fails at once.
    const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms > 0 ? wait_ms : 0);
    // Non-blocking, as a blocking connect, send or recv would not heed the deadline.
    const int fd = socket(res->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    bool connected = false;
    if (fd >= 0) {
        if (connect(fd, res->ai_addr, res->ai_addrlen) == 0) {
            connected = true;
        } else if (errno == EINPROGRESS && await(fd, POLLOUT, deadline)) {
            // Being writable only shows that the attempt has ended; SO_ERROR tells whether it
            // succeeded.
            int error = 0;
            socklen_t el = sizeof error;
            connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &el) == 0 && error == 0;
        }
    }
    // Not before this point, since connect reads the address out of the list.
    freeaddrinfo(res);
    if (!connected) {
        dl_log("Could not connect");
        if (fd >= 0)
            close(fd);
        return false;
    }
    size_t sent = 0;
    while (sent < request.size()) {
        // May take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection closed
        // by the peer into an error instead of a SIGPIPE, which would by default end the process.
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR) && await(fd, POLLOUT, deadline))
            continue;
        dl_log("Can't send headers");
        close(fd);
        return false;
    }
    std::string reply;
    char chunk[512];
    for (;;) {
        // Running out of time discards what has arrived so far.
        if (!await(fd, POLLIN, deadline)) {
            dl_log("No whole reply from the lookup server in time");
            close(fd);
            return false;
        }
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            break;
        }
        // Checked before appending, so the collected reply stays within kHcReplyMax.
        if (reply.size() + size_t(n) > kHcReplyMax) {
            dl_log("The lookup reply is too long");
            close(fd);
            return false;
        }
        reply.append(chunk, size_t(n));
    }
    close(fd);
    if (!hc_parse_reply(reply.data(), reply.size(), out)) {
        dl_log("No HTTP status in the lookup reply");
        return false;
    }
    return true;
}

} // namespace qelint
