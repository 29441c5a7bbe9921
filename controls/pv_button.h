// TPvButton: the full image button of the installer wizard and the uninstaller. Paints one
// picture per draw state (four single pictures, or slices of one strip), an optional 3D frame,
// a caption with an optional glow, and a number badge.
#pragma once

#include "controls/image_button.h"

namespace tvl::controls {

inline constexpr const char* kBadgeResource = "PV_Btn_Number";
inline constexpr int kBadgeFontPixels = 12;  // 9 points at 96 dpi

class TPvButton : public ImageButton {
public:
    TPvButton();  // 75 × 25 when added without a size

    const PngImage& image() const { return image_; }
    void setImage(const PngImage& image);
    bool oneImage() const { return oneImage_; }
    void setOneImage(bool on);
    void setDown(bool down);
    int groupId() const { return groupId_; }
    void setGroupId(int id) { groupId_ = id; }
    TAlignment alignment() const { return alignment_; }
    void setAlignment(TAlignment alignment);
    bool textShadow() const { return textShadow_; }
    void setTextShadow(bool on);
    int number() const { return number_; }
    void setNumber(int number);
    bool showNumber() const { return showNumber_; }
    void setShowNumber(bool show);
    const PngImage& badge() const { return badge_; }

    void mouseDown(MouseButton button, int x, int y) override;
    void paint(cairo_t* cr) override;

    // Where the caption goes: the origin without TextShadow, the text rectangle with it.
    Rect captionRect(TextExtent text) const;
    bool badgeShown() const { return showNumber_ && number_ > 0; }

private:
    PngImage image_;
    PngImage badge_;
    bool oneImage_ = false;
    int groupId_ = 0;
    TAlignment alignment_ = TAlignment::taLeftJustify;
    bool textShadow_ = false;
    int number_ = 0;
    bool showNumber_ = false;
};

}  // namespace tvl::controls
