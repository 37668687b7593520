// The sharpen layer without a device: defaults, the stored "EfSHRP" block, the hash and
// the settings drawer.
#include "effects/EffectFactory.h"
#include "effects/EffectSharpen.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"
#include "gui/Slider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Goes through the virtual write, so the bytes hold the base block as well as the effect's own.
// They are copied out because the stream's buffer is local to this call.
std::vector<uint8_t> sharpenBytes(const Effect& effect)
{
    MemoryWriteStream out(1024, 1024);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// The counterpart of sharpenBytes: reads into an effect that already has values, so a test can see
// which of them the stream replaces and which survive.
void sharpenRead(Effect& effect, const std::vector<uint8_t>& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    effect.read(reader);
}

TEST(EffectSharpen, StoredSettingsHashAndDrawer)
{
    EffectSharpen effect;
    EXPECT_EQ(effect.radius, 1.0f);
    EXPECT_EQ(effect.amount, 1.0f);
    EXPECT_TRUE(effect.isAdjustment());
    EXPECT_TRUE(effect.needsNeighbours());
    EXPECT_EQ(effect.pyVars.vars.count("radius"), 1u);
    EXPECT_EQ(effect.pyVars.vars.count("amount"), 1u);
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("SHRP"), nullptr);
    ASSERT_TRUE(made);
    EXPECT_TRUE(dynamic_cast<EffectSharpen*>(made.get()));

    // Both values differ from the default of 1, so a read that did nothing would be caught. 2.0
    // and 0.5 are exact in binary, which lets the copy be compared with EXPECT_EQ.
    effect.radius = 2.0f;
    effect.amount = 0.5f;
    const std::vector<uint8_t> bytes = sharpenBytes(effect);
    EffectSharpen copy;
    sharpenRead(copy, bytes);
    EXPECT_EQ(copy.radius, 2.0f);
    EXPECT_EQ(copy.amount, 0.5f);
    EXPECT_EQ(sharpenBytes(copy), bytes) << "written again byte for byte";

    // A block missing one field keeps that value; a file without the block keeps both.
    {
        MemoryWriteStream out(1024, 1024);
        Serializer writer(&out, Serializer::HintSceneFile);
        // The qualified call skips EffectSharpen's override and writes the base part alone; the
        // block after it is then built by hand with "rad" but no "amt".
        EffectSharpen().Effect::write(writer);
        WriteBlock block("EfSHRP", writer);
        block.write("rad", 3.0f);
        block.commit();
        EffectSharpen partial;
        // 2.5 is neither the default nor in the stream, so finding it after the read shows the
        // absent field was left alone and not reset to 1.
        partial.amount = 2.5f;
        sharpenRead(partial, std::vector<uint8_t>(out.data, out.data + out.length()));
        EXPECT_EQ(partial.radius, 3.0f);
        EXPECT_EQ(partial.amount, 2.5f);
    }

    const UDIMTile tile{};
    const EffectSharpen plain;
    // Two separate objects with equal settings must hash alike, so nothing particular to one
    // instance may enter the hash.
    EXPECT_EQ(plain.getHash(2, tile), EffectSharpen().getHash(2, tile));
    EffectSharpen wider;
    wider.radius = 1.5f;
    EffectSharpen stronger;
    stronger.amount = 1.5f;
    EXPECT_NE(plain.getHash(2, tile), wider.getHash(2, tile));
    EXPECT_NE(plain.getHash(2, tile), stronger.getHash(2, tile));
    // The same 1.5 sits in a different field of each. A hash that merely added the two would give
    // 2.5 for both; this check needs the field to matter as well as the value.
    EXPECT_NE(wider.getHash(2, tile), stronger.getHash(2, tile));

    struct DrawerCase {
        uint32_t channels;
        bool enabled;
    };
    // Bit 2 set stands for a panel with a channel to work on, and its sliders must be enabled.
    // With a mask of 0 at least one must be disabled.
    for (const DrawerCase& c : {DrawerCase{1u << 2, true}, DrawerCase{0u, false}}) {
        SmartReference<AutoWindow> panel(new AutoWindow());
        effect.placeGUI(panel.get(), c.channels);
        ASSERT_GE(panel->getElementCount(), 1u);
        std::vector<std::string> labels;
        bool enabled = true;
        // Held in a std::function so that the lambda can call itself by name; it captures by
        // reference, so labels and enabled gather over the whole tree.
        std::function<void(const Control&)> walk = [&](const Control& control) {
            if (const auto* slider = dynamic_cast<const Slider*>(&control)) {
                labels.push_back(slider->getText());
                enabled = enabled && slider->getEnabled();
            }
            // A window's elements are walked apart from its child controls. A slider reachable
            // both ways would be listed twice, so the count below is only a minimum.
            if (const auto* window = dynamic_cast<const AutoWindow*>(&control))
                for (size_t i = 0; i < window->getElementCount(); ++i)
                    if (const SmartReference<Control> e = window->getElement(i))
                        walk(*e);
            for (const SmartReference<Control>& child : control.getChildren())
                walk(*child);
        };
        walk(*panel);
        // Fatal on failure, since the next lines index the first two labels.
        ASSERT_GE(labels.size(), 2u);
        EXPECT_EQ(labels[0], "Sharpen Strength");
        EXPECT_EQ(labels[1], "Sharpen Radius");
        EXPECT_EQ(enabled, c.enabled) << "channels " << c.channels;
    }
}

} // namespace
} // namespace qorv
