// Painting a 244 × 63 TPvButton (the installer's quick-install button) with its caption drawn
// with the glow against the same caption without it. Pango draws the text in both.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include "controls/pv_button.h"

namespace {

using namespace tvl::controls;

void PaintButton(benchmark::State& state, bool glow) {
    Container root;
    root.setBounds({0, 0, 244, 63});
    auto& button = root.add<TPvButton>({0, 0, 244, 63});
    button.setButtonStyle(TKivButtonStyle::bsNoFrame);
    button.setShowCaption(true);
    button.setAlignment(TAlignment::taCenter);
    button.setTextShadow(glow);
    button.setFont({"sans-serif", 20, true, Color::Rgb(0x303030)});
    button.setCaption("快速安装");
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 244, 63);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        root.paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_surface_destroy(surface);
}

void BM_CaptionPlain(benchmark::State& state) {
    PaintButton(state, false);
}
void BM_CaptionGlow(benchmark::State& state) {
    PaintButton(state, true);
}

BENCHMARK(BM_CaptionPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptionGlow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
