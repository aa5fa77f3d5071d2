/*
 * Checks a growing byte buffer whose content lies between a head and a tail offset. Appending
 * moves the tail and may enlarge the block; erasing at the front moves the head, and past a
 * threshold the content is moved back or the block shrunk. The exact capacities asserted here pin
 * that arithmetic.
 */
#include <net/cbuffer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(CBuffer, ConstructionSizes)
{
    CBuffer small(100);
    // Four spare bytes: 100 + 4.
    EXPECT_EQ(small.GetCapacity(), 104u);
    EXPECT_EQ(small.GetShrinkLimit(), 30720u);
    CBuffer large(40000);
    EXPECT_EQ(large.GetCapacity(), 40004u);
    // The limit is 30720 unless the initial capacity is larger.
    EXPECT_EQ(large.GetShrinkLimit(), 40004u);
    CBuffer missing(nullptr, 0);
    EXPECT_EQ(missing.GetCapacity(), 0u);
    EXPECT_EQ(missing.GetData(), nullptr);
    CBuffer pair("ab", 2, "cde", 3);
    // 2 + 3 bytes of content plus 64 spare.
    EXPECT_EQ(pair.GetCapacity(), 69u);
    EXPECT_EQ(std::string(pair.GetData(), pair.GetLength()), "abcde");
    CBuffer half("ab", 2, nullptr, 0);
    // One missing part leaves the buffer empty, without "ab".
    EXPECT_EQ(half.GetLength(), 0u);
}

TEST(CBuffer, GrowthAndCompaction)
{
    CBuffer b(100);
    std::string hundred(100, 'h');
    b.Append(nullptr, 0);
    std::memcpy(b.GetData(), hundred.data(), 100);
    b.Append(nullptr, 100);  // the caller wrote at tail itself
    EXPECT_EQ(b.GetTail(), 100u);
    ASSERT_TRUE(b.CheckBuffer(10));
    EXPECT_EQ(b.GetCapacity(), 244u);
    EXPECT_EQ(b.GetCompactThreshold(), 109u);

    b.Append("0123456789", 10);
    EXPECT_EQ(b.GetLength(), 110u);
    EXPECT_EQ(b.GetData()[110], '\0');  // readable as text
    b.Append("abcdefghijklmnopqrst", 20);
    // 110 + 20 = 130 bytes, less 125, leaves the last five letters.
    b.Erase(0, 125);
    EXPECT_EQ(std::string(b.GetData(), b.GetLength()), "pqrst");
    EXPECT_EQ(b.GetHead(), 0u);  // moved to the front past the threshold
    b.Erase(1, 2);
    EXPECT_EQ(std::string(b.GetData(), b.GetLength()), "pst");
    b.Erase(4, 1);  // pos past length: nothing
    EXPECT_EQ(b.GetLength(), 3u);
    // A length of -1 drops everything.
    b.Erase(0, -1);
    EXPECT_EQ(b.GetLength(), 0u);
    EXPECT_EQ(b.GetHead(), 0u);
    EXPECT_EQ(b.GetTail(), 0u);
}

TEST(CBuffer, ShrinksABlockAboveTheLimit)
{
    CBuffer b(40000);
    std::string big(40000, 'x');
    b.Append(big.data(), uint32_t(big.size()));
    b.Append(big.data(), 1000);  // grows past the initial capacity
    EXPECT_GT(b.GetCapacity(), b.GetShrinkLimit());
    b.Erase(0, 41000 - 33);
    EXPECT_EQ(b.GetLength(), 33u);
    // 33 bytes plus the closing zero.
    EXPECT_EQ(b.GetCapacity(), 34u);
    EXPECT_EQ(b.GetData()[33], '\0');
}

TEST(CBuffer, AssignSetLengthResetReserve)
{
    CBuffer b(4);
    b.Assign("hello world", 11);
    EXPECT_EQ(std::string(b.GetData()), "hello world");
    b.Erase(0, 6);
    // SetLength keeps the zero byte inside the block even with head moved on.
    char *start = b.SetLength(200);
    ASSERT_NE(start, nullptr);
    // Counted from head: 200 bytes and the zero.
    EXPECT_GE(b.GetCapacity(), b.GetHead() + 201);
    b.Reset(10);
    EXPECT_EQ(b.GetCapacity(), 14u);
    EXPECT_EQ(b.GetLength(), 0u);
    EXPECT_EQ(b.Reserve(100), 100u);
    // Reserve returns the capacity and does not shrink it.
    EXPECT_EQ(b.Reserve(50), 100u);
    // A request beyond the bound fails cleanly.
    EXPECT_FALSE(b.CheckBuffer(0xFFFFFFF0u));
    // The failed request gave up the block, yet Append starts again from nothing.
    EXPECT_EQ(b.GetCapacity(), 0u);
    b.Append("x", 1);
    EXPECT_EQ(b.GetLength(), 1u);
}
