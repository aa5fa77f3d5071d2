// The library's own H.264 decoder for its DVRs' streams: CAVLC, one slice,
// I_16x16, P_L0_16x16 and P_Skip, whole-sample motion, constant QP, up to
// 704x576. Not reentrant: every call runs under h264_dec_mutex().
#pragma once

#include <cstdint>
#include <mutex>

namespace qelint {

// One NAL unit: its RBSP without start code, header byte and
// emulation-prevention bytes. A frame's payloads lie one after the other.
struct h264_nal_desc {
    int32_t nal_ref_idc;
    int32_t nal_unit_type;
    uint32_t length;
    const uint8_t *payload;
};

struct h264_img {
    int32_t width;
    int32_t height;
    int32_t y_stride;
    int32_t u_stride;
    int32_t v_stride;
    uint8_t *y;
    uint8_t *u;
    uint8_t *v;
    uint8_t *y_buf;
    uint8_t *u_buf;
    uint8_t *v_buf;
};

// What one stream needs kept between calls; everything else is shared.
struct h264_dec {
    int32_t frame_num;
    int32_t width;
    int32_t height;
    int32_t qp;
    h264_img *cur;
    h264_img *ref;
    int32_t log2_max_frame_num;
    int32_t log2_max_poc_lsb;
};

constexpr int kH264MaxWidth = 704;
constexpr int kH264MaxHeight = 576;

// The one lock of every decoder call in the library.
std::mutex &h264_dec_mutex();

void h264_dec_init();
void h264_dec_cleanup();
h264_dec *h264_Dec_Open();
h264_img *h264_Alloc_Img();
void h264_free_img(h264_img *img);
void h264_dec_close(h264_dec *dec);
// Decodes one frame of `count` descriptors into *slot: 0 or -1. After an
// IDR slice *slot holds the other picture, to be decoded into next time.
int h264_dec_frame(h264_dec *dec, h264_img **slot, const h264_nal_desc *descs, int count);

} // namespace qelint
