// Consistency of the request catalogue with the host conventions it encodes.
#include "client/service/catalogue.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tvl::service {
namespace {

// The start that each host's paths must have. Given has no fixed path, and since every path starts
// with an empty prefix, the path test checks that role separately.
std::string_view PathPrefixOf(HostRole role) {
    switch (role) {
        case HostRole::Account:
            return "/v2/api/";
        case HostRole::Network:
            return "/api/client/";
        case HostRole::Billing:
            return "/api2/";
        case HostRole::Analytics:
            return "/report/";
        case HostRole::Config:
            return "/api/network/get_cfgserver";
        case HostRole::Given:
            return "";
    }
    return "";
}

TEST(Catalogue, HoldsEveryRequestInNumberOrder) {
    // The size check is fatal, so the loop below runs only over a complete table. A row that is
    // missing, doubled or out of place would show up as a wrong size or number.
    ASSERT_EQ(Catalogue().size(), static_cast<std::size_t>(kLastRequest));
    for (int n = kFirstRequest; n <= kLastRequest; ++n) {
        EXPECT_EQ(CatalogueRequest(n).number, n);
    }
}

TEST(Catalogue, PathsBelongToTheirHost) {
    for (const RequestDescriptor& row : Catalogue()) {
        const std::string_view path = row.path;
        if (row.host == HostRole::Given) {
            EXPECT_TRUE(path.empty()) << row.number;
        } else {
            EXPECT_TRUE(path.starts_with(PathPrefixOf(row.host))) << row.number << " " << path;
        }
    }
}

// The rule is strict in one direction only: a row with a body must be a POST, while a POST without
// a body is allowed for a single named request.
TEST(Catalogue, BodiesGoWithPostOnly) {
    for (const RequestDescriptor& row : Catalogue()) {
        if (row.body != BodyKind::None) {
            EXPECT_EQ(std::string_view(row.method), "POST") << row.number;
        } else if (std::string_view(row.method) == "POST") {
            // The only POST without a body: the shared-package query.
            EXPECT_EQ(row.number, req::kSharePackageInfo);
        }
    }
}

// These six calls need both a true "success" and status 200, and their failures use the platform
// family's text.
TEST(Catalogue, AccountCallsJudgeSuccessAndStatus) {
    for (int n : {req::kSignupCode, req::kResetCode, req::kSignup, req::kReset,
                  req::kChangePassword, req::kLogin}) {
        EXPECT_EQ(CatalogueRequest(n).test, SuccessTest::SuccessAnd200) << n;
        EXPECT_EQ(CatalogueRequest(n).family, FailureFamily::Platform) << n;
    }
}

TEST(Catalogue, OnlyTheConfigurationHostDefaultsToItsOwnPort) {
    EXPECT_EQ(DefaultPortOf(HostRole::Config), 9527);
    for (HostRole role : {HostRole::Account, HostRole::Network, HostRole::Billing,
                          HostRole::Analytics, HostRole::Given}) {
        EXPECT_EQ(DefaultPortOf(role), 80);
    }
}

// EXPECT_DEATH runs the call in a child process, so the abort doesn't end the test program. The
// numbers 0 and 34 are both outside the catalogue.
TEST(CatalogueDeathTest, UnknownNumberAborts) {
    EXPECT_DEATH(CatalogueRequest(0), "");
    EXPECT_DEATH(CatalogueRequest(34), "");
}

}  // namespace
}  // namespace tvl::service
