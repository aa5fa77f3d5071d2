/*
 * Checks a string splitter and a bit array, two small containers whose edge cases lie at the ends
 * of their data. The splitter keeps empty pieces, and the bit array accepts its own bit count as
 * an index.
 */
#include <common/strlist.h>

#include <gtest/gtest.h>

TEST(CStrList, SplitKeepsEmptyPiecesAndOutOfRangeIsEmpty)
{
    struct Case { const char *text; const char *sep; QStringList parts; };
    // Separators match as whole strings and by case. A trailing one adds an empty piece: "x||y||"
    // gives x, y and "".
    const Case cases[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {"abc", ",", {"abc"}},
        {"", ",", {""}},
        {"x||y||", "||", {"x", "y", ""}},
        {"aAa", "A", {"a", "a"}},
        {"aAa", "a", {"", "A", ""}},
    };
    for (const Case &c : cases) {
        CStrList list(QString::fromUtf8(c.text), QString::fromUtf8(c.sep));
        // Asserted because the loop indexes by this count.
        ASSERT_EQ(list.GetCount(), c.parts.size()) << c.text;
        for (int i = 0; i < c.parts.size(); ++i)
            EXPECT_EQ(list.GetAt(i), c.parts[i]) << c.text << " part " << i;
        EXPECT_TRUE(list.GetAt(c.parts.size()).isEmpty());
        EXPECT_TRUE(list.GetAt(-1).isEmpty());
    }
    CStrList reused("a,b,c", ",");
    // Split replaces the old pieces and returns the new count.
    EXPECT_EQ(reused.Split("q", ","), 1);
    EXPECT_EQ(reused.GetAt(0), "q");
}

TEST(CBitArray, CountBitHasStorageAndBitsPastItAreIgnored)
{
    CBitArray bits(24);
    // Indexes 0 to 24 are usable, so storage is 24 / 8 + 1 = 4 bytes.
    EXPECT_EQ(bits.GetByteLength(), 4);
    bits.Set(24, true);
    EXPECT_TRUE(bits.Test(24));
    bits.Set(25, true);
    EXPECT_FALSE(bits.Test(25));
    // Bit 24 is the lowest bit of byte 3; 0x01 also shows that Set(25) wrote nothing.
    EXPECT_EQ(uchar(bits.GetBytes()[3]), 0x01);
    bits.Set(9, true);
    // 9 = 8 + 1, so byte 1, mask 0x02.
    EXPECT_EQ(uchar(bits.GetBytes()[1]), 0x02);
    bits.Set(9, false);
    EXPECT_FALSE(bits.Test(9));

    CBitArray full(20);
    full.Fill(0xFF);
    for (unsigned i = 0; i <= 20; ++i)
        EXPECT_TRUE(full.Test(i)) << i;
    EXPECT_FALSE(full.Test(21));
}

TEST(CBitArray, SetBytesResizesWithoutClearingTheSpareByte)
{
    const unsigned char three[] = {0x01, 0x80, 0xFF};
    CBitArray fresh;
    EXPECT_EQ(fresh.SetBytes(three, 3), 3);
    EXPECT_EQ(fresh.GetCount(), 24u);
    ASSERT_EQ(fresh.GetByteLength(), 4);
    EXPECT_EQ(uchar(fresh.GetBytes()[3]), 0);
    EXPECT_TRUE(fresh.Test(0));
    EXPECT_TRUE(fresh.Test(15));
    EXPECT_FALSE(fresh.Test(14));

    CBitArray longer(64);
    longer.Fill(0xAA);
    longer.SetBytes(three, 3);
    // Three bytes were copied; byte 3 keeps its old fill.
    EXPECT_EQ(uchar(longer.GetBytes()[3]), 0xAA);

    const unsigned char ors[] = {0x10, 0x01, 0x00, 0x00, 0x00, 0x00};
    // Six bytes offered, four stored, so 4 is returned.
    EXPECT_EQ(fresh.OrBytes(ors, 6), 4);
    EXPECT_EQ(uchar(fresh.GetBytes()[0]), 0x11);
    EXPECT_EQ(uchar(fresh.GetBytes()[1]), 0x81);

    fresh.Resize(40);
    EXPECT_EQ(fresh.GetByteLength(), 6);
    EXPECT_EQ(uchar(fresh.GetBytes()[0]), 0x11);
    EXPECT_EQ(uchar(fresh.GetBytes()[5]), 0);
}
