// The device form of a tile level's padding lookup: the sub-meshes rasterised into a
// triangle map as the G-buffer's flags are (so its islands are the covered texels),
// smeared outward in paddingLimit + 1 compute rounds between two maps over the growing
// band only, numbered, and described in the record buffers, all without a round trip through CPU
// memory; only the two counts (to size the buffers) and the distance field (kept on the
// CPU) are read back.
#include "texproject/LayerPaddingLUT.h"

#include "core/Log.h"
#include "geometry/MeshBuffer.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>

namespace qorv {

namespace {

using namespace rux::literals;

// One set serves every level on the device. The smear and the counter clearing come from the same
// source file, told apart by a define.
struct PaddingLUTPrograms {
    // Tile modes 0 (UV), 1 (texture sets), 2 (UDIM).
    SmartReference<ShaderResource> raster[3];
    SmartReference<ShaderResource> smear;
    SmartReference<ShaderResource> clearCounts;
    SmartReference<ShaderResource> indexMap;
    SmartReference<ShaderResource> pixelDescs;
    // Mirrored UV islands have reversed winding, so culling one side would leave them out of the
    // triangle map.
    rux::RasterState noCull;
};

// Null when one does not build.
std::unique_ptr<PaddingLUTPrograms> makePaddingLUTPrograms()
{
    auto made = std::make_unique<PaddingLUTPrograms>();
    // The order matters: generateOnDevice picks raster[tileMode], so each define must sit at its
    // mode's number.
    const char* modes[3] = {"TILE_MODE_UV", "TILE_MODE_MTS", "TILE_MODE_UDIM"};
    for (uint32_t i = 0; i < 3; ++i) {
        ShaderResourceDesc desc;
        desc.defines.emplace_back(modes[i]);
        made->raster[i] = ShaderResource::create("data/shader/paint/layer/renderuvt.vert",
                                                 "data/shader/paint/layer/renderuvt.frag", desc);
    }
    made->smear = ShaderResource::create("data/shader/paint/layer/smearuvtrianglemap.comp", ShaderResourceDesc());
    ShaderResourceDesc clear;
    clear.defines.emplace_back("CLEAR_COUNT_BUFFER");
    made->clearCounts = ShaderResource::create("data/shader/paint/layer/smearuvtrianglemap.comp", clear);
    made->indexMap = ShaderResource::create("data/shader/paint/makeindexmap.comp", ShaderResourceDesc());
    made->pixelDescs = ShaderResource::create("data/shader/paint/fillpixeldescs.comp", ShaderResourceDesc());
    // The set is all or nothing. The checks also come before the debug names, which go through the
    // references.
    for (const auto& program : made->raster)
        if (!program)
            return nullptr;
    if (!made->smear || !made->clearCounts || !made->indexMap || !made->pixelDescs)
        return nullptr;
    made->smear->setDebugName("GBuffer Pad");
    made->clearCounts->setDebugName("GBuffer Clear Counts");
    made->indexMap->setDebugName("GBuffer Index Map");
    rux::RasterStateDesc raster;
    raster.fillMode = 1;
    raster.cullMode = 0;
    made->noCull.create(raster);
    return made;
}

// Made on first use and kept until the device goes; null when one does not build.
PaddingLUTPrograms* paddingLUTPrograms()
{
    PaddingLUTPrograms* programs = DeviceResident<PaddingLUTPrograms>::get(makePaddingLUTPrograms);
    if (!programs)
        return nullptr;
    // The set existing is not enough: each program must also finalize before its shader is used.
    // This is asked on every call, and one refusal makes the whole device form unavailable.
    for (const auto& program : programs->raster)
        if (!program->finalize())
            return nullptr;
    if (!programs->smear->finalize() || !programs->clearCounts->finalize() || !programs->indexMap->finalize() ||
        !programs->pixelDescs->finalize())
        return nullptr;
    return programs;
}

// A map of the lookup's size: RGBA32F triangle maps, R32F index maps.
rux::TextureDesc paddingMapDesc(uint32_t width, uint32_t height, uint8_t format)
{
    rux::TextureDesc desc;
    desc.width = uint16_t(width);
    desc.height = uint16_t(height);
    desc.format = format;
    // The triangle map is drawn into by the raster pass and then read and written by compute
    // passes, so it needs both uses. The smear creates its second map from this same description.
    desc.renderTarget = true;
    desc.loadStore = true;
    desc.sampler.minifyFilter = 0;
    desc.sampler.magnifyFilter = 0;
    return desc;
}

// Runs one compute pass over the map with the given load/store attachments.
bool paddingDispatch(ShaderResource& program, std::initializer_list<rux::LoadStoreOutputAttachment> attachments,
                     uint32_t width, uint32_t height, const std::function<void()>& bind)
{
    rux::OutputDesc desc;
    // The position in the list is the attachment slot, so callers must list the targets in the
    // order the program expects.
    uint32_t i = 0;
    for (const rux::LoadStoreOutputAttachment& a : attachments)
        desc.loadStoreAttachments[i++] = a;
    rux::Output output;
    // A failure here returns before any render state has changed.
    if (!output.create(desc))
        return false;
    // The caller's output is put back at the end, before the local one goes out of scope.
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::setShader(&program.getShader());
    // Parameters are bound after the shader is set and before the dispatch that uses them.
    bind();
    // One group per 8 x 8 block, rounded up: a width of 1025 gives 129 groups, 1024 gives 128. The
    // last group can reach past the edge, so both users also bind the map's size.
    rux::Render::dispatch((width + 7) / 8, (height + 7) / 8, 1);
    rux::Render::setShader(nullptr);
    rux::Render::setOutput(previous);
    return true;
}

rux::LoadStoreOutputAttachment paddingTarget(rux::Texture* texture)
{
    rux::LoadStoreOutputAttachment a;
    a.texture = texture;
    return a;
}

rux::LoadStoreOutputAttachment paddingTarget(rux::Buffer* buffer)
{
    rux::LoadStoreOutputAttachment a;
    a.buffer = buffer;
    return a;
}

// Reads `count` records of T from a device buffer; false when it cannot be mapped.
template <class T>
bool paddingReadBack(rux::Buffer& buffer, uint32_t count, std::vector<T>& out)
{
    // The vector is filled with default records before anything can fail, so after a false return
    // it has count entries rather than none. A caller that tells success by the size must clear
    // it.
    out.assign(count, T());
    if (count == 0)
        return true;
    // The size test keeps the copy below from reading past the end of the mapping.
    if (!buffer.valid(false) || buffer.getDesc().size < uint64_t(count) * sizeof(T))
        return false;
    const void* mapped = buffer.map(rux::BUFFER_MAP_READ);
    if (!mapped)
        return false;
    // A raw byte copy: T must be trivially copyable and laid out exactly as the shaders write it.
    std::memcpy(out.data(), mapped, size_t(count) * sizeof(T));
    buffer.unmap();
    return true;
}

}  // namespace

bool LayerPaddingLUT::devicePrograms()
{
    // The boot check comes first because the programs can be made only with a device present.
    return RenderDevice::isBooted() && paddingLUTPrograms();
}

bool LayerPaddingLUT::makePadCounter(rux::Buffer& counter, uint32_t width, uint32_t height)
{
    counter.destroy();
    // Widened before multiplying. A 4096 x 4096 map needs 67108864 bytes and fits the default
    // range; 8192 x 8192 needs 268435456 and is refused.
    const uint64_t size = uint64_t(width) * height * sizeof(uint32_t);
    if (size == 0 || size > std::min(storageBufferRange, uint64_t(rux::Render::getContext().maxStorageBufferRange)))
        return false;
    // The smear adds to the words and does not reset them beforehand, so they have to start at
    // zero.
    const std::vector<uint32_t> zeros(size_t(width) * height, 0u);
    rux::BufferDesc desc;
    desc.data = zeros.data();
    desc.size = size;
    desc.shaderStride = 4;
    desc.type = rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW;
    if (!counter.create(desc))
        return false;
    counter.setDebugName("GBuffer Pad Counter");
    return true;
}

SmartReference<TextureResource> LayerPaddingLUT::smearUVTriangleMap(const SmartReference<TextureResource>& map,
                                                                    rux::Buffer* counter)
{
    PaddingLUTPrograms* programs = devicePrograms() ? paddingLUTPrograms() : nullptr;
    if (!programs || !map)
        return SmartReference<TextureResource>();
    const uint32_t width = map->getDesc().width, height = map->getDesc().height;
    SmartReference<TextureResource> second = TextureResource::create(map->getDesc(), SmartReference<Image>(), 0, 0);
    // Rounds after the first visit only listed blocks, so both maps must start out with the same
    // island texels.
    if (!second || !second->getTexture().copyFrom(map->getTexture()))
        return SmartReference<TextureResource>();
    second->getTexture().setDebugName("UV Triangle Map");
    LayerPaintSupport::OutputKeeper keep(true);

    // Round j reads the map the round before wrote (the input map for round 0) and
    // writes the other one: the second map (a copy of the first) for even j. The first round runs over every
    // 8 x 8 block, each later one over the blocks next to what the round before it filled
    // (an indirect dispatch of the list that round made), so the work follows the growing
    // band; both lists and the block marks go with the map written, as does the counter.
    const int32_t size[2] = {int32_t(width), int32_t(height)};
    // paddingLimit has to be set by now; generateOnDevice does so just before calling.
    const uint32_t rounds = paddingLimit + 1;
    // A 1000 x 500 map has 125 x 63 = 7875 blocks, the last row being partly outside the map.
    const int32_t blocks[2] = {int32_t((width + 7) / 8), int32_t((height + 7) / 8)};
    const uint64_t blockCount = uint64_t(blocks[0]) * uint64_t(blocks[1]);
    // A counter that is missing, invalid or too small turns counting off; the smear itself still
    // runs.
    const bool counting = counter && counter->valid(false) && counter->getDesc().size >= uint64_t(width) * height * 4;
    rux::Buffer lists[2], marks, noCounter;
    // Each list begins with the three group counts of an indirect dispatch, followed by room for
    // every block. It starts as 0, 1, 1: no groups until a round adds some.
    std::vector<uint32_t> words(3 + blockCount, 0u);
    words[1] = words[2] = 1;
    rux::BufferDesc desc;
    desc.data = words.data();
    desc.size = words.size() * sizeof(uint32_t);
    desc.shaderStride = 4;
    desc.type = rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW;
    bool ok = lists[0].create(desc) && lists[1].create(desc);
    // Both lists have taken their 0, 1, 1 start by now, so the same storage can be zeroed for the
    // marks and the spare counter; desc.data still points at it.
    std::fill(words.begin(), words.end(), 0u);
    desc.size = blockCount * sizeof(uint32_t);
    ok = ok && marks.create(desc);
    desc.size = sizeof(uint32_t);
    // Without counting, a one-word buffer fills the fourth slot so that the outputs are set up the
    // same way, and uSmearCounting tells the shader not to count.
    ok = ok && (counting || noCounter.create(desc));
    rux::Buffer* counts = counting ? counter : &noCounter;
    // Indexed by the parity of the round that writes: even rounds write the second map, odd rounds
    // the first.
    rux::Texture* maps[2] = {&second->getTexture(), &map->getTexture()};
    rux::Output outputs[2];
    // Two outputs are enough for all rounds, as the targets repeat every second round. The list
    // written is the one the next round dispatches from: round 0 writes lists[1], round 1 runs
    // from lists[1] and writes lists[0].
    for (uint32_t parity = 0; ok && parity < 2; ++parity) {
        rux::OutputDesc out;
        out.loadStoreAttachments[0].texture = maps[parity];
        out.loadStoreAttachments[1].buffer = &lists[1 - parity];
        out.loadStoreAttachments[2].buffer = &marks;
        out.loadStoreAttachments[3].buffer = counts;
        ok = outputs[parity].create(out);
    }
    const uint32_t restart[3] = {0, 1, 1};
    for (uint32_t j = 0; ok && j < rounds; ++j) {
        const uint32_t parity = j % 2;
        rux::Buffer& active = lists[parity];
        // The list about to be written goes back to zero groups, otherwise blocks from two rounds
        // earlier would still be counted. Round 0 can skip this because lists[1] is fresh. Old
        // block entries may remain, but they lie beyond the new count.
        ok = j == 0 || lists[1 - parity].bufferData(restart, sizeof(restart));
        if (!ok)
            break;
        rux::Render::setOutput(&outputs[parity]);
        rux::Render::setShader(&programs->smear->getShader());
        rux::Render::setParamTex("tSmearInput"_sp, maps[1 - parity]);
        rux::Render::setParam2i("uSmearSize"_sp, size);
        rux::Render::setParam2i("uSmearBlocks"_sp, blocks);
        rux::Render::setParam1i("uSmearRound"_sp, int32_t(j));
        // Round 0 has no earlier round to list blocks for it, so it is told to cover the whole
        // map.
        rux::Render::setParam1i("uSmearAll"_sp, j == 0 ? 1 : 0);
        rux::Render::setParam1i("uSmearCounting"_sp, counting ? 1 : 0);
        rux::Render::setParamBuf("bSmearActive"_sp, &active);
        // lists[0] still holds zero groups in round 0, so an indirect dispatch would do nothing.
        if (j == 0)
            rux::Render::dispatch(uint32_t(blocks[0]), uint32_t(blocks[1]), 1);
        else
            rux::Render::dispatchIndirect(&active, 0);
        rux::Render::setShader(nullptr);
    }
    // The counter is left zeroed for whoever counts in it next.
    if (ok && counting && !keepSmearCounts) {
        // The first output is reused because it already has the counter in its fourth slot. The
        // pass runs over the whole map, so it does not depend on which blocks the last round
        // listed.
        rux::Render::setOutput(&outputs[0]);
        rux::Render::setShader(&programs->clearCounts->getShader());
        rux::Render::setParamTex("tSmearInput"_sp, maps[1]);
        rux::Render::setParam2i("uSmearSize"_sp, size);
        rux::Render::setParam2i("uSmearBlocks"_sp, blocks);
        rux::Render::setParam1i("uSmearRound"_sp, 0);
        rux::Render::setParam1i("uSmearAll"_sp, 1);
        rux::Render::setParam1i("uSmearCounting"_sp, 1);
        rux::Render::setParamBuf("bSmearActive"_sp, &lists[0]);
        rux::Render::dispatch(uint32_t(blocks[0]), uint32_t(blocks[1]), 1);
        rux::Render::setShader(nullptr);
    }
    // The outputs are unbound before they are destroyed.
    rux::Render::setOutput(nullptr);
    for (rux::Output& output : outputs)
        output.destroy();
    // The caller's counter is not in this list, since it belongs to the caller and is shared
    // between runs.
    for (rux::Buffer* buffer : {&lists[0], &lists[1], &marks, &noCounter})
        buffer->destroy();
    if (!ok)
        return SmartReference<TextureResource>();
    // The last round is rounds - 1, so an odd count ends on an even round and the result is in the
    // second map. A 1024 map has limit 16 and 17 rounds, giving the second map; a 384 map has
    // limit 6 and 7 rounds, also the second; 320 has limit 5 and 6 rounds, giving the first.
    return rounds % 2 ? second : map;
}

bool LayerPaddingLUT::generateOnDevice(uint32_t width, uint32_t height, const UDIMTile& tile, int32_t tileMode,
                                       const std::vector<DeviceDraw>& draws, rux::Buffer* padCounter)
{
    // Everything from an earlier run goes first, CPU records included, so an early return cannot
    // leave another level's data behind. With mRecordsKept false, keepRecords knows it has to read
    // the new records back.
    releaseSeamlessData();
    skirtReorientationBuffer.destroy();
    raster = LayerPaddingRaster();
    mDeflated = false;
    mRecordsKept = false;
    PaddingLUTPrograms* programs = devicePrograms() ? paddingLUTPrograms() : nullptr;
    if (!programs || width == 0 || height == 0 || width > rux::Render::getContext().maxTextureDimension ||
        height > rux::Render::getContext().maxTextureDimension)
        return false;
    // Counted once programs and size are accepted, before the passes run.
    ++deviceGenerations;
    // The group is popped after the last step, so the steps between carry failure in ok instead of
    // returning early.
    rux::Render::pushProfileGroup("Padding Lookup");

    // 1. The triangle map, each island texel naming itself as its source.
    SmartReference<TextureResource> map =
        TextureResource::create(paddingMapDesc(width, height, rux::PIXEL_FORMAT_RGBA_FLOAT32), SmartReference<Image>(), 0, 0);
    bool ok = bool(map);
    if (ok) {
        map->getTexture().setDebugName("UV Triangle Map");
        rux::OutputDesc desc;
        desc.attachments[0].texture = &map->getTexture();
        rux::Output output;
        ok = output.create(desc);
        if (ok) {
            rux::Output* previous = rux::Render::getOutput();
            rux::Render::setOutput(&output);
            rux::Render::pushRasterState(&programs->noCull);
            // A tile mode outside 0 to 2 falls back to the plain UV program.
            ShaderResource& program = *programs->raster[tileMode >= 0 && tileMode <= 2 ? tileMode : 0];
            rux::Render::setShader(&program.getShader());
            // The texture is created without an image, so texels no triangle covers get their
            // zeros here. Triangle numbers start at 1, which keeps them apart from 0.
            rux::Render::clear(1u, 0.0f, 0.0f, 0.0f, 0.0f);
            const int32_t tileUV[2] = {int32_t(tile.u), int32_t(tile.v)};
            rux::Render::setParam2i("uTile"_sp, tileUV);
            for (const DeviceDraw& draw : draws) {
                // A mesh whose streams cannot be pulled is left out (logged there), as
                // the G-buffer leaves it out.
                if (!draw.buffer || draw.indexCount < 3 || !draw.buffer->bindPulled())
                    continue;
                rux::Render::setParam1i("uTriangleBase"_sp, int32_t(draw.triangleBase));
                // The vertex shader pulls its data from the mesh's buffers, so no vertex layout is
                // set.
                rux::Render::setVertexLayout(nullptr);
                rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
                // An incomplete last triangle is cut off: 100 indices draw 99.
                rux::Render::draw(draw.indexCount - draw.indexCount % 3, draw.firstIndex);
            }
            rux::Render::setShader(nullptr);
            rux::Render::popRasterState();
            rux::Render::setOutput(previous);
        }
    }

    // 2. The smear.
    paddingLimit = getPaddingLimit(width, height);
    const int32_t size[2] = {int32_t(width), int32_t(height)};
    SmartReference<TextureResource> smearedMap = ok ? smearUVTriangleMap(map, padCounter) : SmartReference<TextureResource>();
    // The result is either the map drawn above or the smear's second one. smearedMap holds the
    // reference, so the raw pointer below stays valid through the later passes.
    ok = bool(smearedMap);
    rux::Texture* smearedTexture = ok ? &smearedMap->getTexture() : nullptr;

    // 3. The index map and the counts.
    const uint32_t zeros[2] = {0, 0};
    // Two words, islands first and then skirts, starting from zero.
    rux::Buffer counts;
    if (ok) {
        rux::BufferDesc desc;
        desc.data = zeros;
        desc.size = sizeof(zeros);
        desc.shaderStride = 4;
        desc.type = rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW;
        rux::TextureDesc indexDesc = paddingMapDesc(width, height, rux::PIXEL_FORMAT_R_FLOAT32);
        indexDesc.global = true;
        indexMap = TextureResource::create(indexDesc, SmartReference<Image>(), 0, 0);
        ok = counts.create(desc) && indexMap;
        if (ok) {
            indexMap->setDebugName("GBuffer Index Map");
            ok = paddingDispatch(*programs->indexMap, {paddingTarget(&indexMap->getTexture()), paddingTarget(&counts)},
                                 width, height, [&] {
                                     rux::Render::setParamTex("tIndexSmeared"_sp, smearedTexture);
                                     rux::Render::setParam2i("uIndexSize"_sp, size);
                                 });
        }
    }
    if (ok) {
        // The record buffers are sized from these counts, so they must be read before step 4. If
        // the mapping fails, both counts are still 0 from the release at the top, and the level
        // ends without seam data.
        if (const auto* words = static_cast<const uint32_t*>(counts.map(rux::BUFFER_MAP_READ))) {
            islandPixelCount = words[0];
            skirtPixelCount = words[1];
            counts.unmap();
        } else {
            Log::warn("LayerPaddingLUT::generateIndexMap - !countBuffer.map");
        }
    }
    counts.destroy();

    // 4. The records.
    if (ok && islandPixelCount && skirtPixelCount) {
        bool made = createRecordBuffer(islandPixelsBuffer, nullptr, islandPixelCount, sizeof(PaddingIslandPixel),
                                       "Raster island Pixels Buffer");
        if (!made)
            Log::warn("LayerPaddingLUT::updateRasterSkirtPixelBuffers - !rasterIslandPixelsBuffer.valid()");
        // Tried even if the island buffer failed, so each gets its own warning.
        if (!createRecordBuffer(skirtPixelsBuffer, nullptr, skirtPixelCount, sizeof(PaddingSkirtPixel),
                                "Raster skirt pixels buffer")) {
            Log::warn("LayerPaddingLUT::updateRasterSkirtPixelBuffers - !rasterSkirtPixelsBuffer.valid()");
            made = false;
        }
        if (made && !createRecordBuffer(skirtReorientationBuffer, nullptr, skirtPixelCount,
                                        sizeof(PaddingSkirtReorientation), "Raster skirt reorientation buffer")) {
            Log::warn("LayerPaddingLUT::updateRasterSkirtPixelBuffers - !rasterSkirtReorientationBuffer.valid()");
            made = false;
        }
        if (made && !createRecordBuffer(skirtSDFBuffer, nullptr, skirtPixelCount, sizeof(float), "skirtSDFBuffer")) {
            Log::warn("LayerPaddingLUT::fillPixelDescBuffers - !skirtSDFBuffer.create");
            made = false;
        }
        // The slots are islands, skirts, distance field, reorientation. All four buffers must
        // exist before this pass, which writes every record in one dispatch.
        if (made)
            made = paddingDispatch(*programs->pixelDescs,
                                   {paddingTarget(&islandPixelsBuffer), paddingTarget(&skirtPixelsBuffer),
                                    paddingTarget(&skirtSDFBuffer), paddingTarget(&skirtReorientationBuffer)},
                                   width, height, [&] {
                                       rux::Render::setParamTex("tPixelIndexMap"_sp, &indexMap->getTexture());
                                       rux::Render::setParamTex("tPixelSmeared"_sp, smearedTexture);
                                       rux::Render::setParam2i("uPixelSize"_sp, size);
                                       rux::Render::setParam1i("uPixelIslandCount"_sp, int32_t(islandPixelCount));
                                       rux::Render::setParam1i("uPixelSkirtCount"_sp, int32_t(skirtPixelCount));
                                   });
        // A failed read-back costs only the CPU copy; the device buffer still has the field, so
        // the level stays usable. The vector is cleared because the helper leaves it full of
        // zeros, which would pass the size test in loadSDFBuffer.
        if (made && !paddingReadBack(skirtSDFBuffer, skirtPixelCount, skirtSDF)) {
            Log::warn("LayerPaddingLUT::fillPixelDescBuffers - !skirtSDFBuffer.map");
            skirtSDF.clear();
        }
        ok = made;
    } else {
        // Reached after a failed step and also for a tile without island or without skirt texels.
        ok = false;
    }
    rux::Render::popProfileGroup();
    if (!ok) {
        releaseSeamlessData();
        skirtReorientationBuffer.destroy();
        return false;
    }
    // Only the size is kept on the CPU for now; keepRecords needs it to rebuild the index map.
    raster.width = width;
    raster.height = height;
    return true;
}

bool LayerPaddingLUT::keepRecords()
{
    // Once held, the records in raster are the ones to trust: continueAcrossSeams edits them
    // there, and reading back again is not needed.
    if (mRecordsKept)
        return true;
    // If one read fails the flag stays false, so a later call starts over with all three.
    if (!paddingReadBack(islandPixelsBuffer, islandPixelCount, raster.islandPixels) ||
        !paddingReadBack(skirtPixelsBuffer, skirtPixelCount, raster.skirtPixels) ||
        !paddingReadBack(skirtReorientationBuffer, skirtPixelCount, raster.skirtReorientation))
        return false;
    readBackCount += 3;
    // The index map follows from the records: island texel i as i + 1, skirt j as -(j + 1).
    raster.indexMap.assign(size_t(raster.width) * raster.height, 0.0f);
    for (size_t i = 0; i < raster.islandPixels.size(); ++i) {
        const PaddingIslandPixel& p = raster.islandPixels[i];
        // Coordinates outside the map are skipped, since they would write out of bounds or into
        // another row. In a map 1024 wide, the first island texel at x 3, y 2 sets entry 2 * 1024
        // + 3 = 2051 to 1.
        if (p.x < raster.width && p.y < raster.height)
            raster.indexMap[size_t(p.y) * raster.width + p.x] = float(i + 1);
    }
    // The sign tells skirt from island, and counting from 1 leaves 0 for texels in neither. The
    // second skirt record, j = 1, is stored as -2.
    for (size_t j = 0; j < raster.skirtPixels.size(); ++j) {
        const PaddingSkirtPixel& p = raster.skirtPixels[j];
        if (p.x < raster.width && p.y < raster.height)
            raster.indexMap[size_t(p.y) * raster.width + p.x] = -float(j + 1);
    }
    // The field was already read back when the level was generated, so it is copied from the CPU
    // side rather than mapped again.
    raster.skirtSDF = skirtSDF;
    mRecordsKept = true;
    return true;
}

}  // namespace qorv
