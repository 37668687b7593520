#include "paint/LayerPainter.h"

#include "core/Log.h"
#include "material/Material.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace qorv {
namespace {

struct LayerPainterHandOver {
    UDIMTile tile;
    bool finished;
    float coverageAtCentre;
};

// A painter on 64 x 64 tiles whose sink records every hand-over (and refuses when told).
struct LayerPainterRig {
    LayerPainter painter;
    std::vector<LayerPainterHandOver> handOvers;
    bool refuse = false;

    LayerPainterRig()
    {
        painter.setTarget(64, 64, [this](const UDIMTile& tile, const StrokeBuffer& stroke, bool finished) {
            handOvers.push_back({tile, finished, stroke.at(stroke.width() / 2, stroke.height() / 2)});
            return !refuse;
        });
        painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
        painter.getActiveBrush().setValue(BrushSlot::Size, 100.0f);  // radius 0.05 UV
        painter.getActiveBrush().setValue(BrushSlot::Spacing, 0.28f);
    }
    void at(float u, float v) { painter.getContact().uv = vec4(u, v, 0, 0); }
};

const Input::StylusState kLayerPainterMouse{};

TEST(LayerPainterTest, AClickAndDragPaintTheirTileAndHandItOverEveryRun)
{
    LayerPainterRig rig;
    rig.at(0.5f, 0.5f);
    rig.painter.on3DClick(kLayerPainterMouse, false);
    ASSERT_TRUE(rig.painter.strokeIsActive());
    ASSERT_EQ(rig.handOvers.size(), 1u);
    EXPECT_EQ(rig.handOvers[0].tile, (UDIMTile{0, 0}));
    EXPECT_FALSE(rig.handOvers[0].finished);
    EXPECT_FLOAT_EQ(rig.handOvers[0].coverageAtCentre, 1.0f);

    // Four drag events along v = 0.5: 0.4 UV at 0.028 spacing -> 14 more dabs.
    for (float u : {0.6f, 0.7f, 0.8f, 0.9f}) {
        rig.at(u, 0.5f);
        rig.painter.on3DDrag(kLayerPainterMouse, false);
    }
    EXPECT_EQ(rig.handOvers.size(), 5u);
    rig.painter.on3DRelease();
    EXPECT_FALSE(rig.painter.strokeIsActive());
    ASSERT_EQ(rig.handOvers.size(), 6u);
    EXPECT_TRUE(rig.handOvers.back().finished);
    EXPECT_EQ(rig.painter.getPaintStroke().paintedPoints.size(), 15u);
    const StrokeBuffer* buffer = rig.painter.strokeBuffer(UDIMTile{0, 0});
    ASSERT_TRUE(buffer);
    EXPECT_GT(buffer->at(50, 32), 0.0f);  // under the path
    EXPECT_EQ(buffer->at(50, 50), 0.0f);  // beyond the brush
    EXPECT_EQ(buffer->at(20, 32), 0.0f);  // before the start
    EXPECT_EQ(rig.painter.failedComposites(), 0);

    // A new stroke starts with empty buffers.
    rig.at(0.2f, 0.2f);
    rig.painter.on3DClick(kLayerPainterMouse, false);
    ASSERT_TRUE(rig.painter.strokeBuffer(UDIMTile{0, 0}));
    EXPECT_EQ(rig.painter.strokeBuffer(UDIMTile{0, 0})->at(50, 32), 0.0f);
}


// One drag event may cover a long way in UV: a fast drag over a mesh stretched in UV. A
// surface brush lays a dab every spacing of it, across the tile border as well; only a
// brush laid in UV takes a segment that long for a jump across a seam and lays nothing
// along it. The press's dab stays either way (the second input walks the stroke again
// from its start).
TEST(LayerPainterTest, OneLongDragEventLaysItsDabsAndKeepsThePresssDab)
{
    const struct {
        const char* what;
        BrushProjectionMode mode;
        float length;  // of the one drag event, from u 0.5 along v 0.5
        bool along;    // dabs are laid along it
    } cases[] = {
        {"surface, 0.3", BrushProjectionMode::Tangent, 0.3f, true},
        {"surface, 0.79", BrushProjectionMode::Tangent, 0.79f, true},
        {"surface, 0.81", BrushProjectionMode::Tangent, 0.81f, true},
        {"surface, 1 (into the next tile)", BrushProjectionMode::Tangent, 1.0f, true},
        {"surface, 1.39", BrushProjectionMode::Tangent, 1.39f, true},
        {"UV, 0.3", BrushProjectionMode::UV, 0.3f, true},
        {"UV, 1: a jump", BrushProjectionMode::UV, 1.0f, false},
    };
    constexpr float kSpacing = 0.028f;  // the rig's brush: size 100 x spacing 0.28 / 1000
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPainterRig rig;
        rig.painter.getActiveBrush().projection.projectionMode = uint8_t(c.mode);
        rig.at(0.5f, 0.5f);
        rig.painter.on3DClick(kLayerPainterMouse, false);
        const float end = 0.5f + c.length;
        rig.at(end, 0.5f);
        rig.painter.on3DDrag(kLayerPainterMouse, false);
        rig.painter.on3DRelease();
        const size_t along = c.along ? size_t(std::floor(c.length / kSpacing)) : 0;
        EXPECT_EQ(rig.painter.getPaintStroke().paintedPoints.size(), 1 + along);
        // The coverage at u along the stroke's line (0 where no buffer was made).
        const auto coverage = [&](float u) {
            const UDIMTile tile{int(std::floor(u)), 0};
            const StrokeBuffer* buffer = rig.painter.strokeBuffer(tile);
            return buffer ? buffer->at(int((u - float(tile.u)) * 64.0f), 32) : 0.0f;
        };
        EXPECT_GT(coverage(0.5f), 0.0f) << "the press's dab";
        // The last dab laid lies within a spacing of the event's end.
        EXPECT_GT(coverage(0.5f + float(along) * kSpacing), 0.0f) << "the last dab";
        const bool endTileShown =
            std::any_of(rig.handOvers.begin(), rig.handOvers.end(), [&](const LayerPainterHandOver& h) {
                return h.tile == UDIMTile{int(std::floor(end)), 0};
            });
        EXPECT_EQ(endTileShown, c.along) << "the event's end tile is handed over";
    }
}

// Where the cast found a surface for a UV: a flat island (world = UV, at the rig's one
// world unit per UV unit), a second flat island whose UVs start 0.2 further on but whose
// edge touches the first one's in the world, the same with the second island 2 units
// away, and a cylinder around the v axis whose seam lies at u 0 (1).
enum class LayerPainterSurface { Flat, TouchingIslands, FarIslands, Cylinder };

vec4 layerPainterHit(LayerPainterSurface surface, float u, float v)
{
    constexpr float kTau = 6.2831853f;
    switch (surface) {
    case LayerPainterSurface::Flat:
        return vec4(u, 0.0f, v, 1.0f);
    case LayerPainterSurface::TouchingIslands:
        return vec4(u < 0.5f ? u : u - 0.2f, 0.0f, v, 1.0f);
    case LayerPainterSurface::FarIslands:
        return vec4(u < 0.42f ? u : u + 2.0f, 0.0f, v, 1.0f);
    case LayerPainterSurface::Cylinder:
        return vec4(std::cos(u * kTau) / kTau, v, std::sin(u * kTau) / kTau, 1.0f);
    }
    return vec4(0, 0, 0, 0);
}

// A drag whose inputs carry their surface hits: a segment that leaves one UV island for
// another (its UV length far off the world distance its hits moved) lays no dabs in the
// UV gap between them, and the drag paints on after it; a long segment within one island
// paints along its line. Every segment of these drags is shorter than the 0.8 UV that
// counts as a jump for a brush laid in UV on its own.
TEST(LayerPainterTest, ADragAcrossAUVSeamLaysNothingInTheGapButPaintsBothSides)
{
    struct Case {
        const char* what;
        LayerPainterSurface surface;
        BrushProjectionMode mode;
        std::vector<float> us;  // the press, then one drag event each, along v 0.5
        float gapFrom, gapTo;   // no dab centre lies strictly between (0 0: no gap)
        float after;            // a dab lies beyond this u (the drag paints on)
    };
    const Case cases[] = {
        {"touching islands, surface", LayerPainterSurface::TouchingIslands, BrushProjectionMode::Tangent,
         {0.3f, 0.38f, 0.62f, 0.7f}, 0.39f, 0.61f, 0.65f},
        {"touching islands, UV", LayerPainterSurface::TouchingIslands, BrushProjectionMode::UV,
         {0.3f, 0.38f, 0.62f, 0.7f}, 0.39f, 0.61f, 0.65f},
        {"islands far apart in the world, near in UV", LayerPainterSurface::FarIslands,
         BrushProjectionMode::Tangent, {0.2f, 0.38f, 0.47f, 0.6f}, 0.39f, 0.46f, 0.5f},
        // The seam's jump runs back over the whole tile (0.94 UV), where the drag never was.
        {"cylinder seam, surface", LayerPainterSurface::Cylinder, BrushProjectionMode::Tangent,
         {0.9f, 0.97f, 0.03f, 0.1f}, 0.11f, 0.89f, 0.06f},
        {"one island, one long event", LayerPainterSurface::Flat, BrushProjectionMode::Tangent, {0.1f, 0.75f},
         0.0f, 0.0f, 0.7f},
        {"one island, one event into the next tile", LayerPainterSurface::Flat, BrushProjectionMode::Tangent,
         {0.5f, 1.3f}, 0.0f, 0.0f, 1.25f},
    };
    constexpr float kSpacing = 0.028f;  // the rig's brush: size 100 x spacing 0.28 / 1000
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPainterRig rig;
        rig.painter.getActiveBrush().projection.projectionMode = uint8_t(c.mode);
        for (size_t i = 0; i < c.us.size(); ++i) {
            rig.at(c.us[i], 0.5f);
            SurfaceContact& contact = rig.painter.getContact();
            contact.hitPos = layerPainterHit(c.surface, c.us[i], 0.5f);
            contact.setFrameRow(3, contact.hitPos);
            if (i == 0)
                rig.painter.on3DClick(kLayerPainterMouse, false);
            else
                rig.painter.on3DDrag(kLayerPainterMouse, false);
        }
        rig.painter.on3DRelease();
        const std::vector<StrokePoint>& dabs = rig.painter.getPaintStroke().paintedPoints;
        ASSERT_FALSE(dabs.empty());
        EXPECT_NEAR(dabs.front().uvPosition.x, c.us.front(), 1e-4f) << "the press's dab";
        size_t inGap = 0;
        float furthest = c.us.front();
        for (const StrokePoint& dab : dabs) {
            const float u = dab.uvPosition.x;
            inGap += c.gapFrom < u && u < c.gapTo ? 1 : 0;
            furthest = std::max(furthest, u);
        }
        EXPECT_EQ(inGap, 0u) << "dabs in the UV gap";
        const bool paintsOn = std::any_of(dabs.begin(), dabs.end(), [&](const StrokePoint& dab) {
            const float u = dab.uvPosition.x;
            return c.after < u && u <= c.us.back() + 1e-4f;
        });
        EXPECT_TRUE(paintsOn) << "the drag paints on beyond u " << c.after;
        if (c.gapFrom == c.gapTo) {
            // One island: a dab every spacing of the event.
            const float length = c.us.back() - c.us.front();
            EXPECT_EQ(dabs.size(), 1 + size_t(std::floor(length / kSpacing)));
            EXPECT_NEAR(furthest, c.us.front() + std::floor(length / kSpacing) * kSpacing, 1e-3f);
        }
    }
}

TEST(LayerPainterTest, APressWhileAStrokeIsActiveEndsItBeforeTheNewOneStarts)
{
    // The release of the first stroke never came (the window lost the button up).
    LayerPainterRig rig;
    rig.at(0.5f, 0.5f);
    rig.painter.on3DClick(kLayerPainterMouse, false);
    rig.at(0.6f, 0.5f);
    rig.painter.on3DDrag(kLayerPainterMouse, true);  // deferred: its dabs still pending
    const size_t before = rig.handOvers.size();
    rig.at(1.5f, 0.5f);  // the new stroke paints tile 1002 only
    rig.painter.on3DClick(kLayerPainterMouse, false);
    ASSERT_GE(rig.handOvers.size(), before + 2);
    // The old stroke's pending dabs were laid and its tile got its last hand-over ...
    EXPECT_EQ(rig.handOvers[before].tile, (UDIMTile{0, 0}));
    EXPECT_TRUE(rig.handOvers[before].finished);
    // ... before the new stroke's first.
    EXPECT_EQ(rig.handOvers.back().tile, (UDIMTile{1, 0}));
    EXPECT_FALSE(rig.handOvers.back().finished);
    // The old tile holds nothing of the new stroke, and its release hands over only the
    // tile it painted.
    EXPECT_FALSE(rig.painter.strokeBuffer(UDIMTile{0, 0}));
    rig.handOvers.clear();
    rig.painter.on3DRelease();
    ASSERT_EQ(rig.handOvers.size(), 1u);
    EXPECT_EQ(rig.handOvers[0].tile, (UDIMTile{1, 0}));
    EXPECT_TRUE(rig.handOvers[0].finished);

    // A tile painted again starts from nothing.
    rig.at(0.5f, 0.25f);
    rig.painter.on3DClick(kLayerPainterMouse, false);
    rig.painter.on3DRelease();
    const StrokeBuffer* again = rig.painter.strokeBuffer(UDIMTile{0, 0});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->at(38, 32), 0.0f) << "the first stroke's drag";
    EXPECT_GT(again->at(32, 16), 0.0f);
}

// A layer's tiles are painted at the size its project gives each of them; a layer no
// project holds is painted at the default size, and the log says why.
TEST(LayerPainterTest, StrokeBuffersTakeTheTargetProjectsSizeOfEachTile)
{
    LayerProject project;
    project.options.width = project.options.height = 64;
    PaintingTileDesc desc;
    desc.width = desc.height = 64;
    project.paintingTiles.emplace_back(desc, true, &project);
    desc.tile = UDIMTile{1, 0};
    desc.width = 32;
    desc.height = 16;
    project.paintingTiles.emplace_back(desc, true, &project);
    SmartReference<Layer> inProject(new Layer), alone(new Layer);
    inProject->project = &project;
    const rux::TextureDesc fallback = LayerProject::getDefaultTextureDesc(0);

    const struct {
        const char* what;
        Layer* owner;
        float u;
        int width, height;
        bool logged;
    } cases[] = {
        {"no layer: the engine's size", nullptr, 1.5f, 64, 64, false},
        {"the project's first tile", inProject.get(), 0.5f, 64, 64, false},
        {"the project's smaller tile", inProject.get(), 1.5f, 32, 16, false},
        {"a layer without a project", alone.get(), 0.5f, int(fallback.width), int(fallback.height), true},
    };
    for (const auto& c : cases) {
        LayerPainterRig rig;
        rig.painter.setTargetOwner(SmartReference<Layer>(c.owner));
        Log::clearLastError();
        rig.at(c.u, 0.5f);
        rig.painter.on3DClick(kLayerPainterMouse, false);
        rig.painter.on3DRelease();
        const StrokeBuffer* buffer = rig.painter.strokeBuffer(UDIMTile{int32_t(c.u), 0});
        ASSERT_TRUE(buffer) << c.what;
        EXPECT_EQ(buffer->width(), c.width) << c.what;
        EXPECT_EQ(buffer->height(), c.height) << c.what;
        std::string error;
        Log::getLastError(error);
        EXPECT_EQ(error.find("No active layer project.") != std::string::npos, c.logged) << c.what << ": " << error;
    }
}

// On a project with a tile per material, a UV brush in the viewport paints the tile of
// the material under it: the UV's fraction moves into that tile's cell on the canvas.
TEST(LayerPainterTest, AViewportUVStrokeMovesIntoTheCellOfItsMaterialsTile)
{
    LayerProject project;
    project.options.tmode = LayerProject::kTileModeMultipleSets;
    PaintingTileDesc skin, cloth;
    skin.matname = "skin";
    skin.width = skin.height = 64;
    cloth = skin;
    cloth.matname = "cloth";
    cloth.tile = UDIMTile{3, 0};  // shown in the canvas's second cell, (1, 0)
    project.options.tiles = {skin, cloth};
    project.paintingTiles.emplace_back(skin, true, &project);
    project.paintingTiles.emplace_back(cloth, true, &project);
    SmartReference<Layer> layer(new Layer);
    layer->project = &project;
    SmartReference<Material> clothMat(new Material()), otherMat(new Material());
    clothMat->name = "cloth";
    otherMat->name = "other";
    SmartReference<SubMeshSceneObject> onCloth(new SubMeshSceneObject(nullptr));
    SmartReference<SubMeshSceneObject> onOther(new SubMeshSceneObject(nullptr));
    onCloth->renderable.material = clothMat;
    onOther->renderable.material = otherMat;

    const struct {
        const char* what;
        int32_t tileMode;
        BrushProjectionMode mode;
        SubMeshSceneObject* subMesh;
        bool viewport;
        float u, v;  // where the stroke's input lands
    } cases[] = {
        {"UV brush on cloth", LayerProject::kTileModeMultipleSets, BrushProjectionMode::UV, onCloth.get(), true, 1.25f, 0.5f},
        {"a material with no tile", LayerProject::kTileModeMultipleSets, BrushProjectionMode::UV, onOther.get(), true, 2.25f, 0.5f},
        {"no sub-mesh", LayerProject::kTileModeMultipleSets, BrushProjectionMode::UV, nullptr, true, 2.25f, 0.5f},
        {"surface brush", LayerProject::kTileModeMultipleSets, BrushProjectionMode::Tangent, onCloth.get(), true, 2.25f, 0.5f},
        {"the canvas", LayerProject::kTileModeMultipleSets, BrushProjectionMode::UV, onCloth.get(), false, 2.25f, 0.5f},
        {"one tile for all", LayerProject::kTileModeSingle, BrushProjectionMode::UV, onCloth.get(), true, 2.25f, 0.5f},
        {"UDIM tiles", LayerProject::kTileModeUDIM, BrushProjectionMode::UV, onCloth.get(), true, 2.25f, 0.5f},
    };
    for (const auto& c : cases) {
        project.options.tmode = c.tileMode;
        LayerPainterRig rig;
        rig.painter.setTargetOwner(layer);
        rig.painter.getActiveBrush().projection.projectionMode = uint8_t(c.mode);
        rig.painter.setPaintingInViewport(c.viewport);
        rig.at(2.25f, 0.5f);
        rig.painter.getContact().subMesh = c.subMesh;
        rig.painter.on3DClick(kLayerPainterMouse, true);
        const PaintStroke& stroke = rig.painter.getPaintStroke();
        ASSERT_EQ(stroke.inputs.size(), 1u) << c.what;
        EXPECT_FLOAT_EQ(stroke.inputs[0].contact.uv.x, c.u) << c.what;
        EXPECT_FLOAT_EQ(stroke.inputs[0].contact.uv.y, c.v) << c.what;
        rig.painter.on3DRelease();
    }
}

// A dab list measured for one tile is kept for the next tile of the same shape; a tile
// of another texel count measures it again (a dab's size is in the tile's texels), and a
// tile of another aspect does for brushes laid in UV or sized in pixels.
TEST(LayerPainterTest, APreprocessedStrokeIsMeasuredAgainOnlyForATileOfAnotherShape)
{
    StrokePoint dab;
    dab.uvPosition = vec4(0.5f, 0.5f, 0, 0);
    dab.radius = 0.05f;
    dab.flow = dab.opacity = 1.0f;
    const std::vector<StrokePoint> dabs = {dab};
    const struct {
        const char* what;
        BrushProjectionMode mode;
        bool pixel;
        int width, height;
        bool remade;
    } cases[] = {
        {"UV, the same tile", BrushProjectionMode::UV, false, 64, 64, false},
        {"UV, another aspect", BrushProjectionMode::UV, false, 128, 32, true},
        {"UV, another size", BrushProjectionMode::UV, false, 32, 32, true},
        {"surface, another aspect", BrushProjectionMode::Tangent, false, 128, 32, false},
        {"surface in pixels, another aspect", BrushProjectionMode::Tangent, true, 128, 32, true},
        {"surface, another size", BrushProjectionMode::Tangent, false, 32, 32, true},
        {"sticker in pixels, another aspect", BrushProjectionMode::Sticker, true, 128, 32, false},
    };
    for (const auto& c : cases) {
        LayerPainter painter;
        PaintStroke stroke;
        stroke.brush.projection.projectionMode = uint8_t(c.mode);
        stroke.brush.pixel = c.pixel;
        LayerPainter::PreprocessedStroke pre;
        ASSERT_TRUE(painter.updatePreprocessedStroke(stroke, dabs, pre, painter.paintingTileFor({0, 0}, 64, 64)))
            << c.what;
        ASSERT_EQ(pre.splots.size(), 1u) << c.what;
        const float radius64 = pre.splots[0].radius;
        pre.splots[0].seed = 0xC0FFEEu;  // marks the kept list
        EXPECT_TRUE(
            painter.updatePreprocessedStroke(stroke, dabs, pre, painter.paintingTileFor({0, 0}, c.width, c.height)))
            << c.what;
        ASSERT_EQ(pre.splots.size(), 1u) << c.what;
        EXPECT_EQ(pre.splots[0].seed != 0xC0FFEEu, c.remade) << c.what;
        EXPECT_FLOAT_EQ(pre.tileAspect, c.remade ? float(c.width) / float(c.height) : 1.0f) << c.what;
        if (c.remade && c.width * c.height != 64 * 64)
            EXPECT_NE(pre.splots[0].radius, radius64) << c.what;
    }

    // Whether the tile is painted: a target with one tile for everything always is (its
    // footprint then says what was laid); on tiles, only with a dab to lay.
    LayerProject project;
    SmartReference<Layer> layer(new Layer);
    layer->project = &project;
    const struct {
        const char* what;
        Layer* owner;
        int32_t tileMode;
        bool withDabs, painted;
    } targets[] = {
        {"no layer, no dabs", nullptr, LayerProject::kTileModeSingle, false, true},
        {"one tile, no dabs", layer.get(), LayerProject::kTileModeSingle, false, true},
        {"texture sets, no dabs", layer.get(), LayerProject::kTileModeMultipleSets, false, false},
        {"UDIM tiles, no dabs", layer.get(), LayerProject::kTileModeUDIM, false, false},
        {"UDIM tiles, a dab", layer.get(), LayerProject::kTileModeUDIM, true, true},
    };
    for (const auto& t : targets) {
        project.options.tmode = t.tileMode;
        LayerPainter painter;
        painter.setTargetOwner(SmartReference<Layer>(t.owner));
        PaintStroke stroke;
        LayerPainter::PreprocessedStroke pre;
        EXPECT_EQ(painter.updatePreprocessedStroke(stroke, t.withDabs ? dabs : std::vector<StrokePoint>(), pre,
                                                   painter.paintingTileFor({0, 0}, 64, 64)),
                  t.painted)
            << t.what;
    }
}

// The device stroke buffers' format: per-dab strokes first, then the direction channel;
// the mask is always BGRA8.
TEST(LayerPainterTest, TheStrokeBufferFormatFollowsPerDabModeAndTheDirectionChannel)
{
    ChannelBitmask albedo;
    albedo.set(2);
    ChannelBitmask withDirection = albedo;
    withDirection.set(16);
    const struct {
        const char* what;
        ChannelBitmask channels;
        bool fitToBrush;
        uint32_t transferTool;
        uint8_t format;
    } cases[] = {
        {"albedo", albedo, false, 0, rux::PIXEL_FORMAT_R16},
        {"the direction channel", withDirection, false, 0, rux::PIXEL_FORMAT_RGBA_FLOAT16},
        {"every channel", ChannelBitmask(0xFFFFFFu), false, 0, rux::PIXEL_FORMAT_RGBA_FLOAT16},
        {"a surface laid by the brush", albedo, true, 0, rux::PIXEL_FORMAT_RGBA16},
        {"per-dab on the direction channel", withDirection, true, 0, rux::PIXEL_FORMAT_RGBA16},
        {"the clone stamp", withDirection, false, LayerPainter::kCloneStampType, rux::PIXEL_FORMAT_RGBA16},
        {"the smudge", albedo, false, LayerPainter::kSmudgeType, rux::PIXEL_FORMAT_RGBA16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPainter painter;
        painter.setActiveChannels(c.channels);
        painter.setFitToBrush(c.fitToBrush);
        painter.setTransferPaintTool(c.transferTool);
        EXPECT_EQ(painter.getStrokebufferFormat(false), c.format);
        EXPECT_EQ(painter.getStrokebufferFormat(true), rux::PIXEL_FORMAT_BGRA8);
    }
}

// A normal map of 4 x 2 texels, each a different direction of +-1 components (BGRA in
// memory, row 0 first): texel (x, y) reads back as kSplotNormals[y * 4 + x].
const vec4 kSplotNormals[8] = {{1, -1, -1, 0}, {-1, 1, -1, 0}, {-1, -1, 1, 0}, {1, 1, -1, 0},
                               {1, -1, 1, 0},  {-1, 1, 1, 0},  {1, 1, 1, 0},   {-1, -1, -1, 0}};

SmartReference<Image> splotNormalImage()
{
    SmartReference<Image> image(Image::create(ImageDesc(4, 2, ImageFormat::BGRA8), "splot normals"));
    for (int i = 0; i < 8; ++i) {
        uint8_t* p = image->getData() + i * 4;
        p[2] = kSplotNormals[i].x > 0 ? 255 : 0;
        p[1] = kSplotNormals[i].y > 0 ? 255 : 0;
        p[0] = kSplotNormals[i].z > 0 ? 255 : 0;
        p[3] = 255;
    }
    return image;
}

// The normal a dab reads from a normal map: the texel under the wrapped UV, unfiltered;
// mode 3 lays it in the contact's tangent frame; without a map mode 3 keeps the
// contact's normal and the others point up.
TEST(LayerPainterTest, TheInputNormalIsTheTexelUnderTheUVInTheModesFrame)
{
    SurfaceContact contact;
    contact.tangent = vec4(0, 0, -1, 0);
    contact.bitang = vec4(0, 1, 0, 0);
    contact.normal = vec4(1, 0, 0, 0);
    const SmartReference<Image> map = splotNormalImage();
    const struct {
        const char* what;
        float u, v;
        BrushNormalMode mode;
        bool withMap;
        vec4 want;
    } cases[] = {
        {"no map, tangent frame", 0.5f, 0.5f, BrushNormalMode::TangentNormalMap, false, contact.normal},
        {"no map, other modes", 0.5f, 0.5f, BrushNormalMode::NormalMap, false, vec4(0, 0, 1, 0)},
        {"texel (1, 1)", 0.6f, 0.8f, BrushNormalMode::NormalMap, true, kSplotNormals[5]},
        {"a negative u wraps, a row below 0 is row 0", -0.25f, 0.1f, BrushNormalMode::NormalMap, true, kSplotNormals[2]},
        {"the far corner", 0.99f, 0.99f, BrushNormalMode::NormalMap, true, kSplotNormals[7]},
        {"past 1 wraps", 1.6f, 2.8f, BrushNormalMode::NormalMap, true, kSplotNormals[5]},
        {"not finite reads the first texel", NAN, INFINITY, BrushNormalMode::NormalMap, true, kSplotNormals[0]},
        {"in the tangent frame", 0.6f, 0.8f, BrushNormalMode::TangentNormalMap, true, vec4(1, 1, 1, 0)},  // (-1, 1, 1): -t + b + n
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        contact.uv = vec4(c.u, c.v, 0, 0);
        const vec4 got = LayerPainter::getInputNormal(contact, c.mode, c.withMap ? map : SmartReference<Image>());
        EXPECT_FLOAT_EQ(got.x, c.want.x);
        EXPECT_FLOAT_EQ(got.y, c.want.y);
        EXPECT_FLOAT_EQ(got.z, c.want.z);
        EXPECT_FLOAT_EQ(got.w, c.want.w);
    }
}

// A single dab at the contact takes the brush at full pressure with the engine stroke's
// random numbers; a one-dab stroke made from it drops what it held and keeps the surface
// point only where the brush needs it.
TEST(LayerPainterTest, ASingleDabAtTheContactTakesTheBrushAtFullPressure)
{
    LayerPainterRig rig;
    LayerPainter& painter = rig.painter;
    painter.getActiveBrush().setValue(BrushSlot::Hardness, 0.3f);
    painter.getActiveBrush().setValue(BrushSlot::Flow, 0.7f);
    SurfaceContact& contact = painter.getContact();
    contact.uv = vec4(0.3f, 0.4f, 0, 0);
    contact.normal = vec4(0, 0, 1, 0);
    contact.setFrameRow(0, vec4(1, 0, 0, 0));
    contact.setFrameRow(1, vec4(0, 1, 0, 0));
    contact.setFrameRow(2, vec4(0, 0, 1, 0));
    contact.setFrameRow(3, vec4(0.2f, -0.4f, 0.0f, 1.0f));
    contact.triIndex = 5;
    contact.hitBary = vec4(0.2f, 0.3f, 0.5f, 0);
    contact.refNorm = vec4(0, 1, 0, 0);
    EXPECT_FALSE(painter.getNormalSampleImage(UDIMTile{0, 0})) << "no record, no map";

    const StrokePoint dab = painter.getNextPaintSplot(false);
    EXPECT_FLOAT_EQ(dab.radius, painter.getTotalScaleFactor() * painter.getActiveBrush().value(BrushSlot::Size) * 0.5f);
    EXPECT_FLOAT_EQ(dab.flow, 0.7f);
    EXPECT_FLOAT_EQ(dab.hardness, 0.3f);
    EXPECT_FLOAT_EQ(dab.uvPosition.x, 0.3f);
    EXPECT_FLOAT_EQ(dab.uvPosition.y, 0.4f);
    EXPECT_FLOAT_EQ(dab.surfacePosition.x, 0.2f);
    EXPECT_FLOAT_EQ(dab.surfacePosition.w, 1.0f);
    EXPECT_EQ(dab.frame, painter.getPaintStroke().splot.frame);

    const struct {
        const char* what;
        BrushProjectionMode mode;
        bool singleMesh;
        uint8_t refNormal;
        bool keepsTriangle;
        vec4 refWant;
    } cases[] = {
        {"tangent", BrushProjectionMode::Tangent, false, 0, false, vec4(0, 1, 0, 0)},
        {"single mesh", BrushProjectionMode::Tangent, true, 0, true, vec4(0, 1, 0, 0)},
        {"sticker", BrushProjectionMode::Sticker, false, 0, true, vec4(0, 1, 0, 0)},
        {"facing the viewer", BrushProjectionMode::Tangent, false, 4, false, vec4(0, 0, -1, 0)},
        {"normal map, none loaded", BrushProjectionMode::Tangent, false, 2, false, vec4(0, 0, 1, 0)},
        {"normal map in the tangent frame, none loaded", BrushProjectionMode::Tangent, false, 3, false,
         vec4(0, 0, 1, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Brush brush = painter.getActiveBrush();
        brush.projection.projectionMode = uint8_t(c.mode);
        brush.projection.singleMesh = c.singleMesh;
        brush.projection.refNormal = c.refNormal;
        PaintStroke stroke;
        stroke.newPoints.resize(3);
        painter.initializePaintStroke(brush, false, stroke, false);
        ASSERT_EQ(stroke.newPoints.size(), 1u) << "one dab, the old ones dropped";
        EXPECT_EQ(stroke.brush.getHash(), brush.getHash());
        EXPECT_EQ(stroke.splotSeed, painter.getPaintStroke().splotSeed);
        const StrokePoint& made = stroke.newPoints[0];
        EXPECT_FLOAT_EQ(made.radius, dab.radius);
        EXPECT_EQ(made.triangle, c.keepsTriangle ? 5 : -1);
        EXPECT_FLOAT_EQ(made.barycentric.z, c.keepsTriangle ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(made.refNormal.x, c.refWant.x);
        EXPECT_FLOAT_EQ(made.refNormal.y, c.refWant.y);
        EXPECT_FLOAT_EQ(made.refNormal.z, c.refWant.z);
    }
}

TEST(LayerPainterTest, TheCursorsSmoothedDirectionFollowsItsMotionInOneView)
{
    const int viewA = 0, viewB = 0;
    const void* a = &viewA;
    const void* b = &viewB;
    struct Frame {
        vec4 at;
        const void* view;
    };
    const float first = 0.0625f;                      // one frame towards +u
    const float second = first + (1 - first) * first;  // two frames
    const struct {
        const char* what;
        std::vector<Frame> frames;
        vec4 want;
    } cases[] = {
        {"the first frame knows no motion", {{vec4(0.5f, 0.5f, 0, 0), a}}, vec4(0, 0, 0, 0)},
        {"one step right", {{vec4(0.5f, 0.5f, 0, 0), a}, {vec4(0.6f, 0.5f, 0, 0), a}}, vec4(first, 0, 0, 0)},
        {"the step's length does not count",
         {{vec4(0.5f, 0.5f, 0, 0), a}, {vec4(0.5f, 0.501f, 0, 0), a}, {vec4(0.5f, 0.9f, 0, 0), a}},
         vec4(0, second, 0, 0)},
        {"standing still decays a sixteenth a frame",
         {{vec4(0.5f, 0.5f, 0, 0), a}, {vec4(0.6f, 0.5f, 0, 0), a}, {vec4(0.6f, 0.5f, 0, 0), a}},
         vec4(first * (1 - first), 0, 0, 0)},
        {"the fourth component is the plain difference",
         {{vec4(1, 2, 3, 1), a}, {vec4(1, 2, 5, 3), a}}, vec4(0, 0, first, 2 * first)},
        {"into another view starts again",
         {{vec4(0.5f, 0.5f, 0, 0), a}, {vec4(0.6f, 0.5f, 0, 0), a}, {vec4(0.7f, 0.5f, 0, 0), b}},
         vec4(0, 0, 0, 0)},
        {"from the origin starts again", {{vec4(0, 0, 0, 0), a}, {vec4(0.1f, 0, 0, 0), a}}, vec4(0, 0, 0, 0)},
        {"a position that is not finite is left out",
         {{vec4(0.5f, 0.5f, 0, 0), a}, {vec4(NAN, 0.5f, 0, 0), a}, {vec4(0.6f, 0.5f, 0, 0), a}},
         vec4(first, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPainter painter;
        for (const Frame& f : c.frames)
            painter.followPreviewCursor(f.at, f.view);
        const vec4 got = painter.getSmoothedPreviewDirection();
        EXPECT_FLOAT_EQ(got.x, c.want.x);
        EXPECT_FLOAT_EQ(got.y, c.want.y);
        EXPECT_FLOAT_EQ(got.z, c.want.z);
        EXPECT_FLOAT_EQ(got.w, c.want.w);
    }
}

TEST(LayerPainterTest, APressTurnsADirectionalTipTheWayTheCursorMovedBeforeIt)
{
    // The angle a stroke drawn to the right gives its directional tip: a press after the
    // cursor moved right must give its first dab the same.
    float rightward = 0.0f;
    {
        LayerPainterRig rig;
        rig.painter.getActiveBrush().directional = true;
        rig.at(0.3f, 0.5f);
        rig.painter.on3DClick(kLayerPainterMouse, false);
        rig.at(0.6f, 0.5f);
        rig.painter.on3DDrag(kLayerPainterMouse, false);
        const std::vector<StrokePoint>& dabs = rig.painter.getPaintStroke().paintedPoints;
        ASSERT_GT(dabs.size(), 2u);
        rightward = dabs[1].angle;
        EXPECT_NEAR(rightward, 90.0f, 0.01f) << "a tip turns from v towards u";
    }
    const int view = 0, otherView = 0;
    const struct {
        const char* what;
        bool directional;
        std::vector<vec2> cursor;  // overlay frames before the press, the last where it presses
        bool switchView;           // the last frame in another view
        float want;
    } cases[] = {
        {"moved right", true, {{0.3f, 0.5f}, {0.35f, 0.5f}, {0.4f, 0.5f}}, false, rightward},
        {"moved up", true, {{0.4f, 0.3f}, {0.4f, 0.35f}, {0.4f, 0.4f}}, false, 0.0f},
        {"moved left", true, {{0.5f, 0.4f}, {0.45f, 0.4f}, {0.4f, 0.4f}}, false, -90.0f},
        {"moved down, then stood still", true, {{0.4f, 0.5f}, {0.4f, 0.45f}, {0.4f, 0.4f}, {0.4f, 0.4f}}, false,
         180.0f},
        {"never moved: the stroke's own", true, {{0.4f, 0.4f}}, false, 0.0f},
        {"moved right in another view", true, {{0.3f, 0.4f}, {0.35f, 0.4f}, {0.4f, 0.4f}}, true, 0.0f},
        {"not directional", false, {{0.3f, 0.4f}, {0.35f, 0.4f}, {0.4f, 0.4f}}, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPainterRig rig;
        rig.painter.getActiveBrush().directional = c.directional;
        for (size_t i = 0; i < c.cursor.size(); ++i) {
            const bool last = i + 1 == c.cursor.size();
            rig.painter.followPreviewCursor(vec4(c.cursor[i].x, c.cursor[i].y, 0, 0),
                                            last && c.switchView ? &otherView : &view);
        }
        rig.at(c.cursor.back().x, c.cursor.back().y);
        rig.painter.on3DClick(kLayerPainterMouse, false);
        const std::vector<StrokePoint>& dabs = rig.painter.getPaintStroke().paintedPoints;
        ASSERT_EQ(dabs.size(), 1u);
        EXPECT_NEAR(std::fabs(dabs[0].angle), std::fabs(c.want), 0.01f);
        if (std::fabs(c.want) < 179.0f)
            EXPECT_NEAR(dabs[0].angle, c.want, 0.01f);
    }
}

TEST(LayerPainterTest, TheSingleDabOfADirectionalBrushTurnsWithTheCursorInTheDabsFrame)
{
    const int view = 0;
    const struct {
        const char* what;
        BrushProjectionMode mode;
        bool directional;
        vec4 from, to;  // two overlay frames
        float want;
    } cases[] = {
        {"UV: along u", BrushProjectionMode::UV, true, vec4(0.2f, 0.4f, 0, 0), vec4(0.3f, 0.4f, 0, 0), 90.0f},
        {"UV: along v", BrushProjectionMode::UV, true, vec4(0.2f, 0.4f, 0, 0), vec4(0.2f, 0.5f, 0, 0), 0.0f},
        // The contact's tangent is +y and its bitangent -x: world +x runs against the bitangent.
        {"surface: world +x in a turned frame", BrushProjectionMode::Tangent, true, vec4(1, 1, 0, 1),
         vec4(2, 1, 0, 1), 180.0f},
        {"surface: world +y along the tangent", BrushProjectionMode::Tangent, true, vec4(1, 1, 0, 1),
         vec4(1, 2, 0, 1), 90.0f},
        {"not directional", BrushProjectionMode::Tangent, false, vec4(1, 1, 0, 1), vec4(1, 2, 0, 1), 0.0f},
        {"no motion", BrushProjectionMode::UV, true, vec4(0.2f, 0.4f, 0, 0), vec4(0.2f, 0.4f, 0, 0), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPainterRig rig;
        LayerPainter& painter = rig.painter;
        SurfaceContact& contact = painter.getContact();
        contact.uv = vec4(0.3f, 0.4f, 0, 0);
        contact.setFrameRow(0, vec4(0, 1, 0, 0));
        contact.setFrameRow(1, vec4(-1, 0, 0, 0));
        contact.setFrameRow(2, vec4(0, 0, 1, 0));
        contact.setFrameRow(3, vec4(1, 1, 0, 1));
        painter.followPreviewCursor(c.from, &view);
        painter.followPreviewCursor(c.to, &view);
        Brush brush = painter.getActiveBrush();
        brush.projection.projectionMode = uint8_t(c.mode);
        brush.directional = c.directional;
        PaintStroke stroke;
        painter.initializePaintStroke(brush, false, stroke, false);
        ASSERT_EQ(stroke.newPoints.size(), 1u);
        EXPECT_NEAR(std::fabs(stroke.newPoints[0].angle), c.want, 0.01f);
        // The dab at the contact alone stays as the brush has it.
        EXPECT_NEAR(painter.getNextPaintSplot(false).angle, 0.0f, 1e-6f);
    }
}

// The clone stamp and smudge paint on the engine's stroke and keep no random numbers of
// their own: a single dab from the transfer side draws its values from the running
// stroke's numbers for its next dab, as the engine's does, and with the clone stamp
// running it lies at the clone's source.
SurfaceContact& layerPainterCloneSource()
{
    static SurfaceContact sSource;
    return sSource;
}

TEST(LayerPainterTest, ASingleDabFromTheTransferSideTakesTheRunningStrokesNumbersAndTheClonesSource)
{
    struct HookScope {
        decltype(LayerPainter::CloneSourceHook) kept = LayerPainter::CloneSourceHook;
        ~HookScope() { LayerPainter::CloneSourceHook = kept; }
    } scope;
    layerPainterCloneSource().uv = vec4(0.7f, 0.2f, 0, 0);
    const struct {
        const char* what;
        uint32_t tool;
        bool fromTransfer;
        bool hasSource;
        bool atSource;
    } cases[] = {
        {"clone stamp, from the transfer side", LayerPainter::kCloneStampType, true, true, true},
        {"clone stamp, the engine's side", LayerPainter::kCloneStampType, false, true, false},
        {"clone stamp without a source", LayerPainter::kCloneStampType, true, false, false},
        {"smudge, from the transfer side", LayerPainter::kSmudgeType, true, true, false},
        {"no transfer tool", 0, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPainter::CloneSourceHook = c.hasSource ? [](SurfaceContact& source) {
            source = layerPainterCloneSource();
            return true;
        } : [](SurfaceContact&) { return false; };
        LayerPainterRig rig;
        LayerPainter& painter = rig.painter;
        painter.getActiveBrush().angle.jitter = 1.0f;
        painter.getActiveBrush().size.jitter = 0.5f;
        rig.at(0.3f, 0.5f);
        painter.on3DClick(kLayerPainterMouse, false);
        rig.at(0.45f, 0.5f);
        painter.on3DDrag(kLayerPainterMouse, false);
        // The tool in hand now (its own strokes space their dabs as the tool decides).
        painter.setTransferPaintTool(c.tool);
        const PaintStroke& running = painter.getPaintStroke();
        ASSERT_GT(running.paintedPoints.size() + running.newPoints.size(), 2u) << "the stroke has moved on";
        for (const bool fromTransfer : {false, true}) {
            const StrokePoint dab = painter.getNextPaintSplot(fromTransfer);
            EXPECT_EQ(dab.splotRandoms.angleRandom, running.splot.angleRandom);
            EXPECT_EQ(dab.frame, running.splot.frame);
            EXPECT_FLOAT_EQ(dab.angle, painter.getActiveBrush().angle.generateValue(StrokeDynamicState{1, 1, 0},
                                                                                   running.splot.angleRandom));
        }
        PaintStroke single;
        painter.initializePaintStroke(painter.getActiveBrush(), c.fromTransfer, single, false);
        ASSERT_EQ(single.newPoints.size(), 1u);
        EXPECT_FLOAT_EQ(single.newPoints[0].uvPosition.x, c.atSource ? 0.7f : 0.45f);
        EXPECT_FLOAT_EQ(single.newPoints[0].uvPosition.y, c.atSource ? 0.2f : 0.5f);
    }
}

TEST(LayerPainterTest, DabsLandInTheTileOfTheirUV)
{
    LayerPainterRig rig;
    rig.at(1.5f, 0.5f);  // tile 1002
    rig.painter.on3DClick(kLayerPainterMouse, false);
    rig.painter.on3DRelease();
    EXPECT_FALSE(rig.painter.strokeBuffer(UDIMTile{0, 0}));
    const StrokeBuffer* second = rig.painter.strokeBuffer(UDIMTile{1, 0});
    ASSERT_TRUE(second);
    EXPECT_FLOAT_EQ(second->at(32, 32), 1.0f);

    // A drag across the tile edge paints both tiles.
    rig.at(0.9f, 0.25f);
    rig.painter.on3DClick(kLayerPainterMouse, false);
    rig.at(1.1f, 0.25f);
    rig.painter.on3DDrag(kLayerPainterMouse, false);
    rig.painter.on3DRelease();
    EXPECT_TRUE(rig.painter.strokeBuffer(UDIMTile{0, 0}));
    EXPECT_TRUE(rig.painter.strokeBuffer(UDIMTile{1, 0}));
}

// Painting on tiles a dab lands in the tile of its UV; a target of the first tile alone
// takes every dab: one placed on the surface where the tile repeats, a UV-projected one at
// its UV (cut off at the tile's edge).
TEST(LayerPainterTest, ADabLandsInATileTheTargetHas)
{
    const struct {
        const char* what;
        bool onTiles;
        BrushProjectionMode mode;
        float u, v;
        bool lands;
        UDIMTile tile;
        vec2 place;
    } cases[] = {
        {"on tiles: its UV's tile", true, BrushProjectionMode::Tangent, 1.25f, 0.5f, true, {1, 0}, {0.25f, 0.5f}},
        {"on tiles: a row up", true, BrushProjectionMode::UV, 0.5f, 2.75f, true, {0, 2}, {0.5f, 0.75f}},
        {"on tiles: below 0 names no tile", true, BrushProjectionMode::Tangent, -0.25f, 0.5f, false, {}, {}},
        {"one tile: on the surface, where it repeats", false, BrushProjectionMode::Tangent, 1.25f, 0.5f, true,
         {0, 0}, {0.25f, 0.5f}},
        {"one tile: below 0 repeats too", false, BrushProjectionMode::Sticker, -0.25f, 2.5f, true, {0, 0},
         {0.75f, 0.5f}},
        {"one tile: UV-projected keeps its UV", false, BrushProjectionMode::UV, 1.02f, -0.01f, true, {0, 0},
         {1.02f, -0.01f}},
        {"one tile: inside it", false, BrushProjectionMode::Tangent, 0.5f, 0.5f, true, {0, 0}, {0.5f, 0.5f}},
        {"NaN names no tile", false, BrushProjectionMode::Tangent, std::nanf(""), 0.5f, false, {}, {}},
        {"far off names no tile", true, BrushProjectionMode::Tangent, 0.5f, 3.0e7f, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPainterRig rig;
        rig.painter.setPaintingOnTiles(c.onTiles);
        rig.painter.getActiveBrush().projection.projectionMode = uint8_t(c.mode);
        // The stroke takes the brush as it starts.
        rig.at(0.5f, 0.5f);
        rig.painter.on3DClick(kLayerPainterMouse, false);
        UDIMTile tile{-7, -7};
        vec2 place(-7.0f, -7.0f);
        ASSERT_EQ(rig.painter.dabPlace(c.u, c.v, tile, place), c.lands);
        rig.painter.on3DRelease();
        if (!c.lands)
            continue;
        EXPECT_EQ(tile, c.tile);
        EXPECT_NEAR(place.x, c.place.x, 1e-6f);
        EXPECT_NEAR(place.y, c.place.y, 1e-6f);
    }

    // A click past the first tile alone paints that tile where it repeats, and nothing
    // else is handed over.
    LayerPainterRig rig;
    rig.painter.setPaintingOnTiles(false);
    rig.at(1.5f, 0.5f);
    rig.painter.on3DClick(kLayerPainterMouse, false);
    rig.painter.on3DRelease();
    EXPECT_FALSE(rig.painter.strokeBuffer(UDIMTile{1, 0}));
    const StrokeBuffer* first = rig.painter.strokeBuffer(UDIMTile{0, 0});
    ASSERT_TRUE(first);
    EXPECT_FLOAT_EQ(first->at(32, 32), 1.0f);
    ASSERT_FALSE(rig.handOvers.empty());
    for (const LayerPainterHandOver& h : rig.handOvers)
        EXPECT_EQ(h.tile, (UDIMTile{0, 0}));
}

// Painting on tiles, a dab near a tile's border lays its part past the border into the
// tile beyond, of the tiles the target has; one repeating tile takes the dab whole.
TEST(LayerPainterTest, ADabNearATilesBorderLandsInTheTileBeyond)
{
    using Landing = std::pair<UDIMTile, vec2>;
    const struct {
        const char* what;
        bool onTiles;
        std::vector<UDIMTile> target;
        float u, v, reach;
        std::vector<Landing> landings;
    } cases[] = {
        {"inside its tile", true, {}, 0.5f, 0.5f, 0.05f, {{{0, 0}, {0.5f, 0.5f}}}},
        {"past the right border", true, {}, 0.98f, 0.5f, 0.05f, {{{0, 0}, {0.98f, 0.5f}}, {{1, 0}, {-0.02f, 0.5f}}}},
        {"past the left border", true, {}, 1.01f, 0.5f, 0.05f, {{{0, 0}, {1.01f, 0.5f}}, {{1, 0}, {0.01f, 0.5f}}}},
        {"at a corner: four tiles", true, {}, 0.98f, 1.02f, 0.05f,
         {{{0, 0}, {0.98f, 1.02f}}, {{1, 0}, {-0.02f, 1.02f}}, {{0, 1}, {0.98f, 0.02f}}, {{1, 1}, {-0.02f, 0.02f}}}},
        {"no tile below 0", true, {}, 0.01f, 0.5f, 0.05f, {{{0, 0}, {0.01f, 0.5f}}}},
        {"just short of the border", true, {}, 0.94f, 0.5f, 0.05f, {{{0, 0}, {0.94f, 0.5f}}}},
        {"a neighbour the target lacks", true, {{0, 0}, {0, 1}}, 0.98f, 0.5f, 0.05f, {{{0, 0}, {0.98f, 0.5f}}}},
        {"a centre the target lacks", true, {{0, 0}, {2, 0}}, 1.5f, 0.5f, 0.05f, {}},
        {"a reach that is no number stays home", true, {}, 0.98f, 0.5f, std::nanf(""), {{{0, 0}, {0.98f, 0.5f}}}},
        {"one repeating tile", false, {}, 1.98f, 0.5f, 0.05f, {{{0, 0}, {0.98f, 0.5f}}}},
        {"no number", true, {}, std::nanf(""), 0.5f, 0.05f, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPainter painter;
        painter.setPaintingOnTiles(c.onTiles);
        painter.setTargetTiles(c.target);
        const std::vector<Landing> got = painter.dabLandings(c.u, c.v, c.reach);
        ASSERT_EQ(got.size(), c.landings.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, c.landings[i].first) << i;
            EXPECT_NEAR(got[i].second.x, c.landings[i].second.x, 1e-6f) << i;
            EXPECT_NEAR(got[i].second.y, c.landings[i].second.y, 1e-6f) << i;
        }
    }

    // A click at u 0.98 (radius 0.05): its rim covers the first column of tile 1002.
    LayerPainterRig rig;
    rig.at(0.98f, 0.5f);
    rig.painter.on3DClick(kLayerPainterMouse, false);
    rig.painter.on3DRelease();
    const StrokeBuffer* beyond = rig.painter.strokeBuffer(UDIMTile{1, 0});
    ASSERT_TRUE(beyond);
    EXPECT_FLOAT_EQ(beyond->at(0, 32), 1.0f);
    EXPECT_EQ(beyond->at(8, 32), 0.0f);
}

TEST(LayerPainterTest, InputThatCannotPaintIsDroppedQuietly)
{
    // No target: the stroke runs, nothing is painted or handed over.
    LayerPainter alone;
    alone.getContact().uv = vec4(0.5f, 0.5f, 0, 0);
    alone.on3DClick(kLayerPainterMouse, false);
    alone.on3DDrag(kLayerPainterMouse, false);
    alone.on3DRelease();
    EXPECT_FALSE(alone.strokeBuffer(UDIMTile{0, 0}));
    alone.setTarget(0, 64, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
    EXPECT_FALSE(alone.hasTarget());

    LayerPainterRig rig;
    // A drag without a stroke does nothing.
    rig.at(0.5f, 0.5f);
    rig.painter.on3DDrag(kLayerPainterMouse, false);
    EXPECT_TRUE(rig.handOvers.empty());

    Input::StylusState eraser;
    eraser.type = 2;
    eraser.pressure = 1.0f;
    rig.painter.on3DClick(eraser, false);
    EXPECT_TRUE(rig.painter.eraserTip());
    const size_t queued = rig.painter.getPaintStroke().inputs.size();
    // Closer than the threshold, not a number, or outside every tile: no new dab.
    rig.at(0.500001f, 0.5f);
    rig.painter.on3DDrag(eraser, false);
    rig.at(NAN, 0.5f);
    rig.painter.on3DDrag(eraser, false);
    EXPECT_EQ(rig.painter.getPaintStroke().inputs.size(), queued);
    rig.at(-0.5f, 0.5f);
    rig.painter.on3DDrag(eraser, false);
    rig.painter.on3DRelease();
    EXPECT_FALSE(rig.painter.strokeBuffer(UDIMTile{-1, 0}));

    // A target that refuses is counted, and the stroke still ends.
    rig.refuse = true;
    rig.at(0.5f, 0.5f);
    rig.painter.on3DClick(kLayerPainterMouse, false);
    rig.painter.on3DRelease();
    EXPECT_EQ(rig.painter.failedComposites(), 2);
    EXPECT_FALSE(rig.painter.strokeIsActive());
}

TEST(LayerPainterTest, DeferredInputsWaitForTheQueueRun)
{
    LayerPainterRig rig;
    rig.at(0.3f, 0.3f);
    rig.painter.on3DClick(kLayerPainterMouse, true);
    rig.at(0.4f, 0.3f);
    rig.painter.on3DDrag(kLayerPainterMouse, true);
    EXPECT_TRUE(rig.handOvers.empty());
    EXPECT_TRUE(rig.painter.getPaintStroke().paintedPoints.empty());
    rig.painter.runInputQ();
    ASSERT_EQ(rig.handOvers.size(), 1u);
    // 0.1 UV at 0.028 spacing: the first dab and 3 more.
    EXPECT_EQ(rig.painter.getPaintStroke().paintedPoints.size(), 4u);
}

TEST(LayerPainterTest, AClosingStrokeDropsALastDabOnItsFirst)
{
    // A square of side 0.1 at 0.028 spacing, queued whole and run once: dabs at
    // multiples of 0.028 along the 0.4 perimeter, the last (at 0.392) 0.008 from the
    // first, closer than 95% of the spacing.
    for (const bool closing : {false, true}) {
        LayerPainterRig rig;
        rig.at(0.4f, 0.4f);
        rig.painter.on3DClick(kLayerPainterMouse, true);
        rig.painter.setStrokeClosing(closing);
        for (const vec2 p : {vec2(0.5f, 0.4f), vec2(0.5f, 0.5f), vec2(0.4f, 0.5f), vec2(0.4f, 0.4f)}) {
            rig.at(p.x, p.y);
            rig.painter.on3DDrag(kLayerPainterMouse, true);
        }
        rig.painter.runInputQ();
        EXPECT_EQ(rig.painter.getPaintStroke().paintedPoints.size(), closing ? 14u : 15u) << closing;
    }
}

TEST(LayerPainterTest, SmoothedStrokesFollowACurveAtTheBrushSpacingWithoutRepeatingDabs)
{
    // A straight drag stays on its line; a bent one leaves the chords between its inputs
    // the more the stronger the smoothing. Either way the dabs keep the spacing (0.028
    // UV; a corner's chord is shorter): a short queue walked again without a restart
    // would lay dabs twice.
    struct Case {
        const char* name;
        float smoothing;
        std::vector<vec2> points;
        bool bent;
    };
    const Case cases[] = {
        {"straight, smoothed", 1.0f, {{0.3f, 0.5f}, {0.4f, 0.5f}, {0.5f, 0.5f}, {0.6f, 0.5f}, {0.7f, 0.5f}}, false},
        {"bent, straight walk", 0.0f, {{0.3f, 0.3f}, {0.5f, 0.3f}, {0.5f, 0.5f}, {0.7f, 0.5f}, {0.7f, 0.7f}}, true},
        {"bent, smoothed", 1.0f, {{0.3f, 0.3f}, {0.5f, 0.3f}, {0.5f, 0.5f}, {0.7f, 0.5f}, {0.7f, 0.7f}}, true},
    };
    float offChord[3] = {};
    for (size_t k = 0; k < 3; ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        LayerPainterRig rig;
        rig.painter.getSmoothing() = c.smoothing;
        rig.at(c.points[0].x, c.points[0].y);
        rig.painter.on3DClick(kLayerPainterMouse, false);
        for (size_t i = 1; i < c.points.size(); ++i) {
            rig.at(c.points[i].x, c.points[i].y);
            rig.painter.on3DDrag(kLayerPainterMouse, false);
        }
        rig.painter.on3DRelease();
        const std::vector<StrokePoint>& dabs = rig.painter.getPaintStroke().paintedPoints;
        ASSERT_GE(dabs.size(), 8u);
        // The stroke reaches where the hand let go.
        const vec4 end = dabs.back().uvPosition;
        EXPECT_LT(length(vec2(end.x, end.y) - c.points.back()), 0.028f * 1.2f);
        for (size_t i = 1; i < dabs.size(); ++i) {
            const vec4 d = dabs[i].uvPosition - dabs[i - 1].uvPosition;
            const float gap = length(vec2(d.x, d.y));
            EXPECT_GT(gap, 0.028f * 0.6f) << "dab " << i;
            EXPECT_LT(gap, 0.028f * 1.2f) << "dab " << i;
        }
        // The greatest distance of a dab from the polyline through the inputs.
        for (const StrokePoint& dab : dabs) {
            float nearest = 1e9f;
            for (size_t i = 1; i < c.points.size(); ++i) {
                const vec2 a = c.points[i - 1], b = c.points[i];
                const vec2 p(dab.uvPosition.x, dab.uvPosition.y);
                const vec2 ab = b - a;
                const float t = std::clamp(dot(p - a, ab) / dot(ab, ab), 0.0f, 1.0f);
                nearest = std::min(nearest, length(p - (a + ab * t)));
            }
            offChord[k] = std::max(offChord[k], nearest);
        }
        if (!c.bent) {
            EXPECT_LT(offChord[k], 1e-4f);
        }
    }
    EXPECT_LT(offChord[1], 1e-4f);
    EXPECT_GT(offChord[2], 0.005f);
}

TEST(LayerPainterTest, AStrokeCacheStandsInForTheInputsItWasFilledFrom)
{
    // One deferred run over the same inputs, as a layer replaying its stroke makes it.
    auto replay = [](LayerPainter::StrokeCache& cache, float endU) {
        LayerPainterRig rig;
        rig.painter.setStrokeCacheObject(&cache);
        rig.at(0.2f, 0.5f);
        rig.painter.on3DClick(kLayerPainterMouse, true);
        rig.at(endU, 0.5f);
        rig.painter.on3DDrag(kLayerPainterMouse, true);
        rig.painter.runInputQ();
        const size_t laid = rig.painter.getPaintStroke().paintedPoints.size();
        rig.painter.on3DRelease();
        EXPECT_EQ(rig.painter.strokeCache(), nullptr);
        return laid;
    };
    LayerPainter::StrokeCache cache;
    const size_t walked = replay(cache, 0.8f);
    ASSERT_GT(walked, 10u);
    EXPECT_EQ(cache.dabs.size(), walked);
    EXPECT_NE(cache.inputHash, 0u);

    // The same inputs lay what the cache holds, walked or not.
    cache.dabs.resize(2);
    EXPECT_EQ(replay(cache, 0.8f), 2u);
    // Other inputs are walked and refill it.
    const size_t shorter = replay(cache, 0.6f);
    EXPECT_GT(shorter, 2u);
    EXPECT_LT(shorter, walked);
    EXPECT_EQ(cache.dabs.size(), shorter);
}

TEST(LayerPainterTest, AStrokeWalkedAgainOnEveryRunLaysEachDabOnce)
{
    // A brush whose values change along the stroke is walked again from its start on
    // every drag event (as is any stroke's start). At half flow a dab laid twice would
    // show: the stroke must come out as one run over all its inputs lays it.
    auto paint = [](bool eachEvent) {
        LayerPainterRig rig;
        rig.painter.getActiveBrush().setValue(BrushSlot::Flow, 0.5f);
        rig.painter.getActiveBrush().warp.jitterPressureMode = BrushLinkFade;
        EXPECT_TRUE(rig.painter.getActiveBrush().hasDynamicParameters());
        rig.at(0.3f, 0.5f);
        rig.painter.on3DClick(kLayerPainterMouse, !eachEvent);
        for (float u : {0.4f, 0.5f, 0.6f, 0.7f}) {
            rig.at(u, 0.5f);
            rig.painter.on3DDrag(kLayerPainterMouse, !eachEvent);
        }
        rig.painter.runInputQ();
        std::vector<float> texels;
        const StrokeBuffer* buffer = rig.painter.strokeBuffer(UDIMTile{0, 0});
        EXPECT_TRUE(buffer);
        for (int y = 0; buffer && y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                texels.push_back(buffer->at(x, y));
        EXPECT_EQ(rig.painter.getPaintStroke().paintedPoints.size(), 15u);
        return texels;
    };
    const std::vector<float> once = paint(false);
    const std::vector<float> everyEvent = paint(true);
    ASSERT_EQ(once.size(), everyEvent.size());
    for (size_t i = 0; i < once.size(); ++i)
        ASSERT_NEAR(everyEvent[i], once[i], 1e-5f) << "texel " << i;
}

TEST(LayerPainterTest, NoCompositeModeKeepsTheReleasedStrokeInItsBuffersWithoutALastHandOver)
{
    // A caller that reads the stroke buffers itself sets no-composite mode: the release
    // still lays the queued dabs, but the sink never takes the stroke as finished.
    struct Case {
        bool perDab, noComposite;
    };
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        LayerPainterRig rig;
        rig.painter.setFitToBrush(c.perDab);
        rig.painter.setNoCompositeMode(c.noComposite);
        rig.at(0.3f, 0.5f);
        rig.painter.on3DClick(kLayerPainterMouse, false);
        rig.at(0.7f, 0.5f);
        rig.painter.on3DDrag(kLayerPainterMouse, true);
        rig.painter.on3DRelease();
        const bool finished = std::any_of(rig.handOvers.begin(), rig.handOvers.end(),
                                          [](const LayerPainterHandOver& h) { return h.finished; });
        EXPECT_EQ(finished, !c.noComposite) << c.perDab << c.noComposite;
        const StrokeBuffer* buffer = rig.painter.strokeBuffer(UDIMTile{0, 0});
        ASSERT_TRUE(buffer) << c.perDab << c.noComposite;
        // The deferred drag's dabs were laid at the release.
        EXPECT_GT(buffer->at(44, 32), 0.5f) << c.perDab << c.noComposite;
        // The next stroke starts from clear buffers.
        rig.at(0.5f, 0.1f);
        rig.painter.on3DClick(kLayerPainterMouse, false);
        buffer = rig.painter.strokeBuffer(UDIMTile{0, 0});
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->at(44, 32), 0.0f) << c.perDab << c.noComposite;
        EXPECT_GT(buffer->at(32, 6), 0.5f) << c.perDab << c.noComposite;
        rig.painter.on3DRelease();
    }
}

TEST(LayerPainterTest, AnUndersampledStrokeLaysFewerDabsAndIsLaidInFullAtRelease)
{
    // The drag of an undersampled stroke lays only every n-th dab; its release must come
    // out as the same stroke at full sampling, in the buffer and in the last hand-over.
    struct Laid {
        double dragSum = 0.0;
        std::vector<float> released;
        float handedOver = 0.0f;
        bool undersampled = false;
    };
    auto paint = [](int sampling, bool perDab) {
        LayerPainterRig rig;
        rig.painter.setFitToBrush(perDab);
        rig.painter.getActiveBrush().setValue(BrushSlot::Flow, 0.5f);
        rig.painter.getActiveBrush().warp.jitterPressureMode = BrushLinkFade;
        rig.painter.setProjectUndersampling(sampling);
        rig.painter.update();
        Laid laid;
        rig.at(0.3f, 0.5f);
        rig.painter.on3DClick(kLayerPainterMouse, false);
        laid.undersampled = rig.painter.undersamplingActive();
        for (float u : {0.4f, 0.5f, 0.6f, 0.7f}) {
            rig.at(u, 0.5f);
            rig.painter.on3DDrag(kLayerPainterMouse, false);
        }
        const StrokeBuffer* buffer = rig.painter.strokeBuffer(UDIMTile{0, 0});
        EXPECT_TRUE(buffer);
        for (int y = 0; buffer && y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                laid.dragSum += buffer->at(x, y);
        rig.painter.on3DRelease();
        EXPECT_FALSE(rig.painter.undersamplingActive());
        buffer = rig.painter.strokeBuffer(UDIMTile{0, 0});
        EXPECT_TRUE(buffer);
        for (int y = 0; buffer && y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                laid.released.push_back(buffer->at(x, y));
        EXPECT_FALSE(rig.handOvers.empty());
        if (!rig.handOvers.empty()) {
            EXPECT_TRUE(rig.handOvers.back().finished);
            laid.handedOver = rig.handOvers.back().coverageAtCentre;
        }
        EXPECT_EQ(rig.painter.failedComposites(), 0);
        return laid;
    };
    for (bool perDab : {false, true}) {
        const Laid full = paint(1, perDab);
        EXPECT_FALSE(full.undersampled);
        for (int sampling : {2, 4}) {
            SCOPED_TRACE(::testing::Message() << "sampling " << sampling << " per-dab " << perDab);
            const Laid under = paint(sampling, perDab);
            EXPECT_TRUE(under.undersampled);
            EXPECT_LT(under.dragSum, full.dragSum * 0.9);
            EXPECT_NEAR(under.handedOver, full.handedOver, 1.0f / 255.0f);
            ASSERT_EQ(under.released.size(), full.released.size());
            for (size_t i = 0; i < full.released.size(); ++i)
                ASSERT_NEAR(under.released[i], full.released[i], 1.0f / 255.0f) << "texel " << i;
        }
    }
}

}  // namespace
}  // namespace qorv
