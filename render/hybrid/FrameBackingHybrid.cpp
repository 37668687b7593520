/*
 * Allocates the GPU textures and buffers of a hybrid frame, groups them into the outputs its
 * passes write, and binds some of them for reading. resize is the entry: it checks the request,
 * lets the base class make the main targets, and calls allocateAll when something changed.
 * Resources come before outputs, since outputs hold their addresses and some depend on whether an
 * optional one exists. A failure travels up as false, and resize then releases the whole frame.
 * The G-buffer and radiance exist twice; mPrepassIdx picks the G-buffer copy, while callers name
 * the radiance copy.
 */
#include "render/hybrid/FrameBackingHybrid.h"

#include "render/hybrid/ASVGFFilter.h"

#include "core/Log.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

#include <algorithm>
#include <initializer_list>

namespace qorv {

using namespace rux::literals;

namespace {

// Structured access, for the buffers that shaders see as arrays of fixed-size elements. The stride
// passed to allocateBuffer has to match the element the shader declares.
constexpr uint8_t kHybridStruct = rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE;
// Raw access, used by the counters and arguments buffers.
constexpr uint8_t kHybridRaw = rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW;

// A W x H load/store render target: linear repeat sampling unless point is asked.
rux::TextureDesc hybridTargetDesc(uint32_t w, uint32_t h, uint8_t format, bool point, uint32_t layers = 0)
{
    // Starts from the base class descriptor and adds load/store. With layers at 0 the target stays
    // a plain 2D texture; layers = 1 already makes an array, so secondaryHit has the same texture
    // type with one layer as with two.
    rux::TextureDesc d = FrameBacking::targetDesc(w, h, format, point);
    d.loadStore = true;
    d.global = false;
    if (layers > 0) {
        d.type = rux::TEXTURE_2D_ARRAY;
        d.depth = uint16_t(layers);
    }
    return d;
}

// Point on minify and magnify only (the mip filter stays linear).
rux::TextureDesc hybridPointMinMag(rux::TextureDesc d)
{
    // The descriptor is a by-value copy in this and the next helpers, which is what lets the calls
    // nest, as in hybridGlobal(hybridClamp(hybridTargetDesc(...))).
    d.sampler.minifyFilter = 0;
    d.sampler.magnifyFilter = 0;
    return d;
}

rux::TextureDesc hybridPointMag(rux::TextureDesc d)
{
    // Minification keeps the filter that hybridTargetDesc chose.
    d.sampler.magnifyFilter = 0;
    return d;
}

rux::TextureDesc hybridClamp(rux::TextureDesc d)
{
    d.sampler.wrap[0] = 0;
    d.sampler.wrap[1] = 0;
    return d;
}

rux::TextureDesc hybridGlobal(rux::TextureDesc d)
{
    // Has to wrap hybridTargetDesc and not the reverse, because that helper sets global to false.
    d.global = rux::Render::getContext().globalResources;
    return d;
}

// Two mips generated on the device, for the reduced-resolution diffuse bounce; a 1 x 1
// target has no second level to make.
rux::TextureDesc hybridLowResMips(rux::TextureDesc d, bool lowRes)
{
    // A 1920 x 1080 target gets a second level of 960 x 540. One side of 1 is still fine, as a 2 x
    // 1 target reduces to 1 x 1.
    if (lowRes && (d.width > 1 || d.height > 1)) {
        d.mipLevels = 2;
        d.allowMipGeneration = true;
    }
    return d;
}

// One load/store attachment of an output: a texture, a buffer, or radiance of a set.
struct HybridAttach {
    // The constructors are implicit on purpose of use: a braced slot list in initOutput can mix
    // texture pointers, buffer pointers and a radiance entry.
    HybridAttach(rux::Texture* t) : texture(t) {}
    HybridAttach(rux::Buffer* b) : buffer(b) {}
    static HybridAttach radiance(uint32_t set)
    {
        // The cast picks the texture constructor; a bare nullptr would fit both pointer
        // constructors and not compile.
        HybridAttach a(static_cast<rux::Texture*>(nullptr));
        a.radianceSet = int(set);
        return a;
    }
    rux::Texture* texture = nullptr;
    rux::Buffer* buffer = nullptr;
    // Negative means an ordinary texture or buffer. From 0 up it names a radiance set, and both
    // pointers are null.
    int radianceSet = -1;
};

void sortHybridEntries(std::vector<FrameBackingHybrid::BytesUsedEntry>& list)
{
    // Largest first. The stable sort keeps entries of equal size in the order they were allocated,
    // so reports of the same frame do not shuffle.
    std::stable_sort(list.begin(), list.end(),
                     [](const FrameBackingHybrid::BytesUsedEntry& a, const FrameBackingHybrid::BytesUsedEntry& b) {
                         return a.bytes > b.bytes;
                     });
}

}  // namespace

// Decides in resize whether a ready frame can stay. An option missing from this comparison could
// change without the targets being made again. The extents are compared element by element, as ==
// on two arrays would compare their addresses.
bool FrameBackingHybrid::Options::operator==(const Options& o) const
{
    return packedColor == o.packedColor && rayTracedRefraction == o.rayTracedRefraction &&
           hairStrands == o.hairStrands && radianceLayers == o.radianceLayers &&
           objectIndexBits == o.objectIndexBits && radianceCacheEntries == o.radianceCacheEntries &&
           checkerboard == o.checkerboard && shadowCatcher == o.shadowCatcher && keepScratch == o.keepScratch &&
           lowResGI == o.lowResGI && historyExtentA[0] == o.historyExtentA[0] &&
           historyExtentA[1] == o.historyExtentA[1] && historyExtentB[0] == o.historyExtentB[0] &&
           historyExtentB[1] == o.historyExtentB[1];
}

// Tests the same context flag as initRadianceBuffer, so a shader's view of radiance agrees with
// the storage that was made. A program that uses radiance but skips this call would expect a
// buffer on a device that was given textures.
void FrameBackingHybrid::prepareShader(ShaderResourceDesc& desc)
{
    if (rux::Render::getContext().radianceTextures)
        desc.defines.emplace_back("RT_RADIANCE_TEXTURE");
}

// Returns true when the frame was allocated anew, so its contents start over. False covers two
// outcomes, an unchanged frame and a failure; mReady tells them apart.
bool FrameBackingHybrid::resize(uint32_t width, uint32_t height, const Options& o)
{
    const rux::Context& context = rux::Render::getContext();
    // The index width picks both the buffer size and the texture format further down, where
    // anything but 8 or 16 is treated as 32. Other widths are therefore refused here.
    const bool badBits = o.objectIndexBits != 8 && o.objectIndexBits != 16 && o.objectIndexBits != 32;
    if (width == 0 || height == 0 || width > context.maxTextureDimension || height > context.maxTextureDimension ||
        o.radianceLayers == 0 || badBits || o.radianceCacheEntries == 0) {
        Log::error("hybrid frame backing: cannot make a %u x %u frame with %u radiance layers, %u-bit object "
                   "indices and %u cache entries",
                   width, height, o.radianceLayers, o.objectIndexBits, o.radianceCacheEntries);
        // A refused request also drops the frame that was there, so no caller goes on with targets
        // of the old size.
        release();
        return false;
    }
    rux::TextureDesc main = FrameBacking::targetDesc(
        width, height, o.packedColor ? rux::PIXEL_FORMAT_R11G11B10_FLOAT : rux::PIXEL_FORMAT_RGBA_FLOAT16, false);
    main.loadStore = true;
    main.global = context.globalResources;
    // The result says whether the base targets changed, not whether they exist, hence the separate
    // test of mainOutput.
    const bool baseChanged = FrameBacking::resize(width, height, main, true);
    if (!mainOutput.valid(false)) {
        Log::error("hybrid frame backing: cannot make the %u x %u main colour", width, height);
        release();
        return false;
    }
    // Calling again with the same size and options ends here and leaves the targets and their
    // history alone. A single differing option is enough to allocate everything below again.
    if (mReady && !baseChanged && o == mOptions)
        return false;
    // allocateAll stops at the first failure and leaves what it made so far. release then clears
    // that remainder together with the main targets.
    mReady = allocateAll(width, height, o);
    if (!mReady)
        release();
    return mReady;
}

bool FrameBackingHybrid::allocateTexture(const char* name, rux::Texture& texture, const rux::TextureDesc& desc)
{
    // A texture that could not be made enters none of the lists, so the totals hold what was
    // really allocated.
    if (!texture.create(desc)) {
        Log::error("hybrid frame backing: cannot make \"%s\" (%u x %u x %u)", name, desc.width, desc.height,
                   desc.depth);
        return false;
    }
    texture.setDebugName(name);
    // Size of the base level; further mips are not counted. Widening first keeps the product in 64
    // bits. For RGBA_FLOAT16 at 1920 x 1080 with 2 layers this is 8 * 1920 * 1080 * 2 = 33177600
    // bytes. Depth counts for arrays alone.
    const uint64_t bytes = uint64_t(rux::TextureDesc::getPixelFormatBitSize(desc.format) / 8) * desc.width *
                           desc.height * (desc.type == rux::TEXTURE_2D_ARRAY ? desc.depth : 1u);
    textureBytes += bytes;
    textureBytesUsed.push_back({name, bytes});
    allBytesUsed.push_back({name, bytes});
    return true;
}

bool FrameBackingHybrid::allocateBuffer(const char* name, rux::Buffer& buffer, uint64_t bytes, uint8_t type,
                                        uint16_t stride, uint8_t format)
{
    const uint64_t range = rux::Render::getContext().maxStorageBufferRange;
    // Checked before creation, because a shader could not reach the end of a larger buffer through
    // one binding. At 3840 x 2160 a 48-byte reservoir per pixel needs 398131200 bytes, which a
    // device with a 134217728-byte range refuses here.
    if (bytes > range) {
        Log::error("hybrid frame backing: \"%s\" needs %llu bytes, more than the %llu one binding reaches", name,
                   (unsigned long long)bytes, (unsigned long long)range);
        return false;
    }
    rux::BufferDesc d;
    d.size = bytes;
    d.type = type;
    // The stride is the element size seen by the shader, not the bytes per pixel: a 48-byte
    // reservoir is stored as three 16-byte elements.
    d.shaderStride = stride;
    d.format = format;
    if (!buffer.create(d)) {
        Log::error("hybrid frame backing: cannot make \"%s\" (%llu bytes)", name, (unsigned long long)bytes);
        return false;
    }
    buffer.setDebugName(name);
    bufferBytes += bytes;
    bufferBytesUsed.push_back({name, bytes});
    allBytesUsed.push_back({name, bytes});
    return true;
}

bool FrameBackingHybrid::allocateAll(uint32_t w, uint32_t h, const Options& o)
{
    // The old frame goes first, so that old and new targets do not have to fit in memory together.
    // It also resets the byte totals that the allocate calls below add to.
    releaseFrame();

    bufferBytes = 0;
    textureBytes = 0;
    bufferBytesUsed.clear();
    textureBytesUsed.clear();
    allBytesUsed.clear();

    // The refraction background: mips generated every frame, so the compact format only
    // where the device can blit into it.
    if (!o.rayTracedRefraction || o.keepScratch) {
        const rux::FormatSupport& compact = rux::Render::getContext().formats[rux::PIXEL_FORMAT_R11G11B10_FLOAT];
        // Copies the main colour's descriptor to inherit its size and sampler, then overrides what
        // the background needs differently.
        rux::TextureDesc scratch = mainColor.getDesc();
        scratch.format = compact.mipGeneration && compact.renderTarget ? rux::PIXEL_FORMAT_R11G11B10_FLOAT
                                                                       : rux::PIXEL_FORMAT_RGBA_FLOAT16;
        scratch.loadStore = false;
        // Works from the width and height in the descriptor, so it has to follow the copy above.
        scratch.determineMipLevelsFromSize();
        scratch.allowMipGeneration = true;
        scratch.sampler.wrap[0] = 2;
        scratch.sampler.wrap[1] = 2;
        rux::RenderBufferDesc depth;
        depth.width = uint16_t(w);
        depth.height = uint16_t(h);
        depth.samples = 1;
        depth.format = rux::PIXEL_FORMAT_DEPTH24_STENCIL8;
        allocateScratchBuffer(&scratch, &depth);
        // Success is read from the output, in the same way as for mainOutput in resize.
        if (!scratchOutput.valid(false)) {
            Log::error("hybrid frame backing: cannot make the %u x %u scratch targets", w, h);
            return false;
        }
    }
    // Runs early because the outputs made at the end attach these targets.
    if (!resizePrepasses(w, h, o))
        return false;

    // 64-bit from here on, so the per-pixel sizes below cannot wrap at 32 bits.
    const uint64_t n = uint64_t(w) * h;
    // A checkerboard traces half the pixels, rounded up: a 5 x 3 frame has n = 15 and r = 8.
    // Buffers sized by r hold traced rays, those sized by n have room for each pixel.
    const uint64_t r = o.checkerboard ? (n + 1) / 2 : n;
    const uint8_t fmtAuto = rux::BUFFER_FORMAT_AUTOMATIC;
    // Ray traced refraction gives the secondary hit textures a second layer.
    const uint32_t secondaryLayers = o.rayTracedRefraction ? 2 : 1;
    // The chain of || stops at the first allocation that fails. The transmission texture needs
    // both checkerboard and ray traced refraction; without them it stays invalid, and initOutput
    // later uses that to skip its output.
    if (!allocateBuffer("FBH counters", counters, 128, kHybridRaw, 4, fmtAuto) ||
        !allocateBuffer("FBH arguments", arguments, 128, kHybridRaw, 4, fmtAuto) ||
        !allocateTexture("FBH specular differential", specularDifferential,
                         hybridTargetDesc(w, h, rux::PIXEL_FORMAT_R_FLOAT16, false)) ||
        !allocateTexture("FBH path random number history", pathRandomHistory,
                         hybridTargetDesc(w, h, rux::PIXEL_FORMAT_R8_UINT, false)) ||
        !allocateTexture("FBH refraction temp texture", refractionTemp,
                         hybridTargetDesc(w, h, rux::PIXEL_FORMAT_RGBA_FLOAT16, false)) ||
        (o.checkerboard && o.rayTracedRefraction &&
         !allocateTexture("FBH transmission texture", transmission,
                          hybridTargetDesc(w, h, rux::PIXEL_FORMAT_RGBA_FLOAT16, false))) ||
        !allocateTexture("FBH specular ray distance and dir", specularRayDistance,
                         hybridLowResMips(hybridTargetDesc(w, h, rux::PIXEL_FORMAT_RG_FLOAT32, true), o.lowResGI)) ||
        !allocateTexture("FBH secondary hit normal/objID texture 0", secondaryHit[0],
                         hybridGlobal(hybridClamp(hybridTargetDesc(w, h, rux::PIXEL_FORMAT_RGBA32_UINT, false,
                                                                   secondaryLayers)))) ||
        !allocateTexture("FBH secondary hit normal/objID texture 1", secondaryHit[1],
                         hybridGlobal(hybridClamp(hybridTargetDesc(w, h, rux::PIXEL_FORMAT_RGBA32_UINT, false,
                                                                   secondaryLayers)))))
        return false;

    // Object indices load as typed values when narrow; the byte count stays 2R elements.
    const uint64_t indexBytes = o.objectIndexBits == 8 ? 2 * r : o.objectIndexBits == 16 ? 4 * r : 8 * r;
    // Has to agree with the byte count above, which is two elements per ray. With 16-bit indices
    // and r = 2073600, that is 4 * r = 8294400 bytes read as R16_UINT. 32-bit indices need no
    // typed format, as they match the 4-byte stride.
    const uint8_t indexFormat = o.objectIndexBits == 8    ? uint8_t(rux::BUFFER_FORMAT_R8_UINT)
                                : o.objectIndexBits == 16 ? uint8_t(rux::BUFFER_FORMAT_R16_UINT)
                                                          : uint8_t(rux::BUFFER_FORMAT_AUTOMATIC);
    // The shadow ray buffer grows from r to n entries when there is a shadow catcher, even in a
    // checkerboarded frame. The hit indices take 12 bytes, three 4-byte values, for each traced
    // ray.
    if (!allocateBuffer("FBH raytrace object indices 0", objectIndices[0], indexBytes, kHybridStruct, 4, indexFormat) ||
        !allocateBuffer("FBH raytrace object indices 1", objectIndices[1], indexBytes, kHybridStruct, 4, indexFormat) ||
        !allocateBuffer("FBH raytrace hit indices 0", hitIndices[0], 12 * r, kHybridStruct, 4, fmtAuto) ||
        !allocateBuffer("FBH raytrace hit indices 1", hitIndices[1], 12 * r, kHybridStruct, 4, fmtAuto) ||
        !allocateBuffer("FBH diffuse intersection", diffuseIntersection, 48 * r, kHybridStruct, 16, fmtAuto) ||
        !allocateBuffer("FBH shadow ray index", shadowRayIndex, 32 * (o.shadowCatcher ? n : r), kHybridStruct, 16,
                        fmtAuto) ||
        !allocateBuffer("FBH indirect ray index", indirectRayIndex, 16 * n, kHybridStruct, 4, fmtAuto) ||
        !allocateBuffer("FBH miss ray", missRay, 64 * n, kHybridStruct, 16, fmtAuto) ||
        !allocateBuffer("FBH ReSTIR DL History", directHistory, 32 * n, kHybridStruct, 16, fmtAuto) ||
        !allocateBuffer("FBH sss probe rays", sssProbeRays, 64 * n, kHybridStruct, 16, fmtAuto) ||
        !allocateBuffer("FBH path state 0", pathState0[0], 32 * n, kHybridStruct, 16, fmtAuto) ||
        !allocateBuffer("FBH path state 1", pathState1[0], 32 * n, kHybridStruct, 16, fmtAuto) ||
        !allocateBuffer("FBH path state 0", pathState0[1], 32 * n, kHybridStruct, 16, fmtAuto) ||
        !allocateBuffer("FBH path state 1", pathState1[1], 32 * n, kHybridStruct, 16, fmtAuto) ||
        !allocateBuffer("FBH temp buffer 0", tempBuffer, 64 * n, kHybridStruct, 16, fmtAuto))
        return false;
    // An alias, not a second allocation: what is written through one name shows up under the
    // other, and releaseFrame destroys the buffer once through tempBuffer.
    tempBuffer1 = &tempBuffer;

    // Samples take 32 bytes a pixel and reservoirs 48. These buffers are sized by n, so a
    // checkerboarded frame gets them at full size too.
    if (!allocateBuffer("FBH GI samples", giSample, 32 * n, kHybridStruct, 16, fmtAuto) ||
        !allocateBuffer("FBH GI reservoirs 0", giReservoirs[0], 48 * n, kHybridStruct, 16, fmtAuto) ||
        !allocateBuffer("FBH GI reservoirs 1", giReservoirs[1], 48 * n, kHybridStruct, 16, fmtAuto) ||
        !allocateBuffer("FBH GI spatial reservoirs", giSpatial, 48 * n, kHybridStruct, 16, fmtAuto) ||
        !allocateBuffer("FBH specular samples", specularSample, 32 * n, kHybridStruct, 16, fmtAuto) ||
        !allocateBuffer("FBH specular reservoirs 0", specularReservoirs[0], 48 * n, kHybridStruct, 16, fmtAuto) ||
        !allocateBuffer("FBH specular reservoirs 1", specularReservoirs[1], 48 * n, kHybridStruct, 16, fmtAuto) ||
        !allocateBuffer("FBH ReSTIR SSS", sssReservoirs, 48 * n, kHybridStruct, 16, fmtAuto) ||
        !allocateBuffer("FBH ReSTIR SSS History", sssHistory, 48 * n, kHybridStruct, 16, fmtAuto) ||
        !allocateLowResolutionGI(w, h, o))
        return false;

    // One gradient cell per 3 x 3 pixels.
    mGradientWidth = (w + 2) / 3;
    // Adding 2 before the division rounds up, so the last partial cell is kept: 1080 gives 360,
    // 1081 gives 361, and a single pixel still gets one cell.
    mGradientHeight = (h + 2) / 3;
    // One descriptor for the four gradient textures, since the ping-pong passes read one and write
    // the other at the same size.
    const rux::TextureDesc gradient =
        hybridTargetDesc(mGradientWidth, mGradientHeight, rux::PIXEL_FORMAT_RG_FLOAT16, false, 2);
    if (!allocateBuffer("FBH gradient position", gradientPosition, uint64_t(mGradientWidth) * mGradientHeight * 4,
                        kHybridStruct, 4, fmtAuto) ||
        !allocateTexture("FBH gradient ping tex", gradientPing, gradient) ||
        !allocateTexture("FBH gradient pong tex", gradientPong, gradient) ||
        !allocateTexture("FBH gradient specular ping tex", gradientSpecularPing, gradient) ||
        !allocateTexture("FBH gradient specular pong tex", gradientSpecularPong, gradient))
        return false;

    // initOutput is last in the chain: it attaches the radiance, filter and cache resources that
    // the calls before it create.
    if (!initRadianceBuffer(w, h, o) || !initSVGFPasses(w, h, o.radianceLayers) || !initRadianceCache(n, o) ||
        !initOutput(o))
        return false;

    mPrepassIdx = 0;
    // Stored after everything succeeded, so the comparison in resize describes a frame that really
    // exists.
    mOptions = o;
    // Sorted once at the end, when no more entries are added.
    sortHybridEntries(bufferBytesUsed);
    sortHybridEntries(textureBytesUsed);
    sortHybridEntries(allBytesUsed);
    return true;
}

bool FrameBackingHybrid::allocateLowResolutionGI(uint32_t w, uint32_t h, const Options& o)
{
    // Takes the larger extent on each axis separately, so both histories fit: 960 x 540 and 640 x
    // 720 give 960 x 720. The 1 keeps the textures creatable when both extents are zero.
    mHistoryWidth = std::max({o.historyExtentA[0], o.historyExtentB[0], 1u});
    mHistoryHeight = std::max({o.historyExtentA[1], o.historyExtentB[1], 1u});
    // In the pairs below the RGBA32_UINT texture holds packed integers and its partner floats.
    // Point sampling keeps integer texels from being blended, which has no meaning for packed
    // bits.
    if (!allocateTexture("FBH ReSTIR Downsample0", downsample0,
                         hybridTargetDesc(mHistoryWidth, mHistoryHeight, rux::PIXEL_FORMAT_RGBA32_UINT, true, 2)) ||
        !allocateTexture("FBH ReSTIR Downsample1", downsample1,
                         hybridTargetDesc(mHistoryWidth, mHistoryHeight, rux::PIXEL_FORMAT_RGBA_FLOAT32, true, 2)) ||
        !allocateTexture("FBH ReSTIR GI (history)", giHistory0,
                         hybridTargetDesc(mHistoryWidth, mHistoryHeight, rux::PIXEL_FORMAT_RGBA32_UINT, true, 2)) ||
        !allocateTexture("FBH ReSTIR GI Sample (history)", giHistory1,
                         hybridTargetDesc(mHistoryWidth, mHistoryHeight, rux::PIXEL_FORMAT_RGBA_FLOAT32, true, 2)) ||
        !allocateTexture("FBH ReSTIR Specular (history)", specularHistory0,
                         hybridTargetDesc(mHistoryWidth, mHistoryHeight, rux::PIXEL_FORMAT_RGBA32_UINT, true, 2)) ||
        !allocateTexture("FBH ReSTIR Specular Sample (history)", specularHistory1,
                         hybridTargetDesc(mHistoryWidth, mHistoryHeight, rux::PIXEL_FORMAT_RGBA_FLOAT32, true, 2)) ||
        !allocateTexture("FBH ReSTIR Temp 0 Result", temp0Result,
                         hybridTargetDesc(w, h, rux::PIXEL_FORMAT_RGBA32_UINT, true, 2)) ||
        !allocateTexture("FBH ReSTIR Temp 1 Result", temp1Result,
                         hybridTargetDesc(mHistoryWidth, mHistoryHeight, rux::PIXEL_FORMAT_RGBA_FLOAT32, true, 2)) ||
        !allocateTexture("FBH ReSTIR Spatial 0 Result", spatial0Result,
                         hybridTargetDesc(mHistoryWidth, mHistoryHeight, rux::PIXEL_FORMAT_RGBA32_UINT, true, 2)) ||
        !allocateTexture("FBH ReSTIR Spatial 1 Result", spatial1Result,
                         hybridTargetDesc(mHistoryWidth, mHistoryHeight, rux::PIXEL_FORMAT_RGBA_FLOAT32, true, 2)))
        return false;
    // Only a checkerboarded frame traces its bounce light at reduced resolution.
    return !o.checkerboard ||
           allocateTexture("FBH diffuse GI upsample", giUpsample,
                           hybridTargetDesc(w, h, rux::PIXEL_FORMAT_RGBA_FLOAT16, true));
}

bool FrameBackingHybrid::resizePrepasses(uint32_t w, uint32_t h, const Options& o)
{
    // With ray traced refraction the object ID gets a second channel and the albedo array a third
    // layer.
    const bool rtr = o.rayTracedRefraction != 0;
    const uint8_t idFormat = o.objectIndexBits == 8    ? (rtr ? rux::PIXEL_FORMAT_RG8_UINT : rux::PIXEL_FORMAT_R8_UINT)
                             : o.objectIndexBits == 16 ? (rtr ? rux::PIXEL_FORMAT_RG16_UINT : rux::PIXEL_FORMAT_R16_UINT)
                                                       : (rtr ? rux::PIXEL_FORMAT_RG32_UINT : rux::PIXEL_FORMAT_R32_UINT);
    static const char* const kDepthNames[2] = {"FBH prepass depth 0", "FBH prepass depth 1"};
    static const char* const kNormalNames[2] = {"FBH prepass normal 0", "FBH prepass normal 1"};
    static const char* const kIdNames[2] = {"FBH prepass object ID 0", "FBH prepass object ID 1"};
    static const char* const kGeometryNames[2] = {"FBH prepass geometry 0", "FBH prepass geometry 1"};
    // Two sets, so that one can be read as the previous frame through bindPrevGBuffer while the
    // other is written. Motion vectors, albedo and the shadow catcher exist once and are shared by
    // both.
    for (uint32_t i = 0; i < 2; ++i) {
        // Depth and normal get the extra mip for low-resolution GI. Object IDs do not, since
        // averaging two IDs would give the ID of some unrelated object.
        if (!allocateTexture(kDepthNames[i], prepassDepth[i],
                             hybridLowResMips(hybridTargetDesc(w, h, rux::PIXEL_FORMAT_R_FLOAT32, true), o.lowResGI)) ||
            !allocateTexture(kNormalNames[i], prepassNormal[i],
                             hybridLowResMips(hybridTargetDesc(w, h, rux::PIXEL_FORMAT_RGBA_FLOAT16, true),
                                              o.lowResGI)) ||
            !allocateTexture(kIdNames[i], prepassObjectID[i], hybridTargetDesc(w, h, idFormat, true)) ||
            !allocateTexture(kGeometryNames[i], prepassGeometry[i],
                             hybridPointMinMag(hybridTargetDesc(w, h, rux::PIXEL_FORMAT_RG_FLOAT32, false))))
            return false;
    }
    if (!allocateTexture("FBH prepass motion vector", prepassMotionVector,
                         hybridPointMinMag(hybridTargetDesc(w, h, rux::PIXEL_FORMAT_RGBA_FLOAT16, false))))
        return false;
    // Left invalid without the option; the output loop at the end of this method then passes over
    // it.
    if (o.shadowCatcher &&
        !allocateTexture("FBH prepass shadow catcher", prepassShadowCatcher,
                         hybridPointMag(hybridTargetDesc(w, h, rux::PIXEL_FORMAT_R_FLOAT16, false))))
        return false;
    // hybridGlobal is applied after hybridTargetDesc, which would otherwise reset the flag. The
    // mips go on last and leave the layer count alone.
    if (!allocateTexture("FBH albedo texture", albedo,
                         hybridLowResMips(hybridGlobal(hybridClamp(hybridTargetDesc(
                                              w, h, rux::PIXEL_FORMAT_RGBA_FLOAT16, true, rtr ? 3 : 2))),
                                          o.lowResGI)))
        return false;
    // Needed by the direct lighting output, which attaches it under the same option.
    if (o.hairStrands &&
        !allocateTexture("FBH prepass hair strand id", hairStrandID,
                         hybridPointMag(hybridTargetDesc(w, h, rux::PIXEL_FORMAT_R32_UINT, false))))
        return false;
    // Half size rounded down, unlike the gradient cells: 1921 gives 960. The maximum keeps a
    // one-pixel side at 1, not 0.
    const uint32_t sw = std::max(w / 2, 1u);
    const uint32_t sh = std::max(h / 2, 1u);
    if (!allocateTexture("FBH SVGF GBuffer", svgfGBuffer,
                         hybridTargetDesc(sw, sh, rux::PIXEL_FORMAT_RGBA_FLOAT32, true)) ||
        !allocateTexture("FBH SVGF Specular GBuffer", svgfSpecularGBuffer,
                         hybridTargetDesc(sw, sh, rux::PIXEL_FORMAT_RG_FLOAT32, true)))
        return false;

    // Colour targets run unbroken from slot 0; the shadow catcher closes the run.
    for (uint32_t i = 0; i < 2; ++i) {
        rux::OutputDesc d;
        int slot = rux::RENDER_OUTPUT_COLOR0;
        // Depth, object ID, geometry and motion vector take colour slots 0 to 3, and the shadow
        // catcher slot 4 when it exists. Placed earlier, it would shift the others whenever the
        // option changed. The normals are missing here because the direct lighting pass writes
        // them as a load/store attachment.
        for (rux::Texture* t : {&prepassDepth[i], &prepassObjectID[i], &prepassGeometry[i], &prepassMotionVector,
                                &prepassShadowCatcher})
            if (t->valid(false))
                d.attachments[slot++].texture = t;
        // Both sets share the main depth buffer, so its contents belong to whichever set was drawn
        // last.
        d.attachments[rux::RENDER_OUTPUT_DEPTH].renderBuffer = &mainDepth;
        if (!prepassOutput[i].create(d)) {
            Log::error("hybrid frame backing: cannot make prepass output %u", i);
            return false;
        }
    }
    return true;
}

bool FrameBackingHybrid::initRadianceBuffer(uint32_t w, uint32_t h, const Options& o)
{
    // Kept for the row and layer strides that the bind methods hand to the shaders.
    mRadianceWidth = w;
    mRadianceHeight = h;
    // Either the two textures or the two buffers are made, never both. The other pair stays
    // invalid, and the bind and attach methods choose by that.
    if (rux::Render::getContext().radianceTextures) {
        const rux::TextureDesc d = hybridTargetDesc(w, h, rux::PIXEL_FORMAT_RGBA_FLOAT16, false, o.radianceLayers);
        return allocateTexture("FBH radiance 0 (texture)", radianceTexture[0], d) &&
               allocateTexture("FBH radiance 1 (texture)", radianceTexture[1], d);
    }
    // 8 bytes an entry, the size of one RGBA_FLOAT16 texel, so both storages hold the same data.
    // Three layers at 1920 x 1080 take 3 * 2073600 * 8 = 49766400 bytes.
    const uint64_t bytes = uint64_t(o.radianceLayers) * w * h * 8;
    return allocateBuffer("FBH radiance 0 (buffer)", radianceBuffer[0], bytes, kHybridStruct, 8,
                          rux::BUFFER_FORMAT_AUTOMATIC) &&
           allocateBuffer("FBH radiance 1 (buffer)", radianceBuffer[1], bytes, kHybridStruct, 8,
                          rux::BUFFER_FORMAT_AUTOMATIC);
}

bool FrameBackingHybrid::initSVGFPasses(uint32_t w, uint32_t h, uint32_t layers)
{
    // Radiance layers map to array layers, so one texture carries the filter state of all
    // channels.
    const rux::TextureDesc d = hybridGlobal(
        hybridClamp(hybridTargetDesc(w, h, rux::PIXEL_FORMAT_RGBA_FLOAT16, false, std::max(layers, 1u))));
    static const char* const kSvgfNames[3] = {"FBH SVGF texture 0", "FBH SVGF texture 1", "FBH SVGF texture 2"};
    static const char* const kMomentNames[2] = {"FBH moments texture0", "FBH moments texture1"};
    // Three textures let the wavelet levels alternate between two while the third keeps the first
    // level's result for the next frame. With two, a later level would overwrite that history.
    for (uint32_t i = 0; i < 3; ++i)
        if (!allocateTexture(kSvgfNames[i], svgf[i], d))
            return false;
    for (uint32_t i = 0; i < 2; ++i)
        if (!allocateTexture(kMomentNames[i], moments[i], d))
            return false;
    return true;
}

bool FrameBackingHybrid::initRadianceCache(uint64_t pixels, const Options& o)
{
    // The submission buffer scales with pixels, the cache itself with entries. Each entry costs 16
    // + 16 + 64 = 96 bytes over the three cache buffers, so 1048576 entries take 100663296 bytes
    // whatever the frame size.
    const uint64_t entries = o.radianceCacheEntries;
    return allocateBuffer("FBH spatial hash indirect submission 0", hashIndirectSubmission, 16 * pixels,
                          kHybridStruct, 16, rux::BUFFER_FORMAT_AUTOMATIC) &&
           allocateBuffer("FBH spatial hash checksum", hashChecksum, 16 * entries, kHybridStruct, 4,
                          rux::BUFFER_FORMAT_AUTOMATIC) &&
           allocateBuffer("FBH spatial hash age", hashAge, 16 * entries, kHybridStruct, 4,
                          rux::BUFFER_FORMAT_AUTOMATIC) &&
           allocateBuffer("FBH spatial hash radiance cache", hashRadianceCache, 64 * entries, kHybridStruct, 4,
                          rux::BUFFER_FORMAT_AUTOMATIC);
}

bool FrameBackingHybrid::initOutput(const Options& o)
{
    // The position in the braced list is the load/store slot, so the order has to match the
    // bindings in the shader. Inserting an entry moves those after it by one.
    auto make = [this](rux::Output& output, std::initializer_list<HybridAttach> slots, const char* what) {
        rux::OutputDesc d;
        uint32_t slot = 0;
        for (const HybridAttach& a : slots) {
            // Tested first, as a radiance entry has neither pointer set and would otherwise end up
            // as an empty buffer slot. attachRadianceBuffer fills in the texture or the buffer,
            // whichever this device uses.
            if (a.radianceSet >= 0)
                attachRadianceBuffer(d, slot, uint32_t(a.radianceSet));
            else if (a.texture)
                d.loadStoreAttachments[slot].texture = a.texture;
            else
                d.loadStoreAttachments[slot].buffer = a.buffer;
            ++slot;
        }
        if (!output.create(d)) {
            Log::error("hybrid frame backing: cannot make the %s output", what);
            return false;
        }
        return true;
    };
    for (uint32_t i = 0; i < 2; ++i) {
        // Stands for radiance set i. Having it last in most lists keeps the other slot numbers
        // independent of it.
        const HybridAttach rad = HybridAttach::radiance(i);
        // The hair strand ids sit before radiance only when the scene has hair.
        bool ok = o.hairStrands
                      ? make(directLightingOutput[i],
                             {&counters, &shadowRayIndex, &pathState0[0], &pathState1[0], &secondaryHit[i],
                              &hashIndirectSubmission, &hashChecksum, &prepassNormal[i], &hairStrandID, rad},
                             "direct lighting")
                      : make(directLightingOutput[i],
                             {&counters, &shadowRayIndex, &pathState0[0], &pathState1[0], &secondaryHit[i],
                              &hashIndirectSubmission, &hashChecksum, &prepassNormal[i], rad},
                             "direct lighting");
        // The && chain skips the remaining outputs after a failure. The index i selects the
        // G-buffer, secondary hit and radiance copies, but not the path state: the shading passes
        // write path state set 0 and the intersection passes set 1, whichever i is in use.
        ok = ok &&
             make(indirectShadingOutput[i],
                  {&counters, &indirectRayIndex, &sssProbeRays, &pathState0[0], &pathState1[0], &hashIndirectSubmission,
                   &hashChecksum, &albedo, rad},
                  "indirect shading") &&
             make(secondaryShadingOutput[i],
                  {&counters, &shadowRayIndex, &indirectRayIndex, &sssProbeRays, &pathState0[0], &pathState1[0],
                   &tempBuffer, &secondaryHit[i], &refractionTemp, &albedo, &hashIndirectSubmission, &hashChecksum},
                  "secondary shading") &&
             make(intersectionMissOutput[i],
                  {&counters, &diffuseIntersection, &objectIndices[0], &hitIndices[0], &missRay, &pathState0[1],
                   &pathState1[1], &hashIndirectSubmission, &refractionTemp, rad},
                  "intersection and miss") &&
             make(intersectionOutput[i],
                  {&counters, &diffuseIntersection, &objectIndices[0], &hitIndices[0], &pathState0[1],
                   &pathState1[1], rad},
                  "intersection") &&
             make(indirectResolveOutput[i], {&hashIndirectSubmission, &refractionTemp, rad}, "indirect resolve") &&
             make(refractionCompositeOutput[i], {&prepassNormal[i], &secondaryHit[i], &albedo, &refractionTemp, rad},
                  "refraction composite") &&
             make(objectIDOutput[i], {&prepassObjectID[i]}, "object ID") &&
             make(radianceOutput[0][i], {rad}, "radiance") && make(radianceOutput[1][i], {rad}, "radiance") &&
             make(radianceOutput[2][i], {rad}, "radiance") &&
             make(refractionTempOutput[i], {&refractionTemp}, "refraction temp") &&
             make(gradientOutput[i],
                  {&gradientPosition, &prepassObjectID[i], &prepassGeometry[i], &pathRandomHistory, rad},
                  "gradient") &&
             make(cacheDebugOutput[i], {&mainColor, &hashChecksum, &hashAge, rad}, "radiance cache debug") &&
             make(compositeOutput[i], {&mainColor, &moments[1], rad}, "composite");
        if (!ok)
            return false;
        // True when the frame is checkerboarded and refraction is ray traced, the one combination
        // for which allocateAll made the texture.
        if (transmission.valid(false)) {
            rux::OutputDesc d;
            // The hit records are attached first, and the transmission texture then takes its own
            // fixed slot.
            attachHitRecords(d, i);
            d.loadStoreAttachments[kTransmissionSlot].texture = &transmission;
            if (!transmissionOutput[i].create(d)) {
                Log::error("hybrid frame backing: cannot make the transmission output");
                return false;
            }
        }
    }
    // None of these depend on the frame index. Reprojection writes svgf[2] and moments[0];
    // variance writes svgf[1] and moments[1], where the first wavelet level starts reading. The
    // two reprojection outputs hold the same textures.
    return make(specularRayDistanceOutput, {&specularRayDistance}, "specular ray distance") &&
           make(svgfGBufferOutput, {&svgfGBuffer, &svgfSpecularGBuffer}, "SVGF G-buffer") &&
           make(argumentsOutput, {&counters, &arguments}, "arguments") &&
           make(historyResetOutput,
                {&svgf[0], &moments[0], &moments[1], &prepassNormal[1], &pathRandomHistory},
                "history reset") &&
           makeSpecularDifferentialOutput() &&
           make(temporalReprojectionOutput[0], {&svgf[2], &moments[0]}, "temporal reprojection") &&
           make(temporalReprojectionOutput[1], {&svgf[2], &moments[0]}, "temporal reprojection") &&
           make(varianceOutput, {&svgf[1], &moments[1]}, "variance") &&
           make(svgfFinalOutput, {&svgf[2]}, "filter result") &&
           make(cacheUpdateOutput, {&hashChecksum, &hashRadianceCache}, "radiance cache") &&
           make(cacheDecayOutput, {&hashChecksum, &hashAge, &hashRadianceCache}, "radiance cache decay") &&
           make(cacheSubmitOutput, {&hashRadianceCache, &hashIndirectSubmission}, "radiance cache submission") &&
           makeFilterAndGradientSets() && makeLowResolutionGISets();
}

bool FrameBackingHybrid::makeSpecularDifferentialOutput()
{
    rux::OutputDesc d;
    // Attached as a colour target and not as a load/store slot, which is why the make helper in
    // initOutput does not serve here.
    d.attachments[rux::RENDER_OUTPUT_COLOR0].texture = &specularDifferential;
    if (!specularDifferentialOutput.create(d)) {
        Log::error("hybrid frame backing: cannot make the specular differential output");
        return false;
    }
    return true;
}

bool FrameBackingHybrid::makeFilterAndGradientSets()
{
    // A null second texture leaves slot 1 empty, as the gradient outputs below need.
    auto pair = [](rux::Output& output, rux::Texture* first, rux::Texture* second) {
        rux::OutputDesc d;
        d.loadStoreAttachments[0].texture = first;
        d.loadStoreAttachments[1].texture = second;
        if (!output.create(d)) {
            Log::error("hybrid frame backing: cannot make a filter or gradient output");
            return false;
        }
        return true;
    };
    // Each level's set holds what that wavelet iteration writes: direct light and the
    // indirect channels ping-pong differently, so each channel gets its own sets.
    for (uint32_t channel = 0; channel < 3; ++channel)
        for (uint32_t level = 0; level < 5; ++level) {
            // Taking the indices from the filter's own table keeps the attached textures in step
            // with what each iteration expects to write. Level 0, for example, writes svgf[0] and
            // moments[0] in each channel.
            const ASVGFFilter::Level& l = ASVGFFilter::level(channel, level);
            if (!pair(filterLevelOutput[channel][level], &svgf[l.writeSvgf], &moments[l.writeMoments]))
                return false;
        }
    // Family 0 is the ordinary gradient pair, family 1 the specular one.
    rux::Texture* const pingPong[2][2] = {{&gradientPing, &gradientPong},
                                          {&gradientSpecularPing, &gradientSpecularPong}};
    // Even steps write the ping texture and odd steps the pong texture, so each step can read its
    // predecessor's result. Six steps, 0 to 5, end in pong.
    for (uint32_t family = 0; family < 2; ++family)
        for (uint32_t k = 0; k < 6; ++k)
            if (!pair(gradientPingPongOutput[family][k], pingPong[family][k % 2], nullptr))
                return false;
    return true;
}

// Destroys what allocateAll made and leaves the base class's main targets alone, so resize can
// call it through allocateAll right after those were renewed. Outputs go before the textures and
// buffers they point to. A resource added to the allocation has to be added here as well.
void FrameBackingHybrid::releaseFrame()
{
    releaseLowResolutionGI();
    for (uint32_t i = 0; i < 2; ++i) {
        // Some of these may not have been created, such as transmissionOutput; they are listed
        // regardless of the options.
        rux::Output* const perSet[] = {&prepassOutput[i],          &directLightingOutput[i],
                                       &indirectShadingOutput[i],  &secondaryShadingOutput[i],
                                       &intersectionMissOutput[i], &intersectionOutput[i],
                                       &indirectResolveOutput[i],  &refractionCompositeOutput[i],
                                       &objectIDOutput[i],         &radianceOutput[0][i],
                                       &compositeOutput[i],        &radianceOutput[1][i],
                                       &radianceOutput[2][i],      &refractionTempOutput[i],
                                       &gradientOutput[i],         &cacheDebugOutput[i],
                                       &temporalReprojectionOutput[i], &transmissionOutput[i]};
        for (rux::Output* output : perSet)
            output->destroy();
        // Here i counts the gradient family, not the frame set; both happen to have two entries.
        for (rux::Output& output : gradientPingPongOutput[i])
            output.destroy();
    }
    for (rux::Output* output : {&specularRayDistanceOutput, &svgfGBufferOutput, &argumentsOutput, &historyResetOutput,
                                &specularDifferentialOutput, &varianceOutput, &svgfFinalOutput, &cacheUpdateOutput,
                                &cacheDecayOutput, &cacheSubmitOutput})
        output->destroy();
    for (auto& channel : filterLevelOutput)
        for (rux::Output& output : channel)
            output.destroy();
    for (uint32_t i = 0; i < 2; ++i) {
        // Covers both forms of radiance storage together with the buffers below, so it need not
        // ask which one the device used.
        for (rux::Texture* t : {&prepassDepth[i], &prepassNormal[i], &prepassObjectID[i], &prepassGeometry[i],
                                &secondaryHit[i], &radianceTexture[i]})
            t->destroy();
        for (rux::Buffer* b : {&objectIndices[i], &hitIndices[i], &pathState0[i], &pathState1[i], &radianceBuffer[i],
                               &giReservoirs[i], &specularReservoirs[i]})
            b->destroy();
    }
    // The optional targets (shadow catcher, hair strand id, transmission) are included without
    // checking the options, which may already differ from those they were made with.
    for (rux::Texture* t :
         {&prepassMotionVector, &prepassShadowCatcher, &albedo, &hairStrandID, &svgfGBuffer, &svgfSpecularGBuffer,
          &specularDifferential, &pathRandomHistory, &refractionTemp, &transmission, &specularRayDistance, &gradientPing,
          &gradientPong, &gradientSpecularPing, &gradientSpecularPong, &svgf[0], &svgf[1], &svgf[2], &moments[0],
          &moments[1]})
        t->destroy();
    // tempBuffer1 is absent because it points at tempBuffer.
    for (rux::Buffer* b : {&counters, &arguments, &diffuseIntersection, &shadowRayIndex, &indirectRayIndex, &missRay,
                           &directHistory, &sssReservoirs, &sssHistory, &sssProbeRays, &tempBuffer, &giSample, &giSpatial, &specularSample, &gradientPosition,
                           &hashIndirectSubmission, &hashChecksum, &hashAge, &hashRadianceCache})
        b->destroy();
    // Cleared together with the resources, so the reported totals do not describe memory that is
    // gone.
    bufferBytes = 0;
    textureBytes = 0;
    bufferBytesUsed.clear();
    textureBytesUsed.clear();
    allBytesUsed.clear();
    // Same order as above: the output first, then the colour and depth it refers to.
    scratchOutput.destroy();
    scratchColor.destroy();
    scratchDepth.destroy();
    mPrepassIdx = 0;
}

void FrameBackingHybrid::release()
{
    // With this cleared, the next resize cannot take its early exit for an unchanged frame.
    mReady = false;
    releaseFrame();
    // The base targets go too, so the next resize starts over rather than reporting
    // "nothing changed" over a half-made frame.
    mainOutput.destroy();
    depthOutput.destroy();
    mainColor.destroy();
    mainDepth.destroy();
}

// Binds the set that mPrepassIdx marks as current. Albedo and motion vector have no second copy,
// so they are the same for either index.
void FrameBackingHybrid::bindGBuffer() const
{
    rux::Render::setParamTex("tDepth"_sp, &prepassDepth[mPrepassIdx]);
    rux::Render::setParamTex("tNormal"_sp, &prepassNormal[mPrepassIdx]);
    rux::Render::setParamTex("tObjectID"_sp, &prepassObjectID[mPrepassIdx]);
    rux::Render::setParamTex("tAlbedo"_sp, &albedo);
    rux::Render::setParamTex("tMotionVector"_sp, &prepassMotionVector);
}

void FrameBackingHybrid::bindPrevGBuffer() const
{
    // Depth, normal and object ID are the parts needed to compare a pixel with its predecessor,
    // and the ones kept in two copies that are bound here.
    const uint32_t p = prevPrepassIdx();
    rux::Render::setParamTex("tPrevDepth"_sp, &prepassDepth[p]);
    rux::Render::setParamTex("tPrevNormal"_sp, &prepassNormal[p]);
    rux::Render::setParamTex("tPrevObjectID"_sp, &prepassObjectID[p]);
}

void FrameBackingHybrid::bindRadianceBuffer(uint32_t i) const
{
    // Lets a caller pass a running frame number: 7 selects set 1, 8 selects set 0.
    i %= 2;
    if (radianceBuffer[i].valid(false)) {
        // Entries per layer and entries per row, for finding a pixel in the flat buffer: {2073600,
        // 1920} at 1920 x 1080. Texture storage is addressed directly and needs no stride.
        const int32_t stride[2] = {int32_t(mRadianceWidth * mRadianceHeight), int32_t(mRadianceWidth)};
        rux::Render::setParam2i("uRadianceStride"_sp, stride);
    }
    // If neither storage is valid, as after release, nothing is bound and the parameter keeps its
    // earlier value.
    if (radianceTexture[i].valid(false))
        rux::Render::setParamTex("tRadiance"_sp, &radianceTexture[i]);
    else if (radianceBuffer[i].valid(false))
        rux::Render::setParamBuf("bRadiance"_sp, &radianceBuffer[i]);
}

// Takes the index of the previous set itself and does not derive it from the current one, so the
// caller passes the other parity. The names differ from those in bindRadianceBuffer, which lets
// both sets be bound at once.
void FrameBackingHybrid::bindPrevRadianceBuffer(uint32_t i) const
{
    i %= 2;
    if (radianceBuffer[i].valid(false)) {
        // Both sets have the same size, so setting the shared stride here again gives the same
        // values as the current set.
        const int32_t stride[2] = {int32_t(mRadianceWidth * mRadianceHeight), int32_t(mRadianceWidth)};
        rux::Render::setParam2i("uRadianceStride"_sp, stride);
    }
    if (radianceTexture[i].valid(false))
        rux::Render::setParamTex("tPrevRadiance"_sp, &radianceTexture[i]);
    else if (radianceBuffer[i].valid(false))
        rux::Render::setParamBuf("bPrevRadiance"_sp, &radianceBuffer[i]);
}

void FrameBackingHybrid::attachRadianceBuffer(rux::OutputDesc& desc, uint32_t slot, uint32_t i) const
{
    // A slot past the end is ignored and the descriptor left as it was.
    if (slot >= uint32_t(rux::OutputDesc::kLoadStoreAttachments))
        return;
    rux::LoadStoreOutputAttachment& attachment = desc.loadStoreAttachments[slot];
    // Emptied first, so a slot used before cannot keep a buffer next to the new texture. If
    // radiance has no storage yet, the slot stays empty.
    attachment.clear();
    i %= 2;
    if (radianceTexture[i].valid(false))
        attachment.texture = &radianceTexture[i];
    else if (radianceBuffer[i].valid(false))
        attachment.buffer = &radianceBuffer[i];
}

}  // namespace qorv
