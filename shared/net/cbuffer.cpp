#include "cbuffer.h"

#include "netlog.h"

#include <cstdlib>
#include <cstring>

namespace {
uint32_t shrinkLimitFor(uint64_t contentSize, uint32_t capacity)
{
    return contentSize <= 30720 ? 30720u : capacity;
}
} // namespace

bool CBuffer::allocate(uint64_t size)
{
    if (size == 0 || size > kMaxCapacity) {
        qCDebug(lcNet, "CBuffer::생성 에러~~~ size: %llu", static_cast<unsigned long long>(size));
        return false;
    }
    m_data = static_cast<char *>(std::malloc(size));
    if (!m_data) {
        qCDebug(lcNet, "CBuffer::생성 에러~~~ size: %llu", static_cast<unsigned long long>(size));
        return false;
    }
    m_capacity = static_cast<uint32_t>(size);
    m_initialCapacity = m_capacity;
    m_compactThreshold = m_capacity / 2;
    return true;
}

void CBuffer::fail()
{
    std::free(m_data);
    m_data = nullptr;
    m_capacity = m_length = m_head = m_tail = 0;
}

CBuffer::CBuffer(uint32_t size)
{
    if (allocate(uint64_t(size) + 4))
        m_shrinkLimit = shrinkLimitFor(size, m_capacity);
}

CBuffer::CBuffer(const void *a, uint32_t countA, const void *b, uint32_t countB)
{
    if (!a || !b)
        return;
    const uint64_t total = uint64_t(countA) + countB;
    if (!allocate(total + 64))
        return;
    std::memcpy(m_data, a, countA);
    std::memcpy(m_data + countA, b, countB);
    m_length = m_tail = static_cast<uint32_t>(total);
    m_shrinkLimit = shrinkLimitFor(total, m_capacity);
}

CBuffer::CBuffer(const void *block, uint32_t count)
{
    if (!block)
        return;
    if (!allocate(uint64_t(count) + 4))
        return;
    std::memcpy(m_data, block, count);
    m_length = m_tail = count;
    m_shrinkLimit = shrinkLimitFor(count, m_capacity);
}

CBuffer::~CBuffer() { std::free(m_data); }

bool CBuffer::CheckBuffer(uint32_t n)
{
    if (m_data && uint64_t(m_tail) + n <= m_capacity)
        return true;
    return Grow(uint64_t(m_tail) + n + m_capacity + 4);
}

bool CBuffer::Grow(uint64_t s)
{
    const uint64_t size = s + (s % 32);
    char *grown = size <= kMaxCapacity ? static_cast<char *>(std::realloc(m_data, size)) : nullptr;
    if (!grown) {
        qCDebug(lcNet, "CBuffer::CheckBuffer 에러~~~");
        fail();
        return false;
    }
    m_data = grown;
    m_capacity = static_cast<uint32_t>(size);
    m_compactThreshold = static_cast<uint32_t>(s / 2);
    return true;
}

void CBuffer::Append(const void *block, uint32_t n)
{
    if (block) {
        if (uint64_t(n) + 4 > kMaxCapacity || !CheckBuffer(n + 4))
            return;
        std::memcpy(m_data + m_tail, block, n);
        m_data[m_tail + n] = '\0';
    } else if (!m_data || uint64_t(m_tail) + n >= m_capacity) {
        return;  // the caller cannot have written past the block
    } else {
        m_data[m_tail + n] = '\0';
    }
    m_length += n;
    m_tail += n;
}

void CBuffer::Assign(const void *block, uint32_t n)
{
    if (block) {
        m_head = m_tail = m_length = 0;
        if (uint64_t(n) + 4 > kMaxCapacity || !CheckBuffer(n + 4))
            return;
        std::memmove(m_data, block, n);
    } else if (!m_data || n >= m_capacity) {
        return;
    }
    m_data[n] = '\0';
    m_length = n;
    m_head = 0;
    m_tail = n;
}

void CBuffer::Erase(uint32_t pos, int64_t count)
{
    if (pos > m_length || !m_data)
        return;
    uint64_t cnt = count < 0 ? m_length : uint64_t(count);
    const uint64_t start = uint64_t(m_head) + pos;
    const uint64_t end = start + cnt;
    if (end >= m_tail) {
        m_tail = static_cast<uint32_t>(start);
        m_length = m_tail - m_head;
        if (pos == 0)
            m_head = m_tail = 0;
        return;
    }
    const uint32_t c = static_cast<uint32_t>(cnt);
    if (pos == 0) {
        m_head += c;
        m_length -= c;
        if (m_head > m_compactThreshold) {
            std::memmove(m_data, m_data + m_head, m_length);
            m_head = 0;
            m_tail = m_length;
        }
    } else {
        std::memmove(m_data + start, m_data + end, m_tail - end);
        m_tail -= c;
        m_length -= c;
    }
    if (m_capacity > m_shrinkLimit && m_length % 32 != 0) {
        const uint32_t size = m_length + m_length % 32;
        char *block = static_cast<char *>(std::malloc(size));
        if (!block)
            return;  // keep the larger block
        std::memcpy(block, m_data + m_head, m_length);
        block[m_length] = '\0';
        std::free(m_data);
        m_data = block;
        m_head = 0;
        m_tail = m_length;
        m_capacity = size;
    }
}

char *CBuffer::SetLength(uint32_t n)
{
    // Grow for head + n plus the zero byte, so the write at tail stays inside.
    const uint64_t need = uint64_t(m_head) + n + 1;
    if ((!m_data || need > m_capacity) && !Grow(need + 4))
        return nullptr;
    m_length = n;
    m_tail = m_head + n;
    m_data[m_tail] = '\0';
    return m_data;
}

void CBuffer::Reset(uint32_t n)
{
    std::free(m_data);
    m_data = nullptr;
    m_capacity = m_length = m_head = m_tail = 0;
    if (allocate(uint64_t(n) + 4))
        m_data[0] = '\0';
}

uint32_t CBuffer::Reserve(uint32_t n)
{
    if (m_capacity < n && n <= kMaxCapacity) {
        char *grown = static_cast<char *>(std::realloc(m_data, n));
        if (grown) {
            m_data = grown;
            m_capacity = n;
        }
    }
    return m_capacity;
}
