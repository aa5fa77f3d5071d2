/*
 * Gives the stream parameters deep-copy semantics and the writer base its default behaviour. The
 * plain values are copied by their own struct, while each extradata block goes through one helper
 * that frees the old bytes and allocates new ones, so two parameter objects do not share a block.
 */
#include "filewriter.h"

#include <QDebug>

#include <cstring>
#include <media/medialog.h>

FileWriterOpenParam::FileWriterOpenParam(const FileWriterOpenParam &other) : FileWriterStreamValues(other)
{
    CopyBlocks(other);
}

FileWriterOpenParam &FileWriterOpenParam::operator=(const FileWriterOpenParam &other)
{
    // Without this test, self-assignment would free the source's blocks before copying them.
    if (this != &other) {
        FileWriterStreamValues::operator=(other);
        FreeBlocks();
        CopyBlocks(other);
    }
    return *this;
}

FileWriterOpenParam::~FileWriterOpenParam()
{
    FreeBlocks();
}

namespace {

// Replaces one block. A null source or a length of zero or less leaves it null with length 0. The
// old block goes first, so the source must not lie inside it.
void CopyBlock(std::uint8_t *&to, int &toLength, const std::uint8_t *from, int length)
{
    delete[] to;
    to = nullptr;
    toLength = 0;
    if (from && length > 0) {
        to = new std::uint8_t[length];
        std::memcpy(to, from, size_t(length));
        toLength = length;
    }
}

} // namespace

void FileWriterOpenParam::SetVideoExtradata(const std::uint8_t *data, int length)
{
    CopyBlock(videoExtradata, videoExtradataLength, data, length);
}

void FileWriterOpenParam::SetAudioExtradata(const std::uint8_t *data, int length)
{
    CopyBlock(audioExtradata, audioExtradataLength, data, length);
}

void FileWriterOpenParam::CopyBlocks(const FileWriterOpenParam &other)
{
    CopyBlock(videoExtradata, videoExtradataLength, other.videoExtradata, other.videoExtradataLength);
    CopyBlock(audioExtradata, audioExtradataLength, other.audioExtradata, other.audioExtradataLength);
}

void FileWriterOpenParam::FreeBlocks()
{
    delete[] videoExtradata;
    delete[] audioExtradata;
    videoExtradata = audioExtradata = nullptr;
    videoExtradataLength = audioExtradataLength = 0;
}

FileWriter::~FileWriter() = default;

int FileWriter::Open(const char *path, const FileWriterOpenParam &)
{
    m_ptsStartMs = 0;
    m_dtsStartMs = 0;
    qCDebug(lcMedia, "FileWriter %s file opened\n", path);
    return 0;
}

int FileWriter::Control(int)
{
    return 0;
}

void FileWriter::Close()
{
    qCDebug(lcMedia, "FileWriter closed\n");
}
