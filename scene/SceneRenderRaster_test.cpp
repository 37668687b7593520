#include "scene/SceneRenderRaster.h"

#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "image/Image.h"
#include "image/ImagePixels.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/PixelHarness.h"
#include "render/AmbientOcclusionRender.h"
#include "render/FrameBackingRaster.h"
#include "render/Light.h"
#include "render/OneThreadRerunTestSupport.h"
#include "render/PassTestSupport.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "render/ToolState.h"
#include "render/VPDrawParams.h"
#include "render/VPGuides.h"
#include "render/raster/ShadowRender.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "scene/BackdropSceneObject.h"
#include "scene/FogRender.h"
#include "scene/Scene.h"
#include "scene/sky/SkyBoxSceneObject.h"
#include "viewport/QuickDraw.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kSize = 128;

// The numpy ray casts of scripts/gen_raster_reference.py, rows from the bottom.
std::map<std::string, std::vector<int64_t>> loadReference()
{
    std::map<std::string, std::vector<int64_t>> out;
    std::ifstream in(RASTER_REFERENCE_PATH);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        uint32_t n = 0;
        words >> name >> n;
        std::vector<int64_t> values(size_t(n) * n);
        for (int64_t& v : values)
            words >> v;
        if (words)
            out[name] = std::move(values);
    }
    return out;
}

SmartReference<Material> lambertMaterial(float r, float g, float b)
{
    SmartReference<Material> m(new Material());
    bool changed = false;
    m->setSubroutine("Merge", 15, &changed, false);
    m->setSubroutine("Albedo", 2, &changed, false);
    m->setSubroutine("Lambertian", 3, &changed, false);
    const float color[3] = {r, g, b};
    m->getSubroutine(2)->setValueColor("Color", color, 0);
    m->build();
    return m;
}

SmartReference<Mesh> sphereMesh(uint32_t segments, uint32_t rings)
{
    const uint32_t vertices = (segments + 1) * (rings + 1);
    const uint32_t indices = segments * rings * 6;
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{indices, vertices, 2});
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (uint32_t r = 0; r <= rings; ++r)
        for (uint32_t s = 0; s <= segments; ++s) {
            const float theta = 3.14159265f * float(r) / float(rings);
            const float phi = 6.2831853f * float(s) / float(segments);
            const uint32_t v = r * (segments + 1) + s;
            const float x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
            p[3 * v] = n[3 * v] = x;
            p[3 * v + 1] = n[3 * v + 1] = y;
            p[3 * v + 2] = n[3 * v + 2] = z;
            uv[2 * v] = float(s) / float(segments);
            uv[2 * v + 1] = float(r) / float(rings);
        }
    uint32_t k = 0;
    for (uint32_t r = 0; r < rings; ++r)
        for (uint32_t s = 0; s < segments; ++s) {
            const uint32_t a = r * (segments + 1) + s, b = a + 1, c = a + segments + 1, d = c + 1;
            // Counter-clockwise seen from outside.
            const uint32_t quad[6] = {a, b, c, b, d, c};
            for (uint32_t q : quad)
                mesh->indices[k++] = q;
        }
    mesh->wireframeIndices[0] = 0;
    mesh->wireframeIndices[1] = 1;
    return mesh;
}

// A size x size square in y = 0 facing +y.
SmartReference<Mesh> planeMesh(float size)
{
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{6, 4, 2});
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    const float h = size / 2;
    const float corners[4][2] = {{-h, -h}, {h, -h}, {-h, h}, {h, h}};
    for (int v = 0; v < 4; ++v) {
        p[3 * v] = corners[v][0];
        p[3 * v + 1] = 0.0f;
        p[3 * v + 2] = corners[v][1];
        n[3 * v] = n[3 * v + 2] = 0.0f;
        n[3 * v + 1] = 1.0f;
        uv[2 * v] = corners[v][0] > 0 ? 1.0f : 0.0f;
        uv[2 * v + 1] = corners[v][1] > 0 ? 1.0f : 0.0f;
    }
    const uint32_t tri[6] = {0, 2, 1, 1, 2, 3};
    std::memcpy(mesh->indices, tri, sizeof tri);
    mesh->wireframeIndices[0] = 0;
    mesh->wireframeIndices[1] = 1;
    return mesh;
}

// An axis-aligned cube of side 2h centred at the origin, each face with its own normal.
SmartReference<Mesh> cubeMesh(float h)
{
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{36, 24, 2});
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (uint32_t face = 0; face < 6; ++face) {
        const uint32_t axis = face / 2;
        const float sign = face % 2 ? -1.0f : 1.0f;
        // u x v = the outward normal, so the corners run counter-clockwise from outside.
        float normal[3] = {0, 0, 0}, u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
        normal[axis] = sign;
        u[(axis + 1) % 3] = sign;
        v[(axis + 2) % 3] = 1.0f;
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t vi = face * 4 + k;
            for (int c = 0; c < 3; ++c) {
                p[3 * vi + c] = h * (normal[c] + corners[k][0] * u[c] + corners[k][1] * v[c]);
                n[3 * vi + c] = normal[c];
            }
            uv[2 * vi] = corners[k][0] * 0.5f + 0.5f;
            uv[2 * vi + 1] = corners[k][1] * 0.5f + 0.5f;
        }
        const uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
        for (uint32_t q = 0; q < 6; ++q)
            mesh->indices[face * 6 + q] = face * 4 + quad[q];
    }
    mesh->wireframeIndices[0] = 0;
    mesh->wireframeIndices[1] = 1;
    return mesh;
}

struct Object {
    MeshRenderable mesh;
    SubMeshRenderable sub;
    Object(const SmartReference<Mesh>& m, const SmartReference<Material>& material, const vec3& position, float scale)
    {
        mesh.transform[0] = mesh.transform[5] = mesh.transform[10] = scale;
        mesh.transform[12] = position.x;
        mesh.transform[13] = position.y;
        mesh.transform[14] = position.z;
        mesh.restTransform = mesh.transform;
        AxisBounds local;
        const float* p = m->attrib(Mesh::AttribPosition);
        for (uint32_t v = 0; v < m->vertexCount; ++v)
            local.grow(vec3(p[3 * v], p[3 * v + 1], p[3 * v + 2]));
        mesh.localBounds = local;
        mesh.worldBounds = mesh.transform * local;
        mesh.meshBuffer = MeshBuffer::create(m, material.get());
        sub.meshRenderable = &mesh;
        sub.material = material;
        sub.range.indexCount = m->indexCount;
    }
};

View cameraAt(const vec3& eye, const vec3& target)
{
    View v;
    v.width = v.height = kSize;
    v.fieldOfView = 45.0f;
    v.nearPlane = 0.1f;
    v.transform[12] = eye.x;
    v.transform[13] = eye.y;
    v.transform[14] = eye.z;
    v.transform.lookAt(target);
    return v;
}

// A light at `position` whose z axis points along `towardLight` (it shines the other way).
Light lightFacing(uint32_t type, const vec3& position, vec3 towardLight)
{
    Light l;
    l.type = type;
    const float n = std::sqrt(towardLight.x * towardLight.x + towardLight.y * towardLight.y + towardLight.z * towardLight.z);
    const vec3 z(towardLight.x / n, towardLight.y / n, towardLight.z / n);
    vec3 x(z.z, 0.0f, -z.x);  // horizontal, perpendicular to z
    const float xn = std::sqrt(x.x * x.x + x.z * x.z);
    x = xn > 1e-6f ? vec3(x.x / xn, 0.0f, x.z / xn) : vec3(1, 0, 0);
    const vec3 y(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x);
    const vec3 axes[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
        l.transform[4 * c] = axes[c].x;
        l.transform[4 * c + 1] = axes[c].y;
        l.transform[4 * c + 2] = axes[c].z;
    }
    l.transform[12] = position.x;
    l.transform[13] = position.y;
    l.transform[14] = position.z;
    return l;
}

// Colour of the frame, rows from the bottom.
struct Frame {
    std::vector<float> rgba;
    float at(uint32_t x, uint32_t y, uint32_t c) const { return rgba[(size_t(y) * kSize + x) * 4 + c]; }
    float luma(uint32_t x, uint32_t y) const { return at(x, y, 0) + at(x, y, 1) + at(x, y, 2); }
};

class Names : public rux::Render::ProfileListener {
public:
    void onPushProfileGroup(const char* name, int depth) override
    {
        names.push_back(std::string(size_t(depth) * 2, ' ') + name);
    }
    void onPopProfileGroup(const char*, int) override {}
    std::vector<std::string> names;
};

class RasterTest : public rux::test::GpuTest {
protected:
    // Cached programs and textures go before the device does.
    static void TearDownTestSuite()
    {
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
        Resource::clearCache(TextureResource::kType);
    }
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        scene = new Scene();
        // No light from the sky: the images are the scene's lights alone.
        sky = SkyBoxResource::createConstant(kSkyName);
        sky->setColor(0.0f, 0.0f, 0.0f);
        scene->activeSkyResource = sky;
        desc.denoiseBackend = DenoiseBackend::create(DenoiseBackend::CPU);
        options.outputAlpha = true;  // half-float colour: the comparisons need its precision
        options.rasterSampleAccumulation = 1;
        options.shadowQuality = 0;
        options.fogEnabled = false;
    }
    void TearDown() override
    {
        renderer = nullptr;
        objects.clear();
        scene = nullptr;
        if (sky)
            sky->releaseTextures();
        // What the renderer description and the options hold (the denoise back end's
        // frames, the aperture texture) goes before the device does.
        desc = SceneRendererDesc();
        options = SceneRenderOptions();
        // Every scene loads the blank sky, whose textures are made while the device is up.
        Resource::clearCache(SkyBoxResource::kType);
        rux::test::GpuTest::TearDown();
    }

    Object& add(const SmartReference<Mesh>& mesh, const SmartReference<Material>& material, const vec3& at,
                float scale)
    {
        objects.push_back(std::make_unique<Object>(mesh, material, at, scale));
        scene->addMeshRenderable(&objects.back()->sub);
        return *objects.back();
    }

    bool render(Frame& frame, Names* names = nullptr)
    {
        if (!renderer)
            renderer = SceneRenderer::create(SceneRenderer::Raster, desc);
        if (!renderer)
            return false;
        renderer->update(*scene, options);
        if (!renderer->resizeBuffers(options))
            return false;
        rux::Render::ProfileListener* before = rux::Render::setProfileListener(names);
        renderer->render(*scene, options, 1.0f);
        rux::Render::setProfileListener(before);
        FrameBacking* backing = renderer->getBacking();
        rux::Render::setOutput(&backing->mainOutput);
        std::vector<uint16_t> halves(size_t(kSize) * kSize * 4);
        const bool read = rux::Render::copyOutputToMemory(halves.data(), rux::Rect{0, 0, kSize, kSize}, 0);
        rux::Render::setOutput(nullptr);
        frame.rgba.resize(halves.size());
        for (size_t i = 0; i < halves.size(); ++i)
            frame.rgba[i] = HalfFloat::toFloat(halves[i]);
        return read;
    }

    // Renders a frame and reads back the scatter blur's result (half floats, RGBA).
    void renderScatter(std::vector<uint16_t>& out)
    {
        Frame frame;
        ASSERT_TRUE(render(frame));
        auto& backing = static_cast<FrameBackingRaster&>(*renderer->getBacking());
        ASSERT_TRUE(backing.scatterBlurOutput[1].valid(false));
        out.resize(size_t(kSize) * kSize * 4);
        rux::Render::setOutput(&backing.scatterBlurOutput[1]);
        ASSERT_TRUE(rux::Render::copyOutputToMemory(out.data(), rux::Rect{0, 0, kSize, kSize}, 0));
        rux::Render::setOutput(nullptr);
    }

    static void writeImage(const Frame& frame, const char* name)
    {
        // The image file stores the rows as the device reads them back (bottom first),
        // which shows the frame upright.
        PixelHarnessImage image;
        image.size = kSize;
        image.rgba = frame.rgba;
        EXPECT_TRUE(PixelHarness::writeJudgedImage(image, name));
    }

    // The plane, sphere and camera of the reference's shadow case; its pixel classes.
    std::vector<int64_t> shadowCase(uint32_t segments)
    {
        const auto reference = loadReference();
        EXPECT_TRUE(reference.count("shadow"));
        add(planeMesh(8.0f), lambertMaterial(0.8f, 0.8f, 0.8f), vec3(0, 0, 0), 1.0f);
        add(sphereMesh(segments, segments / 2), lambertMaterial(0.8f, 0.8f, 0.8f), vec3(0, 1.2f, 0), 1.0f);
        options.view = cameraAt(vec3(0, 6, 7), vec3(0, 0, 0));
        return reference.count("shadow") ? reference.at("shadow") : std::vector<int64_t>();
    }

    static constexpr const char* kSkyName = "raster test sky";
    SmartReference<Scene> scene;
    SkyBoxResource* sky = nullptr;
    SceneRendererDesc desc;
    SceneRenderOptions options;
    SmartReference<SceneRenderer> renderer;
    std::vector<std::unique_ptr<Object>> objects;
};

// The omni light of the reference script's shadow case.
Light shadowCaseLight()
{
    Light light;
    light.type = Light::Omni;
    light.brightness = 40.0f;
    light.sphereDiameter = 0.0f;
    light.transform[12] = 0.4f;
    light.transform[13] = 4.0f;
    light.transform[14] = 0.3f;
    return light;
}

// Plane, sphere and that light.
struct ShadowScene {
    Light light = shadowCaseLight();
    explicit ShadowScene(Scene& scene) { scene.addLight(&light); }
};

// A two-texel gel, red on the left and green on the right, sampled without filtering or
// wrapping; null (a failure) when it cannot be made.
SmartReference<TextureResource> redGreenGel()
{
    SmartReference<Image> image = Image::create(ImageDesc(2, 1, ImageFormat::BGRA8), "gel");
    if (!image || !image->getData()) {
        ADD_FAILURE() << "no image for the gel";
        return nullptr;
    }
    const uint8_t texels[8] = {0, 0, 255, 255, 0, 255, 0, 255};  // BGRA: red, green
    std::memcpy(image->getData(), texels, sizeof(texels));
    rux::TextureDesc desc;
    desc.width = 2;
    desc.height = 1;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = 0;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = 0;
    return TextureResource::create(desc, image, TextureFlags::MipOneLevel, 0);
}

// A white plane lit through redGreenGel(): the lit pixels are red or green without blue,
// each colour covers a fair part of the frame and hardly any pixel mixes them, and the
// plane points `sideA` and `sideB` (seen through `view`) fall in different halves.
void expectRedGreenHalves(const Frame& frame, const View& view, const vec3& sideA, const vec3& sideB)
{
    uint32_t red = 0, green = 0, mixed = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const float r = frame.at(x, y, 0), g = frame.at(x, y, 1), b = frame.at(x, y, 2);
            if (r + g < 0.05f)
                continue;
            EXPECT_LT(b, 0.05f * (r + g) + 1e-3f);
            if (r > 20.0f * g)
                ++red;
            else if (g > 20.0f * r)
                ++green;
            else
                ++mixed;
        }
    EXPECT_GT(red, 500u);
    EXPECT_GT(green, 500u);
    EXPECT_LT(mixed, (red + green) / 10);
    const vec4 a = view.project(vec4(sideA.x, sideA.y, sideA.z, 1.0f));
    const vec4 b = view.project(vec4(sideB.x, sideB.y, sideB.z, 1.0f));
    const uint32_t ax = uint32_t(a.x), ay = uint32_t(a.y), bx = uint32_t(b.x), by = uint32_t(b.y);
    EXPECT_NE(frame.at(ax, ay, 0) > frame.at(ax, ay, 1), frame.at(bx, by, 0) > frame.at(bx, by, 1));
}

bool nearBoundary(const std::vector<int64_t>& classes, uint32_t x, uint32_t y, int band)
{
    const int64_t c = classes[size_t(y) * kSize + x];
    for (int dy = -band; dy <= band; ++dy)
        for (int dx = -band; dx <= band; ++dx) {
            const int xx = int(x) + dx, yy = int(y) + dy;
            if (xx < 0 || yy < 0 || xx >= int(kSize) || yy >= int(kSize))
                continue;
            if (classes[size_t(yy) * kSize + size_t(xx)] != c)
                return true;
        }
    return false;
}

// The backdrop behind an empty scene: mode Color clears to the sky's background colour,
// mode Sky draws a constant sky c at brightness b as c b.
TEST_F(RasterTest, SkyBackdropModes)
{
    ASSERT_NE(nullptr, scene->sky);
    SkyBoxResource* lit = SkyBoxResource::createConstant("raster backdrop sky");
    const float c[3] = {0.25f, 0.5f, 0.125f}, b = 2.0f;
    lit->setColor(c[0], c[1], c[2]);
    scene->sky->setSkyBox(lit, false);
    scene->sky->setBrightness(b);
    ASSERT_EQ(lit, scene->activeSkyResource);
    options.view = cameraAt(vec3(0, 0, 3.5f), vec3(0, 0, 0));
    const vec4 colour = scene->sky->getBackgroundColor();
    struct Case {
        int32_t mode;
        float expected[3];
    } cases[] = {
        {SkyRenderSettings::Color, {colour.x, colour.y, colour.z}},
        {SkyRenderSettings::Sky, {c[0] * b, c[1] * b, c[2] * b}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        SkyRenderSettings settings;
        settings.mode = k.mode;
        scene->sky->setRenderSettings(settings);
        Frame frame;
        ASSERT_TRUE(render(frame));
        for (uint32_t y : {0u, kSize / 2, kSize - 1})
            for (uint32_t x : {0u, kSize / 3, kSize - 1})
                for (uint32_t ch = 0; ch < 3; ++ch)
                    EXPECT_NEAR(k.expected[ch], frame.at(x, y, ch), 2e-3f) << x << "," << y << " channel " << ch;
    }
    lit->releaseTextures();
}

TEST_F(RasterTest, CreatedByTheFactory)
{
    SmartReference<SceneRenderer> r = SceneRenderer::create(SceneRenderer::Raster, desc);
    ASSERT_TRUE(r);
    EXPECT_EQ(SceneRenderer::Raster, r->getType());
    EXPECT_NE(nullptr, dynamic_cast<SceneRenderRaster*>(r.get()));
}

// The shadow of a sphere on a plane under an omni light, against a numpy ray cast: with
// shadow maps the shadowed plane is at least twice as dark as without, and everything
// else is unchanged. The reference's rows run from the bottom like the read-back, so a
// flipped mask, map or projection shows as a misplaced shadow.
TEST_F(RasterTest, OmniShadowMatchesTheRayCast)
{
    const std::vector<int64_t> classes = shadowCase(64);
    ASSERT_EQ(size_t(kSize) * kSize, classes.size());
    ShadowScene lights(*scene);

    Frame with, without;
    // A final render does not dither the backdrop, so the two frames agree off the shadow.
    options.finalRender = true;
    options.shadowQuality = 1;
    ASSERT_TRUE(render(with));
    options.shadowQuality = 3;
    ASSERT_TRUE(render(without));
    writeImage(with, "raster_shadow_q1");
    writeImage(without, "raster_shadow_q3");

    uint32_t shadowed = 0, wrong = 0, changed = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            if (nearBoundary(classes, x, y, 2))
                continue;
            const int64_t c = classes[size_t(y) * kSize + x];
            const float a = with.luma(x, y), b = without.luma(x, y);
            if (c == 2) {
                ++shadowed;
                if (!(a * 2.0f <= b && b > 0.0f))
                    ++wrong;
            } else if (c == 1 || c == 0 || c == 4) {
                if (a != b)
                    ++changed;
            } else if (std::fabs(a - b) > 1e-3f * std::max(b, 1.0f)) {
                ++changed;  // the lit side of the sphere, off its terminator
            }
        }
    EXPECT_GT(shadowed, 200u);
    EXPECT_EQ(0u, wrong) << "of " << shadowed << " shadowed pixels";
    EXPECT_EQ(0u, changed);
}

// A Lambertian sphere lit by a directional light along (1, 1, 1): every pixel off the
// silhouette is k * max(0, n . l) within 2 % of the brightest.
TEST_F(RasterTest, LambertianSphereFollowsCosine)
{
    const auto reference = loadReference();
    ASSERT_TRUE(reference.count("lambert"));
    const std::vector<int64_t>& ndl = reference.at("lambert");
    add(sphereMesh(128, 64), lambertMaterial(1.0f, 1.0f, 1.0f), vec3(0, 0, 0), 1.0f);
    Light sun;
    sun.type = Light::Directional;
    sun.brightness = 2.0f;
    sun.castShadows = false;
    // The z axis points at the light.
    const float s = 1.0f / std::sqrt(3.0f);
    const vec3 z(s, s, s), x = vec3(1.0f / std::sqrt(2.0f), 0, -1.0f / std::sqrt(2.0f));
    const vec3 y(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x);
    const float axes[3][3] = {{x.x, x.y, x.z}, {y.x, y.y, y.z}, {z.x, z.y, z.z}};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            sun.transform[4 * c + r] = axes[c][r];
    scene->addLight(&sun);
    options.view = cameraAt(vec3(0, 0, 3.5f), vec3(0, 0, 0));
    Frame frame;
    ASSERT_TRUE(render(frame));
    writeImage(frame, "raster_lambert");

    // The scale from the pixels facing the light most directly.
    double num = 0.0, den = 0.0;
    for (uint32_t i = 0; i < kSize * kSize; ++i)
        if (ndl[i] > 900000) {
            num += frame.at(i % kSize, i / kSize, 1) * (ndl[i] * 1e-6);
            den += (ndl[i] * 1e-6) * (ndl[i] * 1e-6);
        }
    ASSERT_GT(den, 0.0);
    const double k = num / den;
    ASSERT_GT(k, 0.0);
    uint32_t checked = 0, off = 0;
    for (uint32_t yy = 0; yy < kSize; ++yy)
        for (uint32_t xx = 0; xx < kSize; ++xx) {
            const int64_t v = ndl[size_t(yy) * kSize + xx];
            bool silhouette = false;
            for (int dy = -2; dy <= 2 && !silhouette; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int a = int(xx) + dx, b = int(yy) + dy;
                    if (a >= 0 && b >= 0 && a < int(kSize) && b < int(kSize) && ndl[size_t(b) * kSize + a] < 0)
                        silhouette = true;
                }
            if (v < 0 || silhouette)
                continue;
            ++checked;
            if (std::fabs(frame.at(xx, yy, 1) - k * (v * 1e-6)) > 0.02 * k)
                ++off;
        }
    EXPECT_GT(checked, 3000u);
    EXPECT_EQ(0u, off) << "of " << checked;
}

// Two squares in the same plane: the lighting pass shades each pixel once, with the first
// surface drawn there, so the result is one surface's colour and never a mix or the second.
TEST_F(RasterTest, CoplanarSurfacesAreShadedOnce)
{
    SmartReference<Mesh> square = planeMesh(2.0f);
    Object& red = add(square, lambertMaterial(1.0f, 0.0f, 0.0f), vec3(0, 0, 0), 1.0f);
    Object& green = add(square, lambertMaterial(0.0f, 1.0f, 0.0f), vec3(0, 0, 0), 1.0f);
    red.mesh.castShadows = green.mesh.castShadows = false;
    Light sun;
    sun.type = Light::Directional;
    sun.transform[5] = 0.0f;
    sun.transform[6] = -1.0f;
    sun.transform[9] = 1.0f;
    sun.transform[10] = 0.0f;  // z axis up: the light shines down onto the squares
    scene->addLight(&sun);
    options.view = cameraAt(vec3(0, 4, 0.01f), vec3(0, 0, 0));
    Frame frame;
    ASSERT_TRUE(render(frame));
    // Without the stencil the later draw would overwrite the earlier one.
    const auto* raster = dynamic_cast<const SceneRenderRaster*>(renderer.get());
    ASSERT_TRUE(raster);
    ASSERT_EQ(2u, raster->getSolidSet().renderables.size());
    const bool redFirst = raster->getSolidSet().renderables[0].renderable == &red.sub;
    const float r = frame.at(kSize / 2, kSize / 2, 0), g = frame.at(kSize / 2, kSize / 2, 1);
    EXPECT_GT(std::max(r, g), 0.0f);
    EXPECT_EQ(redFirst, r > 0.0f) << r << " " << g;
    EXPECT_EQ(!redFirst, g > 0.0f) << r << " " << g;
    // Every covered pixel shows the same single surface.
    for (uint32_t y = kSize / 4; y < 3 * kSize / 4; ++y)
        for (uint32_t x = kSize / 4; x < 3 * kSize / 4; ++x) {
            EXPECT_EQ(r > 0.0f, frame.at(x, y, 0) > 0.0f);
            EXPECT_EQ(g > 0.0f, frame.at(x, y, 1) > 0.0f);
        }
}

// The frame's passes in order, read from the profile groups.
TEST_F(RasterTest, PassOrder)
{
    add(planeMesh(8.0f), lambertMaterial(0.8f, 0.8f, 0.8f), vec3(0, 0, 0), 1.0f);
    add(sphereMesh(16, 8), lambertMaterial(0.8f, 0.8f, 0.8f), vec3(0, 1.2f, 0), 1.0f);
    ShadowScene lights(*scene);
    options.view = cameraAt(vec3(0, 6, 7), vec3(0, 0, 0));
    struct Case {
        int32_t quality;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0,
         {"Background", "Prepass", "  Solid Meshes", "  Shadows", "    Shadow Shrinker Omni", "    Shadow Projector", "Lighting",
          "  Main Pass", "    Solid Meshes"}},
        {3, {"Background", "Prepass", "  Solid Meshes", "Lighting", "  Main Pass", "    Solid Meshes"}},
    };
    for (const Case& c : cases) {
        options.shadowQuality = c.quality;
        Names names;
        Frame frame;
        ASSERT_TRUE(render(frame, &names));
        EXPECT_EQ(c.expected, names.names) << "quality " << c.quality;
    }
}

// Backdrops, screen-space occlusion and fog run in the raster frame where they belong:
// the backdrop over the background before the prepass, occlusion inside the lighting
// ahead of the main pass, fog over the lit frame; and each changes the image as it should.
TEST_F(RasterTest, BackdropOcclusionAndFogJoinTheFrame)
{
    add(planeMesh(3.0f), lambertMaterial(0.8f, 0.8f, 0.8f), vec3(0, 0, 0), 1.0f);
    add(cubeMesh(0.6f), lambertMaterial(0.8f, 0.8f, 0.8f), vec3(0, 0.6f, 0), 1.0f);
    ShadowScene lights(*scene);
    options.view = cameraAt(vec3(0, 6, 7), vec3(0, 0, 0));
    options.shadowQuality = 3;
    // The sky's flat background colour behind the scene.
    SkyRenderSettings flat = scene->sky->getRenderSettings();
    flat.mode = SkyRenderSettings::Color;
    scene->sky->setRenderSettings(flat);
    const vec4 background = scene->sky->getBackgroundColor();
    Frame plain;
    ASSERT_TRUE(render(plain));
    // The top corners look past the far edge of the plane.
    const uint32_t skyX = 2, skyY = kSize - 3;
    writeImage(plain, "raster_plain");
    // Only the background colour shows there.
    ASSERT_NEAR(background.x, plain.at(skyX, skyY, 0), 1e-3f);
    ASSERT_NEAR(background.z, plain.at(skyX, skyY, 2), 1e-3f);

    Backdrop blue;
    blue.mode = Backdrop::Stretch;
    blue.image = passtest::solidTextureResource(0, 0, 255);
    blue.alphaEnabled = false;
    scene->backdrops = {&blue};
    Frame backdrop;
    ASSERT_TRUE(render(backdrop));
    scene->backdrops.clear();
    writeImage(backdrop, "raster_backdrop");
    EXPECT_NEAR(1.0f, backdrop.at(skyX, skyY, 2), 1e-3f);
    EXPECT_NEAR(0.0f, backdrop.at(skyX, skyY, 0), 1e-3f);
    // The lit surfaces cover it.
    EXPECT_EQ(plain.at(kSize / 2, kSize / 2, 2), backdrop.at(kSize / 2, kSize / 2, 2));

    // Screen-space occlusion runs between the prepass and the lighting: its visibility
    // drops in the crease in front of the box and stays 1 where nothing was drawn.
    options.occlusionMode = 1;
    options.occlusion.occludeDiffuse = true;
    Frame occluded;
    ASSERT_TRUE(render(occluded));
    options.occlusionMode = 0;
    const auto* raster = dynamic_cast<const SceneRenderRaster*>(renderer.get());
    ASSERT_TRUE(raster);
    std::vector<uint8_t> visibility(size_t(kSize) * kSize);
    rux::Render::setOutput(&raster->getAmbientOcclusionRender().getBacking().aoTarget);
    ASSERT_TRUE(rux::Render::copyOutputToMemory(visibility.data(), rux::Rect{0, 0, kSize, kSize}, 0));
    rux::Render::setOutput(nullptr);
    const vec4 under = options.view.project(vec4(0.0f, 0.0f, 0.7f, 1.0f));
    uint32_t occludedPixels = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (visibility[size_t(int(under.y) + dy) * kSize + size_t(int(under.x) + dx)] < 242)
                ++occludedPixels;
    EXPECT_GT(occludedPixels, 12u);
    EXPECT_EQ(255, visibility[size_t(skyY) * kSize + skyX]);

    Fog fog;
    fog.density = 0.2f;
    scene->addFog(&fog);
    options.fogEnabled = true;
    Frame fogged;
    ASSERT_TRUE(render(fogged));
    writeImage(fogged, "raster_fog");
    double change = 0.0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x)
            change += std::fabs(fogged.luma(x, y) - plain.luma(x, y));
    EXPECT_GT(change / double(kSize * kSize), 1e-3);

    // All three in one frame, in the frame's order.
    scene->backdrops = {&blue};
    options.occlusionMode = 1;
    Names names;
    Frame all;
    ASSERT_TRUE(render(all, &names));
    const std::vector<std::string> expected = {"Background", "Backdrops", "Prepass", "  Solid Meshes", "Lighting",
                                               "  SSAO", "  Main Pass", "    Solid Meshes", "Fog"};
    EXPECT_EQ(expected, names.names);
    scene->backdrops.clear();

    // The fog's lights line up with the shadow maps: a shadow-casting light after one
    // without a map in the scene's order is the fog's first light, as it is the shadow
    // renderer's.
    scene->removeLight(&lights.light);
    Light fill = lightFacing(Light::Directional, vec3(0, 5, 0), vec3(0, 1, 0));
    fill.castShadows = false;
    scene->addLight(&fill);
    scene->addLight(&lights.light);
    options.shadowQuality = 0;
    ASSERT_TRUE(render(all));
    ASSERT_EQ(1u, raster->getShadowLightCount());
    ASSERT_EQ(&lights.light, raster->getShadowLights()[0]);
    ASSERT_EQ(2u, raster->getFogRender().getLights().size());
    EXPECT_EQ(&lights.light, raster->getFogRender().getLights()[0]);
    scene->removeLight(&fill);
    scene->removeFog(&fog);
}

// Screen-space occlusion darkens what its mask names in the lit image: each pixel lit
// with occlusion is the pixel lit without it times the frame's visibility there (or the
// occlusion colour's blend of it) when the mask covers the light that reaches it, and
// unchanged otherwise. The plane darkens in the crease in front of a box standing on it
// and keeps its brightness in the open.
TEST_F(RasterTest, OcclusionDarkensTheTermsItsMaskNames)
{
    add(planeMesh(8.0f), lambertMaterial(0.8f, 0.8f, 0.8f), vec3(0, 0, 0), 1.0f);
    add(cubeMesh(0.6f), lambertMaterial(0.8f, 0.8f, 0.8f), vec3(0, 0.6f, 0), 1.0f);
    options.view = cameraAt(vec3(0, 6, 7), vec3(0, 0, 0));
    options.shadowQuality = 3;
    // Without the backdrop's dither, which moves with every frame, the pairs of frames
    // differ by the occlusion alone.
    options.finalRender = true;
    Light sun = lightFacing(Light::Directional, vec3(0, 5, 0), vec3(0.3f, 1.0f, 0.2f));
    sun.castShadows = false;

    struct Case {
        const char* name;
        float sky;             // constant sky radiance: the ambient light
        bool light;            // the directional light: direct diffuse light
        bool ambient, diffuse; // the mask's switches
        float colour;          // grey occlusion colour
        bool darkens;          // the mask covers the light in the image
    };
    const Case cases[] = {
        {"raster_ssao_ambient_sky", 1.0f, false, true, false, 0.0f, true},
        {"raster_ssao_ambient_light", 0.0f, true, true, false, 0.0f, false},
        {"raster_ssao_diffuse_light", 0.0f, true, false, true, 0.0f, true},
        {"raster_ssao_half_colour", 1.0f, false, true, false, 0.5f, true},
        {"raster_ssao_white_colour", 1.0f, false, true, false, 1.0f, false},
    };
    const vec4 crease = options.view.project(vec4(0.0f, 0.0f, 0.7f, 1.0f));
    const vec4 open = options.view.project(vec4(-2.5f, 0.0f, 2.0f, 1.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sky->setColor(c.sky, c.sky, c.sky);
        if (c.light)
            scene->addLight(&sun);
        options.occlusion.occludeAmbient = c.ambient;
        options.occlusion.occludeDiffuse = c.diffuse;
        for (float& channel : options.occlusionColor)
            channel = c.colour;
        Frame off, on;
        options.occlusionMode = 0;
        ASSERT_TRUE(render(off));
        options.occlusionMode = 1;
        ASSERT_TRUE(render(on));
        options.occlusionMode = 0;
        if (c.light)
            scene->removeLight(&sun);
        writeImage(on, c.name);

        const auto* raster = dynamic_cast<const SceneRenderRaster*>(renderer.get());
        ASSERT_TRUE(raster);
        std::vector<uint8_t> visibility(size_t(kSize) * kSize);
        rux::Render::setOutput(&raster->getAmbientOcclusionRender().getBacking().aoTarget);
        ASSERT_TRUE(rux::Render::copyOutputToMemory(visibility.data(), rux::Rect{0, 0, kSize, kSize}, 0));
        rux::Render::setOutput(nullptr);

        uint32_t occludedPixels = 0, wrong = 0;
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x) {
                const float v = float(visibility[size_t(y) * kSize + x]) / 255.0f;
                const float factor = c.darkens ? c.colour + (1.0f - c.colour) * v : 1.0f;
                if (v < 0.9f)
                    ++occludedPixels;
                for (uint32_t ch = 0; ch < 3; ++ch) {
                    const float a = off.at(x, y, ch), b = on.at(x, y, ch);
                    if (std::fabs(b - a * factor) > 4e-3f * a + 1e-3f)
                        ++wrong;
                }
            }
        EXPECT_GT(occludedPixels, 50u);
        EXPECT_EQ(0u, wrong);
        // Occluded where the plane meets the sphere, untouched in the open.
        uint32_t darker = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const uint32_t x = uint32_t(int(crease.x) + dx), y = uint32_t(int(crease.y) + dy);
                if (on.luma(x, y) < 0.95f * off.luma(x, y))
                    ++darker;
            }
        EXPECT_EQ(c.darkens, darker > 12u) << darker;
        const uint32_t ox = uint32_t(open.x), oy = uint32_t(open.y);
        EXPECT_EQ(255, visibility[size_t(oy) * kSize + ox]);
        EXPECT_GT(off.luma(ox, oy), 0.1f);
        EXPECT_NEAR(off.luma(ox, oy), on.luma(ox, oy), 0.01f * off.luma(ox, oy));
    }
}

// Only 32 lights get shadow maps. With 32 dim shadow-casting lights under the plane ahead
// of it in the scene's order, the light over the sphere is the 33rd: it still lights the
// plane, but throws no shadow; first in the order, it throws its shadow as on its own.
TEST_F(RasterTest, TheThirtyThirdLightLightsWithoutAShadowMap)
{
    const std::vector<int64_t> classes = shadowCase(32);
    ASSERT_EQ(size_t(kSize) * kSize, classes.size());
    Light main = shadowCaseLight();
    std::vector<Light> dim(32);
    for (Light& l : dim) {
        l.type = Light::Omni;
        l.brightness = 0.05f;
        l.castShadows = true;
        l.transform[13] = -3.0f;  // below the plane, which faces up
    }

    scene->addLight(&main);
    options.shadowQuality = 3;
    Frame alone;
    ASSERT_TRUE(render(alone));
    scene->removeLight(&main);

    options.shadowQuality = 0;
    for (Light& l : dim)
        scene->addLight(&l);
    scene->addLight(&main);
    Frame last;
    ASSERT_TRUE(render(last));
    const auto* raster = dynamic_cast<const SceneRenderRaster*>(renderer.get());
    ASSERT_TRUE(raster);
    EXPECT_EQ(32u, raster->getShadowLightCount());
    ASSERT_EQ(33u, raster->getShadowLights().size());
    EXPECT_EQ(&main, raster->getShadowLights()[32]);

    scene->removeLight(&main);
    for (Light& l : dim)
        scene->removeLight(&l);
    scene->addLight(&main);
    for (Light& l : dim)
        scene->addLight(&l);
    ++scene->changeCount;
    Frame first;
    ASSERT_TRUE(render(first));
    EXPECT_EQ(&main, raster->getShadowLights()[0]);
    writeImage(last, "raster_light33_last");
    writeImage(first, "raster_light33_first");

    uint32_t shadowed = 0, lit = 0, dark = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            if (classes[size_t(y) * kSize + x] != 2 || nearBoundary(classes, x, y, 2))
                continue;
            ++shadowed;
            const float unshadowed = alone.luma(x, y);
            if (std::fabs(last.luma(x, y) - unshadowed) <= 1e-3f * std::max(unshadowed, 1.0f))
                ++lit;
            if (first.luma(x, y) * 2.0f <= unshadowed)
                ++dark;
        }
    EXPECT_GT(shadowed, 200u);
    EXPECT_EQ(shadowed, lit) << "the 33rd light has no shadow map";
    EXPECT_EQ(shadowed, dark) << "the first light has one";
    for (Light& l : dim)
        scene->removeLight(&l);
    scene->removeLight(&main);
}

// Spot and directional shadows (with and without cascades) of a sphere over a plane, the
// light tilted so that a mirrored map would put the shadow elsewhere: where the sphere's
// shadow falls the plane is dark, far from it the image is unchanged by the shadows.
TEST_F(RasterTest, SpotAndDirectionalShadowsFallBehindTheSphere)
{
    add(planeMesh(8.0f), lambertMaterial(0.8f, 0.8f, 0.8f), vec3(0, 0, 0), 1.0f);
    add(sphereMesh(48, 24), lambertMaterial(0.8f, 0.8f, 0.8f), vec3(0, 1.2f, 0), 1.0f);
    options.view = cameraAt(vec3(0, 7, 6), vec3(0, 0, 0));
    const vec3 toLight(1.0f, 1.5f, -1.2f);
    // Where the ray from the sphere's centre away from the light meets the plane.
    const vec3 shadow(-1.2f * toLight.x / toLight.y, 0.0f, -1.2f * toLight.z / toLight.y);
    struct Case {
        const char* name;
        uint32_t type;
        bool cascades;
    };
    const Case cases[] = {{"directional", Light::Directional, false},
                          {"cascades", Light::Directional, true},
                          {"spot", Light::Spot, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Far enough that the spot's shadow is about the sphere's size.
        const float k = 6.0f / std::sqrt(toLight.x * toLight.x + toLight.y * toLight.y + toLight.z * toLight.z);
        const vec3 at(k * toLight.x, 1.2f + k * toLight.y, k * toLight.z);
        Light light = lightFacing(c.type, at, toLight);
        light.brightness = c.type == Light::Spot ? 200.0f : 2.0f;
        light.spotAngle = 100.0f;
        light.sphereDiameter = 0.0f;
        scene->addLight(&light);
        options.rasterUseShadowCascades = c.cascades;
        Frame with, without;
        options.shadowQuality = 0;
        ASSERT_TRUE(render(with));
        options.shadowQuality = 3;
        ASSERT_TRUE(render(without));
        scene->removeLight(&light);
        const vec4 p = options.view.project(vec4(shadow.x, shadow.y, shadow.z, 1.0f));
        const uint32_t sx = uint32_t(p.x), sy = uint32_t(p.y);
        ASSERT_LT(sx, kSize);
        ASSERT_LT(sy, kSize);
        EXPECT_GT(without.luma(sx, sy), 0.0f);
        EXPECT_LE(with.luma(sx, sy) * 2.0f, without.luma(sx, sy));
        for (const vec3& lit : {vec3(3, 0, 3), vec3(-3, 0, 3), vec3(3, 0, -1), vec3(2.5f, 0, 1.5f)}) {
            const vec4 q = options.view.project(vec4(lit.x, lit.y, lit.z, 1.0f));
            if (q.x < 0 || q.y < 0 || q.x >= kSize || q.y >= kSize)
                continue;
            EXPECT_EQ(without.luma(uint32_t(q.x), uint32_t(q.y)), with.luma(uint32_t(q.x), uint32_t(q.y)))
                << lit.x << " " << lit.z;
        }
    }
}

// lavapipe with one thread draws the same frame, bit for bit: the child process renders
// under LP_NUM_THREADS=1 and hands back its pixels.
TEST_F(RasterTest, OneThreadGivesTheSameImage)
{
    add(planeMesh(8.0f), lambertMaterial(0.8f, 0.8f, 0.8f), vec3(0, 0, 0), 1.0f);
    add(sphereMesh(32, 16), lambertMaterial(0.8f, 0.8f, 0.8f), vec3(0, 1.2f, 0), 1.0f);
    ShadowScene lights(*scene);
    options.view = cameraAt(vec3(0, 6, 7), vec3(0, 0, 0));
    // The backdrop's dither moves with every frame drawn in the process; a final render
    // has none, so this process and the child draw the same picture.
    options.finalRender = true;
    Frame frame;
    ASSERT_TRUE(render(frame));
    if (testing::handPictureToParent("RASTER_DETERMINISM_OUT", frame.rgba.data(), frame.rgba.size() * sizeof(float)))
        return;
    std::vector<float> other(frame.rgba.size());
    testing::rerunOnOneDeviceThread("RASTER_DETERMINISM_OUT", other.data(), other.size() * sizeof(float));
    EXPECT_EQ(0, std::memcmp(other.data(), frame.rgba.data(), other.size() * sizeof(float)));
}

// ---- viewport guides and the scene interface ----

// Logs what the renderer asks of it; its interface is a magenta triangle around the
// world origin, which the camera of these cases looks at.
class LoggingGuide : public VPGuide {
public:
    explicit LoggingGuide(std::vector<std::string>& log, bool accurateDepth = false)
        : mLog(log), mAccurateDepth(accurateDepth)
    {
    }
    bool interfaceNeedsAccurateDepth(const VPDrawParams&) const override
    {
        mLog.push_back("guide depth?");
        return mAccurateDepth;
    }
    void drawScene(const VPDrawParams& p) override
    {
        mLog.push_back(std::string("guide scene ") + (p.flagA && p.flagB ? "depth" : "no depth"));
        params = p;
    }
    void drawInterface(const VPDrawParams&) override
    {
        mLog.push_back("guide interface");
        if (!drawTriangle)
            return;
        QuickDraw draw(QuickDraw::World);
        draw.setColor(1, 0, 1, 1);
        draw.begin(QuickDraw::Triangles);
        draw.vertex(-1.0f, 0.5f, 1.0f);
        draw.vertex(1.0f, 0.5f, 1.0f);
        draw.vertex(0.0f, 0.5f, -1.5f);
        draw.end();
    }
    void drawOverlay(const VPDrawParams&) override { mLog.push_back("guide overlay"); }

    VPDrawParams params;
    bool drawTriangle = false;

private:
    std::vector<std::string>& mLog;
    bool mAccurateDepth;
};

class LoggingTool : public VPTool {
public:
    explicit LoggingTool(std::vector<std::string>& log) : VPTool(makeToolCode('T', 'E', 'S', 'T'), "Test"), mLog(log) {}
    bool interfaceNeedsAccurateDepth(const VPDrawParams&) const override
    {
        mLog.push_back("tool depth?");
        return false;
    }
    void drawInterface(const VPDrawParams&) override { mLog.push_back("tool interface"); }
    void drawOverlay(const VPDrawParams&) override { mLog.push_back("tool overlay"); }

private:
    std::vector<std::string>& mLog;
};

// A material of the given slots' display names (slot, name), after the merge.
SmartReference<Material> materialOf(std::initializer_list<std::pair<uint32_t, const char*>> slots)
{
    SmartReference<Material> m(new Material());
    bool changed = false;
    m->setSubroutine("Merge", 15, &changed, false);
    for (const auto& s : slots)
        m->setSubroutine(s.second, s.first, &changed, false);
    return m;
}

// A red-brown Lambertian plane lit by an omni light and a white sky. Each lighting
// component view keeps its own terms: with albedo, the light's share (direct), the sky's
// (8) or both; without albedo, the same divided by it; specular terms of a surface
// without a specular lobe are black.
TEST_F(RasterTest, ShadingComponentsPickTheTerms)
{
    const float albedo[3] = {0.8f, 0.4f, 0.2f};
    add(planeMesh(8.0f), lambertMaterial(albedo[0], albedo[1], albedo[2]), vec3(0, 0, 0), 1.0f);
    Light light = shadowCaseLight();
    light.castShadows = false;
    scene->addLight(&light);
    options.view = cameraAt(vec3(0, 6, 7), vec3(0, 0, 0));
    options.shadowQuality = 3;

    // The lit image from the light alone and from the sky alone.
    Frame lightOnly, skyOnly;
    ASSERT_TRUE(render(lightOnly));
    scene->removeLight(&light);
    sky->setColor(1.0f, 1.0f, 1.0f);
    ASSERT_TRUE(render(skyOnly));
    scene->addLight(&light);

    struct Case {
        const char* name;
        int32_t mode;
        bool albedo;          // the mode's albedo switch
        float light, sky;     // weights of the two images in the expected one
        bool withAlbedo;      // the expected image keeps the albedo
    };
    const Case cases[] = {
        {"raster_component_full", 0, false, 1.0f, 1.0f, true},
        {"raster_component_lighting_direct", 22, false, 1.0f, 1.0f, false},
        {"raster_component_lighting_direct_albedo", 22, true, 1.0f, 1.0f, true},
        {"raster_component_diffuse_direct", 25, false, 1.0f, 0.0f, false},
        {"raster_component_diffuse_direct_albedo", 25, true, 1.0f, 0.0f, true},
        {"raster_component_specular_direct", 28, false, 0.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.componentViewMode = c.mode;
        options.componentOptions.lpDA = c.albedo;
        options.componentOptions.lpDdA = c.albedo;
        Frame frame;
        ASSERT_TRUE(render(frame));
        writeImage(frame, c.name);
        uint32_t lit = 0, wrong = 0;
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x)
                for (uint32_t ch = 0; ch < 3; ++ch) {
                    const float scale = c.withAlbedo ? 1.0f : 1.0f / albedo[ch];
                    const float want = (c.light * lightOnly.at(x, y, ch) + c.sky * skyOnly.at(x, y, ch)) * scale;
                    if (lightOnly.luma(x, y) < 0.01f)
                        continue;  // off the plane: the background
                    ++lit;
                    if (std::fabs(frame.at(x, y, ch) - want) > 0.01f * want + 2e-3f)
                        ++wrong;
                }
        EXPECT_GT(lit, 10000u);
        EXPECT_EQ(0u, wrong);
    }
}

// "Lighting (Indirect)" runs the indirect pass: its mask covers the refractive sphere
// (light passing through the surface) and leaves the opaque plane at zero.
TEST_F(RasterTest, IndirectPassMasksTheRefractiveSurface)
{
    add(planeMesh(8.0f), lambertMaterial(0.8f, 0.8f, 0.8f), vec3(0, 0, 0), 1.0f);
    SmartReference<Material> glass = materialOf({{2, "Albedo"}, {4, "Refraction"}});
    glass->build();
    ASSERT_EQ(1, glass->getCompositeHint());
    add(sphereMesh(32, 16), glass, vec3(0, 1.2f, 0), 1.0f);
    ShadowScene lights(*scene);
    options.view = cameraAt(vec3(0, 6, 7), vec3(0, 0, 0));
    options.componentViewMode = 23;
    Frame frame;
    ASSERT_TRUE(render(frame));
    writeImage(frame, "raster_indirect_lighting");

    auto& backing = static_cast<FrameBackingRaster&>(*renderer->getBacking());
    ASSERT_TRUE(backing.indirectOutput.valid(false));
    std::vector<uint8_t> mask(size_t(kSize) * kSize * 2);
    rux::Render::setOutput(&backing.indirectOutput);
    ASSERT_TRUE(rux::Render::copyOutputToMemory(mask.data(), rux::Rect{0, 0, kSize, kSize}, 1));
    rux::Render::setOutput(nullptr);
    const vec4 sphere = options.view.project(vec4(0.0f, 1.2f, 0.0f, 1.0f));
    const vec4 plane = options.view.project(vec4(-2.5f, 0.0f, 2.0f, 1.0f));
    EXPECT_GT(mask[(size_t(sphere.y) * kSize + size_t(sphere.x)) * 2], 200);
    EXPECT_EQ(0, mask[(size_t(plane.y) * kSize + size_t(plane.x)) * 2]);
    uint32_t covered = 0;
    for (size_t i = 0; i < mask.size(); i += 2)
        covered += mask[i] > 128 ? 1u : 0u;
    EXPECT_GT(covered, 300u);
    EXPECT_LT(covered, kSize * kSize / 4);
}

// A glossy plane under a small light: a sphere or a rectangle emitter of the same
// brightness spreads the highlight over more pixels while the light it reflects stays
// about the same.
TEST_F(RasterTest, AreaLightsWidenTheHighlight)
{
    SmartReference<Material> gloss = materialOf({{5, "GGX"}, {6, "Roughness"}});
    gloss->getSubroutine(6)->setValueFloat("Roughness", 0.15f, 0);
    gloss->build();
    add(planeMesh(8.0f), gloss, vec3(0, 0, 0), 1.0f);
    options.view = cameraAt(vec3(0, 3, 6), vec3(0, 0, 0));
    options.shadowQuality = 3;

    struct Highlight {
        double total = 0.0;
        uint32_t wide = 0;  // pixels above a tenth of the image's peak
    };
    auto measure = [&](Light& light, const char* name, Highlight& h) {
        scene->addLight(&light);
        Frame frame;
        const bool ok = render(frame);
        scene->removeLight(&light);
        ASSERT_TRUE(ok);
        writeImage(frame, name);
        float peak = 0.0f;
        for (uint32_t i = 0; i < kSize * kSize; ++i)
            peak = std::max(peak, frame.at(i % kSize, i / kSize, 1));
        ASSERT_GT(peak, 0.05f);
        for (uint32_t i = 0; i < kSize * kSize; ++i) {
            const float v = frame.at(i % kSize, i / kSize, 1);
            h.total += v;
            h.wide += v > 0.1f * peak ? 1u : 0u;
        }
    };
    Light point = lightFacing(Light::Omni, vec3(0, 2.0f, -2.0f), vec3(0, -1, 0));
    point.brightness = 10.0f;
    point.castShadows = false;
    Light sphere = point;
    sphere.sphereDiameter = 1.0f;
    Light rect = point;
    rect.shape = Light::Rectangle;
    rect.rectLength[0] = rect.rectLength[1] = 1.0f;
    Highlight p, s, r;
    measure(point, "raster_area_point", p);
    measure(sphere, "raster_area_sphere", s);
    measure(rect, "raster_area_rect", r);
    EXPECT_GT(s.wide, 3 * p.wide);
    EXPECT_GT(r.wide, 3 * p.wide);
    // The representative point's normalisation keeps the reflected light near the point
    // light's; it is an approximation, hence the loose bound.
    EXPECT_NEAR(s.total, p.total, 0.3 * p.total);
    EXPECT_NEAR(r.total, p.total, 0.3 * p.total);
}

// A spot light with a two-colour gel (red left half, green right half) over a white
// plane: each half of the lit spot takes its colour.
TEST_F(RasterTest, GelTintsTheSpotLight)
{
    add(planeMesh(8.0f), lambertMaterial(1.0f, 1.0f, 1.0f), vec3(0, 0, 0), 1.0f);
    Light spot = lightFacing(Light::Spot, vec3(0, 4.0f, 0), vec3(0, 1, 0));
    spot.brightness = 30.0f;
    spot.spotAngle = 60.0f;
    spot.castShadows = false;
    spot.gel = redGreenGel();
    ASSERT_TRUE(spot.gel);
    scene->addLight(&spot);
    options.view = cameraAt(vec3(0, 7, 0.01f), vec3(0, 0, 0));
    Frame frame;
    ASSERT_TRUE(render(frame));
    writeImage(frame, "raster_gel");
    scene->removeLight(&spot);

    // The halves of the spot on screen, split by the light's x axis projected: they lie
    // on either side of the spot's centre along that axis.
    expectRedGreenHalves(frame, options.view, vec3(-1.0f, 0.0f, 0.0f), vec3(1.0f, 0.0f, 0.0f));
}

// Omni lights wrap the gel around themselves and cascaded suns project it over the whole
// scene: either way a two-texel red/green gel splits the lit plane into a red and a green
// part, with or without shadows.
TEST_F(RasterTest, GelTintsOmniAndCascadedLights)
{
    add(planeMesh(8.0f), lambertMaterial(1.0f, 1.0f, 1.0f), vec3(0, 0, 0), 1.0f);
    SmartReference<TextureResource> gel = redGreenGel();
    ASSERT_TRUE(gel);
    options.view = cameraAt(vec3(0, 7, 0.01f), vec3(0, 0, 0));

    struct Case {
        const char* name;
        uint32_t type;
        bool shadows;
        vec3 sideA, sideB;  // plane points on either side of the gel's red/green seam
    };
    // The omni light's y axis is world -z, so the seam of its wrapped gel runs along x; the
    // sun's x axis is world x, so its projected gel splits at x = 0.
    const Case cases[] = {{"omni", Light::Omni, false, vec3(0, 0, -1.5f), vec3(0, 0, 1.5f)},
                          {"omni shadows", Light::Omni, true, vec3(0, 0, -1.5f), vec3(0, 0, 1.5f)},
                          {"cascades", Light::Directional, false, vec3(-1.5f, 0, 0), vec3(1.5f, 0, 0)},
                          {"cascades shadows", Light::Directional, true, vec3(-1.5f, 0, 0), vec3(1.5f, 0, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Light light = lightFacing(c.type, vec3(0, 2.5f, 0), vec3(0, 1, 0));
        light.brightness = c.type == Light::Omni ? 30.0f : 2.0f;
        light.castShadows = c.shadows;
        light.gel = gel;
        options.rasterUseShadowCascades = c.type == Light::Directional;
        scene->addLight(&light);
        Frame frame;
        ASSERT_TRUE(render(frame));
        scene->removeLight(&light);
        writeImage(frame, (std::string("raster_gel_") + (c.type == Light::Omni ? "omni" : "cascades") +
                           (c.shadows ? "_shadows" : ""))
                              .c_str());

        expectRedGreenHalves(frame, options.view, c.sideA, c.sideB);
    }
    options.rasterUseShadowCascades = false;
}

// A mirror-like plane under a white sky with a black box on it: where the screen
// reflections show the box, the sky's reflection gives way to them, so the plane is
// darker there than without screen reflections; where they find nothing it is unchanged.
TEST_F(RasterTest, ScreenReflectionsReplaceTheSkyReflection)
{
    SmartReference<Material> mirror = materialOf({{5, "GGX"}, {6, "Roughness"}});
    mirror->getSubroutine(6)->setValueFloat("Roughness", 0.05f, 0);
    mirror->build();
    add(planeMesh(8.0f), mirror, vec3(0, 0, 0), 1.0f);
    add(cubeMesh(0.8f), lambertMaterial(0.0f, 0.0f, 0.0f), vec3(0, 0.8f, 0), 1.0f);
    sky->setColor(1.0f, 1.0f, 1.0f);
    options.view = cameraAt(vec3(0, 2.0f, 6), vec3(0, 0.3f, 0));
    options.shadowQuality = 3;
    Frame off, on;
    ASSERT_TRUE(render(off));
    options.rasterUseScreenReflection = true;
    ASSERT_TRUE(render(on));
    writeImage(on, "raster_ssr_over_sky");

    auto& backing = static_cast<FrameBackingRaster&>(*renderer->getBacking());
    std::vector<uint8_t> mask(size_t(kSize) * kSize);
    rux::Render::setOutput(&backing.reflectionTraceOutput);
    ASSERT_TRUE(rux::Render::copyOutputToMemory(mask.data(), rux::Rect{0, 0, kSize, kSize}, 1));
    rux::Render::setOutput(nullptr);
    uint32_t covered = 0, darker = 0, open = 0, changed = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const float m = mask[size_t(y) * kSize + x] / 255.0f;
            const float a = off.luma(x, y), b = on.luma(x, y);
            if (m > 0.9f) {
                ++covered;
                darker += b < 0.5f * a ? 1u : 0u;
            } else if (m == 0.0f) {
                ++open;
                changed += std::fabs(a - b) > 0.01f * a + 1e-3f ? 1u : 0u;
            }
        }
    EXPECT_GT(covered, 100u);
    EXPECT_GT(darker, covered * 9 / 10);
    EXPECT_GT(open, 1000u);
    EXPECT_EQ(0u, changed);
}

// The scatter pass of a subsurface surface takes the frame's ambient occlusion: the
// light it gathers in the crease at the box's foot falls when occlusion is on, and the
// open floor keeps its light.
TEST_F(RasterTest, ScatterTakesTheOcclusion)
{
    SmartReference<Material> skin =
        materialOf({{2, "Albedo"}, {3, "Lambertian"}, {4, "Subsurface Scattering"}});
    skin->build();
    ASSERT_TRUE(skin->getVolumetricHint());
    add(planeMesh(8.0f), skin, vec3(0, 0, 0), 1.0f);
    add(cubeMesh(0.6f), skin, vec3(0, 0.6f, 0), 1.0f);
    sky->setColor(1.0f, 1.0f, 1.0f);
    options.view = cameraAt(vec3(0, 6, 7), vec3(0, 0, 0));
    options.shadowQuality = 3;
    std::vector<uint16_t> off, on;
    options.occlusionMode = 0;
    renderScatter(off);
    options.occlusionMode = 1;
    renderScatter(on);
    auto at = [](const std::vector<uint16_t>& v, const vec4& p) {
        const size_t i = (size_t(p.y) * kSize + size_t(p.x)) * 4;
        return HalfFloat::toFloat(v[i]) + HalfFloat::toFloat(v[i + 1]) + HalfFloat::toFloat(v[i + 2]);
    };
    const vec4 crease = options.view.project(vec4(0.0f, 0.0f, 0.7f, 1.0f));
    const vec4 open = options.view.project(vec4(-2.5f, 0.0f, 2.0f, 1.0f));
    ASSERT_GT(at(off, crease), 0.01f);
    EXPECT_LT(at(on, crease), 0.9f * at(off, crease));
    EXPECT_NEAR(at(on, open), at(off, open), 0.02f * at(off, open) + 1e-3f);
}

// The scatter prepass fills its colour and radius targets on the subsurface surface only,
// and the blur carries light across a hard shadow edge: a little way into the shadow the
// red light (the widest channel) is well above what a zero scatter depth leaves there.
TEST_F(RasterTest, ScatterBlurSpreadsLightIntoTheShadow)
{
    SmartReference<Material> skin =
        materialOf({{2, "Albedo"}, {3, "Lambertian"}, {4, "Subsurface Scattering"}});
    skin->build();
    ASSERT_TRUE(skin->getVolumetricHint());
    add(planeMesh(8.0f), skin, vec3(0, 0, 0), 1.0f);
    add(cubeMesh(0.6f), lambertMaterial(0.0f, 0.0f, 0.0f), vec3(0, 0.6f, 0), 1.0f);
    Light sun = lightFacing(Light::Directional, vec3(0, 5, 0), vec3(1, 1, 0));
    sun.brightness = 2.0f;
    sun.sphereDiameter = 0.0f;
    scene->addLight(&sun);
    options.view = cameraAt(vec3(0, 6, 7), vec3(0, 0, 0));
    options.units = 0;  // millimetres: a 1 mm profile spans many pixels
    auto scatter = [&](float depth, std::vector<uint16_t>& out) {
        skin->getSubroutine(4)->setValueFloat("Scatter Depth (mm)", depth, 0);
        skin->build();
        renderScatter(out);
    };
    std::vector<uint16_t> sharp, blurred;
    scatter(0.0f, sharp);
    scatter(1.0f, blurred);

    // The targets of the last render: colour marks the plane, the radius is in pixels.
    auto& backing = static_cast<FrameBackingRaster&>(*renderer->getBacking());
    std::vector<uint8_t> colour(size_t(kSize) * kSize * 4), radius(size_t(kSize) * kSize * 4);
    rux::Render::setOutput(&backing.scatterPrepassOutput);
    ASSERT_TRUE(rux::Render::copyOutputToMemory(colour.data(), rux::Rect{0, 0, kSize, kSize}, 1));
    ASSERT_TRUE(rux::Render::copyOutputToMemory(radius.data(), rux::Rect{0, 0, kSize, kSize}, 2));
    rux::Render::setOutput(nullptr);
    const vec4 floor = options.view.project(vec4(2.5f, 0.0f, 2.0f, 1.0f));
    const size_t f = (size_t(floor.y) * kSize + size_t(floor.x)) * 4;
    EXPECT_EQ(255, colour[f + 3]);
    EXPECT_GT(colour[f + 2], 200);  // BGRA: the red of the default scatter colour
    EXPECT_GT(radius[f + 2] + radius[f + 1], 0);
    const vec4 top = options.view.project(vec4(0.0f, 1.2f, 0.0f, 1.0f));
    EXPECT_EQ(0, colour[(size_t(top.y) * kSize + size_t(top.x)) * 4 + 3]);  // the cube hides the plane

    auto red = [](const std::vector<uint16_t>& v, const vec4& p) {
        return HalfFloat::toFloat(v[(size_t(p.y) * kSize + size_t(p.x)) * 4]);
    };
    // The shadow of the cube falls toward -x, ending at x = -1.8.
    const vec4 shadowed = options.view.project(vec4(-1.65f, 0.0f, 0.0f, 1.0f));
    const vec4 lit = options.view.project(vec4(1.5f, 0.0f, 1.5f, 1.0f));
    ASSERT_GT(red(sharp, lit), 0.05f);
    EXPECT_LT(red(sharp, shadowed), 0.02f * red(sharp, lit));
    EXPECT_GT(red(blurred, shadowed), 0.1f * red(sharp, lit));
    EXPECT_NEAR(red(blurred, lit), red(sharp, lit), 0.1f * red(sharp, lit));
    scene->removeLight(&sun);
}

// Packed 11-11-10 float channels (no sign; 5-bit exponent, 6 or 5 bits of mantissa).
float unpackSmallFloat(uint32_t bits, uint32_t mantissaBits)
{
    const uint32_t exponent = bits >> mantissaBits, mantissa = bits & ((1u << mantissaBits) - 1u);
    const float m = float(mantissa) / float(1u << mantissaBits);
    if (exponent == 0)
        return std::ldexp(m, -14);
    return std::ldexp(1.0f + m, int(exponent) - 15);
}

// A glass sphere before a red wall, in the compact colour frame (no alpha output): the
// refraction source is copied from the frame even though the device keeps the scratch
// colour in another format, so the sphere shows the wall as the half-float frame does.
TEST_F(RasterTest, RefractionSeesTheCompactFrame)
{
    add(planeMesh(8.0f), lambertMaterial(0.9f, 0.1f, 0.1f), vec3(0, 0, 0), 1.0f);
    SmartReference<Material> glass = materialOf({{2, "Albedo"}, {4, "Refraction"}});
    glass->build();
    add(sphereMesh(32, 16), glass, vec3(0, 1.2f, 0), 1.0f);
    ShadowScene lights(*scene);
    options.view = cameraAt(vec3(0, 6, 7), vec3(0, 0, 0));
    options.shadowQuality = 3;
    Frame wide;
    ASSERT_TRUE(render(wide));
    options.outputAlpha = false;
    renderer->update(*scene, options);
    ASSERT_TRUE(renderer->resizeBuffers(options));
    renderer->render(*scene, options, 1.0f);
    FrameBacking* backing = renderer->getBacking();
    ASSERT_EQ(rux::PIXEL_FORMAT_R11G11B10_FLOAT, backing->mainColor.getDesc().format);
    std::vector<uint32_t> packed(size_t(kSize) * kSize);
    rux::Render::setOutput(&backing->mainOutput);
    ASSERT_TRUE(rux::Render::copyOutputToMemory(packed.data(), rux::Rect{0, 0, kSize, kSize}, 0));
    rux::Render::setOutput(nullptr);

    const vec4 centre = options.view.project(vec4(0.0f, 1.2f, 0.0f, 1.0f));
    uint32_t seen = 0, wrong = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            const uint32_t x = uint32_t(int(centre.x) + dx), y = uint32_t(int(centre.y) + dy);
            const uint32_t p = packed[size_t(y) * kSize + x];
            const float r = unpackSmallFloat(p & 0x7FFu, 6), g = unpackSmallFloat((p >> 11) & 0x7FFu, 6);
            const float want = wide.at(x, y, 0);
            ++seen;
            if (!(want > 2.0f * wide.at(x, y, 1)) || std::fabs(r - want) > 0.05f * want + 2e-3f || !(r > 2.0f * g))
                ++wrong;
        }
    EXPECT_EQ(81u, seen);
    EXPECT_EQ(0u, wrong);
}

class GuideTest : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        add(planeMesh(8.0f), lambertMaterial(0.8f, 0.8f, 0.8f), vec3(0, 0, 0), 1.0f);
        options.view = cameraAt(vec3(0, 6, 7), vec3(0, 0, 0));
        options.shadowQuality = 3;
    }
    void TearDown() override
    {
        VPGuide::sceneGuides().clear();
        ToolState::editor().setActiveTool(nullptr);
        RasterTest::TearDown();
    }
    VPDrawParams paramsFor(Viewport* viewport, bool finalRender) const
    {
        VPDrawParams p;
        p.view = options.view;
        p.viewport = viewport;
        p.scene = scene.get();
        p.finalRender = finalRender;
        return p;
    }
    // The main colour after the scene interface, rows from the bottom.
    Frame readMain() const
    {
        Frame frame;
        rux::Render::setOutput(&renderer->getBacking()->mainOutput);
        std::vector<uint16_t> halves(size_t(kSize) * kSize * 4);
        EXPECT_TRUE(rux::Render::copyOutputToMemory(halves.data(), rux::Rect{0, 0, kSize, kSize}, 0));
        rux::Render::setOutput(nullptr);
        frame.rgba.resize(halves.size());
        for (size_t i = 0; i < halves.size(); ++i)
            frame.rgba[i] = HalfFloat::toFloat(halves[i]);
        return frame;
    }
    std::vector<std::string> log;
};

// With a guide registered, the frame draws it twice (writing depth in the prepass, then
// depth-tested over the lit frame) and the interface passes follow; a guide that wants
// an exact depth brings the depth pass in first.
TEST_F(GuideTest, PassOrderWithAGuide)
{
    SmartReference<LoggingGuide> guide(new LoggingGuide(log));
    VPGuide::sceneGuides().push_back(guide);
    Names names;
    Frame frame;
    ASSERT_TRUE(render(frame, &names));
    const std::vector<std::string> expected = {"Background", "Prepass", "  Viewport Guides", "  Solid Meshes",
                                               "Lighting", "  Main Pass", "    Solid Meshes", "Viewport Guides"};
    EXPECT_EQ(expected, names.names);
    EXPECT_EQ((std::vector<std::string>{"guide scene depth", "guide scene no depth"}), log);
    EXPECT_EQ(options.view.getHash(), guide->params.view.getHash());
    EXPECT_EQ(scene.get(), guide->params.scene);
    EXPECT_EQ(nullptr, guide->params.viewport);
    EXPECT_EQ(1.0f, guide->params.scale);
    EXPECT_TRUE(guide->params.litView);

    struct Case {
        bool accurateDepth;
        std::vector<std::string> groups;
    };
    const Case cases[] = {
        {false, {"Scene UI"}},
        {true, {"Scene UI", "  Depth Pass"}},
    };
    for (const Case& c : cases) {
        SmartReference<LoggingGuide> ui(new LoggingGuide(log, c.accurateDepth));
        VPGuide::sceneGuides() = {ui};
        Names uiNames;
        rux::test::ReportCapture reports;
        rux::Render::ProfileListener* before = rux::Render::setProfileListener(&uiNames);
        renderer->renderUI(options, paramsFor(nullptr, false), nullptr);
        renderer->renderUIOverlay(paramsFor(nullptr, false));
        rux::Render::setProfileListener(before);
        // The depth pass binds what the material shaders read, as the frame does.
        EXPECT_EQ(0, reports.debugExceptions) << reports.all();
        std::vector<std::string> groups = c.groups;
        groups.push_back("Scene UI Overlay");
        EXPECT_EQ(groups, uiNames.names) << "accurate depth " << c.accurateDepth;
    }
}

// Who is asked and who draws, in order: the extra guide and the tool are asked about
// depth only while no scene guide wanted it; the extra guide draws its interface first;
// the tool's overlay needs a viewport and no final render.
TEST_F(GuideTest, InterfaceAndOverlayCallOrder)
{
    std::vector<std::string> extraLog;
    SmartReference<LoggingGuide> guide(new LoggingGuide(log));
    LoggingGuide extra(extraLog);
    VPGuide::sceneGuides().push_back(guide);
    ToolState::editor().setActiveTool(SmartReference<VPTool>(new LoggingTool(log)));
    Frame frame;
    ASSERT_TRUE(render(frame));
    log.clear();

    renderer->renderUI(options, paramsFor(nullptr, false), &extra);
    EXPECT_EQ((std::vector<std::string>{"guide depth?", "tool depth?", "guide interface", "tool interface"}), log);
    EXPECT_EQ((std::vector<std::string>{"guide depth?", "guide interface"}), extraLog);

    SmartReference<LoggingGuide> wantsDepth(new LoggingGuide(log, true));
    VPGuide::sceneGuides() = {wantsDepth, guide};
    log.clear();
    extraLog.clear();
    renderer->renderUI(options, paramsFor(nullptr, false), &extra);
    EXPECT_EQ((std::vector<std::string>{"guide depth?", "guide interface", "guide interface", "tool interface"}), log);
    EXPECT_EQ((std::vector<std::string>{"guide interface"}), extraLog);
    VPGuide::sceneGuides() = {guide};

    // A stand-in control: the tool only checks that there is one.
    Viewport* control = reinterpret_cast<Viewport*>(this);
    struct Case {
        Viewport* viewport;
        bool finalRender;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {control, false, {"guide overlay", "tool overlay"}},
        {nullptr, false, {"guide overlay"}},
        {control, true, {"guide overlay"}},
    };
    for (const Case& c : cases) {
        log.clear();
        renderer->renderUIOverlay(paramsFor(c.viewport, c.finalRender));
        EXPECT_EQ(c.expected, log) << "viewport " << (c.viewport != nullptr) << " final " << c.finalRender;
    }
}

// A renderer without a frame (made from a material path alone) draws no interface and
// asks nobody, rather than drawing over whatever output is current.
TEST_F(GuideTest, NoFrameNoInterface)
{
    SmartReference<LoggingGuide> guide(new LoggingGuide(log, true));
    VPGuide::sceneGuides().push_back(guide);
    SceneRenderer bare(MaterialRenderer::Raster);
    Names names;
    rux::Render::ProfileListener* before = rux::Render::setProfileListener(&names);
    bare.renderUI(options, paramsFor(nullptr, false), guide.get());
    rux::Render::setProfileListener(before);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(names.names.empty());
}

// A guide's interface lands in the frame under the view's camera: the magenta triangle
// around the origin covers the centre and leaves the corners to the plane.
TEST_F(GuideTest, GuideInterfaceShowsInTheFrame)
{
    SmartReference<LoggingGuide> guide(new LoggingGuide(log));
    guide->drawTriangle = true;
    VPGuide::sceneGuides().push_back(guide);
    Frame before;
    ASSERT_TRUE(render(before));
    renderer->renderUI(options, paramsFor(nullptr, false), nullptr);
    const Frame after = readMain();
    writeImage(after, "raster_guide_interface");
    const uint32_t c = kSize / 2;
    EXPECT_NEAR(1.0f, after.at(c, c, 0), 0.02f);
    EXPECT_NEAR(0.0f, after.at(c, c, 1), 0.02f);
    EXPECT_NEAR(1.0f, after.at(c, c, 2), 0.02f);
    EXPECT_LT(0.5f, std::fabs(after.at(c, c, 0) - before.at(c, c, 0))) << "the centre was magenta before";
    for (const uint32_t y : {2u, kSize - 3})
        for (const uint32_t x : {2u, kSize - 3})
            for (uint32_t ch = 0; ch < 3; ++ch)
                EXPECT_EQ(before.at(x, y, ch), after.at(x, y, ch)) << x << "," << y;
}

}  // namespace
}  // namespace qorv
