// A stream record's media header and data as a plug-in hands them to its
// decoder object over the DizezarUda stand-in: byte 0 the media type (bits
// 0-1: 1 video, 2 audio, else neither), whether the frame is decoded or only
// processed (bit 2) and the output colour space (bits 3-4); byte 1 the
// header's length (at most the larger header), then the header (its size
// field is that length: the sender's record, in a buffer of exactly its
// size), the rest the frame. Must hold: nothing is read or written past the
// sender's header, an AAC configuration's length is held to its block.
#include <pdiplugin/pdidecoder.h>

#include <pdi/pdirecords.h>
#include <pdiplugin/zelkorcodec.h>

#include <QFileInfo>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../fuzz_flags.h"

namespace {

// No application object: the stand-in is looked for beside the target.
struct Decoder : CPDIDecoder {
    Decoder()
    {
        SetDizezarUdaFolder(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2));
        Initialize();
    }
    ~Decoder() override { Uninitialize(); }
};

// The decoder object for an input's codec field: one for each video and
// audio codec, one for the rest, so that inputs of other codecs in between
// do not make the library close and reopen its codec each time.
Decoder &DecoderFor(int mediaType, const std::vector<uint8_t> &header)
{
    // Never destroyed: the library's own statics go first at exit.
    static Decoder *decoders[10] = {};
    int32_t codec = 0;
    if (header.size() >= offsetof(_PDIDATAVIDEO, codec) + sizeof codec)
        memcpy(&codec, header.data() + offsetof(_PDIDATAVIDEO, codec), sizeof codec);
    static_assert(offsetof(_PDIDATAVIDEO, codec) == offsetof(_PDIDATAAUDIO, codec), "one codec field");
    const int kind = mediaType == 1 && codec >= 1 && codec <= 4   ? codec
                     : mediaType == 2 && codec >= 1 && codec <= 5 ? 4 + codec
                                                                  : 0;
    if (!decoders[kind])
        decoders[kind] = new Decoder;
    return *decoders[kind];
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The decoders' codec contexts and frame pools serve every input.
    fuzzflags::noLeakCheckPerInput(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 256 * 1024)
        return 0;
    const int mediaType = data[0] & 3;
    const bool decode = !(data[0] & 4);
    const int cspBits = data[0] >> 3;
    const size_t maxHeader = std::max(sizeof(_PDIDATAVIDEO), sizeof(_PDIDATAAUDIO));
    size_t headerLength = std::min<size_t>(data[1], maxHeader);
    data += 2;
    size -= 2;
    headerLength = std::min(headerLength, size);
    std::vector<uint8_t> header(data, data + headerLength);
    if (headerLength >= 4) {
        const int32_t own = int32_t(headerLength);
        memcpy(header.data(), &own, sizeof own);
    }
    // The audio header's pointer field is the sender's: none here.
    if (mediaType == 2 && headerLength > offsetof(_PDIDATAAUDIO, extraData))
        memset(header.data() + offsetof(_PDIDATAAUDIO, extraData), 0,
               std::min(sizeof(void *), headerLength - offsetof(_PDIDATAAUDIO, extraData)));
    std::vector<uint8_t> frame(data + headerLength, data + size);
    Decoder &decoder = DecoderFor(mediaType, header);
    static const int csp[4] = {0, 1, 4, 7};
    decoder.SetCSPType(csp[cspBits & 3]);

    _PDISTREAMDATA in;
    in.streamId = 1;
    in.mediaType = mediaType;
    in.channel = 0;
    in.data = frame.empty() ? nullptr : frame.data();
    in.dataLength = int32_t(frame.size());
    in.mediaHeader = headerLength >= 4 ? header.data() : nullptr;
    if (decode) {
        _PDIDECODEDATA out;
        decoder.Decode(&in, &out);
    } else {
        decoder.Process(&in);
    }
    return 0;
}
