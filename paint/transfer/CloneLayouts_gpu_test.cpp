// On the device (lavapipe): a clone stroke whose dabs lay their stickers into one stitched
// layout a side copies the source as the surface runs. Round a cylinder, an eighth and a
// quarter of a turn from its source, the copy keeps the source's arc lengths, also where
// the stroke crosses the cylinder's UV seam; a dab's source walked straight over the mesh
// by the dab's offset from the stroke's start (the layouts off) falls behind there, also
// with dabs too far apart for one layout to hold them. On a plane both ways lay the same
// copy.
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
        const std::vector<GBufferTestFace> faces =
            c.cylinder ? cylinderFaces() : std::vector<GBufferTestFace>{transfer_test::kPlaneFace};
        GBufferTestScene scene(faces, kLayoutTile, kLayoutTile);
        const auto pattern = [](int x, int y, float* v) {
            layerAt((float(x) + 0.5f) / float(kLayoutTile), (float(y) + 0.5f) / float(kLayoutTile), v);
        };
        std::vector<float> stack, unused;
        const SmartReference<TextureResource> stackTexture = transfer_test::makeTexture(kLayoutTile, pattern, stack);
        const SmartReference<TextureResource> target =
            transfer_test::makeTexture(kLayoutTile, pattern, unused, true);
        ASSERT_TRUE(stackTexture && target);
        // A place at (u, v 0.5): its position, normal and triangle (the facet's first).
        const auto place = [&c](float u, vec4& position, vec4& normal, int64_t& triangle) {
            if (c.cylinder) {
                const CylinderPoint p = cylinderAt(u, 0.0f);
                position = p.position, normal = p.normal, triangle = 2 * p.facet;
            } else {
                position = vec4(-1.0f + 2.0f * u, 0.0f, 0.0f, 1.0f), normal = vec4(0, 0, 1, 0), triangle = 0;
            }
        };
        SurfaceContact source, start;
        source.subMesh = start.subMesh = scene.sub.get();
        source.uv = vec4(c.sourceU, 0.5f, 0, 0);
        place(c.sourceU, source.hitPos, source.normal, source.triIndex);
        start.uv = vec4(c.startU, 0.5f, 0, 0);
        place(c.startU, start.hitPos, start.normal, start.triIndex);
        std::vector<StrokePoint> dabs;
        const int steps = int(std::lround(c.length / c.step));
        for (int i = 0; i <= steps; ++i) {
            const float u = c.startU + c.step * float(i);
            StrokePoint dab;
            dab.subMesh = scene.sub.get();
            dab.uvPosition = vec4(u - std::floor(u), 0.5f, 0, 0);
            int64_t triangle = 0;
            place(u, dab.surfacePosition, dab.normal, triangle);
            dab.position = dab.surfacePosition;
            // The dab's u along the cylinder's axis (the plane's v), its v round it.
            dab.axisU = vec4(0, 1, 0, 0);
            dab.axisV = vec4(-dab.normal.z, 0, dab.normal.x, 0);
            dab.radius = 0.05f;
            dab.hardness = 1.0f;
            dabs.push_back(dab);
        }
        CloneDeviceStroke stroke;
        stroke.setStitchedLayout(c.stitched);
        ASSERT_TRUE(stroke.lay(UDIMTile{0, 0}, dabs, source, start, 2.0f, 1.0f, stackTexture->getTexture(),
                               target->getTexture()));
        rux::Render::finish();
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(target->getTexture(), false);
        ASSERT_TRUE(back);
        const auto* got = reinterpret_cast<const uint16_t*>(back->getData());
        double error = 0.0;
        int inside = 0;
        const float shift = c.startU - c.sourceU;
        for (int y = 0; y < int(kLayoutTile); ++y)
            for (int x = 0; x < int(kLayoutTile); ++x) {
                const float u = (float(x) + 0.5f) / float(kLayoutTile), v = (float(y) + 0.5f) / float(kLayoutTile);
                // Distance from the stroke's path (u taken round the seam to the stroke's side).
                const float along = u + std::round(c.startU + 0.5f * c.length - u);
                const float d = std::hypot(along - std::clamp(along, c.startU, c.startU + c.length), v - 0.5f);
                if (d > 0.035f)
                    continue;
                float want[4];
                layerAt(along - shift, v, want);
                for (int i = 0; i < 2; ++i) {
                    const double e = double(got[(size_t(y) * kLayoutTile + size_t(x)) * 4 + size_t(i)]) / 65535.0 -
                                     double(want[i]);
                    error += e * e;
                }
                ++inside;
            }
        ASSERT_GT(inside, 150);
        const double rmse = std::sqrt(error / double(2 * inside));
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

}  // namespace
}  // namespace qorv
