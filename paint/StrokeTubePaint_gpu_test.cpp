// On the device (lavapipe): a Tube stroke's fill draw. Three dabs along a plane become
// one tube whose records are composited straight into a blue channel target: red along
// the path within the dabs' radius, blue beyond it and past the ends; drawing the same
// stroke again lays it over the target's state from before the stroke (not twice), and
// an eraser takes the tube off the alpha. Into an 8-bit target the laid colour is
// dithered, into a 16-bit one not.
#include "paint/StrokeTubePaint.h"

#include "image/Image.h"
#include "image/ImagePixels.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "paint/BrushSymmetrySettings.h"
#include "paint/LayerPainter.h"
#include "paint/PaintMeshTestSupport.h"
#include "paint/StrokePoint.h"
#include "paint/StrokeBufferGpu.h"
#include "paint/StencilTestImages.h"
#include "paint/StrokeSymmetry.h"
#include "paint/StrokeTube.h"
#include "paint/BrushStencilSettings.h"
#include "spline/SplineBase.h"
#include "spline/SplineFillGrid.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "scene/MeshSceneObject.h"
#include "image/BufferDesc.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;

constexpr int kTubeSide = 64;

// The plane z = 0 over x, y in -1..1, u along +x and v along +y.
const GBufferTestFace kTubePlane = {{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f},
                                    {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

StrokePoint tubeDab(float u, float v, float radius)
{
    StrokePoint p;
    p.uvPosition = vec4(u, v, 0, 0);
    p.surfacePosition = vec4(-1.0f + 2.0f * u, -1.0f + 2.0f * v, 0.0f, 1.0f);
    p.direction = vec4(1, 0, 0, 0);
    p.normal = vec4(0, 0, 1, 0);
    p.radius = radius;
    return p;
}

// The tube's paths and segment records on tile 1001, without a lookup, as the engine
// builds them for the fill.
void buildTubeRecords(const std::vector<StrokePoint>& dabs, float width, DiscretizedSpline& spline,
                      const TubeLayout& layout = TubeLayout(), const BrushSymmetrySettings& symmetry = {})
{
    DiscretizedSpline::BuildParams params;
    params.width = width;
    params.useLookup = false;
    params.tiles = {{UDIMTile{0, 0}, 0}};
    params.tileWidth = params.tileHeight = kTubeSide;
    applyTubeLayout(layout, params);
    buildTubePaths(dabs, symmetry, width, params, spline, false);
    spline.buildSegmentLookup(params, nullptr);
}

class StrokeTubePaintGpu : public rux::test::GpuTest {};

// The wide tube of three dabs along v 0.5 (world radius 0.4 is 0.2 of UV: it covers v
// 0.3..0.7 whole from u 0.3 to 0.7); its width.
float buildWideTube(DiscretizedSpline& spline, const TubeLayout& layout = TubeLayout())
{
    const std::vector<StrokePoint> dabs = {tubeDab(0.3f, 0.5f, 0.4f), tubeDab(0.5f, 0.5f, 0.4f),
                                           tubeDab(0.7f, 0.5f, 0.4f)};
    const float width = tubeWidth(800.0f, 1.0f);
    buildTubeRecords(dabs, width, spline, layout);
    return width;
}

struct TubeTarget {
    rux::Texture texture;
    rux::Output output;
    // Cleared to opaque blue.
    bool make(uint8_t format = rux::PIXEL_FORMAT_RGBA8)
    {
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(kTubeSide);
        desc.format = format;
        desc.renderTarget = true;
        if (!texture.create(desc) || !output.create(&texture, nullptr))
            return false;
        rux::Output* previous = rux::Render::getOutput();
        rux::Render::setOutput(&output);
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 1.0f, 1.0f);
        rux::Render::setOutput(previous);
        return true;
    }
    // RGBA8 texels, row y at v = (y + 0.5) / side.
    std::vector<uint8_t> read()
    {
        rux::Render::finish();
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture, false);
        std::vector<uint8_t> texels(size_t(kTubeSide) * kTubeSide * 4);
        if (image && image->getDataSize() >= texels.size())
            std::memcpy(texels.data(), image->getData(), texels.size());
        return texels;
    }
    // RGBA16 texels of a 16-bit target.
    std::vector<uint16_t> read16()
    {
        rux::Render::finish();
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture, false);
        std::vector<uint16_t> texels(size_t(kTubeSide) * kTubeSide * 4);
        if (image && image->getDataSize() >= texels.size() * 2)
            std::memcpy(texels.data(), image->getData(), texels.size() * 2);
        return texels;
    }
};

const uint8_t* texelAt(const std::vector<uint8_t>& t, float u, float v)
{
    return &t[(size_t(v * kTubeSide) * kTubeSide + size_t(u * kTubeSide)) * 4];
}

// A colour halfway between two 8-bit steps, laid whole over the inside of a wide tube:
// into an 8-bit target it is dithered, about half the texels taking each step, so their
// mean is the colour; the next draw dithers with a new seed. Texels the tube does not
// reach keep their value. A 16-bit target rounds finely and is not dithered: every
// inside texel is the same. (Run inside the test below: each target format is a program
// of its own for the device to build.)
void checkTubeDither(const PaintMeshDraw& draw)
{
    DiscretizedSpline spline;
    const float width = buildWideTube(spline);
    const DiscretizedSpline::TileData& records = spline.getTileData().at(UDIMTile{0, 0});
    ASSERT_TRUE(records.segmentBuffer.valid(false));

    const struct {
        const char* what;
        uint8_t format;
        double steps;  // the target's largest stored value
        bool dithered;
    } cases[] = {
        {"8 bits", rux::PIXEL_FORMAT_RGBA8, 255.0, true},
        {"16 bits", rux::PIXEL_FORMAT_RGBA16, 65535.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(kTubeSide);
        desc.format = c.format;
        desc.renderTarget = true;
        rux::Texture texture;
        rux::Output output;
        ASSERT_TRUE(texture.create(desc) && output.create(&texture, nullptr));
        rux::Output* previous = rux::Render::getOutput();
        rux::Render::setOutput(&output);
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 1.0f, 1.0f);
        rux::Render::setOutput(previous);
        // 100.5 steps of the 8-bit target, as it stores them.
        const double half = 100.5 / 255.0;
        TubeFill grey;
        grey.colour = vec4(float(half), float(half), float(half), 1.0f);
        StrokeTubePainter painter;
        std::vector<std::vector<int>> draws;
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(painter.paintTube(texture, nullptr, {draw}, records, width * 0.5f, grey, 0, 0));
            rux::Render::finish();
            SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture, false);
            ASSERT_TRUE(image);
            const bool wide = c.format == rux::PIXEL_FORMAT_RGBA16;
            ASSERT_GE(image->getDataSize(), size_t(kTubeSide) * kTubeSide * (wide ? 8 : 4));
            std::vector<int> red(size_t(kTubeSide) * kTubeSide);
            for (size_t i = 0; i < red.size(); ++i)
                red[i] = wide ? int(reinterpret_cast<const uint16_t*>(image->getData())[i * 4])
                              : int(image->getData()[i * 4]);
            draws.push_back(red);
        }
        // The inside: u 0.35..0.65, v 0.4..0.6.
        std::vector<int> inside;
        for (int y = int(0.4f * kTubeSide); y < int(0.6f * kTubeSide); ++y)
            for (int x = int(0.35f * kTubeSide); x < int(0.65f * kTubeSide); ++x)
                inside.push_back(draws[0][size_t(y) * kTubeSide + size_t(x)]);
        ASSERT_GT(inside.size(), 200u);
        const auto [lo, hi] = std::minmax_element(inside.begin(), inside.end());
        double mean = 0.0;
        for (int v : inside)
            mean += v;
        mean /= double(inside.size());
        if (c.dithered) {
            EXPECT_EQ(*lo, 100);
            EXPECT_EQ(*hi, 101);
            EXPECT_NEAR(mean, 100.5, 0.15);
            int differ = 0;
            for (size_t i = 0; i < draws[0].size(); ++i)
                differ += draws[0][i] != draws[1][i];
            EXPECT_GT(differ, int(inside.size() / 4)) << "two draws dithered alike";
        } else {
            EXPECT_EQ(*lo, *hi);
            EXPECT_NEAR(mean, half * c.steps, 1.0);
        }
        // Beyond the tube's radius and past its ends: the cleared value, exactly.
        for (const auto& [u, v] : {std::pair{0.5f, 0.85f}, std::pair{0.5f, 0.1f}, std::pair{0.03f, 0.5f},
                                   std::pair{0.97f, 0.5f}})
            EXPECT_EQ(draws[1][size_t(v * kTubeSide) * kTubeSide + size_t(u * kTubeSide)], 0) << u << " " << v;
    }
}

TEST_F(StrokeTubePaintGpu, ATubeAlongAPlaneIsLaidIntoTheTargetOnceAndDitheredToEightBits)
{
    GBufferTestScene scene({kTubePlane}, kTubeSide, kTubeSide);
    PaintMeshDraw draw = testing::paintSceneDraw(scene);

    // World radius 0.2 is 0.1 of UV on this plane: the tube runs u 0.3..0.7 at v 0.5.
    const std::vector<StrokePoint> dabs = {tubeDab(0.3f, 0.5f, 0.2f), tubeDab(0.5f, 0.5f, 0.2f),
                                           tubeDab(0.7f, 0.5f, 0.2f)};
    const float width = tubeWidth(400.0f, 1.0f);
    DiscretizedSpline spline;
    buildTubeRecords(dabs, width, spline);
    const DiscretizedSpline::TileData& records = spline.getTileData().at(UDIMTile{0, 0});
    ASSERT_FALSE(records.segments.empty());
    ASSERT_TRUE(records.segmentBuffer.valid(false));

    TubeTarget target;
    ASSERT_TRUE(target.make());
    StrokeTubePainter painter;
    painter.beginStroke();
    TubeFill red;
    red.colour = vec4(1, 0, 0, 1);
    red.opacity = 0.5f;
    ASSERT_TRUE(painter.paintTube(target.texture, nullptr, {draw}, records, width * 0.5f, red, 0, 0));
    EXPECT_EQ(painter.lastDraws(), 1);
    const std::vector<uint8_t> once = target.read();
    // Half red over blue along the path, on its centre and within its radius.
    for (const auto& [u, v] : {std::pair{0.5f, 0.5f}, std::pair{0.35f, 0.5f}, std::pair{0.6f, 0.56f}}) {
        const uint8_t* t = texelAt(once, u, v);
        EXPECT_NEAR(t[0], 128, 2) << u << " " << v;
        EXPECT_NEAR(t[2], 127, 2) << u << " " << v;
    }
    // Beyond the radius and past the ends: untouched.
    for (const auto& [u, v] : {std::pair{0.5f, 0.7f}, std::pair{0.5f, 0.3f}, std::pair{0.12f, 0.5f},
                               std::pair{0.9f, 0.5f}}) {
        const uint8_t* t = texelAt(once, u, v);
        EXPECT_EQ(t[0], 0) << u << " " << v;
        EXPECT_EQ(t[2], 255) << u << " " << v;
    }

    // The next run draws the whole tube again: over the state before the stroke (each run
    // dithers anew, so a texel may move by one step; laid twice it would move by 64).
    ASSERT_TRUE(painter.paintTube(target.texture, nullptr, {draw}, records, width * 0.5f, red, 0, 0));
    const std::vector<uint8_t> again = target.read();
    ASSERT_EQ(again.size(), once.size());
    int moved = 0;
    for (size_t i = 0; i < once.size(); ++i)
        moved = std::max(moved, std::abs(int(again[i]) - int(once[i])));
    EXPECT_LE(moved, 1);

    // An eraser stroke takes the tube's coverage off the alpha.
    painter.beginStroke();
    TubeFill erase;
    erase.erase = true;
    ASSERT_TRUE(painter.paintTube(target.texture, nullptr, {draw}, records, width * 0.5f, erase, 0, 0));
    const std::vector<uint8_t> erased = target.read();
    EXPECT_LE(texelAt(erased, 0.5f, 0.5f)[3], 1);
    EXPECT_EQ(texelAt(erased, 0.5f, 0.5f)[0], texelAt(again, 0.5f, 0.5f)[0]);
    EXPECT_EQ(texelAt(erased, 0.5f, 0.8f)[3], 255);

    // A grey layer's target keeps (value, alpha): the tube lays its value opaque over a
    // bare texel (the alpha once took the laid value), and an eraser takes the alpha off.
    {
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(kTubeSide);
        desc.format = rux::PIXEL_FORMAT_RG16;
        desc.renderTarget = true;
        rux::Texture grey;
        rux::Output output;
        ASSERT_TRUE(grey.create(desc) && output.create(&grey, nullptr));
        rux::Output* previous = rux::Render::getOutput();
        rux::Render::setOutput(&output);
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
        rux::Render::setOutput(previous);
        const auto greyAt = [&](float u, float v) {
            rux::Render::finish();
            SmartReference<Image> image = LayerPaintSupport::downloadTexture(grey, false);
            std::array<int, 2> texel{-1, -1};
            if (image && image->getDataSize() >= size_t(kTubeSide) * kTubeSide * 4) {
                const auto* p = reinterpret_cast<const uint16_t*>(image->getData()) +
                                (size_t(v * kTubeSide) * kTubeSide + size_t(u * kTubeSide)) * 2;
                texel = {p[0], p[1]};
            }
            return texel;
        };
        painter.beginStroke();
        TubeFill value;
        value.colour = vec4(0.3f, 0.3f, 0.3f, 1.0f);
        ASSERT_TRUE(painter.paintTube(grey, nullptr, {draw}, records, width * 0.5f, value, 0, 0));
        EXPECT_NEAR(greyAt(0.5f, 0.5f)[0], 0.3 * 65535.0, 2.0) << "value";
        EXPECT_EQ(greyAt(0.5f, 0.5f)[1], 65535) << "alpha";
        EXPECT_EQ(greyAt(0.5f, 0.8f), (std::array<int, 2>{0, 0})) << "beyond the tube";
        painter.beginStroke();
        ASSERT_TRUE(painter.paintTube(grey, nullptr, {draw}, records, width * 0.5f, erase, 0, 0));
        EXPECT_NEAR(greyAt(0.5f, 0.5f)[0], 0.3 * 65535.0, 2.0) << "erased value";
        EXPECT_LE(greyAt(0.5f, 0.5f)[1], 1) << "erased alpha";
    }

    checkTubeDither(draw);
}

// A stroke that is not on UDIM tiles lays every cell the meshes cover into tile (0, 0),
// as the dab passes do: a plane whose UVs lie in cell (1, 0) shows the tube there only
// when every cell is drawn.
// Each option of a stroke is compiled into its fill program, in one order whatever the
// options: the stencil (its copies), the profile, the alpha mask, the mask over the tile,
// the tile strip, the UV layout, then the overlap composite; each such program builds.
TEST_F(StrokeTubePaintGpu, TheFillProgramIsCompiledOnTheStrokesOptionsInOneOrder)
{
    const struct {
        const char* what;
        TubeProgramChoice choice;
        std::vector<std::string> defines;
    } cases[] = {
        {"plain", {}, {}},
        {"stencil", {.stencil = true}, {"USE_STENCIL", "SYMMETRY_COUNT=1"}},
        {"stencil per copy, overlap", {.stencil = true, .perCopy = true, .overlap = true},
         {"USE_STENCIL", "SYMMETRY_COUNT=16", "PER_SPLOT_STENCIL", "SPLINE_OVERLAP_COMPOSITE"}},
        {"profile, mask over the tile, UV", {.contour = true, .alphaLookup = true, .projectedMask = true,
                                              .uvProjection = true},
         {"SPLINE_CONTOUR", "USE_ALPHA_FOR_LOOKUP", "USE_PROJECTED_MASK", "SPLINE_MATERIAL_UV_PROJECTION"}},
        {"mask along a tile strip, overlap", {.alphaLookup = true, .tileStrip = true, .overlap = true},
         {"USE_ALPHA_FOR_LOOKUP", "SPLINE_TILE_STRIP", "SPLINE_OVERLAP_COMPOSITE"}},
        {"everything", {true, true, true, true, true, true, false, true, false},
         {"USE_STENCIL", "SYMMETRY_COUNT=16", "PER_SPLOT_STENCIL", "SPLINE_CONTOUR", "USE_ALPHA_FOR_LOOKUP",
          "USE_PROJECTED_MASK", "SPLINE_TILE_STRIP", "SPLINE_OVERLAP_COMPOSITE"}},
        {"over the tile's surface: no overlap composite", {.contour = true, .overlap = true, .sparse = true},
         {"SPARSE_QUADS", "SPLINE_CONTOUR"}},
        {"over the tile's surface, stencil per copy", {.stencil = true, .perCopy = true, .sparse = true},
         {"SPARSE_QUADS", "USE_STENCIL", "SYMMETRY_COUNT=16", "PER_SPLOT_STENCIL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StrokeTubePainter::programDefines(c.choice), c.defines);
        StrokeTubePainter painter;
        painter.preload(c.choice);
        EXPECT_TRUE(painter.hasProgram(c.choice));
    }
}

// A spline with parameters of its own sets them for the tile drawn, after the records':
// one that hands the program no records leaves the target as it was.
TEST_F(StrokeTubePaintGpu, TheSplinesOwnParametersGoOnAfterTheRecords)
{
    struct EmptyingSpline : SplineBase {
        mutable std::vector<UDIMTile> asked;
        void applyShaderUniforms(const UDIMTile& tile) const override
        {
            asked.push_back(tile);
            rux::Render::setParam1i(RUX_PARAM("uSegmentCount"), 0);
        }
    };
    GBufferTestScene scene({kTubePlane}, kTubeSide, kTubeSide);
    PaintMeshDraw draw = testing::paintSceneDraw(scene);
    const std::vector<StrokePoint> dabs = {tubeDab(0.3f, 0.5f, 0.2f), tubeDab(0.7f, 0.5f, 0.2f)};
    const float width = tubeWidth(400.0f, 1.0f);
    DiscretizedSpline spline;
    buildTubeRecords(dabs, width, spline);
    const DiscretizedSpline::TileData& records = spline.getTileData().at(UDIMTile{0, 0});
    ASSERT_TRUE(records.segmentBuffer.valid(false));
    const SplineBase plain;
    const EmptyingSpline emptying;
    const struct {
        const char* what;
        const SplineBase* spline;
        uint8_t red;  // on the path
    } cases[] = {
        {"no spline", nullptr, 255},
        {"a spline with no parameters of its own", &plain, 255},
        {"a spline handing over no records", &emptying, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TubeTarget target;
        ASSERT_TRUE(target.make());
        StrokeTubePainter painter;
        TubeFill red;
        red.colour = vec4(1, 0, 0, 1);
        red.spline = c.spline;
        ASSERT_TRUE(painter.paintTube(target.texture, nullptr, {draw}, records, width * 0.5f, red, 0, 0));
        EXPECT_EQ(texelAt(target.read(), 0.5f, 0.5f)[0], c.red);
    }
    ASSERT_EQ(emptying.asked.size(), 1u);
    EXPECT_EQ(emptying.asked[0], (UDIMTile{0, 0}));
}

TEST_F(StrokeTubePaintGpu, EveryCellOfTheMeshesLandsInTheOneTarget)
{
    const GBufferTestFace shifted = {{1.0f, 0.0f}, {2.0f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f},
                                     {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    GBufferTestScene scene({shifted}, kTubeSide, kTubeSide);
    PaintMeshDraw draw = testing::paintSceneDraw(scene);
    draw.uvBounds = vec4(1.0f, 0.0f, 2.0f, 1.0f);
    const std::vector<StrokePoint> dabs = {tubeDab(0.3f, 0.5f, 0.2f), tubeDab(0.7f, 0.5f, 0.2f)};
    const float width = tubeWidth(400.0f, 1.0f);
    DiscretizedSpline spline;
    buildTubeRecords(dabs, width, spline);
    const DiscretizedSpline::TileData& records = spline.getTileData().at(UDIMTile{0, 0});
    ASSERT_TRUE(records.segmentBuffer.valid(false));
    TubeFill red;
    red.colour = vec4(1, 0, 0, 1);
    for (const bool everyCell : {false, true}) {
        TubeTarget target;
        ASSERT_TRUE(target.make());
        StrokeTubePainter painter;
        painter.paintTube(target.texture, nullptr, {draw}, records, width * 0.5f, red, 0, 0, everyCell);
        EXPECT_EQ(texelAt(target.read(), 0.5f, 0.5f)[0], everyCell ? 255 : 0) << everyCell;
    }
}

// A tube laying a surface's content instead of its colour: content laid out over the
// tile shows through the tube in place (every covered texel takes the content's texel,
// none beyond the tube changes); content running along the tube has its u growing from
// the stroke's start, one square per tube width, and its v across the tube, 0.5 on the
// path. The content's alpha scales the coverage.
TEST_F(StrokeTubePaintGpu, ContentIsLaidOverTheTileOrAlongTheTube)
{
    GBufferTestScene scene({kTubePlane}, kTubeSide, kTubeSide);
    const PaintMeshDraw draw = testing::paintSceneDraw(scene);
    DiscretizedSpline spline;
    const float width = buildWideTube(spline);
    const DiscretizedSpline::TileData& records = spline.getTileData().at(UDIMTile{0, 0});
    ASSERT_TRUE(records.segmentBuffer.valid(false));

    // Red counts columns and green rows (4 steps a texel); the last quarter of the
    // columns is half transparent.
    SmartReference<Image> ramp(Image::create(ImageDesc(kTubeSide, kTubeSide, ImageFormat::RGBA8), "content"));
    ASSERT_TRUE(ramp);
    for (int y = 0; y < kTubeSide; ++y)
        for (int x = 0; x < kTubeSide; ++x) {
            uint8_t* t = ramp->getData() + (size_t(y) * kTubeSide + size_t(x)) * 4;
            t[0] = uint8_t(x * 4);
            t[1] = uint8_t(y * 4);
            t[2] = 0;
            t[3] = x < kTubeSide * 3 / 4 ? 255 : 128;
        }
    rux::TextureDesc contentDesc = ChannelFormat(4, 8, false).getTextureDesc(kTubeSide, kTubeSide, false, false);
    contentDesc.sampler.minifyFilter = contentDesc.sampler.magnifyFilter = 1;
    contentDesc.sampler.wrap[0] = contentDesc.sampler.wrap[1] = 1;
    const SmartReference<TextureResource> content = TextureResource::create(contentDesc, ramp, 0, 1001);
    ASSERT_TRUE(content);
    const std::vector<uint8_t> source = [&] {
        rux::Render::finish();
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(content.get(), false);
        std::vector<uint8_t> texels(size_t(kTubeSide) * kTubeSide * 4);
        if (image && image->getDataSize() >= texels.size())
            std::memcpy(texels.data(), image->getData(), texels.size());
        return texels;
    }();

    // Over the tile: the inside (u 0.35..0.65, v 0.4..0.6, opaque content) is the content.
    {
        TubeTarget target;
        ASSERT_TRUE(target.make());
        StrokeTubePainter painter;
        TubeFill fill;
        fill.colour = vec4(1, 1, 1, 1);
        fill.content = &content->getTexture();
        ASSERT_TRUE(painter.paintTube(target.texture, nullptr, {draw}, records, width * 0.5f, fill, 0, 0));
        const std::vector<uint8_t> laid = target.read();
        for (int y = int(0.4f * kTubeSide); y < int(0.6f * kTubeSide); ++y)
            for (int x = int(0.35f * kTubeSide); x < int(0.65f * kTubeSide); ++x) {
                const size_t i = (size_t(y) * kTubeSide + size_t(x)) * 4;
                ASSERT_EQ(laid[i], source[i]) << x << " " << y;
                ASSERT_EQ(laid[i + 1], source[i + 1]) << x << " " << y;
                ASSERT_EQ(laid[i + 2], 0) << x << " " << y;
            }
        // Half-transparent content lays half (inside the tube's round end): blue keeps
        // about half its value.
        EXPECT_NEAR(texelAt(laid, 0.8f, 0.5f)[2], 127, 3);
        EXPECT_EQ(texelAt(laid, 0.5f, 0.85f)[2], 255);
        EXPECT_EQ(texelAt(laid, 0.5f, 0.85f)[0], 0);
    }

    // Along the tube: the tube is 0.4 of UV wide, so u runs 0..1 over u 0.3..0.7; content
    // twice as wide as high runs over two widths, u 0.3..1.1.
    for (const float aspect : {1.0f, 2.0f}) {
        SCOPED_TRACE(aspect);
        TubeTarget target;
        ASSERT_TRUE(target.make());
        StrokeTubePainter painter;
        TubeFill fill;
        fill.content = &content->getTexture();
        fill.contentAlong = true;
        fill.contentAspect = aspect;
        ASSERT_TRUE(painter.paintTube(target.texture, nullptr, {draw}, records, width * 0.5f, fill, 0, 0));
        const std::vector<uint8_t> laid = target.read();
        const int y = kTubeSide / 2;
        // (Past u 0.6 of aspect 1 the content is half transparent.)
        for (int x = int(0.34f * kTubeSide); x < int(0.58f * kTubeSide); x += 3) {
            // Red read between texels at the content's u: 4 steps a texel, half a texel in.
            const double u = ((x + 0.5) / kTubeSide - 0.3) / (0.4 * aspect);
            EXPECT_NEAR(laid[(size_t(y) * kTubeSide + size_t(x)) * 4], 256.0 * u - 2.0, 6.0) << x;
        }
        // v: the middle row on the path, rows either side of it across.
        EXPECT_NEAR(texelAt(laid, 0.4f, 0.5f)[1], 128, 8);
        const int below = texelAt(laid, 0.4f, 0.4f)[1], above = texelAt(laid, 0.4f, 0.6f)[1];
        EXPECT_GT(std::abs(above - below), 80) << below << " " << above;
        EXPECT_NEAR(above + below, 256, 16) << below << " " << above;
    }
}

// Over a transparent target the tube lays its colour in straight alpha: the soft edge
// has less alpha, not a darker colour. A target of two channels is a grey with its
// alpha: the grey (the colour's red) in the first, the cover in the second.
TEST_F(StrokeTubePaintGpu, OverATransparentTargetTheTubeKeepsItsColourToItsEdge)
{
    GBufferTestScene scene({kTubePlane}, kTubeSide, kTubeSide);
    const PaintMeshDraw draw = testing::paintSceneDraw(scene);
    DiscretizedSpline spline;
    const float width = buildWideTube(spline);
    const DiscretizedSpline::TileData& records = spline.getTileData().at(UDIMTile{0, 0});
    ASSERT_TRUE(records.segmentBuffer.valid(false));
    const struct {
        const char* what;
        uint8_t format;
        int channels;
        vec4 colour;
        int value;  // the first channel where the tube lays anything
    } cases[] = {
        {"colour", rux::PIXEL_FORMAT_RGBA8, 4, vec4(1, 0, 0, 1), 255},
        {"grey with its alpha", rux::PIXEL_FORMAT_RG8, 2, vec4(0.4f, 0.9f, 0.9f, 1), 102},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(kTubeSide);
        desc.format = c.format;
        desc.renderTarget = true;
        rux::Texture texture;
        rux::Output output;
        ASSERT_TRUE(texture.create(desc) && output.create(&texture, nullptr));
        rux::Output* previous = rux::Render::getOutput();
        rux::Render::setOutput(&output);
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
        rux::Render::setOutput(previous);
        StrokeTubePainter painter;
        TubeFill fill;
        fill.colour = c.colour;
        ASSERT_TRUE(painter.paintTube(texture, nullptr, {draw}, records, width * 0.5f, fill, 0, 0));
        rux::Render::finish();
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture, false);
        ASSERT_TRUE(image);
        ASSERT_GE(image->getDataSize(), size_t(kTubeSide) * kTubeSide * size_t(c.channels));
        const int alphaAt = c.channels - 1;
        int edges = 0;
        for (int y = 0; y < kTubeSide; ++y) {
            const uint8_t* t = image->getData() + (size_t(y) * kTubeSide + kTubeSide / 2) * size_t(c.channels);
            if (t[alphaAt] == 0) {
                EXPECT_EQ(t[0], 0) << "untouched, row " << y;
                continue;
            }
            EXPECT_NEAR(t[0], c.value, 1) << "row " << y << ", alpha " << int(t[alphaAt]);
            edges += t[alphaAt] < 250;
        }
        EXPECT_GT(edges, 0) << "the tube's edge is soft";
        EXPECT_EQ(image->getData()[(size_t(kTubeSide / 2) * kTubeSide + kTubeSide / 2) * size_t(c.channels) +
                                   size_t(alphaAt)],
                  255)
            << "covered whole on the path";
    }
}

// Content for a two-channel target is drawn as the target lies, a grey with its alpha:
// the tube lays the grey, covering as much as the content's alpha lets it.
TEST_F(StrokeTubePaintGpu, OnTwoChannelsTheContentsGreyAndAlphaAreLaid)
{
    GBufferTestScene scene({kTubePlane}, kTubeSide, kTubeSide);
    const PaintMeshDraw draw = testing::paintSceneDraw(scene);
    DiscretizedSpline spline;
    const float width = buildWideTube(spline);
    const DiscretizedSpline::TileData& records = spline.getTileData().at(UDIMTile{0, 0});
    ASSERT_TRUE(records.segmentBuffer.valid(false));
    SmartReference<Image> grey(Image::create(ImageDesc(kTubeSide, kTubeSide, ImageFormat::RG8), "grey content"));
    ASSERT_TRUE(grey);
    for (int i = 0; i < kTubeSide * kTubeSide; ++i) {
        grey->getData()[i * 2] = 153;
        grey->getData()[i * 2 + 1] = 128;
    }
    const rux::TextureDesc contentDesc =
        ChannelFormat(2, 8, false).getTextureDesc(kTubeSide, kTubeSide, false, false);
    ASSERT_EQ(contentDesc.format, rux::PIXEL_FORMAT_RG8);
    const SmartReference<TextureResource> content = TextureResource::create(contentDesc, grey, 0, 1001);
    ASSERT_TRUE(content);
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(kTubeSide);
    desc.format = rux::PIXEL_FORMAT_RG8;
    desc.renderTarget = true;
    rux::Texture texture;
    rux::Output output;
    ASSERT_TRUE(texture.create(desc) && output.create(&texture, nullptr));
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::setOutput(previous);
    StrokeTubePainter painter;
    TubeFill fill;
    fill.content = &content->getTexture();
    ASSERT_TRUE(painter.paintTube(texture, nullptr, {draw}, records, width * 0.5f, fill, 0, 0));
    rux::Render::finish();
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture, false);
    ASSERT_TRUE(image);
    ASSERT_GE(image->getDataSize(), size_t(kTubeSide) * kTubeSide * 2);
    const uint8_t* inside = image->getData() + (size_t(kTubeSide / 2) * kTubeSide + kTubeSide / 2) * 2;
    EXPECT_NEAR(inside[0], 153, 1);
    EXPECT_NEAR(inside[1], 128, 1);
    const uint8_t* beyond = image->getData() + (size_t(kTubeSide / 10) * kTubeSide + kTubeSide / 2) * 2;
    EXPECT_EQ(beyond[0], 0);
    EXPECT_EQ(beyond[1], 0);
}

// An RGBA8 texture of side x side texels, row y at v = (y + 0.5) / side, each texel
// `at`(x, y); read between texels and repeated both ways.
SmartReference<TextureResource> tubeTexture(int side, const std::function<std::array<uint8_t, 4>(int, int)>& at)
{
    SmartReference<Image> image(Image::create(ImageDesc(uint32_t(side), uint32_t(side), ImageFormat::RGBA8), "tube"));
    if (!image)
        return SmartReference<TextureResource>();
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::array<uint8_t, 4> t = at(x, y);
            std::memcpy(image->getData() + (size_t(y) * size_t(side) + size_t(x)) * 4, t.data(), 4);
        }
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(uint32_t(side), uint32_t(side), false, false);
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 1;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = 1;
    return TextureResource::create(desc, image, 0, 1001);
}

// The profile shapes the laid value across the tube: a profile rising from 0 on one edge
// to 1 on the other lifts a grey of 0.5 by (height - 0.5) x amount, so the centre line
// stays, the two sides move apart; the flat profile (0.5 throughout) and no profile lay
// the grey as it is.
TEST_F(StrokeTubePaintGpu, TheProfileLiftsAndLowersTheValueAcrossTheTube)
{
    GBufferTestScene scene({kTubePlane}, kTubeSide, kTubeSide);
    const PaintMeshDraw draw = testing::paintSceneDraw(scene);
    DiscretizedSpline spline;
    const float width = buildWideTube(spline);
    const DiscretizedSpline::TileData& records = spline.getTileData().at(UDIMTile{0, 0});
    ASSERT_TRUE(records.segmentBuffer.valid(false));
    const SmartReference<TextureResource> rising =
        tubeTexture(kTubeSide, [](int x, int) { return std::array<uint8_t, 4>{uint8_t(x * 255 / (kTubeSide - 1)), 0, 0, 255}; });
    const SmartReference<TextureResource> flat =
        tubeTexture(kTubeSide, [](int, int) { return std::array<uint8_t, 4>{128, 0, 0, 255}; });
    ASSERT_TRUE(rising && flat);
    const struct {
        const char* what;
        const TextureResource* profile;
        float amount;
        int apart;  // how far the sides 0.1 off the centre line (a quarter across) lie apart
    } cases[] = {
        {"rising", rising.get(), 1.0f, 128},
        {"rising, half the amount", rising.get(), 0.5f, 64},
        {"flat", flat.get(), 1.0f, 0},
        {"none", nullptr, 1.0f, 0},
        {"rising, no amount", rising.get(), 0.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TubeTarget target;
        ASSERT_TRUE(target.make());
        StrokeTubePainter painter;
        TubeFill fill;
        fill.colour = vec4(0.5f, 0.5f, 0.5f, 1.0f);
        fill.contour = c.profile ? &c.profile->getTexture() : nullptr;
        fill.contourAmount = c.amount;
        ASSERT_TRUE(painter.paintTube(target.texture, nullptr, {draw}, records, width * 0.5f, fill, 0, 0));
        const std::vector<uint8_t> laid = target.read();
        // (Texel 32's centre lies 0.008 off the path, 0.02 across the tube.)
        EXPECT_NEAR(texelAt(laid, 0.5f, 0.5f)[0], 128, 3 + c.apart / 20) << "the centre line";
        const int below = texelAt(laid, 0.5f, 0.4f)[0], above = texelAt(laid, 0.5f, 0.6f)[0];
        EXPECT_NEAR(std::abs(above - below), c.apart, 6) << below << " " << above;
        EXPECT_NEAR(above + below, 256, 6) << below << " " << above;
        EXPECT_EQ(texelAt(laid, 0.5f, 0.85f)[2], 255) << "beyond the tube";
    }
}

// The alpha mask cuts what is laid: along the tube its u runs with the stroke (one
// repeat a tube width: the tube's 0.4 of UV from u 0.3 to 0.7), over the tile it lies
// over the tile's UV square. The mask lets through its first quarter of u only.
TEST_F(StrokeTubePaintGpu, TheAlphaMaskCutsTheTubeAlongItOrOverTheTile)
{
    GBufferTestScene scene({kTubePlane}, kTubeSide, kTubeSide);
    const PaintMeshDraw draw = testing::paintSceneDraw(scene);
    DiscretizedSpline spline;
    const float width = buildWideTube(spline);
    const DiscretizedSpline::TileData& records = spline.getTileData().at(UDIMTile{0, 0});
    ASSERT_TRUE(records.segmentBuffer.valid(false));
    const SmartReference<TextureResource> mask = tubeTexture(kTubeSide, [](int x, int) {
        // (And its last texels, so that u 0, between its last texel and its first, is on.)
        const uint8_t on = x < kTubeSide / 4 || x >= kTubeSide - 4 ? 255 : 0;
        return std::array<uint8_t, 4>{on, on, on, 255};
    });
    ASSERT_TRUE(mask);
    const struct {
        const char* what;
        bool masked;
        bool overTile;
        float u;
        bool painted;
    } cases[] = {
        {"no mask", false, false, 0.45f, true},
        {"along, within the first quarter of the stroke", true, false, 0.35f, true},
        {"along, past it", true, false, 0.45f, false},
        {"along, in the round end before the stroke", true, false, 0.2f, true},
        {"over the tile, at u 0.35", true, true, 0.35f, false},
        {"over the tile, in the round end at u 0.2", true, true, 0.2f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TubeTarget target;
        ASSERT_TRUE(target.make());
        StrokeTubePainter painter;
        TubeFill fill;
        fill.colour = vec4(1, 0, 0, 1);
        fill.mask = c.masked ? &mask->getTexture() : nullptr;
        fill.maskOverTile = c.overTile;
        ASSERT_TRUE(painter.paintTube(target.texture, nullptr, {draw}, records, width * 0.5f, fill, 0, 0));
        // Held while its texel is read: the pointer is into this read-back.
        const std::vector<uint8_t> laid = target.read();
        const uint8_t* t = texelAt(laid, c.u, 0.5f);
        EXPECT_EQ(t[0], c.painted ? 255 : 0);
        EXPECT_EQ(t[2], c.painted ? 0 : 255);
    }
}

// A stroke crossing itself (right along v 0.5, down, left and up through its start): with
// the overlap its later stretch lies over the earlier one where they cross, else the
// stretch whose centre line is nearer takes each texel. The content runs along the tube,
// its green across it, so what shows at a texel tells which stretch laid it.
// The dabs along a path of UVs across a face (UVs 0..1 over it), one each 0.02 of UV,
// world radius `radius`, each facing along its stretch.
std::vector<StrokePoint> tubePathDabs(const std::vector<vec2>& path, float radius,
                                      const GBufferTestFace& face = kTubePlane)
{
    const vec3 du(face.du[0], face.du[1], face.du[2]), dv(face.dv[0], face.dv[1], face.dv[2]);
    const auto unit = [](const vec3& v) { return v * (1.0f / length(v)); };
    const vec3 n = unit(vec3(du.y * dv.z - du.z * dv.y, du.z * dv.x - du.x * dv.z, du.x * dv.y - du.y * dv.x));
    const auto at = [&](float u, float v, vec2 along) {
        StrokePoint p;
        p.uvPosition = vec4(u, v, 0, 0);
        const vec3 w = vec3(face.origin[0], face.origin[1], face.origin[2]) + du * u + dv * v;
        p.surfacePosition = vec4(w.x, w.y, w.z, 1.0f);
        const vec3 d = unit(du * along.x + dv * along.y);
        p.direction = vec4(d.x, d.y, d.z, 0);
        p.normal = vec4(n.x, n.y, n.z, 0);
        p.radius = radius;
        return p;
    };
    std::vector<StrokePoint> dabs;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        const vec2 a = path[i], b = path[i + 1];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        const int steps = std::max(1, int(std::ceil(length / 0.02f)));
        for (int k = 0; k < steps; ++k) {
            const float t = float(k) / float(steps);
            dabs.push_back(at(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, (b - a) * (1.0f / length)));
        }
    }
    dabs.push_back(at(path.back().x, path.back().y, vec2(0, 1)));
    return dabs;
}

// A stroke crossing itself on the plane (right along v kAt, down, left and up through
// its start), 0.2 of world wide: the crossing's lines run through texel centres (texel
// 32 either way).
struct CrossingTube {
    static constexpr float kAt = 32.5f / float(kTubeSide);
    GBufferTestScene scene{{kTubePlane}, kTubeSide, kTubeSide};
    DiscretizedSpline spline;
    float width = tubeWidth(200.0f, 1.0f);
    bool build()
    {
        buildTubeRecords(tubePathDabs({{0.2f, kAt}, {0.7f, kAt}, {0.7f, 0.25f}, {kAt, 0.25f}, {kAt, 0.8f}}, 0.1f),
                         width, spline);
        return spline.getTileData().count(UDIMTile{0, 0}) && records().segmentBuffer.valid(false);
    }
    const DiscretizedSpline::TileData& records() const { return spline.getTileData().at(UDIMTile{0, 0}); }
};

TEST_F(StrokeTubePaintGpu, WithTheOverlapALaterStretchLiesOverTheEarlierOne)
{
    CrossingTube tube;
    ASSERT_TRUE(tube.build());
    const PaintMeshDraw draw = testing::paintSceneDraw(tube.scene);
    const float c = CrossingTube::kAt, width = tube.width;
    const DiscretizedSpline::TileData& records = tube.records();
    const SmartReference<TextureResource> across =
        tubeTexture(kTubeSide, [](int, int y) { return std::array<uint8_t, 4>{0, uint8_t(y * 4), 0, 255}; });
    ASSERT_TRUE(across);

    const auto green = [&](bool overlap, float u, float v) {
        TubeTarget target;
        if (!target.make())
            return -1;
        StrokeTubePainter painter;
        TubeFill fill;
        fill.content = &across->getTexture();
        fill.contentAlong = true;
        fill.overlap = overlap;
        if (!painter.paintTube(target.texture, nullptr, {draw}, records, width * 0.5f, fill, 0, 0))
            return -1;
        return int(texelAt(target.read(), u, v)[1]);
    };
    // In the crossing, two texels right of its middle: on the first stretch's centre line,
    // 0.6 of the way from the last one's centre line to its side.
    const float right = 34.5f / float(kTubeSide);
    const int nearer = green(false, right, c), later = green(true, right, c);
    EXPECT_NEAR(nearer, 128, 8) << "the first stretch, on its centre line";
    EXPECT_GT(std::abs(later - 128), 60) << "the last stretch, off its centre line: " << later;
    // Where one stretch lies alone the overlap changes nothing.
    for (const auto& [u, v] : {std::pair{0.3f, c}, std::pair{0.3f, c + 0.03f}, std::pair{c, 0.7f}}) {
        const int plain = green(false, u, v), over = green(true, u, v);
        EXPECT_NEAR(plain, over, 1) << u << " " << v;
        EXPECT_GT(plain, 0) << u << " " << v;
    }
}

// The pipe overlap cache of the stroke crossing itself (as above): a cell on one stretch
// holds that stretch's records only, a cell in the crossing a range from the first
// stretch's records to the last one's, a cell off the tube none (0xFFFF, 0, 0). Every
// texel the tube lays paint on lies in a cell the cache reaches (its reach takes in the
// texel's footprint). Asked again without clearing the cache keeps what it holds; with
// clearing every cell is empty again.
TEST_F(StrokeTubePaintGpu, ThePipeOverlapCacheHoldsTheRecordsReachingEachCell)
{
    CrossingTube tube;
    ASSERT_TRUE(tube.build());
    const PaintMeshDraw draw = testing::paintSceneDraw(tube.scene);
    const float c = CrossingTube::kAt, width = tube.width;
    const DiscretizedSpline::TileData& records = tube.records();
    // The records whose centre line passes within `reach` of the plane's point at (u, v).
    const auto near = [&](float u, float v, float reach) {
        const vec3 p(-1.0f + 2.0f * u, -1.0f + 2.0f * v, 0.0f);
        std::vector<uint32_t> found;
        for (uint32_t r = 0; r < records.segments.size(); ++r) {
            const vec3 a = records.segments[r].start, d = records.segments[r].end - a;
            const float dd = dot(d, d);
            const float t = dd > 0.0f ? std::clamp(dot(p - a, d) / dd, 0.0f, 1.0f) : 0.0f;
            if (length(p - (a + d * t)) < reach)
                found.push_back(r);
        }
        return found;
    };
    // (World units: the tube is 0.2 wide.)
    const std::vector<uint32_t> firstStretch = near(0.3f, c, 0.05f), lastStretch = near(c, 0.7f, 0.05f);
    ASSERT_FALSE(firstStretch.empty());
    ASSERT_FALSE(lastStretch.empty());
    ASSERT_LT(firstStretch.back(), lastStretch.front());

    rux::Buffer* cache = tube.spline.getPipeOverlapCache(UDIMTile{0, 0}, false, true);
    ASSERT_TRUE(cache);
    ASSERT_EQ(cache->getDesc().size, DiscretizedSpline::kPipeOverlapBytes);
    StrokeTubePainter painter;
    ASSERT_TRUE(painter.fillOverlapCache(*cache, {draw}, records, width * 0.5f, nullptr, false, 0, 0, false, false,
                                         kTubeSide, kTubeSide));
    constexpr uint32_t kCells = DiscretizedSpline::kPipeOverlapCells;
    const auto cells = [&](rux::Buffer& buffer) {
        rux::Render::finish();
        std::vector<uint32_t> words(size_t(kCells) * kCells * 3);
        if (const void* mapped = buffer.map(rux::BUFFER_MAP_READ)) {
            std::memcpy(words.data(), mapped, words.size() * sizeof(uint32_t));
            buffer.unmap();
        }
        return words;
    };
    const auto cellAt = [&](const std::vector<uint32_t>& words, float u, float v) {
        const size_t i = (size_t(v * kCells) * kCells + size_t(u * kCells)) * 3;
        return std::array<uint32_t, 3>{words[i], words[i + 1], words[i + 2]};
    };
    const std::array<uint32_t, 3> empty{DiscretizedSpline::kPipeOverlapNone, 0, 0};
    const std::vector<uint32_t> filled = cells(*cache);
    const std::array<uint32_t, 3> alone = cellAt(filled, 0.3f, c);
    EXPECT_GT(alone[2], 0u);
    EXPECT_LE(alone[0], firstStretch.front()) << "a cell of the first stretch";
    EXPECT_GE(alone[1], firstStretch.back()) << "a cell of the first stretch";
    EXPECT_LT(alone[1], lastStretch.front()) << "a cell of the first stretch";
    const std::array<uint32_t, 3> crossing = cellAt(filled, c, c);
    EXPECT_LE(crossing[0], firstStretch.back()) << "the first stretch reaches the crossing";
    EXPECT_GE(crossing[1], lastStretch.front()) << "the last stretch reaches the crossing";
    EXPECT_GE(crossing[2], 2u);
    EXPECT_EQ(cellAt(filled, 0.9f, 0.9f), empty) << "off the tube";

    // Every texel the tube covers has its cell in the cache.
    TubeTarget target;
    ASSERT_TRUE(target.make());
    TubeFill red;
    red.colour = vec4(1, 0, 0, 1);
    ASSERT_TRUE(painter.paintTube(target.texture, nullptr, {draw}, records, width * 0.5f, red, 0, 0));
    const std::vector<uint8_t> laid = target.read();
    int covered = 0;
    for (int y = 0; y < kTubeSide; ++y)
        for (int x = 0; x < kTubeSide; ++x)
            if (laid[(size_t(y) * kTubeSide + size_t(x)) * 4] > 0) {
                ++covered;
                const float u = (float(x) + 0.5f) / kTubeSide, v = (float(y) + 0.5f) / kTubeSide;
                ASSERT_GT(cellAt(filled, u, v)[2], 0u) << x << " " << y;
            }
    EXPECT_GT(covered, 300);

    rux::Buffer* kept = tube.spline.getPipeOverlapCache(UDIMTile{0, 0}, false, false);
    ASSERT_EQ(kept, cache);
    EXPECT_EQ(cellAt(cells(*kept), c, c), crossing) << "kept without clearing";
    rux::Buffer* cleared = tube.spline.getPipeOverlapCache(UDIMTile{0, 0}, false, true);
    ASSERT_EQ(cleared, cache);
    const std::vector<uint32_t> none = cells(*cleared);
    for (const auto& [u, v] : {std::pair{c, c}, std::pair{0.3f, c}, std::pair{0.9f, 0.9f}})
        EXPECT_EQ(cellAt(none, u, v), empty) << u << " " << v;
    EXPECT_NE(tube.spline.getPipeOverlapCache(UDIMTile{1, 0}, false, false), cache) << "a cache a tile";
}

// A stroke laid at half its opacity crossing itself lays each texel once, overlap on or
// off: the crossing is as strong as a texel where one stretch lies alone (laying the
// stroke over itself there would give three quarters).
TEST_F(StrokeTubePaintGpu, AStrokeCrossingItselfIsLaidOnceAtItsOpacity)
{
    CrossingTube tube;
    ASSERT_TRUE(tube.build());
    const PaintMeshDraw draw = testing::paintSceneDraw(tube.scene);
    const float c = CrossingTube::kAt, width = tube.width;
    const DiscretizedSpline::TileData& records = tube.records();
    for (const bool overlap : {false, true}) {
        SCOPED_TRACE(overlap ? "overlap" : "no overlap");
        TubeTarget target;
        ASSERT_TRUE(target.make());
        StrokeTubePainter painter;
        TubeFill fill;
        fill.colour = vec4(1, 0, 0, 1);
        fill.opacity = 0.5f;
        fill.overlap = overlap;
        ASSERT_TRUE(painter.paintTube(target.texture, nullptr, {draw}, records, width * 0.5f, fill, 0, 0));
        const std::vector<uint8_t> laid = target.read();
        const uint8_t* single = texelAt(laid, 0.3f, c);
        const uint8_t* crossing = texelAt(laid, c, c);
        EXPECT_NEAR(single[0], 128, 2);
        EXPECT_NEAR(crossing[0], single[0], 1) << "the crossing";
        EXPECT_NEAR(crossing[2], single[2], 1) << "the crossing";
    }
}

// A surface fitted to the brush is laid over the tile's surface, one quad per block of
// the whole target, each texel at the world position the surface holds for it: what it
// lays is what the draw over the meshes lays (16-bit targets, no dither), in one draw.
// The face covers the tile's lower half and the tube runs past its edge: where no mesh
// lies (the surface's w 0) the target keeps its value.
TEST_F(StrokeTubePaintGpu, OverTheTilesSurfaceTheTubeLaysWhatItLaysOverTheMeshes)
{
    // The plane's lower half in UV: v 0..0.5 over y -1..1, so y = -1 + 4 v.
    const GBufferTestFace half = {{0.0f, 0.0f}, {1.0f, 0.5f}, {-1.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f},
                                  {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    GBufferTestScene scene({half}, kTubeSide, kTubeSide);
    const PaintMeshDraw draw = testing::paintSceneDraw(scene);
    // The surface as the project's G-buffer keeps it: world positions, w 1 on the face.
    std::vector<float> surfaceTexels(size_t(kTubeSide) * kTubeSide * 4, 0.0f);
    for (int y = 0; y < kTubeSide / 2; ++y)
        for (int x = 0; x < kTubeSide; ++x) {
            float* t = &surfaceTexels[(size_t(y) * kTubeSide + size_t(x)) * 4];
            const float u = (float(x) + 0.5f) / kTubeSide, v = (float(y) + 0.5f) / kTubeSide;
            t[0] = -1.0f + 2.0f * u;
            t[1] = -1.0f + 4.0f * v;
            t[3] = 1.0f;
        }
    SmartReference<Image> surfaceImage(
        Image::create(ImageDesc(kTubeSide, kTubeSide, ImageFormat::RGBA_FLOAT32), "tube surface positions"));
    ASSERT_TRUE(surfaceImage && surfaceImage->getDataSize() == surfaceTexels.size() * sizeof(float));
    std::memcpy(surfaceImage->getData(), surfaceTexels.data(), surfaceTexels.size() * sizeof(float));
    rux::TextureDesc surfaceDesc;
    surfaceDesc.width = surfaceDesc.height = uint16_t(kTubeSide);
    surfaceDesc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    const SmartReference<TextureResource> surface = TextureResource::create(surfaceDesc, surfaceImage, 0, 1001);
    ASSERT_TRUE(surface);
    // Across the face from x -0.6 to 0.6 at y 0.6 (v 0.4), 0.3 of UV wide: past v 0.5.
    std::vector<StrokePoint> dabs;
    for (float x : {-0.6f, -0.2f, 0.2f, 0.6f}) {
        StrokePoint p = tubeDab(0.5f + 0.5f * x, 0.4f, 0.6f);
        p.surfacePosition = vec4(x, 0.6f, 0.0f, 1.0f);
        dabs.push_back(p);
    }
    DiscretizedSpline spline;
    const float width = tubeWidth(1200.0f, 1.0f);
    buildTubeRecords(dabs, width, spline);
    const DiscretizedSpline::TileData& records = spline.getTileData().at(UDIMTile{0, 0});
    ASSERT_TRUE(records.segmentBuffer.valid(false));
    const SmartReference<TextureResource> ramp = tubeTexture(
        kTubeSide, [](int x, int y) { return std::array<uint8_t, 4>{uint8_t(x * 4), uint8_t(y * 4), 0, 255}; });
    ASSERT_TRUE(ramp);

    const auto lay = [&](bool overSurface, int& draws) {
        TubeTarget target;
        StrokeTubePainter painter;
        TubeFill fill;
        fill.content = &ramp->getTexture();
        fill.contentAlong = true;
        fill.surfacePositions = overSurface ? &surface->getTexture() : nullptr;
        if (!target.make(rux::PIXEL_FORMAT_RGBA16) ||
            !painter.paintTube(target.texture, nullptr, {draw}, records, width * 0.5f, fill, 0, 0))
            return std::vector<uint16_t>();
        draws = painter.lastDraws();
        return target.read16();
    };
    int meshDraws = 0, surfaceDraws = 0;
    const std::vector<uint16_t> overMeshes = lay(false, meshDraws), overSurface = lay(true, surfaceDraws);
    ASSERT_EQ(overMeshes.size(), size_t(kTubeSide) * kTubeSide * 4);
    ASSERT_EQ(overSurface.size(), overMeshes.size());
    EXPECT_EQ(surfaceDraws, 1);
    int painted = 0, worst = 0;
    for (size_t i = 0; i < overMeshes.size(); ++i) {
        worst = std::max(worst, std::abs(int(overMeshes[i]) - int(overSurface[i])));
        painted += i % 4 == 2 && overMeshes[i] < 65535;
    }
    EXPECT_GT(painted, 300) << "the tube was laid";
    EXPECT_LE(worst, 257) << "within one 8-bit step of the draw over the meshes";
    // Above the face: the cleared blue, untouched.
    for (int y = kTubeSide / 2 + 1; y < kTubeSide; y += 5)
        for (int x = 0; x < kTubeSide; x += 5)
            ASSERT_EQ(overSurface[(size_t(y) * kTubeSide + size_t(x)) * 4 + 2], 65535) << x << " " << y;
}

// The colours of a tile strip's sheet: columns red (the start cap), green (the plain
// tile), yellow (the one feature), blue (the end cap) along its top row; its lower rows
// white.
std::array<uint8_t, 4> tubeSheetTexel(int x, int y, int rows)
{
    if (y < kTubeSide - kTubeSide / rows)
        return {255, 255, 255, 255};
    static const std::array<uint8_t, 4> columns[4] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {255, 255, 0, 255}, {0, 0, 255, 255}};
    return columns[std::min(3, x * 4 / kTubeSide)];
}

// A Tile Strip surface along the wide tube (0.8 long, 0.8 wide): its sheet's cells keep
// their aspect along the stroke, so one feature (four columns) over one variation makes
// four tiles: the start cap, two plain tiles (no randomness picks the feature) and the
// end cap; over two variations each cell is twice as long, so two tiles: the caps, from
// the sheet's top row. Without the tile sequence the sheet runs along as one square.
TEST_F(StrokeTubePaintGpu, ATileStripLaysItsSheetsCellsAlongTheTube)
{
    GBufferTestScene scene({kTubePlane}, kTubeSide, kTubeSide);
    const PaintMeshDraw draw = testing::paintSceneDraw(scene);
    using Colour = std::array<int, 3>;
    const Colour red{255, 0, 0}, green{0, 255, 0}, yellow{255, 255, 0}, blue{0, 0, 255};
    const struct {
        const char* what;
        int variations;
        bool strip;
        std::vector<std::pair<float, Colour>> along;  // u on the tube's path, what lies there
    } cases[] = {
        {"one variation", 1, true, {{0.35f, red}, {0.45f, green}, {0.55f, green}, {0.65f, blue}}},
        {"two variations", 2, true, {{0.35f, red}, {0.45f, red}, {0.55f, blue}, {0.65f, blue}}},
        {"no tile sequence", 1, false, {{0.35f, red}, {0.45f, green}, {0.55f, yellow}, {0.65f, blue}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TubeLayout layout;
        layout.tileStrip = true;
        layout.strip.features = 1;
        layout.strip.variations = c.variations;
        DiscretizedSpline spline;
        const float width = buildWideTube(spline, layout);
        const DiscretizedSpline::TileData& records = spline.getTileData().at(UDIMTile{0, 0});
        ASSERT_TRUE(records.segmentBuffer.valid(false));
        ASSERT_TRUE(spline.getTileSequenceBuffer().valid(false));
        const SmartReference<TextureResource> sheet =
            tubeTexture(kTubeSide, [&c](int x, int y) { return tubeSheetTexel(x, y, c.variations); });
        ASSERT_TRUE(sheet);
        TubeTarget target;
        ASSERT_TRUE(target.make());
        StrokeTubePainter painter;
        TubeFill fill;
        fill.content = &sheet->getTexture();
        fill.contentAlong = true;
        fill.projection = TubeProjection::TileStrip;
        fill.tileStripColumns = 4;
        fill.tileStripRows = c.variations;
        if (c.strip) {
            fill.tileSequence = &spline.getTileSequenceBuffer();
            fill.tileSequenceWords = uint32_t(spline.getTileSequenceWords().size());
        }
        ASSERT_TRUE(painter.paintTube(target.texture, nullptr, {draw}, records, width * 0.5f, fill, 0, 0));
        const std::vector<uint8_t> laid = target.read();
        for (const auto& [u, colour] : c.along)
            for (float v : {0.42f, 0.5f, 0.58f}) {
                const uint8_t* t = texelAt(laid, u, v);
                EXPECT_EQ((Colour{t[0], t[1], t[2]}), colour) << u << " " << v;
            }
    }
}

// The engine lays its tube layout: the profile's start taper narrows the stroke's first
// half toward its start (a texel 0.03 off the path near the start stays bare, one near
// the end does not), and a Tile Strip's sheet runs along the strip, its start cap (red)
// at the start and its end cap (blue) at the end.
// The painter's brush a tube of radius 0.05 UV at spacing 0.2 over the scene's plane.
void armTubePainter(LayerPainter& painter, GBufferTestScene& scene)
{
    painter.setPaintableMeshes({scene.sub.get()}, scene.project);
    painter.getActiveBrush().projection.projectionMode = uint8_t(BrushProjectionMode::Tube);
    painter.getActiveBrush().setValue(BrushSlot::Size, 100.0f);  // radius 0.05 UV
    painter.getActiveBrush().setValue(BrushSlot::Spacing, 0.2f);
}

// A drag over the plane along v 0.75 from u 0.25 to 0.7, in four events.
void dragOnTubePlane(LayerPainter& painter, GBufferTestScene& scene)
{
    const auto castAt = [&](float u) {
        SurfaceContact& c = painter.getContact();
        c = SurfaceContact();
        c.uv = vec4(u, 0.75f, 0, 0);
        c.subMesh = scene.sub.get();
        const vec4 normal(0, 0, 1, 0), point(-1.0f + 2.0f * u, 0.5f, 0, 1);
        c.normal = normal;
        c.setFrameRow(2, normal);
        c.setFrameRow(3, point);
        c.hitPos = point;
    };
    castAt(0.25f);
    painter.on3DClick(Input::StylusState{}, false);
    for (float u : {0.4f, 0.55f, 0.7f}) {
        castAt(u);
        painter.on3DDrag(Input::StylusState{}, false);
    }
    painter.on3DRelease();
}

TEST_F(StrokeTubePaintGpu, TheEngineLaysItsTubeLayoutsProfileAndTileStrip)
{
    GBufferTestScene scene({kTubePlane}, kTubeSide, kTubeSide);
    LayerPainter painter;
    painter.setDeviceStrokes(true);
    painter.setTarget(kTubeSide, kTubeSide, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
    const SmartReference<TextureResource> sheet =
        tubeTexture(kTubeSide, [](int x, int y) { return tubeSheetTexel(x, y, 1); });
    ASSERT_TRUE(sheet);
    TubeTarget* target = nullptr;
    bool strip = false;
    bool overlap = false;
    painter.setTubeSink([&](const UDIMTile&, int, int, const LayerPainter::TubeDraw& draw, bool) {
        if (!draw)
            return true;
        TubeFill fill;
        fill.colour = vec4(1, 1, 1, 1);
        fill.overlap = overlap;
        if (strip) {
            fill.content = &sheet->getTexture();
            fill.contentAlong = true;
            fill.projection = TubeProjection::TileStrip;
            fill.tileStripColumns = 4;
        }
        return draw(target->texture, nullptr, fill);
    });
    armTubePainter(painter, scene);
    auto drag = [&](TubeTarget& into) {
        target = &into;
        dragOnTubePlane(painter, scene);
        return into.read();
    };

    TubeLayout tapered;
    tapered.deformation.taperStartPos = 0.5f;
    tapered.deformation.taperStartAmount = 1.0f;
    const struct {
        const char* what;
        const TubeLayout layout;
        bool nearStart;  // what lies 0.03 off the path near its start
    } profiles[] = {{"no taper", TubeLayout(), true}, {"a start taper", tapered, false}};
    std::vector<uint8_t> plain;
    for (const auto& c : profiles) {
        SCOPED_TRACE(c.what);
        painter.setTubeLayout(c.layout);
        TubeTarget into;
        ASSERT_TRUE(into.make());
        const std::vector<uint8_t> laid = drag(into);
        if (plain.empty())
            plain = laid;
        // (Bare: at most the tapered tube's soft edge.)
        const int nearStart = texelAt(laid, 0.3f, 0.78f)[0];
        if (c.nearStart)
            EXPECT_EQ(nearStart, 255);
        else
            EXPECT_LT(nearStart, 32);
        EXPECT_EQ(texelAt(laid, 0.65f, 0.78f)[0], 255) << "near the end";
    }

    // A stroke that never crosses itself lays the same texels with the overlap composite
    // (through the tile's pipe overlap cache).
    {
        painter.setTubeLayout(TubeLayout());
        overlap = true;
        TubeTarget into;
        ASSERT_TRUE(into.make());
        const std::vector<uint8_t> laid = drag(into);
        overlap = false;
        ASSERT_EQ(laid.size(), plain.size());
        int differ = 0;
        for (size_t i = 0; i < laid.size(); ++i)
            differ += std::abs(int(laid[i]) - int(plain[i])) > 1;
        EXPECT_EQ(differ, 0) << "with the overlap";
    }

    TubeLayout tiles;
    tiles.tileStrip = true;
    tiles.strip.features = 1;
    painter.setTubeLayout(tiles);
    strip = true;
    TubeTarget into;
    ASSERT_TRUE(into.make());
    const std::vector<uint8_t> laid = drag(into);
    const uint8_t* start = texelAt(laid, 0.27f, 0.75f);
    const uint8_t* end = texelAt(laid, 0.68f, 0.75f);
    EXPECT_EQ((std::array<int, 3>{start[0], start[1], start[2]}), (std::array<int, 3>{255, 0, 0})) << "the start cap";
    EXPECT_EQ((std::array<int, 3>{end[0], end[1], end[2]}), (std::array<int, 3>{0, 0, 255})) << "the end cap";
    EXPECT_EQ(painter.failedComposites(), 0);
}

// A mesh whose UVs span two cells (u 0..2 along x -1..1) and a stroke across the cells'
// border, painted as a tube and as dabs: a project painting on tiles lays each tile's
// own cell only, so the part of the stroke in tile 1002 leaves no copy in tile 1001; a
// project of one first tile repeats it over every cell, so that part lands there too (and
// the tube's draw of the second cell keeps what the first laid).
TEST_F(StrokeTubePaintGpu, OnTilesEachTileTakesOnlyItsOwnCell)
{
    const GBufferTestFace twoCells = {{0.0f, 0.0f}, {2.0f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f},
                                      {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    GBufferTestScene scene({twoCells}, kTubeSide, kTubeSide);
    // A tube lays the whole stroke on every tile it reaches, dabs only those on the tile:
    // a dab's copy is its reach past the border (a wider brush).
    const struct {
        const char* what;
        bool tube;
        bool onTiles;
        float size;
        float copyAt;          // where in tile 1001 the part past u 1 would land
        bool copyInFirstTile;  // whether it does
    } cases[] = {
        {"a tube on tiles", true, true, 100.0f, 0.15f, false},
        {"a tube on one repeating tile", true, false, 100.0f, 0.15f, true},
        {"dabs on tiles", false, true, 300.0f, 0.05f, false},
        {"dabs on one repeating tile", false, false, 300.0f, 0.05f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPainter painter;
        painter.setDeviceStrokes(true);
        painter.setPaintingOnTiles(c.onTiles);
        // Tile 1001's coverage at u 0.15 and at u 0.9 (row v 0.5), as the stroke left it.
        int copy = -1, own = -1;
        const auto keep = [&](const std::vector<uint8_t>& texels, int stride) {
            copy = texels[(size_t(kTubeSide / 2) * kTubeSide + size_t(c.copyAt * kTubeSide)) * size_t(stride)];
            own = texels[(size_t(kTubeSide / 2) * kTubeSide + size_t(0.9f * kTubeSide)) * size_t(stride)];
        };
        painter.setTarget(kTubeSide, kTubeSide, [&](const UDIMTile& tile, const StrokeBuffer&, bool finished) {
            StrokeBufferGpu* device = painter.deviceStrokeBuffer(tile);
            if (finished && tile == UDIMTile{0, 0} && device) {
                rux::Render::finish();
                SmartReference<Image> image = LayerPaintSupport::downloadTexture(device->texture(), false);
                if (image) {
                    std::vector<uint8_t> bytes(size_t(kTubeSide) * kTubeSide);
                    const ImageReader read(image->getFormat(), false);
                    for (size_t i = 0; i < bytes.size(); ++i) {
                        float t[4] = {};
                        read(image->getData() + i * image->getPixelSize(), t);
                        bytes[i] = uint8_t(std::lround(std::clamp(t[0], 0.0f, 1.0f) * 255.0f));
                    }
                    keep(bytes, 1);
                }
            }
            return true;
        });
        std::map<UDIMTile, std::unique_ptr<TubeTarget>> targets;
        if (c.tube)
            painter.setTubeSink([&](const UDIMTile& tile, int, int, const LayerPainter::TubeDraw& draw, bool) {
                std::unique_ptr<TubeTarget>& target = targets[tile];
                if (!target) {
                    target = std::make_unique<TubeTarget>();
                    if (!target->make())
                        return false;
                }
                if (!draw)
                    return true;
                TubeFill red;
                red.colour = vec4(1, 0, 0, 1);
                return draw(target->texture, nullptr, red);
            });
        painter.setPaintableMeshes({scene.sub.get()}, scene.project);
        if (c.tube)
            painter.getActiveBrush().projection.projectionMode = uint8_t(BrushProjectionMode::Tube);
        painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
        painter.getActiveBrush().setValue(BrushSlot::Size, c.size);
        painter.getActiveBrush().setValue(BrushSlot::Spacing, 0.2f);
        auto castAt = [&](float u) {
            SurfaceContact& contact = painter.getContact();
            contact = SurfaceContact();
            contact.uv = vec4(u, 0.5f, 0, 0);
            contact.subMesh = scene.sub.get();
            const vec4 normal(0, 0, 1, 0), point(u - 1.0f, 0.0f, 0, 1);
            contact.normal = normal;
            contact.setFrameRow(0, vec4(1, 0, 0, 0));
            contact.setFrameRow(1, vec4(0, 1, 0, 0));
            contact.setFrameRow(2, normal);
            contact.setFrameRow(3, point);
            contact.hitPos = point;
        };
        castAt(0.85f);
        painter.on3DClick(Input::StylusState{}, false);
        for (float u : {0.95f, 1.05f, 1.15f}) {
            castAt(u);
            painter.on3DDrag(Input::StylusState{}, false);
        }
        painter.on3DRelease();
        if (c.tube) {
            ASSERT_TRUE(targets.count(UDIMTile{0, 0})) << "tile 1001 was painted";
            // A project of one tile has no 1002 to paint.
            ASSERT_EQ(targets.count(UDIMTile{1, 0}), c.onTiles ? 1u : 0u) << "tile 1002";
            keep(targets.at(UDIMTile{0, 0})->read(), 4);
        }
        ASSERT_GE(copy, 0) << "tile 1001 was read";
        EXPECT_GT(own, 200) << "the stroke in the tile's own cell";
        if (c.copyInFirstTile)
            EXPECT_GT(copy, 200);
        else
            EXPECT_EQ(copy, 0);
    }
}

// The segment lookup: each texel walks only the records its cell lists, and lays exactly
// the pixels a walk over every record lays (16-bit targets: no dither; the content along
// the tube shows which record each texel took). Over a path that crosses itself with the
// overlap off and on, on a face tilted in depth (a lookup of several layers), and for
// mirrored copies each reading the stencil through its own view (each copy walks only its
// own records among those listed). The lookup's lists are packed a byte a record; a lookup
// of whole words listing the first half of the records only leaves the later half
// unpainted: the lists are what the walk reads.
TEST_F(StrokeTubePaintGpu, TheSegmentLookupLaysThePixelsOfAWalkOverEveryRecord)
{
    const GBufferTestFace tilted = {{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f, -0.6f}, {2.0f, 0.0f, 1.2f},
                                    {0.0f, 2.0f, 0.0f}, {-0.5145f, 0.0f, 0.8575f}};
    const SmartReference<TextureResource> across =
        tubeTexture(kTubeSide, [](int x, int y) { return std::array<uint8_t, 4>{uint8_t(x * 4), uint8_t(y * 4), 0, 255}; });
    const SmartReference<TextureResource> stencilImage =
        test::makeStencilImage(32, [](uint32_t x, uint32_t y) { return x < 16 && y < 16; });
    ASSERT_TRUE(across && stencilImage);
    const struct {
        const char* what;
        const GBufferTestFace* face;
        float worldPerUV;
        bool overlap;
        bool mirrored;
    } cases[] = {
        {"nearest record", &kTubePlane, 2.0f, false, false},
        {"later stretch over the earlier", &kTubePlane, 2.0f, true, false},
        {"tilted in depth", &tilted, 2.33f, true, false},
        {"mirrored copies, a stencil each", &kTubePlane, 2.0f, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GBufferTestScene scene({*c.face}, kTubeSide, kTubeSide);
        const PaintMeshDraw draw = testing::paintSceneDraw(scene);
        BrushSymmetrySettings symmetry;
        symmetry.enabled = c.mirrored;
        const float width = tubeWidth(200.0f, 1.0f);
        DiscretizedSpline spline;
        buildTubeRecords(
            tubePathDabs({{0.2f, 0.5f}, {0.7f, 0.5f}, {0.7f, 0.25f}, {0.45f, 0.25f}, {0.45f, 0.8f}}, 0.1f, *c.face),
            width, spline, TubeLayout(), symmetry);
        const DiscretizedSpline::TileData& records = spline.getTileData().at(UDIMTile{0, 0});
        ASSERT_TRUE(records.segmentBuffer.valid(false));
        ASSERT_GE(records.segments.size(), 5u) << "one a stretch of the path at least";
        const float reach = tubeSegmentLookupReach(c.worldPerUV, kTubeSide);
        const SplineRecordGrid grid =
            buildSplineTubeGrid(records, 0, int32_t(records.segments.size()), width * 0.5f, reach, false);
        ASSERT_FALSE(grid.empty());
        EXPECT_GT(grid.cells[0] * grid.cells[1], 16u) << "cells across the stroke";
        if (c.face == &tilted)
            EXPECT_GT(grid.cells[2], 1u) << "layers in depth";
        rux::Buffer lookup, half;
        bool packed = false;
        ASSERT_TRUE(makeTubeSegmentLookup(records, width * 0.5f, reach, lookup, packed));
        EXPECT_TRUE(packed) << "fewer than 255 records: a byte a record";
        const SplineRecordGrid firstHalf =
            buildSplineTubeGrid(records, 0, int32_t(records.segments.size() / 2), width * 0.5f, reach, false);
        uploadSplineRecords(half, firstHalf.words.data(), firstHalf.words.size() * sizeof(uint32_t), sizeof(uint32_t),
                            "Half Lookup");
        ASSERT_TRUE(half.valid(false));

        BrushStencilSettings stencil;
        stencil.enabled = true;
        stencil.texture = stencilImage;
        stencil.repeat = false;
        const auto paint = [&](const rux::Buffer* given, bool givenPacked) {
            std::vector<uint16_t> texels;
            rux::TextureDesc desc;
            desc.width = desc.height = uint16_t(kTubeSide);
            desc.format = rux::PIXEL_FORMAT_RGBA16;
            desc.renderTarget = true;
            rux::Texture texture;
            rux::Output output;
            if (!texture.create(desc) || !output.create(&texture, nullptr))
                return texels;
            rux::Output* previous = rux::Render::getOutput();
            rux::Render::setOutput(&output);
            rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 1.0f, 1.0f);
            rux::Render::setOutput(previous);
            TubeFill fill;
            fill.content = &across->getTexture();
            fill.contentAlong = true;
            fill.overlap = c.overlap;
            fill.segmentLookup = given;
            fill.segmentLookupPacked = givenPacked;
            if (c.mirrored) {
                fill.stencil = &stencil;
                fill.hasStencilView = true;
                for (int copy = 0; copy < 2; ++copy)
                    fill.copyStencilViews.push_back(symmetryStencilView(matrix(), symmetry, copy));
            }
            StrokeTubePainter painter;
            if (!painter.paintTube(texture, nullptr, {draw}, records, width * 0.5f, fill, 0, 0))
                return texels;
            rux::Render::finish();
            SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture, false);
            texels.resize(size_t(kTubeSide) * kTubeSide * 4);
            if (image && image->getDataSize() >= texels.size() * sizeof(uint16_t))
                std::memcpy(texels.data(), image->getData(), texels.size() * sizeof(uint16_t));
            return texels;
        };
        const std::vector<uint16_t> everyRecord = paint(nullptr, false), looked = paint(&lookup, packed),
                                    halved = paint(&half, false);
        ASSERT_FALSE(everyRecord.empty());
        size_t painted = 0, differ = 0, missing = 0;
        for (size_t i = 0; i < everyRecord.size(); i += 4) {
            painted += everyRecord[i + 2] != 65535;
            for (size_t k = 0; k < 4; ++k)
                differ += looked[i + k] != everyRecord[i + k];
            missing += halved[i + 2] != everyRecord[i + 2];
        }
        EXPECT_GT(painted, 300u) << "the tube was laid";
        EXPECT_EQ(differ, 0u) << "components the lookup laid otherwise";
        EXPECT_GT(missing, 100u) << "the half lookup left the later records out";
    }
}

TEST_F(StrokeTubePaintGpu, NoRecordsOnTheDeviceDrawNothing)
{
    TubeTarget target;
    ASSERT_TRUE(target.make());
    StrokeTubePainter painter;
    DiscretizedSpline::TileData none;
    EXPECT_FALSE(painter.paintTube(target.texture, nullptr, {}, none, 0.1f, TubeFill(), 0, 0));
    EXPECT_EQ(texelAt(target.read(), 0.5f, 0.5f)[2], 255);
}

// The engine with a tube sink: a Tube brush dragged along the plane is laid as one tube
// into the sink's target on every run, never into a stroke buffer, and the release ends
// the tile once. The selected project's pixel selection holds the tube as it holds dab
// strokes: only its selected texels are painted, and none when it selects texels on
// another tile only.
TEST_F(StrokeTubePaintGpu, TheEngineLaysATubeBrushsDragThroughItsTubeSinkWithinTheSelection)
{
    GBufferTestScene scene({kTubePlane}, kTubeSide, kTubeSide);
    LayerPainter painter;
    painter.setDeviceStrokes(true);
    int strokeHandOvers = 0;
    painter.setTarget(kTubeSide, kTubeSide, [&strokeHandOvers](const UDIMTile&, const StrokeBuffer&, bool) {
        ++strokeHandOvers;
        return true;
    });
    TubeTarget first, second, third;
    TubeTarget* target = &first;
    int draws = 0, ends = 0;
    painter.setTubeSink([&](const UDIMTile& tile, int width, int height, const LayerPainter::TubeDraw& draw,
                            bool finished) {
        EXPECT_EQ(tile, (UDIMTile{0, 0}));
        EXPECT_EQ(width, kTubeSide);
        EXPECT_EQ(height, kTubeSide);
        if (finished)
            ++ends;
        if (!draw)
            return true;
        ++draws;
        TubeFill red;
        red.colour = vec4(1, 0, 0, 1);
        return draw(target->texture, nullptr, red);
    });
    armTubePainter(painter, scene);
    auto drag = [&]() {
        dragOnTubePlane(painter, scene);
    };
    ASSERT_TRUE(first.make() && second.make() && third.make());
    drag();
    EXPECT_GT(draws, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(strokeHandOvers, 0);
    EXPECT_EQ(painter.strokeBuffer(UDIMTile{0, 0}), nullptr);
    EXPECT_EQ(painter.failedComposites(), 0);
    const std::vector<uint8_t> laid = first.read();
    // Red along the drag, blue off it.
    for (float u : {0.3f, 0.45f, 0.6f})
        EXPECT_EQ(texelAt(laid, u, 0.75f)[0], 255) << u;
    for (const auto& [u, v] : {std::pair{0.5f, 0.6f}, std::pair{0.5f, 0.9f}, std::pair{0.1f, 0.75f},
                               std::pair{0.5f, 0.25f}})
        EXPECT_EQ(texelAt(laid, u, v)[0], 0) << u << " " << v;

    // A selection of the tile's left half (a quarter the tile's size: the selection is
    // laid over the tile whatever its size).
    constexpr uint32_t kSelectionSide = kTubeSide / 4;
    SmartReference<Image> half(Image::create(ImageDesc(kSelectionSide, kSelectionSide, ImageFormat::R8), "selection"));
    ASSERT_TRUE(half);
    for (uint32_t y = 0; y < kSelectionSide; ++y)
        for (uint32_t x = 0; x < kSelectionSide; ++x)
            half->getData()[y * kSelectionSide + x] = x < kSelectionSide / 2 ? 255 : 0;
    const rux::TextureDesc selectionDesc =
        ChannelFormat(1, 8, false).getTextureDesc(kSelectionSide, kSelectionSide, false, false);
    scene.project.setPixelSelection(UDIMTile{0, 0}, TextureResource::create(selectionDesc, half, 0, 1001));
    LayerProject::selected = &scene.project;
    target = &second;
    drag();
    const std::vector<uint8_t> held = second.read();
    EXPECT_EQ(texelAt(held, 0.3f, 0.75f)[0], 255);
    EXPECT_EQ(texelAt(held, 0.45f, 0.75f)[0], 255);
    EXPECT_EQ(texelAt(held, 0.6f, 0.75f)[0], 0);
    EXPECT_EQ(texelAt(held, 0.6f, 0.75f)[2], 255);

    // Selected texels on another tile only: nothing of this one is painted.
    scene.project.setPixelSelection(UDIMTile{0, 0}, SmartReference<TextureResource>());
    scene.project.setPixelSelection(UDIMTile{1, 0}, TextureResource::create(selectionDesc, half, 0, 1002));
    target = &third;
    drag();
    LayerProject::selected = nullptr;
    const std::vector<uint8_t> none = third.read();
    for (float u : {0.3f, 0.45f, 0.6f})
        EXPECT_EQ(texelAt(none, u, 0.75f)[0], 0) << u;
    EXPECT_EQ(painter.failedComposites(), 0);
}

}  // namespace
}  // namespace qorv
