#include "paint/transfer/CloneStickerStroke.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qorv {
namespace {

using Data = CloneStickerStroke::SharedVertexData;

TEST(CloneStickerStrokeTest, StitchIsTheInverseDistanceWeightedMean)
{
    // Two stickers propose UVs for one vertex; each weighs 1 over its distance from
    // its sticker's centre.
    Data data;
    const vec4 none;
    data.addProposal(vec4(0.3f, 0.5f, 0, 1), vec4(0.5f, 0.5f, 0, 0), false, false, none, none);  // w = 5
    data.addProposal(vec4(0.5f, 0.9f, 0, 1), vec4(0.5f, 0.5f, 0, 0), false, false, none, none);  // w = 2.5
    const vec4 simulated = data.simulateFinalStitch();
    EXPECT_NEAR(simulated.x, (5 * 0.3f + 2.5f * 0.5f) / 7.5f, 1e-5f);
    EXPECT_NEAR(simulated.y, (5 * 0.5f + 2.5f * 0.9f) / 7.5f, 1e-5f);
    EXPECT_EQ(simulated.w, 0.0f);
    const vec4 stitched = data.finalizeStitchData();
    EXPECT_NEAR(stitched.x, simulated.x, 1e-6f);
    EXPECT_NEAR(stitched.y, simulated.y, 1e-6f);
    EXPECT_NEAR(stitched.w, 1.0f, 1e-6f);
    EXPECT_EQ(data.pending.weight, 0.0f);
    EXPECT_NEAR(data.final.weight, 7.5f, 1e-4f);

    // One more proposal against the settled ones, as the fold check simulates it.
    const vec4 more = data.simulateWithProposal(vec4(0.5f, 0.4f, 0, 1), vec4(0.5f, 0.5f, 0, 0));  // w = 10
    EXPECT_NEAR(more.x, (5 * 0.3f + 2.5f * 0.5f + 10 * 0.5f) / 17.5f, 1e-5f);

    // A reset starts over from the new proposal alone.
    data.addProposal(vec4(0.1f, 0.5f, 0, 1), vec4(0.5f, 0.5f, 0, 0), true, false, none, none);
    const vec4 restarted = data.finalizeStitchData();
    EXPECT_NEAR(restarted.x, 0.1f, 1e-6f);
    EXPECT_NEAR(restarted.y, 0.5f, 1e-6f);

    EXPECT_EQ(Data().finalizeStitchData().x, 0.0f) << "no weight: zero";
    EXPECT_EQ(Data().simulateFinalStitch().y, 0.0f);
}

TEST(CloneStickerStrokeTest, AVertexAtTheStickerCentreKeepsAFiniteLayout)
{
    const vec4 centre(0.5f, 0.5f, 0, 0);
    const vec4 onCentre(0.5f, 0.5f, 0, 1);
    EXPECT_TRUE(std::isfinite(CloneStickerStroke::stitchWeight(onCentre, centre)));
    EXPECT_NEAR(CloneStickerStroke::stitchWeight(onCentre, centre), 1e6f, 1.0f);
    Data data;
    data.addProposal(onCentre, centre, false, true, vec4(0, 0, 1, 0), vec4(0, 1, 0, 0));
    data.addProposal(vec4(0.6f, 0.5f, 0, 1), vec4(0.6f, 0.6f, 0, 0), false, true, vec4(0, 0, 1, 0),
                     vec4(0, 1, 0, 0));
    const vec4 stitched = data.finalizeStitchData();
    EXPECT_TRUE(std::isfinite(stitched.x) && std::isfinite(stitched.y));
    EXPECT_NEAR(stitched.x, 0.5f, 1e-4f) << "the centre proposal dominates";
    EXPECT_TRUE(std::isfinite(data.final.upSum.z));
    EXPECT_NEAR(data.final.followWeight, data.final.weight, 1.0f);
    const vec4 simulated = Data().simulateWithProposal(onCentre, centre);
    EXPECT_NEAR(simulated.x, 0.5f, 1e-6f);
    EXPECT_NEAR(simulated.y, 0.5f, 1e-6f);
}

TEST(CloneStickerStrokeTest, StretchThresholdFollowsFadeAndPathFactor)
{
    const struct {
        float textureScale, fade, pathFactor, threshold;
    } cases[] = {
        {0.2f, 1.0f, 1.0f, 0.2f},
        {0.2f, 1.0f, 0.0f, 0.1f},
        {0.2f, 0.5f, 1.0f, 0.1f},
        {0.2f, 0.5f, 0.5f, 0.075f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CloneStickerStroke::stretchThreshold(c.textureScale, c.fade, c.pathFactor), c.threshold, 1e-6f);
    const struct {
        vec4 y, current;
        float threshold;
        bool stretched;
    } tests[] = {
        {{0.5f, 0.5f, 0, 0}, {0.5f, 0.7f, 0, 0}, 0.1f, true},
        {{0.5f, 0.5f, 0, 0}, {0.5f, 0.55f, 0, 0}, 0.1f, false},
        {{0.5f, 0.5f, 0, 0}, {0.5f, 0.50005f, 0, 0}, 0.0f, false},  // both tiny
        {{0.5f, 0.5f, 0, 0}, {0.5f, 0.5005f, 0, 0}, 0.0f, true},
    };
    for (const auto& t : tests)
        EXPECT_EQ(CloneStickerStroke::isStretched(t.y, t.current, t.threshold), t.stretched)
            << t.current.y << " at " << t.threshold;
}

TEST(CloneStickerStrokeTest, NormalsPathsAreSmoothWhenTheyBendAboutOneAxis)
{
    const float h = std::sqrt(0.5f);
    // m = the bisector of (0, 0, 1) and (1, 0, 0), c the bend's axis (0, -1, 0).
    const auto across = [&](float degrees) {
        const float a = degrees * 3.14159265f / 180.0f;
        return vec4(h * std::cos(a), -std::sin(a), h * std::cos(a), 0.0f);
    };
    struct Case {
        const char* what;
        std::vector<vec4> normals;
        float factor;
    };
    const Case cases[] = {
        {"two normals", {{0, 0, 1, 0}, {1, 0, 0, 0}}, 1.0f},
        {"all within 45 degrees", {{0, 0, 1, 0}, {0.3f, 0, 1, 0}, {0, 0.3f, 1, 0}}, 1.0f},
        {"a 90 degree bend about one axis", {{0, 0, 1, 0}, {h, 0, h, 0}, {1, 0, 0, 0}}, 1.0f},
        {"a bend of 135 degrees about one axis", {{0, 0, 1, 0}, {1, 0, 0, 0}, {h, 0, -h, 0}}, 1.0f},
        {"unnormalised normals bend the same", {{0, 0, 3, 0}, {2, 0, 2, 0}, {5, 0, 0, 0}}, 1.0f},
        {"spread 22.5 degrees across the bend", {{0, 0, 1, 0}, {1, 0, 0, 0}, across(22.5f)},
         (0.92387953f - 0.70710677f) / 0.29289323f},
        {"spread 45 degrees across the bend", {{0, 0, 1, 0}, {1, 0, 0, 0}, across(45.0f)}, 0.0f},
        {"spread 60 degrees across the bend", {{0, 0, 1, 0}, {1, 0, 0, 0}, across(60.0f)}, 0.0f},
        // Ends pointing opposite ways: the chain folds back on itself (a 180 degree turn).
        {"a chain folding back on itself", {{0, 0, 1, 0}, {0, 0, -1, 0}, {1, 0, 0, 0}}, 0.0f},
        {"a 180 degree turn through the side", {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, -1, 0}}, 0.0f},
        {"opposite normals alone", {{0, 0, 1, 0}, {0, 0, -1, 0}, {0, 0, 1, 0}}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float f = CloneStickerStroke::analyseNormalsPath(c.normals);
        EXPECT_NEAR(f, c.factor, 1e-4f);
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
    }
}

TEST(CloneStickerStrokeTest, FoldEdgesOutsideTheStickerAreClippedAndCountOnce)
{
    struct Case {
        const char* what;
        vec2 a, b;
        bool kept;
    };
    const Case cases[] = {
        {"inside", {0.2f, 0.2f}, {0.8f, 0.3f}, true},
        {"one end outside, the other inside", {-0.2f, 0.5f}, {0.5f, 0.5f}, true},
        {"both past the left border", {-0.2f, 0.3f}, {-0.1f, 0.6f}, false},
        {"on the left border and past it", {0.0f, 0.3f}, {-0.1f, 0.6f}, false},
        {"past the left, the other within 0.01 of it", {-0.2f, 0.3f}, {0.005f, 0.6f}, false},
        {"past the left, the other near the top instead", {-0.2f, 0.3f}, {0.5f, 0.995f}, true},
        {"past the left, the other 0.02 inside", {-0.2f, 0.3f}, {0.02f, 0.6f}, true},
        {"across the square, left to right", {-0.2f, 0.5f}, {1.2f, 0.5f}, true},
        {"both past the bottom left corner", {-0.1f, -0.1f}, {-0.3f, -0.2f}, false},
        {"past the corner and past the left only", {-0.1f, -0.1f}, {-0.3f, 0.5f}, true},
        {"the order of the ends does not matter", {0.005f, 0.6f}, {-0.2f, 0.3f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CloneStickerStroke::keepsFoldEdge(c.a, c.b), c.kept);
    }
    // One key for both directions of an edge; the bytes of the smaller index come first.
    EXPECT_EQ(CloneStickerStroke::foldEdgeKey(3, 70000), CloneStickerStroke::foldEdgeKey(70000, 3));
    EXPECT_NE(CloneStickerStroke::foldEdgeKey(3, 4), CloneStickerStroke::foldEdgeKey(3, 5));
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : {uint8_t(1), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(1), uint8_t(0), uint8_t(0)})
        h = (h * 0x100000001B3ull) ^ b;
    EXPECT_EQ(CloneStickerStroke::foldEdgeKey(256, 1), h);
}

// A sticker's triangles over a flat grid (sticker place = position) from (x0, y0) to
// (x1, y1), `cells` squares a side, two triangles each.
std::vector<UVTri> foldGrid(float x0, float y0, float x1, float y1, int cells)
{
    std::vector<UVTri> out;
    const auto at = [&](int i, int j) {
        return vec4(x0 + (x1 - x0) * float(i) / float(cells), y0 + (y1 - y0) * float(j) / float(cells), 0, 1);
    };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
            for (const auto& corners : {std::array<vec4, 3>{at(i, j), at(i + 1, j), at(i + 1, j + 1)},
                                        std::array<vec4, 3>{at(i, j), at(i + 1, j + 1), at(i, j + 1)}}) {
                UVTri t;
                for (int c = 0; c < 3; ++c)
                    t.worldPos[c] = t.stickerUV[c] = corners[size_t(c)];
                out.push_back(t);
            }
    return out;
}

// The fold fade-out: a sticker covering its square has no border inside it and fades
// nowhere; one whose surface ends halfway across fades out toward that end, fully in at a
// tenth of the square from it. Triangles with no place (NaN) mark no border.
TEST(CloneStickerStrokeTest, DabsFadeOutTowardWhereTheStickerEndsInsideItsSquare)
{
    constexpr uint32_t kSide = 40;
    std::vector<UVTri> broken = foldGrid(-0.2f, -0.2f, 1.2f, 1.2f, 7);
    UVTri lost;
    for (int c = 0; c < 3; ++c)
        lost.worldPos[c] = vec4(float(c), 5, 5, 1), lost.stickerUV[c] = vec4(std::nanf(""), 0.5f, 0, 1);
    broken.push_back(lost);
    // One large triangle holding the square, its long side through the square's corner.
    UVTri corner;
    const vec4 cornerPlaces[3] = {vec4(-3, -2, 0, 1), vec4(2, -2, 0, 1), vec4(2, 3, 0, 1)};
    for (int c = 0; c < 3; ++c)
        corner.worldPos[c] = corner.stickerUV[c] = cornerPlaces[c];
    const struct {
        const char* what;
        std::vector<UVTri> triangles;
        size_t edges;
    } cases[] = {
        {"covering the square", foldGrid(-0.2f, -0.2f, 1.2f, 1.2f, 7), 0},
        {"with a lost triangle", broken, 0},
        {"a border touching a corner only", {corner}, 0},
        // Of the seven border edges at x 0.5 the two at the ends lie beyond the square's
        // bottom and top; the other borders lie outside it.
        {"ending at x 0.5", foldGrid(-0.2f, -0.2f, 0.5f, 1.2f, 7), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<vec4> edges = CloneStickerStroke::foldFadeEdges(c.triangles);
        const std::vector<uint8_t> mask = CloneStickerStroke::foldFadeMask(edges, kSide);
        ASSERT_EQ(mask.size(), size_t(kSide) * kSide);
        if (c.edges == 0) {
            EXPECT_TRUE(edges.empty());
            EXPECT_EQ(*std::min_element(mask.begin(), mask.end()), 255);
            continue;
        }
        ASSERT_EQ(edges.size(), c.edges);
        for (const vec4& e : edges) {
            EXPECT_FLOAT_EQ(e.x, 0.5f);
            EXPECT_FLOAT_EQ(e.z, 0.5f);
        }
        for (uint32_t y : {5u, 20u, 34u}) {
            const uint8_t* row = &mask[size_t(y) * kSide];
            EXPECT_EQ(row[0], 255) << y;
            EXPECT_EQ(row[15], 255) << y << ": 0.11 from the end";
            // Texel 19's centre lies 0.0125 from it: an eighth of the way in.
            EXPECT_NEAR(row[19], 255 * 0.125, 2) << y;
            EXPECT_NEAR(row[17], 255 * 0.625, 2) << y;
        }
    }
}

TEST(CloneStickerStrokeTest, CornersWeldByPositionAcrossUVSeams)
{
    // Two triangles of a mesh split along a UV seam: the seam's two corners are separate
    // mesh vertices at the same positions, one with -0 where the other has 0.
    CloneStickerStroke::VertexWeld weld;
    const vec4 centre(0.5f, 0.5f, 0, 1);
    const uint32_t a0 = weld.add(0, 0, vec4(0, 0, 0, 1), vec4(0.1f, 0.1f, 0, 1), centre);
    const uint32_t a1 = weld.add(0, 1, vec4(1, 0, 0, 1), vec4(0.9f, 0.1f, 0, 1), centre);
    const uint32_t a2 = weld.add(0, 2, vec4(0, 1, 0, 1), vec4(0.1f, 0.9f, 0, 1), centre);
    const uint32_t b0 = weld.add(1, 0, vec4(1, 0, -0.0f, 1), vec4(0.92f, 0.1f, 0, 1), centre);
    const uint32_t b1 = weld.add(1, 1, vec4(1, 1, 0, 1), vec4(0.9f, 0.9f, 0, 1), centre);
    const uint32_t b2 = weld.add(1, 2, vec4(-0.0f, 1, 0, 1), vec4(0.12f, 0.9f, 0, 1), centre);
    EXPECT_EQ(weld.vertices().size(), 4u) << "six corners, four points";
    EXPECT_EQ(b0, a1) << "the seam's lower corner is one vertex";
    EXPECT_EQ(b2, a2) << "and its upper one, -0 or not";
    EXPECT_NE(b1, a0);
    ASSERT_EQ(weld.vertices()[a1].uses.size(), 2u);
    EXPECT_EQ(weld.vertices()[a1].uses[0].triangle, 0u);
    EXPECT_EQ(weld.vertices()[a1].uses[1].triangle, 1u);
    EXPECT_EQ(weld.vertices()[a1].uses[1].corner, 0u);
    EXPECT_EQ(weld.vertices()[a1].uses[1].brushSticker, -1);
    EXPECT_FLOAT_EQ(weld.found().at(a1).uv.x, 0.92f) << "found with the latest corner's UV";
    EXPECT_EQ(weld.found().at(a1).vertex, a1);
    EXPECT_EQ(weld.vertices()[b1].prevBrushSticker, -1);
    EXPECT_EQ(weld.vertices()[b1].generation, 0);
    // The key is FNV-1 over the three coordinates' bytes.
    uint64_t h = 0xcbf29ce484222325ull;
    for (float c : {1.0f, 2.0f, 3.0f}) {
        uint8_t bytes[4];
        std::memcpy(bytes, &c, 4);
        for (uint8_t b : bytes)
            h = (h * 0x100000001B3ull) ^ b;
    }
    EXPECT_EQ(CloneStickerStroke::VertexWeld::key(vec4(1, 2, 3, 7)), h) << "w is not part of it";
}

}  // namespace
}  // namespace qorv
