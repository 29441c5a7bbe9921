#include "platform/endpoints.h"

#include <gtest/gtest.h>

#include "build_settings.h"
#include "tests/support/temp_dir.h"

namespace tvl::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteText;

// Every key of docs/endpoints.md with its field.
struct KeyField {
    const char* key;
    // Pointer to the field, so one loop can reach the matching string in whichever Endpoints
    // object it checks.
    std::string Endpoints::*member;
    const char* buildValue;
};

const KeyField kKeys[] = {
    {"accountHost", &Endpoints::accountHost, build::kAccountHost},
    {"networkHost", &Endpoints::networkHost, build::kNetworkHost},
    {"billingHost", &Endpoints::billingHost, build::kBillingHost},
    {"analyticsHost", &Endpoints::analyticsHost, build::kAnalyticsHost},
    {"configHost", &Endpoints::configHost, build::kConfigHost},
    {"probeUrl", &Endpoints::probeUrl, build::kProbeUrl},
    {"servicePublicKey", &Endpoints::servicePublicKey, build::kServicePublicKey},
    {"passwordKeyText", &Endpoints::passwordKeyText, build::kPasswordKeyText},
    {"portalUrl", &Endpoints::portalUrl, build::kPortalUrl},
    {"videoHost", &Endpoints::videoHost, build::kVideoHost},
    {"speedTestUrl", &Endpoints::speedTestUrl, build::kSpeedTestUrl},
    {"helpUrl", &Endpoints::helpUrl, build::kHelpUrl},
    {"homeUrl", &Endpoints::homeUrl, build::kHomeUrl},
    {"updateServiceUrl", &Endpoints::updateServiceUrl, build::kUpdateServiceUrl},
    {"updatePublicKey", &Endpoints::updatePublicKey, build::kUpdatePublicKey},
    {"reportServerHost", &Endpoints::reportServerHost, build::kReportServerHost},
    {"wlanBackend", &Endpoints::wlanBackend, build::kWlanBackend},
};

TEST(Endpoints, DefaultsAreTheBuildSettings) {
    Endpoints e = BuildEndpoints();
    for (const KeyField& k : kKeys) {
        EXPECT_EQ(e.*k.member, k.buildValue) << k.key;
    }
}

TEST(Endpoints, EveryKeyCanBeOverridden) {
    TempDir dir;
    // Capital E and CRLF here, lower case and LF in the next test: both forms must be accepted.
    std::string text = "[Endpoints]\r\n";
    for (const KeyField& k : kKeys) {
        // The value contains its own key, as in helpUrl=override-helpUrl, so two fields mixed up
        // with each other would not compare equal.
        text += std::string(k.key) + "=override-" + k.key + "\r\n";
    }
    WriteText(dir / "e.ini", text);
    Endpoints e = LoadEndpoints(dir / "e.ini");
    for (const KeyField& k : kKeys) {
        EXPECT_EQ(e.*k.member, std::string("override-") + k.key) << k.key;
    }
}

TEST(Endpoints, MissingKeysKeepTheBuildValues) {
    TempDir dir;
    WriteText(dir / "e.ini",
              "[endpoints]\nconfigHost=127.0.0.1:41234\nwlanBackend=sim:/tmp/radio.json\n"
              "[other]\naccountHost=ignored\n");
    Endpoints e = LoadEndpoints(dir / "e.ini");
    // Starting from the build values makes the whole-object comparison prove that no other field
    // changed, including accountHost, which the file sets in a foreign section.
    Endpoints expected = BuildEndpoints();
    expected.configHost = "127.0.0.1:41234";
    expected.wlanBackend = "sim:/tmp/radio.json";
    EXPECT_EQ(e, expected);
    EXPECT_EQ(LoadEndpoints(dir / "missing.ini"), BuildEndpoints());
}

TEST(Endpoints, CurrentFollowsTheEnvironmentAndCanBeReplaced) {
    TempDir dir;
    WriteText(dir / "e.ini", "[endpoints]\naccountHost=127.0.0.1:5000\n");
    ScopedEnv env("TAVRINNET_ENDPOINTS", (dir / "e.ini").string());
    ReloadCurrentEndpoints();
    // Held as a reference, not a copy, so that the check after the replacement reads the original
    // object.
    const Endpoints& first = CurrentEndpoints();
    EXPECT_EQ(first.accountHost, "127.0.0.1:5000");
    EXPECT_EQ(first.networkHost, build::kNetworkHost);

    Endpoints replaced = BuildEndpoints();
    replaced.probeUrl = "http://127.0.0.1:1/";
    SetCurrentEndpoints(replaced);
    EXPECT_EQ(CurrentEndpoints(), replaced);
    EXPECT_EQ(first.accountHost, "127.0.0.1:5000");  // earlier reference still valid

    // Destroyed before env, so it first puts the path of e.ini back and env then restores what was
    // set before the test.
    ScopedEnv unset("TAVRINNET_ENDPOINTS", std::nullopt);
    ReloadCurrentEndpoints();
    EXPECT_EQ(CurrentEndpoints(), BuildEndpoints());
}

struct HostPortCase {
    const char* value;
    // nullopt means that the value is refused.
    std::optional<HostPort> expected;
};

class SplitHostPortTest : public ::testing::TestWithParam<HostPortCase> {};

TEST_P(SplitHostPortTest, SplitsHostAndPort) {
    // 9527 is the default port, expected back where the value names none.
    EXPECT_EQ(SplitHostPort(GetParam().value, 9527), GetParam().expected) << GetParam().value;
}

// A bare ::1 has more than one colon, so it is read as an IPv6 address without a port; adding a
// port takes brackets. Ports run from 1 to 65535: 0, 65536 and a number too long for 64 bits are
// refused, not wrapped. An empty port, a letter among the digits and text after the closing
// bracket are refused as well, with no fallback to the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitHostPortTest,
    ::testing::Values(
        HostPortCase{"config.tavrin.example", HostPort{"config.tavrin.example", 9527}},
        HostPortCase{"127.0.0.1:41234", HostPort{"127.0.0.1", 41234}},
        HostPortCase{"host:80", HostPort{"host", 80}},
        HostPortCase{"[::1]:8080", HostPort{"::1", 8080}},
        HostPortCase{"[::1]", HostPort{"::1", 9527}}, HostPortCase{"::1", HostPort{"::1", 9527}},
        HostPortCase{"host:65535", HostPort{"host", 65535}}, HostPortCase{"", std::nullopt},
        HostPortCase{":80", std::nullopt}, HostPortCase{"host:", std::nullopt},
        HostPortCase{"host:0", std::nullopt}, HostPortCase{"host:65536", std::nullopt},
        HostPortCase{"host:99999999999999999999", std::nullopt},
        HostPortCase{"host:8o", std::nullopt}, HostPortCase{"[::1", std::nullopt},
        HostPortCase{"[::1]x", std::nullopt}));

}  // namespace
}  // namespace tvl::platform
