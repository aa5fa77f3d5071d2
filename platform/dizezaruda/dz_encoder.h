// One talk-audio encoder behind an ENCODER_ handle.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace dizezaruda {

class CDzEncoder {
public:
    CDzEncoder() = default;
    ~CDzEncoder();
    CDzEncoder(const CDzEncoder &) = delete;
    CDzEncoder &operator=(const CDzEncoder &) = delete;

    bool Open(int audioType, int sampleRate, int bitRate);
    void Close();
    bool IsOpen();
    int AudioType();
    int BitRate();
    int SampleRate();
    bool Encode(const uint8_t *input, int length, uint8_t **output, int *outputLength);

private:
    void CloseLocked();

    std::mutex m_mutex;
    int m_type = -1;
    int m_sampleRate = 0;
    int m_bitRate = 0;
    AVCodecContext *m_ctx = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    std::vector<uint8_t> m_pending; // PCM bytes short of a whole G.726 frame
    std::vector<uint8_t> m_out;
};

} // namespace dizezaruda
