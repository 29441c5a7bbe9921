#include "uninstaller/window/form1.h"

#include "controls/png_image.h"
#include "platform/log.h"

namespace tvl::uninstaller {

namespace {

using namespace tvl::controls;
using namespace tvl::controls::forms;

constexpr std::uint32_t kProgressMessage = platform::kWmUser + 1;
constexpr std::uint32_t kDoneMessage = platform::kWmUser + 2;

struct ReportPayload : platform::MessagePayload {
    UninstallReport report;
};

Font WhiteFont(int size, bool bold = false) {
    Font f;
    f.pixelSize = size;
    f.bold = bold;
    f.color = Color::Rgb(0xFFFFFF);
    return f;
}

// A button whose pictures carry its text: PREFIX_normal, _hover and _pressed.
TKivWinButton& AddPictureButton(Form& form, Rect bounds, const std::string& prefix,
                                const std::string& caption) {
    auto& b = form.add<TKivWinButton>(bounds);
    b.setImageNormal(PngImage::FromResource(prefix + "_normal"));
    b.setImageOver(PngImage::FromResource(prefix + "_hover"));
    b.setImageDown(PngImage::FromResource(prefix + "_pressed"));
    b.setShowCaption(false);
    b.setCaption(caption);  // for the keyboard and the tests
    // No 3D frame: a rectangle of light and dark lines around the rounded pictures looks broken.
    b.setButtonStyle(TKivButtonStyle::bsNoFrame);
    return b;
}

}  // namespace

UninstallReport RunUninstallSteps(const UninstallPlan& plan,
                                  const std::function<void(int, int)>& progress) {
    UninstallOptions options;
    options.progress = [&](int step, int total, const std::string&) { progress(step, total); };
    return RunUninstall(plan, options);
}

TForm1::TForm1(Display& display, UninstallPlan plan, Runner runner)
    : Form(display),
      plan_(std::move(plan)),
      runner_(std::move(runner)),
      timer1_(display.loop(), std::chrono::milliseconds(1)) {
    mailbox_ = display.loop().createWindow(this);
    setClientSize(kForm1Width, kForm1Height);
    setTitle("卸载程序");
    setKeyPreview(true);

    Image1 = &add<TImage>({0, 0, kForm1Width, kForm1Height});
    Image1->setPicture(PngImage::FromResource("uninstall_background"));
    // The buttons show their parent through the pictures' rounded corners: the form's colour is
    // the background's bottom band they sit on (the picture itself is a sibling, not painted).
    setColor(Color::Rgb(0x102A4C));
    Image1->onMouseDown = [this](Control&, MouseButton button, int, int) {
        Image1MouseDown(button);
    };
    Image2 = &add<TImage>({24, 88, 673, 200});
    Image2->setPicture(PngImage::FromResource("uninstall_warning"));

    Notice = &add<TLabel>({24, 296, 696, 48});
    Notice->setTransparent(true);
    Notice->setFont(WhiteFont(13));
    Notice->setVisible(false);

    RzCheckBox4 = &add<TCheckBox>({24, 351, 249, 15});
    RzCheckBox4->setCaption("确定卸载\"TavrinWiFi助手\"");
    RzCheckBox4->setFont(WhiteFont(12));
    RzCheckBox4->onClick = [this](Control&) { RzCheckBox4Click(); };

    RzProgressBar2 = &add<TProgressBar>({40, 382, 468, 15});
    RzProgressBar2->setVisible(false);

    KivWinButton2 = &AddPictureButton(*this, {400, 482, 148, 41}, "uninstall", "卸载");
    KivWinButton2->setImageDisabled(PngImage::FromResource("uninstall_disabled"));
    KivWinButton2->onClick = [this](Control&) { KivWinButton2Click(); };
    KivWinButton1 = &AddPictureButton(*this, {566, 482, 148, 41}, "uninstall_cancel", "取消");
    KivWinButton1->onClick = [this](Control&) { KivWinButton1Click(); };

    PvButton5 = &add<TPvButton>({712, 2, 32, 29});
    PvButton5->setImage(PngImage::FromResource("uninstall_close"));  // four slices
    PvButton5->setOneImage(true);
    PvButton5->setButtonStyle(TKivButtonStyle::bsNoFrame);
    PvButton5->setHint("关闭");
    PvButton5->onClick = [this](Control&) { PvButton5Click(); };
    setEscapeControl(KivWinButton1);

    timer1_.onTimer = [this](Timer&) { Timer1Timer(); };
    FormCreate();
}

TForm1::~TForm1() {
    if (worker_.joinable()) {
        worker_.join();
    }
    if (mailbox_ != 0) {
        display().loop().destroyWindow(mailbox_);
    }
}

void TForm1::FormCreate() {
    busy_ = false;
    // Shown before confirmation: nothing of the installation goes, or nothing at all.
    std::string notice;
    if (!plan_.rightsProblem.empty()) {
        notice = plan_.rightsProblem;
    } else if (!plan_.guard.passed) {
        notice =
            "注意: 此目录不是TavrinWiFi助手的安装目录, 其中的文件不会被删除;\n"
            "只删除快捷方式、注册表项和用户文件夹。";
        platform::DebugLog("卸载: not an installation folder: " + plan_.guard.reason);
    }
    Notice->setCaption(notice);
    Notice->setVisible(!notice.empty());
}

void TForm1::Timer1Timer() {
    timer1_.setEnabled(false);
    KivWinButton2->setEnabled(RzCheckBox4->checked() && plan_.rightsProblem.empty());
}

void TForm1::RzCheckBox4Click() {
    if (busy_ || finished()) {
        return;
    }
    KivWinButton2->setEnabled(RzCheckBox4->checked() && plan_.rightsProblem.empty());
}

void TForm1::KivWinButton2Click() {
    if (busy_ || finished()) {
        return;
    }
    busy_ = true;
    KivWinButton2->setEnabled(false);
    KivWinButton1->setEnabled(false);
    RzCheckBox4->setEnabled(false);
    RzProgressBar2->setPercent(0);
    RzProgressBar2->setVisible(true);
    platform::WindowId mailbox = mailbox_;
    worker_ = std::thread([plan = plan_, runner = runner_, mailbox] {
        auto payload = std::make_unique<ReportPayload>();
        payload->report = runner(plan, [mailbox](int step, int total) {
            platform::PostMessage(mailbox, kProgressMessage, static_cast<std::uintptr_t>(step),
                                  total);
        });
        platform::PostMessage(mailbox, kDoneMessage, 0, 0, std::move(payload));
    });
}

void TForm1::KivWinButton1Click() {
    if (!busy_) {
        close();
    }
}

void TForm1::PvButton5Click() {
    if (!busy_) {
        close();
    }
}

void TForm1::Image1MouseDown(MouseButton button) {
    if (button == MouseButton::Left) {
        beginMoveDrag();
    }
}

void TForm1::RunFinished(UninstallReport report) {
    if (worker_.joinable()) {
        worker_.join();
    }
    busy_ = false;
    RzProgressBar2->setPercent(100);
    const bool clean = !report.refused && report.failures.ok();
    exitCode_ = clean ? 0 : 1;
    if (clean) {
        report_ = std::move(report);
        close();
        return;
    }
    std::string text = report.refused ? plan_.rightsProblem : "以下文件无法删除:";
    for (const std::string& line : report.failures.first()) {
        text += "\n" + line;
        if (text.size() > 600) {
            break;
        }
    }
    Notice->setBounds({24, 296, 696, 180});
    Notice->setCaption(text);
    Notice->setVisible(true);
    KivWinButton1->setEnabled(true);
    report_ = std::move(report);
}

std::intptr_t TForm1::handleMessage(platform::Message& msg) {
    if (msg.id == kProgressMessage && msg.lParam > 0) {
        RzProgressBar2->setPercent(
            static_cast<int>(msg.wParam * 100 / static_cast<std::uintptr_t>(msg.lParam)));
    } else if (msg.id == kDoneMessage && msg.payload) {
        RunFinished(std::move(static_cast<ReportPayload&>(*msg.payload).report));
    }
    return 0;
}

}  // namespace tvl::uninstaller
