// The padding lookup's CPU maps: the triangle raster of two UV islands, the skirt band
// the smear makes around them, the numbering of triangles across meshes and the records.
#include "texproject/LayerPaddingLUT.h"
#include "texproject/LayerPaddingRaster.h"

#include "geometry/Mesh.h"
#include "image/Image.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "scene/SceneTestSupport.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qorv {
namespace {

// Two triangles covering the UV rectangle [u0, u1] x [v0, v1], numbered n and n + 1.
void addPaddingRectangle(std::vector<PaddingUVTriangle>& out, float u0, float v0, float u1, float v1, uint32_t n)
{
    out.push_back({{vec2(u0, v0), vec2(u1, v0), vec2(u1, v1)}, n});
    out.push_back({{vec2(u0, v0), vec2(u1, v1), vec2(u0, v1)}, n + 1});
}

// With $LANTRIX_TEST_IMAGES set: the islands as "pad_<name>.obj" (a plane per island,
// UVs as placed), "_in.exr" (island texels white) and "_out.exr" (the texel each skirt
// texel copies, as UV in red and green; islands their own UV; empty texels black).
void writePaddingImages(const LayerPaddingRaster& raster, const std::vector<PaddingUVTriangle>& triangles,
                        const char* name)
{
    const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
    if (!folder || !*folder)
        return;
    const std::string base = std::string(folder) + "/pad_" + name;
    if (FILE* obj = std::fopen((base + ".obj").c_str(), "w")) {
        for (const PaddingUVTriangle& t : triangles)
            for (const vec2& uv : t.uv)
                std::fprintf(obj, "v %g %g 0\nvt %g %g\n", uv.x, uv.y, uv.x, uv.y);
        for (size_t i = 0; i < triangles.size(); ++i)
            std::fprintf(obj, "f %zu/%zu %zu/%zu %zu/%zu\n", 3 * i + 1, 3 * i + 1, 3 * i + 2, 3 * i + 2, 3 * i + 3,
                         3 * i + 3);
        std::fclose(obj);
    }
    SmartReference<Image> in(new Image(ImageDesc(raster.width, raster.height, ImageFormat::RGBA_FLOAT32)));
    SmartReference<Image> out(new Image(ImageDesc(raster.width, raster.height, ImageFormat::RGBA_FLOAT32)));
    float* pi = reinterpret_cast<float*>(in->getData());
    float* po = reinterpret_cast<float*>(out->getData());
    for (size_t i = 0; i < raster.triangleMap.size(); ++i) {
        const float island = raster.triangleMap[i] ? 1.0f : 0.0f;
        pi[4 * i] = pi[4 * i + 1] = pi[4 * i + 2] = island;
        pi[4 * i + 3] = po[4 * i + 3] = 1.0f;
        const int32_t s = raster.source[i];
        po[4 * i] = s < 0 ? 0.0f : (float(uint32_t(s) % raster.width) + 0.5f) / float(raster.width);
        po[4 * i + 1] = s < 0 ? 0.0f : (float(uint32_t(s) / raster.width) + 0.5f) / float(raster.height);
        po[4 * i + 2] = island;
    }
    EXPECT_TRUE(ImageLoader::writeFile(in.get(), (base + "_in.exr").c_str()));
    EXPECT_TRUE(ImageLoader::writeFile(out.get(), (base + "_out.exr").c_str()));
}

// Whether the texel centre lies in the rectangle (its edges count as inside).
bool paddingCentreIn(uint32_t x, uint32_t y, uint32_t size, float u0, float v0, float u1, float v1)
{
    const float cu = (float(x) + 0.5f) / float(size), cv = (float(y) + 0.5f) / float(size);
    return cu >= u0 && cu <= u1 && cv >= v0 && cv <= v1;
}

TEST(LayerPaddingLUT, PaddingLimitFollowsTheLargerSide)
{
    const struct {
        uint32_t w, h, limit;
    } cases[] = {{4096, 4096, 64}, {4096, 2048, 64}, {1024, 1024, 16}, {256, 256, 4}, {200, 100, 4}, {1, 1, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(LayerPaddingLUT::getPaddingLimit(c.w, c.h), c.limit) << c.w << " x " << c.h;
}

TEST(LayerPaddingRaster, TwoIslandsTheirSkirtsAndTheRest)
{
    // Island A in the lower left, island B in the upper right, 64 texels wide.
    const uint32_t size = 64, passes = 5;
    const float a[4] = {0.1f, 0.1f, 0.4f, 0.3f}, b[4] = {0.6f, 0.55f, 0.9f, 0.9f};
    std::vector<PaddingUVTriangle> triangles;
    addPaddingRectangle(triangles, a[0], a[1], a[2], a[3], 1);
    addPaddingRectangle(triangles, b[0], b[1], b[2], b[3], 3);
    LayerPaddingRaster raster;
    ASSERT_TRUE(raster.rasterTriangles(size, size, 0, 0, 0, triangles));
    raster.smear(passes);
    raster.buildRecords();
    writePaddingImages(raster, triangles, "twoislands");

    size_t islands = 0, skirts = 0;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            SCOPED_TRACE(::testing::Message() << x << ", " << y);
            const bool inA = paddingCentreIn(x, y, size, a[0], a[1], a[2], a[3]);
            const bool inB = paddingCentreIn(x, y, size, b[0], b[1], b[2], b[3]);
            const uint32_t t = raster.triangleMap[y * size + x];
            EXPECT_EQ(t != 0, inA || inB);
            if (inA) {
                EXPECT_TRUE(t == 1 || t == 2);
            }
            if (inB) {
                EXPECT_TRUE(t == 3 || t == 4);
            }
            islands += t != 0;
            if (t != 0)
                continue;
            // The skirt reaches `passes` texels (chessboard distance) from the islands.
            int32_t nearest = 1 << 20;
            for (uint32_t sy = 0; sy < size; ++sy)
                for (uint32_t sx = 0; sx < size; ++sx)
                    if (raster.triangleMap[sy * size + sx] != 0)
                        nearest = std::min(nearest, std::max(std::abs(int32_t(sx) - int32_t(x)),
                                                             std::abs(int32_t(sy) - int32_t(y))));
            EXPECT_EQ(raster.isSkirt(x, y), nearest <= int32_t(passes)) << nearest;
            skirts += raster.isSkirt(x, y);
        }
    ASSERT_EQ(raster.islandPixels.size(), islands);
    ASSERT_EQ(raster.skirtPixels.size(), skirts);
    ASSERT_EQ(raster.skirtSDF.size(), skirts);
    ASSERT_EQ(raster.skirtReorientation.size(), skirts);

    // Each skirt texel copies an island texel at most `passes` x sqrt 2 away, and the
    // index map and records agree with each other.
    for (size_t j = 0; j < raster.skirtPixels.size(); ++j) {
        const PaddingSkirtPixel& p = raster.skirtPixels[j];
        EXPECT_EQ(raster.indexMap[size_t(p.y) * size + p.x], -float(j + 1));
        const PaddingIslandPixel& s = raster.islandPixels[p.sourceIsland];
        EXPECT_EQ(s.x, p.sourceX);
        EXPECT_EQ(s.y, p.sourceY);
        EXPECT_EQ(s.triangle, p.triangle);
        EXPECT_LE(p.distance, float(passes) * 1.4143f);
        EXPECT_FLOAT_EQ(raster.skirtSDF[j], p.distance);
        EXPECT_FLOAT_EQ(p.sourceU, (float(p.sourceX) + 0.5f) / float(size));
    }
    for (size_t i = 0; i < raster.islandPixels.size(); ++i) {
        const PaddingIslandPixel& p = raster.islandPixels[i];
        EXPECT_EQ(raster.indexMap[size_t(p.y) * size + p.x], float(i + 1));
    }
    // A texel beside island A's left edge copies the edge texel of its own row.
    const uint32_t edgeX = uint32_t(std::ceil(a[0] * size - 0.5f)), rowY = 12;
    ASSERT_TRUE(raster.isSkirt(edgeX - 2, rowY));
    const int32_t j = -int32_t(raster.indexMap[rowY * size + edgeX - 2]) - 1;
    EXPECT_EQ(raster.skirtPixels[j].sourceX, edgeX);
    EXPECT_EQ(raster.skirtPixels[j].sourceY, rowY);
    EXPECT_FLOAT_EQ(raster.skirtPixels[j].distance, 2.0f);
}

// An independent raster of the islands: Pillow's polygon fill of the same UVs, one row
// of '0' and '1' per line. The two may differ only on island borders.
TEST(LayerPaddingRaster, IslandsMatchAPillowPolygonRaster)
{
    if (!testing::toolExists("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3";
    const uint32_t size = 256;
    const std::vector<std::vector<vec2>> islands = {
        {vec2(0.1f, 0.1f), vec2(0.45f, 0.12f), vec2(0.4f, 0.5f), vec2(0.12f, 0.42f)},
        {vec2(0.6f, 0.55f), vec2(0.93f, 0.6f), vec2(0.7f, 0.92f)},
    };
    std::vector<PaddingUVTriangle> triangles;
    std::vector<std::string> argv = {"/usr/bin/python3", "-c",
                                     "import sys\n"
                                     "from PIL import Image, ImageDraw\n"
                                     "n = int(sys.argv[1])\n"
                                     "img = Image.new('L', (n, n), 0)\n"
                                     "d = ImageDraw.Draw(img)\n"
                                     "for poly in sys.argv[2:]:\n"
                                     "    pts = [tuple(float(c) * n - 0.5 for c in p.split(',')) for p in poly.split(';')]\n"
                                     "    d.polygon(pts, fill=1)\n"
                                     "px = img.load()\n"
                                     "print('\\n'.join(''.join(str(px[x, y]) for x in range(n)) for y in range(n)))\n",
                                     std::to_string(size)};
    uint32_t number = 1;
    for (const std::vector<vec2>& island : islands) {
        std::string arg;
        for (const vec2& p : island)
            arg += (arg.empty() ? "" : ";") + std::to_string(p.x) + "," + std::to_string(p.y);
        argv.push_back(arg);
        for (size_t k = 1; k + 1 < island.size(); ++k)  // a fan: the islands are convex
            triangles.push_back({{island[0], island[k], island[k + 1]}, number++});
    }
    int status = -1;
    const std::string text = testing::runTool(argv, &status);
    if (status != 0)
        GTEST_SKIP() << "Pillow is not available (status " << status << ")";
    std::vector<std::string> rows;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        rows.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(rows.size(), size_t(size));
    LayerPaddingRaster raster;
    ASSERT_TRUE(raster.rasterTriangles(size, size, 0, 0, 0, triangles));
    const auto pillow = [&rows](int x, int y) {
        return x >= 0 && y >= 0 && x < int(size) && y < int(size) && rows[size_t(y)][size_t(x)] == '1';
    };
    size_t islandTexels = 0, borderDifferences = 0;
    for (int y = 0; y < int(size); ++y)
        for (int x = 0; x < int(size); ++x) {
            const bool ours = raster.isIsland(uint32_t(x), uint32_t(y));
            islandTexels += ours;
            if (ours == pillow(x, y))
                continue;
            // A difference must sit on a border of Pillow's raster.
            bool border = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    border |= pillow(x + dx, y + dy) != pillow(x, y);
            ASSERT_TRUE(border) << x << ", " << y;
            ++borderDifferences;
        }
    EXPECT_GT(islandTexels, 8000u);
    EXPECT_LT(borderDifferences, islandTexels / 10);
}

TEST(LayerPaddingRaster, TileModesPlaceTheUVs)
{
    std::vector<PaddingUVTriangle> triangles;
    addPaddingRectangle(triangles, 1.0f, 2.0f, 1.5f, 2.5f, 1);  // tile (1, 2)
    const struct {
        const char* what;
        int32_t mode, u, v;
        bool covered;
    } cases[] = {
        {"UDIM on its tile", 2, 1, 2, true},
        {"UDIM on another tile", 2, 0, 0, false},
        // Outside UDIM mode the coordinates stay as they are, as the G-buffer and the
        // layer draws place them: beyond 0..1 is off the tile, whatever its number.
        {"single tile: beyond 0..1 is off the tile", 0, 0, 0, false},
        {"texture set: beyond 0..1 is off the tile", 1, 0, 0, false},
        {"texture set: beyond 0..1 is off its own tile too", 1, 1, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPaddingRaster raster;
        ASSERT_TRUE(raster.rasterTriangles(16, 16, c.u, c.v, c.mode, triangles));
        EXPECT_EQ(raster.isIsland(3, 3), c.covered);
        EXPECT_FALSE(raster.isIsland(12, 12));
    }
    // A texture set's third tile (mode 1) holds its material's UVs in 0..1.
    std::vector<PaddingUVTriangle> inside;
    addPaddingRectangle(inside, 0.0f, 0.0f, 0.5f, 0.5f, 1);
    LayerPaddingRaster third;
    ASSERT_TRUE(third.rasterTriangles(16, 16, 2, 0, 1, inside));
    EXPECT_TRUE(third.isIsland(3, 3));
    EXPECT_FALSE(third.isIsland(12, 12));
    // Outside UDIM mode a triangle whose first corner lies on the tile's far edge (the
    // last cells of a grid over the tile) stays on the tile: the two cover every texel.
    const std::vector<PaddingUVTriangle> farCorners = {
        {{vec2(1.0f, 0.0f), vec2(1.0f, 1.0f), vec2(0.0f, 0.0f)}, 1},
        {{vec2(1.0f, 1.0f), vec2(0.0f, 1.0f), vec2(0.0f, 0.0f)}, 2},
    };
    for (const int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        LayerPaddingRaster covered;
        ASSERT_TRUE(covered.rasterTriangles(16, 16, 0, 0, mode, farCorners));
        uint32_t islands = 0;
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                islands += covered.isIsland(x, y) ? 1 : 0;
        EXPECT_EQ(islands, 16u * 16u);
    }
    LayerPaddingRaster raster;
    EXPECT_FALSE(raster.rasterTriangles(0, 16, 0, 0, 0, triangles));
    EXPECT_FALSE(raster.rasterTriangles(65536, 16, 0, 0, 0, triangles));
    EXPECT_TRUE(raster.triangleMap.empty());
}

TEST(LayerPaddingRaster, DegenerateAndNonFiniteTrianglesDrawNothing)
{
    const float nan = std::nanf("");
    std::vector<PaddingUVTriangle> triangles = {
        {{vec2(0.1f, 0.1f), vec2(0.5f, 0.5f), vec2(0.9f, 0.9f)}, 1},
        {{vec2(nan, 0.1f), vec2(0.5f, 0.5f), vec2(0.9f, 0.1f)}, 2},
        {{vec2(0.1f, 0.1f), vec2(1e30f, 0.5f), vec2(0.9f, 0.1f)}, 3},
    };
    LayerPaddingRaster raster;
    ASSERT_TRUE(raster.rasterTriangles(16, 16, 0, 0, 0, triangles));
    for (uint32_t t : raster.triangleMap)
        EXPECT_NE(t, 1u);
    for (uint32_t t : raster.triangleMap)
        EXPECT_NE(t, 2u);
}

TEST(LayerPaddingLUT, TriangleNumbersRunAcrossMeshes)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    std::vector<SmartReference<SubMeshSceneObject>> subs;
    std::vector<SubMeshSceneObject*> list;
    // Mesh one has two sub-meshes (its halves), mesh two one.
    for (int m = 0; m < 2; ++m) {
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
        scene->addObject(object);
        SmartReference<Mesh> mesh = testing::gridMesh(2);  // 8 triangles
        object->setMesh(mesh, 0);
        const uint32_t half = mesh->indexCount / 2;
        for (int s = 0; s < (m == 0 ? 2 : 1); ++s) {
            SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
            object->addChild(sub.get(), false);
            const uint32_t first = m == 0 ? half * s : 0;
            sub->setSubMesh(SmartReference<Material>(), first, m == 0 ? half : mesh->indexCount, 0, 0);
            subs.push_back(sub);
            list.push_back(sub.get());
        }
    }
    // The second mesh's sub-mesh first, so first-seen order decides the bases.
    std::swap(list[0], list[2]);
    std::vector<PaddingUVTriangle> triangles = LayerPaddingLUT::gatherTriangles(list);
    ASSERT_EQ(triangles.size(), 16u);
    EXPECT_EQ(triangles.front().number, 1u);    // mesh two, base 1
    EXPECT_EQ(triangles[7].number, 8u);
    EXPECT_EQ(triangles[8].number, 9u + 4u);     // mesh one's second half: base 9 + 12 / 3
    EXPECT_EQ(triangles[12].number, 9u);         // its first half starts at the base
}

TEST(LayerPaddingRaster, MeshTrianglesSkipBadIndicesAndMeshesWithoutUVs)
{
    SmartReference<Mesh> mesh = testing::gridMesh(1);  // 2 triangles
    mesh->indices[4] = mesh->vertexCount + 7;
    std::vector<PaddingUVTriangle> out;
    LayerPaddingRaster::appendMeshTriangles(*mesh, 5, 0, mesh->indexCount + 30, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].number, 5u);
    mesh->deleteAttrib(Mesh::AttribTexCoord);
    out.clear();
    LayerPaddingRaster::appendMeshTriangles(*mesh, 5, 0, mesh->indexCount, out);
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace qorv
