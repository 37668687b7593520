/*
 * Runs textures, and the buffers and render buffers that share their allocation rules, through a
 * graphics device. The tests create objects, move texels by mapping, copying and mip generation,
 * and read them back to compare bytes. Refusals are checked from several sides: the return value,
 * the captured message and, for creation, an invalid object and unchanged counters in the render
 * context. Global table slots are checked in the Vulkan layer's own slot record.
 */
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "rux/src/AccelerationStructure.h"
#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/vulkan/VulkanBinding.h"
#include "rux/src/vulkan/VulkanCore.h"
#include "rux/src/vulkan/VulkanMemory.h"
#include "rux/src/vulkan/VulkanTexture.h"

namespace rux {
namespace {


class TextureTest : public test::GpuTest {
protected:
    // Clears the global flag, which is on by default, so these textures take no slot in the global
    // table unless a test turns it back on.
    static TextureDesc rgba(uint16_t w, uint16_t h)
    {
        TextureDesc d;
        d.width = w;
        d.height = h;
        d.format = PIXEL_FORMAT_RGBA8;
        d.global = false;
        return d;
    }
};

// The number of data records must fit the texture type, and a refused creation must leave neither
// a valid texture nor a raised count.
TEST_F(TextureTest, CreationRulesAndCounters)
{
    const uint32_t count = Render::getContext().textureCount;
    const uint8_t pixels[64] = {};
    // All six records point at real texels, so a refusal below comes from the record count or the
    // slot index and not from missing data.
    TextureData six[6];
    for (TextureData& d : six)
        d.mips[0] = pixels;
    struct Case { const char* message; TextureDesc desc; uint32_t records; int32_t global; };
    TextureDesc cube = rgba(2, 2);
    cube.type = TEXTURE_CUBE;
    TextureDesc array = rgba(2, 2);
    array.type = TEXTURE_2D_ARRAY;
    array.depth = 4;
    TextureDesc volume = rgba(2, 2);
    volume.type = TEXTURE_3D;
    volume.depth = 2;
    // A cube wants 6 records, an array none or one per layer (4 here), 3D and 2D none or one. The
    // last case has a correct count and fails on its slot index alone.
    const Case cases[] = {
        {"expected TextureData count of 6 for TEXTURE_CUBE", cube, 3, -1},
        {"expected TextureData count of 0 or 4", array, 2, -1},
        {"expected TextureData count of 1 or 0 for TEXTURE_3D", volume, 2, -1},
        {"expected TextureData count of 1 or 0 for TEXTURE_2D", rgba(2, 2), 2, -1},
        {"global resource index cannot be specified for non-global textures", rgba(2, 2), 1, 5},
    };
    for (const Case& c : cases) {
        test::ReportCapture capture;
        Texture t;
        EXPECT_FALSE(t.create(c.desc, six, c.records, c.global)) << c.message;
        EXPECT_TRUE(capture.contains(c.message)) << capture.all();
        EXPECT_FALSE(t.valid(false));
    }
    EXPECT_EQ(count, Render::getContext().textureCount);
    Texture fromPointer;
    ASSERT_TRUE(fromPointer.create(cube, pixels)); // a cube from one pointer has no data
    ASSERT_TRUE(fromPointer.createSampler(SamplerDesc()));
    // A second sampler replaces the first and does not count as another texture, as the count
    // check below shows.
    ASSERT_TRUE(fromPointer.createSampler(SamplerDesc()));
    EXPECT_EQ(count + 1, Render::getContext().textureCount);
    // The destructor will call destroy again at the end of the test, so destroying twice has to be
    // harmless.
    fromPointer.destroy();
    EXPECT_EQ(count, Render::getContext().textureCount);
    test::ReportCapture capture;
    EXPECT_FALSE(fromPointer.createSampler(SamplerDesc()));
    EXPECT_TRUE(capture.contains("cannot create sampler, texture is not valid"));
}

// A mapping belongs to one level. Level 1 of a 4x2 texture is 2x1, or 8 bytes of RGBA8, which the
// text written here fills exactly.
TEST_F(TextureTest, WriteMappingUploadsAndReadMappingReturnsTheLevel)
{
    TextureDesc d = rgba(4, 2);
    d.mipLevels = 2;
    d.renderTarget = true; // no initial data needed
    Texture t;
    ASSERT_TRUE(t.create(d));
    MappedTexture w = t.map(BUFFER_MAP_WRITE, 1);
    ASSERT_NE(nullptr, w.data);
    EXPECT_EQ(8u, w.rowPitch); // level 1 is 2 x 1
    memcpy(w.data, "ABCDEFGH", 8);
    test::ReportCapture capture;
    // Unmapping the wrong level fails but keeps the mapping, since the right unmap succeeds
    // further down. Both the Vulkan layer and the wrapper report it.
    EXPECT_FALSE(t.unmap(0));
    EXPECT_TRUE(capture.contains("cannot unmap this mip level (0), it does not correspond to the level passed to map()"));
    EXPECT_TRUE(capture.contains("delegate failed to unmap texture"));
    // A second map is refused while the first is open and signals it by null data. It must not
    // disturb the open mapping either.
    EXPECT_EQ(nullptr, t.map(BUFFER_MAP_READ, 0).data);
    EXPECT_TRUE(capture.contains("this texture is already mapped; call unmap first"));
    // Ending the write mapping is what sends the bytes to the texture, so the read mapping has to
    // come after it.
    EXPECT_TRUE(t.unmap(1));
    MappedTexture r = t.map(BUFFER_MAP_READ, 1);
    ASSERT_NE(nullptr, r.data);
    EXPECT_EQ(0, memcmp(r.data, "ABCDEFGH", 8));
    EXPECT_TRUE(t.unmap(1));
    // With two levels the last valid index is 1, so 2 is the first one out of range.
    EXPECT_EQ(nullptr, t.map(BUFFER_MAP_READ, 2).data);
    EXPECT_TRUE(capture.contains("invalid value (mipLevel)"));
}

// Refused regions come first and the good copy last, so the texture read back holds the result of
// a single copy.
TEST_F(TextureTest, BufferCopiesCheckTheRegionAndTheBufferSize)
{
    Texture t;
    TextureDesc d = rgba(8, 8);
    d.renderTarget = true;
    ASSERT_TRUE(t.create(d));
    // Room for exactly two rows at a pitch of 256. The first 16 bytes of the rows hold 1 to 16 and
    // 101 to 116, so a byte read back tells which row and column it came from.
    std::vector<uint8_t> bytes(512, 0);
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 16; ++i)
            bytes[y * 256 + i] = (uint8_t)(y * 100 + i + 1);
    BufferDesc bd;
    bd.size = bytes.size();
    bd.data = bytes.data();
    Buffer source;
    ASSERT_TRUE(source.create(bd));
    struct Case { const char* message; uint32_t x, w, h, pitch, mip; uint64_t offset; };
    // The first region ends at x = 10 in a texture 8 wide. In the last two the size check counts
    // whole pitches, even for the final row: 4 + 2 * 256 = 516 and 3 * 256 = 768 are both above
    // 512.
    const Case cases[] = {
        {"specified region (x,y,z = 6,0,0; w,h,d = 4,2,1) is outside of texture bounds", 6, 4, 2, 256, 0, 0},
        {"row pitch (100) must be 256-byte aligned", 0, 4, 2, 100, 0, 0},
        {"exceeds buffer size (512)", 0, 4, 2, 256, 0, 4},
        {"exceeds buffer size (512)", 0, 4, 3, 256, 0, 0},
    };
    for (const Case& c : cases) {
        test::ReportCapture capture;
        EXPECT_FALSE(t.copyFrom(source, c.x, 0, 0, c.w, c.h, 1, c.pitch, c.mip, 0, c.offset)) << c.message;
        EXPECT_TRUE(capture.contains(c.message)) << capture.all();
    }
    // Puts a 4x2 block at x 2, y 1, so it covers columns 2 to 5 of rows 1 and 2.
    ASSERT_TRUE(t.copyFrom(source, 2, 1, 0, 4, 2, 1, 256, 0, 0, 0));
    MappedTexture m = t.map(BUFFER_MAP_READ);
    ASSERT_NE(nullptr, m.data);
    const auto* px = (const uint8_t*)m.data;
    // Rows are found with the mapped pitch, which need not equal the buffer's 256. Pixel 5 is the
    // fourth one copied, so its last byte is source byte 15, with value 16.
    EXPECT_EQ(1, px[1 * m.rowPitch + 2 * 4]);
    EXPECT_EQ(16, px[1 * m.rowPitch + 5 * 4 + 3]);
    EXPECT_EQ(101, px[2 * m.rowPitch + 2 * 4]);
    t.unmap();
}

// Level 1 of a 2x2 texture is a single pixel, the average of all four.
TEST_F(TextureTest, MipGenerationAveragesAndRefusesWhatItCannotDo)
{
    TextureDesc d = rgba(2, 2);
    d.mipLevels = 2;
    d.allowMipGeneration = true;
    d.renderTarget = true;
    // Red is 0, 200, 0, 200 and averages 100; green is 0, 0, 100, 100 and averages 50; blue has
    // one 40 among zeros and averages 10.
    const uint8_t level0[16] = {0, 0, 0, 255, 200, 0, 0, 255, 0, 100, 0, 255, 200, 100, 40, 255};
    TextureData data;
    data.mips[0] = level0;
    // Level 1 needs a pointer because level 0 has one. Its first pixel has red 0, so the 100
    // expected below can come only from generation.
    data.mips[1] = level0;
    d.determinePitches(data);
    Texture t;
    ASSERT_TRUE(t.create(d, data));
    ASSERT_TRUE(t.generateMipmaps());
    MappedTexture m = t.map(BUFFER_MAP_READ, 1);
    ASSERT_NE(nullptr, m.data);
    const auto* px = (const uint8_t*)m.data;
    // The tolerance of 1 leaves room for the device's rounding.
    EXPECT_NEAR(100, px[0], 1);
    EXPECT_NEAR(50, px[1], 1);
    EXPECT_NEAR(10, px[2], 1);
    t.unmap(1);

    test::ReportCapture capture;
    Texture plain;
    ASSERT_TRUE(plain.create(rgba(2, 2), level0));
    EXPECT_FALSE(plain.generateMipmaps());
    EXPECT_TRUE(capture.contains("cannot generate mipmaps, this texture was not created with allowMipGeneration"));
    TextureDesc single = rgba(2, 2);
    single.allowMipGeneration = true;
    single.renderTarget = true;
    Texture one;
    ASSERT_TRUE(one.create(single));
    // With a single level there is nothing to generate, and that counts as success.
    EXPECT_TRUE(one.generateMipmaps());
    TextureDesc volume = single;
    volume.type = TEXTURE_3D;
    volume.depth = 2;
    volume.mipLevels = 2;
    Texture v;
    ASSERT_TRUE(v.create(volume));
    // A 3D texture may be created with allowMipGeneration set, so the refusal comes only when
    // generation is asked for.
    EXPECT_FALSE(v.generateMipmaps());
    EXPECT_TRUE(capture.contains("delegate failed to generate mipmaps (type/format not supported?)"));
}

// A texture placed in a run that the caller allocated gives its slot back just when destroy is
// told to. Both kinds of destroy are compared on neighbouring slots.
TEST_F(TextureTest, GlobalSlotsOfCallerRunsStayReservedUnlessReleased)
{
    const int32_t first = VulkanTexture::onAllocateGlobalResourceIndex(TEXTURE_2D, 2);
    ASSERT_GT(first, 0);
    TextureDesc d = rgba(1, 1);
    d.global = true;
    const uint8_t pixel[4] = {1, 2, 3, 4};
    {
        Texture kept, released;
        ASSERT_TRUE(kept.createWithGlobalIndex(d, first, pixel));
        ASSERT_TRUE(released.createWithGlobalIndex(d, first + 1, pixel));
        EXPECT_EQ(first, kept.getGlobalResourceIndex());
        // The block's end runs the destructor, which calls destroy(true) on this texture as well.
        // The slot must survive that too, so the first destroy has to make the texture forget its
        // index.
        kept.destroy(false);
        released.destroy(true);
        EXPECT_EQ(-1, kept.getGlobalResourceIndex());
    }
    Render::finish();
    Render::finish();
    // Checked in the slot record itself, because both textures have already dropped their index
    // and could not tell the two cases apart.
    EXPECT_TRUE(vulkanGlobalSlots().taken((uint32_t)first));
    EXPECT_FALSE(vulkanGlobalSlots().taken((uint32_t)first + 1));
    // The owner hands back the one slot still reserved. The count is 1 because the second went
    // with its texture.
    VulkanTexture::onDeallocateGlobalResourceIndex(TEXTURE_2D, first, 1);
    EXPECT_FALSE(vulkanGlobalSlots().taken((uint32_t)first));

    Texture global, local;
    ASSERT_TRUE(global.create(d, pixel));
    ASSERT_TRUE(local.create(rgba(1, 1), pixel));
    Texture* textures[2] = {&global, &local};
    GlobalBindingSetDesc set;
    set.textures = textures;
    set.textureCount = 2;
    test::ReportCapture capture;
    // The set holds a global texture at 0 and a local one at 1, and the message has to name the
    // second.
    EXPECT_FALSE(set.valid(true));
    EXPECT_TRUE(capture.contains("texture at binding slot #1 is not global"));
}

TEST_F(TextureTest, CopiesBetweenTexturesCheckTheirShapes)
{
    const uint8_t pixels[4 * 4 * 4] = {7};
    Texture a, b, wide;
    ASSERT_TRUE(a.create(rgba(4, 4), pixels));
    ASSERT_TRUE(b.create(rgba(4, 4), pixels));
    // 8x2 has as many pixels as 4x4, so this refusal shows that the sides are compared and not the
    // total size.
    ASSERT_TRUE(wide.create(rgba(8, 2), pixels));
    test::ReportCapture capture;
    EXPECT_FALSE(a.copyFrom(wide));
    EXPECT_TRUE(capture.contains("texture sizes do not match"));
    // Same sides as the target, so the copy gets past the size check and fails on the format.
    TextureDesc r8 = rgba(4, 4);
    r8.format = PIXEL_FORMAT_R8;
    Texture narrow;
    ASSERT_TRUE(narrow.create(r8, pixels));
    EXPECT_FALSE(a.copyFrom(narrow));
    EXPECT_TRUE(capture.contains("texture formats are not compatible"));
    EXPECT_TRUE(b.copyFrom(a));
}


// Creations above the device's largest single allocation come back refused and
// invalid, with an error naming the object and its size, so that callers can retry
// smaller; the driver is never asked.
TEST_F(TextureTest, AllocationsAboveTheDeviceLimitAreRefused)
{
    Context& context = Render::context();
    // Read before the limit is lowered below, so it checks the value taken from the device.
    EXPECT_GE(context.maxMemoryAllocationSize, uint64_t(1) << 30);  // what the device reports
    // Restores the limit when the scope ends, however the test leaves it. The exchange hands the
    // old value to saved and sets 4 MiB in the same step.
    struct LimitGuard {
        uint64_t& limit;
        uint64_t saved;
        ~LimitGuard() { limit = saved; }
    } guard{context.maxMemoryAllocationSize, std::exchange(context.maxMemoryAllocationSize, uint64_t(4) << 20)};
    const uint32_t textures = context.textureCount, buffers = context.bufferCount;

    Texture texture;
    RenderBuffer target;
    Buffer buffer;
    // The name is also the text expected in the error, so it has to match the start of the message
    // and not just label the case.
    struct Case { const char* name; std::function<bool()> create; };
    // At 4 bytes a pixel the 2048x2048 images need 16 MiB and the buffer asks for 8 MiB, all above
    // the lowered limit of 4 MiB.
    const Case cases[] = {
        {"texture 2048x2048x1", [&] { return texture.create(rgba(2048, 2048)); }},
        {"render buffer 2048x2048", [&] {
             RenderBufferDesc d;
             d.width = d.height = 2048;
             d.format = PIXEL_FORMAT_RGBA8;
             return target.create(d);
         }},
        {"buffer needs", [&] {
             BufferDesc d;
             d.size = uint64_t(8) << 20;
             return buffer.create(d);
         }},
    };
    for (const Case& c : cases) {
        test::ReportCapture capture;
        EXPECT_FALSE(c.create()) << c.name;
        EXPECT_TRUE(capture.contains(c.name)) << capture.all();
        EXPECT_TRUE(capture.contains("more than the device allocates at once (4194304 bytes)")) << capture.all();
    }
    EXPECT_FALSE(texture.valid(false));
    // A refused texture must show the default description again, so nobody reads the size of
    // something that was never created.
    EXPECT_EQ(TextureDesc().width, texture.getDesc().width) << "no description stays behind";
    EXPECT_FALSE(target.valid(false));
    EXPECT_FALSE(buffer.valid(false));
    EXPECT_EQ(textures, context.textureCount);
    EXPECT_EQ(buffers, context.bufferCount);

    // The same object is used again after its refusal, as a caller retrying smaller would do.
    // 512x512 takes about 1 MiB.
    EXPECT_TRUE(texture.create(rgba(512, 512)));  // under the limit
}

// A creation the driver itself refuses for want of memory is a false return too, and the
// program goes on: the final render halves its tiles on it.
TEST_F(TextureTest, AllocationsTheDriverRefusesAreRefusedAndTheProgramGoesOn)
{
    const uint32_t textures = Render::getContext().textureCount, buffers = Render::getContext().bufferCount;
    Texture texture;
    RenderBuffer target;
    Buffer buffer;
    struct Case { const char* name; VkResult answer; std::function<bool()> create; };
    // The sizes are modest, so the limit check lets them through and the failure comes from the
    // injected result. Both out-of-memory codes are covered, for device and for host memory.
    const Case cases[] = {
        {"texture", VK_ERROR_OUT_OF_DEVICE_MEMORY, [&] { return texture.create(rgba(1024, 1024)); }},
        {"render buffer", VK_ERROR_OUT_OF_DEVICE_MEMORY, [&] {
             RenderBufferDesc d;
             d.width = d.height = 1024;
             d.format = PIXEL_FORMAT_RGBA8;
             return target.create(d);
         }},
        {"buffer", VK_ERROR_OUT_OF_HOST_MEMORY, [&] {
             BufferDesc d;
             d.size = uint64_t(1) << 20;
             return buffer.create(d);
         }},
    };
    for (const Case& c : cases) {
        test::ReportCapture capture;
        // Set again for each case, since it applies to the next allocation alone. The creation at
        // the end of the test succeeds without any reset.
        vulkanFailNextAllocation(c.answer);
        EXPECT_FALSE(c.create()) << c.name;
        // The message must carry the name of the driver's result, which tells this refusal from
        // one made by the size limit.
        EXPECT_TRUE(capture.contains(vulkanResultName(c.answer))) << c.name << ": " << capture.all();
    }
    EXPECT_FALSE(texture.valid(false));
    EXPECT_FALSE(target.valid(false));
    EXPECT_FALSE(buffer.valid(false));
    // A failed allocation must not leave a texture or buffer counted, even though creation had
    // already begun.
    EXPECT_EQ(textures, Render::getContext().textureCount);
    EXPECT_EQ(buffers, Render::getContext().bufferCount);
    EXPECT_TRUE(texture.create(rgba(512, 512)));  // the device works on
}
} // namespace
} // namespace rux
