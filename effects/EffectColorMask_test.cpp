// The colour selection layer: adding, matching and deleting entries, the stored blocks
// (damaged counts and indices included) and the hash.
#include "effects/EffectColorMask.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"
#include "image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

// "EfBase", then "gCLS" with the index and count, then `stored` entries (every other
// one without "srgb").
std::string colorMaskTestBytes(uint32_t index, uint32_t count, uint32_t stored)
{
    EffectColorMask base;
    MemoryWriteStream out(0, 1 << 14);
    Serializer serializer(&out, Serializer::HintSceneFile);
    base.Effect::write(serializer);
    WriteBlock block("gCLS", serializer);
    block.write("selindx", index);
    block.write("numclrs", count);
    block.commit();
    for (uint32_t i = 0; i < stored; ++i) {
        WriteBlock color("gCLR", serializer);
        const float rgba[4] = {float(i) / 32.0f, 0.25f, 0.5f, 0.75f};
        color.write("color", rgba, 4);
        if (i % 2 == 0)
            color.write("srgb", true);
        color.commit();
    }
    return std::string((const char*)out.data, size_t(out.length()));
}

void colorMaskTestRead(EffectColorMask& effect, const std::string& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&in, Serializer::HintSceneFile);
    effect.read(serializer);
}

TEST(EffectColorMask, EntriesAreAddedOncePerEightBitColourUpToSixteen)
{
    EffectColorMask mask;
    EXPECT_FALSE(mask.relevant(1)) << "Normal";
    EXPECT_FALSE(mask.relevant(16)) << "Anisotropic Dir.";
    EXPECT_TRUE(mask.relevant(2));
    EXPECT_TRUE(mask.addColor(vec4(0.2f, 0.4f, 0.6f, 0.9f)));
    EXPECT_EQ(mask.entries.size(), 1u);
    EXPECT_EQ(mask.entries[0].color.w, 0.5f) << "a new colour's threshold is 0.5";
    EXPECT_TRUE(mask.addColor(vec4(0.201f, 0.4f, 0.6f, 1.0f))) << "refused quietly";
    EXPECT_EQ(mask.entries.size(), 1u) << "0.001 apart is the same 8-bit colour";
    EXPECT_EQ(mask.alreadyColorEntry(vec4(0.2f, 0.4f, 0.6f, 0.0f)), 0);
    EXPECT_EQ(mask.alreadyColorEntry(vec4(0.2f + 4.0f / 255.0f, 0.4f, 0.6f, 0.0f)), -1);

    for (uint32_t i = 1; i < EffectColorMask::kMaxEntries; ++i)
        EXPECT_TRUE(mask.addColor(vec4(float(i) / 20.0f, 0.0f, 0.0f, 0.5f)));
    EXPECT_EQ(mask.entries.size(), 16u);
    EXPECT_EQ(mask.pickedEntry, 15u);
    ::qorv::testing::LogCapture errors(true);
    EXPECT_FALSE(mask.addColor(vec4(0.9f, 0.9f, 0.9f, 0.5f)));
    EXPECT_TRUE(errors.contains("EffectColorMask::addColor exceeds max 16 entries")) << errors.text();
    EXPECT_FALSE(mask.deleteColor(16));
    EXPECT_TRUE(errors.contains("EffectColorMask::deleteColor 16 exceeds 16 entries")) << errors.text();
    EXPECT_TRUE(mask.deleteColor(15));
    EXPECT_EQ(mask.entries.size(), 15u);
    EXPECT_EQ(mask.pickedEntry, 14u);
}

TEST(EffectColorMask, StoredBlocksReadInRange)
{
    const struct {
        const char* what;
        uint32_t index, count, stored;
        uint32_t indexAfter, entriesAfter;
        const char* logged;
    } cases[] = {
        {"two entries", 2, 2, 2, 2, 2, nullptr},
        {"a 17th entry is left out", 1, 17, 17, 1, 16, "1 colours beyond the first 16 were left out"},
        {"a count beyond the blocks", 0, 1000000, 3, 0, 3, nullptr},
        {"source index out of range", 9, 0, 0, 3, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::qorv::testing::LogCapture warnings(false);
        EffectColorMask mask;
        colorMaskTestRead(mask, colorMaskTestBytes(c.index, c.count, c.stored));
        EXPECT_EQ(mask.sourceIndex, c.indexAfter);
        ASSERT_EQ(mask.entries.size(), c.entriesAfter);
        if (c.logged) {
            EXPECT_TRUE(warnings.contains(c.logged)) << warnings.text();
        }
        if (c.entriesAfter >= 2) {
            EXPECT_TRUE(mask.entries[0].sRGB);
            EXPECT_FALSE(mask.entries[1].sRGB) << "an entry without \"srgb\" reads false";
            EXPECT_EQ(mask.entries[1].color.w, 0.75f);
        }
    }

    // Without "gCLS": the source index stays, no entries.
    EffectColorMask kept;
    kept.sourceIndex = 2;
    kept.addColor(vec4(1.0f, 0.0f, 0.0f, 0.5f));
    EffectColorMask plain;
    MemoryWriteStream out(0, 1 << 12);
    Serializer serializer(&out, Serializer::HintSceneFile);
    plain.Effect::write(serializer);
    colorMaskTestRead(kept, std::string((const char*)out.data, size_t(out.length())));
    EXPECT_EQ(kept.sourceIndex, 2u);
    EXPECT_TRUE(kept.entries.empty());

    // Round trip, and what the hash follows.
    EffectColorMask source;
    source.sourceIndex = 3;
    source.addColor(vec4(0.1f, 0.2f, 0.3f, 0.5f));
    source.addColor(vec4(0.7f, 0.2f, 0.3f, 0.5f));
    MemoryWriteStream again(0, 1 << 12);
    Serializer writer(&again, Serializer::HintSceneFile);
    source.write(writer);
    EffectColorMask back;
    colorMaskTestRead(back, std::string((const char*)again.data, size_t(again.length())));
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(back.getHash(2, UDIMTile{}), source.getHash(2, UDIMTile{}));
    back.entries[1].sRGB = !back.entries[1].sRGB;
    EXPECT_EQ(back.getHash(2, UDIMTile{}), source.getHash(2, UDIMTile{})) << "sRGB flags are not hashed";
    back.entries[1].color.w = 0.6f;
    EXPECT_NE(back.getHash(2, UDIMTile{}), source.getHash(2, UDIMTile{})) << "thresholds are";

    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("gCLS"), nullptr);
    ASSERT_NE(dynamic_cast<EffectColorMask*>(made.get()), nullptr);
    EXPECT_EQ(made->getLayerBaseName(), "Color Selection");
}

}  // namespace
}  // namespace qorv
