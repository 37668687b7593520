// The viewer archive's entry compression: the 12-bit LZW codec against zlib at level 1
// on payloads shaped like the archive's entries. bytes/s counts the raw size; the
// "ratio" counter is raw / compressed (higher is better).
//   mesh: packed vertex records (positions on a smooth surface, uv, packed directions)
//         behind 16-bit triangle indices, as the mesh entries hold them;
//   sky:  a planar 256 x 2048 BGRA picture of a smooth gradient, as the sky entry.

#include "core/Compression.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> viewerMeshPayload(size_t bytes)
{
    std::vector<uint8_t> out;
    out.reserve(bytes);
    const uint32_t side = 256;
    for (uint32_t q = 0; out.size() < bytes / 4; ++q) {
        const uint32_t x = q % (side - 1), y = (q / (side - 1)) % (side - 1);
        const uint16_t tri[6] = {uint16_t(y * side + x), uint16_t(y * side + x + 1), uint16_t((y + 1) * side + x),
                                 uint16_t(y * side + x + 1), uint16_t((y + 1) * side + x + 1),
                                 uint16_t((y + 1) * side + x)};
        const uint8_t* p = reinterpret_cast<const uint8_t*>(tri);
        out.insert(out.end(), p, p + sizeof(tri));
    }
    for (uint32_t v = 0; out.size() < bytes; ++v) {
        const float u = float(v % side) / side, w = float((v / side) % side) / side;
        const float record[5] = {u * 4.0f - 2.0f, std::sin(u * 6.0f) * std::cos(w * 5.0f), w * 4.0f - 2.0f, u, w};
        const uint16_t packed[6] = {16383, uint16_t(16383 + v % 64), 32767, 16383, uint16_t(16000 + v % 700), 30000};
        const uint8_t* a = reinterpret_cast<const uint8_t*>(record);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(packed);
        out.insert(out.end(), a, a + sizeof(record));
        out.insert(out.end(), b, b + sizeof(packed));
    }
    out.resize(bytes);
    return out;
}

std::vector<uint8_t> viewerSkyPayload()
{
    const uint32_t width = 256, height = 2048;
    std::vector<uint8_t> out(size_t(width) * height * 4);
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                out[size_t(c) * width * height + size_t(y) * width + x] =
                    c == 3 ? 255 : uint8_t(40 + c * 30 + (y * 150) / height + ((x * 7 + y * 3) % 5));
    return out;
}

const std::vector<uint8_t>& viewerPayload(int64_t which)
{
    static const std::vector<uint8_t> mesh = viewerMeshPayload(100u << 20);
    static const std::vector<uint8_t> sky = viewerSkyPayload();
    return which == 0 ? mesh : sky;
}

void viewerLZWEncode(benchmark::State& state)
{
    const std::vector<uint8_t>& input = viewerPayload(state.range(0));
    uint64_t compressed = 0;
    for (auto _ : state) {
        auto result = qorv::Compression::encodeLZW(input.data(), input.size());
        compressed = result->size;
        benchmark::DoNotOptimize(result->data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
    state.counters["ratio"] = double(input.size()) / double(compressed ? compressed : 1);
}

void viewerZlibLevel1(benchmark::State& state)
{
    const std::vector<uint8_t>& input = viewerPayload(state.range(0));
    std::vector<uint8_t> output(compressBound(uLong(input.size())));
    uLongf size = 0;
    for (auto _ : state) {
        size = uLongf(output.size());
        if (compress2(output.data(), &size, input.data(), uLong(input.size()), 1) != Z_OK)
            state.SkipWithError("zlib failed");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
    state.counters["ratio"] = double(input.size()) / double(size ? size : 1);
}

}  // namespace

// Argument 0: a 100 MB mesh entry; 1: the 2 MiB sky entry.
BENCHMARK(viewerLZWEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(viewerZlibLevel1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
