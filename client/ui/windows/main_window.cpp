#include "client/ui/windows/main_window.h"

#include <charconv>

#include "client/core/html_text.h"
#include "client/core/messages.h"
#include "client/frontend/result_texts.h"
#include "client/frontend/results.h"
#include "client/hotspot/scan.h"
#include "client/hotspot/wlan_context.h"
#include "client/ui/engine/events.h"
#include "platform/codepage.h"
#include "platform/log.h"

namespace tvl::ui {

namespace {

namespace texts = frontend::texts;

constexpr std::string_view kStart = "startnetwork";
constexpr std::string_view kStarting = "startnetworking";
constexpr std::string_view kStop = "stopnetwork";
constexpr std::string_view kStopping = "stopnetworking";
constexpr std::string_view kOnlineLine = "text_info success";
constexpr std::string_view kOnlineLineHidden = "text_info success hide";
constexpr std::string_view kKickedLine = "text_info error";
constexpr std::string_view kKickedLineHidden = "text_info error hide";
constexpr std::string_view kLoggedOutName = "未登录";
constexpr std::string_view kLoginFailedName = "登录失败";
constexpr std::string_view kAvatarLoggedOut = "images/wenhao.png";
constexpr std::string_view kAvatarLoggedIn = "images/touxiang.png";
// The stop's refusal that means the saved log-in is no longer valid (UTF-8; compared in ANSI).
constexpr std::string_view kStop401 = "APP服务器:用户验证失败(401)";
constexpr std::string_view kVideoPath = "/tavrin_pc_video/index.html";

constexpr int kPictureProgram = 101;
constexpr int kPictureOnline = 102;
constexpr int kPictureConnecting = 103;
constexpr int kPictureFailed = 104;
constexpr int kPictureOffline = 105;

constexpr std::intptr_t kKickChosen = 1;  // the online-devices window started a kick handshake

struct Tab {
    std::string_view id;
    std::string_view selected;
    std::string_view plain;
};
constexpr Tab kTabs[4] = {
    {"sw", "mydiv clicksw", "mydiv sw"},
    {"gj", "mydiv clickgj", "mydiv gj"},
    {"dh", "mydiv clickdh", "mydiv dh"},
    {"sp", "mydiv clicksp", "mydiv sp"},
};

// A row button's id as a list index; nullopt unless it is a plain decimal number.
std::optional<int> RowIndex(const std::optional<std::string>& id) {
    if (!id || id->empty()) {
        return std::nullopt;
    }
    int value = 0;
    const char* end = id->data() + id->size();
    const auto [ptr, ec] = std::from_chars(id->data(), end, value);
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

CMainWindow::CMainWindow(WindowSystem& system, core::ClientContext* context,
                         const CXMLDocument* pack, hotspot::WlanContext* wlan,
                         MainWindowActions& actions, WebAddresses web)
    : Window(system, *FindWindowClass("tvlMain"), context, pack),
      wlan_(wlan),
      actions_(actions),
      web_(std::move(web)) {}

CMainWindow::~CMainWindow() {
    system().setTrayRemover(nullptr);
    Destroy();
}

std::string CMainWindow::VideoUrl(std::string_view videoHost) {
    return "http://" + std::string(videoHost) + std::string(kVideoPath);
}

bool CMainWindow::loggedIn() const {
    const core::LoginState login = context_->login();
    return !login.session.empty() && !login.sid.empty();
}

void CMainWindow::setTray(int picture) {
    // Only on change: an unchanged refresh must not reach the desktop's tray.
    if (tray_ && tray_->picture() != picture) {
        tray_->setPicture(picture);
    }
}

void CMainWindow::setClass(const Element& e, std::string_view cls) {
    if (e && e.attribute("class") != std::optional<std::string>(std::string(cls))) {
        e.setClass(cls);
    }
}

void CMainWindow::setStartButton(std::string_view cls, bool enabled) {
    setClass(startnetwork_, cls);
    if (startnetwork_ && startnetwork_.isDisabled() == enabled) {
        const std::uint32_t disabled = kStateDisabled;
        startnetwork_.setState(enabled ? 0u : disabled, enabled ? disabled : 0u);
    }
}

void CMainWindow::hideStatusLines() {
    setClass(connectok_, kOnlineLineHidden);
    setClass(kicked_, kKickedLineHidden);
}

void CMainWindow::showAccount() {
    if (username_) {
        username_.setText(frontend::Utf8(context_->userName.get()));
    }
    if (touxiang_) {
        touxiang_.setAttribute("src", kAvatarLoggedIn);
    }
    setClass(loginconfig_, "config");
}

void CMainWindow::startConnecting() {
    // One handshake at a time: the button stays disabled until its result.
    net_ = Net::Connecting;
    setStartButton(kStarting, false);
    actions_.startHandshake(id());
    setTray(kPictureConnecting);
}

void CMainWindow::stopOnline(platform::WindowId resultWindow) {
    // The stop signs with the log-in as it is now; the caller may clear it right after.
    const core::LoginState login = context_->login();
    context_->online = false;
    actions_.startStop(resultWindow, login);
}

void CMainWindow::OnCreate() {
    startnetwork_ = Find("startnetwork");
    close_ = Find("close");
    min_ = Find("min");
    loginconfig_ = Find("loginconfig");
    username_ = Find("username");
    sw_ = Find("sw");
    gj_ = Find("gj");
    dh_ = Find("dh");
    sp_ = Find("sp");
    swpanel_ = Find("swpanel");
    gongjuPage_ = Find("gongju_page");
    videoPage_ = Find("video_page");
    titlemenu_ = Find("titlemenu");
    touxiang_ = Find("touxiang");
    connectok_ = Find("connectok");
    daohangPage_ = Find("daohang_page");
    wifipanel_ = Find("wifipanel");
    cesu_ = Find("cesu");
    kicked_ = Find("kicked");
    viplogo_ = Find("viplogo");
    vipmsg_ = Find("vipmsg");
    browser_ = Find("browser");

    // Node configuration and the start-up report start once: two concurrent reports would both
    // claim to be the day's first.
    actions_.startNodeConfig(id());
    actions_.startStartupReport(id());

    tray_ = actions_.makeTray(id(), kPictureProgram);
    if (tray_) {
        if (tray_->kind() == TrayKind::AppIndicator) {
            tray_->setMenu(actions_.trayMenuItems(*this), 0);
        }
        system().setTrayRemover([this] {
            if (tray_) {
                tray_->remove();
            }
        });
    }

    if (loggedIn()) {
        // A saved log-in goes straight to the gateway handshake.
        showAccount();
        startConnecting();
    }
    SetTimer(kRefreshTimer, std::chrono::milliseconds(1000));
    SetTimer(kReportTimer, std::chrono::milliseconds(14'400'000));
    actions_.startOnlineCheck(id());
    SetTimer(kCheckTimer, std::chrono::milliseconds(3'600'000));
}

void CMainWindow::OnTimer(std::uintptr_t timerId) {
    switch (timerId) {
        case kRefreshTimer:
            refreshWireless();
            break;
        case kReportTimer:
            actions_.startStartupReport(id());
            break;
        case kCheckTimer:
            if (loggedIn()) {
                actions_.startOnlineCheck(id());
            }
            break;
        default:
            break;
    }
}

void CMainWindow::refreshWireless() {
    if (wlan_ == nullptr) {
        return;
    }
    std::string table;
    std::string connectedRow;
    bool connected = false;
    hotspot::ScanNetworks(*wlan_, table, connectedRow, connected);

    if (wifipanel_) {
        if (wifipanel_.isDisabled()) {
            wifipanel_.setState(0, kStateDisabled);
        }
        // The list is replaced only when the scan changed it.
        if (table != lastTable_ || !tableShown_) {
            if (Element old = Find("wifitable")) {
                old.detach();
            }
            if (!table.empty()) {
                wifipanel_.setHtml(table, InsertMode::AppendAfterLast);
            } else {
                wifipanel_.setText("");
            }
            lastTable_ = table;
            tableShown_ = true;
        }
    }

    const Element wificonnect = Find("wificonnect");
    if (!wificonnect) {
        return;
    }
    const Element wificonnected = Find("wificonnected");
    if (connected) {
        if (connectedRow != lastConnectedRow_) {
            if (Element info = Find("wificonnectinfo")) {
                if (connectedRow.empty()) {
                    info.setText("");
                } else {
                    info.setHtml(connectedRow, InsertMode::ReplaceContent);
                }
            }
            lastConnectedRow_ = connectedRow;
        }
        setClass(wificonnect, "top top1");
        setClass(wificonnected, "down");
        // 105 says "on a hotspot, not started"; it never covers a handshake under way (103) or
        // its failure (104), which would otherwise last less than a second.
        if (!context_->online.get() && tray_ && tray_->picture() != kPictureConnecting &&
            tray_->picture() != kPictureFailed) {
            setTray(kPictureOffline);
        }
        return;
    }
    if (wificonnect.attribute("class") != std::optional<std::string>("top top1")) {
        return;
    }
    // The hotspot was lost.
    setClass(wificonnect, "top top1 hide");
    setClass(wificonnected, "down hide");
    lastConnectedRow_.clear();
    setTray(kPictureFailed);
    if (context_->online.get()) {
        stopOnline(0);
    }
    if (net_ != Net::Connecting) {
        net_ = Net::Idle;
        setStartButton(kStart, true);
    }
    hideStatusLines();
}

void CMainWindow::showTab(int tab) {
    if (tab == currentTab_) {
        return;  // pressing the current tab again changes nothing
    }
    // The video tab shows its page in the navigation page's browser; "video_page" stays hidden.
    const Element pages[4] = {swpanel_, gongjuPage_, daohangPage_, daohangPage_};
    const Element& shown = pages[tab];
    for (const Element& page : {swpanel_, gongjuPage_, daohangPage_}) {
        setClass(page, page == shown ? "midbig" : "midbig hide");
    }
    setClass(videoPage_, "midbig hide");
    const Element tabs[4] = {sw_, gj_, dh_, sp_};
    for (int i = 0; i < 4; ++i) {
        setClass(tabs[i], i == tab ? kTabs[i].selected : kTabs[i].plain);
    }
    currentTab_ = tab;
    if (tab == 2) {
        Navigate(browser_, web_.portalUrl);
    } else if (tab == 3) {
        Navigate(browser_, VideoUrl(web_.videoHost));
    }
}

void CMainWindow::present(std::string_view startupId) {
    NativeWindow* w = native();
    if (w == nullptr) {
        return;
    }
    w->setStartupId(startupId);
    w->show();
    w->raise();
    w->focus();
    // Its modal child (and theirs) stays on top.
    for (Window* child = system().modalChildOf(*this); child != nullptr;
         child = system().modalChildOf(*child)) {
        if (NativeWindow* c = child->native()) {
            c->show();
            c->raise();
            c->focus();
        }
    }
}

ModalResult CMainWindow::messageBox(std::string_view ansiText, std::string_view fallback) {
    const std::string text =
        ansiText.empty() ? platform::Utf8ToAnsi(fallback) : std::string(ansiText);
    return actions_.runMessageBox(*this, text);
}

void CMainWindow::runLoginChainFrom(bool loginOnly) {
    loginOnly_ = loginOnly;
    actions_.runLoginChain(*this);
    if (!isAlive() || !loggedIn()) {
        return;
    }
    showAccount();
    if (!loginOnly_ && net_ == Net::Idle) {
        startConnecting();
    }
}

bool CMainWindow::OnBehavior(const Element& /*he*/, const Element& target, std::uint32_t event,
                             std::uint32_t /*reason*/) {
    if (event == kHyperlinkClickHandled) {
        if (target == startnetwork_) {
            if (net_ == Net::Connecting || net_ == Net::Stopping) {
                return true;  // one handshake or stop at a time
            }
            if (context_->online.get()) {
                net_ = Net::Stopping;
                setStartButton(kStopping, false);
                actions_.startStop(id(), context_->login());
            } else if (loggedIn()) {
                startConnecting();
            } else {
                runLoginChainFrom(false);
            }
            return true;
        }
        if (target == loginconfig_) {
            if (loggedIn()) {
                actions_.runUserWindow(*this);
            } else {
                runLoginChainFrom(true);
            }
            return true;
        }
        if (target == close_) {
            if (NativeWindow* w = native()) {
                if (tray_ && tray_->shown()) {
                    w->hide();
                } else {
                    // Without a tray to bring it back, hiding would lose the window.
                    platform::DebugLog("main window: no tray host, minimised instead of hidden");
                    w->minimize();
                }
            }
            return true;
        }
        if (target == min_) {
            if (NativeWindow* w = native()) {
                w->minimize();
            }
            return true;
        }
        if (target == titlemenu_) {
            const Point c = system().backend().cursorPosition();
            actions_.runTitleMenu(*this, Rect{c.x - 180, c.y, c.x, c.y + 142});
            return true;
        }
        return false;
    }
    if (event == kButtonPressHandled) {
        for (int i = 0; i < 4; ++i) {
            const Element tabs[4] = {sw_, gj_, dh_, sp_};
            if (tabs[i] && target == tabs[i]) {
                showTab(i);
                return true;
            }
        }
        return false;
    }
    if (event == kButtonPressSinking) {
        if (target == cesu_) {
            if (context_->online.get()) {
                actions_.runSpeedTest(*this);
            }
            return true;
        }
        const std::string cls = target.attributeOr("class", "");
        if (cls == "close mydiv") {
            if (wlan_ != nullptr) {
                hotspot::DisconnectNetwork(*wlan_);
            }
            return true;
        }
        if (cls == "open mydiv") {
            const std::optional<int> index = RowIndex(target.attribute("id"));
            if (index && wlan_ != nullptr) {
                if (wifipanel_) {
                    wifipanel_.setState(kStateDisabled, 0);
                }
                hotspot::ConnectNetwork(*index, *wlan_);
            }
            return true;
        }
    }
    return false;
}

std::intptr_t CMainWindow::OnMessage(platform::Message& msg) {
    switch (msg.id) {
        case core::UM_LOGIN_RESULT:
            onLoginResult(msg);
            return 0;
        case core::UM_NETWORK_RESULT:
            onNetworkResult(msg);
            return 0;
        case core::UM_STOP_RESULT:
            onStopResult(msg);
            return 0;
        case core::UM_MONITOR_STATE:
            onMonitorState(msg);
            return 0;
        case core::UM_TRAY:
            onTray(msg);
            return 0;
        case core::UM_CHANGE_USER:
            changeUser(false);
            return 0;
        case core::UM_SHOW_ABOUT:
            actions_.runAbout(*this);
            return 0;
        case core::UM_SERVICES_RESULT:
            onServicesResult(msg);
            return 0;
        case core::UM_RESERVED_18:
            return 1;
        case core::UM_SIGNED_IN_ELSEWHERE:
            onSignedInElsewhere();
            return 0;
        case core::UM_KICK_REQUIRED:
            onKickRequired(msg);
            return 0;
        case kUmShowRequest:
            platform::DebugLog("show request: main window brought forward");
            present(core::MessageTextOf(msg));
            return 0;
        default:
            return 0;
    }
}

void CMainWindow::onLoginResult(const platform::Message& msg) {
    if (loginconfig_) {
        loginconfig_.setState(0, kStateDisabled);
    }
    if (net_ == Net::Idle || net_ == Net::Online) {
        setStartButton(startnetwork_.attributeOr("class", std::string(kStart)), true);
    }
    if (frontend::Succeeded(msg)) {
        if (loggedIn()) {
            showAccount();
            if (!loginOnly_ && net_ == Net::Idle) {
                startConnecting();
            }
        }
        return;
    }
    if (username_) {
        username_.setText(kLoginFailedName);
    }
    const ModalResult r = messageBox(core::MessageTextOf(msg), texts::kLoginFailed);
    if (r.end == ModalResult::End::Closed && r.wParam == 1) {
        PostClose(0, 0);
    }
}

void CMainWindow::onNetworkResult(const platform::Message& msg) {
    if (frontend::Succeeded(msg)) {
        net_ = Net::Online;
        setStartButton(kStop, true);
        actions_.startServices(id());
        setClass(connectok_, kOnlineLine);
        setClass(kicked_, kKickedLineHidden);
        context_->online = true;
        setTray(kPictureOnline);
        if (currentTab_ != 2) {
            showTab(2);
        }
        return;
    }
    net_ = Net::Idle;
    context_->online = false;
    setTray(kPictureFailed);
    setStartButton(kStart, true);
    hideStatusLines();
    const std::string_view text = core::MessageTextOf(msg);
    if (!text.starts_with("kick")) {
        messageBox(text, texts::kStartFailed);
    }
}

void CMainWindow::onStopResult(const platform::Message& msg) {
    if (frontend::Succeeded(msg)) {
        net_ = Net::Idle;
        context_->online = false;
        setStartButton(kStart, true);
        hideStatusLines();
        setTray(kPictureOffline);
        return;
    }
    // The PC is still on line: the button goes back to "stop".
    net_ = context_->online.get() ? Net::Online : Net::Idle;
    setStartButton(net_ == Net::Online ? kStop : kStart, true);
    const std::string text(core::MessageTextOf(msg));
    messageBox(text, texts::kStopFailed);
    if (isAlive() && text == platform::Utf8ToAnsi(kStop401)) {
        changeUser(false);
    }
}

void CMainWindow::onMonitorState(const platform::Message& msg) {
    const bool online = context_->online.get();
    if (msg.wParam == 1) {
        if (!online) {
            context_->online = true;
            net_ = Net::Online;
            setStartButton(kStop, true);
            setClass(connectok_, kOnlineLine);
            setTray(kPictureOnline);
        }
        return;
    }
    if (online) {
        context_->online = false;
        net_ = Net::Idle;
        setStartButton(kStart, true);
        hideStatusLines();
        setTray(kPictureOffline);
    }
    // The service's reason is shown whenever it sent one.
    const std::string_view text = core::MessageTextOf(msg);
    if (!text.empty() && kicked_) {
        setClass(connectok_, kOnlineLineHidden);
        kicked_.setText(frontend::Utf8(text));
        setClass(kicked_, kKickedLine);
    }
}

void CMainWindow::onTray(const platform::Message& msg) {
    if (msg.lParam == kTrayLeftDoubleClick) {
        present();
    } else if (msg.lParam == kTrayRightPress) {
        const Point c = system().backend().cursorPosition();
        Window* owner = system().modalChildOf(*this);
        actions_.runTrayMenu(*this, owner != nullptr ? *owner : *this,
                             Rect{c.x - 185, c.y - 113, c.x - 5, c.y - 5});
    }
}

void CMainWindow::onServicesResult(const platform::Message& msg) {
    if (msg.wParam == 1) {
        if (viplogo_) {
            std::string html = "<img src=\"images/vip.png\">";
            core::AppendHtmlEscaped(html, frontend::Utf8(context_->serviceName.get()));
            viplogo_.setHtml(html, InsertMode::ReplaceContent);
        }
        setClass(viplogo_, "vip");
        return;
    }
    setClass(viplogo_, "vip hide");
    setClass(vipmsg_, "vipmsg hide");
}

void CMainWindow::changeUser(bool fromSignInElsewhere) {
    if (!fromSignInElsewhere && context_->online.get()) {
        stopOnline(0);
    }
    actions_.endMonitor();
    // Memory only: the settings file keeps the saved session.
    core::LoginState login = context_->login();
    login.session.clear();
    context_->setLogin(login);
    if (username_) {
        username_.setText(kLoggedOutName);
    }
    if (touxiang_) {
        touxiang_.setAttribute("src", kAvatarLoggedOut);
    }
    setClass(loginconfig_, "login");
    net_ = Net::Idle;
    setStartButton(kStart, true);
    hideStatusLines();
    if (!fromSignInElsewhere) {
        setClass(viplogo_, "vip hide");
        actions_.startServices(id());
    }
    setTray(kPictureOffline);
    runLoginChainFrom(false);
}

void CMainWindow::onSignedInElsewhere() {
    if (!loggedIn() || !context_->online.get() || system().currentChild() != id()) {
        return;
    }
    messageBox({}, texts::kSignedInElsewhere);
    if (!isAlive()) {
        return;
    }
    if (context_->online.get()) {
        stopOnline(0);
    }
    changeUser(true);
}

void CMainWindow::onKickRequired(const platform::Message& msg) {
    net_ = Net::Idle;
    context_->online = false;
    setTray(kPictureFailed);
    setStartButton(kStart, true);
    hideStatusLines();
    const ModalResult r = actions_.runKickWindow(*this, core::MessageTextOf(msg));
    if (isAlive() && r.end == ModalResult::End::Closed && r.lParam == kKickChosen &&
        net_ == Net::Idle) {
        // The window started the kick handshake: connecting until its result.
        net_ = Net::Connecting;
        setStartButton(kStarting, false);
        setTray(kPictureConnecting);
    }
}

}  // namespace tvl::ui
