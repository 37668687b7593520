// Sky resource costs on an 8192 x 4096 float panorama (a smooth daylight sky with a few
// sharp features: a small sun disc, a dark skyline with lit windows, a thin wire and a
// checkered board), which createFromImage turns into 2048-texel cube faces:
//   - createFromImage as a whole, on the main job queue;
//   - its stages one by one (reading the file, panorama to cube, BC6H on the main queue,
//     the 256-texel reflection cube), to show where the time goes;
//   - the BC6H encoder on private queues of 1, 2, 4 and 8 workers: blocks per second,
//     per worker and per CPU second;
//   - the quality of the BC6H background against the float cube it was made from, decoded
//     by OpenImageIO (the decoder the block-compression tests use), as PSNR over the six
//     faces' RGB in two spaces: tone-mapped, t(x) = (x / (1 + x))^(1 / 2.2) with peak 1,
//     and logarithmic, l(x) = log2(1 + x) with the source's largest l as peak, and
//     tone-mapped again over the hardest 1 % of blocks alone (the smooth sky dominates
//     the whole-cube figure);
//   - the importance map and the spherical-harmonic projection of the reflection cube
//     against one plain pass over the same texels (each half float read and summed).
//
// The main queue's worker count is fixed when the process starts (the hardware thread
// count, which ignores the CPU affinity mask), so createFromImage cannot be given fewer
// workers at run time; confine the whole process instead and read "cpus" beside
// "workers" in its output:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANTRIX_BENCH=ON
//   ninja -C build-bench lantrix_bench && cd build-bench/share/lantrix
//   for c in 0 0-1 0-3 0-7; do taskset -c $c ../../bench/lantrix_bench --benchmark_filter=SkyCreateFromImage; done
//   ../../bench/lantrix_bench --benchmark_filter='Sky(Stage|BC6H|Importance|Sphere|PlainPass|Quality)'
// The panorama is written once per process to a PFM file in a private temporary folder.

#include "core/ChildProcess.h"
#include "core/JobQueue.h"
#include "core/Log.h"
#include "image/ImageEditor.h"
#include "image/ImagePixels.h"
#include "image/codecs/ImageLoader.h"
#include "render/SkyBoxResource.h"
#include "rux/src/DeviceResident.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sched.h>
#include <string>

using namespace qorv;

namespace {

constexpr uint32_t kPanoramaWidth = 8192, kPanoramaHeight = 4096;
constexpr float kPi = 3.14159265358979f;

struct SkyImageQuiet {
    SkyImageQuiet()
    {
        const char* argv[] = {"bench", "-log-error"};
        Log::boot(2, argv);
    }
} skyImageQuiet;

double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 0;
}

// Linear radiance of the test sky in direction (elevation e, azimuth a), both in radians;
// px is one panorama pixel's angle, so the sharp features keep whole-pixel edges.
void skyRadiance(float e, float a, float se, float ce, float sa, float ca, float px, float* rgb)
{
    if (e <= 0.0f) {
        // Ground: dull, with a mid-frequency ripple.
        const float ripple = 1.0f + 0.3f * std::sin(40.0f * a) * std::sin(40.0f * e);
        rgb[0] = 0.05f * ripple, rgb[1] = 0.045f * ripple, rgb[2] = 0.035f * ripple;
    } else {
        const float t = std::sqrt(se);
        rgb[0] = 1.2f + (0.15f - 1.2f) * t;
        rgb[1] = 1.25f + (0.3f - 1.25f) * t;
        rgb[2] = 1.3f + (0.8f - 1.3f) * t;
        // Soft clouds: low-frequency bands.
        const float cloud = 0.5f + 0.5f * std::sin(3.0f * a + 2.0f * std::sin(5.0f * e)) * std::sin(7.0f * e + a);
        for (int c = 0; c < 3; ++c)
            rgb[c] += 0.4f * cloud * cloud;
    }
    // The sun at elevation 0.6, azimuth 2.0: a halo, then a disc of half a degree.
    const float sunE = 0.6f, sunA = 2.0f;
    const float sx = std::cos(sunE) * std::cos(sunA), sy = std::sin(sunE), sz = std::cos(sunE) * std::sin(sunA);
    const float cosAngle = ce * ca * sx + se * sy + ce * sa * sz;
    const float angle = std::acos(std::min(1.0f, std::max(-1.0f, cosAngle)));
    const float halo = std::exp(-angle * angle / 0.02f);
    rgb[0] += 3.0f * halo, rgb[1] += 2.6f * halo, rgb[2] += 2.0f * halo;
    if (angle < 0.0047f)
        rgb[0] = 30000.0f, rgb[1] = 28000.0f, rgb[2] = 25000.0f;
    // A dark skyline with a grid of lit windows.
    if (a > 1.0f && a < 1.4f && e > 0.0f && e < 0.15f - 0.05f * std::floor((a - 1.0f) * 10.0f) * 0.3f) {
        const int wx = (int)((a - 1.0f) / px), wy = (int)(e / px);
        const bool window = wx % 9 < 2 && wy % 11 < 2 && ((wx / 9 + wy / 11) % 3 != 0);
        const float v = window ? 8.0f : 0.02f;
        rgb[0] = v, rgb[1] = v * 0.9f, rgb[2] = v * (window ? 0.6f : 1.0f);
    }
    // A one-pixel wire across part of the sky.
    if (a > 3.0f && a < 4.0f && std::fabs(e - 0.3f) < 0.5f * px)
        rgb[0] = rgb[1] = rgb[2] = 0.01f;
    // A checkered board of eight-pixel squares.
    if (a > 4.5f && a < 4.8f && e > 0.05f && e < 0.2f) {
        const int cx = (int)((a - 4.5f) / (8.0f * px)), cy = (int)((e - 0.05f) / (8.0f * px));
        const float v = (cx + cy) % 2 ? 4.0f : 0.05f;
        rgb[0] = rgb[1] = rgb[2] = v;
    }
}

SmartReference<Image> makePanorama()
{
    SmartReference<Image> image(Image::create(ImageDesc(kPanoramaWidth, kPanoramaHeight, ImageFormat::RGBA_FLOAT32), "sky bench"));
    if (!image)
        return nullptr;
    float* out = reinterpret_cast<float*>(image->getData());
    const float px = 2.0f * kPi / (float)kPanoramaWidth;
    std::vector<float> sinA(kPanoramaWidth), cosA(kPanoramaWidth);
    for (uint32_t x = 0; x < kPanoramaWidth; ++x) {
        const float a = ((float)x + 0.5f) * px;
        sinA[x] = std::sin(a), cosA[x] = std::cos(a);
    }
    for (uint32_t y = 0; y < kPanoramaHeight; ++y) {
        const float e = (0.5f - ((float)y + 0.5f) / (float)kPanoramaHeight) * kPi;
        const float se = std::sin(e), ce = std::cos(e);
        for (uint32_t x = 0; x < kPanoramaWidth; ++x) {
            float* p = out + ((uint64_t)y * kPanoramaWidth + x) * 4;
            skyRadiance(e, ((float)x + 0.5f) * px, se, ce, sinA[x], cosA[x], px, p);
            p[3] = 1.0f;
        }
    }
    return image;
}

// The panorama file in a private folder, removed at exit; written once per process.
struct PanoramaFile {
    std::string folder;
    std::string path;

    PanoramaFile()
    {
        char pattern[] = "/tmp/sky-bench-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        folder = pattern;
        SmartReference<Image> panorama = makePanorama();
        if (panorama && ImageLoader::writeFile(panorama.get(), (folder + "/panorama.pfm").c_str()))
            path = folder + "/panorama.pfm";
    }
    ~PanoramaFile()
    {
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
};

const PanoramaFile& panoramaFile()
{
    static PanoramaFile file;
    return file;
}

// The float cube createFromImage encodes (made the same way from the file it reads
// back) and one sky made from the file.
struct SkyImageFixture {
    std::string folder;
    std::string panoramaPath;
    SmartReference<Image> cube;
    SmartReference<SkyBoxResource> sky;
    bool ok = false;

    SkyImageFixture() : folder(panoramaFile().folder), panoramaPath(panoramaFile().path)
    {
        if (panoramaPath.empty())
            return;
        SmartReference<Image> read = ImageLoader::readFile(panoramaPath.c_str());
        if (!read)
            return;
        cube = ImageEditor::convertPanoramaToCubeMap(read.get(), ImageFormat::RGBA_FLOAT32, false);
        read = nullptr;
        sky = SkyBoxResource::createFromImage(panoramaPath.c_str(), SkyBoxResource::kDefaultClampFactor);
        ok = cube && sky && sky->reflectionImage && sky->backgroundImage;
    }
};

SkyImageFixture& skyImageFixture()
{
    // Device objects: a benchmark that restarts the device lets them go, and the next
    // use makes them again on the new device.
    return DeviceResident<SkyImageFixture>::instance();
}

uint64_t blockCount(const Image* image)
{
    uint64_t blocks = 0;
    for (uint32_t f = 0; f < image->getFaceCount(); ++f)
        for (uint32_t m = 0; m < image->getMipCount(); ++m) {
            const Image::MipLevel& level = image->getLevel(f, m);
            blocks += (uint64_t)((level.width + 3) / 4) * ((level.height + 3) / 4);
        }
    return blocks;
}

// PSNR of the BC6H background against the float cube: each face written as a DDS file
// and as raw floats, decoded and compared by OpenImageIO and numpy. {tone-mapped, log,
// tone-mapped over the hardest 1 % of blocks (largest tone-mapped spread in the source:
// the sun's rim, the skyline, the wire, the board), bytes equal to a fresh encode of the
// cube (1 or 0)}; NaN when the decoder is missing.
struct Quality {
    double toneMapped = NAN, logarithmic = NAN, hardBlocks = NAN, sameBytes = NAN;
};

const Quality& quality()
{
    static const Quality q = [] {
        Quality result;
        SkyImageFixture& f = skyImageFixture();
        if (!f.ok)
            return result;
        const Image* bc6 = f.sky->backgroundImage.get();
        const Image* cube = f.cube.get();
        if (bc6->getFormat() != ImageFormat::BC6 || bc6->getFaceCount() != 6 || bc6->getWidth() != cube->getWidth())
            return result;
        // The background is the encoder's output for exactly this cube (the bytes do not
        // depend on the queue), so the comparison is against the right source.
        SmartReference<Image> again = ImageEditor::encodeBC6H(f.cube.get(), true);
        result.sameBytes = again && again->getLevelCount() == bc6->getLevelCount() ? 1.0 : 0.0;
        for (uint32_t i = 0; result.sameBytes == 1.0 && i < bc6->getLevelCount(); ++i)
            if (again->getLevel(i).size != bc6->getLevel(i).size ||
                std::memcmp(again->getLevel(i).data, bc6->getLevel(i).data, bc6->getLevel(i).size) != 0)
                result.sameBytes = 0.0;
        const uint32_t n = cube->getWidth();
        for (uint32_t face = 0; face < 6; ++face) {
            SmartReference<Image> single(Image::create(ImageDesc(n, n, ImageFormat::BC6), "sky bench"));
            if (!single)
                return result;
            std::memcpy(single->getData(), bc6->getLevel(face, 0).data, single->getDataSize());
            const std::string stem = f.folder + "/face" + std::to_string(face);
            if (!ImageLoader::writeFile(single.get(), (stem + ".dds").c_str()))
                return result;
            FILE* raw = std::fopen((stem + ".raw").c_str(), "wb");
            if (!raw)
                return result;
            const Image::MipLevel& level = cube->getLevel(face, 0);
            const bool written = std::fwrite(level.data, 1, level.size, raw) == level.size;
            std::fclose(raw);
            if (!written)
                return result;
        }
        const char* script =
            "import sys, math, numpy as np, OpenImageIO as oiio\n"
            "folder, n = sys.argv[1], int(sys.argv[2])\n"
            "tm = lambda x: (x / (1 + x)) ** (1 / 2.2)\n"
            "lg = lambda x: np.log2(1 + x)\n"
            "se_tm = se_lg = 0.0; count = 0; peak = 0.0; hard = []\n"
            "for f in range(6):\n"
            "    stem = '%s/face%d' % (folder, f)\n"
            "    d = oiio.ImageBuf(stem + '.dds').get_pixels(oiio.FLOAT)[:, :, :3].astype(np.float64)\n"
            "    # the raw face is bottom row first, the BC6H blocks (and so the file) top first\n"
            "    s = np.fromfile(stem + '.raw', dtype=np.float32).reshape(n, n, 4)[::-1, :, :3].astype(np.float64)\n"
            "    d = np.maximum(d, 0); s = np.maximum(s, 0)\n"
            "    se_tm += np.sum((tm(d) - tm(s)) ** 2)\n"
            "    se_lg += np.sum((lg(d) - lg(s)) ** 2)\n"
            "    peak = max(peak, float(lg(s).max())); count += s.size\n"
            "    # per 4 x 4 block: the source's tone-mapped spread and the squared error\n"
            "    b = lambda x: x.reshape(n // 4, 4, n // 4, 4, 3).transpose(0, 2, 1, 3, 4).reshape(-1, 48)\n"
            "    ts, td = b(tm(s)), b(tm(d))\n"
            "    hard.append(np.stack([ts.max(1) - ts.min(1), ((td - ts) ** 2).mean(1)], 1))\n"
            "hard = np.concatenate(hard); hard = hard[np.argsort(hard[:, 0])][-len(hard) // 100:]\n"
            "print('%.4f %.4f %.4f' % (10 * math.log10(1 / (se_tm / count)), 10 * math.log10(peak ** 2 / (se_lg / count)),\n"
            "                          10 * math.log10(1 / hard[:, 1].mean())))\n";
        std::string output;
        int status = -1;
        if (!ChildProcess::run({"/usr/bin/python3", "-c", script, f.folder, std::to_string(n)}, output, status) || status != 0) {
            std::fprintf(stderr, "sky bench: the BC6H decoder (python3-openimageio) did not run: %s\n", output.c_str());
            return result;
        }
        double tmPsnr = NAN, logPsnr = NAN, hardPsnr = NAN;
        if (std::sscanf(output.c_str(), "%lf %lf %lf", &tmPsnr, &logPsnr, &hardPsnr) == 3) {
            result.toneMapped = tmPsnr;
            result.logarithmic = logPsnr;
            result.hardBlocks = hardPsnr;
        }
        for (uint32_t face = 0; face < 6; ++face) {
            const std::string stem = f.folder + "/face" + std::to_string(face);
            std::remove((stem + ".dds").c_str());
            std::remove((stem + ".raw").c_str());
        }
        return result;
    }();
    return q;
}

void setup(benchmark::State& state)
{
    if (!skyImageFixture().ok)
        state.SkipWithError("cannot build the sky bench panorama or its sky");
}

// The whole call on the main queue; run the process under taskset for fewer CPUs.
void BM_SkyCreateFromImage(benchmark::State& state)
{
    const std::string& path = panoramaFile().path;
    if (path.empty()) {
        state.SkipWithError("cannot write the sky bench panorama");
        return;
    }
    uint64_t blocks = 0;
    double cpu = 0.0;
    for (auto _ : state) {
        const double c0 = processSeconds();
        SmartReference<SkyBoxResource> sky = SkyBoxResource::createFromImage(path.c_str(), SkyBoxResource::kDefaultClampFactor);
        cpu += processSeconds() - c0;
        if (!sky || !sky->backgroundImage) {
            state.SkipWithError("createFromImage failed");
            break;
        }
        blocks = blockCount(sky->backgroundImage.get());
    }
    state.counters["workers"] = (double)JobQueue::Main.threadCount();
    state.counters["cpus"] = (double)allowedCpus();
    state.counters["blocks"] = (double)blocks;
    state.counters["cpu_s"] = cpu / (double)state.iterations();
}
BENCHMARK(BM_SkyCreateFromImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The stages of createFromImage, each alone: 0 reading the PFM file, 1 panorama to
// float cube, 2 BC6H of the cube on the main queue, 3 the 256-texel half-float
// reflection cube with its mips (as createFromImage makes it: each face resized, then
// the chain). The importance map and the projection are timed below.
void BM_SkyStage(benchmark::State& state)
{
    setup(state);
    if (!skyImageFixture().ok)
        return;
    SkyImageFixture& f = skyImageFixture();
    SmartReference<Image> panorama = state.range(0) == 1 ? ImageLoader::readFile(f.panoramaPath.c_str()) : nullptr;
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: {
            SmartReference<Image> image = ImageLoader::readFile(f.panoramaPath.c_str());
            benchmark::DoNotOptimize(image.get());
            break;
        }
        case 1: {
            SmartReference<Image> cube = ImageEditor::convertPanoramaToCubeMap(panorama.get(), ImageFormat::RGBA_FLOAT32, false);
            benchmark::DoNotOptimize(cube.get());
            break;
        }
        case 2: {
            SmartReference<Image> bc6 = ImageEditor::encodeBC6H(f.cube.get(), true);
            benchmark::DoNotOptimize(bc6.get());
            break;
        }
        default: {
            ImageDesc desc(256, 256, ImageFormat::RGBA_FLOAT16);
            desc.faceCount = 6;
            SmartReference<Image> reflection(Image::create(desc, "sky bench"));
            for (uint32_t face = 0; face < 6; ++face) {
                SmartReference<Image> single(Image::create(ImageDesc(f.cube->getWidth(), f.cube->getHeight(), f.cube->getFormat()), "sky bench"));
                std::memcpy(single->getData(), f.cube->getLevel(face, 0).data, single->getDataSize());
                SmartReference<Image> resized = ImageEditor::resize(single.get(), 256, 256, false, ImageFormat::RGBA_FLOAT16);
                std::memcpy(reflection->getLevel(face, 0).data, resized->getData(), reflection->getLevel(face, 0).size);
            }
            ImageEditor::generateMipmaps(reflection.get(), false);
            benchmark::DoNotOptimize(reflection.get());
            break;
        }
        }
    }
    static const char* const names[] = {"read PFM", "panorama to cube", "BC6H main queue", "reflection cube"};
    state.SetLabel(names[std::min<int64_t>(state.range(0), 3)]);
    state.counters["workers"] = (double)JobQueue::Main.threadCount();
    state.counters["cpus"] = (double)allowedCpus();
}
BENCHMARK(BM_SkyStage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The BC6H encoder over the 2048-texel float cube with a queue of exactly n workers.
void BM_SkyBC6H(benchmark::State& state)
{
    setup(state);
    if (!skyImageFixture().ok)
        return;
    const uint32_t workers = (uint32_t)state.range(0);
    JobQueue queue(workers);
    const uint64_t blocks = blockCount(skyImageFixture().cube.get());
    double wall = 0.0, cpu = 0.0;
    for (auto _ : state) {
        const double w0 = wallSeconds(), c0 = processSeconds();
        SmartReference<Image> bc6 = ImageEditor::encodeBC6H(skyImageFixture().cube.get(), true, &queue);
        cpu += processSeconds() - c0;
        wall += wallSeconds() - w0;
        benchmark::DoNotOptimize(bc6.get());
    }
    const double done = (double)blocks * (double)state.iterations();
    state.counters["cpus"] = (double)allowedCpus();
    state.counters["blocks/s"] = done / wall;
    state.counters["blocks/s/worker"] = done / wall / (double)workers;
    state.counters["blocks/cpu_s"] = done / cpu;
}
BENCHMARK(BM_SkyBC6H)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// PSNR of the background (no timing of interest: the figures are in the counters).
void BM_SkyQuality(benchmark::State& state)
{
    setup(state);
    if (!skyImageFixture().ok)
        return;
    const Quality& q = quality();
    for (auto _ : state)
        benchmark::DoNotOptimize(&q);
    state.counters["psnr_tonemapped_dB"] = q.toneMapped;
    state.counters["psnr_log_dB"] = q.logarithmic;
    state.counters["psnr_tonemapped_hard1%_dB"] = q.hardBlocks;
    state.counters["same_bytes"] = q.sameBytes;
}
BENCHMARK(BM_SkyQuality)->Iterations(1);

// One plain pass over the reflection cube's level 0: every half float read, decoded and
// summed (decoded), or only its 16 bits summed (raw: memory traffic alone).
double plainPass(const Image* cube, bool decoded)
{
    double sum = 0.0;
    for (uint32_t face = 0; face < 6; ++face) {
        const Image::MipLevel& level = cube->getLevel(face, 0);
        const uint16_t* p = reinterpret_cast<const uint16_t*>(level.data);
        const uint64_t count = (uint64_t)level.width * level.height * 4;
        if (decoded) {
            float faceSum = 0.0f;
            for (uint64_t i = 0; i < count; ++i)
                faceSum += HalfFloat::toFloat(p[i]);
            sum += faceSum;
        } else {
            uint64_t faceSum = 0;
            for (uint64_t i = 0; i < count; ++i)
                faceSum += p[i];
            sum += (double)faceSum;
        }
    }
    return sum;
}

void BM_SkyPlainPass(benchmark::State& state)
{
    setup(state);
    if (!skyImageFixture().ok)
        return;
    const Image* cube = skyImageFixture().sky->reflectionImage.get();
    for (auto _ : state)
        benchmark::DoNotOptimize(plainPass(cube, state.range(0) != 0));
    state.SetLabel(state.range(0) ? "decoded" : "raw");
    state.counters["texels"] = 6.0 * cube->getWidth() * cube->getHeight();
}
BENCHMARK(BM_SkyPlainPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Each timed run is followed by the two plain passes, untimed, so that both see the same
// machine load; the ratios compare the best run with the best passes.
template <class Body>
void againstPlainPass(benchmark::State& state, Body body)
{
    setup(state);
    if (!skyImageFixture().ok)
        return;
    const Image* cube = skyImageFixture().sky->reflectionImage.get();
    double best = 1e9, bestDecoded = 1e9, bestRaw = 1e9;
    for (auto _ : state) {
        const double t0 = wallSeconds();
        body();
        best = std::min(best, wallSeconds() - t0);
        state.PauseTiming();
        for (int decoded = 0; decoded < 2; ++decoded) {
            const double p0 = wallSeconds();
            benchmark::DoNotOptimize(plainPass(cube, decoded != 0));
            double& slot = decoded ? bestDecoded : bestRaw;
            slot = std::min(slot, wallSeconds() - p0);
        }
        state.ResumeTiming();
    }
    state.counters["best_ms"] = best * 1e3;
    state.counters["x_decoded_pass"] = best / bestDecoded;
    state.counters["x_raw_pass"] = best / bestRaw;
}

void BM_SkyImportanceMap(benchmark::State& state)
{
    const Image* cube = skyImageFixture().ok ? skyImageFixture().sky->reflectionImage.get() : nullptr;
    againstPlainPass(state, [cube] {
        float mean = 0.0f;
        SmartReference<Image> map = SkyBoxResource::createImportanceMapCPU(cube, 3, &mean);
        benchmark::DoNotOptimize(map.get());
    });
}
BENCHMARK(BM_SkyImportanceMap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SkySphereEncodings(benchmark::State& state)
{
    SkyBoxResource* sky = skyImageFixture().ok ? skyImageFixture().sky.get() : nullptr;
    againstPlainPass(state, [sky] { sky->computeSphereEncodings(sky->reflectionImage.get(), SkyBoxResource::kDefaultClampFactor); });
}
BENCHMARK(BM_SkySphereEncodings)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
