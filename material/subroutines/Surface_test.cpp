/*
 * Pins the records, shader builds, queries and text form of the three surface classes without
 * binding a real texture. The record tests follow one path: material text becomes a Material,
 * fields of layer 0 are set by text or through its data class, bindRecord packs them, and the
 * words are compared with known values. The detail and bevel records begin with the same two words
 * as the normal map's, so the default flags 0x14 return in all three.
 */
#include "image/texture/TextureResourceSet.h"
#include "material/MaterialShader.h"
#include "material/subroutines/DisplacementTestSupport.h"
#include "material/subroutines/SRSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qorv;
using namespace qorv::testing;

namespace {

// Each field line needs its own line end, as the closing line follows directly. Callers use the
// result without a null check, so the text must be readable.
SmartReference<Material> surfaceMaterial(const char* className, const std::string& fields = std::string())
{
    return materialFromText(std::string("@Sub SRSurface = ") + className + "\n" + fields + "@End\n");
}

}  // namespace

TEST(SurfaceNormalMap, FlagWordFollowsFieldsAndTangentMethod)
{
    struct Case {
        int32_t method, flag;
        uint32_t tangentBits;  // bits 7 (normalise), 8 (orthogonalise), 9 (rebuild bitangent)
    };
    // Methods 0 and 2 ask for bits 7 and 8 (0x180), method 3 for bit 7 alone and method 4 for
    // none. For methods -1 and 1 the flag decides: 0 rebuilds the bitangent (0x200), 1 does not.
    const Case cases[] = {
        {-1, 0, 0x200}, {-1, 1, 0},    {0, 0, 0x180}, {1, 0, 0x200},
        {1, 1, 0},      {2, 0, 0x180}, {3, 0, 0x080}, {4, 0, 0},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = surfaceMaterial("SRSurfaceNormalMap");
        RenderState state(SceneRenderOptions{});
        state.meshTangentMethod = c.method;
        state.meshTangentFlag = c.flag;
        const Record r = bindRecord(m->getSubroutine(SlotSurface), MaterialRenderer::Raster, state);
        ASSERT_EQ(r.bytes.size(), 8u);
        EXPECT_EQ(r.word(0), 0u);
        // A fresh layer: "Scale & Bias" and "Flip Y"; no map, so bits 0 and 1 stay clear.
        EXPECT_EQ(r.word(4), 0x14u | c.tangentBits) << c.method << " " << c.flag;
    }

    struct Fields {
        const char* text;
        bool emptySet;
        uint32_t word;
    };
    // In the last row Flip X is 0x08, Flip Z 0x20 and Generate Z 0x40, while turning off Scale &
    // Bias and Flip Y clears 0x04 and 0x10, the two parts of the default 0x14.
    const Fields fields[] = {
        {"    Object Space = 1\n", false, 0x14},  // without a map, object space is not flagged
        {"    Object Space = 1\n", true, 0x14},   // an empty set holds no texture either
        {"    Scale & Bias = 0\n    Flip X = 1\n    Flip Y = 0\n    Flip Z = 1\n    Generate Z = 1\n", false,
         0x08 | 0x20 | 0x40},
    };
    for (const Fields& f : fields) {
        SmartReference<Material> m = surfaceMaterial("SRSurfaceNormalMap", f.text);
        if (f.emptySet)
            static_cast<SRSurfaceNormalMapData*>(m->getSubroutine(SlotSurface)->getLayerData(0))->map =
                TextureResourceSet::create();
        RenderState state(SceneRenderOptions{});
        state.meshTangentMethod = 4;
        const Record r = bindRecord(m->getSubroutine(SlotSurface), MaterialRenderer::Raster, state);
        EXPECT_EQ(r.word(4), f.word) << f.text;
    }
}

TEST(SurfaceDetail, RecordExtendsTheNormalMapRecord)
{
    SmartReference<Material> m = surfaceMaterial("SRSurfaceDetailNormalMap");
    RenderState state(SceneRenderOptions{});
    state.meshTangentMethod = 4;
    const Record r = bindRecord(m->getSubroutine(SlotSurface), MaterialRenderer::Raster, state);
    // The normal map's 8 bytes come first, then two words that stay 0 without maps, tiling and
    // offset as two halves at byte 16, and the weight as a full float at byte 20.
    ASSERT_EQ(r.bytes.size(), 24u);
    // Bits 10 ("Scale & Bias;detail") and 12 ("Flip Y;detail") are on by default.
    EXPECT_EQ(r.word(4), 0x14u | 0x400u | 0x1000u);
    EXPECT_EQ(r.word(8), 0u);
    EXPECT_EQ(r.word(12), 0u);
    EXPECT_EQ(r.word(16), Binder::packedVec2(1.0f, 0.0f));
    EXPECT_EQ(r.real(20), 1.0f);

    struct Case {
        float tiling, offset, weight;
        uint32_t packed;
        float storedWeight;
    };
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    // Tiling is held to 1..40 and weight to 0..1, and an offset below 0 becomes 0: a tiling of
    // 1000 is stored as 40, a weight of 2 as 1. 0.3 has no exact half, so the expected pair comes
    // from the truncating reference.
    const Case cases[] = {
        {12.5f, 0.25f, 0.5f, halfPairReference(12.5f, 0.25f), 0.5f},
        {0.0f, -1.0f, 2.0f, halfPairReference(1.0f, 0.0f), 1.0f},  // clamped to the fields' ranges
        {kNaN, kNaN, kNaN, halfPairReference(1.0f, 0.0f), 1.0f},   // NaN: the defaults
        {1000.0f, 0.3f, -1.0f, halfPairReference(40.0f, 0.3f), 0.0f},
    };
    for (const Case& c : cases) {
        auto* d = static_cast<SRSurfaceDetailNormalMapData*>(m->getSubroutine(SlotSurface)->getLayerData(0));
        d->detailTiling = c.tiling;
        d->detailOffset = c.offset;
        d->detailWeight = c.weight;
        d->detailFlip[0] = true;
        d->detailScaleBias = false;
        const Record rc = bindRecord(m->getSubroutine(SlotSurface), MaterialRenderer::Raster, state);
        // The detail Flip X adds 0x800 and the detail Scale & Bias, now off, drops 0x400. The
        // detail Flip Y (0x1000) and the base map's 0x14 stay, so the two groups of flags do not
        // touch each other.
        EXPECT_EQ(rc.word(4), 0x14u | 0x800u | 0x1000u);
        EXPECT_EQ(rc.word(16), c.packed) << c.tiling << " " << c.offset;
        EXPECT_EQ(rc.real(20), c.storedWeight) << c.weight;
    }
    EXPECT_FALSE(m->getSubroutine(SlotSurface)->hasMultiLayerSupport());
}

TEST(SurfaceBevel, RecordWidthAngleAndSampleWord)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int units;
        float width, angle;
        int samples, mask;
        bool sameSurface;
        float storedWidth, cosine;
        uint32_t word;
    };
    // Width is given in millimetres and stored in scene units: units 1 divides by 10, units 2 by
    // 1000, so 5 becomes 0.005. In the sample word the mask takes the low three bits (0..4), the
    // sample count starts at bit 3 (1..1024) and same-surface is 0x20000; the third row is 0x20000
    // | (8 << 3) | 2 = 0x20042.
    const Case cases[] = {
        {0, 1, 90, 8, 0, false, 1, std::cos(90 * 0.017453292519943295f), 8 << 3},
        {1, 1, 90, 8, 0, false, 0.1f, std::cos(90 * 0.017453292519943295f), 8 << 3},  // centimetres
        {2, 5, 0, 8, 2, true, 0.005f, 1, 0x20042},
        {0, -1, 200, 32, 4, false, 0, -1, (32 << 3) | 4},  // negative width 0; angle stops at 180
        {0, kNaN, kNaN, 5000, 9, false, 1, std::cos(90 * 0.017453292519943295f), (1024 << 3) | 4},
        {0, 1, 45, -3, -1, false, 1, std::cos(45 * 0.017453292519943295f), 1 << 3},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = surfaceMaterial("SRSurfaceBevel");
        auto* d = static_cast<SRSurfaceBevelData*>(m->getSubroutine(SlotSurface)->getLayerData(0));
        d->width = c.width;
        d->angle = c.angle;
        d->samples = c.samples;
        d->vertexColorMask = c.mask;
        d->sameSurfaceOnly = c.sameSurface;
        SceneRenderOptions options;
        options.units = c.units;
        RenderState state(options);
        state.meshTangentMethod = 4;
        const Record r = bindRecord(m->getSubroutine(SlotSurface), MaterialRenderer::RayTraced, state);
        ASSERT_EQ(r.bytes.size(), 24u);
        EXPECT_EQ(r.word(4), 0x14u);
        EXPECT_FLOAT_EQ(r.real(8), c.storedWidth) << c.width << " units " << c.units;
        // As a float the cosine of 90 degrees is tiny but not 0, and EXPECT_FLOAT_EQ compares by
        // units in the last place, so the table computes its cosines instead of listing 0.
        EXPECT_FLOAT_EQ(r.real(12), c.cosine) << c.angle;
        // Hard edges are on, but without a mesh buffer there is no adjacency to use.
        EXPECT_EQ(r.word(16), c.word) << c.samples << " " << c.mask;
        EXPECT_EQ(r.word(20), 0u);
    }
}

TEST(SurfaceBuild, EntriesDefinesAndTracingPerPass)
{
    struct Case {
        const char* className;
        MaterialPass pass;
        std::vector<std::string> entries, defines;
        bool traces;
    };
    const std::vector<std::string> none;
    // Passes 0, 5 and 9 define the non-world shading space, 11, 12 and 14 the flip of back-facing
    // normals, 10, 13 and 21 neither, and 18 adds no entry at all. Bevel traces in 11, 13 and 21;
    // pass 14 flips without tracing, so the flip define is no sign of tracing.
    const Case cases[] = {
        {"SRSurfaceNormalMap", 0, {"surface/normalMap"}, {"SurfaceShadingSpaceNonWorld"}, false},
        {"SRSurfaceNormalMap", 9, {"surface/normalMap"}, {"SurfaceShadingSpaceNonWorld"}, false},
        {"SRSurfaceNormalMap", 10, {"surface/normalMap"}, none, false},
        {"SRSurfaceNormalMap", 12, {"surface/normalMap"}, {"SurfaceFlipBackfacingNormals"}, false},
        {"SRSurfaceNormalMap", 13, {"surface/normalMap"}, none, false},
        {"SRSurfaceNormalMap", 18, {}, none, false},
        {"SRSurfaceDetailNormalMap", 5, {"surface/detailNormalMap", "surface/normalMap"},
         {"SurfaceShadingSpaceNonWorld"}, false},
        {"SRSurfaceDetailNormalMap", 18, {}, none, false},
        {"SRSurfaceBevel", 5, {"surface/bevel", "surface/normalMap"}, {"SurfaceShadingSpaceNonWorld"}, false},
        {"SRSurfaceBevel", 11, {"surface/bevel", "surface/normalMap"}, {"SurfaceFlipBackfacingNormals"}, true},
        {"SRSurfaceBevel", 13, {"surface/bevel", "surface/normalMap"}, none, true},
        {"SRSurfaceBevel", 21, {"surface/bevel", "surface/normalMap"}, none, true},
        {"SRSurfaceBevel", 14, {"surface/bevel", "surface/normalMap"}, {"SurfaceFlipBackfacingNormals"}, false},
        {"SRSurfaceBevel", 18, {}, none, false},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = surfaceMaterial(c.className);
        ShaderResourceDesc desc;
        MaterialRayTracingFeatures features;
        m->getSubroutine(SlotSurface)->build(c.pass, desc, features);
        EXPECT_EQ(builtNames(desc).entries, c.entries) << c.className << " pass " << c.pass;
        EXPECT_EQ(builtNames(desc).defines, c.defines) << c.className << " pass " << c.pass;
        EXPECT_EQ(features.bytes[0], 0u);
        EXPECT_EQ(features.bytes[1], c.traces ? 1u : 0u) << c.className << " pass " << c.pass;
        EXPECT_EQ(features.bytes[2], c.traces ? 1u : 0u) << c.className << " pass " << c.pass;
        EXPECT_EQ(features.bytes[3], 0u);
        EXPECT_EQ(features.tracesRays(), c.traces);
        // The first entry is the class's own, ahead of surface/normalMap where there are two. It
        // carries SurfaceBevelApply just when the pass traces; the global defines are compared
        // separately above, so moving the define there would fail.
        if (!desc.subroutines.empty()) {
            const auto& own = desc.subroutines.front().defines;
            EXPECT_EQ(own.size(), c.traces ? 1u : 0u);
            if (c.traces && !own.empty()) {
                EXPECT_EQ(own.front().name, "SurfaceBevelApply");
            }
        }
        for (const std::string& entry : builtNames(desc).entries)
            EXPECT_TRUE(entryResolves(entry, "frag")) << entry;
    }
}

TEST(SurfaceQueries, BlendModesHintsAndNewLayers)
{
    for (const char* name : {"SRSurfaceNormalMap", "SRSurfaceDetailNormalMap", "SRSurfaceBevel"}) {
        SmartReference<Material> m = surfaceMaterial(name);
        MaterialSubroutine* sub = m->getSubroutine(SlotSurface);
        for (uint32_t mode = 0; mode < kBlendModeCount; ++mode)
            EXPECT_EQ(sub->isLayerValidBlendMode(mode), mode == 0 || mode == 1 || mode == 4) << name << " " << mode;
        const bool bevel = std::string(name) == "SRSurfaceBevel";
        EXPECT_EQ(sub->getScatterMaskBit(), bevel);
        EXPECT_EQ(sub->needsMeshSmoothAdjacencyMap(), bevel);
        EXPECT_EQ(sub->getClassHashName(5), name);
    }
    // A layer added on top starts with a bevel width of 0, while the base layer starts with 1. The
    // variable still holds 1 from the first query, so the last check also shows that the second
    // query wrote to it.
    SmartReference<Material> m = surfaceMaterial("SRSurfaceBevel");
    m->setCompositionMode(LayeringMask);
    m->addLayer(1);
    float width = -1;
    EXPECT_TRUE(m->getSubroutine(SlotSurface)->getValueFloat("Bevel Width (mm)", width, 0));
    EXPECT_EQ(width, 1.0f);
    EXPECT_TRUE(m->getSubroutine(SlotSurface)->getValueFloat("Bevel Width (mm)", width, 1));
    EXPECT_EQ(width, 0.0f);
}

TEST(SurfaceNormalSpace, MatrixPerPass)
{
    SceneRenderOptions options;
    RenderState state(options);
    // The rotation makes the context matrix differ from identity; without it the rows could not
    // tell the two results apart.
    state.passContext.normalMatrix.rotate(30, 2);
    const matrix context = state.passContext.normalMatrix;
    const matrix identity;
    struct Case {
        MaterialPass pass;
        int viewMode;
        bool fromContext;
    };
    // Passes 5 and 8 take the context matrix, 12 and 23 identity. Pass 9 depends on the component
    // view: modes 0 and 21 take the context matrix, mode 7 does not.
    for (const Case& c : {Case{5, 0, true}, Case{8, 0, true}, Case{9, 0, true}, Case{9, 7, false},
                          Case{9, 21, true}, Case{12, 0, false}, Case{23, 0, false}}) {
        // The state was built before this change, yet the pass 9 rows expect the matrix to follow
        // the mode, so the state has to refer to these options and not hold a copy.
        options.componentViewMode = c.viewMode;
        EXPECT_EQ(SRSurfaceNormalMap::normalSpaceMatrix(c.pass, &state), c.fromContext ? context : identity)
            << c.pass << " " << c.viewMode;
    }
}

TEST(SurfaceText, NonDefaultValuesRoundTripByteForByte)
{
    for (const char* block :
         {"@Sub SRSurface = SRSurfaceNormalMap\n    Scale & Bias = 0\n    Flip X = 1\n    Flip Y = 0\n"
          "    Generate Z = 1\n    Object Space = 1\n@End\n",
          "@Sub SRSurface = SRSurfaceDetailNormalMap\n    Flip Z = 1\n    Scale & Bias;detail = 0\n"
          "    Flip Y;detail = 0\n    Detail Tiling = 8\n    Detail Offset = 0.5\n    Channel;detail = 3\n"
          "    Detail Weight = 0.25\n@End\n",
          "@Sub SRSurface = SRSurfaceBevel\n    Flip X = 1\n    Bevel Width (mm) = 2.5\n    Bevel Angle = 45\n"
          "    Bevel Samples = 16\n    Bevel Hard Edges = 0\n    Bevel Same Surface Only = 1\n"
          "    Vertex Color Mask = 3\n@End\n"}) {
        SmartReference<Material> m = materialFromText(block);
        const std::string text = m->toString();
        SmartReference<Material> back(new Material());
        ASSERT_TRUE(back->fromString(text.c_str()));
        EXPECT_EQ(back->toString(), text);
        const std::string plain = m->getSubroutine(SlotSurface)->getClassName();
        // Guards against a writer that drops fields: losing all of them would still round-trip,
        // but the text would then equal that of a plain block.
        EXPECT_NE(text, materialFromText("@Sub SRSurface = " + plain + "\n@End\n")->toString()) << plain;
    }
    // The detail field keys are their own; the panel shows the label before ";".
    SmartReference<Material> m = surfaceMaterial("SRSurfaceDetailNormalMap", "    Flip Y;detail = 0\n");
    // Both keys show the label Flip Y, so the lookup has to use the whole key: the base flag keeps
    // its default of true while the detail flag reads the 0 given. Starting from false, each query
    // has to change the variable to pass.
    bool flip = false;
    EXPECT_TRUE(m->getSubroutine(SlotSurface)->getValueBool("Flip Y", flip, 0));
    EXPECT_TRUE(flip);
    EXPECT_TRUE(m->getSubroutine(SlotSurface)->getValueBool("Flip Y;detail", flip, 0));
    EXPECT_FALSE(flip);
}
