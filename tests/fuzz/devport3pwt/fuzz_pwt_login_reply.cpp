// A DVR's login reply (the first 76 bytes) and a login record built from the
// rest as user name and password: the reply's decisions follow its fields,
// the notification carries information only for result 99, and the login
// record is always 76 bytes in the form asked for.
#include <devport3/pwt/pwtprotocol.h>
#include <pdi/pdirecords.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace devport3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < pwt::kHeaderSize)
        return 0;
    const pwt::LoginReply reply = pwt::ParseLoginReply(data);
    if (reply.accepted != (pwt::U32(data, 12) == pwt::kLoginAccepted))
        std::abort();
    if (reply.infoPresent != (pwt::U32(data, 64) == pwt::kLoginInfoResult))
        std::abort();
    _PDINOTIFYMSG msg;
    pwt::FillConnectedNotify(msg, reply.info, reply.infoPresent);
    if (msg.code != 1 || (msg.flags[0] != 0) != reply.infoPresent)
        std::abort();
    if (!reply.infoPresent) {
        for (uint8_t b : msg.flags)
            if (b)
                std::abort();
    }

    const size_t rest = size - pwt::kHeaderSize;
    const size_t split = rest ? data[0] % (rest + 1) : 0;
    pwt::LoginParams p;
    p.user.assign(reinterpret_cast<const char *>(data) + pwt::kHeaderSize, split);
    p.password.assign(reinterpret_cast<const char *>(data) + pwt::kHeaderSize + split, rest - split);
    p.oemCode = pwt::U32(data, 0);
    const bool scrambled = data[1] & 1;
    const std::vector<uint8_t> login = pwt::BuildLoginRecord(p, scrambled);
    if (login.size() != pwt::kHeaderSize || login[72] != (scrambled ? 11 : 0)
        || std::memcmp(login.data(), pwt::kMagic, 8) != 0 || std::memcmp(login.data() + 64, "OEM", 4) != 0)
        std::abort();
    return 0;
}
