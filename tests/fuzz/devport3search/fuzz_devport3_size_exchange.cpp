// The export-size exchange's reply reading over an arbitrary byte stream
// cut at arbitrary points: the input is a run of pieces, each a length byte
// and that many bytes (length 0 stands for a read that times out, 255 for
// the peer closing). Nothing is read past the 4 KiB buffer, no read is
// asked for more than the buffer has room for, and a size comes only from
// four complete replies.
#include <devport3/core/devport3exportsize.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace devport3;

namespace {

class PieceLink : public devport3::IExportSizeLink {
public:
    PieceLink(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool Write(const uint8_t *, size_t size) override
    {
        if (size != pwt::kHeaderSize)
            abort();
        ++writes;
        return true;
    }
    int Read(uint8_t *data, size_t max, int) override
    {
        if (max == 0 || max > devport3::ExportSizeExchange::kBufferSize)
            abort();
        if (m_at >= m_size)
            return -1;
        const uint8_t length = m_data[m_at++];
        if (length == 0)
            return -1;
        if (length == 255)
            return 0;
        const size_t n = std::min({size_t(length), max, m_size - m_at});
        if (n == 0)
            return -1;
        std::memcpy(data, m_data + m_at, n);
        m_at += n;
        delivered += n;
        return int(n);
    }
    int writes = 0;
    size_t delivered = 0;

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    devport3::ExportSizeLogin login;
    login.user = "admin";
    login.password = "secret";
    devport3::ExportSizeRange range;
    PieceLink link(data, size);
    const devport3::ExportSizeResult r = devport3::ExportSizeExchange::Run(link, login, range, 0);
    switch (r.outcome) {
    case devport3::ExportSizeOutcome::Size:
        // login, configuration (76 + its text), probe, size
        if (link.writes != 4 || link.delivered < 76 + 77 + 204 + 84)
            abort();
        break;
    case devport3::ExportSizeOutcome::Refused:
        if (link.writes != 1 || r.size != -1)
            abort();
        break;
    case devport3::ExportSizeOutcome::Failed:
        if (r.size != -1)
            abort();
        break;
    }
    return 0;
}
