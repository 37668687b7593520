// Throughput of the tagged block serializer over memory streams: many small blocks
// (the shape of scene objects and undo snapshots) and large raw blocks (meshes,
// sparse images).

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Times writing and parsing of tagged blocks in memory, so no disk cost enters the figures. The
// small-block pair shares one sample value and one writer: the write benchmark times that writer,
// while the read benchmark runs it once untimed and parses the result in each iteration. The
// raw-block benchmarks share a generated payload whose size is the benchmark argument. Byte rates
// multiply one iteration's size by the iteration count, so iterations must all handle the same
// amount.
constexpr int kSmallBlocks = 10000;

// kSample fills this by position, so a field added or moved here must be matched there.
struct Small {
    uint32_t id;
    float weight;
    float color[4];
    double time;
    bool visible;
    std::string name;
};

// The names, types and order are mirrored by the loop in BM_SerializerReadSmallBlocks; change both
// together. Only the id differs between blocks, running from 7 to 10006 with kSample.
void writeSmallBlocks(qorv::Serializer& s, const Small& v) {
    for (int i = 0; i < kSmallBlocks; ++i) {
        qorv::WriteBlock b("Object", s);
        b.write("id", v.id + (uint32_t)i);
        b.write("weight", v.weight);
        b.write("color", v.color, 4);
        b.write("time", v.time);
        b.write("visible", v.visible);
        b.write("name", v.name);
        b.commit();
    }
}

const Small kSample{7, 0.5f, {1, 0.5f, 0.25f, 1}, 12.5, true, "Sphere.001"};

void BM_SerializerWriteSmallBlocks(benchmark::State& state) {
    int64_t bytes = 0;
    for (auto _ : state) {
        // Built inside the timed loop, so stream set-up counts in the result; the raw write
        // benchmarks rewind one stream instead.
        qorv::MemoryWriteStream out(16 << 20, 16 << 20);
        qorv::Serializer s(&out);
        writeSmallBlocks(s, kSample);
        bytes = out.length();
        benchmark::DoNotOptimize(out.data);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["blocks/s"] = benchmark::Counter((double)state.iterations() * kSmallBlocks, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SerializerWriteSmallBlocks);

void BM_SerializerReadSmallBlocks(benchmark::State& state) {
    qorv::MemoryWriteStream out(16 << 20, 16 << 20);
    qorv::Serializer w(&out);
    writeSmallBlocks(w, kSample);
    for (auto _ : state) {
        qorv::MemoryReadStream in(out.data, out.length());
        qorv::Serializer s(&in);
        for (int i = 0; i < kSmallBlocks; ++i) {
            qorv::ReadBlock b("Object", s);
            Small v;
            b.read("id", &v.id);
            b.read("weight", &v.weight);
            b.read("color", v.color, 4);
            b.read("time", &v.time);
            b.read("visible", &v.visible);
            b.read("name", &v.name);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetBytesProcessed(state.iterations() * out.length());
    state.counters["blocks/s"] = benchmark::Counter((double)state.iterations() * kSmallBlocks, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SerializerReadSmallBlocks);

std::vector<uint8_t> payload(size_t n) {
    std::vector<uint8_t> bytes(n);
    // 131 is odd, so the first term alone repeats after 256 bytes; i >> 9 shifts the pattern by
    // one every 512. Byte 0 is 0, byte 2 is 262 mod 256 = 6, and byte 512 is 1, not 0 again.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = (uint8_t)(i * 131 + (i >> 9));
    return bytes;
}

// Raw payload written whole (the undo-sharing path), then patched-header raw blocks.
void BM_SerializerWriteRawWhole(benchmark::State& state) {
    const std::vector<uint8_t> bytes = payload((size_t)state.range(0));
    qorv::MemoryWriteStream out((int64_t)bytes.size() * 4 + 64, 64 << 20);
    for (auto _ : state) {
        // Rewinds so that each iteration overwrites the same block; without it the stream would
        // grow with the iteration count.
        out.setPosition(0);
        qorv::Serializer s(&out);
        qorv::WriteRawBlock::writeWhole("Mesh", s, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(out.data);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_SerializerWriteRawWhole)->Arg(64 << 10)->Arg(16 << 20);

void BM_SerializerWriteRawPatched(benchmark::State& state) {
    const std::vector<uint8_t> bytes = payload((size_t)state.range(0));
    qorv::MemoryWriteStream out((int64_t)bytes.size() * 4 + 64, 64 << 20);
    for (auto _ : state) {
        out.setPosition(0);
        qorv::Serializer s(&out);
        qorv::WriteRawBlock raw("Mesh", s);
        // The payload goes straight to the stream under the serializer, so it must fall between
        // opening the block and commit().
        out.write(bytes.data(), (int64_t)bytes.size());
        raw.commit();
        benchmark::DoNotOptimize(out.data);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_SerializerWriteRawPatched)->Arg(64 << 10)->Arg(16 << 20);

void BM_SerializerReadRaw(benchmark::State& state) {
    const std::vector<uint8_t> bytes = payload((size_t)state.range(0));
    qorv::MemoryWriteStream out((int64_t)bytes.size() + 64, 64 << 20);
    qorv::Serializer w(&out);
    qorv::WriteRawBlock::writeWhole("Mesh", w, bytes.data(), bytes.size());
    std::vector<uint8_t> back(bytes.size());
    for (auto _ : state) {
        qorv::MemoryReadStream in(out.data, out.length());
        qorv::Serializer s(&in);
        qorv::ReadRawBlock raw("Mesh", s);
        // back has exactly the payload's size, which raw.size matches because the block was
        // written from the same bytes.
        in.read(back.data(), (int64_t)raw.size);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_SerializerReadRaw)->Arg(64 << 10)->Arg(16 << 20);

}  // namespace
