// The SDK stand-in's frame reader over any bytes from the device side: the
// frames come out alike however the bytes are split, each one encodes back
// to the bytes it came from, and a reply block is only taken whole.
#include <zksdkx86/zkwire.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<zkwire::Frame> ReadAll(const uint8_t *data, size_t size, size_t chunk, zkwire::FrameReader::Status *last)
{
    zkwire::FrameReader reader;
    std::vector<zkwire::Frame> frames;
    *last = zkwire::FrameReader::NeedMore;
    for (size_t at = 0; at < size && *last != zkwire::FrameReader::Broken; at += chunk) {
        reader.Feed(data + at, size - at < chunk ? size - at : chunk);
        zkwire::Frame f;
        while ((*last = reader.Next(&f)) == zkwire::FrameReader::HaveFrame)
            frames.push_back(f);
    }
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zkwire::FrameReader::Status whole, split;
    const std::vector<zkwire::Frame> frames = ReadAll(data, size, size ? size : 1, &whole);
    const std::vector<zkwire::Frame> pieces = ReadAll(data, size, 3, &split);
    if (whole != split || frames.size() != pieces.size())
        abort();
    size_t at = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const zkwire::Frame &f = frames[i];
        if (f.pairs != pieces[i].pairs || f.block != pieces[i].block)
            abort();
        const std::vector<unsigned char> again = zkwire::Encode(f.pairs, f.block.data(), f.block.size());
        if (at + again.size() > size || !std::equal(again.begin(), again.end(), data + at))
            abort();
        at += again.size();
        // What a callback would get: the record (a pair with an empty key is
        // not kept: no key could find it), and the block only when whole.
        zkwire::RecordHolder record(f.pairs);
        const auto named = std::count_if(f.pairs.begin(), f.pairs.end(),
                                         [](const std::pair<std::string, std::string> &p) { return !p.first.empty(); });
        if (record.record.count != int(named))
            abort();
        if (zkwire::IsWholeReply(f.block) && f.block.size() < 36)
            abort();
        zkwire::ParseUnsigned(record.record.Find("COMMAND"));
    }
    return 0;
}
