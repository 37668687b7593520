/*
 * Exercises a vector layer's effect against small hand-built states and checks what it derives
 * from them: spline kind, projection, shader defines, hashes, tile paths, saved bytes and cached
 * textures. Tests that need tiles, mesh bounds or composite requests create the layer through the
 * fixture's project; the others build a bare EffectSpline. Changing the space replaces the spline
 * object, so a test fetches its spline pointer after that call, and strokes exist only once
 * preprocess has run on the shapes. Several helpers under test keep process-wide state (effect
 * factory, recomposite pile, StasisLocker, Editor::Main), which the tests put back or clear
 * themselves.
 */
#include "spline/tools/EffectSpline.h"

#include "material/Material.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"
#include "effects/EffectPaint.h"
#include "scene/StasisLocker.h"
#include "spline/GeodesicSpline.h"
#include "spline/tools/ProjectedSpline.h"
#include "spline/tools/SplinePreviewer.h"
#include "spline/tools/SplineDelegateTestSupport.h"
#include "spline/tools/VPToolSpline.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/Projector.h"
#include "texproject/ui/LayerWindow.h"
#include "viewport/VPInputParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <fstream>

#include <filesystem>

#include <limits>
#include <string>
#include <vector>

namespace qorv {
namespace {

// The hint picks the kind of save, scene file or undo history, and the same one has to be given to
// vectorLayerRead. The bytes are copied out because the stream's buffer belongs to the local
// stream.
std::vector<uint8_t> vectorLayerBytes(const EffectSpline& effect, Serializer::Hint hint)
{
    MemoryWriteStream out(4096, 4096);
    Serializer writer(&out, hint);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// Reading takes two steps, read and then readFinalize, and the tests look at the effect only after
// both. The bytes may be cut short or empty; the truncation test passes such input on purpose.
void vectorLayerRead(EffectSpline& effect, const std::vector<uint8_t>& bytes, Serializer::Hint hint)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, hint);
    effect.read(reader);
    effect.readFinalize();
}

// A shape in UV space, inside tile (0, 0).
int32_t addVectorLayerShape(SplineBase& spline, const char* name)
{
    // The reference is used only until the function returns and no other shape is added meanwhile,
    // so it can't be left pointing into a list that has grown.
    SplineShape& s = spline.addShape();
    s.name = name;
    // Position and uv get the same values, so the shape has usable texture coordinates without any
    // mesh. The points span 0.2 to 0.8 in u and 0.2 to 0.9 in v, which leaves the neighbouring
    // tile (1, 0) untouched.
    for (vec4 p : {vec4(0.2f, 0.2f, 0, 1), vec4(0.8f, 0.3f, 0, 1), vec4(0.5f, 0.9f, 0, 1)}) {
        SplinePoint point;
        point.position = p;
        point.uv = p;
        s.points.push_back(point);
    }
    // Callers need the index, which is what selectShape and the collapse calls take, so the uid is
    // looked up once the shape is complete.
    return spline.findShapeFromUID(s.uid);
}

// Swaps in the layer effects the tests need and puts the earlier factory back afterwards, so that
// tests elsewhere in the same process see the factory they expect. The factory is global, hence
// the save in the constructor and the restore in the destructor.
class EffectSplineTest : public ::testing::Test {
protected:
    EffectSplineTest()
    {
        // Saved before the two registrations below; taken after them, it would be the test's own
        // factory and the destructor would restore nothing.
        mPrevious = getLayerEffectFactory();
        registerEffectServices();
        registerVectorLayerEffect();
    }
    ~EffectSplineTest() override
    {
        // Switched off here as well as in the undo test, so that a test which ends early can't
        // leave stasis enabled for the one that follows. Disabling it when it is already off has
        // to be harmless, since the other tests never enable it.
        StasisLocker::disable();
        setLayerEffectFactory(std::move(mPrevious));
    }

    // Destroyed after the destructor's body has run, so the layers a test added go away when the
    // earlier factory is already back in place.
    LayerProject project;

private:
    LayerEffectFactory mPrevious;
};

TEST_F(EffectSplineTest, ANewVectorLayerIsA3DLayerFittedToTheSpline)
{
    // Making the layer by type code goes through the registered factory, so this also checks the
    // registration: without it there would be no EffectSpline for the cast below to find.
    Layer* layer = project.addChild(project.getRootLayer(), EffectSpline::kTypeCode, false);
    ASSERT_NE(layer, nullptr);
    auto* effect = dynamic_cast<EffectSpline*>(layer->effect.get());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(layer->name, "Vector Layer");
    ASSERT_TRUE(effect->spline);
    EXPECT_EQ(effect->spline->getSplineType(), SplineType::Geodesic);
    EXPECT_EQ(effect->projectorMode(), uint32_t(Projector::FitToSpline));
    // No falloff together with a limit of 180 degrees shuts out no facing direction, since two
    // directions are never more than 180 degrees apart.
    EXPECT_EQ(effect->style().brush.projection.falloffAmount, 0.0f);
    EXPECT_EQ(effect->style().brush.projection.maxAngle, 180.0f);
    EXPECT_EQ(effect->stateHash, EffectSpline::kStateHashUnset);
    EXPECT_EQ(effect->getSpline(), effect->spline.get()) << "the layer is its tools' selection delegate";
}

// A spline tool's edit of the layer asks its project to composite again (the layer went on
// showing the shapes as they were until some other change composited it); an event that
// changes nothing asks for nothing.
TEST_F(EffectSplineTest, AToolsEditOfTheLayerAsksItsProjectForAComposite)
{
    Layer* layer = project.addChild(project.getRootLayer(), EffectSpline::kTypeCode, false);
    ASSERT_NE(layer, nullptr);
    auto* effect = dynamic_cast<EffectSpline*>(layer->effect.get());
    ASSERT_NE(effect, nullptr);
    // Answers with the test's layer whatever viewport it is asked about, so the tool's handlers
    // can be called directly, with no viewport or selection in the interface.
    struct Tool : VPToolSpline {
        EffectSpline* layer = nullptr;
        SplineDelegate* getDelegate(Viewport*) const override { return layer; }
    } tool;
    tool.layer = effect;
    const int32_t a = addDelegateTestShape(*effect->spline, "A", 4);
    addDelegateTestShape(*effect->spline, "B", 4);
    // The pile is shared by all projects, and adding the layer or its shapes may already have
    // queued a request. It is emptied so that the null check after mouseUp speaks about mouseUp
    // alone.
    LayerProject::clearRecompositePile();

    // Albedo, which the layer paints: a partial composite redraws it only when its content
    // version moved.
    const uint64_t version = project.getContentVersion(2);
    tool.mouseUp(VPInputParams{});
    EXPECT_EQ(LayerProject::findRequest(&project), nullptr) << "a release that edits nothing";
    EXPECT_EQ(project.getContentVersion(2), version);

    // Delete acts on the selection, so one of the two shapes is selected first. One shape left
    // afterwards shows that the key took the selected shape and not the whole layer.
    effect->selectShape(a, false, false);
    tool.onGlobalDelete();
    ASSERT_EQ(effect->spline->getShapeCount(), 1);
    EXPECT_NE(LayerProject::findRequest(&project), nullptr) << "the Delete key's edit";
    EXPECT_GT(project.getContentVersion(2), version) << "the layer's channels are marked changed";
    // The request refers to this fixture's project, which is destroyed with the test, while the
    // pile lives on. Clearing it keeps a later test from finding an entry for a project that is
    // gone.
    LayerProject::clearRecompositePile();
}

// The layer window's "Decal Vector" turns the layer it made into a decal-space one.
TEST_F(EffectSplineTest, TheLayerWindowsDecalVectorIsADecalLayer)
{
    Layer* layer = project.addChild(project.getRootLayer(), EffectSpline::kTypeCode, false);
    ASSERT_NE(layer, nullptr);
    // The hook is an assignable callable and may be empty, so it is checked before it is called.
    ASSERT_TRUE(LayerWindow::decalSplineMade);
    LayerWindow::decalSplineMade(layer);
    auto* effect = dynamic_cast<EffectSpline*>(layer->effect.get());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->spline->getSplineType(), SplineType::Projected);
    // There is nothing to compare here: the check is that the hook returns normally when it is
    // given no layer.
    LayerWindow::decalSplineMade(nullptr);
}

TEST_F(EffectSplineTest, ASpaceChangeReplacesTheSplineAndTheSameSpaceKeepsIt)
{
    EffectSpline effect;
    addVectorLayerShape(*effect.spline, "A");
    // Kept only to compare identity with the spline after a change to the same space. Once the
    // space really changes, the old object may be gone, so this pointer isn't used past that
    // point.
    SplineBase* before = effect.spline.get();
    effect.setSplineType(SplineType::Geodesic);
    EXPECT_EQ(effect.spline.get(), before);
    EXPECT_EQ(effect.spline->getShapeCount(), 1);

    // Solid is not the mode a new effect starts in, which is Tube. A spline switch that reset the
    // mode would therefore show up in the last check, while starting from Tube would hide it.
    effect.setRenderMode(SplineRenderMode::Solid, false);
    effect.setSplineType(SplineType::Projected);
    ASSERT_TRUE(effect.spline);
    EXPECT_EQ(effect.spline->getSplineType(), SplineType::Projected);
    EXPECT_EQ(effect.spline->getShapeCount(), 0);
    EXPECT_EQ(effect.getRenderMode(), SplineRenderMode::Solid) << "the render mode crosses over";
}

// A Decal layer's brush follows the plane's backface and occlusion settings.
TEST_F(EffectSplineTest, ADecalLayersBrushFollowsThePlane)
{
    EffectSpline effect;
    effect.setSplineType(SplineType::Projected);
    // Fetched after setSplineType, which replaces the spline object; a pointer taken earlier would
    // refer to the old one.
    auto* projected = dynamic_cast<ProjectedSpline*>(effect.spline.get());
    ASSERT_NE(projected, nullptr);
    projected->plane.decalBackfaceAngle = 33.0f;
    projected->plane.decalBackfaceFalloff = 0.25f;
    projected->plane.decalUseOcclusion = true;
    projected->plane.decalNormalMapForCulling = true;
    // The plane's fields were written directly above, with no setter that could pass them on, so
    // the copy into the brush's projection settings has to be asked for.
    effect.syncPlaneSettings();
    const BrushProjectionSettings& p = effect.style().brush.projection;
    EXPECT_EQ(p.maxAngle, 33.0f);
    EXPECT_EQ(p.falloffAmount, 0.25f);
    EXPECT_TRUE(p.occlusion);
    EXPECT_EQ(p.refNormal, 2);
    EXPECT_EQ(p.normalMode, 2);
}

TEST_F(EffectSplineTest, RenderModesPickAProjectionTheyAllow)
{
    // One switch of render mode: the projection in force before it, the two modes, whether a
    // preset causes it, and the projection expected afterwards.
    struct Case {
        Projector::Mode start;
        SplineRenderMode from, to;
        bool fromPreset;
        Projector::Mode expected;
    };
    // A projection the new mode allows is kept, otherwise a fallback is chosen: Tri-Planar when
    // going to Solid or Brush, Fit To Spline when going to Tube. A preset's switch leaves the
    // projection alone, so Positional survives the change to Tube in the fifth row but not in the
    // fourth.
    const Case cases[] = {
        {Projector::FitToSpline, SplineRenderMode::Tube, SplineRenderMode::Solid, false, Projector::TriPlanar},
        {Projector::TileStrip, SplineRenderMode::Tube, SplineRenderMode::Brush, false, Projector::TriPlanar},
        // Tri-Planar is one of the Tube modes, so going back keeps it.
        {Projector::TriPlanar, SplineRenderMode::Solid, SplineRenderMode::Tube, false, Projector::TriPlanar},
        {Projector::Positional, SplineRenderMode::Solid, SplineRenderMode::Tube, false, Projector::FitToSpline},
        {Projector::Positional, SplineRenderMode::Solid, SplineRenderMode::Tube, true, Projector::Positional},
        {Projector::FitToBrush, SplineRenderMode::Tube, SplineRenderMode::Brush, false, Projector::FitToBrush},
    };
    for (const Case& c : cases) {
        EffectSpline effect;
        effect.setRenderMode(c.from, false);
        // Written straight into the style after the first mode switch, because that switch may
        // itself replace the projection. This way the row's starting value is in force when the
        // second switch happens.
        effect.style().surface.projector.mode = c.start;
        effect.setRenderMode(c.to, c.fromPreset);
        EXPECT_EQ(effect.projectorMode(), uint32_t(c.expected))
            << "from " << int(c.from) << " to " << int(c.to) << " starting at " << uint32_t(c.start);
        EXPECT_EQ(effect.style().vector.renderMode, int32_t(c.to));
        // Tube and Solid report the same mask, yet switching between them can still change the
        // projection, as the first row shows. The mask is therefore not the whole rule
        // setRenderMode follows.
        EXPECT_EQ(effect.validMaterialProjectionModes(), c.to == SplineRenderMode::Brush ? 0x1Bu : 0x73u);
    }
    // In Brush mode the projection decides between two ways of painting: Fit To Brush uses channel
    // buffers and Planar uses the stroke mask. For both projections exactly one of the two queries
    // is true.
    EffectSpline brush;
    brush.setRenderMode(SplineRenderMode::Brush, false);
    brush.style().surface.projector.mode = Projector::FitToBrush;
    EXPECT_TRUE(brush.usesChannelBuffers());
    EXPECT_FALSE(brush.useStrokeMaskMode());
    brush.style().surface.projector.mode = Projector::Planar;
    EXPECT_FALSE(brush.usesChannelBuffers());
    EXPECT_TRUE(brush.useStrokeMaskMode());
}

TEST_F(EffectSplineTest, TheCompositePassFollowsTheRenderModeAndProjection)
{
    // The inputs come first, then the projection handed to the renderer, which can differ from the
    // layer's own, and the shader defines. The defines are compared as a vector, so their order
    // counts as well as their presence.
    struct Case {
        SplineType space;
        SplineRenderMode mode;
        Projector::Mode projection;
        bool overlap, unalignedMask, mask, noContour;
        Projector::Mode configProjection;
        std::vector<std::string> defines;
    };
    // Reading the rows against each other shows the conditions. SPLINE_CONTOUR appears just where
    // the amplitude isn't zero. Overlap adds its define for the tile strip but not for the UV
    // tube. The last row asks for an unaligned mask without setting a texture and expects no
    // USE_PROJECTED_MASK.
    const Case cases[] = {
        {SplineType::Geodesic, SplineRenderMode::Tube, Projector::FitToSpline, false, false, false, false,
         Projector::FitToSpline, {"USE_SEGMENT_ID_CACHE", "SPLINE_CONTOUR"}},
        // A UV tube is laid along the stroke.
        {SplineType::Geodesic, SplineRenderMode::Tube, Projector::UV, true, false, false, true, Projector::FitToSpline,
         {"USE_SEGMENT_ID_CACHE", "SPLINE_MATERIAL_UV_PROJECTION"}},
        {SplineType::Projected, SplineRenderMode::Solid, Projector::UV, false, true, true, false, Projector::UV,
         {"SPLINE_FILL", "SPLINE_FILL_SDF", "PROJECTED_SPLINE", "USE_SEGMENT_ID_CACHE", "SPLINE_CONTOUR",
          "USE_PROJECTED_MASK", "USE_ALPHA_FOR_LOOKUP"}},
        {SplineType::Geodesic, SplineRenderMode::Tube, Projector::TileStrip, true, true, false, true,
         Projector::TileStrip, {"USE_SEGMENT_ID_CACHE", "SPLINE_TILE_STRIP", "SPLINE_OVERLAP_COMPOSITE"}},
    };
    PaintingTileDesc desc;
    desc.width = desc.height = 64;
    const PaintingTile tile(desc, false, nullptr);
    for (const Case& c : cases) {
        EffectSpline effect;
        // The order matters: the space comes first because it replaces the spline, then the mode,
        // and the projection is written last because a mode switch may choose another one.
        effect.setSplineType(c.space);
        effect.setRenderMode(c.mode, true);
        VectorSettings& vector = effect.style().vector;
        effect.style().surface.projector.mode = c.projection;
        vector.overlap = c.overlap;
        // The style stores the opposite flag, so the row's unalignedMask is inverted here. With
        // unalignedMask false, alignMask is true.
        vector.alignMask = !c.unalignedMask;
        vector.contourAmplitude = c.noContour ? 0.0f : 0.5f;
        if (c.mask)
            vector.alphaMask = SmartReference<TextureResource>(new TextureResource());
        EXPECT_EQ(effect.compositeDefines(), c.defines) << "projection " << uint32_t(c.projection);

        LayerBlendStage stage;
        // A layer set to Replace is drawn with kBlendFadeReplace, while Standard passes through
        // unchanged. The same stage object is reused for both, so the blend mode is set again
        // before the second call.
        stage.blendMode = kBlendReplace;
        const LayerRenderConfig replaced = effect.renderConfig(0, ChannelFormat(4, 8, false), tile, stage);
        EXPECT_EQ(replaced.projectorMode, uint32_t(c.configProjection)) << "projection " << uint32_t(c.projection);
        EXPECT_EQ(replaced.blendStage.blendMode, uint32_t(kBlendFadeReplace));
        EXPECT_TRUE(replaced.splineComposite);
        stage.blendMode = kBlendStandard;
        EXPECT_EQ(effect.renderConfig(0, ChannelFormat(4, 8, false), tile, stage).blendStage.blendMode,
                  uint32_t(kBlendStandard));
    }
    // A switched-off mask cuts nothing even with a texture set.
    EffectSpline effect;
    effect.style().vector.alphaMask = SmartReference<TextureResource>(new TextureResource());
    effect.style().vector.maskEnabled = false;
    EXPECT_EQ(effect.maskTexture(), nullptr);
}

TEST_F(EffectSplineTest, TheRenderHashIsZeroWhereNothingIsDrawn)
{
    Layer* layer = project.addChild(project.getRootLayer(), EffectSpline::kTypeCode, false);
    ASSERT_NE(layer, nullptr);
    auto* effect = dynamic_cast<EffectSpline*>(layer->effect.get());
    ASSERT_NE(effect, nullptr);
    PaintingTileDesc desc;
    desc.tile = UDIMTile{0, 0};
    // Exactly one painting tile exists, at (0, 0). The hash asked for at (3, 0) is then zero
    // because of the missing tile, even though the layer has a shape to draw.
    project.paintingTiles.assign(1, PaintingTile(desc, false, &project));
    // Plain UV points, so the tile test does not depend on a mesh.
    effect->spline = SmartReference<SplineBase>(new SplineBase());

    EXPECT_EQ(effect->getHash(0, UDIMTile{0, 0}), 0u) << "no shapes";
    addVectorLayerShape(*effect->spline, "A");
    // The reference value for the comparisons that follow. Zero is reserved for nothing to draw,
    // so it must not be zero while a shape lies in the tile.
    const uint64_t drawn = effect->getHash(0, UDIMTile{0, 0});
    EXPECT_NE(drawn, 0u);
    EXPECT_EQ(effect->getHash(0, UDIMTile{3, 0}), 0u) << "no painting tile there";
    EXPECT_NE(effect->getHash(1, UDIMTile{0, 0}), drawn);

    // The amplitude goes to 0.5 and back to its default of 1.0, after which the hash must equal
    // the first one. The hash thus depends on the present state and not on how many edits led to
    // it. The doubled width further down isn't undone, so that check comes last.
    effect->style().vector.contourAmplitude = 0.5f;
    EXPECT_NE(effect->getHash(0, UDIMTile{0, 0}), drawn) << "the stroke style enters the hash";
    effect->style().vector.contourAmplitude = 1.0f;
    EXPECT_EQ(effect->getHash(0, UDIMTile{0, 0}), drawn);
    effect->spline->width *= 2.0f;
    EXPECT_NE(effect->getHash(0, UDIMTile{0, 0}), drawn) << "the spline enters the hash";

    // The style's hash reads the mask only while one is set.
    VectorSettings v;
    const uint64_t plain = EffectSpline::vectorSettingsHash(v);
    v.maskEnabled = !v.maskEnabled;
    EXPECT_EQ(EffectSpline::vectorSettingsHash(v), plain);
    v.maskRotation = 10.0f;
    EXPECT_NE(EffectSpline::vectorSettingsHash(v), plain);
}

TEST_F(EffectSplineTest, ATilesPathFollowsTheModeAndWhereStrokesReach)
{
    Layer* layer = project.addChild(project.getRootLayer(), EffectSpline::kTypeCode, false);
    ASSERT_NE(layer, nullptr);
    auto* effect = dynamic_cast<EffectSpline*>(layer->effect.get());
    ASSERT_NE(effect, nullptr);
    PaintingTileDesc desc;
    desc.width = desc.height = 64;
    project.options.width = project.options.height = 64;
    // Two neighbouring tiles exist, so the None expected at (1, 0) below means that no stroke
    // reaches the tile, and not that the project lacks it.
    for (int32_t u : {0, 1}) {
        desc.tile = UDIMTile{u, 0};
        project.paintingTiles.emplace_back(desc, true, &project);
    }
    effect->spline = SmartReference<SplineBase>(new SplineBase());
    using Path = EffectSpline::TilePath;
    EXPECT_EQ(effect->tilePath(0, UDIMTile{0, 0}), Path::None) << "no shapes";

    addVectorLayerShape(*effect->spline, "A");
    // Builds the strokes from the shapes. It has to run before tilePath is asked about them,
    // because whether a stroke reaches a tile is a question about the built strokes.
    effect->preprocess();
    EXPECT_EQ(effect->tilePath(0, UDIMTile{0, 0}), Path::Vector);
    EXPECT_EQ(effect->tilePath(0, UDIMTile{1, 0}), Path::None) << "no stroke reaches that tile";
    EXPECT_EQ(effect->tilePath(24, UDIMTile{0, 0}), Path::None) << "not a layer channel";

    // Tile (1, 0) gave None in Tube mode and now gets a path, though the shapes are the same. In
    // Brush mode the choice follows the projection and doesn't ask whether a stroke reaches the
    // tile.
    effect->setRenderMode(SplineRenderMode::Brush, false);
    effect->style().surface.projector.mode = Projector::FitToBrush;
    EXPECT_EQ(effect->tilePath(0, UDIMTile{1, 0}), Path::ChannelBuffers);
    effect->style().surface.projector.mode = Projector::Planar;
    EXPECT_EQ(effect->tilePath(0, UDIMTile{1, 0}), Path::StrokeMask);
}

TEST_F(EffectSplineTest, ClearingALayerEmptiesItsSplineAndUnloadingKeepsOnlyWhatItPaints)
{
    Layer* layer = project.addChild(project.getRootLayer(), EffectSpline::kTypeCode, false);
    ASSERT_NE(layer, nullptr);
    auto* effect = dynamic_cast<EffectSpline*>(layer->effect.get());
    ASSERT_NE(effect, nullptr);
    PaintingTileDesc desc;
    desc.width = desc.height = 64;
    project.options.width = project.options.height = 64;
    project.paintingTiles.emplace_back(desc, true, &project);
    effect->spline = SmartReference<SplineBase>(new SplineBase());
    const UDIMTile tile{0, 0};
    // Gives each channel a surface and a paint hash of 7. The 7 is just a marker: after unloading,
    // a channel that was kept still shows 7, and one that was dropped shows 0.
    const auto paintEvery = [&] {
        for (uint32_t c = 0; c < Effect::kEffectChannels; ++c) {
            effect->getSurface(c, tile);
            effect->paintHashes[c] = 7;
        }
    };

    // A Tube layer keeps no painted surfaces when it unloads, but keeps its shapes.
    addVectorLayerShape(*effect->spline, "A");
    effect->selectPoint(0, 1, false, false);
    effect->preprocess();
    paintEvery();
    effect->unloadSurfaces();
    // A channel counts as unloaded if it has no surface at all or one without a buffer. The
    // emptiness test comes first so that the surface is looked up and dereferenced only where one
    // exists.
    for (uint32_t c = 0; c < Effect::kEffectChannels; ++c)
        EXPECT_TRUE(effect->getSurfaces(c).empty() || !effect->getSurfaceOrNull(c, tile)->buffer) << c;
    EXPECT_EQ(effect->spline->getShapeCount(), 1);

    // Brush strokes fitted to the brush live in the surfaces: those of painted channels stay.
    effect->setRenderMode(SplineRenderMode::Brush, false);
    effect->style().surface.projector.mode = Projector::FitToBrush;
    ASSERT_TRUE(effect->usesChannelBuffers());
    paintEvery();
    // Taken before unloading, so that the expectation describes what the layer painted and can't
    // be affected by the call under test.
    const ChannelBitmask painted = effect->getPaintChannelMask();
    effect->unloadSurfaces();
    for (uint32_t c = 0; c < Effect::kEffectChannels; ++c) {
        // Checks both directions at once: the surface stays if the channel is painted and goes if
        // it isn't.
        EXPECT_EQ(!effect->getSurfaces(c).empty(), painted.has(int32_t(c))) << c;
        EXPECT_EQ(effect->paintHashes[c], painted.has(int32_t(c)) ? 7u : 0u) << c;
    }

    // Clearing takes the shapes, the selection and the strokes built from them.
    effect->setRenderMode(SplineRenderMode::Tube, false);
    addVectorLayerShape(*effect->spline, "B");
    // Shape 1 is B, because A survived both unloads at index 0.
    effect->selectShape(1, true, false);
    effect->preprocess();
    // Makes sure there are built strokes before clearing. Without this, the emptiness checks after
    // clearContents would pass even if it left the strokes alone.
    ASSERT_FALSE(effect->spline->discretized.getTileData().empty());
    effect->clearContents();
    EXPECT_EQ(effect->spline->getShapeCount(), 0);
    EXPECT_TRUE(effect->getSelectedShapes(false).empty());
    EXPECT_TRUE(effect->getSelectedPoints().empty());
    EXPECT_TRUE(effect->spline->discretized.getTileData().empty());
    EXPECT_TRUE(effect->spline->discretized.getPaths().empty());
    EXPECT_EQ(effect->getHash(2, tile), 0u) << "nothing left to draw";
}

TEST_F(EffectSplineTest, APlaneSplinesScaleFollowsTheMeshBounds)
{
    Layer* layer = project.addChild(project.getRootLayer(), EffectSpline::kTypeCode, false);
    ASSERT_NE(layer, nullptr);
    auto* effect = dynamic_cast<EffectSpline*>(layer->effect.get());
    ASSERT_NE(effect, nullptr);
    struct Case {
        vec3 lo, hi;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The scale is 0.333 of the largest extent, never below 0.01. The first box measures 2 by 4 by
    // 6, giving 6 * 0.333 = 1.998. An empty box gets the lower limit. So does the box with a NaN
    // corner, although its other two sides measure 1 and would give 0.333 by themselves.
    const Case cases[] = {
        {vec3(-1.0f, -2.0f, -3.0f), vec3(1.0f, 2.0f, 3.0f), 6.0f * 0.333f},
        {vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 0.0f), 0.01f},
        {vec3(nan, 0.0f, 0.0f), vec3(1.0f, 1.0f, 1.0f), 0.01f},
    };
    effect->setSplineType(SplineType::Projected);
    auto* projected = dynamic_cast<ProjectedSpline*>(effect->spline.get());
    ASSERT_NE(projected, nullptr);
    for (const Case& c : cases) {
        project.linkedMeshes.boundsMin = c.lo;
        project.linkedMeshes.boundsMax = c.hi;
        // The bounds are written directly, so the plane learns of them only through this call; it
        // must come after both corners are set.
        effect->updateScaleFactor();
        EXPECT_FLOAT_EQ(projected->plane.scaleFactor, c.expected);
    }
    // A surface spline has no plane to scale.
    effect->setSplineType(SplineType::Geodesic);
    // The check is that the call returns normally for a spline that isn't a ProjectedSpline.
    effect->updateScaleFactor();
}

// A layer turned to Decal space gets its plane lying on top of the project's meshes,
// facing up and centred over them (the 2D symmetry tool draws the mirror's origin at the
// plane's centre), and its radial copies turn about the plane's normal.
TEST_F(EffectSplineTest, ANewDecalPlaneLiesOnTopOfTheMeshesFacingUp)
{
    Layer* layer = project.addChild(project.getRootLayer(), EffectSpline::kTypeCode, false);
    ASSERT_NE(layer, nullptr);
    auto* effect = dynamic_cast<EffectSpline*>(layer->effect.get());
    ASSERT_NE(effect, nullptr);
    // The box runs from 2 to 6 in x, -1 to 1 in y and 4 to 8 in z, so its middle is at x 4 and z 6
    // and its top at y 1. The bounds are set before the space changes, because the plane is placed
    // during that change.
    project.linkedMeshes.boundsMin = vec3(2.0f, -1.0f, 4.0f);
    project.linkedMeshes.boundsMax = vec3(6.0f, 1.0f, 8.0f);
    effect->setSplineType(SplineType::Projected);
    auto* projected = dynamic_cast<ProjectedSpline*>(effect->spline.get());
    ASSERT_NE(projected, nullptr);
    EXPECT_EQ(projected->plane.uvScale.x, 1.0f) << "the plane spans two thirds of the model";
    const matrix m = projected->getTransform();
    // A w of 1 makes this a point, so the matrix's translation applies. The normal and up vectors
    // below have a w of 0 and are only turned and scaled.
    const vec4 centre = m.mulPoint(vec4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(centre.x, 4.0f, 1e-4f);
    EXPECT_NEAR(centre.z, 6.0f, 1e-4f);
    // On the top of the bounds, lifted off it by the plane's offset.
    EXPECT_GE(centre.y, 1.0f - 1e-4f);
    // The largest extent is 4, so by the rule of the scale test the factor is 4 * 0.333 = 1.332.
    // The plane's centre may then lie anywhere from the top at 1 to just under 2.332.
    EXPECT_LT(centre.y, 1.0f + projected->plane.scaleFactor);
    const vec4 normal = m.mulVector(vec4(0.0f, 0.0f, 1.0f, 0.0f));
    // Only the direction is checked, not the length: the matrix may carry the plane's scale, so
    // the normal needn't be a unit vector.
    EXPECT_GT(normal.y, 0.0f);
    EXPECT_NEAR(normal.x, 0.0f, 1e-5f);
    EXPECT_NEAR(normal.z, 0.0f, 1e-5f);
    // The plane's y (along which an X mirror's line runs) lies level.
    const vec4 up = m.mulVector(vec4(0.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(up.y, 0.0f, 1e-5f);
    EXPECT_GT(std::abs(up.z), 0.0f);
    const BrushSymmetrySettings symmetry = effect->getSymmetrySettings();
    // AxisZ agrees with the normal check above, which takes the plane's local z as its normal.
    EXPECT_EQ(symmetry.axisPreset[1], BrushSymmetrySettings::AxisZ);
    EXPECT_EQ(symmetry.attachment[1].components.rotation.y, 90.0f);
    EXPECT_EQ(symmetry.attachment[1].components.rotation.z, 0.0f);
}

TEST_F(EffectSplineTest, SaveLoadSaveIsByteIdentical)
{
    // "3D": a plane spline would place the fixture's points on its plane on reading.
    EffectSpline source;
    addVectorLayerShape(*source.spline, "A");
    addVectorLayerShape(*source.spline, "B");
    addVectorLayerShape(*source.spline, "C");
    source.setRenderMode(SplineRenderMode::Solid, false);
    // Each value set from here on is looked at again after loading, so a field that the save or
    // the load forgets fails under its own name.
    VectorSettings& v = source.style().vector;
    v.warp = 0.25f;
    v.taperStartPosition = 0.1f;
    v.taperEndFalloff = 0.9f;
    v.taperMirror = false;
    v.contourAmplitude = 0.4f;
    v.overlap = true;
    v.stretch = 2.0f;
    source.toolAnchors[1].position = vec4(1, 2, 3, 1);
    source.toolAnchors[0].normal = vec4(0, 1, 0, 0);

    const std::vector<uint8_t> first = vectorLayerBytes(source, Serializer::HintSceneFile);
    EffectSpline loaded;
    vectorLayerRead(loaded, first, Serializer::HintSceneFile);
    ASSERT_TRUE(loaded.spline);
    EXPECT_EQ(loaded.spline->getSplineType(), SplineType::Geodesic);
    EXPECT_EQ(loaded.spline->getShapeCount(), 3);
    EXPECT_EQ(loaded.getRenderMode(), SplineRenderMode::Solid);
    const VectorSettings& r = loaded.style().vector;
    EXPECT_EQ(r.warp, 0.25f);
    EXPECT_EQ(r.taperStartPosition, 0.1f);
    EXPECT_EQ(r.taperEndFalloff, 0.9f);
    EXPECT_FALSE(r.taperMirror);
    EXPECT_EQ(r.contourAmplitude, 0.4f);
    EXPECT_TRUE(r.overlap);
    EXPECT_EQ(r.stretch, 2.0f);
    // The width exists twice, in the style and on the spline, and the two must agree after a load.
    EXPECT_EQ(r.width, loaded.spline->width);
    EXPECT_EQ(loaded.toolAnchors[1].position, vec4(1, 2, 3, 1));
    EXPECT_EQ(loaded.toolAnchors[0].normal, vec4(0, 1, 0, 0));
    // Covers what the named checks leave out: a value that is written but comes back different
    // alters the second save, even if no line above mentions it.
    EXPECT_EQ(vectorLayerBytes(loaded, Serializer::HintSceneFile), first);
}

// The layer's symmetry is stored with its spline; the instances are not, and come back
// from the settings when the layer is read. Radial counts stay within what instance ids
// can number.
TEST_F(EffectSplineTest, TheSymmetryIsStoredAndItsInstancesComeBackOnReading)
{
    // "3D": a plane spline would place the fixture's points on its plane on reading.
    EffectSpline source;
    addVectorLayerShape(*source.spline, "A");
    BrushSymmetrySettings radial;
    radial.enabled = true;
    radial.type = BrushSymmetrySettings::Radial;
    // The count includes the drawn shape, so 3 means one source and two instances. Index 2 is
    // therefore an instance.
    radial.radialCount = 3;
    radial.axisPreset[1] = BrushSymmetrySettings::AxisZ;
    source.setSymmetrySettings(radial);
    ASSERT_EQ(source.spline->getShapeCount(), 3);
    EXPECT_TRUE(source.spline->shapeIsInstance(2));

    for (Serializer::Hint hint : {Serializer::HintSceneFile, Serializer::HintUndoHistory}) {
        const std::vector<uint8_t> first = vectorLayerBytes(source, hint);
        EffectSpline loaded;
        vectorLayerRead(loaded, first, hint);
        ASSERT_TRUE(loaded.spline);
        EXPECT_EQ(loaded.spline->getShapeCount(), 3) << hint;
        EXPECT_EQ(loaded.getSymmetrySettings().getHash(), source.getSymmetrySettings().getHash()) << hint;
        const std::vector<uint8_t> again = vectorLayerBytes(loaded, hint);
        // Finds the first differing byte, so that a failure reports a position instead of printing
        // two whole buffers. Reaching first.size() means that all of the first save was matched;
        // the size check after it catches extra bytes at the end of the second.
        size_t differs = 0;
        while (differs < again.size() && differs < first.size() && again[differs] == first[differs])
            ++differs;
        EXPECT_EQ(differs, first.size()) << "the second save differs from byte " << differs << ", hint " << hint;
        EXPECT_EQ(again.size(), first.size()) << hint;
    }

    // Far above the limit, to show that the stored count is clamped as well as the number of
    // shapes made. With one source shape the two figures are equal.
    radial.radialCount = 500;
    source.setSymmetrySettings(radial);
    EXPECT_EQ(source.spline->getShapeCount(), kSplineMaxSymmetryCount);
    EXPECT_EQ(source.getSymmetrySettings().radialCount, kSplineMaxSymmetryCount);
    // Turning symmetry off removes the instances and leaves the one drawn shape.
    radial.enabled = false;
    source.setSymmetrySettings(radial);
    EXPECT_EQ(source.spline->getShapeCount(), 1);
}

// Older layers: a single taper value, no space, or a space this program does not know.
TEST_F(EffectSplineTest, OlderAndDamagedStyleBlocksReadSoundly)
{
    struct Case {
        const char* what;
        bool writeType;
        uint32_t type;
        SplineType expected;
    };
    // A missing space and an unknown one both fall back to Decal; the value 1 gives the surface
    // spline. The missing case depends on the entry being left out altogether, which is why
    // writeType is separate from type.
    const Case cases[] = {
        {"no space: Decal", false, 0, SplineType::Projected},
        {"3D", true, 1, SplineType::Geodesic},
        {"unknown space: Decal", true, 9, SplineType::Projected},
    };
    for (const Case& c : cases) {
        EffectSpline blank;
        MemoryWriteStream out(1024, 1024);
        Serializer writer(&out, Serializer::HintSceneFile);
        // The qualified call writes just the base class's part. The block after it is then put
        // together by hand with only the entries an older layer has, which EffectSpline's own
        // write wouldn't produce.
        blank.Effect::write(writer);
        {
            // The inner scope ends the block before the bytes are copied from the stream, so the
            // copy holds the block in its finished form.
            WriteBlock block("EfSpline", writer);
            block.write("taper", 0.3f);
            if (c.writeType)
                block.write("splType", c.type);
            block.commit();
        }
        const std::vector<uint8_t> bytes(out.data, out.data + out.length());
        EffectSpline read;
        vectorLayerRead(read, bytes, Serializer::HintSceneFile);
        ASSERT_TRUE(read.spline) << c.what;
        EXPECT_EQ(read.spline->getSplineType(), c.expected) << c.what;
        const VectorSettings& v = read.style().vector;
        // The single taper value turns into a pair for each end: the position is 0.5 and the
        // falloff is one minus the old value, here 1 - 0.3 = 0.7.
        EXPECT_EQ(v.taperStartPosition, 0.5f) << c.what;
        EXPECT_EQ(v.taperEndPosition, 0.5f) << c.what;
        EXPECT_FLOAT_EQ(v.taperStartFalloff, 0.7f) << c.what;
        EXPECT_FLOAT_EQ(v.taperEndFalloff, 0.7f) << c.what;
    }
}

// A layer cut short anywhere reads what it can and never takes more than its bytes.
TEST_F(EffectSplineTest, ATruncatedLayerReadsWhatItCan)
{
    EffectSpline source;
    source.setSplineType(SplineType::Projected);
    for (const char* name : {"A", "B", "C"})
        addVectorLayerShape(*source.spline, name);
    const std::vector<uint8_t> whole = vectorLayerBytes(source, Serializer::HintSceneFile);
    // Starts at 0, an empty input. The step of 61 is odd, so successive cuts fall at different
    // offsets within four- and eight-byte values as well as between them, without the cost of
    // trying each length.
    for (size_t cut = 0; cut < whole.size(); cut += 61) {
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        EffectSpline read;
        vectorLayerRead(read, part, Serializer::HintSceneFile);
        // A spline must exist even when nothing could be read, since the lines below, like other
        // users of the effect, reach through it unconditionally.
        ASSERT_TRUE(read.spline) << "cut at " << cut;
        EXPECT_LE(read.spline->getShapeCount(), 3) << "cut at " << cut;
        // The style's copy of the width must match the spline's even when the data ends between
        // the two.
        EXPECT_EQ(read.style().vector.width, read.spline->width) << "cut at " << cut;
    }
}

// Undo and redo of an unchanged state keep the live spline object and its caches; a
// changed state builds a new one from the snapshot.
TEST_F(EffectSplineTest, UndoOfAnUnchangedStateKeepsTheLiveSpline)
{
    for (bool changed : {false, true}) {
        EffectSpline live;
        const int32_t a = addVectorLayerShape(*live.spline, "A");
        addVectorLayerShape(*live.spline, "B");
        live.spline->setShapeCollapsedInUI(a, true);
        live.selectShape(a, false, false);
        live.shapeTableScroll = 42.0f;
        const std::vector<uint8_t> snapshot = vectorLayerBytes(live, Serializer::HintUndoHistory);
        // Writing an undo snapshot leaves a state hash on the live effect, although write works on
        // a const reference. That hash is what lets a later read recognise the state as unchanged.
        EXPECT_NE(live.stateHash, EffectSpline::kStateHashUnset);
        if (changed)
            live.spline->width *= 3.0f;
        // The snapshot written again would hash the same: the state is taken as written.
        if (changed)
            (void)vectorLayerBytes(live, Serializer::HintUndoHistory);

        StasisLocker::enable();
        // Offers the live spline for reuse. It has to happen after stasis is enabled and before
        // the snapshot is read, because the read is where a matching state picks the spline up.
        live.stasisGather();
        EffectSpline rebuilt;
        vectorLayerRead(rebuilt, snapshot, Serializer::HintUndoHistory);
        StasisLocker::disable();

        ASSERT_TRUE(rebuilt.spline);
        // Compares the objects themselves, not their contents: the same pointer if the state is
        // unchanged, a new spline if the width was tripled after the snapshot.
        EXPECT_EQ(rebuilt.spline.get() == live.spline.get(), !changed) << "changed " << changed;
        EXPECT_EQ(rebuilt.spline->getShapeCount(), 2);
        // Collapse, selection and table scroll must come back in both cases, whether the live
        // spline was reused or a new one was built from the snapshot.
        EXPECT_TRUE(rebuilt.spline->shapeIsCollapsedInUI(0)) << "changed " << changed;
        EXPECT_TRUE(rebuilt.shapeIsSelected(0)) << "changed " << changed;
        EXPECT_EQ(rebuilt.shapeTableScroll, 42.0f);
        // The hash isn't carried over to the effect that was read; it starts out unset, as in a
        // new layer.
        EXPECT_EQ(rebuilt.stateHash, EffectSpline::kStateHashUnset);
    }
}

// A texture laid along the stroke stretches it by its aspect in the placement's frame.
TEST_F(EffectSplineTest, TheAttachedTexturesAspectFollowsItsPlacement)
{
    matrix turned;
    // A quarter turn swaps the sides as seen from the stroke, so a 200 by 100 texture counts as
    // 100 by 200 and its aspect goes from 2 to 0.5.
    turned.rotate(90.0f, 2);
    struct Case {
        float w, h;
        matrix m;
        float expected;
    };
    // The aspect is width over height, so 100 by 400 gives 0.25. A zero in either dimension gives
    // -1, which can't be mistaken for a real aspect.
    for (const Case& c : {Case{200, 100, matrix(), 2.0f}, Case{100, 400, matrix(), 0.25f},
                          Case{200, 100, turned, 0.5f}, Case{0, 100, matrix(), -1.0f}, Case{100, 0, matrix(), -1.0f}})
        EXPECT_NEAR(EffectSpline::getTexAspect(c.w, c.h, c.m), c.expected, 1e-4f) << c.w << " x " << c.h;
    EXPECT_EQ(EffectSpline::getTexAspect(nullptr, matrix()), -1.0f);

    EffectSpline bare;
    // Here the answer is 1 and not the -1 of getTexAspect: with nothing attached, the stroke is
    // simply not stretched.
    EXPECT_EQ(EffectSpline::getAttachedTextureAspect(bare), 1.0f) << "nothing attached";
}

// The profile textures follow the profile curve and are not made again without a change.
TEST_F(EffectSplineTest, ProfileTexturesAreRemadeOnlyForAChangedCurve)
{
    EffectSpline effect;
    // A reference into the effect's own style, so the edits below change the effect directly and
    // nothing tells the cache about them.
    BezierSpline& curve = effect.style().vector.contour;
    curve.vertices.clear();
    for (float x : {0.0f, 0.5f, 1.0f}) {
        BezierVertex v;
        v.pos = vec2(x, x == 0.5f ? 1.0f : 0.0f);
        curve.vertices.push_back(v);
    }
    const uint64_t first = effect.getContourTexture().splineHash;
    EXPECT_EQ(first, curve.getHash(Hash::Basis));
    // Kept to compare identity: an unchanged curve must hand back the same image object, not an
    // equal one made anew.
    const Image* image = effect.contourCache.thumbnailImage.get();
    EXPECT_EQ(effect.getContourTexture().thumbnailImage.get(), image) << "unchanged: the same data";
    // Edited in place. The cache can notice this only by comparing the curve's hash with the
    // stored one on the next request.
    curve.vertices[1].pos.y = 0.5f;
    EXPECT_NE(effect.getContourTexture().splineHash, first);
}

// Presets give the width relative to the spline's largest width, 10 being all of it.
TEST_F(EffectSplineTest, APresetsWidthIsRelativeAndItsModeIsTaken)
{
    EffectSpline effect;
    JSONObject preset;
    preset.initStorage();
    // The nested objects are filled in after they are created, and the values still reach the
    // preset. The key is spelled Style here and style in the brush file test; the mode is expected
    // to be read in both.
    JSONObject vector = preset.createObject("Vector");
    JSONObject style = vector.createObject("Style");
    // 5 out of 10 is half, so the width expected is 0.5 times the spline's largest width.
    style.set("width", 5.0f);
    style.set("mode", 1);
    effect.fromJSON(preset);
    EXPECT_EQ(effect.getRenderMode(), SplineRenderMode::Solid);
    EXPECT_FLOAT_EQ(effect.spline->width, 0.5f * effect.spline->UIGetMaxSplineWidth());
    EXPECT_EQ(effect.style().vector.width, effect.spline->width);
}

// A brush preset that names no mode turns the layer into a Brush layer; one that names a
// mode keeps it; a file that is not a preset changes no mode.
TEST_F(EffectSplineTest, ABrushFileWithoutAModeMakesABrushLayer)
{
    const char* home = std::getenv("HOME");
    std::string folder = std::string(home && *home ? home : "/tmp") + "/brushfile-XXXXXX";
    // mkdtemp replaces the six X characters in place, so folder holds the real name from here on
    // and each run gets a folder of its own.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    struct Case {
        const char* name;
        const char* text;
        bool loads;
        SplineRenderMode mode;
    };
    // The broken file is valid JSON with an array at its root instead of an object. It fails to
    // load, and the effect stays in Tube, the mode it started with.
    const Case cases[] = {
        {"plain.json", "{\"Brush\": {}}", true, SplineRenderMode::Brush},
        {"solid.json", "{\"Vector\": {\"style\": {\"mode\": 1}}}", true, SplineRenderMode::Solid},
        {"broken.json", "[1, 2]", false, SplineRenderMode::Tube},
    };
    for (const Case& c : cases) {
        EffectSpline effect;
        const std::string path = folder + "/" + c.name;
        // The stream is a temporary, destroyed at the end of the statement, so the text is flushed
        // and the file closed before it is loaded.
        std::ofstream(path) << c.text;
        EXPECT_EQ(effect.loadBrushFromFile(path.c_str()), c.loads) << c.name;
        EXPECT_EQ(effect.getRenderMode(), c.mode) << c.name;
    }
    std::error_code ec;
    // The overload with an error code is used so that a failed cleanup doesn't throw and fail the
    // test. The loop above only uses EXPECT, so a failing row doesn't skip this.
    std::filesystem::remove_all(folder, ec);
}

// A scene saved with a vector layer keeps the material its strokes deposit.
TEST_F(EffectSplineTest, TheStrokesMaterialIsAmongTheLayersMaterials)
{
    EffectSpline effect;
    std::vector<SmartReference<Material>> none;
    effect.collectMaterialRefs(none, false);
    // Without a material the list must stay empty; a null entry would make it non-empty.
    EXPECT_TRUE(none.empty());
    SmartReference<Material> material(new Material());
    effect.style().surface.setMaterial(material, false);
    std::vector<SmartReference<Material>> found;
    effect.collectMaterialRefs(found, false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].get(), material.get());
}

}  // namespace
// The stroke preview's width: a vector layer's width at its display scale, else the brush
// size, each brought to the preview's scale and kept within 0.01 .. 0.2.
TEST(SplinePreviewerWidth, ALayersWidthOrBrushSizeIsBroughtToThePreviewsScale)
{
    struct Case {
        const char* name;
        bool vector;
        float value, displayScale, expected;
    };
    // A layer's width is multiplied by its display scale and by 0.05: 2 * 0.5 * 0.05 = 0.05. A
    // brush size is multiplied by 0.0016: 50 gives 0.08, and 200 gives 0.32, cut to 0.2. A width
    // that isn't a number ends at the lower limit. The brush rows don't use displayScale.
    const Case cases[] = {
        {"vector width 2", true, 2.0f, 1.0f, 0.1f},
        {"vector at half display scale", true, 2.0f, 0.5f, 0.05f},
        {"vector too wide", true, 10.0f, 1.0f, 0.2f},
        {"vector too thin", true, 0.01f, 1.0f, 0.01f},
        {"vector not finite", true, std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.01f},
        {"brush size 50", false, 50.0f, 1.0f, 0.08f},
        {"brush size 200", false, 200.0f, 1.0f, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.vector) {
            EffectSpline effect;
            effect.spline->width = c.value;
            effect.widthDisplayScale = c.displayScale;
            EXPECT_NEAR(SplinePreviewer::previewWidth(effect), c.expected, 1e-6f);
        } else {
            EffectPaint paint;
            paint.getToolPalette().getSettings(0).brush.size.value = c.value;
            EXPECT_NEAR(SplinePreviewer::previewWidth(paint), c.expected, 1e-6f);
        }
    }
}

}  // namespace qorv

#include "paint/surface/SurfaceTestShapes.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LinkedMeshes.h"

namespace qorv {
namespace {

// The test grid with a wireframe line: once a device case has run in this process, a mesh
// object refuses a mesh without wireframe lines (its device buffer needs them).
SmartReference<Mesh> gridWithWireframe(float size)
{
    SmartReference<Mesh> mesh = test::surfaceGrid(8, size);
    // Two indices make one line, here between the grid's first two vertices. One is enough, since
    // the mesh only has to have some.
    uint32_t* line = mesh->allocWireframeIndices(2);
    line[0] = 0;
    line[1] = 1;
    return mesh;
}

// A model reloaded under the layer (its mesh object's mesh replaced by one twice the
// size): the next draw ties the shapes to the new mesh, their points found again by
// their texture coordinates. The first draw only takes note of the meshes.
TEST_F(EffectSplineTest, AReloadedModelTakesTheShapesAlongByTheirTextureCoordinates)
{
    auto editor = std::make_unique<Editor>();
    // Set before the scene is created, so that code reaching for the global editor finds this one.
    // The last line of the test clears it before the unique_ptr destroys the editor.
    Editor::Main = editor.get();
    editor->newScene(false);
    Scene* scene = editor->getScene();
    ASSERT_NE(scene, nullptr);
    SmartReference<MeshSceneObject> grid(new MeshSceneObject(scene));
    scene->addObject(SmartReference<SceneObject>(grid.get()));
    ASSERT_TRUE(grid->setMesh(gridWithWireframe(8.0f), 0));
    SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(scene));
    grid->addChild(part.get(), false);
    project.linkedMeshes.setMeshes({part.get()}, {});

    Layer* layer = project.addChild(project.getRootLayer(), EffectSpline::kTypeCode, false);
    ASSERT_NE(layer, nullptr);
    auto* effect = dynamic_cast<EffectSpline*>(layer->effect.get());
    ASSERT_NE(effect, nullptr);
    auto* surface = dynamic_cast<GeodesicSpline*>(effect->spline.get());
    ASSERT_NE(surface, nullptr);
    SplineShape& shape = surface->addShape();
    shape.meshID = grid->id;
    // The points lie on the flat grid at y 0, so the second component of each pair becomes z. The
    // triangle index has to belong to the same grid size and position as the point.
    for (const vec2& at : {vec2(1.3f, 1.1f), vec2(6.7f, 2.9f)}) {
        SplinePoint p;
        p.position = vec4(at.x, 0.0f, at.y, 1.0f);
        p.normal = vec4(0, 1, 0, 0);
        p.triangle = int32_t(test::surfaceGridTriangle(8, 8.0f, at.x, at.y));
        shape.points.push_back(p);
    }
    surface->project = &project;
    // The texture coordinates must be filled in while the first mesh is still there, as they are
    // what the points are found by after the mesh is replaced.
    surface->updatePointUVs(-1);
    effect->preprocess();
    EXPECT_NEAR(surface->getShape(0).points[1].position.x, 6.7f, 1e-5f) << "the first draw moves nothing";

    // The mesh object stays and only its mesh changes, so the shape's meshID remains valid. The
    // grid is twice as large with the same texture layout, so each position doubles: 1.3 becomes
    // 2.6, 6.7 becomes 13.4 and 2.9 becomes 5.8.
    ASSERT_TRUE(grid->setMesh(gridWithWireframe(16.0f), 0));
    effect->preprocess();
    EXPECT_EQ(surface->getShape(0).meshID, grid->id);
    EXPECT_NEAR(surface->getShape(0).points[0].position.x, 2.6f, 1e-4f);
    EXPECT_NEAR(surface->getShape(0).points[1].position.x, 13.4f, 1e-4f);
    EXPECT_NEAR(surface->getShape(0).points[1].position.z, 5.8f, 1e-4f);

    // Taken apart in reverse: the project lets go of the part, the grid drops it as a child, and
    // the global pointer is cleared while the editor still exists.
    project.linkedMeshes.setMeshes({}, {});
    grid->removeChild(part.get());
    Editor::Main = nullptr;
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Only a profile whose height changes across the stroke tilts normals or makes a fill
// measure its distance to the outline: the shipped flat default and a level line at
// another height do not, a ridge does; a changed curve is measured again.
TEST(EffectSplineContour, AProfileVariesOnlyWhereItsHeightChangesAcrossTheStroke)
{
    // Builds a curve that stays at height y: both ends lie at y and their handles have no vertical
    // component, so the curve between them can't rise or dip.
    const auto level = [](float y) {
        BezierSpline curve;
        curve.vertices = {BezierVertex{vec2(0.0f, y), vec2(0.0f, 0.0f), vec2(0.25f, 0.0f)},
                          BezierVertex{vec2(1.0f, y), vec2(-0.25f, 0.0f), vec2(0.0f, 0.0f)}};
        return curve;
    };
    BezierSpline ridge = level(0.0f);
    ridge.vertices[1].pos = vec2(1.0f, 1.0f);
    ridge.mirrored = true;
    const struct {
        const char* name;
        BezierSpline curve;
        bool varies;
    } rows[] = {
        {"default", ContourData::defaultContour(), false},
        {"level at 0.8", level(0.8f), false},
        {"ridge", ridge, true},
        {"level at 0.3 after the ridge", level(0.3f), false},
    };
    // One effect serves all rows, so their order is part of the test. The level line after the
    // ridge must answer false, which a result remembered from the ridge would get wrong.
    EffectSpline effect;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        effect.style().vector.contour = row.curve;
        EXPECT_EQ(effect.contourVaries(), row.varies);
    }
}

// A loop's dab spacing is stretched or shrunk to close on a whole number of dabs: its
// length in steps over that number rounded, plus 0.02.
TEST(EffectSplineLoopSpacing, ALoopClosesOnAWholeNumberOfDabs)
{
    // A square of side 0.5 (length 2), closed back to its first corner.
    const std::vector<vec4> square = {vec4(0.25f, 0.25f, 0, 0), vec4(0.75f, 0.25f, 0, 0), vec4(0.75f, 0.75f, 0, 0),
                                      vec4(0.25f, 0.75f, 0, 0)};
    struct Case {
        const char* what;
        std::vector<vec4> inputs;
        float aspect, step, factor;
    };
    // With length 2 and a step of 2 / 3.4 the loop holds 3.4 dabs, rounded to 3, so the factor is
    // 3.4 / 3.02, about 1.126, and the dabs spread out. At 3.6 dabs it rounds up to 4 and the
    // factor 3.6 / 4.02, about 0.896, draws them together. A step of 5 gives 0.4 dabs, which
    // rounds to none, so the spacing stays as it is, as it does for an unusable step or a single
    // input.
    const Case cases[] = {
        {"3.4 dabs", square, 1.0f, 2.0f / 3.4f, 3.4f / 3.02f},
        {"3.6 dabs", square, 1.0f, 2.0f / 3.6f, 3.6f / 4.02f},
        {"a whole number", square, 1.0f, 0.5f, 4.0f / 4.02f},
        // x distances count twice on a mask twice as wide as tall: length 3.
        {"a wide mask", square, 2.0f, 3.0f / 3.4f, 3.4f / 3.02f},
        {"under half a dab", square, 1.0f, 5.0f, 1.0f},
        {"no step", square, 1.0f, 0.0f, 1.0f},
        {"a step that is not a number", square, 1.0f, std::nanf(""), 1.0f},
        {"one input", {vec4(0.5f, 0.5f, 0, 0)}, 1.0f, 0.1f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(EffectSpline::loopSpacingFactor(c.inputs, c.aspect, c.step), c.factor, 1e-5f) << c.what;
}

}  // namespace
}  // namespace qorv
