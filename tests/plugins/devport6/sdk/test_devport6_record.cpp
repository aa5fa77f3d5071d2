// The key/value record that Devport6 and the SDK exchange.
#include <devport6/sdk/sdkdevice.h>

#include <gtest/gtest.h>

#include <string>

using namespace devport6;

namespace {

TEST(KeyToValues, HoldsTwentyPairsAndIgnoresTheRest)
{
    _KeyToValues record(20, 1024);
    // One pair more than the record was built for: the 21st Add must neither raise count nor push
    // out an earlier pair.
    for (int i = 0; i < 21; ++i)
        record.Add(("K" + std::to_string(i)).c_str(), std::to_string(i).c_str());
    EXPECT_EQ(record.count, 20);
    EXPECT_FALSE(record.Has("K20"));
    for (int i = 0; i < 20; ++i)
        EXPECT_STREQ(record.Find(("K" + std::to_string(i)).c_str()), std::to_string(i).c_str());
}

TEST(KeyToValues, LooksUpTheFirstOfEqualKeysAndReadsNumbers)
{
    _KeyToValues record(20, 1024);
    record.Add("SOCKET_TYPE", "5");
    record.Add("SOCKET_TYPE", "1");
    record.Add("EMPTY", nullptr);
    record.Add(nullptr, "x");
    record.Add("", "x");
    record.Add("PORT", "80ab");
    // Six Adds leave four pairs. The second SOCKET_TYPE takes a slot of its own, the null value is
    // kept as an empty text, and the null and the empty key are refused.
    EXPECT_EQ(record.count, 4);
    EXPECT_STREQ(record.Find("SOCKET_TYPE"), "5");
    EXPECT_TRUE(record.Has("EMPTY"));
    EXPECT_STREQ(record.Find("EMPTY"), "");
    // Null stands for a missing key and an empty text for a key without a value, so a caller can
    // tell them apart.
    EXPECT_EQ(record.Find("MISSING"), nullptr);
    EXPECT_EQ(record.Find(nullptr), nullptr);
    EXPECT_FALSE(record.Has(nullptr));

    const struct {
        const char *key;
        std::uint32_t value;
    } numbers[] = {{"SOCKET_TYPE", 5}, {"MISSING", 0}, {"EMPTY", 0}, {"PORT", 80}};
    // Reading stops at the first non-digit, so "80ab" gives 80. A result of 0 can also mean a
    // missing key, an empty value or no record.
    for (const auto &n : numbers)
        EXPECT_EQ(SdkDevice::ReadUnsigned(&record, n.key), n.value) << n.key;
    EXPECT_EQ(SdkDevice::ReadUnsigned(nullptr, "PORT"), 0u);

    _KeyToValues empty(20, 1024);
    EXPECT_EQ(empty.Find("SOCKET_TYPE"), nullptr);
}

TEST(KeyToValues, CutsOverlongTextsWithinTheirBuffers)
{
    const std::string longText(2000, 'v');
    _KeyToValues record(20, 1024);
    record.Add(longText.c_str(), longText.c_str());
    record.Add("K", longText.c_str());
    ASSERT_EQ(record.count, 2);
    // A buffer of 1024 bytes holds 1023 characters and the closing NUL.
    EXPECT_EQ(std::string(record.KeyAt(0)), std::string(1023, 'v'));
    EXPECT_EQ(std::string(record.Find("K")), std::string(1023, 'v'));

    // Buffers of size 0 hold nothing.
    _KeyToValues none(4, 0);
    none.Add("K", "v");
    EXPECT_EQ(none.count, 0);
    EXPECT_FALSE(none.Has("K"));
}

} // namespace
