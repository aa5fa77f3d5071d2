// Test-only H.264 encoder inside the decoder's subset: CAVLC, one slice,
// I_16x16 / P_L0_16x16 / P_Skip, whole-sample vectors, constant QP. IDR
// pictures are references (nal_ref_idc 3), P pictures are not (0), so any
// conforming decoder predicts every P picture from the last IDR.
#pragma once

#include <cstdint>
#include <vector>

namespace h264sim {

struct Nal {
    int refIdc;
    int type;
    std::vector<uint8_t> rbsp; // without header byte and emulation prevention
};

struct Frame {
    std::vector<Nal> nals;
    bool idr = false;
    std::vector<uint8_t> annexB() const; // start codes, header bytes, emulation prevention
};

struct Params {
    int widthMbs = 22;
    int heightMbs = 18;
    int qp = 26;             // pic_init_qp
    int deblockIdc = 0;      // 0 or 1
    bool deblockControl = true;
    int log2MaxFrameNum = 9;
    int log2MaxPocLsb = 10;
    uint32_t seed = 1;
    int frames = 6;
    int idrInterval = 10;    // an IDR every so many frames
    bool writeQpDeltas = false; // nonzero slice_qp_delta / mb_qp_delta (for decoders that ignore them)
};

// Random decisions: every coeff_token table, long level prefixes, skip runs
// that end the picture, vectors that reach outside it.
std::vector<Frame> encodeRandom(const Params &p);

// A P picture of skipped macroblocks only, after the parameter sets if asked.
Frame skipFrame(const Params &p, bool withParameterSets);

// The descriptors' payloads of a frame laid one after the other.
std::vector<uint8_t> concatPayloads(const Frame &f);

} // namespace h264sim
