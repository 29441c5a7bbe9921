#include "installer/wizard/main_frm.h"

#include <system_error>

#include "controls/forms/vcl_convert.h"
#include "platform/folders.h"

namespace tvl::installer {

namespace fs = std::filesystem;
using namespace controls;
using namespace controls::forms;

namespace {

constexpr const char* kFontName = "微软雅黑";

// An image button of the wizard: three pictures (normal, hover, pressed), no frame.
TPvButton& PictureButton(Container& parent, Rect bounds, const std::string& picture) {
    auto& b = parent.add<TPvButton>(bounds);
    b.setButtonLayout(TKivButtonLayout::blImage);
    b.setButtonStyle(TKivButtonStyle::bsNoFrame);
    b.setGroupId(0);
    b.setImageNormal(PngImage::FromResource(picture + "_normal"));
    b.setImageOver(PngImage::FromResource(picture + "_hover"));
    b.setImageDown(PngImage::FromResource(picture + "_pressed"));
    return b;
}

// The text is in the picture: the caption is shown, empty, centred.
void EmptyCentredCaption(TPvButton& b, const Font& font) {
    b.setShowCaption(true);
    b.setCaption("");
    b.setFont(font);
    b.setAlignment(TAlignment::taCenter);
}

TImage& Picture(Container& parent, int x, int y, const char* name) {
    PngImage picture = PngImage::FromResource(name);
    auto& image = parent.add<TImage>({x, y, picture.width(), picture.height()});
    image.setPicture(picture);
    return image;
}

TLabel& Label(Container& parent, Rect bounds, const std::string& text, const Font& font) {
    auto& label = parent.add<TLabel>(bounds);
    label.setTransparent(true);
    label.setFont(font);
    label.setCaption(text);
    return label;
}

}  // namespace

TMain_Frm::TMain_Frm(Display& display, WizardHooks hooks, bool unattended)
    : Form(display), hooks_(std::move(hooks)), Timer1(display.loop()) {
    setClientSize(kWizardWidth, kWizardHeight);
    setTitle(std::string(kWizardTitle));
    setColor(VclColor(kClBtnFace));
    setFont(VclFont(kFontName, -13, 5592405));

    // The pages sit 2 px left of the form (no page border shows), so the backgrounds placed at
    // x 2 on them cover the form from its left edge.
    PageControl1 = &add<TPageControl>({-2, 0, 754, 582});
    buildWelcome(PageControl1->addPage());
    buildOptions(PageControl1->addPage());
    buildProgress(PageControl1->addPage());
    buildFinish(PageControl1->addPage());
    showPage(kWelcomePage);

    // Fires once; only the silent and upgrade runs have work for it.
    Timer1.onTimer = [this, unattended](Timer& timer) {
        timer.setEnabled(false);
        if (unattended && hooks_.unattended) {
            runHandler(hooks_.unattended);
        }
    };
    // Closing by the window manager or Escape acts as a close button.
    setEscapeControl(PvButton5);
    onClose = [this](Form&) { abort_ = true; };
}

void TMain_Frm::showPage(int index) {
    PageControl1->setActivePageIndex(index);
}

TImage& TMain_Frm::background(Container& page, const char* picture) {
    TImage& image = Picture(page, 2, 0, picture);
    // Dragging the frameless window by its background (refused while maximised or without the
    // left button).
    image.onMouseMove = [this](Control&, int, int) { beginMoveDrag(); };
    return image;
}

TPvButton& TMain_Frm::closeButton(TTabSheet& page) {
    TPvButton& b = PictureButton(page, {712, 2, 32, 29}, "close");
    b.setHint("关闭");
    b.onClick = [this](Control&) { PvButton5Click(); };
    return b;
}

void TMain_Frm::buildWelcome(TTabSheet& page) {
    auto& panel = page.add<TPanel>({0, 0, kWizardWidth, kWizardHeight});
    panel.setParentBackground(true);
    Image2 = &background(panel, "background_welcome");
    Picture(panel, 253, 96, "product");  // Image6
    PvButton1 = &PictureButton(panel, {253, 346, 244, 63}, "quick_install");
    PvButton1->setImageDisabled(PngImage::FromResource("quick_install_disabled"));
    EmptyCentredCaption(*PvButton1, VclFont(kFontName, -20, 0xFFFFFF, true));
    PvButton1->onClick = [this](Control&) { PvButton1Click(); };
    PvButton9 = &PictureButton(panel, {625, 480, 105, 24}, "custom_install");
    PvButton9->onClick = [this](Control&) { showPage(kOptionsPage); };
    PvButton5 = &closeButton(page);  // on the sheet, above the panel
}

void TMain_Frm::buildOptions(TTabSheet& page) {
    Image3 = &background(page, "background");
    Picture(page, 253, 96, "product");  // Image7
    Label(page, {48, 341, 200, 22}, "安装位置： ", VclFont(kFontName, -13, 0xFFFFFF));
    SetupPath_edt = &page.add<TEdit>({51, 374, 454, 28});
    SetupPath_edt->color = VclColor(1421390);
    SetupPath_edt->frameColor = VclColor(13684944);
    SetupPath_edt->frameVisible = true;
    SetupPath_edt->setFont(VclFont("宋体", -20, 0xFFFFFF));
    SetupPath_edt->setText(platform::InstallDir().string());
    Picture(page, 48, 392, "underline");  // Image9
    PvButton11 = &PictureButton(page, {579, 362, 148, 41}, "choose_folder");
    PvButton11->onClick = [this](Control&) { PvButton11Click(); };
    PvButton2 = &PictureButton(page, {578, 419, 148, 41}, "install");
    EmptyCentredCaption(*PvButton2, VclFont(kFontName, -13, 0xFFFFFF));
    PvButton2->onClick = [this](Control&) { PvButton2Click(); };
    PvButton10 = &PictureButton(page, {48, 462, 72, 24}, "back");
    PvButton10->onClick = [this](Control&) { showPage(kWelcomePage); };
    PvButton12 = &closeButton(page);

    // The options are fixed by the hidden boxes' initial states.
    const InstallOptions defaults;
    const std::pair<TPvCheckBox**, std::pair<const char*, bool>> boxes[] = {
        {&RzCheckBox1, {"开机自动启动程序", defaults.startWithSystem}},
        {&RzCheckBox2, {"添加桌面快捷方式", defaults.desktopShortcut}},
        {&RzCheckBox3, {"创建快速启动项", defaults.quickLaunch}},
    };
    int y = 500;
    for (const auto& [box, init] : boxes) {
        *box = &page.add<TPvCheckBox>({200, y, 160, 24});
        (*box)->setCaption(init.first);
        (*box)->setChecked(init.second);
        (*box)->setVisible(false);
        y += 24;
    }
}

void TMain_Frm::buildProgress(TTabSheet& page) {
    Image4 = &background(page, "background");
    Picture(page, 253, 96, "product");  // Image5
    RzProgressBar2 = &page.add<TProgressBar>({23, 329, 707, 20});
    RzProgressBar2->backColor = VclColor(822333);
    RzProgressBar2->barColor = VclColor(63908);
    RzProgressBar2->borderColor = VclColor(3849580);
    RzProgressBar2->showPercent = false;
    RzProgressBar2->setPercent(0);
    Label5 = &Label(page, {84, 356, 549, 31}, "已安装...0%", VclFont(kFontName, -20, 6944168));
    Label5->setAlignment(TAlignment::taCenter);
    PvButton6 = &closeButton(page);
}

void TMain_Frm::buildFinish(TTabSheet& page) {
    Image1 = &background(page, "background");
    Label(page, {328, 112, 200, 22}, "三步轻松上网", VclFont(kFontName, -13, 0xFFFFFF));
    Picture(page, 5, 160, "steps");  // Image8
    PvButton4 = &PictureButton(page, {251, 370, 242, 61}, "try_now");
    EmptyCentredCaption(*PvButton4, VclFont(kFontName, -13, 0xFFFFFF));
    PvButton4->onClick = [this](Control&) { PvButton4Click(); };
    PvButton7 = &closeButton(page);
}

void TMain_Frm::PvButton1Click() {
    // The folder exactly as typed; only a path that cannot be one is refused.
    const std::string& typed = SetupPath_edt->text();
    if (typed.empty() || typed.front() != '/') {
        display().dialogs().messageBox(this, std::string(kPathErrorText),
                                       std::string(kPathErrorCaption), MessageBoxIcon::Exclamation,
                                       MessageBoxButtons::Ok);
        return;
    }
    runInstall(fs::path(typed));
}

void TMain_Frm::PvButton2Click() {
    std::optional<fs::path> folder = NormaliseInstallFolder(SetupPath_edt->text());
    std::error_code ec;
    if (folder) {
        fs::create_directories(*folder, ec);
    }
    if (!folder || !fs::is_directory(*folder, ec)) {
        display().dialogs().messageBox(this, std::string(kPathErrorText),
                                       std::string(kPathErrorCaption), MessageBoxIcon::Exclamation,
                                       MessageBoxButtons::Ok);
        return;
    }
    SetupPath_edt->setText(folder->string());
    runInstall(*folder);
}

void TMain_Frm::PvButton4Click() {
    if (hooks_.startClient) {
        hooks_.startClient(fs::path(SetupPath_edt->text()));
    }
    close();
}

void TMain_Frm::PvButton5Click() {
    abort_ = true;
    close();
}

void TMain_Frm::PvButton11Click() {
    std::optional<std::string> chosen = display().dialogs().selectFolder(this, "");
    if (chosen && !chosen->empty()) {
        SetupPath_edt->setText(*chosen);
    }
}

void TMain_Frm::runInstall(const fs::path& folder) {
    if (installing_) {
        return;
    }
    installing_ = true;
    // Both install buttons show their disabled state for the run: one installation per wizard.
    PvButton1->setEnabled(false);
    PvButton2->setEnabled(false);
    // The pressed button keeps the mouse until its click returns; this click pumps for the
    // whole installation, so let the next press reach the progress page's close button.
    router().releaseCapture();
    showPage(kProgressPage);
    display().processMessages();

    InstallOptions options;
    options.startWithSystem = RzCheckBox1->checked();
    options.desktopShortcut = RzCheckBox2->checked();
    options.quickLaunch = RzCheckBox3->checked();
    ExtractSinks sinks;
    sinks.pump = [this] { display().processMessages(); };
    sinks.aborted = [this] { return abort_; };
    sinks.progress = [this](int percent, const std::string& label) {
        RzProgressBar2->setPercent(percent);
        Label5->setCaption(label);
    };
    sinks.entryFailed = [this](const std::string& text) {
        display().dialogs().messageBox(this, text, "系统提示", MessageBoxIcon::Exclamation,
                                       MessageBoxButtons::Ok);
    };
    if (hooks_.install) {
        report_ = hooks_.install(folder, options, sinks);
    }
    installing_ = false;
    PvButton1->setEnabled(true);
    PvButton2->setEnabled(true);
    if (closed()) {
        return;
    }
    if (report_.outcome == InstallOutcome::Finished) {
        showPage(kFinishPage);
    } else if (report_.outcome == InstallOutcome::Failed) {
        // The wizard stays on the progress page; the reason is said, not swallowed.
        display().dialogs().messageBox(this, report_.error, "错误信息", MessageBoxIcon::Error,
                                       MessageBoxButtons::Ok);
    }
}

}  // namespace tvl::installer
