// Overlay drawing: 10,000 line figures a frame through the drawer (generate, upload,
// draw), drawn as each bracket ends and kept then drawn together (neighbours that share
// shader, texture and width go up as one upload and one draw), against a memcpy of the
// same vertex bytes (10,000 x 6 x 88); and the device side alone: each figure uploaded
// at offset 0 of one buffer against appended at the next free offset within the frame
// (one buffer, one draw per figure either way).
//   cmake -S . -B build -DLANTRIX_BENCH=ON && ninja -C build lantrix_bench
//   build/bench/lantrix_bench --benchmark_filter=QuickDraw
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Shader.h"
#include "rux/src/Texture.h"
#include "rux/src/VertexLayout.h"
#include "viewport/QuickDraw.h"

namespace {

using namespace rux;

constexpr int kFigures = 10000;
constexpr size_t kFigureBytes = 6 * sizeof(qorv::QuickFigure::Vertex);

const char* kQuickDrawVertex = R"(
BEGIN_PARAMS
    INPUT0(vec3, inPosition)
END_PARAMS
{
    OUT_POSITION = vec4(inPosition.xy * 0.01 - 1.0, 0.5, 1.0);
}
)";

const char* kPixel = R"(
BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vec4(1.0, 1.0, 0.0, 1.0);
}
)";

struct QuickDrawTarget {
    Texture texture;
    Output output;
    Shader shader;
    Buffer buffer;
    VertexLayout layout;
    bool ok = false;

    QuickDrawTarget()
    {
        if (!qorv::RenderDevice::boot(false, false))
            return;
        TextureDesc d;
        d.width = d.height = 128;
        d.format = PIXEL_FORMAT_RGBA8;
        d.renderTarget = true;
        d.global = false;
        rux::BufferDesc b;
        b.size = kFigureBytes * kFigures;
        b.type = BUFFER_VERTEX;
        VertexLayoutDesc l;
        l.add(0, VERTEX_FORMAT_FLOAT3, 0);
        l.strides[0] = uint8_t(sizeof(qorv::QuickFigure::Vertex));
        ok = texture.create(d) && output.create(&texture, nullptr) && shader.create(kQuickDrawVertex, kPixel) &&
             buffer.create(b) && layout.create(l, &buffer);
    }
};

QuickDrawTarget& target()
{
    static QuickDrawTarget t;
    return t;
}

// Frames of line figures through the drawer; `deferred` keeps them and draws them
// together at the end of the frame, otherwise each is drawn as its bracket ends.
void drawLineFigures(benchmark::State& state, bool deferred)
{
    if (!target().ok) {
        state.SkipWithError("no device");
        return;
    }
    Render::setOutput(&target().output);
    for (auto _ : state) {
        qorv::QuickDraw draw(qorv::QuickDraw::Pixel, 1.0f);
        if (deferred) {
            draw.deferred = true;
            draw.deferredFigures.reserve(kFigures);
        }
        for (int i = 0; i < kFigures; ++i) {
            draw.begin(qorv::QuickDraw::Lines);
            draw.vertex(float(i % 128), 0.0f, 0.0f);
            draw.vertex(float(i % 128), 128.0f, 0.0f);
            draw.end();
        }
        if (deferred)
            draw.drawDeferred();
        Render::finish();
    }
    Render::setOutput(nullptr);
    state.SetItemsProcessed(state.iterations() * kFigures);
}

void BM_QuickDrawLineFigures(benchmark::State& state)
{
    drawLineFigures(state, false);
}
BENCHMARK(BM_QuickDrawLineFigures)->Unit(benchmark::kMillisecond);

void BM_QuickDrawLineFiguresDeferred(benchmark::State& state)
{
    drawLineFigures(state, true);
}
BENCHMARK(BM_QuickDrawLineFiguresDeferred)->Unit(benchmark::kMillisecond);

void BM_QuickDrawMemcpyReference(benchmark::State& state)
{
    std::vector<uint8_t> from(kFigureBytes * kFigures, 1), to(kFigureBytes * kFigures);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(from.size()));
}
BENCHMARK(BM_QuickDrawMemcpyReference)->Unit(benchmark::kMillisecond);

// One frame of figures uploaded and drawn one by one; `append` writes each at the next
// free offset and draws from there, otherwise every figure reuses offset 0.
void uploadFrame(bool append)
{
    QuickDrawTarget& t = target();
    std::vector<qorv::QuickFigure::Vertex> figure(6);
    for (int i = 0; i < kFigures; ++i) {
        for (int c = 0; c < 6; ++c)
            figure[c].position[0] = float(i % 200);
        const uint64_t offset = append ? uint64_t(i) * kFigureBytes : 0;
        t.buffer.bufferData(figure.data(), kFigureBytes, offset);
        Render::draw(6, append ? uint32_t(i) * 6u : 0u);
    }
    Render::finish();
}

// Frames of figures uploaded and drawn one by one (see uploadFrame).
void uploadFrames(benchmark::State& state, bool append)
{
    if (!target().ok) {
        state.SkipWithError("no device");
        return;
    }
    Render::setOutput(&target().output);
    Render::setShader(&target().shader);
    Render::setVertexLayout(&target().layout);
    for (auto _ : state)
        uploadFrame(append);
    Render::setVertexLayout(nullptr);
    Render::setOutput(nullptr);
    state.SetItemsProcessed(state.iterations() * kFigures);
}

void BM_QuickDrawUploadOffsetZero(benchmark::State& state)
{
    uploadFrames(state, false);
}
BENCHMARK(BM_QuickDrawUploadOffsetZero)->Unit(benchmark::kMillisecond);

void BM_QuickDrawUploadAppend(benchmark::State& state)
{
    uploadFrames(state, true);
}
BENCHMARK(BM_QuickDrawUploadAppend)->Unit(benchmark::kMillisecond);

}  // namespace
