// The effect base without a device: the type factory, the stored "EfBase" block with
// its untrusted counts and ids, clone, the hashes and keys.
#include "effects/Effect.h"
#include "effects/EffectFactory.h"
#include "effects/EffectDistort.h"
#include "effects/EffectFill.h"
#include "effects/EffectInvert.h"
#include "effects/EffectPaint.h"
#include "effects/EffectRasterized.h"
#include "texproject/LayerUtil.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "material/Material.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace qorv {
namespace {

// The factory installed for one test, the previous one put back after.
class EffectFactoryScope {
public:
    EffectFactoryScope()
    {
        mPrevious = getLayerEffectFactory();
        registerEffectServices();
    }
    ~EffectFactoryScope() { setLayerEffectFactory(std::move(mPrevious)); }

private:
    LayerEffectFactory mPrevious;
};

std::vector<uint8_t> effectTestBytes(const LayerEffect& effect)
{
    MemoryWriteStream out(1024, 1024);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

void effectTestRead(LayerEffect& effect, const std::vector<uint8_t>& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    effect.read(reader);
}

// An "EfBase" block of the caller's fields: a count, a hash array of `stored` values
// 1, 2, 3, ... and an id.
std::vector<uint8_t> effectTestBaseBlock(uint32_t numHash, uint32_t stored, int64_t uid)
{
    MemoryWriteStream out(1024, 1024);
    Serializer writer(&out, Serializer::HintSceneFile);
    WriteBlock block("EfBase", writer);
    block.write("numHash", numHash);
    std::vector<int64_t> hashes(stored);
    for (uint32_t i = 0; i < stored; ++i)
        hashes[i] = int64_t(i + 1);
    block.write("hashes", hashes.data(), stored);
    block.write("UID", uid);
    block.commit();
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

TEST(EffectFactory, MakesTheBuiltKindsAndRefusesOtherCodesWithTheirLetters)
{
    Layer owner;
    SmartReference<Effect> invert = allocateEffectByType(effectTypeCode("INVT"), &owner);
    ASSERT_TRUE(invert);
    EXPECT_NE(dynamic_cast<EffectInvert*>(invert.get()), nullptr);
    EXPECT_EQ(invert->getOwner(), &owner);
    EXPECT_EQ(invert->getLayerBaseName(), "Invert");
    EXPECT_EQ(invert->getType(), effectTypeCode("INVT"));

    struct Refused {
        uint32_t code;
        const char* logged;
    };
    const Refused refused[] = {
        {effectTypeCode("gdir"), "Invalid EffectType gdir"},
        {effectTypeCode("RSTR"), "Invalid EffectType RSTR"},
        // Bytes of a damaged file reach the log escaped, never as raw control bytes.
        {0x0141420Au, "Invalid EffectType \\x01AB\\x0A"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.logged);
        Log::clearLastError();
        EXPECT_FALSE(allocateEffectByType(r.code, &owner));
        std::string error;
        Log::getLastError(error);
        EXPECT_NE(error.find(r.logged), std::string::npos) << error;
    }
    // A known kind this build lacks is a warning: the layer keeps its other settings.
    // (Any kind still missing from the build serves.)
    const uint32_t missing = effectTypeCode("SPLN");
    const std::vector<uint32_t> built = builtEffectTypes();
    if (std::find(built.begin(), built.end(), missing) == built.end()) {
        EXPECT_FALSE(allocateEffectByType(missing, &owner));
        std::string logged;
        Log::getBuffer(logged, false);
        EXPECT_NE(logged.find("Effect type SPLN (Vector) is not available in this build"), std::string::npos);
    }
    EXPECT_TRUE(isKnownEffectType(effectTypeCode("gDIR")));
    EXPECT_FALSE(isKnownEffectType(effectTypeCode("RSTR")));
    EXPECT_EQ(effectLayerBaseName(effectTypeCode("HSVF")), "Hue / Saturation");
    EXPECT_EQ(effectLayerBaseName(effectTypeCode("gCGM")), "Carve Group Mask");
}

TEST(EffectFactory, TheLayerModelMakesEffectsThroughTheInstalledFactory)
{
    EffectFactoryScope factory;
    LayerProject project;
    Layer* layer = project.addChild(project.getRootLayer(), effectTypeCode("INVT"), false);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->effect);
    EXPECT_EQ(layer->effect->getType(), effectTypeCode("INVT"));
    EXPECT_EQ(layer->name, "Invert Layer");
}

// The installed services let the layers' library take a paint layer's effect for the
// rasterized and the paint effect it is, and no other kind for either.
TEST(EffectFactory, TheLayerUtilitiesTellRasterizedAndPaintEffects)
{
    EffectFactoryScope factory;
    Layer owner;
    const struct {
        uint32_t code;
        bool rasterized;
    } cases[] = {{kEffectTypePaint, true}, {effectTypeCode("INVT"), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        SmartReference<Effect> effect = allocateEffectByType(c.code, &owner);
        ASSERT_TRUE(effect);
        EffectRasterized* rasterized = LayerUtil::asRasterizedEffect(effect.get());
        EffectPaint* paint = LayerUtil::asPaintEffect(effect.get());
        EXPECT_EQ(rasterized != nullptr, c.rasterized);
        EXPECT_EQ(paint != nullptr, c.rasterized);
        if (rasterized)
            EXPECT_EQ(static_cast<LayerEffect*>(rasterized), static_cast<LayerEffect*>(effect.get()));
        if (paint)
            EXPECT_EQ(static_cast<LayerEffect*>(paint), static_cast<LayerEffect*>(effect.get()));
    }
    EXPECT_EQ(LayerUtil::asRasterizedEffect(nullptr), nullptr);
    EXPECT_EQ(LayerUtil::asPaintEffect(nullptr), nullptr);
}

// The project's fill-layer command hands the material over through the layer's effect.
TEST(EffectFactory, AFillLayerTheProjectMakesHoldsItsMaterial)
{
    EffectFactoryScope factory;
    LayerProject project;
    SmartReference<Material> wood(new Material());
    wood->name = "Wood";
    Layer* layer = project.guiAddFillLayer(wood.get());
    ASSERT_NE(layer, nullptr);
    auto* fill = dynamic_cast<EffectFill*>(layer->effect.get());
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->getSurface().getMaterial().get(), wood.get());
}

TEST(EffectHash, FnvOneVectorsAndTheProjectPart)
{
    EXPECT_EQ(Hash().byte(0).value, 0xaf63bd4c8601b7dfull);
    EXPECT_EQ(Hash().byte('a').value, 0xaf63bd4c8601b7beull);

    // Without a layer the project part is the basis: equal for two effects of a kind.
    EffectInvert a;
    EffectInvert b;
    const UDIMTile tile{1, 2};
    EXPECT_EQ(a.getHash(2, tile), b.getHash(2, tile));
    EXPECT_NE(a.getHash(2, tile), a.getHash(3, tile));
    EXPECT_NE(a.getHash(2, tile), a.getHash(2, UDIMTile{2, 1}));
    const uint64_t expected =
        Hash().mix(uint32_t(2)).mix(uint32_t(1)).mix(uint32_t(2)).mix(uint64_t(Hash::Basis)).value;
    EXPECT_EQ(a.getHash(2, tile), expected);

    // In a project the viewport level of detail enters the hash.
    EffectFactoryScope factory;
    LayerProject project;
    Layer* layer = project.addChild(project.getRootLayer(), effectTypeCode("INVT"), false);
    ASSERT_NE(layer, nullptr);
    const Effect* inProject = dynamic_cast<const Effect*>(layer->effect.get());
    ASSERT_NE(inProject, nullptr);
    project.options.usampP = 1;
    const uint64_t full = inProject->getHash(2, tile);
    EXPECT_NE(full, a.getHash(2, tile));
    project.options.usampP = 4;
    EXPECT_NE(inProject->getHash(2, tile), full);
    project.options.usampP = 1;
    EXPECT_EQ(inProject->getHash(2, tile), full);

    // The key follows the id, not the settings.
    EXPECT_NE(a.getKey(2, tile), b.getKey(2, tile));
    EXPECT_EQ(a.getKey(2, tile),
              Hash().mix(uint32_t(2)).mix(uint32_t(1)).mix(uint32_t(2)).mix(a.getUID()).value);
}

TEST(EffectChannels, RelevantOnlyForTheEffectsOwnChannelsBelow24)
{
    EffectInvert invert;
    EXPECT_TRUE(invert.relevant(0));
    EXPECT_TRUE(invert.relevant(2));
    EXPECT_TRUE(invert.relevant(23));
    EXPECT_FALSE(invert.relevant(16)); // directions are not inverted
    // "No channel" callers pass 24 or 0xFFFFFFFF: never a shift past the word.
    EXPECT_FALSE(invert.relevant(24));
    EXPECT_FALSE(invert.relevant(32));
    EXPECT_FALSE(invert.relevant(0xFFFFFFFFu));
}

TEST(EffectBaseBlock, StoredIdsAndHashCountsAreTakenOnlyWhenSound)
{
    {
        // UID 0 gets a fresh id; 5000 raises the counter so later ids lie above it.
        EffectInvert effect;
        effectTestRead(effect, effectTestBaseBlock(24, 24, 0));
        EXPECT_NE(effect.getUID(), 0u);
        EXPECT_EQ(effect.storedHashes[0], 1u);
        EXPECT_EQ(effect.storedHashes[23], 24u);
        effectTestRead(effect, effectTestBaseBlock(24, 24, 5000));
        EXPECT_EQ(effect.getUID(), 5000u);
        EffectInvert later;
        EXPECT_GT(later.getUID(), 5000u);
        Layer laterLayer;
        EXPECT_GT(laterLayer.uid, 5000u);
    }
    {
        // An id with the top bit set would drive the counter to wrap onto ids in use.
        EffectInvert effect;
        effectTestRead(effect, effectTestBaseBlock(24, 24, int64_t(0x8000000000000005ull)));
        EXPECT_NE(effect.getUID(), 0x8000000000000005ull);
        EXPECT_EQ(effect.getUID() >> 63, 0u);
        EffectInvert after;
        EXPECT_EQ(after.getUID() >> 63, 0u);
        EXPECT_GT(after.getUID(), effect.getUID());
    }
    struct CountCase {
        const char* what;
        uint32_t numHash;
        uint32_t stored;
        uint64_t expectFirst;
        uint64_t expectLast;
    };
    const CountCase cases[] = {
        // More than 24 stored and counted: the first 24 are kept.
        {"30 of 30", 30, 30, 1, 24},
        {"3 of 3", 3, 3, 1, 0xBB},
        // A count that disagrees with the field's size takes nothing.
        {"30 claimed, 24 stored", 30, 24, 0xAA, 0xBB},
        {"4294967295 claimed, 2 stored", 0xFFFFFFFFu, 2, 0xAA, 0xBB},
        {"0 of 0", 0, 0, 0xAA, 0xBB},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.what);
        EffectInvert effect;
        effect.storedHashes.fill(0xBB);
        effect.storedHashes[0] = 0xAA;
        effectTestRead(effect, effectTestBaseBlock(c.numHash, c.stored, 77));
        EXPECT_EQ(effect.storedHashes[0], c.expectFirst);
        EXPECT_EQ(effect.storedHashes[23], c.expectLast);
        EXPECT_EQ(effect.getUID(), 77u);
    }
    {
        // No block at all: nothing changes.
        EffectInvert effect;
        const uint64_t uid = effect.getUID();
        effectTestRead(effect, std::vector<uint8_t>());
        EXPECT_EQ(effect.getUID(), uid);
    }
}

TEST(EffectClone, TheCloneDiffersOnlyInItsId)
{
    EffectFactoryScope factory;
    LayerProject project;
    Layer* layer = project.addChild(project.getRootLayer(), effectTypeCode("INVT"), false);
    ASSERT_NE(layer, nullptr);
    Effect* source = dynamic_cast<Effect*>(layer->effect.get());
    ASSERT_NE(source, nullptr);
    for (uint32_t c = 0; c < 24; ++c)
        source->storedHashes[c] = 0x1000u + c;
    SmartReference<LayerEffect> copy = source->clone();
    ASSERT_TRUE(copy);
    const Effect* clone = dynamic_cast<const Effect*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->getUID(), source->getUID());
    EXPECT_EQ(clone->storedHashes, source->storedHashes);
    EXPECT_EQ(clone->getOwner(), layer);

    std::vector<uint8_t> a = effectTestBytes(*source);
    std::vector<uint8_t> b = effectTestBytes(*clone);
    ASSERT_EQ(a.size(), b.size());
    // The id is the last 8 bytes of the block's data.
    EXPECT_NE(std::memcmp(a.data() + a.size() - 8, b.data() + b.size() - 8, 8), 0);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() - 8), 0);
    uint64_t storedId = 0;
    std::memcpy(&storedId, b.data() + b.size() - 8, 8);
    EXPECT_EQ(storedId, clone->getUID());
}

// Every kind the factory makes reads its own blocks back to the same bytes; with
// $LANTRIX_TEST_IMAGES set the blocks of a new effect are kept as fx_<code>.blk (the
// fuzz target's seeds).
TEST(EffectFactory, EveryBuiltKindReadsItsOwnBlocksBack)
{
    const std::vector<uint32_t> codes = builtEffectTypes();
    EXPECT_GE(codes.size(), 2u);
    for (uint32_t code : codes) {
        const std::string name = Effect::typeCodeText(code);
        SCOPED_TRACE(name);
        SmartReference<Effect> source = allocateEffectByType(code, nullptr);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->getType(), code);
        EXPECT_EQ(source->getLayerBaseName(), effectLayerBaseName(code));
        const std::vector<uint8_t> bytes = effectTestBytes(*source);
        SmartReference<Effect> copy = allocateEffectByType(code, nullptr);
        effectTestRead(*copy, bytes);
        EXPECT_EQ(copy->getUID(), source->getUID());
        EXPECT_EQ(effectTestBytes(*copy), bytes);
        if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
            std::ofstream out(std::string(folder) + "/fx_" + name + ".blk", std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            EXPECT_TRUE(out.good());
        }
    }
}

TEST(EffectDistort, KeepsItsStoredSettingsAndHashesThem)
{
    EffectDistort source;
    source.pad = 7;
    source.frequency = 2.5f;
    source.amplitude = 0.75f;
    EffectDistort copy;
    effectTestRead(copy, effectTestBytes(source));
    EXPECT_EQ(copy.pad, 7u);
    EXPECT_EQ(copy.frequency, 2.5f);
    EXPECT_EQ(copy.amplitude, 0.75f);
    EXPECT_EQ(effectTestBytes(copy), effectTestBytes(source));
    const UDIMTile tile{0, 0};
    EXPECT_EQ(copy.getHash(2, tile), EffectDistort(source).getHash(2, tile)) << "the id is not hashed";
    copy.frequency = 3.0f;
    EXPECT_NE(copy.getHash(2, tile), source.getHash(2, tile));
    // The profile keys the result although it is not stored.
    EffectDistort profiled(source);
    profiled.curve.resetToDefault();
    EXPECT_NE(profiled.getHash(2, tile), source.getHash(2, tile));
    EXPECT_EQ(effectTestBytes(profiled), effectTestBytes(source));
    EXPECT_TRUE(source.dependsOnMesh());
    // Without "EfDIST" the values stay.
    EffectDistort kept;
    kept.pad = 3;
    effectTestRead(kept, effectTestBaseBlock(24, 24, 9));
    EXPECT_EQ(kept.pad, 3u);
}

TEST(EffectIdentity, TypeCodeTextAndStasisToken)
{
    EXPECT_EQ(Effect::typeCodeText(effectTypeCode("INVT")), "INVT");
    EXPECT_EQ(Effect::typeCodeText(0x00FF7F41u), "\\x00\\xFF\\x7FA");
    EffectInvert effect;
    EXPECT_EQ(effect.getEffectStasisToken(), Hash().mix(effect.getUID()).value);
}

TEST(EffectPanel, RowsBindSliderTextAndBoxToTheSameMember)
{
    SmartReference<AutoWindow> panel(new AutoWindow());
    float strength = 0.5f;
    int steps = 3;
    bool enabled = false;
    int calls = 0;
    ControlCallback count;
    count = [&calls]() { ++calls; };
    Slider* slider = Effect::placeFloat(panel.get(), "Strength", "painteffect_test_strength", strength, 0.0f, 10.0f,
                                        3.0f, count);
    Slider* intSlider = Effect::placeInt(panel.get(), "Steps", "painteffect_test_steps", steps, 1, 8, count);
    CheckBox* box = Effect::placeBool(panel.get(), "On", "painteffect_test_on", enabled, count);
    ASSERT_TRUE(slider && intSlider && box);
    EXPECT_EQ(slider->getMax(), 10.0f);
    EXPECT_EQ(slider->getLogScale(), 3.0f);
    EXPECT_EQ(intSlider->getLogScale(), 1.0f) << "integers are linear";

    // slider, text box, break; slider, text box, break; check box, break
    ASSERT_EQ(panel->getElementCount(), 8u);
    auto* text = dynamic_cast<TextBox*>(panel->getElement(1).get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(panel->getElement(2).get(), nullptr);
    text->setFocused(true);  // selects all
    text->focusedInputText("7.25");
    text->setFocused(false);  // commits
    EXPECT_EQ(strength, 7.25f);
    EXPECT_EQ(slider->getValue(), 7.25f) << "both controls show the member";
    EXPECT_EQ(calls, 1);
    slider->setValue(2.0f);
    EXPECT_EQ(strength, 2.0f);
    EXPECT_EQ(calls, 2);
    box->setChecked(true);
    EXPECT_TRUE(enabled);

    EffectInvert invert;
    AutoWindow* inside = invert.placeSettingsDrawer(panel.get());
    ASSERT_NE(inside, nullptr);
    auto* drawer = dynamic_cast<Drawer*>(panel->getElement(8).get());
    ASSERT_NE(drawer, nullptr);
    EXPECT_STREQ(drawer->getText(), "Invert Settings");
    EXPECT_EQ(drawer->getContainedWindow(), inside);
}

TEST(EffectPanel, ScriptingVariablesKeepTheirFirstEntry)
{
    EffectDistort effect;
    float first = 1.0f, second = 2.0f;
    effect.pyVars.trackValue("intensity", &first);
    effect.pyVars.trackValue("intensity", &second);
    bool flag = false;
    effect.pyVars.trackValue("flag", &flag);
    ASSERT_EQ(effect.pyVars.vars.size(), 2u);
    EXPECT_EQ(effect.pyVars.vars.at("intensity").member, &first);
    EXPECT_EQ(*effect.pyVars.vars.at("intensity").type, typeid(float));
    EXPECT_EQ(*effect.pyVars.vars.at("flag").type, typeid(bool));
}

} // namespace
} // namespace qorv
