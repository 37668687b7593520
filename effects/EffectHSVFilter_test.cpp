// The hue and saturation layer without a device: defaults, the hash over every
// channel's values, the stored "EfHSVF" block with its untrusted count, the drawer rows
// per channel kind and the reset buttons.
#include "effects/EffectFactory.h"
#include "effects/EffectHSVFilter.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/Slider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// The bytes are copied into a vector, so they stay valid once the stream is gone and two saves can
// be compared as a whole.
std::vector<uint8_t> hsvFilterBytes(const EffectHSVFilter& effect)
{
    MemoryWriteStream out(1024, 1024);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// Reads over the values the effect already has. Whatever the read leaves alone keeps what the
// caller set before, and the count cases below depend on that.
void hsvFilterRead(EffectHSVFilter& effect, const std::vector<uint8_t>& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    effect.read(reader);
}

// "EfBase" of a fresh effect, then "EfHSVF" with `chanmax` and fields of `stored`
// entries: hue 0.01 * (i + 1), saturation, value and contrast 2 + i, open flags 0.
std::vector<uint8_t> hsvFilterStoredBlocks(uint32_t chanmax, uint32_t stored)
{
    EffectHSVFilter source;
    MemoryWriteStream out(4096, 4096);
    Serializer writer(&out, Serializer::HintSceneFile);
    // The qualified call runs the base class's write instead of the override, so the "EfHSVF"
    // block can be built by hand after it.
    source.Effect::write(writer);
    WriteBlock block("EfHSVF", writer);
    // The count is written apart from the fields and need not match their length, so a case can
    // claim 1000 entries over 256 stored ones, or 24 over ten.
    block.write("chanmax", chanmax);
    std::vector<float> hues(stored), scales(stored);
    // Zero differs from the default open flag of 1, just as the hues differ from 0 and the scales
    // from 1, so an entry taken from the file always shows as a change.
    std::vector<uint8_t> open(stored, 0);
    for (uint32_t i = 0; i < stored; ++i) {
        hues[i] = 0.01f * float(i + 1);
        scales[i] = 2.0f + float(i);
    }
    block.write("huecycle", hues.data(), stored);
    block.write("saturate", scales.data(), stored);
    block.write("value", scales.data(), stored);
    block.write("contrast", scales.data(), stored);
    block.write("openui", open.data(), stored);
    block.commit();
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

TEST(EffectHSVFilter, DefaultsChannelsAndFactory)
{
    EffectHSVFilter effect;
    EXPECT_EQ(effect.getLayerBaseName(), "Hue / Saturation");
    EXPECT_TRUE(effect.isAdjustment());
    for (uint32_t c = 0; c < Effect::kEffectChannels; ++c) {
        EXPECT_EQ(effect.hue[c], 0.0f);
        EXPECT_EQ(effect.saturation[c], 1.0f);
        EXPECT_EQ(effect.value[c], 1.0f);
        EXPECT_EQ(effect.contrast[c], 1.0f);
        EXPECT_EQ(effect.openUI[c], 1);
        // Channels 1 (Normal) and 16 (Anisotropic Dir.) are the two a new layer leaves alone.
        EXPECT_EQ(effect.relevant(c), c != 1 && c != 16) << "channel " << c;
    }
    // Goes through the type code, as a caller that knows only the code would; the cast below then
    // proves which class was made.
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("HSVF"), nullptr);
    ASSERT_TRUE(made);
    EXPECT_TRUE(dynamic_cast<EffectHSVFilter*>(made.get()));
    for (const char* name : {"hue", "saturation", "value", "contrast"})
        EXPECT_EQ(effect.pyVars.vars.count(name), 1u) << name;
}

TEST(EffectHSVFilter, EveryChannelsValuesEnterEveryChannelsHash)
{
    const EffectHSVFilter a;
    EffectHSVFilter b;
    const UDIMTile tile{};
    // Checked first: if two equal effects hashed differently, the inequality checks below would
    // pass without proving anything.
    EXPECT_EQ(a.getHash(2, tile), b.getHash(2, tile)) << "two new effects hash alike";
    struct HashCase {
        const char* what;
        // A pointer to member lets one table cover all four value arrays, since they share a type.
        std::array<float, Effect::kEffectChannels> EffectHSVFilter::*member;
        uint32_t channel;
        float value;
    };
    const HashCase cases[] = {
        {"hue of Roughness", &EffectHSVFilter::hue, 5, 0.1f},
        {"saturation of Mask", &EffectHSVFilter::saturation, 0, 2.0f},
        {"value of the last channel", &EffectHSVFilter::value, 23, 0.5f},
        {"contrast of Albedo", &EffectHSVFilter::contrast, 2, 3.0f},
    };
    for (const HashCase& c : cases) {
        // A new effect for each case, so exactly one value differs from `a`.
        EffectHSVFilter changed;
        (changed.*(c.member))[c.channel] = c.value;
        // The changed channel is not the only one asked. Hue of channel 5, for example, must also
        // alter the hashes of channels 2 and 23.
        for (uint32_t ch : {2u, 5u, 23u})
            EXPECT_NE(a.getHash(ch, tile), changed.getHash(ch, tile)) << c.what << ", hash of channel " << ch;
    }
}

TEST(EffectHSVFilter, StoredBlockRoundTripsAndTakesAtMostTwentyFourEntries)
{
    EffectHSVFilter source;
    // Each array is changed in a different channel, so fields that were swapped or shifted would
    // fail the comparisons. Channel 23 covers the last entry.
    source.hue[2] = 0.25f;
    source.saturation[3] = 0.5f;
    source.value[5] = 1.2f;
    source.contrast[23] = 1.3f;
    source.openUI[7] = 0;
    const std::vector<uint8_t> bytes = hsvFilterBytes(source);
    EffectHSVFilter copy;
    hsvFilterRead(copy, bytes);
    EXPECT_EQ(copy.hue, source.hue);
    EXPECT_EQ(copy.saturation, source.saturation);
    EXPECT_EQ(copy.value, source.value);
    EXPECT_EQ(copy.contrast, source.contrast);
    EXPECT_EQ(copy.openUI, source.openUI);
    EXPECT_EQ(hsvFilterBytes(copy), bytes) << "written again byte for byte";

    struct CountCase {
        const char* what;
        uint32_t chanmax;
        uint32_t stored;
        uint32_t changed; // leading entries taken from the file
    };
    // A count of 1000 is limited to 256, which matches the 256 stored entries, so the fields are
    // read and the first 24 land. A count of 24 over ten stored entries does not match, and the
    // fields are skipped whole, not taken in part.
    const CountCase cases[] = {
        {"ten entries change the first ten channels", 10, 10, 10},
        {"thirty entries: the first 24 are kept", 30, 30, 24},
        {"a count above 256 reads as 256", 1000, 256, 24},
        {"fields shorter than the count are skipped", 24, 10, 0},
        {"no entries", 0, 0, 0},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.what);
        EffectHSVFilter effect;
        // 7 is neither the default nor a stored value, so the last check can tell kept from
        // overwritten. Thirty entries give 2 + 20 = 22 here, while ten entries do not reach
        // channel 20 and leave 7.
        effect.value[20] = 7.0f;
        hsvFilterRead(effect, hsvFilterStoredBlocks(c.chanmax, c.stored));
        for (uint32_t i = 0; i < Effect::kEffectChannels; ++i) {
            const bool taken = i < c.changed;
            // Exact comparison works because the expected value is computed with the same float
            // expression that filled the stored field.
            EXPECT_EQ(effect.hue[i], taken ? 0.01f * float(i + 1) : 0.0f) << "channel " << i;
            EXPECT_EQ(effect.contrast[i], taken ? 2.0f + float(i) : 1.0f) << "channel " << i;
            EXPECT_EQ(effect.openUI[i], taken ? 0 : 1) << "channel " << i;
        }
        EXPECT_EQ(effect.value[20], c.changed > 20 ? 22.0f : 7.0f);
    }
}

// The labels of the sliders in a drawer's window, in order.
std::vector<std::string> hsvDrawerSliderLabels(const Drawer& drawer)
{
    std::vector<std::string> labels;
    // A drawer whose content is not an AutoWindow gives an empty list, which then fails the
    // caller's comparison instead of crashing.
    const auto* window = dynamic_cast<const AutoWindow*>(drawer.getContainedWindow());
    if (!window)
        return labels;
    // Elements that are not sliders, such as the reset button, are passed over.
    for (size_t i = 0; i < window->getElementCount(); ++i)
        if (const auto* slider = dynamic_cast<const Slider*>(window->getElement(i).get()))
            labels.push_back(slider->getText());
    return labels;
}

TEST(EffectHSVFilter, DrawerRowsFollowTheChannelKindAndResetsFindTheirChannel)
{
    EffectHSVFilter effect;
    SmartReference<AutoWindow> panel(new AutoWindow());
    // One bit per channel: the mask asks for channels 2 and 5, hence the two drawers expected
    // below, in channel order.
    effect.placeGUI(panel.get(), (1u << 2) | (1u << 5));
    std::vector<Drawer*> drawers;
    Button* resetAll = nullptr;
    // Only the panel's direct elements are searched. The reset button of a single channel sits
    // inside its drawer's contained window and is looked up there later.
    for (size_t i = 0; i < panel->getElementCount(); ++i) {
        if (auto* drawer = dynamic_cast<Drawer*>(panel->getElement(i).get()))
            drawers.push_back(drawer);
        else if (auto* button = dynamic_cast<Button*>(panel->getElement(i).get()))
            resetAll = button;
    }
    ASSERT_EQ(drawers.size(), 2u);
    ASSERT_TRUE(resetAll);
    EXPECT_STREQ(resetAll->getText(), "Reset All");
    EXPECT_STREQ(drawers[0]->getText(), "Hue / Saturation Settings - Albedo");
    EXPECT_EQ(hsvDrawerSliderLabels(*drawers[0]),
              (std::vector<std::string>{"Hue", "Saturation", "Value", "Contrast"}));
    EXPECT_STREQ(drawers[1]->getText(), "Hue / Saturation Settings - Roughness");
    EXPECT_EQ(hsvDrawerSliderLabels(*drawers[1]), (std::vector<std::string>{"Value", "Contrast"}));

    SmartReference<AutoWindow> normal(new AutoWindow());
    // Places the rows of Normal directly, without a channel mask. Only contrast is offered for it.
    effect.placeChannelHSVPanel(normal.get(), 1);
    ASSERT_GE(normal->getElementCount(), 1u);
    auto* normalDrawer = dynamic_cast<Drawer*>(normal->getElement(0).get());
    ASSERT_TRUE(normalDrawer);
    EXPECT_EQ(hsvDrawerSliderLabels(*normalDrawer), (std::vector<std::string>{"Contrast"}));

    // The Roughness drawer's reset returns Roughness alone to its defaults.
    effect.hue[2] = 0.3f;
    effect.value[5] = 2.0f;
    effect.contrast[5] = 4.0f;
    const auto* roughness = dynamic_cast<const AutoWindow*>(drawers[1]->getContainedWindow());
    ASSERT_TRUE(roughness);
    // onResetChannel finds the channel from the control it is handed, so the test needs the very
    // button inside the Roughness drawer.
    const Control* roughnessReset = nullptr;
    for (size_t i = 0; i < roughness->getElementCount(); ++i)
        if (const auto* button = dynamic_cast<const Button*>(roughness->getElement(i).get()))
            roughnessReset = button;
    ASSERT_TRUE(roughnessReset);
    EXPECT_EQ(effect.onResetChannel(roughnessReset), 5);
    EXPECT_EQ(effect.value[5], 1.0f);
    EXPECT_EQ(effect.contrast[5], 1.0f);
    // Channel 2 was changed before the reset and must still hold its value.
    EXPECT_EQ(effect.hue[2], 0.3f);
    // A control that is no reset button changes nothing.
    effect.value[5] = 2.0f;
    EXPECT_EQ(effect.onResetChannel(resetAll), -1);
    EXPECT_EQ(effect.value[5], 2.0f);
    // Also clears the hue of channel 2, which the single reset left at 0.3.
    effect.onResetAll();
    EXPECT_EQ(effect.hue[2], 0.0f);
    EXPECT_EQ(effect.value[5], 1.0f);

    // Closing a drawer is remembered per channel.
    drawers[0]->setOpen(false);
    // The first drawer belongs to channel 2, the lower bit of the mask, so its state lands in that
    // entry.
    EXPECT_EQ(effect.openUI[2], 0);
}

} // namespace
} // namespace qorv
