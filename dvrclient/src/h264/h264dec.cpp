// Decoder interface, bit reader, parameter sets, slice header and the frame
// loop. Only IDR pictures become the reference.
#include "h264/h264_internal.h"
#include "h264/h264_tables.h"

#include "dl_common.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_POISON_MEMORY_REGION
// Without the sanitizer header the macros do nothing but evaluate their arguments, so poisonImg
// compiles unchanged.
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace qelint {

namespace h264 {

// Working state shared by every decoder, null until h264_dec_init succeeds. What must survive from
// one frame to the next is kept in h264_dec and copied in and out by h264_dec_frame. The functions
// here do not take h264_dec_mutex themselves.
State *g = nullptr;

// Joins the payloads into one bit stream. The descriptor array is kept by pointer, so it and the
// payloads must stay valid while reading goes on. A null payload counts as empty here and in load,
// and the two have to agree or offsets would drift.
void Reader::open(const h264_nal_desc *d, int n)
{
    descs = d;
    count = n;
    uint64_t total = 0;
    for (int i = 0; i < n; ++i)
        total += d[i].payload ? d[i].length : 0;
    totalBits = total * 8;
    failed = false;
    pos = 0;
    load(0);
}

// Copies the window from the payloads taken one after the other; a caller's
// payloads need not be adjacent for this to stay inside them.
void Reader::load(size_t at)
{
    // Offsets count across the joined payloads. With two of 1500 bytes and at = 1000, the first
    // supplies its last 500 bytes and the second all 1500, so filled ends at 2000.
    base = at;
    size_t filled = 0;
    size_t segStart = 0;
    for (int i = 0; i < count && filled < 2048; ++i) {
        if (!descs[i].payload)
            continue;
        const size_t len = descs[i].length;
        const size_t from = at + filled;
        if (from < segStart + len) {
            size_t n = segStart + len - from;
            if (n > 2048 - filled)
                n = 2048 - filled;
            memcpy(win + filled, descs[i].payload + (from - segStart), n);
            filled += n;
        }
        segStart += len;
    }
    // Clears the rest of the window, so that reading past the end yields zeros and not bytes of an
    // earlier window.
    memset(win + filled, 0, sizeof win - filled);
}

// Reads an Exp-Golomb code: lz zeros, a one, then lz more bits; the value is that binary number
// minus 1.
bool Reader::ue(uint32_t &out)
{
    const uint32_t p = peek32();
    if (!p) { // 32 leading zeros or more: no 32-bit value
        failed = true;
        out = 0;
        return false;
    }
    // __builtin_clz is undefined for 0, which the check above rules out, so lz is 31 at most.
    const unsigned lz = unsigned(__builtin_clz(p));
    if (lz < 16) { // the whole code lies in the 32 bits peeked
        const unsigned len = 2 * lz + 1;
        skip(len);
        // Bits 00101 have lz = 2 and len = 5; the top five bits are 5, so the value is 4.
        out = (p >> (32 - len)) - 1;
        return !failed;
    }
    // Longer codes skip the zeros and the leading one, which v = 1 stands for, then take the rest
    // in pieces of up to 16 bits. With lz = 20 the pieces are 16 and 4. The largest result is 2^32
    // - 2, so v does not overflow.
    skip(lz + 1);
    uint32_t v = 1;
    for (unsigned left = lz; left;) {
        const unsigned n = left > 16 ? 16 : left;
        v = (v << n) | bits(n);
        left -= n;
    }
    out = v - 1;
    return !failed;
}

bool Reader::se(int32_t &out)
{
    uint32_t k;
    if (!ue(k)) {
        out = 0;
        return false;
    }
    // Codes 1, 2, 3, 4 become 1, -1, 2, -2. Even the largest code from ue fits in int32_t.
    out = (k & 1) ? int32_t((k >> 1) + 1) : -int32_t(k >> 1);
    return true;
}

// Builds a two-level lookup table from bit strings, where a symbol is its index in codes. An entry
// holds the code length in its low byte and the symbol from bit 16 up. The caller owns the table
// until release, and a second build without one would lose the first.
void Vlc::build(const char *const *codes, int count, int firstBits)
{
    bits = firstBits;
    // Sub-table width per first-level prefix: the longest code under it.
    const int firstSize = 1 << firstBits;
    int *subBits = new int[firstSize]();
    for (int s = 0; s < count; ++s) {
        const int len = int(strlen(codes[s]));
        if (len > firstBits) {
            const unsigned prefix = unsigned(strtoul(std::string(codes[s], size_t(firstBits)).c_str(), nullptr, 2));
            if (len - firstBits > subBits[prefix])
                subBits[prefix] = len - firstBits;
        }
    }
    size_t size = size_t(firstSize);
    for (int i = 0; i < firstSize; ++i)
        size += subBits[i] ? (size_t(1) << subBits[i]) : 0;
    // The zeroed table leaves length 0 in entries that no code reaches, which sets them apart from
    // real codes.
    table = new uint32_t[size]();
    size_t next = size_t(firstSize);
    for (int i = 0; i < firstSize; ++i)
        if (subBits[i]) {
            // Length 255 marks a link to a sub-table: its width sits in bits 8 to 15 and its start
            // index from bit 16.
            table[i] = 255u | (unsigned(subBits[i]) << 8) | (uint32_t(next) << 16);
            next += size_t(1) << subBits[i];
        }
    for (int s = 0; s < count; ++s) {
        const int len = int(strlen(codes[s]));
        if (!len)
            continue;
        const unsigned code = unsigned(strtoul(codes[s], nullptr, 2));
        if (len <= firstBits) {
            // A short code owns every index that begins with it. With firstBits = 8, code 01
            // starts at 1 << 6 = 64 and fills entries 64 to 127.
            const unsigned start = code << (firstBits - len);
            for (unsigned k = 0; k < (1u << (firstBits - len)); ++k)
                table[start + k] = unsigned(len) | (uint32_t(s) << 16);
        } else {
            const unsigned prefix = code >> (len - firstBits);
            const uint32_t e = table[prefix];
            const unsigned sub = (e >> 8) & 0xff;
            // The sub-table is indexed by the bits after the prefix. With firstBits = 8, code
            // 0000000011 leaves rest 3; in a sub-table 4 bits wide it fills entries 12 to 15. The
            // stored length is 2, so a reader must count the first 8 bits separately.
            const unsigned rest = code & ((1u << (len - firstBits)) - 1);
            const unsigned start = rest << (sub - unsigned(len - firstBits));
            for (unsigned k = 0; k < (1u << (sub - unsigned(len - firstBits))); ++k)
                table[(e >> 16) + start + k] = unsigned(len - firstBits) | (uint32_t(s) << 16);
        }
    }
    delete[] subBits;
}

void Vlc::release()
{
    delete[] table;
    // Nulling the pointer lets release be called again without harm.
    table = nullptr;
}

} // namespace h264

using namespace h264;

namespace {

// Freed pictures kept for the next ones: a decoder's start takes two or three
// of 600 KB each, whose fresh pages the system would clear again. Poisoned
// while kept, so a use after the free is still caught in checked builds.
constexpr int kSpareImgs = 8;
// Planes are allocated at the largest picture size whatever the stream's size, so a spare picture
// fits any stream.
constexpr size_t kLumaBytes = size_t(kH264MaxWidth) * kH264MaxHeight;
// Guards the spare array and its count together.
std::mutex g_spareLock;
h264_img *g_spareImgs[kSpareImgs];
int g_spareCount = 0;

// The planes only: the leak check reads their pointers in the picture.
void poisonImg(h264_img *img, bool poison)
{
    if (poison) {
        ASAN_POISON_MEMORY_REGION(img->y_buf, kLumaBytes);
        ASAN_POISON_MEMORY_REGION(img->u_buf, kLumaBytes / 4);
        ASAN_POISON_MEMORY_REGION(img->v_buf, kLumaBytes / 4);
    } else {
        ASAN_UNPOISON_MEMORY_REGION(img->y_buf, kLumaBytes);
        ASAN_UNPOISON_MEMORY_REGION(img->u_buf, kLumaBytes / 4);
        ASAN_UNPOISON_MEMORY_REGION(img->v_buf, kLumaBytes / 4);
    }
}

h264_img *takeSpareImg()
{
    std::lock_guard<std::mutex> lock(g_spareLock);
    if (!g_spareCount)
        return nullptr;
    // The last picture put in is the first taken out. It is unpoisoned before it leaves, since
    // h264_Alloc_Img writes to the planes at once.
    h264_img *img = g_spareImgs[--g_spareCount];
    poisonImg(img, false);
    return img;
}

// Also cleans up after a half-failed allocation: the struct was zeroed, and free accepts null.
void freeImgPlanes(h264_img *img)
{
    free(img->y_buf);
    free(img->u_buf);
    free(img->v_buf);
    free(img);
}

} // namespace

// A function-local static is built on first use, and the language makes that initialisation
// thread-safe.
std::mutex &h264_dec_mutex()
{
    static std::mutex m;
    return m;
}

// Calling it again while the state exists changes nothing. If the state or its tables cannot be
// made, g stays null and h264_dec_frame then returns -1.
void h264_dec_init()
{
    if (g)
        return;
    g = new (std::nothrow) State();
    if (g && !buildTables()) {
        delete g;
        g = nullptr;
    }
}

void h264_dec_cleanup()
{
    if (!g)
        return;
    freeTables();
    delete g;
    g = nullptr;
    // Empties the spare list for good only if pictures are freed before this call, as
    // h264_free_img puts later ones back on the list.
    while (h264_img *img = takeSpareImg())
        freeImgPlanes(img);
}

h264_img *h264_Alloc_Img()
{
    h264_img *img = takeSpareImg();
    if (!img) {
        img = static_cast<h264_img *>(calloc(1, sizeof(h264_img)));
        if (!img)
            return nullptr;
        img->y_buf = static_cast<uint8_t *>(malloc(kLumaBytes));
        img->u_buf = static_cast<uint8_t *>(malloc(kLumaBytes / 4));
        img->v_buf = static_cast<uint8_t *>(malloc(kLumaBytes / 4));
        if (!img->y_buf || !img->u_buf || !img->v_buf) {
            freeImgPlanes(img);
            return nullptr;
        }
    }
    // A spare still holds its last picture, so the planes are refilled. That also gives a new
    // decoder a uniform reference to predict from before its first IDR picture.
    memset(img->y_buf, 16, kLumaBytes);
    memset(img->u_buf, 129, kLumaBytes / 4);
    memset(img->v_buf, 129, kLumaBytes / 4);
    img->y = img->y_buf;
    img->u = img->u_buf;
    img->v = img->v_buf;
    img->y_stride = kH264MaxWidth;
    img->u_stride = img->v_stride = kH264MaxWidth / 2;
    // The size starts at the maximum and decodeSlice later sets the stream's own; the strides keep
    // the maximum.
    img->width = kH264MaxWidth;
    img->height = kH264MaxHeight;
    return img;
}

void h264_free_img(h264_img *img)
{
    if (!img)
        return;
    {
        std::lock_guard<std::mutex> lock(g_spareLock);
        if (g_spareCount < kSpareImgs) {
            poisonImg(img, true);
            g_spareImgs[g_spareCount++] = img;
            return;
        }
    }
    // Reached when the list is full, after the lock has been released.
    freeImgPlanes(img);
}

// The zeroed struct matters: log2_max_frame_num stays 0 until a sequence parameter set arrives,
// and h264_parse_slice_header refuses slices on that value.
h264_dec *h264_Dec_Open()
{
    h264_dec *dec = static_cast<h264_dec *>(calloc(1, sizeof(h264_dec)));
    if (!dec)
        return nullptr;
    dec->ref = h264_Alloc_Img();
    if (!dec->ref) {
        free(dec);
        return nullptr;
    }
    return dec;
}

// Frees the reference picture alone; the picture in the caller's slot remains the caller's.
void h264_dec_close(h264_dec *dec)
{
    if (!dec)
        return;
    h264_free_img(dec->ref);
    free(dec);
}

// Returns -1 so that a parser can log and fail in one return statement.
static int refuse(const char *what)
{
    dl_log("h264: %s", what);
    return -1;
}

// Parsing starts at profile_idc, so the payload must not include the NAL header byte. Results go
// into g only after the last check, so a refused set leaves the earlier size in place. Unused
// fields are still read, to keep the position right.
int h264_parse_sps()
{
    Reader &r = g->br;
    uint32_t id, log2Frame, pocType, log2Poc, refFrames, wMinus1, hMinus1, v;
    r.bits(8); // profile_idc
    r.bits(3); // constraint flags
    r.bits(5);
    r.bits(8); // level_idc
    if (!r.ue(id) || !r.ue(log2Frame) || !r.ue(pocType))
        return -1;
    if (pocType != 0)
        return refuse("pic_order_cnt_type other than 0");
    if (!r.ue(log2Poc) || !r.ue(refFrames))
        return -1;
    r.bit(); // gaps_in_frame_num_value_allowed_flag
    if (!r.ue(wMinus1) || !r.ue(hMinus1))
        return -1;
    if (!r.bit())
        return refuse("field coding");
    r.bit(); // direct_8x8_inference_flag
    if (r.bit())
        return refuse("frame cropping");
    if (r.bit()) { // vui_parameters_present_flag
        if (r.bit())
            return refuse("aspect ratio in the VUI");
        r.bits(3); // overscan, video signal type, chroma location present
        if (r.bit()) { // timing_info_present_flag
            r.bits(16), r.bits(16), r.bits(16), r.bits(16);
            r.bit();
        }
        r.bits(3); // hrd present flags, pic_struct_present_flag
        if (r.bit()) { // bitstream_restriction_flag
            r.bit();
            for (int i = 0; i < 6; ++i)
                if (!r.ue(v))
                    return -1;
        }
    }
    // Takes the stop bit and moves to the next byte, where the following payload begins in the
    // joined stream.
    r.bit();
    r.align();
    if (r.failed)
        return -1;
    // Compared while unsigned and before the + 1, so a huge coded value cannot wrap into a small
    // size. The widest picture accepted is 704 / 16 = 44 macroblocks.
    if (wMinus1 >= kH264MaxWidth / 16 || hMinus1 >= kH264MaxHeight / 16)
        return refuse("picture larger than 704x576");
    if (log2Frame > 12 || log2Poc > 12)
        return refuse("log2 value outside 4..16");
    g->widthMbs = int(wMinus1) + 1;
    g->heightMbs = int(hMinus1) + 1;
    g->log2MaxFrameNum = int(log2Frame) + 4;
    g->log2MaxPocLsb = int(log2Poc) + 4;
    return 0;
}

int h264_parse_pps()
{
    Reader &r = g->br;
    uint32_t id, spsId, groups, l0, l1;
    int32_t qp, qs, cqp;
    if (!r.ue(id) || !r.ue(spsId))
        return -1;
    if (r.bit())
        return refuse("CABAC");
    r.bit(); // pic_order_present_flag
    if (!r.ue(groups))
        return -1;
    if (groups)
        return refuse("slice groups");
    if (!r.ue(l0) || !r.ue(l1))
        return -1;
    r.bit();   // weighted_pred_flag
    r.bits(2); // weighted_bipred_idc
    if (!r.se(qp) || !r.se(qs) || !r.se(cqp))
        return -1;
    const bool deblockControl = r.bit();
    r.bit(); // constrained_intra_pred_flag: not applied
    r.bit(); // redundant_pic_cnt_present_flag
    r.bit();
    r.align();
    if (r.failed)
        return -1;
    // Keeps g->qp within 0 to 51, the range of the 52-entry kChromaQp table that h264_slice_data
    // indexes with it.
    if (qp < -26 || qp > 25)
        return refuse("pic_init_qp outside 0..51");
    g->qp = 26 + qp;
    g->deblockControl = deblockControl;
    return 0;
}

int h264_parse_slice_header()
{
    Reader &r = g->br;
    uint32_t first, type, ppsId, v;
    int32_t s;
    if (!r.ue(first) || !r.ue(type) || !r.ue(ppsId))
        return -1;
    if (type > 4)
        type -= 5;
    if (type != 0 && type != 2)
        return refuse("slice type other than I and P");
    g->sliceIsI = type == 2;
    if (g->log2MaxFrameNum < 1 || g->log2MaxFrameNum > 16 || g->log2MaxPocLsb < 1 || g->log2MaxPocLsb > 16)
        return refuse("no sequence parameter set");
    g->frameNum = int(r.bits(unsigned(g->log2MaxFrameNum)));
    if (g->sliceIsI && !r.ue(v))
        return -1;
    r.bits(unsigned(g->log2MaxPocLsb));
    if (!g->sliceIsI) {
        if (r.bit() && !r.ue(v))
            return -1;
        r.bit(); // ref_pic_list_reordering_flag_l0
    }
    if (g->nalRefIdc) {
        if (g->sliceIsI) {
            r.bits(2);
        } else if (r.bit()) {
            for (int i = 0; i < 3; ++i)
                if (!r.ue(v))
                    return -1;
        }
    }
    // The header reads the delta to step over it.
    if (!r.se(s)) // slice_qp_delta: the QP stays pic_init_qp
        return -1;
    g->disableDeblock = 0;
    if (g->deblockControl) {
        if (!r.ue(v))
            return -1;
        g->disableDeblock = int(v > 2 ? 2 : v);
        if (v != 1 && (!r.se(s) || !r.se(s)))
            return -1;
    }
    return r.failed ? -1 : 0;
}

int h264_slice_data()
{
    State &s = *g;
    const int total = s.widthMbs * s.heightMbs;
    s.mbCount = total;
    // QP splits into a power-of-two exponent and a table row: QP 28 gives qp6 = 4 and qpRem = 4.
    // Reconstruction reads these, so they are set before the first macroblock.
    s.qp6 = s.qp / 6;
    s.qpRem = s.qp % 6;
    s.qpc = kChromaQp[s.qp];
    s.qpc6 = s.qpc / 6;
    s.qpcRem = s.qpc % 6;
    int mb = 0;
    while (mb < total) {
        if (!s.sliceIsI) {
            uint32_t run;
            if (!s.br.ue(run))
                return refuse("mb_skip_run");
            // Stops at the end of the picture even if the coded run is longer, so mb never points
            // outside it.
            for (; run && mb < total; --run, ++mb) {
                neighbourSetup(mb % s.widthMbs, mb / s.widthMbs);
                skipMacroblock();
            }
            // A picture may end in skipped macroblocks, with no coded one after the run.
            if (mb >= total)
                break;
        }
        // Turns the running index into column and row: at 44 macroblocks a row, 50 is column 6 of
        // row 1.
        neighbourSetup(mb % s.widthMbs, mb / s.widthMbs);
        if (h264_mb_parse() < 0)
            return -1;
        s.br.refill();
        if (h264_mb_reconstruct() < 0)
            return -1;
        ++mb;
    }
    // Filtering waits until the whole picture is reconstructed, because intra prediction must read
    // unfiltered neighbours.
    if (s.disableDeblock == 0)
        deblockPicture();
    return 0;
}

static int decodeSlice(h264_dec *dec, const h264_nal_desc &d)
{
    g->nalRefIdc = d.nal_ref_idc;
    if (h264_parse_slice_header() < 0)
        return -1;
    // Stored before the slice data is decoded, so it stays updated even if that decoding fails.
    dec->frame_num = g->frameNum;
    g->pic->width = g->widthMbs * 16;
    g->pic->height = g->heightMbs * 16;
    return h264_slice_data();
}

// Decodes the units of one frame into *slot, and stops at the first failure with -1. After an IDR
// picture *slot points to a different picture, so the caller must reread it and drop any copy of
// the old pointer.
int h264_dec_frame(h264_dec *dec, h264_img **slot, const h264_nal_desc *descs, int count)
{
    if (!g || !dec || !slot || !*slot || !dec->ref || (count > 0 && !descs))
        return -1;
    State &s = *g;
    // Loads this decoder's lasting values over whatever the last decoder left in the shared state.
    // Parameter sets met below are written back to dec at once, so they outlive the call.
    s.widthMbs = dec->width / 16;
    s.heightMbs = dec->height / 16;
    s.qp = dec->qp;
    s.log2MaxFrameNum = dec->log2_max_frame_num;
    s.log2MaxPocLsb = dec->log2_max_poc_lsb;
    s.frameNum = dec->frame_num;
    dec->cur = *slot;
    s.pic = *slot;
    s.ref = dec->ref;
    s.br.open(descs, count);
    int result = 0;
    // One slice a picture: a second would decode into the picture that the
    // first made the reference, and hand the caller the reference itself.
    bool sliceDone = false;
    for (int i = 0; i < count && result == 0; ++i) {
        const int type = descs[i].nal_unit_type;
        if (type == 1 || type == 5) {
            if (sliceDone) {
                result = refuse("a second slice in one frame");
                break;
            }
            sliceDone = true;
        }
        switch (type) {
        case 7:
            if (h264_parse_sps() < 0) {
                result = -1;
                break;
            }
            dec->width = s.widthMbs * 16;
            dec->height = s.heightMbs * 16;
            dec->log2_max_frame_num = s.log2MaxFrameNum;
            dec->log2_max_poc_lsb = s.log2MaxPocLsb;
            break;
        case 8:
            if (h264_parse_pps() < 0) {
                result = -1;
                break;
            }
            dec->qp = s.qp;
            break;
        case 5:
            if (decodeSlice(dec, descs[i]) < 0) {
                result = -1;
                break;
            }
            // The decoded picture is the reference now; the caller decodes
            // into the old one next time.
            *slot = dec->ref;
            // Ownership swaps here: dec now owns the picture just decoded, and the caller owns the
            // former reference. If decoding fails, the swap is skipped and the old reference stays
            // in use.
            dec->ref = s.pic;
            s.ref = s.pic;
            break;
        // A non-IDR picture stays in *slot and dec->ref is left alone, so later P pictures still
        // predict from the last IDR picture.
        case 1:
            s.log2MaxFrameNum = dec->log2_max_frame_num;
            s.log2MaxPocLsb = dec->log2_max_poc_lsb;
            if (decodeSlice(dec, descs[i]) < 0)
                result = -1;
            break;
        default:
            break;
        }
    }
    // The borrowed pointers are dropped, since the caller may free its picture before the next
    // call.
    dec->cur = nullptr;
    s.pic = s.ref = nullptr;
    return result;
}

} // namespace qelint
