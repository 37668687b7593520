// On the device (lavapipe): a clone stroke whose dabs lay their stickers into one stitched
// layout a side copies the source as the surface runs. Round a cylinder, an eighth and a
// quarter of a turn from its source, the copy keeps the source's arc lengths, also where
// the stroke crosses the cylinder's UV seam; a dab's source walked straight over the mesh
// by the dab's offset from the stroke's start (the layouts off) falls behind there, also
// with dabs too far apart for one layout to hold them. A mirrored copy keeps to its own
// layouts as well. On a plane both ways lay the same copy.
#include "paint/transfer/CloneDeviceStroke.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "paint/transfer/TransferTestStrokes.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;

using CloneLayoutsGpu = rux::test::GpuTest;

constexpr uint32_t kLayoutTile = 128;
constexpr int kFacets = 32;
// A cylinder of circumference 2 and height 1 round y: u runs once round it (so a UV unit
// is two world units both ways, as on the plane), v 0.25..0.75 up it.
constexpr float kRadius = float(1.0 / M_PI);

// A point of the faceted cylinder at u (any real: u + 1 is the same place) and y, and its
// facet's outward normal.
struct CylinderPoint {
    vec4 position, normal;
    int facet = 0;
};

CylinderPoint cylinderAt(float u, float y)
{
    const float wrapped = u - std::floor(u);
    const int facet = std::min(int(wrapped * float(kFacets)), kFacets - 1);
    const auto corner = [](int i) {
        const double a = -2.0 * M_PI * double(i) / kFacets;
        return vec4(float(kRadius * std::cos(a)), 0.0f, float(kRadius * std::sin(a)), 1.0f);
    };
    const float t = wrapped * float(kFacets) - float(facet);
    const vec4 a = corner(facet), b = corner(facet + 1);
    CylinderPoint p;
    p.position = a + (b - a) * t;
    p.position.y = y;
    p.position.w = 1.0f;
    const double mid = -2.0 * M_PI * (double(facet) + 0.5) / kFacets;
    p.normal = vec4(float(std::cos(mid)), 0.0f, float(std::sin(mid)), 0.0f);
    p.facet = facet;
    return p;
}

std::vector<GBufferTestFace> cylinderFaces()
{
    std::vector<GBufferTestFace> faces;
    for (int i = 0; i < kFacets; ++i) {
        const float u0 = float(i) / kFacets, u1 = float(i + 1) / kFacets;
        const CylinderPoint a = cylinderAt(u0, -0.5f);
        const vec4 b = i + 1 == kFacets ? cylinderAt(0.0f, -0.5f).position : cylinderAt(u1, -0.5f).position;
        const vec4 du = b - a.position;
        const CylinderPoint mid = cylinderAt((u0 + u1) * 0.5f, 0.0f);
        faces.push_back(GBufferTestFace{{u0, 0.25f},
                                        {u1, 0.75f},
                                        {a.position.x, a.position.y, a.position.z},
                                        {du.x, du.y, du.z},
                                        {0.0f, 1.0f, 0.0f},
                                        {mid.normal.x, mid.normal.y, mid.normal.z}});
    }
    return faces;
}

// The layer: red waves round u (seven to a turn, so they run on over the seam and no shift
// of the cases is a whole number of waves), green up v.
void layerAt(float u, float v, float* value)
{
    value[0] = 0.5f + 0.5f * std::sin(float(2.0 * M_PI) * 7.0f * u);
    value[1] = 0.5f + 0.5f * std::cos(float(2.0 * M_PI) * 4.0f * v);
    value[2] = 0.5f;
    value[3] = 1.0f;
}

// A place at (u, v 0.5): its position, normal and triangle (the facet's first).
void placeAt(bool cylinder, float u, vec4& position, vec4& normal, int64_t& triangle)
{
    if (cylinder) {
        const CylinderPoint p = cylinderAt(u, 0.0f);
        position = p.position, normal = p.normal, triangle = 2 * p.facet;
    } else {
        position = vec4(-1.0f + 2.0f * u, 0.0f, 0.0f, 1.0f), normal = vec4(0, 0, 1, 0), triangle = 0;
    }
}

// The stroke's dabs from u `from`, `steps` of `step` (at v 0.5), radius 0.05.
std::vector<StrokePoint> dabsAlong(bool cylinder, SubMeshSceneObject* sub, float from, float step, int steps,
                                   int32_t symmetryCopy = 0)
{
    std::vector<StrokePoint> dabs;
    for (int i = 0; i <= steps; ++i) {
        const float u = from + step * float(i);
        StrokePoint dab;
        dab.subMesh = sub;
        dab.uvPosition = vec4(u - std::floor(u), 0.5f, 0, 0);
        int64_t triangle = 0;
        placeAt(cylinder, u, dab.surfacePosition, dab.normal, triangle);
        dab.position = dab.surfacePosition;
        // The dab's u along the cylinder's axis (the plane's v), its v round it.
        dab.axisU = vec4(0, 1, 0, 0);
        dab.axisV = vec4(-dab.normal.z, 0, dab.normal.x, 0);
        dab.radius = 0.05f;
        dab.hardness = 1.0f;
        dab.symmetryCopy = symmetryCopy;
        dabs.push_back(dab);
    }
    return dabs;
}

// The copy's RMSE (red and green) within 0.035 of the path from u `from` `length` on at
// v 0.5 against the layer at u + `toSource`; the texels measured in `inside`.
double rmseAlong(const uint16_t* got, float from, float length, float toSource, int& inside)
{
    double error = 0.0;
    inside = 0;
    for (int y = 0; y < int(kLayoutTile); ++y)
        for (int x = 0; x < int(kLayoutTile); ++x) {
            const float u = (float(x) + 0.5f) / float(kLayoutTile), v = (float(y) + 0.5f) / float(kLayoutTile);
            // Distance from the stroke's path (u taken round the seam to the stroke's side).
            const float along = u + std::round(from + 0.5f * length - u);
            const float d = std::hypot(along - std::clamp(along, from, from + length), v - 0.5f);
            if (d > 0.035f)
                continue;
            float want[4];
            layerAt(along + toSource, v, want);
            for (int i = 0; i < 2; ++i) {
                const double e =
                    double(got[(size_t(y) * kLayoutTile + size_t(x)) * 4 + size_t(i)]) / 65535.0 - double(want[i]);
                error += e * e;
            }
            ++inside;
        }
    return inside > 0 ? std::sqrt(error / double(2 * inside)) : 0.0;
}

// The cylinder (or the plane) under the layer, and the stroke laid on it.
struct LayoutScene {
    explicit LayoutScene(bool cylinder)
        : scene(cylinder ? cylinderFaces() : std::vector<GBufferTestFace>{transfer_test::kPlaneFace}, kLayoutTile,
                kLayoutTile)
    {
        const auto pattern = [](int x, int y, float* v) {
            layerAt((float(x) + 0.5f) / float(kLayoutTile), (float(y) + 0.5f) / float(kLayoutTile), v);
        };
        stackTexture = transfer_test::makeTexture(kLayoutTile, pattern, stack);
        target = transfer_test::makeTexture(kLayoutTile, pattern, unused, true);
    }
    // The clone's source and start at u (v 0.5).
    void contacts(bool cylinder, float sourceU, float startU, SurfaceContact& source, SurfaceContact& start) const
    {
        source.subMesh = start.subMesh = scene.sub.get();
        source.uv = vec4(sourceU, 0.5f, 0, 0);
        placeAt(cylinder, sourceU, source.hitPos, source.normal, source.triIndex);
        start.uv = vec4(startU, 0.5f, 0, 0);
        placeAt(cylinder, startU, start.hitPos, start.normal, start.triIndex);
    }
    // Lays `dabs` and reads the layer back (null on failure).
    SmartReference<Image> lay(CloneDeviceStroke& stroke, const std::vector<StrokePoint>& dabs,
                              const SurfaceContact& source, const SurfaceContact& start)
    {
        if (!stackTexture || !target ||
            !stroke.lay(UDIMTile{0, 0}, dabs, source, start, 2.0f, 1.0f, stackTexture->getTexture(),
                        target->getTexture()))
            return {};
        rux::Render::finish();
        return LayerPaintSupport::downloadTexture(target->getTexture(), false);
    }

    GBufferTestScene scene;
    std::vector<float> stack, unused;
    SmartReference<TextureResource> stackTexture, target;
};

struct LayoutCase {
    const char* name;
    bool cylinder;
    float sourceU;  // the clone source, at v 0.5
    float startU;   // the stroke runs from here `length` further in u, at v 0.5
    float length, step;
    bool stitched;
    // The copy's RMSE against the layer moved by start - source: below `below`, or
    // (`below` 0) above `above`.
    double below, above;
};

TEST_F(CloneLayoutsGpu, ACloneRoundACylinderKeepsTheSourcesArcLengthsAsTheStitchedLayoutsRunOnOverItsSeam)
{
    const LayoutCase cases[] = {
        {"plane, stitched", false, 0.3f, 0.6f, 0.1f, 0.01f, true, 0.03, 0.0},
        {"plane, fresh pairs", false, 0.3f, 0.6f, 0.1f, 0.01f, false, 0.03, 0.0},
        {"cylinder an eighth of a turn on, stitched", true, 0.475f, 0.6f, 0.1f, 0.01f, true, 0.05, 0.0},
        {"cylinder an eighth of a turn on, fresh pairs", true, 0.475f, 0.6f, 0.1f, 0.01f, false, 0.0, 0.15},
        {"cylinder a quarter turn on, stitched", true, 0.35f, 0.6f, 0.1f, 0.01f, true, 0.05, 0.0},
        {"cylinder over the UV seam, stitched", true, 0.70f, 0.95f, 0.1f, 0.01f, true, 0.05, 0.0},
        // Dabs more than half a sticker apart: each goes on in the layouts from the dab
        // before's source, walked on.
        {"cylinder, far apart dabs, stitched", true, 0.475f, 0.6f, 0.1875f, 0.0625f, true, 0.05, 0.0},
        {"cylinder, far apart dabs, fresh pairs", true, 0.475f, 0.6f, 0.1875f, 0.0625f, false, 0.0, 0.15},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutScene layer(c.cylinder);
        SurfaceContact source, start;
        layer.contacts(c.cylinder, c.sourceU, c.startU, source, start);
        const int steps = int(std::lround(c.length / c.step));
        const std::vector<StrokePoint> dabs = dabsAlong(c.cylinder, layer.scene.sub.get(), c.startU, c.step, steps);
        CloneDeviceStroke stroke;
        stroke.setStitchedLayout(c.stitched);
        SmartReference<Image> back = layer.lay(stroke, dabs, source, start);
        ASSERT_TRUE(back);
        const auto* got = reinterpret_cast<const uint16_t*>(back->getData());
        int inside = 0;
        const double rmse = rmseAlong(got, c.startU, c.length, c.sourceU - c.startU, inside);
        ASSERT_GT(inside, 150);
        if (c.below > 0.0)
            EXPECT_LT(rmse, c.below);
        else
            EXPECT_GT(rmse, c.above);
        EXPECT_GT(stroke.dabsDrawn(), steps - 2);
        // Every dab goes on in the one layout, the far apart ones too.
        if (c.stitched)
            EXPECT_GE(stroke.layoutStickers(), size_t(steps + 1));
    }
}

TEST_F(CloneLayoutsGpu, AMirroredCopyRoundACylinderKeepsItsSourcesArcLengthsInItsOwnLayouts)
{
    // Mirrored across x = 0 the cylinder maps onto itself, u to 0.5 - u: the stroke from u
    // 0.6 to 0.7, an eighth of a turn on from its source, has its copy from 0.9 back to 0.8,
    // whose source (an eighth of a turn the other way) runs over the UV seam.
    struct Case {
        const char* name;
        bool stitched;
        double below, above;  // as LayoutCase
    };
    const Case cases[] = {{"stitched", true, 0.05, 0.0}, {"fresh pairs", false, 0.0, 0.15}};
    const float sourceU = 0.475f, startU = 0.6f, length = 0.1f, step = 0.01f;
    const int steps = int(std::lround(length / step));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutScene layer(true);
        SurfaceContact source, start;
        layer.contacts(true, sourceU, startU, source, start);
        std::vector<StrokePoint> dabs = dabsAlong(true, layer.scene.sub.get(), startU, step, steps);
        const std::vector<StrokePoint> copies =
            dabsAlong(true, layer.scene.sub.get(), 0.5f - startU, -step, steps, 1);
        dabs.insert(dabs.end(), copies.begin(), copies.end());
        BrushSymmetrySettings mirror;
        mirror.enabled = true;
        mirror.type = BrushSymmetrySettings::Mirror;
        CloneDeviceStroke stroke;
        stroke.setSymmetry(mirror);
        stroke.setStitchedLayout(c.stitched);
        SmartReference<Image> back = layer.lay(stroke, dabs, source, start);
        ASSERT_TRUE(back);
        EXPECT_GT(stroke.dabsDrawn(), 2 * steps - 2);
        const auto* got = reinterpret_cast<const uint16_t*>(back->getData());
        const float shift = startU - sourceU;
        struct Path {
            const char* name;
            float from, toSource;
        };
        for (const Path& path : {Path{"the stroke", startU, -shift}, Path{"its copy", 0.5f - startU - length, shift}}) {
            SCOPED_TRACE(path.name);
            int inside = 0;
            const double rmse = rmseAlong(got, path.from - std::floor(path.from), length, path.toSource, inside);
            ASSERT_GT(inside, 150);
            if (c.below > 0.0)
                EXPECT_LT(rmse, c.below);
            else
                EXPECT_GT(rmse, c.above);
        }
    }
}

}  // namespace
}  // namespace qorv
