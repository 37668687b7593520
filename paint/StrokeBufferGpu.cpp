/*
 * Keeps one tile's stroke coverage in a device texture, lays dabs into it with a compute pass, and
 * clears, draws or reads it back. create() checks the request and leaves the building to clear(),
 * which sets mValid; the other device methods refuse to work until then. Two flags steer the later
 * paths. mStamped says that compute dabs lie in the buffer without block marks, so zeroing must
 * cover the whole tile; mDirectionLaid says that the first channel holds a sum that readers must
 * turn back into coverage. A full clear resets both.
 */
#include "paint/StrokeBufferGpu.h"

#include "core/Log.h"
#include "image/Image.h"
#include "image/ImagePixels.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseQuadsProgram.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

StrokeBufferGpu::StrokeBufferGpu() = default;

// Outputs go before the textures attached to them: mDraw refers to both mTexture and mSparseness,
// so it is destroyed ahead of either.
StrokeBufferGpu::~StrokeBufferGpu()
{
    destroyPlaced();
    mDraw.destroy();
    mSparseClear.destroy();
    mSparseness.destroy();
    mStorage.destroy();
    mClear.destroy();
    mTexture.destroy();
}

bool StrokeBufferGpu::formatIsSupported(uint8_t format)
{
    return format == rux::PIXEL_FORMAT_R16 || format == rux::PIXEL_FORMAT_RGBA16 ||
           format == rux::PIXEL_FORMAT_RGBA_FLOAT16;
}

int StrokeBufferGpu::coverageBits() const
{
    return mValid ? int(rux::PixelFormatSizes[mFormat]) : 0;
}

bool StrokeBufferGpu::create(int width, int height, uint8_t format)
{
    // Dropping mValid first makes clear() take its rebuilding path even when the size and format
    // are unchanged. It also means a rejected request leaves the buffer unusable, although the
    // earlier textures still exist.
    mValid = false;
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        Log::error("Stroke buffer: %d x %d is outside 1..16384 texels a side", width, height);
        return false;
    }
    if (!formatIsSupported(format)) {
        Log::error("Stroke buffer: pixel format %u cannot hold coverage", unsigned(format));
        return false;
    }
    mFormat = format;
    mWidth = width;
    mHeight = height;
    // The program does not depend on size or format, so later calls reuse the one already loaded.
    if (!mStampShader)
        mStampShader = ShaderResource::create("data/shader/paint/strokeStamp.comp", ShaderResourceDesc());
    if (!mStampShader || !mStampShader->finalize()) {
        Log::error("Stroke buffer: the stamp program data/shader/paint/strokeStamp.comp is not usable");
        return false;
    }
    return clear();
}

// Has two paths. A valid buffer has its existing textures cleared through their outputs; otherwise
// everything is destroyed and made again from mWidth, mHeight and mFormat. The caller's output is
// put back after an in-place clear.
bool StrokeBufferGpu::clear()
{
    mDirectionLaid = false;
    // A texture of the same size is cleared where it lies, with no zeros to upload.
    if (mValid && mClear.valid(false)) {
        rux::Output* previous = rux::Render::getOutput();
        rux::Render::setOutput(&mClear);
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
        if (mPlacedClear.valid(false)) {
            rux::Render::setOutput(&mPlacedClear);
            rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
        }
        // No block is marked in a cleared buffer (0 is no pass's reference).
        rux::Render::setOutput(&mSparseClear);
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
        rux::Render::setOutput(previous);
        mStamped = false;
        return true;
    }
    // Stays false until every texture and output below exists, so a refusal halfway leaves a
    // buffer that the other methods reject.
    mValid = false;
    // A new size makes the placed colour anew when it is asked for again.
    destroyPlaced();
    mDraw.destroy();
    mSparseClear.destroy();
    mSparseness.destroy();
    mStorage.destroy();
    mClear.destroy();
    mTexture.destroy();
    rux::TextureDesc desc;
    // The narrowing is lossless because create() admits at most 16384 a side.
    desc.width = uint16_t(mWidth);
    desc.height = uint16_t(mHeight);
    desc.format = mFormat;
    desc.loadStore = true;
    desc.renderTarget = true;
    rux::OutputDesc storage;
    storage.loadStoreAttachments[0].texture = &mTexture;
    if (!mTexture.create(desc) || !mStorage.create(storage) || !mClear.create(&mTexture, nullptr)) {
        Log::error("Stroke buffer: the device refused a %d x %d coverage texture", mWidth, mHeight);
        return false;
    }
    if (!mDebugName.empty())
        mTexture.setDebugName(mDebugName.c_str());
    rux::TextureDesc sparse;
    sparse.width = sparse.height = uint16_t(kSparseBlocks);
    sparse.format = rux::PIXEL_FORMAT_R8;
    sparse.loadStore = true;
    sparse.renderTarget = true;
    // Dabs drawn as geometry write colour to the coverage and marks to the sparseness in one pass,
    // so both hang on this output. The compute pass uses mStorage instead, which has no
    // sparseness.
    rux::OutputDesc draw;
    draw.attachments[0].texture = &mTexture;
    draw.loadStoreAttachments[0].texture = &mSparseness;
    if (!mSparseness.create(sparse) || !mSparseClear.create(&mSparseness, nullptr) || !mDraw.create(draw)) {
        Log::error("Stroke buffer: the device refused the %d x %d stroke sparseness", kSparseBlocks, kSparseBlocks);
        return false;
    }
    mValid = true;
    // The new textures still need zeroing. With mValid set and mClear made, this second call takes
    // the in-place path, so the recursion ends after one step.
    return clear();
}

void StrokeBufferGpu::setDebugName(const char* name)
{
    mDebugName = name ? name : "";
    if (mTexture.valid(false) && !mDebugName.empty())
        mTexture.setDebugName(mDebugName.c_str());
}

// Also run when nothing was made or when only part of it was, from clear() and from a failed
// enablePlacedContent().
void StrokeBufferGpu::destroyPlaced()
{
    mPlacedClear.destroy();
    mPlacedOutput.destroy();
    mPlaced.destroy();
}

bool StrokeBufferGpu::enablePlacedContent()
{
    if (!mValid)
        return false;
    // mPlacedOutput is created last, so its being valid implies that the texture and its clearing
    // output exist too.
    if (mPlacedOutput.valid(false))
        return true;
    rux::TextureDesc desc;
    desc.width = uint16_t(mWidth);
    desc.height = uint16_t(mHeight);
    desc.format = rux::PIXEL_FORMAT_RGBA16;
    desc.renderTarget = true;
    rux::OutputDesc draw;
    draw.attachments[0].texture = &mPlaced;
    draw.loadStoreAttachments[0].texture = &mSparseness;
    if (!mPlaced.create(desc) || !mPlacedClear.create(&mPlaced, nullptr) || !mPlacedOutput.create(draw)) {
        destroyPlaced();
        Log::error("Stroke buffer: the device refused a %d x %d placed colour texture", mWidth, mHeight);
        return false;
    }
    // Only the new colour texture is zeroed here; coverage and marks already laid are kept.
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&mPlacedClear);
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::setOutput(previous);
    return true;
}

// Gathers usable dabs into batches and runs a pass whenever one is full, then once more for the
// rest. Fifteen usable dabs make passes of 13 and 2. A list with no usable dab still returns true
// and leaves mStamped as it was.
bool StrokeBufferGpu::stampDabs(const std::vector<StrokePoint>& dabs)
{
    if (!mValid)
        return false;
    float centres[kDabsPerPass * 4];
    float shapes[kDabsPerPass * 4];
    const int32_t size[2] = {mWidth, mHeight};
    size_t k = 0;
    // Texel bounds of the batch's dabs: a pass visits only those, not the whole tile.
    int32_t lo[2] = {mWidth, mHeight};
    // Low bounds start at the far edge and high ones at 0, an empty box that the first dab's min
    // and max replace. runPass restores this state for the next batch.
    int32_t hi[2] = {0, 0};
    // Captures by reference, so it sees the current arrays, count and bounds. It leaves no output
    // bound instead of restoring the caller's.
    auto runPass = [&]() {
        mStamped = true;
        rux::Render::setOutput(&mStorage);
        rux::Render::setShader(&mStampShader->getShader());
        rux::Render::setParam2i(RUX_PARAM("uSize"), size);
        rux::Render::setParam2i(RUX_PARAM("uOrigin"), lo);
        rux::Render::setParam2i(RUX_PARAM("uEnd"), hi);
        rux::Render::setParam1i(RUX_PARAM("uDabCount"), int32_t(k));
        rux::Render::setParam4f(RUX_PARAM("uStampDab"), centres, uint32_t(kDabsPerPass));
        rux::Render::setParam4f(RUX_PARAM("uStampShape"), shapes, uint32_t(kDabsPerPass));
        // Group counts divide the box by 8, rounding up: a box from 3 to 20 is 17 texels wide and
        // takes (17 + 7) / 8 = 3 groups. uEnd carries the exact end, since the groups can reach
        // past it.
        rux::Render::dispatch(uint32_t(hi[0] - lo[0] + 7) / 8, uint32_t(hi[1] - lo[1] + 7) / 8, 1);
        rux::Render::setOutput(nullptr);
        k = 0;
        lo[0] = mWidth, lo[1] = mHeight, hi[0] = hi[1] = 0;
    };
    // Whole arrays are uploaded even for a short batch, and the last two components of each shape
    // are not written below, so they need a defined value. After a full pass old dabs remain
    // behind the new ones; uDabCount tells how many count.
    std::memset(centres, 0, sizeof(centres));
    std::memset(shapes, 0, sizeof(shapes));
    for (const StrokePoint& dab : dabs) {
        const float values[] = {dab.uvPosition.x, dab.uvPosition.y, dab.radius, dab.flow, dab.hardness,
                                dab.tightness};
        bool finite = true;
        for (float v : values)
            finite = finite && std::isfinite(v);
        // Writing the test as a negated comparison rejects zero and negative radii alike.
        if (!finite || !(dab.radius > 0.0f))
            continue;
        // The tip is 0 from one radius out; a texel beyond the rim is never touched.
        const double rTex = double(dab.radius) * double(mHeight);
        // Texel centres lie at half steps, hence the - 0.5. On a 64 x 32 tile, u 0.5 and radius
        // 0.1 give cx 31.5 and rTex 3.2, so x runs from 28 up to but not including 36. Doubles
        // hold even a huge radius, and clamping to the tile comes before the casts to int32_t,
        // which could otherwise overflow.
        const double cx = double(dab.uvPosition.x) * double(mWidth) - 0.5;
        const double cy = double(dab.uvPosition.y) * double(mHeight) - 0.5;
        const double x0 = std::max(0.0, std::floor(cx - rTex));
        const double x1 = std::min(double(mWidth), std::ceil(cx + rTex) + 1.0);
        const double y0 = std::max(0.0, std::floor(cy - rTex));
        const double y1 = std::min(double(mHeight), std::ceil(cy + rTex) + 1.0);
        // A dab wholly off the tile has an empty box and takes no place in the batch.
        if (!(x0 < x1) || !(y0 < y1))
            continue;
        lo[0] = std::min(lo[0], int32_t(x0));
        lo[1] = std::min(lo[1], int32_t(y0));
        hi[0] = std::max(hi[0], int32_t(x1));
        hi[1] = std::max(hi[1], int32_t(y1));
        float* c = &centres[k * 4];
        c[0] = dab.uvPosition.x;
        c[1] = dab.uvPosition.y;
        c[2] = dab.radius;
        c[3] = dab.flow;
        shapes[k * 4] = dab.hardness;
        shapes[k * 4 + 1] = dab.tightness;
        if (++k == kDabsPerPass)
            runPass();
    }
    if (k > 0)
        runPass();
    return true;
}

// Leaves mStamped and mDirectionLaid alone, because the coverage they describe is still there.
bool StrokeBufferGpu::clearSparseness()
{
    if (!mValid || !mSparseClear.valid(false))
        return false;
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&mSparseClear);
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::setOutput(previous);
    return true;
}

// Makes the three states once and reports whether all are usable; callers must check it before
// pushQuadStates().
bool StrokeBufferGpu::quadStatesReady()
{
    if (!mZeroBlend.valid(false)) {
        rux::BlendStateDesc blend;
        blend.blendEnable = 0;
        blend.writeMask = 0x0F;
        rux::RasterStateDesc raster;
        raster.cullMode = 0;
        rux::DepthStencilStateDesc depth;
        depth.depthTest = 0;
        depth.depthWrite = 0;
        mZeroBlend.create(blend);
        mZeroRaster.create(raster);
        mZeroDepth.create(depth);
    }
    return mZeroBlend.valid(false) && mZeroRaster.valid(false) && mZeroDepth.valid(false);
}

// Expects the caller to have bound the program and pushed the states, and leaves `output` bound.
// No vertex layout is set: the draw is just 6 vertices for each of 32 x 32 blocks, 6144 in all.
void StrokeBufferGpu::drawBlocks(rux::Output& output, const rux::Texture* source, int32_t mode, uint8_t ref)
{
    const int32_t size[2] = {mWidth, mHeight};
    rux::Render::setOutput(&output);
    if (source)
        rux::Render::setParamTex(RUX_PARAM("tStrokeBuffer"), source);
    rux::Render::setParamTex(RUX_PARAM("uSparseness"), &mSparseness);
    rux::Render::setParam1i(RUX_PARAM("uSparseMode"), mode);
    rux::Render::setParam1i(RUX_PARAM("uSparseRef"), int32_t(ref));
    rux::Render::setParam2i(RUX_PARAM("uSparseTileSize"), size);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    // With mode 0 only the marked blocks' quads rasterise (sparsequads.vert).
    rux::Render::draw(6u * uint32_t(kSparseBlocks) * uint32_t(kSparseBlocks));
}

void StrokeBufferGpu::pushQuadStates()
{
    rux::Render::pushRasterState(&mZeroRaster);
    rux::Render::pushBlendState(&mZeroBlend);
    rux::Render::pushDepthStencilState(&mZeroDepth);
}

// Unbinds the program, then pops in the reverse order of pushQuadStates().
void StrokeBufferGpu::popQuadStates()
{
    rux::Render::setShader(nullptr);
    rux::Render::popDepthStencilState();
    rux::Render::popBlendState();
    rux::Render::popRasterState();
}

bool StrokeBufferGpu::zeroMarkedBlocks(uint8_t ref)
{
    if (!mValid)
        return false;
    // Compute dabs leave no marks, so zeroing by mark would miss them.
    if (mStamped)
        return clear();
    if (!mZeroShader)
        mZeroShader = makeSparseQuadsProgram("data/shader/paint/zerostrokebuffer.frag", "StrokeBuffer Zeroer");
    if (!mZeroShader || !mZeroShader->finalize() || !quadStatesReady()) {
        // The failure is logged once per buffer, as this may be called again and again; each call
        // still returns false.
        if (!mZeroerReported)
            Log::error("Stroke buffer: the zeroer data/shader/paint/zerostrokebuffer.frag is not usable");
        mZeroerReported = true;
        return false;
    }
    rux::Output* previous = rux::Render::getOutput();
    // Drawing goes through the clearing outputs, not mDraw or mPlacedOutput, because those attach
    // the sparseness for writing while the program reads it here. The marks themselves stay set.
    pushQuadStates();
    // The placed colour lies in the same blocks as the coverage.
    for (rux::Output* output : {&mClear, &mPlacedClear}) {
        if (!output->valid(false))
            continue;
        rux::Render::setShader(&mZeroShader->getShader());
        drawBlocks(*output, nullptr, 0, ref);
    }
    popQuadStates();
    rux::Render::setOutput(previous);
    return true;
}

// Shared by the mask and the preview picture, which differ only in their CoverageProgram. The
// program is made on first use and kept there, along with whether its failure has been logged.
bool StrokeBufferGpu::drawCoverage(rux::Output& target, CoverageProgram& program)
{
    if (!mValid)
        return false;
    if (!program.shader)
        program.shader = makeSparseQuadsProgram(program.fragment, program.debugName);
    if (!program.shader || !program.shader->finalize() || !quadStatesReady()) {
        if (!program.reported)
            Log::error("Stroke buffer: the program %s is not usable", program.fragment);
        program.reported = true;
        return false;
    }
    rux::Output* previous = rux::Render::getOutput();
    pushQuadStates();
    rux::Render::setShader(&program.shader->getShader());
    // Tells the program whether red is plain coverage or the running sum, the same choice
    // download() makes on the CPU.
    rux::Render::setParam1i(RUX_PARAM("uCoverageSummed"), mDirectionLaid ? 1 : 0);
    // Every block: a stamped buffer carries no marks.
    drawBlocks(target, &mTexture, 1, 0);
    popQuadStates();
    rux::Render::setOutput(previous);
    return true;
}

bool StrokeBufferGpu::drawCoverageMask(rux::Output& target)
{
    return drawCoverage(target, mMaskProgram);
}

bool StrokeBufferGpu::drawPreviewPicture(rux::Output& target)
{
    return drawCoverage(target, mPictureProgram);
}

std::vector<float> StrokeBufferGpu::download()
{
    if (!mValid)
        return {};
    rux::Render::finish();
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(mTexture, false);
    const size_t count = size_t(mWidth) * size_t(mHeight);
    // Four-channel formats are read whole, and the loop below steps over the other three channels
    // to pick the first.
    const size_t components = mFormat == rux::PIXEL_FORMAT_R16 ? 1 : 4;
    // The size check keeps the memcpy below from reading past a smaller image.
    if (!image || image->getDataSize() < count * components * sizeof(uint16_t))
        return {};
    std::vector<uint16_t> raw(count * components);
    std::memcpy(raw.data(), image->getData(), raw.size() * sizeof(uint16_t));
    std::vector<float> coverage(count);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t v = raw[i * components];
        coverage[i] = mFormat == rux::PIXEL_FORMAT_RGBA_FLOAT16 ? HalfFloat::toFloat(v) : float(v) / 65535.0f;
        // Two dabs of coverage 0.5 each add 0.693 to the sum; 1 - exp(-1.386) gives 0.75, the same
        // as 1 - 0.5 * 0.5.
        if (mDirectionLaid)
            coverage[i] = std::clamp(1.0f - std::exp(-coverage[i]), 0.0f, 1.0f);
    }
    return coverage;
}

// One byte per block, 1024 in all whatever the tile's size. After compute dabs the marks do not
// tell where coverage lies; blocksMarked() says whether they do.
std::vector<uint8_t> StrokeBufferGpu::downloadSparseness()
{
    if (!mValid)
        return {};
    rux::Render::finish();
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(mSparseness, false);
    const size_t count = size_t(kSparseBlocks) * size_t(kSparseBlocks);
    if (!image || image->getDataSize() < count)
        return {};
    std::vector<uint8_t> marks(count);
    std::memcpy(marks.data(), image->getData(), count);
    return marks;
}

}  // namespace qorv
