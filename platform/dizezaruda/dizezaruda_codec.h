/*
 * DizezarUda decoder and encoder functions (C interface).
 *
 * The plug-ins' decoder and encoder objects load the library at run time by
 * absolute path and resolve these names; nothing links against them. A
 * handle is a small positive id from the library's own table, never an
 * address, and is not reused while the library is loaded.
 *
 * Video is decoded with libavcodec and converted with libswscale into the
 * output format chosen with DECODER_SetVideoOutput; the picture stays in the
 * decoder until the next decode (LockPicture/UnlockPicture keep it still
 * while a renderer reads it). Audio is decoded to signed 16-bit interleaved
 * PCM. The encoder turns 16-bit PCM into G.711 (mu-law or A-law), G.726 or
 * passes linear PCM through.
 */
#ifndef DIZEZARUDA_CODEC_H
#define DIZEZARUDA_CODEC_H

#include <stdint.h>

#if defined(DIZEZARUDA_BUILD)
#define DZ_API __attribute__((visibility("default")))
#else
#define DZ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Media kinds of DZ_FRAME.media. */
enum { DZ_MEDIA_VIDEO = 0, DZ_MEDIA_AUDIO = 1 };

/* Codec codes of DZ_FRAME.codec. */
enum {
    DZ_CODEC_JPEG = 0,
    DZ_CODEC_MPEG4 = 1,
    DZ_CODEC_H264 = 2,
    DZ_CODEC_H265 = 3,
    DZ_CODEC_PCM = 4,
    DZ_CODEC_G711U = 5,
    DZ_CODEC_G711A = 6,
    DZ_CODEC_G726 = 7,
    DZ_CODEC_AAC = 8
};

/* Video output codes (DECODER_SetVideoOutput). Pictures are stored
 * contiguously, plane after plane, without row padding. */
enum {
    DZ_OUT_YUV420P = 0, /* planar Y, U, V; chroma halved both ways */
    DZ_OUT_RGB32 = 1,   /* 32-bit words 0xffRRGGBB (bytes B, G, R, 0xff); the default */
    DZ_OUT_RGB24 = 2,   /* bytes R, G, B */
    DZ_OUT_YUYV = 4,    /* packed 4:2:2, bytes Y0 U Y1 V */
    DZ_OUT_RGBA = 5,    /* bytes R, G, B, A */
    DZ_OUT_BGR24 = 6    /* bytes B, G, R */
};

/* One compressed frame. For audio, width is the clock rate and height the
 * rate (bits per sample for linear PCM, the bit rate for G.726 and AAC). */
typedef struct DZ_FRAME {
    int index;
    int media;
    int codec;
    int frame; /* frame code; -1 when the sender did not know it */
    int width;
    int height;
    const uint8_t *data;
    int length;
    uint8_t time[16];     /* capture time block, passed through */
    const uint8_t *config; /* AAC: AudioSpecificConfig bytes, may be null */
    int configLength;
} DZ_FRAME;

/* Description of the decoded picture or block (32 bytes). On input, wantWidth
 * and wantHeight (both non-zero) ask for a scaled picture; they are
 * overwritten by the output. Video: width and height of the picture, its
 * output code, its number within the decoder, the bytes of one row of the
 * first plane and of the whole picture, and the picture itself. Audio: width
 * is the channel count, height the sample rate, format 16 (bits), lineSize and
 * bufferSize the bytes of PCM. data stays valid until the next decode on the
 * same handle or its release. */
typedef struct DZ_PICTURE_DESC {
    int width;
    int height;
    int format;
    int serial;
    union {
        struct { int wantWidth, wantHeight; } in;
        struct { int lineSize, bufferSize; } out;
    } size;
    uint8_t *data;
} DZ_PICTURE_DESC;

/* Decoding options; the last three fields are written by the decoder. */
typedef struct DZ_DECODE_OPTIONS {
    int filters;              /* set of filter type bits */
    const char *filterOption; /* zero-terminated, may be null */
    int colourSpace;          /* out: colour-space type of the picture, 0 when not reported */
    int channels;             /* out (audio): channel count */
    int sampleRate;           /* out (audio): sample rate in Hz */
} DZ_DECODE_OPTIONS;

/* Filter type bits understood by the decoder (others are ignored). */
enum { DZ_FILTER_DEINTERLACE = 1, DZ_FILTER_ROTATE_CW90 = 2, DZ_FILTER_ROTATE_ACW90 = 4 };

/* Planes of the current picture (DECODER_GetPicture). */
typedef struct DZ_PICTURE {
    int width;
    int height;
    int format;
    int serial;
    uint8_t *plane[3];
    int lineSize[3];
} DZ_PICTURE;

/* Called after every decoded video picture, with the picture locked. */
typedef void (*DZ_PICTURE_CALLBACK)(void *surface, unsigned int view, const DZ_PICTURE *picture);

DZ_API int DECODER_Create(void);
DZ_API void DECODER_Release(int *handle);
DZ_API int DECODER_SetDecodeMode(int handle, int mode);
DZ_API int DECODER_SetDecodeAudio(int handle, int on);
DZ_API int DECODER_SetVideoOutput(int handle, int code);
/* 1 when a picture (or audio block) was produced, 0 otherwise. */
DZ_API int DECODER_Decode(int handle, const DZ_FRAME *frame, DZ_PICTURE_DESC *picture,
                          DZ_DECODE_OPTIONS *options);
/* Decodes and hands the picture to the callbacks only. */
DZ_API int DECODER_Process(int handle, const DZ_FRAME *frame, DZ_DECODE_OPTIONS *options);
DZ_API int DECODER_LockPicture(int handle);
DZ_API int DECODER_UnlockPicture(int handle);
/* Fills *picture with the current picture; 0 when there is none. */
DZ_API int DECODER_GetPicture(int handle, DZ_PICTURE *picture, int reserved1, int reserved2);
DZ_API int DECODER_Width(int handle);
DZ_API int DECODER_Height(int handle);
/* There is no hardware path: the request is kept, IsEnabledHW reports 0. */
DZ_API int DECODER_EnableHW(int handle, int on);
DZ_API int DECODER_IsEnabledHW(int handle);
/* Copies the current picture into buffer, in its output format (size and
 * format from DECODER_GetPicture); returns the bytes copied, 0 when there is
 * no picture or the buffer is too small. The last three values are reserved. */
DZ_API int DECODER_GetImage(int handle, uint8_t *buffer, int bufferSize, int reserved1,
                            int reserved2, int reserved3);
/* 1 when added, 0 when the (view, surface) pair was there already. */
DZ_API int DECODER_AddCallbackFunction(int handle, unsigned int view, DZ_PICTURE_CALLBACK callback,
                                       void *surface);
/* 1 when the pair was found and its callback replaced. */
DZ_API int DECODER_UpdateCallbackFunction(int handle, unsigned int view,
                                          DZ_PICTURE_CALLBACK callback, void *surface);
/* Returns the number of callbacks left. A removal waits for a callback that
 * runs on another thread. */
DZ_API unsigned int DECODER_RemoveCallbackFunction(int handle, unsigned int view, void *surface,
                                                   unsigned int reserved, int wait);
DZ_API int DECODER_RemoveCallbackFunctionAll(int handle, int wait);
/* Fisheye dewarping is not provided: the position is kept, the queries fail
 * (non-zero status). */
DZ_API int DECODER_SetFisheyePosition(int handle, const void *position);
DZ_API int64_t DECODER_GetPosition(int handle, void *a, void *b, void *c, void *d, void *e);
DZ_API int64_t DECODER_GetPositionFromInputVideoPoint(int handle, int x, int y, void *a, void *b);
DZ_API int64_t DECODER_GetPositionFromOutputVideoPoint(int handle, int x, int y, void *a, void *b);
DZ_API int64_t DECODER_GetInputVideoPointFromPosition(int handle, void *position, void *a, void *b);
DZ_API int64_t DECODER_GetOutputVideoPointFromPosition(int handle, void *position, void *a, void *b);

/* Encoder audio types: the codec codes 4 (PCM), 5 (G.711 mu-law), 6 (G.711
 * A-law) and 7 (G.726; bitRate in bit/s, or in kbit/s below 100). Input is
 * signed 16-bit mono PCM. */
DZ_API int ENCODER_Create(void);
DZ_API void ENCODER_Release(int *handle);
DZ_API int ENCODER_OpenAudio(int handle, int audioType, int sampleRate, int bitRate);
DZ_API int ENCODER_GetAudioType(int handle);
/* *output stays valid until the next call on the handle. */
DZ_API int ENCODER_EncodeAudio(int handle, const uint8_t *input, int length, uint8_t **output,
                               int *outputLength);
DZ_API void ENCODER_CloseAudio(int handle);
DZ_API int ENCODER_IsOpenedAudio(int handle);
DZ_API int ENCODER_GetAudioBitRate(int handle);
DZ_API int ENCODER_GetAudioSampleRate(int handle);

#ifdef __cplusplus
}
#endif

#endif
