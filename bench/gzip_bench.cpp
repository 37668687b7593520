// gzip through qorv::GZIP (16 KiB pieces between streams) against zlib's own one-shot
// deflate and inflate with the same parameters, at the same levels.

#include "core/GZIP.h"
#include "core/MemoryStream.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Scene-like data: repeated text with numbers and some noise; compresses about 3:1.
const std::string& sampleData() {
    // Built on the first call and kept for the process, so the benchmarks share one string and its
    // generation stays out of the timed loops once the caller has fetched it.
    static const std::string data = [] {
        // The fixed seed makes the generator repeat its sequence, so runs of the same build
        // compress identical bytes.
        std::mt19937 rng(5);
        const char* words[] = {"vertex ", "normal ", "uv ", "layer ", "mask ", "0.", "1.", "\n"};
        std::string s;
        s.reserve(8 << 20);
        // The size is tested before each append, so the text can end a few bytes past 8 MiB;
        // callers use data.size(), not the constant.
        while (s.size() < (8u << 20)) {
            s += words[rng() % 8];
            s += std::to_string(rng() % 100000);
            if (rng() % 16 == 0)
                s.push_back((char)rng());
        }
        return s;
    }();
    return data;
}

std::string gzipWithQorv(const std::string& data, int level) {
    qorv::MemoryWriteStream out((int64_t)data.size() / 2 + 1024, 4 << 20);
    {
        // The inner scope ends the compressor's life before the stream is read below; finalize()
        // comes after the last write.
        qorv::GZIP gz(out, level);
        qorv::MemoryReadStream in(data.data(), (int64_t)data.size());
        gz.write(in);
        gz.finalize();
    }
    return std::string((const char*)out.data, (size_t)out.length());
}

void BM_GZIPCompress(benchmark::State& state) {
    const std::string& data = sampleData();
    const int level = (int)state.range(0);
    qorv::MemoryWriteStream out((int64_t)data.size() + 1024, 4 << 20);
    for (auto _ : state) {
        // Rewinding lets each pass overwrite the same stream instead of building a new one.
        out.setPosition(0);
        qorv::GZIP gz(out, level);
        qorv::MemoryReadStream in(data.data(), (int64_t)data.size());
        gz.write(in);
        gz.finalize();
        benchmark::DoNotOptimize(out.data);
    }
    // Counts uncompressed bytes, as the inflate benchmarks do, so the rates compare directly.
    state.SetBytesProcessed(state.iterations() * (int64_t)data.size());
}
BENCHMARK(BM_GZIPCompress)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

void BM_ZlibCompress(benchmark::State& state) {
    const std::string& data = sampleData();
    const int level = (int)state.range(0);
    // The extra 64 KiB leaves room for data that grows, since the single deflate call gets no
    // second buffer.
    std::vector<unsigned char> out(data.size() + 65536);
    for (auto _ : state) {
        z_stream z{};
        // Window bits 31 is 15 (a 32 KiB window) plus 16, which asks zlib for a gzip header and
        // trailer instead of its own.
        deflateInit2(&z, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
        z.next_in = (Bytef*)data.data();
        z.avail_in = (uInt)data.size();
        z.next_out = out.data();
        z.avail_out = (uInt)out.size();
        deflate(&z, Z_FINISH);
        deflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)data.size());
}
BENCHMARK(BM_ZlibCompress)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

void BM_GZIPUnzip(benchmark::State& state) {
    const std::string& data = sampleData();
    // Compressed before the loop, so only decompression is timed; the level just shapes the input.
    const std::string member = gzipWithQorv(data, (int)state.range(0));
    qorv::MemoryWriteStream out((int64_t)data.size() + 1024, 4 << 20);
    for (auto _ : state) {
        out.setPosition(0);
        qorv::MemoryReadStream in(member.data(), (int64_t)member.size());
        qorv::GZIP::unzip(out, in);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)data.size());
}
BENCHMARK(BM_GZIPUnzip)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
    const std::string& data = sampleData();
    const std::string member = gzipWithQorv(data, (int)state.range(0));
    // Exactly the original size, which is all the member expands to.
    std::vector<unsigned char> out(data.size());
    for (auto _ : state) {
        // Zeroing matters: inflateInit2 reads the allocator fields, and null selects zlib's
        // defaults.
        z_stream z{};
        inflateInit2(&z, 31);
        z.next_in = (Bytef*)member.data();
        z.avail_in = (uInt)member.size();
        z.next_out = out.data();
        z.avail_out = (uInt)out.size();
        inflate(&z, Z_FINISH);
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)data.size());
}
BENCHMARK(BM_ZlibInflate)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
