/*
 * Turns a rectangle of one texture into BC4 or BC5 blocks on the GPU, and rebuilds 16-bit data
 * from its packed BC5 form. The three compress entry points share one path: check the rectangle,
 * size the staging buffer, run the shader that writes blocks into it, then copy the buffer into
 * the destination. Recombining needs no staging buffer, as its destination is written directly as
 * a load/store attachment. Both paths do everything that can fail before they touch the render
 * state, then put back the shader and output they found.
 */
#include "image/compression/TextureCompressor.h"

#include "core/Log.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"

#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// The defines select the variant, so one source path serves several shaders. A failed creation
// gives a null reference, which the callers test when the shader is first used.
SmartReference<ShaderResource> makeShader(const char* path, bool fast, bool metrics, const char* component,
                                          const char* debugName)
{
    ShaderResourceDesc desc;
    if (metrics)
        desc.defines.push_back({"BC4_RECORD_METRICS", ""});
    if (fast)
        desc.defines.push_back({"BC4_FAST", ""});
    if (component)
        desc.defines.push_back({"COMPONENT", component});
    SmartReference<ShaderResource> shader = ShaderResource::create(path, desc);
    if (shader)
        shader->getShader().setDebugName(debugName);
    return shader;
}

uint32_t compressorLevelSize(uint32_t size, uint32_t mip)
{
    // Shifting a 32-bit value by 32 or more is undefined, hence the test on mip. A size of 13 is 3
    // at mip 2, and at mip 4 it shifts to 0 and counts as 1.
    const uint32_t s = mip < 32 ? size >> mip : 0;
    return s ? s : 1;
}

// Resolves -1 sizes to the destination's level-0 size and checks both locations; an
// array source is refused.
bool resolveRectangle(const TextureCompressor::Location& destination, const TextureCompressor::Location& source,
                      int& w, int& h)
{
    if (destination.texture && destination.texture->valid(false)) {
        // The level-0 size is taken even when destination.mip is not 0, so -1 at a smaller level
        // usually gives a rectangle that does not fit and is refused below.
        if (w == -1)
            w = destination.texture->getDesc().width;
        if (h == -1)
            h = destination.texture->getDesc().height;
    }
    // validFor accepts an empty rectangle, so zero sizes are refused here. It also refuses a null
    // texture, which makes the source's description readable on the next line.
    if (!destination.validFor(w, h) || !source.validFor(w, h) || w == 0 || h == 0)
        return false;
    return source.texture->getDesc().type != rux::TEXTURE_2D_ARRAY;
}

}  // namespace

bool TextureCompressor::Location::validFor(int w, int h) const
{
    if (!texture || !texture->valid(false) || w < 0 || h < 0 || x < 0 || y < 0)
        return false;
    const rux::TextureDesc& d = texture->getDesc();
    if (mip >= d.mipLevels)
        return false;
    if (d.type == rux::TEXTURE_CUBE && slice > 5)
        return false;
    if (d.type == rux::TEXTURE_2D_ARRAY && slice >= d.depth)
        return false;
    // The sums are made in 64 bits because x + w could overflow an int; the signs were checked
    // above, so the casts keep the values.
    return (uint64_t)x + (uint64_t)w <= compressorLevelSize(d.width, mip) && (uint64_t)y + (uint64_t)h <= compressorLevelSize(d.height, mip);
}

TextureCompressor::TextureCompressor(bool fast, bool recordMetrics) : mRecordMetrics(recordMetrics)
{
    static const char* const kComponents[4] = {"x", "y", "z", "w"};
    // One BC4 shader per source channel, as the channel is fixed by a define; compress picks by
    // Location::component. The metrics define has to agree with mRecordMetrics, which decides
    // whether compress attaches the counter buffer.
    for (int c = 0; c < 4; ++c)
        mBC4Shaders[c] = makeShader("data/shader/editor/compressBC4.comp", fast, recordMetrics, kComponents[c],
                                    "BC4 Compress");
    mBCJorShader = makeShader("data/shader/editor/compressBCJor.comp", fast, recordMetrics, nullptr, "BCJor Compress");
    mBC5Shader = makeShader("data/shader/editor/compressBC5.comp", fast, recordMetrics, nullptr, "BC5 Compress");
    mRebuildShader = makeShader("data/shader/editor/rebuild16.comp", false, false, nullptr, "BCJor Rebuild");
}

TextureCompressor::~TextureCompressor()
{
    mBlockBuffer.destroy();
    mRebuildShader = nullptr;
    mBC5Shader = nullptr;
    mBCJorShader = nullptr;
    for (SmartReference<ShaderResource>& s : mBC4Shaders)
        s = nullptr;
}

TextureCompressor::Shape TextureCompressor::shapeFor(int w, int h, uint32_t blockBytes)
{
    Shape s;
    s.blocksX = ((uint32_t)w + 3) / 4;
    s.blocksY = ((uint32_t)h + 3) / 4;
    // A row of blocks covers four pixel rows, so each of these gets a quarter of its bytes. 1000
    // pixels of 16-byte blocks make 250 blocks and 4 x 250 = 1000 bytes, rounded up to 1024.
    s.rowPitch = (blockBytes / 4 * s.blocksX + 255) & ~255u;
    return s;
}

bool TextureCompressor::compressBC4(const Location& destination, const Location& source, int w, int h)
{
    // compress uses the component as an index into the four BC4 shaders, so it must be checked
    // before the call. BC5 and BCJor never read it.
    if (source.component >= 4)
        return false;
    return compress(destination, source, w, h, false, false);
}

bool TextureCompressor::compressBC5(const Location& destination, const Location& source, int w, int h)
{
    return compress(destination, source, w, h, true, false);
}

bool TextureCompressor::compressBCJOR(const Location& destination, const Location& source, int w, int h)
{
    return compress(destination, source, w, h, true, true);
}

bool TextureCompressor::recombineBCJOR(const Location& destination, const Location& source, int w, int h)
{
    using namespace rux::literals;
    if (!resolveRectangle(destination, source, w, h))
        return false;
    if (!mRebuildShader || !mRebuildShader->finalize())
        return false;
    rux::OutputDesc outputDesc;
    outputDesc.loadStoreAttachments[0].texture = destination.texture;
    outputDesc.loadStoreAttachments[0].mipLevel = (uint8_t)destination.mip;
    rux::Output output;
    if (!output.create(outputDesc))
        return false;
    // Saved only now, after the last early return, so a refused call leaves the render state
    // untouched.
    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::setShader(&mRebuildShader->getShader());
    const int32_t srcOffset[2] = {source.x, source.y};
    const int32_t dstOffset[2] = {destination.x, destination.y};
    const int32_t dstMax[2] = {destination.x + w - 1, destination.y + h - 1};
    rux::Render::setParamTex("tSource"_sp, source.texture);
    // The inverse of the packing scale, 32: a stored value s stands for a loss of (s - 0.5) x 32
    // levels.
    rux::Render::setParam1f("uUnpackScale"_sp, 1.0f / kJorPackScale);
    rux::Render::setParam1f("uPackBias"_sp, kJorPackBias);
    rux::Render::setParam2i("uSrcOffset"_sp, srcOffset);
    rux::Render::setParam2i("uDstOffset"_sp, dstOffset);
    // Not overwriting the destination's pixels past the rectangle's block-rounded edge.
    rux::Render::setParam2i("uDstMax"_sp, dstMax);
    const Shape shape = shapeFor(w, h, 16);
    // One group for each 2 x 2 blocks, that is 8 x 8 pixels, rounded up: 16 x 12 pixels are 4 x 3
    // blocks and take 2 x 2 groups.
    rux::Render::dispatch((shape.blocksX + 1) / 2, (shape.blocksY + 1) / 2, 1);
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);
    return true;
}

bool TextureCompressor::compress(const Location& destination, const Location& source, int w, int h, bool bc5,
                                 bool bcjor)
{
    using namespace rux::literals;
    if (!resolveRectangle(destination, source, w, h))
        return false;
    if (destination.texture->getDesc().format != (bc5 ? rux::PIXEL_FORMAT_BC5 : rux::PIXEL_FORMAT_BC4))
        return false;

    const Shape shape = shapeFor(w, h, bc5 ? 16 : 8);
    const uint64_t bytes = 4ull * shape.rowPitch * shape.blocksY;
    const uint64_t have = blockBufferSize();
    // BC4 reuses any buffer that is large enough, while BC5 wants the exact size and makes a new
    // one even when the old is larger. Alternating BC5 sizes therefore recreate the buffer on each
    // call.
    if (have == 0 || (!bc5 && have < bytes) || (bc5 && have != bytes)) {
        rux::BufferDesc desc;
        desc.size = bytes;
        desc.shaderStride = 4;
        desc.type = rux::BUFFER_LOAD_STORE_RAW;
        if (!mBlockBuffer.create(desc))
            return false;
    }
    rux::Buffer metrics;
    if (mRecordMetrics) {
        // The counters start at zero for every compression, so the logged numbers cover this
        // rectangle alone.
        const uint32_t zeros[8] = {};
        rux::BufferDesc desc;
        desc.data = zeros;
        desc.size = sizeof zeros;
        desc.type = rux::BUFFER_LOAD_STORE_RAW;
        if (!metrics.create(desc))
            return false;
    }
    rux::OutputDesc outputDesc;
    outputDesc.loadStoreAttachments[0].buffer = &mBlockBuffer;
    if (mRecordMetrics)
        outputDesc.loadStoreAttachments[1].buffer = &metrics;
    rux::Output output;
    if (!output.create(outputDesc))
        return false;

    // bcjor is tested first because compressBCJOR sets bc5 as well, for the block size and the
    // destination format.
    SmartReference<ShaderResource>& resource =
        bcjor ? mBCJorShader : bc5 ? mBC5Shader : mBC4Shaders[source.component];
    if (!resource || !resource->finalize())
        return false;
    // No return lies between here and the restoring calls below, so the caller's shader and output
    // come back on every path.
    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::setShader(&resource->getShader());
    const int32_t blockCount[2] = {(int32_t)shape.blocksX, (int32_t)shape.blocksY};
    const int32_t offset[2] = {source.x, source.y};
    const int32_t last[2] = {source.x + w - 1, source.y + h - 1};
    if (bcjor) {
        rux::Render::setParam1f("uPackScale"_sp, kJorPackScale);
        rux::Render::setParam1f("uPackBias"_sp, kJorPackBias);
    }
    rux::Render::setParamTex("tSource"_sp, source.texture);
    rux::Render::setParam2i("uBlockCount"_sp, blockCount);
    rux::Render::setParam2i("uSrcOffset"_sp, offset);
    rux::Render::setParam2i("uSrcMax"_sp, last);
    rux::Render::setParam1i("uSrcLod"_sp, (int32_t)source.mip);
    // The distance between block rows counted in blocks: 4 x rowPitch bytes divided by 16 or 8. A
    // pitch of 256 gives 64 BC5 or 128 BC4 blocks, however few the rectangle fills.
    rux::Render::setParam1i("uRowSize"_sp, (int32_t)(shape.rowPitch / (bc5 ? 4 : 2)));
    // 16-bit texture sizes: at most 512 groups of 8 x 8 blocks per dimension.
    rux::Render::dispatch((shape.blocksX + 7) / 8, (shape.blocksY + 7) / 8, 1);
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);
    // Width and height are passed in pixels, and the pitch is the same one the shader's row size
    // came from; the two must change together or the rows shear.
    destination.texture->copyFrom(mBlockBuffer, (uint32_t)destination.x, (uint32_t)destination.y, 0, (uint32_t)w,
                                  (uint32_t)h, 1, shape.rowPitch, destination.mip, destination.slice, 0);
    if (!mRecordMetrics)
        return true;

    // The counters are final only once the GPU has run the dispatch, so the wait has to come
    // before the map.
    rux::Render::finish();
    const uint32_t* m = static_cast<const uint32_t*>(metrics.map(rux::BUFFER_MAP_READ));
    // The blocks have been copied by now, so unreadable metrics cost only the log message.
    if (!m)
        return true;
    // Keeps the division below defined when no block was counted. The error sums are per 16
    // pixels: a total of 256 over 4 blocks gives sqrt(256 / 64) = 2.
    const double blocks = m[0] ? (double)m[0] : 1.0;
    Log::info("%s compression complete:\n  %.4f ms\n  %i x %i\n  Blocks: %i\n  Block Modes 0/1/2: %i/%i/%i\n"
              "  RMS error: %.2f\n  RMS worst block: %.2f",
              bc5 ? "BC5" : "BC4", -1.0, w, h, (int)m[0], (int)m[3], (int)m[4], (int)m[5],
              std::sqrt((double)m[1] / (16.0 * blocks)), std::sqrt((double)m[2] / 16.0));
    metrics.unmap();
    return true;
}

}  // namespace qorv
