// On the device (lavapipe): a clone dab's source sticker reaches only as far each way as
// its rays go before they run into another island (another mesh's wall standing through
// the source's floor): the copy of what lies behind the wall is not taken. And once a
// hand-over has laid every dab so far, the clone's running source is brought up to where
// the source's layout holds the newest dab, while the dabs keep copying from the source as
// the stroke began.
#include "paint/transfer/CloneDeviceStroke.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;

using CloneSourceFallOffGpu = rux::test::GpuTest;

constexpr uint32_t kTile = 128;

// Two objects lie in the tile's UVs side by side, each four world units a UV unit in u and
// two in v: the floor the source lies on (u 0..0.5, z = 0) and the canvas the stroke
// paints (u 0.5..1, z = -5, well away from the floor's rays). With `wall` the canvas's
// object also holds a wall standing through the floor at x = 0.2, facing the floor's -x
// side (its UVs in a corner of the canvas's that no dab reaches).
const GBufferTestFace kFloor{{0.0f, 0.0f}, {0.5f, 1.0f}, {-1, -1, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}};
const GBufferTestFace kCanvas{{0.5f, 0.0f}, {1.0f, 1.0f}, {-1, -1, -5}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}};
const GBufferTestFace kWall{{0.95f, 0.95f}, {1.0f, 1.0f}, {0.2f, -1, -1}, {0, 0, 2}, {0, 2, 0}, {-1, 0, 0}};

struct TwoObjects {
    explicit TwoObjects(bool wall)
        : floor({kFloor}, kTile, kTile),
          canvas(wall ? std::vector<GBufferTestFace>{kCanvas, kWall} : std::vector<GBufferTestFace>{kCanvas}, kTile,
                 kTile, wall ? 1 : 0, floor.scene.get())
    {
    }
    GBufferTestScene floor, canvas;
};

// The place of `face` (the first of its object's faces, triangles 0 and 1) at x, y: its
// triangle, barycentric weights and UV.
struct Place {
    int64_t triangle = 0;
    vec3 weights;
    vec4 uv;
};
Place placeOn(const GBufferTestFace& face, float x, float y)
{
    const float a = (x - face.origin[0]) / face.du[0], b = (y - face.origin[1]) / face.dv[1];
    Place p;
    // The quad's triangles: (0, 1, 3) below its diagonal, (0, 3, 2) above.
    p.triangle = a >= b ? 0 : 1;
    p.weights = a >= b ? vec3(1.0f - a, a - b, b) : vec3(1.0f - b, a, b - a);
    p.uv = vec4(face.uvMin[0] + a * (face.uvMax[0] - face.uvMin[0]), face.uvMin[1] + b * (face.uvMax[1] - face.uvMin[1]),
                0, 0);
    return p;
}

SurfaceContact contactOn(SubMeshSceneObject* sub, const GBufferTestFace& face, float x, float y)
{
    const Place p = placeOn(face, x, y);
    SurfaceContact c;
    c.subMesh = sub;
    c.triIndex = p.triangle;
    c.hitBary = vec4(p.weights.x, p.weights.y, p.weights.z, 0);
    c.hitPos = vec4(x, y, face.origin[2], 1);
    c.uv = p.uv;
    c.normal = vec4(0, 0, 1, 0);
    c.tangent = vec4(1, 0, 0, 0);
    c.bitang = vec4(0, 1, 0, 0);
    return c;
}

// A dab of world radius `radius` (hardness 1) on the canvas at x, y.
StrokePoint dabAt(SubMeshSceneObject* canvas, float x, float y, float radius)
{
    const Place p = placeOn(kCanvas, x, y);
    StrokePoint dab;
    dab.subMesh = canvas;
    dab.triangle = p.triangle;
    dab.barycentric = p.weights;
    dab.uvPosition = p.uv;
    dab.surfacePosition = dab.position = vec4(x, y, kCanvas.origin[2], 1);
    dab.normal = vec4(0, 0, 1, 0);
    dab.axisU = vec4(1, 0, 0, 0);
    dab.axisV = vec4(0, 1, 0, 0);
    dab.radius = radius;
    dab.hardness = 1.0f;
    return dab;
}

// Lays `dabs` (source on the floor at x = 0, y = 0; the stroke starting at the first dab)
// over a target of 0.1 from a stack of 0.9, the running source `running` (may be null)
// following; the layer read back.
std::optional<std::vector<uint16_t>> lay(const TwoObjects& scene, const std::vector<StrokePoint>& dabs,
                                         SurfaceContact* running, const SurfaceContact& source)
{
    std::vector<float> stored, unused;
    const auto value = [](float v) { return [v](int, int, float* t) { t[0] = t[1] = t[2] = v, t[3] = 1.0f; }; };
    SmartReference<TextureResource> stack = transfer_test::makeTexture(kTile, value(0.9f), stored);
    SmartReference<TextureResource> target = transfer_test::makeTexture(kTile, value(0.1f), unused, true);
    if (!stack || !target)
        return std::nullopt;
    const SurfaceContact start =
        contactOn(scene.canvas.sub.get(), kCanvas, dabs.front().surfacePosition.x, dabs.front().surfacePosition.y);
    CloneDeviceStroke stroke;
    stroke.setRunningSource(running);
    if (!stroke.lay(UDIMTile{0, 0}, dabs, source, start, 1.0f, 1.0f, stack->getTexture(), target->getTexture()))
        return std::nullopt;
    rux::Render::finish();
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(target->getTexture(), false);
    if (!back)
        return std::nullopt;
    const auto* texels = reinterpret_cast<const uint16_t*>(back->getData());
    return std::vector<uint16_t>(texels, texels + size_t(kTile) * kTile * 4);
}

// The red of the canvas's texel under world point (x, y).
float redAt(const std::vector<uint16_t>& layer, float x, float y)
{
    const Place p = placeOn(kCanvas, x, y);
    const int tx = int(p.uv.x * float(kTile)), ty = int(p.uv.y * float(kTile));
    return float(layer[(size_t(ty) * kTile + size_t(tx)) * 4]) / 65535.0f;
}

TEST_F(CloneSourceFallOffGpu, ACopyStopsWhereTheSourcesRaysRunIntoAnotherMeshsWall)
{
    // One dab of radius 0.4 at the canvas's (0, 0) copies the floor round (0, 0): its
    // source sticker reaches 0.5 each way, so toward +x its rays meet the wall at 0.2.
    struct Case {
        const char* what;
        bool wall;
        float beyond;  // what the dab leaves 0.25 to 0.35 toward the wall
    };
    const Case cases[] = {{"the wall stands through the floor", true, 0.1f}, {"no wall", false, 0.9f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoObjects scene(c.wall);
        const SurfaceContact source = contactOn(scene.floor.sub.get(), kFloor, 0.0f, 0.0f);
        const std::optional<std::vector<uint16_t>> layer =
            lay(scene, {dabAt(scene.canvas.sub.get(), 0.0f, 0.0f, 0.4f)}, nullptr, source);
        ASSERT_TRUE(layer);
        for (float x : {-0.3f, -0.1f, 0.0f, 0.1f, 0.15f})
            EXPECT_NEAR(redAt(*layer, x, 0.0f), 0.9f, 0.02f) << "before the wall, x " << x;
        for (float x : {0.25f, 0.3f, 0.35f})
            EXPECT_NEAR(redAt(*layer, x, 0.0f), c.beyond, 0.02f) << "toward the wall, x " << x;
        EXPECT_NEAR(redAt(*layer, 0.0f, 0.3f), 0.9f, 0.02f) << "along the wall";
        EXPECT_NEAR(redAt(*layer, 0.6f, 0.0f), 0.1f, 0.02f) << "past the dab";
    }
}

TEST_F(CloneSourceFallOffGpu, OnceEveryDabIsLaidTheRunningSourceGoesToWhereTheNewestDabCopiesFrom)
{
    TwoObjects scene(false);
    const SurfaceContact source = contactOn(scene.floor.sub.get(), kFloor, 0.0f, 0.0f);
    // The stroke runs from the canvas's (0, 0) to (-0.3, 0.1); its copy from the floor's
    // (0, 0) on by as much.
    std::vector<StrokePoint> dabs;
    for (int i = 0; i <= 6; ++i)
        dabs.push_back(dabAt(scene.canvas.sub.get(), -0.05f * float(i), 0.1f / 6.0f * float(i), 0.1f));
    struct Case {
        const char* what;
        bool follows;
    };
    for (const Case& c : {Case{"followed", true}, Case{"not followed", false}}) {
        SCOPED_TRACE(c.what);
        SurfaceContact running = source;
        ASSERT_TRUE(lay(scene, dabs, c.follows ? &running : nullptr, source));
        const vec4 want = c.follows ? vec4(-0.3f, 0.1f, 0, 1) : source.hitPos;
        EXPECT_EQ(running.subMesh, scene.floor.sub.get());
        EXPECT_NEAR(running.hitPos.x, want.x, 0.01f);
        EXPECT_NEAR(running.hitPos.y, want.y, 0.01f);
        EXPECT_NEAR(running.hitPos.z, 0.0f, 1e-4f) << "on the floor";
        const Place at = placeOn(kFloor, want.x, want.y);
        EXPECT_NEAR(running.uv.x, at.uv.x, 0.003f);
        EXPECT_NEAR(running.uv.y, at.uv.y, 0.003f);
        EXPECT_EQ(running.triIndex, at.triangle);
    }
}

}  // namespace
}  // namespace qorv
