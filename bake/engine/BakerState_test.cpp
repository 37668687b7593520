/*
 * Exercises the bookkeeping of a bake with passes that draw nothing: how a state sorts passes into
 * a current and a deferred batch, jitters its layout and measures progress, and how a ray hit
 * packs into two 32-bit words. The state tests share one output path; where a map must count as
 * displayed, a dummy resource is registered under that map's path before the state is constructed.
 * Counters and batch lists are then set by hand, in place of the engine that would advance them.
 */
#include "bake/engine/BakerState.h"

#include "bake/engine/BakerPacking.h"
#include "bake/engine/BakerPass.h"
#include "bake/engine/BakerSamples.h"
#include "core/Resource.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// The suffix is what tells one pass's map path from another's in getPath(), so it ties a pass to
// the dummy registered for it.
class BakerStateTestPass : public BakerPass {
public:
    BakerStateTestPass(const char* suffix, uint32_t minimum) : mMinimum(minimum) {
        configureMap(suffix, "Surface", "baker_test", suffix, "tst", nullptr, false);
    }
    // Acts as a floor on the iterations: with 4 samples, a minimum of 16 gives 16 iterations and a
    // minimum of 1 gives 4.
    uint32_t minSamples() const override { return mMinimum; }
    void process(BakerState&) override {}

private:
    uint32_t mMinimum;
};

// Being no texture, it shows that an entry under the map's path is enough for the map to count as
// displayed.
class BakerStateTestResource : public Resource {
public:
    uint32_t getType() const override { return 0x54535442; }
};

// The tests pass this same output path to getPath(); if the two differed, the dummies would be
// registered under names the state never looks up.
BakerDesc bakerStateTestDesc(uint32_t samples, uint32_t size = 64) {
    BakerDesc desc;
    desc.outputPath = "/maps/rock.png";
    desc.width = desc.height = size;
    desc.samples = samples;
    return desc;
}

TEST(BakerState, ClampsSamplesAndCostsMapsBySize) {
    const std::pair<uint32_t, uint32_t> samples[] = {{0, 1}, {1, 1}, {32, 32}, {40, 32}};
    for (auto [given, kept] : samples)
        EXPECT_EQ(BakerState(bakerStateTestDesc(given), {}, {}).desc.samples, kept) << given;
    // One unit is a 2048 x 2048 map and the cost follows the area, so 4096 x 4096 has four times
    // the texels and costs 4. Small maps still cost 1: a pass that took 0 from its budget would
    // never use it up.
    EXPECT_EQ(BakerState::computeCostPerMap(2048, 2048), 1);
    EXPECT_EQ(BakerState::computeCostPerMap(4096, 4096), 4);
    EXPECT_EQ(BakerState::computeCostPerMap(8192, 8192), 16);
    EXPECT_EQ(BakerState::computeCostPerMap(16, 16), 1);
    EXPECT_EQ(BakerState(bakerStateTestDesc(1, 4096), {}, {}).costPerMap, 4);
}

TEST(BakerState, RoutesDisplayedMapsFirstAndDefersTheRest) {
    BakerStateTestPass a("a", 1), b("b", 1), c("c", 1);
    {
        // Nothing is registered yet, so the first pass is baked alone and the others wait in their
        // given order. Results are held for the current batch, not for deferred passes.
        BakerState state(bakerStateTestDesc(1), {}, {&a, &b, &c});
        ASSERT_EQ(state.passes.size(), 1u);
        EXPECT_EQ(state.passes[0], &a);
        ASSERT_EQ(state.deferredPasses.size(), 2u);
        EXPECT_EQ(state.deferredPasses[0], &b);
        EXPECT_EQ(state.deferredPasses[1], &c);
        EXPECT_EQ(state.results.size(), 1u);
    }
    // A map still registered (shown somewhere) is baked in the first batch.
    const std::string bPath = BakerState::getPath("/maps/rock.png", "b", "", 0, 0, 0);
    const std::string cPath = BakerState::getPath("/maps/rock.png", "c", "", 0, 0, 0);
    Resource::store(new BakerStateTestResource, bPath.c_str());
    Resource::store(new BakerStateTestResource, cPath.c_str());
    BakerState state(bakerStateTestDesc(1), {}, {&a, &b, &c});
    // The constructor has already done the routing, so the dummies can go. Removing them before
    // the ASSERTs matters: a failing ASSERT returns at once and would leave the entries for later
    // tests.
    Resource::remove(bPath.c_str());
    Resource::remove(cPath.c_str());
    ASSERT_EQ(state.passes.size(), 2u);
    EXPECT_EQ(state.passes[0], &b);
    EXPECT_EQ(state.passes[1], &c);
    ASSERT_EQ(state.deferredPasses.size(), 1u);
    EXPECT_EQ(state.deferredPasses[0], &a);
    EXPECT_EQ(state.results.size(), 2u);
}

TEST(BakerState, LayoutCoversTheTileAndJittersBySampleIndexModuloSamples) {
    BakerDesc desc = bakerStateTestDesc(4);
    desc.tile = {1, 2};
    BakerState state(desc, {}, {});
    const vec4 base = state.getLayoutBase();
    // Clip space is two units wide, hence the scale of 2, and v is flipped. For tile (1, 2) the
    // bias works out as z = -1 - 2 = -3 and w = 1 + 4 = 5.
    EXPECT_EQ(base.x, 2.0f);
    EXPECT_EQ(base.y, -2.0f);
    // u = 1 of tile (1, 2) lands on clip x = -1, v = 2 on clip y = +1 (the first row).
    EXPECT_FLOAT_EQ(1.0f * base.x + base.z, -1.0f);
    EXPECT_FLOAT_EQ(2.0f * base.y + base.w, 1.0f);
    // Beyond the 4 samples the jitter repeats: 6 modulo 4 selects offset 2. A pass with a higher
    // minimum reaches such indices.
    state.sampleIndex = 6;
    const vec4 jittered = state.getLayout();
    const vec4 expected = BakerSamples::shiftLayoutForSampling(base, 2, 64, 64);
    EXPECT_EQ(jittered.z, expected.z);
    EXPECT_EQ(jittered.w, expected.w);

    // One sample: never jittered, also in the sixteen iterations of hemisphere passes.
    BakerState single(bakerStateTestDesc(1), {}, {});
    for (uint32_t i = 0; i < 16; ++i) {
        single.sampleIndex = i;
        EXPECT_EQ(single.getLayout().z, single.getLayoutBase().z);
        EXPECT_EQ(single.getLayout().w, single.getLayoutBase().w);
    }
}

TEST(BakerState, ProgressCountsIterationsOfEveryBatch) {
    EXPECT_EQ(BakerState(bakerStateTestDesc(1), {}, {}).getProgress(), 0.0f);

    BakerStateTestPass plain("p", 1), hemisphere("h", 16), later("l", 1);
    const std::string hPath = BakerState::getPath("/maps/rock.png", "h", "", 0, 0, 0);
    Resource::store(new BakerStateTestResource, hPath.c_str());
    const std::string pPath = BakerState::getPath("/maps/rock.png", "p", "", 0, 0, 0);
    Resource::store(new BakerStateTestResource, pPath.c_str());
    BakerState state(bakerStateTestDesc(4), {}, {&plain, &hemisphere, &later});
    Resource::remove(hPath.c_str());
    Resource::remove(pPath.c_str());
    ASSERT_EQ(state.passes.size(), 2u);
    // 4 + 16 iterations in this batch, 4 deferred.
    EXPECT_FLOAT_EQ(state.getProgress(), 0.0f);
    // Index 2 with the second pass next: the plain pass has finished iterations 0 to 2, the
    // hemisphere pass 0 and 1, so 5 of 24 are done.
    state.sampleIndex = 2;
    state.passIndex = 1;  // the plain pass has done iteration 2 too
    EXPECT_FLOAT_EQ(state.getProgress(), (3.0f + 2.0f) / 24.0f);
    // The plain pass stops counting at its own 4 iterations although the shared index has reached
    // 16, which gives 4 + 16 = 20.
    state.sampleIndex = 16;
    state.passIndex = 0;
    EXPECT_FLOAT_EQ(state.getProgress(), 20.0f / 24.0f);
    // Switches to the deferred batch by hand. The 20 finished iterations must be carried in
    // progressDone, because the passes that made them are no longer in the list.
    state.progressDone = 20;
    state.passes = {&later};
    state.deferredPasses.clear();
    state.sampleIndex = 4;
    EXPECT_FLOAT_EQ(state.getProgress(), 1.0f);
}

TEST(BakerState, RebuildRefusesAGroupWithoutSourcesOrTraceScene) {
    BakerGroup group;
    BakerState state(bakerStateTestDesc(1), {group}, {});
    EXPECT_FALSE(state.rebuildRTScene(false, 0));
    EXPECT_FALSE(state.rebuildRTScene(true, 3));
}

TEST(BakerPacking, SplitsSixtyFourBitsBetweenRenderableTriangleAndBarycentrics) {
    struct Case {
        uint64_t renderables, triangles;
        uint32_t renderableBits, triangleBits, barycentricBits;
    };
    // Each count takes as many bits as its binary form, at least 1. An odd sum would leave the two
    // barycentrics unequal shares, so the renderable field takes one more bit: 255 and 1310720
    // need 8 + 21, become 9 + 21, and leave 34 bits, 17 a weight.
    const Case cases[] = {
        {0, 0, 1, 1, 31},           // 0 + 1 is odd
        {1, 2, 2, 2, 30},           // 1 + 2 is odd: the renderable field grows
        {3, 12, 2, 4, 29},
        {255, 1310720, 9, 21, 17},  // 8 + 21 odd
        {8191, 20480, 13, 15, 18},
    };
    for (const Case& c : cases) {
        const BakerPacking p = BakerPacking::compute(c.renderables, c.triangles);
        EXPECT_EQ(p.renderableBits, c.renderableBits) << c.renderables << " " << c.triangles;
        EXPECT_EQ(p.triangleBits, c.triangleBits) << c.renderables << " " << c.triangles;
        EXPECT_EQ(p.barycentricBits, c.barycentricBits) << c.renderables << " " << c.triangles;
        EXPECT_EQ(p.renderableBits + p.triangleBits + 2 * p.barycentricBits, 64u);
        EXPECT_EQ(p.barycentricScale, (float)((1ull << p.barycentricBits) - 1));
        // Index + 1 of the last renderable fits its field.
        EXPECT_LT(c.renderables, 1ull << p.renderableBits);
    }
    // Numbering 2^30 renderables from 1 already takes 31 bits, and the triangles need about as
    // many, so almost nothing is left for the weights.
    EXPECT_FALSE(BakerPacking::compute(1ull << 30, 1ull << 30).usable());
}

// Fields straddling the two words come back whole; a weight of 1 in a 31-bit field
// (whose float scale rounds past the field) stays 1 instead of wrapping to 0.
TEST(BakerPacking, RecordsRoundTripThroughBothWords) {
    struct Case {
        uint64_t renderables, triangles;
        BakerPacking::Record record;
    };
    // Renderables are numbered from 1 here, so the highest equals the count, while the last
    // triangle is count - 1. The final case fills a 31-bit triangle field: 2 + 31 is odd, the
    // renderable field grows to 3, and 15 bits remain for each weight.
    const Case cases[] = {
        {0, 0, {0, 0, 1.0f, 0.0f}},
        {1, 2, {1, 2, 0.25f, 0.75f}},
        {255, 1310720, {255, 1310719, 0.5f, 0.125f}},
        {8191, 20480, {8191, 20479, 1.0f, 1.0f}},
        {3, (1ull << 31) - 2, {3, (1u << 31) - 3, 0.3f, 0.6f}},
    };
    for (const Case& c : cases) {
        const BakerPacking p = BakerPacking::compute(c.renderables, c.triangles);
        uint32_t words[2];
        p.encode(c.record, words);
        const BakerPacking::Record back = p.decode(words);
        // Weights are quantised, so they may come back off by up to one step of their field; the
        // indices must match exactly.
        const float step = 1.0f / (float)((1ull << p.barycentricBits) - 1);
        EXPECT_EQ(back.renderable, c.record.renderable) << c.renderables;
        EXPECT_EQ(back.triangle, c.record.triangle) << c.renderables;
        EXPECT_NEAR(back.u, c.record.u, step) << c.renderables;
        EXPECT_NEAR(back.v, c.record.v, step) << c.renderables;
    }
    uint32_t none[2] = {0, 0};
    EXPECT_EQ(BakerPacking::compute(4, 100).decode(none).renderable, 0u) << "0 means no hit";
}

}  // namespace
}  // namespace qorv
