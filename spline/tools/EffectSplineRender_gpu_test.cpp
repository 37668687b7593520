// On the device: a vector layer composited over a solid layer on a 64 x 64 tile. Tubes
// cover the area of a stroke of their width with round ends, in UV space and on the
// surface; a Solid square with a subtracted square inside covers the ring between them.
// With $LANTRIX_TEST_IMAGES set, the Albedo is kept as vec_<case>.png (row 0 at v = 0).
#include "spline/tools/EffectSpline.h"

#include "effects/EffectFill.h"
#include "effects/EffectGpuTestSupport.h"
#include "geometry/MeshConnectivityData.h"
#include "geometry/ProjectVRAMDetails.h"
#include "image/ImageEditor.h"
#include "image/ImageTestSupport.h"
#include "material/Material.h"
#include "paint/BrushPreset.h"
#include "image/codecs/ImageLoader.h"
#include "paint/surface/SurfaceTestShapes.h"
#include "paint/surface/SurfaceTracer.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "spline/GeodesicSpline.h"
#include "spline/tools/ProjectedSpline.h"
#include "spline/SplineFillGrid.h"
#include "texproject/LayerUtil.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"
#include "core/FileSystem.h"
#include "spline/ContourData.h"
#include "spline/SplineProfilePresets.h"
#include "texproject/Projector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qorv::testing {
namespace {

constexpr float kVectorGpuPi = 3.14159265f;

// A BGRA8 read-back's texel as red, green, blue; and whether it reads as the textures'
// green or red.
std::array<int, 3> texel(const Image& image, int x, int y)
{
    const uint8_t* p = image.getData() + uint64_t(y) * image.getRowSize() + uint64_t(x) * 4;
    return std::array<int, 3>{p[2], p[1], p[0]};
}
bool isGreen(const Image& image, int x, int y)
{
    const auto c = texel(image, x, y);
    return c[1] > 200 && c[0] < 50;
}
bool isRed(const Image& image, int x, int y)
{
    const auto c = texel(image, x, y);
    return c[0] > 200 && c[1] < 50;
}

// A surface spline on a flat grid of the unit square (mesh x, z) placed in the world's
// xy plane, where the project without meshes lays its tile: world (u, v, 0).
class VectorGpuGridSpline : public GeodesicSpline {
public:
    VectorGpuGridSpline() { tracer->setMesh(test::surfaceGrid(8, 1.0f)); }
    SurfaceTracer* getTracer(int32_t) const override { return tracer.get(); }
    matrix getMeshMatrix(int32_t) const override
    {
        matrix m;
        m.m[5] = m.m[10] = 0.0f;
        m.m[6] = m.m[9] = 1.0f;
        return m;
    }
    SmartReference<SurfaceTracer> tracer{new SurfaceTracer()};
};

class EffectSplineRenderGpu : public EffectProjectGpu {
protected:
    void SetUp() override
    {
        EffectProjectGpu::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        project->options.width = project->options.height = kEffectGpuTileSide;
        addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0.0f, 0.0f, 1.0f, 1.0f))),
                       kEffectGpuBlendStandard, 1.0f);
        effect = SmartReference<EffectSpline>(new EffectSpline());
        effect->style().surface.setColor(kEffectGpuAlbedo, vec4(1.0f, 0.0f, 0.0f, 1.0f));
        addEffectLayer(SmartReference<LayerEffect>(effect.get()), kEffectGpuBlendStandard, 1.0f);
    }

    void TearDown() override
    {
        GeodesicSpline::meshServices() = savedServices;
        // The layer's device objects go before the device does.
        effect = nullptr;
        EffectProjectGpu::TearDown();
    }

    // The layer's spline becomes a surface spline on the grid, which the mesh services
    // name as mesh object 1 (restored at the end of the test).
    void useGridSpline()
    {
        auto* grid = new VectorGpuGridSpline();
        const SmartReference<Mesh> mesh = grid->tracer->getMesh();
        const matrix world = grid->getMeshMatrix(0);
        GeodesicSpline::meshServices().findMeshObject = [mesh, world](uint64_t id, GeodesicSpline::MeshObjectInfo& out) {
            if (id != 1)
                return false;
            out.mesh = mesh;
            out.world = world;
            return true;
        };
        project->linkedMeshes.boundsMin = vec3(-1.5f, -1.5f, -1.5f);
        project->linkedMeshes.boundsMax = vec3(1.5f, 1.5f, 1.5f);
        effect->spline = SmartReference<SplineBase>(grid);
    }

    static int32_t addShape(SplineBase& spline, std::initializer_list<vec4> points, bool looped)
    {
        SplineShape& s = spline.addShape();
        for (const vec4& p : points) {
            SplinePoint point;
            point.position = p;
            point.uv = p;
            s.points.push_back(point);
        }
        s.looped = looped;
        return spline.findShapeFromUID(s.uid);
    }

    // A channel the project paints besides Albedo, into an 8-bit target of the tile's size.
    void addChannelTarget(int32_t channel)
    {
        rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, true);
        desc.loadStore = false;
        SmartReference<TextureResource> texture = TextureResource::create(desc, nullptr, 0, 1001);
        ASSERT_TRUE(texture);
        project->setChannelSet(channel, TextureResourceSet::create(texture));
        project->channels.set(channel);
        project->getRootLayer()->channels = project->channels;
    }

    // The shipped Ridge profile: rising in a straight line from each edge to 1 in the middle.
    static bool loadRidge(BezierSpline& ridge)
    {
        return SplineProfilePresets::load(std::string(FileSystem::getAppDirectory()) + "/data/splineProfile/Ridge.json",
                                          ridge);
    }

    // Composites the channels named and reads each back (row 0 at v = 0), kept as its file
    // name when $LANTRIX_TEST_IMAGES is set.
    struct ChannelRead {
        int32_t channel;
        std::string keepAs;
    };
    std::vector<SmartReference<Image>> compositeChannels(const std::vector<ChannelRead>& reads)
    {
        ChannelBitmask channels;
        for (const ChannelRead& read : reads)
            channels.set(read.channel);
        project->contentChanged(channels);
        compositor().gather(channels, true, 0);
        compositor().render(nullptr, Compositor::Config());
        std::vector<SmartReference<Image>> images;
        for (const ChannelRead& read : reads) {
            images.push_back(LayerPaintSupport::downloadTexture(project->getChannelSet(read.channel)->at(UDIMTile{}), false));
            if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
                EXPECT_TRUE(images.back() &&
                            ImageLoader::writeFile(images.back().get(), (std::string(folder) + "/" + read.keepAs).c_str()));
            }
        }
        return images;
    }

    // The composited Albedo, kept as `keepAs`.
    SmartReference<Image> composite(const std::string& keepAs)
    {
        return compositeChannels({{kEffectGpuAlbedo, keepAs}}).front();
    }

    // The red coverage of every texel (0..1), summed over those `where` accepts.
    static double redArea(const Image& image, const std::function<bool(int x, int y)>& where = {})
    {
        double sum = 0.0;
        for (int y = 0; y < int(kEffectGpuTileSide); ++y)
            for (int x = 0; x < int(kEffectGpuTileSide); ++x)
                if (!where || where(x, y))
                    sum += image.getData()[uint64_t(y) * image.getRowSize() + uint64_t(x) * 4 + 2] / 255.0;
        return sum;
    }

    SmartReference<EffectSpline> effect;
    GeodesicSpline::MeshServices savedServices = GeodesicSpline::meshServices();
};

// A straight tube of length L and width w covers L w plus its two half-disc ends.
TEST_F(EffectSplineRenderGpu, ATubeCoversItsLengthTimesItsWidthWithRoundEnds)
{
    enum class Space { UV, Surface, Decal };
    struct Case {
        const char* name;
        Space space;
        float length, width;
    };
    const Case cases[] = {
        {"vec_tube_uv", Space::UV, 0.5f, 0.1f},
        {"vec_tube_uv_short", Space::UV, 0.25f, 0.1f},
        {"vec_tube_uv_wide", Space::UV, 0.5f, 0.2f},
        // Without linked meshes the tile's square lies at world (u, v, 0) facing +z: the
        // same stroke traced over a mesh placed there, and cast from a plane above it.
        {"vec_tube_surface", Space::Surface, 0.5f, 0.1f},
        {"vec_tube_decal", Space::Decal, 0.5f, 0.1f},
    };
    project->linkedMeshes.boundsMin = vec3(-1.5f, -1.5f, -1.5f);
    project->linkedMeshes.boundsMax = vec3(1.5f, 1.5f, 1.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float v = 0.25f, u0 = 0.5f - c.length / 2, u1 = 0.5f + c.length / 2;
        vec4 a(u0, v, 0, 1), b(u1, v, 0, 1);
        float width = c.width;
        if (c.space == Space::Decal) {
            auto* projected = new ProjectedSpline();
            effect->spline = SmartReference<SplineBase>(projected);
            // The plane's axes are the world's; it stands over the square, facing it.
            projected->setTransform(matrix());
            effect->updateScaleFactor();
            const matrix toPlane = projected->getViewMatrix(false);
            a = toPlane * a;
            b = toPlane * b;
            width *= std::fabs(b.x - a.x) / c.length;
        } else if (c.space == Space::Surface) {
            effect->spline = SmartReference<SplineBase>(new VectorGpuGridSpline());
            // Stored in the grid's own coordinates, on the triangles under the points.
            a = vec4(a.x, 0, a.y, 1);
            b = vec4(b.x, 0, b.y, 1);
        } else {
            effect->spline = SmartReference<SplineBase>(new SplineBase());
        }
        effect->spline->width = width;
        const int32_t shape = addShape(*effect->spline, {a, b}, false);
        if (c.space == Space::Surface) {
            SplineShape& s = effect->spline->shapes[size_t(shape)];
            s.meshID = 1;
            for (SplinePoint& p : s.points)
                p.triangle = int32_t(test::surfaceGridTriangle(8, 1.0f, p.position.x, p.position.z));
        }
        ::qorv::testing::LogCapture errors(false);
        SmartReference<Image> image = composite(std::string(c.name) + ".png");
        ASSERT_TRUE(image);
        EXPECT_FALSE(errors.contains("Vector layer")) << errors.text();
        const double side = kEffectGpuTileSide;
        const double expected = (c.length * c.width + kVectorGpuPi * c.width * c.width / 4) * side * side;
        EXPECT_NEAR(redArea(*image), expected, 0.1 * expected);
        // Row 0 is v = 0: the stroke lies in the upper quarter of the rows, none of it in
        // the lower half.
        EXPECT_EQ(redArea(*image, [](int, int y) { return y >= 32; }), 0.0);
        const uint8_t* centre = image->getData() + uint64_t(16) * image->getRowSize() + 32 * 4;
        EXPECT_EQ(centre[2], 255) << "red at the stroke's middle";
        EXPECT_EQ(centre[0], 0) << "the blue below is covered";

        // The composite read the tile's 8-bit lookup, which a second composite keeps.
        const DiscretizedSpline::TileData& data = effect->spline->discretized.getTileData().at(UDIMTile{});
        ASSERT_TRUE(data.lookup);
        EXPECT_EQ(data.lookup->getTexture().getDesc().format, rux::PIXEL_FORMAT_R8);
        const TextureResource* drawn = data.lookup.get();
        composite(std::string(c.name) + "_again.png");
        EXPECT_EQ(effect->spline->discretized.getTileData().at(UDIMTile{}).lookup.get(), drawn);
        // The layer's device memory report holds the lookup and the records.
        ProjectVRAMDetails details;
        effect->collectVRAMDetails(&details);
        EXPECT_GE(details.categoryBytes[14], uint64_t(kEffectGpuTileSide * kEffectGpuTileSide) +
                                                 data.segments.size() * sizeof(SplineSDFSegment));
    }
}

// A taper over the whole stroke from nothing at its start: a wedge, narrow at the start
// and full at the end; a taper at each end over half the stroke each, a diamond.
TEST_F(EffectSplineRenderGpu, TapersNarrowTheStrokeTowardsTheirEnds)
{
    const float length = 0.6f, width = 0.12f, v = 0.5f;
    struct Case {
        const char* name;
        float startLength, endLength;
        // The mean share of the width over u 0.25 .. 0.75 (1/12 .. 11/12 of the stroke).
        double meanWidth;
    };
    const Case cases[] = {
        {"vec_taper_start", 1.0f, 0.0f, 0.5},
        {"vec_taper_both", 0.5f, 0.5f, 7.0 / 12.0},
        {"vec_taper_none", 0.0f, 0.0f, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        effect->spline = SmartReference<SplineBase>(new SplineBase());
        effect->spline->width = width;
        addShape(*effect->spline, {vec4(0.2f, v, 0, 1), vec4(0.2f + length, v, 0, 1)}, false);
        VectorSettings& style = effect->style().vector;
        style.taperStartPosition = c.startLength;
        style.taperEndPosition = c.endLength;
        style.taperStartAmount = style.taperEndAmount = 1.0f;
        style.taperStartFalloff = style.taperEndFalloff = 0.5f;
        SmartReference<Image> image = composite(std::string(c.name) + ".png");
        ASSERT_TRUE(image);
        const double side = kEffectGpuTileSide;
        // Between the caps: columns over u 0.25 .. 0.75 hold the stroke's middle part.
        const auto between = [](int x, int) { return x >= 16 && x < 48; };
        const double expected = 0.5 * width * c.meanWidth * side * side;
        EXPECT_NEAR(redArea(*image, between), expected, 0.15 * expected);
        const auto column = [&](int x) { return redArea(*image, [x](int cx, int) { return cx == x; }); };
        if (c.startLength > 0.9f) {
            EXPECT_LT(column(16), 0.6 * column(47)) << "narrow at the start, full at the end";
        }
        if (c.endLength > 0.0f) {
            EXPECT_GT(column(32), 1.5 * column(46)) << "widest in the middle";
        }
    }
}

// An 8 x 8 texture of the BGRA bytes `texel` gives each (column, row).
SmartReference<TextureResource> vectorGpuImage(const std::function<std::array<uint8_t, 4>(int, int)>& texel)
{
    SmartReference<Image> image = Image::create(ImageDesc(8, 8, ImageFormat::BGRA8), "vector test texture");
    if (!image)
        return nullptr;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const std::array<uint8_t, 4> bgra = texel(x, y);
            std::memcpy(image->getData() + uint64_t(y) * image->getRowSize() + uint64_t(x) * 4, bgra.data(), 4);
        }
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(8, 8, false, false);
    return TextureResource::create(desc, image, 0, 1001);
}

// A channel that takes the layer's material: the strokes lay what the surface's own fill
// of the channel gives (its preview, drawn through the same fill), not the flat colour
// alone, and the log has nothing to say.
TEST_F(EffectSplineRenderGpu, AMaterialChannelLaysTheSurfacesFillAlongTheStroke)
{
    effect->spline = SmartReference<SplineBase>(new SplineBase());
    effect->spline->width = 0.1f;
    addShape(*effect->spline, {vec4(0.25f, 0.5f, 0, 1), vec4(0.75f, 0.5f, 0, 1)}, false);
    MaterialSurface& surface = effect->style().surface;
    surface.setMaterial(SmartReference<Material>(new Material()), false);
    surface.setColor(kEffectGpuAlbedo, vec4(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_EQ(surface.whatMethod(kEffectGpuAlbedo), MaterialSurface::Channel::MaterialValue);
    ::qorv::testing::LogCapture log(false);
    SmartReference<Image> image = composite("vec_material.png");
    ASSERT_TRUE(image);
    EXPECT_FALSE(log.contains("Vector layer")) << log.text();
    ASSERT_TRUE(effect->strokeMaterial(kEffectGpuAlbedo, UDIMTile{}).swatch) << "the channel was drawn";
    SmartReference<TextureResource> preview;
    surface.generatePreviewTexture(kEffectGpuAlbedo, preview, getSurfaceFillParams(kEffectGpuAlbedo, 0, surface), 16,
                                   UDIMTile{});
    ASSERT_TRUE(preview);
    SmartReference<Image> expected = LayerPaintSupport::downloadTexture(preview.get(), false);
    ASSERT_TRUE(expected);
    // The preview is stored sRGB-encoded, the composite linear.
    const auto decode = [](int v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const uint8_t* want = expected->getData() + uint64_t(8) * expected->getRowSize() + 8 * 4;
    const uint8_t* got = image->getData() + uint64_t(32) * image->getRowSize() + 32 * 4;
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k] / 255.0, decode(want[k]), 0.02) << "component " << k;
}

// An 8 x 8 Albedo texture: green where `green` (column, row) holds, red elsewhere.
SmartReference<TextureResource> vectorGpuTexture(const std::function<bool(int, int)>& green)
{
    return vectorGpuImage([&](int x, int y) {
        return green(x, y) ? std::array<uint8_t, 4>{0, 255, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
    });
}

// A layer's texture is laid along a Tube fitted to the spline (one repeat per width of
// a square texture), at the texel's UV under the UV projection, in fills (also along a
// tile strip) and (without meshes) under the tri-planar one, and cell by cell of its sheet
// along a tile strip; under a projection the layer does not offer the stroke takes the
// channel's colour and the log says so.
TEST_F(EffectSplineRenderGpu, AStrokesTextureIsLaidAlongItOrAtTheTexelsUV)
{
    const auto horizontal = [&] {
        effect->spline = SmartReference<SplineBase>(new SplineBase());
        effect->spline->width = 0.125f;
        addShape(*effect->spline, {vec4(0.2f, 0.25f, 0, 1), vec4(0.8f, 0.25f, 0, 1)}, false);
    };
    MaterialSurface& surface = effect->style().surface;
    // The texture as it is: no aim at the channel's colour.
    surface.channel(kEffectGpuAlbedo).adjustFlags = 0;
    {
        SCOPED_TRACE("along the stroke");
        horizontal();
        surface.setTexture(kEffectGpuAlbedo, vectorGpuTexture([](int x, int) { return x < 4; }));
        surface.projector.mode = Projector::FitToSpline;
        ::qorv::testing::LogCapture log(false);
        SmartReference<Image> image = composite("vec_texture_along.png");
        ASSERT_TRUE(image);
        EXPECT_FALSE(log.contains("Vector layer")) << log.text();
        // Green and red by turns along the centre line, 4 texels each.
        int changes = 0, green = 0, red = 0;
        for (int x = 14; x < 50; ++x) {
            changes += isGreen(*image, x, 15) != isGreen(*image, x + 1, 15);
            green += isGreen(*image, x, 15);
            red += isRed(*image, x, 15);
        }
        EXPECT_GE(changes, 7);
        EXPECT_LE(changes, 10);
        EXPECT_GT(green, 10);
        EXPECT_GT(red, 10);
        EXPECT_EQ(texel(*image, 32, 40)[2], 255) << "the blue below, off the stroke";
    }
    {
        SCOPED_TRACE("at the texel's UV");
        horizontal();
        surface.setTexture(kEffectGpuAlbedo, vectorGpuTexture([](int x, int) { return x < 4; }));
        surface.projector.mode = Projector::UV;
        SmartReference<Image> image = composite("vec_texture_uv.png");
        ASSERT_TRUE(image);
        EXPECT_TRUE(isGreen(*image, 20, 15) && isGreen(*image, 28, 15)) << "the tile's left half";
        EXPECT_TRUE(isRed(*image, 36, 15) && isRed(*image, 44, 15)) << "its right half";
        // A texture that changes down the rows: the stroke's row takes the texture's row.
        effect->spline = SmartReference<SplineBase>(new SplineBase());
        effect->spline->width = 0.125f;
        addShape(*effect->spline, {vec4(0.5f, 0.2f, 0, 1), vec4(0.5f, 0.8f, 0, 1)}, false);
        surface.setTexture(kEffectGpuAlbedo, vectorGpuTexture([](int, int y) { return y < 4; }));
        SmartReference<Image> rows = composite("vec_texture_uv_rows.png");
        ASSERT_TRUE(rows);
        EXPECT_TRUE(isGreen(*rows, 32, 20)) << "row 20 lies in the texture's first half of rows";
        EXPECT_TRUE(isRed(*rows, 32, 44)) << "row 44 in its second";
    }
    {
        SCOPED_TRACE("a fill");
        effect->spline = SmartReference<SplineBase>(new SplineBase());
        addShape(*effect->spline,
                 {vec4(0.25f, 0.25f, 0, 1), vec4(0.75f, 0.25f, 0, 1), vec4(0.75f, 0.75f, 0, 1), vec4(0.25f, 0.75f, 0, 1)},
                 true);
        effect->setRenderMode(SplineRenderMode::Solid, false);
        surface.setTexture(kEffectGpuAlbedo, vectorGpuTexture([](int x, int) { return x < 4; }));
        surface.projector.mode = Projector::FitToSpline;
        SmartReference<Image> image = composite("vec_texture_fill.png");
        ASSERT_TRUE(image);
        EXPECT_TRUE(isGreen(*image, 20, 32) && isRed(*image, 44, 32)) << "laid at the texel's UV";
        effect->setRenderMode(SplineRenderMode::Tube, false);
    }
    {
        // Without meshes there is no surface point to place by: a fill lays the texture
        // by UV, and so does the stroke.
        SCOPED_TRACE("tri-planar without meshes");
        horizontal();
        surface.setTexture(kEffectGpuAlbedo, vectorGpuTexture([](int x, int) { return x < 4; }));
        surface.projector.mode = Projector::TriPlanar;
        ::qorv::testing::LogCapture log(false);
        SmartReference<Image> image = composite("vec_texture_triplanar_flat.png");
        ASSERT_TRUE(image);
        EXPECT_FALSE(log.contains("Vector layer")) << log.text();
        EXPECT_TRUE(isGreen(*image, 20, 15) && isRed(*image, 44, 15)) << "laid at the texel's UV";
    }
    {
        // A sheet of three columns (start cap, tile, end cap; no features, one variation)
        // whose first column is green: the stroke's first tile (0.6 of length cut into
        // 14 tiles of 2.7 texels) shows the start cap, the tiles after it the red tile.
        SCOPED_TRACE("a tile strip");
        horizontal();
        surface.setTexture(kEffectGpuAlbedo, vectorGpuTexture([](int x, int) { return x < 3; }));
        surface.projector.mode = Projector::TileStrip;
        ::qorv::testing::LogCapture log(false);
        SmartReference<Image> image = composite("vec_texture_tile_strip.png");
        ASSERT_TRUE(image);
        EXPECT_FALSE(log.contains("Vector layer")) << log.text();
        EXPECT_TRUE(isGreen(*image, 13, 15)) << "the start cap";
        for (int x : {20, 28, 36, 44})
            EXPECT_TRUE(isRed(*image, x, 15)) << "a tile, " << x;
    }
    {
        // A fill has no strip to follow: as along the spline, it lays the texture at the
        // texel's UV.
        SCOPED_TRACE("a fill along a tile strip");
        effect->spline = SmartReference<SplineBase>(new SplineBase());
        addShape(*effect->spline,
                 {vec4(0.25f, 0.25f, 0, 1), vec4(0.75f, 0.25f, 0, 1), vec4(0.75f, 0.75f, 0, 1), vec4(0.25f, 0.75f, 0, 1)},
                 true);
        effect->setRenderMode(SplineRenderMode::Solid, false);
        surface.setTexture(kEffectGpuAlbedo, vectorGpuTexture([](int x, int) { return x < 4; }));
        surface.projector.mode = Projector::TileStrip;
        ::qorv::testing::LogCapture log(false);
        SmartReference<Image> image = composite("vec_texture_tile_strip_fill.png");
        ASSERT_TRUE(image);
        EXPECT_FALSE(log.contains("Vector layer")) << log.text();
        EXPECT_TRUE(isGreen(*image, 20, 32) && isRed(*image, 44, 32)) << "laid at the texel's UV";
        effect->setRenderMode(SplineRenderMode::Tube, false);
    }
    {
        // A projection the layer does not offer (as a file may hold it).
        SCOPED_TRACE("a projection the layer does not offer");
        horizontal();
        surface.setTexture(kEffectGpuAlbedo, vectorGpuTexture([](int x, int) { return x < 4; }));
        surface.projector.mode = Projector::Positional;
        surface.setColor(kEffectGpuAlbedo, vec4(1.0f, 1.0f, 0.0f, 1.0f));
        ::qorv::testing::LogCapture log(false);
        SmartReference<Image> image = composite("vec_texture_unoffered.png");
        ASSERT_TRUE(image);
        EXPECT_TRUE(log.contains("not drawn under this projection")) << log.text();
        EXPECT_EQ(texel(*image, 32, 15), (std::array<int, 3>{255, 255, 0})) << "the channel's colour";
    }
}

// Overlapping tubes: where a later stroke crosses an earlier one the later one's texture
// lies on top; without overlap the earlier one's shows there. Along each stroke the
// texture repeats once per width, green in the first half of a repeat: at the crossing
// the earlier (horizontal) stroke is a quarter into a repeat (green), the later (vertical)
// one 0.7 into one (red).
TEST_F(EffectSplineRenderGpu, OverlappingTubesLayTheLaterStrokeOverTheEarlierOne)
{
    MaterialSurface& surface = effect->style().surface;
    surface.channel(kEffectGpuAlbedo).adjustFlags = 0;
    surface.setTexture(kEffectGpuAlbedo, vectorGpuTexture([](int x, int) { return x < 4; }));
    surface.projector.mode = Projector::FitToSpline;
    const float width = 0.125f;
    std::vector<SmartReference<Image>> images;
    for (const bool overlap : {false, true}) {
        SCOPED_TRACE(overlap ? "overlapping" : "not overlapping");
        effect->spline = SmartReference<SplineBase>(new SplineBase());
        effect->spline->width = width;
        const float texelCentre = 32.5f / 64.0f;
        addShape(*effect->spline, {vec4(texelCentre - 2.25f * width, texelCentre, 0, 1), vec4(0.85f, texelCentre, 0, 1)}, false);
        addShape(*effect->spline, {vec4(texelCentre, texelCentre - 2.7f * width, 0, 1), vec4(texelCentre, 0.9f, 0, 1)}, false);
        effect->style().vector.overlap = overlap;
        ASSERT_EQ(effect->getPipeOverlap(), overlap);
        ::qorv::testing::LogCapture log(false);
        SmartReference<Image> image = composite(overlap ? "vec_overlap_on.png" : "vec_overlap_off.png");
        ASSERT_TRUE(image);
        EXPECT_FALSE(log.contains("Vector layer")) << log.text();
        const DiscretizedSpline::TileData& data = effect->spline->discretized.getTileData().at(UDIMTile{});
        ASSERT_TRUE(data.lookup);
        EXPECT_EQ(data.lookup->getTexture().getDesc().format, overlap ? rux::PIXEL_FORMAT_RG16 : rux::PIXEL_FORMAT_R8);
        if (overlap) {
            EXPECT_TRUE(isRed(*image, 32, 32)) << "the later stroke on top at the crossing";
        } else {
            EXPECT_TRUE(isGreen(*image, 32, 32)) << "the earlier stroke shows at the crossing";
        }
        EXPECT_EQ(texel(*image, 5, 5)[2], 255) << "the blue below, off the strokes";
        images.push_back(image);
    }
    // Away from the crossing each stroke lays its own texture either way.
    ASSERT_EQ(images.size(), 2u);
    int same = 0;
    for (const auto& [x, y] : {std::pair{16, 32}, {20, 32}, {48, 32}, {32, 16}, {32, 20}, {32, 48}}) {
        EXPECT_EQ(texel(*images[0], x, y), texel(*images[1], x, y)) << "at (" << x << ", " << y << ")";
        same += isGreen(*images[0], x, y) || isRed(*images[0], x, y);
    }
    EXPECT_EQ(same, 6) << "on the strokes";
    effect->style().vector.overlap = false;
}

// An 8 x 8 alpha mask: white where `white` (column, row) holds, black elsewhere.
SmartReference<TextureResource> vectorGpuMask(const std::function<bool(int, int)>& white)
{
    return vectorGpuImage([&](int x, int y) {
        const uint8_t v = white(x, y) ? 255 : 0;
        return std::array<uint8_t, 4>{v, v, v, 255};
    });
}

// The alpha mask cuts a Tube: aligned to the stroke it repeats along it once per width
// (a square mask) and spans its width across, turned by the mask rotation; laid over
// the UV square it cuts by texture position.
TEST_F(EffectSplineRenderGpu, AnAlphaMaskCutsTheStrokeAlongItOrOverTheUVSquare)
{
    const float width = 0.125f, v = 0.25f;
    const auto stroke = [&] {
        effect->spline = SmartReference<SplineBase>(new SplineBase());
        effect->spline->width = width;
        addShape(*effect->spline, {vec4(0.2f, v, 0, 1), vec4(0.8f, v, 0, 1)}, false);
    };
    stroke();
    VectorSettings& style = effect->style().vector;
    SmartReference<Image> plain = composite("vec_mask_none.png");
    ASSERT_TRUE(plain);
    const double plainArea = redArea(*plain);
    const auto red = [](const Image& image, int x, int y) {
        return int(image.getData()[uint64_t(y) * image.getRowSize() + uint64_t(x) * 4 + 2]);
    };
    // The stroke's rows 12..19: its centre line between rows 15 and 16.
    const auto sideArea = [&](const Image& image, bool upper) {
        return redArea(image, [upper](int, int y) { return upper ? (y >= 11 && y <= 15) : (y >= 16 && y <= 20); });
    };
    const auto halfAlong = [](int x, int) { return x < 4; };
    const auto halfAcross = [](int, int y) { return y < 4; };
    enum class Expect { Stripes, OneSide, LeftOfTheTile };
    struct Case {
        const char* name;
        std::function<bool(int, int)> white;
        float rotation;
        bool aligned;
        Projector::Mode projection;
        Expect expect;
    };
    const Case cases[] = {
        {"vec_mask_along", halfAlong, 0.0f, true, Projector::FitToSpline, Expect::Stripes},
        {"vec_mask_across", halfAcross, 0.0f, true, Projector::FitToSpline, Expect::OneSide},
        // A quarter turn lays the stripes across the stroke, and the halves along it.
        {"vec_mask_along_turned", halfAlong, 90.0f, true, Projector::FitToSpline, Expect::OneSide},
        {"vec_mask_across_turned", halfAcross, 90.0f, true, Projector::FitToSpline, Expect::Stripes},
        {"vec_mask_uv", halfAlong, 0.0f, false, Projector::UV, Expect::LeftOfTheTile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stroke();
        style.alphaMask = vectorGpuMask(c.white);
        ASSERT_TRUE(style.alphaMask);
        style.maskEnabled = true;
        style.maskRotation = c.rotation;
        style.alignMask = c.aligned;
        effect->style().surface.projector.mode = c.projection;
        ::qorv::testing::LogCapture errors(false);
        SmartReference<Image> image = composite(std::string(c.name) + ".png");
        ASSERT_TRUE(image);
        EXPECT_FALSE(errors.contains("Vector layer")) << errors.text();
        const double area = redArea(*image);
        switch (c.expect) {
        case Expect::Stripes: {
            EXPECT_NEAR(area, 0.5 * plainArea, 0.15 * plainArea);
            // Along the centre line the stroke goes on and off once per width (8 texels).
            int changes = 0;
            for (int x = 14; x < 50; ++x)
                changes += (red(*image, x, 16) > 128) != (red(*image, x + 1, 16) > 128);
            EXPECT_GE(changes, 7);
            EXPECT_LE(changes, 10);
            break;
        }
        case Expect::OneSide: {
            EXPECT_NEAR(area, 0.5 * plainArea, 0.15 * plainArea);
            const double upper = sideArea(*image, true), lower = sideArea(*image, false);
            EXPECT_LT(std::min(upper, lower), 0.1 * std::max(upper, lower)) << "one side of the stroke";
            break;
        }
        case Expect::LeftOfTheTile:
            EXPECT_EQ(red(*image, 24, 16), 255) << "u 0.38 lies in the mask's white half";
            EXPECT_EQ(red(*image, 44, 16), 0) << "u 0.69 lies in its black half";
            EXPECT_EQ(red(*plain, 44, 16), 255);
            break;
        }
    }
    // Masking off draws the whole stroke again.
    style.maskEnabled = false;
    SmartReference<Image> unmasked = composite("vec_mask_off.png");
    ASSERT_TRUE(unmasked);
    EXPECT_NEAR(redArea(*unmasked), plainArea, 1e-6);

    // A fill takes the mask over the UV square whatever the alignment: the left half of
    // a square over the middle of the tile.
    style.maskEnabled = true;
    style.alignMask = true;
    style.alphaMask = vectorGpuMask(halfAlong);
    effect->style().surface.projector.mode = Projector::FitToSpline;
    effect->spline = SmartReference<SplineBase>(new SplineBase());
    addShape(*effect->spline,
             {vec4(0.25f, 0.25f, 0, 1), vec4(0.75f, 0.25f, 0, 1), vec4(0.75f, 0.75f, 0, 1), vec4(0.25f, 0.75f, 0, 1)},
             true);
    effect->setRenderMode(SplineRenderMode::Solid, false);
    SmartReference<Image> fill = composite("vec_mask_fill.png");
    ASSERT_TRUE(fill);
    EXPECT_EQ(red(*fill, 24, 32), 255) << "the square's left half";
    EXPECT_EQ(red(*fill, 40, 32), 0) << "its right half is cut";
    effect->setRenderMode(SplineRenderMode::Tube, false);
    style.alphaMask = nullptr;
}

// The stroke profile shapes what a Tube lays into a height channel across its width
// (the profile's height minus a half, times the amount, on the channel's value) and
// leaves the other channels' colour as it is.
TEST_F(EffectSplineRenderGpu, TheStrokeProfileShapesTheHeightChannelsAcrossTheStroke)
{
    constexpr int32_t kBump = 12;
    addChannelTarget(kBump);
    ASSERT_FALSE(HasFatalFailure());
    effect->style().surface.setColor(kBump, vec4(0.5f, 0.5f, 0.5f, 1.0f));
    // A horizontal stroke 16 texels wide on row 32: rows 25..38 lie fully inside it.
    const float width = 0.25f;
    effect->spline = SmartReference<SplineBase>(new SplineBase());
    effect->spline->width = width;
    addShape(*effect->spline, {vec4(0.1f, 0.5f, 0, 1), vec4(0.9f, 0.5f, 0, 1)}, false);
    const auto texel = [](const Image& image, int x, int y, int byte) {
        return int(image.getData()[uint64_t(y) * image.getRowSize() + uint64_t(x) * 4 + uint64_t(byte)]);
    };
    BezierSpline ridge;
    ASSERT_TRUE(loadRidge(ridge));
    const SmartReference<Image> ridgeTable = ContourData::generateContourImage(ridge);
    ASSERT_TRUE(ridgeTable);
    // The profile's height at the fraction x across the stroke, from the table the texture holds.
    const auto ridgeAt = [&](double x) {
        const double f = std::clamp(x, 0.0, 1.0) * 511.0;
        const auto at = [&](int i) { return reinterpret_cast<const uint16_t*>(ridgeTable->getData())[size_t(i) * 4] / 65535.0; };
        const int i = int(f);
        return at(i) + (at(std::min(i + 1, 511)) - at(i)) * (f - i);
    };
    struct Case {
        const char* name;
        bool ridged;
        float amount;
        uint32_t channels;
    };
    const Case cases[] = {
        {"vec_profile_default", false, 1.0f, 0xFFFFFFu},
        {"vec_profile_ridge", true, 1.0f, 0xFFFFFFu},
        {"vec_profile_ridge_inverted", true, -1.0f, 0xFFFFFFu},
        {"vec_profile_ridge_half", true, 0.5f, 0xFFFFFFu},
        {"vec_profile_ridge_off", true, 0.0f, 0xFFFFFFu},
        {"vec_profile_ridge_not_bump", true, 1.0f, 0xFFFFFFu & ~(1u << kBump)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VectorSettings& style = effect->style().vector;
        style.contour = c.ridged ? ridge : ContourData::defaultContour();
        style.contourAmplitude = c.amount;
        style.contourChannels = c.channels;
        const bool shaped = c.ridged && c.amount != 0.0f && (c.channels >> kBump & 1u);
        ::qorv::testing::LogCapture errors(false);
        const std::vector<SmartReference<Image>> images =
            compositeChannels({{kEffectGpuAlbedo, std::string(c.name) + ".png"}, {kBump, std::string(c.name) + "_bump.png"}});
        const SmartReference<Image>& albedo = images[0];
        const SmartReference<Image>& bump = images[1];
        ASSERT_TRUE(albedo && bump);
        EXPECT_FALSE(errors.contains("Vector layer")) << errors.text();
        for (int y = 25; y <= 38; ++y) {
            // The texel centre's fraction across the stroke; the ridge is the same on both sides.
            const double across = 0.5 + ((y + 0.5) / 64.0 - 0.5) / width;
            const double expected = shaped ? std::clamp(0.5 + (ridgeAt(across) - 0.5) * c.amount, 0.0, 1.0) : 0.5;
            EXPECT_NEAR(texel(*bump, 32, y, 2) / 255.0, expected, 0.03) << "row " << y;
            EXPECT_EQ(texel(*albedo, 32, y, 2), 255) << "the colour is laid flat, row " << y;
            EXPECT_EQ(texel(*albedo, 32, y, 0), 0) << "row " << y;
        }
    }
}

// The stroke profile tilts the normals a Tube lays: a relief the amount times the
// stroke's width tall at profile height 1, so the ridge profile (rising in a straight line
// from each edge to 1 in the middle) slopes by twice the amount across the stroke, up
// towards its middle; the normal leans away from the rise along v and not along u. The
// flat default profile, no amount or a profile without the Normal channel tilts nothing.
TEST_F(EffectSplineRenderGpu, TheStrokeProfileTiltsTheNormalsAcrossTheStroke)
{
    constexpr int32_t kNormal = 1;
    addChannelTarget(kNormal);
    ASSERT_FALSE(HasFatalFailure());
    effect->style().surface.setColor(kNormal, vec4(0.5f, 0.5f, 1.0f, 1.0f));
    const float width = 0.25f;
    BezierSpline ridge;
    ASSERT_TRUE(loadRidge(ridge));
    struct Case {
        const char* name;
        bool ridged;
        float amount;
        uint32_t channels;
        // On the surface grid (its texture coordinates its x and z): the across direction
        // comes from the stroke's world-space side vectors.
        bool surface = false;
    };
    const Case cases[] = {
        {"vec_normal_default", false, 1.0f, 0xFFFFFFu},
        {"vec_normal_ridge", true, 1.0f, 0xFFFFFFu},
        {"vec_normal_ridge_half", true, 0.5f, 0xFFFFFFu},
        {"vec_normal_ridge_inverted", true, -1.0f, 0xFFFFFFu},
        {"vec_normal_ridge_off", true, 0.0f, 0xFFFFFFu},
        {"vec_normal_ridge_not_normal", true, 1.0f, 0xFFFFFFu & ~(1u << kNormal)},
        {"vec_normal_ridge_surface", true, 1.0f, 0xFFFFFFu, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.surface) {
            useGridSpline();
            effect->spline->width = width;
            const int32_t shape = addShape(*effect->spline, {vec4(0.1f, 0, 0.5f, 1), vec4(0.9f, 0, 0.5f, 1)}, false);
            SplineShape& s = effect->spline->shapes[size_t(shape)];
            s.meshID = 1;
            for (SplinePoint& p : s.points) {
                p.triangle = int32_t(test::surfaceGridTriangle(8, 1.0f, p.position.x, p.position.z));
                p.normal = vec4(0, 1, 0, 0);
                p.uv = vec4(p.position.x, p.position.z, 0, 1);
            }
        } else {
            effect->spline = SmartReference<SplineBase>(new SplineBase());
            effect->spline->width = width;
            addShape(*effect->spline, {vec4(0.1f, 0.5f, 0, 1), vec4(0.9f, 0.5f, 0, 1)}, false);
        }
        VectorSettings& style = effect->style().vector;
        style.contour = c.ridged ? ridge : ContourData::defaultContour();
        style.contourAmplitude = c.amount;
        style.contourChannels = c.channels;
        const bool tilted = c.ridged && c.amount != 0.0f && (c.channels >> kNormal & 1u);
        ::qorv::testing::LogCapture errors(false);
        const SmartReference<Image> normal = compositeChannels({{kNormal, std::string(c.name) + ".png"}}).front();
        ASSERT_TRUE(normal);
        EXPECT_FALSE(errors.contains("Vector layer")) << errors.text();
        // BGRA bytes as fractions.
        const auto component = [&](int x, int y, int byte) {
            return normal->getData()[uint64_t(y) * normal->getRowSize() + uint64_t(x) * 4 + uint64_t(byte)] / 255.0;
        };
        for (int y = 25; y <= 38; ++y) {
            // Below the middle (v < 0.5) the relief rises with v, above it falls.
            const double rise = tilted ? (y < 32 ? 2.0 : -2.0) * c.amount : 0.0;
            const double length = std::sqrt(1.0 + rise * rise);
            EXPECT_NEAR(component(32, y, 1), 0.5 - 0.5 * rise / length, 0.03) << "v, row " << y;
            EXPECT_NEAR(component(32, y, 2), 0.5, 0.03) << "u, row " << y;
            EXPECT_NEAR(component(32, y, 0), 0.5 + 0.5 / length, 0.03) << "up, row " << y;
        }
    }
}

// A fill takes the profile at its edge: over one stroke width in from the outline the
// profile's outer half (the ridge rises from its edge to its middle), its middle further
// in; the height channels rise with it and the normals lean away from the rise, towards
// the outline. (One channel shaped at a time: the project's normals take its bump too.)
TEST_F(EffectSplineRenderGpu, TheStrokeProfileBevelsAFillsEdge)
{
    constexpr int32_t kNormal = 1, kBump = 12;
    for (int32_t channel : {kNormal, kBump})
        addChannelTarget(channel);
    ASSERT_FALSE(HasFatalFailure());
    effect->style().surface.setColor(kNormal, vec4(0.5f, 0.5f, 1.0f, 1.0f));
    effect->style().surface.setColor(kBump, vec4(0.5f, 0.5f, 0.5f, 1.0f));
    // A square from 0.25 to 0.75; one stroke width is 8 texels. In UV, and on the surface
    // grid (its texture coordinates its x and z), where the depth is measured in the world.
    const float width = 0.125f;
    const auto useSquare = [&](bool surface) {
        if (surface)
            useGridSpline();
        else
            effect->spline = SmartReference<SplineBase>(new SplineBase());
        effect->spline->width = width;
        SplineShape& s = effect->spline->addShape();
        for (const auto& [u, v] : {std::pair{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}}) {
            SplinePoint point;
            point.position = point.uv = surface ? vec4(u, 0, v, 1) : vec4(u, v, 0, 1);
            if (surface) {
                point.normal = vec4(0, 1, 0, 0);
                point.triangle = int32_t(test::surfaceGridTriangle(8, 1.0f, u, v));
            }
            s.points.push_back(point);
        }
        s.looped = true;
        s.meshID = surface ? 1 : 0;
        effect->setRenderMode(SplineRenderMode::Solid, false);
    };
    BezierSpline ridge;
    ASSERT_TRUE(loadRidge(ridge));
    struct Case {
        float amount;
        int32_t shaped;
        bool surface;
    };
    const Case cases[] = {
        {1.0f, kNormal, false}, {0.5f, kNormal, false}, {1.0f, kBump, false}, {0.5f, kBump, false},
        {1.0f, kNormal, true},  {1.0f, kBump, true},
    };
    for (const Case& c : cases) {
        const float amount = c.amount;
        SCOPED_TRACE(amount);
        SCOPED_TRACE(c.shaped);
        SCOPED_TRACE(c.surface ? "on the surface" : "in UV");
        useSquare(c.surface);
        VectorSettings& style = effect->style().vector;
        style.contour = ridge;
        style.contourAmplitude = amount;
        style.contourChannels = 1u << c.shaped;
        ::qorv::testing::LogCapture errors(false);
        const std::vector<SmartReference<Image>> images =
            compositeChannels({{kNormal, "vec_fill_bevel_normal.png"}, {kBump, "vec_fill_bevel_bump.png"}});
        ASSERT_TRUE(images[0] && images[1]);
        EXPECT_FALSE(errors.contains("Vector layer")) << errors.text();
        const auto at = [](const Image& image, int x, int byte) {
            return image.getData()[uint64_t(32) * image.getRowSize() + uint64_t(x) * 4 + uint64_t(byte)] / 255.0;
        };
        // Along row 32, in from the left edge at texel 16.
        for (int x = 17; x <= 31; ++x) {
            const double depth = ((x + 0.5) / 64.0 - 0.25) / width;
            if (c.shaped == kBump) {
                EXPECT_NEAR(at(*images[1], x, 2), 0.5 + (std::min(depth, 1.0) - 0.5) * amount, 0.03) << "bump, " << x;
                continue;
            }
            EXPECT_NEAR(at(*images[1], x, 2), 0.5, 0.03) << "bump unshaped, " << x;
            // Where the bevel meets the plateau; and beside the outline, where the bump's
            // step from the layer below tilts the project's normals as well.
            if ((x >= 23 && x <= 25) || x == 17)
                continue;
            const double lean = depth < 1.0 ? amount / std::sqrt(1.0 + amount * amount) : 0.0;
            EXPECT_NEAR(at(*images[0], x, 2), 0.5 - 0.5 * lean, 0.03) << "normal along u, " << x;
            EXPECT_NEAR(at(*images[0], x, 1), 0.5, 0.03) << "normal along v, " << x;
        }
    }
    effect->setRenderMode(SplineRenderMode::Tube, false);
}

// Brush mode paints each shape with the layer's brush along its path (a round tip of
// radius 0.05 swept over a segment 0.6 long at v = 0.3: the segment's length by the
// tip's width and the two half discs at its ends), or one dab a point with point splots;
// in UV and on the surface (the grid's texture coordinates are its x and z).
TEST_F(EffectSplineRenderGpu, BrushModePaintsTheShapesWithTheLayersBrush)
{
    const double side = kEffectGpuTileSide;
    const double radius = 0.05;
    struct Case {
        const char* name;
        bool surface, splots;
        float from, to;
        double area;
        // Fitted to the brush: laid into the layer's own channel buffers.
        bool fitted = false;
    };
    const Case cases[] = {
        {"vec_brush_uv", false, false, 0.2f, 0.8f, 0.6 * 2 * radius + kVectorGpuPi * radius * radius},
        {"vec_brush_uv_splots", false, true, 0.2f, 0.8f, 2 * kVectorGpuPi * radius * radius},
        {"vec_brush_surface", true, false, 0.2f, 0.8f, 0.6 * 2 * radius + kVectorGpuPi * radius * radius},
        // A straight run longer than the jump the painter takes for a seam.
        {"vec_brush_uv_long", false, false, 0.05f, 0.95f, 0.9 * 2 * radius + kVectorGpuPi * radius * radius},
        {"vec_brush_fitted", false, false, 0.2f, 0.8f, 0.6 * 2 * radius + kVectorGpuPi * radius * radius, true},
        {"vec_brush_fitted_surface", true, false, 0.2f, 0.8f, 0.6 * 2 * radius + kVectorGpuPi * radius * radius, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Off the middle row, so that rows read upside down would show.
        vec4 a(c.from, 0.3f, 0, 1), b(c.to, 0.3f, 0, 1);
        if (c.surface) {
            useGridSpline();
            a = vec4(a.x, 0, a.y, 1);
            b = vec4(b.x, 0, b.y, 1);
        } else {
            effect->spline = SmartReference<SplineBase>(new SplineBase());
        }
        const int32_t shape = addShape(*effect->spline, {a, b}, false);
        if (c.surface) {
            SplineShape& s = effect->spline->shapes[size_t(shape)];
            s.meshID = 1;
            for (SplinePoint& p : s.points) {
                p.triangle = int32_t(test::surfaceGridTriangle(8, 1.0f, p.position.x, p.position.z));
                p.normal = vec4(0, 1, 0, 0);
                p.uv = vec4(p.position.x, p.position.z, 0, 1);
            }
        }
        effect->setRenderMode(SplineRenderMode::Brush, false);
        effect->style().surface.projector.mode = c.fitted ? Projector::FitToBrush : Projector::UV;
        ASSERT_EQ(effect->usesChannelBuffers(), c.fitted);
        Brush& brush = effect->style().brush;
        brush.setValue(BrushSlot::Hardness, 1.0f);
        brush.setValue(BrushSlot::Size, 100.0f);
        brush.setValue(BrushSlot::Spacing, 0.1f);
        effect->style().vector.pointSplots = c.splots;
        ::qorv::testing::LogCapture log(false);
        SmartReference<Image> image = composite(std::string(c.name) + ".png");
        ASSERT_TRUE(image);
        EXPECT_FALSE(log.contains("Vector layer")) << log.text();
        const double expected = c.area * side * side;
        EXPECT_NEAR(redArea(*image), expected, 0.15 * expected);
        const auto red = [&](int x, int y) { return image->getData()[uint64_t(y) * image->getRowSize() + uint64_t(x) * 4 + 2]; };
        EXPECT_EQ(red(13, 19), 255) << "under the first point";
        EXPECT_EQ(red(13, 44), 0) << "where it would lie with the rows turned over";
        EXPECT_EQ(red(32, 19), c.splots ? 0 : 255) << "between the points";
        // Nothing changed: the strokes are not painted again.
        const uint64_t key = effect->strokeMaskHash();
        const TextureResource* mask = effect->strokeMaskTexture(UDIMTile{});
        ASSERT_TRUE(mask);
        composite(std::string(c.name) + "_again.png");
        EXPECT_EQ(effect->strokeMaskTexture(UDIMTile{}), mask);
        EXPECT_EQ(effect->strokeMaskHash(), key);
        if (c.fitted) {
            // The strokes are the layer's pixels, laid again in a new colour.
            EXPECT_TRUE(effect->getDisplayBufferSet(kEffectGpuAlbedo));
            effect->style().surface.setColor(kEffectGpuAlbedo, vec4(0.0f, 1.0f, 0.0f, 1.0f));
            SmartReference<Image> green = composite(std::string(c.name) + "_green.png");
            ASSERT_TRUE(green);
            EXPECT_EQ(green->getData()[uint64_t(19) * green->getRowSize() + 13 * 4 + 1], 255) << "green now";
            EXPECT_EQ(redArea(*green), 0.0);
            effect->style().surface.setColor(kEffectGpuAlbedo, vec4(1.0f, 0.0f, 0.0f, 1.0f));
        }
        effect->style().vector.pointSplots = false;
        effect->setRenderMode(SplineRenderMode::Tube, false);
    }
}

// Fitted to the brush, a textured channel has each dab lay its square of the texture (its
// left half green, its right half red; the channel's colour is red), later dabs over
// earlier ones, as a paint stroke of the brush does: one dab a point shows both halves
// and the square's corners past the round tip; along a stroke every dab covers the one
// before with its left half, so the stroke shows green but for the last dab's right half.
TEST_F(EffectSplineRenderGpu, FittedToTheBrushEachDabLaysItsSquareOfTheTexture)
{
    const auto texel = [](const Image& image, float u, float v) {
        const uint8_t* p = image.getData() + uint64_t(v * float(kEffectGpuTileSide)) * image.getRowSize() +
                           uint64_t(u * float(kEffectGpuTileSide)) * 4;
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    const std::array<int, 3> green{0, 255, 0}, red{255, 0, 0}, below{0, 0, 255};
    struct Probe {
        float u, v;
        std::array<int, 3> shows;
        const char* what;
    };
    struct Case {
        const char* name;
        bool splots;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"vec_brush_placed_splots",
         true,
         {{0.17f, 0.5f, green, "left of the first dab's centre"},
          {0.33f, 0.5f, red, "right of it"},
          {0.67f, 0.5f, green, "left of the second's"},
          {0.83f, 0.5f, red, "right of it"},
          {0.37f, 0.62f, red, "a corner of the square, past the tip"},
          {0.5f, 0.5f, below, "between the dabs"}}},
        {"vec_brush_placed_stroke",
         false,
         {{0.13f, 0.5f, green, "left of the first dab"},
          {0.5f, 0.5f, green, "along the stroke"},
          {0.68f, 0.5f, green, "along the stroke"},
          {0.79f, 0.5f, red, "the last dab's right half (dabs 0.03 apart: the last at 0.73)"},
          {0.97f, 0.5f, below, "past the stroke"}}},
    };
    MaterialSurface& surface = effect->style().surface;
    // The texture as it is: no aim at the channel's colour.
    surface.channel(kEffectGpuAlbedo).adjustFlags = 0;
    surface.setTexture(kEffectGpuAlbedo, vectorGpuTexture([](int x, int) { return x < 4; }));
    surface.projector.mode = Projector::FitToBrush;
    Brush& brush = effect->style().brush;
    brush.setValue(BrushSlot::Hardness, 1.0f);
    brush.setValue(BrushSlot::Size, 300.0f);  // radius 0.15
    brush.setValue(BrushSlot::Spacing, 0.1f);
    // Each dab lays all of its square: with less, what the dabs before laid shows through.
    brush.setValue(BrushSlot::Flow, 1.0f);
    brush.adaptiveFlow = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        effect->spline = SmartReference<SplineBase>(new SplineBase());
        addShape(*effect->spline, {vec4(0.25f, 0.5f, 0, 1), vec4(0.75f, 0.5f, 0, 1)}, false);
        effect->setRenderMode(SplineRenderMode::Brush, false);
        effect->style().vector.pointSplots = c.splots;
        ::qorv::testing::LogCapture log(false);
        SmartReference<Image> image = composite(std::string(c.name) + ".png");
        ASSERT_TRUE(image);
        EXPECT_FALSE(log.contains("Vector layer")) << log.text();
        for (const Probe& probe : c.probes) {
            const std::array<int, 3> got = texel(*image, probe.u, probe.v);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[size_t(k)], probe.shows[size_t(k)], 8) << probe.what << " at u " << probe.u << ", k " << k;
        }
    }
    effect->style().vector.pointSplots = false;
    effect->setRenderMode(SplineRenderMode::Tube, false);
}

// Brush strokes are kept per shape: moving one of two shapes paints only that one again
// (the other's strokes are laid from what was kept), and the mask is the one a layer
// painting both afresh lays; a change of brush paints both again, and a deleted shape
// leaves the mask.
// A looped Brush stroke closes on a whole number of dabs, one spacing apart all round: a
// square 24.4 steps long (a step of two tip widths, each dab laying half cover) gets 24
// dabs, none over another. (Spaced by the brush alone, the 25th dab fell 0.4 of a step short
// of the first and was dropped, leaving a gap 1.4 steps wide where the loop closes.)
TEST_F(EffectSplineRenderGpu, ALoopedBrushStrokeClosesOnAWholeNumberOfDabs)
{
    constexpr int kSide = 256;
    // Size 40: a tip 0.04 wide; spacing 2: a step of 0.08. Side 0.488: 1.952 around.
    const float lo = 0.256f, hi = 0.744f;
    effect->spline = SmartReference<SplineBase>(new SplineBase());
    const int32_t shape =
        addShape(*effect->spline, {vec4(lo, lo, 0, 1), vec4(hi, lo, 0, 1), vec4(hi, hi, 0, 1), vec4(lo, hi, 0, 1)}, true);
    effect->setRenderMode(SplineRenderMode::Brush, false);
    effect->style().surface.projector.mode = Projector::UV;
    Brush& brush = effect->style().brush;
    brush.setValue(BrushSlot::Hardness, 1.0f);
    brush.setValue(BrushSlot::Size, 40.0f);
    brush.setValue(BrushSlot::Spacing, 2.0f);
    brush.setValue(BrushSlot::Flow, 0.5f);
    brush.adaptiveFlow = false;
    effect->preprocess();
    const EffectSpline::ShapeStrokes strokes = effect->paintShapeStrokes(shape, kSide, kSide);
    ASSERT_EQ(strokes.tiles.size(), 1u);
    std::vector<float> coverage(size_t(kSide) * kSide, 0.0f);
    const EffectSpline::ShapeStrokes::Area& area = strokes.tiles.begin()->second;
    for (const EffectSpline::ShapeStrokes::Run& run : area.runs)
        for (uint32_t k = 0; k < run.count; ++k)
            coverage[size_t(run.y) * kSide + size_t(run.x) + k] = area.values[run.first + k] / 65535.0f;

    // Around the outline from its first corner: the covered stretches (one a dab, or two
    // where dabs lie over each other), where their middles lie, and the most any texel on
    // it holds.
    const float side = hi - lo, length = 4.0f * side;
    constexpr int kSamples = 4000;
    const auto coverageAt = [&](int i) {
        float d = length * float(i % kSamples) / float(kSamples);
        float u = lo, v = lo;
        if (d < side)
            u = lo + d;
        else if ((d -= side) < side)
            u = hi, v = lo + d;
        else if ((d -= side) < side)
            u = hi - d, v = hi;
        else
            v = hi - (d - side);
        const int x = std::clamp(int(u * kSide), 0, kSide - 1), y = std::clamp(int(v * kSide), 0, kSide - 1);
        return coverage[size_t(y) * kSide + size_t(x)];
    };
    // From a place between dabs, so that none is cut in two.
    int start = 0;
    while (start < kSamples && coverageAt(start) > 0.25f)
        ++start;
    ASSERT_LT(start, kSamples);
    float most = 0.0f;
    std::vector<float> middles;
    for (int i = 0, first = -1; i <= kSamples; ++i) {
        const float c = i < kSamples ? coverageAt(start + i) : 0.0f;
        most = std::max(most, c);
        if (c > 0.25f && first < 0)
            first = i;
        if (c <= 0.25f && first >= 0) {
            middles.push_back(length * (float(start) + float(first + i - 1) * 0.5f) / float(kSamples));
            first = -1;
        }
    }
    ASSERT_EQ(middles.size(), 24u) << "24 dabs around the loop";
    float narrowest = length, widest = 0.0f;
    for (size_t k = 0; k < middles.size(); ++k) {
        const float gap = std::fmod(middles[(k + 1) % middles.size()] - middles[k] + length, length);
        narrowest = std::min(narrowest, gap);
        widest = std::max(widest, gap);
    }
    EXPECT_LT(widest, 1.12f * narrowest) << "one spacing all round: " << narrowest << " to " << widest;
    EXPECT_NEAR(most, 0.5f, 0.02f) << "no dab lies over another";
}

TEST_F(EffectSplineRenderGpu, BrushStrokesArePaintedAgainOnlyForTheShapesThatChanged)
{
    const auto setUpBrush = [](EffectSpline& layer) {
        layer.setRenderMode(SplineRenderMode::Brush, false);
        layer.style().surface.projector.mode = Projector::UV;
        layer.style().surface.setColor(kEffectGpuAlbedo, vec4(1.0f, 0.0f, 0.0f, 1.0f));
        Brush& brush = layer.style().brush;
        brush.setValue(BrushSlot::Hardness, 0.5f);
        brush.setValue(BrushSlot::Size, 100.0f);
        brush.setValue(BrushSlot::Spacing, 0.1f);
    };
    effect->spline = SmartReference<SplineBase>(new SplineBase());
    addShape(*effect->spline, {vec4(0.2f, 0.3f, 0, 1), vec4(0.8f, 0.3f, 0, 1)}, false);
    const int32_t moved = addShape(*effect->spline, {vec4(0.2f, 0.6f, 0, 1), vec4(0.8f, 0.7f, 0, 1)}, false);
    setUpBrush(*effect);
    SmartReference<Image> first = composite("vec_brush_kept_first.png");
    ASSERT_TRUE(first);
    EXPECT_EQ(effect->shapeStrokesPainted(), 2u);

    effect->spline->shapes[size_t(moved)].points[1].position = vec4(0.7f, 0.85f, 0, 1);
    SmartReference<Image> kept = composite("vec_brush_kept_moved.png");
    ASSERT_TRUE(kept);
    EXPECT_EQ(effect->shapeStrokesPainted(), 3u) << "only the moved shape is painted again";
    EXPECT_NE(redArea(*kept, [](int, int y) { return y > 40; }), redArea(*first, [](int, int y) { return y > 40; }))
        << "the moved stroke is laid where it went";

    // The same shapes on a layer painting them afresh.
    SmartReference<EffectSpline> fresh(new EffectSpline());
    fresh->spline = SmartReference<SplineBase>(new SplineBase());
    fresh->spline->width = effect->spline->width;
    for (int32_t shape = 0; shape < effect->spline->getShapeCount(); ++shape) {
        const SplineShape& s = effect->spline->getShape(shape);
        addShape(*fresh->spline, {s.points[0].position, s.points[1].position}, false);
    }
    setUpBrush(*fresh);
    project->getRootLayer()->colorChildren.back()->effect = SmartReference<LayerEffect>(fresh.get());
    fresh->setOwner(project->getRootLayer()->colorChildren.back().get());
    SmartReference<Image> afresh = composite("vec_brush_kept_afresh.png");
    ASSERT_TRUE(afresh);
    EXPECT_EQ(fresh->shapeStrokesPainted(), 2u);
    int differing = 0;
    for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
        for (uint32_t x = 0; x < kEffectGpuTileSide * 4; ++x)
            differing += std::abs(int(kept->getData()[uint64_t(y) * kept->getRowSize() + x]) -
                                  int(afresh->getData()[uint64_t(y) * afresh->getRowSize() + x])) > 1;
    EXPECT_EQ(differing, 0) << "kept strokes lay what painting every shape lays";
    project->getRootLayer()->colorChildren.back()->effect = SmartReference<LayerEffect>(effect.get());
    effect->setOwner(project->getRootLayer()->colorChildren.back().get());

    effect->style().brush.setValue(BrushSlot::Size, 60.0f);
    ASSERT_TRUE(composite("vec_brush_kept_smaller.png"));
    EXPECT_EQ(effect->shapeStrokesPainted(), 5u) << "a new brush paints every shape";

    effect->spline->deleteShape(moved, false);
    SmartReference<Image> one = composite("vec_brush_kept_deleted.png");
    ASSERT_TRUE(one);
    EXPECT_EQ(effect->shapeStrokesPainted(), 5u) << "the shape left is laid from what was kept";
    EXPECT_EQ(redArea(*one, [](int, int y) { return y > 40; }), 0.0) << "the deleted shape's strokes are gone";
    EXPECT_GT(redArea(*one, [](int, int y) { return y < 30; }), 0.0);
}

// Rounding one corner of a looped surface stroke changes the stroke at that corner only:
// the corner's tip goes back to the fill and the far half of the rectangle paints as before.
TEST_F(EffectSplineRenderGpu, RoundingOneCornerOfASurfaceStrokeChangesOnlyThatCorner)
{
    useGridSpline();
    effect->spline->width = 0.08f;
    const int32_t shape = addShape(*effect->spline,
                                   {vec4(0.2f, 0, 0.2f, 1), vec4(0.2f, 0, 0.6f, 1), vec4(0.8f, 0, 0.6f, 1),
                                    vec4(0.8f, 0, 0.2f, 1)},
                                   true);
    SplineShape& s = effect->spline->shapes[size_t(shape)];
    s.meshID = 1;
    for (SplinePoint& p : s.points) {
        p.triangle = int32_t(test::surfaceGridTriangle(8, 1.0f, p.position.x, p.position.z));
        p.normal = vec4(0, 1, 0, 0);
    }
    SmartReference<Image> sharp = composite("vec_corner_sharp.png");
    ASSERT_TRUE(sharp);
    s.points[0].radius = 0.15f;
    effect->spline->modifiedShapeCache.clear();
    SmartReference<Image> rounded = composite("vec_corner_rounded.png");
    ASSERT_TRUE(rounded);
    const auto red = [](const Image& image, int x, int y) {
        return image.getData()[uint64_t(y) * image.getRowSize() + uint64_t(x) * 4 + 2];
    };
    // The corner at texel (12.8, 12.8): its tip just outside, on the diagonal.
    EXPECT_GT(red(*sharp, 11, 11), 128) << "a sharp corner's join covers its tip";
    EXPECT_LT(red(*rounded, 11, 11), 128) << "the rounded corner leaves its tip";
    EXPECT_GT(red(*rounded, 15, 15), 128) << "the stroke runs along the arc";
    int changed = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 32; x < 64; ++x)
            changed += std::abs(int(red(*sharp, x, y)) - int(red(*rounded, x, y))) > 8;
    EXPECT_EQ(changed, 0) << "the far half of the stroke paints as before";

    // A drag passes through many radii, each composited: the last composite paints what a
    // single step to that radius paints.
    for (float radius : {0.05f, 0.1f, 0.2f, 0.25f, 0.12f, 0.15f}) {
        s.points[0].radius = radius;
        composite("vec_corner_step.png");
    }
    SmartReference<Image> stepped = composite("vec_corner_stepped.png");
    ASSERT_TRUE(stepped);
    int differs = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            differs += std::abs(int(red(*stepped, x, y)) - int(red(*rounded, x, y))) > 8;
    EXPECT_EQ(differs, 0) << "the composites of the drag's steps leave nothing behind";
}

// While a shape of the edited layer is selected, the lookup keeps the other shapes in a
// pipe cache and redraws only the selected shape's records: moving the selected shape
// does not draw the cache again, and the composite is the one a plain lookup gives.
TEST_F(EffectSplineRenderGpu, AnEditedShapesStrokesAreDrawnOverACacheOfTheOthers)
{
    const auto build = [](SplineBase& spline, float endY) {
        spline.width = 0.08f;
        addShape(spline, {vec4(0.1f, 0.2f, 0, 1), vec4(0.9f, 0.25f, 0, 1)}, false);
        addShape(spline, {vec4(0.2f, 0.8f, 0, 1), vec4(0.8f, 0.3f, 0, 1)}, false);
        return addShape(spline, {vec4(0.15f, 0.5f, 0, 1), vec4(0.85f, endY, 0, 1)}, false);
    };
    const auto moveEnd = [this](int32_t shape, float y) {
        SplinePoint& p = effect->spline->shapes[size_t(shape)].points[1];
        p.position.y = p.uv.y = y;
        effect->spline->shapesChanged();
    };
    const auto differing = [](const Image& a, const Image& b) {
        int count = 0;
        for (int y = 0; y < int(kEffectGpuTileSide); ++y)
            for (int x = 0; x < int(kEffectGpuTileSide); ++x)
                for (int k = 0; k < 4; ++k)
                    count += std::abs(int(a.getData()[uint64_t(y) * a.getRowSize() + uint64_t(x) * 4 + k]) -
                                      int(b.getData()[uint64_t(y) * b.getRowSize() + uint64_t(x) * 4 + k])) > 2;
        return count;
    };
    const auto tileData = [this]() -> DiscretizedSpline::TileData& {
        return effect->spline->discretized.getTileData().at(UDIMTile{});
    };
    effect->spline = SmartReference<SplineBase>(new SplineBase());
    const int32_t edited = build(*effect->spline, 0.6f);
    ASSERT_TRUE(composite("vec_pipe_plain.png"));
    EXPECT_FALSE(tileData().pipeCache) << "nothing is edited: one lookup";

    // The layer becomes the edited one with the third shape selected, and the shape moves.
    LayerProject::selected = project.get();
    project->clearSelection();
    project->select(effect->getOwner());
    ASSERT_EQ(LayerUtil::getEditorEffect(), effect.get());
    effect->selectShape(edited, false, false);
    moveEnd(edited, 0.7f);
    SmartReference<Image> first = composite("vec_pipe_first.png");
    ASSERT_TRUE(first);
    EXPECT_GT(tileData().split, 0) << "the edited shape's records come last";
    ASSERT_TRUE(tileData().pipeCache) << "the other shapes went into the cache";
    const TextureResource* cache = tileData().pipeCache.get();
    const uint64_t lookupKey = tileData().lookupKey;
    moveEnd(edited, 0.75f);
    SmartReference<Image> moved = composite("vec_pipe_moved.png");
    ASSERT_TRUE(moved);
    // A cache drawn again would be made while the old one still exists, at another place.
    EXPECT_EQ(tileData().pipeCache.get(), cache) << "the other shapes were not drawn again";
    EXPECT_NE(tileData().lookupKey, lookupKey) << "the edited shape's part was";
    EXPECT_GT(differing(*first, *moved), 0) << "the edited stroke moved";
    // A layer letting its surfaces go drops the cache (not the lookup); the next edit
    // draws it again, to the same picture.
    effect->unloadSurfaces();
    EXPECT_FALSE(tileData().pipeCache);
    EXPECT_TRUE(tileData().lookup);
    moveEnd(edited, 0.7f);
    SmartReference<Image> again = composite("vec_pipe_again.png");
    ASSERT_TRUE(again);
    EXPECT_TRUE(tileData().pipeCache);
    EXPECT_EQ(differing(*first, *again), 0);
    moveEnd(edited, 0.75f);
    ASSERT_TRUE(composite("vec_pipe_moved.png"));
    effect->clearShapeSelection();
    LayerProject::selected = nullptr;

    // The same shapes drawn plainly: the same picture.
    effect->spline = SmartReference<SplineBase>(new SplineBase());
    build(*effect->spline, 0.75f);
    SmartReference<Image> plain = composite("vec_pipe_fresh.png");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(tileData().pipeCache);
    EXPECT_EQ(differing(*moved, *plain), 0) << "the cache changes nothing that is drawn";
}

// A surface fill's coverage at p (normal n) by a walk over every record of each shape: a
// triangle listed inside is covered, one not listed is not, and on a triangle the
// outline crosses (or everywhere when the triangles are unknown, `triangle` -1) the side
// of the shape's nearest outline record decides, softened across it over aa. `nearest`
// comes down to the distance to the nearest record of any shape.
float vectorGpuSurfaceFillWalk(const EffectSpline& effect, const DiscretizedSpline::TileData& data, int32_t triangle,
                               const vec3& p, const vec3& n, float aa, bool childSubtracted, float& nearest)
{
    const auto dot = [](const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const EffectSpline::SurfaceFillData fill = effect.surfaceFillData(data);
    std::vector<float> val;
    for (const auto& [shape, range] : data.ranges) {
        const uint32_t* header = &fill.words[size_t(shape) * 4];
        float inward;
        std::memcpy(&inward, &header[3], sizeof(float));
        int code = 2;
        if (triangle >= 0) {
            code = 0;
            for (uint32_t k = 0; k < header[1]; ++k)
                if (fill.words[header[0] + k * 2] == uint32_t(triangle))
                    code = int(fill.words[header[0] + k * 2 + 1]);
        }
        float best = 1e30f, upright = -1.0f, side = 0.0f;
        for (int32_t r = range.first; r < range.first + range.count; ++r) {
            const SplineSDFSegment& record = data.segments[size_t(r)];
            vec3 a, b;
            splineFillSpan3(record, a, b);
            const vec3 e(b.x - a.x, b.y - a.y, b.z - a.z);
            const float ee = dot(e, e);
            if (ee <= 0.0f)
                continue;
            const float t = std::clamp(dot(vec3(p.x - a.x, p.y - a.y, p.z - a.z), e) / ee, 0.0f, 1.0f);
            const vec3 off(p.x - a.x - e.x * t, p.y - a.y - e.y * t, p.z - a.z - e.z * t);
            const float d = std::sqrt(dot(off, off));
            vec3 across(n.y * e.z - n.z * e.y, n.z * e.x - n.x * e.z, n.x * e.y - n.y * e.x);
            const vec3 stored(record.startSide.x + record.endSide.x, record.startSide.y + record.endSide.y,
                              record.startSide.z + record.endSide.z);
            if (dot(across, stored) < 0.0f)
                across = vec3(-across.x, -across.y, -across.z);
            const float l = std::sqrt(dot(across, across));
            const float along = l > 0.0f ? dot(off, across) / l : 0.0f;
            const float square = d > 0.0f ? std::fabs(along) / d : 1.0f;
            if (d < best - 1e-4f * (best + d) || (d <= best + 1e-4f * (best + d) && square > upright)) {
                best = std::min(best, d);
                upright = square;
                side = along >= 0.0f ? 1.0f : -1.0f;
            }
        }
        nearest = std::min(nearest, best);
        val.push_back(code == 1   ? 1.0f
                      : code == 0 ? 0.0f
                                  : std::clamp(0.5f + side * inward * best / aa, 0.0f, 1.0f));
    }
    if (childSubtracted)
        return std::clamp(val[0] - val[1], 0.0f, 1.0f);
    float sum = 0.0f;
    for (float v : val)
        sum += v;
    return std::min(sum, 1.0f);
}

// The fill's lookup against that walk, texel by texel, where the texel's triangle is plain
// (the texel lies wholly in one triangle of the 8 x 8 grid at `world`(u, v)); `meshed`
// when the triangles are known. Returns the number of texels compared on the outline's
// triangles.
int expectSurfaceFillLookupIsTheWalk(const EffectSpline& effect, bool meshed, bool childSubtracted,
                                     const std::function<vec3(float u, float v)>& world, const vec3& normal)
{
    const DiscretizedSpline::TileData& data = effect.spline->discretized.getTileData().at(UDIMTile{});
    EXPECT_TRUE(data.lookup);
    if (!data.lookup)
        return 0;
    EXPECT_EQ(data.lookup->getTexture().getDesc().format, rux::PIXEL_FORMAT_R16);
    SmartReference<Image> lookup = LayerPaintSupport::downloadTexture(data.lookup.get(), false);
    EXPECT_TRUE(lookup);
    if (!lookup)
        return 0;
    const float side = float(kEffectGpuTileSide), aa = std::sqrt(2.0f) / side;
    int onOutline = 0;
    for (int y = 0; y < int(kEffectGpuTileSide); ++y)
        for (int x = 0; x < int(kEffectGpuTileSide); ++x) {
            const float u = (float(x) + 0.5f) / side, v = (float(y) + 0.5f) / side;
            const uint32_t triangle = test::surfaceGridTriangle(8, 1.0f, u, v);
            bool plain = true;
            for (const auto& [du, dv] : {std::pair{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}})
                plain = plain && test::surfaceGridTriangle(8, 1.0f, u + du / side, v + dv / side) == triangle;
            if (!plain)
                continue;
            float nearest = 1e30f;
            const float expected = vectorGpuSurfaceFillWalk(effect, data, meshed ? int32_t(triangle) : -1, world(u, v),
                                                            normal, aa, childSubtracted, nearest);
            uint16_t w;
            std::memcpy(&w, lookup->getData() + uint64_t(y) * lookup->getRowSize() + uint64_t(x) * 2, 2);
            const float coverage = float(w) / 65535.0f;
            if (nearest > aa)
                EXPECT_NEAR(coverage, expected, 1e-3f) << "at (" << x << ", " << y << ")";
            else
                EXPECT_NEAR(coverage, expected, 0.05f) << "edge at (" << x << ", " << y << ")";
            onOutline += nearest < 1.0f / 8.0f;
        }
    return onOutline;
}

// A looped star of `points` corners about the middle of the 8 x 8 grid (mesh x, z) of
// mesh object 1, its points on the triangles under them.
SplineShape& addVectorGpuGridStar(SplineBase& spline, int points)
{
    SplineShape& star = spline.addShape();
    for (int i = 0; i < points; ++i) {
        const float a = 0.2f + 2.0f * kVectorGpuPi * float(i) / float(points), r = i % 2 ? 0.18f : 0.36f;
        SplinePoint point;
        point.position = point.uv = vec4(0.5f + r * std::cos(a), 0.0f, 0.49f + r * std::sin(a), 1.0f);
        point.normal = vec4(0, 1, 0, 0);
        point.triangle = int32_t(test::surfaceGridTriangle(8, 1.0f, point.position.x, point.position.z));
        star.points.push_back(point);
    }
    star.looped = true;
    star.meshID = 1;
    return star;
}

// How much of a texel at p one tube record covers, as the lookup takes it: the side of
// the clip line its kept end lies on, the width between its ends' weights, the tapers.
float vectorGpuTubeCoverage(const SplineSDFSegment& r, vec3 p, bool flat, float halfWidth, float aa,
                            const std::array<float, SplineDeformationParams::kShaderValueCount>& profile)
{
    const auto dot = [](const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const auto sub = [](const vec3& a, const vec3& b) { return vec3(a.x - b.x, a.y - b.y, a.z - b.z); };
    vec3 a = r.start, b = r.end, clipPoint = r.clipPoint, clip = r.clipDirection;
    if (flat)
        a.z = b.z = clipPoint.z = clip.z = p.z = 0.0f;
    const vec3 d = sub(b, a);
    if ((r.flags & (SplineSDFSegment::kStartMoved | SplineSDFSegment::kEndMoved)) != 0) {
        const float along = dot(d, clip);
        const vec3 n(d.x - clip.x * along, d.y - clip.y * along, d.z - clip.z * along);
        const vec3& kept = (r.flags & SplineSDFSegment::kStartMoved) != 0 ? b : a;
        if (std::sqrt(dot(n, n)) > 0.0f && dot(sub(p, clipPoint), n) * dot(sub(kept, clipPoint), n) < 0.0f)
            return 0.0f;
    }
    const float dd = dot(d, d);
    const float t = dd > 0.0f ? std::clamp(dot(sub(p, a), d) / dd, 0.0f, 1.0f) : 0.0f;
    float taper = 1.0f;
    if ((r.flags & 32u) == 0 && r.totalLength > 0.0f) {
        const float s = std::clamp((r.endDistance - r.length * (1.0f - t)) / r.totalLength, 0.0f, 1.0f);
        const auto end = [](float at, float length, float amount, float falloff) {
            if (length <= 0.0f)
                return 1.0f;
            const float f = std::clamp(at / length, 0.0f, 1.0f);
            const float keep = 1.0f - std::clamp(amount, 0.0f, 1.0f);
            return keep + (1.0f - keep) * std::pow(f, std::max(falloff, 0.01f) * 2.0f);
        };
        taper = end(s, profile[4], profile[5], profile[6]) * end(1.0f - s, profile[7], profile[8], profile[9]);
    }
    const float h = halfWidth * (r.startWeight + (r.endWeight - r.startWeight) * t) * taper;
    const vec3 off(p.x - a.x - d.x * t, p.y - a.y - d.y * t, p.z - a.z - d.z * t);
    return std::clamp((h - std::sqrt(dot(off, off))) / aa + 0.5f, 0.0f, 1.0f);
}

// A tube's lookup names, texel by texel, a record that covers the texel as much as the
// best of all the tile's records does (a walk over every record), and none only where no
// record reaches: zigzags whose corners push records past each other, tapered, looped,
// cast from a plane, on a surface; hundreds of records in 16 bits.
TEST_F(EffectSplineRenderGpu, ATubesLookupNamesTheRecordAWalkOverEveryRecordNames)
{
    enum class Space { UV, Plane, Surface };
    struct Case {
        const char* name;
        Space space;
        int zigzags, corners;
        float width;
        bool looped, tapered;
    };
    // Strokes wider than the few texels a record's cells reach beyond it, so the cells
    // must list a record by its width.
    const Case cases[] = {
        {"vec_tube_walk_zigzag", Space::UV, 1, 24, 0.03f, false, false},
        {"vec_tube_walk_wide", Space::UV, 1, 10, 0.2f, false, false},
        {"vec_tube_walk_tapered", Space::UV, 1, 16, 0.16f, false, true},
        {"vec_tube_walk_many", Space::UV, 6, 40, 0.012f, true, false},
        {"vec_tube_walk_plane", Space::Plane, 1, 24, 0.16f, false, false},
        {"vec_tube_walk_surface", Space::Surface, 1, 12, 0.16f, false, false},
    };
    // The meshes' extent sets how far a texel's footprint may reach on the surface.
    project->linkedMeshes.boundsMin = vec3(0.0f, 0.0f, 0.0f);
    project->linkedMeshes.boundsMax = vec3(1.0f, 1.0f, 0.0f);
    const float side = float(kEffectGpuTileSide);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        matrix toPlane;
        float width = c.width;
        if (c.space == Space::Plane) {
            auto* projected = new ProjectedSpline();
            effect->spline = SmartReference<SplineBase>(projected);
            projected->setTransform(matrix());
            effect->updateScaleFactor();
            toPlane = projected->getViewMatrix(true);
        } else if (c.space == Space::Surface) {
            effect->spline = SmartReference<SplineBase>(new VectorGpuGridSpline());
        } else {
            effect->spline = SmartReference<SplineBase>(new SplineBase());
        }
        // The stroke's space at the tile's (u, v): UV, the plane's view of the square's
        // world position (u, v, 0), or that world position itself.
        const auto inSpace = [&](float u, float v) {
            const vec4 q = toPlane * vec4(u, v, 0, 1);
            return vec3(q.x, q.y, 0.0f);
        };
        const vec3 o = inSpace(0.0f, 0.0f), du = inSpace(1.0f / side, 0.0f), dv = inSpace(0.0f, 1.0f / side);
        const float aa = std::hypot(std::fabs(du.x - o.x) + std::fabs(dv.x - o.x), std::fabs(du.y - o.y) + std::fabs(dv.y - o.y));
        width *= std::hypot(du.x - o.x, du.y - o.y) * side;
        effect->spline->width = width;
        for (int z = 0; z < c.zigzags; ++z) {
            SplineShape& shape = effect->spline->addShape();
            const float v0 = 0.1f + 0.8f * float(z) / float(c.zigzags), v1 = v0 + 0.8f / float(c.zigzags) * 0.7f;
            for (int i = 0; i < c.corners; ++i) {
                const float u = 0.08f + 0.84f * float(i) / float(c.corners - 1);
                const float v = i % 2 ? v1 : v0 + 0.05f * float(i % 3);
                SplinePoint point;
                if (c.space == Space::Surface) {
                    point.position = point.uv = vec4(u, 0, v, 1);
                    point.normal = vec4(0, 1, 0, 0);
                    point.triangle = int32_t(test::surfaceGridTriangle(8, 1.0f, u, v));
                } else {
                    const vec3 q = inSpace(u, v);
                    point.position = point.uv = vec4(q.x, q.y, 0, 1);
                }
                shape.points.push_back(point);
            }
            shape.looped = c.looped;
            if (c.space == Space::Surface)
                shape.meshID = 1;
        }
        VectorSettings& style = effect->style().vector;
        style.taperStartPosition = style.taperEndPosition = c.tapered ? 0.3f : 0.0f;
        style.taperStartAmount = style.taperEndAmount = 0.8f;
        style.taperStartFalloff = style.taperEndFalloff = 0.5f;
        ::qorv::testing::LogCapture errors(false);
        ASSERT_TRUE(composite(std::string(c.name) + ".png"));
        EXPECT_FALSE(errors.contains("Vector layer")) << errors.text();
        const DiscretizedSpline::TileData& data = effect->spline->discretized.getTileData().at(UDIMTile{});
        ASSERT_TRUE(data.lookup);
        const bool sixteen = data.lookup->getTexture().getDesc().format == rux::PIXEL_FORMAT_R16;
        if (c.zigzags > 1)
            EXPECT_TRUE(sixteen) << data.segments.size() << " records";
        const bool flat = c.space != Space::Surface;
        ASSERT_FALSE(buildSplineTubeGrid(data, 0, int32_t(data.segments.size()), 0.5f * width, 0.5f * aa, flat).empty());
        SmartReference<Image> lookup = LayerPaintSupport::downloadTexture(data.lookup.get(), false);
        ASSERT_TRUE(lookup);
        std::array<float, SplineDeformationParams::kShaderValueCount> profile{};
        effect->buildParams().deformation.applyToShader(profile);

        int covered = 0, missed = 0, worse = 0;
        for (int y = 0; y < int(kEffectGpuTileSide); ++y)
            for (int x = 0; x < int(kEffectGpuTileSide); ++x) {
                const vec3 p = inSpace((float(x) + 0.5f) / side, (float(y) + 0.5f) / side);
                float best = 0.0f;
                for (const SplineSDFSegment& r : data.segments)
                    best = std::max(best, vectorGpuTubeCoverage(r, p, flat, 0.5f * width, aa, profile));
                const uint8_t* texel = lookup->getData() + uint64_t(y) * lookup->getRowSize() + uint64_t(x) * (sixteen ? 2 : 1);
                uint32_t named = texel[0];
                if (sixteen) {
                    uint16_t w;
                    std::memcpy(&w, texel, 2);
                    named = w;
                }
                covered += best > 0.5f;
                if (named == 0 || named > data.segments.size()) {
                    missed += best > 0.02f;
                    EXPECT_LT(best, 0.02f) << "no record named at (" << x << ", " << y << ")";
                    continue;
                }
                const float own = vectorGpuTubeCoverage(data.segments[named - 1], p, flat, 0.5f * width, aa, profile);
                worse += own < best - 0.02f;
                EXPECT_GE(own, best - 0.02f) << "record " << named - 1 << " at (" << x << ", " << y << ")";
            }
        EXPECT_GT(covered, 300);
        EXPECT_EQ(missed + worse, 0);
    }
}

// A square 0.5 on a side with a square 0.25 on a side subtracted from its middle.
TEST_F(EffectSplineRenderGpu, ASolidShapeMinusAChildCoversTheRingBetweenThem)
{
    effect->spline = SmartReference<SplineBase>(new SplineBase());
    SplineBase& spline = *effect->spline;
    const int32_t outer =
        addShape(spline, {vec4(0.25f, 0.25f, 0, 1), vec4(0.75f, 0.25f, 0, 1), vec4(0.75f, 0.75f, 0, 1), vec4(0.25f, 0.75f, 0, 1)}, true);
    const int32_t inner = addShape(
        spline, {vec4(0.375f, 0.375f, 0, 1), vec4(0.625f, 0.375f, 0, 1), vec4(0.625f, 0.625f, 0, 1), vec4(0.375f, 0.625f, 0, 1)}, true);
    spline.shapes[size_t(inner)].mode = SplineBooleanMode::Subtract;
    ASSERT_TRUE(spline.addShapeChild(outer, inner, 0));
    effect->setRenderMode(SplineRenderMode::Solid, false);
    ::qorv::testing::LogCapture errors(false);
    SmartReference<Image> image = composite("vec_solid_subtract.png");
    ASSERT_TRUE(image);
    EXPECT_FALSE(errors.contains("Vector layer")) << errors.text();
    const double side = kEffectGpuTileSide;
    const double ring = (0.25 - 0.0625) * side * side;
    EXPECT_NEAR(redArea(*image), ring, 0.03 * ring);
    EXPECT_EQ(redArea(*image, [](int x, int y) { return x > 26 && x < 37 && y > 26 && y < 37; }), 0.0)
        << "the subtracted middle shows the layer below";
    const DiscretizedSpline::TileData& data = effect->spline->discretized.getTileData().at(UDIMTile{});
    ASSERT_TRUE(data.lookup) << "the fill's coverage was drawn into the tile's lookup";
    EXPECT_EQ(data.lookup->getTexture().getDesc().format, rux::PIXEL_FORMAT_R16);

    // Moving the inner square's corner draws the lookup again, and the ring grows.
    spline.shapes[size_t(inner)].points[2].position = vec4(0.5f, 0.5f, 0, 1);
    spline.shapes[size_t(inner)].points[2].uv = vec4(0.5f, 0.5f, 0, 1);
    SmartReference<Image> moved = composite("vec_solid_subtract_moved.png");
    ASSERT_TRUE(moved);
    EXPECT_GT(redArea(*moved), redArea(*image) + 0.5 * 0.125 * 0.125 * side * side * 0.5);
}

// A Solid fill's lookup holds, texel by texel, what a walk over every outline record
// gives: whole coverage a texel away from the outline (inside by crossings, the shapes
// combined), the edge softened across one texel's footprint, and with a bevel the depth
// in from the nearest record over one stroke width and the direction away from it. The
// shapes are many-cornered, nested, and more than 32, so the lookup's per-cell inside
// state and its lists of nearby records are each put to work.
TEST_F(EffectSplineRenderGpu, ASolidFillsLookupMatchesAWalkOverEveryOutlineRecord)
{
    constexpr int32_t kBump = 12;
    addChannelTarget(kBump);
    ASSERT_FALSE(HasFatalFailure());
    BezierSpline ridge;
    ASSERT_TRUE(loadRidge(ridge));
    using Polygon = std::vector<std::pair<float, float>>;
    const auto star = [](int points, float inner, float outer) {
        Polygon p;
        for (int i = 0; i < points; ++i) {
            const float a = 0.1f + 2.0f * kVectorGpuPi * float(i) / float(points), r = i % 2 ? inner : outer;
            p.emplace_back(0.5f + r * std::cos(a), 0.47f + r * std::sin(a));
        }
        return p;
    };
    const auto square = [](float x, float y, float side) {
        return Polygon{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    };
    Polygon squares[40];
    for (int i = 0; i < 40; ++i)
        squares[i] = square(0.03f + 0.16f * float(i % 6), 0.03f + 0.135f * float(i / 6), 0.09f);
    struct Case {
        const char* name;
        std::vector<Polygon> shapes;
        bool childSubtracted;
        bool bevel;
        bool plane = false;
    };
    const Case cases[] = {
        {"vec_fill_walk_star", {star(48, 0.25f, 0.42f)}, false, false},
        {"vec_fill_walk_ring", {square(0.2f, 0.22f, 0.6f), star(10, 0.1f, 0.2f)}, true, false},
        {"vec_fill_walk_forty", std::vector<Polygon>(std::begin(squares), std::end(squares)), false, false},
        {"vec_fill_walk_star_bevel", {star(48, 0.25f, 0.42f)}, false, true},
        {"vec_fill_walk_ring_bevel", {square(0.2f, 0.22f, 0.6f), star(10, 0.1f, 0.2f)}, true, true},
        // Cast from a plane standing over the square: the stroke's space is the plane's.
        {"vec_fill_walk_plane", {star(48, 0.25f, 0.42f)}, false, true, true},
    };
    project->linkedMeshes.boundsMin = vec3(-1.5f, -1.5f, -1.5f);
    project->linkedMeshes.boundsMax = vec3(1.5f, 1.5f, 1.5f);
    const float side = float(kEffectGpuTileSide);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stroke's space: the tile's UV, or the plane's (its view of the square's world
        // position (u, v, 0)).
        matrix toPlane;
        if (c.plane) {
            auto* projected = new ProjectedSpline();
            effect->spline = SmartReference<SplineBase>(projected);
            projected->setTransform(matrix());
            effect->updateScaleFactor();
            toPlane = projected->getViewMatrix(true);
        } else {
            effect->spline = SmartReference<SplineBase>(new SplineBase());
        }
        const auto inSpace = [&](float u, float v) {
            const vec4 p = toPlane * vec4(u, v, 0, 1);
            return std::pair{p.x, p.y};
        };
        const auto [ox, oy] = inSpace(0.0f, 0.0f);
        const auto [ux, uy] = inSpace(1.0f / side, 0.0f);
        const auto [vx, vy] = inSpace(0.0f, 1.0f / side);
        // One texel's footprint in that space, as the program's fwidth takes it.
        const float aa = std::hypot(std::fabs(ux - ox) + std::fabs(vx - ox), std::fabs(uy - oy) + std::fabs(vy - oy));
        const float width = 0.125f * std::hypot(ux - ox, uy - oy) * side;
        SplineBase& spline = *effect->spline;
        spline.width = width;
        std::vector<int32_t> ids;
        for (const Polygon& polygon : c.shapes) {
            SplineShape& shape = spline.addShape();
            for (const auto& [u, v] : polygon) {
                SplinePoint point;
                const auto [x, y] = inSpace(u, v);
                point.position = point.uv = vec4(x, y, 0, 1);
                shape.points.push_back(point);
            }
            shape.looped = true;
            ids.push_back(spline.findShapeFromUID(shape.uid));
        }
        if (c.childSubtracted) {
            spline.shapes[size_t(ids[1])].mode = SplineBooleanMode::Subtract;
            ASSERT_TRUE(spline.addShapeChild(ids[0], ids[1], 0));
        }
        effect->setRenderMode(SplineRenderMode::Solid, false);
        VectorSettings& style = effect->style().vector;
        if (c.bevel)
            style.contour = ridge;
        else
            style.contour = BezierSpline();
        style.contourAmplitude = 1.0f;
        style.contourChannels = 1u << kBump;
        ::qorv::testing::LogCapture errors(false);
        ASSERT_TRUE(compositeChannels({{kEffectGpuAlbedo, std::string(c.name) + ".png"}, {kBump, "vec_fill_walk_bump.png"}})[0]);
        EXPECT_FALSE(errors.contains("Vector layer")) << errors.text();
        DiscretizedSpline::TileData& data = effect->spline->discretized.getTileData().at(UDIMTile{});
        ASSERT_TRUE(data.lookup);
        ASSERT_EQ(data.lookup->getTexture().getDesc().format, c.bevel ? rux::PIXEL_FORMAT_RGBA16 : rux::PIXEL_FORMAT_R16);
        ASSERT_FALSE(buildSplineFillGrid(data, int32_t(spline.shapes.size()), 0.5f * aa).empty());
        SmartReference<Image> lookup = LayerPaintSupport::downloadTexture(data.lookup.get(), false);
        ASSERT_TRUE(lookup);
        const uint32_t channels = c.bevel ? 4 : 1;

        // Every record's stretch by its shape, as the fill takes it.
        struct Span {
            float ax, ay, bx, by;
        };
        std::vector<std::vector<Span>> outlines(spline.shapes.size());
        for (const auto& [shape, range] : data.ranges)
            for (int32_t k = range.first; k < range.first + range.count; ++k) {
                Span s;
                splineFillSpan(data.segments[size_t(k)], s.ax, s.ay, s.bx, s.by);
                outlines[size_t(shape)].push_back(s);
            }
        int checked = 0, edges = 0;
        for (int y = 0; y < int(kEffectGpuTileSide); ++y)
            for (int x = 0; x < int(kEffectGpuTileSide); ++x) {
                const auto [px, py] = inSpace((float(x) + 0.5f) / side, (float(y) + 0.5f) / side);
                float nearest = 1e30f, awayX = 0.0f, awayY = 0.0f;
                std::vector<float> val(outlines.size(), 0.0f);
                for (size_t shape = 0; shape < outlines.size(); ++shape) {
                    bool inside = false;
                    float own = 1e30f;
                    for (const Span& s : outlines[shape]) {
                        if ((s.ay > py) != (s.by > py) && px < s.ax + (py - s.ay) * (s.bx - s.ax) / (s.by - s.ay))
                            inside = !inside;
                        const float ex = s.bx - s.ax, ey = s.by - s.ay, ee = ex * ex + ey * ey;
                        const float t = ee > 0.0f ? std::clamp(((px - s.ax) * ex + (py - s.ay) * ey) / ee, 0.0f, 1.0f) : 0.0f;
                        const float ox = px - s.ax - ex * t, oy = py - s.ay - ey * t, d = std::hypot(ox, oy);
                        own = std::min(own, d);
                        if (d < nearest) {
                            nearest = d;
                            awayX = d > 0.0f ? ox / d : 0.0f;
                            awayY = d > 0.0f ? oy / d : 0.0f;
                        }
                    }
                    val[shape] = std::clamp(0.5f - (inside ? -own : own) / aa, 0.0f, 1.0f);
                }
                float expected = 0.0f;
                if (c.childSubtracted)
                    expected = std::clamp(val[0] - val[1], 0.0f, 1.0f);
                else
                    for (float v : val)
                        expected = std::min(expected + v, 1.0f);
                const auto word = [&](uint32_t k) {
                    uint16_t w;
                    std::memcpy(&w, lookup->getData() + uint64_t(y) * lookup->getRowSize() + (uint64_t(x) * channels + k) * 2, 2);
                    return float(w) / 65535.0f;
                };
                const float coverage = word(0);
                // Beside the outline the texel's footprint there decides; only a lone
                // shape's edge has a plain expected ramp.
                if (nearest > aa) {
                    EXPECT_NEAR(coverage, expected, 1e-3f) << "at (" << x << ", " << y << ")";
                    ++checked;
                } else if (outlines.size() == 1) {
                    EXPECT_NEAR(coverage, expected, 0.05f) << "edge at (" << x << ", " << y << ")";
                    ++edges;
                }
                if (!c.bevel || coverage <= 0.0f)
                    continue;
                EXPECT_NEAR(word(1), std::min(nearest / width, 1.0f), 0.01f) << "depth at (" << x << ", " << y << ")";
                if (nearest > aa && nearest < 0.9f * width) {
                    EXPECT_NEAR(word(2) * 2.0f - 1.0f, awayX, 0.05f) << "direction at (" << x << ", " << y << ")";
                    EXPECT_NEAR(word(3) * 2.0f - 1.0f, awayY, 0.05f) << "direction at (" << x << ", " << y << ")";
                }
            }
        EXPECT_GT(checked, 1000);
        if (c.shapes.size() == 1)
            EXPECT_GT(edges, 50);
    }
    effect->setRenderMode(SplineRenderMode::Tube, false);
}

// A Solid fill leaves no stray texel where its outline runs through texel centres: an
// edge along a row of centres, corners on centres where the rows' rays graze a peak or a
// valley of the outline or pass through a corner from one side to the other. Away from
// the outline every texel is inside or outside as an exact count says, and no texel is
// alone against all eight of its neighbours (the fill needs no clean-up pass after it).
TEST_F(EffectSplineRenderGpu, ASolidFillHasNoStrayTexelsWhereItsOutlineRunsThroughTexelCentres)
{
    const int side = int(kEffectGpuTileSide);
    // Corners at texel centres (x, y), u = (x + 0.5) / side.
    const std::vector<std::pair<int, int>> crown = {{8, 8},   {56, 8},  {60, 20}, {56, 40}, {48, 30}, {40, 40},
                                                    {32, 30}, {24, 40}, {16, 30}, {8, 40},  {4, 24}};
    effect->spline = SmartReference<SplineBase>(new SplineBase());
    SplineBase& spline = *effect->spline;
    spline.width = 0.01f;
    SplineShape& shape = spline.addShape();
    for (const auto& [x, y] : crown) {
        SplinePoint point;
        point.position = point.uv = vec4((float(x) + 0.5f) / float(side), (float(y) + 0.5f) / float(side), 0, 1);
        shape.points.push_back(point);
    }
    shape.looped = true;
    effect->setRenderMode(SplineRenderMode::Solid, false);
    ::qorv::testing::LogCapture errors(false);
    ASSERT_TRUE(composite("vec_fill_texel_centres.png"));
    EXPECT_FALSE(errors.contains("Vector layer")) << errors.text();
    const DiscretizedSpline::TileData& data = spline.discretized.getTileData().at(UDIMTile{});
    ASSERT_TRUE(data.lookup);
    SmartReference<Image> lookup = LayerPaintSupport::downloadTexture(data.lookup.get(), false);
    ASSERT_TRUE(lookup);
    const auto coverage = [&](int x, int y) {
        uint16_t w;
        std::memcpy(&w, lookup->getData() + uint64_t(y) * lookup->getRowSize() + uint64_t(x) * 2, 2);
        return float(w) / 65535.0f;
    };
    // The exact count in texel units (every value an integer: no rounding at the corners).
    const auto insideExactly = [&](int px, int py) {
        bool inside = false;
        for (size_t k = 0, j = crown.size() - 1; k < crown.size(); j = k++) {
            const auto [ax, ay] = crown[k];
            const auto [bx, by] = crown[j];
            // A crossing at ax + (py - ay) (bx - ax) / (by - ay), right of px: compared with
            // the divisor multiplied out (its sign turns the comparison).
            if ((ay > py) != (by > py)) {
                const long long num = (long long)(py - ay) * (bx - ax), den = by - ay;
                const bool left = den > 0 ? (long long)(px - ax) * den < num : (long long)(px - ax) * den > num;
                if (left)
                    inside = !inside;
            }
        }
        return inside;
    };
    const auto outlineDistance = [&](int px, int py) {
        double nearest = 1e30;
        for (size_t k = 0; k < crown.size(); ++k) {
            const auto [ax, ay] = crown[k];
            const auto [bx, by] = crown[(k + 1) % crown.size()];
            const double ex = bx - ax, ey = by - ay, ee = ex * ex + ey * ey;
            const double t = std::clamp(((px - ax) * ex + (py - ay) * ey) / ee, 0.0, 1.0);
            nearest = std::min(nearest, std::hypot(px - ax - ex * t, py - ay - ey * t));
        }
        return nearest;
    };
    int inside = 0, outside = 0, onCentres = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double d = outlineDistance(x, y);
            onCentres += d == 0.0;
            if (d < 1.5)
                continue;
            const bool in = insideExactly(x, y);
            EXPECT_NEAR(coverage(x, y), in ? 1.0f : 0.0f, 1e-3f) << "at (" << x << ", " << y << ")";
            inside += in;
            outside += !in;
        }
    EXPECT_GT(inside, 800);
    EXPECT_GT(outside, 1500);
    EXPECT_GT(onCentres, 60) << "the outline runs through texel centres";
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const bool in = coverage(x, y) >= 0.5f;
            int differing = 0, neighbours = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= side || ny >= side)
                        continue;
                    ++neighbours;
                    differing += (coverage(nx, ny) >= 0.5f) != in;
                }
            EXPECT_LT(differing, neighbours) << "a stray texel at (" << x << ", " << y << ")";
        }
    effect->setRenderMode(SplineRenderMode::Tube, false);
}

// A filled surface shape: a square 0.5 on a side on the grid with a square 0.25 on a
// side subtracted from its middle covers the ring between them; without linked meshes
// the tile's square stands in for the grid, and each texel is judged by its side of the
// nearest outline record.
TEST_F(EffectSplineRenderGpu, AFilledSurfaceShapeMinusAChildCoversTheRingOnTheSurface)
{
    useGridSpline();
    effect->spline->width = 0.02f;
    const auto square = [&](float lo, float hi, bool reversed) {
        std::vector<vec4> corners = {vec4(lo, 0, lo, 1), vec4(hi, 0, lo, 1), vec4(hi, 0, hi, 1), vec4(lo, 0, hi, 1)};
        if (reversed)
            std::reverse(corners.begin(), corners.end());
        SplineShape& s = effect->spline->addShape();
        for (const vec4& p : corners) {
            SplinePoint point;
            point.position = point.uv = p;
            point.normal = vec4(0, 1, 0, 0);
            point.triangle = int32_t(test::surfaceGridTriangle(8, 1.0f, p.x, p.z));
            s.points.push_back(point);
        }
        s.looped = true;
        s.meshID = 1;
        return effect->spline->findShapeFromUID(s.uid);
    };
    // The inner square runs the other way round: the inside is found either way.
    const int32_t outer = square(0.25f, 0.75f, false);
    const int32_t inner = square(0.375f, 0.625f, true);
    effect->setRenderMode(SplineRenderMode::Solid, false);
    const double side = kEffectGpuTileSide;
    {
        SCOPED_TRACE("two shapes");
        ::qorv::testing::LogCapture errors(false);
        SmartReference<Image> image = composite("vec_surface_fill.png");
        ASSERT_TRUE(image);
        EXPECT_FALSE(errors.contains("Vector layer")) << errors.text();
        const double outerArea = 0.25 * side * side;
        EXPECT_NEAR(redArea(*image), outerArea, 0.03 * outerArea) << "the inner square lies within the outer";
    }
    effect->spline->shapes[size_t(inner)].mode = SplineBooleanMode::Subtract;
    ASSERT_TRUE(effect->spline->addShapeChild(outer, inner, 0));
    ::qorv::testing::LogCapture errors(false);
    SmartReference<Image> image = composite("vec_surface_fill_subtract.png");
    ASSERT_TRUE(image);
    EXPECT_FALSE(errors.contains("Vector layer")) << errors.text();
    const double ring = (0.25 - 0.0625) * side * side;
    EXPECT_NEAR(redArea(*image), ring, 0.03 * ring);
    EXPECT_EQ(redArea(*image, [](int x, int y) { return x > 26 && x < 37 && y > 26 && y < 37; }), 0.0)
        << "the subtracted middle shows the layer below";
    EXPECT_EQ(redArea(*image, [](int x, int y) { return x < 14 || x > 50 || y < 14 || y > 50; }), 0.0)
        << "nothing outside the outer square";
}

// Without linked meshes every texel of a surface fill takes the side of the nearest outline
// record that a walk over every record of the shape finds.
TEST_F(EffectSplineRenderGpu, WithoutMeshesASurfaceFillTakesTheSideAWalkOverEveryRecordGives)
{
    useGridSpline();
    effect->spline->width = 0.02f;
    addVectorGpuGridStar(*effect->spline, 14);
    effect->setRenderMode(SplineRenderMode::Solid, false);
    ::qorv::testing::LogCapture errors(false);
    ASSERT_TRUE(composite("vec_surface_walk_unmeshed.png"));
    EXPECT_FALSE(errors.contains("Vector layer")) << errors.text();
    // The tile's square stands in at world (u, v, 0), facing +z.
    const int compared = expectSurfaceFillLookupIsTheWalk(
        *effect, false, false, [](float u, float v) { return vec3(u, v, 0.0f); }, vec3(0.0f, 0.0f, 1.0f));
    EXPECT_GT(compared, 1000);
}

// A layer of the content at the top of the project's stack, standard blend, full opacity.
void addVectorGpuLayer(LayerProject& project, const SmartReference<LayerEffect>& content)
{
    SmartReference<Layer> layer(new Layer);
    content->setOwner(layer.get());
    layer->effect = content;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        layer->blend[c] = kEffectGpuBlendStandard;
        layer->opacity[c] = 1.0f;
    }
    Layer* root = project.getRootLayer();
    layer->parent = root;
    root->colorChildren.push_back(layer);
}

// Two squares stacked under a decal plane, the upper one's texture space in the first half
// of the rows, the lower one's (half a unit further from the plane) in the second: a
// stroke across the plane lands on both, and with occlusion on only on the upper one.
class EffectSplineOcclusionGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const std::vector<GBufferTestFace> faces = {
            {{0.0f, 0.0f}, {1.0f, 0.5f}, {-1.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
            {{0.0f, 0.5f}, {1.0f, 1.0f}, {-1.0f, -1.0f, -0.5f}, {2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        };
        Compositor::setFactory(&GraphCompositor::create);
        scene = std::make_unique<GBufferTestScene>(faces, kEffectGpuTileSide, kEffectGpuTileSide);
        Compositor::setFactory(nullptr);
        LayerProject& project = scene->project;
        ASSERT_TRUE(paintAlbedoOnly(project));
        addLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0.0f, 0.0f, 1.0f, 1.0f))));
        effect = SmartReference<EffectSpline>(new EffectSpline());
        effect->style().surface.setColor(kEffectGpuAlbedo, vec4(1.0f, 0.0f, 0.0f, 1.0f));
        addLayer(SmartReference<LayerEffect>(effect.get()));
    }
    void TearDown() override
    {
        effect = nullptr;
        scene.reset();
        releaseSparseImageGpuPrograms();
        rux::test::GpuTest::TearDown();
    }
    void addLayer(const SmartReference<LayerEffect>& content) { addVectorGpuLayer(scene->project, content); }
    // The composited Albedo (row 0 at v = 0), kept as `keepAs`.
    SmartReference<Image> compositeImage(const std::string& keepAs)
    {
        LayerProject& project = scene->project;
        project.contentChanged(ChannelBitmask(1u << kEffectGpuAlbedo));
        Compositor* compositor = project.getFinalCompositor();
        compositor->gather(ChannelBitmask(1u << kEffectGpuAlbedo), true, 0);
        compositor->render(nullptr, Compositor::Config());
        TextureResource* albedo = project.getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{});
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(albedo, false);
        if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES"); folder && image) {
            EXPECT_TRUE(ImageLoader::writeFile(image.get(), (std::string(folder) + "/" + keepAs).c_str()));
        }
        return image;
    }
    // Red coverage of the first and of the second half of the rows (row 0 at v = 0).
    std::pair<double, double> compositeHalves(const std::string& keepAs)
    {
        SmartReference<Image> image = compositeImage(keepAs);
        if (!image)
            return {-1.0, -1.0};
        double first = 0.0, second = 0.0;
        for (int y = 0; y < int(kEffectGpuTileSide); ++y)
            for (int x = 0; x < int(kEffectGpuTileSide); ++x) {
                const double red = image->getData()[uint64_t(y) * image->getRowSize() + uint64_t(x) * 4 + 2] / 255.0;
                (y < int(kEffectGpuTileSide) / 2 ? first : second) += red;
            }
        return {first, second};
    }
    std::unique_ptr<GBufferTestScene> scene;
    SmartReference<EffectSpline> effect;
};

TEST_F(EffectSplineOcclusionGpu, OcclusionKeepsTheStrokeOffSurfacesBehindTheNearest)
{
    for (bool occlusion : {false, true}) {
        SCOPED_TRACE(occlusion ? "occlusion" : "no occlusion");
        auto* projected = new ProjectedSpline();
        effect->spline = SmartReference<SplineBase>(projected);
        projected->setTransform(matrix());
        // Deep enough to reach both squares; the falloff off.
        projected->plane.decalDepth = 10.0f;
        projected->plane.decalDepthFalloff = 0.0f;
        projected->plane.decalUseOcclusion = occlusion;
        effect->updateScaleFactor();
        const matrix toPlane = projected->getViewMatrix(false);
        const vec4 a = toPlane * vec4(-0.6f, 0.0f, 0.0f, 1.0f), b = toPlane * vec4(0.6f, 0.0f, 0.0f, 1.0f);
        effect->spline->width = 0.2f * std::fabs(b.x - a.x) / 1.2f;
        SplineShape& shape = effect->spline->addShape();
        for (const vec4& p : {a, b}) {
            SplinePoint point;
            point.position = point.uv = p;
            shape.points.push_back(point);
        }
        const auto [upper, lower] = compositeHalves(occlusion ? "vec_occlusion_on.png" : "vec_occlusion_off.png");
        // Length 1.2 and width 0.2 of a square 2 on a side laid into half the rows: 0.6 of
        // the columns by 0.05 of the rows, about 0.03 of the tile.
        EXPECT_GT(upper, 0.025 * kEffectGpuTileSide * kEffectGpuTileSide);
        if (occlusion) {
            EXPECT_EQ(lower, 0.0) << "the lower square lies behind the upper one";
        } else {
            EXPECT_NEAR(lower, upper, 0.1 * upper) << "both squares lie within the depth";
        }
    }
}

// A texture under the tri-planar and planar projections is laid by position over the
// meshes, as a fill lays it: inside a stroke across both squares (which lie one above the
// other, so a placement by position shows the same rows of the texture on each) the
// layer shows what a fill of the same surface shows, in Tube and in Brush mode; by UV
// the first square would show only the texture's first rows.
TEST_F(EffectSplineOcclusionGpu, ATextureByPositionIsLaidAsAFillLaysIt)
{
    SmartReference<EffectFill> fill(new EffectFill());
    Layer* layer = scene->project.getRootLayer()->colorChildren.back().get();
    const auto show = [&](const SmartReference<LayerEffect>& content) {
        layer->effect = content;
        content->setOwner(layer);
    };
    struct Case {
        const char* name;
        uint32_t projection;
        SplineRenderMode mode;
        // The channel's contrast halved, inverted and aimed at a colour of the user's.
        bool adjusted;
    };
    const Case cases[] = {
        {"vec_texture_triplanar", Projector::TriPlanar, SplineRenderMode::Tube, false},
        {"vec_texture_planar", Projector::Planar, SplineRenderMode::Tube, false},
        {"vec_texture_triplanar_brush", Projector::TriPlanar, SplineRenderMode::Brush, false},
        {"vec_texture_triplanar_adjusted", Projector::TriPlanar, SplineRenderMode::Tube, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        effect->spline = SmartReference<SplineBase>(new SplineBase());
        effect->spline->width = 0.25f;
        SplineShape& shape = effect->spline->addShape();
        for (const vec4& p : {vec4(0.5f, 0.05f, 0, 1), vec4(0.5f, 0.95f, 0, 1)}) {
            SplinePoint point;
            point.position = point.uv = p;
            shape.points.push_back(point);
        }
        effect->setRenderMode(c.mode, false);
        Brush& brush = effect->style().brush;
        brush.setValue(BrushSlot::Hardness, 1.0f);
        brush.setValue(BrushSlot::Size, 250.0f);
        brush.setValue(BrushSlot::Spacing, 0.1f);
        MaterialSurface& surface = effect->style().surface;
        // The texture as it is: no colour it is aimed at, no adjustment.
        surface.channel(kEffectGpuAlbedo).adjustFlags = 0;
        surface.setColor(kEffectGpuAlbedo, LayerProject::getDefaultChannelColor(kEffectGpuAlbedo, true));
        surface.setTexture(kEffectGpuAlbedo, vectorGpuTexture([](int, int y) { return y < 4; }));
        surface.projector.mode = Projector::Mode(c.projection);
        MaterialSurface::Channel& albedo = surface.channel(kEffectGpuAlbedo);
        albedo.setContrast(c.adjusted ? 0.5f : 1.0f);
        if (albedo.getInvert() != c.adjusted)
            albedo.toggleInvert();
        if (c.adjusted)
            surface.setColor(kEffectGpuAlbedo, vec4(0.2f, 0.6f, 0.9f, 1.0f));
        fill->getSurface() = surface;
        show(SmartReference<LayerEffect>(effect.get()));
        ::qorv::testing::LogCapture log(false);
        const SmartReference<Image> stroke = compositeImage(std::string(c.name) + ".png");
        show(SmartReference<LayerEffect>(fill.get()));
        const SmartReference<Image> filled = compositeImage(std::string(c.name) + "_fill.png");
        show(SmartReference<LayerEffect>(effect.get()));
        ASSERT_TRUE(stroke && filled);
        EXPECT_FALSE(log.contains("Vector layer")) << log.text();
        const auto at = [](const Image& image, int x, int y, int byte) {
            return int(image.getData()[uint64_t(y) * image.getRowSize() + uint64_t(x) * 4 + uint64_t(byte)]);
        };
        int differing = 0, green = 0, red = 0;
        // Columns 28..35 lie well inside the stroke (u 0.375 to 0.625); rows of the upper square.
        for (int y = 4; y < 60; ++y)
            for (int x = 28; x <= 35; ++x) {
                for (int byte = 0; byte < 3; ++byte)
                    differing += std::abs(at(*stroke, x, y, byte) - at(*filled, x, y, byte)) > 2;
                if (y < 32) {
                    green += at(*stroke, x, y, 1) > 200;
                    red += at(*stroke, x, y, 2) > 200;
                }
            }
        EXPECT_EQ(differing, 0) << "the stroke shows what the fill shows";
        if (!c.adjusted) {
            EXPECT_GT(green, 0);
            EXPECT_GT(red, 0) << "by position the first square shows the texture's later rows too";
        }
        EXPECT_EQ(at(*stroke, 5, 16, 0), 255) << "the blue below, off the stroke";
    }
    effect->setRenderMode(SplineRenderMode::Tube, false);
}

// Brush strokes on a decal plane are painted on the plane and laid onto the meshes below
// it as the plane's strokes are (fitted to the brush too, in the channel's colour): a
// stroke across the plane lands on both squares alike, and with occlusion on only on the
// upper one.
TEST_F(EffectSplineOcclusionGpu, BrushStrokesOnTheDecalPlaneLandOnTheSurfacesBelowIt)
{
    struct Case {
        bool occlusion;
        uint32_t projection;
        // One dab a point, at the plane's points.
        bool splots = false;
    };
    for (const Case& c : {Case{false, Projector::UV}, Case{true, Projector::UV}, Case{false, Projector::FitToBrush},
                          Case{true, Projector::FitToBrush}, Case{false, Projector::UV, true},
                          Case{true, Projector::UV, true}}) {
        const bool occlusion = c.occlusion;
        SCOPED_TRACE(occlusion ? "occlusion" : "no occlusion");
        SCOPED_TRACE(c.projection);
        SCOPED_TRACE(c.splots ? "splots" : "strokes");
        auto* projected = new ProjectedSpline();
        effect->spline = SmartReference<SplineBase>(projected);
        projected->setTransform(matrix());
        projected->plane.decalDepth = 10.0f;
        projected->plane.decalDepthFalloff = 0.0f;
        projected->plane.decalUseOcclusion = occlusion;
        effect->updateScaleFactor();
        const matrix toPlane = projected->getViewMatrix(false);
        const vec4 a = toPlane * vec4(-0.6f, 0.0f, 0.0f, 1.0f), b = toPlane * vec4(0.6f, 0.0f, 0.0f, 1.0f);
        SplineShape& shape = effect->spline->addShape();
        for (const vec4& p : {a, b}) {
            SplinePoint point;
            point.position = point.uv = p;
            shape.points.push_back(point);
        }
        effect->setRenderMode(SplineRenderMode::Brush, false);
        effect->style().surface.projector.mode = Projector::Mode(c.projection);
        effect->style().vector.pointSplots = c.splots;
        Brush& brush = effect->style().brush;
        brush.setValue(BrushSlot::Hardness, 1.0f);
        brush.setValue(BrushSlot::Size, 100.0f);
        brush.setValue(BrushSlot::Spacing, 0.1f);
        ::qorv::testing::LogCapture log(false);
        const auto [upper, lower] =
            compositeHalves(occlusion ? "vec_brush_plane_occlusion_on.png" : "vec_brush_plane_occlusion_off.png");
        EXPECT_FALSE(log.contains("Vector layer")) << log.text();
        EXPECT_GT(upper, (c.splots ? 0.001 : 0.01) * kEffectGpuTileSide * kEffectGpuTileSide);
        if (occlusion) {
            EXPECT_EQ(lower, 0.0) << "the lower square lies behind the upper one";
        } else {
            EXPECT_NEAR(lower, upper, 0.1 * upper) << "both squares lie within the depth";
        }
    }
}

// A plane point lands where the ray down the plane's normal first meets the meshes: on
// the upper square (texture space in the first half of the rows), never the lower one;
// only while the layer that edits this spline is the selected project's active one.
TEST_F(EffectSplineOcclusionGpu, APlanePointLandsOnTheNearestMeshBelowItWhileItsLayerIsEdited)
{
    auto* projected = new ProjectedSpline();
    effect->spline = SmartReference<SplineBase>(projected);
    projected->setTransform(matrix());
    effect->updateScaleFactor();
    const matrix toPlane = projected->getViewMatrix(false);
    LayerProject& project = scene->project;
    LayerProject::selected = &project;
    project.clearSelection();
    project.select(effect->getOwner());
    ASSERT_EQ(LayerUtil::getEditorEffect(), effect.get());

    struct Case {
        vec4 world;
        bool hits;
    };
    for (const Case& c : {Case{vec4(0.3f, -0.4f, 0.0f, 1.0f), true}, Case{vec4(-0.9f, 0.8f, 0.0f, 1.0f), true},
                          Case{vec4(1.5f, 0.0f, 0.0f, 1.0f), false}}) {
        SCOPED_TRACE(c.world.x);
        const vec4 planePoint = toPlane * c.world;
        vec4 position(7, 7, 7, 7), uv(7, 7, 7, 7);
        ASSERT_EQ(projected->UIProjectPointProtected(planePoint, position, false), c.hits);
        ASSERT_EQ(projected->UIProjectPointProtected(planePoint, uv, true), c.hits);
        if (!c.hits) {
            EXPECT_EQ(position.x, 7.0f) << "a miss leaves the output alone";
            continue;
        }
        EXPECT_NEAR(position.x, c.world.x, 1e-4f);
        EXPECT_NEAR(position.y, c.world.y, 1e-4f);
        EXPECT_NEAR(position.z, 0.0f, 1e-4f) << "the upper square, not the one behind it";
        EXPECT_EQ(position.w, 1.0f);
        EXPECT_NEAR(uv.x, (c.world.x + 1.0f) * 0.5f, 1e-4f);
        EXPECT_NEAR(uv.y, (c.world.y + 1.0f) * 0.25f, 1e-4f);
        EXPECT_EQ(uv.w, 1.0f);
    }

    // A constrained world drag snaps along the plane's axes and lands on the mesh; off
    // the meshes it is refused and left as it was.
    SplinePointParams anchor, end;
    anchor.space = end.space = SplineSpace::World;
    anchor.value = vec4(0.0f, 0.0f, 0.0f, 1.0f);
    end.value = vec4(0.5f, 0.1f, 0.3f, 1.0f);
    ASSERT_TRUE(projected->UIConstrainPoint(anchor, end));
    EXPECT_NEAR(end.value.x, 0.5f, 1e-4f);
    EXPECT_NEAR(end.value.y, 0.0f, 1e-4f);
    EXPECT_NEAR(end.value.z, 0.0f, 1e-4f);
    end.value = vec4(1.6f, 0.1f, 0.0f, 1.0f);
    EXPECT_FALSE(projected->UIConstrainPoint(anchor, end));
    EXPECT_EQ(end.value.x, 1.6f);

    // Another spline, another active layer or no project: nothing is cast.
    const vec4 over = toPlane * vec4(0.0f, 0.0f, 0.0f, 1.0f);
    vec4 out;
    ProjectedSpline other;
    other.setTransform(matrix());
    EXPECT_FALSE(other.UIProjectPointProtected(over, out, false)) << "not the edited layer's spline";
    project.clearSelection();
    EXPECT_NE(LayerUtil::getEditorEffect(), effect.get());
    EXPECT_FALSE(projected->UIProjectPointProtected(over, out, false)) << "its layer is not the active one";
    project.select(effect->getOwner());
    LayerProject::selected = nullptr;
    EXPECT_FALSE(projected->UIProjectPointProtected(over, out, false)) << "no project selected";
}

// A grid of 8 x 8 cells over the unit square (mesh x, z), its texture coordinates
// (x, z), linked to a project as its one mesh object: the surface fill is drawn over
// the grid's own triangles, which name the triangles inside a shape.
class EffectSplineSurfaceFillGpu : public EffectProjectGpu {
protected:
    void SetUp() override
    {
        EffectProjectGpu::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        saved = GeodesicSpline::meshServices();
        scene = SmartReference<Scene>(new Scene(nullptr, true));
        SmartReference<Material> paint = scene->materials.create("Paint");
        object = SmartReference<MeshSceneObject>(new MeshSceneObject(scene.get()));
        scene->addObject(object);
        mesh = test::surfaceGrid(8, 1.0f);
        // The texture map spread over uvScale x uvScale tiles; the project paints `tile`.
        if (float* uv = mesh->attrib(Mesh::AttribTexCoord)) {
            const uint32_t stride = mesh->components(Mesh::AttribTexCoord);
            for (uint32_t i = 0; i < mesh->vertexCount; ++i) {
                uv[size_t(i) * stride] *= uvScale;
                uv[size_t(i) * stride + 1] *= uvScale;
            }
        }
        // A mesh object on a running device draws its wireframe: one line will do.
        uint32_t* line = mesh->allocWireframeIndices(2);
        line[0] = 0;
        line[1] = 1;
        mesh->wireframeIndexCount = 2;
        object->setMesh(mesh, 0);
        sub = SmartReference<SubMeshSceneObject>(new SubMeshSceneObject(scene.get()));
        object->addChild(sub.get(), false);
        sub->setSubMesh(paint, 0, mesh->indexCount, 0, 2);
        project->owner = object.get();
        project->options.width = project->options.height = kEffectGpuTileSide;
        project->linkedMaterials = {paint.get()};
        if (tile.u != 0 || tile.v != 0) {
            PaintingTileDesc desc;
            desc.width = desc.height = kEffectGpuTileSide;
            desc.tile = tile;
            project->options.tmode = multipleSets ? LayerProject::kTileModeMultipleSets : LayerProject::kTileModeUDIM;
            if (multipleSets)
                desc.matname = paint->name;
            project->options.tiles = {desc};
        }
        project->validateLinkedMeshes();
        if (tile.u != 0 || tile.v != 0) {
            rux::TextureDesc textureDesc =
                ChannelFormat(4, 8, false).getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, true);
            textureDesc.loadStore = false;
            SmartReference<TextureResource> texture = TextureResource::create(textureDesc, nullptr, 0, 1001);
            ASSERT_TRUE(texture);
            SmartReference<TextureResourceSet> set = TextureResourceSet::create();
            ASSERT_TRUE(set->setEntry(texture, tile.toUDIMIndex()));
            project->setChannelSet(kEffectGpuAlbedo, set);
        }
        addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0.0f, 0.0f, 1.0f, 1.0f))),
                       kEffectGpuBlendStandard, 1.0f);
        effect = SmartReference<EffectSpline>(new EffectSpline());
        effect->style().surface.setColor(kEffectGpuAlbedo, vec4(1.0f, 0.0f, 0.0f, 1.0f));
        addEffectLayer(SmartReference<LayerEffect>(effect.get()), kEffectGpuBlendStandard, 1.0f);
        GeodesicSpline::meshServices().findMeshObject = [this](uint64_t id, GeodesicSpline::MeshObjectInfo& out) {
            if (id != 1)
                return false;
            out.mesh = mesh;
            out.world = matrix();
            return true;
        };
        GeodesicSpline::meshServices().parentMeshID = [this](const SubMeshSceneObject* s) {
            return s == sub.get() ? uint64_t(1) : uint64_t(0);
        };
    }
    void TearDown() override
    {
        GeodesicSpline::meshServices() = saved;
        effect = nullptr;
        // The project links the mesh objects: it goes before them.
        project.reset();
        sub = nullptr;
        object = nullptr;
        scene = nullptr;
        mesh = nullptr;
        EffectProjectGpu::TearDown();
    }
    SmartReference<Image> composite(const std::string& keepAs)
    {
        project->contentChanged(ChannelBitmask(1u << kEffectGpuAlbedo));
        compositor().gather(ChannelBitmask(1u << kEffectGpuAlbedo), true, 0);
        compositor().render(nullptr, Compositor::Config());
        TextureResource* shown = project->getChannelSet(kEffectGpuAlbedo)->at(tile);
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(shown, false);
        // The values themselves: an sRGB channel texture holds them encoded.
        if (image && shown->getDesc().sRGB)
            ImageEditor::sRGBToLinear(image.get());
        if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES"); folder && image) {
            EXPECT_TRUE(ImageLoader::writeFile(image.get(), (std::string(folder) + "/" + keepAs).c_str()));
        }
        return image;
    }
    // A looped square on the grid, its corners on the triangles under them.
    int32_t square(GeodesicSpline& spline, float lo, float hi)
    {
        SplineShape& s = spline.addShape();
        for (const vec4& p : {vec4(lo, 0, lo, 1), vec4(hi, 0, lo, 1), vec4(hi, 0, hi, 1), vec4(lo, 0, hi, 1)}) {
            SplinePoint point;
            point.position = point.uv = p;
            point.normal = vec4(0, 1, 0, 0);
            point.triangle = int32_t(test::surfaceGridTriangle(8, 1.0f, p.x, p.z));
            s.points.push_back(point);
        }
        s.looped = true;
        s.meshID = 1;
        return spline.findShapeFromUID(s.uid);
    }

    float uvScale = 1.0f;
    UDIMTile tile;
    // The project paints one texture set per material; `tile` is the grid's material's.
    bool multipleSets = false;
    GeodesicSpline::MeshServices saved;
    SmartReference<Scene> scene;
    SmartReference<MeshSceneObject> object;
    SmartReference<SubMeshSceneObject> sub;
    SmartReference<Mesh> mesh;
    SmartReference<EffectSpline> effect;
};

// The square's inside is the grid's triangles listed inside it (whole) and, on the
// triangles its outline crosses, the texels on its inner side: the ring of a square
// minus a smaller one, drawn through the grid's own triangle numbers.
TEST_F(EffectSplineSurfaceFillGpu, TheInsideOfAFilledShapeIsDrawnOnTheMeshesTriangles)
{
    auto* spline = new GeodesicSpline();
    effect->spline = SmartReference<SplineBase>(spline);
    effect->spline->width = 0.02f;
    const int32_t outer = square(*spline, 0.2f, 0.8f);
    effect->setRenderMode(SplineRenderMode::Solid, false);
    const double side = kEffectGpuTileSide;
    const auto red = [](const Image& image, int x, int y) {
        return image.getData()[uint64_t(y) * image.getRowSize() + uint64_t(x) * 4 + 2] / 255.0;
    };
    const auto area = [&](const Image& image) {
        double sum = 0.0;
        for (int y = 0; y < int(kEffectGpuTileSide); ++y)
            for (int x = 0; x < int(kEffectGpuTileSide); ++x)
                sum += red(image, x, y);
        return sum;
    };
    ::qorv::testing::LogCapture errors(false);
    SmartReference<Image> whole = composite("vec_surface_fill_mesh.png");
    ASSERT_TRUE(whole);
    EXPECT_FALSE(errors.contains("Vector layer")) << errors.text();
    // The grid's interior triangles are listed: the shape is not judged by its outline alone.
    ASSERT_FALSE(spline->getInteriorTriList(outer, false).empty());
    const double squareArea = 0.36 * side * side;
    EXPECT_NEAR(area(*whole), squareArea, 0.03 * squareArea);
    EXPECT_EQ(red(*whole, 32, 32), 1.0) << "the middle, on an interior triangle";
    EXPECT_EQ(red(*whole, 5, 32), 0.0) << "outside, on a triangle not listed";

    const int32_t inner = square(*spline, 0.35f, 0.65f);
    spline->shapes[size_t(inner)].mode = SplineBooleanMode::Subtract;
    ASSERT_TRUE(spline->addShapeChild(outer, inner, 0));
    SmartReference<Image> ring = composite("vec_surface_fill_mesh_ring.png");
    ASSERT_TRUE(ring);
    const double ringArea = (0.36 - 0.09) * side * side;
    EXPECT_NEAR(area(*ring), ringArea, 0.03 * ringArea);
    EXPECT_EQ(red(*ring, 32, 32), 0.0) << "the subtracted middle";
    EXPECT_EQ(red(*ring, 16, 32), 1.0) << "the ring, between the squares";
}

// On the meshes a fill's texels on the triangles its outline crosses take the side of the
// nearest outline record that a walk over every record of the shape finds: a star, and a
// square with the star subtracted.
TEST_F(EffectSplineSurfaceFillGpu, TheOutlinesTrianglesTakeTheSideAWalkOverEveryRecordGives)
{
    for (const bool subtracted : {false, true}) {
        SCOPED_TRACE(subtracted ? "a square minus the star" : "a star");
        auto* spline = new GeodesicSpline();
        effect->spline = SmartReference<SplineBase>(spline);
        effect->spline->width = 0.02f;
        if (subtracted)
            square(*spline, 0.05f, 0.95f);
        SplineShape& star = addVectorGpuGridStar(*spline, 14);
        if (subtracted) {
            star.mode = SplineBooleanMode::Subtract;
            ASSERT_TRUE(spline->addShapeChild(0, 1, 0));
        }
        effect->setRenderMode(SplineRenderMode::Solid, false);
        ::qorv::testing::LogCapture errors(false);
        ASSERT_TRUE(composite(subtracted ? "vec_surface_walk_ring.png" : "vec_surface_walk_star.png"));
        EXPECT_FALSE(errors.contains("Vector layer")) << errors.text();
        // The grid's mesh lies at world (x, 0, z), its texture coordinates (x, z).
        const int compared = expectSurfaceFillLookupIsTheWalk(
            *effect, true, subtracted, [](float u, float v) { return vec3(u, 0.0f, v); }, vec3(0.0f, 1.0f, 0.0f));
        EXPECT_GT(compared, 1000);
    }
}

// Whether (x, z) lies inside the polygon of hull points (x, z of each), by crossings.
bool vectorGpuInsideHull(const std::vector<vec4>& records, const DiscretizedSpline::HullRefData& hull, float x, float z)
{
    bool inside = false;
    for (int32_t k = 0, j = hull.count - 1; k < hull.count; j = k++) {
        const vec4& a = records[size_t(hull.first + k)];
        const vec4& b = records[size_t(hull.first + j)];
        if ((a.z > z) != (b.z > z) && x < a.x + (z - a.z) * (b.x - a.x) / (b.z - a.z))
            inside = !inside;
    }
    return inside;
}

// On the triangles a fill's outline crosses, the lookup covers the union of the pieces the
// outline cuts each triangle into (its border hulls, built here from the star's outline
// sampled along its sides): a triangle holding two or more pieces (beside the star's inner
// corners) is covered wherever any piece lies and nowhere between them. The lookup gets
// there by the side of the nearest outline record, without drawing the pieces; this holds
// it to them texel by texel, away from the outline's softened edge.
TEST_F(EffectSplineSurfaceFillGpu, AnOutlinesTrianglesAreCoveredByTheUnionOfTheirBorderHulls)
{
    auto* spline = new GeodesicSpline();
    effect->spline = SmartReference<SplineBase>(spline);
    effect->spline->width = 0.02f;
    const SplineShape& star = addVectorGpuGridStar(*spline, 14);
    effect->setRenderMode(SplineRenderMode::Solid, false);
    ::qorv::testing::LogCapture errors(false);
    ASSERT_TRUE(composite("vec_surface_hulls.png"));
    // The lookup again at 256 x 256: 32 texels to a grid cell.
    constexpr int kSide = 256;
    project->options.width = project->options.height = kSide;
    ASSERT_TRUE(effect->updateLookup(UDIMTile{}));
    EXPECT_FALSE(errors.contains("Vector layer")) << errors.text();
    const DiscretizedSpline::TileData& data = spline->discretized.getTileData().at(UDIMTile{});
    SmartReference<Image> lookup = LayerPaintSupport::downloadTexture(data.lookup.get(), false);
    ASSERT_TRUE(lookup);
    ASSERT_EQ(lookup->getWidth(), uint32_t(kSide));

    // The star's sides sampled finely enough that each step stays on a triangle or crosses
    // into its neighbour, each sample on the triangle under it.
    std::vector<DSpline::Point> run;
    const int32_t corners = star.size();
    for (int32_t c = 0; c < corners; ++c) {
        const vec4 a = star.points[size_t(c)].position, b = star.getLoopedPoint(c + 1).position;
        for (int k = 0; k < 64; ++k) {
            DSpline::Point p;
            p.position = a + (b - a) * (float(k) / 64.0f);
            p.normal = vec4(0, 1, 0, 0);
            p.curveT = float(k) / 64.0f;
            p.kind = k == 0 ? 3 : 2;
            p.triangle = int32_t(test::surfaceGridTriangle(8, 1.0f, p.position.x, p.position.z));
            run.push_back(p);
        }
    }
    run.push_back(run.front());
    const uint32_t count = uint32_t(run.size());
    run.resize(run.size() + 64);
    SmartReference<MeshConnectivityData> connectivity = new MeshConnectivityData(mesh);
    DiscretizedSpline::BuildParams params;
    params.width = 0.02f;
    params.mesh = mesh.get();
    params.connectivity = connectivity.get();
    DiscretizedSpline pieces;
    // The star winds clockwise about the grid's up axis (+y), which addPaths takes with rightHanded false.
    pieces.addPaths(run.data(), count, true, false, 0, 0, params);
    const DiscretizedSpline::TriHullList* hulls = pieces.getHullListForShape(0, mesh.get(), matrix());
    ASSERT_TRUE(hulls);
    ASSERT_FALSE(hulls->triangles.empty());

    const auto outlineDistance = [&](float x, float z) {
        float nearest = 1e30f;
        for (int32_t c = 0; c < corners; ++c) {
            const vec4 a = star.points[size_t(c)].position, b = star.getLoopedPoint(c + 1).position;
            const float dx = b.x - a.x, dz = b.z - a.z, dd = dx * dx + dz * dz;
            const float t = dd > 0.0f ? std::clamp(((x - a.x) * dx + (z - a.z) * dz) / dd, 0.0f, 1.0f) : 0.0f;
            nearest = std::min(nearest, std::hypot(x - a.x - dx * t, z - a.z - dz * t));
        }
        return nearest;
    };
    int insideMultiple = 0, outsideMultiple = 0, compared = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const float u = (float(x) + 0.5f) / float(kSide), v = (float(y) + 0.5f) / float(kSide);
            const uint32_t triangle = test::surfaceGridTriangle(8, 1.0f, u, v);
            // Texels on a triangle's edge (a hull's edge there too) are left out.
            bool plain = true;
            for (const auto& [du, dv] : {std::pair{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}})
                plain = plain && test::surfaceGridTriangle(8, 1.0f, u + du / float(kSide), v + dv / float(kSide)) == triangle;
            const auto found = hulls->triangles.find(triangle);
            if (!plain || found == hulls->triangles.end() || outlineDistance(u, v) < 2.0f / float(kSide))
                continue;
            bool inside = false;
            for (const DiscretizedSpline::HullRefData& hull : found->second)
                inside = inside || vectorGpuInsideHull(hulls->records, hull, u, v);
            uint16_t w;
            std::memcpy(&w, lookup->getData() + uint64_t(y) * lookup->getRowSize() + uint64_t(x) * 2, 2);
            EXPECT_NEAR(float(w) / 65535.0f, inside ? 1.0f : 0.0f, 1e-3f) << "at (" << x << ", " << y << ")";
            ++compared;
            if (found->second.size() > 1) {
                insideMultiple += inside;
                outsideMultiple += !inside;
            }
        }
    EXPECT_GT(compared, 5000);
    // The star's inner corners cut their triangles into several pieces, with outside
    // between them.
    EXPECT_GT(insideMultiple, 200);
    EXPECT_GT(outsideMultiple, 200);
}

// The grid's texture map spread over 4 x 4 tiles (each tile 2 x 2 of its cells), and the
// project painting tile (1, 1) only: grid x and z from 0.25 to 0.5.
class EffectSplineSurfaceFillTileGpu : public EffectSplineSurfaceFillGpu {
protected:
    EffectSplineSurfaceFillTileGpu()
    {
        uvScale = 4.0f;
        tile = UDIMTile{1, 1};
    }
};

// A tile that holds a large shape's inside but none of its outline is filled whole; a
// shape that lies elsewhere on the mesh leaves it as it is.
TEST_F(EffectSplineSurfaceFillTileGpu, ATileInsideAShapeWithNoneOfItsOutlineIsFilled)
{
    auto* spline = new GeodesicSpline();
    effect->spline = SmartReference<SplineBase>(spline);
    effect->spline->width = 0.02f;
    const int32_t large = square(*spline, 0.1f, 0.9f);
    effect->setRenderMode(SplineRenderMode::Solid, false);
    const auto red = [](const Image& image, int x, int y) {
        return image.getData()[uint64_t(y) * image.getRowSize() + uint64_t(x) * 4 + 2] / 255.0;
    };
    ::qorv::testing::LogCapture errors(false);
    ASSERT_TRUE(spline->shapeIntersectsUDIM(large, tile.u, tile.v)) << "the inside reaches the tile";
    SmartReference<Image> inside = composite("vec_surface_fill_inner_tile.png");
    ASSERT_TRUE(inside);
    EXPECT_FALSE(errors.contains("Vector layer")) << errors.text();
    int full = 0;
    for (int y = 0; y < int(kEffectGpuTileSide); ++y)
        for (int x = 0; x < int(kEffectGpuTileSide); ++x)
            full += red(*inside, x, y) >= 0.99;
    // (Within the 8-bit output's dither.)
    EXPECT_EQ(full, int(kEffectGpuTileSide * kEffectGpuTileSide)) << "every texel of the tile";

    // A small square in the grid's far corner: its inside and outline lie in other tiles.
    spline->deleteShape(large, false);
    const int32_t small = square(*spline, 0.8f, 0.9f);
    SmartReference<Image> outside = composite("vec_surface_fill_inner_tile_elsewhere.png");
    ASSERT_TRUE(outside);
    EXPECT_FALSE(spline->shapeIntersectsUDIM(small, tile.u, tile.v));
    EXPECT_EQ(red(*outside, 32, 32), 0.0) << "the layer below";
}

// One texture set a material: the grid's material paints the set keyed (1, 0), while
// the grid's texture coordinates lie in the unit square as every set's do.
class EffectSplineSurfaceMultipleSetsGpu : public EffectSplineSurfaceFillGpu {
protected:
    EffectSplineSurfaceMultipleSetsGpu()
    {
        multipleSets = true;
        tile = UDIMTile{1, 0};
    }
};

// A stroke and a fill on the set's mesh are painted into that set's texture: the set's
// key names no texture-coordinate tile, so it cannot cull the set's own shapes.
TEST_F(EffectSplineSurfaceMultipleSetsGpu, ASetsShapesArePaintedIntoItsTexture)
{
    const auto red = [](const Image& image, int x, int y) {
        return image.getData()[uint64_t(y) * image.getRowSize() + uint64_t(x) * 4 + 2] / 255.0;
    };
    struct Case {
        SplineRenderMode mode;
        double middle;  // the square's middle
    };
    for (const Case& c : {Case{SplineRenderMode::Tube, 0.0}, Case{SplineRenderMode::Solid, 1.0}}) {
        SCOPED_TRACE(int(c.mode));
        auto* spline = new GeodesicSpline();
        effect->spline = SmartReference<SplineBase>(spline);
        effect->spline->width = 0.05f;
        square(*spline, 0.2f, 0.8f);
        effect->setRenderMode(c.mode, false);
        ::qorv::testing::LogCapture errors(false);
        SmartReference<Image> image = composite(c.mode == SplineRenderMode::Tube ? "vec_sets_tube.png" : "vec_sets_fill.png");
        ASSERT_TRUE(image);
        EXPECT_FALSE(errors.contains("Vector layer")) << errors.text();
        EXPECT_GT(red(*image, 32, 13), 0.9) << "on the square's edge at v 0.2";
        EXPECT_EQ(red(*image, 32, 32), c.middle);
        EXPECT_EQ(red(*image, 32, 3), 0.0) << "outside the square";
    }
}

// Two sets: the grid's (keyed (1, 0)) and a second mesh object's, a copy of the grid
// lying just above it with its own material (keyed (0, 0)). Its texture coordinates and
// its surface meet the first's, as a garment's lie over the body under it.
class EffectSplineSurfaceTwoSetsGpu : public EffectSplineSurfaceMultipleSetsGpu {
protected:
    void SetUp() override
    {
        EffectSplineSurfaceMultipleSetsGpu::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SmartReference<Material> other = scene->materials.create("Other");
        otherObject = SmartReference<MeshSceneObject>(new MeshSceneObject(scene.get()));
        scene->addObject(otherObject);
        otherMesh = test::surfaceGrid(8, 1.0f);
        if (float* p = otherMesh->attrib(Mesh::AttribPosition)) {
            const uint32_t stride = otherMesh->components(Mesh::AttribPosition);
            for (uint32_t i = 0; i < otherMesh->vertexCount; ++i)
                p[size_t(i) * stride + 1] += 0.001f;
        }
        uint32_t* line = otherMesh->allocWireframeIndices(2);
        line[0] = 0;
        line[1] = 1;
        otherMesh->wireframeIndexCount = 2;
        otherObject->setMesh(otherMesh, 0);
        otherSub = SmartReference<SubMeshSceneObject>(new SubMeshSceneObject(scene.get()));
        otherObject->addChild(otherSub.get(), false);
        otherSub->setSubMesh(other, 0, otherMesh->indexCount, 0, 2);
        project->linkedMaterials.push_back(other.get());
        PaintingTileDesc desc = project->options.tiles.front();
        desc.tile = UDIMTile{};
        desc.matname = other->name;
        project->options.tiles.push_back(desc);
        project->validateLinkedMeshes();
        ASSERT_EQ(project->getPaintingTiles().size(), 2u);
        rux::TextureDesc textureDesc =
            ChannelFormat(4, 8, false).getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, true);
        textureDesc.loadStore = false;
        SmartReference<TextureResourceSet> set = TextureResourceSet::create();
        for (const UDIMTile& key : {tile, UDIMTile{}}) {
            SmartReference<TextureResource> texture = TextureResource::create(textureDesc, nullptr, 0, 1001);
            ASSERT_TRUE(texture);
            ASSERT_TRUE(set->setEntry(texture, key.toUDIMIndex()));
        }
        project->setChannelSet(kEffectGpuAlbedo, set);
        GeodesicSpline::meshServices().parentMeshID = [this](const SubMeshSceneObject* s) {
            return s == sub.get() ? uint64_t(1) : s == otherSub.get() ? uint64_t(2) : uint64_t(0);
        };
    }
    void TearDown() override
    {
        project.reset();
        otherSub = nullptr;
        otherObject = nullptr;
        otherMesh = nullptr;
        EffectSplineSurfaceMultipleSetsGpu::TearDown();
    }
    SmartReference<MeshSceneObject> otherObject;
    SmartReference<SubMeshSceneObject> otherSub;
    SmartReference<Mesh> otherMesh;
};

// A shape belongs to the sets its mesh object's materials paint: a stroke on the grid is
// painted into the grid's set and not into the other set's texture, though the other
// mesh's surface lies within the stroke's width there.
TEST_F(EffectSplineSurfaceTwoSetsGpu, AStrokeOnOneSetsMeshLeavesTheOtherSetsTextureAlone)
{
    const auto red = [](const Image& image, int x, int y) {
        return image.getData()[uint64_t(y) * image.getRowSize() + uint64_t(x) * 4 + 2] / 255.0;
    };
    for (const SplineRenderMode mode : {SplineRenderMode::Tube, SplineRenderMode::Solid}) {
        SCOPED_TRACE(int(mode));
        auto* spline = new GeodesicSpline();
        effect->spline = SmartReference<SplineBase>(spline);
        effect->spline->width = 0.05f;
        square(*spline, 0.2f, 0.8f);
        effect->setRenderMode(mode, false);
        ::qorv::testing::LogCapture errors(false);
        SmartReference<Image> own = composite(mode == SplineRenderMode::Tube ? "vec_two_sets_tube.png" : "vec_two_sets_fill.png");
        ASSERT_TRUE(own);
        EXPECT_FALSE(errors.contains("Vector layer")) << errors.text();
        EXPECT_GT(red(*own, 32, 13), 0.9) << "the grid's set: on the square's edge";
        SmartReference<Image> other =
            LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
        ASSERT_TRUE(other);
        EXPECT_EQ(red(*other, 32, 13), 0.0) << "the other set: the layer below";
        EXPECT_EQ(red(*other, 32, 32), 0.0);
    }
}

} // namespace
} // namespace qorv::testing
