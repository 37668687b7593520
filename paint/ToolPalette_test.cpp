/*
 * Tests ToolPalette both through its calls and through the bytes it stores. Two helpers write
 * blocks into memory and read them into a palette, and a third builds a palette whose five tools
 * all differ, so that a value landing in the wrong entry shows up. The later tests build streams
 * by hand, with too many records or missing parts, and then cut and flip a well-formed one to see
 * what read leaves behind.
 */
#include "paint/ToolPalette.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qorv {
namespace {

// Runs the callback on a serializer over a memory stream and copies the result out before the
// stream goes away. Passing the length keeps zero bytes inside the string.
std::string toolPaletteTestBytes(const std::function<void(Serializer&)>& write)
{
    MemoryWriteStream out(0, 1 << 16);
    Serializer serializer(&out, Serializer::HintSceneFile);
    write(serializer);
    return std::string((const char*)out.data, size_t(out.length()));
}

// Starts a new serializer at the first byte. Whatever the bytes don't supply stays as the caller's
// palette had it, so the starting state matters to the expectations.
void toolPaletteTestRead(ToolPalette& palette, const std::string& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&in, Serializer::HintSceneFile);
    palette.read(serializer);
}

// Every tool told apart by its size, channels, vector width and surface colour.
ToolPalette toolPaletteTestEdited()
{
    ToolPalette palette;
    // Tool 3, for example, gets size 13, the name "tool3", channel word 8, warp 3.5 and 0.3 as the
    // first component of its colour.
    for (int32_t i = 0; i < ToolPalette::kToolCount; ++i) {
        PaintToolSettings& tool = palette.tools[size_t(i)];
        tool.brush.setValue(BrushSlot::Size, 10.0f + float(i));
        tool.brush.name = "tool" + std::to_string(i);
        tool.channelBits = ChannelBitmask(1u << i);
        tool.vector.warp = 0.5f + float(i);
        tool.surface.setColor(2, vec4(0.1f * float(i), 0.2f, 0.3f, 1.0f));
    }
    return palette;
}

TEST(ToolPaletteTest, SettingsByIdIgnoreUnknownTools)
{
    ToolPalette palette = toolPaletteTestEdited();
    // Addresses are compared because equal contents would not prove that it is the same entry.
    EXPECT_EQ(&palette.getSettings(9), &palette.getSettings(0));
    EXPECT_EQ(&palette.getSettings(-1), &palette.getSettings(0));
    EXPECT_EQ(&palette.getSettings(4), &palette.tools[4]);

    Brush big;
    big.setValue(BrushSlot::Size, 99.0f);
    palette.setBrush(9, big);
    palette.setChannelMask(9, ChannelBitmask(7));
    // Looks at all five tools, so a setter that fell back to tool 0 or clamped to tool 4 would be
    // caught as well.
    for (const PaintToolSettings& tool : palette.tools)
        EXPECT_NE(tool.brush.value(BrushSlot::Size), 99.0f);
    // Tool 0 began with 1 << 0 = 1; a stray write would have made it 7.
    EXPECT_EQ(palette.tools[0].channelBits.word(), 1u);

    palette.activeTool = 3;
    palette.setBrush(big);
    EXPECT_FLOAT_EQ(palette.getSettings().brush.value(BrushSlot::Size), 99.0f);
    EXPECT_FLOAT_EQ(palette.tools[3].brush.value(BrushSlot::Size), 99.0f);
    // With active id 7, reading falls back to tool 0 but writing does nothing, so the 5 below must
    // not arrive there.
    palette.activeTool = 7;
    EXPECT_EQ(&palette.getSettings(), &palette.tools[0]);
    palette.setChannelMask(ChannelBitmask(5));
    EXPECT_EQ(palette.tools[0].channelBits.word(), 1u) << "an unknown active tool takes no settings";
}

TEST(ToolPaletteTest, NewPalettePaintsEveryChannelTriPlanar)
{
    const ToolPalette palette;
    for (const PaintToolSettings& tool : palette.tools) {
        EXPECT_EQ(tool.channelBits.word(), 0xFFFFFFu);
        EXPECT_EQ(tool.surface.projector.mode, Projector::TriPlanar);
        EXPECT_EQ(tool.vector.renderMode, VectorSettings::Tube);
    }
    ToolPalette masked;
    // The false call comes first, while the channel word still has its default, to show that it
    // changes nothing.
    masked.init(false);
    EXPECT_EQ(masked.tools[2].channelBits.word(), 0xFFFFFFu);
    masked.init(true);
    for (const PaintToolSettings& tool : masked.tools)
        EXPECT_EQ(tool.channelBits.word(), 1u) << "inside a mask only the Mask channel";
}

TEST(ToolPaletteTest, BlocksRoundTripWithoutTheActiveTool)
{
    ToolPalette source = toolPaletteTestEdited();
    // The two palettes get different active ids, 4 and 2, so a stored id would show as a change in
    // the one that reads.
    source.activeTool = 4;
    const std::string bytes = toolPaletteTestBytes([&](Serializer& s) { source.write(s); });
    ToolPalette back;
    back.activeTool = 2;
    toolPaletteTestRead(back, bytes);
    EXPECT_EQ(back.activeTool, 2);
    for (int32_t i = 0; i < ToolPalette::kToolCount; ++i) {
        const PaintToolSettings& a = source.tools[size_t(i)];
        const PaintToolSettings& b = back.tools[size_t(i)];
        EXPECT_EQ(b.brush.getHash(), a.brush.getHash()) << i;
        EXPECT_EQ(b.brush.name, a.brush.name) << i;
        EXPECT_EQ(b.channelBits.word(), a.channelBits.word()) << i;
        EXPECT_FLOAT_EQ(b.vector.warp, a.vector.warp) << i;
        EXPECT_EQ(b.surface.getHash(kChannelCount), a.surface.getHash(kChannelCount)) << i;
    }
    // Writing the copy again and comparing bytes also covers stored fields that the checks above
    // don't look at.
    EXPECT_EQ(toolPaletteTestBytes([&](Serializer& s) { back.write(s); }), bytes);
}

TEST(ToolPaletteTest, RecordCountAndChannelBitsAreBounded)
{
    const ToolPalette edited = toolPaletteTestEdited();
    // Seven records: the sixth and seventh go into the last tool, the seventh wins; the
    // top byte of the stored bits is not a channel.
    const std::string seven = toolPaletteTestBytes([&](Serializer& s) {
        WriteBlock block("ToolPal", s);
        block.write("numT", uint8_t(7));
        block.write("hasVec", true);
        block.commit();
        for (int32_t i = 0; i < 7; ++i) {
            // Records 5 and 6 reuse tools 0 and 1, so their size and channel bits are what
            // identify them.
            const PaintToolSettings& tool = edited.tools[size_t(i % 5)];
            Brush brush = tool.brush;
            brush.setValue(BrushSlot::Size, 40.0f + float(i));
            brush.write(s);
            tool.surface.write(s);
            WriteBlock bits("ToolBits", s);
            // Record 1 carries bits 0 and 1 plus a full top byte; the others carry one bit each,
            // up to 1 << 6 = 64 for record 6.
            bits.write("bits", i == 1 ? 0xFF000003u : uint32_t(1u << i));
            bits.commit();
            tool.vector.write(s);
        }
    });
    ToolPalette palette;
    toolPaletteTestRead(palette, seven);
    // Record 6 wrote 40 + 6 = 46 and was the last to land in tool 4, over records 4 and 5.
    EXPECT_FLOAT_EQ(palette.tools[4].brush.value(BrushSlot::Size), 46.0f);
    EXPECT_EQ(palette.tools[4].channelBits.word(), 1u << 6);
    EXPECT_EQ(palette.tools[1].channelBits.word(), 3u) << "channels 0 and 1 stay, the top byte goes";
    EXPECT_FLOAT_EQ(palette.tools[0].brush.value(BrushSlot::Size), 40.0f);
}

TEST(ToolPaletteTest, MissingOrDamagedPaletteLeavesTheRestReadable)
{
    // Without a "ToolPal" block nothing is read and the next block is still there.
    const std::string other = toolPaletteTestBytes([](Serializer& s) {
        WriteBlock block("Gradient", s);
        block.write("n", uint32_t(3));
        block.commit();
    });
    {
        MemoryReadStream in(other.data(), int64_t(other.size()));
        Serializer serializer(&in);
        ToolPalette palette;
        palette.read(serializer);
        EXPECT_TRUE(serializer.nextBlockIs("Gradient"));
    }

    // A record that lacks its surface stops the palette: the next record's brush is not
    // taken for this tool's, and the block after the palette stays in place.
    const ToolPalette edited = toolPaletteTestEdited();
    // The header promises five records, but two brush blocks follow directly on one another. The
    // first is read, the surface check then meets the second brush, and reading ends there.
    const std::string broken = toolPaletteTestBytes([&](Serializer& s) {
        WriteBlock block("ToolPal", s);
        block.write("numT", uint8_t(5));
        block.write("hasVec", true);
        block.commit();
        edited.tools[0].brush.write(s);
        edited.tools[1].brush.write(s);
        WriteBlock tail("Gradient", s);
        tail.write("n", uint32_t(3));
        tail.commit();
    });
    {
        MemoryReadStream in(broken.data(), int64_t(broken.size()));
        Serializer serializer(&in);
        ToolPalette palette;
        palette.read(serializer);
        EXPECT_EQ(palette.tools[0].brush.name, "tool0");
        EXPECT_EQ(palette.tools[1].brush.name, "") << "tool 1 keeps its defaults";
        // The second brush is still next in the stream, which shows that checking for a block does
        // not consume it.
        EXPECT_TRUE(serializer.nextBlockIs("BRSH"));
    }

    // Cut at every byte and flipped: no crash, channels stay within 24 bits.
    const std::string whole = toolPaletteTestBytes([&](Serializer& s) { edited.write(s); });
    // Up to 4000 bytes each position is tried; above that every seventh, so 7000 bytes take 1000
    // rounds.
    const size_t step = whole.size() > 4000 ? 7 : 1;
    for (size_t n = 0; n < whole.size(); n += step) {
        ToolPalette cut;
        // The first round reads an empty stream. The shortened copies have no expectation of their
        // own: getting through the read is the test.
        toolPaletteTestRead(cut, whole.substr(0, n));
        std::string flipped = whole;
        // Inverts all eight bits of one byte, so damage hits block names, sizes and values in
        // turn.
        flipped[n] = char(~flipped[n]);
        ToolPalette bent;
        toolPaletteTestRead(bent, flipped);
        for (const PaintToolSettings& tool : bent.tools) {
            EXPECT_EQ(tool.channelBits.word() & 0xFF000000u, 0u) << n;
            // Reaches into the brush as well: a damaged symmetry count must come out no higher
            // than 16.
            EXPECT_LE(tool.brush.symmetry.radialCount, 16) << n;
        }
    }
}

}  // namespace
}  // namespace qorv
