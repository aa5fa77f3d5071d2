// A growable byte buffer with read (head) and write (tail) offsets, used for
// HTTP reply bodies. Appending keeps a zero byte behind the content so that
// it can be read as text.
#pragma once

#include <cstdint>

class CBuffer {
public:
    explicit CBuffer(uint32_t size);
    CBuffer(const void *a, uint32_t countA, const void *b, uint32_t countB);
    CBuffer(const void *block, uint32_t count);
    ~CBuffer();
    CBuffer(const CBuffer &) = delete;
    CBuffer &operator=(const CBuffer &) = delete;

    // True when n more bytes fit behind tail, after growing if needed.
    bool CheckBuffer(uint32_t n);
    // Copies n bytes behind tail; without a block commits n bytes the caller
    // wrote at GetData() + GetLength() itself.
    void Append(const void *block, uint32_t n);
    void Assign(const void *block, uint32_t n);
    // Removes count unread bytes from pos bytes behind head (-1: all the rest).
    void Erase(uint32_t pos, int64_t count);
    char *SetLength(uint32_t n);
    void Reset(uint32_t n);
    uint32_t Reserve(uint32_t n);

    char *GetData() const { return m_data ? m_data + m_head : nullptr; }
    uint32_t GetLength() const { return m_length; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetHead() const { return m_head; }
    uint32_t GetTail() const { return m_tail; }
    uint32_t GetShrinkLimit() const { return m_shrinkLimit; }
    uint32_t GetCompactThreshold() const { return m_compactThreshold; }

    // Largest block the buffer grows to; bigger requests fail.
    static constexpr uint64_t kMaxCapacity = 256u * 1024u * 1024u;

private:
    bool allocate(uint64_t size);
    void fail();
    // Reallocates to s, rounded, with the compaction threshold at half of
    // s; a block that cannot be had empties the buffer (fail) and is false.
    bool Grow(uint64_t s);

    char *m_data = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_length = 0;
    uint32_t m_head = 0;
    uint32_t m_tail = 0;
    uint32_t m_initialCapacity = 0;
    uint32_t m_shrinkLimit = 30720;
    uint32_t m_compactThreshold = 0;
};
