// The per-channel gradient block: initialisation, hash, stored form with an untrusted
// channel count, conversions.
#include "effects/GradientMap.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// Stores the map and then a second block, "After", holding 42. gradientMapTestRead looks for that
// block, so a map read that leaves the stream at the wrong place shows up even when the map's own
// values look right.
std::vector<uint8_t> gradientMapTestBytes(const GradientMap& map, ChannelBitmask mask)
{
    MemoryWriteStream out(4096, 4096);
    Serializer writer(&out, Serializer::HintSceneFile);
    map.write(writer, mask);
    WriteBlock after("After", writer);
    after.write("value", uint32_t(42));
    after.commit();
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// Reads the map, then checks the owner's next block is still there.
void gradientMapTestRead(GradientMap& map, const std::vector<uint8_t>& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    map.read(reader);
    ReadBlock next("After", reader);
    uint32_t value = 0;
    EXPECT_TRUE(next.read("value", &value));
    EXPECT_EQ(value, 42u);
}

TEST(GradientMap, InitHashAndConversions)
{
    GradientMap map;
    // Channels 2 and 5 get ramps; channel 3 lies outside the mask and must stay without colours.
    const ChannelBitmask mask((1u << 2) | (1u << 5));
    map.init(mask);
    EXPECT_EQ(map.gradients[2].numColors(), 2u);
    EXPECT_EQ(map.gradients[3].numColors(), 0u);
    // Init does not clear first, so the same mask again takes channel 5 from 2 colours to 4.
    map.init(mask);
    EXPECT_EQ(map.gradients[5].numColors(), 4u) << "init appends";

    const uint64_t h = map.getHash(2, Hash::Basis);
    map.invert[2] = true;
    EXPECT_NE(map.getHash(2, Hash::Basis), h);
    // Channels run from 0 to 23, so 24 adds nothing and the seed 7 comes back.
    EXPECT_EQ(map.getHash(24, 7), 7u);

    // Pure red makes the grey conversion easy to check: only red's luminance weight, 0.2126, is
    // left in the result.
    map.gradients[2].getColor(1)->color[0] = 1.0f;
    map.gradients[2].getColor(1)->color[1] = 0.0f;
    map.gradients[2].getColor(1)->color[2] = 0.0f;
    map.convertChannelGradients(2, true);
    EXPECT_FLOAT_EQ(map.gradients[2].getColor(1)->color[1], 0.2126f);
    // Converting back does not bring the red back: blue still equals red.
    map.convertChannelGradients(2, false);
    EXPECT_FLOAT_EQ(map.gradients[2].getColor(1)->color[2], map.gradients[2].getColor(1)->color[0]);
    map.convertChannelGradients(99, true); // ignored

    // Unlike init, this replaces the ramps: channel 5 goes from 4 colours to 2, and the inversion
    // set above is cleared.
    map.resetDefaults(mask);
    EXPECT_FALSE(map.invert[2]);
    EXPECT_EQ(map.gradients[5].numColors(), 2u);
    EXPECT_EQ(map.gradients[2].getColor(1)->color[0], 1.0f);
}

TEST(GradientMap, StoredInvertsAndRampsAreTakenOnlyAsFarAsTheyGo)
{
    GradientMap source;
    source.init(ChannelBitmask(0xFFFFFF));
    source.invert[3] = true;
    source.gradients[3].getColor(1)->position = 0.75f;
    {
        // Mask 0: the block and its 24 bytes, no ramps; reading changes no ramp.
        GradientMap back;
        back.init(ChannelBitmask(1u << 3));
        gradientMapTestRead(back, gradientMapTestBytes(source, ChannelBitmask(0)));
        EXPECT_TRUE(back.invert[3]);
        // 1.0 is where init put the colour; the source's 0.75 was not stored under mask 0.
        EXPECT_EQ(back.gradients[3].getColor(1)->position, 1.0f);
    }
    {
        GradientMap back;
        back.init(ChannelBitmask(1u << 3));
        gradientMapTestRead(back, gradientMapTestBytes(source, ChannelBitmask(1u << 3)));
        EXPECT_EQ(back.gradients[3].getColor(1)->position, 0.75f);
        EXPECT_EQ(back.getHash(3, 1), source.getHash(3, 1));
    }
    // chanmax is the count the block claims, bytes the length of the array it really holds. The
    // inversions are taken when the two agree, even at 30, beyond the map's 24 channels; a claim
    // of 30 with 24 stored takes none.
    struct CountCase {
        const char* what;
        uint32_t chanmax;
        uint32_t bytes;
        bool invertTaken;
    };
    const CountCase cases[] = {
        {"older file of 8 channels", 8, 8, true},
        {"30 claimed and stored", 30, 30, true},
        {"30 claimed, 24 stored", 30, 24, false},
        {"4294967295 claimed", 0xFFFFFFFFu, 24, false},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryWriteStream out(1024, 1024);
        Serializer writer(&out, Serializer::HintSceneFile);
        WriteBlock block("GradMap", writer);
        block.write("chanmax", c.chanmax);
        std::vector<uint8_t> bytes(c.bytes, 0);
        // Channel 3 lies inside even the shortest array, the one of 8, so one check serves all the
        // cases.
        bytes[3] = 1;
        block.write("invgrads", bytes.data(), c.bytes);
        block.write("selchan", uint32_t(0));
        block.commit();
        WriteBlock after("After", writer);
        after.write("value", uint32_t(42));
        after.commit();
        GradientMap map;
        map.init(ChannelBitmask(0));
        gradientMapTestRead(map, std::vector<uint8_t>(out.data, out.data + out.length()));
        EXPECT_EQ(map.invert[3], c.invertTaken);
    }
}

} // namespace
} // namespace qorv
