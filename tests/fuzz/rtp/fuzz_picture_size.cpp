// Picture-size parsers; the first byte chooses the parser.
#include <rtp/picture_size.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // A copy of exactly the bytes, so a read past them is caught.
    std::vector<uint8_t> body(data + 1, data + size);
    PictureSize picture;
    H264SpsWorkspace workspace;
    switch (data[0] % 4) {
    case 0:
        ParseH264SpsSize(body.data(), body.size(), &workspace, &picture);
        break;
    case 1:
        ParseH265SpsSize(body.data(), body.size(), &picture);
        break;
    case 2:
        ParseMpeg4VolSize(body.data(), body.size(), &picture);
        break;
    default:
        FindMpeg4VopType(body.data(), body.size());
        break;
    }
    return 0;
}
