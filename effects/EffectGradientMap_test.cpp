// The gradient map layer without a device: its default gradients, the stored gradient
// pairs per channel of "selchan", the hash, and the panel's grey switch, reset and
// drawer flags.
#include "effects/EffectFactory.h"
#include "effects/EffectGradientMap.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/GradientSlider.h"
#include "gui/TextBox.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// Serialises with the same scene file hint that gradMapRead uses, so that bytes from one can be
// fed to the other. The vector is a copy and outlives the stream.
std::vector<uint8_t> gradMapBytes(const Effect& effect)
{
    MemoryWriteStream out(65536, 65536);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

void gradMapRead(Effect& effect, const std::vector<uint8_t>& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    effect.read(reader);
}

// Scans the raw bytes, so a tag also counts where it is part of a longer name. The bound is
// written as i + n <= size because size - n would wrap around for data shorter than the tag; such
// data gives 0.
size_t gradMapCount(const std::vector<uint8_t>& bytes, const char* tag)
{
    const size_t n = std::strlen(tag);
    size_t found = 0;
    for (size_t i = 0; i + n <= bytes.size(); ++i)
        if (std::equal(bytes.begin() + long(i), bytes.begin() + long(i + n), tag))
            ++found;
    return found;
}

// Recolours the first two stops and leaves their alpha, positions and weights as they were. A
// failed ASSERT returns from this helper only, so the calling test carries on after it.
void gradMapRedToBlue(GradientData& g)
{
    GradientData::GradientColor* first = g.getColor(0);
    GradientData::GradientColor* last = g.getColor(1);
    ASSERT_TRUE(first && last);
    first->color[0] = 1.0f, first->color[1] = 0.0f, first->color[2] = 0.0f;
    last->color[0] = 0.0f, last->color[1] = 0.0f, last->color[2] = 1.0f;
}

TEST(EffectGradientMap, DefaultsStoredPairsAndTheChannelSet)
{
    EffectGradientMap effect;
    // Normal (1) and directions (16) take no gradient, which is also why they are absent from the
    // stored pairs counted below.
    EXPECT_FALSE(effect.relevant(1));
    EXPECT_FALSE(effect.relevant(16));
    EXPECT_TRUE(effect.isAdjustment());
    ASSERT_EQ(effect.alphaGradients[2].numColors(), 2u);
    EXPECT_EQ(effect.alphaGradients[2].getColor(0)->color[0], 1.0f) << "the alpha gradient starts white";
    EXPECT_TRUE(effect.alphaGradients[2].grayscale);
    EXPECT_FALSE(effect.colorGradients[2].grayscale);
    EXPECT_EQ(effect.colorGradients[2].getColor(0)->color[0], 0.0f);
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("GRMP"), nullptr);
    ASSERT_TRUE(made);
    EXPECT_TRUE(dynamic_cast<EffectGradientMap*>(made.get()));

    gradMapRedToBlue(effect.colorGradients[2]);
    const std::vector<uint8_t> bytes = gradMapBytes(effect);
    // 24 channels less the two left out make 22, and each stores a colour and an alpha gradient:
    // 22 * 2 = 44 tags.
    EXPECT_EQ(gradMapCount(bytes, "Gradient"), 44u) << "22 pairs: every channel but Normal and directions";
    EffectGradientMap copy;
    gradMapRead(copy, bytes);
    EXPECT_EQ(copy.colorGradients[2].getHash(0), effect.colorGradients[2].getHash(0));
    // Comparing the bytes as well as the hash also catches a stored field that the hash of channel
    // 2 does not cover.
    EXPECT_EQ(gradMapBytes(copy), bytes) << "written again byte for byte";

    // A file whose "selchan" lacks Albedo leaves Albedo's gradients at their defaults;
    // the effect's own mask does not change.
    EffectGradientMap partial;
    // Only bit 5 is set, so the stream holds a single pair. The reader has to place it by its bit
    // in "selchan", at index 5, and not by its position in the stream.
    partial.channelMask = ChannelBitmask(1u << 5);
    gradMapRedToBlue(partial.colorGradients[5]);
    EffectGradientMap reader;
    gradMapRead(reader, gradMapBytes(partial));
    EXPECT_EQ(reader.colorGradients[2].getHash(0), EffectGradientMap().colorGradients[2].getHash(0));
    EXPECT_EQ(reader.colorGradients[5].getHash(0), partial.colorGradients[5].getHash(0));
    EXPECT_TRUE(reader.relevant(2));
}

TEST(EffectGradientMap, HashFollowsTheChannelsTwoGradients)
{
    const EffectGradientMap a;
    const UDIMTile tile{};
    EffectGradientMap b;
    // Two untouched effects must agree first, otherwise the inequalities that follow would prove
    // nothing.
    EXPECT_EQ(a.getHash(2, tile), b.getHash(2, tile));
    gradMapRedToBlue(b.colorGradients[2]);
    EXPECT_NE(a.getHash(2, tile), b.getHash(2, tile));
    // Channel 5 keeps its hash after an edit to channel 2, so a change to one channel's gradient
    // does not make the results of the others stale.
    EXPECT_EQ(a.getHash(5, tile), b.getHash(5, tile));
    EffectGradientMap c;
    // This edit differs from the one to b in two ways: it moves a stop instead of recolouring it,
    // and it touches the alpha gradient instead of the colour gradient.
    c.alphaGradients[5].getColor(1)->position = 0.5f;
    EXPECT_NE(a.getHash(5, tile), c.getHash(5, tile)) << "the alpha gradient counts";
}

// A channel turning grey gives each colour stop its luminance (a mean would make pure
// blue as bright as pure green); back to colour copies red into green and blue.
TEST(EffectGradientMap, AChannelTurningGreyTakesItsStopsLuminance)
{
    struct Case {
        vec4 color;
        float grey;
    };
    // The pure colours each isolate one luma weight. The neutral row checks that the weights add
    // up to 1, as 0.5 * (0.2126 + 0.7152 + 0.0722) = 0.5, and its alpha of 0.25 shows whether the
    // conversion touches alpha.
    const Case cases[] = {
        {vec4(1, 0, 0, 1), 0.2126f},
        {vec4(0, 1, 0, 1), 0.7152f},
        {vec4(0, 0, 1, 1), 0.0722f},
        {vec4(0.5f, 0.5f, 0.5f, 0.25f), 0.5f},
    };
    EffectGradientMap effect;
    GradientData& g = effect.colorGradients[2];
    g.resetDefaultColors();
    // All four stops exist before any of them gets its test colour, so it does not matter where
    // addColor inserts a new stop.
    while (g.numColors() < 4)
        g.addColor(1.0f, -1.0f, vec4(0, 0, 0, 1), false);
    for (unsigned i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            g.getColor(i)->color[k] = cases[i].color[k];
    effect.convertChannelGradients(2, true);
    EXPECT_TRUE(g.grayscale);
    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(g.getColor(i)->color[k], cases[i].grey, 1e-6f);
        EXPECT_EQ(g.getColor(i)->color[3], cases[i].color[3]) << "alpha kept";
    }
    // Only red is changed, so green and blue still hold the grey 0.2126 from the first conversion.
    // Finding 0.75 in both afterwards shows that they were copied from red and not merely left
    // alone.
    g.getColor(0)->color[0] = 0.75f;
    effect.convertChannelGradients(2, false);
    EXPECT_FALSE(g.grayscale);
    EXPECT_EQ(g.getColor(0)->color[1], 0.75f);
    EXPECT_EQ(g.getColor(0)->color[2], 0.75f);
    EXPECT_EQ(effect.alphaGradients[2].getColor(0)->color[0], 1.0f) << "the alpha ramp is left alone";
}

TEST(EffectGradientMap, PanelGreysGreyChannelsResetsAndKeepsDrawerState)
{
    EffectGradientMap effect;
    SmartReference<AutoWindow> panel(new AutoWindow());
    // The second argument is a bit set of channels: bits 2 and 5 give 4 + 32 = 36, which shows
    // Albedo and Roughness.
    effect.placeGUI(panel.get(), (1u << 2) | (1u << 5));
    EXPECT_TRUE(effect.colorGradients[5].grayscale) << "Roughness holds grey";
    EXPECT_FALSE(effect.colorGradients[2].grayscale);
    // The hash is taken after the first panel has turned the gradient grey, so the second placeGUI
    // must find nothing left to convert.
    const uint64_t once = effect.colorGradients[5].getHash(0);
    effect.placeGUI(panel.get(), 1u << 5);
    EXPECT_EQ(effect.colorGradients[5].getHash(0), once) << "showing it again changes nothing";

    const EffectGradientMap::GradientControls& k = effect.controls[5];
    ASSERT_TRUE(k.makeDefault && k.normalize && k.colorSlider && k.alphaSlider);
    // The first alpha stop is darkened so that the reset has something to undo; without this the
    // check for 1.0 would pass even if the handler did nothing.
    effect.alphaGradients[5].getColor(0)->color[0] = 0.25f;
    // A handler finds the channel by looking up which entry of controls holds the sender. It
    // returns that channel, or -1 if the sender is null or plays another role.
    EXPECT_EQ(effect.onMakeDefaultHandles(k.makeDefault), 5);
    EXPECT_EQ(effect.alphaGradients[5].getColor(0)->color[0], 1.0f);
    EXPECT_EQ(effect.onNormalizeHandles(k.normalize), 5);
    EXPECT_EQ(effect.onMakeDefaultHandles(k.normalize), -1) << "a control of another role";
    EXPECT_EQ(effect.onSelectColorHandle(nullptr), -1);

    // Collapsing Albedo's drawer survives a rebuild of this effect's panel only.
    SmartReference<AutoWindow> again(new AutoWindow());
    effect.placeGUI(again.get(), 1u << 2);
    // The channel's drawer is expected as the panel's first element, so a control placed before it
    // would make this cast fail.
    auto* drawer = dynamic_cast<Drawer*>(again->getElement(0).get());
    ASSERT_TRUE(drawer);
    drawer->setOpen(false);
    EXPECT_FALSE(effect.drawerOpen[2]);
    SmartReference<AutoWindow> rebuilt(new AutoWindow());
    effect.placeGUI(rebuilt.get(), 1u << 2);
    EXPECT_FALSE(dynamic_cast<Drawer*>(rebuilt->getElement(0).get())->getOpen());
    // The flags belong to each effect and are not shared, so a new instance starts with its
    // drawers open even after another effect's were closed.
    EXPECT_TRUE(EffectGradientMap().drawerOpen[2]);
}

// The weight handles bind the position box to the weight after the selected stop, and an
// edit in a picker or position box reaches the look-up table through the preview handler.
TEST(EffectGradientMap, WeightHandlesAndPreviewEditsFollowTheirChannel)
{
    EffectGradientMap effect;
    SmartReference<AutoWindow> panel(new AutoWindow());
    effect.placeGUI(panel.get(), (1u << 2) | (1u << 5));
    const EffectGradientMap::GradientControls& k = effect.controls[2];
    ASSERT_TRUE(k.colorSlider && k.colorPosition && k.alphaSlider && k.alphaPosition && k.colorPicker);
    GradientData& color = effect.colorGradients[2];
    color.selectColor(0);
    // The table is brought up to date before the sample is taken. The sample is a copy, so it
    // still holds the old colour once the edit has rebuilt the table.
    color.validateCurrentTexture();
    const vec4 before = color.getLinearTable()[150];

    // The weight between two stops is stored on the later one. With stop 0 selected, the box is
    // therefore bound to the weightPosition of stop 1.
    EXPECT_EQ(effect.onSelectColorWeightHandle(k.colorSlider), 2);
    k.colorPosition->setFocused(true);
    // Selecting all makes the typed text replace the old number instead of being added to it;
    // textToValue then commits it and triggers the edit handler.
    k.colorPosition->selectAll();
    k.colorPosition->focusedInputText("0.25");
    EXPECT_TRUE(k.colorPosition->textToValue());
    EXPECT_FLOAT_EQ(color.getColor(1)->weightPosition, 0.25f) << "the box edits the weight, not the stop";
    EXPECT_FLOAT_EQ(color.getColor(0)->position, 0.0f);
    EXPECT_NE(color.getLinearTable()[150].x, before.x) << "the table followed the edit";

    // Past the last stop there is no weight: the box keeps its binding.
    GradientData& alpha = effect.alphaGradients[2];
    // Stop 1 is the last of two, so no stop 2 exists to hold a following weight. The weight
    // handler still reports channel 2, but the box stays bound to the stop's position by the call
    // before it, and typing 0.75 moves the stop.
    alpha.selectColor(1);
    EXPECT_EQ(effect.onSelectAlphaHandle(k.alphaSlider), 2);
    EXPECT_EQ(effect.onSelectAlphaWeightHandle(k.alphaSlider), 2);
    k.alphaPosition->setFocused(true);
    k.alphaPosition->selectAll();
    k.alphaPosition->focusedInputText("0.75");
    EXPECT_TRUE(k.alphaPosition->textToValue());
    EXPECT_FLOAT_EQ(alpha.getColor(1)->position, 0.75f);

    // Handlers are kept as member function pointers so that one loop can pair any handler with any
    // sender.
    struct HandlerCase {
        const char* name;
        int32_t (EffectGradientMap::*handler)(const Control*);
        const Control* sender;
        int32_t channel;
    };
    const EffectGradientMap::GradientControls& r = effect.controls[5];
    // The first two rows give a handler a control of its own role, and the result follows the
    // control's channel, 2 or 5. The next two use a control of the right channel but the other
    // ramp, which must give -1, so matching the channel alone is not enough.
    const HandlerCase cases[] = {
        {"colour picker", &EffectGradientMap::onUpdateColorPreview, k.colorPicker, 2},
        {"roughness alpha box", &EffectGradientMap::onUpdateAlphaPreview, r.alphaPosition, 5},
        {"alpha picker to colour", &EffectGradientMap::onUpdateColorPreview, k.alphaPicker, -1},
        {"colour slider to alpha weight", &EffectGradientMap::onSelectAlphaWeightHandle, k.colorSlider, -1},
        {"no sender", &EffectGradientMap::onSelectColorWeightHandle, nullptr, -1},
    };
    // The parentheses around effect.*t.handler are required, because a call binds more tightly
    // than the .* operator.
    for (const HandlerCase& t : cases)
        EXPECT_EQ((effect.*t.handler)(t.sender), t.channel) << t.name;
}

} // namespace
} // namespace qorv
