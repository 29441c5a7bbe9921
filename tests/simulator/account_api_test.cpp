// The account host's handlers, driven directly.
#include <gtest/gtest.h>

#include "client/service/crypto/crypto.h"
#include "tests/simulator/sim_test_support.h"
#include "tools/simulator/json_util.h"

namespace tvl::sim {
namespace {

namespace svc = tvl::service;
using testing::ApiTest;
using testing::Seal;
using testing::SignedHeaders;

// The request helper below has the same name as the base class's account lookup and would hide it,
// so the using-declaration brings the lookup back. The arguments then choose:
// account("13700137000") returns the stored account, while a method and a path send a request to
// the account host and return its JSON.
class AccountApiTest : public ApiTest {
protected:
    Json::Value account(const std::string& method, const std::string& path,
                        const std::string& body = {},
                        const std::map<std::string, std::string>& headers = {}) {
        return call(HostRole::Account, method, path, body, headers);
    }
    using ApiTest::account;
};

// Follows the whole path of a new user: the id comes from the reply and the code from the
// simulator's record of what it issued, and both go into the sealed signup.
TEST_F(AccountApiTest, SignupCodeThenSignupCreatesTheAccount) {
    const Json::Value code =
        this->account("POST", "/v2/api/user/valid", "mobile=13700137000&type=1",
                      {{"X-CLIENT-ID", "1700000000000"}});
    ASSERT_EQ(code["status"].asInt(), 200);
    EXPECT_TRUE(code["success"].asBool());
    const std::string id = code["data"]["id"].asString();
    ASSERT_FALSE(id.empty());

    // The sealed body is kept because the very same bytes are sent again at the end: the repeat
    // differs from the accepted signup in nothing but the code having been spent.
    const auto sealed =
        Seal("password=newpass1&id=" + id + "&code=" + lastCode("13700137000") + "&app=tavrinlink");
    const Json::Value signup = this->account("POST", "/v2/api/user/mobile_signup", sealed.body);
    EXPECT_EQ(signup["status"].asInt(), 200);
    EXPECT_TRUE(signup["success"].asBool());
    EXPECT_EQ(account("13700137000").password, "newpass1");
    login("13700137000", "newpass1");

    // The code is used up.
    const Json::Value again = this->account("POST", "/v2/api/user/mobile_signup", sealed.body);
    // The repeat has to fail, but which status it fails with is left open.
    EXPECT_NE(again["status"].asInt(), 200);
    EXPECT_FALSE(again["success"].asBool());
}

// A plain-text form body and the JSON status it must be refused with; the name becomes the test's
// suffix.
struct Refusal {
    const char* name;
    const char* body;
    int status;
};

class SignupCodeRefusalTest : public AccountApiTest,
                              public ::testing::WithParamInterface<Refusal> {};

TEST_P(SignupCodeRefusalTest, IsRefused) {
    const Json::Value v = this->account("POST", "/v2/api/user/valid", GetParam().body);
    EXPECT_EQ(v["status"].asInt(), GetParam().status);
    EXPECT_FALSE(v["success"].asBool());
    // A refusal must also bring some message text, though its wording is not fixed here.
    EXPECT_FALSE(v["message"].asString().empty());
}

// Type 1 asks for a signup code and type 2 for a reset code, so they fail in opposite cases: 409
// when the number already has an account, 404 when it has none. "1380013800" is one digit short,
// and "1380013800a" has the right length but ends in a letter, so length and digits are tested
// apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignupCodeRefusalTest,
    ::testing::Values(Refusal{"Taken", "mobile=13800138000&type=1", 409},
                      Refusal{"ShortMobile", "mobile=1380013800&type=1", 400},
                      Refusal{"Letters", "mobile=1380013800a&type=1", 400},
                      Refusal{"ResetUnknown", "mobile=13700137000&type=2", 404},
                      Refusal{"NoType", "mobile=13700137000", 400}, Refusal{"Empty", "", 400}),
    [](const auto& row) { return row.param.name; });

TEST_F(AccountApiTest, SignupRefusesWrongCodeShortPasswordAndUnopenableBody) {
    const std::string id =
        this->account("POST", "/v2/api/user/valid", "mobile=13700137000&type=1")["data"]["id"]
            .asString();
    const std::string code = lastCode("13700137000");
    // The issued code could itself be "000000", in which case "111111" is used, so the wrong code
    // differs from the real one on every run.
    const std::string wrong = code == "000000" ? "111111" : "000000";
    auto signup = [&](const std::string& plain) {
        return this->account("POST", "/v2/api/user/mobile_signup", Seal(plain).body);
    };
    // The message is compared here, and again for the unopenable body, because a bare 400 would
    // not tell these refusals apart.
    EXPECT_EQ(signup("password=newpass1&id=" + id + "&code=" + wrong + "&app=tavrinlink")["message"]
                  .asString(),
              "验证码错误");
    // Id and code are the issued ones, which leaves the three-letter password as the fault.
    EXPECT_EQ(
        signup("password=abc&id=" + id + "&code=" + code + "&app=tavrinlink")["status"].asInt(),
        400);
    EXPECT_EQ(
        signup("password=newpass1&id=nope&code=" + code + "&app=tavrinlink")["status"].asInt(),
        400);
    // Both expected form fields are present, but their contents are not sealed data, so the
    // request fails at decryption.
    EXPECT_EQ(this->account("POST", "/v2/api/user/mobile_signup", "encryptkey=x&data=y")["message"]
                  .asString(),
              "请求数据无法解密");
    // Five minutes later the code no longer counts.
    now_ += kCodeLifetimeSeconds + 1;
    // Every field has an acceptable value this time; the clock stands one second past the code's
    // lifetime.
    EXPECT_EQ(signup("password=newpass1&id=" + id + "&code=" + code + "&app=tavrinlink")["status"]
                  .asInt(),
              400);
    // Checked last, so it covers all the refusals above: none of them left an account behind.
    EXPECT_EQ(world_.accountByMobile("13700137000"), nullptr);
}

TEST_F(AccountApiTest, ResetCodeCarriesUidAndResetChangesThePassword) {
    const Json::Value code = this->account(
        "POST", "/v2/api/user/valid", "mobile=13800138000&type=2", {{"X-CLIENT-ID", "PC-0001"}});
    ASSERT_EQ(code["status"].asInt(), 200);
    EXPECT_EQ(code["data"]["uid"].asInt(), 10001);
    const std::string id = code["data"]["id"].asString();
    // Everything but the uid, so that the two attempts below differ in that field alone.
    const std::string plain = "password=another1&id=" + id + "&code=" + lastCode("13800138000");

    // The right id and code don't help with another user's uid. The next request succeeds with the
    // same id and code, so this refusal has not used the code up.
    EXPECT_EQ(this->account("POST", "/v2/api/user/reset", Seal(plain + "&uid=10002").body)["status"]
                  .asInt(),
              400);
    const Json::Value reset =
        this->account("POST", "/v2/api/user/reset", Seal(plain + "&uid=10001").body);
    EXPECT_EQ(reset["status"].asInt(), 200);
    EXPECT_TRUE(reset["success"].asBool());
    login("13800138000", "another1");
}

// The client picks a one-time key for each sealed request, and the reply's session value is sealed
// under that same key. Opening it with the key text kept from Seal must give the secret the
// simulator holds for the returned sid.
TEST_F(AccountApiTest, LoginAnswersSessionSecretSealedUnderTheRequestsKey) {
    const auto sealed =
        Seal("name=13800138000&password=secret1&device=32&nonce=1700000000000&app=tavrinlink");
    const Json::Value v =
        this->account("POST", "/v2/api/user/login", sealed.body, {{"X-CLIENT-ID", "PC-0001"}});
    ASSERT_EQ(v["status"].asInt(), 200);
    EXPECT_TRUE(v["success"].asBool());
    EXPECT_EQ(v["data"]["uid"].asInt(), 10001);
    const std::string sid = v["data"]["sid"].asString();
    // Looked up in the simulator's own state, so the reply is compared with what the server stored
    // and not with itself.
    const Session* session = world_.validSession(sid);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(svc::OpenSealedValue(v["data"]["session"].asString(), sealed.keyText),
              session->secret);
    // The client id reaches the session from the X-CLIENT-ID header; it is not in the sealed form.
    EXPECT_EQ(session->clientId, "PC-0001");
    // Any other one-time key opens something else.
    EXPECT_NE(svc::OpenSealedValue(v["data"]["session"].asString(), svc::RandomKeyText()),
              session->secret);
}

// A wrong password and an unknown number both answer 403, while a malformed request answers 400.
// In the last two cases the password is correct, so the 400 comes from the missing device field
// and from the body not being sealed.
TEST_F(AccountApiTest, LoginRefusals) {
    auto attempt = [&](const std::string& plain) {
        return this->account("POST", "/v2/api/user/login", Seal(plain).body);
    };
    const Json::Value wrong =
        attempt("name=13800138000&password=nope&device=32&nonce=1&app=tavrinlink");
    EXPECT_EQ(wrong["status"].asInt(), 403);
    EXPECT_FALSE(wrong["success"].asBool());
    EXPECT_EQ(wrong["message"].asString(), "用户名或密码错误");
    EXPECT_EQ(
        attempt("name=13700137000&password=x&device=32&nonce=1&app=tavrinlink")["status"].asInt(),
        403);
    EXPECT_EQ(attempt("name=13800138000&password=secret1&nonce=1&app=tavrinlink")["status"].asInt(),
              400);
    EXPECT_EQ(
        this->account("POST", "/v2/api/user/login", "name=13800138000&password=secret1")["status"]
            .asInt(),
        400);
}

TEST_F(AccountApiTest, OnlineCheckAnswers401OnceSignedInElsewhere) {
    const auto s = login("13800138000", "secret1");
    auto check = [&] {
        // Signed with the first login's session on every call, also after the second login has
        // taken place.
        auto headers = SignedHeaders(s);
        return this->account("GET", "/v2/api/user/online", {}, headers)["status"].asInt();
    };
    EXPECT_EQ(check(), 200);
    // The same user from another client id ends the earlier session: the check that answered 200
    // before now gets 401.
    login("13800138000", "secret1", "OTHER-PC");
    EXPECT_EQ(check(), 401);
}

TEST_F(AccountApiTest, TokensThatDoNotMatchAre401) {
    const auto s = login("13800138000", "secret1");
    auto status = [&](const std::map<std::string, std::string>& headers) {
        return this->account("GET", "/v2/api/payment/my", {}, headers)["status"].asInt();
    };
    // The baseline: untouched headers are accepted, so each 401 below comes from the one field
    // changed in its copy.
    EXPECT_EQ(status(SignedHeaders(s)), 200);
    auto wrongSecret = s;
    wrongSecret.secret = "00000000000000000000000000000000";
    auto wrongUid = s;
    // The sid still belongs to user 10001, so a uid of 10002 contradicts the session.
    wrongUid.uid = 10002;
    auto wrongSid = s;
    wrongSid.sid = "unknown";
    EXPECT_EQ(status(SignedHeaders(wrongSecret)), 401);
    EXPECT_EQ(status(SignedHeaders(wrongUid)), 401);
    EXPECT_EQ(status(SignedHeaders(wrongSid)), 401);
    // Missing and unparsable authorization get the same 401 as a wrong signature.
    EXPECT_EQ(status({}), 401);
    EXPECT_EQ(status({{"Authorization", "APIV3 garbage"}}), 401);
    const Json::Value refused = this->account("GET", "/v2/api/payment/my");
    EXPECT_EQ(refused["message"].asString(), "用户验证失败");
    EXPECT_FALSE(refused["success"].asBool());
}

// The form's "password" is the old password and "n" the new one. A wrong old one gives 403 and a
// too short new one 400, and the same session can still make the change after both refusals.
TEST_F(AccountApiTest, PasswordChangeNeedsTheOldPassword) {
    const auto s = login("13800138000", "secret1");
    auto change = [&](const std::string& plain) {
        return this->account("POST", "/v2/api/user/passwd", Seal(plain).body, SignedHeaders(s));
    };
    EXPECT_EQ(change("password=wrong1&n=fresh123")["status"].asInt(), 403);
    EXPECT_EQ(change("password=secret1&n=abc")["status"].asInt(), 400);
    const Json::Value ok = change("password=secret1&n=fresh123");
    EXPECT_EQ(ok["status"].asInt(), 200);
    EXPECT_TRUE(ok["success"].asBool());
    // The unsigned request that follows names this new password correctly, so its 401 is due to
    // the missing signature alone.
    EXPECT_EQ(account("13800138000").password, "fresh123");
    // Unsigned: refused before the body is even looked at.
    EXPECT_EQ(this->account("POST", "/v2/api/user/passwd",
                            Seal("password=fresh123&n=x123456").body)["status"]
                  .asInt(),
              401);
}

// The balance is reported in whole units but stored in cents: 50.0 is 5000 cents, and 8000 after
// the deposit means the card added 3000. The request's amount is 0.00, so the value comes from the
// card and not from the form.
TEST_F(AccountApiTest, BalanceAndDepositWithARechargeCard) {
    const auto s = login("13800138000", "secret1");
    EXPECT_DOUBLE_EQ(
        signedCall(s, HostRole::Account, "GET", "/v2/api/payment/my")["data"]["balance"].asDouble(),
        50.0);
    auto deposit = [&](const std::string& code) {
        // The card number travels as "key=<number>" in Base64 inside the extra field, within the
        // sealed form.
        const std::string extra = svc::Base64Encode("key=" + code);
        return signedCall(s, HostRole::Account, "POST", "/v2/api/payment/deposit",
                          Seal("amount=0.00&way=2&extra=" + extra).body);
    };
    const Json::Value ok = deposit("12345678901234");
    EXPECT_EQ(ok["status"].asInt(), 200);
    EXPECT_EQ(account("13800138000").balanceCents, 8000);
    EXPECT_EQ(deposit("12345678901234")["status"].asInt(), 409);  // used
    // An unknown number and one of the wrong length both answer 404, whereas the spent card above
    // answers 409.
    EXPECT_EQ(deposit("99999999999999")["status"].asInt(), 404);
    EXPECT_EQ(deposit("1234")["status"].asInt(), 404);
    EXPECT_EQ(
        signedCall(s, HostRole::Account, "POST", "/v2/api/payment/deposit",
                   Seal("amount=0.00&way=1&extra=" + svc::Base64Encode("key=1")).body)["status"]
            .asInt(),
        400);
    // Still one card's worth: the repeated card, the unknown ones and the refused way of paying
    // added nothing.
    EXPECT_EQ(account("13800138000").balanceCents, 8000);
}

// These cases read the HTTP status through raw, where the tests above read the status inside the
// JSON body. An unknown path gives 404, and a known path with the wrong method gives 405.
TEST_F(AccountApiTest, UnknownPathsAndMethodsAreRefusedByHttpStatus) {
    EXPECT_EQ(raw(HostRole::Account, "GET", "/v2/api/nothing").httpStatus, 404);
    EXPECT_EQ(raw(HostRole::Account, "GET", "/v2/api/user/login").httpStatus, 405);
    // A path of another host is unknown here.
    EXPECT_EQ(raw(HostRole::Account, "GET", "/api/client/networkstatus").httpStatus, 404);
    // The error also has a JSON body, whose status repeats the HTTP one.
    const ServiceAnswer answer = raw(HostRole::Account, "GET", "/x");
    EXPECT_EQ(testing::JsonOf(answer.body)["status"].asInt(), 404);
}

}  // namespace
}  // namespace tvl::sim
