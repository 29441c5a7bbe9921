#include "client/ui/framework/wnd_shadow.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tvl::ui {

std::vector<RowSpan> SpansFromRegion(int width, int height, const std::vector<ShadowRect>& rects) {
    std::vector<RowSpan> spans(static_cast<std::size_t>(std::max(height, 0)));
    for (RowSpan& span : spans) {
        span.left = std::numeric_limits<int>::max();
        span.right = std::numeric_limits<int>::min();
    }
    for (const ShadowRect& r : rects) {
        const int left = std::max(r.left, 0);
        const int right = std::min(r.right, width) - 1;
        if (left > right) {
            continue;
        }
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, height); ++y) {
            RowSpan& span = spans[static_cast<std::size_t>(y)];
            span.left = std::min(span.left, left);
            span.right = std::max(span.right, right);
        }
    }
    for (RowSpan& span : spans) {
        if (span.empty()) {
            span = RowSpan{};
        }
    }
    return spans;
}

std::vector<RowSpan> FullSpans(int width, int height) {
    return std::vector<RowSpan>(static_cast<std::size_t>(std::max(height, 0)),
                                RowSpan{0, width - 1});
}

ShadowBitmap ComputeShadow(int width, int height, const std::vector<RowSpan>& spans,
                           const ShadowParams& params) {
    const int size = params.size;
    const int sharpness = params.sharpness;
    ShadowBitmap bitmap;
    bitmap.width = std::max(width + 2 * size, 0);
    bitmap.height = std::max(height + 2 * size, 0);
    const auto bw = static_cast<std::size_t>(bitmap.width);
    const auto bh = static_cast<std::size_t>(bitmap.height);
    if (bw == 0 || bh == 0) {
        return bitmap;
    }
    std::vector<std::uint8_t> alpha(bw * bh, 0);

    // 1. Shape in bitmap coordinates: the target's rows shifted by `size`.
    std::vector<RowSpan> core(bh);
    for (int y = 0; y < height && y < static_cast<int>(spans.size()); ++y) {
        const int by = y + size;
        if (by < 0 || by >= bitmap.height || spans[static_cast<std::size_t>(y)].empty()) {
            continue;
        }
        const RowSpan s = spans[static_cast<std::size_t>(y)];
        core[static_cast<std::size_t>(by)] = {s.left + size, s.right + size};
    }

    // 2. Core: erode by one pixel (sharpness - size) times.
    for (int pass = 0; pass < sharpness - size; ++pass) {
        std::vector<RowSpan> next(bh);
        for (std::size_t y = 0; y < bh; ++y) {
            if (core[y].empty() || y == 0 || y + 1 == bh || core[y - 1].empty() ||
                core[y + 1].empty()) {
                continue;
            }
            const int left = std::max({core[y - 1].left, core[y].left, core[y + 1].left}) + 1;
            const int right = std::min({core[y - 1].right, core[y].right, core[y + 1].right}) - 1;
            if (left <= right) {
                next[y] = {left, right};
            }
        }
        core = std::move(next);
    }

    // 3. Kernel.
    const int radius = std::max(sharpness, size);
    const int dn = size > sharpness ? size - sharpness : 0;
    const int kw = 2 * radius + 1;
    std::vector<std::uint8_t> kernel(static_cast<std::size_t>(kw * kw), 0);
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
            int a = 0;
            if (d < dn) {
                a = params.darkness;
            } else if (d <= radius) {
                // A hair of tolerance so that exact fractions (4/6 * 150) do not truncate one
                // step too low.
                a = static_cast<int>((1.0 - (d - dn) / (sharpness + 1)) * params.darkness + 1e-9);
            }
            kernel[static_cast<std::size_t>((dy + radius) * kw + dx + radius)] =
                static_cast<std::uint8_t>(std::clamp(a, 0, 255));
        }
    }

    // 4. Edge: stamp the kernel on every boundary pixel of the core, the larger value winning.
    auto covered = [&](std::size_t row, int x) {
        return row < bh && !core[row].empty() && x >= core[row].left && x <= core[row].right;
    };
    auto stamp = [&](int cx, int cy) {
        for (int dy = -radius; dy <= radius; ++dy) {
            const int y = cy + dy;
            if (y < 0 || y >= bitmap.height) {
                continue;
            }
            for (int dx = -radius; dx <= radius; ++dx) {
                const int x = cx + dx;
                if (x < 0 || x >= bitmap.width) {
                    continue;
                }
                std::uint8_t& px =
                    alpha[static_cast<std::size_t>(y) * bw + static_cast<std::size_t>(x)];
                px = std::max(px,
                              kernel[static_cast<std::size_t>((dy + radius) * kw + dx + radius)]);
            }
        }
    };
    for (std::size_t y = 0; y < bh; ++y) {
        if (core[y].empty()) {
            continue;
        }
        for (int x = core[y].left; x <= core[y].right; ++x) {
            const bool boundary = x == core[y].left || x == core[y].right || y == 0 ||
                                  !covered(y - 1, x) || !covered(y + 1, x);
            if (boundary) {
                stamp(x, static_cast<int>(y));
            }
        }
    }

    // 5. Fill the core.
    for (std::size_t y = 0; y < bh; ++y) {
        if (core[y].empty()) {
            continue;
        }
        const int left = std::max(core[y].left, 0);
        const int right = std::min(core[y].right, bitmap.width - 1);
        for (int x = left; x <= right; ++x) {
            alpha[y * bw + static_cast<std::size_t>(x)] = params.darkness;
        }
    }

    // 6. Hole under the window itself.
    const int holeX = size - params.offsetX;
    const int holeY = size - params.offsetY;
    for (int y = 0; y < height && y < static_cast<int>(spans.size()); ++y) {
        const int by = y + holeY;
        const RowSpan s = spans[static_cast<std::size_t>(y)];
        if (by < 0 || by >= bitmap.height || s.empty()) {
            continue;
        }
        const int left = std::max(s.left + holeX, 0);
        const int right = std::min(s.right + holeX, bitmap.width - 1);
        for (int x = left; x <= right; ++x) {
            alpha[static_cast<std::size_t>(by) * bw + static_cast<std::size_t>(x)] = 0;
        }
    }

    // Premultiplied pixels.
    bitmap.pixels.resize(bw * bh);
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        const std::uint32_t a = alpha[i];
        bitmap.pixels[i] = (a << 24) | ((params.red * a / 255) << 16) |
                           ((params.green * a / 255) << 8) | (params.blue * a / 255);
    }
    return bitmap;
}

// ---- CWndShadow ----

namespace {
struct ProcessShadowState {
    bool initialized = false;
    ShadowDisplay* display = nullptr;
};
ProcessShadowState& ProcessState() {
    static ProcessShadowState state;
    return state;
}
}  // namespace

bool CWndShadow::Initialize(ShadowDisplay* display) {
    ProcessShadowState& state = ProcessState();
    if (state.initialized || display == nullptr) {
        return false;
    }
    state.initialized = true;
    state.display = display;
    return true;
}

void CWndShadow::ResetForTesting() {
    ProcessState() = ProcessShadowState{};
}

CWndShadow::~CWndShadow() = default;

void CWndShadow::Create(ShadowTarget& target, ShadowDisplay* display) {
    if (display == nullptr) {
        display = ProcessState().display;
    }
    if (display == nullptr || surface_) {
        return;
    }
    surface_ = display->createSurface(target);
    if (!surface_) {
        return;
    }
    target_ = &target;
    status_ = kEnabled;
    Show();
}

int CWndShadow::shadowX() const {
    return target_->windowRect().left + params_.offsetX - params_.size;
}

int CWndShadow::shadowY() const {
    return target_->windowRect().top + params_.offsetY - params_.size;
}

void CWndShadow::redrawIfShown() {
    if ((status_ & kShown) != 0) {
        Update();
    }
}

void CWndShadow::SetSize(int size) {
    params_.size = static_cast<std::int8_t>(std::clamp(size, -128, 127));
    redrawIfShown();
}

void CWndShadow::SetSharpness(unsigned sharpness) {
    params_.sharpness = static_cast<std::uint8_t>(std::min(sharpness, 255u));
    redrawIfShown();
}

void CWndShadow::SetDarkness(unsigned darkness) {
    params_.darkness = static_cast<std::uint8_t>(std::min(darkness, 255u));
    redrawIfShown();
}

void CWndShadow::SetPosition(int offsetX, int offsetY) {
    params_.offsetX = static_cast<std::int8_t>(std::clamp(offsetX, -128, 127));
    params_.offsetY = static_cast<std::int8_t>(std::clamp(offsetY, -128, 127));
    redrawIfShown();
}

void CWndShadow::SetColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    params_.red = red;
    params_.green = green;
    params_.blue = blue;
    redrawIfShown();
}

void CWndShadow::Show() {
    status_ &= kEnabled;
    if (!surface_) {
        return;
    }
    if ((status_ & kEnabled) != 0 && target_->isVisible()) {
        status_ |= kTargetVisible;
        if (!target_->isMinimized() && !target_->isMaximized()) {
            status_ |= kShown;
        }
    }
    if ((status_ & kShown) != 0) {
        surface_->show();
        Update();
    } else {
        surface_->hide();
    }
}

void CWndShadow::Update() {
    if (!surface_) {
        return;
    }
    const ShadowRect rect = target_->windowRect();
    const int width = std::max(rect.width(), 0);
    const int height = std::max(rect.height(), 0);
    const auto region = target_->region();
    const std::vector<RowSpan> spans =
        region ? SpansFromRegion(width, height, *region) : FullSpans(width, height);
    const ShadowBitmap bitmap = ComputeShadow(width, height, spans, params_);
    surface_->update(shadowX(), shadowY(), bitmap);
    updatePending_ = false;
}

void CWndShadow::OnDestroy() {
    surface_.reset();
    status_ = 0;
}

void CWndShadow::OnMove() {
    if ((status_ & kShown) != 0 && surface_) {
        surface_->move(shadowX(), shadowY());
    }
}

void CWndShadow::OnSize(SizeKind kind, int clientWidth, int clientHeight) {
    if ((status_ & kEnabled) == 0 || !surface_) {
        return;
    }
    const auto width = static_cast<std::uint16_t>(std::clamp(clientWidth, 0, 0xFFFF));
    const auto height = static_cast<std::uint16_t>(std::clamp(clientHeight, 0, 0xFFFF));
    if (kind != SizeKind::Restored) {
        surface_->hide();
        status_ &= static_cast<std::uint8_t>(~kShown);
    } else if (target_->isVisible()) {
        status_ |= kTargetVisible;
        if ((status_ & kShown) == 0) {
            status_ |= kShown;
            Update();
            surface_->show();
        } else if (width <= lastWidth_ && height <= lastHeight_) {
            Update();  // shrinking redraws at once
        } else {
            updatePending_ = true;  // growing waits for the end of the sizing
        }
    }
    lastWidth_ = width;
    lastHeight_ = height;
}

void CWndShadow::OnShowWindow(bool shown) {
    if ((status_ & kEnabled) == 0 || !surface_) {
        return;
    }
    if (shown) {
        updatePending_ = true;
        Show();
    } else {
        surface_->hide();
        status_ &= static_cast<std::uint8_t>(~(kShown | kTargetVisible));
    }
}

void CWndShadow::OnExitSizeMove() {
    if ((status_ & kShown) != 0) {
        Update();
    }
}

void CWndShadow::OnCompositionChanged() {
    Show();
}

void CWndShadow::OnNcDestroy() {
    surface_.reset();
    status_ = 0;
    target_ = nullptr;
}

// ---- headless display ----

namespace {
class HeadlessShadowSurface : public ShadowSurface {
public:
    explicit HeadlessShadowSurface(std::shared_ptr<HeadlessShadowDisplay::State> state)
        : state_(std::move(state)) {}
    ~HeadlessShadowSurface() override {
        state_->alive = false;
        state_->visible = false;
    }
    void show() override { state_->visible = true; }
    void hide() override { state_->visible = false; }
    void move(int x, int y) override {
        state_->x = x;
        state_->y = y;
        ++state_->moves;
    }
    void update(int x, int y, const ShadowBitmap& bitmap) override {
        state_->x = x;
        state_->y = y;
        state_->bitmap = bitmap;
        ++state_->updates;
    }

private:
    std::shared_ptr<HeadlessShadowDisplay::State> state_;
};
}  // namespace

std::unique_ptr<ShadowSurface> HeadlessShadowDisplay::createSurface(ShadowTarget& /*target*/) {
    surfaces_.push_back(std::make_shared<State>());
    return std::make_unique<HeadlessShadowSurface>(surfaces_.back());
}

}  // namespace tvl::ui
