// TKivButton: the update prompt's button. Like TPvButton without glow, alignment or badge; a
// press latches Down, a move after the press shows hover again, and a strip is cut into the four
// single pictures when set rather than sliced at paint time.
#pragma once

#include "controls/image_button.h"

namespace tvl::controls {

inline constexpr int kKivStripCellHeight = 24;
inline constexpr Color kKivDisabledText = Color::Rgb(0x838383);  // VCL colour 8618883

class TKivButton : public ImageButton {
public:
    TKivButton();  // 75 × 25 when added without a size

    const PngImage& image() const { return image_; }
    void setImage(const PngImage& image);
    bool oneImage() const { return oneImage_; }
    void setOneImage(bool on);
    void setDown(bool down);
    int groupId() const { return groupId_; }
    void setGroupId(int id) { groupId_ = id; }

    void mouseEnter() override;
    void mouseLeave() override;
    void mouseDown(MouseButton button, int x, int y) override;
    void mouseMove(int x, int y) override;
    void paint(cairo_t* cr) override;

private:
    void rebuildFromStrip();

    PngImage image_;
    bool oneImage_ = false;
    int groupId_ = 0;
};

}  // namespace tvl::controls
