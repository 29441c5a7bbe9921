#include "client/service/crypto/crypto.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/x509.h>

#include <string>

#include "platform/endpoints.h"
#include "tests/crypto/sealed_body_opener.h"
#include "tests/support/temp_dir.h"

namespace tvl::service {
namespace {

using testing::FromHex;
using testing::ToHex;

// AesEncrypt and AesDecrypt take the key as Base64 text, so a vector's hex key is turned into
// bytes and then into that text. A 32-digit hex key gives 16 bytes and 24 characters.
std::string KeyTextFromHex(std::string_view hex) {
    return Base64Encode(FromHex(hex));
}

// ---- Base64 ----

struct Base64Case {
    const char* bytes;
    // The length is given apart because the bytes may hold NUL: "\x00\x00\x00" would count as
    // empty if it were measured as a C string.
    std::size_t size;
    const char* text;
};

TEST(Base64, EncodesAndDecodesTheStandardTable) {
    // RFC 4648 section 10, plus the two characters beyond letters and digits.
    const Base64Case cases[] = {
        {"f", 1, "Zg=="},        {"fo", 2, "Zm8="},           {"foo", 3, "Zm9v"},
        {"foob", 4, "Zm9vYg=="}, {"fooba", 5, "Zm9vYmE="},    {"foobar", 6, "Zm9vYmFy"},
        {"\xfb\xff", 2, "+/8="}, {"\x00\x00\x00", 3, "AAAA"},
    };
    for (const auto& c : cases) {
        const std::string bytes(c.bytes, c.size);
        EXPECT_EQ(Base64Encode(bytes), c.text) << c.text;
        EXPECT_EQ(Base64Decode(c.text), bytes) << c.text;
    }
}

// Empty text is a valid input, yet its result equals that of a failed decode. A caller that must
// tell the two apart has to look at the input.
TEST(Base64, EmptyInEmptyOut) {
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Decode(""), "");
}

TEST(Base64, LongInputStaysOnOneLine) {
    // 300 bytes are exactly 100 groups of three, so the text is 400 characters without padding. An
    // encoder that breaks lines would make it longer, and Base64Decode refuses line breaks.
    const std::string bytes(300, '\x5a');
    const std::string text = Base64Encode(bytes);
    EXPECT_EQ(text.size(), 400u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(Base64Decode(text), bytes);
}

TEST(Base64, InvalidTextDecodesToEmpty) {
    const char* const invalid[] = {
        "Zg=",         // not a multiple of four
        "Zg",          // padding missing
        "Z===",        // too much padding
        "Zg==Zg==",    // padding inside
        "Zm9v\nYmFy",  // line break
        "Zm 9v",       // space
        "Zm9*",        // outside the alphabet
        "Zm-_",        // URL-safe alphabet
    };
    // A bad text gives nothing at all, not the part that could be read: "Zm9v\nYmFy" does not
    // yield "foo".
    for (const char* text : invalid) {
        EXPECT_EQ(Base64Decode(text), "") << text;
    }
}

// ---- AES ----

struct AesVector {
    const char* label;
    const char* keyHex;
    const char* plainHex;
    // Holds only the published blocks, without the padding block that AesEncrypt adds after them.
    const char* cipherHex;
};

TEST(Aes, PublishedEcbVectors) {
    // FIPS-197 appendix C and NIST SP800-38A F.1.1 / F.1.5 (ECB-AES128, ECB-AES256).
    const AesVector vectors[] = {
        {"FIPS-197 C.1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"FIPS-197 C.3", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
        {"SP800-38A ECB-AES128", "2b7e151628aed2a6abf7158809cf4f3c",
         "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
         "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
         "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
        {"SP800-38A ECB-AES256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
         "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
         "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
         "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
    };
    for (const auto& v : vectors) {
        const std::string key = KeyTextFromHex(v.keyHex);
        const std::string plain = FromHex(v.plainHex);
        const std::string cipher = AesEncrypt(plain, key);
        // Whole-block input gains one block of padding after the published blocks.
        ASSERT_EQ(cipher.size(), plain.size() + 16) << v.label;
        // Cutting the result to the plaintext's length drops the padding block, which the
        // published vectors do not have.
        EXPECT_EQ(ToHex(cipher.substr(0, plain.size())), v.cipherHex) << v.label;
        EXPECT_EQ(AesDecrypt(cipher, key), plain) << v.label;
        // The published cipher text alone ends in no valid padding: every byte comes back.
        EXPECT_EQ(ToHex(AesDecrypt(FromHex(v.cipherHex), key)), v.plainHex) << v.label;
    }
}

TEST(Aes, PaddingBlockIsSixteenBytesOfSixteen) {
    const std::string key = KeyTextFromHex("000102030405060708090a0b0c0d0e0f");
    const std::string padded = AesEncrypt("", key);
    ASSERT_EQ(padded.size(), 16u);
    // Decrypting it by hand (no padding check) shows the PKCS#7 block.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The same key as above, but as raw bytes: OpenSSL takes the 16 bytes themselves, not their
    // Base64 text.
    const std::string raw = FromHex("000102030405060708090a0b0c0d0e0f");
    ASSERT_EQ(EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr,
                                 reinterpret_cast<const unsigned char*>(raw.data()), nullptr),
              1);
    // With padding left on, OpenSSL would hold back the last block and strip its padding at the
    // final call. Turned off, the update call hands out all 16 bytes, so the padding itself can be
    // compared.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    unsigned char out[32];
    int len = 0;
    ASSERT_EQ(EVP_DecryptUpdate(ctx, out, &len,
                                reinterpret_cast<const unsigned char*>(padded.data()), 16),
              1);
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), std::string(16, '\x10'));
}

// A plaintext length and the cipher text length it must give, both in bytes.
struct LengthCase {
    std::size_t plain;
    std::size_t cipher;
};

TEST(Aes, OutputLengthRoundsUpToTheNextBlock) {
    const std::string key = RandomKeyText();
    // The cipher length is (plain / 16 + 1) * 16. For 15 bytes that is 16, while 16 bytes already
    // need 32, because the padding is at least one byte and a full block has no room for it.
    const LengthCase cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {31, 32}, {32, 48}};
    for (const auto& c : cases) {
        const std::string plain(c.plain, 'p');
        const std::string cipher = AesEncrypt(plain, key);
        EXPECT_EQ(cipher.size(), c.cipher) << c.plain;
        EXPECT_EQ(AesDecrypt(cipher, key), plain) << c.plain;
    }
}

TEST(Aes, FifteenBytesGiveTwentyFourBase64Characters) {
    // 15 bytes encrypt to one block of 16, which Base64 writes as six groups of four characters.
    // One byte more gives two blocks, 32 bytes, and so eleven groups or 44 characters.
    EXPECT_EQ(Base64Encode(AesEncrypt(std::string(15, 'x'), RandomKeyText())).size(), 24u);
    EXPECT_EQ(Base64Encode(AesEncrypt(std::string(16, 'x'), RandomKeyText())).size(), 44u);
}

TEST(Aes, KeyLengthsOtherThan16Or32GiveEmpty) {
    // 24 bytes would be a valid AES-192 key, but it is refused here like the other lengths.
    const std::size_t lengths[] = {0, 8, 15, 17, 24, 31, 33, 64};
    for (std::size_t n : lengths) {
        const std::string keyText = Base64Encode(std::string(n, 'k'));
        EXPECT_EQ(AesEncrypt("secret", keyText), "") << n;
        // One whole block is a valid cipher text length, so the empty result can come only from
        // the key.
        EXPECT_EQ(AesDecrypt(std::string(16, 'c'), keyText), "") << n;
    }
    // The space and the "!" are outside the Base64 alphabet, so the key text decodes to zero
    // bytes, which is no key length either.
    EXPECT_EQ(AesEncrypt("secret", "not base64!"), "");
}

TEST(Aes, WrongKeyGivesDamagedBytesWithoutError) {
    const std::string plain = "0123456789";
    const std::string cipher = AesEncrypt(plain, RandomKeyText());
    const std::string wrong = AesDecrypt(cipher, RandomKeyText());
    EXPECT_NE(wrong, plain);
    // Padding is checked only to strip it: a random block almost never ends in valid padding,
    // and then all 16 bytes come back.
    EXPECT_LE(wrong.size(), 16u);
}

TEST(Aes, DamagedLastBlockKeepsEveryByte) {
    const std::string key = RandomKeyText();
    // 20 bytes fill the first block and put 4 bytes into the second, which ends in 12 bytes of
    // padding.
    const std::string plain(20, 'a');
    std::string cipher = AesEncrypt(plain, key);
    cipher[cipher.size() - 1] ^= 0x55;  // the padding block decrypts to noise
    const std::string damaged = AesDecrypt(cipher, key);
    // Two blocks decrypt to 32 bytes. Should the noise happen to end in valid padding, stripping
    // it takes at most 16 bytes, so the first block remains in either case.
    ASSERT_GE(damaged.size(), 16u);
    EXPECT_EQ(damaged.substr(0, 16), plain.substr(0, 16));  // ECB: the first block is intact
}

TEST(Aes, CipherTextThatIsNotWholeBlocksGivesEmpty) {
    const std::string key = RandomKeyText();
    // Even an empty plaintext encrypts to one block, so an empty cipher text is never the output
    // of AesEncrypt and counts as malformed.
    EXPECT_EQ(AesDecrypt("", key), "");
    EXPECT_EQ(AesDecrypt(std::string(15, 'c'), key), "");
    EXPECT_EQ(AesDecrypt(std::string(17, 'c'), key), "");
}

// ---- random key text ----

TEST(RandomKeyText, Is24Base64CharactersOf16FreshBytes) {
    const std::string a = RandomKeyText();
    const std::string b = RandomKeyText();
    EXPECT_EQ(a.size(), 24u);
    EXPECT_EQ(Base64Decode(a).size(), 16u);
    // Two equal texts would need the same 16 random bytes twice, which in practice means the
    // generator repeats itself.
    EXPECT_NE(a, b);
}

// ---- form escaping ----

struct EscapeCase {
    const char* in;
    const char* out;
};

// Letters, digits and "-._" pass unchanged, a space becomes "+", and the other bytes in the table
// become "%" with two upper-case hex digits. Escaping works byte by byte, so the one character of
// three UTF-8 bytes gives nine characters. "~" and "*" are escaped too, although some other URL
// encoders leave them alone.
TEST(FormUrlEncode, Table) {
    const EscapeCase cases[] = {
        {"AZaz09", "AZaz09"},
        {"-._", "-._"},
        {"+/=", "%2B%2F%3D"},
        {"~", "%7E"},
        {"a b", "a+b"},
        {"&?%*", "%26%3F%25%2A"},
        {"\n\x7f", "%0A%7F"},
        {"\xe4\xb8\xad", "%E4%B8%AD"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormUrlEncode(c.in), c.out) << c.in;
    }
}

// ---- HMAC-SHA1 ----

struct HmacCase {
    std::string key;
    std::string data;
    const char* digest;
};

TEST(HmacSha1Hex, Rfc2202Vectors) {
    const HmacCase cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
         "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation",
         "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'),
         "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    // The two 80-byte keys are longer than SHA-1's 64-byte block, so HMAC hashes them down first.
    // The 73 bytes of data in the last case also run past one block.
    for (const auto& c : cases) {
        EXPECT_EQ(HmacSha1Hex(c.key, c.data), c.digest) << c.digest;
    }
}

// HMAC fills a short key with zero bytes up to the block size, so an empty key is valid and gives
// a real digest instead of an error. A token made with an empty session secret relies on this.
TEST(HmacSha1Hex, EmptyKeyIsZeroBytes) {
    EXPECT_EQ(HmacSha1Hex("", ""), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
}

TEST(HmacSha1Hex, ByteTenIsWrittenWithALeadingZero) {
    // Find a message whose MAC holds a byte 0x0a, then check its two hex digits.
    for (int i = 0; i < 10000; ++i) {
        const std::string message = "m" + std::to_string(i);
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        HMAC(EVP_sha1(), "k", 1, reinterpret_cast<const unsigned char*>(message.data()),
             message.size(), mac, &len);
        for (unsigned int b = 0; b < len; ++b) {
            if (mac[b] == 0x0a) {
                const std::string hex = HmacSha1Hex("k", message);
                ASSERT_EQ(hex.size(), 40u);
                // Each byte takes two digits, so byte b starts at 2 * b: byte 3 is at positions 6
                // and 7. A writer that drops leading zeros would also fail the length check of 40.
                EXPECT_EQ(hex.substr(2 * b, 2), "0a") << message;
                return;
            }
        }
    }
    FAIL() << "no MAC with a byte 0x0a found";
}

// ---- RSA ----

TEST(Rsa, EncryptsUnderAGivenKey) {
    const testing::TestKeyPair keys;
    const std::string cipher = RsaEncryptWithKey("one-time key text", keys.publicKeyBase64());
    // RSA output is as long as the modulus: 1024 bits are 128 bytes, however short the input.
    EXPECT_EQ(cipher.size(), 128u);
    EXPECT_EQ(keys.decrypt(cipher).value_or(""), "one-time key text");
    // PKCS#1 v1.5 is randomised: the same input encrypts differently each time.
    EXPECT_NE(RsaEncryptWithKey("one-time key text", keys.publicKeyBase64()), cipher);
}

TEST(Rsa, FailuresGiveEmpty) {
    const testing::TestKeyPair keys;
    // The inputs fail at different stages: nothing to encrypt, no key text, text that is not
    // Base64, and valid Base64 whose bytes are no key. The caller sees the same empty string for
    // each.
    EXPECT_EQ(RsaEncryptWithKey("", keys.publicKeyBase64()), "");
    EXPECT_EQ(RsaEncryptWithKey("x", ""), "");
    EXPECT_EQ(RsaEncryptWithKey("x", "not a key"), "");
    EXPECT_EQ(RsaEncryptWithKey("x", Base64Encode("DER that is not a key")), "");
    // 1024-bit PKCS#1 v1.5 carries at most 117 bytes.
    EXPECT_EQ(RsaEncryptWithKey(std::string(117, 'a'), keys.publicKeyBase64()).size(), 128u);
    EXPECT_EQ(RsaEncryptWithKey(std::string(118, 'a'), keys.publicKeyBase64()), "");
}

// The text here is valid Base64 of a well-formed public key, so decoding and parsing alone do not
// reject it. It must be refused because the key is an elliptic curve one.
TEST(Rsa, NonRsaKeyGivesEmpty) {
    EVP_PKEY* ec = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    ASSERT_NE(ec, nullptr);
    unsigned char* der = nullptr;
    // With der null, OpenSSL allocates the buffer and stores its address there. The buffer belongs
    // to the caller and must stay alive until Base64Encode has read it.
    const int len = i2d_PUBKEY(ec, &der);
    const std::string text = Base64Encode(std::string_view(reinterpret_cast<char*>(der), len));
    OPENSSL_free(der);
    EVP_PKEY_free(ec);
    EXPECT_EQ(RsaEncryptWithKey("x", text), "");
}

TEST(Rsa, BuildKeyIsA1024BitKey) {
    // The current endpoints are shared by the process, so the build's own are set here in case an
    // earlier test left others behind.
    platform::SetCurrentEndpoints(platform::BuildEndpoints());
    // 216 characters are 54 groups of four, at most 162 bytes, the usual size of a 1024-bit RSA
    // public key in this form.
    EXPECT_EQ(ServicePublicKeyText().size(), 216u);
    EXPECT_EQ(RsaEncryptWithServiceKey("x").size(), 128u);
}

// ---- sealed envelope ----

// The service side: a key pair of the test's own, its public half named by the endpoints file
// of $TAVRINNET_ENDPOINTS, as the simulator does it.
class SealedEnvelope : public ::testing::Test {
protected:
    // RSA key generation is slow, so one pair serves the whole suite. The tests only read it,
    // which keeps them independent of each other.
    static void SetUpTestSuite() { keys_ = new testing::TestKeyPair(); }
    static void TearDownTestSuite() {
        delete keys_;
        keys_ = nullptr;
    }
    void SetUp() override {
        platform::testing::WriteText(dir_ / "endpoints.ini", "[endpoints]\r\nservicePublicKey=" +
                                                                 keys_->publicKeyBase64() + "\r\n");
        // The file must be written before the variable names it, and the reload must come last,
        // because that is what makes the new key current.
        env_.emplace("TAVRINNET_ENDPOINTS", (dir_ / "endpoints.ini").string());
        platform::ReloadCurrentEndpoints();
    }
    void TearDown() override {
        // The variable is dropped before the reload. The other way round, the reload would take
        // the test's key again and leave it current for later tests.
        env_.reset();
        platform::ReloadCurrentEndpoints();
    }
    const testing::TestKeyPair& keys() const { return *keys_; }

private:
    // Static because GoogleTest builds a new fixture object for each test, and the pair has to
    // outlive them.
    static testing::TestKeyPair* keys_;
    platform::testing::TempDir dir_;
    // Optional so that the setting can start in SetUp, once the file exists, and end in TearDown
    // ahead of the reload, not only when the fixture is destroyed.
    std::optional<platform::testing::ScopedEnv> env_;
};

testing::TestKeyPair* SealedEnvelope::keys_ = nullptr;

TEST_F(SealedEnvelope, ServiceKeyComesFromTheEndpointsSetting) {
    EXPECT_EQ(ServicePublicKeyText(), keys().publicKeyBase64());
    EXPECT_EQ(keys().decrypt(RsaEncryptWithServiceKey("k")).value_or(""), "k");
}

TEST_F(SealedEnvelope, TheServiceOpensItBackToThePlaintext) {
    const std::string plaintext = "username=13800000000&password=abc&device=32";
    const SealedBody sealed = SealRequestBody(plaintext);
    ASSERT_EQ(sealed.keyText.size(), 24u);
    const auto opened = testing::OpenSealedBody(sealed.body, keys());
    ASSERT_TRUE(opened.has_value()) << sealed.body;
    EXPECT_EQ(opened->keyText, sealed.keyText);  // RSA carries the 24 characters, not raw bytes
    EXPECT_EQ(opened->plaintext, plaintext);
    // The 128 RSA bytes make 43 Base64 groups, so 172 characters.
    EXPECT_EQ(opened->keyBase64.size(), 172u);
    // Escaped on the wire: no raw Base64 specials remain in either value.
    const std::size_t amp = sealed.body.find("&data=");
    ASSERT_NE(amp, std::string::npos);
    // 11 is the length of "encryptkey=" and the 6 below that of "&data=". 128 bytes always end in
    // one "=" in Base64, so a missing escape of the key value would show on every run.
    EXPECT_EQ(sealed.body.substr(11, amp - 11).find_first_of("+/="), std::string::npos);
    EXPECT_EQ(sealed.body.substr(amp + 6).find_first_of("+/="), std::string::npos);
}

TEST_F(SealedEnvelope, FifteenByteDataIs24Characters) {
    const auto opened = testing::OpenSealedBody(SealRequestBody("fifteen bytes!!").body, keys());
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->dataBase64.size(), 24u);
    EXPECT_EQ(opened->plaintext, "fifteen bytes!!");
    const auto sixteen = testing::OpenSealedBody(SealRequestBody("sixteen bytes!!!").body, keys());
    ASSERT_TRUE(sixteen.has_value());
    // 16 bytes of plaintext take a second block for padding, so the value holds 32 bytes.
    EXPECT_EQ(Base64Decode(sixteen->dataBase64).size(), 32u);
}

TEST_F(SealedEnvelope, TwoSealsOfOnePlaintextDiffer) {
    const SealedBody a = SealRequestBody("same");
    const SealedBody b = SealRequestBody("same");
    // Each seal draws a new one-time key. That alone changes the data value, and the key value
    // differs as well because RSA encrypts another text.
    EXPECT_NE(a.keyText, b.keyText);
    const auto oa = testing::OpenSealedBody(a.body, keys());
    const auto ob = testing::OpenSealedBody(b.body, keys());
    ASSERT_TRUE(oa && ob);
    EXPECT_NE(oa->keyBase64, ob->keyBase64);
    EXPECT_NE(oa->dataBase64, ob->dataBase64);
    EXPECT_EQ(oa->plaintext, ob->plaintext);
}

TEST_F(SealedEnvelope, AnExplicitKeyWinsOverTheSetting) {
    const testing::TestKeyPair other;
    const auto opened =
        testing::OpenSealedBody(SealRequestBodyWithKey("a=b", other.publicKeyBase64()).body, other);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->plaintext, "a=b");
    EXPECT_FALSE(
        testing::OpenSealedBody(SealRequestBodyWithKey("a=b", other.publicKeyBase64()).body, keys())
            .has_value());
}

TEST(SealRequestBody, UnreadableKeyLeavesEncryptKeyEmpty) {
    platform::Endpoints broken = platform::BuildEndpoints();
    broken.servicePublicKey = "broken";
    platform::SetCurrentEndpoints(broken);
    const SealedBody sealed = SealRequestBody("a=b");
    // The build's endpoints come back before the first check, so the broken key does not reach
    // later tests even when a check fails.
    platform::SetCurrentEndpoints(platform::BuildEndpoints());
    EXPECT_TRUE(sealed.body.starts_with("encryptkey=&data=")) << sealed.body;
    // The data value does not depend on the RSA key, so it is still filled in while the key value
    // is empty.
    EXPECT_GT(sealed.body.size(), std::string("encryptkey=&data=").size());
}

TEST(OpenSealedValue, OpensWhatWasSealedUnderTheSameKeyText) {
    const std::string keyText = RandomKeyText();
    // The length of 14 counts the NUL: 7 + 1 + 6. Without it the string would end after "session",
    // and the test would not show that a NUL survives sealing and opening.
    const std::string secret("session\0secret", 14);
    EXPECT_EQ(OpenSealedValue(Base64Encode(AesEncrypt(secret, keyText)), keyText), secret);
    EXPECT_EQ(OpenSealedValue("not base64", keyText), "");
}

// ---- API token ----

TEST(ApiToken, SignatureMessageHasNoSeparators) {
    // The fields run together in a fixed order, each value followed directly by the next name. Any
    // added separator or changed order gives another HMAC, so the message must match what the
    // service builds, byte for byte.
    EXPECT_EQ(ApiSignatureMessage("tavrinlink", 32, 1700000000000LL, "S1"),
              "app=tavrinlinkdevice=32nonce=1700000000000sid=S1");
}

TEST(ApiToken, TokenCarriesTheFieldsInOrder) {
    const long long nonce = 1712345678000LL;
    // The signed order is app, device, nonce, sid, while the token puts uid second and sig before
    // device. The session secret is the HMAC key and does not itself appear in the token.
    const std::string sig =
        HmacSha1Hex("secret", "app=tavrinlinkdevice=32nonce=1712345678000sid=abc");
    EXPECT_EQ(MakeApiTokenFrom("tavrinlink", 123456, nonce, 32, "abc", "secret"),
              "app=tavrinlink&uid=123456&nonce=1712345678000&sig=" + sig + "&device=32&sid=abc");
}

TEST(ApiToken, NegativeUidAndEmptySession) {
    // A negative uid keeps its sign. An empty sid still leaves "sid=" at the end of both the token
    // and the signed message, and the empty secret is used as a zero-length key.
    const std::string token = MakeApiTokenFrom("tavrinlink", -7, 5000, 32, "", "");
    EXPECT_EQ(token, "app=tavrinlink&uid=-7&nonce=5000&sig=" +
                         HmacSha1Hex("", "app=tavrinlinkdevice=32nonce=5000sid=") +
                         "&device=32&sid=");
}

}  // namespace
}  // namespace tvl::service
