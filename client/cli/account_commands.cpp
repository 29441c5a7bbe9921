// The account commands: log-in, registration and password reset with SMS codes, password change,
// the online check, the node configuration and the start-up report. Each starts the same worker
// as its window and waits for the same message.
#include <string>

#include "client/cli/pending_codes.h"
#include "client/cli/session.h"
#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/core/worker.h"
#include "client/frontend/input_checks.h"
#include "client/frontend/result_texts.h"
#include "client/service/account.h"
#include "client/service/node_config.h"

namespace tvl::cli {

using namespace frontend;

namespace {

// The windows' texts for a failure that came without one.

int NoPassword(Session& s) {
    return s.report.fail("no password on standard input", kExitUsage);
}

// Runs `job` on a worker of its own; when it ends, the console window gets kCliJobDone with the
// job's result. For the workers that post nothing themselves.
template <typename Job>
void StartReportingJob(Session& s, Job job) {
    const platform::WindowId window = s.id();
    core::StartWorkerJob(
        [window, job] {
            platform::PostMessage(window, kCliJobDone, static_cast<std::uintptr_t>(job()));
        },
        window, {kCliJobDone, {}});
}

// The SMS code of a registration or reset: the same check, the window's failure text, and the
// verification kept for the command that takes the code.
int RequestCode(Session& s, CodePurpose purpose) {
    const std::string& mobile = s.arg(0);
    if (const CheckResult bad = CheckCodeRequest(Utf8(mobile))) {
        return s.badInput(*bad);
    }
    const bool signup = purpose == CodePurpose::Signup;
    if (signup) {
        service::RequestSignupCodeAsync(s.ctx, s.env, mobile, s.id());
    } else {
        service::RequestResetCodeAsync(s.ctx, s.env, mobile, s.id());
    }
    platform::Message m;
    if (!s.await({signup ? core::UM_REGISTER_CODE_RESULT : core::UM_RESET_CODE_RESULT}, m)) {
        return s.noAnswer();
    }
    if (!Succeeded(m)) {
        return s.report.fail(TextOr(m, texts::kCodeFailed));
    }
    // A reset code's answer names the account; the reset sends that id back.
    SavePendingCode(s.settingsDir, purpose,
                    {mobile, s.ctx.verifyId.get(), signup ? 0 : s.ctx.uid.get()});
    s.report.line("code sent by SMS to " + Utf8(mobile));
    s.report.set("mobile", Utf8(mobile));
    return s.report.succeed();
}

}  // namespace

int RunLogin(Session& s) {
    const std::string& mobile = s.arg(0);
    const auto password = ReadPassword(s.terminal, s.arg(1), "Password", false);
    if (!password) {
        return NoPassword(s);
    }
    if (const CheckResult bad = CheckLogin(Utf8(mobile), Utf8(password->value))) {
        return s.badInput(*bad);
    }
    service::LoginAsync(s.ctx, s.env, mobile, password->value, s.id());
    platform::Message m;
    if (!s.await({core::UM_LOGIN_RESULT}, m)) {
        return s.noAnswer();
    }
    if (!Succeeded(m)) {
        return s.report.fail(TextOr(m, texts::kLoginFailed));
    }
    // A notice of the service comes first, as the log-in window shows it before it saves.
    const std::string notice = TextOf(m);
    if (!notice.empty()) {
        s.report.line(notice);
        s.report.set("notice", notice);
    }
    s.ctx.SaveCredentials();
    s.report.line("logged in as " + Utf8(mobile));
    s.report.set("mobile", Utf8(mobile));
    s.report.set("uid", s.ctx.uid.get());
    return s.report.succeed();
}

int RunSignupCode(Session& s) {
    return RequestCode(s, CodePurpose::Signup);
}

int RunResetCode(Session& s) {
    return RequestCode(s, CodePurpose::Reset);
}

int RunSignup(Session& s) {
    const std::string& mobile = s.arg(0);
    const std::string& code = s.arg(2);
    const auto password = ReadPassword(s.terminal, s.arg(1), "Password", true);
    if (!password) {
        return NoPassword(s);
    }
    if (const CheckResult bad = CheckSignup(Utf8(mobile), Utf8(password->value), code)) {
        return s.badInput(*bad);
    }
    if (password->value != password->repeated) {
        return s.badInput(texts::kSamePassword);
    }
    // Without a code asked for this number the request goes as it is; the service refuses it.
    const auto pending = LoadPendingCode(s.settingsDir, CodePurpose::Signup, mobile);
    s.ctx.verifyId = pending ? pending->verifyId : std::string();
    service::SignupAsync(s.ctx, s.env, mobile, password->value, code, s.id());
    platform::Message m;
    if (!s.await({core::UM_SIGNUP_RESULT}, m)) {
        return s.noAnswer();
    }
    if (!Succeeded(m)) {
        return s.report.fail(TextOr(m, texts::kSignupFailed));
    }
    ClearPendingCode(s.settingsDir, CodePurpose::Signup);
    s.report.line("registered " + Utf8(mobile) + "; log in with: tavrinctl login " + Utf8(mobile) +
                  " -");
    s.report.set("mobile", Utf8(mobile));
    return s.report.succeed();
}

int RunReset(Session& s) {
    const std::string& mobile = s.arg(0);
    const std::string& code = s.arg(2);
    const auto password = ReadPassword(s.terminal, s.arg(1), "New password", true);
    if (!password) {
        return NoPassword(s);
    }
    if (const CheckResult bad =
            CheckReset(Utf8(mobile), Utf8(password->value), Utf8(password->repeated), code)) {
        return s.badInput(*bad);
    }
    const auto pending = LoadPendingCode(s.settingsDir, CodePurpose::Reset, mobile);
    s.ctx.verifyId = pending ? pending->verifyId : std::string();
    if (pending) {
        s.ctx.uid = pending->uid;
    }
    service::ResetPasswordAsync(s.ctx, s.env, mobile, password->value, code, s.id());
    platform::Message m;
    if (!s.await({core::UM_RESET_RESULT}, m)) {
        return s.noAnswer();
    }
    if (!Succeeded(m)) {
        return s.report.fail(TextOr(m, texts::kResetFailed));
    }
    ClearPendingCode(s.settingsDir, CodePurpose::Reset);
    s.report.line("password reset for " + Utf8(mobile) + "; log in with: tavrinctl login " +
                  Utf8(mobile) + " -");
    s.report.set("mobile", Utf8(mobile));
    return s.report.succeed();
}

int RunPasswd(Session& s) {
    if (!s.loggedIn()) {
        return s.notLoggedIn();
    }
    const auto current = ReadPassword(s.terminal, s.arg(0), "Current password", false);
    if (!current) {
        return NoPassword(s);
    }
    const auto fresh = ReadPassword(s.terminal, s.arg(1), "New password", true);
    if (!fresh) {
        return NoPassword(s);
    }
    if (const CheckResult bad =
            CheckPasswordChange(Utf8(current->value), Utf8(fresh->value), Utf8(fresh->repeated),
                                Utf8(s.ctx.password.get()))) {
        return s.badInput(*bad);
    }
    service::ChangePasswordAsync(s.ctx, s.env, current->value, fresh->value, s.id());
    platform::Message m;
    if (!s.await({core::UM_PASSWORD_RESULT}, m)) {
        return s.noAnswer();
    }
    if (!Succeeded(m)) {
        return s.report.fail(TextOr(m, texts::kPasswordChangeFailed));
    }
    // As the personal center does: the new password replaces the saved one.
    s.ctx.SaveCredentials();
    s.report.line(std::string(texts::kPasswordChanged));
    return s.report.succeed();
}

int RunOnlineCheck(Session& s) {
    if (!s.loggedIn()) {
        return s.notLoggedIn();
    }
    core::ClientContext* ctx = &s.ctx;
    const platform::WindowId window = s.id();
    StartReportingJob(s, [ctx, window, env = s.env] {
        service::CheckOnlineWorker({window, ctx}, env);
        return 0;
    });
    platform::Message m;
    // The worker's own message, when it posts one, comes before the end of its job.
    if (!s.await({core::UM_SIGNED_IN_ELSEWHERE, kCliJobDone}, m)) {
        return s.noAnswer();
    }
    const bool elsewhere = m.id == core::UM_SIGNED_IN_ELSEWHERE;
    s.report.set("signedInElsewhere", elsewhere);
    if (elsewhere) {
        return s.report.fail(texts::kSignedInElsewhere);
    }
    s.report.line("no sign-in elsewhere reported");
    return s.report.succeed();
}

int RunNodeConfig(Session& s) {
    core::ClientContext* ctx = &s.ctx;
    StartReportingJob(s,
                      [ctx, env = s.env] { return service::RefreshProxyNode(*ctx, env) ? 1 : 0; });
    platform::Message m;
    if (!s.await({kCliJobDone}, m)) {
        return s.noAnswer();
    }
    if (m.wParam == 0) {
        return s.report.fail("no proxy node: the configuration servers gave none");
    }
    const std::string node = Utf8(s.ctx.proxyNode.get());
    s.report.line("proxy node: " + node);
    s.report.set("proxyNode", node);
    return s.report.succeed();
}

int RunReport(Session& s) {
    core::ClientContext* ctx = &s.ctx;
    StartReportingJob(s, [ctx, env = s.env] { return service::ReportAppStart(*ctx, env); });
    platform::Message m;
    if (!s.await({kCliJobDone}, m)) {
        return s.noAnswer();
    }
    const bool first = m.wParam != 0;
    s.report.line(std::string("start-up report sent (first run: ") + (first ? "yes" : "no") + ")");
    s.report.set("isFirst", first ? 1 : 0);
    return s.report.succeed();
}

}  // namespace tvl::cli
