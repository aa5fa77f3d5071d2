// The relay lookup's reply over any bytes: the status line, the head and
// the body, then the JSON members of the body; the request text for a URL
// made of the same bytes never passes its limit.
#include <dl_common.h>
#include <p2p_client.h>
#include <urlparser.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace qelint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        dl_set_log_sink([](const char *) {});
        return true;
    }();
    (void)quiet;
    if (size > kHcReplyMax)
        return 0;  // the client never reads further
    const char *text = reinterpret_cast<const char *>(data);
    hc_reply reply;
    if (hc_parse_reply(text, size, &reply)) {
        if (reply.status < 0 || reply.status > 999 || reply.body.size() > size)
            abort();
        std::string relay;
        if (p2p_parse_lookup_reply(reply.body.data(), reply.body.size(), &relay) == 0 &&
            (relay.empty() || relay.size() > 255))
            abort();
    }
    std::string relay;
    p2p_parse_lookup_reply(text, size, &relay);
    // The same bytes as a URL (up to the first NUL).
    const std::string url(text, strnlen(text, size));
    url_parts parts;
    if (url_parse(url.c_str(), &parts)) {
        std::string request;
        if (hc_build_request(parts, "{}", &request) && request.size() > kHcRequestMax)
            abort();
    }
    return 0;
}
