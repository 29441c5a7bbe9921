// TKivWinButton: the uninstaller's windowed button. It paints into an off-screen surface of its
// own size (over the parent's background, or the button face under bsDefault) and copies that in
// one step; a press releases every sibling TKivWinButton and latches itself.
#pragma once

#include "controls/image_button.h"

namespace tvl::controls {

inline constexpr Color kButtonFace = Color::Rgb(0xF0F0F0);

class TKivWinButton : public ImageButton {
public:
    TKivWinButton();  // 75 × 25 when added without a size

    // Only this button: siblings are released by a press, not by the setter.
    void setDown(bool down);

    void mouseDown(MouseButton button, int x, int y) override;
    void mouseMove(int x, int y) override;
    void mouseUp(MouseButton button, int x, int y) override;
    void click() override;
    void paint(cairo_t* cr) override;
};

}  // namespace tvl::controls
