/*
 * Checks that the simulator's envelope code and the client's crypto code understand each other.
 * Bodies are sealed the way the client does it and opened with the service key; a value sealed for
 * the client goes the other way, under the one-time key that came with the request. The token
 * tests likewise build a token with the client's function and have the simulator parse it, with
 * the signature checked in a separate step. The service key pair is shared by the tests, and a
 * second one is generated where a mismatch is needed.
 */
#include <gtest/gtest.h>

#include "client/service/crypto/crypto.h"
#include "tests/simulator/sim_test_support.h"
#include "tools/simulator/envelope.h"

namespace tvl::sim {
namespace {

namespace svc = tvl::service;
using testing::Seal;
using testing::SharedKey;

TEST(ServiceKeyTest, PublicKeyIsTheClientsForm) {
    // The DER form of such a key takes 162 bytes, and 162 / 3 * 4 gives 216 characters. Line
    // breaks, which PEM would add, are ruled out below.
    const std::string pub = SharedKey().publicKeyBase64();
    EXPECT_EQ(SharedKey().bits(), 1024);
    EXPECT_EQ(pub.size(), 216u);  // the length of a 1024-bit SubjectPublicKeyInfo in Base64
    EXPECT_EQ(pub.find('\n'), std::string::npos);
}

TEST(ServiceKeyTest, PemRoundTripKeepsTheKey) {
    // The private PEM is enough to rebuild the whole key, including its public half.
    const auto again = ServiceKey::FromPem(SharedKey().privatePem());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->publicKeyBase64(), SharedKey().publicKeyBase64());
    EXPECT_FALSE(ServiceKey::FromPem("not a key").has_value());
}

TEST(EnvelopeTest, OpensWhatTheClientSeals) {
    // The plaintext is not escaped, so the ampersand inside the password looks like a separator.
    // The full text must still come back unchanged, and the fields on either side of that spot
    // must be found.
    const auto sealed = Seal("name=13800138000&password=a&b=c&device=32&app=tavrinlink");
    const auto opened = OpenSealedBody(SharedKey(), sealed.body);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->keyText, sealed.keyText);
    EXPECT_EQ(opened->plaintext, "name=13800138000&password=a&b=c&device=32&app=tavrinlink");
    EXPECT_EQ(opened->fields.value("name"), "13800138000");
    EXPECT_EQ(opened->fields.value("device"), "32");
}

TEST(EnvelopeTest, ValueSealedForTheClientOpensWithTheOneTimeKey) {
    const auto sealed = Seal("x=1");
    const std::string value = SealValueForClient("0123456789abcdef0123", sealed.keyText);
    EXPECT_EQ(svc::OpenSealedValue(value, sealed.keyText), "0123456789abcdef0123");
    // A wrong key need not be reported as an error; it is only required not to yield the original
    // value.
    EXPECT_NE(svc::OpenSealedValue(value, svc::RandomKeyText()), "0123456789abcdef0123");
}

// Covers a missing or empty field, broken encoding, a key field made for another service key, a
// key text of the wrong form and data that does not fit. Each must end in an empty optional rather
// than a crash.
TEST(EnvelopeTest, RefusesBodiesItCannotOpen) {
    const auto other = ServiceKey::Generate(1024);
    ASSERT_TRUE(other.has_value());
    const auto sealedForOther = Seal("a=1", *other);
    const auto good = Seal("a=1");
    const std::string goodKey = good.body.substr(0, good.body.find("&data="));
    // The key field holds RSA of some 24 characters that are not a 16-byte key text.
    const std::string badKeyText =
        "encryptkey=" +
        svc::FormUrlEncode(svc::Base64Encode(
            svc::RsaEncryptWithKey("not-a-key-text-at-all!!!", SharedKey().publicKeyBase64()))) +
        "&data=" + svc::FormUrlEncode(svc::Base64Encode(std::string(16, 'x')));
    const char* cases[] = {"", "encryptkey=&data=", "data=abc", "encryptkey=abc",
                           "encryptkey=%%%&data=!!!"};
    for (const char* body : cases) {
        EXPECT_FALSE(OpenSealedBody(SharedKey(), body).has_value()) << body;
    }
    EXPECT_FALSE(OpenSealedBody(SharedKey(), sealedForOther.body).has_value());
    EXPECT_FALSE(OpenSealedBody(SharedKey(), badKeyText).has_value());
    // The key field is cut from a valid body, so only the data can be the reason for the refusal.
    EXPECT_FALSE(OpenSealedBody(SharedKey(), goodKey + "&data=QUJD").has_value());
}

TEST(ApiTokenTest, ReadsTheClientsToken) {
    const std::string token =
        svc::MakeApiTokenFrom("tavrinlink", 10001, 1700000000000LL, 32, "sid123", "secret");
    const auto parsed = ParseApiToken("APIV3 " + token);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->app, "tavrinlink");
    EXPECT_EQ(parsed->uid, 10001);
    EXPECT_EQ(parsed->nonce, 1700000000000LL);
    EXPECT_EQ(parsed->device, 32);
    EXPECT_EQ(parsed->sid, "sid123");
    EXPECT_TRUE(TokenSignatureMatches(*parsed, "secret"));
    // A difference in the case of one letter must be enough to break the match.
    EXPECT_FALSE(TokenSignatureMatches(*parsed, "secreT"));
}

TEST(ApiTokenTest, SignatureCoversAppDeviceNonceAndSid) {
    const std::string token = svc::MakeApiTokenFrom("tavrinlink", 1, 1000, 32, "sid", "secret");
    auto parsed = *ParseApiToken("APIV3 " + token);
    for (int field = 0; field < 4; ++field) {
        // Starts again from the intact token each round, so exactly one field differs and a match
        // would point to that field.
        ApiToken changed = parsed;
        switch (field) {
            case 0:
                changed.app = "other";
                break;
            case 1:
                changed.device = 33;
                break;
            case 2:
                changed.nonce = 2000;
                break;
            case 3:
                changed.sid = "sie";
                break;
        }
        EXPECT_FALSE(TokenSignatureMatches(changed, "secret")) << field;
    }
}

// Parsing alone must refuse these headers; no secret is involved. After the two that carry no
// fields, each row spoils one thing: the scheme, a number, the length of the signature, an empty
// sid, or a missing nonce.
class BadTokenTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BadTokenTest, IsRefused) {
    EXPECT_FALSE(ParseApiToken(GetParam()).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadTokenTest,
    ::testing::Values(
        "", "APIV3",
        "Bearer app=a&uid=1&nonce=1&sig=0000000000000000000000000000000000000000&device=32&sid=s",
        "APIV3 app=a&uid=x&nonce=1&sig=0000000000000000000000000000000000000000&device=32&sid=s",
        "APIV3 app=a&uid=1&nonce=1&sig=00&device=32&sid=s",
        "APIV3 app=a&uid=1&nonce=1&sig=0000000000000000000000000000000000000000&device=32&sid=",
        "APIV3 app=a&uid=1&sig=0000000000000000000000000000000000000000&device=32&sid=s"));

}  // namespace
}  // namespace tvl::sim
