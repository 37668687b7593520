/*
 * Exercises the parts of a light that need a device: creating the two upload buffers and the gel
 * sampler, putting gel indices into records, and filling the gel binding set. A helper makes small
 * gel textures, and one test shares four lights (no gel, single-channel gel, colour gel, gel
 * switched off) between its packing, binding and upload steps. The buffers made at the start are
 * written at the end, so their creation is asserted first.
 */
#include "render/Light.h"

#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "render/PassTestSupport.h"
#include "rux/src/AccelerationStructure.h"
#include "rux/src/Buffer.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Sampler.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

class LightGpuTest : public passtest::CachedResourcesGpuTest {};

// The image has to carry the same pixel layout as the texture it fills: R8 goes with R8, and
// whatever else is passed gets a BGRA8 image. Another format needs its own case here first.
SmartReference<TextureResource> makeGel(uint8_t format)
{
    const uint8_t imageFormat = format == rux::PIXEL_FORMAT_R8 ? ImageFormat::R8 : ImageFormat::BGRA8;
    SmartReference<Image> image = Image::create(ImageDesc(4, 4, imageFormat), "gel");
    rux::TextureDesc desc;
    desc.width = desc.height = 4;
    desc.format = format;
    return TextureResource::create(desc, image, TextureFlags::MipOneLevel, 0);
}

TEST_F(LightGpuTest, BuffersSamplerAndGels)
{
    rux::Buffer records, matrices;
    Light::createShaderBuffers(&records, &matrices);
    ASSERT_TRUE(records.valid(false) && matrices.valid(false));
    // The buffers have room for 64 lights however few are uploaded: 64 * 48 = 3072 bytes of
    // records and 64 * 64 = 4096 bytes of matrices.
    EXPECT_EQ(3072u, records.getDesc().size);
    EXPECT_EQ(48u, records.getDesc().shaderStride);
    EXPECT_EQ(4096u, matrices.getDesc().size);
    EXPECT_EQ(64u, matrices.getDesc().shaderStride);
    EXPECT_EQ(rux::BUFFER_SHADER, records.getDesc().type);
    Light::createShaderBuffers(nullptr, nullptr);  // either buffer is optional

    rux::Sampler sampler;
    EXPECT_TRUE(Light::createGelSampler(sampler));

    Light plain, mono, colour, off;
    mono.gel = makeGel(rux::PIXEL_FORMAT_R8);
    colour.gel = makeGel(rux::PIXEL_FORMAT_BGRA8);
    off.gel = colour.gel;
    off.gelOn = false;
    ASSERT_TRUE(mono.gel && colour.gel);

    // The gel's tiling enters the hash only when there is a gel.
    const uint64_t h = mono.getHash();
    mono.gelTile = 2.0f;
    EXPECT_NE(h, mono.getHash());

    const Light* lights[] = {&plain, &mono, &colour, &off};
    uint8_t bytes[4 * Light::kRecordSize];
    ASSERT_EQ(4u, Light::packRecords(Slice<const Light* const>(lights), matrix(), true, 2, bytes));
    const auto word = [&](uint32_t light, uint32_t offset) {
        uint32_t v;
        std::memcpy(&v, bytes + light * Light::kRecordSize + offset, 4);
        return v;
    };
    EXPECT_EQ(0xffffffffu, word(0, 44));
    EXPECT_EQ(uint32_t(mono.gel->getTexture().getGlobalResourceIndex()), word(1, 44));
    EXPECT_EQ(uint32_t(colour.gel->getTexture().getGlobalResourceIndex()), word(2, 44));
    EXPECT_EQ(0xffffffffu, word(3, 44));  // switched off: not sampled
    EXPECT_EQ(0u, word(0, 32) & (1u << 25));
    EXPECT_NE(0u, word(1, 32) & (1u << 25));  // single channel
    EXPECT_EQ(0u, word(2, 32) & (1u << 25));

    rux::GlobalBindingSet set;
    // A gel that is set but switched off counts as none, so this list leaves nothing to bind.
    const Light* none[] = {&plain, &off};
    EXPECT_FALSE(Light::createGelBindingSet(Slice<const Light* const>(none), set));
    EXPECT_TRUE(Light::createGelBindingSet(Slice<const Light* const>(lights), set));

    // Uploads of fewer than 64 lights, and of none.
    Light::updateShaderBuffers(Slice<const Light* const>(lights), matrix(), false, AxisBounds::UNIT, 2, &records,
                               &matrices);
    Light::updateShaderBuffers(Slice<const Light* const>(), matrix(), false, AxisBounds::UNIT, 2, &records, &matrices);
}

}  // namespace
}  // namespace qorv
