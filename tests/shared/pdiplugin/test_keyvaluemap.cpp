/*
 * Pins how CKeyValueMap splits device replies into pairs, looks them up and parses again. A table
 * compares whole maps for odd input, and the later tests check what stays untouched when a key is
 * missing or a text is null.
 */
#include <pdiplugin/keyvaluemap.h>

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    const char *text;
    char kv, pair;
    QMap<QString, QString> expected;
};

} // namespace

TEST(CKeyValueMap, parses_the_way_devices_write_replies)
{
    // A repeated key keeps its last value, and empty pieces are dropped, so =value turns into a
    // key with no value. Anything after the second piece is lost: a=b=c gives b. Spaces and the
    // carriage return stay.
    const ParseCase table[] = {
        {"a=1&b=2&a=3", '=', '&', {{"a", "3"}, {"b", "2"}}},
        {"key=", '=', '&', {{"key", ""}}},
        {"=value", '=', '&', {{"value", ""}}},
        {"a==b", '=', '&', {{"a", "b"}}},
        {"a=b=c", '=', '&', {{"a", "b"}}},
        {"===", '=', '&', {{"", ""}}},
        {"&&x=1&&", '=', '&', {{"x", "1"}}},
        {"name=cam 1\r\nport=554\r\n", '=', '\n', {{"name", "cam 1\r"}, {"port", "554\r"}}},
        {" a = b ", '=', '&', {{" a ", " b "}}},
        {"", '=', '&', {}},
    };
    for (const ParseCase &c : table) {
        CKeyValueMap m(QString::fromUtf8(c.text), QLatin1Char(c.kv), QLatin1Char(c.pair));
        EXPECT_EQ(m.Pairs(), c.expected) << c.text;
    }
}

TEST(CKeyValueMap, lookups_are_exact_and_leave_outputs_alone_when_missing)
{
    // No separators are given, so this relies on the defaults, = and &.
    CKeyValueMap m("Res=200&name=K\xc3\xa4mera");
    EXPECT_EQ(m.Value("Res"), "200");
    EXPECT_EQ(m.Value(QString("res")), QString()) << "case-sensitive";
    EXPECT_EQ(m.Value("name"), QString::fromUtf8("K\xc3\xa4mera")) << "8-bit text is UTF-8";
    QString s = "keep";
    EXPECT_FALSE(m.Get("missing", s));
    EXPECT_EQ(s, "keep");
    QByteArray b = "keep";
    EXPECT_FALSE(m.Get(QString("missing"), b));
    EXPECT_EQ(b, "keep");
    ASSERT_TRUE(m.Get(QString("name"), b));
    EXPECT_EQ(b, QByteArray("K\xc3\xa4mera"));
    ASSERT_TRUE(m.Get(QString("Res"), s));
    EXPECT_EQ(s, "200");
    // A null key is simply not found.
    EXPECT_FALSE(m.Get(static_cast<const char *>(nullptr), s));
}

TEST(CKeyValueMap, parse_replaces_and_a_null_text_changes_nothing)
{
    CKeyValueMap m("a=1");
    // A null text keeps the old pairs, whereas the parse of b=2 below drops a.
    m.Parse(static_cast<const char *>(nullptr));
    EXPECT_EQ(m.Value("a"), "1");
    m.Parse(QString("b=2"));
    EXPECT_EQ(m.Count(), 1);
    EXPECT_EQ(m.Value("b"), "2");
    CKeyValueMap empty(static_cast<const char *>(nullptr));
    EXPECT_EQ(empty.Count(), 0);
    QString s;
    EXPECT_FALSE(empty.Get("a", s));
}
