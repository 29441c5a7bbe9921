// Shadow windows on GTK: an override-redirect RGBA popup with an empty input shape (clicks pass
// through), kept just below its window, drawn only while the screen is composited (without a
// compositor the transparent pixels would show as black).
// UI thread only.
#pragma once

#include <functional>
#include <memory>

#include "client/ui/framework/wnd_shadow.h"

typedef struct _GtkWindow GtkWindow;

namespace tvl::ui {

class GtkShadowDisplay : public ShadowDisplay {
public:
    // `windowOf` finds the GTK window of a shadow's target (null once it is gone).
    explicit GtkShadowDisplay(std::function<GtkWindow*(ShadowTarget&)> windowOf);
    std::unique_ptr<ShadowSurface> createSurface(ShadowTarget& target) override;
    // Whether the default screen can show per-pixel alpha at all.
    static bool Supported();

private:
    std::function<GtkWindow*(ShadowTarget&)> windowOf_;
};

}  // namespace tvl::ui
