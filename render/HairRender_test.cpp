/*
 * Runs the prepass on the test device with the back end made to report hardware tracing, and
 * checks what it records and writes. Other tests cover the triangle limit, the rebuild key and the
 * unprojection arithmetic. The prepass tests share PrepassRun, which owns the targets and a
 * one-groom set; its run builds the trace programs, clears depth and stencil and sets up the
 * matrices that prepass reads. The stencil is read indirectly: stencilMarks turns its marks into
 * depth values after a run.
 */
#include "render/HairRender.h"

#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "render/RenderState.h"
#include "render/RenderableSet.h"
#include "render/SceneRenderTypes.h"
#include "render/TraceBackend.h"
#include "render/Unproject.h"
#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Cached programs and textures go before the device does.
class HairRenderTest : public rux::test::GpuTest {
protected:
    static void TearDownTestSuite()
    {
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
        Resource::clearCache(TextureResource::kType);
    }
};

// A trace back end that reports hardware tracing, as a ray-tracing device would. The
// device-wide flag goes back when the fake goes.
struct FakeHardwareBackend {
    SmartReference<TraceBackend> backend{new TraceBackend()};
    // This initialiser runs before the constructor body overwrites the flag. Fakes can therefore
    // nest, as long as they end in reverse order.
    bool previous = TraceBackend::DeviceHasHardware;
    explicit FakeHardwareBackend(bool hardware)
    {
        TraceBackend::DeviceHasHardware = hardware;
        backend->setType(TraceBackend::Auto);
    }
    ~FakeHardwareBackend() { TraceBackend::DeviceHasHardware = previous; }
};


TEST_F(HairRenderTest, TracedOnlyForDenseGroomsOnHardware)
{
    struct Case {
        uint32_t triangles;
        bool hardware;
        bool expected;
    };
    // The first two rows sit on either side of kMinTracedTriangles, the limit itself counting as
    // dense.
    const Case cases[] = {
        {999999, true, false}, {1000000, true, true}, {50000000, true, true},
        {1000000, false, false}, {0, true, false},
    };
    for (const Case& c : cases) {
        FakeHardwareBackend fake(c.hardware);
        HairRender hair(fake.backend.get());
        EXPECT_EQ(c.expected, hair.needsPrepass(c.triangles)) << c.triangles << " hardware " << c.hardware;
    }
    HairRender none(nullptr);
    EXPECT_FALSE(none.needsPrepass(5000000));
}

TEST_F(HairRenderTest, TraceShadersAreRebuiltOnlyWhenTheKeyChanges)
{
    {
        // The inner scope ends this fake before the next one starts, so the flag is put back
        // before it is saved again.
        FakeHardwareBackend software(false);
        HairRender hair(software.backend.get());
        hair.buildTraceShaders(RayTracingFeatures(), true);
        EXPECT_EQ(0u, hair.getTraceBuildCount());
        EXPECT_EQ(nullptr, hair.getTraceShader());
    }
    FakeHardwareBackend fake(true);
    HairRender hair(fake.backend.get());
    RayTracingFeatures features;
    hair.buildTraceShaders(features, false);
    ShaderResource* trace = hair.getTraceShader();
    ShaderResource* motion = hair.getMotionTraceShader();
    ASSERT_NE(nullptr, trace);
    ASSERT_NE(nullptr, motion);
    EXPECT_NE(trace, motion);
    hair.buildTraceShaders(features, false);
    EXPECT_EQ(1u, hair.getTraceBuildCount());
    EXPECT_EQ(trace, hair.getTraceShader());

    struct Step {
        bool gBuffer;
        bool cutout;
        uint32_t builds;
    };
    // After build 1 without a G-buffer, the G-buffer flag makes build 2, a repeat stays at 2, the
    // cutout feature makes 3, dropping the G-buffer makes 4, and the last repeat stays at 4. Each
    // part of the key is thus changed alone.
    const Step steps[] = {{true, false, 2}, {true, false, 2}, {true, true, 3}, {false, true, 4}, {false, true, 4}};
    for (const Step& s : steps) {
        features.transparencyCutout = s.cutout;
        hair.buildTraceShaders(features, s.gBuffer);
        EXPECT_EQ(s.builds, hair.getTraceBuildCount()) << "gBuffer " << s.gBuffer << " cutout " << s.cutout;
    }
    // Both programs of the last key build with the trace code this machine has.
    EXPECT_TRUE(hair.getTraceShader()->finalize());
    EXPECT_TRUE(hair.getMotionTraceShader()->finalize());
}

// Projecting a view-space point and taking it back with the unprojection vector gives the
// point again; target v runs from the top row.
TEST_F(HairRenderTest, UnprojectionInvertsTheProjection)
{
    // In front of the camera, which looks along negative z, and off centre so that a wrong sign or
    // a swapped axis shows.
    const float point[3] = {0.7f, -0.4f, -5.0f};
    for (bool perspective : {true, false}) {
        rux::Mat::setMode(rux::Mat::PROJECTION);
        rux::Mat::push();
        if (perspective)
            rux::Mat::loadPerspective(50.0f, 1.5f, 0.1f, 100.0f, 0.0f);
        else
            rux::Mat::loadOrtho(-3.0f, 3.0f, -2.0f, 2.0f, 0.1f, 100.0f, 0.0f);
        matrix p;
        for (int i = 0; i < 16; ++i)
            p.m[i] = rux::Mat::getProjection()[i];
        rux::Mat::pop();
        rux::Mat::setMode(rux::Mat::MODEL);

        const vec4 clip = p * vec4(point[0], point[1], point[2], 1.0f);
        // Clip space -1 to 1 becomes 0 to 1 across the target. In the orthographic case x = 0.7 in
        // a range of -3 to 3 gives 0.2333, then u = 0.6167, and u * 6 - 3 leads back to 0.7.
        const float u = (clip.x / clip.w + 1.0f) * 0.5f;
        const bool flipped = rux::Render::getContext().textureOriginTopLeft;
        const float ndcY = clip.y / clip.w;
        // Where textures start at the top left, v grows downwards: y = 1 gives v = 0 there and v =
        // 1 elsewhere.
        const float v = flipped ? (1.0f - ndcY) * 0.5f : (ndcY + 1.0f) * 0.5f;
        const vec4 unproject = Unproject::getUnprojectVector(perspective, p);
        const float un[4] = {unproject.x, unproject.y, unproject.z, unproject.w};
        // A perspective view widens with distance, so the result is scaled by view z, here -5;
        // orthographic x and y do not depend on depth.
        const float scale = perspective ? point[2] : 1.0f;
        EXPECT_NEAR(point[0], scale * (u * un[0] + un[2]), 1e-4f) << "perspective " << perspective;
        EXPECT_NEAR(point[1], scale * (v * un[1] + un[3]), 1e-4f) << "perspective " << perspective;
    }
}

// The device side of the prepass: float targets the test can fill and read.
struct Target {
    rux::Texture texture;
    rux::Output output;
    uint32_t width, height;
    Target(uint32_t w, uint32_t h, uint8_t format) : width(w), height(h)
    {
        rux::TextureDesc d;
        d.width = uint16_t(w);
        d.height = uint16_t(h);
        d.format = format;
        d.renderTarget = true;
        d.loadStore = true;
        d.global = false;
        EXPECT_TRUE(texture.create(d));
        EXPECT_TRUE(output.create(&texture, nullptr));
    }
    void fill(float value)
    {
        rux::Render::setOutput(&output);
        rux::Render::clear(rux::CLEAR_COLOR0, value, value, value, value);
        rux::Render::setOutput(nullptr);
    }
    // The channel count has to match the format, 1 for R and 4 for RGBA, because it sizes the
    // memory the copy writes to: 100 x 60 x 4 is 24000 floats.
    std::vector<float> read(uint32_t channels)
    {
        std::vector<float> out(size_t(width) * height * channels);
        rux::Render::setOutput(&output);
        EXPECT_TRUE(rux::Render::copyOutputToMemory(out.data(), rux::Rect{0, 0, width, height}, 0));
        rux::Render::setOutput(nullptr);
        return out;
    }
};

// Holds pointers to its own members (the mesh to the bounds, the submesh to the mesh), so it has
// to stay where it was constructed and outlive any set that refers to it.
struct Groom {
    MeshRenderable mesh;
    SubMeshRenderable sub;
    rux::Buffer bounds;
    // The box's minimum x, y, z and maximum x, y, z, local to the groom.
    explicit Groom(const float (&corners)[6] = kUnitBox)
    {
        // The groom's bounds buffer: minimum and maximum in the order-preserving encoding.
        uint32_t box[6];
        for (int i = 0; i < 6; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &corners[i], 4);
            // Makes unsigned order equal float order: negative values have all bits flipped,
            // others only the sign bit set. -0.5 (0xBF000000) becomes 0x40FFFFFF and 0.5
            // (0x3F000000) becomes 0xBF000000, so the smaller float is still the smaller integer.
            box[i] = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
        }
        rux::BufferDesc d;
        d.data = box;
        d.size = sizeof(box);
        d.shaderStride = 4;
        d.type = rux::BUFFER_SHADER;
        EXPECT_TRUE(bounds.create(d));
        mesh.hairStrands = true;
        mesh.hairBoundsBuffer = &bounds;
        // Element 14 is the z translation: the groom's origin lies 4 units in front of the camera.
        mesh.transform[14] = -4.0f;
        sub.meshRenderable = &mesh;
    }
    static constexpr float kUnitBox[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
};

// A view size that is no multiple of the 8-pixel groups: the dispatch must still reach
// the last row and column.
constexpr uint32_t kWidth = 100, kHeight = 60;

// Member order matters: the fake comes first, since hair takes its back end, and so is destroyed
// after hair. The set points at groom.sub, so a run is not to be copied or moved.
struct PrepassRun {
    FakeHardwareBackend fake{true};
    HairRender hair{fake.backend.get()};
    SceneRenderOptions options;
    rux::RenderBuffer depth;
    Target viewDepth{kWidth, kHeight, rux::PIXEL_FORMAT_R_FLOAT32};
    Groom groom;
    RenderableSet set;

    explicit PrepassRun(const float (&box)[6] = Groom::kUnitBox) : groom(box)
    {
        rux::RenderBufferDesc d;
        d.width = kWidth;
        d.height = kHeight;
        d.format = rux::PIXEL_FORMAT_DEPTH24_STENCIL8;
        EXPECT_TRUE(depth.create(d));
        options.view.width = kWidth;
        options.view.height = kHeight;
        RenderableInfo info;
        info.renderable = &groom.sub;
        set.renderables.push_back(info);
        set.buildShadingGroupIndex();
    }

    // The parameters come by value, so the depth and view depth targets can be filled in here; the
    // caller adds only the optional ones. gBuffer has to say whether params.gBuffer is set, as the
    // programs are built from it.
    void run(HairRender::PrepassParams params, bool gBuffer)
    {
        params.depthStencil = &depth;
        params.viewDepth = &viewDepth.texture;
        hair.buildTraceShaders(RayTracingFeatures(), gBuffer);
        RenderState state(options);
        state.frameRandom = 12345;
        rux::Render::setOutput(nullptr);
        {
            rux::OutputDesc od;
            od.attachments[rux::RENDER_OUTPUT_DEPTH].renderBuffer = &depth;
            rux::Output clearOutput;
            ASSERT_TRUE(clearOutput.create(od));
            rux::Render::setOutput(&clearOutput);
            // Depth 1 lets the faces of a box in view pass the LESS test, and stencil 0 makes sure
            // that a mark can come only from the bounds pass.
            rux::Render::clear(rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 0, 0, 0, 0, 1.0f, 0);
            rux::Render::setOutput(nullptr);
        }
        // prepass reads view and projection from the matrix stacks. Both are popped again below in
        // reverse order, and the mode ends as MODEL.
        options.view.pushProjectionMatrix(0.0f, 0.0f, 0.0f);
        options.view.pushViewMatrix();
        rux::Mat::setMode(rux::Mat::MODEL);
        hair.prepass(state, set, params);
        rux::Mat::setMode(rux::Mat::PROJECTION);
        rux::Mat::pop();
        rux::Mat::setMode(rux::Mat::VIEW);
        rux::Mat::pop();
        rux::Mat::setMode(rux::Mat::MODEL);
    }
};

TEST_F(HairRenderTest, EmptySetOrSoftwareBackendRecordsNothing)
{
    PrepassRun run;
    // The trace would overwrite this with 0, so finding 7 at the end shows that it did not run.
    run.viewDepth.fill(7.0f);
    {
        rux::test::ProfileGroupLog groups;
        RenderableSet empty;
        RenderState state(run.options);
        HairRender::PrepassParams params;
        params.depthStencil = &run.depth;
        params.viewDepth = &run.viewDepth.texture;
        run.hair.prepass(state, empty, params);
        EXPECT_TRUE(groups.names.empty());
    }
    {
        // Turns the device-wide flag off for this block only, while run.set still holds a groom:
        // here the back end alone stops the prepass.
        FakeHardwareBackend software(false);
        HairRender hair(software.backend.get());
        rux::test::ProfileGroupLog groups;
        RenderState state(run.options);
        HairRender::PrepassParams params;
        params.depthStencil = &run.depth;
        params.viewDepth = &run.viewDepth.texture;
        hair.prepass(state, run.set, params);
        EXPECT_TRUE(groups.names.empty());
    }
    for (float v : run.viewDepth.read(1))
        ASSERT_EQ(7.0f, v);
}

TEST_F(HairRenderTest, PrepassRecordsItsPassesAndTracesEveryPixel)
{
    // The trace code here misses every ray: every pixel must come out as "no hair" (0),
    // motion as zero, and the targets given must be the ones written.
    struct Case {
        const char* name;
        bool gBuffer;
        bool motion;
        int renderer;
    };
    // The rows change the slot motion goes to, 1 without a G-buffer and 3 with one, and the last
    // takes the depth program of renderer 1, which also gets the motion texture bound.
    const Case cases[] = {
        {"depth only", false, false, 0},
        {"motion without G-buffer", false, true, 2},
        {"G-buffer and motion", true, true, 2},
        {"hybrid G-buffer and motion", true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrepassRun run;
        run.options.renderer = c.renderer;
        Target g0(kWidth, kHeight, rux::PIXEL_FORMAT_RGBA_FLOAT32), g1(kWidth, kHeight, rux::PIXEL_FORMAT_RGBA_FLOAT32);
        Target motion(kWidth, kHeight, rux::PIXEL_FORMAT_RGBA_FLOAT32);
        run.viewDepth.fill(7.0f);
        g0.fill(9.0f);
        g1.fill(9.0f);
        motion.fill(9.0f);
        HairRender::PrepassParams params;
        if (c.gBuffer) {
            params.gBuffer[0] = &g0.texture;
            params.gBuffer[1] = &g1.texture;
        }
        if (c.motion)
            params.motionVectors = &motion.texture;
        rux::test::ProfileGroupLog groups;
        run.run(params, c.gBuffer);
        const std::vector<std::string> expected = {"Prepass Hair", ">Bounds", ">Trace", ">Depth Write"};
        EXPECT_EQ(expected, groups.names);
        rux::Render::finish();

        // All 6000 pixels are checked, and so the 4 columns and rows beyond the last full group of
        // 8.
        for (float v : run.viewDepth.read(1))
            ASSERT_EQ(0.0f, v);
        const std::vector<float> m = motion.read(4);
        // Steps over whole RGBA pixels, and i / 4 names the pixel in a failure. Without motion the
        // texture was not attached and keeps its 9.
        for (size_t i = 0; i < m.size(); i += 4) {
            if (c.motion) {
                ASSERT_EQ(0.0f, m[i]) << i / 4;
                ASSERT_EQ(0.0f, m[i + 1]) << i / 4;
            } else {
                ASSERT_EQ(9.0f, m[i]) << i / 4;
            }
        }
        const std::vector<float> g = g1.read(4);
        for (size_t i = 0; i < g.size(); i += 4)
            ASSERT_EQ(c.gBuffer ? 0.0f : 9.0f, g[i]) << i / 4;
    }
}

// The pixels the bounds pass left a non-zero stencil on: the prepass's own depth program,
// under the depth write's stencil test, writes depth 0 there (every pixel's view depth
// is made positive first) and leaves the cleared depth 1 elsewhere.
std::vector<bool> stencilMarks(PrepassRun& run)
{
    using namespace rux::literals;
    // Replaces the traced depth, so this is called after run and after any check of viewDepth.
    run.viewDepth.fill(2.0f);
    rux::OutputDesc od;
    od.attachments[rux::RENDER_OUTPUT_DEPTH].renderBuffer = &run.depth;
    rux::Output output;
    EXPECT_TRUE(output.create(od));
    // The same tests as the prepass's depth write. Keeping the stencil in every outcome leaves the
    // marks as they were.
    rux::DepthStencilStateDesc d;
    d.depthTest = 1;
    d.depthWrite = 1;
    d.depthTestFunc = rux::COMPARE_ALWAYS;
    d.stencilEnable = 1;
    for (int face = 0; face < 2; ++face) {
        d.stencilFail[face] = d.depthFail[face] = d.stencilPass[face] = rux::STENCIL_KEEP;
        d.stencilFunc[face] = rux::COMPARE_NOT_EQUAL;
    }
    rux::DepthStencilState marked;
    EXPECT_TRUE(marked.create(d));
    rux::RasterStateDesc r;
    r.cullMode = 0;
    rux::RasterState raster;
    EXPECT_TRUE(raster.create(r));
    SmartReference<ShaderResource> program = ShaderResource::create(
        "data/shader/scene/fullscreenAuto.vert", "data/shader/scene/hair/prepassDepth.frag", ShaderResourceDesc());
    EXPECT_TRUE(program && program->finalize());
    std::vector<uint32_t> depth(size_t(kWidth) * kHeight, 0);
    if (program && program->finalize()) {
        rux::Render::setOutput(&output);
        rux::Render::pushRasterState(&raster);
        rux::Render::pushDepthStencilState(&marked);
        rux::Render::setStencilReference(0);
        rux::Render::setShader(&program->getShader());
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        const matrix identity;
        const float unproject[4] = {1, 1, 0, 0};
        rux::Render::setParam44f("uProjection"_sp, identity.m);
        rux::Render::setParam4f("uUnproject"_sp, unproject);
        rux::Render::setParam1i("uPerspective"_sp, 0);
        rux::Render::setParamTex("tViewDepth"_sp, &run.viewDepth.texture);
        rux::Render::draw(3);
        rux::Render::popDepthStencilState();
        rux::Render::popRasterState();
        EXPECT_TRUE(rux::Render::copyOutputToMemory(depth.data(), rux::Rect{0, 0, kWidth, kHeight},
                                                    rux::RENDER_OUTPUT_DEPTH));
        rux::Render::setOutput(nullptr);
    }
    std::vector<bool> marks(depth.size());
    // A cleared depth of 1 is 0xFFFFFF in 24 bits, so it cannot be taken for a mark; the mask
    // drops the byte above.
    for (size_t i = 0; i < depth.size(); ++i)
        marks[i] = (depth[i] & 0xFFFFFFu) == 0;  // depth is the low 24 bits
    return marks;
}

TEST_F(HairRenderTest, BoundsPassMarksTheGroomsBoxInTheStencil)
{
    // Boxes in front of the camera that cover one side of the view: whatever the field of
    // view, the columns on that side are marked and those on the other are not.
    struct Case {
        const char* name;
        float box[6];
        bool right;  // the box covers the right half, else the left
    };
    // The plane x = 0 runs through the view centre, so each box has its inner side there. Reaching
    // 10 units outwards, up and down at a distance of about 4, it fills its half of the view to
    // the border.
    const Case cases[] = {
        {"right half", {0.0f, -10.0f, -0.5f, 10.0f, 10.0f, 0.5f}, true},
        {"left half", {-10.0f, -10.0f, -0.25f, 0.0f, 10.0f, 0.75f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrepassRun run(c.box);
        run.run(HairRender::PrepassParams(), false);
        const std::vector<bool> marks = stencilMarks(run);
        ASSERT_EQ(marks.size(), size_t(kWidth) * kHeight);
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                // Leaves out columns 48 to 51 of 100, where the edge falls; columns 0 to 47 and 52
                // to 99 have to match exactly.
                if (x + 2 >= kWidth / 2 && x <= kWidth / 2 + 1)
                    continue;  // the box's edge
                const bool right = x > kWidth / 2;
                ASSERT_EQ(marks[y * kWidth + x], right == c.right) << x << ", " << y;
            }
        }
    }
}

}  // namespace
}  // namespace qorv
