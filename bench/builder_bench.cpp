// kelvo-build on the 32 MB sample product beside the encoder alone on the
// same files: what the builder costs over encoding, and how big its output
// is against the product. Needs a Windows build's stubs and product folder:
//   build/native/bench/builder_bench --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only
// (KELVO_BENCH_WIN_BUILD names that build, default build/win64.)
// Interleaving puts the two side by side in time: this machine's speed drifts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "Build.h"
#include "PayloadFile.h"

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

fs::path WinBuild() {
    const char* env = std::getenv("KELVO_BENCH_WIN_BUILD");
    return env && *env ? fs::path(env) : fs::path(KELVO_SOURCE_DIR) / "build" / "win64";
}

fs::path Stage() { return WinBuild() / "product" / "stage"; }

// The product's files, in the folder's order.
const std::vector<Bytes>& ProductFiles() {
    static const std::vector<Bytes> files = [] {
        std::vector<fs::path> paths;
        for (const auto& e : fs::recursive_directory_iterator(Stage()))
            if (e.is_regular_file()) paths.push_back(e.path());
        if (paths.empty()) throw std::runtime_error("no product in " + Stage().string() + ": build win64 first");
        std::sort(paths.begin(), paths.end());
        std::vector<Bytes> out;
        for (const auto& p : paths) {
            std::ifstream in(p, std::ios::binary);
            out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return out;
    }();
    return files;
}

size_t ProductBytes() {
    size_t total = 0;
    for (const Bytes& f : ProductFiles()) total += f.size();
    return total;
}

// Today's packer: every file encoded in turn, nothing else.
void BM_EncoderAlone(benchmark::State& state) {
    const auto& files = ProductFiles();
    size_t out = 0;
    for (auto _ : state) {
        out = 0;
        for (const Bytes& f : files) out += packer::CompressBytes(f.data(), f.size()).size();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ProductBytes()));
    state.counters["output/product"] = static_cast<double>(out) / static_cast<double>(ProductBytes());
}
BENCHMARK(BM_EncoderAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole build: files read, encoded (threads: 1, or one a core), the
// uninstaller made, the resource section written, the file written.
void BM_KelvoBuild(benchmark::State& state) {
    const fs::path out = fs::temp_directory_path() / "kelvo_builder_bench.exe";
    builder::BuildSettings s;
    const fs::path win = WinBuild();
    s.setupStub = (win / "src" / "app" / "kelvo_setup_stub.exe").string();
    s.uninstallStub = (win / "product" / "uninstall_stub.exe").string();
    s.productDir = Stage().string();
    s.manifest = (fs::path(KELVO_SOURCE_DIR) / "product" / "Obelin.manifest").string();
    s.version = "1.0.0";
    s.url = "https://www.kelvo.example";
    s.out = out.string();
    s.threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        std::string error;
        if (!builder::BuildSetup(s, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ProductBytes()));
    state.counters["output/product"] =
        static_cast<double>(fs::file_size(out)) / static_cast<double>(ProductBytes());
    fs::remove(out);
}
BENCHMARK(BM_KelvoBuild)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
