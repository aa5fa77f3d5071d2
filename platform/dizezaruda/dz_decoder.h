// One decoder behind a DECODER_ handle: a video and an audio libavcodec
// context, the current picture and the picture callbacks.
#pragma once

#include "dizezaruda_codec.h"

#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

namespace dizezaruda {

class CDzDecoder {
public:
    CDzDecoder();
    ~CDzDecoder();
    CDzDecoder(const CDzDecoder &) = delete;
    CDzDecoder &operator=(const CDzDecoder &) = delete;

    void SetDecodeMode(int mode) { m_decodeMode = mode; }
    void SetDecodeAudio(bool on) { m_decodeAudio = on; }
    bool SetVideoOutput(int code);
    void EnableHW(bool on) { m_hwWanted = on; }

    // desc may be null (Process): the picture then only reaches the callbacks.
    bool Decode(const DZ_FRAME &frame, DZ_PICTURE_DESC *desc, DZ_DECODE_OPTIONS *options);

    void LockPicture() { m_pictureMutex.lock(); }
    void UnlockPicture() { m_pictureMutex.unlock(); }
    bool GetPicture(DZ_PICTURE *picture);
    int Width();
    int Height();
    int GetImage(uint8_t *buffer, int bufferSize);

    bool AddCallback(unsigned int view, void *surface, DZ_PICTURE_CALLBACK callback);
    bool UpdateCallback(unsigned int view, void *surface, DZ_PICTURE_CALLBACK callback);
    unsigned int RemoveCallback(unsigned int view, void *surface, bool wait);
    int RemoveAllCallbacks(bool wait);

    void SetFisheyePosition(const void *position);

private:
    struct Callback {
        unsigned int view;
        void *surface;
        DZ_PICTURE_CALLBACK callback;
    };

    bool DecodeVideo(const DZ_FRAME &frame, DZ_PICTURE_DESC *desc, DZ_DECODE_OPTIONS *options);
    bool DecodeAudio(const DZ_FRAME &frame, DZ_PICTURE_DESC *desc, DZ_DECODE_OPTIONS *options);
    bool OpenVideo(int codec);
    bool OpenAudio(const DZ_FRAME &frame);
    void CloseVideo();
    void CloseAudio();
    bool SendPacket(AVCodecContext *ctx, const DZ_FRAME &frame);
    bool StorePicture(const AVFrame *src, int wantWidth, int wantHeight, int filters);
    void FillPicture(DZ_PICTURE *picture) const;
    void Deliver();

    std::mutex m_decodeMutex; // one decode at a time per handle
    std::recursive_mutex m_pictureMutex;
    std::mutex m_callbackMutex;

    int m_decodeMode = 0;
    bool m_decodeAudio = false;
    bool m_hwWanted = false;
    int m_outputCode = DZ_OUT_RGB32;

    AVPacket *m_packet = nullptr;
    AVFrame *m_frame = nullptr;
    std::vector<uint8_t> m_input; // frame data with libavcodec's padding

    AVCodecContext *m_video = nullptr;
    int m_videoCodec = -1;
    SwsContext *m_sws = nullptr;
    std::vector<uint8_t> m_scratch; // scaled picture before rotation

    // The current picture, guarded by m_pictureMutex.
    std::vector<uint8_t> m_picture;
    std::vector<uint8_t> m_spare; // the next picture is written here, then swapped in
    int m_picWidth = 0;
    int m_picHeight = 0;
    int m_picFormat = DZ_OUT_RGB32;
    int m_serial = 0;

    AVCodecContext *m_audio = nullptr;
    int m_audioCodec = -1;
    int m_audioClock = 0;
    int m_audioRate = 0;
    std::vector<uint8_t> m_audioConfig;
    SwrContext *m_swr = nullptr;
    // What m_swr was made for: a stream may change its channels, sample
    // format or rate between frames.
    AVChannelLayout m_swrLayout = {};
    int m_swrFormat = -1;
    int m_swrRate = 0;
    std::vector<uint8_t> m_pcm;

    std::vector<Callback> m_callbacks;
    std::vector<uint8_t> m_fisheye;
};

// Bytes of one picture in an output format, planes packed without padding.
int PictureBytes(int code, int width, int height);
// The libavutil pixel format of an output code; -1 for an unknown code.
int PixelFormatOf(int code);

} // namespace dizezaruda
