/*
 * Seals, opens and signs from eight threads at once and counts every result that differs from the
 * expected one. The service key is set before the first thread starts, because SealRequestBody and
 * RsaEncryptWithServiceKey take no key argument. The threads share the read-only key pair and an
 * atomic failure counter, which is checked once after the join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "client/service/crypto/crypto.h"
#include "platform/endpoints.h"
#include "tests/crypto/sealed_body_opener.h"

namespace tvl::service {
namespace {

// Many workers seal, sign and open at once; every result must be what one thread alone makes.
TEST(CryptoConcurrency, ManyThreadsSealSignAndOpen) {
    const testing::TestKeyPair keys;
    platform::Endpoints endpoints = platform::BuildEndpoints();
    endpoints.servicePublicKey = keys.publicKeyBase64();
    platform::SetCurrentEndpoints(endpoints);
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                // Thread and round make each plaintext unique, so a result mixed up between
                // threads shows as a mismatch: thread 3 in round 7 seals "username=1383&round=7".
                const std::string plaintext =
                    "username=138" + std::to_string(t) + "&round=" + std::to_string(r);
                const SealedBody sealed = SealRequestBody(plaintext);
                const auto opened = testing::OpenSealedBody(sealed.body, keys);
                if (!opened || opened->plaintext != plaintext ||
                    opened->keyText != sealed.keyText) {
                    ++failures;
                }
                const std::string session = "s" + std::to_string(t);
                const std::string expectedSig =
                    HmacSha1Hex(session, ApiSignatureMessage("tavrinlink", 32, r * 1000LL, "sid"));
                const std::string token =
                    MakeApiTokenFrom("tavrinlink", t, r * 1000LL, 32, "sid", session);
                // The "&" on both sides makes the whole signature match, not just a part of it.
                if (token.find("&sig=" + expectedSig + "&") == std::string::npos)
                    ++failures;
                if (RsaEncryptWithServiceKey("k").size() != 128u)
                    ++failures;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace tvl::service
