// tavrinctl as a black box against the simulator's seeded world: balance, package, offers,
// purchases (confirmed with --yes, refused without a terminal, confirmed or cancelled on a
// terminal in-process), recharge, automatic renewal and shared sub-accounts.
#include <json/json.h>

#include <gtest/gtest.h>

#include <sstream>

#include "client/cli/cli.h"
#include "tests/cli/cli_fixture.h"

namespace tvl::test {
namespace {

// Its helpers look from both sides: OfferIndex asks the program, as a user would, while Orders
// reads the simulator's own state.
class CliBilling : public CliTest {
protected:
    // The index `offers` gives the offer with this heading; -1 when it is not offered.
    int OfferIndex(const std::string& title) {
        ProgramResult r;
        const Json::Value v = CtlJson({"offers"}, &r);
        // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and so
        // cannot be used in a function returning int.
        EXPECT_EQ(r.status, 0) << Describe(r);
        for (const Json::Value& o : v["offers"]) {
            if (o["title"].asString() == title) {
                return o["index"].asInt();
            }
        }
        // Records a failure without stopping the test, so callers check for -1 with ASSERT_GE
        // before they pass the index to a purchase.
        ADD_FAILURE() << "no offer " << title << " in " << v.toStyledString();
        return -1;
    }
    // Counts the orders of the whole simulated world, not those of one account.
    std::size_t Orders() { return AdminGet("/admin/state")["state"]["orders"].size(); }
};

TEST_F(CliBilling, BalanceAndArrears) {
    LogIn(kAtLimit);
    ProgramResult r;
    const Json::Value v = CtlJson({"balance"}, &r);
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_DOUBLE_EQ(v["balance"].asDouble(), 2.0);
    EXPECT_DOUBLE_EQ(v["arrears"].asDouble(), 8.5);
    r = Ctl({"balance"});
    // The plain form prints one decimal, so 2 appears as "2.0".
    EXPECT_NE(r.out.find("balance: 2.0\narrears: 8.5\n"), std::string::npos) << r.out;
}

TEST_F(CliBilling, BalanceFailsWithTheAccountHostDown) {
    // Logging in needs the account host as well, so it has to happen before the fault is set.
    LogIn(kAtLimit);
    Json::Value fault(Json::objectValue);
    fault["down"] = true;
    SetFault("account", fault);
    const ProgramResult r = Ctl({"balance"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("the balance could not be read"), std::string::npos) << r.err;
}

TEST_F(CliBilling, CurrentPackage) {
    LogIn(kMonthly);
    ProgramResult r;
    Json::Value v = CtlJson({"services"}, &r);
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_TRUE(v["hasPackage"].asBool());
    EXPECT_EQ(v["package"]["name"].asString(), "包月套餐");
    EXPECT_FALSE(v["package"]["autoPay"].asBool());
    EXPECT_GT(v["package"]["endTime"].asInt64(), 0);
    r = Ctl({"services"});
    EXPECT_NE(r.out.find("package: 包月套餐\n到期时间:"), std::string::npos) << r.out;

    // Replaces the saved log-in, so the commands that follow act for this account. Having no
    // package is a valid answer with status 0, not an error.
    LogIn(kPlain);
    v = CtlJson({"services"}, &r);
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_FALSE(v["hasPackage"].asBool());
}

TEST_F(CliBilling, OffersIncludeTheUpgradeOfTheCurrentPackage) {
    LogIn(kMonthly);
    ProgramResult r;
    const Json::Value v = CtlJson({"offers"}, &r);
    ASSERT_EQ(r.status, 0) << Describe(r);
    // The checks in the loop run only if the offer is found; without this flag a list lacking it
    // would pass.
    bool upgrade = false;
    for (const Json::Value& o : v["offers"]) {
        if (o["title"].asString() == "升级为家庭共享套餐") {
            upgrade = true;
            EXPECT_TRUE(o["upgrade"].asBool());
            EXPECT_EQ(o["price"].asString(), "15.0元");
            EXPECT_EQ(o["productId"].asInt(), 201);
        }
    }
    EXPECT_TRUE(upgrade) << v.toStyledString();
}

TEST_F(CliBilling, BuyAnUpgradeWithYes) {
    LogIn(kMonthly);
    // Looked up by title, because an index is just a position in the offers of the logged-in
    // account.
    const int index = OfferIndex("升级为家庭共享套餐");
    ASSERT_GE(index, 0);
    ProgramResult r;
    const Json::Value v = CtlJson({"buy", std::to_string(index), "--yes"}, &r);
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(v["question"].asString(), "升级家庭共享套餐,需要支付15.00");
    // The account starts with 50.00, as the terminal test below shows, and the upgrade costs
    // 15.00, which leaves 35.00. This is the figure the program prints; the last line compares it
    // with the simulator's account.
    EXPECT_DOUBLE_EQ(v["balance"].asDouble(), 35.0);
    EXPECT_EQ(v["package"]["name"].asString(), "家庭共享套餐");
    EXPECT_DOUBLE_EQ(Account(kMonthly)["balance"].asDouble(), 35.0);
}

// Started by Ctl, the program has no terminal to ask on, so it must refuse with status 2 instead
// of taking silence for consent. The order count shows that nothing was bought.
TEST_F(CliBilling, BuyRefusesWithoutATerminalAndWithoutYes) {
    LogIn(kMonthly);
    const ProgramResult r = Ctl({"buy", "0"});
    EXPECT_EQ(r.status, 2) << Describe(r);
    EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
    EXPECT_EQ(Orders(), 0u);
}

TEST_F(CliBilling, BuyWithTooLittleMoney) {
    LogIn(kPlain);
    const int index = OfferIndex("包月套餐");
    ASSERT_GE(index, 0);
    ProgramResult r = Ctl({"buy", std::to_string(index), "--yes"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("余额不足,请先充值!"), std::string::npos) << r.err;

    // An index that is not on offer gives status 1, not 2: it is a valid number, and only the list
    // of offers can show that it is wrong.
    r = Ctl({"buy", "99", "--yes"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("no offer with index 99"), std::string::npos) << r.err;
}

TEST_F(CliBilling, OrderRefusedByTheBillingHost) {
    LogIn(kMonthly);
    Json::Value fault(Json::objectValue);
    fault["status"] = 503;
    // Limits the fault to the order request, so the steps before it still work and the failure
    // comes from placing the order. The 503 is reported with the same text as a failed connection.
    fault["path"] = "/api2/product/order";
    SetFault("billing", fault);
    const ProgramResult r = Ctl({"buy", "0", "--yes"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("[业务服务器]无法连接或连接超时"), std::string::npos) << r.err;
}

TEST_F(CliBilling, ThePaymentIsConfirmedOrCancelledOnTheTerminal) {
    LogIn(kMonthly);
    const int index = OfferIndex("升级为家庭共享套餐");
    ASSERT_GE(index, 0);
    // From here the program's code runs inside the test process, through cli::RunCli, because a
    // scripted terminal object cannot be handed to a separate process. The index was found before
    // this, with a normal run.
    RunHereInTheSandbox();
    const std::vector<std::string> args = {"buy", std::to_string(index)};

    ScriptedTerminal no;
    no.tty = true;
    no.lines = {"n"};
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::RunCli(args, {out, err, no}), 1);
    EXPECT_NE(err.str().find("payment cancelled"), std::string::npos) << err.str();
    // Exactly one question, and the answer "n" leaves the balance at 50.0.
    ASSERT_EQ(no.prompts.size(), 1u);
    EXPECT_EQ(no.prompts[0].first, "升级家庭共享套餐,需要支付15.00 [y/N] ");
    EXPECT_DOUBLE_EQ(Account(kMonthly)["balance"].asDouble(), 50.0);

    // A fresh terminal and fresh streams, so that output of the cancelled run cannot satisfy the
    // checks of this one. The same arguments are used again, as the cancelled payment bought
    // nothing.
    ScriptedTerminal yes;
    yes.tty = true;
    yes.lines = {"y"};
    std::ostringstream out2;
    std::ostringstream err2;
    EXPECT_EQ(cli::RunCli(args, {out2, err2, yes}), 0) << err2.str();
    EXPECT_NE(out2.str().find("购买成功!"), std::string::npos) << out2.str();
    EXPECT_DOUBLE_EQ(Account(kMonthly)["balance"].asDouble(), 35.0);
}

TEST_F(CliBilling, RechargeSettlesTheArrears) {
    LogIn(kAtLimit);
    ProgramResult r;
    const Json::Value v = CtlJson({"deposit", "12345678901234"}, &r);
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_DOUBLE_EQ(v["balance"].asDouble(), 43.5);  // 2.0 + 50 - 8.5
    // The same card a second time: it is well formed, so the request goes out and the service
    // refuses it, with status 1.
    r = Ctl({"deposit", "12345678901234"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("Tavrin平台服务器:充值卡已使用(409)"), std::string::npos) << r.err;

    // Thirteen digits, one short of the shorter accepted length, are refused as an input error
    // with status 2.
    r = Ctl({"deposit", "1234567890123"});
    EXPECT_EQ(r.status, 2) << Describe(r);
    EXPECT_NE(r.err.find("请输入14或者20位充值密码"), std::string::npos) << r.err;
}

TEST_F(CliBilling, AutomaticRenewal) {
    LogIn(kMonthly);
    ProgramResult r;
    // Without an argument the command switches renewal on.
    Json::Value v = CtlJson({"autopay"}, &r);
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_TRUE(v["autoPay"].asBool());
    EXPECT_TRUE(v["changed"].asBool());
    // Asking for the state it already has succeeds, and "changed" is then false; a script can tell
    // the two apart without looking up the state first.
    v = CtlJson({"autopay", "on"}, &r);
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_TRUE(v["autoPay"].asBool());
    EXPECT_FALSE(v["changed"].asBool());
    v = CtlJson({"autopay", "off"}, &r);
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_FALSE(v["autoPay"].asBool());
    // Read from the simulator, to show that switching off reached the service and not just the
    // program's output.
    EXPECT_FALSE(Account(kMonthly)["services"][0]["autoPay"].asBool());

    LogIn(kPlain);
    r = Ctl({"autopay"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("no current package"), std::string::npos) << r.err;
}

// One command seen from three accounts: the main account lists its sub-accounts, the sub-account
// names its main account, and an account without sharing gets "none" instead of an error.
TEST_F(CliBilling, SharingAsMainSubAndNeither) {
    LogIn(kFamily);
    ProgramResult r;
    Json::Value v = CtlJson({"share"}, &r);
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(v["role"].asString(), "main");
    ASSERT_EQ(v["subAccounts"].size(), 1u);
    EXPECT_EQ(v["subAccounts"][0]["mobile"].asString(), kSub);
    EXPECT_EQ(v["subAccounts"][0]["uid"].asInt(), 10004);

    LogIn(kSub);
    v = CtlJson({"share"}, &r);
    EXPECT_EQ(v["role"].asString(), "sub");
    EXPECT_EQ(v["mainInfo"].asString(), kFamily);

    LogIn(kPlain);
    v = CtlJson({"share"}, &r);
    EXPECT_EQ(v["role"].asString(), "none");
}

TEST_F(CliBilling, BindASubAccountWithItsSmsCodeAndUnbindIt) {
    LogIn(kFamily);
    // No code has been requested for this number yet, so the program stops and names the command
    // to run first.
    ProgramResult r = Ctl({"share-bind", kPlain, "123456"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("run tavrinctl share-code 13900139000 first"), std::string::npos) << r.err;

    r = Ctl({"share-code", kPlain});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_NE(r.out.find("验证码已发送成功"), std::string::npos) << r.out;
    r = Ctl({"share-bind", kPlain, SmsCode(kPlain)});
    ASSERT_EQ(r.status, 0) << Describe(r);

    Json::Value v = CtlJson({"share"}, &r);
    // The seeded sub-account plus the one just bound. After the unbind below, one remains.
    ASSERT_EQ(v["subAccounts"].size(), 2u) << v.toStyledString();

    r = Ctl({"share-unbind", "10002"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_NE(r.out.find("解绑成功!"), std::string::npos) << r.out;
    v = CtlJson({"share"}, &r);
    EXPECT_EQ(v["subAccounts"].size(), 1u);

    // Repeated on purpose: the sub-account is gone, so the service answers 404 and the command
    // fails instead of passing as already done.
    r = Ctl({"share-unbind", "10002"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("APP服务器:子账号不存在(404)"), std::string::npos) << r.err;
}

// These commands need the saved log-in, and a new test starts without one. SCOPED_TRACE tells
// which command failed.
TEST_F(CliBilling, CommandsOfALoggedInUserSayWhenThereIsNone) {
    for (const char* command : {"balance", "services", "offers", "autopay", "share"}) {
        SCOPED_TRACE(command);
        const ProgramResult r = Ctl({command});
        EXPECT_EQ(r.status, 1) << Describe(r);
        EXPECT_NE(r.err.find("not logged in"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace tvl::test
