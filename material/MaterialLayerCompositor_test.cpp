/*
 * Drives the layer compositors through the factory and reads results back as text, packed
 * parameter bytes, shader entries and callback counts. Each test makes its own compositors; it
 * casts to a concrete class where it needs data the base class does not expose. Two index scales
 * run side by side: getLayerSettings() and bindParams() take a layer index, while getBrightness(),
 * getChannel() and getMaskSettings() take a settings index one lower. A compositor made without a
 * predecessor gets its settings from finalize(), matchSettingCount(), addLayer() or a read text,
 * so one of these comes before the settings are touched.
 */
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialTestSupport.h"
#include "render/Binder.h"

#include <cstring>

#include <gtest/gtest.h>

using namespace qorv;
using qorv::testing::LogLines;

namespace {

// The argument order differs from the factory's: here change comes before rebuild and the
// predecessor comes after the layer count. The viewport preview callback is always null. The
// result is a null reference for an unknown mode.
SmartReference<MaterialLayerCompositor> make(MaterialLayeringMode mode, uint32_t layers,
                                             const MaterialLayerCompositor* previous = nullptr,
                                             Function<void()> change = nullptr, Function<void()> rebuild = nullptr)
{
    return createMaterialLayerCompositor(mode, rebuild, change, nullptr, previous, layers);
}

// The text starts with the mode word and has no closing "@End", so a caller that feeds it back to
// read() has to append one.
std::string textOf(const MaterialLayerCompositor& c)
{
    StringParse out;
    c.toString(out, Serializer::HintSceneFile);
    return out.str();
}

// The parser is local, so whatever follows the block's "@End" is lost. Tests that check where
// reading stopped call fromString() on a parser of their own.
void read(MaterialLayerCompositor& c, const std::string& text)
{
    StringParse in(text);
    c.fromString(in);
}

// Reads from the block that is still pending: b.used marks the end of the committed blocks, so
// after a commit() offset 0 means the start of the next block. Offsets are in bytes, and memcpy
// avoids an unaligned or wrongly typed access.
uint32_t u32(const Binder& b, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, b.params.data() + b.used + offset, 4);
    return v;
}

float f32(const Binder& b, size_t offset)
{
    float v;
    std::memcpy(&v, b.params.data() + b.used + offset, 4);
    return v;
}

}  // namespace

// The hash and the shader entries must tell the modes apart, so a wrong or swapped entry for one
// mode fails here by name.
TEST(MaterialLayerCompositor, ModesHashesAndShaderEntries)
{
    struct Case {
        MaterialLayeringMode mode;
        bool multi;
        const char* subroutine;
        const char* define;
    };
    const Case cases[] = {
        {LayeringNone, false, "compositor/null", "MATERIAL_LAYERING_MODE_NONE"},
        {LayeringMask, true, "compositor/mask", "MATERIAL_LAYERING_MODE_MASK"},
        {LayeringVertexColor, true, "compositor/vertexColor", "MATERIAL_LAYERING_MODE_VERTEX_COLOR"},
        {LayeringHeight, true, "compositor/height", "MATERIAL_LAYERING_MODE_HEIGHT"},
    };
    for (const Case& c : cases) {
        SmartReference<MaterialLayerCompositor> comp = make(c.mode, 1);
        ASSERT_TRUE(comp);
        EXPECT_EQ(comp->getCompositionMode(), c.mode);
        EXPECT_EQ(comp->supportsMultipleLayers(), c.multi);
        EXPECT_EQ(comp->getHash(), 177573u + c.mode);
        ShaderResourceDesc desc;
        // The define carries no value; its presence alone selects the mode, so an empty value is
        // expected below.
        comp->build(0, desc);
        ASSERT_EQ(desc.subroutines.size(), 1u);
        EXPECT_EQ(desc.subroutines[0].name, c.subroutine);
        ASSERT_EQ(desc.defines.size(), 1u);
        EXPECT_EQ(desc.defines[0].name, c.define);
        EXPECT_EQ(desc.defines[0].value, "");
        // The base layer has nothing beneath it to blend with, so it has no settings even in modes
        // with several layers.
        EXPECT_EQ(comp->getLayerSettings(0), nullptr);
    }
    // 7 is none of the four modes; the factory answers with null instead of falling back to None.
    EXPECT_FALSE(make(MaterialLayeringMode(7), 1));
}

TEST(MaterialLayerCompositor, NoneWritesItsWordAndIgnoresContent)
{
    SmartReference<MaterialLayerCompositor> none = make(LayeringNone, 1);
    EXPECT_EQ(textOf(*none), "None\n");
    // Even a mode without settings has to consume its block up to "@End". If it stopped earlier,
    // the rest of the block would be taken for material text by the next reader, which here must
    // find "after".
    StringParse in("@LayerSettings\n    @Settings\n    Brightness = 1\n@End\nafter");
    none->fromString(in);
    std::string rest;
    in.readWord(rest);
    EXPECT_EQ(rest, "after");
    EXPECT_EQ(none->getSettingCount(), 0u);
}

TEST(MaterialLayerCompositor, HeightReadFinalizeAndParameterBlock)
{
    SmartReference<MaterialLayerCompositor> height = make(LayeringHeight, 1);
    read(*height, "Channel = 2\n@End\n");
    // Three layers need two settings objects. The text held none, so finalize() pads with
    // defaults: brightness 0 and contrast 1.
    height->finalize(3);
    ASSERT_EQ(height->getSettingCount(), 2u);
    EXPECT_EQ(height->getBrightness(1), 0.0f);
    EXPECT_EQ(height->getContrast(1), 1.0f);
    EXPECT_EQ(static_cast<HeightMaterialLayerCompositor*>(height.get())->heightChannel, 2);
    // The same field object is expected, not an equal one.
    EXPECT_EQ(height->getPreviewChannel(), height->getField("Channel"));

    Binder base;
    // Layer 0 has no settings but still fills a whole block, with neutral values: contrast 1 and
    // offset 0. The height channel at byte 0 belongs to the compositor, so it is there for the
    // base layer too.
    height->bindParams(base, 0);
    ASSERT_EQ(base.pending, 16u);
    EXPECT_EQ(u32(base, 0), 2u);
    EXPECT_EQ(u32(base, 4), 0u);
    EXPECT_EQ(f32(base, 8), 1.0f);
    EXPECT_EQ(f32(base, 12), 0.0f);

    // Layer 1 is settings 0, not the settings 1 checked above.
    height->getLayerSettings(1)->brightness = 0.2f;
    height->getLayerSettings(1)->contrast = 1.5f;
    Binder layer;
    height->bindParams(layer, 1);
    EXPECT_EQ(f32(layer, 8), 1.5f);
    // The block holds a combined offset, not the raw brightness: 0.2 + 0.5 * (1 - 1.5) = -0.05,
    // which keeps contrast centred on 0.5. The render-to-texture inputs below must carry the same
    // value, or the two paths would blend differently.
    EXPECT_NEAR(f32(layer, 12), -0.05f, 1e-6f);
    const MaterialRenderToTextureInputs rtt = height->bindRenderToTexture(1);
    EXPECT_EQ(rtt.channelMask[2], 1.0f);  // a four-channel white texture, channel B
    EXPECT_NEAR(rtt.contrastBrightness[1], -0.05f, 1e-6f);

    // Out-of-range setting indexes read as defaults.
    EXPECT_EQ(height->getContrast(99), 1.0f);
    // The number getters have defaults to fall back on, but a settings object does not, so callers
    // of getLayerSettings() must check for null.
    EXPECT_EQ(height->getLayerSettings(99), nullptr);
}

TEST(MaterialLayerCompositor, SettingsTextRoundTripAndWarnings)
{
    SmartReference<MaterialLayerCompositor> height = make(LayeringHeight, 3);
    height->finalize(3);
    height->getLayerSettings(2)->brightness = 0.25f;
    const std::string text = textOf(*height);
    // The order is part of the format: the settings blocks from layer 1 upwards, then the
    // compositor's own fields. An unset texture is written as "nil".
    EXPECT_EQ(text,
              "Height\n@LayerSettings\n    @Settings\n    Brightness = 0\n    Contrast = 1\n    @SettingsEnd\n"
              "    @Settings\n    Brightness = 0.25\n    Contrast = 1\n    @SettingsEnd\n@LayerSettingsEnd\n"
              "    Height Map = nil\n    Channel = 0\n");
    SmartReference<MaterialLayerCompositor> copy = make(LayeringHeight, 1);
    read(*copy, text + "@End\n");
    // The copy was made for one layer, yet it holds two settings: reading takes the count from the
    // text, and matching it to the real layer count is a separate step.
    ASSERT_EQ(copy->getSettingCount(), 2u);
    EXPECT_EQ(copy->getBrightness(1), 0.25f);

    LogLines log;
    SmartReference<MaterialLayerCompositor> odd = make(LayeringVertexColor, 1);
    read(*odd, "VertexColor\n@LayerSettings\nBogus = Value\n    @Settings\n    Nope = 1\n    Channel = 3\n"
               "    @SettingsEnd\n@LayerSettingsEnd\n@End\n");
    // An unknown entry warns once for each of its words and does not end the block. The same holds
    // inside "@Settings", where "Channel = 3" after the unknown "Nope" must still be read.
    EXPECT_EQ(log.count("Unknown token 'Bogus' found in Material file while populating vertex color compositor settings"), 1u);
    EXPECT_EQ(log.count("Unknown token 'Value' found in Material file while populating vertex color compositor settings"), 1u);
    EXPECT_EQ(log.count("Unknown token 'Nope'"), 1u);
    ASSERT_EQ(odd->getSettingCount(), 1u);
    EXPECT_EQ(odd->getChannel(0), 3);
}

TEST(MaterialLayerCompositor, SettingsListOperations)
{
    SmartReference<MaterialLayerCompositor> c = make(LayeringVertexColor, 1);
    for (uint32_t layer = 1; layer <= 3; ++layer)
        c->addLayer(layer);
    for (uint32_t s = 0; s < 3; ++s)
        c->getLayerSettings(s + 1)->brightness = float(s + 1) / 10;  // a, b, c
    // The target is the layer's final position: a, b, c becomes b, c, a, or 0.2, 0.3, 0.1.
    c->moveLayer(1, 3);
    EXPECT_EQ(c->getBrightness(0), 0.2f);
    EXPECT_EQ(c->getBrightness(1), 0.3f);
    EXPECT_EQ(c->getBrightness(2), 0.1f);
    // The new entry goes in at layer 2, which is settings 1, and pushes the later ones up: 0.2, 0,
    // 0.3, 0.1.
    c->duplicateLayer(0, 2);
    ASSERT_EQ(c->getSettingCount(), 4u);
    EXPECT_EQ(c->getBrightness(1), 0.0f);  // duplicating the base gives defaults
    // Now there are five entries: 0.2, 0.2, 0, 0.3, 0.1. Removing layer 1 next brings the count
    // back to four.
    c->duplicateLayer(1, 2);
    EXPECT_EQ(c->getBrightness(1), 0.2f);
    c->removeLayer(1);
    EXPECT_EQ(c->getSettingCount(), 4u);
    c->removeLayer(0);  // not a layer with settings
    EXPECT_EQ(c->getSettingCount(), 4u);
    // Takes the layer count including the base, so 2 leaves one settings object and 4 pads to
    // three.
    c->matchSettingCount(2);
    EXPECT_EQ(c->getSettingCount(), 1u);
    c->matchSettingCount(4);
    EXPECT_EQ(c->getSettingCount(), 3u);
    c->clearLayers();
    EXPECT_EQ(c->getSettingCount(), 0u);
}

TEST(MaterialLayerCompositor, SwitchingModesKeepsCommonSettings)
{
    SmartReference<MaterialLayerCompositor> height = make(LayeringHeight, 3);
    height->finalize(3);
    height->getLayerSettings(1)->brightness = 0.4f;
    height->getLayerSettings(2)->contrast = 1.7f;
    // No finalize() is needed here: with a predecessor the constructor already brings over one
    // settings object per layer above the base. Brightness and contrast survive the switch, while
    // the channel belongs to the new mode and starts at 0.
    SmartReference<MaterialLayerCompositor> vc = make(LayeringVertexColor, 3, height.get());
    ASSERT_EQ(vc->getSettingCount(), 2u);
    EXPECT_EQ(vc->getBrightness(0), 0.4f);
    EXPECT_EQ(vc->getContrast(1), 1.7f);
    EXPECT_EQ(vc->getChannel(0), 0);
    EXPECT_EQ(vc->getChannel(1), 0);
}

TEST(MaterialLayerCompositor, BrightnessEditRunsChangeOnce)
{
    int changes = 0;
    SmartReference<MaterialLayerCompositor> c = make(LayeringHeight, 2, nullptr, [&] { ++changes; });
    // Padding must not count as an edit: the single change expected below has to come from the
    // field alone.
    c->finalize(2);
    MatField* brightness = c->getLayerSettings(1)->fields.get("Brightness");
    ASSERT_TRUE(brightness);
    brightness->onChange(nullptr);
    EXPECT_EQ(changes, 1);
    auto* slider = static_cast<MatFieldFloat*>(brightness);
    EXPECT_EQ(slider->minimum, -1.0f);
    EXPECT_EQ(slider->maximum, 1.0f);
    SmartReference<MaterialLayerCompositor> quiet = make(LayeringHeight, 2);
    quiet->finalize(2);
    quiet->getLayerSettings(1)->fields.get("Brightness")->onChange(nullptr);  // no callback: nothing
}

TEST(MaskCompositor, MaskNamesOrderAndIndexes)
{
    SmartReference<MaterialLayerCompositor> base = make(LayeringMask, 3);
    auto* mask = static_cast<MaskMaterialLayerCompositor*>(base.get());
    // A new mask compositor is never without a mask: it starts with "Mask 1", and new settings
    // point at it through index 0.
    ASSERT_EQ(mask->getMaskCount(), 1u);
    EXPECT_EQ(mask->getMaskName(0), "Mask 1");
    mask->matchSettingCount(3);
    EXPECT_EQ(mask->getMaskIndex(0), 0);

    // Mask 1 and Mask 3: the next mask is Mask 2, between them; a layer on Mask 3 follows it.
    mask->addMaskWithName("Mask 3");
    // Settings 1 now uses "Mask 3", which sits at index 1. Inserting "Mask 2" before it moves it
    // to index 2, so the stored index has to be raised with it or the layer would silently switch
    // masks.
    mask->getMaskSettings(1)->maskIndex = 1;
    mask->addMask();
    EXPECT_EQ(mask->getMaskName(1), "Mask 2");
    EXPECT_EQ(mask->getMaskName(2), "Mask 3");
    EXPECT_EQ(mask->getMaskIndex(1), 2);

    // Removing the mask a layer uses sets it to none; later ones move down.
    mask->getMaskSettings(0)->maskIndex = 1;
    mask->removeMask(1);
    EXPECT_EQ(mask->getMaskIndex(0), -1);
    EXPECT_EQ(mask->getMaskIndex(1), 1);

    // Ten masks: "Mask 10" goes last; "Mask 3" goes before "Mask 10".
    SmartReference<MaterialLayerCompositor> other = make(LayeringMask, 1);
    auto* many = static_cast<MaskMaterialLayerCompositor*>(other.get());
    for (int i = 0; i < 9; ++i)
        many->addMask();
    // Names are ordered by number, not as plain text, which would put "Mask 10" ahead of "Mask 2".
    EXPECT_EQ(many->getMaskName(9), "Mask 10");
    SmartReference<MaterialLayerCompositor> third = make(LayeringMask, 1);
    auto* m3 = static_cast<MaskMaterialLayerCompositor*>(third.get());
    m3->addMaskWithName("Mask 10");
    m3->addMaskWithName("Mask 2");
    EXPECT_EQ(m3->addMaskWithName("Mask 3"), 2u);
    EXPECT_EQ(m3->getMaskName(3), "Mask 10");

    // The choice lists: "None" and the masks' numbers.
    auto* choice = static_cast<MatFieldDynamicEnum*>(mask->getMaskSettings(0)->fields.get("MaskIndex"));
    // "None" takes the first place, so a mask's position in the list is one above its mask index.
    // The names are the numbers from the mask names, not positions: after the removal "Mask 3" is
    // second but still shows as 3.
    EXPECT_EQ(choice->names, (std::vector<std::string>{"None", "1", "3"}));
    EXPECT_EQ(choice->label(), "Mask");
}

TEST(MaskCompositor, MaskIndexTextForms)
{
    const std::string head = "Mask\n@LayerSettings\n    @Settings\n    MaskIndex = ";
    const std::string tail =
        "\n    Channel = 1\n    UVChannel = 1\n    Brightness = 0\n    Contrast = 1\n    @SettingsEnd\n"
        "@LayerSettingsEnd\n@Masks\nMask 1 = nil\nMask 2 = nil\n@MasksEnd\n@End\n";
    struct Case {
        const char* word;
        int index;
    };
    // A mask index at or past the mask count reads as none; so do the all-ones forms.
    const Case cases[] = {{"0", 0}, {"1", 1}, {"4294967295", -1}, {"-1", -1}, {"2", -1}, {"4", -1},
                          {"2147483647", -1}, {"-5", -1}};
    for (const Case& c : cases) {
        SmartReference<MaterialLayerCompositor> comp = make(LayeringMask, 1);
        // substr(5) drops the mode word "Mask" and its line break. The settings come before
        // "@Masks" in the text, so an index can only be judged against the masks listed after it:
        // with two masks 1 is valid and 2 is not.
        read(*comp, head.substr(5) + c.word + tail);
        ASSERT_EQ(comp->getSettingCount(), 1u) << c.word;
        EXPECT_EQ(comp->getMaskIndex(0), c.index) << c.word;
        EXPECT_EQ(comp->getUVChannel(0), 1) << c.word;
    }
    SmartReference<MaterialLayerCompositor> none = make(LayeringMask, 1);
    read(*none, head.substr(5) + "-1" + tail);
    const std::string text = textOf(*none);
    // None is -1 in memory but is written as an unsigned 32-bit number, 4294967295, and the cases
    // above show that this form reads back as none.
    EXPECT_NE(text.find("    MaskIndex = 4294967295\n"), std::string::npos);
    EXPECT_NE(text.find("@Masks\nMask 1 = nil\nMask 2 = nil\n@MasksEnd\n"), std::string::npos);

    // A UV word above 1 is refused (it would overflow the bit-31 selector).
    SmartReference<MaterialLayerCompositor> uv = make(LayeringMask, 1);
    read(*uv, "@LayerSettings\n    @Settings\n    UVChannel = 2147483648\n    @SettingsEnd\n@LayerSettingsEnd\n@End\n");
    EXPECT_EQ(uv->getUVChannel(0), 0);

    // No "@Masks" block: no masks.
    SmartReference<MaterialLayerCompositor> bare = make(LayeringMask, 1);
    // Reading replaces the mask the constructor made, so a text without masks ends with zero, not
    // one.
    read(*bare, "@End\n");
    EXPECT_EQ(static_cast<MaskMaterialLayerCompositor*>(bare.get())->getMaskCount(), 0u);
}

TEST(MaskCompositor, ParameterWordCarriesUVBit)
{
    SmartReference<MaterialLayerCompositor> comp = make(LayeringMask, 2);
    comp->matchSettingCount(2);
    auto* mask = static_cast<MaskMaterialLayerCompositor*>(comp.get());
    mask->getMaskSettings(0)->uvChannel = 1;
    mask->getMaskSettings(0)->maskIndex = -1;
    Binder block;
    comp->bindParams(block, 1);
    ASSERT_EQ(block.pending, 12u);
    // Bit 31 of the first word holds the UV channel: 1 << 31 is 2147483648. The channel is 0 and
    // adds nothing, and having no mask must not disturb the word either.
    EXPECT_EQ(u32(block, 0), 2147483648u);
    // Closes the first block, so the helpers read the second one from byte 12 on. The base layer's
    // word there must be 0, without the UV bit of layer 1.
    block.commit();
    comp->bindParams(block, 0);
    EXPECT_EQ(block.used, 12u);
    EXPECT_EQ(u32(block, 0), 0u);
    EXPECT_EQ(f32(block, 4), 1.0f);

    const MaterialRenderToTextureInputs in = comp->bindRenderToTexture(1);
    EXPECT_EQ(in.channelMask[0], 1.0f);  // no mask: white, channel 0
}

TEST(MaskCompositor, MasksBlockEndsAtTheCompositorEndAndRefusesKeywords)
{
    // An unclosed "@Masks" block ends with the block's "@End"; keyword-like names are no masks.
    SmartReference<MaterialLayerCompositor> comp = make(LayeringMask, 1);
    StringParse in("@Masks\nMask 1 = nil\n@Sub SRMerge = nil\n@End\n@MaterialLayer\n");
    comp->fromString(in);
    auto* mask = static_cast<MaskMaterialLayerCompositor*>(comp.get());
    ASSERT_EQ(mask->getMaskCount(), 1u);
    EXPECT_EQ(mask->getMaskName(0), "Mask 1");
    std::string next;
    in.readWord(next);
    // Had the mask list run on past "@End" looking for "@MasksEnd", it would have swallowed the
    // start of the next layer.
    EXPECT_EQ(next, "@MaterialLayer");
    // A kept "@Sub" name would be written back as a line that looks like a keyword.
    EXPECT_EQ(textOf(*comp).find("@Sub"), std::string::npos);
}

TEST(MaskCompositor, PanelButtonsAddAndRemoveMasks)
{
    int rebuilds = 0, changes = 0;
    SmartReference<MaterialLayerCompositor> comp =
        make(LayeringMask, 2, nullptr, [&] { ++changes; }, [&] { ++rebuilds; });
    comp->matchSettingCount(2);
    auto* mask = static_cast<MaskMaterialLayerCompositor*>(comp.get());
    // Calling addMask() directly fires neither callback: both counters must stand at 1 after the
    // first button press below.
    mask->addMask();  // Mask 1, Mask 2
    mask->getMaskSettings(0)->maskIndex = 1;
    SmartReference<AutoWindow> window(new AutoWindow());
    comp->placeGUI(window.get());
    std::vector<Button*> buttons;
    for (size_t i = 0; i < window->getElementCount(); ++i)
        if (auto* b = dynamic_cast<Button*>(window->getElement(i).get()))
            if (std::string(b->getText()).empty() || std::string(b->getText()) == "Add Mask")
                buttons.push_back(b);  // not the texture boxes
    ASSERT_EQ(buttons.size(), 3u);  // remove, remove, "Add Mask"
    EXPECT_EQ(std::string(buttons[2]->getText()), "Add Mask");
    // "Mask 2" moves to index 0 and the layer follows it from 1 to 0. The rebuild callback only
    // counts here, so the window and the collected button pointers stay valid for the next press.
    buttons[0]->callback(buttons[0]);  // remove Mask 1: the layer on Mask 2 moves down
    EXPECT_EQ(mask->getMaskCount(), 1u);
    EXPECT_EQ(mask->getMaskIndex(0), 0);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(changes, 1);
    // The removal left the name "Mask 1" free, so the new mask takes it and goes in front of "Mask
    // 2" instead of becoming "Mask 3" at the end.
    buttons[2]->callback(buttons[2]);
    EXPECT_EQ(mask->getMaskCount(), 2u);
    EXPECT_EQ(mask->getMaskName(0), "Mask 1");
    EXPECT_EQ(rebuilds, 2);
    EXPECT_EQ(changes, 2);
}
