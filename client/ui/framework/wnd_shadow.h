// The soft drop shadow of the client's frameless windows: a click-through popup just behind
// the window, drawn from the window's shape in software with per-pixel alpha.
//
// ComputeShadow is the pure computation; CWndShadow keeps one window's shadow in step with the
// window's events (the window forwards them) and pushes the bitmap through a ShadowSurface,
// the display back end's transparent popup. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tvl::ui {

struct ShadowRect {
    int left = 0;
    int top = 0;
    int right = 0;   // exclusive
    int bottom = 0;  // exclusive
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// One row of a shape: pixels left..right inclusive; empty when left > right.
struct RowSpan {
    int left = 0;
    int right = -1;
    bool empty() const { return left > right; }
};

// The row spans of a window region given as rectangles (window coordinates) for a window of
// width x height: per row, from the leftmost to the rightmost covered pixel (holes ignored).
std::vector<RowSpan> SpansFromRegion(int width, int height, const std::vector<ShadowRect>& rects);
// The spans of a window without a region: every row full.
std::vector<RowSpan> FullSpans(int width, int height);

struct ShadowParams {
    std::uint8_t darkness = 150;  // alpha of the darkest part
    std::uint8_t sharpness = 5;   // width of the soft edge in pixels
    std::int8_t size = 0;         // reach beyond the window in pixels
    std::int8_t offsetX = 5;
    std::int8_t offsetY = 5;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// Premultiplied ARGB, one 32-bit value per pixel (alpha in the top byte), rows top to bottom:
// the layout of a cairo ARGB32 surface.
struct ShadowBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    std::uint8_t alpha(int x, int y) const { return static_cast<std::uint8_t>(at(x, y) >> 24); }
};

// The shadow bitmap of a window of width x height whose shape is `spans` (one per row). The
// bitmap reaches `size` pixels beyond the window on every side; the part under the window
// (shifted by the offsets) is transparent.
ShadowBitmap ComputeShadow(int width, int height, const std::vector<RowSpan>& spans,
                           const ShadowParams& params);

// What the shadow needs to know about its window.
class ShadowTarget {
public:
    virtual ~ShadowTarget() = default;
    virtual ShadowRect windowRect() const = 0;  // screen coordinates
    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;
    virtual bool isMaximized() const = 0;
    // The window's region as rectangles in window coordinates; nullopt when it has none.
    virtual std::optional<std::vector<ShadowRect>> region() const = 0;
};

// The display back end's shadow window: transparent to the mouse, owned by the target, never
// activated.
class ShadowSurface {
public:
    virtual ~ShadowSurface() = default;  // destroys the shadow window
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void move(int x, int y) = 0;  // keeps the size
    // Places the shadow window at (x, y) with the bitmap's size and shows the bitmap.
    virtual void update(int x, int y, const ShadowBitmap& bitmap) = 0;
};

// Makes shadow windows. One per process (set up at start-up); a display without per-pixel
// alpha has none, and windows then get no shadow.
class ShadowDisplay {
public:
    virtual ~ShadowDisplay() = default;
    virtual std::unique_ptr<ShadowSurface> createSurface(ShadowTarget& target) = 0;
};

class CWndShadow {
public:
    enum Status : std::uint8_t {
        kEnabled = 0x1,
        kShown = 0x2,
        kTargetVisible = 0x4,
    };
    enum class SizeKind { Restored, Minimized, Maximized };

    // Process-wide set-up before any window exists: the display that makes shadow windows
    // (null: no shadows). A second call returns false and changes nothing.
    static bool Initialize(ShadowDisplay* display);
    // Tests: forget the process-wide set-up.
    static void ResetForTesting();

    CWndShadow() = default;
    virtual ~CWndShadow();
    CWndShadow(const CWndShadow&) = delete;
    CWndShadow& operator=(const CWndShadow&) = delete;

    // Creates the shadow window for `target` (nothing without a display) and starts following
    // the target's events. `display` overrides the process-wide one (tests).
    void Create(ShadowTarget& target, ShadowDisplay* display = nullptr);

    // Parameters: stored, and redrawn at once while the shadow is shown.
    void SetSize(int size);
    void SetSharpness(unsigned sharpness);
    void SetDarkness(unsigned darkness);
    void SetPosition(int offsetX, int offsetY);
    void SetColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    // Re-evaluates visibility from the target's state; shows and redraws, or hides.
    void Show();
    // Recomputes the bitmap from the target's rectangle and shape and pushes it.
    void Update();

    // The target's events, forwarded by its window, in the order the window gets them.
    void OnDestroy();
    void OnMove();
    void OnSize(SizeKind kind, int clientWidth, int clientHeight);
    void OnShowWindow(bool shown);  // called after the window was shown or hidden
    void OnExitSizeMove();
    void OnCompositionChanged();
    void OnNcDestroy();

    std::uint8_t status() const { return status_; }
    bool updatePending() const { return updatePending_; }
    int lastWidth() const { return lastWidth_; }
    int lastHeight() const { return lastHeight_; }
    const ShadowParams& params() const { return params_; }

private:
    void redrawIfShown();
    int shadowX() const;
    int shadowY() const;

    ShadowTarget* target_ = nullptr;
    std::unique_ptr<ShadowSurface> surface_;
    std::uint8_t status_ = 0;
    ShadowParams params_;
    std::uint16_t lastWidth_ = 0;
    std::uint16_t lastHeight_ = 0;
    bool updatePending_ = false;
};

// Shadow windows that are not drawn: each keeps its state and last bitmap for tests and for
// the headless display back end.
class HeadlessShadowDisplay : public ShadowDisplay {
public:
    struct State {
        bool alive = true;
        bool visible = false;
        int x = 0;
        int y = 0;
        int updates = 0;
        int moves = 0;
        ShadowBitmap bitmap;
    };
    std::unique_ptr<ShadowSurface> createSurface(ShadowTarget& target) override;
    // The surfaces made so far, in order (their state outlives them: alive turns false).
    const std::vector<std::shared_ptr<State>>& surfaces() const { return surfaces_; }

private:
    std::vector<std::shared_ptr<State>> surfaces_;
};

}  // namespace tvl::ui
