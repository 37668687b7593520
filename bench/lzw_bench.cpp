// Throughput of the 12-bit LZW codec (bytes/s counts the uncompressed size) on
// inputs of different character: incompressible noise, text-like data and long runs.

#include "core/Compression.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Each benchmark builds its bytes with makeInput before the timed loop, so the loop measures the
// codec call and not the generator. The Kind values double as benchmark arguments: registration
// passes them as numbers, and encode and decode cast state.range(0) back. decode compresses its
// input once up front and then expands that same result in every iteration.
enum Kind { kNoise, kText, kRuns };

// The generator has a fixed seed, so the same kind and size give the same bytes on every run and
// timings can be compared.
std::vector<uint8_t> makeInput(Kind kind, size_t n) {
    std::vector<uint8_t> data(n);
    std::mt19937 rng(42);
    if (kind == kNoise) {
        for (auto& b : data)
            b = (uint8_t)rng();
    } else if (kind == kText) {
        static const char* words[] = {"vertex ", "normal ", "0.125 ", "-1.5 ", "face ", "texture ", "\n", "1/2/3 "};
        size_t i = 0;
        while (i < n) {
            const char* w = words[rng() % 8];
            // Stops inside a word once n is reached, so the text fills exactly n bytes.
            for (; *w && i < n; ++w)
                data[i++] = (uint8_t)*w;
        }
    } else {
        for (size_t i = 0; i < n;) {
            const uint8_t value = (uint8_t)rng();
            // Run lengths are 1 to 300: a remainder of 0 still writes one byte, so the outer loop
            // always advances.
            for (size_t run = 1 + rng() % 300; run > 0 && i < n; --run)
                data[i++] = value;
        }
    }
    return data;
}

void encode(benchmark::State& state) {
    const std::vector<uint8_t> input = makeInput((Kind)state.range(0), 8u << 20);
    for (auto _ : state) {
        auto result = qorv::Compression::encodeLZW(input.data(), input.size());
        benchmark::DoNotOptimize(result->size);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)input.size());
}

void decode(benchmark::State& state) {
    const std::vector<uint8_t> input = makeInput((Kind)state.range(0), 8u << 20);
    auto encoded = qorv::Compression::encodeLZW(input.data(), input.size());
    // One buffer of the uncompressed size serves every iteration, which keeps its allocation out
    // of the timing.
    std::unique_ptr<uint8_t[]> output(new uint8_t[input.size()]);
    for (auto _ : state) {
        const bool ok = qorv::Compression::decodeLZW(encoded->data, output.get(), encoded->size, input.size());
        if (!ok)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(output[0]);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)input.size());
}

// Many small entries, as in a web viewer archive: the dictionary set-up dominates.
void encodeSmall(benchmark::State& state) {
    const std::vector<uint8_t> input = makeInput(kText, 2048);
    for (auto _ : state) {
        auto result = qorv::Compression::encodeLZW(input.data(), input.size());
        benchmark::DoNotOptimize(result->size);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)input.size());
}

}  // namespace

BENCHMARK(encode)->ArgName("noise0_text1_runs2")->Arg(kNoise)->Arg(kText)->Arg(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(decode)->ArgName("noise0_text1_runs2")->Arg(kNoise)->Arg(kText)->Arg(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(encodeSmall);
