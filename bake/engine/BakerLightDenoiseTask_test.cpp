/*
 * Checks on the GPU that finish undoes the row order of the read-back. A 4 x 3 map goes through
 * prepare, gets hand-made pixels, and goes through finish and a second read-back. execute is left
 * out, so no filter changes the values and the comparison can be exact.
 */
#include "bake/engine/BakerLightDenoiseTask.h"

#include "bake/engine/BakerDesc.h"
#include "bake/engine/BakerFileWriteJob.h"
#include "bake/engine/BakerState.h"
#include "core/Resource.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

class BakerLightDenoiseGpuTest : public rux::test::GpuTest {
protected:
    // Runs once, after the suite's last test.
    static void TearDownTestSuite() { Resource::clearCache(TextureResource::kType); }
};

// The denoised map goes back into the rows it was read from: a map read back, replaced
// through finish and read back again is the replacement, row for row.
TEST_F(BakerLightDenoiseGpuTest, FinishWritesRowsBackWhereTheyWereRead) {
    BakerDesc desc;
    desc.outputPath = "/maps/light.png";
    desc.width = 4;
    desc.height = 3;
    BakerState state(desc, {}, {});
    rux::TextureDesc textureDesc;
    textureDesc.width = 4;
    textureDesc.height = 3;
    // Four bytes per texel: the sizes 4 * 3 * 4 and the steps of 4 * i below depend on this
    // format.
    textureDesc.format = rux::PIXEL_FORMAT_BGRA8;
    textureDesc.renderTarget = true;
    SmartReference<Image> blank = Image::create(ImageDesc(4, 3, ImageFormat::BGRA8), "blank");
    std::memset(blank->getData(), 0, 4 * 3 * 4);
    state.results.resize(1);
    state.results[0].texture = TextureResource::create(textureDesc, blank, TextureFlags::MipOneLevel, 0);
    ASSERT_TRUE(state.results[0].texture);

    // The null device is enough because execute, which would use it, is not called.
    BakerLightDenoiseTask task(0, 1.0f, nullptr);
    task.prepare(state);
    ASSERT_TRUE(task.image);
    ASSERT_EQ(task.image->getFormat(), ImageFormat::BGRA8);
    // Texel 5, in row 1, gets the bytes 100, 100, 7, 255. The largest product, 11 * 20 = 220,
    // still fits a byte.
    for (uint32_t i = 0; i < 4 * 3; ++i) {
        uint8_t* p = task.image->getData() + 4 * i;
        p[0] = (uint8_t)(i * 20);  // each texel its own value, rows distinct
        p[1] = (uint8_t)(i / 4 * 100);
        p[2] = 7;
        p[3] = 255;
    }
    // Copied before finish, which lets go of the task's image.
    const SmartReference<Image> expected = Image::create(task.image->getDesc(), "expected");
    std::memcpy(expected->getData(), task.image->getData(), 4 * 3 * 4);
    task.finish(state);
    EXPECT_FALSE(task.image);

    const SmartReference<Image> back = bakerReadBackTexture(*state.results[0].texture, nullptr);
    ASSERT_TRUE(back);
    for (uint32_t i = 0; i < 4 * 3; ++i)
        EXPECT_EQ(0, std::memcmp(back->getData() + 4 * i, expected->getData() + 4 * i, 4)) << "texel " << i;
}

}  // namespace
}  // namespace qorv
