#include "client/ui/windows/user_window.h"

#include <string_view>

#include "client/billing/answer_values.h"
#include "client/billing/auto_pay.h"
#include "client/billing/balance.h"
#include "client/billing/current_service.h"
#include "client/billing/deposit.h"
#include "client/billing/order.h"
#include "client/billing/share.h"
#include "client/billing/upgrade_offers.h"
#include "client/core/client_context.h"
#include "client/core/html_text.h"
#include "client/core/messages.h"
#include "client/frontend/formatting.h"
#include "client/frontend/input_checks.h"
#include "client/frontend/result_texts.h"
#include "client/frontend/results.h"
#include "client/service/account.h"
#include "client/ui/windows/add_zzh_window.h"
#include "client/ui/windows/engine_share_page.h"
#include "client/ui/windows/msg_window.h"
#include "platform/endpoints.h"
#include "platform/log.h"
#include "platform/shell_open.h"

namespace tvl::ui {

using namespace frontend;

namespace {

struct TabLook {
    std::string_view link;
    std::string_view selected;
    std::string_view normal;
    std::string_view content;        // empty: the offer list container inside "packages"
    std::string_view packagesClass;  // empty: "packages" keeps its class
};

constexpr TabLook kTabs[] = {
    {"buy", "buy clicks-buy", "buy normals-buy", "", "footer-right"},
    {"pay", "recharges clicks-re", "recharges normals-re", "paydiv", "footer-right hide"},
    {"pwd", "changes clicks-ch", "changes normals-ch", "pwddiv", "footer-right hide"},
    {"zzh", "zzh_a clicks-zzh", "zzh_a normals-zzh", "zzhdiv", ""},
};

constexpr std::string_view kShown = "display:block;";
constexpr std::string_view kHidden = "display:none;";
constexpr std::string_view kSwitchOn = "images/gous.png";
constexpr std::string_view kSwitchOff = "images/kuang.png";
constexpr std::string_view kSwitching = "images/loading16.gif";
constexpr Rect kAddRect{0, 0, CAddZzhWindow::kSize.x, CAddZzhWindow::kSize.y};

bool Inside(const Element& element, const Element& area) {
    for (Element e = element; e; e = e.parent()) {
        if (e == area) {
            return true;
        }
    }
    return false;
}

}  // namespace

CUserWindow::CUserWindow(WindowSystem& system, ClientLink client, const CXMLDocument* pack)
    : AccountWindow(system, *FindWindowClass("tvlUser"), client, pack) {}

void CUserWindow::OnCreate() {
    if (context_ == nullptr) {
        return;
    }
    billing::LoadUpgradeOffersAsync(*context_, *env_, id());
    billing::RefreshBalanceAsync(*context_, *env_, id());

    mengceng_ = Find("mengceng");
    username_ = Find("username");
    viplogo_ = Find("viplogo");
    vipmsg_ = Find("vipmsg");
    deposit_ = Find("deposit");
    deposit2_ = Find("deposit2");
    autopay_ = Find("autopay");
    autopayimg_ = Find("autopayimg");
    close_ = Find("close");
    packages_ = Find("packages");
    offerList_ = packages_.findById("buy");
    czsn_ = Find("czsn");
    chongzhi_ = Find("chongzhi");
    lxkf_ = Find("lxkf");
    chpwd_ = Find("chpwd");
    chpwdnew_ = Find("chpwdnew");
    chpwdnewex_ = Find("chpwdnewex");
    changepwd_ = Find("changepwd");
    touxiang_ = Find("touxiang");
    // The tab links come before "packages", so "buy" finds the link, not the offer list.
    for (int i = 0; i < 4; ++i) {
        tabs_[i] = Find(kTabs[i].link);
    }
    tabs_[kBuyTab].setState(billing::kSelectedTabState, 0);
    tabs_[kBuyTab].setAttribute("aria-selected", "true");

    username_.setText(Utf8(context_->userName.get()));
    billing::RefreshServiceAsync(*context_, *env_, id(), system().mainWindow());
    // Nothing else shows the sub-account tab: without this the sub-accounts were unreachable.
    billing::QueryShareInfoAsync(*context_, *env_, id());
    if (context_->hasService.get()) {
        viplogo_.setClass("vip");
    }
}

// ---- tabs ----

Element CUserWindow::contentOf(int index) const {
    return kTabs[index].content.empty() ? offerList_ : Find(kTabs[index].content);
}

void CUserWindow::showTab(int index, bool selected) {
    const TabLook& look = kTabs[index];
    const Element& link = tabs_[index];
    if (selected) {
        link.setState(billing::kSelectedTabState, 0);
    } else {
        link.setState(0, billing::kSelectedTabState);
    }
    link.setClass(selected ? look.selected : look.normal);
    link.setAttribute("aria-selected", selected ? "true" : "false");
    contentOf(index).setAttribute("style", selected ? kShown : kHidden);
    if (selected && !look.packagesClass.empty()) {
        packages_.setClass(look.packagesClass);
    }
}

void CUserWindow::selectTab(int index) {
    if (index == currentTab_) {
        return;
    }
    showTab(currentTab_, false);
    showTab(index, true);
    currentTab_ = index;
}

// ---- page events ----

bool CUserWindow::OnBehavior(const Element& /*he*/, const Element& target, std::uint32_t event,
                             std::uint32_t /*reason*/) {
    if (!target || context_ == nullptr) {
        return false;
    }
    if (event == kButtonPressHandled) {
        if ((addButton_ && target == addButton_) || (addButton2_ && target == addButton2_)) {
            addSubAccount();
            return true;
        }
        return false;
    }
    if (event != kHyperlinkClickHandled) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (target == tabs_[i]) {
            selectTab(i);
            return true;
        }
    }
    if (target == close_) {
        PostClose(0, 0);
    } else if (target == chongzhi_) {
        recharge();
    } else if (target == changepwd_) {
        changePassword();
    } else if (target == lxkf_) {
        platform::DebugLog("CUserWindow: help page opened");
        platform::OpenUrl(platform::CurrentEndpoints().helpUrl);
    } else if (target == autopay_) {
        toggleAutoPay();
    } else if (target.attributeOr("name", "") == "goumaitaocan" && Inside(target, packages_)) {
        order(target);
    } else if (target.attributeOr("id", "") == "unbind" && target.attribute("href") &&
               Inside(target, Find("zzhdiv"))) {
        unbind(target);
    } else {
        return false;
    }
    return true;
}

bool CUserWindow::handleKey(const KeyEventParams& params) {
    if (!EnterReleasedIn(params, {czsn_, chpwd_, chpwdnew_, chpwdnewex_})) {
        return false;
    }
    if (params.target == czsn_) {
        recharge();
    } else {
        changePassword();
    }
    return true;
}

void CUserWindow::beginBusy() {
    busy_ = true;
    mengceng_.setClass("mengceng show");
}

void CUserWindow::endBusy() {
    busy_ = false;
    mengceng_.setClass("mengceng hide");
}

void CUserWindow::recharge() {
    if (busy_) {
        return;
    }
    const std::string code = ValueOf(czsn_);
    if (const CheckResult bad = CheckRechargeCode(code)) {
        Refuse(*bad, czsn_);
        return;
    }
    auto ansi = AnsiFor(code, czsn_);
    if (!ansi) {
        return;
    }
    platform::DebugLog("CUserWindow: recharge started");
    beginBusy();
    billing::DepositAsync(*context_, *env_, std::move(*ansi), id());
}

void CUserWindow::changePassword() {
    if (busy_) {
        return;
    }
    const std::string current = ValueOf(chpwd_);
    const std::string fresh = ValueOf(chpwdnew_);
    const std::string repeated = ValueOf(chpwdnewex_);
    // A long password is not kept across a restart: with none in the context the service
    // judges the current one.
    const std::string saved = context_->password.get();
    const std::string savedUtf8 = saved.empty() ? current : Utf8(saved);
    if (const CheckResult bad = CheckPasswordChange(current, fresh, repeated, savedUtf8)) {
        Element field = chpwd_;
        if (*bad == texts::kPassword6) {
            field = CharacterCount(current) < 6 ? chpwd_
                    : CharacterCount(fresh) < 6 ? chpwdnew_
                                                : chpwdnewex_;
        } else if (*bad == texts::kNewPasswordsDiffer) {
            field = chpwdnewex_;
        }
        Refuse(*bad, field);
        return;
    }
    auto ansi = AnsiValues({chpwd_, chpwdnew_});
    if (!ansi) {
        return;
    }
    platform::DebugLog("CUserWindow: password change started");
    beginBusy();
    service::ChangePasswordAsync(*context_, *env_, (*ansi)[0], (*ansi)[1], id());
}

void CUserWindow::addSubAccount() {
    platform::DebugLog("CUserWindow: add sub-account");
    {
        CAddZzhWindow dialog(system(), client(), pack_);
        RunModal(*this, dialog, kAddRect);
    }
    if (isAlive()) {
        billing::QueryShareInfoAsync(*context_, *env_, id());
    }
}

void CUserWindow::toggleAutoPay() {
    if (switching_) {
        return;
    }
    platform::DebugLogF("CUserWindow: auto-pay switch (was %d)", context_->autoPay.get() ? 1 : 0);
    switching_ = true;
    autopayimg_.setState(kStateDisabled, 0);
    autopayimg_.setAttribute("src", kSwitching);
    autopay_.setAttribute("aria-busy", "true");
    billing::ToggleAutoPayAsync(*context_, *env_, id());
}

void CUserWindow::order(const Element& anchor) {
    if (busy_) {
        return;
    }
    const std::string param = anchor.attributeOr("id", "");
    auto ansi = AnsiFor(param, Element());
    if (!ansi) {
        return;
    }
    const bool upgrade = anchor.attributeOr("hint", "") == "shengji";
    platform::DebugLogF("CUserWindow: order started (upgrade %d)", upgrade ? 1 : 0);
    context_->orderIsUpgrade = upgrade;
    beginBusy();
    billing::PlaceOrderAsync(*context_, *env_, std::move(*ansi), id(), system().mainWindow());
}

void CUserWindow::unbind(const Element& anchor) {
    if (busy_) {
        return;
    }
    auto ansi = AnsiFor(anchor.attributeOr("href", ""), Element());
    if (!ansi) {
        return;
    }
    platform::DebugLog("CUserWindow: unbind started");
    beginBusy();
    billing::UnbindShareUserAsync(*context_, *env_, std::move(*ansi), id());
}

// ---- results ----

std::intptr_t CUserWindow::OnMessage(platform::Message& msg) {
    if (context_ == nullptr) {
        return 0;
    }
    switch (msg.id) {
        case core::UM_BALANCE_RESULT:
            if (msg.wParam == 1) {
                showBalance(true);
            }
            return 0;
        case core::UM_UPGRADES_RESULT:
            showOffers(msg);
            return 0;
        case core::UM_SERVICES_RESULT:
            showService(msg);
            return 0;
        case core::UM_AUTOPAY_RESULT:
            showAutoPay();
            return 0;
        case core::UM_SHARE_INFO_RESULT:
            showShares(msg);
            return 0;
        case core::UM_ORDER_RESULT:
        case core::UM_DEPOSIT_RESULT:
        case core::UM_PASSWORD_RESULT:
        case core::UM_SHARE_UNBIND_RESULT:
            onResult(msg);
            return 0;
        case core::UM_PAY_CONFIRM:
            return confirmPayment(msg);
        default:
            return 0;
    }
}

void CUserWindow::showBalance(bool withArrears) {
    deposit_.setHtml("我的余额：<img src=\"images/money.png\" alt=\"\"> " +
                         billing::Fixed(context_->balance.get(), 1),
                     InsertMode::ReplaceContent);
    if (withArrears) {
        deposit2_.setText("欠款：" + billing::Fixed(context_->arrears.get(), 1));
    }
}

void CUserWindow::showOffers(const platform::Message& msg) {
    if (msg.wParam != 200) {
        return;
    }
    // The markup is UTF-8 already.
    packages_.setHtml(core::MessageTextOf(msg), InsertMode::ReplaceContent);
    // The new container takes the current tab's display, so offers that arrive late never
    // show under another tab.
    offerList_ = packages_.findById("buy");
    offerList_.setAttribute("style", currentTab_ == kBuyTab ? kShown : kHidden);
    VisitElements(packages_, [](const Element& e) {
        if (e.attributeOr("name", "") == "goumaitaocan") {
            e.setAttribute("aria-label", e.attributeOr("hint", "") == "shengji" ? "升级" : "购买");
        }
    });
}

void CUserWindow::showService(const platform::Message& msg) {
    if (context_->serviceId.get() != 0 && !switching_) {
        autopayimg_.setAttribute("src", context_->autoPay.get() ? kSwitchOn : kSwitchOff);
        autopay_.setAttribute("aria-checked", context_->autoPay.get() ? "true" : "false");
        autopay_.setClass("show");
    }
    if (msg.wParam == 1) {
        std::string badge = "<img src=\"images/vip.png\" alt=\"\">";
        core::AppendHtmlEscaped(badge, Utf8(context_->serviceName.get()));
        viplogo_.setHtml(badge, InsertMode::ReplaceContent);
        viplogo_.setClass("vip");
        vipmsg_.setText(ExpiryText(static_cast<std::int64_t>(msg.lParam)));
        vipmsg_.setClass("vipmsg");
    } else {
        viplogo_.setClass("vip hide");
        vipmsg_.setClass("vipmsg hide");
    }
}

void CUserWindow::showAutoPay() {
    switching_ = false;
    autopayimg_.setState(0, kStateDisabled);
    autopayimg_.setAttribute("src", context_->autoPay.get() ? kSwitchOn : kSwitchOff);
    autopay_.setAttribute("aria-checked", context_->autoPay.get() ? "true" : "false");
    autopay_.removeAttribute("aria-busy");
}

void CUserWindow::showShares(const platform::Message& msg) {
    if (msg.wParam != 1) {
        return;
    }
    EngineSharePage page(view()->root(), {[this](std::string_view) {
                                              addButton_ = Find("add_zzh");
                                              addButton2_ = Find("add_zzh_s");
                                          },
                                          [this](int index) {
                                              // The view selected the buy tab itself; the tab that
                                              // was selected before leaves.
                                              if (currentTab_ != index) {
                                                  showTab(currentTab_, false);
                                                  currentTab_ = index;
                                              }
                                              showTab(index, true);
                                          }});
    billing::RenderShareView(page, core::MessageTextOf(msg), context_->uid.get());
}

void CUserWindow::onResult(const platform::Message& msg) {
    endBusy();
    const bool ok = Succeeded(msg);
    platform::DebugLogF("CUserWindow: %s %d", core::MessageName(msg.id).data(), ok ? 1 : 0);
    std::string_view done;
    std::string_view failed;
    switch (msg.id) {
        case core::UM_ORDER_RESULT:
            done = texts::kBought;
            failed = texts::kBuyFailed;
            if (ok) {
                showBalance(false);
                billing::RefreshServiceAsync(*context_, *env_, id(), system().mainWindow());
            }
            break;
        case core::UM_DEPOSIT_RESULT:
            done = texts::kRecharged;
            failed = texts::kRechargeFailed;
            if (ok) {
                showBalance(true);
                czsn_.setValue("");
            }
            break;
        case core::UM_PASSWORD_RESULT:
            done = texts::kPasswordChanged;
            failed = texts::kPasswordChangeFailed;
            if (ok) {
                chpwd_.setValue("");
                chpwdnew_.setValue("");
                chpwdnewex_.setValue("");
                context_->SaveCredentials();
            }
            break;
        default:  // UM_SHARE_UNBIND_RESULT
            done = texts::kUnbound;
            failed = texts::kUnbindFailed;
            if (ok) {
                billing::QueryShareInfoAsync(*context_, *env_, id());
            }
            break;
    }
    ShowMessage(ok ? std::string(done) : TextOr(msg, failed));
}

std::intptr_t CUserWindow::confirmPayment(const platform::Message& msg) {
    const std::string question(core::MessageTextOf(msg));
    if (ShowMessageBox(*this, pack_, question, context_) == 1) {
        return 1;
    }
    if (isAlive()) {
        endBusy();
    }
    return 0;
}

}  // namespace tvl::ui
