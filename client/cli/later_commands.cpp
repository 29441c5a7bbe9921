// Commands whose workers are not in this tree yet.
#include "client/cli/session.h"

namespace tvl::cli {

namespace {
// Shared body of the commands below: it reports the failure and hands back fail's result as the
// command's status. It checks no log-in, reads no arguments and starts no worker, so nothing is
// awaited.
int Later(Session& s) {
    return s.report.fail("not available in this build yet");
}
}  // namespace

int RunBalance(Session& s) {
    return Later(s);
}
int RunServices(Session& s) {
    return Later(s);
}
int RunOffers(Session& s) {
    return Later(s);
}
int RunBuy(Session& s) {
    return Later(s);
}
int RunDeposit(Session& s) {
    return Later(s);
}
int RunAutopay(Session& s) {
    return Later(s);
}
int RunShare(Session& s) {
    return Later(s);
}
int RunShareCode(Session& s) {
    return Later(s);
}
int RunShareBind(Session& s) {
    return Later(s);
}
int RunShareUnbind(Session& s) {
    return Later(s);
}

}  // namespace tvl::cli
