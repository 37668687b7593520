/*
 * Checks the lighting passes and their denoise task on the CPU side, without baking a map. The
 * pass tests cover configuration, serialization and the static helpers that split maps into tiles,
 * count path tracing calls and join groups into runs. The denoise tests share a device, a seeded
 * noisy map and a variance measure, and compare the denoised map with its input. The last test
 * checks when onFinish hands out a task.
 */
#include "bake/engine/BakerPassLight.h"

#include "bake/engine/BakerDesc.h"
#include "bake/engine/BakerLightDenoiseTask.h"
#include "bake/engine/BakerState.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "render/denoise/DenoiseDevice.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qorv {
namespace {

TEST(BakerPassLight, EachMapConfiguresItsModeAsColourWithoutDither) {
    BakerPassLightFull full;
    BakerPassLightDiffuse diffuse;
    BakerPassLightSpecular specular;
    BakerPassLightIndirect indirect;
    // The passes are used as constructed, so the table pins what each constructor sets; a mode
    // number also decides which controls the settings panel shows.
    const struct {
        const BakerPassLight* pass;
        const char* name;
        uint32_t mode;
    } cases[] = {{&full, "Complete Lighting", 0},
                 {&diffuse, "Diffuse Lighting", 1},
                 {&specular, "Specular Lighting", 2},
                 {&indirect, "Indirect Lighting", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.pass->map.name, c.name);
        EXPECT_EQ(c.pass->lightMode, c.mode);
        EXPECT_EQ(c.pass->map.sRGB, 1);
        EXPECT_EQ(c.pass->dither, 0);
        EXPECT_EQ(c.pass->minSamples(), 16u);
    }
}

TEST(BakerPassLight, SettingsSurviveWriteAndReadButUseMaterialsDoesNot) {
    // Each field gets a value other than its default, so a field lost in writing or reading shows
    // up as the default in target.
    BakerPassLightIndirect source;
    source.lightSamples = 64;
    source.ignoreGroups = false;
    source.exposure = 2.5f;
    source.bounces = 12;  // typed values are stored unclamped
    source.denoiseStrength = 0.5f;
    source.indirectMode = 2;
    source.useMaterials = false;
    MemoryWriteStream out(1024, 1024);
    Serializer writer(&out);
    {
        // The scope ends the block before the stream's data and length are read below.
        WriteBlock block("bakemaps", writer);
        source.write(block);
        ASSERT_TRUE(block.commit());
    }
    BakerPassLightIndirect target;
    BakerPassLightFull other;  // another key: none of its fields are in the block
    // Each pass reads through its own stream from the first byte; a shared one would start the
    // second read where the first stopped.
    for (BakerPassLight* into : {(BakerPassLight*)&target, (BakerPassLight*)&other}) {
        MemoryReadStream in(out.data, out.length());
        Serializer reader(&in);
        ReadBlock block("bakemaps", reader);
        ASSERT_TRUE(block.found());
        into->read(block);
    }
    EXPECT_EQ(target.lightSamples, 64u);
    EXPECT_FALSE(target.ignoreGroups);
    EXPECT_EQ(target.exposure, 2.5f);
    EXPECT_EQ(target.bounces, 12);
    EXPECT_EQ(target.denoiseStrength, 0.5f);
    EXPECT_EQ(target.indirectMode, 2);
    // The source held false, so true here is target's own default: the flag is not carried over.
    EXPECT_TRUE(target.useMaterials);
    // With no fields under its key, read leaves the pass at its defaults instead of zeroing it or
    // taking the other pass's values.
    EXPECT_EQ(other.lightSamples, 256u);
    EXPECT_EQ(other.bounces, 4);
    EXPECT_TRUE(other.ignoreGroups);
}

TEST(BakerPassLight, MapsSplitIntoTilesOfAtMost1024) {
    const struct {
        // The longer side sets one count for both axes: 512 x 3000 needs 3, as 3000 / 1024 is just
        // under 3, and 1025 needs 2 for a single texel over.
        uint32_t width, height, tiles;
    } cases[] = {{1, 1, 1}, {1024, 1024, 1}, {1025, 512, 2}, {512, 3000, 3}, {4096, 4096, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(BakerPassLight::tilesPerAxis(c.width, c.height), c.tiles) << c.width << "x" << c.height;
}

TEST(BakerPassLight, TileCostAndPathTracingCalls) {
    // 4 x 256 x 4 / (2 x 16) = 128 units, over 4 tiles 32; never below 1.
    EXPECT_EQ(BakerPassLight::tileCost(4, 256, 4, 1, 2), 32);
    // The fourth argument counts as at least 16, which is why the 1 above divides by 2 x 16. Here
    // 64 gives 4096 / 128 = 32 on a single tile. The next case has a product of 0 and is raised to
    // 1.
    EXPECT_EQ(BakerPassLight::tileCost(4, 256, 4, 64, 1), 32);
    EXPECT_EQ(BakerPassLight::tileCost(1, 1, 0, 16, 4), 1);
    const struct {
        uint32_t lightSamples, samples, calls;
    } cases[] = {{16, 16, 4}, {16, 1, 4}, {64, 16, 4}, {80, 16, 5}, {256, 16, 16}, {2048, 1, 128}, {1, 64, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(BakerPassLight::renderIterations(c.lightSamples, c.samples, 16), c.calls)
            << c.lightSamples << " samples over " << c.samples;
}

TEST(BakerPassLight, GroupRunsSkipGroupsWithoutDestinationsAndStopAtExcludedOnes) {
    // d: has destinations, e: also excluded when groups are ignored, -: no destinations.
    std::vector<BakerGroup> groups(6);
    const char* kinds = "dd-ede";
    // Null is enough, as groupRuns has only to see whether the list is empty; it must not follow
    // the pointer.
    SubMeshSceneObject* anyDestination = nullptr;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (kinds[g] != '-')
            groups[g].destinations.push_back(anyDestination);
        groups[g].excludeWhenIgnoringGroups = kinds[g] == 'e';
    }
    using Runs = std::vector<std::pair<uint32_t, uint32_t>>;
    // A run is a first group and the one past its last. Group 2 has no destinations and falls out,
    // so {1, 2} is followed by {3, 4}; the exclude flag plays no part here.
    EXPECT_EQ(BakerPassLight::groupRuns(groups, false), (Runs{{0, 1}, {1, 2}, {3, 4}, {4, 5}, {5, 6}}));
    // The run from 0 takes in the group without destinations; an excluded group is its own run.
    EXPECT_EQ(BakerPassLight::groupRuns(groups, true), (Runs{{0, 3}, {3, 4}, {4, 5}, {5, 6}}));
}

TEST(BakerPassLight, SpinnersClampBouncesAndStepSamplesByPowersOfTwo) {
    EXPECT_EQ(BakerPassLight::clampSpinnerBounces(-1), 0);
    EXPECT_EQ(BakerPassLight::clampSpinnerBounces(5), 5);
    EXPECT_EQ(BakerPassLight::clampSpinnerBounces(9), 8);
    EXPECT_EQ(BakerPassLight::stepSamples(256, true), 512u);
    EXPECT_EQ(BakerPassLight::stepSamples(2048, true), 2048u);
    EXPECT_EQ(BakerPassLight::stepSamples(1, false), 1u);
    // An odd count is halved as an integer: 3 goes to 1, not to 2, the power of two just below it.
    // The cases above hold the ends, 2048 and 1.
    EXPECT_EQ(BakerPassLight::stepSamples(3, false), 1u);
}

std::shared_ptr<DenoiseDevice> bakerLightTestDevice() {
    std::shared_ptr<DenoiseDevice> device = DenoiseDevice::create();
    device->set("numThreads", 2);
    // EXPECT, because ASSERT returns without a value and would not compile in a function that
    // returns one.
    EXPECT_TRUE(device->commit());
    return device;
}

// A 32 x 32 map of grey 0.5 with uniform noise of +-0.2; alpha 1 on the left half
// (an island), 0 on the right.
SmartReference<Image> bakerLightNoisyMap() {
    SmartReference<Image> image = Image::create(ImageDesc(32, 32, ImageFormat::RGBA_FLOAT32), "noisy light map");
    // The fixed seed repeats the same noise on each run, so the variance check below does not pass
    // or fail by chance.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    float* p = reinterpret_cast<float*>(image->getData());
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x, p += 4) {
            // One draw serves all three channels: the map stays grey, from 0.3 to 0.7, and its red
            // channel alone can stand for the noise.
            p[0] = p[1] = p[2] = 0.5f + noise(random);
            p[3] = x < 16 ? 1.0f : 0.0f;
        }
    return image;
}

// Mean of the squares less the square of the mean, over red only and both halves of the map.
// Uniform noise of +-0.2 gives about 0.4 x 0.4 / 12 = 0.013.
double bakerLightVariance(const Image& image) {
    const float* p = reinterpret_cast<const float*>(image.getData());
    const size_t n = (size_t)image.getWidth() * image.getDesc().height;
    double sum = 0.0, squares = 0.0;
    for (size_t i = 0; i < n; ++i) {
        sum += p[4 * i];
        squares += (double)p[4 * i] * p[4 * i];
    }
    return squares / n - (sum / n) * (sum / n);
}

TEST(BakerLightDenoiseTask, DenoisingLowersTheNoiseMixesByStrengthAndKeepsCoverage) {
    const std::shared_ptr<DenoiseDevice> device = bakerLightTestDevice();
    const SmartReference<Image> noisy = bakerLightNoisyMap();
    const SmartReference<Image> full = BakerLightDenoiseTask::denoiseMap(noisy, 1.0f, device);
    const SmartReference<Image> half = BakerLightDenoiseTask::denoiseMap(noisy, 0.5f, device);
    ASSERT_TRUE(full && half);
    // The denoised variance must be under a quarter of the input's, about 0.003. The input is read
    // again here, so denoiseMap must leave it unchanged.
    EXPECT_LT(bakerLightVariance(*full) * 4.0, bakerLightVariance(*noisy));
    const float* n = reinterpret_cast<const float*>(noisy->getData());
    const float* f = reinterpret_cast<const float*>(full->getData());
    const float* h = reinterpret_cast<const float*>(half->getData());
    for (size_t i = 0; i < 32 * 32 * 4; ++i) {
        if (i % 4 == 3) {
            // Alpha is the coverage, not a colour: it must come back exactly, at full strength as
            // at half.
            ASSERT_EQ(f[i], n[i]) << "alpha of pixel " << i / 4;
            ASSERT_EQ(h[i], n[i]) << "alpha of pixel " << i / 4;
        } else {
            // Strength is a linear mix of input and denoised colour: at 0.5, a noisy 0.6 denoised
            // to 0.5 gives 0.55.
            ASSERT_NEAR(h[i], 0.5f * (n[i] + f[i]), 1e-5f) << "pixel " << i / 4;
        }
    }
    // The map's own format comes back.
    const SmartReference<Image> half16 = ImageEditor::convertPixelFormat(noisy.get(), ImageFormat::RGBA_FLOAT16);
    const SmartReference<Image> back = BakerLightDenoiseTask::denoiseMap(half16, 1.0f, device);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getFormat(), ImageFormat::RGBA_FLOAT16);
}

TEST(BakerLightDenoiseTask, OnlyAStrengthAboveZeroWithADenoiserMakesATask) {
    BakerDesc desc;
    desc.outputPath = "/maps/rock.png";
    desc.width = desc.height = 16;
    BakerState state(desc, {}, {});
    const struct {
        float strength;
        bool withDenoiser, task;
    } cases[] = {{0.0f, true, false}, {0.5f, true, true}, {1.0f, false, false}, {2.0f, true, true}};
    // onFinish clears the pass's denoiser, so each case needs a new pass. It does so even when no
    // task comes back, as at strength 0; a strength of 2, above the full mix, still makes a task.
    for (const auto& c : cases) {
        BakerPassLightFull pass;
        pass.denoiseStrength = c.strength;
        if (c.withDenoiser)
            pass.denoiser = DenoiseDevice::create();
        EXPECT_EQ((bool)pass.onFinish(state), c.task) << c.strength;
        EXPECT_FALSE(pass.denoiser) << "the denoiser is released";
    }
}

}  // namespace
}  // namespace qorv
