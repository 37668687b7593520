#include "scene/SceneRenderComponentView.h"

#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "geometry/MeshEditor.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SRDisplacement.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "material/subroutines/PixelHarness.h"
#include "render/Light.h"
#include "render/PassTestSupport.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "render/raster/SceneRenderData.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "scene/BackdropSceneObject.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Cached programs and textures go before the device does.
class ComponentViewTest : public rux::test::GpuTest {
protected:
    static void TearDownTestSuite()
    {
        // The scenes' blank sky made its reflection texture for the lit passes.
        if (SkyBoxResource* blank = SkyBoxResource::create("data/sky/blank.lqsky"))
            blank->releaseTextures();
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
        Resource::clearCache(TextureResource::kType);
    }
};

constexpr uint32_t kSize = 128;
// The orthographic view shows 4 x 4 units: 32 pixels a unit, the origin at the centre.
constexpr float kViewUnits = 4.0f;

SmartReference<Material> makeMaterial()
{
    SmartReference<Material> m(new Material());
    bool changed = false;
    m->setSubroutine("Merge", 15, &changed, false);
    m->setSubroutine("Albedo", 2, &changed, false);
    m->setSubroutine("UV", 14, &changed, false);
    m->build();
    return m;
}

// A unit square facing the camera (+z) centred at (x, 0, z).
struct Quad {
    MeshRenderable mesh;
    SubMeshRenderable sub;
    Quad(float x, float z, const SmartReference<Material>& material, float size = 1.0f)
    {
        SmartReference<Mesh> plane = MeshEditor::createPlane(size, true);
        mesh.meshBuffer = MeshBuffer::create(plane, material.get());
        // The plane lies in xz with its normal on +y: turn y onto z.
        const float turn[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, x, 0, z, 1};
        std::memcpy(mesh.transform.m, turn, sizeof(turn));
        mesh.previousTransform = mesh.transform;
        const float h = size * 0.5f;
        mesh.worldBounds = AxisBounds(vec3(x - h, -h, z), vec3(x + h, h, z));
        mesh.localBounds = mesh.worldBounds;
        mesh.cullBackFaces = false;
        sub.meshRenderable = &mesh;
        sub.material = material;
        sub.range.firstIndex = 0;
        sub.range.indexCount = 6;
        sub.range.wireframeIndexCount = plane->wireframeIndexCount;
    }
};

// Pixel values of the small float formats the backing uses.
float unsignedSmallFloat(uint32_t bits, uint32_t mantissaBits)
{
    const uint32_t e = bits >> mantissaBits, m = bits & ((1u << mantissaBits) - 1u);
    const float f = float(m) / float(1u << mantissaBits);
    if (e == 0)
        return std::ldexp(f, -14);
    if (e == 31)
        return m ? NAN : INFINITY;
    return std::ldexp(1.0f + f, int(e) - 15);
}

float halfToFloat(uint16_t h)
{
    const float v = unsignedSmallFloat(h & 0x7fffu, 10);
    return (h & 0x8000u) ? -v : v;
}

// The backing's main colour as RGBA floats, top row first.
std::vector<float> readMainColor(SceneRenderComponentView& renderer)
{
    FrameBacking& backing = *renderer.getBacking();
    const uint8_t format = backing.mainColor.getDesc().format;
    const uint32_t n = kSize;
    std::vector<float> out(size_t(n) * n * 4, 0.0f);
    rux::Render::setOutput(&backing.mainOutput);
    if (format == rux::PIXEL_FORMAT_R11G11B10_FLOAT) {
        std::vector<uint32_t> packed(size_t(n) * n);
        EXPECT_TRUE(rux::Render::copyOutputToMemory(packed.data(), rux::Rect{0, 0, n, n}, 0));
        for (size_t i = 0; i < packed.size(); ++i) {
            const size_t row = (n - 1 - i / n) * n + i % n;
            out[row * 4 + 0] = unsignedSmallFloat(packed[i] & 0x7ffu, 6);
            out[row * 4 + 1] = unsignedSmallFloat((packed[i] >> 11) & 0x7ffu, 6);
            out[row * 4 + 2] = unsignedSmallFloat(packed[i] >> 22, 5);
            out[row * 4 + 3] = 1.0f;
        }
    } else {
        EXPECT_EQ(rux::PIXEL_FORMAT_RGBA_FLOAT16, format);
        std::vector<uint16_t> halves(size_t(n) * n * 4);
        EXPECT_TRUE(rux::Render::copyOutputToMemory(halves.data(), rux::Rect{0, 0, n, n}, 0));
        for (size_t i = 0; i < size_t(n) * n; ++i) {
            const size_t row = (n - 1 - i / n) * n + i % n;
            for (int c = 0; c < 4; ++c)
                out[row * 4 + c] = halfToFloat(halves[i * 4 + c]);
        }
    }
    rux::Render::setOutput(nullptr);
    return out;
}

struct Frame {
    std::vector<float> rgba;
    // The pixel at world (x, y) on the view plane.
    const float* at(float x, float y) const
    {
        const float ppu = float(kSize) / kViewUnits;
        const int px = int(std::floor(float(kSize) * 0.5f + x * ppu));
        const int py = int(std::floor(float(kSize) * 0.5f - y * ppu));
        return &rgba[(size_t(py) * kSize + size_t(px)) * 4];
    }
};

// The scene the modes are judged on: three squares at x -1.2, 0 and 1.2 and depths
// 3, 4 and 5 (the first two sharing a material), and a smaller one at depth 3.5 over the
// right half of the middle square.
struct Fixture {
    std::shared_ptr<DenoiseBackend> denoise = DenoiseBackend::create(DenoiseBackend::CPU);
    Scene scene;
    SmartReference<Material> shared = makeMaterial();
    SmartReference<Material> other = makeMaterial();
    Quad a{-1.2f, -3.0f, shared};
    Quad b{0.0f, -4.0f, shared};
    Quad c{1.2f, -5.0f, other};
    Quad d{0.45f, -3.5f, other, 0.5f};
    SceneRenderOptions options;
    SmartReference<SceneRenderComponentView> renderer;

    Fixture()
    {
        for (Quad* q : {&a, &b, &c, &d})
            scene.addMeshRenderable(&q->sub);
        options.view.width = options.view.height = kSize;
        options.view.projection = View::kOrthographic;
        options.view.orthoHeight = kViewUnits;
        options.previousView = options.view;
        // One sample: no jitter, so pixels fall where the test expects them.
        options.rasterSampleAccumulation = 1;
        SceneRendererDesc desc;
        desc.denoiseBackend = denoise;
        renderer = SmartReference<SceneRenderComponentView>(new SceneRenderComponentView(desc));
    }

    Frame render(int32_t mode, bool finalRender = false)
    {
        options.componentViewMode = mode;
        options.finalRender = finalRender;
        // Any report from the device layer (an unbound resource, a refused state) fails.
        rux::test::ReportCapture reports;
        renderer->update(scene, options);
        EXPECT_TRUE(renderer->resizeBuffers(options));
        renderer->render(scene, options, 1.0f);
        rux::Render::finish();
        EXPECT_TRUE(reports.messages.empty()) << reports.all();
        return Frame{readMainColor(*renderer)};
    }
};

// The same scene under a shadow-casting directional light of brightness 2 whose z axis
// points at the light: up the view axis and to the right, at 45 degrees.
struct SunFixture : Fixture {
    static inline const float kAxis = std::sqrt(0.5f);
    Light sun;

    SunFixture()
    {
        sun.type = Light::Directional;
        sun.brightness = 2.0f;
        sun.castShadows = true;
        const float s = kAxis;
        const float axes[16] = {s, 0, -s, 0, 0, 1, 0, 0, s, 0, s, 0, 0, 0, 0, 1};
        std::memcpy(sun.transform.m, axes, sizeof(axes));
        scene.addLight(&sun);
    }
};

void saveForReview(const Frame& frame, const char* name)
{
    PixelHarnessImage image;
    image.size = kSize;
    image.rgba = frame.rgba;
    EXPECT_TRUE(PixelHarness::writeJudgedImage(image, name));
}

// The shader's colour of an identifier (the component merge's matIdColor).
vec3 idColor(uint32_t id)
{
    uint32_t h = id * 2654435761u;
    h ^= h >> 15;
    return vec3(float(h & 255u) / 255.0f, float((h >> 8) & 255u) / 255.0f, float((h >> 16) & 255u) / 255.0f);
}

TEST_F(ComponentViewTest, FactoryMakesTheComponentView)
{
    SceneRendererDesc desc;
    SmartReference<SceneRenderer> r = SceneRenderer::create(SceneRenderer::ComponentView, desc);
    ASSERT_TRUE(r);
    EXPECT_EQ(SceneRenderer::ComponentView, r->getType());
    EXPECT_EQ(MaterialRenderer::ComponentView, r->getMaterialRenderer());
}

TEST_F(ComponentViewTest, WithoutDenoiseStorageNothingIsRendered)
{
    Fixture f;
    f.options.componentViewMode = 11;
    SceneRendererDesc none;
    SceneRenderComponentView renderer(none);
    renderer.update(f.scene, f.options);
    EXPECT_FALSE(renderer.resizeBuffers(f.options));
    EXPECT_FALSE(renderer.resizeBuffers(f.options));  // the backing no longer changes
    EXPECT_EQ(nullptr, renderer.getDenoiseFrame());
    renderer.render(f.scene, f.options, 1.0f);  // refused, not crashed
    EXPECT_EQ(0u, renderer.getAccumulatedSamples());

    // With a back end the storage wraps the main colour, and follows it when it changes.
    EXPECT_TRUE(f.renderer->resizeBuffers(f.options));
    ASSERT_NE(nullptr, f.renderer->getDenoiseFrame());
    EXPECT_EQ(&f.renderer->getBacking()->mainColor, f.renderer->getDenoiseFrame()->getColorImage());
    DenoiseBackendFrameStorage* first = f.renderer->getDenoiseFrame();
    EXPECT_TRUE(f.renderer->resizeBuffers(f.options));
    EXPECT_EQ(first, f.renderer->getDenoiseFrame());
    f.options.view.width = 64;
    EXPECT_TRUE(f.renderer->resizeBuffers(f.options));
    EXPECT_EQ(64u, f.renderer->getBacking()->getWidth());
    EXPECT_EQ(&f.renderer->getBacking()->mainColor, f.renderer->getDenoiseFrame()->getColorImage());
}

TEST_F(ComponentViewTest, MainColourFormatFollowsModeAndOutput)
{
    struct Case {
        int32_t mode;
        bool finalRender;
        bool outputAlpha;
        bool compact;
    };
    const Case cases[] = {
        {10, false, false, true}, {10, true, false, false}, {9, true, false, false},
        {11, true, false, true},  {11, true, true, false},  {2, true, false, true},
    };
    const rux::FormatSupport& r11 = rux::Render::getContext().formats[rux::PIXEL_FORMAT_R11G11B10_FLOAT];
    const bool compactUsable = r11.renderTarget;
    for (const Case& c : cases) {
        Fixture f;
        f.options.componentViewMode = c.mode;
        f.options.finalRender = c.finalRender;
        f.options.outputAlpha = c.outputAlpha;
        ASSERT_TRUE(f.renderer->resizeBuffers(f.options));
        const uint8_t expected =
            c.compact && compactUsable ? rux::PIXEL_FORMAT_R11G11B10_FLOAT : rux::PIXEL_FORMAT_RGBA_FLOAT16;
        EXPECT_EQ(expected, f.renderer->getBacking()->mainColor.getDesc().format)
            << "mode " << c.mode << " final " << c.finalRender << " alpha " << c.outputAlpha;
    }
}

TEST_F(ComponentViewTest, RenderablesAndLightsAreSortedForTheModes)
{
    Fixture f;
    Quad hidden(0.0f, -6.0f, f.shared);
    hidden.mesh.invisibleToCamera = true;
    Quad ghost(0.0f, -7.0f, f.shared);
    ghost.mesh.invisibleToCamera = true;
    ghost.mesh.castShadows = false;
    f.scene.addMeshRenderable(&hidden.sub);
    f.scene.addMeshRenderable(&ghost.sub);
    Light shadowed, unshadowed, dark;
    unshadowed.castShadows = false;
    dark.brightness = 0.0f;
    dark.castShadows = true;
    for (Light* l : {&unshadowed, &dark, &shadowed})
        f.scene.addLight(l);

    struct Case {
        int32_t mode;
        int32_t shadowQuality;
        uint32_t shadowLights;
    };
    const Case cases[] = {{2, 1, 1}, {3, 3, 0}, {5, 1, 0}, {11, 1, 0}, {20, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        f.options.componentViewMode = c.mode;
        f.options.shadowQuality = c.shadowQuality;
        f.renderer->update(f.scene, f.options);
        // Emitting lights only, the shadowed one first.
        ASSERT_EQ(2u, f.renderer->getLights().size());
        EXPECT_EQ(&shadowed, f.renderer->getLights()[0]);
        EXPECT_EQ(c.shadowLights, f.renderer->getShadowLightCount());
        EXPECT_EQ(c.shadowLights ? SPPrepass::OutputNormals : 0, f.renderer->getPrepassPermutation().flags);
        EXPECT_EQ(4u, f.renderer->getVisibleSet().renderables.size());
        EXPECT_EQ(4u, f.renderer->getSolidSet().renderables.size());
        EXPECT_TRUE(f.renderer->getRefractiveSet().empty());
        // Casters: the four visible squares and the hidden caster, never the hidden non-caster.
        EXPECT_EQ(c.shadowLights ? 5u : 0u, f.renderer->getShadowCasterSet().renderables.size());
    }
}

TEST_F(ComponentViewTest, MaterialIdentifierHashesTheAddress)
{
    // 64-bit FNV-1a over the low seven bytes, low 10 bits, XOR the top byte.
    struct Case {
        uint64_t address;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x0000123456789abcull, 0x199},
        {0x0500123456789abcull, 0x199 ^ 0x05},
        {0x0000000000000000ull, 0x2a7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, SceneRenderComponentView::materialIdentifier(reinterpret_cast<const void*>(c.address)))
            << std::hex << c.address;
}

TEST_F(ComponentViewTest, MaterialIdModeColoursEachMaterialAlike)
{
    Fixture f;
    const Frame frame = f.render(11);
    saveForReview(frame, "componentview_material_id");
    const vec3 sharedColor = idColor(SceneRenderComponentView::materialIdentifier(f.shared.get()));
    const vec3 otherColor = idColor(SceneRenderComponentView::materialIdentifier(f.other.get()));
    struct Probe {
        float x;
        vec3 expected;
    };
    const Probe probes[] = {{-1.2f, sharedColor}, {-0.2f, sharedColor}, {1.2f, otherColor}, {0.45f, otherColor}};
    for (const Probe& p : probes) {
        const float* px = frame.at(p.x, 0.1f);
        EXPECT_NEAR(p.expected.x, px[0], 0.02f) << "x " << p.x;
        EXPECT_NEAR(p.expected.y, px[1], 0.02f) << "x " << p.x;
        EXPECT_NEAR(p.expected.z, px[2], 0.03f) << "x " << p.x;
    }
    const float* background = frame.at(0.0f, 1.5f);
    EXPECT_EQ(0.0f, background[0]);
    EXPECT_EQ(0.0f, background[1]);
    EXPECT_EQ(0.0f, background[2]);
}

TEST_F(ComponentViewTest, DepthModeSpansTheSceneAndKeepsTheNearestSurface)
{
    Fixture f;
    const Frame frame = f.render(6, true);
    saveForReview(frame, "componentview_depth");
    struct Probe {
        float x;
        float expected;
    };
    // Depths 3 to 5 span the scene: 3 -> 0, 3.5 -> 0.25, 4 -> 0.5, 5 -> 1. At x 0.45
    // the small square (3.5) lies over the middle one (4), whichever is drawn last.
    const Probe probes[] = {{-1.2f, 0.0f}, {-0.3f, 0.5f}, {0.45f, 0.25f}, {1.2f, 1.0f}};
    for (const Probe& p : probes)
        EXPECT_NEAR(p.expected, frame.at(p.x, 0.1f)[0], 0.01f) << "x " << p.x;
}

// A "Height" map moves the drawn vertices by the displacement's own record, which
// follows the layer's texture slot record: the middle square, given a white map of scale
// 0.5 beside a texture slot, is drawn half a unit nearer (depth 3.5 of the 3 to 5 the
// other squares span), the same on its left half, which nothing else covers.
TEST_F(ComponentViewTest, HeightMapMovesTheSquareTowardTheCamera)
{
    SmartReference<Image> white = Image::create(ImageDesc(4, 4, rux::PIXEL_FORMAT_R8), "component height");
    ASSERT_TRUE(white);
    for (uint32_t y = 0; y < 4; ++y)
        std::memset(white->getData() + uint64_t(y) * white->getRowSize(), 255, 4);
    rux::TextureDesc textureDesc;
    textureDesc.format = rux::PIXEL_FORMAT_R8;
    SmartReference<TextureResource> height =
        TextureResource::create(textureDesc, white, TextureFlags::MipOneLevel, 1401);
    ASSERT_TRUE(height);
    SmartReference<Material> displacing = testing::materialFromText(
        "@Sub SRTexture = SRTextureUv\n@End\n"
        "@Sub SRDisplacement = SRDisplacementHeight\n    Scale = 0.5\n    Scale Center = 0\n"
        "    Relative Scale = 0\n@End\n"
        "@Sub SRAlbedo = SRAlbedoMap\n@End\n");
    ASSERT_TRUE(displacing);
    auto* data = dynamic_cast<SRDisplacementHeightData*>(displacing->getSubroutine(0)->getLayerData(0));
    ASSERT_TRUE(data);
    data->map = TextureResourceSet::create(height);
    displacing->build();
    Fixture f;
    f.b.sub.material = displacing;
    const Frame frame = f.render(6, true);
    saveForReview(frame, "componentview_height_displacement");
    for (float x : {-0.45f, -0.3f, -0.1f})
        EXPECT_NEAR(0.25f, frame.at(x, 0.1f)[0], 0.01f) << "x " << x;
    EXPECT_NEAR(0.0f, frame.at(-1.2f, 0.1f)[0], 0.01f);  // the squares that set the range stay
    EXPECT_NEAR(1.0f, frame.at(1.2f, 0.1f)[0], 0.01f);
}

TEST_F(ComponentViewTest, VelocityModeShowsMotionInPixels)
{
    Fixture f;
    // The far square moved 2 pixels to the right since the last frame, the small one 4
    // pixels down; the others stood still.
    const float pixel = kViewUnits / float(kSize);
    f.c.mesh.previousTransform[12] -= 2.0f * pixel;
    f.d.mesh.previousTransform[13] += 4.0f * pixel;
    f.options.componentOptions.velNorm = true;
    f.options.componentOptions.velSpace = 0;
    f.options.componentOptions.velScale = 8.0f;
    const Frame first = f.render(10);
    saveForReview(first, "componentview_velocity");
    EXPECT_EQ(0u, f.renderer->getAccumulatedSamples());  // the frame after an update does not count
    struct Probe {
        float x, y;
        float r, g;
    };
    // 0.5 is still; one pixel of motion adds 1/8.
    const Probe probes[] = {
        {1.2f, 0.1f, 0.75f, 0.5f},  {0.45f, 0.1f, 0.5f, 0.0f}, {-1.2f, 0.1f, 0.5f, 0.5f},
        {0.0f, 1.5f, 0.5f, 0.5f},  // background
    };
    for (const Probe& p : probes) {
        const float* px = first.at(p.x, p.y);
        EXPECT_NEAR(p.r, px[0], 0.02f) << "x " << p.x << " y " << p.y;
        EXPECT_NEAR(p.g, px[1], 0.02f) << "x " << p.x << " y " << p.y;
        EXPECT_NEAR(0.0f, px[2], 0.02f) << "x " << p.x << " y " << p.y;
    }
    f.renderer->render(f.scene, f.options, 1.0f);
    EXPECT_EQ(1u, f.renderer->getAccumulatedSamples());
}


TEST_F(ComponentViewTest, ModesRecordTheirPasses)
{
    struct Case {
        int32_t mode;
        bool finalRender;
        bool wireframeCull;
        std::vector<std::string> groups;
    };
    const Case cases[] = {
        {2, false, true, {"Background", "Prepass", ">Solid Meshes", "Component View"}},
        {5, false, true, {"Prepass", ">Solid Meshes", "Component View"}},
        {11, false, true, {"Prepass", "Component View"}},
        {4, false, true, {"Prepass", "Wireframe"}},
        {4, true, false, {"Prepass", "Wireframe"}},
        {4, true, true, {"Prepass", ">Solid Meshes", "Wireframe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.finalRender ? " final" : ""));
        Fixture f;
        f.options.componentViewMode = c.mode;
        f.options.finalRender = c.finalRender;
        f.options.componentOptions.wireframeCull = c.wireframeCull;
        f.renderer->update(f.scene, f.options);
        ASSERT_TRUE(f.renderer->resizeBuffers(f.options));
        rux::test::ProfileGroupLog groups;
        f.renderer->render(f.scene, f.options, 1.0f);
        EXPECT_EQ(c.groups, groups.names);
    }
}

// A shadow-casting directional light: the shaded modes render its shadow maps inside the
// prepass, after the solid meshes whose depth the masks test; without shadow maps
// (quality 3) there is no shadow pass.
TEST_F(ComponentViewTest, ShadedModesDrawShadowMaps)
{
    SunFixture f;
    f.options.shadowQuality = 0;

    std::vector<std::string> names;
    Frame shadowed;
    {
        rux::test::ProfileGroupLog groups;
        shadowed = f.render(2);
        names = groups.names;
    }
    const std::vector<std::string> expected = {"Background", "Prepass", ">Solid Meshes", ">Shadows"};
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(names.begin(), names.begin() + 4));
    EXPECT_EQ("Component View", names.back());
    EXPECT_EQ(1u, f.renderer->getShadowLightCount());
    saveForReview(shadowed, "componentview_shadow");
    f.options.shadowQuality = 3;
    rux::test::ProfileGroupLog without;
    f.render(2);
    EXPECT_EQ(0u, f.renderer->getShadowLightCount());
    EXPECT_EQ((std::vector<std::string>{"Background", "Prepass", ">Solid Meshes", "Component View"}), without.names);
}

// The shaded modes light the surfaces with the scene's lights through their shadow masks.
// Under a directional light at 45 degrees, the pixels a CPU ray cast finds shadowed lose
// exactly the light's Lambertian share n.l E / pi of a grey (0.5) surface, and are at
// least twice as dark as without shadow maps; the lit pixels keep their value.
TEST_F(ComponentViewTest, ShadedModesShowTheShadowsTheRayCastFinds)
{
    SunFixture f;
    const float s = SunFixture::kAxis;
    const float toLight[3] = {s, 0.0f, s};

    // Each pixel's nearest square and whether the ray from it towards the light meets
    // another square; -1 where no square is.
    struct Square {
        float x, y, z, h;
    };
    const Square squares[4] = {{-1.2f, 0, -3.0f, 0.5f}, {0, 0, -4.0f, 0.5f}, {1.2f, 0, -5.0f, 0.5f},
                               {0.45f, 0, -3.5f, 0.25f}};
    auto inside = [](const Square& q, float x, float y) {
        return std::fabs(x - q.x) < q.h && std::fabs(y - q.y) < q.h;
    };
    std::vector<int> classes(size_t(kSize) * kSize, -1);
    for (uint32_t py = 0; py < kSize; ++py)
        for (uint32_t px = 0; px < kSize; ++px) {
            const float x = (float(px) + 0.5f - float(kSize) * 0.5f) * kViewUnits / float(kSize);
            const float y = (float(kSize) * 0.5f - float(py) - 0.5f) * kViewUnits / float(kSize);
            int nearest = -1;
            for (int i = 0; i < 4; ++i)
                if (inside(squares[i], x, y) && (nearest < 0 || squares[i].z > squares[nearest].z))
                    nearest = i;
            if (nearest < 0)
                continue;
            bool shadowed = false;
            for (int i = 0; i < 4; ++i) {
                const float t = (squares[i].z - squares[nearest].z) / toLight[2];
                if (t > 0.0f && inside(squares[i], x + t * toLight[0], y + t * toLight[1]))
                    shadowed = true;
            }
            classes[size_t(py) * kSize + px] = nearest * 2 + (shadowed ? 1 : 0);
        }
    auto nearEdge = [&](uint32_t px, uint32_t py) {
        const int c = classes[size_t(py) * kSize + px];
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int x = int(px) + dx, y = int(py) + dy;
                if (x < 0 || y < 0 || x >= int(kSize) || y >= int(kSize) || classes[size_t(y) * kSize + x] != c)
                    return true;
            }
        return false;
    };

    // The light's share on a grey surface facing the camera.
    const float share = 0.5f * 2.0f * s / 3.14159265f;
    for (int32_t mode : {2, 3}) {
        SCOPED_TRACE(mode);
        f.options.shadowQuality = 0;
        const Frame shadowed = f.render(mode);
        saveForReview(shadowed, mode == 2 ? "componentview_gray_shadow" : "componentview_untextured_shadow");
        f.options.shadowQuality = 3;
        const Frame open = f.render(mode);
        uint32_t inShadow = 0, wrong = 0, changed = 0;
        for (uint32_t py = 0; py < kSize; ++py)
            for (uint32_t px = 0; px < kSize; ++px) {
                const int c = classes[size_t(py) * kSize + px];
                if (c < 0 || nearEdge(px, py))
                    continue;
                const float* a = &shadowed.rgba[(size_t(py) * kSize + px) * 4];
                const float* b = &open.rgba[(size_t(py) * kSize + px) * 4];
                const float la = a[0] + a[1] + a[2], lb = b[0] + b[1] + b[2];
                if (c % 2) {
                    ++inShadow;
                    if (!(lb > 0.0f && 2.0f * la <= lb))
                        ++wrong;
                    if (mode == 2 && std::fabs((b[1] - a[1]) - share) > 0.02f * b[1] + 0.005f)
                        ++wrong;
                } else if (std::fabs(la - lb) > 0.02f * lb + 1e-3f) {
                    ++changed;
                }
            }
        EXPECT_GT(inShadow, 100u);
        EXPECT_EQ(0u, wrong) << "of " << inShadow << " shadowed pixels";
        EXPECT_EQ(0u, changed);
    }
}

// A scene backdrop shows behind the shaded modes where no surface is, and not in the
// single-channel modes, which clear to their own background; the "Wireframe" mode draws
// the meshes' edges in the wire colour over an otherwise empty frame.
TEST_F(ComponentViewTest, BackdropsAndWireframe)
{
    Fixture f;
    Backdrop blue;
    blue.mode = Backdrop::Stretch;
    blue.image = passtest::solidTextureResource(0, 0, 255);
    blue.alphaEnabled = false;
    f.scene.backdrops = {&blue};

    const Frame gray = f.render(2);
    EXPECT_NEAR(1.0f, gray.at(0.0f, 1.5f)[2], 1e-2f) << "empty space shows the backdrop";
    EXPECT_NEAR(0.0f, gray.at(0.0f, 1.5f)[0], 1e-2f);
    const Frame depth = f.render(7);
    EXPECT_EQ(0.0f, depth.at(0.0f, 1.5f)[2]) << "single-channel modes keep their own background";

    f.scene.backdrops.clear();
    const Frame wires = f.render(4);
    saveForReview(wires, "componentview_wireframe");
    // The middle square's left edge at x = -0.5 and its centre.
    float edge = 0.0f;
    for (float x : {-0.52f, -0.5f, -0.48f})
        edge = std::max(edge, wires.at(x, 0.0f)[0]);
    EXPECT_GT(edge, 0.1f);
    EXPECT_EQ(0.0f, wires.at(0.1f, 0.1f)[0]);
    f.options.drawWireframe = false;
    f.options.componentOptions.wireframeCull = true;
    const Frame culled = f.render(4);
    float culledEdge = 0.0f;
    for (float x : {-0.52f, -0.5f, -0.48f})
        culledEdge = std::max(culledEdge, culled.at(x, 0.0f)[0]);
    EXPECT_GT(culledEdge, 0.1f) << "the viewport's wireframe mode draws lines with culling on too";
}

}  // namespace
}  // namespace qorv
