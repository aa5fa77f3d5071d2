// The 44-byte header of a canonical RIFF/WAVE file, as the event sounds read it.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

struct WAVE_FILE_INFO
{
    static constexpr int kHeaderSize = 44;

    QString path;
    // The file's first bytes, zero after the end of a shorter file; null
    // until a read found at least one byte.
    std::unique_ptr<unsigned char[]> header;

    // Fields of the header as they stand (0 without a header).
    int GetChannels() const { return int(ReadLE(22, 2)); }
    int GetSampleRate() const { return int(ReadLE(24, 4)); }
    int GetBitsPerSample() const { return int(ReadLE(34, 2)); }

private:
    std::uint32_t ReadLE(int offset, int width) const;
};

// Reads the header of fileName (a Qt path, ":/" resources included) into
// info, or of info's stored path when fileName is empty. The header block,
// or null when the file does not open or is empty.
const unsigned char *ReadWaveHeader(WAVE_FILE_INFO *info, const QString &fileName);
// The same through the C library's file functions, for a plain file path.
const unsigned char *ReadWaveHeaderFromPath(WAVE_FILE_INFO *info, const QString &path);
