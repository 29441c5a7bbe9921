#include "gallery.h"

#include <string>

#include "controls/forms/form_controls.h"
#include "controls/forms/vcl_convert.h"
#include "controls/kiv_button.h"
#include "controls/kiv_win_button.h"
#include "controls/pv_check_box.h"

namespace tvl::tools {

using namespace controls;
using namespace controls::forms;

namespace {

constexpr const char* kStates[] = {"Normal", "Hover", "Pressed", "Disabled"};

// Puts a control into a draw state as input would (0 normal, 1 hover, 2 pressed, 3 disabled).
void Force(Control& c, int state) {
    if (state == 1) {
        c.mouseEnter();
    } else if (state == 2) {
        c.mouseEnter();
        c.mouseDown(MouseButton::Left, 1, 1);
    } else if (state == 3) {
        c.setEnabled(false);
    }
}

TLabel& Heading(Form& form, int y, const std::string& text) {
    auto& label = form.add<TLabel>({20, y, 640, 18});
    label.setTransparent(true);
    label.setFont(VclFont("微软雅黑", -12, 0x555555));
    label.setCaption(text);
    return label;
}

}  // namespace

TPvButton& BuildGallery(Form& form) {
    form.setClientSize(kGalleryWidth, kGalleryHeight);
    form.setTitle("Controls gallery");
    form.setFont(VclFont("微软雅黑", -13, 5592405));
    auto& back = form.add<TImage>({0, 0, kGalleryWidth, kGalleryHeight});
    back.setPicture(PngImage::FromResource("background"));
    back.onMouseMove = [&form](Control&, int, int) { form.beginMoveDrag(); };

    auto& title = form.add<TLabel>({16, 8, 400, 20});
    title.setTransparent(true);
    title.setFont(VclFont("微软雅黑", -14, 0xFFFFFF, true));
    title.setCaption("控件样例 — controls gallery");

    const Font white = VclFont("微软雅黑", -13, 0xFFFFFF);
    TPvButton* live = nullptr;

    Heading(form, 40, "TPvButton: four pictures, bsNoFrame; the first follows the pointer");
    for (int i = 0; i < 4; ++i) {
        auto& b = form.add<TPvButton>({20 + 160 * i, 60, 120, 36});
        b.setButtonStyle(TKivButtonStyle::bsNoFrame);
        b.setImageNormal(PngImage::FromResource("button_normal"));
        b.setImageOver(PngImage::FromResource("button_hover"));
        b.setImageDown(PngImage::FromResource("button_pressed"));
        b.setImageDisabled(PngImage::FromResource("button_disabled"));
        b.setShowCaption(true);
        b.setAlignment(TAlignment::taCenter);
        b.setFont(white);
        b.setCaption(i == 0 ? "试试我 Try me" : kStates[i]);
        b.setHint("TPvButton");
        b.setShowHint(true);
        Force(b, i);
        if (i == 0) {
            live = &b;
        }
    }

    Heading(form, 106, "TPvButton: one strip, glow caption, badge, bsDefault frame");
    for (int i = 0; i < 4; ++i) {
        auto& b = form.add<TPvButton>({20 + 160 * i, 126, 120, 36});
        b.setButtonStyle(i == 3 ? TKivButtonStyle::bsDefault : TKivButtonStyle::bsNoFrame);
        b.setImage(PngImage::FromResource("button_strip"));
        b.setOneImage(true);
        b.setShowCaption(true);
        b.setAlignment(TAlignment::taCenter);
        b.setTextShadow(i != 2);
        b.setFont(VclFont("微软雅黑", -16, 0x303030, true));
        b.setCaption(i == 0 ? "快速安装" : kStates[i]);
        if (i == 1) {
            b.setShowNumber(true);
            b.setNumber(3);
        }
        Force(b, i);
    }

    Heading(form, 172, "TKivButton: strip cut into pictures; grey caption when disabled");
    for (int i = 0; i < 4; ++i) {
        auto& b = form.add<TKivButton>({20 + 160 * i, 192, 100, 24});
        b.setButtonStyle(TKivButtonStyle::bsNoFrame);
        b.setImage(PngImage::FromResource("kiv_strip"));
        b.setOneImage(true);
        b.setShowCaption(true);
        b.setFont(white);
        b.setCaption(kStates[i]);
        Force(b, i);
    }

    Heading(form, 226, "TKivWinButton: own off-screen surface over the parent; bsDefault face");
    for (int i = 0; i < 4; ++i) {
        auto& b = form.add<TKivWinButton>({20 + 160 * i, 246, 120, 36});
        b.setButtonStyle(i == 3 ? TKivButtonStyle::bsDefault : TKivButtonStyle::bsFlat);
        b.setImageNormal(PngImage::FromResource("button_normal"));
        b.setImageOver(PngImage::FromResource("button_hover"));
        b.setImageDown(PngImage::FromResource("button_pressed"));
        b.setShowCaption(true);
        b.setFont(i == 3 ? VclFont("微软雅黑", -13, 0x000000) : white);
        b.setCaption(i == 3 ? "bsDefault" : kStates[i]);
        Force(b, i == 3 ? 0 : i);
    }

    Heading(form, 292, "TPvCheckBox (checked and not) and the plain check box");
    for (int i = 0; i < 4; ++i) {
        for (int checked = 0; checked < 2; ++checked) {
            auto& box = form.add<TPvCheckBox>({20 + 160 * i, 312 + 24 * checked, 130, 24});
            box.setCheckImage(PngImage::FromResource("check_on"));
            box.setUnCheckImage(PngImage::FromResource("check_off"));
            box.setChecked(checked == 1);
            box.setCaption(std::string(kStates[i]) + (checked ? " ✓" : ""));
            Force(box, i);
        }
    }

    Heading(form, 366, "Progress bar, centred label, edit field, read-only memo, check box");
    auto& bar = form.add<TProgressBar>({20, 388, 300, 20});
    bar.backColor = VclColor(822333);
    bar.barColor = VclColor(63908);
    bar.borderColor = VclColor(3849580);
    bar.setPercent(62);
    auto& percent = form.add<TLabel>({20, 410, 300, 22});
    percent.setTransparent(true);
    percent.setAlignment(TAlignment::taCenter);
    percent.setFont(VclFont("微软雅黑", -16, 6944168));
    percent.setCaption("正在安装...62%");
    auto& edit = form.add<TEdit>({20, 436, 300, 26});
    edit.color = VclColor(1421390);
    edit.frameColor = VclColor(13684944);
    edit.setFont(VclFont("宋体", -16, 0xFFFFFF));
    edit.setText("/opt/tavrinnet");
    auto& memo = form.add<TMemo>({340, 388, 320, 52});
    memo.setFont(VclFont("微软雅黑", -12, 0x333333));
    memo.addLine("删除文件 /opt/tavrinnet/tavrinnet");
    memo.addLine("删除快捷方式 tavrinnet.desktop");
    memo.addLine("完成 Done");
    auto& keep = form.add<TCheckBox>({340, 442, 320, 22});
    keep.setCaption("保留设置 Keep settings");
    keep.setChecked(true);
    return *live;
}

}  // namespace tvl::tools
