// The resampler on a page-sized picture with an alpha channel: the 2x
// background (1022 x 802) shown at 150% and at 100%. It runs once per
// picture at start-up, so a few milliseconds matter. Run by hand:
//   build/native/bench/resample_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Resample.h"

namespace {

// Smooth colour with every alpha level, so that no pixel takes a shortcut.
kit::Picture PagePicture() {
    kit::Picture p = kit::Picture::Sized(1022, 802);
    p.CreateAlphaChannel();
    uint8_t* bits = p.MutableBits();
    for (int y = 0; y < p.Height(); ++y) {
        for (int x = 0; x < p.Width(); ++x, bits += 4) {
            bits[0] = static_cast<uint8_t>(x);
            bits[1] = static_cast<uint8_t>(y);
            bits[2] = static_cast<uint8_t>(x + y);
            bits[3] = static_cast<uint8_t>(x * 7 + y * 3);
        }
    }
    return p;
}

void BM_Resample(benchmark::State& state) {
    const kit::Picture source = PagePicture();
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    for (auto _ : state) {
        kit::Picture out = kit::Resample(source, width, height);
        benchmark::DoNotOptimize(out.Bits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{source.Width()} * source.Height());
}
BENCHMARK(BM_Resample)->Args({767, 602})->Args({511, 401})->Args({1533, 1203})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
