// The device web page address: only a host goes in, whatever the text holds.
#include <devices/devicewebpage.h>

#include <gtest/gtest.h>

TEST(DeviceWebPage, TakesOnlyAHostAndDropsAPortAfterASingleColon)
{
    const struct {
        const char *name;
        QString host;
        QString url;  // empty: invalid
    } cases[] = {
        {"IPv4", "10.0.0.7", "http://10.0.0.7:8080"},
        {"IPv6 literal", "::1", "http://[::1]:8080"},
        {"IPv6 literal with many groups", "fe80::1:2", "http://[fe80::1:2]:8080"},
        {"a resolved name with its port", "host:81", "http://host:8080"},
        {"an address with its port", "10.0.0.7:81", "http://10.0.0.7:8080"},
        {"a colon without a port", "host:", ""},
        {"a colon with no number", "host:abc", ""},
        {"a port out of range", "host:70000", ""},
        {"a path behind the port", "host:81/x", ""},
        {"user info", "evil@host", ""},
        {"user info and a port", "evil@host:81", ""},
        {"a path", "host/x", ""},
        {"nothing", "", ""},
        {"only a port", ":81", ""},
    };
    for (const auto &c : cases) {
        const QUrl url = deviceWebPageUrl(c.host, 8080);
        EXPECT_EQ(url.toString(), c.url) << c.name;
    }
}
