// Device layer: CPU cost of draws through the front end against a bare Vulkan bind and
// draw loop, and read-back of a 3840 x 2160 RGBA8 output against memcpy of its bytes.
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF
//   ninja -C build-bench lantrix_bench && build-bench/bench/lantrix_bench --benchmark_filter=Rux
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rux/src/DeviceResident.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Shader.h"
#include "rux/src/Texture.h"
#include "rux/src/vulkan/VulkanForTests.h"

namespace {

using namespace rux;
using namespace rux::literals;

const char* kRuxVertex = R"(
BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
END_PARAMS
{
    vec2 p = vec2(float(vertexId & 1u) * 4.0 - 1.0, float(vertexId >> 1u) * 4.0 - 1.0);
    OUT_POSITION = vec4(p, 0.0, 1.0);
}
)";

const char* kEightTextures = R"(
uniform vec4 uColor;
USE_TEXTURE2D(t0); USE_TEXTURE2D(t1); USE_TEXTURE2D(t2); USE_TEXTURE2D(t3);
USE_TEXTURE2D(t4); USE_TEXTURE2D(t5); USE_TEXTURE2D(t6); USE_TEXTURE2D(t7);
BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec2 uv = vec2(0.5, 0.5);
    OUT_COLOR0 = uColor + texture2D(t0, uv) + texture2D(t1, uv) + texture2D(t2, uv) + texture2D(t3, uv)
               + texture2D(t4, uv) + texture2D(t5, uv) + texture2D(t6, uv) + texture2D(t7, uv);
}
)";

// The device, a small target, the eight-texture program and its textures, made once.
struct RuxScene {
    Texture target;
    Output output;
    Shader shader;
    Texture textures[8];
    bool ok = false;

    RuxScene()
    {
        if (!qorv::RenderDevice::boot(false, false))
            return;
        TextureDesc d;
        d.width = d.height = 16;
        d.format = PIXEL_FORMAT_RGBA8;
        d.renderTarget = true;
        d.global = false;
        const std::vector<uint8_t> pixels(16 * 16 * 4, 10);
        ok = target.create(d) && output.create(&target, nullptr) && shader.create(kRuxVertex, kEightTextures);
        d.renderTarget = false;
        for (Texture& t : textures)
            ok = ok && t.create(d, pixels.data());
    }
};

RuxScene& ruxScene()
{
    // Device objects: a benchmark that restarts the device lets them go, and the next
    // use makes them again on the new device.
    return qorv::DeviceResident<RuxScene>::instance();
}

const uint64_t kTextureNames[8] = {"t0"_sp, "t1"_sp, "t2"_sp, "t3"_sp, "t4"_sp, "t5"_sp, "t6"_sp, "t7"_sp};

void bindAll()
{
    RuxScene& s = ruxScene();
    Render::setOutput(&s.output);
    Render::setShader(&s.shader);
    for (int i = 0; i < 8; ++i)
        Render::setParamTex(kTextureNames[i], &s.textures[i]);
    const float color[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    Render::setParam4f("uColor"_sp, color);
}

// Command buffers are submitted every so often so they stay of bounded size.
constexpr int kDrawsPerSubmission = 2048;

void BM_RuxDrawUnchangedState(benchmark::State& state)
{
    if (!ruxScene().ok) {
        state.SkipWithError("no device");
        return;
    }
    bindAll();
    int n = 0;
    for (auto _ : state) {
        Render::draw(3, 0);
        if (++n % kDrawsPerSubmission == 0)
            Render::flush();
    }
    Render::finish();
}
BENCHMARK(BM_RuxDrawUnchangedState);

void BM_RuxDrawRebindEightTexturesAndConstants(benchmark::State& state)
{
    if (!ruxScene().ok) {
        state.SkipWithError("no device");
        return;
    }
    bindAll();
    RuxScene& s = ruxScene();
    const float color[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i)
            Render::setParamTex(kTextureNames[i], &s.textures[(i + n) & 7]);
        Render::setParam4f("uColor"_sp, color);
        Render::draw(3, 0);
        if (++n % kDrawsPerSubmission == 0)
            Render::flush();
    }
    Render::finish();
    state.counters["descriptorPools"] = vulkanDescriptorPoolCount();
}
BENCHMARK(BM_RuxDrawRebindEightTexturesAndConstants);

// The floor: binding a written set and drawing, straight into the command buffer.
void BM_RuxBareBindAndDraw(benchmark::State& state)
{
    if (!ruxScene().ok) {
        state.SkipWithError("no device");
        return;
    }
    bindAll();
    Render::draw(3, 0); // pipeline, state and set 0 exist now
    const auto* delegate = static_cast<const VulkanShader*>(ruxScene().shader.getDelegate());
    VkPipelineLayout layout = delegate->pipelineLayout();
    VkDescriptorSet set = delegate->lastDescriptorSet();
    const uint32_t offsets[1] = {0};
    VkCommandBuffer cmd = vulkanRender();
    int n = 0;
    for (auto _ : state) {
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 1, offsets);
        vkCmdDraw(cmd, 3, 1, 0, 0);
        if (++n % kDrawsPerSubmission == 0) {
            // Keep the set alive across submissions by redrawing through the front end.
            Render::flush();
            Render::draw(3, 0);
            set = delegate->lastDescriptorSet();
            cmd = vulkanRender();
        }
    }
    Render::finish();
}
BENCHMARK(BM_RuxBareBindAndDraw);

constexpr uint32_t kWide = 3840, kHigh = 2160;

void BM_RuxReadBack4K(benchmark::State& state)
{
    if (!ruxScene().ok) {
        state.SkipWithError("no device");
        return;
    }
    TextureDesc d;
    d.width = kWide;
    d.height = kHigh;
    d.format = PIXEL_FORMAT_RGBA8;
    d.renderTarget = true;
    d.global = false;
    Texture target;
    Output output;
    if (!target.create(d) || !output.create(&target, nullptr)) {
        state.SkipWithError("cannot create the target");
        return;
    }
    Render::setOutput(&output);
    Render::clear(CLEAR_COLOR0, 0.5f, 0.25f, 0.0f, 1.0f);
    std::vector<uint8_t> pixels((size_t)kWide * kHigh * 4);
    for (auto _ : state) {
        Render::copyOutputToMemory(pixels.data(), Rect{0, 0, kWide, kHigh}, 0);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)pixels.size());
    Render::setOutput(nullptr);
}
BENCHMARK(BM_RuxReadBack4K)->Unit(benchmark::kMillisecond);

void BM_RuxMemcpy4K(benchmark::State& state)
{
    std::vector<uint8_t> from((size_t)kWide * kHigh * 4, 7), to(from.size());
    for (auto _ : state) {
        memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)from.size());
}
BENCHMARK(BM_RuxMemcpy4K)->Unit(benchmark::kMillisecond);

} // namespace
