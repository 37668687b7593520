/*
 * Checks the choices LayerPainter makes around a stroke without painting one: the adjusted brush,
 * the project behind the target, the channel mask, the dab scale and the meshes of a material.
 * Most of these are static functions fed plain values, so the tests are tables of inputs and
 * expected results. Only the project lookup and the default UV density need a painter object, and
 * no test here sends it a click or drag.
 */
#include "paint/LayerPainter.h"

#include "material/Material.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// Sets singleMesh so that a case where the adjustment clears it can be told from one where it is
// left alone.
Brush layerTargetBrush(BrushProjectionMode mode, int32_t laziness)
{
    Brush brush;
    brush.projection.projectionMode = uint8_t(mode);
    brush.projection.singleMesh = true;
    brush.smoothing.laziness = laziness;
    return brush;
}

TEST(LayerPainterTargetTest, TheActiveBrushFollowsTheTargetAndTheInput)
{
    using Mode = BrushProjectionMode;
    const struct {
        Mode mode;
        bool spline, viewport;
        Mode mode2;
        uint8_t sizeMode;
        bool singleMesh;
    } cases[] = {
        {Mode::Screen, true, false, Mode::Screen, 1, true},   // a spline's decal: screen size
        {Mode::Screen, false, false, Mode::UV, 0, false},     // the canvas has no screen projection
        {Mode::Screen, false, true, Mode::Screen, 0, true},   // the viewport keeps it
        {Mode::Tangent, false, false, Mode::Tangent, 0, true},
    };
    for (const auto& c : cases) {
        // The braces hold target, spline and viewport in that order. A Screen brush with neither
        // spline nor viewport falls back to UV and loses singleMesh, while a Tangent brush in the
        // same state comes through unchanged.
        const Brush b = LayerPainter::adjustActiveBrush(layerTargetBrush(c.mode, 0), {true, c.spline, c.viewport});
        EXPECT_EQ(b.projection.mode(), c.mode2) << int(c.mode) << c.spline << c.viewport;
        EXPECT_EQ(b.projection.sizeMode, c.sizeMode) << int(c.mode) << c.spline << c.viewport;
        EXPECT_EQ(b.projection.singleMesh, c.singleMesh) << int(c.mode) << c.spline << c.viewport;
    }
    // Without a target nothing changes.
    EXPECT_EQ(LayerPainter::adjustActiveBrush(layerTargetBrush(Mode::Screen, 0), {false, false, false}).projection.mode(),
              Mode::Screen);

    // Below 30 the pairs fit 10 + given * 2/3 cut to a whole number: 20 gives 23.3 and so 23, 29
    // gives 29.3 and so 29. From 30 up the brush's own laziness stays.
    for (const auto& [given, kept] : {std::pair{0, 10}, {1, 10}, {20, 23}, {29, 29}, {30, 30}, {200, 200}}) {
        const Brush tube = LayerPainter::adjustActiveBrush(layerTargetBrush(Mode::Tube, given), {true, false, true});
        EXPECT_EQ(tube.smoothing.laziness, kept) << given;
        EXPECT_FLOAT_EQ(tube.value(BrushSlot::Spacing), 0.02f);
    }
    // A spline's tube is its own.
    EXPECT_EQ(LayerPainter::adjustActiveBrush(layerTargetBrush(Mode::Tube, 0), {true, true, true}).smoothing.laziness, 0);
}

// The target's project is its layer's, only while there is a target.
TEST(LayerPainterTargetTest, TheTargetProjectIsTheTargetLayersWhileThereIsATarget)
{
    // Declared before the layers so that it is destroyed after them; inProject holds a plain
    // pointer to it.
    LayerProject project;
    SmartReference<Layer> inProject(new Layer), alone(new Layer);
    inProject->project = &project;
    const auto sink = [](const UDIMTile&, const StrokeBuffer&, bool) { return true; };
    struct Case {
        const char* what;
        bool target;
        Layer* owner;
        const LayerProject* expected;
    } cases[] = {
        {"no target", false, inProject.get(), nullptr},
        {"a target of no layer", true, nullptr, nullptr},
        {"a layer in no project", true, alone.get(), nullptr},
        {"a layer in a project", true, inProject.get(), &project},
    };
    for (const Case& c : cases) {
        LayerPainter painter;
        // The first case skips this but still sets an owner below, which shows that an owner alone
        // yields no project.
        if (c.target)
            painter.setTarget(64, 64, sink);
        // inProject and alone hold their layers through the whole loop, so the painter's reference
        // is not the last one when the painter goes out of scope.
        painter.setTargetOwner(SmartReference<Layer>(c.owner));
        EXPECT_EQ(painter.targetProject(), c.expected) << c.what;
    }
    LayerPainter painter;
    painter.setTarget(64, 64, sink);
    painter.setTargetOwner(inProject);
    // The owner is not reset here; clearing the target must be enough to end the project lookup.
    painter.clearTarget();
    EXPECT_EQ(painter.targetProject(), nullptr) << "after the target is cleared";
}

TEST(LayerPainterTargetTest, ActiveChannels)
{
    const ChannelBitmask project(0b1111u), palette(0b0110u);
    // With the first flag false both masks are ignored and all 24 low bits come back. With both
    // flags true the result is bit 0 alone, although the palette mask lacks that bit.
    EXPECT_EQ(LayerPainter::activeChannels(false, true, project, palette).word(), 0xFFFFFFu);
    EXPECT_EQ(LayerPainter::activeChannels(true, true, project, palette).word(), 1u);
    EXPECT_EQ(LayerPainter::activeChannels(true, false, project, palette).word(), 0b0110u);
}

TEST(LayerPainterTargetTest, TheScaleAveragesTexelDensityOverEveryMesh)
{
    using D = LayerPainter::MeshDensity;
    // The scale is one over the root of the mean density, the transfer the larger of that root and
    // the edge figure, both corrected for the object's scale. In the bad UV row the mean is (0.25
    // + 0) / 2 = 0.125, so the scale is sqrt(8), about 2.83; the root 0.354 loses to the edge
    // figure 0.5, and the invalid mesh's 9 is left out.
    const struct {
        std::vector<D> meshes;
        float scale, transfer;
    } cases[] = {
        // A 2 x 2 plane with UVs 0..1: density 1/4, twice the UV per world unit.
        {{D{0.25f, 0.5f, 1.0f, true}}, 2.0f, 0.5f},
        // The object scaled by 2 on every axis halves the density's root again.
        {{D{0.25f, 0.5f, 2.0f, true}}, 4.0f, 0.25f},
        // Bad UVs count in the average without adding to it.
        {{D{0.25f, 0.5f, 1.0f, true}, D{9.0f, 9.0f, 1.0f, false}}, std::sqrt(8.0f), 0.5f},
        // The edge figure wins when it is larger.
        {{D{1.0f, 3.0f, 1.0f, true}}, 1.0f, 3.0f},
        // Nothing to measure: the scale stays 1.
        {{}, 1.0f, 0.0f},
        {{D{-1.0f, 0.0f, 1.0f, true}}, 1.0f, 0.0f},
        {{D{0.25f, 0.5f, 0.0f, true}}, 1.0f, 0.0f},
        {{D{NAN, 0.5f, 1.0f, true}}, 1.0f, 0.0f},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const LayerPainter::ScaleFactors f = LayerPainter::scaleFromDensities(cases[i].meshes);
        EXPECT_NEAR(f.scale3D, cases[i].scale, 1e-4f) << i;
        EXPECT_NEAR(f.transferScale, cases[i].transfer, 1e-4f) << i;
    }
    LayerPainter painter;
    // A painter that has measured no mesh reports the neutral density 1, not 0.
    EXPECT_FLOAT_EQ(painter.getAverageUVDensity(), 1.0f);
}

TEST(LayerPainterTargetTest, ScaleFactorsSizeDabsByModeAndTexture)
{
    using Q = LayerPainter::ScaleQuery;
    auto query = [](BrushProjectionMode mode, uint8_t sizeMode, bool pixel, bool viewport) {
        Q q;
        q.projectionMode = uint8_t(mode);
        q.sizeMode = sizeMode;
        q.pixel = pixel;
        q.paintingViewport = viewport;
        // The two factors differ so that a total shows which were applied: 0.001 * 2 = 0.002 for a
        // surface brush, times 3 = 0.006 when it is also screen sized in the viewport.
        q.scale3D = 2.0f;
        q.external = 3.0f;
        q.textureWidth = 1000;
        // Half the width, so the pixel row tells the sides apart: 1 / 500 = 0.002, where the width
        // would give 0.001.
        q.textureHeight = 500;
        return q;
    };
    using M = BrushProjectionMode;
    const struct {
        Q q;
        float total, minimum;
    } cases[] = {
        {query(M::UV, 0, false, true), 0.001f, 0.001f},
        {query(M::Tangent, 0, false, true), 0.002f, 0.002f},
        {query(M::Tangent, 1, false, true), 0.006f, 0.006f},   // screen sized in the viewport
        {query(M::Tangent, 1, false, false), 0.002f, 0.002f},  // not on the canvas
        {query(M::Screen, 1, false, true), 0.001f, 0.001f},
        {query(M::UV, 0, true, true), 0.002f, 0.002f},         // per texel of a 500-high texture
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_NEAR(LayerPainter::totalScaleFactor(cases[i].q), cases[i].total, 1e-7f) << i;
        // No row sets perDab, so the smallest dab equals the total factor throughout.
        EXPECT_NEAR(LayerPainter::minimumSplotSize(cases[i].q), cases[i].minimum, 1e-7f) << i;
    }
    Q preview = query(M::Tangent, 1, true, true);
    // A preview drops the surface, screen and texel factors together, leaving the base 0.001.
    preview.preview = true;
    EXPECT_FLOAT_EQ(LayerPainter::totalScaleFactor(preview), 0.001f);
    // No texture: no division; per-dab dabs are four times the smallest.
    Q bare = query(M::UV, 0, true, true);
    bare.textureWidth = bare.textureHeight = 0;
    bare.perDab = true;
    EXPECT_FLOAT_EQ(LayerPainter::totalScaleFactor(bare), 0.001f);
    EXPECT_FLOAT_EQ(LayerPainter::minimumSplotSize(bare), 0.004f);
}

TEST(LayerPainterTargetTest, PaintableMeshesOfOneMaterialKeepTheirOrder)
{
    SmartReference<Material> skin(new Material());
    skin->name = "skin";
    SmartReference<Material> cloth(new Material());
    cloth->name = "cloth";
    SmartReference<SubMeshSceneObject> a(new SubMeshSceneObject(nullptr));
    SmartReference<SubMeshSceneObject> b(new SubMeshSceneObject(nullptr));
    SmartReference<SubMeshSceneObject> c(new SubMeshSceneObject(nullptr));
    SmartReference<SubMeshSceneObject> bare(new SubMeshSceneObject(nullptr));
    a->renderable.material = skin;
    b->renderable.material = cloth;
    c->renderable.material = skin;
    // Holds plain pointers, so the references above must outlive it. The mesh without a material
    // sits between the two skin meshes, so a lookup by name has to pass over it and go on.
    const std::vector<SubMeshSceneObject*> all = {a.get(), b.get(), bare.get(), c.get()};
    using List = std::vector<SubMeshSceneObject*>;
    // Compares the lists element by element, so a result with c before a would fail.
    EXPECT_EQ(LayerPainter::meshesForMaterial(all, "skin"), (List{a.get(), c.get()}));
    EXPECT_EQ(LayerPainter::meshesForMaterial(all, "cloth"), (List{b.get()}));
    EXPECT_EQ(LayerPainter::meshesForMaterial(all, ""), all);
    // Names match by exact case, and a name nobody uses gives an empty list rather than every
    // mesh.
    EXPECT_TRUE(LayerPainter::meshesForMaterial(all, "Skin").empty());
}

}  // namespace
}  // namespace qorv
