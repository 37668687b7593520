/*
 * Checks the height, vector and parallax map displacement classes. Tests build a material from a
 * text block, optionally with extra layers, then set fields directly on the layer data so that
 * even out-of-range values and NaN reach the packing code. Records are bound for a given renderer
 * and read back by byte offset, and builds are compared by entry and define names. The remaining
 * tests cover class queries, the extra inputs parallax binds for layered materials, and the text
 * form with its retired names.
 */
#include "core/AxisBounds.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MaterialLayerCompositor.h"
#include "material/subroutines/DisplacementTestSupport.h"
#include "material/subroutines/SRDisplacement.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qorv;
using namespace qorv::testing;

namespace {

// The fields must be complete lines ending in a newline, because "@End" is appended directly after
// them.
SmartReference<Material> displacementMaterial(const char* className, const std::string& fields = std::string())
{
    return materialFromText(std::string("@Sub SRDisplacement = ") + className + "\n" + fields + "@End\n");
}

// A material with the given visible layer count above a mask compositor.
SmartReference<Material> layered(const char* className, uint32_t layers)
{
    // The base layer comes with the material, so a count of 2 adds only layer 1 and a count of 1
    // adds none.
    SmartReference<Material> m = displacementMaterial(className);
    m->setCompositionMode(LayeringMask);
    for (uint32_t i = 1; i < layers; ++i)
        m->addLayer(i);
    return m;
}

// An empty texture set: the field's reference is set but holds no texture.
void setEmptyMap(MaterialSubroutine* sub, uint32_t layer)
{
    // The casts act as a type test: only the one matching the layer's data class succeeds, so one
    // helper serves all three classes. With the reference set but no texture, the record's handle
    // stays 0 while the terms that depend on having a map are still applied.
    MaterialSubroutineData* d = sub->getLayerData(layer);
    if (auto* h = dynamic_cast<SRDisplacementHeightData*>(d))
        h->map = TextureResourceSet::create();
    if (auto* v = dynamic_cast<SRDisplacementVectorData*>(d))
        v->map = TextureResourceSet::create();
    if (auto* p = dynamic_cast<SRDisplacementParallaxMapData*>(d))
        p->map = TextureResourceSet::create();
}

}  // namespace

TEST(DisplacementHeight, LayersAfterTheBaseStartAtFullScale)
{
    // The base layer and an added layer have different defaults: 0.05 around 0.5 for the first, 1
    // around 0 for the second.
    SmartReference<Material> m = layered("SRDisplacementHeight", 2);
    MaterialSubroutine* sub = m->getSubroutine(SlotDisplacement);
    float scale = 0, centre = 0;
    ASSERT_TRUE(sub->getValueFloat("Scale", scale, 0));
    ASSERT_TRUE(sub->getValueFloat("Scale Center", centre, 0));
    EXPECT_EQ(scale, 0.05f);
    EXPECT_EQ(centre, 0.5f);
    ASSERT_TRUE(sub->getValueFloat("Scale", scale, 1));
    ASSERT_TRUE(sub->getValueFloat("Scale Center", centre, 1));
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(centre, 0.0f);
}

TEST(DisplacementHeight, RecordPerRenderer)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    // A size of 0 means the renderer gets no record. The f fields are named after their byte
    // offsets: 4 is the contrast, 8 its bias, 12 the scale and 16 the centre shift. In the first
    // component view row the bias is (1 - 0.5) * 0.5 + 0.25 = 0.5 and the shift is -0.25 * 0.5 =
    // -0.125.
    struct Case {
        MaterialRenderer renderer;
        float scale, scaleCenter, contrast, contrastCenter, offset;
        bool relative, map;
        size_t size;
        float f4, f8, f12, f16;
    };
    const Case cases[] = {
        // Only the surface fill, the deformation and the component view read the record.
        {MaterialRenderer::Raster, 0.5f, 0.5f, 1, 0.5f, 0, false, false, 0, 0, 0, 0, 0},
        {MaterialRenderer::Hybrid, 0.5f, 0.5f, 1, 0.5f, 0, false, false, 0, 0, 0, 0, 0},
        // The surface fill reads the raw map whatever the fields say.
        {MaterialRenderer::PaintFill, 0.5f, 0.25f, 0.5f, 0.5f, 0.3f, true, true, 20, 1, 0, 1, 0},
        // Relative scale on a 2 x 1 x 4 object: times 4.
        {MaterialRenderer::MeshDeform, 0.5f, 0.5f, 1, 0.5f, 0, true, false, 20, 1, 0, 2, 0},
        {MaterialRenderer::MeshDeform, 0.5f, 0.5f, 1, 0.5f, 0, true, true, 20, 1, 0, 2, -1},
        {MaterialRenderer::ComponentView, 0.5f, 0.25f, 0.5f, 0.5f, 0.25f, false, true, 20, 0.5f, 0.5f, 0.5f, -0.125f},
        // NaN takes the field's default, out-of-range values the field's limits.
        {MaterialRenderer::ComponentView, kNaN, 2.0f, 5.0f, kNaN, -3.0f, false, true, 20, 1, -1, 0.05f, -0.05f},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = displacementMaterial("SRDisplacementHeight");
        MaterialSubroutine* sub = m->getSubroutine(SlotDisplacement);
        // Writing to the data directly goes around the text reader and the setters, so the limits
        // seen in the record come from the binding step itself.
        auto* d = static_cast<SRDisplacementHeightData*>(sub->getLayerData(0));
        d->scale = c.scale;
        d->scaleCenter = c.scaleCenter;
        d->contrast = c.contrast;
        d->contrastCenter = c.contrastCenter;
        d->offset = c.offset;
        d->relativeScale = c.relative;
        // Without a map the centre shift is 0; with one it is minus centre times the final scale,
        // so the relative row gives -0.5 * 2 = -1.
        if (c.map)
            setEmptyMap(sub, 0);
        RenderState state(SceneRenderOptions{});
        // The box measures 2 x 1 x 4 and its longest side is 4. A relative scale of 0.5 therefore
        // becomes 2 in the record.
        state.meshLocalBounds = AxisBounds(vec3(-1, 0, 0), vec3(1, 1, 4));
        const Record r = bindRecord(sub, c.renderer, state);
        ASSERT_EQ(r.bytes.size(), c.size) << uint32_t(c.renderer);
        if (!c.size)
            continue;
        EXPECT_EQ(r.word(0), 0u);  // no texture: handle 0
        EXPECT_FLOAT_EQ(r.real(4), c.f4) << uint32_t(c.renderer);
        EXPECT_FLOAT_EQ(r.real(8), c.f8) << uint32_t(c.renderer);
        EXPECT_FLOAT_EQ(r.real(12), c.f12) << uint32_t(c.renderer);
        EXPECT_FLOAT_EQ(r.real(16), c.f16) << uint32_t(c.renderer);
    }
}

TEST(DisplacementVector, RecordFlipsAndCentres)
{
    // s is the signed scale per axis at offsets 4 to 12, and t the shift at 16 to 24, equal to
    // -centre * s when a map is set and 0 otherwise. In the second row x has scale -2 and centre
    // 0.5, so its shift is 1.
    struct Case {
        bool flip[3];
        float scale, centre;
        bool map, relative, tangent;
        float s[3], t[3], extent;
    };
    const Case cases[] = {
        {{false, true, false}, 2, 0.5f, false, false, false, {2, -2, 2}, {0, 0, 0}, 1},
        {{true, false, true}, 2, 0.5f, true, true, true, {-2, 2, -2}, {1, -1, 1}, 4},
        {{false, false, false}, 9, 0.25f, true, false, false, {4, 4, 4}, {-1, -1, -1}, 1},  // scale clamped to 4
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = displacementMaterial("SRDisplacementVector");
        MaterialSubroutine* sub = m->getSubroutine(SlotDisplacement);
        auto* d = static_cast<SRDisplacementVectorData*>(sub->getLayerData(0));
        for (int i = 0; i < 3; ++i)
            d->flip[i] = c.flip[i];
        d->scale = c.scale;
        d->scaleCenter = c.centre;
        d->relativeScale = c.relative;
        d->tangentSpace = c.tangent;
        if (c.map)
            setEmptyMap(sub, 0);
        RenderState state(SceneRenderOptions{});
        state.meshLocalBounds = AxisBounds(vec3(0, 0, 0), vec3(2, 1, 4));
        // Raster and surface fill must leave nothing pending for this class; the mesh deformation
        // renderer gets the record.
        EXPECT_TRUE(bindRecord(sub, MaterialRenderer::Raster, state).bytes.empty());
        EXPECT_TRUE(bindRecord(sub, MaterialRenderer::PaintFill, state).bytes.empty());
        const Record r = bindRecord(sub, MaterialRenderer::MeshDeform, state);
        ASSERT_EQ(r.bytes.size(), 36u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(r.real(4 + 4 * i), c.s[i]) << i;
            EXPECT_FLOAT_EQ(r.real(16 + 4 * i), c.t[i]) << i;
        }
        // Unlike the height class, the object size is not multiplied into the scale. It has its
        // own word, which is 1 when the scale is not relative.
        EXPECT_FLOAT_EQ(r.real(28), c.extent);
        EXPECT_EQ(r.word(32), c.tangent ? 1u : 0u);
    }
}

TEST(DisplacementParallax, RecordQualityAndLayerIndex)
{
    // word8 packs the quality in the low two bits and the record index above them. Quality 1 with
    // index 3 gives 1 | (3 << 2) = 13. The index is filled in only with two visible layers and for
    // raster or hybrid; otherwise the word is the plain quality.
    struct Case {
        uint32_t layers;
        MaterialRenderer renderer;
        int quality;
        size_t size;
        uint32_t word8;
    };
    const Case cases[] = {
        {1, MaterialRenderer::MeshDeform, 1, 0, 0},
        {1, MaterialRenderer::Raster, 2, 20, 2},
        {1, MaterialRenderer::Raster, 9, 20, 2},  // clamped to "High"
        // Two visible layers: the record index (used / stride = 3) from bit 2.
        {2, MaterialRenderer::Raster, 1, 20, 1 | (3 << 2)},
        {2, MaterialRenderer::Hybrid, 0, 20, 0 | (3 << 2)},
        // Not for the surface fill and the component view.
        {2, MaterialRenderer::PaintFill, 1, 20, 1},
        {2, MaterialRenderer::ComponentView, 1, 20, 1},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = layered("SRDisplacementParallaxMap", c.layers);
        MaterialSubroutine* sub = m->getSubroutine(SlotDisplacement);
        auto* d = static_cast<SRDisplacementParallaxMapData*>(sub->getLayerData(0));
        d->quality = c.quality;
        d->contrast = 0.5f;
        d->contrastCenter = 0.5f;
        d->offset = 0.125f;
        setEmptyMap(sub, 0);
        // The binder is first filled with 60 committed bytes at a stride of 20, as if three
        // records were already there, so the next one has index 3. An empty binder would give
        // index 0, and an index that was never written would go unnoticed.
        Binder binder;
        binder.stride = 20;
        binder.reserve(60);
        binder.pending = 60;
        binder.commit();
        RenderState state(SceneRenderOptions{});
        // Only the bytes left pending by this bind come back, so the 60 bytes of filler do not
        // shift the offsets below.
        const Record r = bindRecord(sub, c.renderer, state, 0, &binder);
        ASSERT_EQ(r.bytes.size(), c.size) << uint32_t(c.renderer);
        if (!c.size)
            continue;
        EXPECT_EQ(r.word(0), 0u);
        EXPECT_EQ(r.word(4), 0u);  // an empty map set packs no depth
        EXPECT_EQ(r.word(8), c.word8) << uint32_t(c.renderer) << " layers " << c.layers;
        EXPECT_FLOAT_EQ(r.real(12), 0.5f);
        // The bias is (1 - contrast) * centre + offset = 0.5 * 0.5 + 0.125 = 0.375.
        EXPECT_FLOAT_EQ(r.real(16), 0.375f);
    }
}

TEST(DisplacementBuild, EntriesAndDefinesPerClassAndPass)
{
    struct Case {
        const char* className;
        uint32_t layers;
        MaterialPass pass;
        std::vector<std::string> entries, defines;
    };
    // Parallax is expected to set both defines in this order for each listed pass, including pass
    // 18, where it adds no entry.
    const std::vector<std::string> parallax = {"DISPLACEMENT_PARALLAX", "DISPLACEMENT"};
    // The layer count changes the parallax entry only in some passes: 5 has a one-layer and a
    // layered version, while shadow pass 6 with two layers uses the same entry as pass 7 with one.
    const Case cases[] = {
        {"SRDisplacementHeight", 1, 4, {"displacement/height"}, {}},
        {"SRDisplacementHeight", 1, 23, {"displacement/height"}, {}},
        {"SRDisplacementHeight", 1, 5, {}, {}},
        {"SRDisplacementVector", 1, 18, {"displacement/vector"}, {"DISPLACEMENT_VECTOR_OUTPUT"}},
        {"SRDisplacementVector", 1, 19, {}, {"DISPLACEMENT_VECTOR_OUTPUT"}},
        {"SRDisplacementParallaxMap", 1, 5, {"displacement/parallaxMap"}, parallax},
        {"SRDisplacementParallaxMap", 2, 5, {"displacement/layeredParallaxMap"}, parallax},
        {"SRDisplacementParallaxMap", 2, 0, {"displacement/layeredParallaxMap"}, parallax},
        {"SRDisplacementParallaxMap", 2, 6, {"displacement/shadowMapParallaxMap"}, parallax},
        {"SRDisplacementParallaxMap", 1, 7, {"displacement/shadowMapParallaxMap"}, parallax},
        {"SRDisplacementParallaxMap", 2, 9, {"displacement/componentViewParallaxMap"}, parallax},
        {"SRDisplacementParallaxMap", 1, 19, {"displacement/paintParallaxMap"}, parallax},
        {"SRDisplacementParallaxMap", 1, 23, {"displacement/paintParallaxMap"}, parallax},
        {"SRDisplacementParallaxMap", 1, 18, {}, parallax},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = layered(c.className, c.layers);
        ShaderResourceDesc desc;
        m->getSubroutine(SlotDisplacement)->build(c.pass, desc);
        EXPECT_EQ(builtNames(desc).entries, c.entries) << c.className << " pass " << c.pass << " layers " << c.layers;
        EXPECT_EQ(builtNames(desc).defines, c.defines) << c.className << " pass " << c.pass;
    }
    // Hiding the second layer goes back to the one-layer march.
    SmartReference<Material> m = layered("SRDisplacementParallaxMap", 2);
    // The layer still exists but is hidden, so the choice of entry must follow the visible layers
    // and not the number of layers held.
    m->setMaterialLayerVisibilityIncremental(1, false);
    ShaderResourceDesc desc;
    m->getSubroutine(SlotDisplacement)->build(5, desc);
    EXPECT_EQ(builtNames(desc).entries, std::vector<std::string>{"displacement/parallaxMap"});
}

TEST(DisplacementBuild, EveryEntryResolvesToAShaderFile)
{
    for (const char* name : {"SRDisplacementHeight", "SRDisplacementVector", "SRDisplacementParallaxMap"})
        for (uint32_t layers : {1u, 2u}) {
            SmartReference<Material> m = layered(name, layers);
            // Walks passes 0 to 23 for one and two layers, so an entry chosen in a pass that the
            // table above does not list is still looked up.
            for (MaterialPass pass = 0; pass < 24; ++pass) {
                ShaderResourceDesc desc;
                m->getSubroutine(SlotDisplacement)->build(pass, desc);
                for (const std::string& entry : builtNames(desc).entries) {
                    // Vertex movers need a vertex file; parallax works in the pixel stages.
                    const bool moves = entry == "displacement/height" || entry == "displacement/vector";
                    EXPECT_TRUE(entryResolves(entry, moves ? "vert" : "frag")) << entry;
                    // For height and vector this comes on top of the vertex lookup, so their
                    // entries must resolve for both stages. For parallax it repeats the fragment
                    // lookup.
                    EXPECT_TRUE(entryResolves(entry, "frag")) << entry;
                }
            }
        }
}

TEST(DisplacementQueries, HashNamesBlendModesAndDeformation)
{
    // An empty hash name is expected for renderers outside hashedFor. For example, the vector
    // class returns its name for 5 and 6 and an empty string for 0.
    struct Case {
        const char* className;
        std::vector<uint32_t> hashedFor;  // renderers whose class hash name is the class name
        bool acceptsAdd, deforms;
    };
    const Case cases[] = {
        {"SRDisplacementHeight", {3, 5, 6}, true, true},
        {"SRDisplacementVector", {5, 6}, false, true},
        {"SRDisplacementParallaxMap", {0, 1, 2, 3, 6, 7}, true, false},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = displacementMaterial(c.className);
        MaterialSubroutine* sub = m->getSubroutine(SlotDisplacement);
        for (uint32_t renderer : {0u, 1u, 2u, 3u, 5u, 6u, 7u}) {
            const bool hashed = std::find(c.hashedFor.begin(), c.hashedFor.end(), renderer) != c.hashedFor.end();
            EXPECT_EQ(sub->getClassHashName(renderer), hashed ? std::string(c.className) : std::string())
                << c.className << " renderer " << renderer;
        }
        // Mode 2 is refused by the vector class alone, while mode 4 is accepted by all three.
        EXPECT_EQ(sub->isLayerValidBlendMode(2), c.acceptsAdd) << c.className;
        EXPECT_TRUE(sub->isLayerValidBlendMode(4));
        EXPECT_EQ(sub->hasDeformation(), c.deforms);
        // The material must report the same answer as its displacement subroutine.
        EXPECT_EQ(m->hasDeformation(), c.deforms);
    }
}

TEST(DisplacementParallax, BindsLayerInputsOnlyWhenLayered)
{
    struct Case {
        uint32_t layers;
        MaterialRenderer renderer;
        bool needs;
    };
    for (const Case& c : {Case{1, MaterialRenderer::Raster, false}, Case{2, MaterialRenderer::Raster, true},
                          Case{2, MaterialRenderer::Hybrid, true}, Case{2, MaterialRenderer::PaintFill, false},
                          Case{2, MaterialRenderer::MeshDeform, false}}) {
        SmartReference<Material> m = layered("SRDisplacementParallaxMap", c.layers);
        m->setSubroutine("UV", SlotTexture, nullptr, true);
        auto* sub = static_cast<SRDisplacement*>(m->getSubroutine(SlotDisplacement));
        SceneRenderer renderer(c.renderer);
        EXPECT_EQ(sub->needsBindDisplacement(&renderer), c.needs) << uint32_t(c.renderer) << " " << c.layers;
        EXPECT_EQ(m->needsBindDisplacement(&renderer), c.needs) << uint32_t(c.renderer) << " " << c.layers;

        // The topmost layer is bound: layer 1 when there are two, or the base when there is one.
        const uint32_t layer = c.layers - 1;
        auto* d = static_cast<SRDisplacementParallaxMapData*>(sub->getLayerData(layer));
        d->blendMode = 4;
        d->contrast = 0.25f;
        d->contrastCenter = 1.0f;
        d->offset = 0.5f;
        Binder binder;
        RenderState state(SceneRenderOptions{});
        // Called even when nothing is needed, so the bind itself has to hold back; the row then
        // checks that not a byte was committed.
        sub->bindDisplacement(&renderer, binder, &state, layer, d);
        if (!c.needs) {
            EXPECT_EQ(binder.used, 0u);
            continue;
        }
        // Texture transform (12 bytes), compositor weights, then the layer's 16 bytes.
        Binder compositorOnly;
        // The compositor's part is measured by binding it alone into a second binder, so the test
        // does not fix its size. These bytes are still pending there, whereas the displacement
        // bind has committed its own, hence the two different counters.
        m->getCompositor()->bindParams(compositorOnly, layer);
        const uint32_t compositorBytes = uint32_t(compositorOnly.pending);
        ASSERT_EQ(binder.used, 12u + compositorBytes + 16u);
        const uint8_t* bytes = binder.params.data();
        uint32_t words[4];
        std::memcpy(words, bytes + 12 + compositorBytes, 16);
        // The layer's four words are the blend mode, the map handle (0, as no map is set), the
        // contrast and the bias, here 0.75 * 1 + 0.5 = 1.25.
        EXPECT_EQ(words[0], 4u);
        EXPECT_EQ(words[1], 0u);
        EXPECT_EQ(words[2], floatBits(0.25f));
        EXPECT_EQ(words[3], floatBits(0.75f * 1.0f + 0.5f));
        uint32_t uv;
        std::memcpy(&uv, bytes, 4);
        // 0x3C00 is 1.0 as a half float, so the transform starts with the pair (1, 1).
        EXPECT_EQ(uv, 0x3C003C00u);
    }
}

TEST(DisplacementText, NonDefaultValuesRoundTripAndRetiredNames)
{
    for (const char* block :
         {"@Sub SRDisplacement = SRDisplacementHeight\n    Channel = 2\n    Scale = 0.25\n    Scale Center = 0.125\n"
          "    Contrast = 0.5\n    Contrast Center = 0.75\n    Offset = -0.25\n    Generate Normals = 1\n"
          "    Relative Scale = 0\n@End\n",
          "@Sub SRDisplacement = SRDisplacementVector\n    Tangent Space = 1\n    Flip X = 1\n    Flip Z = 1\n"
          "    Scale = 3\n    Scale Center = 0.5\n    Generate Normals = 1\n    Relative Scale = 1\n@End\n",
          "@Sub SRDisplacement = SRDisplacementParallaxMap\n    Channel = 3\n    Depth = 0.25\n    Depth Center = 0\n"
          "    Contrast = 0.5\n    Contrast Center = 0.25\n    Offset = 0.5\n    Quality = 2\n@End\n"}) {
        SmartReference<Material> m = materialFromText(block);
        // The text is written, read into a new material and written again; the two outputs must
        // match exactly.
        const std::string text = m->toString();
        SmartReference<Material> back(new Material());
        ASSERT_TRUE(back->fromString(text.c_str()));
        EXPECT_EQ(back->toString(), text);
        const std::string plain = m->getSubroutine(SlotDisplacement)->getClassName();
        // Guards the round trip above: if the values were dropped on the first read, both outputs
        // would still agree, but they would then equal the text of a material with defaults.
        EXPECT_NE(text, materialFromText("@Sub SRDisplacement = " + plain + "\n@End\n")->toString()) << plain;
    }

    // The retired parallax surface splits into a parallax displacement and normals.
    SmartReference<Material> split =
        materialFromText("@Sub SRSurface = SRSurfaceParallaxMap\n    Depth = 0.2\n    Flip Y = 0\n@End\n");
    ASSERT_TRUE(split->getSubroutine(SlotDisplacement) && split->getSubroutine(SlotSurface));
    EXPECT_EQ(split->getSubroutine(SlotDisplacement)->getClassName(), "SRDisplacementParallaxMap");
    EXPECT_EQ(split->getSubroutine(SlotSurface)->getClassName(), "SRSurfaceNormalMap");
    float depth = 0;
    EXPECT_TRUE(split->getSubroutine(SlotDisplacement)->getValueFloat("Depth", depth, 0));
    EXPECT_FLOAT_EQ(depth, 0.2f);
    // Starts as true so that the false checked below can only come from the getter.
    bool flipY = true;
    EXPECT_TRUE(split->getSubroutine(SlotSurface)->getValueBool("Flip Y", flipY, 0));
    EXPECT_FALSE(flipY);

    // Files that wrote the parallax map as "Displacement Map" load it into "Height Map".
    MaterialSubroutine* parallax = split->getSubroutine(SlotDisplacement);
    // The old name must lead to the very same field. The next check shows that a name which is no
    // alias, such as "Scale", yields null.
    EXPECT_EQ(parallax->getDeprecatedField("Displacement Map", 0), parallax->getField("Height Map", 0));
    EXPECT_EQ(parallax->getDeprecatedField("Scale", 0), nullptr);
    SmartReference<Material> height = displacementMaterial("SRDisplacementHeight");
    // The alias belongs to the parallax class alone; the height class does not know the old name.
    EXPECT_EQ(height->getSubroutine(SlotDisplacement)->getDeprecatedField("Displacement Map", 0), nullptr);
}
