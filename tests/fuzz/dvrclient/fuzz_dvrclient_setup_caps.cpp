// The remote-setup answers over any bytes (first byte: which): the 0x0600
// capability text, the 0x1311 module number and the 0x1312 check, each
// handed over in a buffer of exactly its size.
#include <qel_setup_caps.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace qelint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int which = data[0] % 3;
    std::vector<uint8_t> body(data + 1, data + size);
    switch (which) {
    case 0: {
        qel_setup_caps caps;
        const int r = qel_setup_parse_caps(body.data(), body.size(), &caps);
        if (r != 0 && r != 83 && r != 84 && r != 85)
            abort();
        if (r == 0 && (caps.dll.empty() || caps.conf.empty() || caps.img.empty() || caps.log.empty() ||
                       caps.dll.size() > kSetupFieldMax || caps.log.size() > kSetupFieldMax))
            abort();
        if (r != 0 && !caps.dll.empty())
            abort();
        break;
    }
    case 1: {
        int n = -1;
        // Four characters at most: "-999" .. "9999".
        if (qel_setup_parse_module_number(body.data(), body.size(), &n) == 0 && (n < -999 || n > 9999))
            abort();
        const std::string path = qel_setup_st_module_path(n);
        if (path.size() > 40)
            abort();
        break;
    }
    default: {
        int32_t detail = 0;
        const int r = qel_setup_parse_check(body.data(), body.size(), &detail);
        if ((r == 47) != (detail != 0))
            abort();
        body.push_back(0);
        const std::string part = qel_setup_name_part(reinterpret_cast<const char *>(body.data()));
        if (part.find("..") != std::string::npos || part.find('/') != std::string::npos)
            abort();
        break;
    }
    }
    return 0;
}
