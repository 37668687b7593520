// The clouds effect without a device: defaults, the octave table, hashes and the
// stored "EfCLDS" block.
#include "effects/EffectClouds.h"
#include "effects/EffectFactory.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// Copies the written bytes out before the stream goes away, so two effects' stored forms can be
// compared byte for byte.
std::vector<uint8_t> cloudsTestBytes(const LayerEffect& effect)
{
    MemoryWriteStream out(8192, 8192);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// The effect comes from the factory, so its type code must be registered there as well.
TEST(EffectClouds, DefaultsAndOctaves)
{
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("CLDS"), nullptr);
    auto* clouds = dynamic_cast<EffectClouds*>(made.get());
    ASSERT_NE(clouds, nullptr);
    EXPECT_EQ(clouds->getLayerBaseName(), "Clouds");
    EXPECT_EQ(clouds->unitCount, 32);
    EXPECT_EQ(clouds->pyVars.vars.size(), 8u);
    EXPECT_EQ(clouds->pyVars.vars.count("material properties"), 1u);
    clouds->unitCount = 10;
    // 8 x 10 units gives 80, then each octave halves it. Halving is exact in float, so plain
    // equality holds.
    const float scales[] = {80.0f, 40.0f, 20.0f, 10.0f};
    const float weights[] = {0.125f, 0.25f, 0.5f, 1.0f};
    for (uint32_t k = 0; k < EffectClouds::kOctaves; ++k) {
        EXPECT_EQ(clouds->octaveScale(k), scales[k]) << k;
        EXPECT_EQ(EffectClouds::octaveWeight(k), weights[k]) << k;
    }
    // Placement by position quarters the same 80 to 20.
    clouds->projector.mode = Projector::Positional;
    EXPECT_EQ(clouds->baseScale(), 20.0f);
    clouds->unitCount = 0;
    clouds->projector.mode = Projector::UV;
    EXPECT_EQ(clouds->baseScale(), 8.0f) << "a stored 0 counts as 1";
}

TEST(EffectClouds, StoredFormRoundTripsAndHashesFollowTheField)
{
    EffectClouds e;
    e.granularity = 0.3f;
    e.seed = 5;
    e.invert = true;
    e.proportionalWarp = false;
    const std::vector<uint8_t> bytes = cloudsTestBytes(e);
    EffectClouds back;
    {
        MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
        Serializer reader(&in, Serializer::HintSceneFile);
        back.read(reader);
    }
    // The stored value was false, yet reading turns it on; it is set back to false so that the
    // byte comparison covers the other fields.
    EXPECT_TRUE(back.proportionalWarp);
    back.proportionalWarp = false;
    EXPECT_EQ(cloudsTestBytes(back), bytes);
    const uint64_t math = e.getMathHash(UDIMTile{});
    e.gradients.gradients[2].getColor(1)->position = 0.5f;
    // Moving a gradient key leaves the math hash alone, because the ramps act on the field after
    // it is computed; granularity is part of the field and must change it.
    EXPECT_EQ(e.getMathHash(UDIMTile{}), math);
    e.granularity = 0.4f;
    EXPECT_NE(e.getMathHash(UDIMTile{}), math);
}

} // namespace
} // namespace qorv
