/*
 * Loads the first 44 bytes of a WAVE file into a block owned by the caller's record, through QFile
 * or through C stdio. Both readers settle the path, open the file and only then zero the block, so
 * a failed open returns null but leaves an earlier header in place.
 */
#include "waveheader.h"

#include <QFile>

#include <cstdio>
#include <cstring>

// Walks from the highest byte down, so the bytes 44 AC 00 00 at offset 24 come out as 0x0000AC44,
// a rate of 44100.
std::uint32_t WAVE_FILE_INFO::ReadLE(int offset, int width) const
{
    if (!header)
        return 0;
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | header[offset + i];
    return value;
}

namespace {

// The file a read takes: the one given, else the one info names already;
// false for none.
bool PickPath(WAVE_FILE_INFO *info, const QString &path)
{
    if (!info)
        return false;
    if (!path.isEmpty())
        info->path = path;
    return !info->path.isEmpty();
}

unsigned char *PrepareBlock(WAVE_FILE_INFO *info)
{
    if (!info->header)
        info->header.reset(new unsigned char[WAVE_FILE_INFO::kHeaderSize]);
    std::memset(info->header.get(), 0, WAVE_FILE_INFO::kHeaderSize);
    return info->header.get();
}

} // namespace

const unsigned char *ReadWaveHeader(WAVE_FILE_INFO *info, const QString &fileName)
{
    if (!PickPath(info, fileName))
        return nullptr;
    QFile file(info->path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    unsigned char *block = PrepareBlock(info);
    // An empty file or a failed read drops the block, so the caller gets null instead of a header
    // of zeros.
    if (file.read(reinterpret_cast<char *>(block), WAVE_FILE_INFO::kHeaderSize) <= 0)
        info->header.reset();
    return info->header.get();
}

const unsigned char *ReadWaveHeaderFromPath(WAVE_FILE_INFO *info, const QString &path)
{
    if (!PickPath(info, path))
        return nullptr;
    std::FILE *file = std::fopen(QFile::encodeName(info->path).constData(), "rb");
    if (!file)
        return nullptr;
    unsigned char *block = PrepareBlock(info);
    if (std::fread(block, 1, WAVE_FILE_INFO::kHeaderSize, file) == 0)
        info->header.reset();
    std::fclose(file);
    return info->header.get();
}
