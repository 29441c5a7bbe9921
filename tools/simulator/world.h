// The simulated service's state: accounts, sessions, SMS codes, devices on line, products,
// services, orders, recharge cards, sub-accounts and the gateway's tickets. A plain model: not
// thread safe, its owner serialises every access with one mutex.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/simulator/radio_env.h"

namespace tvl::sim {

// Wall-clock time in whole seconds since 1970; tests inject their own.
using UnixClock = std::function<std::int64_t()>;
UnixClock RealUnixClock();

inline constexpr std::int64_t kSecondsPerDay = 86400;
inline constexpr std::int64_t kCodeLifetimeSeconds = 300;
inline constexpr std::int64_t kTicketLifetimeSeconds = 300;
inline constexpr int kNetworkProductType = 4;

struct Product {
    int id = 0;
    std::string name;
    int appProductType = kNetworkProductType;
    double days = 30;  // time one purchase adds
    std::int64_t priceCents = 0;
    std::string currency = "元";
    std::string promo;
    bool defaultAutoPay = false;
    int defaultTimeAdd = 1;
    bool shareable = false;  // a sharing package: its holder may bind sub-accounts
    int shareLimit = 2;
    std::vector<int> upgradeFrom;         // products this one upgrades
    std::int64_t upgradePriceCents = -1;  // price as an upgrade; -1: the normal price
    bool offered = true;                  // listed as a plain purchase
};

struct Service {
    int serviceId = 0;
    int productId = 0;
    std::int64_t endTime = 0;
    bool autoPay = false;
};

struct Device {
    std::string clientId;
    std::string method;  // display text
    std::string mac;     // set for devices let through by the gateway
    std::int64_t since = 0;
};

struct Account {
    int uid = 0;
    std::string mobile;
    std::string password;
    std::int64_t balanceCents = 0;
    std::int64_t arrearsCents = 0;
    int maxDevices = 2;
    std::string loginNotice;  // shown by the client after log-in when not empty
    std::vector<Service> services;
    std::vector<Device> online;                          // in the order they came on line
    std::map<std::string, std::string> offlineMessages;  // client id -> text
    int mainUid = 0;                                     // set on a sub-account
    std::vector<int> children;                           // sub-accounts of a main account
};

struct Session {
    std::string sid;
    std::string secret;  // keys the HMAC of every token
    int uid = 0;
    std::string app;
    long long device = 0;
    std::string clientId;
    bool valid = true;  // false once signed in elsewhere
};

enum class CodePurpose { Signup = 1, Reset = 2, Share = 3 };

struct Verification {
    std::string id;
    std::string mobile;
    std::string code;
    CodePurpose purpose = CodePurpose::Signup;
    int ownerUid = 0;  // reset: the account; share: the main account
    std::int64_t created = 0;
    bool used = false;
};

struct Order {
    int id = 0;
    int uid = 0;
    int productId = 0;
    std::string productName;
    std::int64_t needPayCents = 0;
    bool autoPay = false;
    int timeAddType = 1;
    int amount = 1;
    bool upgrade = false;
    int upgradeServiceId = 0;
    std::string payArgs;
    std::string payCallback;
    bool done = false;
};

struct RechargeCard {
    std::string code;
    std::int64_t amountCents = 0;
    int usedBy = 0;  // uid, 0 while unused
};

// A one-time ticket of the gateway: authorisation (after startnetwork) or log-out (after
// stopnetwork).
struct GatewayTicket {
    std::string token;
    bool logout = false;
    int uid = 0;
    std::string clientId;
    std::string mac;
    std::int64_t expires = 0;
};

struct Report {
    std::string kind;  // "appstart" or "user_login"
    std::string clientId;
    std::string proxyNode;
    int isFirst = -1;
    int uid = 0;
    std::int64_t time = 0;
};

// Where the simulated peers listen; filled in by the simulator once its sockets are bound.
struct Topology {
    std::string gatewayId = "TavrinGW01";
    std::string gatewayAddress = "127.0.0.1";
    std::uint16_t gatewayPort = 0;
    std::vector<std::uint16_t> nodePorts;
    std::uint16_t billingPort = 0;
};

class World {
public:
    explicit World(UnixClock clock = RealUnixClock());

    // Replaces the whole state (not the topology) with a seed document; on error the state is
    // left empty and `error` says why.
    bool loadSeed(const Json::Value& seed, std::string* error);
    // A readable picture of the state, for the admin interface.
    Json::Value dump() const;

    std::int64_t now() const { return clock_(); }
    std::string randomHex(std::size_t bytes) const;
    std::string randomDigits(std::size_t count) const;

    Account* accountByMobile(std::string_view mobile);
    Account* accountByUid(long long uid);
    Account& addAccount(const std::string& mobile, const std::string& password);
    static bool ValidMobile(std::string_view mobile);

    Session& openSession(Account& account, const std::string& app, long long device,
                         const std::string& clientId);
    Session* validSession(std::string_view sid);
    // Every session of the account stops being accepted (signed in elsewhere).
    void endSessions(int uid);

    Verification& addVerification(CodePurpose purpose, const std::string& mobile, int ownerUid);
    Verification* verification(std::string_view id);
    const Verification* lastVerificationFor(std::string_view mobile) const;

    const Product* product(int id) const;
    // The account's network package that has not ended, latest end first; nullptr when none.
    Service* currentService(Account& account);
    bool holdsSharingPackage(Account& account);
    int shareLimit(Account& account);
    // 1 main account of a sharing package, 2 sub-account, 0 neither.
    int userPackageType(Account& account);
    Service& addService(Account& account, int productId, std::int64_t endTime, bool autoPay);
    // Applies a paid or free order to the account's services.
    void fulfil(Order& order);

    Order& addOrder();
    Order* order(long long id);
    RechargeCard* card(std::string_view code);
    static bool ValidCardCode(std::string_view code);

    Device* onlineDevice(Account& account, std::string_view clientId);
    // Takes the device off line: off the account's list and out of the gateway; a non-empty
    // message is kept for its next status poll.
    void takeOffline(Account& account, const std::string& clientId, const std::string& message);
    void bringOnline(Account& account, Device device);

    GatewayTicket& addTicket(bool logout, int uid, const std::string& clientId,
                             const std::string& mac);
    // Removes and returns a ticket that has not expired.
    std::optional<GatewayTicket> takeTicket(std::string_view token, bool logout);
    bool macAuthorised(const std::string& mac) const { return authorisedMacs.count(mac) != 0; }

    void addReport(Report report);

    // State, public for the request handlers.
    Topology topology;
    std::string passwordKeyText;
    bool requirePackage = false;
    std::vector<std::string> nodeNames;
    std::optional<RadioEnvironment> seedRadio;
    std::vector<Product> products;
    std::map<int, Account> accounts;
    std::map<std::string, Session, std::less<>> sessions;
    std::vector<Verification> verifications;
    std::map<int, Order> orders;
    std::vector<RechargeCard> cards;
    std::vector<GatewayTicket> tickets;
    std::map<std::string, std::pair<int, std::string>> authorisedMacs;  // mac -> uid, client id
    std::vector<Report> reports;

private:
    void clear();
    UnixClock clock_;
    int nextUid_ = 10001;
    int nextServiceId_ = 5001;
    int nextOrderId_ = 900001;
};

}  // namespace tvl::sim
