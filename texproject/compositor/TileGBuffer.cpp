// Tile G-buffers rendered from the linked meshes in texture space, and their moves
// between the device and CPU memory.
#include "texproject/compositor/TileGBuffer.h"

#include "app/Profiler.h"
#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "geometry/ProjectVRAMDetails.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/GBufferPad.h"
#include "texproject/LayerPaddingLUT.h"
#include "texproject/LayerPaddingSeams.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"
#include "texproject/PaddingLimiter.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qorv {

namespace {

// Two programs built from one pair of shader sources. With GBUFFER_FLAGS_ONLY the program draws
// the flags target alone; without it, it draws the surface targets, position and normal, which are
// made only on demand.
struct TileGBufferShaders {
    SmartReference<ShaderResource> flags;
    SmartReference<ShaderResource> surface;
    rux::RasterState noCull;
};

// Null when a shader fails.
std::unique_ptr<TileGBufferShaders> makeTileGBufferShaders()
{
    auto made = std::make_unique<TileGBufferShaders>();
    const char* vertex = "data/shader/paint/gbuffercreate.vert";
    const char* fragment = "data/shader/paint/gbuffercreate.frag";
    ShaderResourceDesc flags;
    flags.defines.emplace_back("GBUFFER_FLAGS_ONLY");
    made->flags = ShaderResource::create(vertex, fragment, flags);
    ShaderResourceDesc surface;
    made->surface = ShaderResource::create(vertex, fragment, surface);
    if (!made->flags || !made->surface)
        return nullptr;
    made->flags->setDebugName("Generate GBuffer");
    made->surface->setDebugName("Generate GBuffer Surface");
    rux::RasterStateDesc raster;
    raster.fillMode = 1;
    raster.cullMode = 0;
    made->noCull.create(raster);
    return made;
}

// Made on first use and kept until the device goes; null when a shader fails.
TileGBufferShaders* tileGBufferShaders()
{
    TileGBufferShaders* shaders = DeviceResident<TileGBufferShaders>::get(makeTileGBufferShaders);
    // Both programs are finalized on each call and not just when made, so a non-null result means
    // that render() can bind either of them.
    if (!shaders || !shaders->flags->finalize() || !shaders->surface->finalize())
        return nullptr;
    return shaders;
}

// Indexed by Slot: an entry's place is its slot's number, so the table must change together with
// the enum.
constexpr uint8_t kTileGBufferFormats[TileGBuffer::kSlotCount] = {
    rux::PIXEL_FORMAT_R8, rux::PIXEL_FORMAT_RGBA_FLOAT32, rux::PIXEL_FORMAT_RGBA_FLOAT16, rux::PIXEL_FORMAT_RG16};

// The transpose of the inverse of an affine transform: what turns its normals.
matrix tileGBufferNormalMatrix(const matrix& world)
{
    // Under uneven scaling a normal must not be turned like a position. A world matrix that scales
    // x by 2 stretches positions by 2 but needs normals scaled by 0.5 in x, which the inverse
    // gives; the transpose keeps the rotation part right. A matrix without an inverse, such as a
    // scale of 0, yields a default-constructed one.
    matrix inverse = world;
    if (!inverse.invertAffine())
        return matrix();
    matrix t;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            t.m[c * 4 + r] = inverse.m[r * 4 + c];
    return t;
}

} // namespace

void TileGBuffer::install()
{
    // GBuffer makes its buffers through this hook, so this must run before the first G-buffer that
    // is to come from here.
    GBuffer::generator = &TileGBuffer::generate;
}

// Renders a tile's flags at each level, then builds the padding lookups from the meshes, then
// fills the limiter masks from both. The order matters, because each step reads what the one
// before it made. Position and normal are left to surface(). Null is returned for a zero or
// oversized side, a tile without meshes, missing shaders or a level that could not be rendered;
// padding that fails only leaves its level without a lookup.
SmartReference<GBuffer> TileGBuffer::generate(LinkedMeshes& meshes, uint32_t width, uint32_t height,
                                              const UDIMTile& tile, int32_t tileMode)
{
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || meshes.getTileMeshes(tile).empty())
        return SmartReference<GBuffer>();
    const uint32_t limit = rux::Render::getContext().maxTextureDimension;
    if (width > limit || height > limit) {
        Log::error("Generate GBuffer: tile %d is %u x %u, but the device's textures are at most %u texels a side; "
                   "it gets no G-buffer",
                   int(tile.toUDIMIndex()), width, height, limit);
        return SmartReference<GBuffer>();
    }
    if (!tileGBufferShaders()) {
        Log::error("Generate GBuffer: the G-buffer shader is not available; tile %d gets no G-buffer",
                   int(tile.toUDIMIndex()));
        return SmartReference<GBuffer>();
    }
    const ScopedProfile generating = LayerProject::sProfiler.pushScopedGroup("Generate GBuffer");
    SmartReference<TileGBuffer> made(new TileGBuffer());
    made->tile = tile;
    made->width = width;
    made->height = height;
    // Only in UDIM mode do the UVs of a tile lie away from the unit square. Tile 1012, for
    // example, has u = 1 and v = 1, and the shader gets that as its offset.
    if (tileMode == LayerProject::kTileModeUDIM) {
        made->mTileOffset[0] = float(tile.u);
        made->mTileOffset[1] = float(tile.v);
    }
    for (SubMeshSceneObject* subMesh : meshes.getTileMeshes(tile)) {
        MeshSceneObject* parent = subMesh ? subMesh->getParentMesh() : nullptr;
        MeshBuffer* buffer = parent ? parent->getRenderable().meshBuffer.get() : nullptr;
        if (!buffer || subMesh->getIndexRange().indexCount == 0)
            continue;
        // The draws outlive this call because surface() renders from them later. They therefore
        // hold a reference to the buffer and a copy of the transform, so that a surface made later
        // lines up with the flags made now.
        Draw draw;
        draw.buffer = SmartReference<MeshBuffer>(buffer);
        draw.firstIndex = subMesh->getIndexRange().firstIndex;
        draw.indexCount = subMesh->getIndexRange().indexCount;
        draw.world = meshes.getCachedTransform(subMesh);
        draw.mesh = parent->getMesh();
        made->mDraws.push_back(draw);
        // Padding is computed from the mesh's triangles. A draw without a mesh is still rendered,
        // but adds nothing to the skirts.
        if (draw.mesh)
            made->mPaddingRanges.push_back({draw.mesh, draw.firstIndex, draw.indexCount});
    }
    made->mTileMode = tileMode;
    for (uint32_t level = 0; level < kLevelCount; ++level) {
        const ScopedProfile levelGroup = LayerProject::sProfiler.pushFormattedScopedGroup("GBuffer Level %u", level);
        // The mask's texture is only allocated here; refreshLimiterMasks() fills it once the flags
        // have their padding.
        bool levelMade = made->createTextures(level, kFlags, kFlags) &&
                         made->createTextures(level, kLimiterMask, kLimiterMask);
        if (levelMade) {
            const ScopedProfile rendering = LayerProject::sProfiler.pushScopedGroup("Render");
            levelMade = made->render(level, kFlags, kFlags);
        }
        if (!levelMade) {
            Log::error("Generate GBuffer: level %u (%ux%u) of tile %d could not be made", level,
                       made->levelWidth(level), made->levelHeight(level), int(tile.toUDIMIndex()));
            return SmartReference<GBuffer>();
        }
    }
    {
        const ScopedProfile padding = LayerProject::sProfiler.pushScopedGroup("Apply Padding");
        made->makePaddingLUTs();
    }
    // Until the project sets its padding, skirts reach as far as the lookups do.
    made->refreshLimiterMasks(made->mPaddingReach);
    return SmartReference<GBuffer>(made.get());
}

// Makes one padding lookup per level, on the device where its programs are available and otherwise
// on the CPU from gathered triangles. Both ways end in keepLevel, which continues the skirts
// across seams, drops a lookup that has no seam data and marks the ring in the flags. The flags
// must have been rendered already. A level whose lookup fails keeps a null entry, and the other
// levels go on.
void TileGBuffer::makePaddingLUTs()
{
    std::vector<PaddingUVTriangle> triangles;
    // Gathering is put off and done at most once: the device path needs the triangles only if a
    // lookup has to be continued across seams, and the levels share one list.
    bool gathered = false;
    const auto gather = [&] {
        if (gathered)
            return;
        gathered = true;
        std::vector<LayerPaddingLUT::MeshRange> ranges;
        for (const PaddingRange& range : mPaddingRanges)
            ranges.push_back({range.mesh.get(), range.firstIndex, range.indexCount});
        triangles = LayerPaddingLUT::gatherTriangles(ranges);
    };
    // Skirts beyond a UV seam copy the island the surface runs on to, so a stroke across
    // the seam shows no edge in filtered and blurred reads. The seams are found once, and
    // only when a level has skirts at all (a layout that fills the tile needs none).
    std::vector<PaddingSeamEdge> seams;
    bool seamsFound = false;
    const auto continueAcrossSeams = [&](LayerPaddingLUT& lut) {
        if (!seamsFound) {
            seamsFound = true;
            gather();
            seams = LayerPaddingSeams::findSeamEdges(triangles);
        }
        lut.continueAcrossSeams(triangles, seams, tile, mTileMode);
    };
    // Each level counts in a pad counter of its own: the smear, then the pad pass that
    // marks the ring around the islands in the level's flags.
    const auto makeCounter = [&](uint32_t level, rux::Buffer& counter) {
        if (LayerPaddingLUT::makePadCounter(counter, levelWidth(level), levelHeight(level)))
            return true;
        Log::warn("Generate GBuffer: level %u (%ux%u) of tile %d gets no pad counter; its flags get no ring marks",
                  level, levelWidth(level), levelHeight(level), int(tile.toUDIMIndex()));
        return false;
    };
    const auto keepLevel = [&](uint32_t level, rux::Buffer* counter) {
        if (LayerPaddingLUT* lut = mPadding[level].get()) {
            continueAcrossSeams(*lut);
            // A lookup without seam data is dropped here, so a non-null entry is all that
            // seamlessAvailable() has to check.
            if (!lut->seamlessAvailable())
                mPadding[level] = nullptr;
        }
        // The ring is marked even when the level ended up without a lookup, since it needs only
        // the flags and the counter. The counter serves this one level and is destroyed right
        // after.
        if (counter) {
            GBufferPad::run(*texture(level, kFlags), *counter);
            counter->destroy();
        }
    };
    if (LayerPaddingLUT::devicePrograms()) {
        // Triangle numbers as gatherTriangles gives them: the distinct meshes in
        // first-seen order, each based after the previous one's triangles.
        std::vector<LayerPaddingLUT::DeviceDraw> draws;
        std::vector<std::pair<const Mesh*, uint32_t>> bases;
        // Numbers start at 1. If the first mesh has 300 indices, it holds 100 triangles and has
        // base 1, and the next distinct mesh gets base 101. A second draw of the first mesh finds
        // base 1 again. The seam step uses gathered triangles with device-made lookups, so both
        // numberings must agree.
        uint32_t nextBase = 1;
        for (const Draw& draw : mDraws) {
            const Mesh* mesh = draw.mesh.get();
            if (!mesh)
                continue;
            auto found = std::find_if(bases.begin(), bases.end(), [mesh](const auto& b) { return b.first == mesh; });
            if (found == bases.end()) {
                bases.emplace_back(mesh, nextBase);
                nextBase += mesh->indexCount / 3;
                found = bases.end() - 1;
            }
            draws.push_back({draw.buffer.get(), draw.firstIndex, draw.indexCount, found->second});
        }
        for (uint32_t level = 0; level < kLevelCount; ++level) {
            rux::Buffer counter;
            const bool counted = makeCounter(level, counter);
            SmartReference<LayerPaddingLUT> lut(new LayerPaddingLUT());
            mPadding[level] = lut->generateOnDevice(levelWidth(level), levelHeight(level), tile, mTileMode, draws,
                                                    counted ? &counter : nullptr)
                                  ? lut
                                  : nullptr;
            keepLevel(level, counted ? &counter : nullptr);
        }
        return;
    }
    // Without device programs the triangles are the source of the lookup itself, so they are
    // gathered up front.
    gather();
    for (uint32_t level = 0; level < kLevelCount; ++level) {
        rux::Buffer counter;
        const bool counted = makeCounter(level, counter);
        SmartReference<LayerPaddingLUT> lut(new LayerPaddingLUT());
        mPadding[level] =
            lut->generate(levelWidth(level), levelHeight(level), tile, mTileMode, triangles) ? lut : nullptr;
        keepLevel(level, counted ? &counter : nullptr);
    }
}

LayerPaddingLUT* TileGBuffer::getPaddingLUT(uint32_t level) const
{
    if (!lookup(level))
        return nullptr;
    // Whoever takes the lookup binds all of it (a buffer that cannot be made again
    // leaves the level without one).
    inflatePixelDescs(level);
    // Read again rather than kept from lookup(), because inflatePixelDescs() clears the entry when
    // it cannot recreate the buffer.
    return mPadding[level].get();
}

// Returns the level's lookup and uploads it first if a full deflate took it off the device. It
// does not restore pixel descriptors that a partial deflate moved; getPaddingLUT() adds that. When
// fully deflated it returns null, so callers that need data then call inflate() first.
LayerPaddingLUT* TileGBuffer::lookup(uint32_t level) const
{
    // Partly deflated, the lookups' skirt data is still on the device.
    if (level >= kLevelCount || mState == kDeflated)
        return nullptr;
    if (mPaddingDeflated[level]) {
        // Cleared before the upload is tried, so a failure is not repeated on each call; the level
        // then simply has no lookup.
        mPaddingDeflated[level] = false;
        if (mPadding[level] && !mPadding[level]->inflate())
            mPadding[level] = SmartReference<LayerPaddingLUT>();
    }
    return mPadding[level].get();
}

// Answers without moving any data: a deflated level still counts, as its lookup object stays in
// place.
bool TileGBuffer::seamlessAvailable(uint32_t level) const
{
    return level < kLevelCount && mPadding[level];
}

// Inflates the G-buffer only from the fully deflated state. After a partial deflate the index map
// is still on the device and can be returned without bringing the textures back.
rux::Texture* TileGBuffer::getSkirtTexture(uint32_t level) const
{
    if (level >= kLevelCount || !mPadding[level])
        return nullptr;
    if (mState == kDeflated)
        const_cast<TileGBuffer*>(this)->inflate();
    LayerPaddingLUT* lut = lookup(level);
    return lut && lut->indexMap ? &lut->indexMap->getTexture() : nullptr;
}

// Index 0 is the island pixels, 1 the skirt pixels and 2 the skirt reorientation. Null means an
// index out of range, a level without a lookup or a buffer that is not valid on the device.
rux::Buffer* TileGBuffer::getSkirtBuffer(uint32_t level, uint32_t index) const
{
    if (level >= kLevelCount || index >= kSkirtBufferCount || !mPadding[level])
        return nullptr;
    if (mState == kDeflated)
        const_cast<TileGBuffer*>(this)->inflate();
    // The pixel descriptors come back only for whoever asks for them.
    LayerPaddingLUT* lut = index == 0 ? getPaddingLUT(level) : lookup(level);
    if (!lut)
        return nullptr;
    rux::Buffer* buffers[kSkirtBufferCount] = {&lut->islandPixelsBuffer, &lut->skirtPixelsBuffer,
                                               &lut->skirtReorientationBuffer};
    return buffers[index]->valid(false) ? buffers[index] : nullptr;
}

// Converts the project's padding to the scale of this buffer and redoes the masks: a padding of 16
// with an undersample of 2 gives a reach of 8 texels. An undersample of 0 counts as 1, which
// avoids a division by zero.
void TileGBuffer::refreshGBufferSamples(uint32_t undersample, uint32_t padding, bool)
{
    mPaddingReach = float(padding) / float(std::max(undersample, 1u));
    inflate();
    // The masks are about to be redone and the fringe pass writes into the flags, so their CPU
    // copies go stale. deflate() reuses a copy it finds, so keeping these would bring back the old
    // content. They can go only after inflate(), which restores the textures from them.
    for (Level& l : mLevels) {
        l.flagsImages() = SmartReference<Image>();
        l.limiterMaskImages() = SmartReference<Image>();
    }
    refreshLimiterMasks(mPaddingReach);
}

void TileGBuffer::refreshLimiterMasks(float reach)
{
    // Every level's fringe first, then every level's mask from its flags.
    bool fringed[kLevelCount] = {};
    {
        const ScopedProfile fringes = LayerProject::sProfiler.pushScopedGroup("Fill Fringes");
        for (uint32_t level = 0; level < kLevelCount; ++level) {
            // Withdrawn first, so a level skipped or failed below does not go on offering the mask
            // of an earlier reach.
            mLimiterMade[level] = false;
            LayerPaddingLUT* lut = getPaddingLUT(level);
            rux::Texture* flags = texture(level, kFlags);
            if (!lut || !flags || !texture(level, kLimiterMask))
                continue;
            if (!lut->getSkirtSDFBuffer()) {
                Log::warn("GBuffer::refreshGBufferSamples - !sdfBuffer");
                continue;
            }
            // The distance as a fraction of the level's width, as the fringe pass takes it.
            fringed[level] = PaddingLimiter::fillFringes(*flags, *lut, reach / float(levelWidth(level)));
        }
    }
    const ScopedProfile masks = LayerProject::sProfiler.pushScopedGroup("Gen. Limiter Mask");
    for (uint32_t level = 0; level < kLevelCount; ++level)
        mLimiterMade[level] =
            fringed[level] && PaddingLimiter::generateLimiterMask(*texture(level, kLimiterMask),
                                                                   *texture(level, kFlags), *getPaddingLUT(level));
}

// Unlike the skirt accessors, this does not inflate anything: callers get null unless the buffer
// is fully inflated and the last refresh made this level's mask.
rux::Texture* TileGBuffer::getLimiterMask(uint32_t level) const
{
    if (level >= kLevelCount || mState != kInflated || !mLimiterMade[level] || !mPadding[level])
        return nullptr;
    rux::Texture& mask = mLevels[level].limiterMasks();
    return mask.valid(false) ? &mask : nullptr;
}

void TileGBuffer::unloadSkirtsSDFBuffer()
{
    for (const SmartReference<LayerPaddingLUT>& lut : mPadding)
        if (lut)
            lut->unloadSDFBuffer();
}

// Gives only what is on the device now and brings nothing back, so null can also mean that the
// texture is deflated.
rux::Texture* TileGBuffer::texture(uint32_t level, Slot slot) const
{
    if (level >= kLevelCount)
        return nullptr;
    rux::Texture& t = mLevels[level].textures[slot];
    return t.valid(false) ? &t : nullptr;
}

void TileGBuffer::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    if (!details)
        return;
    constexpr uint32_t kGBuffers = 12, kSeamlessData = 13;
    for (const Level& l : mLevels)
        for (uint32_t slot = 0; slot < kSlotCount; ++slot)
            if (slot != kLimiterMask)
                details->countTexture(&l.textures[slot], kGBuffers, false);
    for (const SmartReference<LayerPaddingLUT>& lut : mPadding) {
        if (!lut)
            continue;
        if (lut->indexMap)
            details->countTexture(&lut->indexMap->getTexture(), kSeamlessData, false);
        for (const rux::Buffer* buffer : {&lut->islandPixelsBuffer, &lut->skirtPixelsBuffer,
                                          &lut->skirtReorientationBuffer, &lut->skirtSDFBuffer})
            // Small buffers share one device buffer, whose handle would count them once.
            if (buffer->valid(false))
                details->countBuffer(*buffer, kSeamlessData, true);
    }
}

// A copy in CPU memory counts as well, so a deflated surface is restored instead of rendered
// again. Position stands for both surface slots, as surface() makes and destroys them together.
bool TileGBuffer::hasSurface(uint32_t level) const
{
    if (level >= kLevelCount)
        return false;
    const Level& l = mLevels[level];
    return l.textures[kPosition].valid(false) || l.images[kPosition];
}

// Renders position and normal when first asked for, from the draws kept by generate(). The inflate
// comes first because a surface made earlier may be waiting in CPU memory.
rux::Texture* TileGBuffer::surface(uint32_t level, Slot slot) const
{
    if (level >= kLevelCount)
        return nullptr;
    if (mState != kInflated)
        const_cast<TileGBuffer*>(this)->inflate();
    if (!hasSurface(level) &&
        (!createTextures(level, kPosition, kNormal) || !render(level, kPosition, kNormal))) {
        Log::error("Generate GBuffer: the surface of level %u of tile %d could not be made", level,
                   int(tile.toUDIMIndex()));
        // Both go, even if only one failed: a position texture left behind would make hasSurface()
        // report a finished surface, and the next call would skip the rendering.
        for (Slot s : {kPosition, kNormal})
            mLevels[level].textures[s].destroy();
        return nullptr;
    }
    return texture(level, slot);
}

// Creates the slots from first to last, both included, and stops at the first failure, leaving
// those already made to the caller.
bool TileGBuffer::createTextures(uint32_t level, Slot first, Slot last) const
{
    Level& l = mLevels[level];
    for (uint32_t slot = first; slot <= last; ++slot) {
        rux::TextureDesc desc;
        desc.width = uint16_t(levelWidth(level));
        desc.height = uint16_t(levelHeight(level));
        desc.format = kTileGBufferFormats[slot];
        desc.renderTarget = true;
        // The fringe pass marks the flags in place.
        desc.loadStore = slot == kFlags;
        // Kept because inflate() creates the texture again from this description and the CPU copy.
        l.descs[slot] = desc;
        if (!l.textures[slot].create(desc))
            return false;
        // The names a frame capture or the validation layer shows.
        if (slot == kFlags)
            l.textures[slot].setDebugName("GBuffer Flags");
        else if (slot == kLimiterMask)
            l.textures[slot].setDebugName("Limiter Mask");
    }
    return true;
}

// Draws the kept meshes into the given range of slots, bound as consecutive attachments from 0.
// The first slot picks the program, so a range is either the flags alone or the surface pair. The
// textures must exist already. The caller's output is put back at the end, and the early returns
// come before any render state is changed.
bool TileGBuffer::render(uint32_t level, Slot first, Slot last) const
{
    TileGBufferShaders* shaders = tileGBufferShaders();
    if (!shaders)
        return false;
    Level& l = mLevels[level];
    rux::OutputDesc desc;
    for (uint32_t slot = first; slot <= last; ++slot)
        desc.attachments[slot - first].texture = &l.textures[slot];
    rux::Output output;
    if (!output.create(desc))
        return false;
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::pushRasterState(&shaders->noCull);
    rux::Render::setShader(first == kFlags ? &shaders->flags->getShader() : &shaders->surface->getShader());
    // One bit per attachment: a single slot gives (1 << 1) - 1 = 1, two slots give (1 << 2) - 1 =
    // 3. Texels no mesh covers keep the zeros.
    rux::Render::clear((1u << (last - first + 1)) - 1u, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::setParam2f(RUX_PARAM("uTile"), mTileOffset);
    for (const Draw& draw : mDraws) {
        // A mesh whose streams cannot be pulled is left out (logged there); the tile
        // keeps what the other meshes cover.
        if (!draw.buffer->bindPulled())
            continue;
        const matrix normal = tileGBufferNormalMatrix(draw.world);
        rux::Render::setParam44f(RUX_PARAM("uModelMatrix"), draw.world.m);
        rux::Render::setParam44f(RUX_PARAM("uNormalMatrix"), normal.m);
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::draw(draw.indexCount, draw.firstIndex);
    }
    rux::Render::setShader(nullptr);
    rux::Render::popRasterState();
    rux::Render::setOutput(previous);
    return true;
}

// Moves the textures to CPU memory in both deflated states. The partial state takes only the pixel
// descriptors out of the lookups; the full state takes the whole lookups. inflate() reverses it,
// apart from the full lookups, which lookup() uploads one level at a time.
void TileGBuffer::deflate(State state)
{
    // A buffer can go from inflated to either state and from partly to fully deflated. A fully
    // deflated one has to be inflated before it can be partly deflated.
    if ((state != kDeflated && state != kPartlyDeflated) || mState == kDeflated || mState == state)
        return;
    for (Level& l : mLevels)
        for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
            rux::Texture& t = l.textures[slot];
            if (!t.valid(false))
                continue;
            // inflate() leaves the copies in place, so a texture that has not changed since is
            // read back just once however often it is moved.
            if (!l.images[slot]) {
                l.images[slot] = LayerPaintSupport::downloadTexture(t, false);
                ++readBackCount;
            }
            // A texture that could not be read back stays on the device: its data
            // would be lost otherwise.
            if (l.images[slot])
                t.destroy();
        }
    // Fully deflated, the padding lookups leave the device too; their records stay in
    // CPU memory and are uploaded again when next asked for. The lookup reads its
    // records back from its own buffers, so a pixel-descriptor buffer a partial deflate
    // moved comes back for it first.
    for (uint32_t level = 0; level < kLevelCount; ++level) {
        LayerPaddingLUT* lut = mPadding[level].get();
        if (!lut || mPaddingDeflated[level])
            continue;
        if (state == kPartlyDeflated) {
            deflatePixelDescs(level);
            continue;
        }
        inflatePixelDescs(level);
        lut->deflate();
        mPaddingDeflated[level] = true;
    }
    mState = state;
}

// The first call reads the buffer back and notes its description; later ones find that copy and
// only free the device buffer. The level must have a lookup, which deflate() checks.
void TileGBuffer::deflatePixelDescs(uint32_t level)
{
    rux::Buffer& buffer = mPadding[level]->islandPixelsBuffer;
    if (!buffer.valid(false))
        return;
    if (!pixelDescBlobs[level]) {
        pixelDescDescs[level] = buffer.getDesc();
        pixelDescBlobs[level] = buffer2Blob(buffer);
        ++readBackCount;
    }
    // Without a copy the records would be lost: the buffer stays.
    if (pixelDescBlobs[level])
        buffer.destroy();
}

// Does nothing when the buffer is already on the device or no copy was taken, so callers may call
// it freely. The copy is kept after the upload for the next partial deflate.
void TileGBuffer::inflatePixelDescs(uint32_t level) const
{
    LayerPaddingLUT* lut = mPadding[level].get();
    const Blob* blob = pixelDescBlobs[level].get();
    // A deflated lookup uploads its own records when next asked for.
    if (!lut || !blob || mPaddingDeflated[level] || lut->islandPixelsBuffer.valid(false))
        return;
    rux::BufferDesc desc = pixelDescDescs[level];
    desc.data = blob->data;
    if (!lut->islandPixelsBuffer.create(desc)) {
        Log::warn("GBuffer::inflate - the pixel-descriptor buffer of level %u could not be made again; the level "
                  "has no seam data", level);
        mPadding[level] = SmartReference<LayerPaddingLUT>();
        return;
    }
    lut->islandPixelsBuffer.setDebugName("Raster island Pixels Buffer");
    ++const_cast<TileGBuffer*>(this)->pixelDescUploads;
}

// Restores textures that have a CPU copy and are not on the device, then the pixel descriptors.
// Returns false if there was nothing to do because the buffer was already inflated. Lookups from a
// full deflate stay in CPU memory until lookup() is asked for them.
bool TileGBuffer::inflate()
{
    if (mState == kInflated)
        return false;
    for (Level& l : mLevels)
        for (uint32_t slot = 0; slot < kSlotCount; ++slot)
            if (!l.textures[slot].valid(false) && l.images[slot])
                l.textures[slot].create(l.descs[slot], l.images[slot]->getData());
    for (uint32_t level = 0; level < kLevelCount; ++level)
        inflatePixelDescs(level);
    mState = kInflated;
    return true;
}

} // namespace qorv
