#include "paint/transfer/CloneSurfaceMap.h"

#include "scene/Event.h"
#include "geometry/MeshEditor.h"
#include "paint/PaintStroke.h"
#include "paint/StrokeBuffer.h"
#include "paint/TransferToolSettings.h"
#include "paint/sticker/StickerTestShapes.h"
#include "paint/transfer/CloneStampTool.h"
#include "paint/transfer/SmudgeTileStroke.h"
#include "paint/transfer/SmudgeTool.h"
#include "scene/History.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qorv {
namespace {

// A hard dab of radius 0.03 at a surface contact, as the tools lay them.
StrokePoint cloneTestDab(const SurfaceContact& contact)
{
    StrokePoint dab;
    dab.uvPosition = contact.uv;
    dab.radius = 0.03f;
    dab.hardness = 1.0f;
    dab.subMesh = contact.subMesh;
    dab.triangle = int32_t(contact.triIndex);
    dab.position = contact.hitPos;
    return dab;
}

using test::StickerMeshObject;

// A cylinder whose texture runs isometrically: circumference 1 along u, height 1 along
// v, the UV seam at u = 0 / 1.
constexpr uint32_t kMapColumns = 64, kMapRows = 16;

struct CloneSurfaceMapTest : ::testing::Test {
    void SetUp() override
    {
        scene = new Scene(nullptr, true);
        cylinder = std::make_unique<StickerMeshObject>(
            scene.get(), test::stickerCylinderMesh(kMapColumns, kMapRows, float(0.5 / M_PI), 1.0f));
    }
    void TearDown() override
    {
        CloneStampTool::instance() = CloneStampTool();
        cylinder.reset();
        scene = nullptr;
        EventQueue::clearEvents();
        History::getAndClearHint();
    }
    // The contact at texture coordinate (u, v) of the cylinder: its triangle and the
    // point of that triangle there.
    SurfaceContact at(float u, float v) const
    {
        const int i = std::min(int(u * kMapColumns), int(kMapColumns) - 1);
        const int j = std::min(int(v * kMapRows), int(kMapRows) - 1);
        const float fu = u * kMapColumns - float(i), fv = v * kMapRows - float(j);
        SurfaceContact c;
        c.uv = vec4(u, v, 0, 0);
        c.subMesh = cylinder->sub();
        c.triIndex = int64_t(2 * (j * int(kMapColumns) + i) + (fv >= fu ? 0 : 1));
        const float* p[3];
        const float* t[3];
        EXPECT_TRUE(MeshEditor::getTriangle(cylinder->object->getMesh().get(), uint32_t(c.triIndex), p, t));
        const float d = (t[1][1] - t[2][1]) * (t[0][0] - t[2][0]) + (t[2][0] - t[1][0]) * (t[0][1] - t[2][1]);
        const float w0 = ((t[1][1] - t[2][1]) * (u - t[2][0]) + (t[2][0] - t[1][0]) * (v - t[2][1])) / d;
        const float w1 = ((t[2][1] - t[0][1]) * (u - t[2][0]) + (t[0][0] - t[2][0]) * (v - t[2][1])) / d;
        const float w[3] = {w0, w1, 1.0f - w0 - w1};
        for (int k = 0; k < 3; ++k) {
            c.hitPos.x += p[k][0] * w[k];
            c.hitPos.y += p[k][1] * w[k];
            c.hitPos.z += p[k][2] * w[k];
        }
        c.hitPos.w = 1.0f;
        return c;
    }

    SmartReference<Scene> scene;
    std::unique_ptr<StickerMeshObject> cylinder;
};

TEST_F(CloneSurfaceMapTest, TexelsTakeTheSourceAtTheSameSurfaceOffsetAcrossTheSeam)
{
    // The stroke starts beside the seam, the source half way round and a little lower.
    CloneSurfaceMap map;
    ASSERT_TRUE(map.build(at(0.95f, 0.5f), at(0.45f, 0.4f), 0.15f));
    constexpr int kSide = 128;
    std::vector<vec2> sources;
    map.mapTile(UDIMTile{0, 0}, kSide, kSide, sources);
    struct Case {
        const char* name;
        float u, v;        // the texel's texture coordinate
        float su, sv;      // where it copies from
    };
    const Case cases[] = {
        {"the start", 0.95f, 0.5f, 0.45f, 0.4f},
        {"beside it", 0.90f, 0.56f, 0.40f, 0.46f},
        {"across the seam", 0.03f, 0.5f, 0.53f, 0.4f},
        {"across the seam and up", 0.02f, 0.44f, 0.52f, 0.34f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int x = int(c.u * kSide), y = int(c.v * kSide);
        const vec2 s = sources[size_t(y) * kSide + size_t(x)];
        const float cu = (float(x) + 0.5f) / kSide - c.u, cv = (float(y) + 0.5f) / kSide - c.v;
        EXPECT_NEAR(s.x, c.su + cu, 0.01f);
        EXPECT_NEAR(s.y, c.sv + cv, 0.01f);
    }
    // Beyond the sticker nothing is mapped.
    EXPECT_TRUE(std::isnan(sources[size_t(kSide / 2) * kSide + size_t(kSide / 2)].x));
    vec2 moved;
    ASSERT_TRUE(map.sourceAt(vec2(0.02f, 0.5f), moved));
    EXPECT_NEAR(moved.x, 0.52f, 0.01f);
    EXPECT_NEAR(moved.y, 0.4f, 0.01f);
}

TEST_F(CloneSurfaceMapTest, AContactOffTheMeshBuildsNothing)
{
    CloneSurfaceMap map;
    SurfaceContact off = at(0.5f, 0.5f);
    off.triIndex = -1;
    SurfaceContact none = at(0.5f, 0.5f);
    none.subMesh = nullptr;
    EXPECT_FALSE(map.build(off, at(0.2f, 0.5f), 0.1f));
    EXPECT_FALSE(map.build(at(0.2f, 0.5f), none, 0.1f));
    EXPECT_FALSE(map.build(at(0.2f, 0.5f), at(0.5f, 0.5f), 0.0f));
    EXPECT_TRUE(map.empty());
}

// The clone stamp's copy on the cylinder: a 64 x 64 tile whose red holds u and green v,
// a stroke of two dabs either side of the seam, the source half way round.
TEST_F(CloneSurfaceMapTest, TheCloneStampCopiesOnAcrossTheSeam)
{
    constexpr int kSide = 64;
    std::vector<float> rgba(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            float* p = &rgba[(size_t(y) * kSide + size_t(x)) * 4];
            p[0] = (float(x) + 0.5f) / kSide;
            p[1] = (float(y) + 0.5f) / kSide;
            p[2] = 0.0f;
            p[3] = 1.0f;
        }
    StrokeBuffer stroke(kSide, kSide);
    auto dab = [&stroke](float u) {
        StrokePoint point;
        point.uvPosition = vec4(u, 0.5f, 0, 0);
        point.radius = 0.03f;
        point.hardness = 1.0f;
        return stroke.stampDab(point, 1);
    };
    CloneStampTool& clone = CloneStampTool::instance();
    clone.setCloneStampContact(at(0.485f, 0.4f), true, true);
    ASSERT_TRUE(clone.hasSource());
    clone.startRunning(true);
    clone.beginStrokeAt(at(0.985f, 0.5f));
    const std::vector<float> before = rgba;
    // The first hand-over holds one dab, the next the stroke so far, on across the seam:
    // the surface map grows with it.
    ASSERT_TRUE(dab(0.985f));
    ASSERT_TRUE(clone.layStroke(UDIMTile{0, 0}, stroke, 1.0f, rgba, kSide, kSide));
    ASSERT_FALSE(clone.surfaceMap().empty());
    const float firstSize = clone.surfaceMap().size();
    for (float u : {0.015f, 0.045f, 0.075f, 0.105f})
        ASSERT_TRUE(dab(u));
    rgba = before;
    ASSERT_TRUE(clone.layStroke(UDIMTile{0, 0}, stroke, 1.0f, rgba, kSide, kSide));
    EXPECT_GT(clone.surfaceMap().size(), firstSize);

    auto texel = [&rgba](int x, int y) { return &rgba[(size_t(y) * kSide + size_t(x)) * 4]; };
    struct Case {
        const char* name;
        int x, y;
    };
    const Case cases[] = {
        {"the start", 63, 32}, {"just across the seam", 0, 32}, {"further across", 1, 31}, {"the last dab", 6, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(stroke.at(c.x, c.y), 1.0f);
        const float u = (float(c.x) + 0.5f) / kSide, v = (float(c.y) + 0.5f) / kSide;
        const float expected = u > 0.5f ? u - 0.5f : u + 0.5f;
        EXPECT_NEAR(texel(c.x, c.y)[0], expected, 1.5f / kSide);
        EXPECT_NEAR(texel(c.x, c.y)[1], v - 0.1f, 1.5f / kSide);
    }
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            if (stroke.at(x, y) == 0.0f) {
                ASSERT_EQ(texel(x, y)[0], before[(size_t(y) * kSide + size_t(x)) * 4]) << x << "," << y;
            }
        }

    // The source moves on over the surface too: past the seam, not off the texture.
    clone.endStrokeAt(at(0.105f, 0.5f));
    EXPECT_NEAR(clone.sourceContact().uv.x, 0.605f, 0.01f);
    EXPECT_NEAR(clone.sourceContact().uv.y, 0.4f, 0.01f);
}

// The smudge on the cylinder: a red band left of the seam, a stroke along it up to the
// seam. The dabs' footprints reach over the seam, as the surface runs, and carry the red
// there; in the texture's layout they would stop at the tile's edge.
TEST_F(CloneSurfaceMapTest, SmudgeFootprintsReachAcrossTheSeam)
{
    constexpr int kSide = 64;
    std::vector<float> rgba(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            float* p = &rgba[(size_t(y) * kSide + size_t(x)) * 4];
            p[0] = x >= 57 && x < 62 ? 1.0f : 0.0f;
            p[1] = p[2] = 0.0f;
            p[3] = 1.0f;
        }
    std::vector<StrokePoint> dabs;
    for (float u = 0.92f; u < 0.9951f; u += 0.0125f) {
        const SurfaceContact c = at(u, 0.5f);
        const StrokePoint dab = cloneTestDab(c);
        dabs.push_back(dab);
    }
    // The whole step, so the red rides along with the dabs over the seam.
    SmudgeTileStroke smudge;
    smudge.setSmudgeDistance(1.0f);
    ASSERT_TRUE(smudge.layStroke(dabs, UDIMTile{0, 0}, 1.0f, rgba, kSide, kSide));
    auto red = [&rgba](int x, int y) { return rgba[(size_t(y) * kSide + size_t(x)) * 4]; };
    EXPECT_GT(red(0, 32), 0.2f) << "carried over the seam";
    EXPECT_EQ(red(5, 32), 0.0f) << "past the last footprint";
    EXPECT_EQ(red(0, 10), 0.0f) << "beside the stroke";
}

// The smudge reuses one sticker over the dabs that stay in its margin: a long stroke
// over the seam solves a few stickers instead of a pair per dab, and smears as the pairs
// do (the same band carried the same way, within a few hundredths).
TEST_F(CloneSurfaceMapTest, SmudgeReusesAStickerWhileTheDabsStayInItsMargin)
{
    constexpr int kSide = 64;
    std::vector<float> band(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            float* p = &band[(size_t(y) * kSide + size_t(x)) * 4];
            p[0] = x >= 57 && x < 62 ? 1.0f : 0.0f;
            p[1] = float(y) / float(kSide);
            p[2] = 0.0f;
            p[3] = 1.0f;
        }
    std::vector<StrokePoint> dabs;
    for (float u = 0.82f; u < 0.9951f; u += 0.0125f) {
        const SurfaceContact c = at(u, 0.5f);
        const StrokePoint dab = cloneTestDab(c);
        dabs.push_back(dab);
    }
    std::vector<float> reused = band, pairs = band;
    SmudgeTileStroke withReuse, withPairs;
    withPairs.setStickerReuse(false);
    // The whole step, so the band is carried over the seam.
    withReuse.setSmudgeDistance(1.0f);
    withPairs.setSmudgeDistance(1.0f);
    ASSERT_TRUE(withReuse.layStroke(dabs, UDIMTile{0, 0}, 1.0f, reused, kSide, kSide));
    ASSERT_TRUE(withPairs.layStroke(dabs, UDIMTile{0, 0}, 1.0f, pairs, kSide, kSide));
    EXPECT_EQ(withPairs.stickerSolves(), 2 * int(dabs.size() - 1));
    EXPECT_LE(withReuse.stickerSolves(), int(dabs.size()) / 4) << dabs.size() << " dabs";
    EXPECT_GE(withReuse.stickerSolves(), 1);
    double sum = 0.0, worst = 0.0, moved = 0.0;
    for (size_t i = 0; i < band.size(); ++i) {
        const double d = std::fabs(double(reused[i]) - double(pairs[i]));
        sum += d;
        worst = std::max(worst, d);
        moved += std::fabs(double(reused[i]) - double(band[i]));
    }
    EXPECT_GT(moved, 5.0) << "the stroke smears";
    EXPECT_LT(sum / double(band.size()), 0.005);
    EXPECT_LT(worst, 0.15);
    EXPECT_GT(reused[(32 * kSide + 0) * 4], 0.1f) << "carried over the seam";
    EXPECT_GT(pairs[(32 * kSide + 0) * 4], 0.1f) << "carried over the seam";
}

// "Smudge Distance" on the surface, in the reused sticker and in the pairs alike: a red
// band (texels 40 to 44) dragged from inside it (u 0.66, texel 42) to u 0.9 (texel 57.6)
// rides along to the last dab at distance 1, falls behind at 0.5 and stays where it was
// at 0.
TEST_F(CloneSurfaceMapTest, SmudgeDistanceSetsHowFarPaintIsDraggedOverTheSurface)
{
    constexpr int kSide = 64;
    std::vector<float> band(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            float* p = &band[(size_t(y) * kSide + size_t(x)) * 4];
            p[0] = x >= 40 && x < 45 ? 1.0f : 0.0f;
            p[1] = p[2] = 0.0f;
            p[3] = 1.0f;
        }
    std::vector<StrokePoint> dabs;
    for (float u = 0.66f; u < 0.9001f; u += 0.0125f)
        dabs.push_back(cloneTestDab(at(u, 0.5f)));
    // The rightmost texel of row 32 that holds red.
    const auto front = [](const std::vector<float>& rgba) {
        for (int x = kSide - 1; x >= 0; --x)
            if (rgba[(size_t(32) * kSide + size_t(x)) * 4] > 0.3f)
                return x;
        return -1;
    };
    ASSERT_EQ(front(band), 44);
    for (bool reuse : {true, false}) {
        SCOPED_TRACE(reuse ? "reused sticker" : "pairs");
        int fronts[3] = {};
        const float distances[3] = {0.0f, 0.5f, 1.0f};
        for (int i = 0; i < 3; ++i) {
            SmudgeTileStroke smudge;
            smudge.setStickerReuse(reuse);
            smudge.setSmudgeDistance(distances[i]);
            std::vector<float> rgba = band;
            ASSERT_TRUE(smudge.layStroke(dabs, UDIMTile{0, 0}, 1.0f, rgba, kSide, kSide));
            fronts[i] = front(rgba);
            if (i == 0) {
                EXPECT_EQ(rgba, band) << "distance 0 moves no paint";
            }
        }
        EXPECT_EQ(fronts[0], 44);
        EXPECT_GE(fronts[2], 54) << "carried to the last dab";
        EXPECT_GT(fronts[1], fronts[0]);
        EXPECT_LT(fronts[1], fronts[2] - 3) << "half the distance falls behind";
    }
}

// Two planes of one mesh that share no vertex: the first's texture in the left half of
// the tile, the second's in the right half. A contact at (u, v) of the first (u < 0.5)
// or the second.
struct CloneIslandPlanes {
    static constexpr uint32_t kQuads = 16;
    static constexpr uint32_t kPlaneIndices = 6 * kQuads * kQuads;
    SmartReference<Scene> scene = new Scene(nullptr, true);
    // With `split` each plane is a sub-mesh of its own, else one sub-mesh holds both.
    StickerMeshObject planes;
    explicit CloneIslandPlanes(bool split = false)
        : planes(scene.get(), halves(),
                 split ? std::vector<std::pair<uint32_t, uint32_t>>{{0, kPlaneIndices}, {kPlaneIndices, kPlaneIndices}}
                       : std::vector<std::pair<uint32_t, uint32_t>>{})
    {
    }
    ~CloneIslandPlanes()
    {
        EventQueue::clearEvents();
        History::getAndClearHint();
    }

    static SmartReference<Mesh> halves()
    {
        SmartReference<Mesh> mesh = test::stickerTwoPlanesMesh(kQuads);
        float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
        const uint32_t perPlane = (kQuads + 1) * (kQuads + 1);
        for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
            const uint32_t i = (v % perPlane) % (kQuads + 1), j = (v % perPlane) / (kQuads + 1);
            uv[2 * v] = 0.5f * float(i) / float(kQuads) + (v < perPlane ? 0.0f : 0.5f);
            uv[2 * v + 1] = float(j) / float(kQuads);
        }
        return mesh;
    }
    SurfaceContact at(float u, float v) const
    {
        SurfaceContact c;
        c.uv = vec4(u, v, 0, 0);
        const MeshEditor::TriangleIntersection hit =
            MeshEditor::uvCastSingle(planes.object->getMesh(), c.uv, 0, planes.object->getMesh()->indexCount);
        EXPECT_TRUE(hit.hit) << u << ", " << v;
        c.triIndex = int64_t(hit.triangle);
        c.subMesh = planes.sub(planes.submeshes.size() > 1 && hit.triangle >= kPlaneIndices / 3 ? 1 : 0);
        c.hitPos = PaintStroke::getHitPosition(planes.sub(), c.triIndex,
                                               vec3(hit.weights[0], hit.weights[1], hit.weights[2]));
        c.hitPos.w = 1.0f;
        return c;
    }
};

// A clone stroke that crosses from one island onto another the surface does not join:
// the second island is a pair of its own (the source's island, the dab's), whose copy
// goes on from where the source had come to when the stroke left the first. Without
// the dabs the stroke's map cannot reach the second island, which keeps its texels.
TEST(CloneIslandPairsTest, AStrokeOntoAnotherIslandCopiesOnFromWhereTheSourceHadCome)
{
    CloneIslandPlanes mesh;
    // The left half a red ramp along u and a green ramp along v; the right half blue.
    constexpr int kSide = 64;
    std::vector<float> tile(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            float* p = &tile[(size_t(y) * kSide + size_t(x)) * 4];
            p[0] = x < 32 ? float(x) / 32.0f : 0.0f;
            p[1] = x < 32 ? float(y) / float(kSide) : 0.0f;
            p[2] = x < 32 ? 0.0f : 1.0f;
            p[3] = 1.0f;
        }
    std::vector<StrokePoint> dabs;
    StrokeBuffer stroke(kSide, kSide), early(kSide, kSide);
    for (float u : {0.25f, 0.27f, 0.29f, 0.31f, 0.33f, 0.35f, 0.37f, 0.39f, 0.41f, 0.43f, 0.45f, 0.55f, 0.57f, 0.59f,
                    0.61f, 0.63f, 0.65f, 0.67f, 0.69f}) {
        const SurfaceContact c = mesh.at(u, 0.7f);
        const StrokePoint dab = cloneTestDab(c);
        dabs.push_back(dab);
        stroke.stampDab(dab, 1);
        // The stroke as first handed over: up to the second island's third dab.
        if (dabs.size() <= 14)
            early.stampDab(dab, 1);
    }
    const auto texel = [](const std::vector<float>& rgba, float u, float v) {
        return &rgba[(size_t(v * kSide) * kSide + size_t(u * kSide)) * 4];
    };
    enum Handing { WithoutDabs, InOne, InTwo };
    for (Handing handing : {WithoutDabs, InOne, InTwo}) {
        const bool withDabs = handing != WithoutDabs;
        SCOPED_TRACE(handing == WithoutDabs ? "without the dabs" : handing == InOne ? "in one hand-over" : "in two");
        CloneStampTool clone;
        ASSERT_TRUE(clone.selectSourcePoint(mesh.at(0.1f, 0.3f)));
        clone.startRunning(true);
        clone.beginStrokeAt(mesh.at(0.25f, 0.7f));
        std::vector<float> rgba = tile;
        if (handing == InTwo) {
            // Each hand-over lays the stroke so far over the tile as it was before it.
            std::vector<float> first = tile;
            ASSERT_TRUE(clone.layStroke(UDIMTile{0, 0}, early, std::vector<StrokePoint>(dabs.begin(), dabs.begin() + 14),
                                        1.0f, first, kSide, kSide));
        }
        ASSERT_TRUE(withDabs ? clone.layStroke(UDIMTile{0, 0}, stroke, dabs, 1.0f, rgba, kSide, kSide)
                             : clone.layStroke(UDIMTile{0, 0}, stroke, 1.0f, rgba, kSide, kSide));
        // On the first island: 0.1 along u from the start copies from 0.1 along u from
        // the source (the red ramp at 0.2 is 0.4, the green at 0.3).
        const float* first = texel(rgba, 0.35f, 0.7f);
        EXPECT_NEAR(first[0], 0.4f, 0.06f);
        EXPECT_NEAR(first[1], 0.3f, 0.04f);
        // On the second: the stroke left the first at u 0.45 (its source at 0.3) and
        // came onto the second at 0.55, so 0.1 along u beyond copies from 0.4.
        const float* second = texel(rgba, 0.65f, 0.7f);
        EXPECT_EQ(clone.islandPairCount(), withDabs ? 2u : 0u);
        if (!withDabs) {
            EXPECT_EQ(second[2], 1.0f) << "not reached";
            continue;
        }
        EXPECT_NEAR(second[0], 0.8f, 0.06f);
        EXPECT_NEAR(second[1], 0.3f, 0.04f);
        EXPECT_LT(second[2], 0.05f);
        // Beside the stroke the second island keeps its blue.
        EXPECT_EQ(texel(rgba, 0.65f, 0.3f)[2], 1.0f);
    }
}

// "Smudge Over": a stroke from one plane onto the other carries the first plane's white
// onto the second's black only where the mode lets the smear cross: "All Meshes"
// always, "Contiguous Mesh" within one sub-mesh, "UV Island" within one UV island.
TEST(SmudgeOverTest, TheSmearCrossesOnlyWhatTheModeAllows)
{
    struct Case {
        const char* what;
        bool split;
        int32_t mode;
        bool carried;
    };
    const Case cases[] = {
        {"one sub-mesh, all meshes", false, SmudgeOverAllMeshes, true},
        {"one sub-mesh, contiguous mesh", false, SmudgeOverContiguousMesh, true},
        {"one sub-mesh, UV island", false, SmudgeOverUVIsland, false},
        {"two sub-meshes, contiguous mesh", true, SmudgeOverContiguousMesh, false},
        {"two sub-meshes, all meshes", true, SmudgeOverAllMeshes, true},
    };
    constexpr int kSide = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloneIslandPlanes mesh(c.split);
        std::vector<float> rgba(size_t(kSide) * kSide * 4);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                float* p = &rgba[(size_t(y) * kSide + size_t(x)) * 4];
                p[0] = p[1] = p[2] = x < 32 ? 1.0f : 0.0f;
                p[3] = 1.0f;
            }
        std::vector<StrokePoint> dabs;
        for (float u : {0.35f, 0.37f, 0.39f, 0.41f, 0.43f, 0.45f, 0.55f, 0.57f, 0.59f, 0.61f}) {
            const SurfaceContact at = mesh.at(u, 0.5f);
            const StrokePoint dab = cloneTestDab(at);
            dabs.push_back(dab);
        }
        SmudgeTileStroke smudge;
        smudge.setSmudgeOver(c.mode);
        ASSERT_TRUE(smudge.layStroke(dabs, UDIMTile{0, 0}, 1.0f, rgba, kSide, kSide));
        float second = 0.0f;
        for (int x = 33; x < 40; ++x)
            second = std::max(second, rgba[(size_t(32) * kSide + size_t(x)) * 4]);
        if (c.carried)
            EXPECT_GT(second, 0.1f) << "white carried onto the second plane";
        else
            EXPECT_EQ(second, 0.0f) << "the second plane keeps its black";
    }
}

// Two unit planes side by side, joined along x = 0.5 (the second is the first moved 1
// along x), each over 0.4 of u and v from v 0.3: the first from u `firstU`, the second
// from `secondU`; with 0.45 and 0.55 the seam between them parts the texture by a gap.
struct CloneSeamPlanes {
    static constexpr uint32_t kQuads = 8;
    SmartReference<Scene> scene = new Scene(nullptr, true);
    StickerMeshObject planes;
    CloneSeamPlanes(float firstU, float secondU) : planes(scene.get(), halves(firstU, secondU)) {}
    ~CloneSeamPlanes()
    {
        EventQueue::clearEvents();
        History::getAndClearHint();
    }
    static SmartReference<Mesh> halves(float firstU, float secondU)
    {
        SmartReference<Mesh> mesh = test::stickerTwoPlanesMesh(kQuads);
        float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
        const SmartReference<Mesh> one = test::stickerPlaneMesh(kQuads);
        std::copy(one->attrib(Mesh::AttribPosition), one->attrib(Mesh::AttribPosition) + 3 * one->vertexCount, p);
        std::copy(one->attrib(Mesh::AttribPosition), one->attrib(Mesh::AttribPosition) + 3 * one->vertexCount,
                  p + 3 * one->vertexCount);
        float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
        const uint32_t perPlane = (kQuads + 1) * (kQuads + 1);
        for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
            const uint32_t i = (v % perPlane) % (kQuads + 1), j = (v % perPlane) / (kQuads + 1);
            if (v >= perPlane)
                p[3 * v] += 1.0f;
            uv[2 * v] = (v < perPlane ? firstU : secondU) + 0.4f * float(i) / float(kQuads);
            uv[2 * v + 1] = 0.3f + 0.4f * float(j) / float(kQuads);
        }
        return mesh;
    }
    SurfaceContact at(float u, float v) const
    {
        SurfaceContact c;
        c.uv = vec4(u, v, 0, 0);
        const MeshEditor::TriangleIntersection hit =
            MeshEditor::uvCastSingle(planes.object->getMesh(), c.uv, 0, planes.object->getMesh()->indexCount);
        EXPECT_TRUE(hit.hit) << u << ", " << v;
        c.triIndex = int64_t(hit.triangle);
        c.subMesh = planes.sub();
        c.hitPos = PaintStroke::getHitPosition(planes.sub(), c.triIndex,
                                               vec3(hit.weights[0], hit.weights[1], hit.weights[2]));
        c.hitPos.w = 1.0f;
        return c;
    }
};

// On the CPU as on the device: a smear dragged over a UV seam whose sides lie apart in the
// texture (black between the islands) lays past the seam what it lays over the joined
// planes, in reused stickers and in pairs alike (read as the surface there, the texels
// past an island's edge would stop the smear at the seam).
TEST(CloneSeamTest, ASmearOverASeamIsTheSmearOverTheJoinedPlanes)
{
    constexpr int kSide = 80;  // 32 texels a plane
    const auto smear = [](float firstU, float secondU, bool reuse, float distance) {
        CloneSeamPlanes mesh(firstU, secondU);
        // Red on the first plane's texels, black elsewhere.
        std::vector<float> rgba(size_t(kSide) * kSide * 4);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                float* p = &rgba[(size_t(y) * kSide + size_t(x)) * 4];
                const float u = (float(x) + 0.5f) / float(kSide);
                p[0] = u > firstU && u < firstU + 0.4f ? 1.0f : 0.0f;
                p[1] = p[2] = 0.0f;
                p[3] = 1.0f;
            }
        // From 0.2 before the seam to 0.2 past it, 0.0125 apart (0.4 texel).
        std::vector<StrokePoint> dabs;
        for (int i = 0; i <= 32; ++i) {
            const float x = -0.2f + 0.0125f * float(i);
            const float u = x < 0.0f ? firstU + 0.4f + 0.4f * x : secondU + 0.4f * x;
            StrokePoint dab = cloneTestDab(mesh.at(u, 0.5f));
            dab.radius = 0.05f;
            dabs.push_back(dab);
        }
        SmudgeTileStroke smudge;
        smudge.setSmudgeDistance(distance);
        smudge.setSmudgeOver(SmudgeOverAllMeshes);
        smudge.setStickerReuse(reuse);
        EXPECT_TRUE(smudge.layStroke(dabs, UDIMTile{0, 0}, 1.0f, rgba, kSide, kSide));
        return rgba;
    };
    for (bool reuse : {true, false})
        for (float distance : {1.0f, 0.5f}) {
            SCOPED_TRACE(std::string(reuse ? "reused stickers" : "pairs") + ", distance " + std::to_string(distance));
            const std::vector<float> joined = smear(0.1f, 0.5f, reuse, distance);
            const std::vector<float> seamed = smear(0.05f, 0.55f, reuse, distance);
            // The seam at texel 40 of the joined planes, 44 of the parted ones; the rows
            // of the drag and beside it.
            float worst = 0.0f, carried = 0.0f;
            for (int y : {38, 40, 42})
                for (int k = 0; k < 8; ++k) {
                    const float a = joined[(size_t(y) * kSide + size_t(40 + k)) * 4];
                    const float b = seamed[(size_t(y) * kSide + size_t(44 + k)) * 4];
                    worst = std::max(worst, std::fabs(a - b));
                    carried = std::max(carried, b);
                }
            EXPECT_GT(carried, 0.5f) << "red carried over the seam";
            EXPECT_LT(worst, 0.05f) << "past the seam the smears differ";
        }
}

// The clone on the CPU copies from a source on such a seam: both islands red, black
// between and round them; a dab on the first plane copies the disc round the seam, red
// throughout (read as the surface there, the texels between the islands would lay a dark
// line where the seam runs through the copy).
TEST(CloneSeamTest, ACloneFromASeamCopiesTheIslandsWithoutWhatLiesBetween)
{
    constexpr int kSide = 80;
    CloneSeamPlanes mesh(0.05f, 0.55f);
    std::vector<float> rgba(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            float* p = &rgba[(size_t(y) * kSide + size_t(x)) * 4];
            const float u = (float(x) + 0.5f) / float(kSide), v = (float(y) + 0.5f) / float(kSide);
            const bool inside = v > 0.3f && v < 0.7f && ((u > 0.05f && u < 0.45f) || (u > 0.55f && u < 0.95f));
            p[0] = inside ? 1.0f : 0.0f;
            p[1] = p[2] = 0.0f;
            p[3] = 1.0f;
        }
    StrokeBuffer stroke(kSide, kSide);
    StrokePoint point;
    point.uvPosition = vec4(0.2f, 0.5f, 0, 0);
    point.radius = 0.05f;
    point.hardness = 1.0f;
    ASSERT_TRUE(stroke.stampDab(point, 1));
    CloneStampTool& clone = CloneStampTool::instance();
    clone.setCloneStampContact(mesh.at(0.4499f, 0.5f), true, true);
    ASSERT_TRUE(clone.hasSource());
    clone.startRunning(true);
    clone.beginStrokeAt(mesh.at(0.2f, 0.5f));
    ASSERT_TRUE(clone.layStroke(UDIMTile{0, 0}, stroke, 1.0f, rgba, kSide, kSide));
    ASSERT_FALSE(clone.surfaceMap().empty());
    // Within the disc (its centre between texels 15 and 16 of rows 39 and 40, 4 texels
    // round) every texel is red.
    float least = 1.0f;
    int leastAt = -1;
    for (int y = 38; y <= 41; ++y)
        for (int x = 13; x <= 18; ++x) {
            ASSERT_GE(stroke.at(x, y), 1.0f) << x << ", " << y;
            const float red = rgba[(size_t(y) * kSide + size_t(x)) * 4];
            if (red < least)
                least = red, leastAt = x;
        }
    EXPECT_GT(least, 0.99f) << "a dark line at texel " << leastAt;
    clone.endStrokeAt(mesh.at(0.2f, 0.5f));
    CloneStampTool::instance() = CloneStampTool();
}

}  // namespace
}  // namespace qorv
