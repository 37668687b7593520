/*
 * Samples one UV point of a tiled texture set with a one-thread compute dispatch and hands the
 * four floats back to the CPU. execute has prepare build the shader and result buffer on first
 * need, packs the set with makeTables, binds everything and dispatches; read later maps the same
 * buffer. mSampled links the two, so read refuses until one execute has got through. The two
 * samplers are shared by every instance, while each object keeps its own result buffer.
 */
#include "render/VPToolSingleSample.h"

#include "core/Log.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Sampler.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/TextureDesc.h"

#include <cmath>
#include <cstring>

namespace qorv::util {

namespace {

using namespace rux::literals;

// The process's two samplers (linear, nearest), full level range, made on first use and
// released with the device.
rux::Sampler* gSingleSampleSamplers[2] = {nullptr, nullptr};

// Nulling the slots matters as much as the deletes: the next request then builds new samplers and,
// finding both slots empty, registers this hook again.
void releaseSingleSampleSamplers()
{
    for (rux::Sampler*& sampler : gSingleSampleSamplers) {
        delete sampler;
        sampler = nullptr;
    }
}

const rux::Sampler* singleSampleSampler(bool nearest)
{
    rux::Sampler*& slot = gSingleSampleSamplers[nearest ? 1 : 0];
    if (!slot) {
        // Both slots empty means no sampler is waiting for release yet, so making the second kind
        // later adds no second hook.
        if (!gSingleSampleSamplers[0] && !gSingleSampleSamplers[1])
            RenderDevice::addReleaseHook(&releaseSingleSampleSamplers);
        rux::SamplerDesc desc;
        desc.minifyFilter = desc.magnifyFilter = desc.mipFilter = nearest ? 0 : 1;
        auto* made = new rux::Sampler();
        // A sampler that fails to create never reaches its slot, so the next call tries again.
        if (!made->create(desc)) {
            delete made;
            return nullptr;
        }
        slot = made;
    }
    return slot;
}

}  // namespace

SingleSample::Tables SingleSample::makeTables(const TextureResourceSet& set)
{
    Tables tables;
    tables.columns = set.getColumns();
    tables.rows = set.getRows();
    // At least one column, or every row of tiles would collapse onto the first ten slots.
    const int32_t perRow = tables.columns > 0 ? tables.columns : 1;
    for (const SmartReference<TextureResource>& texture : set.getEntries()) {
        if (!texture || !texture->getTexture().valid(false))
            continue;
        const int32_t index = texture->getTexture().getGlobalResourceIndex();
        // The entry stores index + 1 in 30 bits; 0x3FFFFFFF + 1 would spill into the channel bits.
        if (index < 0 || index >= 0x3FFFFFFF)
            continue;  // not in the global table: the shader cannot reach it
        const uint32_t t = texture->getTileIndex();
        // With 4 columns, tile 23 goes to 3 + 2 * 4 = 11. The sum is 64-bit so that a huge tile
        // index cannot wrap back into the table. If two textures share a slot, the later one wins.
        const uint64_t slot = uint64_t(t % 10) + uint64_t(t / 10) * uint64_t(perRow);
        if (slot >= uint64_t(kTableSize))
            continue;
        const uint32_t channels = rux::TextureDesc::getPixelFormatChannelCount(texture->getTexture().getDesc().format);
        // One channel gives 0 and four give 3; an unknown count of 0 is treated as four. A
        // four-channel texture at index 5 is stored as 6 | 3 << 30 = 0xC0000006.
        const uint32_t channelBits = channels == 0 ? 3u : (channels - 1u) & 3u;
        tables.entries[slot] = (uint32_t(index) + 1u) | (channelBits << 30);
        tables.sizes[2 * slot] = float(texture->getTexture().getDesc().width);
        tables.sizes[2 * slot + 1] = float(texture->getTexture().getDesc().height);
    }
    return tables;
}

// For tile column 2, u = -0.25 becomes 999.75 - 999 + 2 = 2.75. A whole number has fraction 0, so
// u = 1.0 lands on the tile's left edge, not its right.
void SingleSample::moveIntoTile(float uv[2], const UDIMTile& tile)
{
    // The 1000 keeps the fraction of a slightly negative coordinate inside 0..1.
    const float u = uv[0] + 1000.0f, v = uv[1] + 1000.0f;
    uv[0] = u - std::floor(u) + float(tile.u);
    uv[1] = v - std::floor(v) + float(tile.v);
}

// Runs at the start of each execute; the shader and buffer are made only while absent, so later
// calls just finalize the shader.
bool SingleSample::prepare()
{
    if (!rux::Render::getInitialized())
        return false;
    if (!mShader) {
        mShader = ShaderResource::create("data/shader/editor/singleSample.comp", ShaderResourceDesc());
        if (!mShader) {
            Log::error("Single sample: the sampling shader could not be built");
            return false;
        }
    }
    if (!mShader->finalize())
        return false;
    if (!mResult.valid(false)) {
        const float zeros[4] = {0, 0, 0, 0};
        rux::BufferDesc desc;
        desc.data = zeros;
        desc.size = sizeof zeros;
        desc.shaderStride = sizeof zeros;
        desc.type = rux::BUFFER_LOAD_STORE;
        rux::OutputDesc outputDesc;
        outputDesc.loadStoreAttachments[0].buffer = &mResult;
        if (!mResult.create(desc) || !mOutput.create(outputDesc)) {
            Log::error("Single sample: the result buffer could not be made");
            return false;
        }
    }
    return true;
}

bool SingleSample::execute(const float uv[2], const TextureResourceSet* set, bool nearest, const UDIMTile* tile)
{
    if (!set || set->getEntries().empty() || !prepare())
        return false;
    const rux::Sampler* sampler = singleSampleSampler(nearest);
    if (!sampler)
        return false;
    const Tables tables = makeTables(*set);
    float point[2] = {uv[0], uv[1]};
    if (tile)
        moveIntoTile(point, *tile);
    // The parameter call takes signed integers, so the bits are copied unchanged; the 256 entries
    // travel as 64 four-component vectors.
    int32_t entries[kTableSize];
    std::memcpy(entries, tables.entries.data(), sizeof entries);
    const int32_t shape[2] = {tables.columns, tables.rows};

    // The caller's shader and output are remembered here and put back after the dispatch, so
    // sampling can happen in the middle of other rendering work.
    rux::Shader* previousShader = rux::Render::getShader();
    rux::Output* previousOutput = rux::Render::getOutput();
    rux::Render::setOutput(&mOutput);
    rux::Render::setShader(&mShader->getShader());
    rux::Render::setParam4i("uEntries"_sp, entries, kTableSize / 4);
    rux::Render::setParam2i("uShape"_sp, shape);
    rux::Render::setParam2f("uUV"_sp, point);
    rux::Render::setParamSamp("sSample"_sp, sampler);
    rux::Render::dispatch(1, 1, 1);
    rux::Render::setShader(previousShader);
    rux::Render::setOutput(previousOutput);
    // Reached only after a dispatch; the failing paths return earlier and leave the flag and the
    // previous result alone.
    mSampled = true;
    return true;
}

// On failure out is not written, so the caller must check the return value before using it.
bool SingleSample::read(float out[4])
{
    if (!mSampled || !mResult.valid(false))
        return false;
    const void* values = mResult.map(rux::BUFFER_MAP_READ);
    if (!values)
        return false;
    std::memcpy(out, values, 4 * sizeof(float));
    mResult.unmap();
    return true;
}

}  // namespace qorv::util
