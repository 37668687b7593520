// On the device (lavapipe): dabs drawn over meshes in UV space. On a plane whose UVs span
// it evenly, a canvas dab and a surface dab give the compute stroke buffer's disc; a dab
// on a UV seam paints both islands and not the gap; a dab above the surface paints
// nothing; the draws follow the batching.
#include "paint/StrokeMeshPaint.h"
#include "paint/PaintMeshTestSupport.h"

#include "core/Log.h"
#include "geometry/ProjectVRAMDetails.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "paint/Brush.h"
#include "paint/CompensationMap.h"
#include "paint/LayerPainter.h"
#include "paint/StencilTestImages.h"
#include "paint/StrokeBufferGpu.h"
#include "paint/StrokeSymmetry.h"
#include "paint/StrokeTube.h"
#include "paint/StrokeTubePaint.h"
#include "paint/BrushSymmetrySettings.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "paint/VPToolPaintBase.h"
#include "rux/src/GpuTestSupport.h"
#include "scene/MeshSceneObject.h"
#include "core/Slice.h"
#include "rux/src/PixelFormat.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;

constexpr int kMeshPaintSide = 64;

// The plane z = 0 over x, y in -1..1, u along +x and v along +y.
const GBufferTestFace kMeshPaintPlane = {{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f},
                                         {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

std::vector<PaintMeshDraw> meshPaintDraws(GBufferTestScene& scene) { return {testing::paintSceneDraw(scene)}; }

// A soft dab at UV (u, v) of `radius` v units, with its contact on the plane.
StrokePoint meshPaintPoint(float u, float v, float radius)
{
    StrokePoint p;
    p.uvPosition = vec4(u, v, 0, 0);
    p.surfacePosition = vec4(-1.0f + 2.0f * u, -1.0f + 2.0f * v, 0.0f, 1.0f);
    p.radius = radius;
    p.hardness = 0.5f;
    p.tightness = 0.5f;
    p.flow = 1.0f;
    p.refNormal = vec4(0, 0, 1, 0);
    return p;
}

// The coverage `brush` lays with `points` (their flow) on the scene's sub-mesh.
std::vector<float> meshPaintWith(GBufferTestScene& scene, const Brush& brush, const std::vector<StrokePoint>& points,
                                 StrokeMeshPainter* painter = nullptr)
{
    StrokeBufferGpu target;
    EXPECT_TRUE(target.create(kMeshPaintSide, kMeshPaintSide));
    GenerateSplotData data;
    data.initialize(brush, kMeshPaintSide, kMeshPaintSide, 1.0f, 0.001f);
    std::vector<GPUSplot> dabs;
    for (const StrokePoint& p : points) {
        dabs.push_back(generateGPUSplot(p, data, p.flow));
        dabs.back().subMesh = scene.sub.get();
    }
    StrokeMeshPainter own;
    StrokeMeshPainter& used = painter ? *painter : own;
    PaintShaderSituation situation;
    situation.activeChannels = ChannelBitmask(0b10u);
    EXPECT_TRUE(used.paintStrokePortion(target, meshPaintDraws(scene), dabs, brush, PaintPortion(), situation));
    return target.download();
}

std::vector<float> meshPaintDraw(GBufferTestScene& scene, BrushProjectionMode mode, const std::vector<StrokePoint>& points,
                                 StrokeMeshPainter* painter = nullptr)
{
    Brush brush;
    brush.projection.projectionMode = uint8_t(mode);
    return meshPaintWith(scene, brush, points, painter);
}

float meshPaintAt(const std::vector<float>& c, int x, int y) { return c[size_t(y) * kMeshPaintSide + size_t(x)]; }

class StrokeMeshPaintGpu : public rux::test::GpuTest {};

// A painter laying device dabs on the scene's meshes; its sink takes every hand-over and
// counts them in `handOvers`.
void armCountingMeshPainter(LayerPainter& painter, GBufferTestScene& scene, int& handOvers)
{
    painter.setDeviceStrokes(true);
    painter.setMeshStrokes(true);
    painter.setTarget(kMeshPaintSide, kMeshPaintSide, [&handOvers](const UDIMTile&, const StrokeBuffer&, bool) {
        ++handOvers;
        return true;
    });
    painter.setPaintableMeshes({scene.sub.get()}, scene.project);
}

TEST_F(StrokeMeshPaintGpu, DabsOnAnEvenPlaneMatchTheStrokeBuffersDisc)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    // Off-centre, so a flipped row order shows.
    StrokeBufferGpu reference;
    ASSERT_TRUE(reference.create(kMeshPaintSide, kMeshPaintSide));
    ASSERT_TRUE(reference.stampDabs({meshPaintPoint(0.25f, 0.75f, 0.1f)}));
    const std::vector<float> expected = reference.download();
    ASSERT_EQ(expected.size(), size_t(kMeshPaintSide * kMeshPaintSide));
    ASSERT_GT(meshPaintAt(expected, 15, 47), 0.9f);

    // The plane is 2 units for 1 of UV: a surface dab of 0.2 is the canvas dab of 0.1.
    const struct {
        BrushProjectionMode mode;
        float radius;
    } cases[] = {{BrushProjectionMode::UV, 0.1f}, {BrushProjectionMode::Tangent, 0.2f}};
    for (const auto& c : cases) {
        const std::vector<float> got = meshPaintDraw(scene, c.mode, {meshPaintPoint(0.25f, 0.75f, c.radius)});
        ASSERT_EQ(got.size(), expected.size());
        float worst = 0.0f;
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::fabs(got[i] - expected[i]));
        EXPECT_LT(worst, 2e-3f) << int(c.mode);
    }
}

TEST_F(StrokeMeshPaintGpu, DrawsAreScissoredToTheTrianglesTheirDabsReach)
{
    // The plane in 8 x 8 faces: a small dab reaches a few of them.
    std::vector<GBufferTestFace> faces;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            const float u = float(i) / 8.0f, v = float(j) / 8.0f;
            faces.push_back({{u, v}, {u + 0.125f, v + 0.125f}, {-1.0f + 2.0f * u, -1.0f + 2.0f * v, 0.0f},
                             {0.25f, 0.0f, 0.0f}, {0.0f, 0.25f, 0.0f}, {0.0f, 0.0f, 1.0f}});
        }
    // A damaged face under the dab: its UVs are not numbers.
    faces.push_back({{NAN, NAN}, {NAN, NAN}, {-0.5f, 0.3f, 0.0f}, {0.1f, 0.0f, 0.0f}, {0.0f, 0.1f, 0.0f},
                     {0.0f, 0.0f, 1.0f}});
    GBufferTestScene scene(faces, kMeshPaintSide, kMeshPaintSide);
    StrokeBufferGpu reference;
    ASSERT_TRUE(reference.create(kMeshPaintSide, kMeshPaintSide));
    ASSERT_TRUE(reference.stampDabs({meshPaintPoint(0.3f, 0.7f, 0.05f)}));
    const std::vector<float> expected = reference.download();
    StrokeMeshPainter painter;
    const std::vector<float> got =
        meshPaintDraw(scene, BrushProjectionMode::Tangent, {meshPaintPoint(0.3f, 0.7f, 0.1f)}, &painter);
    ASSERT_EQ(got.size(), expected.size());
    float worst = 0.0f;
    for (size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::fabs(got[i] - expected[i]));
    EXPECT_LT(worst, 2e-3f);
    // The faces within the dab's reach, not the tile.
    const rux::Rect reach = painter.lastFootprint();
    EXPECT_GT(reach.width, 0u);
    EXPECT_LE(reach.width, uint32_t(kMeshPaintSide / 2));
    EXPECT_LE(reach.height, uint32_t(kMeshPaintSide / 2));
}

TEST_F(StrokeMeshPaintGpu, ADabOnASeamPaintsBothIslandsAndNotTheGap)
{
    // Two halves of the plane, x < 0 at u 0..0.4 and x > 0 at u 0.6..1.
    GBufferTestScene scene({{{0.0f, 0.0f}, {0.4f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f},
                             {0.0f, 0.0f, 1.0f}},
                            {{0.6f, 0.0f}, {1.0f, 1.0f}, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f},
                             {0.0f, 0.0f, 1.0f}}},
                           kMeshPaintSide, kMeshPaintSide);
    StrokePoint seam = meshPaintPoint(0.5f, 0.5f, 0.2f);
    seam.surfacePosition = vec4(0, 0, 0, 1);
    StrokeMeshPainter painter;
    const std::vector<float> c = meshPaintDraw(scene, BrushProjectionMode::Tangent, {seam}, &painter);
    ASSERT_EQ(c.size(), size_t(kMeshPaintSide * kMeshPaintSide));
    EXPECT_GT(meshPaintAt(c, 24, 32), 0.5f);   // left island at its edge, u 0.39
    EXPECT_GT(meshPaintAt(c, 39, 32), 0.5f);   // right island at its edge, u 0.61
    EXPECT_EQ(meshPaintAt(c, 32, 32), 0.0f);   // the gap between them has no surface
    EXPECT_EQ(meshPaintAt(c, 10, 32), 0.0f);   // beyond the dab
    EXPECT_EQ(painter.lastDraws(), 1);

    // Above the surface by more than its radius: nothing.
    StrokePoint above = seam;
    above.surfacePosition = vec4(0, 0, 0.5f, 1);
    const std::vector<float> none = meshPaintDraw(scene, BrushProjectionMode::Tangent, {above});
    EXPECT_EQ(*std::max_element(none.begin(), none.end()), 0.0f);

    // Four dabs on one sub-mesh draw as 3 and 1: two draws, two programs.
    meshPaintDraw(scene, BrushProjectionMode::Tangent, {seam, seam, seam, seam}, &painter);
    EXPECT_EQ(painter.lastDraws(), 2);
    EXPECT_EQ(painter.lastBinds(), 2);
}

// A cast's contact on `scene` at UV (0.25, 0.75): its sub-mesh, the normal and point,
// and the first two frame rows left as a cast leaves them (the identity's).
void meshPaintCast(SurfaceContact& c, GBufferTestScene& scene, const vec4& normal, const vec4& point)
{
    c = SurfaceContact();
    c.uv = vec4(0.25f, 0.75f, 0, 0);
    c.subMesh = scene.sub.get();
    c.normal = normal;
    c.setFrameRow(2, normal);
    c.setFrameRow(3, point);
    c.hitPos = point;
}

TEST_F(StrokeMeshPaintGpu, ACastOnATiltedSurfacePaintsItsDisc)
{
    // A wall facing about -y, tilted a little on both other axes: a frame of the
    // identity's first rows and this normal is skewed, and lifted the dab off the wall.
    const GBufferTestFace wall = {{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -0.2f, -1.0f}, {2.0f, 0.2f, 0.0f},
                                  {0.0f, 0.2f, 2.0f}, {0.099f, -0.990f, 0.099f}};
    GBufferTestScene scene({wall}, kMeshPaintSide, kMeshPaintSide);
    LayerPainter painter;
    painter.setDeviceStrokes(true);
    painter.setMeshStrokes(true);
    painter.setTarget(kMeshPaintSide, kMeshPaintSide, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
    painter.setPaintableMeshes({scene.sub.get()}, scene.project);
    painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
    painter.getActiveBrush().setValue(BrushSlot::Size, 200.0f);
    ASSERT_TRUE(painter.meshStrokes());
    meshPaintCast(painter.getContact(), scene, vec4(0.099f, -0.990f, 0.099f, 0), vec4(-0.5f, 0.0f, 0.5f, 1));
    painter.on3DClick(Input::StylusState{}, false);
    StrokeBufferGpu* device = painter.deviceStrokeBuffer(UDIMTile{0, 0});
    ASSERT_TRUE(device);
    const std::vector<float> got = device->download();
    const StrokeBuffer* cpu = painter.strokeBuffer(UDIMTile{0, 0});
    ASSERT_TRUE(cpu);
    ASSERT_EQ(got.size(), size_t(kMeshPaintSide * kMeshPaintSide));
    // The wall is nearly even: the disc the CPU stamped in UV, give or take its edge.
    int covered = 0, expected = 0;
    for (int y = 0; y < kMeshPaintSide; ++y)
        for (int x = 0; x < kMeshPaintSide; ++x) {
            covered += meshPaintAt(got, x, y) > 0.5f;
            expected += cpu->at(x, y) > 0.5f;
        }
    EXPECT_GT(meshPaintAt(got, 15, 47), 0.9f);
    EXPECT_NEAR(double(covered), double(expected), 0.15 * expected) << covered << " of " << expected;
    // The tile's device buffer is in the project's memory report under paint buffers.
    ProjectVRAMDetails details;
    painter.collectVRAMDetails(details);
    EXPECT_EQ(device->format(), painter.getStrokebufferFormat(false));
    EXPECT_EQ(details.categoryBytes[LayerPainter::kVRAMCategoryPaint],
              uint64_t(kMeshPaintSide) * uint64_t(kMeshPaintSide) * uint64_t(device->coverageBits() / 8));
    EXPECT_EQ(details.totalBytes, details.categoryBytes[LayerPainter::kVRAMCategoryPaint]);
    painter.on3DRelease();
}

// The same drag of soft, overlapping dabs laid on the meshes gives the same coverage in
// each stroke buffer format the engine picks: 16-bit coverage alone, 16-bit RGBA for
// per-dab strokes (each dab a pass, rounded on its own), half floats on the direction
// channel; the blend's unorm clamp keeps a dense stroke at or under 1.
TEST_F(StrokeMeshPaintGpu, ADragLaysTheSameCoverageInEveryStrokeBufferFormat)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    ChannelBitmask noDirection(0xFFFFFFu);
    noDirection.set(16, false);
    const struct {
        const char* what;
        ChannelBitmask channels;
        bool perDab;
        uint8_t format;
        float tolerance;  // against the 16-bit coverage
        bool sameZeros;   // half floats keep rim values 16 bits round to 0
    } cases[] = {
        {"16-bit coverage", noDirection, false, rux::PIXEL_FORMAT_R16, 0.0f, true},
        {"per-dab 16-bit RGBA", noDirection, true, rux::PIXEL_FORMAT_RGBA16, 4e-4f, true},
        {"direction channel, half floats", ChannelBitmask(0xFFFFFFu), false, rux::PIXEL_FORMAT_RGBA_FLOAT16, 2e-3f,
         false},
    };
    std::vector<float> reference;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPainter painter;
        int handOvers = 0;
        armCountingMeshPainter(painter, scene, handOvers);
        painter.setActiveChannels(c.channels);
        painter.setFitToBrush(c.perDab);
        painter.getActiveBrush().setValue(BrushSlot::Hardness, 0.2f);
        painter.getActiveBrush().setValue(BrushSlot::Size, 300.0f);
        painter.getActiveBrush().setValue(BrushSlot::Spacing, 0.05f);
        painter.getActiveBrush().setValue(BrushSlot::Flow, 0.6f);
        EXPECT_EQ(painter.getStrokebufferFormat(false), c.format);
        const vec4 up(0, 0, 1, 0);
        // Strokes are walked in UV: the contact's UV follows the point on the plane.
        auto castAt = [&](float x) {
            meshPaintCast(painter.getContact(), scene, up, vec4(x, 0.0f, 0.0f, 1));
            painter.getContact().uv = vec4((x + 1.0f) * 0.5f, 0.5f, 0, 0);
        };
        castAt(-0.4f);
        painter.on3DClick(Input::StylusState{}, false);
        for (int i = 1; i <= 8; ++i) {
            castAt(-0.4f + 0.1f * float(i));
            painter.on3DDrag(Input::StylusState{}, false);
        }
        StrokeBufferGpu* device = painter.deviceStrokeBuffer(UDIMTile{0, 0});
        ASSERT_TRUE(device);
        EXPECT_EQ(device->format(), c.format);
        const std::vector<float> got = device->download();
        painter.on3DRelease();
        ASSERT_EQ(got.size(), size_t(kMeshPaintSide * kMeshPaintSide));
        EXPECT_GT(handOvers, c.perDab ? 20 : 1);
        float most = 0.0f;
        for (float v : got)
            most = std::max(most, v);
        EXPECT_GT(most, 0.85f) << "the overlapping dabs build up past one dab's flow";
        EXPECT_LE(most, 1.0f);
        if (reference.empty()) {
            reference = got;
            continue;
        }
        float worst = 0.0f;
        for (size_t i = 0; i < got.size(); ++i) {
            if (c.sameZeros)
                ASSERT_EQ(got[i] > 0.0f, reference[i] > 0.0f) << i;
            worst = std::max(worst, std::fabs(got[i] - reference[i]));
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

// Two meshes lying one on the other share the UV square, the second mirrored in u: a dab
// on the first paints u 0.25 on it and u 0.75 on the second. Kept to one mesh, or with the
// brush's own single-mesh option (the dab's sub-mesh), the other's texels stay clear.
TEST_F(StrokeMeshPaintGpu, KeptToOneMeshTheOtherMeshSharingItsUVsIsNotPainted)
{
    GBufferTestScene first({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    const GBufferTestFace mirrored = {{0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, -1.0f, 0.01f}, {-2.0f, 0.0f, 0.0f},
                                      {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    GBufferTestScene second({mirrored}, kMeshPaintSide, kMeshPaintSide, 0, first.scene.get());
    const struct {
        const char* what;
        const MeshSceneObject* keptTo;
        bool brushOption;
        bool firstPainted, secondPainted;
    } cases[] = {
        {"both meshes", nullptr, false, true, true},
        {"kept to the first", first.object.get(), false, true, false},
        {"kept to the second", second.object.get(), false, false, true},
        {"the brush's single-mesh option", nullptr, true, true, false},
        {"kept to the second, the dab on the first", second.object.get(), true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPainter painter;
        painter.setDeviceStrokes(true);
        painter.setMeshStrokes(true);
        painter.setTarget(kMeshPaintSide, kMeshPaintSide, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
        painter.setPaintableMeshes({first.sub.get(), second.sub.get()}, first.project);
        painter.setSingleMesh(c.keptTo);
        painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
        painter.getActiveBrush().setValue(BrushSlot::Size, 150.0f);
        painter.getActiveBrush().projection.singleMesh = c.brushOption;
        meshPaintCast(painter.getContact(), first, vec4(0, 0, 1, 0), vec4(-0.5f, 0.0f, 0.0f, 1));
        painter.getContact().uv = vec4(0.25f, 0.5f, 0, 0);
        painter.on3DClick(Input::StylusState{}, false);
        StrokeBufferGpu* device = painter.deviceStrokeBuffer(UDIMTile{0, 0});
        ASSERT_TRUE(device);
        const std::vector<float> got = device->download();
        painter.on3DRelease();
        ASSERT_EQ(got.size(), size_t(kMeshPaintSide * kMeshPaintSide));
        EXPECT_EQ(meshPaintAt(got, 16, 32) > 0.5f, c.firstPainted) << meshPaintAt(got, 16, 32);
        EXPECT_EQ(meshPaintAt(got, 47, 32) > 0.5f, c.secondPainted) << meshPaintAt(got, 47, 32);
        EXPECT_EQ(meshPaintAt(got, 32, 32), 0.0f) << "between the two discs";
    }
}

// A profiled stroke on the device names its stroke buffer passes in the report it logs
// when it ends (the release waits for the device's timings).
TEST_F(StrokeMeshPaintGpu, AProfiledDeviceStrokeReportsItsStrokeBufferPasses)
{
    LayerPainter painter;
    painter.setDeviceStrokes(true);
    painter.setTarget(kMeshPaintSide, kMeshPaintSide, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
    painter.showPerfMetrics() = true;
    const uint32_t start = Log::getBufferLength(false);
    painter.getContact() = SurfaceContact();
    painter.getContact().uv = vec4(0.3f, 0.5f, 0, 0);
    painter.on3DClick(Input::StylusState{}, false);
    for (const float u : {0.4f, 0.5f, 0.6f}) {
        painter.getContact().uv = vec4(u, 0.5f, 0, 0);
        painter.on3DDrag(Input::StylusState{}, false);
    }
    painter.on3DRelease();
    ASSERT_TRUE(painter.deviceStrokeBuffer(UDIMTile{0, 0}));
    std::string log;
    Log::getBuffer(log, false);
    const std::string written = start <= log.size() ? log.substr(start) : log;
    EXPECT_NE(written.find("PROFILE REPORT"), std::string::npos) << written;
    EXPECT_NE(written.find("LayerPainter PaintStroke"), std::string::npos) << written;
}

TEST_F(StrokeMeshPaintGpu, TheEnginesDeviceStrokesOnAMeshAreDrawnOverIt)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    LayerPainter painter;
    painter.setDeviceStrokes(true);
    painter.setMeshStrokes(true);
    int handOvers = 0;
    painter.setTarget(kMeshPaintSide, kMeshPaintSide, [&handOvers](const UDIMTile&, const StrokeBuffer& stroke, bool finished) {
        int x = 0, y = 0, w = 0, h = 0;
        stroke.changedBounds(x, y, w, h);
        // What the meshes took is laid again: the texels of the triangles the dab
        // reaches (here both of the plane's), not the whole tile.
        if (finished)
            EXPECT_EQ(w, 0);
        else
            EXPECT_GT(w, 0);
        ++handOvers;
        return true;
    });
    // The plane's texel density (1 of UV for 4 of area) makes a UV radius twice as long
    // on the surface.
    painter.setPaintableMeshes({scene.sub.get()}, scene.project);
    EXPECT_NEAR(painter.get3DScaleFactor(), 2.0f, 1e-3f);
    ASSERT_TRUE(painter.meshStrokes());
    painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
    painter.getActiveBrush().setValue(BrushSlot::Size, 200.0f);  // radius 0.1 UV
    // A cast at UV (0.25, 0.75): the plane's frame, its world point, its sub-mesh.
    meshPaintCast(painter.getContact(), scene, vec4(0, 0, 1, 0), vec4(-0.5f, 0.5f, 0, 1));
    painter.on3DClick(Input::StylusState{}, false);
    EXPECT_EQ(handOvers, 1);
    StrokeBufferGpu* device = painter.deviceStrokeBuffer(UDIMTile{0, 0});
    ASSERT_TRUE(device);
    const std::vector<float> got = device->download();
    ASSERT_EQ(got.size(), size_t(kMeshPaintSide * kMeshPaintSide));
    // The disc the CPU buffer stamped in UV.
    const StrokeBuffer* cpu = painter.strokeBuffer(UDIMTile{0, 0});
    ASSERT_TRUE(cpu);
    float worst = 0.0f;
    for (int y = 0; y < kMeshPaintSide; ++y)
        for (int x = 0; x < kMeshPaintSide; ++x)
            worst = std::max(worst, std::fabs(meshPaintAt(got, x, y) - cpu->at(x, y)));
    EXPECT_LT(worst, 2e-3f);
    EXPECT_GT(meshPaintAt(got, 15, 47), 0.9f);
    painter.on3DRelease();
}

// A painted mesh deleted while its project stays open, then brought back by an undo (a
// new sub-mesh over the same range): the engine's lists let go of the freed one, a stroke
// between paints without following it, and the restored mesh takes the next stroke.
TEST_F(StrokeMeshPaintGpu, AMeshDeletedAndRestoredTakesTheNextStroke)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    LayerPainter& painter = LayerPainter::engine();
    int handOvers = 0;
    armCountingMeshPainter(painter, scene, handOvers);
    painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
    painter.getActiveBrush().setValue(BrushSlot::Size, 200.0f);  // radius 0.1 UV
    // The disc at UV (0.25, 0.75) in `tile`'s buffer (device or CPU).
    auto dabLanded = [&painter](bool onDevice) {
        if (onDevice) {
            StrokeBufferGpu* device = painter.deviceStrokeBuffer(UDIMTile{0, 0});
            return device && meshPaintAt(device->download(), 15, 47) > 0.9f;
        }
        const StrokeBuffer* cpu = painter.strokeBuffer(UDIMTile{0, 0});
        return cpu && cpu->at(15, 47) > 0.9f;
    };
    auto click = [&](bool onDevice) {
        meshPaintCast(painter.getContact(), scene, vec4(0, 0, 1, 0), vec4(-0.5f, 0.5f, 0, 1));
        painter.on3DClick(Input::StylusState{}, false);
        EXPECT_TRUE(dabLanded(onDevice));
        painter.on3DRelease();
    };
    click(true);

    // Deleted: the sub-mesh leaves its mesh and is freed.
    meshPaintCast(painter.getContact(), scene, vec4(0, 0, 1, 0), vec4(-0.5f, 0.5f, 0, 1));
    SubMeshSceneObject* freed = scene.sub.get();
    const SubMeshIndexRange range = scene.sub->getIndexRange();
    SmartReference<Material> material(scene.sub->getMaterial());
    ASSERT_TRUE(scene.object->removeChild(freed));
    scene.sub = SmartReference<SubMeshSceneObject>();
    EXPECT_TRUE(painter.paintableMeshes().empty());
    EXPECT_FALSE(painter.meshStrokes());
    EXPECT_EQ(painter.getContact().subMesh, nullptr);
    // A stroke before the list is taken again paints in UV, on no mesh.
    const int before = handOvers;
    painter.getContact().subMesh = nullptr;
    painter.on3DClick(Input::StylusState{}, false);
    EXPECT_TRUE(dabLanded(false));
    painter.on3DRelease();
    EXPECT_GT(handOvers, before);

    // The undo: a new sub-mesh over the same range, which the next arming hands over.
    scene.sub = SmartReference<SubMeshSceneObject>(new SubMeshSceneObject(scene.scene.get()));
    scene.object->addChild(scene.sub.get(), false);
    scene.sub->setSubMesh(material, range.firstIndex, range.indexCount, 0, scene.object->getMesh()->wireframeIndexCount);
    scene.project.validateLinkedMeshes();
    painter.setPaintableMeshes({scene.sub.get()}, scene.project);
    ASSERT_TRUE(painter.meshStrokes());
    EXPECT_TRUE(painter.paintableMeshes().hasGoodUVs(scene.sub.get()));
    click(true);

    painter.setDeviceStrokes(false);
    painter.setPaintableMeshes({});
    painter.clearTarget();
    painter.releaseDeviceObjects();
}

TEST_F(StrokeMeshPaintGpu, ADabOnASecondTileLandsInThatTilesBuffer)
{
    // The plane's UVs lie in tile 1002 (u 1..2).
    const GBufferTestFace second = {{1.0f, 0.0f}, {2.0f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f},
                                    {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    GBufferTestScene scene({second}, kMeshPaintSide, kMeshPaintSide);
    LayerPainter painter;
    painter.setDeviceStrokes(true);
    painter.setMeshStrokes(true);
    painter.setTarget(kMeshPaintSide, kMeshPaintSide, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
    painter.setPaintableMeshes({scene.sub.get()}, scene.project);
    painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
    painter.getActiveBrush().setValue(BrushSlot::Size, 200.0f);
    meshPaintCast(painter.getContact(), scene, vec4(0, 0, 1, 0), vec4(-0.5f, 0.5f, 0, 1));
    painter.getContact().uv = vec4(1.25f, 0.75f, 0, 0);
    painter.on3DClick(Input::StylusState{}, false);
    EXPECT_FALSE(painter.deviceStrokeBuffer(UDIMTile{0, 0}));
    StrokeBufferGpu* device = painter.deviceStrokeBuffer(UDIMTile{1, 0});
    ASSERT_TRUE(device);
    const std::vector<float> got = device->download();
    const StrokeBuffer* cpu = painter.strokeBuffer(UDIMTile{1, 0});
    ASSERT_TRUE(cpu);
    ASSERT_EQ(got.size(), size_t(kMeshPaintSide * kMeshPaintSide));
    float worst = 0.0f;
    for (int y = 0; y < kMeshPaintSide; ++y)
        for (int x = 0; x < kMeshPaintSide; ++x)
            worst = std::max(worst, std::fabs(meshPaintAt(got, x, y) - cpu->at(x, y)));
    EXPECT_LT(worst, 2e-3f);
    EXPECT_GT(meshPaintAt(got, 15, 47), 0.9f);
    painter.on3DRelease();
}

// A ridge across the plane's middle: x < 0 rises to z = 0.6 at x = 0 and x > 0 falls
// again, u running on across it (0.5 on the ridge), v along +y.
GBufferTestScene* sMeshPaintRidge = nullptr;

bool meshPaintArmRidge(LayerPainter& painter, const VPToolPaintBase&)
{
    painter.setDeviceStrokes(true);
    painter.setMeshStrokes(true);
    painter.setTarget(kMeshPaintSide, kMeshPaintSide, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
    painter.setPaintableMeshes({sMeshPaintRidge->sub.get()}, sMeshPaintRidge->project);
    return true;
}

// A slow tick hands the painter one drag event for the whole way over the ridge. Walked
// straight from the press's cast to the drag's, the dabs' centres would cut under the
// ridge, more than a radius below it, and paint nothing there: a gap in the stroke's
// middle. Cast again along the way, the stroke covers the ridge.
TEST_F(StrokeMeshPaintGpu, ADragOverARidgeInOneTickPaintsItsWholeLength)
{
    const float slope = 0.6f, side = 1.0f / std::sqrt(1.0f + slope * slope);
    GBufferTestScene scene({{{0.0f, 0.0f}, {0.5f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {1.0f, 0.0f, slope}, {0.0f, 2.0f, 0.0f},
                             {-slope * side, 0.0f, side}},
                            {{0.5f, 0.0f}, {1.0f, 1.0f}, {0.0f, -1.0f, slope}, {1.0f, 0.0f, -slope}, {0.0f, 2.0f, 0.0f},
                             {slope * side, 0.0f, side}}},
                           kMeshPaintSide, kMeshPaintSide);
    sMeshPaintRidge = &scene;
    VPToolPaintBase::ArmHook = &meshPaintArmRidge;
    // The view: pixel x 0..100 shows u 0.1..0.9 along v = 0.5.
    const VPToolPaintBase::CastAt castAt = [&scene, slope, side](float x, float, SurfaceContact& c) {
        if (x < 0.0f || x > 100.0f)
            return false;
        const float u = 0.1f + 0.8f * x / 100.0f, wx = -1.0f + 2.0f * u;
        const vec4 normal(wx < 0.0f ? -slope * side : slope * side, 0.0f, side, 0.0f);
        const vec4 point(wx, 0.0f, slope * (1.0f - std::fabs(wx)), 1.0f);
        meshPaintCast(c, scene, normal, point);
        c.uv = vec4(u, 0.5f, 0, 0);
        return true;
    };
    const VPToolPaintBase::Project project = [](const vec4&, vec4&) { return false; };
    auto event = [](float x) {
        VPToolPaintBase::EventInfo e;
        e.viewport = &kMeshPaintSide;
        e.x = x;
        e.y = 50.0f;
        e.width = e.height = 100.0f;
        e.button = 1;
        return e;
    };
    VPToolLayerPainter tool;
    tool.paintSettings().brush.setValue(BrushSlot::Hardness, 1.0f);
    tool.paintSettings().brush.setValue(BrushSlot::Size, 100.0f);  // radius 0.05 UV
    const Input::StylusState mouse;
    SurfaceContact press, drag;
    ASSERT_TRUE(castAt(0.0f, 50.0f, press) && castAt(100.0f, 50.0f, drag));
    ASSERT_TRUE(tool.pressEvent(event(0.0f), &press, mouse, castAt, project));
    ASSERT_TRUE(VPToolPaintBase::painter().meshStrokes());
    tool.moveEvent(event(100.0f), &drag, mouse, castAt);
    StrokeBufferGpu* device = VPToolPaintBase::painter().deviceStrokeBuffer(UDIMTile{0, 0});
    ASSERT_TRUE(device);
    const std::vector<float> got = device->download();
    ASSERT_EQ(got.size(), size_t(kMeshPaintSide * kMeshPaintSide));
    int bare = 0;
    for (int x = int(0.15f * kMeshPaintSide); x <= int(0.85f * kMeshPaintSide); ++x)
        bare += meshPaintAt(got, x, kMeshPaintSide / 2) < 0.5f;
    EXPECT_EQ(bare, 0) << "texels of the stroke's row left bare between its ends";
    tool.strokeRelease();
    VPToolPaintBase::ArmHook = nullptr;
    // The engine is the tools' one: later cases in this process find it as they would alone.
    VPToolPaintBase::painter().setDeviceStrokes(false);
    VPToolPaintBase::painter().releaseDeviceObjects();
    sMeshPaintRidge = nullptr;
}

// Two planes under one dab, the second 0.2 behind the first with UVs of its own: the dab
// reaches both, but with occlusion only the one the brush sees takes paint. Distortion
// compensation leaves a flat surface's disc as it was.
TEST_F(StrokeMeshPaintGpu, OcclusionKeepsADabOffTheSurfaceBehind)
{
    const GBufferTestFace front = {{0.0f, 0.0f}, {0.5f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f},
                                   {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const GBufferTestFace behind = {{0.5f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f, -0.2f}, {2.0f, 0.0f, 0.0f},
                                    {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    GBufferTestScene scene({front, behind}, kMeshPaintSide, kMeshPaintSide);
    StrokePoint point = meshPaintPoint(0.25f, 0.5f, 0.4f);
    point.surfacePosition = vec4(0.0f, 0.0f, 0.0f, 1.0f);
    const auto paint = [&](bool occlusion, bool distortion) {
        Brush brush;
        brush.projection.projectionMode = uint8_t(BrushProjectionMode::Tangent);
        brush.projection.occlusion = occlusion;
        brush.projection.distortionCompensation = distortion;
        return meshPaintWith(scene, brush, {point});
    };
    const std::vector<float> plain = paint(false, false);
    // The front plane's texels lie at u 0 to 0.5, the plane behind at 0.5 to 1.
    float frontSum = 0.0f;
    for (int y = 0; y < kMeshPaintSide; ++y)
        for (int x = 0; x < kMeshPaintSide / 2; ++x)
            frontSum += meshPaintAt(plain, x, y);
    ASSERT_GT(meshPaintAt(plain, 16, 32), 0.9f);
    ASSERT_GT(meshPaintAt(plain, 48, 32), 0.9f);
    const struct {
        bool occlusion, distortion, behindPainted;
    } cases[] = {{true, false, false}, {true, true, false}, {false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "occlusion " << c.occlusion << " distortion " << c.distortion);
        const std::vector<float> got = paint(c.occlusion, c.distortion);
        ASSERT_EQ(got.size(), plain.size());
        EXPECT_GT(meshPaintAt(got, 16, 32), 0.9f);
        EXPECT_EQ(meshPaintAt(got, 48, 32) > 0.9f, c.behindPainted);
        float sum = 0.0f;
        for (int y = 0; y < kMeshPaintSide; ++y)
            for (int x = 0; x < kMeshPaintSide / 2; ++x)
                sum += meshPaintAt(got, x, y);
        EXPECT_NEAR(sum, frontSum, frontSum * 0.03f);
    }
    EXPECT_NE(BrushCompensationMap::getCompensationMap(), nullptr);
    // The engine's device memory counts the map's targets.
    EXPECT_GE(LayerPainter().getVRAMUsage(), 3.0f);
}

// A plane that bends down steeply under the dab: measured over the slope the dab is
// longer than seen from above, so with distortion compensation it covers less of it and
// the flat part as before.
TEST_F(StrokeMeshPaintGpu, DistortionCompensationShortensADabDownASlope)
{
    const GBufferTestFace flat = {{0.0f, 0.0f}, {0.5f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
                                  {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const GBufferTestFace slope = {{0.5f, 0.0f}, {1.0f, 1.0f}, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, -1.5f},
                                   {0.0f, 2.0f, 0.0f}, {0.83f, 0.0f, 0.55f}};
    GBufferTestScene scene({flat, slope}, kMeshPaintSide, kMeshPaintSide);
    StrokePoint point = meshPaintPoint(0.5f, 0.5f, 0.4f);
    point.surfacePosition = vec4(0.0f, 0.0f, 0.0f, 1.0f);
    const auto covered = [&](bool distortion, int x0, int x1) {
        Brush brush;
        brush.projection.projectionMode = uint8_t(BrushProjectionMode::Tangent);
        brush.projection.distortionCompensation = distortion;
        const std::vector<float> c = meshPaintWith(scene, brush, {point});
        float sum = 0.0f;
        for (int y = 0; y < kMeshPaintSide; ++y)
            for (int x = x0; x < x1; ++x)
                sum += meshPaintAt(c, x, y);
        return sum;
    };
    const int half = kMeshPaintSide / 2;
    const float slopeBefore = covered(false, half, kMeshPaintSide), slopeAfter = covered(true, half, kMeshPaintSide);
    ASSERT_GT(slopeBefore, 1.0f);
    EXPECT_LT(slopeAfter, 0.8f * slopeBefore);
    EXPECT_GT(slopeAfter, 0.0f);
    const float flatBefore = covered(false, 0, half);
    EXPECT_NEAR(covered(true, 0, half), flatBefore, 0.05f * flatBefore);
}

// A mirrored brush paints the dab and its copy across the X plane (UV 0.75, 0.75 on this
// plane); without symmetry the copy's place stays bare.
TEST_F(StrokeMeshPaintGpu, AMirroredBrushPaintsTheCopyAcrossThePlane)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "plain");
        LayerPainter painter;
        painter.setDeviceStrokes(true);
        painter.setMeshStrokes(true);
        painter.setTarget(kMeshPaintSide, kMeshPaintSide, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
        painter.setPaintableMeshes({scene.sub.get()}, scene.project);
        painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
        painter.getActiveBrush().setValue(BrushSlot::Size, 200.0f);
        painter.getActiveBrush().projection.projectionMode = uint8_t(BrushProjectionMode::Tangent);
        painter.getActiveBrush().symmetry.enabled = mirrored;
        meshPaintCast(painter.getContact(), scene, vec4(0, 0, 1, 0), vec4(-0.5f, 0.5f, 0, 1));
        painter.on3DClick(Input::StylusState{}, false);
        StrokeBufferGpu* device = painter.deviceStrokeBuffer(UDIMTile{0, 0});
        ASSERT_TRUE(device);
        const std::vector<float> got = device->download();
        ASSERT_EQ(got.size(), size_t(kMeshPaintSide * kMeshPaintSide));
        EXPECT_GT(meshPaintAt(got, 15, 47), 0.9f);
        EXPECT_EQ(meshPaintAt(got, 47, 47) > 0.9f, mirrored);
        EXPECT_LT(meshPaintAt(got, 47, 15), 0.01f);
        painter.on3DRelease();
    }
}

// An opaque w x h tip image, white where `lit` holds (x, y from its first row), else black.
SmartReference<TextureResource> meshPaintTip(uint32_t w, uint32_t h, const std::function<bool(uint32_t, uint32_t)>& lit)
{
    SmartReference<Image> image(Image::create(ImageDesc(w, h, ImageFormat::BGRA8), "tip"));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* texel = image->getData() + (size_t(y) * w + x) * 4;
            texel[0] = texel[1] = texel[2] = lit(x, y) ? 255 : 0;
            texel[3] = 255;
        }
    rux::TextureDesc desc;
    desc.width = uint16_t(w);
    desc.height = uint16_t(h);
    return TextureResource::create(desc, image, 0, 0);
}

// A tip image shapes the dab, upright (its top row towards +v), frame by frame; its
// contrast below zero turns it over. Probes left, right, above and below the centre.
TEST_F(StrokeMeshPaintGpu, ATipImageShapesTheDab)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    enum TipPattern { LeftHalf, TopHalf, Blank };
    const auto tipTexture = [](std::vector<TipPattern> frames) {
        const uint32_t side = 8;
        return meshPaintTip(side * uint32_t(frames.size()), side, [&frames](uint32_t x, uint32_t y) {
            const TipPattern p = frames[x / side];
            return p == LeftHalf ? x % side < side / 2 : p == TopHalf ? y < side / 2 : false;
        });
    };
    const struct Case {
        const char* what;
        std::vector<TipPattern> frames;
        int32_t frame;
        float contrast;
        bool left, right, above, below;
    } cases[] = {
        {"left half", {LeftHalf}, 0, 1.0f, true, false, true, true},
        {"top half", {TopHalf}, 0, 1.0f, true, true, true, false},
        {"second frame", {Blank, TopHalf}, 3, 1.0f, true, true, true, false},
        {"turned over", {LeftHalf}, 0, -1.0f, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Brush brush;
        brush.projection.projectionMode = uint8_t(BrushProjectionMode::UV);
        brush.texture = tipTexture(c.frames);
        ASSERT_TRUE(brush.texture);
        brush.texFrames = int32_t(c.frames.size());
        brush.texContrast = c.contrast;
        StrokePoint point = meshPaintPoint(0.5f, 0.5f, 0.25f);
        point.frame = c.frame;
        const std::vector<float> got = meshPaintWith(scene, brush, {point});
        EXPECT_EQ(meshPaintAt(got, 24, 34) > 0.9f, c.left) << "left";
        EXPECT_EQ(meshPaintAt(got, 40, 34) > 0.9f, c.right) << "right";
        EXPECT_EQ(meshPaintAt(got, 28, 40) > 0.9f, c.above) << "above";
        EXPECT_EQ(meshPaintAt(got, 28, 24) > 0.9f, c.below) << "below";
        // The square tip reaches its corners, which a round tip would not.
        EXPECT_EQ(meshPaintAt(got, 18, 46) > 0.9f, c.left && c.above) << "corner";
    }
}

// A sticker brush unwraps each dab over the surface round its contact: on a flat plane the
// sticker is the dab's disc (as the surface dab paints it), with or without the contact's
// triangle, solved once however often the dab is laid; nothing is painted where no sticker
// could be solved.
TEST_F(StrokeMeshPaintGpu, AStickerDabOnAPlaneIsItsDisc)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    const std::vector<float> expected = meshPaintDraw(scene, BrushProjectionMode::Tangent,
                                                      {meshPaintPoint(0.25f, 0.75f, 0.2f)});
    ASSERT_GT(meshPaintAt(expected, 15, 47), 0.9f);
    const struct {
        const char* what;
        int32_t triangle;
        vec4 position;
        bool painted;
    } cases[] = {{"from the contact's triangle", 1, vec4(-0.5f, 0.5f, 0.0f, 1.0f), true},
                 {"cast from above", -1, vec4(-0.5f, 0.5f, 0.0f, 1.0f), true},
                 {"off the plane", -1, vec4(-3.0f, 0.5f, 0.0f, 1.0f), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StrokePoint point = meshPaintPoint(0.25f, 0.75f, 0.2f);
        point.surfacePosition = c.position;
        point.triangle = c.triangle;
        Brush brush;
        brush.projection.projectionMode = uint8_t(BrushProjectionMode::Sticker);
        StrokeMeshPainter painter;
        const std::vector<float> got = meshPaintWith(scene, brush, {point}, &painter);
        ASSERT_EQ(got.size(), expected.size());
        if (!c.painted) {
            EXPECT_EQ(*std::max_element(got.begin(), got.end()), 0.0f);
            EXPECT_EQ(painter.lastFootprint().width, 0u);
            continue;
        }
        float worst = 0.0f;
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::fabs(got[i] - expected[i]));
        EXPECT_LT(worst, 0.05f);
        EXPECT_GT(painter.lastFootprint().width, 0u);
        // The dab laid again (a stroke walked again from its start) keeps its sticker.
        EXPECT_EQ(painter.stickerSolves(), 1);
        EXPECT_EQ(meshPaintWith(scene, brush, {point}, &painter), got);
        EXPECT_EQ(painter.stickerSolves(), 1);
    }
}

// A dab narrower than a texel, centred on a texel corner, reaches no texel centre: the
// thin program widens it to a texel and thins it by the same area, so it lays paint, and
// as much more as its area is larger.
TEST_F(StrokeMeshPaintGpu, AThinDabLaysPaintInProportionToItsArea)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    const auto laid = [&](float texels) {
        Brush brush;
        brush.projection.projectionMode = uint8_t(BrushProjectionMode::UV);
        StrokePoint point = meshPaintPoint(0.5f, 0.5f, texels / float(kMeshPaintSide));
        point.hardness = 1.0f;
        const std::vector<float> got = meshPaintWith(scene, brush, {point});
        double sum = 0.0;
        for (float c : got)
            sum += c;
        return sum;
    };
    const double smallest = laid(0.2f);
    EXPECT_GT(smallest, 0.0) << "a fifth of a texel wide";
    for (const float texels : {0.4f, 0.8f}) {
        SCOPED_TRACE(texels);
        const double area = double(texels / 0.2f) * double(texels / 0.2f);
        EXPECT_NEAR(laid(texels) / smallest, area, 0.05 * area);
    }
}

// A sticker's tip lies in the sticker's square: a tip twice as wide as high is fitted in
// along its length (its ends at the square's sides, half the square high), not cut off
// at the sides with its middle half shown. A square tip fills the square as before.
TEST_F(StrokeMeshPaintGpu, AWideTipIsFittedIntoTheStickersSquare)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    // Lit but for its left quarter.
    const auto tipTexture = [](uint32_t w, uint32_t h) {
        return meshPaintTip(w, h, [w](uint32_t x, uint32_t) { return x >= w / 4; });
    };
    // The sticker spans 16 texels each side of (32, 32).
    const struct Case {
        const char* what;
        uint32_t w, h;
        bool farLeft, nearLeft, right, high, low;
    } cases[] = {
        {"twice as wide", 16, 8, false, true, true, false, true},
        {"square", 8, 8, false, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Brush brush;
        brush.projection.projectionMode = uint8_t(BrushProjectionMode::Sticker);
        brush.texture = tipTexture(c.w, c.h);
        ASSERT_TRUE(brush.texture);
        const std::vector<float> got = meshPaintWith(scene, brush, {meshPaintPoint(0.5f, 0.5f, 0.5f)});
        ASSERT_EQ(got.size(), size_t(kMeshPaintSide * kMeshPaintSide));
        EXPECT_EQ(meshPaintAt(got, 20, 32) > 0.5f, c.farLeft) << "three quarters left";
        EXPECT_EQ(meshPaintAt(got, 28, 32) > 0.5f, c.nearLeft) << "a quarter left";
        EXPECT_EQ(meshPaintAt(got, 44, 32) > 0.5f, c.right) << "three quarters right";
        EXPECT_EQ(meshPaintAt(got, 32, 44) > 0.5f, c.high) << "three quarters up";
        EXPECT_EQ(meshPaintAt(got, 32, 36) > 0.5f, c.low) << "a quarter up";
    }
}

// The brush overlay lays the next stroke's first dab at the pointer into a buffer of its
// own, paints again only when the pointer (or the brush) moves, and leaves the user's
// stroke and its buffers alone.
TEST_F(StrokeMeshPaintGpu, TheBrushOverlayShowsTheNextDabWithoutPainting)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    LayerPainter painter;
    int handOvers = 0;
    armCountingMeshPainter(painter, scene, handOvers);
    painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
    painter.getActiveBrush().setValue(BrushSlot::Size, 200.0f);
    SurfaceContact contact;
    meshPaintCast(contact, scene, vec4(0, 0, 1, 0), vec4(-0.5f, 0.5f, 0, 1));
    ASSERT_TRUE(painter.updateBrushOverlay(contact));
    ASSERT_NE(painter.overlayBuffer(), nullptr);
    const std::vector<float> shown = painter.overlayBuffer()->download();
    ASSERT_EQ(shown.size(), size_t(kMeshPaintSide * kMeshPaintSide));
    EXPECT_GT(meshPaintAt(shown, 15, 47), 0.9f);
    EXPECT_LT(meshPaintAt(shown, 47, 15), 0.01f);
    EXPECT_TRUE(painter.updateBrushOverlay(contact));
    EXPECT_EQ(painter.overlayPaints(), 1);
    painter.getActiveBrush().setValue(BrushSlot::Size, 100.0f);
    EXPECT_TRUE(painter.updateBrushOverlay(contact));
    EXPECT_EQ(painter.overlayPaints(), 2);
    // Nothing of it reached the layer or a stroke.
    EXPECT_EQ(handOvers, 0);
    EXPECT_FALSE(painter.strokeIsActive());
    EXPECT_EQ(painter.deviceStrokeBuffer(UDIMTile{0, 0}), nullptr);
    // A finished stroke has the overlay painted again at the same contact.
    painter.getContact() = contact;
    painter.on3DClick(Input::StylusState{}, false);
    painter.on3DRelease();
    EXPECT_TRUE(painter.updateBrushOverlay(contact));
    EXPECT_EQ(painter.overlayPaints(), 3);
    EXPECT_TRUE(painter.updateBrushOverlay(contact));
    EXPECT_EQ(painter.overlayPaints(), 3);
    // Over no surface there is nothing to show.
    SurfaceContact nowhere;
    EXPECT_FALSE(painter.updateBrushOverlay(nowhere));
}

// With a surface laid by the brush a tile's device buffer also keeps the colour its dabs
// laid (16-bit RGBA), which the memory report counts beside the coverage.
TEST_F(StrokeMeshPaintGpu, TheMemoryReportCountsThePlacedColour)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    rux::TextureDesc desc;
    desc.width = desc.height = 2;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    rux::Texture content;
    ASSERT_TRUE(content.create(desc, texels));
    for (const bool placed : {false, true}) {
        SCOPED_TRACE(placed);
        LayerPainter painter;
        painter.setDeviceStrokes(true);
        painter.setMeshStrokes(true);
        painter.setTarget(kMeshPaintSide, kMeshPaintSide, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
        painter.setPaintableMeshes({scene.sub.get()}, scene.project);
        painter.setPlacedContent(placed ? &content : nullptr, false);
        meshPaintCast(painter.getContact(), scene, vec4(0, 0, 1, 0), vec4(-0.5f, 0.5f, 0, 1));
        painter.on3DClick(Input::StylusState{}, false);
        StrokeBufferGpu* device = painter.deviceStrokeBuffer(UDIMTile{0, 0});
        ASSERT_TRUE(device);
        EXPECT_EQ(device->placedContent() != nullptr, placed);
        ProjectVRAMDetails details;
        painter.collectVRAMDetails(details);
        const uint64_t texelsOfTile = uint64_t(kMeshPaintSide) * uint64_t(kMeshPaintSide);
        const uint64_t coverage = uint64_t(device->coverageBits() / 8);
        EXPECT_EQ(details.categoryBytes[LayerPainter::kVRAMCategoryPaint], texelsOfTile * (placed ? coverage + 8u : coverage));
        EXPECT_FLOAT_EQ(painter.getVRAMUsage() - BrushCompensationMap::deviceMegabytes(),
                        float(texelsOfTile * (placed ? coverage + 8u : coverage)) / (1024.0f * 1024.0f));
        painter.on3DRelease();
    }
}

// A painter with device mesh strokes on the scene's plane, a target that takes every
// hand-over, painting on tiles or one repeating tile.
void armOnTiles(LayerPainter& painter, GBufferTestScene& scene, bool onTiles, const std::vector<UDIMTile>& target)
{
    painter.setDeviceStrokes(true);
    painter.setMeshStrokes(true);
    painter.setTarget(kMeshPaintSide, kMeshPaintSide, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
    painter.setPaintableMeshes({scene.sub.get()}, scene.project);
    painter.setPaintingOnTiles(onTiles);
    painter.setTargetTiles(target);
}

// The plane z = 0 over x, y in -1..1 whose UVs run over u 0.5..1.5: the cell border u 1
// at x 0.
std::vector<GBufferTestFace> overlayBorderPlane()
{
    const GBufferTestFace left = {{0.5f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
                                  {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const GBufferTestFace right = {{1.0f, 0.0f}, {1.5f, 1.0f}, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
                                   {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    return {left, right};
}

// The overlay shows what a stroke at the pointer would lay, in the tile it would lay it:
// on a plane whose UVs run over u 0.5..1.5, a contact at u 1.02 on one repeating tile
// lays the first tile on both sides of the cell border (the overlay took tile 1002, which
// such a project lacks, and showed only the part past the border); painting on tiles it
// is 1002's, and nothing on a project without 1002.
TEST_F(StrokeMeshPaintGpu, TheBrushOverlayShowsTheTileTheStrokeWouldPaint)
{
    GBufferTestScene scene(overlayBorderPlane(), kMeshPaintSide, kMeshPaintSide);
    const struct {
        const char* what;
        bool onTiles;
        std::vector<UDIMTile> target;
        bool shows;
        UDIMTile tile;
        bool leftOfTheBorder;  // u 0.98 (texel 62) covered as well as u 1.06 (texel 3)
        std::vector<std::pair<int, int>> cells;
    } cases[] = {
        {"one repeating tile", false, {{0, 0}}, true, {0, 0}, true, {{0, 0}, {1, 0}}},
        {"on tiles: the contact's tile", true, {{0, 0}, {1, 0}}, true, {1, 0}, false, {{1, 0}}},
        {"on tiles the project lacks", true, {{0, 0}}, false, {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPainter painter;
        armOnTiles(painter, scene, c.onTiles, c.target);
        painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
        painter.getActiveBrush().setValue(BrushSlot::Size, 200.0f);
        SurfaceContact contact;
        meshPaintCast(contact, scene, vec4(0, 0, 1, 0), vec4(0.04f, 0.0f, 0, 1));
        contact.uv = vec4(1.02f, 0.5f, 0, 0);
        ASSERT_EQ(painter.updateBrushOverlay(contact), c.shows);
        if (!c.shows)
            continue;
        EXPECT_EQ(painter.overlayTile(), c.tile);
        EXPECT_EQ(painter.overlayCells(scene.sub.get()), c.cells);
        const std::vector<float> shown = painter.overlayBuffer()->download();
        ASSERT_EQ(shown.size(), size_t(kMeshPaintSide * kMeshPaintSide));
        EXPECT_GT(meshPaintAt(shown, 3, 32), 0.9f);
        if (c.leftOfTheBorder)
            EXPECT_GT(meshPaintAt(shown, 62, 32), 0.9f) << "the part left of the border lies in the same tile";
        else
            EXPECT_LT(meshPaintAt(shown, 62, 32), 0.01f);
        // A click there lays the same dab into that tile.
        painter.getContact() = contact;
        painter.on3DClick(Input::StylusState{}, false);
        StrokeBufferGpu* device = painter.deviceStrokeBuffer(c.tile);
        ASSERT_TRUE(device);
        const std::vector<float> laid = device->download();
        ASSERT_EQ(laid.size(), shown.size());
        float worst = 0.0f;
        for (size_t i = 0; i < laid.size(); ++i)
            worst = std::max(worst, std::fabs(laid[i] - shown[i]));
        EXPECT_LT(worst, 2e-3f);
        painter.on3DRelease();
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The overlay `draw` lays over black into a side x side BGRA8 target whose view shows the
// plane's square -1..1 face-on (null when the target cannot be made).
SmartReference<Image> overlayShot(const std::function<void()>& draw)
{
    rux::TextureDesc desc;
    desc.width = desc.height = kMeshPaintSide;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    desc.renderTarget = true;
    SmartReference<TextureResource> target = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    rux::Output output;
    if (!target || !output.create(&target->getTexture(), nullptr))
        return SmartReference<Image>();
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Rect{0, 0, kMeshPaintSide, kMeshPaintSide});
    rux::Render::setScissorRect(rux::Rect{0, 0, kMeshPaintSide, kMeshPaintSide});
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 1.0f);
    rux::Mat::setMode(rux::Mat::PROJECTION);
    rux::Mat::loadOrtho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 0.0f);
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::loadIdentity();
    draw();
    rux::Render::setOutput(nullptr);
    return LayerPaintSupport::downloadTexture(target->getTexture(), false);
}

// The overlay's program follows the tool and the project's tiles: the clone stamp's own
// while it runs, one of several tiles' on a project painting two or more. On the plane
// whose UVs run over u 0.5..1.5, a dab at u 1.02 on the one repeating tile is drawn once
// (the tile wrapped, two cells before) and shows on both sides of the cell border; on
// tiles 1001 and 1002 it is 1002's, drawn in its cell only (right of the border).
TEST_F(StrokeMeshPaintGpu, TheBrushOverlaysProgramFollowsTheToolAndTheTiles)
{
    GBufferTestScene scene(overlayBorderPlane(), kMeshPaintSide, kMeshPaintSide);
    const struct {
        const char* what;
        bool clone;
        bool onTiles;
        std::vector<UDIMTile> target;
        const char* program;
        int draws;
        bool leftOfTheBorder;
    } cases[] = {
        {"one repeating tile", false, false, {{0, 0}}, "Paint Brush Overlay", 1, true},
        {"the clone stamp", true, false, {{0, 0}}, "Clone Brush Overlay", 1, true},
        {"on tiles", false, true, {{0, 0}, {1, 0}}, "Paint Brush Overlay(UDIM)", 1, false},
        {"the clone stamp on tiles", true, true, {{0, 0}, {1, 0}}, "Clone Brush Overlay(UDIM)", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPainter painter;
        armOnTiles(painter, scene, c.onTiles, c.target);
        if (c.clone)
            painter.setTransferPaintTool(LayerPainter::kCloneStampType);
        painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
        painter.getActiveBrush().setValue(BrushSlot::Size, 100.0f);
        SurfaceContact contact;
        meshPaintCast(contact, scene, vec4(0, 0, 1, 0), vec4(0.04f, 0.0f, 0, 1));
        contact.uv = vec4(1.02f, 0.5f, 0, 0);
        ASSERT_TRUE(painter.updateBrushOverlay(contact));
        SmartReference<Image> shot = overlayShot([&] { painter.drawBrushPreview(); });
        ASSERT_TRUE(shot);
        ASSERT_NE(painter.lastOverlayProgram(), nullptr);
        EXPECT_STREQ(painter.lastOverlayProgram(), c.program);
        EXPECT_EQ(painter.overlayDraws(), c.draws);
        // The border u 1 lies at x 0, pixel column 32: count the overlay's pixels a side.
        int leftPixels = 0, rightPixels = 0;
        for (uint32_t row = 0; row < uint32_t(kMeshPaintSide); ++row)
            for (uint32_t column = 0; column < uint32_t(kMeshPaintSide); ++column)
                if (shot->getData()[row * shot->getRowSize() + column * 4 + 1] >= 20)
                    ++(column < 32u ? leftPixels : rightPixels);
        EXPECT_GT(rightPixels, 8);
        if (c.leftOfTheBorder)
            EXPECT_GT(leftPixels, 8) << "the dab's part left of the border, in the same tile";
        else
            EXPECT_EQ(leftPixels, 0);
    }
}

// The overlay drawn over the meshes in a view that shows the plane face-on, and drawn
// flat on a canvas that shows UV 0..1 over the same square, lies at the same pixels: the
// dab's place on the plane (-0.5, 0.5), UV (0.25, 0.75), 16 pixels in from the left and
// the top, in the overlay's colour.
TEST_F(StrokeMeshPaintGpu, TheBrushOverlayLiesOnTheDabInTheViewAndOnTheCanvas)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    LayerPainter painter;
    painter.setDeviceStrokes(true);
    painter.setMeshStrokes(true);
    painter.setPaintableMeshes({scene.sub.get()}, scene.project);
    painter.setOverlayTileSize(kMeshPaintSide, kMeshPaintSide);
    painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
    painter.getActiveBrush().setValue(BrushSlot::Size, 100.0f);
    SurfaceContact contact;
    meshPaintCast(contact, scene, vec4(0, 0, 1, 0), vec4(-0.5f, 0.5f, 0, 1));
    ASSERT_TRUE(painter.updateBrushOverlay(contact));

    const float uvToClip[4] = {2.0f, 2.0f, -1.0f, -1.0f};
    for (const bool canvas : {false, true}) {
        SCOPED_TRACE(canvas ? "on the canvas" : "in the view");
        SmartReference<Image> shot = overlayShot([&] {
            if (canvas)
                painter.drawBrushPreview(uvToClip);
            else
                painter.drawBrushPreview();
        });
        ASSERT_TRUE(shot);
        int count = 0;
        float x = 0.0f, y = 0.0f;
        for (uint32_t row = 0; row < uint32_t(kMeshPaintSide); ++row)
            for (uint32_t column = 0; column < uint32_t(kMeshPaintSide); ++column) {
                const uint8_t* p = shot->getData() + row * shot->getRowSize() + column * 4;
                if (p[1] < 20)
                    continue;
                ++count;
                x += float(column);
                y += float(row);
                // Green over red over blue.
                EXPECT_GT(p[1], p[2]);
                EXPECT_GT(p[2], p[0]);
            }
        ASSERT_GT(count, 4);
        EXPECT_LT(count, kMeshPaintSide * kMeshPaintSide / 8) << "a dab, not the plane";
        EXPECT_NEAR(x / float(count), 15.5f, 1.0f);
        EXPECT_NEAR(y / float(count), 15.5f, 1.0f);
    }
    rux::Render::setShader(nullptr);
    rux::Render::setVertexLayout(nullptr);
    const float broken[4] = {std::nanf(""), 1.0f, 0.0f, 0.0f};
    painter.drawBrushPreview(broken);  // refused, drawing nothing
}

// Seen magnified (a tile of 8 x 8 texels over the 64 x 64 view: 8 x 8 screen pixels a
// texel), a pixel brush's overlay shows its texels as blocks of one colour, the texels it
// will set; any other brush's shows the dab filtered, changing within a texel.
TEST_F(StrokeMeshPaintGpu, AMagnifiedOverlayShowsAPixelBrushsTexelsAndFiltersTheRest)
{
    constexpr int kTexels = 8, kBlock = kMeshPaintSide / kTexels;
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    for (const bool pixel : {true, false}) {
        SCOPED_TRACE(pixel ? "pixel brush" : "soft brush");
        LayerPainter painter;
        painter.setDeviceStrokes(true);
        painter.setMeshStrokes(true);
        painter.setPaintableMeshes({scene.sub.get()}, scene.project);
        painter.setOverlayTileSize(kTexels, kTexels);
        painter.getActiveBrush().setValue(BrushSlot::Hardness, 0.2f);
        painter.getActiveBrush().setValue(BrushSlot::Size, 400.0f);
        painter.getActiveBrush().pixel = pixel;
        SurfaceContact contact;
        meshPaintCast(contact, scene, vec4(0, 0, 1, 0), vec4(0.0f, 0.0f, 0, 1));
        ASSERT_TRUE(painter.updateBrushOverlay(contact));
        SmartReference<Image> shot = overlayShot([&] { painter.drawBrushPreview(); });
        ASSERT_TRUE(shot);
        int shown = 0, mixed = 0;
        for (int by = 0; by < kTexels; ++by)
            for (int bx = 0; bx < kTexels; ++bx) {
                uint8_t low = 255, high = 0;
                for (int y = by * kBlock + 1; y < (by + 1) * kBlock - 1; ++y)
                    for (int x = bx * kBlock + 1; x < (bx + 1) * kBlock - 1; ++x) {
                        const uint8_t g = shot->getData()[size_t(y) * shot->getRowSize() + size_t(x) * 4 + 1];
                        low = std::min(low, g);
                        high = std::max(high, g);
                    }
                shown += high >= 20 ? 1 : 0;
                mixed += high - low > 2 ? 1 : 0;
            }
        ASSERT_GT(shown, 1) << "the dab shows";
        if (pixel)
            EXPECT_EQ(mixed, 0);
        else
            EXPECT_GT(mixed, 0);
    }
}

// Each frame that draws the overlay follows the cursor's motion: two frames a step apart
// along +u turn the smoothed direction a sixteenth of the way to +u; a frame in another
// view starts again, and a frame with nothing to draw leaves it.
TEST_F(StrokeMeshPaintGpu, TheBrushOverlaysFramesFollowTheCursorsMotion)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    LayerPainter painter;
    painter.setMeshStrokes(true);
    painter.setPaintableMeshes({scene.sub.get()}, scene.project);
    painter.setOverlayTileSize(kMeshPaintSide, kMeshPaintSide);
    painter.getActiveBrush().setValue(BrushSlot::Size, 100.0f);
    const int view = 0, otherView = 0;
    painter.drawBrushPreview(&view);
    EXPECT_EQ(painter.getSmoothedPreviewDirection().x, 0.0f) << "nothing painted, nothing drawn";
    for (const float x : {-0.5f, 0.0f}) {
        SurfaceContact contact;
        meshPaintCast(contact, scene, vec4(0, 0, 1, 0), vec4(x, 0.5f, 0, 1));
        ASSERT_TRUE(painter.updateBrushOverlay(contact));
        ASSERT_TRUE(overlayShot([&] { painter.drawBrushPreview(&view); }));
    }
    const vec4 moved = painter.getSmoothedPreviewDirection();
    EXPECT_FLOAT_EQ(moved.x, 0.0625f);
    EXPECT_NEAR(moved.y, 0.0f, 1e-6f);
    ASSERT_TRUE(overlayShot([&] { painter.drawBrushPreview(&otherView); }));
    EXPECT_EQ(painter.getSmoothedPreviewDirection().x, 0.0f);
}

// Before any press the overlay is painted at the size the hover names, with no target set
// (an armed target would take the layer's pixels as the next stroke's base); a press
// later measures on the target's own size again.
TEST_F(StrokeMeshPaintGpu, TheBrushOverlayShowsBeforeAnyPressWithoutATarget)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    LayerPainter painter;
    painter.setMeshStrokes(true);
    painter.setPaintableMeshes({scene.sub.get()}, scene.project);
    painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
    painter.getActiveBrush().setValue(BrushSlot::Size, 200.0f);
    SurfaceContact contact;
    meshPaintCast(contact, scene, vec4(0, 0, 1, 0), vec4(-0.5f, 0.5f, 0, 1));
    EXPECT_FALSE(painter.updateBrushOverlay(contact)) << "no target and no overlay size: nothing to paint at";
    for (const auto& [w, h] : {std::pair{0, 64}, std::pair{64, -1}, std::pair{16385, 64}}) {
        painter.setOverlayTileSize(w, h);
        EXPECT_FALSE(painter.updateBrushOverlay(contact)) << w << " x " << h;
    }
    painter.setOverlayTileSize(kMeshPaintSide, kMeshPaintSide);
    ASSERT_TRUE(painter.updateBrushOverlay(contact));
    EXPECT_FALSE(painter.hasTarget());
    EXPECT_EQ(painter.tileWidth(), 0) << "the overlay's size is not left as the target's";
    ASSERT_NE(painter.overlayBuffer(), nullptr);
    ASSERT_EQ(painter.overlayBuffer()->width(), kMeshPaintSide);
    const std::vector<float> shown = painter.overlayBuffer()->download();
    ASSERT_EQ(shown.size(), size_t(kMeshPaintSide * kMeshPaintSide));
    EXPECT_GT(meshPaintAt(shown, 15, 47), 0.9f);
    EXPECT_LT(meshPaintAt(shown, 47, 15), 0.01f);
    EXPECT_TRUE(painter.updateBrushOverlay(contact));
    EXPECT_EQ(painter.overlayPaints(), 1) << "an unchanged pointer paints once";
    EXPECT_FALSE(painter.strokeIsActive());
    EXPECT_EQ(painter.deviceStrokeBuffer(UDIMTile{0, 0}), nullptr);
}

// The meshes the project links now, as the program's hook tells them.
std::vector<SubMeshSceneObject*> gLinkedNow;

// Between presses the engine still holds the meshes of the last press; an undo may have
// freed them since, and the overlay drawn over a freed sub-mesh crashed the program.
TEST_F(StrokeMeshPaintGpu, TheBrushOverlayStaysOffOnceItsMeshesAreNoLongerLinked)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    struct Case {
        const char* what;
        bool hook;
        bool listed;
        bool other;
        bool paints;
    };
    const Case cases[] = {
        {"no hook to ask", false, false, false, true},
        {"still linked", true, true, false, true},
        {"still linked among others", true, true, true, true},
        {"no longer linked", true, false, true, false},
        {"nothing linked", true, false, false, false},
    };
    SubMeshSceneObject* other = reinterpret_cast<SubMeshSceneObject*>(uintptr_t(0x10));  // never followed
    for (const Case& c : cases) {
        LayerPainter painter;
        painter.setMeshStrokes(true);
        painter.setPaintableMeshes({scene.sub.get()}, scene.project);
        painter.getActiveBrush().setValue(BrushSlot::Size, 200.0f);
        painter.setOverlayTileSize(kMeshPaintSide, kMeshPaintSide);
        SurfaceContact contact;
        meshPaintCast(contact, scene, vec4(0, 0, 1, 0), vec4(-0.5f, 0.5f, 0, 1));
        gLinkedNow.clear();
        if (c.other)
            gLinkedNow.push_back(other);
        if (c.listed)
            gLinkedNow.push_back(scene.sub.get());
        SurfaceContact::LinkedSubMeshHook = c.hook ? +[] { return gLinkedNow; } : nullptr;
        EXPECT_EQ(painter.meshesStillLinked(), c.paints) << c.what;
        EXPECT_EQ(painter.updateBrushOverlay(contact), c.paints) << c.what;
        EXPECT_EQ(painter.overlayPaints(), c.paints ? 1 : 0) << c.what;
        SurfaceContact::LinkedSubMeshHook = nullptr;
    }
}

// A 32 x 32 stencil image, white in its first 16 rows and columns (the top left as the
// image is seen), black elsewhere.
SmartReference<TextureResource> topLeftStencil()
{
    return test::makeStencilImage(32, [](uint32_t x, uint32_t y) { return x < 16 && y < 16; });
}

// A brush of `mode` with `image` for its stencil (not repeating), on or off.
Brush meshPaintStencilBrush(BrushProjectionMode mode, const SmartReference<TextureResource>& image, bool on)
{
    Brush brush;
    brush.projection.projectionMode = uint8_t(mode);
    brush.stencil.enabled = on;
    brush.stencil.texture = image;
    brush.stencil.repeat = false;
    return brush;
}

TEST_F(StrokeMeshPaintGpu, TheStencilLetsPaintThroughWhereItsImageIsLightInTheStrokesView)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    const SmartReference<TextureResource> image = topLeftStencil();
    ASSERT_TRUE(image);
    // The view: the plane's x and y are the view's normalised coordinates, so the image
    // lies over the plane with its top left at u < 0.5, v > 0.5.
    const matrix straight;
    matrix shifted;
    shifted.m[12] = -1.0f;  // the view moved half a view to the right: the image's left half covers the plane
    struct Case {
        const char* what;
        bool enabled;
        bool view;
        bool invert;
        float fade;
        const matrix* viewProjection;
        float expected[4];  // coverage at the quadrants (u, v): (0.25, 0.75), (0.75, 0.75), (0.25, 0.25), (0.75, 0.25)
        float blur;
    };
    const Case cases[] = {
        {"off", false, true, false, 0.0f, &straight, {1, 1, 1, 1}, 0.0f},
        {"the top left only", true, true, false, 0.0f, &straight, {1, 0, 0, 0}, 0.0f},
        {"inverted", true, true, true, 0.0f, &straight, {0, 1, 1, 1}, 0.0f},
        {"faded out", true, true, false, 1.0f, &straight, {1, 1, 1, 1}, 0.0f},
        {"half faded", true, true, false, 0.5f, &straight, {1, 0.5f, 0.5f, 0.5f}, 0.0f},
        {"another view", true, true, false, 0.0f, &shifted, {1, 1, 0, 0}, 0.0f},
        {"no view to lay it over", true, false, false, 0.0f, &straight, {1, 1, 1, 1}, 0.0f},
        {"blurred, bound as its own image: no border taken off", true, true, false, 0.0f, &straight, {1, 0, 0, 0},
         0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Brush brush;
        brush.projection.projectionMode = uint8_t(BrushProjectionMode::Tangent);
        brush.stencil.enabled = c.enabled;
        brush.stencil.texture = image;
        brush.stencil.invert = c.invert;
        brush.stencil.fade = c.fade;
        brush.stencil.repeat = false;
        brush.stencil.blur = c.blur;
        StrokeBufferGpu target;
        ASSERT_TRUE(target.create(kMeshPaintSide, kMeshPaintSide));
        GenerateSplotData data;
        data.initialize(brush, kMeshPaintSide, kMeshPaintSide, 1.0f, 0.001f);
        StrokePoint p = meshPaintPoint(0.5f, 0.5f, 3.0f);
        GPUSplot dab = generateGPUSplot(p, data, 1.0f);
        dab.subMesh = scene.sub.get();
        dab.screenViewProjection = *c.viewProjection;
        PaintPortion portion;
        portion.stencilView = c.view;
        PaintShaderSituation situation;
        situation.activeChannels = ChannelBitmask(0b10u);
        StrokeMeshPainter painter;
        ASSERT_TRUE(painter.paintStrokePortion(target, meshPaintDraws(scene), {dab}, brush, portion, situation));
        const std::vector<float> got = target.download();
        ASSERT_EQ(got.size(), size_t(kMeshPaintSide * kMeshPaintSide));
        const int at[4][2] = {{16, 48}, {48, 48}, {16, 16}, {48, 16}};
        for (int q = 0; q < 4; ++q)
            EXPECT_NEAR(meshPaintAt(got, at[q][0], at[q][1]), c.expected[q], 0.02f) << "quadrant " << q;
    }
}

// A Tube stroke is laid through the stencil too: a tube wide enough to cover the plane
// keeps only the image's light quarter in the stroke's view, and all of it with the
// stencil off or without a view.
TEST_F(StrokeMeshPaintGpu, ATubeIsLaidThroughTheStencil)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    const SmartReference<TextureResource> image = topLeftStencil();
    ASSERT_TRUE(image);
    std::vector<StrokePoint> dabs = {meshPaintPoint(0.0f, 0.5f, 1.5f), meshPaintPoint(1.0f, 0.5f, 1.5f)};
    for (StrokePoint& d : dabs)
        d.direction = vec4(1, 0, 0, 0), d.normal = vec4(0, 0, 1, 0);
    const float width = tubeWidth(3000.0f, 1.0f);
    DiscretizedSpline spline;
    DiscretizedSpline::BuildParams params;
    params.width = width;
    params.useLookup = false;
    params.tiles = {{UDIMTile{0, 0}, 0}};
    params.tileWidth = params.tileHeight = kMeshPaintSide;
    buildTubePaths(dabs, BrushSymmetrySettings(), width, params, spline, false);
    spline.buildSegmentLookup(params, nullptr);
    const DiscretizedSpline::TileData& records = spline.getTileData().at(UDIMTile{0, 0});
    ASSERT_TRUE(records.segmentBuffer.valid(false));
    // In the canvas the view shows the UV, here the tile in the view's middle half: clip =
    // uv - 0.5 (the plane's world, 2 uv - 1, seen through it would put the probes on the
    // image's edges and centre).
    matrix canvasView;
    canvasView.m[12] = canvasView.m[13] = -0.5f;
    const struct {
        const char* what;
        bool enabled;
        bool view;
        bool canvas;
        float expected[4];  // red at (0.25, 0.75), (0.75, 0.75), (0.25, 0.25), (0.75, 0.25)
    } cases[] = {
        {"the top left only", true, true, false, {1, 0, 0, 0}},
        {"off", false, true, false, {1, 1, 1, 1}},
        {"no view to lay it over", true, false, false, {1, 1, 1, 1}},
        {"in the canvas, over its view of the UV", true, true, true, {1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BrushStencilSettings stencil;
        stencil.enabled = c.enabled;
        stencil.texture = image;
        stencil.repeat = false;
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(kMeshPaintSide);
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        desc.renderTarget = true;
        rux::Texture target;
        rux::Output output;
        ASSERT_TRUE(target.create(desc) && output.create(&target, nullptr));
        rux::Output* previous = rux::Render::getOutput();
        rux::Render::setOutput(&output);
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 1.0f);
        rux::Render::setOutput(previous);
        TubeFill fill;
        fill.colour = vec4(1, 0, 0, 1);
        fill.stencil = &stencil;
        fill.hasStencilView = c.view;
        fill.paintingCanvas = c.canvas;
        if (c.canvas)
            fill.stencilView = canvasView;
        StrokeTubePainter painter;
        ASSERT_TRUE(painter.paintTube(target, nullptr, meshPaintDraws(scene), records, width * 0.5f, fill, 0, 0));
        rux::Render::finish();
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(target, false);
        ASSERT_TRUE(back);
        const int at[4][2] = {{16, 48}, {48, 48}, {16, 16}, {48, 16}};
        for (int q = 0; q < 4; ++q) {
            const uint8_t* t = back->getData() + size_t(at[q][1]) * back->getRowSize() + size_t(at[q][0]) * 4;
            EXPECT_NEAR(t[0] / 255.0f, c.expected[q], 0.02f) << "quadrant " << q;
        }
    }
}

// A mirrored Tube stroke in the viewport: each copy reads the stencil through its own
// view (the stroke's view with the copy's mirror undone), so a tube in the image's light
// top-left quarter and its mirror image in the dark top-right quarter both paint; read
// through the one view of the stroke, the mirror image stays unpainted.
TEST_F(StrokeMeshPaintGpu, EachCopyOfATubeReadsTheStencilThroughItsOwnView)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    const SmartReference<TextureResource> image = topLeftStencil();
    ASSERT_TRUE(image);
    BrushSymmetrySettings symmetry;
    symmetry.enabled = true;  // a mirror across x = 0
    std::vector<StrokePoint> dabs = {meshPaintPoint(0.1f, 0.75f, 0.1f), meshPaintPoint(0.4f, 0.75f, 0.1f)};
    for (StrokePoint& d : dabs)
        d.direction = vec4(1, 0, 0, 0), d.normal = vec4(0, 0, 1, 0);
    const float width = tubeWidth(200.0f, 1.0f);
    DiscretizedSpline spline;
    DiscretizedSpline::BuildParams params;
    params.width = width;
    params.useLookup = false;
    params.tiles = {{UDIMTile{0, 0}, 0}};
    params.tileWidth = params.tileHeight = kMeshPaintSide;
    ASSERT_EQ(buildTubePaths(dabs, symmetry, width, params, spline, false).size(), 2u);
    spline.buildSegmentLookup(params, nullptr);
    const DiscretizedSpline::TileData& records = spline.getTileData().at(UDIMTile{0, 0});
    ASSERT_TRUE(records.segmentBuffer.valid(false));
    ASSERT_EQ(records.ranges.count(0) + records.ranges.count(1), 2u) << "each copy's records";
    const matrix view;
    const struct {
        const char* what;
        bool perCopy;
        float mirror;  // red of the mirror image at (0.75, 0.75)
    } cases[] = {
        {"each copy through its own view", true, 1.0f},
        {"one view for both", false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BrushStencilSettings stencil;
        stencil.enabled = true;
        stencil.texture = image;
        stencil.repeat = false;
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(kMeshPaintSide);
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        desc.renderTarget = true;
        rux::Texture target;
        rux::Output output;
        ASSERT_TRUE(target.create(desc) && output.create(&target, nullptr));
        rux::Output* previous = rux::Render::getOutput();
        rux::Render::setOutput(&output);
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 1.0f);
        rux::Render::setOutput(previous);
        TubeFill fill;
        fill.colour = vec4(1, 0, 0, 1);
        fill.stencil = &stencil;
        fill.hasStencilView = true;
        fill.stencilView = view;
        if (c.perCopy)
            for (int copy = 0; copy < 2; ++copy)
                fill.copyStencilViews.push_back(symmetryStencilView(view, symmetry, copy));
        StrokeTubePainter painter;
        ASSERT_TRUE(painter.paintTube(target, nullptr, meshPaintDraws(scene), records, width * 0.5f, fill, 0, 0));
        rux::Render::finish();
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(target, false);
        ASSERT_TRUE(back);
        const auto red = [&back](int x, int y) {
            return back->getData()[size_t(y) * back->getRowSize() + size_t(x) * 4] / 255.0f;
        };
        EXPECT_NEAR(red(16, 48), 1.0f, 0.02f) << "the tube";
        EXPECT_NEAR(red(48, 48), c.mirror, 0.02f) << "its mirror image";
        EXPECT_NEAR(red(16, 16), 0.0f, 0.02f) << "away from both";
    }
}

// The sticker pass reads the stencil too: a sticker over the plane's middle keeps only
// what lies under the image's light quarter in the stroke's view.
TEST_F(StrokeMeshPaintGpu, AStickerIsLaidThroughTheStencil)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    const SmartReference<TextureResource> image = topLeftStencil();
    ASSERT_TRUE(image);
    auto lay = [&](bool stencilled) {
        const Brush brush = meshPaintStencilBrush(BrushProjectionMode::Sticker, image, stencilled);
        StrokeBufferGpu target;
        EXPECT_TRUE(target.create(kMeshPaintSide, kMeshPaintSide));
        GenerateSplotData data;
        data.initialize(brush, kMeshPaintSide, kMeshPaintSide, 1.0f, 0.001f);
        StrokePoint p = meshPaintPoint(0.5f, 0.5f, 0.5f);
        p.triangle = -1;
        GPUSplot dab = generateGPUSplot(p, data, 1.0f);
        dab.subMesh = scene.sub.get();
        dab.screenViewProjection = matrix();  // the plane's x and y are the view's
        PaintPortion portion;
        portion.stencilView = true;
        PaintShaderSituation situation;
        situation.activeChannels = ChannelBitmask(0b10u);
        StrokeMeshPainter painter;
        EXPECT_TRUE(painter.paintStrokePortion(target, meshPaintDraws(scene), {dab}, brush, portion, situation));
        return target.download();
    };
    const std::vector<float> open = lay(false), through = lay(true);
    ASSERT_EQ(open.size(), size_t(kMeshPaintSide * kMeshPaintSide));
    ASSERT_EQ(through.size(), open.size());
    // Quadrant probes (x, y from the bottom) near the middle, and whether the image is light there.
    const struct {
        int x, y;
        bool light;
    } probes[] = {{26, 38, true}, {38, 38, false}, {26, 26, false}, {38, 26, false}};
    for (const auto& q : probes) {
        SCOPED_TRACE(::testing::Message() << q.x << ", " << q.y);
        ASSERT_GT(meshPaintAt(open, q.x, q.y), 0.5f) << "the sticker covers the probe";
        EXPECT_NEAR(meshPaintAt(through, q.x, q.y), q.light ? meshPaintAt(open, q.x, q.y) : 0.0f, 0.02f);
    }
}

// A stroke painted in the 2D canvas lays the stencil over the canvas's view of the UV:
// each texel reads it where the canvas shows its UV (its tile placed by the cell), not
// where its surface point lies.
TEST_F(StrokeMeshPaintGpu, ACanvasStrokeIsLaidThroughTheStencilWhereTheCanvasShowsItsUV)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    const SmartReference<TextureResource> image = topLeftStencil();
    ASSERT_TRUE(image);
    // The canvas's view: clip = uv * (sx, sy) + (bx, by).
    const auto canvasView = [](float sx, float sy, float bx, float by) {
        matrix m;
        m.m[0] = sx, m.m[5] = sy, m.m[12] = bx, m.m[13] = by;
        return m;
    };
    const struct Case {
        const char* what;
        int cellU;
        matrix view;
    } cases[] = {
        {"the canvas shows the tile", 0, canvasView(2.0f, 2.0f, -1.0f, -1.0f)},
        {"the canvas shows the second tile", 1, canvasView(2.0f, 2.0f, -3.0f, -1.0f)},
    };
    const auto lay = [&](bool stencilled, const Case& c) {
        const Brush brush = meshPaintStencilBrush(BrushProjectionMode::UV, image, stencilled);
        StrokeBufferGpu target;
        EXPECT_TRUE(target.create(kMeshPaintSide, kMeshPaintSide));
        GenerateSplotData data;
        data.initialize(brush, kMeshPaintSide, kMeshPaintSide, 1.0f, 0.001f);
        GPUSplot dab = generateGPUSplot(meshPaintPoint(0.5f, 0.5f, 0.45f), data, 1.0f);
        dab.subMesh = scene.sub.get();
        dab.screenViewProjection = c.view;
        PaintPortion portion;
        portion.stencilView = true;
        portion.paintingCanvas = true;
        portion.tileU = c.cellU;
        PaintShaderSituation situation;
        situation.activeChannels = ChannelBitmask(0b10u);
        StrokeMeshPainter painter;
        EXPECT_TRUE(painter.paintStrokePortion(target, meshPaintDraws(scene), {dab}, brush, portion, situation));
        return target.download();
    };
    // Quadrant probes (x, y from the bottom), and whether the image is light there.
    const struct {
        int x, y;
        bool light;
    } probes[] = {{20, 44, true}, {44, 44, false}, {20, 20, false}, {44, 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> open = lay(false, c), through = lay(true, c);
        ASSERT_EQ(open.size(), size_t(kMeshPaintSide * kMeshPaintSide));
        ASSERT_EQ(through.size(), open.size());
        for (const auto& q : probes) {
            SCOPED_TRACE(::testing::Message() << q.x << ", " << q.y);
            ASSERT_GT(meshPaintAt(open, q.x, q.y), 0.5f) << "the dab covers the probe";
            EXPECT_NEAR(meshPaintAt(through, q.x, q.y), q.light ? meshPaintAt(open, q.x, q.y) : 0.0f, 0.02f);
        }
    }
}

TEST_F(StrokeMeshPaintGpu, ASymmetricCopyLetsPaintThroughWhereTheStencilLiesOverTheBrush)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    Brush brush;
    brush.projection.projectionMode = uint8_t(BrushProjectionMode::Tangent);
    brush.stencil.enabled = true;
    brush.stencil.texture = topLeftStencil();
    brush.stencil.repeat = false;
    brush.symmetry.enabled = true;  // a mirror across x = 0
    ASSERT_TRUE(brush.stencil.texture);
    GenerateSplotData data;
    data.initialize(brush, kMeshPaintSide, kMeshPaintSide, 1.0f, 0.001f);
    // A small dab in the top left and its mirror image in the top right: the image's
    // light quarter lies over the dab, so both paint.
    StrokePoint p = meshPaintPoint(0.25f, 0.75f, 0.3f);
    const matrix view;
    for (const bool perCopy : {true, false}) {
        SCOPED_TRACE(perCopy ? "each copy through its own view" : "one view for both");
        std::vector<GPUSplot> dabs;
        for (const StrokePoint& d : symmetricStrokePoints({p}, brush.symmetry)) {
            GPUSplot dab = generateGPUSplot(d, data, 1.0f);
            dab.subMesh = scene.sub.get();
            dab.screenViewProjection = perCopy ? symmetryStencilView(view, brush.symmetry, d.symmetryCopy) : view;
            dabs.push_back(dab);
        }
        ASSERT_EQ(dabs.size(), 2u);
        StrokeBufferGpu target;
        ASSERT_TRUE(target.create(kMeshPaintSide, kMeshPaintSide));
        PaintPortion portion;
        portion.stencilView = true;
        PaintShaderSituation situation;
        situation.activeChannels = ChannelBitmask(0b10u);
        StrokeMeshPainter painter;
        ASSERT_TRUE(painter.paintStrokePortion(target, meshPaintDraws(scene), dabs, brush, portion, situation));
        const std::vector<float> got = target.download();
        ASSERT_EQ(got.size(), size_t(kMeshPaintSide * kMeshPaintSide));
        EXPECT_GT(meshPaintAt(got, 16, 48), 0.9f) << "the dab";
        if (perCopy)
            EXPECT_GT(meshPaintAt(got, 48, 48), 0.9f) << "its mirror image";
        else
            EXPECT_LT(meshPaintAt(got, 48, 48), 0.02f) << "its mirror image under the dark quarter";
    }
}

// A 32 x 32 stencil image, white in columns 4 to 7, black elsewhere.
SmartReference<TextureResource> bandStencil()
{
    return test::makeStencilImage(32, [](uint32_t x, uint32_t) { return x >= 4 && x < 8; });
}

TEST_F(StrokeMeshPaintGpu, ABlurredStencilsPaddedCopyLiesWhereItsImageDid)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    const SmartReference<TextureResource> image = bandStencil();
    ASSERT_TRUE(image);
    // The image's band lies over u 0.125 to 0.25, blurred or not; a padding scale taken
    // from the wrong size moves it off its place (towards u 0.06 to 0.21).
    for (const float blur : {0.0f, 0.25f}) {
        SCOPED_TRACE(blur);
        Brush brush;
        brush.projection.projectionMode = uint8_t(BrushProjectionMode::Tangent);
        brush.stencil.enabled = true;
        brush.stencil.texture = image;
        brush.stencil.repeat = false;
        brush.stencil.blur = blur;
        GenerateSplotData data;
        data.initialize(brush, kMeshPaintSide, kMeshPaintSide, 1.0f, 0.001f);
        GPUSplot dab = generateGPUSplot(meshPaintPoint(0.5f, 0.5f, 3.0f), data, 1.0f);
        dab.subMesh = scene.sub.get();
        PaintPortion portion;
        portion.stencilView = true;
        PaintShaderSituation situation;
        situation.activeChannels = ChannelBitmask(0b10u);
        StrokeBufferGpu target;
        ASSERT_TRUE(target.create(kMeshPaintSide, kMeshPaintSide));
        StrokeMeshPainter painter;
        ASSERT_TRUE(painter.paintStrokePortion(target, meshPaintDraws(scene), {dab}, brush, portion, situation));
        const std::vector<float> got = target.download();
        ASSERT_EQ(got.size(), size_t(kMeshPaintSide * kMeshPaintSide));
        EXPECT_GT(meshPaintAt(got, 12, 32), 0.8f) << "the band's middle, u 0.195";
        EXPECT_LT(meshPaintAt(got, 4, 32), 0.1f) << "left of the band, u 0.07";
        EXPECT_LT(meshPaintAt(got, 20, 32), 0.1f) << "right of the band, u 0.32";
    }
}

TEST(StrokeStencilView, TheAspectIsTheClipYAxisOverTheClipXAxis)
{
    matrix wide;
    wide.m[0] = 0.5f;  // clip x half as long: a view twice as wide as high
    matrix zero;
    zero.m[0] = zero.m[4] = zero.m[8] = 0.0f;
    matrix nan;
    nan.m[5] = NAN;
    EXPECT_FLOAT_EQ(stencilViewAspect(matrix()), 1.0f);
    EXPECT_FLOAT_EQ(stencilViewAspect(wide), 2.0f);
    EXPECT_FLOAT_EQ(stencilViewAspect(zero), 1.0f);
    EXPECT_FLOAT_EQ(stencilViewAspect(nan), 1.0f);
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

class StrokeScreenModeGpu : public rux::test::GpuTest {};

// A screen-mode dab is a disc over the view, round on the screen whatever the view's
// aspect, around where the view sees its surface point; the divide by w is the same on
// both sides, and a point behind the camera paints nothing.
TEST_F(StrokeScreenModeGpu, ADabIsARoundDiscOverTheViewWhereItsPointIsSeen)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    struct Case {
        const char* what;
        float projection[4];  // the diagonal: a view twice as wide as high sees x at half scale
        bool paints;
    };
    const Case cases[] = {
        {"a wide view", {0.5f, 1.0f, 1.0f, 1.0f}, true},
        {"the same view with w = 2", {1.0f, 2.0f, 1.0f, 2.0f}, true},
        {"behind the camera", {0.5f, 1.0f, 1.0f, -1.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Brush brush;
        brush.projection.projectionMode = uint8_t(BrushProjectionMode::Screen);
        brush.projection.sizeMode = 1;
        GenerateSplotData data;
        data.initialize(brush, kMeshPaintSide, kMeshPaintSide, 1.0f, 0.001f);
        ASSERT_TRUE(data.screenSpace);
        matrix projection;
        for (int i = 0; i < 4; ++i)
            projection.m[5 * i] = c.projection[i];
        data.setScreenMatrices(matrix(), projection);
        EXPECT_FLOAT_EQ(data.screenAspect, 2.0f);
        // World (0.5, 0): UV (0.75, 0.5). Radius 0.1 is a disc of 0.2 across the view's
        // height, 0.2 world units either way here.
        StrokePoint p = meshPaintPoint(0.75f, 0.5f, 0.1f);
        GPUSplot dab = generateGPUSplot(p, data, 1.0f);
        dab.subMesh = scene.sub.get();
        StrokeBufferGpu target;
        ASSERT_TRUE(target.create(kMeshPaintSide, kMeshPaintSide));
        PaintShaderSituation situation;
        situation.activeChannels = ChannelBitmask(0b10u);
        StrokeMeshPainter painter;
        ASSERT_TRUE(painter.paintStrokePortion(target, meshPaintDraws(scene), {dab}, brush, PaintPortion(), situation));
        const std::vector<float> got = target.download();
        ASSERT_EQ(got.size(), size_t(kMeshPaintSide * kMeshPaintSide));
        if (!c.paints) {
            float sum = 0.0f;
            for (float v : got)
                sum += v;
            EXPECT_EQ(sum, 0.0f);
            continue;
        }
        // Texels of world 0.5, 0.65 and 0.8 across (u 0.75, 0.825, 0.9), and of world
        // 0, 0.15 and 0.3 up.
        EXPECT_GT(meshPaintAt(got, 47, 31), 0.9f);
        EXPECT_GT(meshPaintAt(got, 52, 31), 0.2f);
        EXPECT_LT(meshPaintAt(got, 57, 31), 0.01f);
        EXPECT_GT(meshPaintAt(got, 47, 36), 0.2f);
        EXPECT_LT(meshPaintAt(got, 47, 41), 0.01f);
        EXPECT_LT(meshPaintAt(got, 37, 31), 0.01f);
        EXPECT_LT(meshPaintAt(got, 47, 21), 0.01f);
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

class StrokeSparsenessGpu : public rux::test::GpuTest {};

// A pass marks exactly the 32 x 32 blocks of the tile (here 2 x 2 texels each) whose
// texels its dabs cover, with its own reference value; a later pass's value overwrites
// only the blocks it touches, and a cleared buffer has none marked.
TEST_F(StrokeSparsenessGpu, APassMarksTheBlocksItsDabsCoverWithItsReference)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    StrokeBufferGpu target;
    ASSERT_TRUE(target.create(kMeshPaintSide, kMeshPaintSide));
    const std::vector<uint8_t> none = target.downloadSparseness();
    ASSERT_EQ(none.size(), size_t(StrokeBufferGpu::kSparseBlocks * StrokeBufferGpu::kSparseBlocks));
    EXPECT_EQ(std::count(none.begin(), none.end(), uint8_t(0)), ptrdiff_t(none.size()));

    Brush brush;
    brush.projection.projectionMode = uint8_t(BrushProjectionMode::UV);
    GenerateSplotData data;
    data.initialize(brush, kMeshPaintSide, kMeshPaintSide, 1.0f, 0.001f);
    PaintShaderSituation situation;
    situation.activeChannels = ChannelBitmask(0b10u);
    StrokeMeshPainter painter;
    const int ratio = kMeshPaintSide / StrokeBufferGpu::kSparseBlocks;
    struct Pass {
        float u, v;
        uint8_t ref;
    };
    const Pass passes[] = {{0.25f, 0.75f, 7}, {0.3f, 0.7f, 200}};
    std::vector<uint8_t> expected(none.size(), 0);
    for (const Pass& pass : passes) {
        SCOPED_TRACE(int(pass.ref));
        GPUSplot dab = generateGPUSplot(meshPaintPoint(pass.u, pass.v, 0.1f), data, 1.0f);
        dab.subMesh = scene.sub.get();
        PaintPortion portion;
        portion.sparseRef = pass.ref;
        ASSERT_TRUE(painter.paintStrokePortion(target, meshPaintDraws(scene), {dab}, brush, portion, situation));
        // What the dab covers, laid alone (over the first pass it may cover texels it
        // no longer changes).
        StrokeBufferGpu alone;
        ASSERT_TRUE(alone.create(kMeshPaintSide, kMeshPaintSide));
        ASSERT_TRUE(painter.paintStrokePortion(alone, meshPaintDraws(scene), {dab}, brush, portion, situation));
        const std::vector<float> own = alone.download();
        ASSERT_EQ(own.size(), size_t(kMeshPaintSide * kMeshPaintSide));
        int marked = 0;
        for (int y = 0; y < kMeshPaintSide; ++y)
            for (int x = 0; x < kMeshPaintSide; ++x)
                if (own[size_t(y * kMeshPaintSide + x)] > 0.0f) {
                    expected[size_t((y / ratio) * StrokeBufferGpu::kSparseBlocks + x / ratio)] = pass.ref;
                    ++marked;
                }
        ASSERT_GT(marked, 20);
        const std::vector<uint8_t> got = target.downloadSparseness();
        ASSERT_EQ(got.size(), expected.size());
        int wrong = 0;
        for (size_t i = 0; i < got.size(); ++i)
            wrong += got[i] != expected[i] ? 1 : 0;
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(std::count(got.begin(), got.end(), pass.ref), 10);
    }
    ASSERT_TRUE(target.clear());
    const std::vector<uint8_t> cleared = target.downloadSparseness();
    EXPECT_EQ(std::count(cleared.begin(), cleared.end(), uint8_t(0)), ptrdiff_t(cleared.size()));
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Through the engine: a screen-mode stroke paints over the view the viewports handed it,
// and without one its dabs have no place and nothing is painted.
TEST_F(StrokeScreenModeGpu, TheEngineLaysScreenDabsOnlyOverAViewItWasGiven)
{
    for (const bool view : {true, false}) {
        SCOPED_TRACE(view);
        GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
        LayerPainter painter;
        painter.setDeviceStrokes(true);
        painter.setMeshStrokes(true);
        painter.setTarget(kMeshPaintSide, kMeshPaintSide, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
        painter.setPaintableMeshes({scene.sub.get()}, scene.project);
        painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
        painter.getActiveBrush().setValue(BrushSlot::Size, 50.0f);
        painter.getActiveBrush().projection.projectionMode = uint8_t(BrushProjectionMode::Screen);
        painter.getActiveBrush().projection.sizeMode = 1;
        if (view)
            painter.setScreenProjectionMatrices(matrix(), matrix());
        else
            painter.clearScreenView();
        meshPaintCast(painter.getContact(), scene, vec4(0, 0, 1, 0), vec4(-0.5f, 0.5f, 0, 1));
        painter.on3DClick(Input::StylusState{}, false);
        StrokeBufferGpu* device = painter.deviceStrokeBuffer(UDIMTile{0, 0});
        ASSERT_TRUE(device);
        const std::vector<float> got = device->download();
        ASSERT_EQ(got.size(), size_t(kMeshPaintSide * kMeshPaintSide));
        float sum = 0.0f;
        for (float v : got)
            sum += v;
        if (view) {
            // World (-0.5, 0.5) is UV (0.25, 0.75): the view is the plane's own x and y.
            EXPECT_GT(meshPaintAt(got, 15, 47), 0.9f);
            EXPECT_LT(meshPaintAt(got, 47, 15), 0.01f);
        } else {
            EXPECT_EQ(sum, 0.0f);
        }
        painter.on3DRelease();
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The readers of the block marks: the zeroer clears the blocks one pass marked and no
// others, a stamped buffer (whose dabs mark nothing) is cleared whole, and clearing the
// marks leaves the coverage.
// Two passes of one dab each on a side x side plane tile, their blocks marked 5 and 6: a
// dab of UV radius `radius` at UV (u5, u5), and one at (u6, u6).
void paintTwoMarkedPasses(StrokeBufferGpu& target, int side, float u5, float u6, float radius)
{
    GBufferTestScene scene({kMeshPaintPlane}, uint32_t(side), uint32_t(side));
    Brush brush;
    brush.projection.projectionMode = uint8_t(BrushProjectionMode::UV);
    GenerateSplotData data;
    data.initialize(brush, side, side, 1.0f, 0.001f);
    ASSERT_TRUE(target.create(side, side));
    StrokeMeshPainter painter;
    PaintShaderSituation situation;
    situation.activeChannels = ChannelBitmask(0b10u);
    for (const auto& [u, ref] : {std::pair{u5, uint8_t(5)}, std::pair{u6, uint8_t(6)}}) {
        GPUSplot dab = generateGPUSplot(meshPaintPoint(u, u, radius), data, 1.0f);
        dab.subMesh = scene.sub.get();
        PaintPortion portion;
        portion.sparseRef = ref;
        ASSERT_TRUE(painter.paintStrokePortion(target, meshPaintDraws(scene), {dab}, brush, portion, situation));
    }
}

// A pass at a resolution divisor draws the tile at 1 / divisor of its size into the
// buffer's corner at the origin, the dab at its place there, and marks the blocks of the
// full-size tile its dab covers (not the blocks of the corner it was drawn in).
TEST_F(StrokeSparsenessGpu, AReducedPassDrawsTheTileSmallerAndMarksTheFullTilesBlocks)
{
    GBufferTestScene scene({kMeshPaintPlane}, kMeshPaintSide, kMeshPaintSide);
    Brush brush;
    brush.projection.projectionMode = uint8_t(BrushProjectionMode::UV);
    GenerateSplotData data;
    data.initialize(brush, kMeshPaintSide, kMeshPaintSide, 1.0f, 0.001f);
    GPUSplot dab = generateGPUSplot(meshPaintPoint(0.25f, 0.75f, 0.1f), data, 1.0f);
    dab.subMesh = scene.sub.get();
    PaintShaderSituation situation;
    situation.activeChannels = ChannelBitmask(0b10u);
    constexpr int kBlocks = StrokeBufferGpu::kSparseBlocks;
    // The marked blocks' bounds: x0, y0, x1, y1 (inclusive).
    const auto markedBounds = [](const std::vector<uint8_t>& marks) {
        int b[4] = {kBlocks, kBlocks, -1, -1};
        for (int y = 0; y < kBlocks; ++y)
            for (int x = 0; x < kBlocks; ++x)
                if (marks[size_t(y * kBlocks + x)] != 0)
                    b[0] = std::min(b[0], x), b[1] = std::min(b[1], y), b[2] = std::max(b[2], x),
                    b[3] = std::max(b[3], y);
        return std::vector<int>(b, b + 4);
    };
    std::vector<int> fullBlocks;
    for (const int divisor : {1, 2, 4}) {
        SCOPED_TRACE(divisor);
        StrokeBufferGpu target;
        ASSERT_TRUE(target.create(kMeshPaintSide, kMeshPaintSide));
        PaintPortion portion;
        portion.sparseRef = 9;
        portion.resolutionDivisor = divisor;
        StrokeMeshPainter painter;
        ASSERT_TRUE(painter.paintStrokePortion(target, meshPaintDraws(scene), {dab}, brush, portion, situation));
        const std::vector<float> got = target.download();
        ASSERT_EQ(got.size(), size_t(kMeshPaintSide * kMeshPaintSide));
        const int side = kMeshPaintSide / divisor;
        // The view's origin corner holds the read-back's first columns and last rows.
        const int corner = kMeshPaintSide - side;
        EXPECT_GT(meshPaintAt(got, side / 4, corner + 3 * side / 4), 0.9f) << "the dab's place in the corner";
        float outside = 0.0f;
        for (int y = 0; y < kMeshPaintSide; ++y)
            for (int x = 0; x < kMeshPaintSide; ++x)
                if (x >= side || y < corner)
                    outside = std::max(outside, meshPaintAt(got, x, y));
        EXPECT_EQ(outside, 0.0f) << "beyond the corner";
        const rux::Rect& reach = painter.lastFootprint();
        EXPECT_GT(reach.width, 0u);
        EXPECT_LE(reach.x + reach.width, uint32_t(side));
        const std::vector<int> blocks = markedBounds(target.downloadSparseness());
        ASSERT_GE(blocks[2], blocks[0]) << "no block marked";
        if (divisor == 1) {
            fullBlocks = blocks;
            continue;
        }
        // Coarser texels reach their block a little sooner or later than the full pass's.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(blocks[size_t(k)], fullBlocks[size_t(k)], divisor / 2 + 1) << "bound " << k;
    }
}

TEST_F(StrokeMeshPaintGpu, TheZeroerClearsOnlyTheBlocksOfItsPass)
{
    StrokeBufferGpu target;
    // Pass 5 at UV (0.25, 0.25), pass 6 at (0.75, 0.75).
    ASSERT_NO_FATAL_FAILURE(paintTwoMarkedPasses(target, kMeshPaintSide, 0.25f, 0.75f, 0.1f));
    const std::vector<float> both = target.download();
    ASSERT_GT(meshPaintAt(both, 16, 16), 0.4f);
    ASSERT_GT(meshPaintAt(both, 48, 48), 0.4f);

    ASSERT_TRUE(target.zeroMarkedBlocks(5));
    const std::vector<float> zeroed = target.download();
    EXPECT_EQ(meshPaintAt(zeroed, 16, 16), 0.0f);
    EXPECT_EQ(*std::max_element(zeroed.begin(), zeroed.begin() + kMeshPaintSide * 32), 0.0f) << "pass 5's rows";
    // Pass 6's dab is as it was, texel for texel.
    for (int y = 32; y < kMeshPaintSide; ++y)
        for (int x = 32; x < kMeshPaintSide; ++x)
            ASSERT_EQ(meshPaintAt(zeroed, x, y), meshPaintAt(both, x, y)) << x << " " << y;

    // Clearing the marks leaves the coverage; a zeroer then finds nothing of pass 6.
    ASSERT_TRUE(target.clearSparseness());
    const std::vector<uint8_t> marks = target.downloadSparseness();
    ASSERT_EQ(marks.size(), size_t(StrokeBufferGpu::kSparseBlocks * StrokeBufferGpu::kSparseBlocks));
    EXPECT_EQ(*std::max_element(marks.begin(), marks.end()), 0);
    ASSERT_TRUE(target.zeroMarkedBlocks(6));
    EXPECT_EQ(target.download(), zeroed);

    // Stamped dabs mark no blocks: the zeroer clears such a buffer whole.
    ASSERT_TRUE(target.stampDabs({meshPaintPoint(0.25f, 0.25f, 0.1f)}));
    ASSERT_GT(meshPaintAt(target.download(), 16, 16), 0.4f);
    ASSERT_TRUE(target.zeroMarkedBlocks(6));
    const std::vector<float> cleared = target.download();
    EXPECT_EQ(*std::max_element(cleared.begin(), cleared.end()), 0.0f);
}

// On a tile whose side is no multiple of the 32 blocks the zeroer's quads keep to the
// blocks the passes mark: a texel goes to zero exactly when the block the paint passes
// mark for it carries the reference, whatever the rounding of the blocks' edges.
TEST_F(StrokeMeshPaintGpu, OnAnOddSizedTileTheZeroerClearsExactlyTheMarkedBlocksTexels)
{
    for (const int side : {100, 45}) {
        SCOPED_TRACE(side);
        StrokeBufferGpu target;
        ASSERT_NO_FATAL_FAILURE(paintTwoMarkedPasses(target, side, 0.3f, 0.6f, 0.2f));
        const std::vector<float> before = target.download();
        const std::vector<uint8_t> marks = target.downloadSparseness();
        ASSERT_EQ(before.size(), size_t(side) * size_t(side));
        ASSERT_EQ(marks.size(), size_t(StrokeBufferGpu::kSparseBlocks * StrokeBufferGpu::kSparseBlocks));
        ASSERT_TRUE(target.zeroMarkedBlocks(5));
        const std::vector<float> after = target.download();
        int zeroed = 0, kept = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const int bx = x * StrokeBufferGpu::kSparseBlocks / side, by = y * StrokeBufferGpu::kSparseBlocks / side;
                const size_t at = size_t(y) * size_t(side) + size_t(x);
                if (marks[size_t(by) * StrokeBufferGpu::kSparseBlocks + size_t(bx)] == 5) {
                    ASSERT_EQ(after[at], 0.0f) << x << " " << y;
                    zeroed += before[at] > 0.0f;
                } else {
                    ASSERT_EQ(after[at], before[at]) << x << " " << y;
                    kept += before[at] > 0.0f;
                }
            }
        EXPECT_GT(zeroed, 0);
        EXPECT_GT(kept, 0);
    }
}

// The reference value runs 1..254 and starts again at 1, never 0.
TEST(StrokeSparseRef, CyclesThroughOneTo254)
{
    LayerPainter painter;
    for (int i = 1; i <= 254; ++i) {
        painter.clearSparsenessBuffer();
        ASSERT_EQ(painter.getSparseRefValue(), i);
    }
    painter.clearSparsenessBuffer();
    EXPECT_EQ(painter.getSparseRefValue(), 1);
}

}  // namespace
}  // namespace qorv
