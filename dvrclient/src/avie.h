// The AVI writer of the channel recordings: one RIFF "AVI " file with an
// H.264 video stream, a text stream for the time stamps and, optionally, a
// 16-bit mono PCM stream. Chunks are appended as they come; the headers go
// into room kept at the file's start when the file is closed, so a file is
// complete only after avie_close.
#pragma once

#include <cstdint>

namespace qelint {

enum : int32_t { kAvieValidity = 1088 };

// Chunk types of avie_write_chunk.
enum : int { kAviKeyVideo = 1, kAviVideo = 2, kAviAudio = 4, kAviText = 8 };

// The index grows by blocks of this many entries (64 KB); entries already
// written are never moved. Small blocks: most files are short, and a large
// first block cost more to get than the whole of a short file.
constexpr int kAviIndexStep = 4096;
// Chunks are held up to this many bytes and written out together: few
// large writes cost far less than one a chunk. The buffer itself grows to
// it as chunks come.
constexpr uint32_t kAviBuffer = 1024 * 1024;

struct avie_index_entry {
    char id[4];
    uint32_t flags;
    uint32_t offset; // of the chunk's id from the "movi" identifier
    uint32_t length; // without the pad byte
};

struct avie {
    char path[200];
    int fd;
    int width, height;
    uint32_t usec_per_frame;
    char fourcc[4];
    int32_t sample_rate; // 0: no audio stream
    uint16_t audio_extra;
    bool formatted;
    int32_t header_list_size;
    int32_t junk_size;
    uint32_t movi_size;
    uint32_t video_chunks, audio_chunks, text_chunks;
    uint32_t first_video, first_audio, first_text; // file offsets, 0 while none
    uint64_t audio_bytes;
    uint64_t end; // file offset after the last chunk
    // Chunks not yet written: they go out in large writes, as whole pages
    // where the file allows.
    uint8_t *pending;
    uint32_t pending_size;
    uint32_t pending_room; // bytes pending holds, up to kAviBuffer
    uint64_t pending_at; // file offset of pending[0]
    avie_index_entry **index_blocks;
    uint32_t index_blocks_room; // pointers the block table holds
    uint32_t index_capacity, index_count;
    int32_t validity;
};

// Creates or truncates the file (owner read and write); null when the path
// is null, longer than 199 characters or cannot be opened.
avie *avie_open(const char *path);
// Declares the streams: video width x height at fps with the codec's four
// characters, audio when sample_rate > 0 with the wave format's extra-size
// word. Once, before the first chunk: 0, or -1.
int avie_set_format(avie *w, int width, int height, double fps, const char *fourcc, int sample_rate,
                    uint16_t audio_extra);
// Appends one chunk (data may be null with length 0): 0, or -1 when it or
// chunks held before it cannot be written, it cannot be indexed, or its
// type is unknown.
int avie_write_chunk(avie *w, const void *data, int length, int type);
// Index entry i (below index_count).
avie_index_entry &avie_index_at(avie *w, uint32_t i);
// Writes the index and the headers, closes the file and frees the writer: 0.
int avie_close(avie *w);

} // namespace qelint
