// The base colour effect without a device: defaults, black and white tests, the stored
// "EfBsClr" block with its untrusted count, the hash and the clear colours.
#include "effects/EffectBaseColor.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/AutoWindow.h"
#include "gui/ColorPicker.h"
#include "gui/Drawer.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// "EfBase" of a fresh effect, then "EfBsClr" with the count and `stored` values
// 10, 11, 12, ...
std::vector<uint8_t> baseColorTestBlocks(uint32_t ccount, uint32_t stored)
{
    EffectBaseColor source;
    MemoryWriteStream out(1024, 1024);
    Serializer writer(&out, Serializer::HintSceneFile);
    // The qualified call writes the base class's part alone, which leaves the effect's own block
    // to be built by hand below.
    source.Effect::write(writer);
    WriteBlock block("EfBsClr", writer);
    // The claimed count is written apart from the array's real length, so a case can claim more
    // values than it stores.
    block.write("ccount", ccount);
    std::vector<float> values(stored);
    for (uint32_t i = 0; i < stored; ++i)
        values[i] = 10.0f + float(i);
    block.write("colors", values.data(), stored);
    block.commit();
    // The bytes are copied out because the stream and its buffer end with this function.
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// Reads the bytes over whatever the effect already holds. Entries that the block does not supply
// keep their earlier values, which is what the count cases check.
void baseColorTestRead(EffectBaseColor& effect, const std::vector<uint8_t>& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    effect.read(reader);
}

TEST(EffectBaseColor, DefaultsAndSolidBlackOrWhite)
{
    EffectBaseColor effect;
    EXPECT_EQ(effect.getChannelColor(0), vec3(1.0f, 1.0f, 1.0f)) << "the Mask channel starts white";
    EXPECT_EQ(effect.getChannelColor(1), vec3(0.5f, 0.5f, 1.0f)) << "the flat normal";
    EXPECT_TRUE(effect.isSolidWhite(0));
    EXPECT_FALSE(effect.isSolidBlack());

    struct BlackCase {
        uint32_t channel;
        vec3 color;
        bool black;
    };
    // Channel 0 is judged by red alone, while channel 2 needs all three components at zero. The
    // last row holds a negative zero, which compares equal to zero, so a test on the raw bits
    // would get it wrong.
    const BlackCase cases[] = {
        {0, vec3(0.0f, 1.0f, 1.0f), true}, // a grey channel's value is its red
        {2, vec3(0.0f, 1.0f, 1.0f), false},
        {2, vec3(0.0f, 0.0f, 0.0f), true},
        {5, vec3(-0.0f, 0.0f, 0.0f), true},
    };
    for (const BlackCase& c : cases) {
        effect.setChannelColor(c.channel, c.color.x, c.color.y, c.color.z);
        EXPECT_EQ(effect.isSolidBlack(c.channel), c.black) << "channel " << c.channel;
    }
    // Channel 0 still holds the 0, 1, 1 that the first case gave it.
    EXPECT_TRUE(effect.isSolidBlack()) << "the mask reads black from channel 0";
    // A mask thumbnail shows the Mask channel's grey, not another channel's.
    effect.setChannelColor(0, 0.25f, 0.0f, 0.0f);
    effect.setChannelColor(1, 0.75f, 0.0f, 0.0f);
    // Starts at a value no colour here has, so a call that answers true without writing it is
    // caught.
    float value = -1.0f;
    EXPECT_TRUE(effect.getSolidMaskValue(value));
    EXPECT_EQ(value, 0.25f);
    // Makes the Mask channel black again, so that the white found after resetColors can come only
    // from the reset.
    effect.setChannelColor(0, 0.0f, 1.0f, 1.0f);

    // A channel outside the table is ignored, never written past it.
    effect.setChannelColor(24, 9.0f, 9.0f, 9.0f);
    // The table has 24 entries, 0 to 23, so 24 is the first index past it, and 0xFFFFFFFF would
    // turn into -1 if it were taken as signed. Entry 23, the nearest neighbour, is then compared
    // with a fresh effect's.
    effect.setChannelColor(0xFFFFFFFFu, 9.0f, 9.0f, 9.0f);
    EXPECT_EQ(effect.getChannelColor(23), EffectBaseColor().getChannelColor(23));
    EXPECT_FALSE(effect.isSolidBlack(24));

    effect.resetColors();
    EXPECT_TRUE(effect.isSolidWhite(0));
}

TEST(EffectBaseColor, StoredColoursAreTakenUpToTheirCountAndTheTable)
{
    {
        EffectBaseColor source;
        source.setChannelColor(2, 0.2f, 0.4f, 0.6f);
        // Entry 23 is the table's last, so a block written or read one entry short fails here. The
        // floats are stored as they are, hence the exact comparisons.
        source.setChannelColor(23, 0.7f, 0.8f, 0.9f);
        MemoryWriteStream out(1024, 1024);
        Serializer writer(&out, Serializer::HintSceneFile);
        source.write(writer);
        EffectBaseColor copy;
        MemoryReadStream in(out.data, out.length());
        Serializer reader(&in, Serializer::HintSceneFile);
        copy.read(reader);
        EXPECT_EQ(copy.getChannelColor(2), vec3(0.2f, 0.4f, 0.6f));
        EXPECT_EQ(copy.getChannelColor(23), vec3(0.7f, 0.8f, 0.9f));
        EXPECT_EQ(copy.getUID(), source.getUID());
    }
    const vec3 untouched = EffectBaseColor().getChannelColor(10);
    // The flags name entries 0, 9, 10 and 23: both ends of the table and the two sides of the
    // point where 30 values run out.
    struct CountCase {
        const char* what;
        uint32_t ccount;
        uint32_t stored;
        bool firstTaken;
        bool tenthTaken; // entry 9: stored values 27 to 29
        bool eleventhTaken;
        bool lastTaken;
    };
    // Three values make an entry, so 30 values fill entries 0 to 9 and entry 10 would start at
    // value 30. The table takes 24 * 3 = 72 values, so the last 24 of 96 are dropped. With 96
    // claimed and 72 stored the field has 288 bytes instead of 384, and none of it is taken, not
    // even the part that is there.
    const CountCase cases[] = {
        {"30 of 30: the first ten entries", 30, 30, true, true, false, false},
        {"96 of 96: the first 72 values", 96, 96, true, true, true, true},
        {"96 claimed, 72 stored: nothing", 96, 72, false, false, false, false},
        {"4294967295 claimed, 3 stored: nothing", 0xFFFFFFFFu, 3, false, false, false, false},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.what);
        EffectBaseColor effect;
        const EffectBaseColor fresh;
        baseColorTestRead(effect, baseColorTestBlocks(c.ccount, c.stored));
        // Comparing the equality with a flag checks both directions: an entry that should be taken
        // is, and one that should not be is not.
        EXPECT_EQ(effect.getChannelColor(0) == vec3(10.0f, 11.0f, 12.0f), c.firstTaken);
        EXPECT_EQ(effect.getChannelColor(9) == vec3(37.0f, 38.0f, 39.0f), c.tenthTaken);
        EXPECT_EQ(effect.getChannelColor(10) == vec3(40.0f, 41.0f, 42.0f), c.eleventhTaken);
        if (!c.eleventhTaken) {
            EXPECT_EQ(effect.getChannelColor(10), untouched);
        }
        // Entry 23 is made of values 69 to 71, and value i was written as 10 + i, so it reads 79,
        // 80, 81.
        EXPECT_EQ(effect.getChannelColor(23) == vec3(79.0f, 80.0f, 81.0f), c.lastTaken);
        // A refused array must leave the defaults in place, neither zeros nor a partly copied
        // entry.
        if (!c.firstTaken) {
            EXPECT_EQ(effect.getChannelColor(0), fresh.getChannelColor(0));
        }
    }
}

// An effect without its own block must leave what follows it (the layer's children,
// the next layer) to its readers.
TEST(EffectBaseColor, AMissingBlockDoesNotSwallowTheBlocksAfterIt)
{
    EffectBaseColor source;
    MemoryWriteStream out(1024, 1024);
    Serializer writer(&out, Serializer::HintSceneFile);
    // Only the base part is written, so the next block in the stream belongs to another reader.
    source.Effect::write(writer);
    WriteBlock after("colrKids", writer);
    after.write("value", uint32_t(42));
    after.commit();
    EffectBaseColor effect;
    MemoryReadStream in(out.data, out.length());
    Serializer reader(&in, Serializer::HintSceneFile);
    effect.read(reader);
    // The UID travels in the base part, so this shows that part was read although the effect's own
    // block is absent.
    EXPECT_EQ(effect.getUID(), source.getUID());
    // Uses the same reader, which must still stand in front of this block. Had the effect consumed
    // it while looking for its own, the value could not be read here.
    ReadBlock next("colrKids", reader);
    uint32_t value = 0;
    EXPECT_TRUE(next.read("value", &value));
    EXPECT_EQ(value, 42u);
}

TEST(EffectBaseColor, OneColourChangesEveryChannelsHash)
{
    EffectBaseColor a;
    EffectBaseColor b;
    const UDIMTile tile{0, 0};
    // Two effects made separately hash alike as long as their colours match, so the later
    // differences come from the colour change alone.
    for (uint32_t c : {0u, 2u, 23u})
        EXPECT_EQ(a.getHash(c, tile), b.getHash(c, tile));
    b.setChannelColor(5, 0.25f, 0.25f, 0.25f);
    // Channels 0, 2 and 23 keep their own colours and still change hash: editing one entry
    // invalidates whatever is keyed by the hash of the others too.
    for (uint32_t c : {0u, 2u, 5u, 23u})
        EXPECT_NE(a.getHash(c, tile), b.getHash(c, tile)) << "channel " << c;
}

TEST(EffectBaseColor, ClearColourFollowsTheFormatsComponents)
{
    // Four different values, so each output component shows which input it came from. One
    // component keeps red, two keep red and move alpha into green, three drop alpha for 1, and
    // four pass through unchanged.
    const vec4 color(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(EffectBaseColor::clearColorForComponents(color, 1), vec4(0.1f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(EffectBaseColor::clearColorForComponents(color, 2), vec4(0.1f, 0.4f, 1.0f, 1.0f));
    EXPECT_EQ(EffectBaseColor::clearColorForComponents(color, 3), vec4(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_EQ(EffectBaseColor::clearColorForComponents(color, 4), color);
}

// The panel edits the Mask channel's entry whatever channels are shown: a grey Mask
// gets a slider and a box on red (green and blue held at 1), a colour Mask a well on the
// entry.
TEST(EffectBaseColor, PanelEditsTheMaskEntryByItsFormat)
{
    const struct {
        const char* name;
        uint32_t format;
        bool well;
    } cases[] = {
        {"grey Mask", LayerProject::kGray8Linear, false},
        {"colour Mask", LayerProject::kColor8Linear, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayerProject project;
        // Set before the panel is built, since placeGUI picks its controls once, from the
        // component count of this format.
        project.options.finalFormats[0] = c.format;
        SmartReference<Layer> layer(new Layer);
        layer->parent = project.getRootLayer();
        project.getRootLayer()->colorChildren.push_back(layer);
        SmartReference<EffectBaseColor> base(new EffectBaseColor());
        // placeGUI reaches the format through the effect's project. Without one it assumes a
        // single component, and the colour case would get a slider instead of a well.
        base->setOwner(layer.get());
        layer->effect = SmartReference<LayerEffect>(base.get());
        // Green and blue start away from 1, so finding them at 1 after the slider moves proves
        // that its callback ran.
        base->setChannelColor(0, 0.5f, 0.2f, 0.2f);
        const vec3 albedo = base->getChannelColor(2);

        SmartReference<AutoWindow> panel(new AutoWindow());
        base->placeGUI(panel.get(), 1u << 2);  // Albedo shown: the panel still edits Mask
        ASSERT_GE(panel->getElementCount(), 1u);
        const auto* drawer = dynamic_cast<const Drawer*>(panel->getElement(0).get());
        ASSERT_TRUE(drawer);
        EXPECT_STREQ(drawer->getText(), "Base Color Settings");
        // The controls are in the drawer's own window; the panel itself holds just the drawer.
        const auto* window = dynamic_cast<const AutoWindow*>(drawer->getContainedWindow());
        ASSERT_TRUE(window);
        Slider* slider = nullptr;
        TextBox* text = nullptr;
        ColorPicker* well = nullptr;
        for (size_t i = 0; i < window->getElementCount(); ++i) {
            Control* control = window->getElement(i).get();
            // Keeps the first control found of each kind and passes over anything else in the
            // window.
            slider = slider ? slider : dynamic_cast<Slider*>(control);
            text = text ? text : dynamic_cast<TextBox*>(control);
            well = well ? well : dynamic_cast<ColorPicker*>(control);
        }
        if (c.well) {
            ASSERT_TRUE(well);
            EXPECT_FALSE(slider);
            EXPECT_STREQ(well->getText(), "Mask");
            const float rgb[3] = {0.1f, 0.6f, 0.9f};
            // The well tracks the whole entry, so all three components arrive without a callback.
            well->setColor(rgb, true);
            EXPECT_EQ(base->getChannelColor(0), vec3(0.1f, 0.6f, 0.9f));
        } else {
            ASSERT_TRUE(slider && text);
            EXPECT_FALSE(well);
            EXPECT_STREQ(slider->getText(), "Mask");
            // The slider writes only red, through the tracked value; its callback then sets green
            // and blue to 1, which gives 0.25, 1, 1.
            slider->setValue(0.25f);
            EXPECT_EQ(base->getChannelColor(0), vec3(0.25f, 1.0f, 1.0f));
        }
        EXPECT_EQ(base->getChannelColor(2), albedo) << "the shown channel's entry is not edited";
        // The project's root layer holds the layer, and the layer holds the effect, so both
        // outlive the local references. The effect's link back to its layer is cut before they are
        // torn down.
        base->setOwner(nullptr);
    }
}

} // namespace
} // namespace qorv
