// Picture-size readers for H.264 (ITU-T H.264 7.3.2.1.1), H.265 (ITU-T H.265
// 7.3.2.2) and MPEG-4 Visual (ISO/IEC 14496-2 video_object_layer). Not
// supported: VUI, the H.264 frame cropping of 4:4:4 separate colour planes
// beyond the crop units, MPEG-4 non-rectangular shapes.
#include "picture_size.h"

#include "bit_reader.h"

#include <vector>

using rtp::CBitReader;

namespace {

// Largest picture side we take as real; anything larger is a misread.
constexpr int64_t kMaxSide = 16384;

// Parameter sets carry emulation prevention bytes (00 00 03); the fields must
// be read from the RBSP without them.
std::vector<uint8_t> StripEmulationPrevention(const uint8_t *data, size_t length)
{
    // Drops a 3 that follows two zeros: 00 00 03 01 becomes 00 00 01. The output is never longer
    // than the input, so the reserve suffices.
    std::vector<uint8_t> out;
    out.reserve(length);
    int zeros = 0;
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = data[i];
        if (zeros >= 2 && b == 3) {
            // Counting starts afresh after a removed byte, so in 00 00 03 00 00 03 both 3s go.
            zeros = 0;
            continue;
        }
        zeros = (b == 0) ? zeros + 1 : 0;
        out.push_back(b);
    }
    return out;
}

// Takes 64-bit values so that huge fields and crops larger than the picture show up as out of
// range instead of wrapping. On failure *size keeps its old contents.
bool StoreSize(int64_t width, int64_t height, PictureSize *size)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    size->width = static_cast<int>(width);
    size->height = static_cast<int>(height);
    return true;
}

// Takes the four crop offsets of a conformance window off the size: the
// horizontal ones in units of unitX, the vertical ones of unitY, where the
// chroma format widens them (4:2:0 both ways, 4:2:2 across only).
void CropConformance(CBitReader &br, uint32_t chromaFormatIdc, bool separateColourPlane, int64_t unitX,
                     int64_t unitY, int64_t *width, int64_t *height)
{
    // Initialisers in one declaration run left to right, which keeps the reads in bitstream order;
    // as arguments of one call their order would be unspecified.
    const int64_t left = br.ReadUe(), right = br.ReadUe(), top = br.ReadUe(), bottom = br.ReadUe();
    // Example: progressive 4:2:0 with 1088 coded lines and a bottom offset of 4 has unitY 1
    // doubled to 2, so 8 lines go and 1080 remain. Formats 0 and 3 keep the units as passed.
    if (!separateColourPlane && chromaFormatIdc == 1) {
        unitX *= 2;
        unitY *= 2;
    } else if (!separateColourPlane && chromaFormatIdc == 2) {
        unitX *= 2;
    }
    *width -= unitX * (left + right);
    *height -= unitY * (top + bottom);
}

// The list has no length field, so its deltas must be decoded to find where the next field starts.
// Once next becomes 0 no more bits are read and the last value fills the rest.
void SkipScalingList(CBitReader &br, uint8_t *list, int count)
{
    int last = 8;
    int next = 8;
    for (int j = 0; j < count; ++j) {
        if (next != 0) {
            int32_t delta = br.ReadSe();
            // The sum is 64-bit because a damaged delta can lie near the 32-bit limits. The
            // remainder keeps the sign in C++: last 8 and delta -300 give -36, which the
            // correction below turns into 220.
            next = static_cast<int>((last + static_cast<int64_t>(delta) + 256) % 256);
            if (next < 0)
                next += 256;
        }
        list[j] = static_cast<uint8_t>(next == 0 ? last : next);
        last = list[j];
    }
}

// Skips a block whose length depends on its own flags; one wrong bit here would shift the size
// fields after it. The argument comes from a 3-bit field, so it is at most 7 and stays inside the
// arrays.
void SkipH265ProfileTierLevel(CBitReader &br, int maxSubLayersMinus1)
{
    br.SkipBits(2 + 1 + 5 + 32 + 4 + 43 + 1); // general profile part
    br.SkipBits(8);                           // general_level_idc
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    // The flags of all sub-layers come before the first sub-layer's data, so they are collected
    // here and used in the loop below.
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        profilePresent[i] = br.ReadBit();
        levelPresent[i] = br.ReadBit();
    }
    // When there are sub-layers, the flag pairs are padded to eight: a count of 2 leaves 6 unused
    // pairs, 12 bits.
    if (maxSubLayersMinus1 > 0)
        for (int i = maxSubLayersMinus1; i < 8; ++i)
            br.SkipBits(2);
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        if (profilePresent[i])
            br.SkipBits(88);
        if (levelPresent[i])
            br.SkipBits(8);
    }
}

} // namespace

// Walks the fields in order, since most have variable length and the size can't be reached by a
// fixed offset. Values not needed for the size are read and discarded.
bool ParseH264SpsSize(const uint8_t *data, size_t length, H264SpsWorkspace *workspace,
                      PictureSize *size)
{
    if (!data || !size)
        return false;
    std::vector<uint8_t> rbsp = StripEmulationPrevention(data, length);
    CBitReader br(rbsp.data(), rbsp.size());
    H264SpsWorkspace local;
    H264SpsWorkspace *ws = workspace ? workspace : &local;

    uint32_t profileIdc = br.ReadBits(8);
    br.SkipBits(8); // constraint flags
    br.SkipBits(8); // level_idc
    br.ReadUe();    // seq_parameter_set_id
    // 4:2:0 applies to profiles that do not carry the field; only those listed below do.
    uint32_t chromaFormatIdc = 1;
    bool separateColourPlane = false;
    if (profileIdc == 100 || profileIdc == 110 || profileIdc == 122 || profileIdc == 244
        || profileIdc == 44 || profileIdc == 118 || profileIdc == 128 || profileIdc == 138
        || profileIdc == 139 || profileIdc == 134 || profileIdc == 135) {
        chromaFormatIdc = br.ReadUe();
        if (chromaFormatIdc == 3)
            separateColourPlane = br.ReadBit();
        br.ReadUe(); // bit_depth_luma_minus8
        br.ReadUe(); // bit_depth_chroma_minus8
        br.ReadBit(); // qpprime_y_zero_transform_bypass_flag
        if (br.ReadBit()) { // seq_scaling_matrix_present_flag
            // Six 4x4 lists come first, then two 8x8 lists, or six for 4:4:4. So i - 6 is at most
            // 5 and fits the workspace.
            int lists = chromaFormatIdc == 3 ? 12 : 8;
            for (int i = 0; i < lists; ++i) {
                if (!br.ReadBit())
                    continue;
                if (i < 6)
                    SkipScalingList(br, ws->scalingList4x4[i], 16);
                else
                    SkipScalingList(br, ws->scalingList8x8[i - 6], 64);
            }
        }
    }
    br.ReadUe(); // log2_max_frame_num_minus4
    uint32_t pocType = br.ReadUe();
    if (pocType == 0) {
        br.ReadUe(); // log2_max_pic_order_cnt_lsb_minus4
    } else if (pocType == 1) {
        br.ReadBit();
        br.ReadSe();
        br.ReadSe();
        uint32_t cycle = br.ReadUe();
        // A misread count can be in the billions, so the loop has a ceiling of its own.
        for (uint32_t i = 0; i < cycle && i < 256; ++i)
            br.ReadSe();
    }
    br.ReadUe();  // max_num_ref_frames
    br.ReadBit(); // gaps_in_frame_num_value_allowed_flag
    // The fields hold the count minus one, in 16-sample macroblocks: 119 gives 120 * 16 = 1920.
    // The 64-bit type keeps the multiplication from overflowing.
    int64_t widthMbs = static_cast<int64_t>(br.ReadUe()) + 1;
    int64_t heightMapUnits = static_cast<int64_t>(br.ReadUe()) + 1;
    uint32_t frameMbsOnly = br.ReadBit();
    if (!frameMbsOnly)
        br.ReadBit(); // mb_adaptive_frame_field_flag
    br.ReadBit();     // direct_8x8_inference_flag
    int64_t width = widthMbs * 16;
    // Without frame_mbs_only a map unit covers two macroblock rows: a coded 33 gives 34 * 16 * 2 =
    // 1088 lines.
    int64_t height = heightMapUnits * 16 * (frameMbsOnly ? 1 : 2);
    // Interlaced streams crop in field pairs (1080i codes 1088 lines and
    // crops 2 units of 4).
    if (br.ReadBit()) // frame_cropping_flag
        CropConformance(br, chromaFormatIdc, separateColourPlane, 1, frameMbsOnly ? 1 : 2, &width, &height);
    return StoreSize(width, height, size);
}

bool ParseH265SpsSize(const uint8_t *data, size_t length, PictureSize *size)
{
    if (!data || !size || length < 2)
        return false;
    // Leaves out the two-byte NAL header, hence the length check above.
    std::vector<uint8_t> rbsp = StripEmulationPrevention(data + 2, length - 2);
    CBitReader br(rbsp.data(), rbsp.size());
    br.SkipBits(4); // sps_video_parameter_set_id
    int maxSubLayersMinus1 = static_cast<int>(br.ReadBits(3));
    br.SkipBits(1); // sps_temporal_id_nesting_flag
    SkipH265ProfileTierLevel(br, maxSubLayersMinus1);
    br.ReadUe(); // sps_seq_parameter_set_id
    uint32_t chromaFormatIdc = br.ReadUe();
    bool separateColourPlane = false;
    if (chromaFormatIdc == 3)
        separateColourPlane = br.ReadBit();
    // H.265 codes the size directly in luma samples, so there is no macroblock scaling as in
    // H.264.
    int64_t width = br.ReadUe();
    int64_t height = br.ReadUe();
    if (br.ReadBit()) // conformance_window_flag
        CropConformance(br, chromaFormatIdc, separateColourPlane, 1, 1, &width, &height);
    return StoreSize(width, height, size);
}

bool ParseMpeg4VolSize(const uint8_t *data, size_t length, PictureSize *size)
{
    if (!data || !size)
        return false;
    size_t pos = 0;
    bool found = false;
    // The bound leaves at least one byte after the start code, and pos keeps the position of the
    // match for the reader below.
    for (; pos + 4 < length; ++pos) {
        if (data[pos] == 0 && data[pos + 1] == 0 && data[pos + 2] == 1
            && (data[pos + 3] & 0xF0) == 0x20) {
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    CBitReader br(data + pos + 4, length - pos - 4);
    br.SkipBits(1); // random_accessible_vol
    br.SkipBits(8); // video_object_type_indication
    // Stands when the header has no identifier; it decides whether the extra shape bits below are
    // present.
    uint32_t verid = 1;
    if (br.ReadBit()) { // is_object_layer_identifier
        verid = br.ReadBits(4);
        br.SkipBits(3);
    }
    if (br.ReadBits(4) == 15) // aspect_ratio_info: extended PAR
        br.SkipBits(16);
    if (br.ReadBit()) { // vol_control_parameters
        br.SkipBits(2 + 1);
        if (br.ReadBit()) // vbv_parameters
            br.SkipBits(15 + 1 + 15 + 1 + 15 + 1 + 3 + 11 + 1 + 15 + 1);
    }
    uint32_t shape = br.ReadBits(2);
    if (shape == 3 && verid != 1)
        br.SkipBits(4);
    // A marker bit must be 1. A zero here or at the later markers means the fields are not where
    // they are expected, so the header is rejected.
    if (!br.ReadBit())
        return false;
    uint32_t resolution = br.ReadBits(16);
    if (!br.ReadBit())
        return false;
    if (br.ReadBit()) { // fixed_vop_rate
        int bits = 0;
        // The increment takes as many bits as resolution - 1 needs, and at least one: 30 gives 29,
        // binary 11101, so 5 bits; 1 gives 0, so 1 bit.
        for (uint32_t v = resolution > 0 ? resolution - 1 : 0; v; v >>= 1)
            ++bits;
        br.SkipBits(bits < 1 ? 1 : bits);
    }
    // Width and height follow at this point only for rectangular shape, which is 0.
    if (shape != 0)
        return false;
    if (!br.ReadBit())
        return false;
    // Thirteen bits reach 8191 at most, below kMaxSide, so only a zero side can make StoreSize
    // fail.
    int64_t width = br.ReadBits(13);
    if (!br.ReadBit())
        return false;
    int64_t height = br.ReadBits(13);
    return StoreSize(width, height, size);
}

int FindMpeg4VopType(const uint8_t *data, size_t length)
{
    if (!data)
        return -1;
    for (size_t pos = 0; pos + 4 < length; ++pos) {
        // The coding type is the top two bits of the byte after the start code: 0x50 >> 6 is 1, a
        // P picture.
        if (data[pos] == 0 && data[pos + 1] == 0 && data[pos + 2] == 1 && data[pos + 3] == 0xB6)
            return data[pos + 4] >> 6;
    }
    return -1;
}
