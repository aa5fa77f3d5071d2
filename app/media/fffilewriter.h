// One channel's frames into one container file through libavformat: the
// video copied as it comes, the audio decoded, resampled to 8000 Hz mono
// and re-encoded as AAC-LC with FFmpeg's own encoder. Nothing is written
// before the first video key frame that carries its parameter sets; the
// file, its two streams and its header are made from that frame.
#pragma once

#include "filewriter.h"
#include "streamframe.h"

#include <QString>

#include <cstdio>
#include <string>
#include <vector>

struct AVAudioFifo;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;

class FFFileWriter : public FileWriter
{
public:
    static constexpr int kAacSampleRate = 8000;
    static constexpr int kAacChannels = 1;

    FFFileWriter();
    ~FFFileWriter() override;

    // The file the first key frame creates; FFmpeg picks the container
    // from its name.
    void SetPath(const QString &path);
    QString GetPath() const { return QString::fromStdString(m_path); }

    int Open(const char *path, const FileWriterOpenParam &param) override;
    void Close() override;
    // 0 when the frame was written, buffered or skipped; -1 when it was
    // refused or could not be written.
    virtual int Write(const STREAM_FRAME &frame);

private:
    int WriteVideo(const STREAM_FRAME &frame, std::int64_t t);
    int WriteAudio(const STREAM_FRAME &frame, std::int64_t t);
    int StartFile(const STREAM_FRAME &frame, std::int64_t t);
    void AddStreams(const FileWriterOpenParam &param);
    bool OpenAacEncoder(int sampleRate, int channels);
    bool OpenAudioDecoder(int codecId, int sampleRate, int bitRate);
    void CloseAudioDecoder();
    void CloseAacEncoder();
    bool WriteHeader();
    // Decodes the payload and queues its samples, converted, for the encoder.
    bool DecodeAudio(const STREAM_FRAME &frame, std::int64_t t);
    bool QueueSamples(const AVFrame *decoded, std::int64_t t);
    // Encodes every whole block queued (and with flush the rest and the
    // encoder's delay); -1 when a packet could not be written.
    int EncodeQueued(bool flush);
    int DrainEncoder();
    // Writes m_packet to stream, keeping its time stamps increasing.
    int WritePacket(AVStream *stream);
    void ReleaseOutput(bool removeFile);

    std::string m_path;
    AVFormatContext *m_output = nullptr;
    AVStream *m_video = nullptr;
    AVStream *m_audio = nullptr;
    AVPacket *m_packet = nullptr;
    std::FILE *m_plainFile = nullptr;
    bool m_keySeen = false;
    bool m_headerWritten = false;
    bool m_closed = false;
    std::int64_t m_lastDts[2] = {0, 0};
    bool m_hasDts[2] = {false, false};

    // Decoding side.
    AVCodecContext *m_decoder = nullptr;
    int m_decoderCodecId = 0;
    AVPacket *m_decodePacket = nullptr;
    AVFrame *m_decodedFrame = nullptr;
    SwrContext *m_resampler = nullptr;
    int m_resamplerFormat = -1;
    int m_resamplerRate = 0;
    int m_resamplerChannels = 0;
    std::vector<float> m_converted;

    // Encoding side: samples wait in the FIFO for a whole encoder block;
    // m_audioPts is the first queued sample's time in 1/8000 s from the
    // file's start.
    AVCodecContext *m_encoder = nullptr;
    AVFrame *m_encodeFrame = nullptr;
    AVAudioFifo *m_fifo = nullptr;
    std::int64_t m_audioPts = 0;
    bool m_audioPtsSet = false;
};
