// The small HTTP client of the relay lookup: a URL splitter and one POST
// whose connect, send and reads all end by a wait time.
#pragma once

#include <cstddef>
#include <string>

namespace qelint {

struct url_parts {
    std::string scheme;
    bool has_login = false;
    std::string user;
    std::string password;
    std::string host;  // as written (an IPv6 literal without its brackets)
    std::string port = "80";
    std::string path;  // without its leading "/"
    bool has_query = false;
    std::string query;
    std::string fragment;
};

// false for a malformed URL ("Error on line %d (%s)\n" on the error output).
bool url_parse(const char *url, url_parts *out);

// The request text fits in this many bytes, body included.
constexpr size_t kHcRequestMax = 1023;
// Longest reply read.
constexpr size_t kHcReplyMax = 64 * 1024;

// The POST's text (head, then the body); false when it does not fit.
bool hc_build_request(const url_parts &url, const char *body, std::string *out);

struct hc_reply {
    int status = 0;
    std::string body;
};
// A whole reply: the status after "HTTP/1.1 " on its first line and what
// follows the first blank line; false without a status.
bool hc_parse_reply(const char *data, size_t length, hc_reply *out);

// POSTs body (application/json) to url; false when there is no reply in
// wait_ms or it is longer than kHcReplyMax.
bool hc_post(const char *url, const char *body, int wait_ms, hc_reply *out);

} // namespace qelint
