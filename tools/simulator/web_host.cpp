#include "tools/simulator/web_host.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "tools/simulator/http_host.h"

namespace tvl::sim {

namespace {

constexpr std::size_t kMaxDownload = 8u << 20;
constexpr const char* kHtml = "text/html; charset=utf-8";

// The pages' common look: the client's colours and type, small enough to read in the embedded
// view (the navigation tab, 540-pixel dialogs) and in a browser.
constexpr std::string_view kStyle = R"P(<style>
:root { --brand: #1f6fe5; --tint: #e8f0fd; --text: #1f2329; --text2: #5c6370; --line: #e3e5e8; }
* { box-sizing: border-box; }
body { margin: 0; font: 14px/1.6 "Noto Sans CJK SC", "Noto Sans SC", "Microsoft YaHei", sans-serif;
       color: var(--text); background: #f5f6f8; }
header { background: var(--brand); color: #fff; padding: 20px 32px; }
header h1 { margin: 0; font-size: 20px; font-weight: 600; }
header p { margin: 4px 0 0; opacity: .85; }
main { padding: 24px 32px; }
.card { background: #fff; border-radius: 8px; padding: 16px 20px; margin-bottom: 16px;
        box-shadow: 0 1px 2px rgba(0,0,0,.06); }
.card h2 { margin: 0 0 8px; font-size: 16px; }
.grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(160px, 1fr)); gap: 16px; }
.tile { background: #fff; border-radius: 8px; overflow: hidden; box-shadow: 0 1px 2px rgba(0,0,0,.06); }
.tile .thumb { height: 90px; background: linear-gradient(135deg, #1f6fe5, #7aa7f0); }
.tile:nth-child(2n) .thumb { background: linear-gradient(135deg, #1b7f3b, #6fc28f); }
.tile:nth-child(3n) .thumb { background: linear-gradient(135deg, #8a5cf6, #c4a8ff); }
.tile p { margin: 0; padding: 8px 12px; }
a { color: var(--brand); text-decoration: none; }
a:hover { text-decoration: underline; }
.muted { color: var(--text2); }
button { height: 40px; min-width: 140px; border: 0; border-radius: 4px; background: var(--brand);
         color: #fff; font: inherit; font-size: 16px; cursor: pointer; }
button:disabled { opacity: .5; cursor: default; }
</style>)P";

std::string Page(std::string_view title, std::string_view body, std::string_view script = {}) {
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>";
    page += title;
    page += "</title>";
    page += kStyle;
    page += "</head><body>";
    page += body;
    if (!script.empty()) {
        page += "<script>";
        page += script;
        page += "</script>";
    }
    page += "</body></html>";
    return page;
}

std::string HomePage() {
    return Page("TavrinWIFI", R"P(<header><h1>TavrinWIFI 公共热点</h1>
<p>商场、车站、咖啡馆，一个账号畅连全城热点。</p></header><main>
<div class="card"><h2>下载客户端</h2><p class="muted">PC 版 · 一键连接，自动续期，设备管理。</p></div>
<div class="card"><h2>帮助中心</h2><p><a href="/tavrinnet/pc/help/index.html">常见问题与使用说明</a></p></div>
</main>)P");
}

std::string PortalPage() {
    return Page("热点导航",
                R"P(<header><h1>欢迎使用 TavrinWIFI</h1><p>您已连接到公共热点。</p></header><main>
<div class="grid">
<div class="tile"><div class="thumb"></div><p>今日新闻</p></div>
<div class="tile"><div class="thumb"></div><p>附近美食</p></div>
<div class="tile"><div class="thumb"></div><p>出行路线</p></div>
<div class="tile"><div class="thumb"></div><p>天气预报</p></div>
</div></main>)P");
}

std::string VideoPage() {
    return Page("视频", R"P(<header><h1>热点视频</h1><p>连接热点后免流量观看。</p></header><main>
<div class="grid">
<div class="tile"><div class="thumb"></div><p>城市风光 · 04:12</p></div>
<div class="tile"><div class="thumb"></div><p>美食探店 · 08:45</p></div>
<div class="tile"><div class="thumb"></div><p>旅行攻略 · 12:30</p></div>
<div class="tile"><div class="thumb"></div><p>科技速递 · 06:05</p></div>
</div></main>)P");
}

std::string HelpPage() {
    return Page("帮助中心", R"P(<header><h1>帮助中心</h1><p>TavrinWIFI助手 PC版</p></header><main>
<div class="card"><h2>如何连接热点？</h2><p>登录账号后，在“无线网络”中选择带有 Tavrin 标识的热点，点击“连接”。</p></div>
<div class="card"><h2>提示“设备已满”怎么办？</h2><p>每个账号可同时在线的设备数量有限，在弹出的在线设备列表中选择一台设备下线即可。</p></div>
<div class="card"><h2>开机自动启动</h2><p>点击主界面右上角的菜单，勾选“开机自动启动”。</p></div>
</main>)P");
}

// The speed test: a download of a few MiB from this host, timed in the page. "?alert=1" makes
// the page call alert() and then change its title (the client's view must show no dialog and
// not block on it).
std::string SpeedTestPage() {
    return Page("测试网速", R"P(<main style="padding:32px;text-align:center">
<div class="card" style="padding:32px 24px">
<div class="muted">下载速度</div>
<div style="margin:8px 0 4px"><span id="speed" style="font-size:56px;font-weight:600;color:var(--brand)">--</span>
<span class="muted" style="font-size:18px"> Mbps</span></div>
<div id="state" class="muted" style="min-height:24px">点击下方按钮开始测速</div>
<div style="height:8px;background:var(--tint);border-radius:4px;margin:20px 0;overflow:hidden">
<div id="bar" style="height:100%;width:0;background:var(--brand);transition:width .2s"></div></div>
<button id="go">开始测速</button>
</div>
<p class="muted" style="font-size:12px">测速结果受热点信号和当前在线人数影响，仅供参考。</p>
</main>)P",
                R"P(
const go = document.getElementById('go');
const show = (mbps, text, done) => {
  document.getElementById('speed').textContent = mbps;
  document.getElementById('state').textContent = text;
  document.getElementById('bar').style.width = done + '%';
};
async function run() {
  go.disabled = true;
  show('--', '正在测速…', 5);
  const rounds = 4, size = 2 * 1024 * 1024;
  let bytes = 0, start = performance.now();
  for (let i = 0; i < rounds; ++i) {
    const r = await fetch('/speedtest/data?size=' + size + '&n=' + i, {cache: 'no-store'});
    bytes += (await r.arrayBuffer()).byteLength;
    show(((bytes * 8) / ((performance.now() - start) / 1000) / 1e6).toFixed(1), '正在测速…',
         5 + 95 * (i + 1) / rounds);
  }
  const mbps = (bytes * 8) / ((performance.now() - start) / 1000) / 1e6;
  show(mbps.toFixed(1), '测速完成', 100);
  go.disabled = false;
  go.textContent = '重新测速';
}
go.addEventListener('click', run);
if (location.search.indexOf('alert=1') >= 0) {
  alert('测速服务器繁忙');
  document.title = '测试网速 · alert';  // reached only once alert() has returned
}
)P");
}

ServiceAnswer Html(std::string body) {
    ServiceAnswer answer;
    answer.contentType = kHtml;
    answer.body = std::move(body);
    return answer;
}

std::size_t DownloadSize(std::string_view query) {
    std::size_t size = 1 << 20;
    const auto at = query.find("size=");
    if (at != std::string_view::npos) {
        size = static_cast<std::size_t>(
            std::strtoull(std::string(query.substr(at + 5)).c_str(), nullptr, 10));
    }
    return std::min(size, kMaxDownload);
}

}  // namespace

WebHost::WebHost() = default;

WebHost::~WebHost() {
    stop();
}

bool WebHost::start(std::string* error) {
    host_ = std::make_unique<HttpHost>("web", HostId::Account, &WebHost::Serve, nullptr, nullptr);
    return host_->start(0, error);
}

void WebHost::stop() {
    if (host_) {
        host_->stop();
    }
}

std::uint16_t WebHost::port() const {
    return host_ ? host_->port() : 0;
}

std::string WebHost::endpointsLines() const {
    const std::string host = "127.0.0.1:" + std::to_string(port());
    const std::string site = "http://" + host;
    return "portalUrl=" + site + kPortalPath + "\n" + "videoHost=" + host + "\n" +
           "speedTestUrl=" + site + kSpeedTestPath + "\n" + "helpUrl=" + site + "/\n" +
           "homeUrl=" + site + "/\n";
}

ServiceAnswer WebHost::Serve(const ServiceRequest& request) {
    const std::string& path = request.path;
    if (request.method != "GET" && request.method != "HEAD") {
        ServiceAnswer refused = Html(Page("405", "<main>405</main>"));
        refused.httpStatus = 405;
        return refused;
    }
    if (path == "/" || path == "/index.html") {
        return Html(HomePage());
    }
    if (path == kPortalPath) {
        return Html(PortalPage());
    }
    if (path == kVideoPath) {
        return Html(VideoPage());
    }
    if (path == kHelpPath) {
        return Html(HelpPage());
    }
    if (path == kSpeedTestPath) {
        return Html(SpeedTestPage());
    }
    if (path == kSpeedTestData) {
        ServiceAnswer data;
        data.contentType = "application/octet-stream";
        data.body.assign(DownloadSize(request.query), 'x');
        return data;
    }
    ServiceAnswer missing = Html(Page("404", "<main><p class=\"muted\">页面不存在</p></main>"));
    missing.httpStatus = 404;
    return missing;
}

}  // namespace tvl::sim
