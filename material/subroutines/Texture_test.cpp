/*
 * Checks on the CPU what the texture slot's classes produce: packed records, the UV matrix,
 * sampler settings, shader entries and defines, and the text form. Most tests build a material
 * from text, sometimes overwrite the slot's layer data to get values past the parser, and compare
 * the resulting words bit for bit or the floats within a tolerance. The triplanar tests call
 * packRecord directly and read the result at fixed byte offsets. One piece of state is shared
 * between tests: the static bounds hook, which the test that sets it clears again.
 */
#include "core/AxisBounds.h"
#include "material/subroutines/DisplacementTestSupport.h"
#include "material/subroutines/SRTexture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

using namespace qorv;
using namespace qorv::testing;

namespace {

// Compares false with everything, itself included, so a clamp has to deal with it explicitly.
const float kTextureNaN = std::numeric_limits<float>::quiet_NaN();

// Each line in fields must end with a newline, because "@End" is appended directly behind them.
SmartReference<Material> uvMaterial(const std::string& fields = std::string())
{
    return materialFromText("@Sub SRTexture = SRTextureUv\n" + fields + "@End\n");
}

}  // namespace

TEST(TextureRecord, HalfPairsTruncateLikeTheReference)
{
    // The values sit around the limits of the format: 65504 is the largest finite half and 65519
    // lies between it and the next step. 5.96e-8 and 3e-8 are just below the smallest half and
    // just above half of it, where rounding to nearest would go up and truncation must not.
    for (float v : {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, 6.0f, 0.1f, 1.0f / 3.0f, 65504.0f, 65519.0f, 6.1e-5f,
                    5.96e-8f, 3e-8f, 1e-10f, -4.371139e-08f, 1000.0f, 0.99999f})
        EXPECT_EQ(Binder::halfTruncated(v), halfTruncatedReference(v)) << v;
    // The first argument goes to the low 16 bits and the second to the high ones: -1 is 0xBC00 and
    // 2 is 0x4000.
    EXPECT_EQ(Binder::packedVec2(-1.0f, 2.0f), 0x4000BC00u);
}

TEST(TextureRecord, UvWordsFromTheFields)
{
    struct Case {
        const char* fields;
        uint32_t word0, word1, word2;
    };
    // A half of 1 is 0x3C00. The words hold tiling U and V, offset U and V, then cosine and sine,
    // with the first of each pair in the high half. The default word 2 is therefore cosine 1 and
    // sine 0. For tiling 6, 0x4600 with bit 31 set gives 0xC600. halfPairReference takes the low
    // half first, so V comes before U in its arguments.
    const Case cases[] = {
        // defaults
        {"", 0x3C003C00u, 0u, 0x3C000000u},
        // tiling 2 x tile U 3 = 6 high, 2 low, "UV 2" in bit 31
        {"    Texture Tiling = 2\n    Tile U = 3\n    UV = 1\n", 0xC6004000u, 0u, 0x3C000000u},
        // cos 90 degrees is a tiny negative float: a signed zero
        {"    Rotation = 90\n", 0x3C003C00u, 0u, 0x80003C00u},
        {"    Offset U = 0.5\n    Offset V = -0.25\n", 0x3C003C00u, halfPairReference(-0.25f, 0.5f), 0x3C000000u},
        {"    Rotation = 30\n", 0x3C003C00u, 0u, halfPairReference(std::sin(30 * 0.017453292f), std::cos(30 * 0.017453292f))},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = uvMaterial(c.fields);
        RenderState state(SceneRenderOptions{});
        const Record r = bindRecord(m->getSubroutine(SlotTexture), MaterialRenderer::Raster, state);
        ASSERT_EQ(r.bytes.size(), 12u) << c.fields;
        EXPECT_EQ(r.word(0), c.word0) << c.fields;
        EXPECT_EQ(r.word(4), c.word1) << c.fields;
        EXPECT_EQ(r.word(8), c.word2) << c.fields;
    }
}

// Scripts set any float: nothing they set may reach the record as NaN, infinity, a value
// outside the field, or a stray "UV 2" bit from a negative product.
TEST(TextureRecord, OutOfRangeValuesAreClampedBeforePacking)
{
    struct Case {
        float tiling, tileU, tileV, offsetU, rotation;
        int uv;
        uint32_t word0, word1;
    };
    // The limits apply to the factors before they are multiplied. With tiling and tile U at 1e9
    // the high half is 100 x 10 = 1000, while the low half is 100 x 1 = 100.
    const Case cases[] = {
        {1, -1, 1, 0, 0, 0, 0x00003C00u, 0u},                                    // negative product: 0, bit 31 clear
        {kTextureNaN, 1, 1, 0, 0, 0, 0x3C003C00u, 0u},                                  // NaN: the default 1
        {1e9f, 1e9f, 1, 0, 0, 0, halfPairReference(100, 1000), 0u},               // clamped to 100 x 10
        {1, 1, 1, 7.0f, 0, 0, 0x3C003C00u, halfPairReference(0, 1)},              // offset clamped to 1
        {1, 1, 1, kTextureNaN, kTextureNaN, 0, 0x3C003C00u, 0u},                                // NaN offset and rotation
        {1, 1, 1, 0, 0, 5, 0xBC003C00u, 0u},                                      // a bad UV index counts as UV 2
        {1, 1, 1, 0, 0, -3, 0x3C003C00u, 0u},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = uvMaterial();
        // Written to the layer data directly, the way a script would, so the checks made while
        // packing are the ones under test.
        auto* d = static_cast<SRTextureData*>(m->getSubroutine(SlotTexture)->getLayerData(0));
        d->tiling = c.tiling;
        d->tileU = c.tileU;
        d->tileV = c.tileV;
        d->offsetU = c.offsetU;
        d->rotation = c.rotation;
        d->uvChannel = c.uv;
        RenderState state(SceneRenderOptions{});
        const Record r = bindRecord(m->getSubroutine(SlotTexture), MaterialRenderer::Raster, state);
        EXPECT_EQ(r.word(0), c.word0) << c.tiling << " " << c.tileU << " " << c.uv;
        EXPECT_EQ(r.word(4), c.word1) << c.offsetU;
        // The rotation is 0 or NaN in these cases, and both must pack as cosine 1 and sine 0.
        EXPECT_EQ(r.word(8), 0x3C000000u) << c.rotation;
    }
}

// The matrix scales by the tiling, turns about the UV centre and shifts by the offset,
// applied to a point; by default it leaves a UV where it is.
TEST(TextureMatrix, TilingRotationAboutTheCentreAndOffset)
{
    // Unlike the shader's two orders, the matrix applies the offset first, then the turn, and the
    // tiling last. The second case has all three parts, so any other order would give a different
    // point.
    struct Case {
        float tiling, tileU, tileV, rotation, offsetU, offsetV;
        float u, v, expectU, expectV;
    } cases[] = {
        {1, 1, 1, 0, 0, 0, 0.3f, 0.8f, 0.3f, 0.8f},
        // (0.3, 0.8) + offset - 0.5 = (0.05, 0.2); turned 90 degrees (-0.2, 0.05); + 0.5
        // = (0.3, 0.55); scaled by (2, 1).
        {2, 1, 0.5f, 90, 0.25f, -0.1f, 0.3f, 0.8f, 0.6f, 0.55f},
        // The centre stays under a half turn.
        {1, 1, 1, 180, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f},
        {1, 1, 1, 180, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f},
        // Out-of-range values are clamped as for the record: offset 7 counts as 1.
        {1, 1, 1, 0, 7.0f, 0, 0.25f, 0.25f, 1.25f, 0.25f},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = uvMaterial();
        auto* d = static_cast<SRTextureData*>(m->getSubroutine(SlotTexture)->getLayerData(0));
        d->tiling = c.tiling;
        d->tileU = c.tileU;
        d->tileV = c.tileV;
        d->rotation = c.rotation;
        d->offsetU = c.offsetU;
        d->offsetV = c.offsetV;
        // The point has w = 1 so that the offset takes part in the product.
        const vec4 t = d->getTextureMatrix().mulPoint(vec4(c.u, c.v, 0.0f, 1.0f));
        EXPECT_NEAR(t.x, c.expectU, 1e-5f) << c.tiling << " " << c.rotation << " " << c.offsetU;
        EXPECT_NEAR(t.y, c.expectV, 1e-5f) << c.tiling << " " << c.rotation << " " << c.offsetU;
        EXPECT_NEAR(t.z, 0.0f, 1e-6f);
    }
}

TEST(TextureRecord, UdimHasOnlySamplerFieldsAndAPlainTransform)
{
    SmartReference<Material> m = materialFromText("@Sub SRTexture = SRTextureUdim\n    Aniso = 2\n    Filter = 0\n@End\n");
    MaterialSubroutine* sub = m->getSubroutine(SlotTexture);
    // The tiling, offset and rotation fields are not offered by this class, yet its record must
    // still hold the transform that leaves a UV unchanged, as checked at the end.
    ASSERT_EQ(sub->getFieldCount(0), 2u);
    // The cast selects the lookup by index. getField also takes a name, and a literal 0 could
    // convert to a null pointer as well.
    EXPECT_STREQ(sub->getField(size_t(0), 0)->name.c_str(), "Aniso");
    EXPECT_STREQ(sub->getField(size_t(1), 0)->name.c_str(), "Filter");
    EXPECT_EQ(sub->getTextureMode(), TextureModeUDIM);
    EXPECT_TRUE(sub->isUDIM());
    // The UV class's channel list has no label text; its key stays "UV".
    SmartReference<Material> uv = uvMaterial("    UV = 1\n");
    MatField* channel = uv->getSubroutine(SlotTexture)->getField("UV", 0);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->label(), "");
    RenderState state(SceneRenderOptions{});
    const Record r = bindRecord(sub, MaterialRenderer::Raster, state);
    EXPECT_EQ(r.word(0), 0x3C003C00u);
    EXPECT_EQ(r.word(4), 0u);
    EXPECT_EQ(r.word(8), 0x3C000000u);
}

TEST(TextureSampler, SettingsFromTheFields)
{
    struct Case {
        int wrap, aniso;
        bool filter;
        uint8_t address, filterMode, anisotropy;
    };
    // The anisotropy index is an exponent of two: 0 gives 1, 3 gives 8 and 4 gives 16. An index of
    // 9 ends at 16 too. Wrap indices 0 to 2 pass straight through as the address mode.
    const Case cases[] = {
        {0, 4, true, 0, 1, 16}, {1, 0, true, 1, 1, 1}, {2, 3, true, 2, 1, 8},
        {1, 4, false, 1, 0, 1},  // no filtering: nearest and anisotropy 1 whatever "Aniso" says
        {7, 9, true, 1, 1, 16},  // bad indices: repeat, the largest anisotropy
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = uvMaterial();
        auto* d = static_cast<SRTextureData*>(m->getSubroutine(SlotTexture)->getLayerData(0));
        d->wrap = c.wrap;
        d->anisotropy = c.aniso;
        d->filter = c.filter;
        // The arguments are the LOD bias and the largest LOD, which come from the caller and not
        // from the fields.
        const rux::SamplerDesc desc = d->samplerDesc(-2.0f, FLT_MAX);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(desc.wrap[axis], c.address) << c.wrap;
        EXPECT_EQ(desc.minifyFilter, c.filterMode);
        EXPECT_EQ(desc.magnifyFilter, c.filterMode);
        EXPECT_EQ(desc.mipFilter, c.filterMode);
        EXPECT_EQ(desc.maxAnisotropy, c.anisotropy) << c.aniso;
        EXPECT_EQ(desc.lodBias, -2.0f);
    }
}

TEST(TextureSampler, RemadeOnlyWhenASettingChanges)
{
    SmartReference<Material> m = uvMaterial();
    auto* d = static_cast<SRTextureData*>(m->getSubroutine(SlotTexture)->getLayerData(0));
    d->getSampler(-2.0f, FLT_MAX);
    // The count after the first call is the baseline, so the test relies on differences and not on
    // how many samplers were made before. Repeating the same arguments must leave it unchanged.
    const uint32_t made = d->getSamplerCreations();
    d->getSampler(-2.0f, FLT_MAX);
    EXPECT_EQ(d->getSamplerCreations(), made);
    d->getSampler(0.0f, FLT_MAX);  // only the LOD bias changed
    EXPECT_EQ(d->getSamplerCreations(), made + 1);
    d->getSampler(0.0f, 4.0f);
    EXPECT_EQ(d->getSamplerCreations(), made + 2);
    // The fields of the layer data count as well as the arguments: this call repeats the previous
    // bias and limit, and the sampler must still be made again.
    d->anisotropy = 1;
    d->getSampler(0.0f, 4.0f);
    EXPECT_EQ(d->getSamplerCreations(), made + 3);

    // The hybrid indirect pass samples with its own bias and no LOD limit.
    SceneRenderOptions options;
    options.textureLodBias = -1.5f;
    options.textureMaxLod = 3.0f;
    options.hybridIndirectLodBias = 0.75f;
    RenderState state(options);
    float bias = 0, maxLod = 0;
    // Pass 5 takes the general bias and limit from the options, pass 17 the hybrid ones. Both
    // results come back through the last two arguments.
    SRTexture::samplerLod(5, &state, bias, maxLod);
    EXPECT_EQ(bias, -1.5f);
    EXPECT_EQ(maxLod, 3.0f);
    SRTexture::samplerLod(17, &state, bias, maxLod);
    EXPECT_EQ(bias, 0.75f);
    EXPECT_EQ(maxLod, FLT_MAX);
}

TEST(TextureBuild, EntriesAndDefinesPerClassAndPass)
{
    struct Case {
        const char* className;
        MaterialPass pass;
        std::vector<std::string> entries, defines;
    };
    // Passes 19 and 23 add the paint order define, for whichever class is built. Triplanar also
    // depends on the pass for its first entry: pass 5 uses the base mesh version, passes 18 and 19
    // the other one.
    const Case cases[] = {
        {"SRTextureUv", 0, {"texture/texture"}, {"MATERIAL_TEXTURE_MODE_UV"}},
        {"SRTextureUv", 19, {"texture/texture"}, {"MATERIAL_TEXTURE_MODE_UV", "TRANSFORMUV_ORDER_PAINT"}},
        {"SRTextureUdim", 23, {"texture/texture"}, {"MATERIAL_TEXTURE_MODE_UDIM", "TRANSFORMUV_ORDER_PAINT"}},
        {"SRTextureUdim", 5, {"texture/texture"}, {"MATERIAL_TEXTURE_MODE_UDIM"}},
        {"SRTextureTriplanar", 5, {"texture/triplanarInitBaseMesh", "texture/triplanar", "texture/texture"},
         {"MATERIAL_TEXTURE_MODE_TRIPLANAR"}},
        {"SRTextureTriplanar", 18, {"texture/triplanarInit", "texture/triplanar", "texture/texture"},
         {"MATERIAL_TEXTURE_MODE_TRIPLANAR"}},
        {"SRTextureTriplanar", 19, {"texture/triplanarInit", "texture/triplanar", "texture/texture"},
         {"MATERIAL_TEXTURE_MODE_TRIPLANAR", "TRANSFORMUV_ORDER_PAINT"}},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = materialFromText(std::string("@Sub SRTexture = ") + c.className + "\n@End\n");
        ShaderResourceDesc desc;
        m->getSubroutine(SlotTexture)->build(c.pass, desc);
        // Comparing whole vectors checks the order of the entries too, and fails on an extra one.
        EXPECT_EQ(builtNames(desc).entries, c.entries) << c.className << " pass " << c.pass;
        EXPECT_EQ(builtNames(desc).defines, c.defines) << c.className << " pass " << c.pass;
    }
}

TEST(TextureBuild, EveryEntryResolvesToAShaderFile)
{
    for (const char* name : {"SRTextureUv", "SRTextureUdim", "SRTextureTriplanar"}) {
        SmartReference<Material> m = materialFromText(std::string("@Sub SRTexture = ") + name + "\n@End\n");
        // Covers pass numbers 0 to 23, since the entries can differ from pass to pass. An entry is
        // a name without an extension and has to resolve for the fragment and the vertex stage
        // alike.
        for (MaterialPass pass = 0; pass < 24; ++pass) {
            ShaderResourceDesc desc;
            m->getSubroutine(SlotTexture)->build(pass, desc);
            for (const std::string& entry : builtNames(desc).entries) {
                EXPECT_TRUE(entryResolves(entry, "frag")) << entry;
                EXPECT_TRUE(entryResolves(entry, "vert")) << entry;
            }
        }
    }
}

TEST(TextureModes, QueriesPerClass)
{
    struct Case {
        const char* className;
        MaterialTextureMode mode;
        bool tiles, barycentrics;
    };
    for (const Case& c : {Case{"SRTextureUv", TextureModeUV, false, false},
                          Case{"SRTextureUdim", TextureModeUDIM, true, false},
                          Case{"SRTextureTriplanar", TextureModeTriplanar, false, true}}) {
        SmartReference<Material> m = materialFromText(std::string("@Sub SRTexture = ") + c.className + "\n@End\n");
        // The barycentrics query goes through the texture base class. The mode is asked of the
        // slot and of the material, which must agree.
        auto* sub = static_cast<SRTexture*>(m->getSubroutine(SlotTexture));
        EXPECT_EQ(sub->getTextureMode(), c.mode);
        EXPECT_EQ(m->getTextureMode(), c.mode);
        EXPECT_EQ(sub->isUDIM(), c.tiles);
        EXPECT_EQ(sub->needsBarycentrics(5), c.barycentrics);
        EXPECT_EQ(sub->getClassHashName(0), c.className);
        EXPECT_TRUE(sub->hasMultiLayerSupport());
        EXPECT_FALSE(sub->isSecondary());
    }
}

TEST(TextureTriplanar, RecordPlacesTheProjectorOnTheBounds)
{
    struct Case {
        const char* transform;  // position, rotation, scale
        bool withBounds;        // a scene whose material bounds are 0..2 on every axis
        float t[12];            // T = W x M, columns' xyz
    };
    // The projector maps its box to -1..1, so the scale is 1 / (half extent x projector scale).
    // The unit box gives 1 / 0.5 = 2, and with projector scale 2 it gives 1. At position 1 the map
    // is (x - 1) x 2, hence the translation -2. The bounds 0..2 give x - 1.
    const Case cases[] = {
        // No scene: the unit box, so the projector spans 0.5 around its position.
        {"0 0 0 0 0 0 1 1 1", false, {2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0}},
        {"1 0 0 0 0 0 1 1 1", false, {2, 0, 0, 0, 2, 0, 0, 0, 2, -2, 0, 0}},
        {"0 0 0 0 0 0 2 2 2", false, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        // Bounds centred on (1, 1, 1), half extent 1.
        {"0 0 0 0 0 0 1 1 1", true, {1, 0, 0, 0, 1, 0, 0, 0, 1, -1, -1, -1}},
    };
    // The hook is static and ignores its arguments, so it answers the same for any scene and
    // material. The cases without a scene must still get the unit box while it is set.
    SRTextureTriplanarData::findMaterialBounds = [](const Scene*, const Material*, AxisBounds& b) {
        b = AxisBounds(vec3(0, 0, 0), vec3(2, 2, 2));
        return true;
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = materialFromText(std::string("@Sub SRTexture = SRTextureTriplanar\n    Transform = ") +
                                                  c.transform + "\n    Edge Fade = 0.25\n@End\n");
        m->finalizeSubroutines();
        auto* d = static_cast<SRTextureTriplanarData*>(m->getSubroutine(SlotTexture)->getLayerData(0));
        RenderState state(SceneRenderOptions{});
        if (c.withBounds)
            state.scene = reinterpret_cast<const Scene*>(&state);  // any non-null scene; the hook answers
        // The layout in bytes: three transform words at 0, four columns of three floats at 12, the
        // same for normals at 60, and the edge fade at 108, which makes 12 + 48 + 48 + 4 = 112.
        uint8_t out[112] = {};
        SRTextureTriplanar::packRecord(*d, &state, matrix(), out);
        Record r;
        r.bytes.assign(out, out + 112);
        EXPECT_EQ(r.word(0), 0x3C003C00u);
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(r.real(12 + 4 * i), c.t[i], 1e-5f) << c.transform << " element " << i;
        // An unrotated projector leaves normals as they are.
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(r.real(60 + 4 * i), (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f, 1e-5f) << i;
        EXPECT_EQ(r.real(108), 0.25f);
    }
    // Cleared so that later tests do not get these bounds. The loop uses EXPECT and no ASSERT, so
    // a failed check still reaches this line.
    SRTextureTriplanarData::findMaterialBounds = nullptr;
}

TEST(TextureTriplanar, RotatedProjectorAndMeshTransform)
{
    SmartReference<Material> m =
        materialFromText("@Sub SRTexture = SRTextureTriplanar\n    Transform = 0 0 0 0 90 0 2 2 2\n@End\n");
    m->finalizeSubroutines();
    auto* d = static_cast<SRTextureTriplanarData*>(m->getSubroutine(SlotTexture)->getLayerData(0));
    RenderState state(SceneRenderOptions{});
    state.meshTransform.translate(0, 0, 3);
    uint8_t out[112] = {};
    SRTextureTriplanar::packRecord(*d, &state, matrix(), out);
    Record r;
    r.bytes.assign(out, out + 112);
    // W is a 90 degree turn about Y (unit scale on the unit box); a point at the mesh's
    // origin sits at (0, 0, 3) in the world, at (-3, 0, 0) in the projector.
    matrix w;
    // W takes world positions into the projector, so it turns by the opposite of the projector's
    // 90 degrees. The second argument 1 is the Y axis.
    w.rotate(-90, 1);
    const vec4 p = w.mulPoint(vec4(0, 0, 3, 1));
    // Bytes 48 to 59 are the fourth column, the translation: 12 + 3 columns x 12 bytes.
    EXPECT_NEAR(r.real(48), p.x, 1e-5f);
    EXPECT_NEAR(r.real(52), p.y, 1e-5f);
    EXPECT_NEAR(r.real(56), p.z, 1e-5f);
    EXPECT_NEAR(p.x, -3.0f, 1e-5f);
    // The mesh only moves, so normals turn by the projector's rotation alone: the
    // transpose of W's rotation, a 90 degree turn about Y.
    matrix back;
    back.rotate(90, 1);
    // The record stores three floats per column, 12 bytes apart, while the matrix holds four per
    // column, hence the two different strides.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(r.real(60 + 12 * c + 4 * row), back[4 * c + row], 1e-5f) << c << " " << row;
    // The text gives no "Edge Fade" here, so the check asks just for a number and not for a
    // particular value.
    EXPECT_FALSE(std::isnan(r.real(108)));
}

// Text written by a material must read back to the same text and the same hash. The second hash
// check makes sure the values really enter the hash, since a hash blind to them would pass the
// first.
TEST(TextureText, NonDefaultValuesRoundTripByteForByte)
{
    for (const char* block : {"@Sub SRTexture = SRTextureUv\n    UV = 1\n    Texture Tiling = 3\n    Tile U = 2\n"
                              "    Offset U = 0.25\n    Tile V = 0.5\n    Offset V = -0.5\n    Rotation = 45\n"
                              "    Wrap = 2\n    Aniso = 1\n    Filter = 0\n@End\n",
                              "@Sub SRTexture = SRTextureUdim\n    Aniso = 3\n    Filter = 0\n@End\n",
                              "@Sub SRTexture = SRTextureTriplanar\n    Texture Tiling = 4\n    Edge Fade = 0.75\n"
                              "    Aniso = 0\n    Transform = 1 2 3 10 20 30 2 2 2\n@End\n"}) {
        SmartReference<Material> m = materialFromText(block);
        const std::string text = m->toString();
        SmartReference<Material> back(new Material());
        ASSERT_TRUE(back->fromString(text.c_str()));
        EXPECT_EQ(back->toString(), text);
        EXPECT_EQ(m->getSubroutine(SlotTexture)->getHash(), back->getSubroutine(SlotTexture)->getHash()) << block;
        // The first line of the block plus "@End" gives the same class with all its fields at
        // their defaults, and its hash must differ.
        EXPECT_NE(m->getSubroutine(SlotTexture)->getHash(),
                  materialFromText(std::string(block).substr(0, std::string(block).find('\n') + 1) + "@End\n")
                      ->getSubroutine(SlotTexture)
                      ->getHash())
            << block;
    }
}
