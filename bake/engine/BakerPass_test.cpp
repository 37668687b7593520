/*
 * Checks the settings side of bake passes without running a bake: how a pass names and stores its
 * map, what the map table and material channels set up, and how work is cut into tiles, flood
 * steps and rays. The storage tests share one path: a source fills a block in a memory stream, and
 * a target pass reads that block back. Labels tie both ends together, since a field is found by
 * the pass's key plus two letters. The table, material and work-split tests call the functions
 * directly and compare with numbers that can be traced by hand.
 */
#include "bake/engine/BakerPass.h"
#include "bake/engine/BakerPassBentNormal.h"
#include "bake/engine/BakerPassMaterial.h"

#include "bake/engine/BakerMapTable.h"
#include "bake/engine/BakerWorkSplit.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qorv {
namespace {

// A pass whose process() does nothing, so tests see only its settings. The key decides the labels
// its fields are stored under: two instances exchange data only when built with the same key.
class BakerPassTestPass : public BakerPass {
public:
    explicit BakerPassTestPass(const char* key) {
        configureMap("Normals", "Surface", "baker_surface_normalmap", "normal", key, nullptr, false);
    }
    void process(BakerState&) override {}
};

// Writes one block with the pass's fields (or what fill adds) and reads it back.
void bakerPassRoundTrip(const std::function<void(WriteBlock&)>& fill, BakerPass& into) {
    // An ASSERT in this void helper leaves the helper, not the calling test, so after a failed
    // commit or lookup the target is simply unread and the caller's own checks still run.
    MemoryWriteStream out(1024, 1024);
    Serializer writer(&out);
    {
        // The inner scope ends the block's life before the stream's bytes are handed to the
        // reader.
        WriteBlock block("bakemaps", writer);
        fill(block);
        ASSERT_TRUE(block.commit());
    }
    MemoryReadStream in(out.data, out.length());
    Serializer reader(&in);
    ReadBlock block("bakemaps", reader);
    ASSERT_TRUE(block.found());
    into.read(block);
}

TEST(BakerPass, ConfigureMapSetsTheDescriptionAndDefaults) {
    BakerPassTestPass pass("nrmtan");
    EXPECT_EQ(pass.map.name, "Normals");
    EXPECT_EQ(pass.map.suffix, "normal");
    EXPECT_EQ(pass.map.defaultSuffix, "normal");
    EXPECT_EQ(pass.map.key, "nrmtan");
    EXPECT_EQ(pass.map.enabled, 0);
    EXPECT_EQ(pass.map.shown, 1);
    EXPECT_EQ(pass.dither, 1);
    EXPECT_EQ(pass.keepAlpha, 0);
    EXPECT_EQ(pass.minSamples(), 1u);
    // A label is the key followed by two letters. "nrmtan" with "sk" gives eight characters,
    // exactly the limit that a label may have.
    EXPECT_EQ(pass.label("sk"), Serializer::FieldLabel("nrmtansk").value);
}

TEST(BakerPass, SettingsSurviveWriteAndRead) {
    BakerPassTestPass source("nrmtan"), target("nrmtan");
    source.map.suffix = "nrm";
    source.overrideSoften = 1;
    source.softenStrength = 0.75f;
    bakerPassRoundTrip([&](WriteBlock& block) { source.write(block); }, target);
    // The suffix, the flag and the strength were all moved off their defaults in the source, so a
    // field that was not stored would show up here as its default.
    EXPECT_EQ(target.map.suffix, "nrm");
    EXPECT_EQ(target.overrideSoften, 1);
    EXPECT_EQ(target.softenStrength, 0.75f);

    // Fields of another pass leave every setting unchanged.
    BakerPassTestPass other("ao"), untouched("height");
    // This pass writes under labels that begin with "ao", while the reader looks for labels that
    // begin with "height". The block itself is found, but none of the reader's fields are in it.
    other.map.suffix = "occ";
    bakerPassRoundTrip([&](WriteBlock& block) { other.write(block); }, untouched);
    EXPECT_EQ(untouched.map.suffix, "normal");
    EXPECT_EQ(untouched.softenStrength, 0.0f);
}

// Flips, dither, ignore groups, ray count and search distance are kept; the other ray
// settings of the family always take the constructor's values.
TEST(BakerPassBentNormal, SettingsSurviveWriteAndReadAndTheRestKeepsItsDefaults) {
    BakerPassBentNormal source;
    // Only two of the three axes are flipped, so a mix-up between the stored flags would show as a
    // wrong flipY.
    source.flipX = source.flipZ = true;
    source.dither = 0;
    source.ignoreGroups = false;
    source.rayCount = 77;
    source.searchDistance = 2.5f;
    // These two are set to values that differ from the defaults checked below (-1 and false). If
    // reading ever restored them, the target would show 0 and true instead.
    source.cosineWeight = 0.0f;
    source.twoSided = true;
    BakerPassBentNormal target;
    bakerPassRoundTrip([&](WriteBlock& block) { source.write(block); }, target);
    EXPECT_TRUE(target.flipX);
    EXPECT_FALSE(target.flipY);
    EXPECT_TRUE(target.flipZ);
    EXPECT_EQ(target.dither, 0);
    EXPECT_FALSE(target.ignoreGroups);
    EXPECT_EQ(target.rayCount, 77);
    EXPECT_EQ(target.searchDistance, 2.5f);
    EXPECT_EQ(target.cosineWeight, -1.0f);
    EXPECT_FALSE(target.twoSided);
    BakerPassBentNormalObj object;
    EXPECT_FALSE(object.useTangentSpace);
    EXPECT_EQ(object.map.suffix, "bentnormalobj");
    EXPECT_EQ(target.map.suffix, "bentnormal");
}

// Seven characters of key plus two of label make nine, one over the limit. The label then comes
// back as 0 and the reason goes to the log.
TEST(BakerPass, KeyTooLongForItsLabelsIsReported) {
    BakerPassTestPass pass("toolong");
    // The last error outlives a single test, so it is cleared first; otherwise an older message
    // could satisfy the search below.
    Log::clearLastError();
    EXPECT_EQ(pass.label("sk"), 0u);
    std::string error;
    Log::getLastError(error);
    EXPECT_NE(error.find("String constant toolongsk too long; limit is 8 characters."), std::string::npos) << error;
}

TEST(BakerPass, SuffixLongerThanItsFieldIsRefusedAndKept) {
    BakerPassTestPass pass("ao");
    // A stored length of 1000 in a field of 7 bytes (a damaged or crafted scene file).
    bakerPassRoundTrip(
        [](WriteBlock& block) {
            // The label is the key "ao" plus "sk", the field that holds the suffix. Its seven
            // bytes are a 4-byte length and three characters, so a reader that believed the length
            // would run 997 bytes past the data.
            block.addField(Serializer::FieldLabel("aosk"), 7);
            uint8_t* bytes = block.reserveData(7);
            const uint32_t length = 1000;
            std::memcpy(bytes, &length, 4);
            std::memcpy(bytes + 4, "abc", 3);
        },
        pass);
    EXPECT_EQ(pass.map.suffix, "normal");
}

TEST(BakerPass, StoredSoftenStrengthMustBeAUsableSigma) {
    // The last value is finite and positive but still refused, so the reader needs an upper bound
    // as well as a check for NaN, infinity and sign.
    const float bad[] = {std::nanf(""), INFINITY, -1.0f, 1e30f};
    for (float value : bad) {
        BakerPassTestPass pass("ao");
        // A value other than the default of 0 tells a refused field, which keeps 0.5, from one
        // that resets the setting.
        pass.softenStrength = 0.5f;
        bakerPassRoundTrip([&](WriteBlock& block) { block.write(Serializer::FieldLabel("aosf"), value); }, pass);
        EXPECT_EQ(pass.softenStrength, 0.5f) << value;
    }
    // The counterpart to the loop: an ordinary value under the same label is taken, so the
    // refusals above are not caused by a wrong label.
    BakerPassTestPass pass("ao");
    bakerPassRoundTrip([](WriteBlock& block) { block.write(Serializer::FieldLabel("aosf"), 2.5f); }, pass);
    EXPECT_EQ(pass.softenStrength, 2.5f);
}

// Keys must differ because they form the storage labels, and suffixes must differ because they
// tell the output file names apart. A new table entry has to keep both rules.
TEST(BakerMapTable, EveryMapHasAStorableKeyAndItsOwnSuffix) {
    std::set<std::string> keys, suffixes;
    for (uint32_t i = 0; i < BakerMapTable::Count; ++i) {
        // The placeholder key has one character, so an entry that failed to set its own key would
        // break the lower bound of two below.
        BakerPassTestPass pass("x");
        BakerMapTable::configure(pass, (BakerMapTable::Map)i, nullptr);
        const std::string key = pass.map.key;
        EXPECT_GE(key.size(), 2u) << pass.map.name;
        // Six characters is the most a key can have: the two label letters bring it to the limit
        // of eight.
        EXPECT_LE(key.size(), 6u) << pass.map.name;
        EXPECT_NE(pass.label("sk"), 0u) << pass.map.name;
        // insert() reports false in second when the value is already in the set, which is how a
        // duplicate is caught.
        EXPECT_TRUE(keys.insert(key).second) << "key " << key << " twice";
        EXPECT_TRUE(suffixes.insert(pass.map.suffix).second) << "suffix " << pass.map.suffix << " twice";
        EXPECT_EQ(pass.map.shown, 1);
        EXPECT_EQ(pass.map.defaultSuffix, pass.map.suffix);
    }
    // From here on, settings that single maps change. The test pass starts with dither at 1, so
    // the zeros for Wireframe and MaterialAlbedo come from the table, while Normal still has 1.
    BakerPassTestPass wire("x"), curve("x"), colour("x"), albedo("x"), normal("x");
    BakerMapTable::configure(wire, BakerMapTable::Wireframe, nullptr);
    EXPECT_EQ(wire.noDilate, 1);
    EXPECT_EQ(wire.dither, 0);
    EXPECT_EQ(wire.backgroundColor.w, 1.0f);
    BakerMapTable::configure(curve, BakerMapTable::Curvature, nullptr);
    EXPECT_EQ(curve.overrideSoften, 1);
    EXPECT_EQ(curve.softenStrength, 0.5f);
    BakerMapTable::configure(colour, BakerMapTable::VertexColor, nullptr);
    EXPECT_EQ(colour.keepAlpha, 1);
    EXPECT_EQ(colour.map.sRGB, 1);
    BakerMapTable::configure(albedo, BakerMapTable::MaterialAlbedo, nullptr);
    EXPECT_EQ(albedo.ownPSDLayers, 1);
    EXPECT_EQ(albedo.dither, 0);
    BakerMapTable::configure(normal, BakerMapTable::Normal, nullptr);
    EXPECT_EQ(normal.map.key, "nrmtan");
    EXPECT_EQ(normal.backgroundColor.z, 1.0f);
    EXPECT_EQ(normal.dither, 1);
}

// Each material channel names its map and its define; the two albedo channels also ask
// for the mesh's vertex colours. Shaders are keyed by the define and that switch alone
// (FNV-1a over the define, one more multiply, XOR the switch); each map makes its own
// layers in a layered PSD.
TEST(BakerPassMaterial, ChannelsNameTheirMapDefineAndShaderKey) {
    // The pass is held through its base class because each row has a different type. The
    // unique_ptr makes a row movable only, so the rows sit in a plain array: a vector's
    // initializer list would need to copy them.
    struct Case {
        std::unique_ptr<BakerPassMaterialIntersect> pass;
        const char* name;
        const char* define;
        bool vertexColor;
    };
    Case cases[] = {
        {std::make_unique<BakerPassMaterialAlbedo>(), "Albedo", "BAKE_ALBEDO", true},
        {std::make_unique<BakerPassMaterialGloss>(), "Gloss", "BAKE_GLOSS", false},
        {std::make_unique<BakerPassMaterialSpecular>(), "Specular", "BAKE_SPECULAR", false},
        {std::make_unique<BakerPassMaterialAlbedoMetalness>(), "Albedo (Metal)", "BAKE_ALBEDO_METALNESS", true},
        {std::make_unique<BakerPassMaterialRoughness>(), "Roughness", "BAKE_ROUGHNESS", false},
        {std::make_unique<BakerPassMaterialMetalness>(), "Metalness", "BAKE_METALNESS", false},
        {std::make_unique<BakerPassMaterialEmissive>(), "Emissive", "BAKE_EMISSIVE", false},
        {std::make_unique<BakerPassMaterialTransparency>(), "Transparency", "BAKE_TRANSPARENCY", false},
    };
    std::set<uint64_t> keys;
    for (const Case& c : cases) {
        const BakerPassMaterialIntersect& pass = *c.pass;
        EXPECT_EQ(pass.map.name, c.name);
        EXPECT_EQ(pass.permutation.define, c.define);
        EXPECT_EQ(pass.permutation.vertexColor, c.vertexColor) << c.name;
        EXPECT_EQ(pass.dither, 0u) << c.name;
        EXPECT_EQ(pass.ownPSDLayers, 1u) << c.name;
        EXPECT_TRUE(pass.readsIntersections());
        ShaderResourceDesc desc;
        pass.permutation.makeDesc(desc);
        // Only the names are compared, but in order: BAKE_FROM_HITS first, then the channel's
        // define, then the vertex colour switch if the channel uses it.
        std::vector<std::string> defines;
        for (const ShaderResourceDesc::Define& d : desc.defines)
            defines.push_back(d.name);
        std::vector<std::string> expected = {"BAKE_FROM_HITS", c.define};
        if (c.vertexColor)
            expected.push_back("MESH_VERTEX_COLOR");
        EXPECT_EQ(defines, expected) << c.name;
        // The expected key is computed here independently. Each round multiplies first and then
        // XORs a byte; swapping the two would give other keys.
        uint64_t hash = 0xcbf29ce484222325ull;
        for (const char* p = c.define; *p; ++p)
            hash = (hash * 0x100000001b3ull) ^ (uint8_t)*p;
        // The switch goes in with the final XOR, like one more byte of value 1 or 0, so two
        // permutations with the same define differ only in the lowest bit.
        EXPECT_EQ(pass.permutation.getHash(), (hash * 0x100000001b3ull) ^ (c.vertexColor ? 1u : 0u)) << c.name;
        keys.insert(pass.permutation.getHash());
    }
    // Eight channels must give eight different keys; a collision would make the set smaller.
    EXPECT_EQ(keys.size(), 8u);
    EXPECT_EQ(BakerPassMaterialIntersect::BakeShaderPermutation("", false).getHash(), 0xaf63bd4c8601b7dfull);
    EXPECT_EQ(BakerPassMaterialIntersect::BakeShaderPermutation("", true).getHash(), 0xaf63bd4c8601b7dfull ^ 1u);
}

// Only a bake with bevels tiles a tiled material pass; tiles run from the last to the first.
TEST(BakerPassMaterial, BevelTilesCutLargeMapsAndRunFromTheLastTile) {
    // Either flag being false is enough for a single tile, whatever the size.
    EXPECT_EQ(BakerPassMaterialIntersect::tilesPerAxis(false, true, 4096, 2048), 1u);
    EXPECT_EQ(BakerPassMaterialIntersect::tilesPerAxis(true, false, 4096, 2048), 1u);
    EXPECT_EQ(BakerPassMaterialIntersect::tilesPerAxis(true, true, 1000, 1000), 1u);
    // With both flags set, the size decides: 2047 x 1024 still stays whole, while 4096 x 2048 is
    // cut into 4 x 4.
    EXPECT_EQ(BakerPassMaterialIntersect::tilesPerAxis(true, true, 2047, 1024), 1u);
    const uint32_t n = BakerPassMaterialIntersect::tilesPerAxis(true, true, 4096, 2048);
    ASSERT_EQ(n, 4u);
    // Index 15 is the last of 16 tiles, at column 3 and row 3. A tile measures 4096 / 4 = 1024 by
    // 2048 / 4 = 512, so it spans 3072 to 4096 and 1536 to 2048.
    const BakerTileRect first = BakerWorkSplit::tileRect(n * n - 1, n, 4096, 2048);
    const BakerTileRect last = BakerWorkSplit::tileRect(0, n, 4096, 2048);
    EXPECT_EQ((std::vector<uint32_t>{first.x0, first.x1, first.y0, first.y1}),
              (std::vector<uint32_t>{3072, 4096, 1536, 2048}));
    EXPECT_EQ((std::vector<uint32_t>{last.x0, last.x1, last.y0, last.y1}), (std::vector<uint32_t>{0, 1024, 0, 512}));
}

TEST(BakerWorkSplit, TilesKeepEachDispatchWithinTheLimit) {
    struct Case {
        int64_t cost;
        bool runAtOnce;
        uint32_t tiles;
        int64_t tileCost;
    };
    // The tile cost is the cost divided by the number of tiles, rounded down but at least 1: 100
    // over 4 x 4 tiles gives 6, and 2 over 2 x 2 gives 1. The counts per axis are powers of two: 3
    // would already bring 100 down to 11, below the 16 that runs whole, yet 4 is expected.
    const Case cases[] = {{1, false, 1, 1}, {16, true, 1, 16}, {100, true, 4, 6},
                          {100, false, 8, 1}, {2, false, 2, 1}, {17, true, 2, 4}};
    for (const Case& c : cases) {
        const BakerTilePlan plan = BakerWorkSplit::planTiles(c.cost, c.runAtOnce);
        EXPECT_EQ(plan.tilesPerAxis, c.tiles) << c.cost << " " << c.runAtOnce;
        EXPECT_EQ(plan.tileCost, c.tileCost) << c.cost << " " << c.runAtOnce;
    }
    // The tiles cover the map once, also when the size does not divide.
    const uint32_t e = 6, width = 100, height = 37;
    // Counts how often each pixel is visited: a gap between tiles leaves 0, an overlap gives 2.
    // Neither 100 nor 37 divides by 6, so tile sizes have to vary.
    std::vector<int> cover(width * height, 0);
    for (uint32_t n = 0; n < e * e; ++n) {
        const BakerTileRect r = BakerWorkSplit::tileRect(n, e, width, height);
        // The upper bounds are exclusive, so one tile's x1 can be its neighbour's x0.
        for (uint32_t y = r.y0; y < r.y1; ++y)
            for (uint32_t x = r.x0; x < r.x1; ++x)
                cover[y * width + x]++;
    }
    // ASSERT stops at the first bad pixel instead of reporting up to 3700 of them.
    for (int c : cover)
        ASSERT_EQ(c, 1);
}

TEST(BakerWorkSplit, JumpFloodTakesAnEvenNumberOfHalvingSteps) {
    using Steps = std::vector<uint32_t>;
    // In these cases the first step is the largest power of two below the size, or 1 if there is
    // none: 8 starts at 4, 9 at 8. When halving down to 1 gives an odd number of steps, a second 1
    // is added, so 5 gives 4, 2, 1 and then 1 again.
    EXPECT_EQ(BakerWorkSplit::jumpFloodSteps(1), (Steps{1, 1}));
    EXPECT_EQ(BakerWorkSplit::jumpFloodSteps(2), (Steps{1, 1}));
    EXPECT_EQ(BakerWorkSplit::jumpFloodSteps(5), (Steps{4, 2, 1, 1}));
    EXPECT_EQ(BakerWorkSplit::jumpFloodSteps(8), (Steps{4, 2, 1, 1}));
    EXPECT_EQ(BakerWorkSplit::jumpFloodSteps(9), (Steps{8, 4, 2, 1}));
    EXPECT_EQ(BakerWorkSplit::jumpFloodSteps(64).front(), 32u);
}

TEST(BakerWorkSplit, HemisphereIterationsShareTheRays) {
    EXPECT_EQ(BakerWorkSplit::hemisphereCost(1, 1, 0, 1), 1);      // 0 rays count as 1
    // The request for 10000 rays is cut to 4096 before the cost is worked out.
    EXPECT_EQ(BakerWorkSplit::hemisphereCost(4, 1, 10000, 1), 128);  // 4096 * 4 / 128
    // 256 / 128 would be 2, but the last argument of 32 lowers the cost, which stops at 1 and not
    // at 0.
    EXPECT_EQ(BakerWorkSplit::hemisphereCost(1, 1, 256, 32), 1);
    // 256 rays over 16 iterations: 16 each, back to back, all covered once.
    uint32_t next = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        // The running end of the previous range must be the next range's start, which rules out
        // both gaps and overlaps.
        const BakerRayRange range = BakerWorkSplit::hemisphereRays(256, 1, i, 1);
        EXPECT_EQ(range.first, next);
        EXPECT_EQ(range.count, 16u);
        next = range.first + range.count;
    }
    EXPECT_EQ(next, 256u);
    // The limit of 4096 rays holds here too: 4096 / 16 = 256 per iteration, so iteration 15 starts
    // at 15 * 256 = 3840.
    EXPECT_EQ(BakerWorkSplit::hemisphereRays(10000, 1, 15, 1).first, 3840u);
    EXPECT_EQ(BakerWorkSplit::hemisphereRays(0, 1, 3, 1).count, 1u);
}

}  // namespace
}  // namespace qorv
