/*
 * Holds the fixed table of service requests and the lookups on it. A request number selects a row
 * by position, so the rows have to stand in number order without gaps, which is checked at compile
 * time. Rows may share a path and still differ in how they are sent or judged: 13 and 16 ask for
 * the same networkstatus path, but of the two only 13 follows redirects and has failure texts. The
 * table is constant, so references and spans handed out stay valid for the whole run and need no
 * lock.
 */
#include "client/service/catalogue.h"

#include <array>
#include <cstdlib>

namespace tvl::service {

namespace {

using enum HostRole;
using BK = BodyKind;
using ST = SuccessTest;
using FF = FailureFamily;
using HB = HeaderBlock;

// Names for the followRedirects column, so that a bare true or false need not be decoded in a row
// of ten fields. Row fields are positional: a new field in the middle of RequestDescriptor has to
// be added to each row at the same place.
constexpr bool kFollow = true;
constexpr bool kStay = false;

// clang-format off
constexpr std::array<RequestDescriptor, kLastRequest> kCatalogue{{
    // #  host       method  path                                          block  body    ms     follow   test           family
    {1,  Account,   "POST", "/v2/api/user/valid",                         HB::A, BK::Plain,  10000, kFollow, ST::SuccessAnd200, FF::Platform},
    {2,  Account,   "POST", "/v2/api/user/valid",                         HB::B, BK::Plain,  10000, kFollow, ST::SuccessAnd200, FF::Platform},
    {3,  Account,   "POST", "/v2/api/user/mobile_signup",                 HB::A, BK::Sealed, 10000, kFollow, ST::SuccessAnd200, FF::Platform},
    {4,  Account,   "POST", "/v2/api/user/reset",                         HB::B, BK::Sealed, 10000, kFollow, ST::SuccessAnd200, FF::Platform},
    {5,  Account,   "POST", "/v2/api/user/passwd",                        HB::C, BK::Sealed, 10000, kFollow, ST::SuccessAnd200, FF::Platform},
    {6,  Account,   "POST", "/v2/api/user/login",                         HB::B, BK::Sealed, 10000, kFollow, ST::SuccessAnd200, FF::Platform},
    {7,  Network,   "POST", "/api/client/synclogin",                      HB::C, BK::Reused, 30000, kFollow, ST::Status200,     FF::None},
    {8,  Analytics, "GET",  "/report/user_login",                         HB::C, BK::None,   10000, kFollow, ST::None,          FF::None},
    {9,  Account,   "GET",  "/v2/api/user/online",                        HB::F, BK::None,   10000, kFollow, ST::None,          FF::None},
    {10, Config,    "GET",  "/api/network/get_cfgserver",                 HB::None, BK::None, 10000, kFollow, ST::Status0,      FF::None},
    {11, Given,     "GET",  "",                                           HB::None, BK::None, 10000, kFollow, ST::Status0,      FF::None},
    {12, Analytics, "GET",  "/report/appstart?isFirst=%d",                HB::E, BK::None,   10000, kFollow, ST::None,          FF::None},
    {13, Network,   "GET",  "/api/client/networkstatus",                  HB::C, BK::None,   30000, kFollow, ST::Status200,     FF::Network},
    {14, Network,   "GET",  "/api/client/startnetwork?gw_id=%s&gw_address=%s&gw_port=%s&mac=%s",
                                                                          HB::C, BK::None,   10000, kFollow, ST::Status200,     FF::Network},
    {15, Given,     "GET",  "",                                           HB::C, BK::None,   30000, kFollow, ST::RawBytes,      FF::None},
    {16, Network,   "GET",  "/api/client/networkstatus",                  HB::C, BK::None,   30000, kStay,   ST::Status200,     FF::None},
    {17, Network,   "GET",  "/api/client/stopnetwork",                    HB::C, BK::None,   10000, kStay,   ST::Status200,     FF::Network},
    {18, Given,     "GET",  "",                                           HB::None, BK::None, 10000, kFollow, ST::RawBytes,     FF::None},
    // 19: the order and deposit workers show the platform text; the balance refresh ignores it.
    {19, Account,   "GET",  "/v2/api/payment/my",                         HB::C, BK::None,   10000, kStay,   ST::Status200,     FF::Platform},
    {20, Billing,   "GET",  "/api2/user/credit",                          HB::C, BK::None,   10000, kStay,   ST::Status200,     FF::None},
    {21, Billing,   "GET",  "/api2/product/user/all",                     HB::D, BK::None,   10000, kFollow, ST::Status200,     FF::None},
    {22, Billing,   "GET",  "/api2/product/upgrades?app_id=tavrinlink",   HB::C, BK::None,   10000, kStay,   ST::Status200,     FF::None},
    {23, Billing,   "POST", "/api2/product/user/service/change",          HB::C, BK::Plain,  10000, kStay,   ST::Status200,     FF::None},
    {24, Billing,   "POST", "/api2/product/order/service",                HB::C, BK::Plain,  10000, kFollow, ST::Status200,     FF::Order},
    {25, Billing,   "POST", "/api2/order/complete/auto",                  HB::C, BK::Plain,  10000, kFollow, ST::Status200,     FF::OrderCompletion},
    {26, Account,   "POST", "/v2/api/payment/pay",                        HB::C, BK::Sealed, 10000, kFollow, ST::Status200,     FF::Platform},
    {27, Account,   "POST", "/v2/api/payment/deposit",                    HB::C, BK::Sealed, 10000, kFollow, ST::Status200,     FF::Platform},
    {28, Billing,   "POST", "/api2/user/credit/settle",                   HB::C, BK::Plain,  10000, kFollow, ST::None,          FF::None},
    {29, Network,   "POST", "/api/client/mysharepackageInfo",             HB::C, BK::None,   10000, kStay,   ST::Status200,     FF::None},
    {30, Network,   "POST", "/api/client/bindshareuser",                  HB::C, BK::Plain,  10000, kStay,   ST::Status200,     FF::Network},
    {31, Network,   "POST", "/api/client/validbindshareuser",             HB::C, BK::Plain,  10000, kStay,   ST::Status200,     FF::Network},
    {32, Network,   "POST", "/api/client/unbindshareuser",                HB::C, BK::Plain,  10000, kStay,   ST::Status200,     FF::Network},
    {33, Given,     "GET",  "",                                           HB::None, BK::None, 10000, kFollow, ST::RawBytes,     FF::None},
}};
// clang-format on

constexpr bool NumbersMatchPositions() {
    // The array has kLastRequest places whatever the number of rows written, and a place without a
    // row is zero-filled. Its number is then 0: with 32 rows, index 32 holds 0 instead of 33 and
    // the check fails. A swapped or repeated row fails the same way.
    for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
        if (kCatalogue[i].number != static_cast<int>(i) + 1) {
            return false;
        }
    }
    return true;
}
// Stops the build rather than letting a lookup return a neighbour's row. To add a request, raise
// kLastRequest and append its row with that number.
static_assert(NumbersMatchPositions(), "catalogue rows must be in number order");

}  // namespace

const RequestDescriptor& CatalogueRequest(int number) {
    // Guards the subtraction and the index below: 0 would become a huge unsigned index and 34
    // would read past the end. Aborting ends the process, so a number that comes from data must be
    // checked by the caller first.
    if (number < kFirstRequest || number > kLastRequest) {
        std::abort();
    }
    // Number 1 sits at index 0, so request 33 is read from index 32. The caller gets a reference
    // into the table, not a copy.
    return kCatalogue[static_cast<std::size_t>(number - 1)];
}

std::span<const RequestDescriptor> Catalogue() {
    return kCatalogue;
}

std::uint16_t DefaultPortOf(HostRole role) {
    // Row 10 is the one row with the Config role, so get_cfgserver goes to 9527 when its setting
    // names no port. Row 11 is Given and falls back to 80 like the other roles.
    return role == HostRole::Config ? kConfigHostPort : kDefaultPort;
}

}  // namespace tvl::service
