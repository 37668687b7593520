#include "bake/engine/Baker.h"
#include "bake/engine/BakerDestinationMesh.h"
#include "bake/engine/BakerPacking.h"
#include "bake/engine/BakerPass.h"
#include "bake/engine/BakerPassAO.h"
#include "bake/engine/BakerPassBentNormal.h"
#include "bake/engine/BakerPassMaterial.h"
#include "bake/engine/BakerSamples.h"
#include "bake/engine/BakerPassNormal.h"
#include "bake/engine/BakerPassNormalHelper.h"
#include "bake/engine/BakerPSDLayers.h"
#include "bake/engine/BakerPassSurface.h"
#include "bake/engine/BakerPassThickness.h"
#include "bake/engine/BakerState.h"
#include "bake/engine/BakerTestMath.h"
#include "bake/engine/BakerTestScene.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "core/Slice.h"
#include "geometry/Mesh.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "material/MaterialLayerCompositor.h"
#include "material/subroutines/SRAlbedo.h"
#include "material/subroutines/SRSurface.h"
#include "render/TraceBackend.h"
#include "render/TraceableMesh.h"
#include "render/TraceableScene.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kSineMapSize = 64;
constexpr float kSineAmplitude = 0.05f;
constexpr float kSinePi = 3.14159265f;

float bakeSineHeight(float x) {
    return kSineAmplitude * std::sin(2.0f * kSinePi * x);
}

struct BakeTestTexel {
    uint8_t red, green, blue;
};

// An opaque BGRA8 texture of width x height texels on UV tile `tile`, texel(x, y)
// giving each one's colour. Null when the image cannot be made.
template <typename TexelAt>
SmartReference<TextureResource> bakeTestTexture(uint32_t width, uint32_t height, const char* name, uint32_t tile,
                                                TexelAt texel) {
    SmartReference<Image> image = Image::create(ImageDesc(width, height, ImageFormat::BGRA8), name);
    if (!image)
        return SmartReference<TextureResource>();
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const BakeTestTexel c = texel(x, y);
            uint8_t* p = image->getData() + (size_t)y * image->getRowSize() + x * 4;
            p[0] = c.blue;
            p[1] = c.green;
            p[2] = c.red;
            p[3] = 255;
        }
    rux::TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    return TextureResource::create(desc, image, 0, tile);
}

// Reads the state's intersections back at its first sample iteration (read-back row 0
// is the map's last row).
class BakerHitsReadPass : public BakerPass {
public:
    BakerHitsReadPass() { configureMap("Hits", "Surface", "baker_test", "hits", "hits", nullptr, false); }
    bool readsIntersections() const override { return true; }
    void process(BakerState& state) override {
        if (state.sampleIndex == 0 && state.intersectionsOutput.valid(false)) {
            words.assign((size_t)state.desc.width * state.desc.height * 2, 0xDEADBEEFu);
            rux::Render::setOutput(&state.intersectionsOutput);
            readBack = rux::Render::copyOutputToMemory(
                words.data(), rux::Rect{0, 0, (uint16_t)state.desc.width, (uint16_t)state.desc.height}, 0);
        }
        state.budget -= state.costPerMap;
    }

    std::vector<uint32_t> words;
    bool readBack = false;
};

// A post task whose execution waits until `released` (failing after a minute).
class BakerOutputHoldTask : public BakerPostTask {
public:
    void execute() override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!released && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(released) << "the hold was never released";
    }
    std::atomic<bool> released{false};
};

// The sine fixture: a low quad over [0, 1]^2 at z = 0 (UV = xy, normal +z) and a high
// grid over it at z = 0.05 sin(2 pi x), both whole-mesh sub-meshes.
class BakerIntersectionsTest : public test::BakerGpuScene {
protected:

    // A bake of the scene at kSineMapSize² into "$HOME/<file>": float RGBA maps when
    // `floatMaps`, else nothing written; over `bounds` (min xyz, max xyz) when given.
    BakerDesc sceneDesc(const std::string& file, bool floatMaps, std::initializer_list<float> bounds = {}) {
        BakerDesc desc;
        desc.traceScene = mScene->getTraceableScene();
        desc.outputPath = std::string(std::getenv("HOME")) + "/" + file;
        if (floatMaps)
            desc.pixelFormat = rux::PIXEL_FORMAT_RGBA_FLOAT32;
        else
            desc.writeFiles = false;
        desc.width = desc.height = kSineMapSize;
        if (bounds.size() == 6)
            std::copy(bounds.begin(), bounds.end(), desc.bounds);
        return desc;
    }

    // The boxplane fixture: a 4 x 4 plane at z = 0 with a box from lo to hi over it as
    // "<name>_high", the bare plane as "<name>_low".
    // The low plane takes `lowUVs` (four corners) when given.
    std::pair<MeshSceneObject*, MeshSceneObject*> addBoxOverPlane(const std::string& name, const float lo[3],
                                                                 const float hi[3],
                                                                 const std::vector<float>& lowUVs = {}) {
        const std::vector<float> planePositions = {-2, -2, 0, 2, -2, 0, 2, 2, 0, -2, 2, 0};
        const std::vector<float> planeNormals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
        const std::vector<float> planeUVs = {0, 0, 1, 0, 1, 1, 0, 1};
        const std::vector<uint32_t> planeTriangles = {0, 1, 2, 0, 2, 3};
        std::vector<float> positions = planePositions, normals = planeNormals, uvs = planeUVs;
        std::vector<uint32_t> triangles = planeTriangles;
        test::bakeAppendBox(lo, hi, positions, normals, uvs, triangles);
        MeshSceneObject* high = addObject((name + "_high").c_str(), positions, normals, uvs, triangles);
        MeshSceneObject* low = addObject((name + "_low").c_str(), planePositions, planeNormals,
                                         lowUVs.empty() ? planeUVs : lowUVs, planeTriangles);
        return {low, high};
    }

    // A cells x cells grid over [0, 1]^2 at z = height(x) (or height(y) along y) with
    // its analytic normals.
    MeshSceneObject* addSineHigh(uint32_t cells, bool alongY = false) {
        std::vector<float> positions, normals, uvs;
        std::vector<uint32_t> triangles;
        for (uint32_t j = 0; j <= cells; ++j)
            for (uint32_t i = 0; i <= cells; ++i) {
                const float x = (float)i / cells, y = (float)j / cells;
                const float t = alongY ? y : x;
                positions.insert(positions.end(), {x, y, bakeSineHeight(t)});
                const float slope = kSineAmplitude * 2.0f * kSinePi * std::cos(2.0f * kSinePi * t);
                const float length = std::sqrt(1.0f + slope * slope);
                if (alongY)
                    normals.insert(normals.end(), {0.0f, -slope / length, 1.0f / length});
                else
                    normals.insert(normals.end(), {-slope / length, 0.0f, 1.0f / length});
                uvs.insert(uvs.end(), {x, y});
            }
        for (uint32_t j = 0; j < cells; ++j)
            for (uint32_t i = 0; i < cells; ++i) {
                const uint32_t a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
                triangles.insert(triangles.end(), {a, b, d, a, d, c});
            }
        return addObject("Sine_high", positions, normals, uvs, triangles);
    }

    MeshSceneObject* addLowQuad() {
        return addObject("Sine_low", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1},
                         {0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2, 0, 2, 3});
    }

    BakerGroup group(MeshSceneObject* low, MeshSceneObject* high, float offsetMin, float offsetMax) const {
        BakerGroup group;
        group.sources.push_back(traced(*high));
        EXPECT_TRUE(group.sources[0]);
        for (const auto& child : low->children)
            group.destinations.push_back(static_cast<SubMeshSceneObject*>(child.get()));
        group.offsetMasks.resize(1);
        group.directionMasks.resize(1);
        group.offsetMin = offsetMin;
        group.offsetMax = offsetMax;
        return group;
    }

    // Bakes the hits of low against high over the offset range; the read-back words.
    std::vector<uint32_t> bakeHits(MeshSceneObject* low, MeshSceneObject* high, float offsetMin, float offsetMax,
                                   BakerPacking& packing) {
        BakerDesc desc = sceneDesc("sine_hits.png", false, {0, 0, -kSineAmplitude, 1, 1, kSineAmplitude});
        BakerHitsReadPass pass;
        Baker baker;
        BakerState state(desc, {group(low, high, offsetMin, offsetMax)}, {&pass});
        if (!runBake(baker, state)) {
            ADD_FAILURE() << "the bake did not finish";
            return {};
        }
        EXPECT_TRUE(pass.readBack);
        packing.renderableBits = state.renderableBits;
        packing.triangleBits = state.triangleBits;
        packing.barycentricBits = state.barycentricBits;
        packing.barycentricScale = state.barycentricScale;
        return pass.words;
    }

    std::vector<MeshSceneObject*> mHighs;
};

// Every texel of the low quad finds the sine surface straight below or above it: the
// hit point rebuilt from the record's triangle and barycentrics lies on the surface at
// the texel's own x and y. A range narrower than the sine leaves its crests unhit.
TEST_F(BakerIntersectionsTest, EveryTexelOfTheLowQuadFindsTheSineSurfaceWithinTheOffsetRange) {
    MeshSceneObject* high = addSineHigh(64);
    MeshSceneObject* low = addLowQuad();
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));
    const Mesh& highMesh = *high->getMesh();

    struct Case {
        float offsetMin, offsetMax;
    };
    for (const Case c : {Case{-0.1f, 0.1f}, Case{-0.02f, 0.02f}}) {
        BakerPacking packing;
        const std::vector<uint32_t> words = bakeHits(low, high, c.offsetMin, c.offsetMax, packing);
        ASSERT_EQ(words.size(), (size_t)kSineMapSize * kSineMapSize * 2);
        EXPECT_EQ(packing.renderableBits + packing.triangleBits + 2 * packing.barycentricBits, 64u);
        uint32_t hits = 0, misses = 0;
        for (uint32_t k = 0; k < kSineMapSize; ++k)
            for (uint32_t i = 0; i < kSineMapSize; ++i) {
                const uint32_t row = kSineMapSize - 1 - k;  // texture row: v = 0 first
                const float x = (i + 0.5f) / kSineMapSize, y = (row + 0.5f) / kSineMapSize;
                const float z = bakeSineHeight(x);
                const BakerPacking::Record record = packing.decode(&words[((size_t)k * kSineMapSize + i) * 2]);
                const bool inRange = z > c.offsetMin + 1e-3f && z < c.offsetMax - 1e-3f;
                const bool outOfRange = z < c.offsetMin - 1e-3f || z > c.offsetMax + 1e-3f;
                if (outOfRange) {
                    ASSERT_EQ(record.renderable, 0u) << "texel " << i << "," << row << " at height " << z;
                    ++misses;
                    continue;
                }
                if (!inRange)
                    continue;
                ASSERT_EQ(record.renderable, 1u) << "texel " << i << "," << row;
                ASSERT_LT(record.triangle, highMesh.triangleCount());
                const uint32_t* corner = highMesh.indices + record.triangle * 3;
                const float* p = highMesh.attrib(Mesh::AttribPosition);
                float hit[3];
                for (int a = 0; a < 3; ++a)
                    hit[a] = p[corner[0] * 3 + a] + record.u * (p[corner[1] * 3 + a] - p[corner[0] * 3 + a]) +
                             record.v * (p[corner[2] * 3 + a] - p[corner[0] * 3 + a]);
                EXPECT_NEAR(hit[0], x, 1e-4f) << "texel " << i << "," << row;
                EXPECT_NEAR(hit[1], y, 1e-4f) << "texel " << i << "," << row;
                // The grid's chords lie within 1e-4 of the sine.
                EXPECT_NEAR(hit[2], z, 2e-4f) << "texel " << i << "," << row;
                ++hits;
            }
        if (c.offsetMax > kSineAmplitude) {
            EXPECT_EQ(hits, kSineMapSize * kSineMapSize) << "the range holds the whole sine";
        } else {
            EXPECT_GT(hits, kSineMapSize * kSineMapSize / 5) << "the sine's zero crossings lie inside the range";
        }
        if (c.offsetMax < kSineAmplitude) {
            EXPECT_GT(misses, kSineMapSize * kSineMapSize / 3) << "the crests lie outside the range";
        }
    }
}

// The maps read from the sine's hits, baked together (the program compiles the trace
// once): the height is the sine's value mapped through the inner and outer distances
// (within 1/255), the position its point within the bounds box, the object ID one
// colour over the single-object map; curvature follows the second derivative
// (positive at the crests, correlation with sin 2 pi x at least 0.95), convexity keeps
// the convex part over black and cavity the concave part under white; the vertex
// colours (red = x, green 0.25) come through the gamma curve as x^2.2 and 0.25^2.2.
TEST_F(BakerIntersectionsTest, MapsReadFromTheSineHits) {
    MeshSceneObject* high = addSineHigh(64);
    Mesh& mesh = *high->getMesh();
    float* colors = mesh.allocAttrib(Mesh::AttribColor, 4);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        const float c[4] = {mesh.attrib(Mesh::AttribPosition)[v * 3], 0.25f, 0.5f, 1.0f};
        std::copy(c, c + 4, colors + (size_t)v * 4);
    }
    MeshSceneObject* low = addLowQuad();
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));

    BakerDesc desc = sceneDesc("sine.exr", true, {0, 0, -kSineAmplitude, 1, 1, kSineAmplitude});
    BakerPassHeight height;
    height.innerDistance = -0.1f;
    height.outerDistance = 0.1f;
    BakerPassPosition position;
    position.normalization = BakerPassPosition::BoundingBox;
    BakerPassObjectID objects;
    BakerPassCurvature curvature;
    BakerPassConvexity convexity;
    BakerPassConcavity cavity;
    curvature.strength = convexity.strength = cavity.strength = 4.0f;
    BakerPassVertexColor vertexColors;
    Baker baker;
    BakerState state(desc, {group(low, high, -0.1f, 0.1f)},
                     {&height, &position, &objects, &curvature, &convexity, &cavity, &vertexColors});
    ASSERT_TRUE(runBake(baker, state)) << "the bake did not finish";

    const char* suffixes[7] = {"height", "position", "objid", "curve", "convex", "cavity", "vertexcolor"};
    SmartReference<Image> maps[7];
    for (int m = 0; m < 7; ++m) {
        maps[m] = ImageLoader::readFile(state.getPath(suffixes[m]).c_str());
        ASSERT_TRUE(maps[m]) << suffixes[m];
        ASSERT_EQ(maps[m]->getFormat(), ImageFormat::RGBA_FLOAT32) << suffixes[m];
    }
    const auto texel = [&](int m, size_t at) { return reinterpret_cast<const float*>(maps[m]->getData()) + at; };
    float worstHeight = 0.0f, worstX = 0.0f, worstZ = 0.0f, worstID = 0.0f, worstColor = 0.0f;
    std::vector<double> curve, expectedCurve;
    double convexAtCrest = 0, convexInTrough = 0, cavityAtCrest = 0, cavityInTrough = 0;
    for (uint32_t row = 0; row < kSineMapSize; ++row)
        for (uint32_t i = 0; i < kSineMapSize; ++i) {
            const float x = (i + 0.5f) / kSineMapSize, z = bakeSineHeight(x);
            const size_t at = ((size_t)row * kSineMapSize + i) * 4;
            worstHeight = std::max(worstHeight, std::fabs(texel(0, at)[0] - (z + 0.1f) / 0.2f));
            worstX = std::max(worstX, std::fabs(texel(1, at)[0] - x));
            worstZ = std::max(worstZ, std::fabs(texel(1, at)[2] - (z + kSineAmplitude) / (2 * kSineAmplitude)));
            const float* id = texel(2, at);
            worstID = std::max({worstID, std::fabs(id[0] - 1.0f), std::fabs(id[1]), std::fabs(id[2])});
            const float* color = texel(6, at);
            worstColor = std::max({worstColor, std::fabs(color[0] - std::pow(x, 2.2f)),
                                   std::fabs(color[1] - std::pow(0.25f, 2.2f))});
            // Curvature away from the map's edge, where neighbours are missing.
            if (row < 2 || row >= kSineMapSize - 2 || i < 2 || i >= kSineMapSize - 2)
                continue;
            curve.push_back(texel(3, at)[0] - 0.5);
            expectedCurve.push_back(std::sin(2.0f * kSinePi * x));
            if (expectedCurve.back() > 0.7) {
                convexAtCrest += texel(4, at)[0];
                cavityAtCrest += texel(5, at)[0];
            } else if (expectedCurve.back() < -0.7) {
                convexInTrough += texel(4, at)[0];
                cavityInTrough += texel(5, at)[0];
            }
        }
    EXPECT_LT(worstHeight, 1.0f / 255.0f);
    EXPECT_LT(worstX, 1e-3f);
    EXPECT_LT(worstZ, 1.0f / 255.0f);
    EXPECT_LT(worstID, 1e-6f) << "the single source object's colour everywhere";
    EXPECT_GE(bakerCorrelation(curve, expectedCurve), 0.95);
    EXPECT_GT(convexAtCrest, convexInTrough);
    EXPECT_GT(cavityAtCrest, cavityInTrough) << "the cavity map darkens the troughs";
    EXPECT_LT(worstColor, 2e-3f);
}

// "Smooth Cage": a tent of two flat faces meeting at a ridge (its vertices split there,
// each with its face's normal) starts the rays of both ridge copies along one direction,
// straight up between the faces; without it each copy takes its face's normal. The
// user's mesh gains no attribute either way.
TEST_F(BakerIntersectionsTest, SmoothCageStartsRaysAlongDirectionsAveragedAcrossHardEdges) {
    const float n = std::sqrt(0.5f);
    MeshSceneObject* tent = addObject("Tent_low", {0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 1, 0.5f, 0, 1, 0,
                                                   0.5f, 0, 0.5f, 1, 0, 0, 1, 1, 0, 0.5f, 1, 0.5f},
                                      {-n, 0, n, -n, 0, n, -n, 0, n, -n, 0, n, n, 0, n, n, 0, n, n, 0, n, n, 0, n},
                                      {0, 0, 0.5f, 0, 0.5f, 1, 0, 1, 0.5f, 0, 1, 0, 1, 1, 0.5f, 1},
                                      {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7});
    const auto* part = static_cast<const SubMeshSceneObject*>(tent->children[0].get());
    for (const int32_t directions : {1, 0, -1}) {
        const std::unique_ptr<BakerDestinationMesh> mesh = BakerDestinationMesh::build(*part, false, 1, directions);
        ASSERT_TRUE(mesh);
        // Vertex 1 (left face) and 4 (right face) are the two copies of one ridge corner.
        const float* left = mesh->vertexData.data() + 1 * BakerDestinationMesh::kFloatsPerVertex + 5;
        const float* right = mesh->vertexData.data() + 4 * BakerDestinationMesh::kFloatsPerVertex + 5;
        if (directions == 1) {
            EXPECT_NEAR(left[0], 0.0f, 1e-4f) << "smoothed: straight up";
            EXPECT_NEAR(right[0], 0.0f, 1e-4f);
            EXPECT_NEAR(left[2], 1.0f, 1e-4f);
        } else {
            EXPECT_NEAR(left[0], -n, 1e-4f) << "each face's normal (" << directions << ")";
            EXPECT_NEAR(right[0], n, 1e-4f);
        }
    }
    EXPECT_EQ(tent->getMesh()->attrib(Mesh::AttribBakeDirection), nullptr) << "the user's mesh is left as it is";
}

// Tangent and object normals of the sine against its analytic normal (mean within 1
// degree, 99th percentile within 3): along x right-handed, along y left-handed (y
// inverted) and with "Flip Y" on a right-handed bake (y inverted too).
TEST_F(BakerIntersectionsTest, NormalMapsOfTheSineMatchItsAnalyticNormals) {
    struct Case {
        bool alongY;
        int32_t orientation;
        uint8_t flipY;
        float ySign;
    };
    for (const Case c : {Case{false, 0, 0, 1.0f}, Case{true, 1, 0, -1.0f}, Case{true, 0, 1, -1.0f}}) {
        SetUp();
        MeshSceneObject* high = addSineHigh(64, c.alongY);
        MeshSceneObject* low = addLowQuad();
        mScene->update();
        ASSERT_TRUE(mScene->updateRayTracing(false, false));
        BakerDesc desc = sceneDesc("sine_n.exr", true);
        desc.tangentOrientation = c.orientation;
        BakerPassNormal tangent;
        tangent.flipY = c.flipY;
        BakerPassNormalObj object;
        object.flipY = c.flipY;
        Baker baker;
        BakerState state(desc, {group(low, high, -0.1f, 0.1f)}, {&tangent, &object});
        ASSERT_TRUE(runBake(baker, state)) << "the bake did not finish";
        for (const char* suffix : {"normal", "normalobj"}) {
            SmartReference<Image> map = ImageLoader::readFile(state.getPath(suffix).c_str());
            ASSERT_TRUE(map) << suffix;
            ASSERT_EQ(map->getFormat(), ImageFormat::RGBA_FLOAT32) << suffix;
            // Flips and orientation act on both maps; the y sign only matters along y.
            std::vector<float> angles;
            for (uint32_t row = 0; row < kSineMapSize; ++row)
                for (uint32_t i = 0; i < kSineMapSize; ++i) {
                    // Files are upright: row 0 holds the top of the UV square.
                    const float t = c.alongY ? 1.0f - (row + 0.5f) / kSineMapSize : (i + 0.5f) / kSineMapSize;
                    const float slope = kSineAmplitude * 2.0f * kSinePi * std::cos(2.0f * kSinePi * t);
                    float expected[3] = {c.alongY ? 0.0f : -slope, c.alongY ? -slope * c.ySign : 0.0f, 1.0f};
                    const float* texel = reinterpret_cast<const float*>(map->getData()) + ((size_t)row * kSineMapSize + i) * 4;
                    float got[3], dot = 0.0f, gotLength = 0.0f, expectedLength = 0.0f;
                    for (int a = 0; a < 3; ++a) {
                        got[a] = texel[a] * 2.0f - 1.0f;
                        dot += got[a] * expected[a];
                        gotLength += got[a] * got[a];
                        expectedLength += expected[a] * expected[a];
                    }
                    const float cosine = dot / std::sqrt(gotLength * expectedLength);
                    angles.push_back(std::acos(std::min(1.0f, cosine)) * 180.0f / kSinePi);
                }
            std::sort(angles.begin(), angles.end());
            float mean = 0.0f;
            for (float a : angles)
                mean += a / angles.size();
            EXPECT_LE(mean, 1.0f) << suffix << " along " << (c.alongY ? "y" : "x");
            EXPECT_LE(angles[angles.size() * 99 / 100], 3.0f) << suffix << " along " << (c.alongY ? "y" : "x");
        }
        TearDown();
    }
}

// A tangent-space map decodes in the frame the renderer builds for the bake's tangent
// method: the low quad carries its own frame, its bitangent leaning against the tangent
// (T = +x, B along (-0.5, 1, 0)), which "3DS Max" keeps as it is (only normalised). The
// sine along y read back as the renderer does (T n.x + B n.y + N n.z) gives its
// analytic normal (mean within 1 degree, 99th percentile within 3); a map made in the
// frame taken as orthonormal leans up to 8 degrees.
TEST_F(BakerIntersectionsTest, TangentNormalsDecodeInTheFrameOfTheTangentMethod) {
    MeshSceneObject* high = addSineHigh(64, true);
    std::vector<float> tangents, bitangents;
    for (int v = 0; v < 4; ++v) {
        tangents.insert(tangents.end(), {1, 0, 0});
        bitangents.insert(bitangents.end(), {-0.5f, 1, 0});
    }
    MeshSceneObject* low = addObject("Sine_low", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
                                     {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 1, 1, 0, 1},
                                     {0, 1, 2, 0, 2, 3}, tangents, bitangents);
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));
    BakerDesc desc = sceneDesc("sheared_n.exr", true);
    desc.tangentSpace = 3;
    BakerPassNormal tangent;
    Baker baker;
    BakerState state(desc, {group(low, high, -0.1f, 0.1f)}, {&tangent});
    ASSERT_TRUE(runBake(baker, state)) << "the bake did not finish";
    SmartReference<Image> map = ImageLoader::readFile(state.getPath("normal").c_str());
    ASSERT_TRUE(map);
    const float bLength = std::sqrt(1.25f);
    const float T[3] = {1, 0, 0}, B[3] = {-0.5f / bLength, 1.0f / bLength, 0}, N[3] = {0, 0, 1};
    std::vector<float> angles;
    for (uint32_t row = 0; row < kSineMapSize; ++row)
        for (uint32_t i = 0; i < kSineMapSize; ++i) {
            const float v = 1.0f - (row + 0.5f) / kSineMapSize;
            const float slope = kSineAmplitude * 2.0f * kSinePi * std::cos(2.0f * kSinePi * v);
            const float expected[3] = {0.0f, -slope, 1.0f};
            const float* texel = reinterpret_cast<const float*>(map->getData()) + ((size_t)row * kSineMapSize + i) * 4;
            float n[3], r[3] = {0, 0, 0};
            for (int a = 0; a < 3; ++a)
                n[a] = texel[a] * 2.0f - 1.0f;
            for (int a = 0; a < 3; ++a)
                r[a] = T[a] * n[0] + B[a] * n[1] + N[a] * n[2];
            float dot = 0.0f, rLength = 0.0f, eLength = 0.0f;
            for (int a = 0; a < 3; ++a) {
                dot += r[a] * expected[a];
                rLength += r[a] * r[a];
                eLength += expected[a] * expected[a];
            }
            angles.push_back(std::acos(std::min(1.0f, dot / std::sqrt(rLength * eLength))) * 180.0f / kSinePi);
        }
    std::sort(angles.begin(), angles.end());
    float mean = 0.0f;
    for (float a : angles)
        mean += a / angles.size();
    EXPECT_LE(mean, 1.0f);
    EXPECT_LE(angles[angles.size() * 99 / 100], 3.0f);
}

TEST(BakerPassNormal, FlipVectorFollowsFlipsAndOrientation) {
    struct Case {
        uint8_t x, y, z;
        int32_t orientation;
        vec3 flip;
    };
    const Case cases[] = {
        {0, 0, 0, 0, vec3(1, 1, 1)},
        {0, 0, 0, 1, vec3(1, -1, 1)},
        {0, 1, 0, 0, vec3(1, -1, 1)},
        {0, 1, 0, 1, vec3(1, 1, 1)},
        {1, 0, 1, 0, vec3(-1, 1, -1)},
    };
    for (const Case& c : cases) {
        const vec3 f = BakerPassNormal::flipVector(c.x, c.y, c.z, c.orientation);
        EXPECT_EQ(f.x, c.flip.x);
        EXPECT_EQ(f.y, c.flip.y);
        EXPECT_EQ(f.z, c.flip.z);
    }
}

// Whether the ray from o along d meets the box [lo, hi] (slab test).
bool bakeAORayMeetsBox(const float o[3], const float d[3], const float lo[3], const float hi[3]) {
    float near = 0.0f, far = 1e30f;
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(d[a]) < 1e-12f) {
            if (o[a] < lo[a] || o[a] > hi[a])
                return false;
            continue;
        }
        float t0 = (lo[a] - o[a]) / d[a], t1 = (hi[a] - o[a]) / d[a];
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
    }
    return near <= far;
}

// The boxplane fixture: the low plane over [-2, 2]^2 (UV [0, 1]^2) under a high plane
// with a box floating over [-0.5, 0.5]^2 at z 0.5 to 1. Each texel's occlusion, uniform
// and cosine weighted, against the exact visibility of the box along the same
// directions the bake's iterations take (mean error within 0.03). The uniform map also
// has the floor: the plane y = -2 below the bounds, which every ray heading down
// (y < 0) reaches, each counting half blocked at strength 0.5. Texels take their rays
// in their own order, so where every direction matters (the floor) the map is judged
// by its means: away from the box and over the whole map, within 0.01.
TEST_F(BakerIntersectionsTest, AmbientOcclusionUnderAFloatingBoxMatchesItsExactVisibility) {
    const float lo[3] = {-0.5f, -0.5f, 0.5f}, hi[3] = {0.5f, 0.5f, 1.0f};
    const auto [low, high] = addBoxOverPlane("Box", lo, hi);
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));

    BakerDesc desc = sceneDesc("boxplane.exr", true, {-2, -2, 0, 2, 2, 1});
    BakerPassAO uniform;
    uniform.rayCount = 64;
    uniform.floorOcclusion = true;
    uniform.floorStrength = 0.5f;
    BakerPassAO2 cosine;
    cosine.rayCount = 64;
    cosine.cosineWeight = -1.0f;
    Baker baker;
    BakerState state(desc, {group(low, high, -0.1f, 0.1f)}, {&uniform, &cosine});
    // As costly as a big map: each iteration traces 6 x 6 tiles, 8 budget units a call,
    // so an iteration spans several calls and a tile out of place shows in the map.
    state.costPerMap = 64;
    ASSERT_EQ(BakerPassAO::tilesPerSide(uniform.costEstimate(state), false, kSineMapSize, kSineMapSize), 6u);
    for (int calls = 0; !baker.process(state, 8); ++calls) {
        ASSERT_LT(calls, 100000) << "the bake did not finish";
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // the writes run on the job queue
    }
    ASSERT_EQ(state.stage, Baker::kStageDone);

    for (const BakerPassAO* pass : {(const BakerPassAO*)&uniform, (const BakerPassAO*)&cosine}) {
        SmartReference<Image> map = ImageLoader::readFile(state.getPath(pass->map.suffix).c_str());
        ASSERT_TRUE(map) << pass->map.suffix;
        float weights[2];
        BakerPassAO::cosineScaleBias(pass->cosineWeight, weights);
        double error = 0.0, occlusion = 0.0, bias = 0.0, farGot = 0.0, farExpected = 0.0, far = 0.0;
        for (uint32_t row = 0; row < kSineMapSize; ++row)
            for (uint32_t i = 0; i < kSineMapSize; ++i) {
                const float x = -2.0f + 4.0f * (i + 0.5f) / kSineMapSize;
                const float y = -2.0f + 4.0f * (1.0f - (row + 0.5f) / kSineMapSize);
                const float origin[3] = {x, y, 1e-4f};
                double expected = 0.0;
                for (uint32_t s = 0; s < 16; ++s) {
                    int32_t range[2];
                    BakerPassAO::rayRange(pass->rayCount, 1, s, 1, range);
                    double open = 0.0, total = 0.0;
                    for (int32_t k = range[0]; k < range[0] + range[1]; ++k) {
                        const float* d = BakerSamples::HemisphereRays[k & 4095];
                        const double w = weights[0] * d[2] + weights[1];
                        const double floor = d[1] < 0.0f ? pass->floorParameter() : 0.0;
                        open += bakeAORayMeetsBox(origin, d, lo, hi) ? 0.0 : (1.0 - floor) * w;
                        total += w;
                    }
                    expected += (total > 0.0 ? open / total : 1.0) / 16.0;
                }
                const float got = reinterpret_cast<const float*>(map->getData())[((size_t)row * kSineMapSize + i) * 4];
                error += std::fabs(got - expected) / (kSineMapSize * kSineMapSize);
                bias += (got - expected) / (kSineMapSize * kSineMapSize);
                occlusion += (1.0 - expected) / (kSineMapSize * kSineMapSize);
                if (std::fabs(x) > 1.5f || std::fabs(y) > 1.5f)
                    farGot += got, farExpected += expected, far += 1.0;
            }
        if (pass->floorOcclusion) {
            EXPECT_NEAR(farGot / far, farExpected / far, 0.01) << pass->map.suffix << ": the floor away from the box";
            EXPECT_LT(farGot / far, 0.85) << pass->map.suffix << ": the floor darkens the open plane";
            EXPECT_NEAR(bias, 0.0, 0.01) << pass->map.suffix;
        } else {
            EXPECT_LE(error, 0.03) << pass->map.suffix;
        }
        EXPECT_GT(occlusion, 0.05) << pass->map.suffix << ": the box shades the plane";
    }
}

// A one-sided roof over the plane, facing up: the plane's occlusion rays meet only its
// back faces, which block them only when the map is two-sided. The same pass baked
// again after "Two-Sided" is switched on takes the other trace program (the setting
// takes effect without a restart), and off again the first.
TEST_F(BakerIntersectionsTest, TwoSidedOcclusionTakesEffectOnTheNextBake) {
    std::vector<float> positions = {-2, -2, 0, 2, -2, 0, 2, 2, 0, -2, 2, 0, -1, -1, 0.5f, 1, -1, 0.5f, 1, 1, 0.5f, -1, 1, 0.5f};
    std::vector<float> normals(24, 0.0f);
    for (size_t i = 2; i < normals.size(); i += 3)
        normals[i] = 1.0f;
    const std::vector<float> uvs = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1};
    MeshSceneObject* high = addObject("Roof_high", positions, normals, uvs, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7});
    MeshSceneObject* low = addObject("Roof_low", {-2, -2, 0, 2, -2, 0, 2, 2, 0, -2, 2, 0},
                                     {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2, 0, 2, 3});
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));

    BakerPassAO ao;
    ao.rayCount = 16;
    constexpr uint32_t size = 32;
    auto underTheRoof = [&](bool twoSided) {
        ao.twoSided = twoSided;
        BakerDesc desc = sceneDesc("roof.exr", true, {-2, -2, 0, 2, 2, 0.5f});
        desc.width = desc.height = size;
        Baker baker;
        BakerState state(desc, {group(low, high, -0.1f, 0.1f)}, {&ao});
        if (!runBake(baker, state))
            return -1.0;
        SmartReference<Image> map = ImageLoader::readFile(state.getPath(ao.map.suffix).c_str());
        if (!map)
            return -1.0;
        // The middle quarter of the map lies under the roof.
        double sum = 0.0;
        for (uint32_t row = size * 3 / 8; row < size * 5 / 8; ++row)
            for (uint32_t i = size * 3 / 8; i < size * 5 / 8; ++i)
                sum += reinterpret_cast<const float*>(map->getData())[((size_t)row * size + i) * 4];
        return sum / (size * size / 16);
    };
    EXPECT_GT(underTheRoof(false), 0.99) << "one-sided: the roof's back faces let the rays through";
    EXPECT_LT(underTheRoof(true), 0.6) << "two-sided: the roof shades the plane";
    EXPECT_GT(underTheRoof(false), 0.99) << "one-sided again";
}

// The boxplane fixture again: each texel's bent normal against the cosine-weighted mean
// of the same iterations' directions that miss the box (mean component error within
// 0.03); it leans away from the box beside it. The low plane's UVs are turned a quarter
// (u runs along +y, v along -x) while the high plane's are not, so the tangent-space map
// must take the low surface's frame, not the hit's. A left-handed bake negates y in
// tangent space only; the object-space map takes its X flip alone. As costly as a big
// map, each iteration traces 6 x 6 tiles over several calls.
TEST_F(BakerIntersectionsTest, BentNormalsBesideAFloatingBoxLeanAwayFromIt) {
    const float lo[3] = {-0.5f, -0.5f, 0.5f}, hi[3] = {0.5f, 0.5f, 1.0f};
    const auto [low, high] = addBoxOverPlane("Bent", lo, hi, {0, 1, 0, 0, 1, 0, 1, 1});
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));

    BakerDesc desc = sceneDesc("bent.exr", true, {-2, -2, 0, 2, 2, 1});
    desc.tangentOrientation = 1;
    BakerPassBentNormal tangent;
    tangent.rayCount = 64;
    BakerPassBentNormalObj object;
    object.rayCount = 64;
    object.flipX = true;
    Baker baker;
    BakerState state(desc, {group(low, high, -0.1f, 0.1f)}, {&tangent, &object});
    state.costPerMap = 64;
    ASSERT_EQ(BakerPassAO::tilesPerSide(tangent.costEstimate(state), false, kSineMapSize, kSineMapSize), 6u);
    bool spanned = false;
    for (int calls = 0; !baker.process(state, 8); ++calls) {
        ASSERT_LT(calls, 100000) << "the bake did not finish";
        spanned = spanned || state.pendingWork > 0;
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // the writes run on the job queue
    }
    ASSERT_EQ(state.stage, Baker::kStageDone);
    EXPECT_TRUE(spanned) << "an iteration's tiles span several calls";

    // Object-space (x, y, z) in each map's frame: the tangent is +y, the bitangent -x.
    struct Case {
        const BakerPassBentNormal* pass;
        float flip[3];
        int axis[3];    // the object axis each component reads
        float sign[3];  // and its sign
    };
    for (const Case& c : {Case{&tangent, {1, -1, 1}, {1, 0, 2}, {1, -1, 1}}, Case{&object, {-1, 1, 1}, {0, 1, 2}, {1, 1, 1}}}) {
        SmartReference<Image> map = ImageLoader::readFile(state.getPath(c.pass->map.suffix).c_str());
        ASSERT_TRUE(map) << c.pass->map.suffix;
        double error = 0.0, leanRight = 0.0;
        for (uint32_t row = 0; row < kSineMapSize; ++row)
            for (uint32_t i = 0; i < kSineMapSize; ++i) {
                // The file's first row holds v = 0; u = (y + 2) / 4, v = (2 - x) / 4.
                const float u = (i + 0.5f) / kSineMapSize, v = (row + 0.5f) / kSineMapSize;
                const float x = 2.0f - 4.0f * v, y = 4.0f * u - 2.0f;
                const float origin[3] = {x, y, 1e-4f};
                double expected[3] = {0, 0, 0};
                for (uint32_t s = 0; s < 16; ++s) {
                    int32_t range[2];
                    BakerPassAO::rayRange(c.pass->rayCount, 1, s, 1, range);
                    double sum[3] = {0, 0, 0};
                    for (int32_t k = range[0]; k < range[0] + range[1]; ++k) {
                        const float* d = BakerSamples::HemisphereRays[k & 4095];
                        if (!bakeAORayMeetsBox(origin, d, lo, hi))
                            for (int a = 0; a < 3; ++a)
                                sum[a] += d[a] * d[2];
                    }
                    const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
                    for (int a = 0; a < 3; ++a)
                        expected[a] += (length > 0 ? sum[a] / length : (a == 2 ? 1.0 : 0.0)) / 16.0;
                }
                const float* got = reinterpret_cast<const float*>(map->getData()) + ((size_t)row * kSineMapSize + i) * 4;
                for (int a = 0; a < 3; ++a) {
                    const double want = c.flip[a] * c.sign[a] * expected[c.axis[a]];
                    error += std::fabs((got[a] * 2.0 - 1.0) - want) / (3.0 * kSineMapSize * kSineMapSize);
                }
                // Right of the box (x in 0.6..1.2, |y| < 0.3) the open side is +x.
                if (x > 0.6f && x < 1.2f && std::fabs(y) < 0.3f)
                    for (int a = 0; a < 3; ++a)
                        if (c.axis[a] == 0)
                            leanRight += c.flip[a] * c.sign[a] * (got[a] * 2.0 - 1.0);
            }
        EXPECT_LE(error, 0.03) << c.pass->map.suffix;
        EXPECT_GT(leanRight, 0.0) << c.pass->map.suffix << ": beside the box the bent normal leans away from it";
    }
}

TEST(BakerPassAO, RayShareAndWeightsOfAnIteration) {
    int32_t range[2];
    BakerPassAO::rayRange(256, 1, 0, 1, range);
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[1], 16) << "256 rays over 16 iterations";
    BakerPassAO::rayRange(0, 1, 3, 1, range);
    EXPECT_EQ(range[1], 1) << "0 rays count as 1";
    BakerPassAO::rayRange(10000, 32, 31, 1, range);
    EXPECT_EQ(range[0], 4096 * 31 / 32) << "10000 rays count as 4096";
    float w[2];
    const float cases[3][3] = {{0, 0, 1}, {1, -1, 1}, {-1, 1, 0}};
    for (const auto& c : cases) {
        BakerPassAO::cosineScaleBias(c[0], w);
        EXPECT_EQ(w[0], c[1]);
        EXPECT_EQ(w[1], c[2]);
    }
    // Tiles per side: one while a tile's cost is within the limit (16 at once, 1
    // interactively), then even counts; never narrower than 8 texels.
    const struct {
        int64_t cost;
        bool atOnce;
        uint32_t size, tiles;
    } tiles[] = {{1, false, 256, 1}, {16, true, 256, 1}, {100, true, 256, 4}, {100, false, 256, 8},
                 {100, false, 32, 4}, {1000000, false, 4096, 512}, {5, false, 4, 1}};
    for (const auto& t : tiles)
        EXPECT_EQ(BakerPassAO::tilesPerSide(t.cost, t.atOnce, t.size, t.size), t.tiles)
            << t.cost << " " << t.atOnce << " " << t.size;
    // The floor's strength reaches the shader only while the floor occludes, within 0..1.
    const struct {
        bool on;
        float strength, sent;
    } floors[] = {{false, 0.8f, 0.0f}, {true, 0.8f, 0.8f}, {true, 3.0f, 1.0f}, {true, -1.0f, 0.0f},
                  {true, std::nanf(""), 0.0f}};
    for (const auto& f : floors) {
        BakerPassAO pass;
        pass.floorOcclusion = f.on;
        pass.floorStrength = f.strength;
        EXPECT_EQ(pass.floorParameter(), f.sent) << f.on << " " << f.strength;
    }
}

// Two slabs, 0.1 and 0.3 thick under their tops (the lows, one UV half each, one group
// each): the thin half of the thickness map is thinner than the thick half, both
// above black; the group ID map tells the halves apart.
TEST_F(BakerIntersectionsTest, ThicknessOfAThinSlabIsBelowThatOfAThickOne) {
    std::vector<BakerGroup> groups;
    const float thickness[2] = {0.1f, 0.3f};
    for (int k = 0; k < 2; ++k) {
        std::vector<float> positions, normals, uvs;
        std::vector<uint32_t> triangles;
        const float x0 = 2.0f * k;
        const float lo[3] = {x0, 0.0f, -thickness[k]}, hi[3] = {x0 + 1.0f, 1.0f, 0.0f};
        test::bakeAppendBox(lo, hi, positions, normals, uvs, triangles);
        MeshSceneObject* high = addObject(k ? "Thick_high" : "Thin_high", positions, normals, uvs, triangles);
        const float u0 = 0.5f * k;
        MeshSceneObject* low = addObject(k ? "Thick_low" : "Thin_low", {x0, 0, 0, x0 + 1, 0, 0, x0 + 1, 1, 0, x0, 1, 0},
                                         {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1},
                                         {u0, 0, u0 + 0.5f, 0, u0 + 0.5f, 1, u0, 1}, {0, 1, 2, 0, 2, 3});
        groups.push_back({});
        groups.back().destinations.push_back(static_cast<SubMeshSceneObject*>(low->children[0].get()));
        groups.back().offsetMasks.resize(1);
        groups.back().directionMasks.resize(1);
        groups.back().offsetMin = -0.05f;
        groups.back().offsetMax = 0.05f;
        mHighs.push_back(high);
    }
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));
    for (size_t k = 0; k < 2; ++k) {
        groups[k].sources.push_back(traced(*mHighs[k]));
        ASSERT_TRUE(groups[k].sources[0]);
    }
    BakerDesc desc = sceneDesc("slab.exr", true, {0, 0, -0.3f, 3, 1, 0});
    BakerPassThickness pass;
    pass.rayCount = 64;
    pass.thicknessGamma = false;
    BakerPassGroupID groupIDs;
    Baker baker;
    BakerState state(desc, groups, {&pass, &groupIDs});
    ASSERT_TRUE(runBake(baker, state)) << "the bake did not finish";
    SmartReference<Image> map = ImageLoader::readFile(state.getPath("thickness").c_str());
    ASSERT_TRUE(map);
    double mean[2] = {0, 0};
    for (uint32_t row = 0; row < kSineMapSize; ++row)
        for (uint32_t i = 0; i < kSineMapSize; ++i) {
            // Inner texels only: near the slab's sides rays leave through them.
            const uint32_t column = i % (kSineMapSize / 2);
            if (column < 8 || column >= kSineMapSize / 2 - 8 || row < 8 || row >= kSineMapSize - 8)
                continue;
            const float value = reinterpret_cast<const float*>(map->getData())[((size_t)row * kSineMapSize + i) * 4];
            mean[i < kSineMapSize / 2 ? 0 : 1] += value;
        }
    EXPECT_GT(mean[0], 0.0);
    EXPECT_LT(mean[0], mean[1]) << "the thin slab reads thinner";
    // Oblique rays of the thick slab leave through its sides sooner: less than 3 times.
    EXPECT_GT(mean[1] / mean[0], 1.5) << "linear thickness (no gamma) grows with the slab";

    // The group ID map: one colour a group, the first red.
    SmartReference<Image> ids = ImageLoader::readFile(state.getPath("grpid").c_str());
    ASSERT_TRUE(ids);
    uint32_t matching = 0;
    for (uint32_t row = 0; row < kSineMapSize; ++row)
        for (uint32_t i = 0; i < kSineMapSize; ++i) {
            const float* t = reinterpret_cast<const float*>(ids->getData()) + ((size_t)row * kSineMapSize + i) * 4;
            const bool red = t[0] == 1.0f && t[1] == 0.0f && t[2] == 0.0f;
            matching += red == (i < kSineMapSize / 2) ? 1 : 0;
        }
    EXPECT_GE(matching, kSineMapSize * kSineMapSize * 995 / 1000) << "group 0 red, group 1 another colour";
}

// A cage (the low quad's layout raised over the sine) casts each texel's ray from the
// cage point down through the low surface: with an offset range that stops short of
// the crests every texel still meets the sine at its own x and y. A cage that dips
// into the crests (z = 0.03) misses them, and the bake reports that share.
TEST_F(BakerIntersectionsTest, ACageCastsRaysFromItsSurfaceThroughTheLowOne) {
    MeshSceneObject* high = addSineHigh(64);
    MeshSceneObject* low = addLowQuad();
    const auto addCage = [&](const char* name, float z) {
        return addObject(name, {0, 0, z, 1, 0, z, 1, 1, z, 0, 1, z}, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1},
                         {0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2, 0, 2, 3});
    };
    MeshSceneObject* enclosing = addCage("SineCage_high", 0.1f);
    MeshSceneObject* shallow = addCage("SineShallow_high", 0.03f);
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));
    const Mesh& highMesh = *high->getMesh();
    // Crests above 0.03: where 0.05 sin(2 pi x) > 0.03.
    const double shallowMiss = (3.14159265358979 - 2.0 * std::asin(0.6)) / (2.0 * 3.14159265358979);

    struct Case {
        const char* name;
        MeshSceneObject* cage;
        double missShare;
    };
    for (const Case& c : {Case{"enclosing", enclosing, 0.0}, Case{"shallow", shallow, shallowMiss}}) {
        SCOPED_TRACE(c.name);
        BakerDesc desc = sceneDesc(std::string("cage_") + c.name + ".png", false, {0, 0, -kSineAmplitude, 1, 1, kSineAmplitude});
        BakerHitsReadPass pass;
        Baker baker;
        BakerGroup g = group(low, high, -0.1f, 0.02f);
        g.cageMeshes.push_back(c.cage);
        BakerState state(desc, {g}, {&pass});
        ASSERT_TRUE(runBake(baker, state)) << "the bake did not finish";
        ASSERT_EQ(pass.words.size(), (size_t)kSineMapSize * kSineMapSize * 2);
        EXPECT_NEAR(state.unmetTexelShare, c.missShare, 0.03);
        BakerPacking packing;
        packing.renderableBits = state.renderableBits;
        packing.triangleBits = state.triangleBits;
        packing.barycentricBits = state.barycentricBits;
        packing.barycentricScale = state.barycentricScale;
        const float* p = highMesh.attrib(Mesh::AttribPosition);
        uint32_t checked = 0;
        for (uint32_t k = 0; k < kSineMapSize; ++k)
            for (uint32_t i = 0; i < kSineMapSize; ++i) {
                const uint32_t row = kSineMapSize - 1 - k;  // texture row: v = 0 first
                const float x = (i + 0.5f) / kSineMapSize, y = (row + 0.5f) / kSineMapSize;
                const BakerPacking::Record record = packing.decode(&pass.words[((size_t)k * kSineMapSize + i) * 2]);
                const bool crest = bakeSineHeight(x) > 0.03f - 1e-3f;
                if (c.cage == shallow && crest)
                    continue;
                ASSERT_EQ(record.renderable, 1u) << "texel " << i << "," << row;
                ASSERT_LT(record.triangle, highMesh.triangleCount());
                const uint32_t* corner = highMesh.indices + record.triangle * 3;
                float hit[3];
                for (int a = 0; a < 3; ++a)
                    hit[a] = p[corner[0] * 3 + a] + record.u * (p[corner[1] * 3 + a] - p[corner[0] * 3 + a]) +
                             record.v * (p[corner[2] * 3 + a] - p[corner[0] * 3 + a]);
                EXPECT_NEAR(hit[0], x, 1e-4f) << "texel " << i << "," << row;
                EXPECT_NEAR(hit[1], y, 1e-4f) << "texel " << i << "," << row;
                ++checked;
            }
        EXPECT_GT(checked, kSineMapSize * kSineMapSize / 2);
    }
}

// The share of drawn texels whose ray met no source is logged once a bake (however
// many sample iterations), and UVs that draw no texel are logged too; the bake finishes
// either way. With a range of +-0.02 the sine (amplitude 0.05) is missed where
// |sin 2 pi x| > 0.4: 1 - 2 asin(0.4) / pi of the quad.
TEST_F(BakerIntersectionsTest, TexelsMeetingNoSourceAndUncoveredUVsAreReportedOnce) {
    MeshSceneObject* high = addSineHigh(64);
    MeshSceneObject* low = addLowQuad();
    // A quad whose UVs lie wholly outside the map.
    MeshSceneObject* offMap = addObject("Off_low", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
                                        {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {2, 2, 3, 2, 3, 3, 2, 3},
                                        {0, 1, 2, 0, 2, 3});
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));
    const double expectedMissShare = 1.0 - 2.0 * std::asin(0.4) / 3.14159265358979;

    struct Case {
        const char* name;
        MeshSceneObject* low;
        float offsetMin, offsetMax;
        bool uncovered;
        double missShare;
        const char* message;  // the expected warning, null for none
        bool sourceless = false;
    };
    const Case cases[] = {
        {"enclosing", low, -0.1f, 0.1f, false, 0.0, nullptr},
        {"narrow", low, -0.02f, 0.02f, false, expectedMissShare, "of the covered texels"},
        {"offmap", offMap, -0.1f, 0.1f, true, 0.0, "UVs cover no texel"},
        // Every high mesh hidden from the trace: the UVs are fine, the sources are missing.
        {"sourceless", low, -0.1f, 0.1f, false, 0.0, "no group has a traced high mesh", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BakerDesc desc = sceneDesc(std::string("reach_") + c.name + ".png", false, {0, 0, -kSineAmplitude, 1, 1, kSineAmplitude});
        desc.samples = 3;
        BakerHitsReadPass pass;
        Baker baker;
        const uint32_t logStart = Log::getBufferLength(false);
        BakerGroup paired = group(c.low, high, c.offsetMin, c.offsetMax);
        if (c.sourceless)
            paired.sources.clear();
        BakerState state(desc, {paired}, {&pass});
        ASSERT_TRUE(runBake(baker, state)) << "the bake did not finish";
        EXPECT_EQ(state.uncoveredUVs, c.uncovered);
        EXPECT_NEAR(state.unmetTexelShare, c.missShare, 0.03);
        std::string log;
        Log::getBuffer(log, false);
        log = log.substr(std::min<size_t>(logStart, log.size()));
        const std::string subject = "bake \"" + desc.outputPath + "\"";
        size_t reports = 0;
        for (size_t at = log.find(subject); at != std::string::npos; at = log.find(subject, at + 1))
            ++reports;
        if (!c.message) {
            EXPECT_EQ(reports, 0u) << log;
            continue;
        }
        EXPECT_EQ(reports, 1u) << "one report a bake: " << log;
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
}

// Equal inner and outer distances make the height mapping infinite: the texels are
// left as background (never infinity or NaN in the file) and one warning names the map.
TEST_F(BakerIntersectionsTest, HeightWithEqualDistancesLeavesBackgroundAndWarns) {
    MeshSceneObject* high = addSineHigh(16);
    MeshSceneObject* low = addLowQuad();
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));
    BakerDesc desc = sceneDesc("flat.exr", true);
    BakerPassHeight height;
    height.innerDistance = height.outerDistance = 0.1f;
    Baker baker;
    BakerState state(desc, {group(low, high, -0.1f, 0.1f)}, {&height});
    ASSERT_TRUE(runBake(baker, state)) << "the bake did not finish";
    SmartReference<Image> map = ImageLoader::readFile(state.getPath("height").c_str());
    ASSERT_TRUE(map);
    const float* texels = reinterpret_cast<const float*>(map->getData());
    for (size_t t = 0; t < (size_t)kSineMapSize * kSineMapSize; ++t)
        ASSERT_EQ(texels[t * 4], 0.5f) << "texel " << t << " is the background grey";
    std::string log;
    Log::getBuffer(log, false);
    EXPECT_NE(log.find("bake map \"Height\": the inner and outer distance gives no finite value"), std::string::npos);
}

// The material maps shade the high mesh's own material at each texel's hit: a flat
// high quad just above the low one, both with UV = xy, carries a 4 x 4 albedo texture
// (each texel a different corner of the colour cube from its row and column neighbours),
// roughness 0.3, metalness 0.25 and an emissive colour. The low maps show the texture's
// texels where the low UVs put them (not flipped or shifted), the base colour in
// "Albedo (Metal)", the diffuse share (1 - 0.25) in "Albedo", and the constants; so does
// a "UV Matching" bake.
TEST_F(BakerIntersectionsTest, MaterialMapsShowTheHighMeshsTexturedMaterial) {
    const uint8_t cube[8][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
                                {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    const auto cubeIndex = [](uint32_t x, uint32_t y) { return (x + 2 * y + 1) % 8; };
    SmartReference<TextureResource> texture =
        bakeTestTexture(4, 4, "bake albedo", 1001, [&](uint32_t x, uint32_t y) {
            const uint8_t* c = cube[cubeIndex(x, y)];
            return BakeTestTexel{c[0], c[1], c[2]};
        });
    ASSERT_TRUE(texture);

    SmartReference<Material> material(new Material());
    material->name = "Checker";
    ASSERT_TRUE(material->fromString("@Sub SRAlbedo = SRAlbedoMap\n@End\n"
                                     "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0.3\n@End\n"
                                     "@Sub SRReflectivity = SRReflectivityMetalnessMap\n    Metalness = 0.25\n@End\n"
                                     "@Sub SREmission = SREmissiveMap\n    Color = 0.5 0.25 1\n"
                                     "    Intensity = 1\n@End\n"
                                     "@Sub SRMerge = SRMerge\n@End\n"));
    auto* albedo = dynamic_cast<SRAlbedoMapData*>(material->getSubroutine(2)->getLayerData(0));
    ASSERT_TRUE(albedo);
    albedo->albedoMap = TextureResourceSet::create(texture);

    MeshSceneObject* high = addObject("Checker_high", {0, 0, 0.02f, 1, 0, 0.02f, 1, 1, 0.02f, 0, 1, 0.02f},
                                      {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 1, 1, 0, 1},
                                      {0, 1, 2, 0, 2, 3});
    static_cast<SubMeshSceneObject*>(high->children[0].get())->setMaterial(material, true);
    MeshSceneObject* low = addLowQuad();
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));

    BakerDesc desc = sceneDesc("checker.exr", true);
    BakerPassMaterialAlbedo diffuse;
    BakerPassMaterialAlbedoMetalness base;
    BakerPassMaterialRoughness roughness;
    BakerPassMaterialMetalness metalness;
    BakerPassMaterialEmissive emissive;
    Baker baker;
    BakerState state(desc, {group(low, high, -0.1f, 0.1f)}, {&diffuse, &base, &roughness, &metalness, &emissive});
    ASSERT_TRUE(runBake(baker, state)) << "the bake did not finish";

    const char* suffixes[5] = {"albedo", "albedometal", "roughness", "metalness", "emissive"};
    SmartReference<Image> maps[5];
    for (int m = 0; m < 5; ++m) {
        maps[m] = ImageLoader::readFile(state.getPath(suffixes[m]).c_str());
        ASSERT_TRUE(maps[m]) << suffixes[m];
        ASSERT_EQ(maps[m]->getFormat(), ImageFormat::RGBA_FLOAT32) << suffixes[m];
    }
    const auto texel = [&](int m, size_t at) { return reinterpret_cast<const float*>(maps[m]->getData()) + at; };
    // The texture read as the material reads it: bilinear, repeating.
    const auto filtered = [&](float u, float v, int c) {
        const float x = u * 4 - 0.5f, y = v * 4 - 0.5f;
        const float fx = x - std::floor(x), fy = y - std::floor(y);
        const int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
        float sum = 0;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                sum += (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) * cube[cubeIndex((x0 + dx + 4) % 4, (y0 + dy + 4) % 4)][c];
        return sum / 255.0f;
    };
    uint32_t checked = 0;
    for (uint32_t row = 0; row < kSineMapSize; ++row)
        for (uint32_t i = 0; i < kSineMapSize; ++i) {
            const float u = (i + 0.5f) / kSineMapSize, v = (row + 0.5f) / kSineMapSize;
            const size_t at = ((size_t)row * kSineMapSize + i) * 4;
            const std::string where = "texel " + std::to_string(i) + "," + std::to_string(row);
            for (int c = 0; c < 3; ++c) {
                const float e = filtered(u, v, c);
                ASSERT_NEAR(texel(1, at)[c], e, 4e-3f) << "base colour, " << where;
                ASSERT_NEAR(texel(0, at)[c], 0.75f * e, 4e-3f) << "diffuse colour, " << where;
                ASSERT_NEAR(texel(2, at)[c], 0.3f, 2e-3f) << "roughness, " << where;
            }
            ASSERT_NEAR(texel(4, at)[0], 0.5f, 2e-3f) << where;
            ASSERT_NEAR(texel(4, at)[1], 0.25f, 2e-3f) << where;
            ASSERT_NEAR(texel(4, at)[2], 1.0f, 2e-3f) << where;
            // A black albedo leaves nothing to tell metalness by.
            float brightness = 0;
            for (int c = 0; c < 3; ++c)
                brightness += filtered(u, v, c);
            if (brightness > 0.02f) {
                ASSERT_NEAR(texel(3, at)[0], 0.25f, 4e-3f) << "metalness, " << where;
            }
            ++checked;
        }
    EXPECT_EQ(checked, kSineMapSize * kSineMapSize);

    // "UV Matching" reads the same texels through the high mesh's own UVs, no ray cast:
    // the base colour matches the texture at PSNR 40 dB or better.
    BakerDesc matching = sceneDesc("checker_uv.exr", true);
    matching.geometryMode = BakerDesc::GeometryUVMatching;
    BakerPassMaterialAlbedoMetalness matched;
    BakerState matchingState(matching, {group(low, high, -0.1f, 0.1f)}, {&matched});
    ASSERT_TRUE(runBake(baker, matchingState)) << "the UV matching bake did not finish";
    SmartReference<Image> matchedMap = ImageLoader::readFile(matchingState.getPath("albedometal").c_str());
    ASSERT_TRUE(matchedMap);
    ASSERT_EQ(matchedMap->getFormat(), ImageFormat::RGBA_FLOAT32);
    double squared = 0;
    for (uint32_t row = 0; row < kSineMapSize; ++row)
        for (uint32_t i = 0; i < kSineMapSize; ++i) {
            const float u = (i + 0.5f) / kSineMapSize, v = (row + 0.5f) / kSineMapSize;
            const float* t = reinterpret_cast<const float*>(matchedMap->getData()) + ((size_t)row * kSineMapSize + i) * 4;
            for (int c = 0; c < 3; ++c)
                squared += (t[c] - filtered(u, v, c)) * (t[c] - filtered(u, v, c));
        }
    const double mse = squared / (kSineMapSize * kSineMapSize * 3.0);
    EXPECT_GE(mse > 0 ? 10.0 * std::log10(1.0 / mse) : 100.0, 40.0);
}

// Two high quads side by side with their own materials: each texel of the low quad
// takes the channels of the material its ray met (a red, 60 % opaque, glossy one on the
// left; a blue one with a set specular colour on the right), never the other's; in a
// layered PSD each material's texels make its own layer of the map's group.
TEST_F(BakerIntersectionsTest, MaterialMapsTakeEachTexelsOwnSourceMaterial) {
    const char* texts[2] = {"@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 0 0\n@End\n"
                            "@Sub SRMicrosurface = SRMicrosurfaceGlossMap\n    Gloss = 0.7\n@End\n"
                            "@Sub SRTransparency = SRTransparencyDither\n    Alpha = 0.6\n@End\n"
                            "@Sub SRMerge = SRMerge\n@End\n",
                            "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0 0 1\n@End\n"
                            "@Sub SRMicrosurface = SRMicrosurfaceGlossMap\n    Gloss = 0.2\n@End\n"
                            "@Sub SRReflectivity = SRReflectivitySpecularMap\n    Color = 1 1 0\n"
                            "    Intensity = 0.5\n@End\n"
                            "@Sub SRMerge = SRMerge\n@End\n"};
    MeshSceneObject* highs[2];
    for (int side = 0; side < 2; ++side) {
        SmartReference<Material> material(new Material());
        material->name = side ? "Right" : "Left";
        ASSERT_TRUE(material->fromString(texts[side]));
        const float x0 = side * 0.5f, x1 = x0 + 0.5f;
        highs[side] = addObject(side ? "Right_high" : "Left_high",
                                {x0, 0, 0.02f, x1, 0, 0.02f, x1, 1, 0.02f, x0, 1, 0.02f},
                                {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {x0, 0, x1, 0, x1, 1, x0, 1}, {0, 1, 2, 0, 2, 3});
        static_cast<SubMeshSceneObject*>(highs[side]->children[0].get())->setMaterial(material, true);
    }
    MeshSceneObject* low = addLowQuad();
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));

    BakerDesc desc = sceneDesc("sides.exr", true);
    BakerPassMaterialAlbedo albedo;
    BakerPassMaterialGloss gloss;
    BakerPassMaterialSpecular specular;
    BakerPassMaterialTransparency transparency;
    BakerGroup pair = group(low, highs[0], -0.1f, 0.1f);
    pair.sources.push_back(traced(*highs[1]));
    Baker baker;
    BakerState state(desc, {pair}, {&albedo, &gloss, &specular, &transparency});
    ASSERT_TRUE(runBake(baker, state)) << "the bake did not finish";

    const char* suffixes[4] = {"albedo", "gloss", "spec", "alpha"};
    SmartReference<Image> maps[4];
    for (int m = 0; m < 4; ++m) {
        maps[m] = ImageLoader::readFile(state.getPath(suffixes[m]).c_str());
        ASSERT_TRUE(maps[m]) << suffixes[m];
        ASSERT_EQ(maps[m]->getFormat(), ImageFormat::RGBA_FLOAT32) << suffixes[m];
    }
    const auto texel = [&](int m, size_t at) { return reinterpret_cast<const float*>(maps[m]->getData()) + at; };
    struct Expected {
        float albedo[3], gloss, specular[3], opacity;
    };
    const Expected sides[2] = {{{1, 0, 0}, 0.7f, {0.04f, 0.04f, 0.04f}, 0.6f}, {{0, 0, 1}, 0.2f, {0.5f, 0.5f, 0}, 1.0f}};
    for (uint32_t row = 0; row < kSineMapSize; ++row)
        for (uint32_t i = 0; i < kSineMapSize; ++i) {
            if (i == kSineMapSize / 2 - 1 || i == kSineMapSize / 2)
                continue;  // the seam between the two quads
            const Expected& e = sides[i < kSineMapSize / 2 ? 0 : 1];
            const size_t at = ((size_t)row * kSineMapSize + i) * 4;
            const std::string where = "texel " + std::to_string(i) + "," + std::to_string(row);
            for (int c = 0; c < 3; ++c) {
                ASSERT_NEAR(texel(0, at)[c], e.albedo[c], 2e-3f) << "albedo, " << where;
                ASSERT_NEAR(texel(1, at)[c], e.gloss, 2e-3f) << "gloss, " << where;
                ASSERT_NEAR(texel(2, at)[c], e.specular[c], 2e-3f) << "specular, " << where;
                ASSERT_NEAR(texel(3, at)[c], e.opacity, 2e-3f) << "opacity, " << where;
            }
        }

    // Into a layered PSD the map goes as one group: a layer of each material's texels
    // (transparent elsewhere) and the whole map as "Composite".
    desc.writePSD = true;
    BakerPassMaterialAlbedo layered;
    BakerState psdState(desc, {pair}, {&layered});
    // A task queued first holds the output stage until released, so the collected
    // layers can be looked at before the PSD takes them.
    SmartReference<BakerOutputHoldTask> hold(new BakerOutputHoldTask);
    psdState.postTasks.add(SmartReference<BakerPostTask>(hold.get()), psdState);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (psdState.postTasks.size() < 2 && std::chrono::steady_clock::now() < deadline)
        baker.process(psdState, 256);
    hold->released = true;
    ASSERT_EQ(psdState.postTasks.size(), 2u) << "the map's layer task follows the hold";
    psdState.postTasks.stallUntilDone(psdState);
    SmartReference<BakerPSDLayers::WriteTask> psd = psdState.psdLayers.writeJob(psdState.getPath(""), false);
    ASSERT_TRUE(psd);
    ASSERT_EQ(psd->materialLayers.size(), 1u);
    const std::vector<ImageLoader::PSDLayer>& group = psd->materialLayers["Albedo"];
    ASSERT_EQ(group.size(), 3u);
    const char* names[3] = {"Left", "Right", "Composite"};
    for (int l = 0; l < 3; ++l) {
        ASSERT_EQ(group[l].name, names[l]);
        ASSERT_TRUE(group[l].image);
        ASSERT_EQ(group[l].image->getFormat(), ImageFormat::RGBA_FLOAT32);
    }
    for (uint32_t row = 0; row < kSineMapSize; ++row)
        for (uint32_t i = 0; i < kSineMapSize; ++i) {
            if (i == kSineMapSize / 2 - 1 || i == kSineMapSize / 2)
                continue;
            const int side = i < kSineMapSize / 2 ? 0 : 1;
            const size_t at = ((size_t)row * kSineMapSize + i) * 4;
            const std::string where = "texel " + std::to_string(i) + "," + std::to_string(row);
            for (int l = 0; l < 3; ++l) {
                const float* t = reinterpret_cast<const float*>(group[l].image->getData()) + at;
                const bool shown = l == 2 || l == side;
                ASSERT_EQ(t[3], shown ? 1.0f : 0.0f) << names[l] << ", " << where;
                if (shown) {
                    ASSERT_NEAR(t[0], sides[side].albedo[0], 2e-3f) << names[l] << ", " << where;
                    ASSERT_NEAR(t[2], sides[side].albedo[2], 2e-3f) << names[l] << ", " << where;
                }
            }
        }
}

// A kSineMapSize² R16 mask whose left half (u < 0.5) holds `left` and right half `right`.
SmartReference<TextureResource> bakeHalvesMask(uint16_t left, uint16_t right) {
    std::vector<uint16_t> texels((size_t)kSineMapSize * kSineMapSize);
    for (uint32_t y = 0; y < kSineMapSize; ++y)
        for (uint32_t x = 0; x < kSineMapSize; ++x)
            texels[(size_t)y * kSineMapSize + x] = x < kSineMapSize / 2 ? left : right;
    rux::TextureDesc desc;
    desc.width = desc.height = kSineMapSize;
    desc.format = rux::PIXEL_FORMAT_R16;
    rux::TextureData data;
    data.mips[0] = texels.data();
    data.rowPitch[0] = kSineMapSize * 2;
    data.slicePitch[0] = kSineMapSize * kSineMapSize * 2;
    const rux::TextureData levels[1] = {data};
    return TextureResource::createFromData(desc, Slice<const rux::TextureData>(levels, 1), 0, 1001);
}

// A source with a rounded-edge surface bakes its material maps in tiles of 1024 texels:
// a 2048 x 32 map in four, every texel of every tile shaded once. Its bevel width
// (100 mm) is in the state's width table in scene units (metres), and ambient occlusion
// lifts its rays by 0.3 of it: the plane beside the box comes out lighter than without.
TEST_F(BakerIntersectionsTest, BevelledSourcesShadeMaterialMapsInTilesAndLiftTheirOcclusionRays) {
    SmartReference<Material> rounded(new Material());
    rounded->name = "Rounded";
    ASSERT_TRUE(rounded->fromString("@Sub SRSurface = SRSurfaceBevel\n    Bevel Width (mm) = 100\n@End\n"
                                    "@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 0.5 0\n@End\n"
                                    "@Sub SRMerge = SRMerge\n@End\n"));
    const float lo[3] = {-0.5f, -0.5f, 0.0f}, hi[3] = {0.5f, 0.5f, 1.0f};
    const auto [low, high] = addBoxOverPlane("Bevel", lo, hi);
    static_cast<SubMeshSceneObject*>(high->children[0].get())->setMaterial(rounded, true);
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));

    BakerDesc desc = sceneDesc("bevel.exr", true, {-2, -2, 0, 2, 2, 1});
    desc.width = 2048;
    desc.height = 32;
    BakerPassMaterialAlbedo albedo;
    albedo.tiled = true;
    BakerPassAO occlusion;
    occlusion.rayCount = 32;
    Baker baker;
    BakerState state(desc, {group(low, high, -0.01f, 0.01f)}, {&albedo, &occlusion});
    ASSERT_TRUE(runBake(baker, state)) << "the bake did not finish";
    EXPECT_TRUE(state.hasBevel);
    ASSERT_EQ(state.bevelWidths.size(), 1u);
    EXPECT_NEAR(state.bevelWidths[0], 0.1f, 1e-6f);
    SmartReference<Image> map = ImageLoader::readFile(state.getPath(albedo.map.suffix).c_str());
    ASSERT_TRUE(map);
    ASSERT_EQ(map->getWidth(), 2048u);
    const float* texels = reinterpret_cast<const float*>(map->getData());
    for (size_t i = 0; i < (size_t)2048 * 32; ++i) {
        ASSERT_NEAR(texels[i * 4], 1.0f, 2e-3f) << "texel " << i;
        ASSERT_NEAR(texels[i * 4 + 1], 0.5f, 2e-3f) << "texel " << i;
    }

    // The same bake of the occlusion without the rounding.
    const auto meanOcclusion = [&](const BakerState& baked) {
        SmartReference<Image> ao = ImageLoader::readFile(baked.getPath(occlusion.map.suffix).c_str());
        double sum = 0.0;
        for (size_t i = 0; ao && i < (size_t)2048 * 32; ++i)
            sum += reinterpret_cast<const float*>(ao->getData())[i * 4];
        return sum / (2048.0 * 32.0);
    };
    const double lifted = meanOcclusion(state);
    ASSERT_TRUE(rounded->fromString("@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 0.5 0\n@End\n"
                                    "@Sub SRMerge = SRMerge\n@End\n"));
    BakerState flat(desc, {group(low, high, -0.01f, 0.01f)}, {&occlusion});
    ASSERT_TRUE(runBake(baker, flat)) << "the bake did not finish";
    EXPECT_FALSE(flat.hasBevel);
    EXPECT_GT(lifted, meanOcclusion(flat) + 1e-4);
}

// A source plane whose material has a normal map of one tilted tangent-space normal,
// (0.6, 0, 0.8) as 8-bit texels, while its vertex normals point straight up: the
// Normals map carries the tilted normal, and occlusion turns its rays about it, so the
// share of its hemisphere below the plane meets the plane itself; the object-space map
// reads the same normal, and one render an iteration serves all three maps. The same
// plane with an empty normal map slot bakes (0.5, 0.5, 1) and 1 and makes no material
// normals pass.
TEST_F(BakerIntersectionsTest, NormalMapsOfTheSourceMaterialReachNormalsAndOcclusion) {
    // Red x 0.6, green y 0, blue z 0.8.
    SmartReference<TextureResource> texture = bakeTestTexture(
        4, 4, "bake tilted normals", 1002, [](uint32_t, uint32_t) { return BakeTestTexel{204, 128, 230}; });
    ASSERT_TRUE(texture);
    SmartReference<Material> tilted(new Material());
    tilted->name = "Tilted";
    ASSERT_TRUE(tilted->fromString("@Sub SRSurface = SRSurfaceNormalMap\n    Flip Y = 0\n@End\n"
                                   "@Sub SRMerge = SRMerge\n@End\n"));
    auto* normalMap = dynamic_cast<SRSurfaceNormalMapData*>(tilted->getSubroutine(SlotSurface)->getLayerData(0));
    ASSERT_TRUE(normalMap);
    normalMap->map = TextureResourceSet::create(texture);

    // Wide enough that every ray leaving below the plane meets it; u along x.
    MeshSceneObject* high = addObject("Tilted_high", {-20, -20, 0.02f, 21, -20, 0.02f, 21, 21, 0.02f, -20, 21, 0.02f},
                                      {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {-20, -20, 21, -20, 21, 21, -20, 21},
                                      {0, 1, 2, 0, 2, 3});
    static_cast<SubMeshSceneObject*>(high->children[0].get())->setMaterial(tilted, true);
    MeshSceneObject* low = addLowQuad();
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));

    BakerDesc desc = sceneDesc("tilted.exr", true, {-1, -1, 0, 2, 2, 1});
    BakerPassNormal normals;
    BakerPassNormalObj objectNormals;
    BakerPassAO occlusion;
    occlusion.rayCount = 64;
    // With a budget of 1 a call the normals render and the maps' draws fall into
    // separate calls; either way one render serves both maps of an iteration.
    const auto bake = [&](const char* what, int64_t budget, bool detail, float nx, float nz, float ao) {
        SCOPED_TRACE(what);
        Baker baker;
        BakerState state(desc, {group(low, high, -0.1f, 0.1f)}, {&normals, &objectNormals, &occlusion});
        while (!baker.process(state, budget))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_EQ(state.stage, Baker::kStageDone) << "the bake did not finish";
        EXPECT_EQ(state.normalsPass != nullptr, detail);
        EXPECT_EQ(state.scratchGeneration, detail ? (int64_t)occlusion.minSamples() : 0);
        SmartReference<Image> n = ImageLoader::readFile(state.getPath(normals.map.suffix).c_str());
        SmartReference<Image> o = ImageLoader::readFile(state.getPath(occlusion.map.suffix).c_str());
        // The plane's frame is the world's: the object map reads the same.
        SmartReference<Image> w = ImageLoader::readFile(state.getPath(objectNormals.map.suffix).c_str());
        ASSERT_TRUE(n && o && w);
        for (size_t i = 0; i < (size_t)kSineMapSize * kSineMapSize * 4; ++i)
            ASSERT_NEAR(reinterpret_cast<const float*>(w->getData())[i], reinterpret_cast<const float*>(n->getData())[i],
                        1e-3f)
                << "value " << i;
        const float* nt = reinterpret_cast<const float*>(n->getData());
        const float* ot = reinterpret_cast<const float*>(o->getData());
        double sum = 0.0;
        const size_t count = (size_t)kSineMapSize * kSineMapSize;
        for (size_t i = 0; i < count; ++i) {
            ASSERT_NEAR(nt[i * 4], nx * 0.5f + 0.5f, 3.0f / 255.0f) << "texel " << i;
            ASSERT_NEAR(nt[i * 4 + 1], 0.5f, 3.0f / 255.0f) << "texel " << i;
            ASSERT_NEAR(nt[i * 4 + 2], nz * 0.5f + 0.5f, 3.0f / 255.0f) << "texel " << i;
            sum += ot[i * 4];
        }
        EXPECT_NEAR(sum / (double)count, ao, 0.01);
    };
    // The texels decode to (0.6, 0.0039, 0.8039): 0.5985, 0.8020 once normalised. Every
    // texel traces the table's first 64 directions about that normal (the frame bakeAO
    // builds): the open share is that of those turned rays that stay above the plane.
    const auto unit = [](const vec3& v) { return v * (1.0f / length(v)); };
    const vec3 n = unit(vec3(204.0f / 255.0f * 2.0f - 1.0f, 128.0f / 255.0f * 2.0f - 1.0f, 230.0f / 255.0f * 2.0f - 1.0f));
    const vec3 t = unit(cross(vec3(0.0f, 0.0f, 1.0f), n));
    const vec3 b = cross(n, t);
    int open = 0;
    for (int k = 0; k < 64; ++k) {
        const float* d = BakerSamples::HemisphereRays[k];
        open += t.z * d[0] + b.z * d[1] + n.z * d[2] > 0.0f ? 1 : 0;
    }
    ASSERT_LT(open, 60) << "the tilt turns some rays into the plane";
    bake("normal map", 256, true, n.x, n.z, (float)open / 64.0f);
    bake("normal map, budget 1", 1, true, n.x, n.z, (float)open / 64.0f);
    // The default material's normal map slot without a map is no normal detail.
    SmartReference<Material> plain(new Material());
    plain->name = "Plain";
    ASSERT_TRUE(plain->fromString("@Sub SRSurface = SRSurfaceNormalMap\n@End\n@Sub SRMerge = SRMerge\n@End\n"));
    static_cast<SubMeshSceneObject*>(high->children[0].get())->setMaterial(plain, true);
    mScene->update();
    bake("empty normal map slot", 256, false, 0.0f, 1.0f, 1.0f);
}

// Curvature reads the material normals too: on a flat source plane a normal map whose
// normal turns from -0.5 to 0.5 rad about y across u (a dome's normals) reads convex,
// above the flat 0.5, away from the map's wrap at the quad's edges; the plane with an
// empty normal map slot reads flat.
TEST_F(BakerIntersectionsTest, CurvatureFollowsTheSourceMaterialsNormalMap) {
    SmartReference<TextureResource> texture =
        bakeTestTexture(16, 1, "bake dome normals", 1003, [](uint32_t x, uint32_t) {
            const float a = -0.5f + (x + 0.5f) / 16.0f;
            return BakeTestTexel{(uint8_t)std::lround((std::sin(a) * 0.5f + 0.5f) * 255.0f), 128,
                                 (uint8_t)std::lround((std::cos(a) * 0.5f + 0.5f) * 255.0f)};
        });
    ASSERT_TRUE(texture);
    SmartReference<Material> dome(new Material());
    dome->name = "Dome";
    ASSERT_TRUE(dome->fromString("@Sub SRSurface = SRSurfaceNormalMap\n    Flip Y = 0\n@End\n"
                                 "@Sub SRMerge = SRMerge\n@End\n"));
    auto* normalMap = dynamic_cast<SRSurfaceNormalMapData*>(dome->getSubroutine(SlotSurface)->getLayerData(0));
    ASSERT_TRUE(normalMap);
    normalMap->map = TextureResourceSet::create(texture);
    SmartReference<Material> plain(new Material());
    plain->name = "Plain";
    ASSERT_TRUE(plain->fromString("@Sub SRSurface = SRSurfaceNormalMap\n@End\n@Sub SRMerge = SRMerge\n@End\n"));

    MeshSceneObject* high = addObject("Dome_high", {0, 0, 0.02f, 1, 0, 0.02f, 1, 1, 0.02f, 0, 1, 0.02f},
                                      {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 1, 1, 0, 1},
                                      {0, 1, 2, 0, 2, 3});
    MeshSceneObject* low = addLowQuad();
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));
    BakerDesc desc = sceneDesc("dome.exr", true, {0, 0, 0, 1, 1, 0.1f});
    BakerPassCurvature curvature;
    curvature.strength = 4.0f;
    const auto interiorMean = [&](const SmartReference<Material>& material) {
        static_cast<SubMeshSceneObject*>(high->children[0].get())->setMaterial(material, true);
        mScene->update();
        EXPECT_TRUE(mScene->updateRayTracing(false, false));
        Baker baker;
        BakerState state(desc, {group(low, high, -0.1f, 0.1f)}, {&curvature});
        EXPECT_TRUE(runBake(baker, state)) << "the bake did not finish";
        SmartReference<Image> map = ImageLoader::readFile(state.getPath(curvature.map.suffix).c_str());
        double sum = 0.0;
        size_t count = 0;
        for (uint32_t y = 8; map && y < kSineMapSize - 8; ++y)
            for (uint32_t x = 8; x < kSineMapSize - 8; ++x, ++count)
                sum += reinterpret_cast<const float*>(map->getData())[((size_t)y * kSineMapSize + x) * 4];
        return count ? sum / (double)count : 0.0;
    };
    const double domed = interiorMean(dome);
    const double flat = interiorMean(plain);
    EXPECT_NEAR(flat, 0.5, 1e-4);
    EXPECT_GT(domed, 0.5 + 1e-3) << "flat: " << flat;
}

// With rounded corners the material shading traces the sources of every group, not the
// last group the intersections left in the trace scene.
TEST_F(BakerIntersectionsTest, RoundedCornersShadeAgainstTheSourcesOfEveryGroup) {
    SmartReference<Material> rounded = mScene->materials.create("RoundedAll");
    ASSERT_TRUE(rounded->fromString("@Sub SRSurface = SRSurfaceBevel\n    Bevel Width (mm) = 50\n@End\n"
                                    "@Sub SRMerge = SRMerge\n@End\n"));
    const float lo[3] = {-0.5f, -0.5f, 0.0f}, hi[3] = {0.5f, 0.5f, 1.0f};
    const auto [lowA, highA] = addBoxOverPlane("GroupA", lo, hi);
    const auto [lowB, highB] = addBoxOverPlane("GroupB", lo, hi);
    static_cast<SubMeshSceneObject*>(highA->children[0].get())->setMaterial(rounded, true);
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));

    BakerDesc desc = sceneDesc("rounded_all.exr", false, {-2, -2, 0, 2, 2, 1});
    desc.width = desc.height = 16;
    BakerPassMaterialAlbedo albedo;
    Baker baker;
    BakerState state(desc, {group(lowA, highA, -0.01f, 0.01f), group(lowB, highB, -0.01f, 0.01f)}, {&albedo});
    ASSERT_TRUE(runBake(baker, state)) << "the bake did not finish";
    ASSERT_TRUE(state.hasBevel);
    const TraceableScene* traced = mScene->getTraceableScene();
    ASSERT_NE(traced, nullptr);
    EXPECT_EQ(traced->meshCount(), state.groups[0].sources.size() + state.groups[1].sources.size());
}

// A destination's masks shape its rays. The offset mask scales the offset range by twice
// its value: a high quad 0.15 above the low one, out of the range of +-0.1, is met where
// the mask is 1 (range doubled) and missed where it is 0.5 (range kept). The direction
// mask blends from the face normal (0) to the bake direction (1): with the low quad's
// normals leaning 0.6 along x, rays meet a high quad 0.05 above straight up (0) or
// 0.05 x 0.75 further along x (1).
TEST_F(BakerIntersectionsTest, DestinationMasksScaleTheOffsetRangeAndBlendTheRayDirection) {
    struct Case {
        const char* name;
        float highZ;
        bool leaningNormals;
        bool offsetMask;  // else the direction mask
        uint16_t left, right;
        float leftShift, rightShift;  // of the hit along x; NaN: no hit
    };
    const float none = std::nanf("");
    const Case cases[] = {
        {"offset", 0.15f, false, true, 65535, 32768, 0.0f, none},
        {"direction", 0.05f, true, false, 0, 65535, 0.0f, 0.05f * 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        MeshSceneObject* high = addObject((name + "_high").c_str(),
                                          {-1, -1, c.highZ, 2, -1, c.highZ, 2, 2, c.highZ, -1, 2, c.highZ},
                                          {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 1, 1, 0, 1},
                                          {0, 1, 2, 0, 2, 3});
        const float n[3] = {c.leaningNormals ? 0.6f : 0.0f, 0.0f, c.leaningNormals ? 0.8f : 1.0f};
        MeshSceneObject* low = addObject((name + "_low").c_str(), {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
                                         {n[0], n[1], n[2], n[0], n[1], n[2], n[0], n[1], n[2], n[0], n[1], n[2]},
                                         {0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2, 0, 2, 3});
        mScene->update();
        ASSERT_TRUE(mScene->updateRayTracing(false, false));

        BakerGroup pair = group(low, high, -0.1f, 0.1f);
        (c.offsetMask ? pair.offsetMasks : pair.directionMasks)[0] = bakeHalvesMask(c.left, c.right);
        BakerDesc desc = sceneDesc("masks.png", false);
        BakerHitsReadPass pass;
        Baker baker;
        BakerState state(desc, {pair}, {&pass});
        ASSERT_TRUE(runBake(baker, state)) << "the bake did not finish";
        ASSERT_TRUE(pass.readBack);
        BakerPacking packing;
        packing.renderableBits = state.renderableBits;
        packing.triangleBits = state.triangleBits;
        packing.barycentricBits = state.barycentricBits;
        packing.barycentricScale = state.barycentricScale;
        const Mesh& highMesh = *high->getMesh();
        const float* p = highMesh.attrib(Mesh::AttribPosition);
        for (uint32_t k = 0; k < kSineMapSize; ++k)
            for (uint32_t i = 0; i < kSineMapSize; ++i) {
                const float x = (i + 0.5f) / kSineMapSize;
                const float shift = i < kSineMapSize / 2 ? c.leftShift : c.rightShift;
                const BakerPacking::Record record = packing.decode(&pass.words[((size_t)k * kSineMapSize + i) * 2]);
                const std::string where = "texel " + std::to_string(i) + "," + std::to_string(k);
                if (std::isnan(shift)) {
                    ASSERT_EQ(record.renderable, 0u) << where;
                    continue;
                }
                ASSERT_EQ(record.renderable, 1u) << where;
                ASSERT_LT(record.triangle, highMesh.triangleCount());
                const uint32_t* corner = highMesh.indices + record.triangle * 3;
                const float hitX = p[corner[0] * 3] + record.u * (p[corner[1] * 3] - p[corner[0] * 3]) +
                                   record.v * (p[corner[2] * 3] - p[corner[0] * 3]);
                ASSERT_NEAR(hitX, x + shift, 1e-3f) << where;
            }
    }
}

// The cage-mask estimate cuts the offset range of texels whose rays would pass another
// part of the low mesh: two quads 0.1 apart facing each other may reach half way (0.05
// of the outer 0.3: mask 0.5 x 0.05 / 0.3), a quad far from both keeps the range (0.5),
// and UV space no quad covers reads 0.5 away from the islands. In UDIM tile (1, 0) the
// same layout shifted by 1 in u fills the target. No target, trace scene or destination:
// false.
TEST_F(BakerIntersectionsTest, CageMaskEstimateCutsTheRangeWhereTheLowMeshFacesItself) {
    for (const int tileU : {0, 1}) {
        SCOPED_TRACE("tile u " + std::to_string(tileU));
        const float du = (float)tileU;
        const std::string name = "Facing" + std::to_string(tileU) + "_low";
        // Quad A (z = 0, up) at UV [0, .5]^2, quad B (z = 0.1, down) at [.5, 1] x [0, .5],
        // quad C (far away, up) at [0, .5] x [.5, 1].
        MeshSceneObject* low = addObject(
            name.c_str(),
            {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0.1f, 0, 1, 0.1f, 1, 1, 0.1f, 1, 0, 0.1f,
             5, 0, 0, 6, 0, 0, 6, 1, 0, 5, 1, 0},
            {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1,
             0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1},
            {du, 0, du + 0.5f, 0, du + 0.5f, 0.5f, du, 0.5f, du + 0.5f, 0, du + 0.5f, 0.5f, du + 1, 0.5f, du + 1, 0,
             du, 0.5f, du + 0.5f, 0.5f, du + 0.5f, 1, du, 1},
            {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11});
        mScene->update();
        ASSERT_TRUE(mScene->updateRayTracing(false, false));
        BakerGroup pair;
        pair.destinations.push_back(static_cast<SubMeshSceneObject*>(low->children[0].get()));
        pair.offsetMin = -0.3f;
        pair.offsetMax = 0.3f;

        rux::TextureDesc td;
        td.width = td.height = kSineMapSize;
        td.format = rux::PIXEL_FORMAT_R16;
        td.renderTarget = true;
        SmartReference<TextureResource> target = TextureResource::create(td, nullptr, 0, 1001);
        ASSERT_TRUE(target);
        const float bounds[6] = {0, 0, 0, 6, 1, 0.1f};
        Baker baker;
        ASSERT_TRUE(baker.estimateCageMask(target.get(), nullptr, pair, mScene->getTraceableScene(), bounds, false,
                                           UDIMTile{tileU, 0}));
        rux::Output output;
        ASSERT_TRUE(output.create(&target->getTexture(), nullptr));
        rux::Render::setOutput(&output);
        std::vector<uint16_t> texels((size_t)kSineMapSize * kSineMapSize, 0xBEEF);
        ASSERT_TRUE(rux::Render::copyOutputToMemory(texels.data(), rux::Rect{0, 0, kSineMapSize, kSineMapSize}, 0));
        rux::Render::setOutput(nullptr);
        uint32_t facing = 0, apart = 0, empty = 0;
        for (uint32_t k = 0; k < kSineMapSize; ++k)
            for (uint32_t i = 0; i < kSineMapSize; ++i) {
                const uint32_t row = kSineMapSize - 1 - k;  // texture row: v = 0 first
                const float u = (i + 0.5f) / kSineMapSize, v = (row + 0.5f) / kSineMapSize;
                const float value = texels[(size_t)k * kSineMapSize + i] / 65535.0f;
                const std::string where = "u " + std::to_string(u) + ", v " + std::to_string(v);
                const bool inner = std::fabs(u - 0.25f) < 0.2f || std::fabs(u - 0.75f) < 0.2f;
                if (v < 0.45f && inner) {
                    ASSERT_NEAR(value, 0.5f * 0.05f / 0.3f, 2e-3f) << "facing quads, " << where;
                    ++facing;
                } else if (v > 0.55f && std::fabs(u - 0.25f) < 0.2f) {
                    ASSERT_NEAR(value, 0.5f, 2e-3f) << "lone quad, " << where;
                    ++apart;
                } else if (v > 0.7f && u > 0.7f) {
                    ASSERT_NEAR(value, 0.5f, 2e-3f) << "no quad, " << where;
                    ++empty;
                }
            }
        EXPECT_GT(facing, 0u);
        EXPECT_GT(apart, 0u);
        EXPECT_GT(empty, 0u);
        // Without a target, a trace scene or a destination there is nothing to estimate.
        EXPECT_FALSE(baker.estimateCageMask(nullptr, nullptr, pair, mScene->getTraceableScene(), bounds, false,
                                            UDIMTile{tileU, 0}));
        EXPECT_FALSE(baker.estimateCageMask(target.get(), nullptr, pair, nullptr, bounds, false, UDIMTile{tileU, 0}));
        EXPECT_FALSE(baker.estimateCageMask(target.get(), nullptr, BakerGroup(), mScene->getTraceableScene(), bounds,
                                            false, UDIMTile{tileU, 0}));
    }
}

// The rasterised forms give each texel the record of the part that covers it at its own
// UVs, with no ray: "UV Matching" finds the source quad (x 10 to 12, wherever it lies)
// at the texel's UV, x = 10 + 2u; "Low to Low" finds the low quad itself, x = u, when
// it is one of the sources, and no source (texels drawn but unmet) when it is not.
TEST_F(BakerIntersectionsTest, RasterisedIntersectionsFindThePartAtTheTexelsUV) {
    struct Case {
        const char* name;
        uint8_t mode;
        bool lowIsSource;
        float x0, scale;  // hit x = x0 + scale u; scale 0: no source met
    };
    const Case cases[] = {
        {"uv", BakerDesc::GeometryUVMatching, false, 10.0f, 2.0f},
        {"lowlow", BakerDesc::GeometryLowToLow, true, 0.0f, 1.0f},
        {"lowalone", BakerDesc::GeometryLowToLow, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        MeshSceneObject* high = addObject((name + "_high").c_str(), {10, 5, 3, 12, 5, 3, 12, 7, 3, 10, 7, 3},
                                          {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 1, 1, 0, 1},
                                          {0, 1, 2, 0, 2, 3});
        MeshSceneObject* low = addObject((name + "_low").c_str(), {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
                                         {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 1, 1, 0, 1},
                                         {0, 1, 2, 0, 2, 3});
        mScene->update();
        ASSERT_TRUE(mScene->updateRayTracing(false, false));
        BakerGroup pair = group(low, c.lowIsSource ? low : high, -0.1f, 0.1f);
        BakerDesc desc = sceneDesc("raster.png", false);
        desc.geometryMode = c.mode;
        BakerHitsReadPass pass;
        Baker baker;
        BakerState state(desc, {pair}, {&pass});
        ASSERT_TRUE(runBake(baker, state)) << "the bake did not finish";
        ASSERT_TRUE(pass.readBack);
        BakerPacking packing;
        packing.renderableBits = state.renderableBits;
        packing.triangleBits = state.triangleBits;
        packing.barycentricBits = state.barycentricBits;
        packing.barycentricScale = state.barycentricScale;
        const Mesh& source = *(c.lowIsSource ? low : high)->getMesh();
        const float* p = source.attrib(Mesh::AttribPosition);
        for (uint32_t k = 0; k < kSineMapSize; ++k)
            for (uint32_t i = 0; i < kSineMapSize; ++i) {
                const float u = (i + 0.5f) / kSineMapSize;
                const uint32_t* words = &pass.words[((size_t)k * kSineMapSize + i) * 2];
                const BakerPacking::Record record = packing.decode(words);
                const std::string where = "texel " + std::to_string(i) + "," + std::to_string(k);
                if (c.scale == 0.0f) {
                    ASSERT_EQ(record.renderable, 0u) << where;
                    ASSERT_NE(words[0] | words[1], 0u) << "the texel is marked as drawn, " << where;
                    continue;
                }
                ASSERT_EQ(record.renderable, 1u) << where;
                ASSERT_LT(record.triangle, source.triangleCount());
                const uint32_t* corner = source.indices + record.triangle * 3;
                const float hitX = p[corner[0] * 3] + record.u * (p[corner[1] * 3] - p[corner[0] * 3]) +
                                   record.v * (p[corner[2] * 3] - p[corner[0] * 3]);
                ASSERT_NEAR(hitX, c.x0 + c.scale * u, 1e-3f) << where;
            }
        if (c.scale == 0.0f) {
            EXPECT_DOUBLE_EQ(state.unmetTexelShare, 1.0) << "every drawn texel is reported unmet";
        }
    }
}

}  // namespace
}  // namespace qorv
