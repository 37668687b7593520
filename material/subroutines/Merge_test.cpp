/*
 * Checks what the merge subroutine decides, without drawing anything. Most tests parse a short
 * material text, take the subroutine in slot 15 and read back what it produced: entries and
 * defines that build put in a ShaderResourceDesc, bytes that bindParams wrote to a Binder, or the
 * named values collectUniforms returned. The matrix stacks of rux::Mat, the GGX sample table and
 * the data class registry are global, so tests that depend on them set them first. The last tests
 * cover the trace backend's defines, permutation hashes and the presence of the shader files that
 * entries name.
 */
#include "material/Material.h"
#include "material/MaterialTestSupport.h"
#include "material/subroutines/Merge.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "render/Binder.h"
#include "render/FrameOutputRT.h"
#include "render/RayTracingFeatures.h"
#include "render/ShaderPermutation.h"
#include "render/TraceBackend.h"
#include "render/RenderState.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "render/SkyBoxResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace qorv;
using namespace qorv::testing;

namespace {

// The smallest material used here: just the base layer, so the merge has nothing to blend and
// writes no per-layer record.
const char* const kMergeOnly = "@Sub SRMerge = SRMerge\n@End\n";
// A base layer plus one visible layer, which is the least that makes the merge write blend
// operators. Only Top's albedo sets a blending mode, so any difference between the two layers'
// encoded operators comes from that one line.
const char* const kTwoLayers =
    "@Sub SRAlbedo = SRAlbedoMap\n@End\n@Sub SRTexture = SRTextureUv\n@End\n@Sub SRMerge = SRMerge\n@End\n"
    "@LayerCompositor Mask\n@End\n"
    "@MaterialLayer\n@Meta\n    Name = Top\n    Visible = 1\n@End\n"
    "@LayerSub SRAlbedo = SRAlbedoMap\n    material_layer_blending_mode = 3\n@End\n"
    "@LayerSub SRTexture = SRTextureUv\n@End\n@LayerSub SRMerge = SRMerge\n@End\n@End\n";

// The cast is unchecked: the material's text must put an SRMerge in slot 15.
SRMerge* mergeOf(Material* m) { return static_cast<SRMerge*>(m->getSubroutine(15)); }

// Returns the first parameter of that name, or null when the pass does not bind it, so a test can
// also assert that something is absent.
const MaterialParam* findParam(const MaterialParams& params, const char* name)
{
    for (const MaterialParam& p : params)
        if (p.name == name)
            return &p;
    return nullptr;
}

// Returns a copy, so it can be called on a temporary parameter list. A missing parameter gives an
// empty vector, which makes a comparison with expected values fail instead of dereferencing null.
std::vector<float> floatsOf(const MaterialParams& params, const char* name)
{
    const MaterialParam* p = findParam(params, name);
    return p ? p->floats : std::vector<float>{};
}

}  // namespace

TEST(SRMerge, EntriesAndPassDefinePerPass)
{
    SmartReference<Material> m = materialFromText(kMergeOnly);
    ASSERT_EQ(m->getSubroutine(15)->getClassName(), "SRMerge");
    struct Case {
        MaterialPass pass;
        std::vector<std::string> entries;
        std::vector<std::string> defines;
    };
    // Both lists are compared in order. Passes 0 and 4 share one entry, as do 6 and 7, and 19 and
    // 23, so for these the define alone tells the shader which pass it is. Passes 18 and 22 get a
    // define but no merge entry.
    const Case cases[] = {
        {0, {"merge/prepassMerge"}, {"MATERIAL_PASS_PREPASS"}},
        {1, {"merge/prepassMergeRT"}, {"MATERIAL_PASS_PREPASS_RT"}},
        {2, {"merge/prepassMergeRTAO"}, {"MATERIAL_PASS_PREPASS_RTAO"}},
        {3, {"merge/prepassMergeHybridGBuffer"}, {"MATERIAL_PASS_PREPASS_HYBRID"}},
        {4, {"merge/prepassMerge"}, {"MATERIAL_PASS_PREPASS_COMPONENTVIEW"}},
        {5, {"merge/lightMerge"}, {"MATERIAL_PASS_LIGHT"}},
        {6, {"merge/shadowMapMerge"}, {"MATERIAL_PASS_SHADOWMAP"}},
        {7, {"merge/shadowMapMerge"}, {"MATERIAL_PASS_SHADOWMAP_COMPONENTVIEW"}},
        {8, {"merge/scatterMerge"}, {"MATERIAL_PASS_SCATTER"}},
        {9,
         {"merge/componentViewMerge", "diffusion/lightLambertian", "reflection/lightGGX"},
         {"MATERIAL_PASS_COMPONENTVIEW"}},
        {10, {"merge/velocityMerge"}, {"MATERIAL_PASS_VELOCITY"}},
        {11, {"merge/raytraceMerge", "surface/normalAdjust"}, {"MATERIAL_PASS_RT_PRIMARYHIT"}},
        {13, {"merge/raytraceMerge", "surface/normalAdjust"}, {"MATERIAL_PASS_RT_SECONDARYHIT"}},
        {16, {"merge/raytraceMerge", "surface/normalAdjust"}, {"MATERIAL_PASS_HYBRID_SPATIALHASHDEBUG"}},
        {17, {"merge/raytraceMerge", "surface/normalAdjust"}, {"MATERIAL_PASS_HYBRID_INDIRECT"}},
        {18, {}, {"MATERIAL_PASS_DEFORM"}},
        {19, {"merge/paintMerge"}, {"MATERIAL_PASS_PAINT"}},
        {20, {"merge/exportMerge"}, {"MATERIAL_PASS_EXPORT"}},
        {21, {"merge/bakeMerge"}, {"MATERIAL_TEXTURE_NOMIPS", "MATERIAL_PASS_BAKE"}},
        {22, {}, {"MATERIAL_PASS_RENDERTOTEXTURE"}},
        {23, {"merge/paintMerge"}, {"MATERIAL_PASS_COLOR_SAMPLE"}},
    };
    // A new desc for each pass keeps one pass's entries out of the next comparison.
    for (const Case& c : cases) {
        ShaderResourceDesc desc;
        mergeOf(m.get())->build(c.pass, desc);
        EXPECT_EQ(builtNames(desc).entries, c.entries) << "pass " << c.pass;
        EXPECT_EQ(builtNames(desc).defines, c.defines) << "pass " << c.pass;
    }
    // The component view's GGX entry carries its sample count and the plain `_p`: the
    // merge is never secondary, so no Secondary names.
    ShaderResourceDesc desc;
    // Entry 2 is reflection/lightGGX, the third in pass 9's list, hence the size check before
    // indexing. Its first define repeats kGGXRandomCount as text, so the shader's loop count
    // matches the table that gets bound. The second amounts to a macro _p(name) that expands to
    // name, which leaves every wrapped identifier as it is.
    mergeOf(m.get())->build(9, desc);
    ASSERT_EQ(desc.subroutines.size(), 3u);
    const auto& ggx = desc.subroutines[2].defines;
    ASSERT_EQ(ggx.size(), 2u);
    EXPECT_EQ(ggx[0].name, "GGX_IMPORTANCE_SAMPLES");
    EXPECT_EQ(ggx[0].value, "34");
    EXPECT_EQ(ggx[1].name, "_p");
    EXPECT_EQ(ggx[1].value, "name");
    EXPECT_EQ(ggx[1].parameters, "name");
    // An unknown pass adds nothing.
    ShaderResourceDesc none;
    // Passes run from 0 to 23, so 24 is the first value out of range.
    mergeOf(m.get())->build(24, none);
    EXPECT_TRUE(none.subroutines.empty() && none.defines.empty());
}

TEST(SRMerge, BarycentricsOnlyForTracedAndHybridPrepasses)
{
    SmartReference<Material> m = materialFromText(kMergeOnly);
    for (MaterialPass pass = 0; pass < 24; ++pass)
        EXPECT_EQ(mergeOf(m.get())->needsBarycentrics(pass), pass == 1 || pass == 3) << pass;
}

TEST(SRMerge, BlendOperatorRecordOnlyWithSeveralVisibleLayers)
{
    // Only the merge present: every slot reads Standard.
    SmartReference<Material> single = materialFromText(kMergeOnly);
    // The operators are packed as sixteen nibbles, one per slot with slot 0 lowest, and 1 stands
    // for Standard.
    EXPECT_EQ(single->encodeBlendOperators(0), 0x1111111111111111ull);
    Binder binder;
    // Renderer, state and layer data are null here, so the path that decides on the blend record
    // must not touch them.
    mergeOf(single.get())->bindParams(nullptr, binder, nullptr, 0, nullptr);
    EXPECT_EQ(binder.pending, 0u);

    SmartReference<Material> layered = materialFromText(kTwoLayers);
    ASSERT_EQ(layered->getVisibleLayerCount(), 2u);
    // Layer 1 multiplies albedo (slot 2): nibble 2 holds 3.
    EXPECT_EQ(layered->encodeBlendOperators(1), 0x1111111111111311ull);
    // Layer 1 differs from this only in bits 8 to 11, where 3 << 8 replaces 1 << 8. The base layer
    // sets no blending mode and keeps 1 in every nibble.
    EXPECT_EQ(layered->encodeBlendOperators(0), 0x1111111111111111ull);
    // The base layer writes its record too, although its operators are all Standard. Both layers
    // therefore put the same 8 bytes, two 32-bit words, ahead of their other records.
    for (uint32_t layer = 0; layer < 2; ++layer) {
        Binder b;
        mergeOf(layered.get())->bindParams(nullptr, b, nullptr, layer, nullptr);
        ASSERT_EQ(b.pending, 8u);
        uint64_t word = 0;
        // Copying the bytes out avoids assuming that the binder's storage is aligned for a 64-bit
        // read.
        std::memcpy(&word, b.params.data(), 8);
        EXPECT_EQ(word, layered->encodeBlendOperators(layer));
    }
    // Hiding the top layer leaves one visible layer: no record.
    layered->setMaterialLayerVisibilityIncremental(1, false);
    // What counts is the number of visible layers, not how many the material holds: layer 1 still
    // exists and is asked for by index, yet nothing is written.
    Binder hidden;
    mergeOf(layered.get())->bindParams(nullptr, hidden, nullptr, 1, nullptr);
    EXPECT_EQ(hidden.pending, 0u);
}

TEST(SRMerge, DeprecatedFieldsComeFromTheTextureSlot)
{
    // The texture class with fields; the merge stays the merge class.
    MaterialSubroutine::registerDataClass("SRTextureUv", [](MaterialSubroutine& s, bool) {
        // The flag for the first layer is ignored, so the base layer and the layers above it get
        // the same kind of data. The registration must come before the materials below are parsed,
        // since they create their layer data from it.
        return SmartReference<MaterialSubroutineData>(new qorv::testing::TextureSlotData(&s));
    });
    SmartReference<Material> without = materialFromText(kMergeOnly);
    bool changed = false;
    // Slot 14 is cleared explicitly so that the lookup meets a material with no texture subroutine
    // and has to return null.
    without->setSubroutine(nullptr, 14, &changed, false);
    ASSERT_EQ(without->getSubroutine(14), nullptr);
    EXPECT_EQ(mergeOf(without.get())->getDeprecatedField("Tile U", 0), nullptr);
    SmartReference<Material> with = materialFromText(kTwoLayers);
    MaterialSubroutine* texture = with->getSubroutine(14);
    ASSERT_NE(texture, nullptr);
    ASSERT_GT(texture->getFieldCount(1), 0u);
    MatField* field = texture->getField(size_t(0), 1);
    // The merge returns the texture subroutine's own field object for the same layer, which is why
    // pointers are compared and not just names. Writing through the returned field therefore
    // changes the texture slot.
    EXPECT_EQ(mergeOf(with.get())->getDeprecatedField(field->name.c_str(), 1), field);
    EXPECT_EQ(mergeOf(with.get())->getDeprecatedField("No Such Field", 1), nullptr);
    // The registry outlives this test, so the factory is removed before other tests create an
    // SRTextureUv.
    MaterialSubroutine::unregisterDataClass("SRTextureUv");
}

TEST(SRMerge, GGXRandomTableIsSharedAndFollowsTheRule)
{
    SmartReference<Material> a = materialFromText(kMergeOnly);
    const float* first = SRMerge::sGGXRandomValues.data();
    SmartReference<Material> b = materialFromText(kMergeOnly);
    // An unchanged address shows that making a second merge neither rebuilt nor moved the table,
    // so pointers into it stay good.
    EXPECT_EQ(SRMerge::sGGXRandomValues.data(), first);
    ASSERT_EQ(SRMerge::sGGXRandomValues.size(), 34u * 3);
    // Entry k starts at index 3k, so t[3] to t[5] belong to k = 1 and t[9] and t[10] to k = 3.
    // Reversing the 16 bits of 3 (binary 11) gives 0xc000, or 49152.
    const std::vector<float>& t = SRMerge::sGGXRandomValues;
    // k = 0: r 0, v 0. k = 1: v = 0x8000 / 65535. k = 3: v = 0xc000 / 65535.
    EXPECT_FLOAT_EQ(t[0], 0.0f);
    EXPECT_FLOAT_EQ(t[1], 1.0f);
    EXPECT_FLOAT_EQ(t[2], 0.0f);
    const double pi2 = 2.0 * 3.14159265358979323846;
    // The divisor is 65535, not 65536, so for k = 1 v is about 0.5000076 and the sine is about
    // -0.000048 instead of 0. So small a result depends on rounding in the angle, so the expected
    // values are worked out in double and narrowed last.
    EXPECT_FLOAT_EQ(t[3], float(std::sqrt(1.0 / 34.0)));
    EXPECT_FLOAT_EQ(t[4], float(std::cos(pi2 * 32768.0 / 65535.0)));
    EXPECT_FLOAT_EQ(t[5], float(std::sin(pi2 * 32768.0 / 65535.0)));
    EXPECT_FLOAT_EQ(t[9], float(std::sqrt(3.0 / 34.0)));
    EXPECT_FLOAT_EQ(t[10], float(std::cos(pi2 * 49152.0 / 65535.0)));
}

TEST(SRMerge, UniformsPerPass)
{
    SmartReference<Material> m = materialFromText(kMergeOnly);
    SRMerge* merge = mergeOf(m.get());
    SceneRenderOptions options;
    // The state refers to the options rather than copying them: changes made to options further
    // down show up in the next collectUniforms call.
    RenderState state(options);
    state.componentShadingFlags = 5;
    // collectUniforms reads the global matrix stacks, which may still hold what an earlier test
    // loaded. The mode is left on MODEL afterwards, as the later blocks also do.
    rux::Mat::setMode(rux::Mat::VIEW);
    rux::Mat::loadIdentity();
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::loadIdentity();

    // Every pass starts with the screen size, the viewport transform and the shading flags.
    MaterialParams p = merge->collectUniforms(22, &state);
    // Pass 22 adds nothing of its own, which leaves exactly the three parameters common to all
    // passes.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].name, "uScreenSize");
    EXPECT_EQ(p[2].name, "uShadingComponents");
    EXPECT_EQ(p[2].ints, std::vector<int32_t>{5});
    for (float v : p[1].floats)
        EXPECT_TRUE(std::isfinite(v));

    // The eye in view space for the prepass: orthographic (0, 0, 1, 0), perspective (0, 0, 0, 1).
    struct EyeCase {
        bool ortho;
        std::vector<float> eye;
    };
    // The fourth component tells the two kinds of eye apart: 0 marks a direction towards the
    // viewer, the same for all points, and 1 marks a position.
    for (const EyeCase& c : {EyeCase{true, {0, 0, 1, 0}}, EyeCase{false, {0, 0, 0, 1}}}) {
        options.view.projection = c.ortho ? View::kOrthographic : View::kPerspective;
        EXPECT_EQ(floatsOf(merge->collectUniforms(0, &state), "uEye"), c.eye);
    }
    options.view.projection = View::kPerspective;

    // The light pass shades in the sky's lighting space: the camera at (1, 2, 3) seen
    // through a sky view that moves everything by (10, 0, 0).
    matrix view;
    // A view matrix moves the world opposite to the camera, so a camera at (1, 2, 3) needs a
    // translation by (-1, -2, -3).
    view.translate(-1, -2, -3);
    rux::Mat::setMode(rux::Mat::VIEW);
    rux::Mat::load(view.m);
    rux::Mat::setMode(rux::Mat::MODEL);
    SkyBoxResource* sky = SkyBoxResource::createConstant("merge-test-sky");
    sky->litView = matrix();
    sky->litView.translate(10, 0, 0);
    state.skyResource = sky;
    // The eye is found by undoing the camera's view, which gives (1, 2, 3), and then applying the
    // sky's litView, which adds 10 to x: (11, 2, 3, 1).
    MaterialParams light = merge->collectUniforms(5, &state);
    EXPECT_EQ(floatsOf(light, "uEye"), (std::vector<float>{11, 2, 3, 1}));
    // With an identity model this matrix is litView alone. The camera's own view must not appear
    // in it, or surfaces and eye would end up in different spaces.
    EXPECT_EQ(floatsOf(light, "uModelLightMatrix"), std::vector<float>(sky->litView.m, sky->litView.m + 16));
    // Orthographic: the viewing axis rotated only.
    options.view.projection = View::kOrthographic;
    // A direction has w = 0, so neither the camera's position nor the sky's shift by 10 affects
    // it.
    EXPECT_EQ(floatsOf(merge->collectUniforms(5, &state), "uEye"), (std::vector<float>{0, 0, 1, 0}));
    options.view.projection = View::kPerspective;

    // Deform binds the model and its inverse only.
    MaterialParams deform = merge->collectUniforms(18, &state);
    // Three common parameters plus two: deform gets no view, projection or eye.
    ASSERT_EQ(deform.size(), 5u);
    EXPECT_EQ(deform[3].name, "uModelTransform");
    EXPECT_EQ(deform[4].name, "uModelTransformInverse");

    // Velocity: previous model-view = previous view times previous mesh transform.
    state.previousViewMatrix.translate(0, 5, 0);
    state.meshPreviousTransform.translate(1, 0, 0);
    // Both factors come from the render state, not from the matrix stacks, which hold the current
    // frame's transforms.
    const matrix expected = state.previousViewMatrix.mul44(state.meshPreviousTransform);
    EXPECT_EQ(floatsOf(merge->collectUniforms(10, &state), "uPreviousModelViewMatrix"),
              std::vector<float>(expected.m, expected.m + 16));
    // The view stack is global, so the moved camera is taken off again before the next test runs.
    rux::Mat::setMode(rux::Mat::VIEW);
    rux::Mat::loadIdentity();
    rux::Mat::setMode(rux::Mat::MODEL);
}

TEST(SRMerge, ParameterNamesPerPass)
{
    SmartReference<Material> m = materialFromText(kMergeOnly);
    SceneRenderOptions options;
    // Renderer 2 is the path tracer. In the parameters listed below it affects the value of
    // uRayTracedOcclusion, not its presence.
    options.renderer = 2;
    RenderState state(options);
    // These two lists are prefixes shared by many passes; their order is part of what is compared.
    const std::vector<std::string> common = {"uScreenSize", "uViewportTransform", "uShadingComponents"};
    const std::vector<std::string> view = {"uModelLightMatrix", "uNormalMatrix", "uModelViewProjectionMatrix", "uEye"};
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> all = common;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    // Both vectors are taken by value, so view can be extended for one pass without changing it
    // for the others.
    auto plus = [](std::vector<std::string> a, std::vector<std::string> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        MaterialPass pass;
        std::vector<std::string> names;
    };
    // Names must match in order and number, so an extra parameter fails as surely as a missing
    // one. Pass 19 binds the projection before the lighting matrices, which is why it is spelled
    // out instead of built from view. Passes 16, 17 and 21 add nothing to the common three. Pass 9
    // has a test of its own below.
    const Case cases[] = {
        {0, with(view)},
        {6, with(view)},
        {2, with(plus(view, {"uRayTracedOcclusion", "uCurrentModelViewProjectionMatrix",
                             "uPreviousModelViewProjectionMatrix"}))},
        {3, with(plus(view, {"uMotionJitter", "uCurrentModelViewProjectionMatrix",
                             "uPreviousModelViewProjectionMatrix"}))},
        {5, with(view)},
        {23, with(view)},
        {10, with({"uCurrentModelViewMatrix", "uPreviousModelViewMatrix", "uCurrentModelViewProjectionMatrix",
                   "uPreviousModelViewProjectionMatrix"})},
        {11, with({"uViewMatrix", "uEye", "uViewBasisX", "uViewBasisY"})},
        {15, with({"uViewMatrix", "uEye", "uViewBasisX", "uViewBasisY"})},
        {13, with({"uViewMatrix"})},
        {18, with({"uModelTransform", "uModelTransformInverse"})},
        {19, with({"uModelViewProjectionMatrix", "uModelLightMatrix", "uModelLightMatrixInverse", "uNormalMatrix",
                   "uEye", "uModelTransform", "uModelTransformInverse"})},
        {20, with({"uModelLightMatrix", "uNormalMatrix", "uModelViewProjectionMatrix", "uEye"})},
        {16, with({})},
        {17, with({})},
        {21, with({})},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const MaterialParam& p : mergeOf(m.get())->collectUniforms(c.pass, &state))
            names.push_back(p.name);
        EXPECT_EQ(names, c.names) << "pass " << c.pass;
    }
    // The occlusion prepass says whether the path tracer renders.
    const MaterialParam* rt = findParam(mergeOf(m.get())->collectUniforms(2, &state), "uRayTracedOcclusion");
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->ints, std::vector<int32_t>{1});
    options.renderer = 1;
    EXPECT_EQ(findParam(mergeOf(m.get())->collectUniforms(2, &state), "uRayTracedOcclusion")->ints,
              std::vector<int32_t>{0});
}

TEST(SRMerge, ComponentViewSettingsPerMode)
{
    SceneRenderOptions options;
    RenderState state(options);
    // The bounds differ on each axis, so a mix-up of axes would show in the expected vectors.
    state.sceneBounds = AxisBounds(vec3(-1, -2, -3), vec3(1, 2, 3));
    state.drawMaterialId = 7;
    state.drawIndex = 9;
    // The numbers are chosen to be recognised in the table: depNorm 2 returns as mode 6's value,
    // posNorm 4 as mode 9's, material 7 and draw 9 as those of modes 11 and 12, and dispCont 0.25
    // as mode 14's first component. The flip of the second normal axis turns into -1 in mode 8.
    options.componentOptions.depNorm = 2;
    options.componentOptions.depthDither = true;
    options.componentOptions.norFlip[1] = true;
    options.componentOptions.norSpace = 1;
    options.componentOptions.posNorm = 4;
    options.componentOptions.positionDither = false;
    options.componentOptions.albedoEnergyConservation = true;
    options.componentOptions.dispCont = 0.25f;
    // Half the diagonal of the bounds, sqrt(14) or about 3.74, which is the radius of the sphere
    // around them.
    const float r = std::sqrt(1.0f + 4.0f + 9.0f);
    struct Case {
        int32_t mode;
        int32_t value;
        std::vector<float> a, b;
    };
    // The default view looks down -Z: extents along it are -3 and 3.
    const Case cases[] = {
        {3, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {6, 2, {-3, 3, r, 1}, {0, 0, 0, 0}},
        {8, 1, {1, -1, 1, 0}, {0, 0, 0, 0}},
        {9, 4, {-1, -2, -3, 0}, {1, 2, 3, 0}},
        {11, 7, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {12, 9, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {13, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {14, 0, {0.25f, 0, 0, 0}, {0, 0, 0, 0}},
        {30, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    // The settings are appended to the list, so each mode starts with an empty one and the fixed
    // indices hold. All five parameters are set in every mode, with zeros where a mode has no use
    // for them; mode 30 shows that a mode without settings still passes its number through.
    for (const Case& c : cases) {
        options.componentViewMode = c.mode;
        MaterialParams p;
        SRMerge::collectComponentMode(state, p);
        ASSERT_EQ(p.size(), 5u);
        EXPECT_EQ(p[0].ints, std::vector<int32_t>{c.mode});
        EXPECT_EQ(p[1].ints, std::vector<int32_t>{c.value}) << c.mode;
        EXPECT_EQ(p[2].floats, c.a) << c.mode;
        EXPECT_EQ(p[3].floats, c.b) << c.mode;
        EXPECT_EQ(p[4].name, "uComponentMat");
    }
    // Empty bounds give zeros, never infinities.
    state.sceneBounds = AxisBounds::INVALID;
    // Modes 6 and 9 are the ones in the table whose first vector is derived from the scene bounds.
    for (int32_t mode : {6, 9}) {
        options.componentViewMode = mode;
        MaterialParams p;
        SRMerge::collectComponentMode(state, p);
        for (float v : p[2].floats)
            EXPECT_TRUE(std::isfinite(v)) << mode;
    }
}

TEST(SRMerge, ComponentViewBindsLitMatricesAndTheGGXEnvironment)
{
    SmartReference<Material> m = materialFromText(kMergeOnly);
    SceneRenderOptions options;
    // Mode 3 lies outside the range 5 to 20, so the model matrix is taken into lighting space as
    // in the light pass.
    options.componentViewMode = 3;
    RenderState state(options);
    // The dither uses only the low byte of the frame's random value: 0x1234 gives 0x34, or 52.
    state.frameRandom = 0x1234;
    SkyBoxResource* sky = SkyBoxResource::createConstant("merge-test-sky-2");
    sky->brightness = 2.0f;
    state.skyResource = sky;
    MaterialParams p = mergeOf(m.get())->collectUniforms(9, &state);
    for (const char* name : {"uModelLightMatrix", "uNormalMatrix", "uEye", "uComponentMode", "uComponentMat"})
        EXPECT_NE(findParam(p, name), nullptr) << name;
    EXPECT_EQ(floatsOf(p, "uComponentScalar0"), std::vector<float>(4, 0.0f));
    const matrix identity;
    EXPECT_EQ(floatsOf(p, "uComponentMat"), std::vector<float>(identity.m, identity.m + 16));
    EXPECT_EQ(floatsOf(p, "uGGXDither"), std::vector<float>{float(0x34)});
    EXPECT_EQ(floatsOf(p, "uReflectionBrightness"), std::vector<float>{2.0f});
    EXPECT_EQ(floatsOf(p, "uGGXRands").size(), 34u * 3);
    // Radiance 1 everywhere, scaled by the brightness: band 0 only.
    const std::vector<float> sh = floatsOf(p, "uDiffuseSH");
    // Nine coefficients of four floats each. Projecting a constant radiance of 1 on the first
    // basis function, 1 / (2 sqrt(pi)), over the whole sphere's 4 pi gives 2 sqrt(pi), about
    // 3.545. The brightness of 2 doubles the colour to about 7.09, while the fourth float stays
    // unscaled.
    ASSERT_EQ(sh.size(), 36u);
    EXPECT_NEAR(sh[0], 2.0f * 2.0f * std::sqrt(3.14159265f), 1e-5f);
    EXPECT_NEAR(sh[3], 2.0f * std::sqrt(3.14159265f), 1e-5f);
    for (size_t i = 4; i < 36; ++i)
        EXPECT_EQ(sh[i], 0.0f);
    // Without a device the tables are not loaded and bind nothing.
    EXPECT_EQ(findParam(p, "tGGXLTCMatrix"), nullptr);
    // View modes 5 to 20 keep the identity normal space: the model alone.
    options.componentViewMode = 7;
    // The expected matrix is read from the model stack itself, so the check does not depend on
    // what that stack holds.
    EXPECT_EQ(floatsOf(mergeOf(m.get())->collectUniforms(9, &state), "uModelLightMatrix"),
              std::vector<float>(rux::Mat::getModel(), rux::Mat::getModel() + 16));
}

TEST(TraceStandIns, TraceDefinesFrameOutputAndPermutationKeys)
{
    TraceBackend backend;
    struct Case {
        // Pointers to members let a table row name the flags it switches on. Slots a row leaves
        // out are null and are skipped in the loop.
        bool RayTracingFeatures::*set[3];
        std::vector<std::string> defines;
    };
    using F = RayTracingFeatures;
    // TraceBackendGeneric comes first in every row, even with no feature set. TraceTransparency
    // matches no flag in the third row: it is derived from the others and added last.
    const Case cases[] = {
        {{}, {"TraceBackendGeneric"}},
        {{&F::acceptFirstHit, &F::traceObject}, {"TraceBackendGeneric", "TraceAcceptFirstHit", "TraceObject"}},
        {{&F::cullBackFaces, &F::transparencyDither, &F::layersHeight},
         {"TraceBackendGeneric", "TraceCullBackFaces", "TraceTransparencyDither", "TraceLayersHeight",
          "TraceTransparency"}},
        // Layer modes alone are no transparency.
        {{&F::layersVertexColor}, {"TraceBackendGeneric", "TraceLayersVertexColor"}},
    };
    for (const Case& c : cases) {
        F features;
        for (bool F::*member : c.set)
            if (member)
                features.*member = true;
        ShaderResourceDesc desc;
        backend.prepareShader(desc, features);
        EXPECT_EQ(builtNames(desc).defines, c.defines);
    }

    FrameOutputRT output;
    ShaderResourceDesc desc;
    output.prepareShader(desc);
    EXPECT_EQ(builtNames(desc).defines, std::vector<std::string>{"RT_RADIANCE_TEXTURE"});

    // The hash must follow the content, not the object: p1 and p2 are separate but equal. Name and
    // value must also stay distinct in it, so that LAYER with value COMPUTE is not taken for the
    // single name LAYER_COMPUTE.
    DefineShaderPermutation p1, p2, p3;
    p1.add("LAYER_COMPUTE");
    p2.add("LAYER_COMPUTE");
    p3.add("LAYER", "COMPUTE");
    EXPECT_EQ(p1.getHash(), p2.getHash());
    EXPECT_NE(p1.getHash(), p3.getHash());
    ShaderResourceDesc permuted;
    p3.makeDesc(permuted);
    EXPECT_EQ(builtNames(permuted).defines, std::vector<std::string>{"LAYER=COMPUTE"});
}

TEST(SRMerge, EveryEntryResolvesToAShaderFile)
{
    SmartReference<Material> m = materialFromText(kMergeOnly);
    size_t checked = 0;
    for (MaterialPass pass = 0; pass < 24; ++pass) {
        ShaderResourceDesc desc;
        mergeOf(m.get())->build(pass, desc);
        for (const auto& entry : desc.subroutines) {
            // The shader layer's lookup: the stage's extension first, then ".sh".
            bool found = false;
            // One existing file among the three extensions is enough. This looks only for the
            // source, so it needs no device and does not show that the shader compiles.
            for (const char* ext : {".frag", ".vert", ".sh"})
                found |= bool(CodeResource::create(("data/shader/mat/" + entry.name + ext).c_str(), false));
            EXPECT_TRUE(found) << entry.name << " in pass " << pass;
            ++checked;
        }
    }
    // Guards against passing with nothing checked, as would happen if build stopped adding
    // entries. The passes listed in the first test account for 25 entries by themselves.
    EXPECT_GT(checked, 20u);
    // The compositor entries the layer compositors name.
    for (const char* name : {"null", "mask", "height", "vertexColor"})
        EXPECT_TRUE(CodeResource::create((std::string("data/shader/mat/compositor/") + name + ".sh").c_str(), false))
            << name;
}
