// On the device: pooled composite buffers are reused by texture description, last
// returned first; colour, adopted and re-textured buffers stay out of the pool.
#include "texproject/compositor/BufferPool.h"

#include "app/Profiler.h"
#include "core/Hash.h"
#include "geometry/ProjectVRAMDetails.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

class BufferPoolGpu : public rux::test::GpuTest {};

// Square, with 8 bits per component, so expected sizes are easy to work out: the default 64 x 64
// with four components takes 64 * 64 * 4 = 16384 bytes.
BufferDesc poolTestDesc(int32_t components, uint32_t size = 64)
{
    return BufferDesc(size, size, ChannelFormat(components, 8, false));
}

TEST_F(BufferPoolGpu, ReturnedBuffersAreHandedOutAgainLastInFirstOut)
{
    // The counters are static and may already include buffers made elsewhere in the process, so
    // the test compares against their starting values instead of zero.
    const int64_t countBefore = BufferPool::Buffer::sBufferCount;
    const uint64_t bytesBefore = BufferPool::Buffer::sAllocVRAM;
    {
        // The pool and the handles live in this inner scope so that they are all gone when the
        // counters are compared again at the end.
        SmartReference<BufferPool> pool(new BufferPool);
        SmartReference<BufferPool::Buffer> first = pool->requestBuffer(poolTestDesc(4));
        SmartReference<BufferPool::Buffer> second = pool->requestBuffer(poolTestDesc(4));
        ASSERT_TRUE(first && first->texture && second && second->texture);
        EXPECT_TRUE(first->poolable);
        EXPECT_TRUE(first->output.valid(false));
        EXPECT_EQ(first->vramBytes, 64u * 64u * 4u);
        EXPECT_EQ(BufferPool::Buffer::sBufferCount, countBefore + 2);
        EXPECT_EQ(BufferPool::Buffer::sAllocVRAM, bytesBefore + 2 * 64u * 64u * 4u);

        // The order of the two returns matters below: second goes in last, so it has to come out
        // first, which leaves first for the request after it.
        EXPECT_TRUE(pool->returnBuffer(first));
        EXPECT_TRUE(pool->returnBuffer(second));
        EXPECT_TRUE(pool->returnBuffer(second)) << "a second return still answers true";
        // The repeated return must not list the buffer twice, or two later requests would share
        // one texture. Two buffers were returned three times, and the list holds two.
        EXPECT_EQ(pool->getPool(BufferPool::key(second->desc.getTextureDesc()))->buffers.size(), 2u);
        EXPECT_EQ(pool->requestBuffer(poolTestDesc(4)).get(), second.get());

        // Three and four components share one device format: the buffer describes the
        // request.
        SmartReference<BufferPool::Buffer> three = pool->requestBuffer(poolTestDesc(3));
        // With second handed out, first is the only buffer left under this key. The request finds
        // it although it was made for four components, and its description is rewritten to three.
        EXPECT_EQ(three.get(), first.get());
        EXPECT_EQ(three->desc.format.components, 3);

        ProjectVRAMDetails details;
        // Only this buffer is in the pool now, since second was taken out above and not returned.
        // The bytes reported must therefore equal the memory of one texture.
        pool->returnBuffer(first);
        pool->collectVRAMDetails(&details);
        EXPECT_EQ(details.categoryBytes[BufferPool::kVRAMCategoryCompositeBuffers],
                  first->texture->getTexture().getDesc().getMemorySize());
        pool->clear();
        ProjectVRAMDetails afterClear;
        pool->collectVRAMDetails(&afterClear);
        EXPECT_EQ(afterClear.totalBytes, 0u);
        // The handle still keeps the old buffer alive, so a new one cannot land on the same
        // address. Different pointers therefore prove that the cleared pool made a new buffer.
        EXPECT_NE(pool->requestBuffer(poolTestDesc(4)).get(), first.get());
    }
    EXPECT_EQ(BufferPool::Buffer::sBufferCount, countBefore);
    EXPECT_EQ(BufferPool::Buffer::sAllocVRAM, bytesBefore);
}

// Making a buffer shows in the texture project's profile; one handed out again does not.
TEST_F(BufferPoolGpu, MakingABufferIsProfiledInTheProjectsFrame)
{
    SmartReference<BufferPool> pool(new BufferPool);
    // Makes one request inside a profiler frame and answers whether a "Create Buffer" group
    // appears directly under the frame's root. With returnFirst the buffer goes back into the
    // pool, ready for the next call.
    const auto createdIn = [&](bool returnFirst) {
        // The result is dropped: what was recorded before this frame must not count towards the
        // answer.
        LayerProject::sProfiler.takeProfileData(false);
        LayerProject::sProfiler.beginFrame("Composite", true);
        SmartReference<BufferPool::Buffer> buffer = pool->requestBuffer(poolTestDesc(4, 32));
        EXPECT_TRUE(buffer && buffer->texture);
        if (returnFirst)
            pool->returnBuffer(buffer);
        LayerProject::sProfiler.endFrame(true);
        const Profiler::Group root = LayerProject::sProfiler.takeProfileData(false);
        for (uint32_t i = 0; i < root.children.size(); ++i)
            if (std::string(root.children[i].name) == "Create Buffer")
                return true;
        return false;
    };
    // These two calls depend on their order. The first finds an empty pool and leaves its buffer
    // there, and the second is served with that buffer, so nothing is created.
    EXPECT_TRUE(createdIn(true)) << "a new buffer";
    EXPECT_FALSE(createdIn(false)) << "the pooled one again";
    pool->clear();
}

TEST_F(BufferPoolGpu, UnpoolableBuffersAreRefused)
{
    SmartReference<BufferPool> pool(new BufferPool);
    SmartReference<BufferPool::Buffer> color(new BufferPool::Buffer(0.25f, 0.5f, 0.75f, 1.0f, ChannelFormat(4, 8, false)));
    // A colour buffer is only a value and a format. Without a texture it takes no video memory.
    EXPECT_FALSE(color->texture);
    EXPECT_EQ(color->vramBytes, 0u);

    SmartReference<BufferPool::Buffer> retextured(
        new BufferPool::Buffer(0.25f, 0.5f, 0.75f, 1.0f, ChannelFormat(4, 8, false)));
    // This buffer does own a texture, unlike the plain colour one, yet it is refused below as
    // well. Having a texture is not enough to enter the pool.
    retextured->makeTextureBuffer(8, 8);
    ASSERT_TRUE(retextured->texture);

    rux::TextureDesc desc = poolTestDesc(4).getTextureDesc();
    SmartReference<TextureResource> made = TextureResource::create(desc, nullptr, 0, 1001);
    SmartReference<BufferPool::Buffer> adopted = BufferPool::Buffer::makeBufferFromTextureAgainstMedicalAdvice(made);
    ASSERT_TRUE(adopted);
    // Adopting wraps the caller's texture itself, not a copy, and the buffer takes its size from
    // that texture.
    EXPECT_EQ(adopted->texture.get(), made.get());
    EXPECT_EQ(adopted->desc.width, 64u);
    EXPECT_FALSE(BufferPool::Buffer::makeBufferFromTextureAgainstMedicalAdvice(nullptr));

    struct RefusalCase {
        const char* name;
        SmartReference<BufferPool::Buffer> buffer;
    };
    const RefusalCase cases[] = {{"null", nullptr}, {"colour", color}, {"re-textured", retextured}, {"adopted", adopted}};
    for (const RefusalCase& c : cases)
        EXPECT_FALSE(pool->returnBuffer(c.buffer)) << c.name;
    adopted->poolable = true; // the caller holds the texture's only other reference
    // The same buffer was refused in the loop above. Only the flag has changed since, so the flag
    // decided the refusal.
    EXPECT_TRUE(pool->returnBuffer(adopted));

    // Asked for a poolable buffer: granted to the texture's only holder, refused while
    // somebody else holds it too.
    SmartReference<TextureResource> own = TextureResource::create(desc, nullptr, 0, 1001);
    // The buffer made here is a temporary and dies with the statement, so its reference to the
    // texture is gone before the next request. There, only the extra handle makes the difference.
    EXPECT_TRUE(BufferPool::Buffer::makeBufferFromTextureAgainstMedicalAdvice(own, true)->poolable);
    SmartReference<TextureResource> elsewhere = own;
    EXPECT_FALSE(BufferPool::Buffer::makeBufferFromTextureAgainstMedicalAdvice(own, true)->poolable);
}

TEST_F(BufferPoolGpu, ColourAndTextureBuffersTurnIntoEachOther)
{
    SmartReference<BufferPool::Buffer> buffer(
        new BufferPool::Buffer(1.0f, 0.5f, 0.0f, 1.0f, ChannelFormat(4, 8, false)));
    buffer->makeTextureBuffer(4, 4);
    ASSERT_TRUE(buffer->texture);
    EXPECT_EQ(buffer->vramBytes, 4u * 4u * 4u);
    SmartReference<Image> pixels = LayerPaintSupport::downloadTexture(buffer->texture.get(), false);
    ASSERT_TRUE(pixels);
    const uint8_t* texel = pixels->getData();
    // Stored as BGRA: cleared to the buffer's colour.
    EXPECT_EQ(texel[2], 255u);
    // 0.5 * 255 is 127.5, which a device may store as 127 or 128, hence the tolerance.
    EXPECT_NEAR(texel[1], 128, 1);
    EXPECT_EQ(texel[0], 0u);
    TextureResource* kept = buffer->texture.get();
    // The larger size is ignored and the buffer stays 4 x 4. The 64 bytes expected further down
    // rely on that.
    buffer->makeTextureBuffer(16, 16);
    EXPECT_EQ(buffer->texture.get(), kept) << "a buffer with a texture keeps it";

    const uint64_t bytesBefore = BufferPool::Buffer::sAllocVRAM;
    buffer->makeColorBuffer(vec4(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_FALSE(buffer->texture);
    EXPECT_FALSE(buffer->output.valid(false));
    // Turning into a colour gives the texture's memory back at once: 4 * 4 * 4 = 64 bytes leave
    // the counter while the buffer itself lives on.
    EXPECT_EQ(BufferPool::Buffer::sAllocVRAM, bytesBefore - 64u);
    EXPECT_EQ(buffer->color.z, 1.0f);
}

// Works on descriptions alone, so it is a plain TEST and needs no device.
TEST(BufferPoolKey, OnlyFormatSizeSRGBAndMipsEnterTheKey)
{
    rux::TextureDesc base;
    base.width = 64;
    base.height = 32;
    base.format = rux::PIXEL_FORMAT_RGBA16;
    const uint64_t k = BufferPool::key(base);
    rux::TextureDesc other = base;
    // Three fields differ from the base at once and the key must still match, so descriptions that
    // differ only in these share one list of the pool.
    other.loadStore = !base.loadStore;
    other.renderTarget = !base.renderTarget;
    other.depth = 4;
    EXPECT_EQ(BufferPool::key(other), k);
    const uint8_t bytes[16] = {0, 0, 0, 0, rux::PIXEL_FORMAT_RGBA16, 0, 0, 0, 64, 0, 32, 0, 1, 0, 0, 0};
    // Pins the exact bytes that are hashed. A change in their order or width would pass the
    // comparisons around this line but fail here.
    EXPECT_EQ(k, Hash().bytes(bytes, sizeof(bytes)).get());
    // Each change is applied alone to a fresh copy of the base, so a field missing from the key
    // fails by itself. The unary plus turns each lambda into a plain function pointer, which gives
    // the list the single element type it needs.
    for (auto change : {+[](rux::TextureDesc& d) { d.sRGB = true; }, +[](rux::TextureDesc& d) { d.width = 65; },
                        +[](rux::TextureDesc& d) { d.height = 33; }, +[](rux::TextureDesc& d) { d.mipLevels = 2; },
                        +[](rux::TextureDesc& d) { d.format = rux::PIXEL_FORMAT_RGBA8; }}) {
        rux::TextureDesc changed = base;
        change(changed);
        EXPECT_NE(BufferPool::key(changed), k);
    }
}

} // namespace
} // namespace qorv
