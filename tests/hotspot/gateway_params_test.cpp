#include "client/hotspot/gateway_params.h"

#include <gtest/gtest.h>

#include <string>

namespace tvl::hotspot {
namespace {

// What a gateway sends before it closes: a 307 head without its empty line.
std::string Interception(const std::string& locationLine) {
    return "HTTP/1.0 307 Temporary Redirect\r\nServer: gw\r\n" + locationLine +
           "Content-Type: text/html\r\n";
}

TEST(GatewayInterception, OnlyA307HeadOfHttp10Counts) {
    EXPECT_TRUE(IsGatewayInterception("HTTP/1.0 307 Temporary Redirect\r\n"));
    // The status line is found anywhere in the text, not just at its start. The version counts
    // too: the same 307 under HTTP/1.1 is refused.
    EXPECT_TRUE(IsGatewayInterception("garbage before HTTP/1.0 307"));
    EXPECT_FALSE(IsGatewayInterception("HTTP/1.1 307 Temporary Redirect\r\n"));
    EXPECT_FALSE(IsGatewayInterception("HTTP/1.0 302 Found\r\n"));
    EXPECT_FALSE(IsGatewayInterception(""));
}

TEST(GatewayParams, FromTheLocationLine) {
    struct Case {
        const char* name;
        std::string received;
        // Listed as address, port, id, mac, whatever their order in the URL.
        GatewayParams expected;
    };
    const Case cases[] = {
        {"all four and more",
         Interception("Location: http://10.1.0.1:2060/login?gw_address=10.1.0.1&gw_port=2060"
                      "&gw_id=GW01&mac=00:11:22:33:44:55&url=x\r\n"),
         {"10.1.0.1", "2060", "GW01", "00:11:22:33:44:55"}},
        {"keys in another order",
         Interception("Location: http://gw/?mac=aa&gw_id=G&gw_port=1&gw_address=h\r\n"),
         {"h", "1", "G", "aa"}},
        {"last key runs to the end of the URL",
         Interception("Location: http://gw/?gw_address=a&gw_port=b&gw_id=c&mac=m1\r\n"),
         {"a", "b", "c", "m1"}},
        {"missing keys are empty",
         Interception("Location: http://gw/?gw_address=a&mac=m\r\n"),
         {"a", "", "", "m"}},
        {"values stay escaped",
         Interception(
             "Location: http://gw/?gw_address=a%20b&gw_port=80&gw_id=G%2B1&mac=00%3A11\r\n"),
         {"a%20b", "80", "G%2B1", "00%3A11"}},
        {"empty value before the next key",
         Interception("Location: http://gw/?gw_address=&gw_port=2060&gw_id=G&mac=m\r\n"),
         {"", "2060", "G", "m"}},
        {"first occurrence wins",
         Interception("Location: http://gw/?gw_id=one&gw_id=two\r\n"),
         {"", "", "one", ""}},
        {"no Location line", Interception(""), {}},
        {"empty Location value does not read the next line", Interception("Location: \r\n"), {}},
        {"Location without the blank is not read",
         Interception("Location:http://gw/?gw_id=G\r\n"),
         {}},
        {"blanks after the colon are skipped",
         Interception("Location:   http://gw/?gw_id=G&mac=m\r\n"),
         {"", "", "G", "m"}},
        {"the URL ends at the first white space",
         Interception("Location: http://gw/?gw_id=G mac=m\r\n"),
         {"", "", "G", ""}},
        {"head cut inside the Location line",
         "HTTP/1.0 307 Temporary Redirect\r\nLocation: http://gw/?gw_id=G&mac=00:1",
         {"", "", "G", "00:1"}},
    };
    // Values are taken as they stand in the URL: "a%20b" is not decoded. A value ends at the next
    // "&", at white space or at the end of the text, so a head cut off in mid-line still yields
    // "00:1".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadGatewayParams(c.received), c.expected);
    }
}

TEST(GatewayParams, LocationUrlIsCutAtItsLimit) {
    // 17 characters before the 2000 make a URL of 2017, longer than the limit. The reader returns
    // its first kMaxLocationLength characters instead of refusing it.
    const std::string url = "http://gw/?gw_id=" + std::string(2000, 'g');
    const auto read = ReadLocationUrl("Location: " + url + "\r\n");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), kMaxLocationLength);
    EXPECT_EQ(*read, url.substr(0, kMaxLocationLength));
}

TEST(GatewayParams, LocationUrlEndsAtNul) {
    // The length of 32 includes the NUL and the "cd" after it. Without it the string would end at
    // the NUL and the test would prove nothing.
    const std::string received("Location: http://gw/?mac=ab\0cd\r\n", 32);
    EXPECT_EQ(ReadLocationUrl(received), "http://gw/?mac=ab");
}

TEST(StartNetworkTarget, QueryOrderAndKickDevice) {
    const GatewayParams p{"10.1.0.1", "2060", "GW01", "00:11:22:33:44:55"};
    // The target puts gw_id first, unlike the struct, and leaves the colons of the mac unescaped.
    EXPECT_EQ(StartNetworkTarget(p),
              "/api/client/startnetwork?gw_id=GW01&gw_address=10.1.0.1&gw_port=2060"
              "&mac=00:11:22:33:44:55");
    EXPECT_EQ(StartNetworkTarget(p, "dev-7"),
              "/api/client/startnetwork?gw_id=GW01&gw_address=10.1.0.1&gw_port=2060"
              "&mac=00:11:22:33:44:55&off_client=dev-7");
    // Empty values keep their keys, whereas off_client is left out when no device is named.
    EXPECT_EQ(StartNetworkTarget({}), "/api/client/startnetwork?gw_id=&gw_address=&gw_port=&mac=");
}

TEST(StartNetworkTarget, BytesThatWouldBreakTheLineOrTheQueryAreEscaped) {
    struct Case {
        const char* name;
        std::string value;
        std::string sent;
    };
    const Case cases[] = {
        {"ordinary", "GW-01_a.b~c", "GW-01_a.b~c"},
        {"already escaped", "a%20b%2F", "a%20b%2F"},
        {"non-ASCII kept", "\xe7\xbd\x91", "\xe7\xbd\x91"},
        {"space", "GW 01", "GW%2001"},
        {"fragment", "GW#x", "GW%23x"},
        {"new parameter", "GW&mac=evil", "GW%26mac=evil"},
        {"line break", "GW\r\nX-Evil: 1", "GW%0D%0AX-Evil:%201"},
        {"tab and DEL", "a\tb\x7f", "a%09b%7F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GatewayParams p{c.value, c.value, c.value, c.value};
        const std::string expected = "/api/client/startnetwork?gw_id=" + c.sent +
                                     "&gw_address=" + c.sent + "&gw_port=" + c.sent +
                                     "&mac=" + c.sent + "&off_client=" + c.sent;
        EXPECT_EQ(StartNetworkTarget(p, c.value), expected);
    }
}

}  // namespace
}  // namespace tvl::hotspot
