// The material light pass on the device against the cheapest pass over the same target.
//   MaterialLightPass16Slots: a material with all sixteen slots filled (the first class
//   of each slot, as the material shader bench's fixture 0) drawn in its light pass over a
//   256 x 256 RGBA float target: one quad covering the target through pulled vertices, a
//   constant sky, no lights. Each iteration waits for the device.
//   MaterialFullScreenTrivial: a full-screen triangle writing one constant colour into
//   the same target.
// Counter: time_per_pixel (seconds, SI-prefixed). The label carries LP_NUM_THREADS (lavapipe's rasterizer threads,
// read once when the driver loads): run the program once per value, e.g.
//   cd build/share/lantrix && LP_NUM_THREADS=2 ../../bench/lantrix_bench --benchmark_filter='LightPass|FullScreenTrivial'
//   cd build/share/lantrix && LP_NUM_THREADS=8 ../../bench/lantrix_bench --benchmark_filter='LightPass|FullScreenTrivial'

#include "core/FileSystem.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/PixelHarness.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "render/ShaderPermutation.h"
#include "render/SkyBoxResource.h"
#include "rux/src/Buffer.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Sampler.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace qorv;
using namespace rux::literals;

namespace {

// Draws either a full material or a constant colour into one float target and reports the time per
// pixel. Both benchmarks go through run, which sets the shared states and output, draws once
// untimed, then times a draw and a wait for the device. Everything they draw with lives in one
// LightPassScene, built on first use; its ok flag tells run whether to go on. The draws rely on
// run having set the output first, because they take their view rectangle from it.
constexpr uint16_t kSize = 256;

// Every slot holds its first class.
SmartReference<Material> sixteenSlotMaterial()
{
    // Builds the material as text, one "@Sub slot = class" block per slot, and lets the material's
    // own reader create it. A slot whose first class name is null gets no block.
    std::string text;
    for (uint32_t slot = 0; slot < 16; ++slot)
        if (MaterialSubroutine::ClassNames[slot][0])
            text += std::string("@Sub ") + MaterialSubroutine::SlotNames[slot] + " = " +
                    MaterialSubroutine::ClassNames[slot][0] + "\n@End\n\n";
    SmartReference<Material> m(new Material());
    if (!m->fromString(text.c_str()))
        return nullptr;
    m->build();
    return m;
}

// Makes the triangle from the vertex number alone: 0, 1 and 2 give p = (0,0), (2,0) and (0,2), so
// positions (-1,-1), (3,-1) and (-1,3). That one triangle contains the whole -1 to 1 square, and
// no vertex buffer is needed.
const char* const kTrivialVertex = R"HLSL(
BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
END_PARAMS
{
    float2 p = float2(float((vertexId << 1) & 2u), float(vertexId & 2u));
    OUT_POSITION = float4(p * 2.0 - 1.0, 0.0, 1.0);
}
)HLSL";

const char* const kTrivialPixel = R"HLSL(
BEGIN_PARAMS
    OUTPUT_COLOR0(float4)
END_PARAMS
{
    OUT_COLOR0 = float4(0.25, 0.5, 0.75, 1.0);
}
)HLSL";

// The constructor returns at the first step that fails and leaves ok false, so the draw methods
// may be called only when ok is true. Member order matters: state keeps the address of refraction,
// and members are destroyed in reverse order, so refraction outlives it.
struct LightPassScene {
    rux::Texture target, refraction;
    rux::Output output;
    rux::Buffer vertices, indices, records, tiles, displacement;
    rux::Sampler sampler;
    rux::RasterState raster;
    rux::DepthStencilState depth;
    SmartReference<Material> material;
    SmartReference<ShaderResource> trivial;
    DefineShaderPermutation pull;
    SceneRenderOptions options;
    std::unique_ptr<RenderState> state;
    std::string folder;
    bool ok = false;

    LightPassScene()
    {
        // Another benchmark in the same program may already have booted the device, in which case
        // that one is used.
        if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false))
            return;
        rux::TextureDesc d;
        d.width = d.height = kSize;
        d.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
        d.renderTarget = true;
        d.global = false;
        if (!target.create(d) || !output.create(&target, nullptr))
            return;
        rux::SamplerDesc sd;
        rux::RasterStateDesc rd;
        rd.cullMode = 0;
        rux::DepthStencilStateDesc dd;
        dd.depthTest = 0;
        dd.depthWrite = 0;
        if (!sampler.create(sd) || !raster.create(rd) || !depth.create(dd))
            return;

        // One quad over the whole target facing the camera: 20 floats a vertex.
        std::vector<float> v;
        for (int corner = 0; corner < 4; ++corner) {
            // Bit 0 of the corner picks x and bit 1 picks y: corner 1 is (1,-1), corner 2 is
            // (-1,1). The texture coordinates map -1 to 0 and 1 to 1.
            const float x = (corner & 1) ? 1.0f : -1.0f, y = (corner & 2) ? 1.0f : -1.0f;
            const float vertex[20] = {x, y, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0.5f * (x + 1), 0.5f * (y + 1),
                                      0.5f * (x + 1), 0.5f * (y + 1), 1, 1, 1, 1};
            v.insert(v.end(), vertex, vertex + 20);
        }
        // Two triangles sharing the edge between corners 1 and 2, both wound the same way.
        const uint32_t quad[6] = {0, 1, 2, 2, 1, 3};
        rux::BufferDesc bd;
        bd.type = rux::BUFFER_SHADER_RAW;
        bd.data = v.data();
        bd.size = v.size() * sizeof(float);
        // The indices use the same raw buffer type as the vertices, because the shader reads both
        // itself.
        rux::BufferDesc id = bd;
        id.data = quad;
        id.size = sizeof(quad);
        if (!vertices.create(bd) || !indices.create(id))
            return;

        material = sixteenSlotMaterial();
        if (!material)
            return;
        // The same permutation object is used for the check at the end of the set-up and for every
        // draw, so both ask for the same shader.
        pull.add("VERT_MESHPULL");
        options.view.projection = View::kOrthographic;
        state = std::make_unique<RenderState>(options);
        SkyBoxResource* sky = SkyBoxResource::createConstant("light pass bench sky");
        sky->setColor(1, 1, 1);
        sky->brightness = 1.0f;
        sky->litView = matrix();
        state->skyResource = sky;
        // What the renderer hands refraction: a copy of the lit scene.
        rux::TextureDesc rd2;
        rd2.width = rd2.height = 64;
        rd2.format = rux::PIXEL_FORMAT_RGBA_FLOAT16;
        rd2.global = false;
        // 0x3800 is 0.5 as a 16-bit float, so all four channels of the 64 x 64 texture hold 0.5.
        std::vector<uint16_t> grey(size_t(64) * 64 * 4, 0x3800);
        if (!refraction.create(rd2, grey.data()))
            return;
        state->refractionTexture = &refraction;
        SceneRenderer renderer(MaterialRenderer::Raster);
        Binder binder;
        std::vector<uint8_t> displacementBytes;
        // Fills binder and displacementBytes, so it has to run before the uploads below. Both are
        // locals, and the buffers made from them are what the draws use later.
        PixelHarness::bindLayers(*material, renderer, *state, binder, displacementBytes);
        auto upload = [](rux::Buffer& buffer, const void* data, size_t size) {
            // At least 16 zeroed bytes are sent, so an empty list still gets a buffer of non-zero
            // size: 0 bytes become 16, while 100 stay 100.
            std::vector<uint8_t> bytes(std::max<size_t>(size, 16), 0);
            if (size)
                std::memcpy(bytes.data(), data, size);
            rux::BufferDesc desc;
            desc.type = rux::BUFFER_SHADER_RAW;
            desc.data = bytes.data();
            desc.size = bytes.size();
            return buffer.create(desc);
        };
        if (!upload(records, binder.params.data(), binder.used) ||
            !upload(tiles, binder.tileDescs.data(), binder.tileDescs.size() * 4) ||
            !upload(displacement, displacementBytes.data(), displacementBytes.size()))
            return;
        if (!material->bindShader(5, &pull))
            return;

        // mkdtemp replaces the X characters in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/lantrix-lightpass-bench-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        // Set only once the folder exists; the destructor takes an empty name to mean there is
        // nothing to remove.
        folder = pattern;
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the shader is created from it.
        std::ofstream(folder + "/trivial.vert") << kTrivialVertex;
        std::ofstream(folder + "/trivial.frag") << kTrivialPixel;
        ShaderResourceDesc desc;
        trivial = ShaderResource::create((folder + "/trivial.vert").c_str(), (folder + "/trivial.frag").c_str(), desc);
        if (!trivial || !trivial->finalize())
            return;
        ok = true;
    }

    ~LightPassScene()
    {
        // rmdir removes only an empty folder, so the two files go first.
        if (!folder.empty()) {
            unlink((folder + "/trivial.vert").c_str());
            unlink((folder + "/trivial.frag").c_str());
            rmdir(folder.c_str());
        }
    }

    void drawMaterial()
    {
        // Each setMode selects the matrix that the next load replaces. All three are set on every
        // draw, so nothing depends on what an earlier benchmark left there.
        rux::Mat::setMode(rux::Mat::PROJECTION);
        rux::Mat::loadOrtho(-1, 1, -1, 1, -10, 10, 0);
        rux::Mat::setMode(rux::Mat::VIEW);
        rux::Mat::loadIdentity();
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Mat::loadIdentity();
        material->bindShader(5, &pull);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        material->bindUniforms(5, state.get(), 0);
        PixelHarness::bindPassInputs({.records = &records, .tiles = &tiles, .displacement = &displacement,
                                      .vertices = &vertices, .indices = &indices, .sampler = &sampler});
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        // Six counts the entries of the index buffer, not the four corners: with no vertex layout,
        // the shader fetches index and vertex by itself.
        rux::Render::draw(6);
    }

    void drawTrivial()
    {
        rux::Render::setShader(&trivial->getShader());
        rux::Render::setViewRect(rux::Render::getOutputRect());
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::draw(3);
    }
};

LightPassScene& lightpassScene()
{
    // Device objects: a benchmark that restarts the device lets them go, and the next
    // use makes the scene again on the new device.
    return DeviceResident<LightPassScene>::instance();
}

// Returns before any state is pushed when the scene is not ok, so pushes and pops stay paired. The
// first call also builds the scene, outside the timed loop.
template <class Draw>
void run(benchmark::State& state, Draw draw)
{
    if (!lightpassScene().ok) {
        state.SkipWithError("no device, or the pass did not build");
        return;
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    state.SetLabel(std::string("LP_NUM_THREADS=") + (threads ? threads : "default"));
    rux::Render::pushRasterState(&lightpassScene().raster);
    rux::Render::pushDepthStencilState(&lightpassScene().depth);
    rux::Render::setOutput(&lightpassScene().output);
    // Pipelines are made on first use: once before timing.
    draw();
    // Waits for the warm-up draw, so that its work does not run on into the first timed iteration.
    rux::Render::finish();
    for (auto _ : state) {
        draw();
        // Without this wait the loop would time only the recording or submission of the draw, not
        // the work on the device.
        rux::Render::finish();
    }
    rux::Render::setOutput(nullptr);
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
    // The rate is pixels times iterations over elapsed time, and kInvert turns it into seconds per
    // pixel. With 65536 pixels, an iteration of 6.5536 ms gives 100 ns.
    state.counters["time_per_pixel"] = benchmark::Counter(double(kSize) * kSize, benchmark::Counter::kIsIterationInvariantRate |
                                                                                   benchmark::Counter::kInvert);
}

void MaterialLightPass16Slots(benchmark::State& state)
{
    run(state, [] { lightpassScene().drawMaterial(); });
}
// Real time is used because the main thread mostly waits here, and its CPU time would leave out
// the rasterizing done elsewhere.
BENCHMARK(MaterialLightPass16Slots)->UseRealTime()->Unit(benchmark::kMillisecond);

void MaterialFullScreenTrivial(benchmark::State& state)
{
    run(state, [] { lightpassScene().drawTrivial(); });
}
BENCHMARK(MaterialFullScreenTrivial)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
