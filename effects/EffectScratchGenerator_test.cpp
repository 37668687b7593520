// The scratch generator without a device: stored defaults, the padding and the map
// change counter.
#include "effects/EffectFactory.h"
#include "effects/EffectScratchGenerator.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// Stores the effect as a scene file would and returns just the bytes written, so two effects can
// be compared by their stored form.
std::vector<uint8_t> scratchTestBytes(const LayerEffect& effect)
{
    MemoryWriteStream out(65536, 65536);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

TEST(EffectScratchGenerator, StoredDefaultsPaddingAndChanges)
{
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("SCRT"), nullptr);
    auto* scratch = dynamic_cast<EffectScratchGenerator*>(made.get());
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(scratch->getLayerBaseName(), "Scratch");
    EXPECT_EQ(scratch->pyVars.vars.size(), 5u);
    EXPECT_FALSE(scratch->relevant(16));

    // Only the mode changes here; the list position stays at 1. The position 4 expected after
    // reading must therefore be worked out by read from the stored mode.
    scratch->scratchMode = 10;
    const std::vector<uint8_t> bytes = scratchTestBytes(*scratch);
    EffectScratchGenerator back;
    // Spoiled on purpose: the defaults expected below can then come only from the stored data, not
    // from the constructor.
    back.edgeContrast = 0.0f;
    back.occlusionMode = 0;
    {
        MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
        Serializer reader(&in, Serializer::HintSceneFile);
        back.read(reader);
    }
    EXPECT_EQ(back.edgeContrast, 1.3f);
    EXPECT_EQ(back.occlusionMode, 5u);
    EXPECT_EQ(back.grungeMode, 5u);
    EXPECT_EQ(back.mScratchModeSelection, 4) << "Color Dodge";
    EXPECT_EQ(scratchTestBytes(back), bytes);

    const std::pair<float, uint32_t> paddings[] = {{-0.5f, 4u}, {0.5f, 2u}};
    for (const auto& [sharpen, pixels] : paddings) {
        back.processor.sharpen = sharpen;
        EXPECT_EQ(back.sparsePadding(2048, 2048), pixels) << sharpen;
    }
    const uint64_t h = back.getHash(2, UDIMTile{});
    // The slot is empty before and after, so only the change counter can make the hash differ.
    back.setScratchMap(SmartReference<TextureResource>(), true);
    EXPECT_NE(back.getHash(2, UDIMTile{}), h);
}

} // namespace
} // namespace qorv
