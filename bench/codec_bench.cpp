// Decode and encode throughput (MB/s of original data) of the payload coder,
// zlib level 6 and xz level 6, on the same corpus of real PE files, each file
// compressed on its own as the installer's payloads are. The all-cores cases
// run one decoder a core, each on a different stream at the same time, and
// report the aggregate: an install decodes payloads on every core at once.
#include <benchmark/benchmark.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "payload/Huffman.h"
#include "HuffmanEncoder.h"

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

// This is a floor, not a cap: files are taken whole until the total reaches 33,554,432 bytes, so
// the corpus can run past it by part of the last file.
constexpr size_t kCorpusBytes = 32u << 20;

// The files are read on the first call and kept for the life of the program; later calls return
// the same vector. The order is fixed, so stream i of a coder belongs to Corpus()[i], and the
// decode runs rely on that pairing for sizes and comparisons.
const std::vector<Bytes>& Corpus() {
    static const std::vector<Bytes> files = [] {
        const char* env = std::getenv("KELVO_PE_CORPUS");
        // The environment variable wins over the folder compiled in; unset and empty count the
        // same.
        const fs::path dir = env && *env ? env : KELVO_PE_CORPUS;
        std::vector<fs::path> paths;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file() && (e.path().extension() == ".dll" || e.path().extension() == ".exe"))
                paths.push_back(e.path());
        // Directory order is unspecified. Sorting makes the same folder give the same selection on
        // every run, which matters because reading stops part way.
        std::sort(paths.begin(), paths.end());
        std::vector<Bytes> out;
        size_t total = 0;
        for (const auto& p : paths) {
            if (total >= kCorpusBytes) break;
            std::ifstream in(p, std::ios::binary);
            out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            total += out.back().size();
        }
        // A short corpus stops the bench here, so that figures from different machines do not rest
        // on different amounts of data.
        if (total < kCorpusBytes) throw std::runtime_error("PE corpus under 32 MB in " + dir.string());
        return out;
    }();
    return files;
}

size_t CorpusSize() {
    size_t n = 0;
    for (const auto& f : Corpus()) n += f.size();
    return n;
}

// ---- the payload coder ----

bool Append(const unsigned char* data, int32_t count, void* context) {
    // The context is the output vector handed over with this callback; chunks are added at its
    // end, so the caller must start with an empty one.
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), data, data + count);
    return true;
}

Bytes HuffmanEncode(const Bytes& in) {
    Bytes out;
    // This spares regrowth as long as the coded form is no longer than the input; a longer one
    // still fits, at the price of a reallocation.
    out.reserve(in.size());
    {
        // The encoder writes through a pointer to out, so the block ends its life before out is
        // returned.
        HuffmanEncoder e(Append, &out);
        e.Encode(in.data(), in.size());
    }
    return out;
}

void HuffmanDecode(const Bytes& in, Bytes& out) {
    // Clearing keeps the capacity, so a buffer reused from call to call is not allocated again
    // inside a timed loop.
    out.clear();
    Huffman d(Append, &out);
    d.Decode(in.data(), in.size());
}

// ---- zlib ----

Bytes Deflate(const Bytes& in) {
    // The bound covers data that does not compress, so compress2 cannot run out of room. size goes
    // in as the capacity and comes back as the bytes written, which the resize below cuts to.
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), 6) != Z_OK)
        throw std::runtime_error("deflate");
    out.resize(size);
    return out;
}

void Inflate(const Bytes& in, Bytes& out, size_t originalSize) {
    // A zlib stream does not carry its original length, so the caller supplies it and the buffer
    // is sized before decoding. Any growth over the previous file is zero-filled, within the timed
    // call.
    out.resize(originalSize);
    uLongf size = static_cast<uLongf>(originalSize);
    if (uncompress(out.data(), &size, in.data(), static_cast<uLong>(in.size())) != Z_OK)
        throw std::runtime_error("inflate");
}

// ---- xz ----

Bytes XzEncode(const Bytes& in) {
    Bytes out(lzma_stream_buffer_bound(in.size()));
    size_t pos = 0;
    // pos is both the start offset and, afterwards, the end of the written data, so it must begin
    // at 0. The buffer has the library's worst-case size.
    if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, in.data(), in.size(), out.data(), &pos,
                                out.size()) != LZMA_OK)
        throw std::runtime_error("xz encode");
    out.resize(pos);
    return out;
}

void XzDecode(const Bytes& in, Bytes& out, size_t originalSize) {
    out.resize(originalSize);
    // The largest value switches the decoder's memory limit off.
    uint64_t memlimit = UINT64_MAX;
    size_t inPos = 0, outPos = 0;
    if (lzma_stream_buffer_decode(&memlimit, 0, nullptr, in.data(), &inPos, in.size(), out.data(),
                                  &outPos, out.size()) != LZMA_OK)
        throw std::runtime_error("xz decode");
}

// Each iteration encodes the whole corpus, one file at a time, and the allocation of each output
// vector is part of the time.
template <typename Encode>
void RunEncode(benchmark::State& state, Encode encode) {
    size_t compressed = 0;
    for (auto _ : state) {
        // Reset on each pass, so the ratio describes one pass and not the sum of all iterations.
        compressed = 0;
        for (const auto& f : Corpus()) compressed += encode(f).size();
    }
    const double original = static_cast<double>(CorpusSize());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(CorpusSize()));
    // Compressed over original, so smaller is better: 12 MB from 32 MB gives 0.375.
    state.counters["ratio"] = static_cast<double>(compressed) / original;
}

// All files are encoded before the timed loop, which then decodes them in turn on one thread into
// a single reused buffer.
template <typename Encode, typename Decode>
void RunDecode(benchmark::State& state, Encode encode, Decode decode) {
    std::vector<Bytes> streams;
    size_t compressed = 0;
    for (const auto& f : Corpus()) {
        streams.push_back(encode(f));
        compressed += streams.back().size();
    }
    Bytes out;
    // Files up to 16 MB decode without an allocation in the loop; a larger one grows the buffer
    // once and the capacity stays.
    out.reserve(16u << 20);
    for (auto _ : state) {
        for (size_t i = 0; i < streams.size(); ++i) {
            decode(streams[i], out, Corpus()[i].size());
            // Nothing in the loop reads the decoded bytes, so this keeps the compiler from
            // dropping the work.
            benchmark::DoNotOptimize(out.data());
        }
    }
    for (size_t i = 0; i < streams.size(); ++i) {  // the bench proves nothing if it decodes wrong
        decode(streams[i], out, Corpus()[i].size());
        if (out != Corpus()[i]) state.SkipWithError("decoded data differs");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(CorpusSize()));
    state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(CorpusSize());
}

// Each thread starts at its own share of the corpus and wraps around, so no
// two decode the same stream at once; real time makes the rate aggregate.
template <typename Decode>
void RunDecodeAllCores(benchmark::State& state, const std::vector<Bytes>& streams, Decode decode) {
    const size_t count = streams.size();
    // Multiplying before dividing spreads the starts evenly: with 8 threads and 100 streams,
    // thread 3 starts at 300 / 8 = 37.
    const size_t first =
        static_cast<size_t>(state.thread_index()) * count / static_cast<size_t>(state.threads());
    Bytes out;
    out.reserve(16u << 20);
    for (auto _ : state) {
        for (size_t k = 0; k < count; ++k) {
            const size_t i = (first + k) % count;
            decode(streams[i], out, Corpus()[i].size());
            benchmark::DoNotOptimize(out.data());
        }
    }
    // Each thread checks the stream it started with, after the timed loop; RunDecode is the one
    // that compares the whole corpus.
    decode(streams[first], out, Corpus()[first].size());
    if (out != Corpus()[first]) state.SkipWithError("decoded data differs");
    // Each thread reports its own bytes, and the library adds up the threads' figures.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(CorpusSize()));
}

// Encoded once per coder, whichever thread comes first: static
// initialisation is thread-safe. A template argument, not a parameter: each
// coder gets a static of its own.
template <Bytes (*Encode)(const Bytes&)>
const std::vector<Bytes>& Streams() {
    static const std::vector<Bytes> streams = [] {
        std::vector<Bytes> out;
        for (const auto& f : Corpus()) out.push_back(Encode(f));
        return out;
    }();
    return streams;
}

// hardware_concurrency may return 0 when the count is unknown, and a benchmark needs at least one
// thread.
int Cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// The lambda drops the size, which this decoder is not given, so that it fits the three-argument
// call in RunDecode.
void BM_HuffmanDecode(benchmark::State& s) {
    RunDecode(s, HuffmanEncode, [](const Bytes& in, Bytes& out, size_t) { HuffmanDecode(in, out); });
}
void BM_ZlibInflate(benchmark::State& s) { RunDecode(s, Deflate, Inflate); }
void BM_XzDecode(benchmark::State& s) { RunDecode(s, XzEncode, XzDecode); }
// The streams are made while the arguments are evaluated, before the timed loop; threads arriving
// meanwhile wait for the first one to finish encoding.
void BM_HuffmanDecodeAllCores(benchmark::State& s) {
    RunDecodeAllCores(s, Streams<HuffmanEncode>(),
                      [](const Bytes& in, Bytes& out, size_t) { HuffmanDecode(in, out); });
}
void BM_ZlibInflateAllCores(benchmark::State& s) { RunDecodeAllCores(s, Streams<Deflate>(), Inflate); }
void BM_HuffmanEncode(benchmark::State& s) { RunEncode(s, HuffmanEncode); }
void BM_ZlibDeflate6(benchmark::State& s) { RunEncode(s, Deflate); }
void BM_XzEncode6(benchmark::State& s) { RunEncode(s, XzEncode); }

}  // namespace

BENCHMARK(BM_HuffmanDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XzDecode)->Unit(benchmark::kMillisecond);
// Cores() runs when the benchmark is registered, before main.
BENCHMARK(BM_HuffmanDecodeAllCores)->Threads(Cores())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflateAllCores)->Threads(Cores())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HuffmanEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XzEncode6)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
