// TPvCheckBox: a check box drawn from two strips (checked, unchecked) of four 22 × 20 cells in
// the order normal, hover, pressed, disabled, with the caption beside the cell.
#pragma once

#include "controls/control.h"
#include "controls/png_image.h"

namespace tvl::controls {

inline constexpr int kCheckCellWidth = 22;
inline constexpr int kCheckCellHeight = 20;

class TPvCheckBox : public Control {
public:
    TPvCheckBox();  // 100 × 24 when added without a size

    DrawState state() const { return state_; }
    bool checked() const { return checked_; }
    // Only while enabled, and only a change repaints.
    void setChecked(bool checked);
    const PngImage& checkImage() const { return checkImage_; }
    void setCheckImage(const PngImage& image);
    const PngImage& unCheckImage() const { return unCheckImage_; }
    void setUnCheckImage(const PngImage& image);

    // The x of the cell of a draw state in a strip.
    static int CellX(DrawState s);

    void mouseEnter() override;
    void mouseLeave() override;
    void mouseDown(MouseButton button, int x, int y) override;
    void mouseUp(MouseButton button, int x, int y) override;
    void click() override;
    void dblClick() override;
    void paint(cairo_t* cr) override;
    bool focusable() const override { return true; }

protected:
    void enabledChanged() override;

private:
    DrawState state_ = DrawState::Normal;
    bool checked_ = false;
    PngImage checkImage_;
    PngImage unCheckImage_;
};

}  // namespace tvl::controls
