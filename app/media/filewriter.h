// The abstract file writer and the parameters with which a writer creates
// its streams. Codec ids are FFmpeg's numbering.
#pragma once

#include <cstdint>

// The plain values of a writer's streams, copied as they are.
struct FileWriterStreamValues {
    int videoCodecId = 0;
    int width = 0;
    int height = 0;
    int timeBaseNum = 1;
    int timeBaseDen = 30;  // frames per second
    int gopSize = 30;
    int audioCodecId = 0;
    int unusedWord = -1;
    int audioChannels = 0;
    int audioSampleRate = 0;
    int openWord = 0;
    int lastWord = 0;
};

class FileWriterOpenParam : public FileWriterStreamValues
{
public:
    FileWriterOpenParam() = default;
    FileWriterOpenParam(const FileWriterOpenParam &other);
    FileWriterOpenParam &operator=(const FileWriterOpenParam &other);
    virtual ~FileWriterOpenParam();

    // Copies bytes into this record's own video or audio block.
    void SetVideoExtradata(const std::uint8_t *data, int length);
    void SetAudioExtradata(const std::uint8_t *data, int length);

    std::uint8_t *videoExtradata = nullptr;
    int videoExtradataLength = 0;
    std::uint8_t *audioExtradata = nullptr;
    int audioExtradataLength = 0;

private:
    void CopyBlocks(const FileWriterOpenParam &other);
    void FreeBlocks();
};

class FileWriter
{
public:
    FileWriter() = default;
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;
    virtual ~FileWriter();

    // 0 on success, -1 on failure. The base resets the start times.
    virtual int Open(const char *path, const FileWriterOpenParam &param);
    // No effect; kept for the interface's slot order.
    virtual int Control(int value);
    // Subclasses call the base last in their own close.
    virtual void Close();

protected:
    // Milliseconds of the first written frame: the presentation and the
    // decoding origin; 0 until the first frame is written.
    std::int64_t m_ptsStartMs = 0;
    std::int64_t m_dtsStartMs = 0;
};
