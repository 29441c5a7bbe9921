/*
 * Builds the prompt window, fills it from the completed download's ini file and records the user's
 * answer. The constructor creates the controls, wires their events and then calls FormCreate,
 * which needs the label and the memo to exist. Accepting sets accepted_ before the form closes;
 * the other buttons and Escape just close it, so accepted_ stays false.
 */
#include "updater/prompt/update_hint_frm.h"

#include "controls/forms/vcl_convert.h"
#include "controls/png_image.h"
#include "platform/ini.h"
#include "updater/update_run.h"

namespace tvl::updater {
namespace {

using namespace tvl::controls;
using namespace tvl::controls::forms;

constexpr std::uint32_t kTextColour = 5395026;    // VCL colour of the version and the notes
constexpr std::uint32_t kFrameColour = 14408667;  // the memo's frame

// Builds a picture button from three resources named after the prefix, so "update_hint_close"
// needs "update_hint_close_normal", "update_hint_close_hover" and "update_hint_close_pressed".
TKivButton& AddButton(Form& form, Rect bounds, const std::string& prefix,
                      const std::string& caption) {
    auto& b = form.add<TKivButton>(bounds);
    b.setButtonLayout(TKivButtonLayout::blImage);
    b.setButtonStyle(TKivButtonStyle::bsNoFrame);
    b.setGroupId(0);
    b.setImageNormal(PngImage::FromResource(prefix + "_normal"));
    b.setImageOver(PngImage::FromResource(prefix + "_hover"));
    b.setImageDown(PngImage::FromResource(prefix + "_pressed"));
    b.setShowCaption(false);
    b.setCaption(caption);  // for the keyboard and the tests; the picture carries the text
    return b;
}

}  // namespace

// Walks the text by cutting off the part before each "@": "a@@b@" gives "a" and "b". Text without
// "@" comes back as one line, and empty text gives no lines.
std::vector<std::string> NoteLines(std::string_view notes) {
    std::vector<std::string> lines;
    for (;;) {
        const std::size_t at = notes.find('@');
        // When no "@" is left, `at` is npos and substr takes the whole rest, so the last piece is
        // kept before the return.
        if (std::string_view piece = notes.substr(0, at); !piece.empty()) {
            lines.emplace_back(piece);
        }
        if (at == std::string_view::npos) {
            return lines;
        }
        notes.remove_prefix(at + 1);
    }
}

TUpdateHint_Frm::TUpdateHint_Frm(Display& display, std::filesystem::path userDir)
    : Form(display), userDir_(std::move(userDir)) {
    setClientSize(kHintWidth, kHintHeight);
    setTitle(std::string(kHintTitle));
    setAlwaysOnTop(true);
    setKeyPreview(true);
    setFont(VclFont("宋体", -12, 0));

    W = &add<TImage>({0, 0, kHintWidth, kHintHeight});
    W->setPicture(PngImage::FromResource("update_hint_background"));
    Label1 = &add<TLabel>({15, 10, 305, 17});
    Label1->setCaption("升级提醒");
    Label1->setFont(VclFont("宋体", -16, 0xFFFFFF));
    Label1->setTransparent(true);
    Label2 = &add<TLabel>({15, 48, 305, 18});  // 14 px cut the glyphs of a 13 px font
    // Stands only until FormCreate puts in the version read from the file.
    Label2->setCaption("版本号：0.0.0.0");
    Label2->setFont(VclFont("宋体", -13, kTextColour));
    Label2->setTransparent(true);

    // The memo's frame: a 1 px panel of the frame colour behind the white text box.
    auto& frame = add<TPanel>({15, 77, 461, 236});
    frame.setColor(VclColor(kFrameColour));
    RzMemo1 = &frame.add<TMemo>({1, 1, 459, 234});
    RzMemo1->color = Color::Rgb(0xFFFFFF);
    RzMemo1->setFont(VclFont("宋体", -16, kTextColour));

    KivButton1 = &AddButton(*this, {96, 329, 114, 36}, "update_hint_accept", "马上升级");
    KivButton1->onClick = [this](Control&) { Kiv_Btn_YESClick(); };
    KivButton2 = &AddButton(*this, {294, 329, 114, 36}, "update_hint_later", "");
    KivButton2->setShowCaption(true);  // with an empty caption, as the original
    KivButton2->onClick = [this](Control&) { KivButton2Click(); };
    KivButton3 = &AddButton(*this, {458, 3, 32, 27}, "update_hint_close", "关闭");
    KivButton3->setHint("关闭");
    KivButton3->setShowHint(true);
    KivButton3->onClick = [this](Control&) { KivButton6Click(); };
    setEscapeControl(KivButton2);

    // The labels lie over the picture, so they need the same handler for a press on them to drag
    // the window.
    for (Control* c :
         {static_cast<Control*>(W), static_cast<Control*>(Label1), static_cast<Control*>(Label2)}) {
        c->onMouseDown = [this](Control&, MouseButton button, int, int) { WMouseDown(button); };
    }
    onKeyDown = [this](Form&, Key key) { return FormKeyDown(key); };
    router().setFocused(KivButton1);
    window().setUrgent(true);  // it appears by itself, behind whatever the user is doing
    FormCreate();
}

void TUpdateHint_Frm::FormCreate() {
    const platform::IniDocument done = platform::LoadIniFile(
        userDir_ / std::string(kDefaultStaging) / std::string(kDefaultComplete));
    // Absent keys do not stop the prompt: the version then reads 1.0 and the memo stays empty.
    const std::string version = done.Get("Default", "Defaultver").value_or("1.0");
    const std::string notes = done.Get("Default", "UpIntroduce").value_or("");
    Label2->setCaption("版本号：" + version);
    RzMemo1->clear();
    for (std::string& line : NoteLines(notes)) {
        RzMemo1->addLine(std::move(line));
    }
    accepted_ = false;
}

void TUpdateHint_Frm::Kiv_Btn_YESClick() {
    // Must be set before close(), since the close handler in ShowUpdatePrompt reads it.
    accepted_ = true;
    close();
}

// Leaves accepted_ false, which is how a refusal is reported.
void TUpdateHint_Frm::KivButton2Click() {
    close();
}

void TUpdateHint_Frm::KivButton6Click() {
    close();
}

// Returns true for a key it has acted on and false for others, which have no effect here.
bool TUpdateHint_Frm::FormKeyDown(Key key) {
    if (key == Key::Return) {
        Kiv_Btn_YESClick();
        return true;
    }
    if (key == Key::Escape) {
        close();
        return true;
    }
    return false;
}

void TUpdateHint_Frm::WMouseDown(MouseButton button) {
    if (button == MouseButton::Left) {
        beginMoveDrag();
    }
}

}  // namespace tvl::updater
