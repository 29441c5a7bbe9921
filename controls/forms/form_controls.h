// The plain VCL controls the three form programs place beside the image controls: image, label,
// panel, page control with hidden tabs, progress bar, read-only memo, check box and edit field.
// Edit field and memo are painted here for the headless back end; the GTK back end lays native
// editors over them.
#pragma once

#include <string>
#include <vector>

#include "controls/control.h"
#include "controls/png_image.h"

namespace tvl::controls::forms {

class TImage : public Control {
public:
    const PngImage& picture() const { return picture_; }
    void setPicture(const PngImage& picture);
    void paint(cairo_t* cr) override;

private:
    PngImage picture_;
};

class TLabel : public Control {
public:
    TAlignment alignment() const { return alignment_; }
    void setAlignment(TAlignment alignment);
    bool transparent() const { return transparent_; }
    void setTransparent(bool on);
    Color color() const { return color_; }
    void setColor(Color color);
    void paint(cairo_t* cr) override;

private:
    TAlignment alignment_ = TAlignment::taLeftJustify;
    bool transparent_ = false;
    Color color_ = Color::Rgb(0xF0F0F0);
};

class TPanel : public Container {};

// One page of a page control; only the active one is visible.
class TTabSheet : public Container {
public:
    TTabSheet() { setParentBackground(true); }
};

// Pages fill the control; tabs are never shown (the programs switch pages themselves).
class TPageControl : public Container {
public:
    TPageControl() { setParentBackground(true); }
    TTabSheet& addPage();
    int pageCount() const { return int(pages_.size()); }
    TTabSheet& page(int index) const { return *pages_.at(std::size_t(index)); }
    int activePageIndex() const { return active_; }
    void setActivePageIndex(int index);

private:
    std::vector<TTabSheet*> pages_;
    int active_ = -1;
};

class TProgressBar : public Control {
public:
    int percent() const { return percent_; }
    void setPercent(int percent);  // clamped to 0..100
    Color backColor = Color::Rgb(0xFFFFFF);
    Color barColor = Color::Rgb(0x0078D7);
    Color borderColor = Color::Rgb(0x808080);
    bool showPercent = false;
    void paint(cairo_t* cr) override;

private:
    int percent_ = 0;
};

// Read-only text box of lines (the uninstaller's report).
class TMemo : public Control {
public:
    const std::vector<std::string>& lines() const { return lines_; }
    void addLine(std::string line);
    void clear();
    std::string text() const;
    Color color = Color::Rgb(0xFFFFFF);
    void paint(cairo_t* cr) override;

private:
    std::vector<std::string> lines_;
};

// A plain check box (the uninstaller's "keep settings" choice).
class TCheckBox : public Control {
public:
    bool checked() const { return checked_; }
    void setChecked(bool checked);
    void click() override;
    bool focusable() const override { return true; }
    void paint(cairo_t* cr) override;

private:
    bool checked_ = false;
};

// A one-line edit field.
class TEdit : public Control {
public:
    const std::string& text() const { return text_; }
    // From the program; a native editor reports the user's typing through userEdited().
    void setText(std::string text);
    void userEdited(std::string text) { text_ = std::move(text); }
    Color color = Color::Rgb(0xFFFFFF);
    Color frameColor = Color::Rgb(0x7A7A7A);
    bool frameVisible = true;
    bool readOnly = false;
    void paint(cairo_t* cr) override;

private:
    std::string text_;
};

}  // namespace tvl::controls::forms
