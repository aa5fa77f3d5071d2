// A small reader of the AVI files the library writes: the header words at
// their offsets, the chunks of the movi list in file order and the index.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace avitest {

struct Chunk {
    std::string id;
    uint32_t at = 0; // file offset of the id
    std::vector<uint8_t> data;
};

struct IndexEntry {
    std::string id;
    uint32_t flags, offset, length;
};

struct File {
    std::vector<uint8_t> bytes;
    bool ok = false;

    uint32_t u32(size_t at) const
    {
        if (at + 4 > bytes.size())
            return 0xDEADBEEF;
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    }
    uint16_t u16(size_t at) const
    {
        return at + 2 > bytes.size() ? 0xDEAD : uint16_t(bytes[at] | bytes[at + 1] << 8);
    }
    std::string id(size_t at) const
    {
        return at + 4 > bytes.size() ? "????" : std::string(reinterpret_cast<const char *>(&bytes[at]), 4);
    }
    // Chunks from offset 2048 to the end of the movi list.
    std::vector<Chunk> chunks() const
    {
        std::vector<Chunk> out;
        const size_t end = 2044 + size_t(u32(2040));
        for (size_t at = 2048; at + 8 <= end && at + 8 <= bytes.size();) {
            Chunk c;
            c.id = id(at);
            c.at = uint32_t(at);
            const uint32_t n = u32(at + 4);
            if (at + 8 + n > bytes.size())
                break;
            c.data.assign(bytes.begin() + long(at + 8), bytes.begin() + long(at + 8 + n));
            out.push_back(std::move(c));
            at += 8 + n + (n & 1);
        }
        return out;
    }
    // The "idx1" chunk after the movi list and its JUNK pad.
    std::vector<IndexEntry> index(uint32_t *idx1At = nullptr) const
    {
        std::vector<IndexEntry> out;
        size_t at = 2044 + size_t(u32(2040));
        if (id(at) == "JUNK")
            at += 8 + u32(at + 4);
        if (idx1At)
            *idx1At = uint32_t(at);
        if (id(at) != "idx1")
            return out;
        const uint32_t n = u32(at + 4) / 16;
        for (uint32_t i = 0; i < n; ++i) {
            const size_t e = at + 8 + 16 * size_t(i);
            out.push_back({id(e), u32(e + 4), u32(e + 8), u32(e + 12)});
        }
        return out;
    }
};

inline File readAvi(const std::string &path)
{
    File f;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp)
        return f;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0)
        f.bytes.insert(f.bytes.end(), buf, buf + n);
    fclose(fp);
    f.ok = true;
    return f;
}

} // namespace avitest
