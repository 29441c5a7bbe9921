// What the three image buttons share: the draw state, the four single pictures, layout, style,
// the latched Down flag, the caption switch, and the bsDefault frame.
#pragma once

#include "controls/control.h"
#include "controls/png_image.h"

namespace tvl::controls {

inline constexpr Color kButtonHighlight = Color::Rgb(0xFFFFFF);
inline constexpr Color kButtonShadow = Color::Rgb(0xA0A0A0);

class ImageButton : public Control {
public:
    DrawState state() const { return state_; }

    const PngImage& imageNormal() const { return images_[0]; }
    const PngImage& imageDown() const { return images_[1]; }
    const PngImage& imageOver() const { return images_[2]; }
    const PngImage& imageDisabled() const { return images_[3]; }
    // Each setter copies the picture into the button's own and repaints.
    void setImageNormal(const PngImage& image) { setSingle(DrawState::Normal, image); }
    void setImageDown(const PngImage& image) { setSingle(DrawState::Pressed, image); }
    void setImageOver(const PngImage& image) { setSingle(DrawState::Hover, image); }
    void setImageDisabled(const PngImage& image) { setSingle(DrawState::Disabled, image); }
    // The single picture of a draw state.
    const PngImage& stateImage(DrawState s) const { return images_[std::size_t(s)]; }

    TKivButtonLayout buttonLayout() const { return layout_; }
    void setButtonLayout(TKivButtonLayout layout);
    TKivButtonStyle buttonStyle() const { return style_; }
    void setButtonStyle(TKivButtonStyle style);
    bool down() const { return down_; }
    bool showCaption() const { return showCaption_; }
    void setShowCaption(bool show);

    bool focusable() const override { return true; }

    // What TPvButton does, and its siblings unless they say otherwise: hover and normal while
    // enabled and not latched; click per layout; the pressed state ends on the left button's
    // release.
    void mouseEnter() override;
    void mouseLeave() override;
    void click() override;
    void mouseUp(MouseButton button, int x, int y) override;

protected:
    // Every other control of type T of the same parent that `match`es gets Down := False.
    template <class T, class Match>
    void releaseSiblings(Match match) {
        if (parent() == nullptr) {
            return;
        }
        for (const auto& sibling : parent()->children()) {
            auto* other = dynamic_cast<T*>(sibling.get());
            if (other != nullptr && other != this && match(*other)) {
                other->setDown(false);
            }
        }
    }

    // A blDownImage button that is Down ignores hover and presses.
    bool latched() const { return layout_ == TKivButtonLayout::blDownImage && down_; }
    void setState(DrawState s) { state_ = s; }
    void setDownFlag(bool down) { down_ = down; }
    void enabledChanged() override;
    // The one-pixel 3D frame of bsDefault.
    void paintFrame(cairo_t* cr) const;

private:
    void setSingle(DrawState s, const PngImage& image);

    PngImage images_[4];
    DrawState state_ = DrawState::Normal;
    TKivButtonLayout layout_ = TKivButtonLayout::blImage;
    TKivButtonStyle style_ = TKivButtonStyle::bsDefault;
    bool down_ = false;
    bool showCaption_ = false;
};

// A new `width` × `height` image holding the `cellWidth` × `cellHeight` cell at (x, 0) of a strip
// at its top-left; whatever the cell does not cover stays transparent.
PngImage StripCell(const PngImage& strip, int x, int cellWidth, int cellHeight, int width,
                   int height);

}  // namespace tvl::controls
