/*
 * Finds the chunks of a texture that hold something, reads them back, and draws stored chunks into
 * a texture again. A shader pass renders a small grid with one hash per chunk, where 0 means
 * empty; that map decides which chunks are downloaded and by which route. Updating an image and
 * redrawing a target both compare these hashes with stored ones to skip unchanged chunks. Maps are
 * read back with the last grid row first, so lookups use rows - 1 - cy, while chunk positions
 * count from the first row. Passes bind their target through OutputScope, and the programs are
 * cached per device.
 */
#include "image/texture/SparseImageGpu.h"

#include "image/texture/SparseGpuSupport.h"

#include "core/Log.h"
#include "image/ImageEditor.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Output.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"

#include <algorithm>
#include <cstring>

namespace qorv {
namespace {

using namespace rux::literals;

// Builds a sparse image with its chunk size and sRGB choice set before the chunks go in.
class SparseImageBuilder : public SparseImage {
public:
    void build(const std::vector<SubImage>& chunks, const ImageDesc& desc, uint32_t chunkSize, bool sRGB)
    {
        // Set before fromChunks runs, which would otherwise take the height of the first chunk as
        // the chunk size.
        mChunkSize = chunkSize;
        mSRGB = sRGB;
        fromChunks(chunks, desc);
    }
    void append(const std::vector<SubBlob>& kept)
    {
        // Must follow build, because fromChunks empties the list. The combined list is sorted
        // again since the kept chunks belong between the new ones.
        mChunks.insert(mChunks.end(), kept.begin(), kept.end());
        std::stable_sort(mChunks.begin(), mChunks.end(), compareBlobs);
    }
};

// The values index the program cache, so kProgramCount has to stay last.
enum Program { kChunkHash, kCompare, kMemmov, kChunkHashCoverage, kCoverageSecondPass, kProgramCount };
// Made on first use, for as long as the device lives.
struct SparseImageGpuShared {
    SmartReference<ShaderResource> programs[kProgramCount];
    SmartReference<TextureResource> zeroTexture;  // 4 x 4 zeros drawn over emptied chunks
};
// While set, updateWithDiff logs stored chunks that no longer match the texture; the update itself
// runs the same way.
bool sUndoVerificationPass = false;

SparseImageGpuShared& sparseImageGpuShared()
{
    return DeviceResident<SparseImageGpuShared>::instance();
}

rux::Shader* program(Program which)
{
    // A reference to the cache slot, so the assignments below fill the cache. A failed creation
    // leaves the slot empty and the next call tries again.
    SmartReference<ShaderResource>& shader = sparseImageGpuShared().programs[which];
    if (!shader) {
        ShaderResourceDesc desc;
        // The second coverage pass gets both defines: it still measures coverage, but from the
        // results of the first pass.
        if (which == kChunkHashCoverage || which == kCoverageSecondPass)
            desc.defines.emplace_back("MEASURE_COVERAGE", "");
        if (which == kCoverageSecondPass)
            desc.defines.emplace_back("COVERAGE_SECOND_PASS", "");
        if (which == kCompare)
            shader = ShaderResource::create("data/shader/paint/quad.vert", "data/shader/paint/memcmp.frag", desc);
        else if (which == kMemmov)
            shader = ShaderResource::create("data/shader/paint/memmov.vert", "data/shader/paint/memmov.frag", desc);
        else
            shader = ShaderResource::create("data/shader/paint/quad.vert", "data/shader/paint/chunkhash.frag", desc);
        if (!shader)
            return nullptr;
    }
    // Finalizing is asked for on each request, so a cached shader that does not finalize yields
    // null here rather than being bound.
    return shader->finalize() ? &shader->getShader() : nullptr;
}

// 100 pixels in chunks of 64 give 163 / 64 = 2, which counts the partial chunk at the edge.
uint32_t ceilDiv(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

}  // namespace

namespace sparsegpu {

// The output, shader and view are saved in the initialiser list, before the body binds anything,
// so nested scopes unwind correctly.
OutputScope::OutputScope(rux::Texture* target, rux::Texture* second, uint16_t slice)
    : mSavedOutput(rux::Render::getOutput()), mSavedShader(rux::Render::getShader()),
      mSavedView(rux::Render::getViewRect())
{
    rux::OutputDesc desc;
    desc.attachments[0].texture = target;
    desc.attachments[0].slice = slice;
    desc.attachments[1].texture = second;
    mOk = mOutput.create(desc);
    // When the output cannot be created nothing is bound, and a draw would land on the previous
    // output. Callers therefore test ok() before they clear or draw.
    if (mOk) {
        rux::Render::setOutput(&mOutput);
        // Must come after setOutput, because the rectangle is that of the output now bound.
        rux::Render::setViewRect(rux::Render::getOutputRect());
    }
}

OutputScope::~OutputScope()
{
    rux::Render::setShader(mSavedShader);
    // The previous output is bound again before mOutput, a member, is destroyed after this body.
    rux::Render::setOutput(mSavedOutput);
    rux::Render::setViewRect(mSavedView);
}

void drawQuad()
{
    // Without vertex data the vertex shader has to derive the six corners from the vertex number.
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(6);
}

rux::Shader* memmovProgram()
{
    return program(kMemmov);
}

void copyRect(rux::Shader* shader, const rux::Texture& source, uint32_t sx, uint32_t sy, uint32_t w, uint32_t h,
              uint32_t targetWidth, uint32_t targetHeight, uint32_t dx, uint32_t dy)
{
    const rux::TextureDesc& sd = source.getDesc();
    // Destination in fractions of the target: in a 512-wide target, dx = 128 and w = 64 give 0.25
    // and 0.125.
    const float dest[4] = {(float)dx / targetWidth, (float)dy / targetHeight, (float)w / targetWidth,
                           (float)h / targetHeight};
    // The source is addressed from the opposite vertical end, hence the start at 1 - sy / height
    // and the negative height. For a source 256 high, sy = 64 and h = 64 run from 0.75 down to
    // 0.5.
    const float from[4] = {(float)sx / sd.width, 1.0f - (float)sy / sd.height, (float)w / sd.width,
                           -(float)h / sd.height};
    rux::Render::setShader(shader);
    rux::Render::setParam4f("uDestRect"_sp, dest);
    rux::Render::setParam4f("uSourceRect"_sp, from);
    rux::Render::setParamTex("tSource"_sp, &source);
    drawQuad();
}

}  // namespace sparsegpu

using sparsegpu::copyRect;
using sparsegpu::drawQuad;
using sparsegpu::OutputScope;

namespace {

SmartReference<TextureResource> makeTarget(uint32_t cols, uint32_t rows, uint8_t format)
{
    rux::TextureDesc desc;
    // Sizes are held in 16 bits and a larger one would be cut, which is why the map functions
    // refuse grids with a side above 65535.
    desc.width = (uint16_t)cols;
    desc.height = (uint16_t)rows;
    desc.format = format;
    desc.renderTarget = true;
    return TextureResource::create(desc, nullptr, 0, 1001);
}

// A cols x rows render target of the given format, cleared to zero, filled by one pass
// of the program. Coverage programs also fill `coverage` (made here, one 16-bit channel)
// and the second pass reads the first pass's coverage from `sourceCoverage`.
SmartReference<TextureResource> renderGrid(Program which, uint32_t cols, uint32_t rows, uint8_t format,
                                  rux::Texture* source, rux::Texture* other, uint32_t chunkWidth,
                                  uint32_t chunkHeight, const float user[4],
                                  SmartReference<TextureResource>* coverage = nullptr,
                                  rux::Texture* sourceCoverage = nullptr, const int32_t* fullSize = nullptr)
{
    rux::Shader* shader = program(which);
    if (!shader)
        return nullptr;
    SmartReference<TextureResource> map = makeTarget(cols, rows, format);
    if (!map)
        return nullptr;
    // These two programs write a second attachment, so the caller must pass a non-null coverage
    // pointer. The second pass also needs sourceCoverage and fullSize.
    const bool measures = which == kChunkHashCoverage || which == kCoverageSecondPass;
    if (measures) {
        *coverage = makeTarget(cols, rows, rux::PIXEL_FORMAT_R16);
        if (!*coverage)
            return nullptr;
    }
    {
        // The inner block ends the scope before the map is returned, so the earlier output is
        // bound again when the caller downloads the grid.
        OutputScope scope(&map->getTexture(), measures ? &(*coverage)->getTexture() : nullptr);
        if (!scope.ok())
            return nullptr;
        rux::Render::clear(measures ? rux::CLEAR_COLOR_ALL : rux::CLEAR_COLOR0, 0, 0, 0, 0);
        rux::Render::setShader(shader);
        const rux::TextureDesc& sd = source->getDesc();
        // This is the size of the texture bound as source. In the second pass that is the block
        // grid, so the size of the real texture travels separately in uFullSize.
        const int32_t size[2] = {(int32_t)sd.width, (int32_t)sd.height};
        const int32_t chunk[2] = {(int32_t)chunkWidth, (int32_t)chunkHeight};
        rux::Render::setParam2i("uSourceSize"_sp, size);
        rux::Render::setParam1i("uComponents"_sp, (int32_t)rux::TextureDesc::getPixelFormatChannelCount(sd.format));
        rux::Render::setParam2i("uChunkSize"_sp, chunk);
        rux::Render::setParamTex("tSource"_sp, source);
        if (other)
            rux::Render::setParamTex("tOther"_sp, other);
        if (which == kCoverageSecondPass) {
            rux::Render::setParamTex("tCoverage"_sp, sourceCoverage);
            rux::Render::setParam2i("uFullSize"_sp, fullSize);
        }
        if (which != kCompare) {
            // Without user values zeros are set explicitly, so values from an earlier draw with
            // this program cannot carry over.
            const float zero[4] = {0, 0, 0, 0};
            rux::Render::setParam4f("uUser"_sp, user ? user : zero);
        }
        drawQuad();
    }
    return map;
}

// The grid read back with row i holding grid row (rows - 1 - i).
SmartReference<Image> readGrid(TextureResource* map, uint32_t cols, uint32_t rows)
{
    // Accepting null lets callers pass the result of renderGrid straight in, with a failed pass
    // ending as a null map.
    if (!map)
        return nullptr;
    // Downloaded rows come in memory order (grid row 0 first); callers take the last
    // grid row first, as a render-target read-back delivers it.
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(map, false);
    if (!image || image->getWidth() != cols || image->getHeight() != rows)
        return nullptr;
    // With three rows, grid row 0 ends up in image row 2. Code that indexes a map depends on this
    // order.
    if (!ImageEditor::flipVertical(image.get()))
        return nullptr;
    return image;
}

bool usableSource(rux::Texture* texture)
{
    return texture && texture->valid(false) && texture->getDesc().type == rux::TEXTURE_2D;
}

}  // namespace

void releaseSparseImageGpuPrograms() { DeviceResident<SparseImageGpuShared>::release(); }

SmartReference<Image> getSparseChunkMap(rux::Texture* texture, uint32_t chunkWidth, uint32_t chunkHeight,
                                        const float user[4])
{
    // A null coverage pointer selects the programs that only hash, with no second attachment.
    return getSparseChunkMap(texture, chunkWidth, chunkHeight, nullptr, user);
}

SmartReference<Image> getSparseChunkMap(rux::Texture* texture, uint32_t chunkWidth, uint32_t chunkHeight,
                                        float* meanCoverage, const float user[4])
{
    if (!usableSource(texture) || chunkWidth == 0 || chunkHeight == 0)
        return nullptr;
    const uint32_t width = texture->getDesc().width, height = texture->getDesc().height;
    const uint32_t cols = ceilDiv(width, chunkWidth);
    const uint32_t rows = ceilDiv(height, chunkHeight);
    // The grid becomes a render target whose sides must fit 16 bits.
    if (cols == 0 || rows == 0 || cols > 65535 || rows > 65535)
        return nullptr;
    SmartReference<TextureResource> coverage;
    SmartReference<Image> map;
    // Large chunks (sides multiples of 16) are reduced in two steps: 16 x 16 blocks
    // first, then the blocks' hashes per chunk, so no shader invocation loops over a
    // whole large chunk.
    if (chunkWidth >= 16 && chunkHeight >= 16 && chunkWidth * chunkHeight > 1024 && chunkWidth % 16 == 0 &&
        chunkHeight % 16 == 0) {
        // For a 1000 x 1000 texture and 256-pixel chunks the block grid is 63 x 63 and the final
        // one 4 x 4. Each pass then reads at most 256 texels per cell instead of 65536 at once.
        const uint32_t bw = ceilDiv(width, 16), bh = ceilDiv(height, 16);
        SmartReference<TextureResource> blockCoverage;
        // The user values go to this pass only, as it is the one that reads the texture's own
        // pixels; the second pass gets null and so zeros.
        SmartReference<TextureResource> blocks =
            renderGrid(meanCoverage ? kChunkHashCoverage : kChunkHash, bw, bh, rux::PIXEL_FORMAT_RG16, texture,
                       nullptr, 16, 16, user, &blockCoverage);
        if (!blocks)
            return nullptr;
        // The block grid rounds partial blocks up, so the exact texture size cannot be worked out
        // from it and is handed on.
        const int32_t fullSize[2] = {(int32_t)width, (int32_t)height};
        // The temporary target lives until the end of this whole expression, so the pointer from
        // get() stays valid while readGrid downloads it.
        map = readGrid(renderGrid(meanCoverage ? kCoverageSecondPass : kChunkHash, cols, rows,
                                  rux::PIXEL_FORMAT_RG16, &blocks->getTexture(), nullptr, chunkWidth / 16,
                                  chunkHeight / 16, nullptr, &coverage,
                                  blockCoverage ? &blockCoverage->getTexture() : nullptr, fullSize)
                           .get(),
                       cols, rows);
    } else {
        map = readGrid(renderGrid(meanCoverage ? kChunkHashCoverage : kChunkHash, cols, rows, rux::PIXEL_FORMAT_RG16,
                                  texture, nullptr, chunkWidth, chunkHeight, user, &coverage)
                           .get(),
                       cols, rows);
    }
    if (map && meanCoverage) {
        *meanCoverage = 0.0f;
        // No flip is needed here because a sum does not depend on row order. If this read-back
        // fails, the mean stays 0 and the map is still returned.
        SmartReference<Image> values = coverage ? LayerPaintSupport::downloadTexture(coverage.get(), false) : nullptr;
        if (values && values->getFormat() == rux::PIXEL_FORMAT_R16) {
            const uint16_t* v = (const uint16_t*)values->getData();
            // Two full cells out of four sum to 131070; divided by 4 and by 65535 that gives a
            // mean of 0.5.
            double sum = 0.0;
            for (uint32_t i = 0; i < cols * rows; ++i)
                sum += v[i];
            *meanCoverage = float(sum / double(cols * rows) / 65535.0);
        }
    }
    return map;
}

SmartReference<Image> getSparseDiffMap(rux::Texture* a, rux::Texture* b, uint32_t chunkSize)
{
    if (!usableSource(a) || !usableSource(b) || chunkSize == 0)
        return nullptr;
    const rux::TextureDesc &da = a->getDesc(), &db = b->getDesc();
    // Cells are compared position by position, so textures of different size or format have no
    // diff map.
    if (da.width != db.width || da.height != db.height || da.format != db.format)
        return nullptr;
    const uint32_t cols = ceilDiv(da.width, chunkSize), rows = ceilDiv(da.height, chunkSize);
    if (cols > 65535 || rows > 65535)
        return nullptr;
    return readGrid(renderGrid(kCompare, cols, rows, rux::PIXEL_FORMAT_R8, a, b, chunkSize, chunkSize, nullptr).get(),
                    cols, rows);
}

namespace {

// The texture's chunk map (computed when none is given), or null when the map does not
// belong to this texture and chunk size (it would cut chunks outside the image).
SmartReference<Image> matchingMap(rux::Texture* texture, uint32_t chunkSize, Image* given)
{
    SmartReference<Image> map = given;
    if (!map)
        map = getSparseChunkMap(texture, chunkSize, chunkSize);
    const uint32_t cols = ceilDiv(texture->getDesc().width, chunkSize);
    const uint32_t rows = ceilDiv(texture->getDesc().height, chunkSize);
    // The format matters as much as the size: two 16-bit channels make the 4 bytes per cell that
    // callers read as one uint32_t. The content of a given map is not compared with the texture.
    if (!map || map->getWidth() != cols || map->getHeight() != rows || map->getFormat() != rux::PIXEL_FORMAT_RG16)
        return nullptr;
    return map;
}

// A w x h image cut out of pixels at (x, y), rows in the same order.
SmartReference<Image> cutChunk(const Image& pixels, uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    SmartReference<Image> chunk = Image::create(ImageDesc(w, h, pixels.getFormat()), "sparse chunk");
    if (!chunk)
        return nullptr;
    // Each side steps by its own row size, because the chunk's rows are shorter than those of its
    // source. There is no bounds test, so callers clip w and h first.
    const uint32_t pixelSize = pixels.getPixelSize();
    for (uint32_t row = 0; row < h; ++row)
        std::memcpy(chunk->getData() + (uint64_t)row * chunk->getRowSize(),
                    pixels.getData() + (uint64_t)(y + row) * pixels.getRowSize() + (uint64_t)x * pixelSize,
                    (size_t)w * pixelSize);
    return chunk;
}

}  // namespace

std::vector<SparseImage::SubImage> getSparseChunks(rux::Texture* texture, uint32_t chunkSize, Image* mapIn)
{
    std::vector<SparseImage::SubImage> chunks;
    if (!usableSource(texture) || chunkSize == 0)
        return chunks;
    SmartReference<Image> map = matchingMap(texture, chunkSize, mapIn);
    if (!map)
        return chunks;
    const uint32_t width = texture->getDesc().width, height = texture->getDesc().height;
    const uint32_t cols = ceilDiv(width, chunkSize), rows = ceilDiv(height, chunkSize);
    const uint32_t* cells = (const uint32_t*)map->getData();
    // An entirely empty map ends the work here and saves downloading the texture.
    bool any = false;
    for (uint32_t i = 0; i < cols * rows && !any; ++i)
        any = cells[i] != 0;
    if (!any)
        return chunks;
    SmartReference<Image> pixels = LayerPaintSupport::downloadTexture(*texture, false);
    if (!pixels || pixels->getWidth() != width || pixels->getHeight() != height)
        return chunks;
    for (uint32_t cy = 0; cy < rows; ++cy) {
        for (uint32_t cx = 0; cx < cols; ++cx) {
            // With four rows, chunk row 0 is found in map row 3.
            const uint32_t hash = cells[(rows - 1 - cy) * cols + cx];
            if (hash == 0)
                continue;
            // Edge chunks are cut to what is left: a 100-wide texture with 64-pixel chunks has a
            // second column 36 wide.
            const uint32_t w = std::min(chunkSize, width - cx * chunkSize);
            const uint32_t h = std::min(chunkSize, height - cy * chunkSize);
            if (SmartReference<Image> chunk = cutChunk(*pixels, cx * chunkSize, cy * chunkSize, w, h))
                chunks.push_back({(int32_t)(cx * chunkSize), (int32_t)(cy * chunkSize), hash, chunk});
        }
    }
    return chunks;
}

namespace {

uint32_t occupiedCells(const Image& map)
{
    const uint32_t* cells = (const uint32_t*)map.getData();
    uint32_t k = 0;
    // The result ranges from 0 to the cell count; a cell counts as occupied when either of its two
    // channels is non-zero.
    for (uint32_t i = 0; i < map.getWidth() * map.getHeight(); ++i)
        k += cells[i] != 0;
    return k;
}

}  // namespace

std::vector<SparseImage::SubImage> getSparseChunks2(rux::Texture* texture, uint32_t chunkSize, Image* mapIn)
{
    std::vector<SparseImage::SubImage> chunks;
    if (!usableSource(texture) || chunkSize == 0)
        return chunks;
    SmartReference<Image> map = matchingMap(texture, chunkSize, mapIn);
    if (!map)
        return chunks;
    const rux::TextureDesc& td = texture->getDesc();
    const uint32_t width = td.width, height = td.height, c = chunkSize;
    const uint32_t cols = ceilDiv(width, c), rows = ceilDiv(height, c);
    const uint32_t k = occupiedCells(*map);
    if (k == 0)
        return chunks;
    // Finds the smallest square grid with room for k chunks: k = 10 gives t = 4, which leaves six
    // slots unused.
    uint32_t t = 1;
    while (t * t < k)
        ++t;
    // A packed target larger than any texture side falls back to the whole read-back.
    if ((uint64_t)t * c > 16384)
        return getSparseChunks(texture, chunkSize, map.get());
    rux::Shader* shader = program(kMemmov);
    if (!shader)
        return chunks;
    // Starting from the source's own description keeps format and sRGB choice the same, so the
    // packed pixels can be cut out as if they came from the texture.
    rux::TextureDesc pd = td;
    pd.width = pd.height = (uint16_t)(t * c);
    pd.mipLevels = 1;
    pd.renderTarget = true;
    SmartReference<TextureResource> packed = TextureResource::create(pd, nullptr, 0, 1001);
    if (!packed)
        return chunks;
    struct Slot {
        uint32_t cx, cy, hash;
    };
    // The position in this list is also the slot number in the packed target. Drawing and cutting
    // both derive their place from it, so the list must not change in between.
    std::vector<Slot> slots;
    const uint32_t* cells = (const uint32_t*)map->getData();
    for (uint32_t cy = 0; cy < rows; ++cy)
        for (uint32_t cx = 0; cx < cols; ++cx)
            if (uint32_t hash = cells[(rows - 1 - cy) * cols + cx])
                slots.push_back({cx, cy, hash});
    {
        OutputScope scope(&packed->getTexture());
        if (!scope.ok())
            return chunks;
        // Edge chunks do not fill their slot and some slots may stay unused, so the target starts
        // from zero.
        rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
        for (size_t n = 0; n < slots.size(); ++n) {
            const Slot& s = slots[n];
            const uint32_t w = std::min(c, width - s.cx * c), h = std::min(c, height - s.cy * c);
            // Slot n sits in column n % t and row n / t: with t = 4 and c = 64, slot 5 goes to
            // (64, 64).
            copyRect(shader, *texture, s.cx * c, s.cy * c, w, h, t * c, t * c, uint32_t(n % t) * c,
                     uint32_t(n / t) * c);
        }
    }
    // Downloaded only after the scope has closed, when the packed target is no longer the bound
    // output.
    SmartReference<Image> pixels = LayerPaintSupport::downloadTexture(packed.get(), false);
    if (!pixels || pixels->getWidth() != t * c || pixels->getHeight() != t * c)
        return chunks;
    for (size_t n = 0; n < slots.size(); ++n) {
        const Slot& s = slots[n];
        const uint32_t w = std::min(c, width - s.cx * c), h = std::min(c, height - s.cy * c);
        // Pixels come from the slot in the packed image, but the chunk is recorded with its
        // position in the original texture.
        if (SmartReference<Image> chunk = cutChunk(*pixels, uint32_t(n % t) * c, uint32_t(n / t) * c, w, h))
            chunks.push_back({(int32_t)(s.cx * c), (int32_t)(s.cy * c), s.hash, chunk});
    }
    return chunks;
}

std::vector<SparseImage::SubImage> getOccupiedChunks(rux::Texture* texture, uint32_t chunkSize, Image* map)
{
    // Here a null map means no chunks, whereas the two functions called below would compute one
    // themselves.
    if (!map)
        return {};
    // Counted in 64 bits. With 400 cells, 100 occupied ones (0.25) take the packed route and 200
    // (0.5) the full download.
    const uint64_t cells = (uint64_t)map->getWidth() * map->getHeight();
    // Few occupied chunks: pack them and read back only those; else the whole texture.
    if (cells != 0 && (double)occupiedCells(*map) / (double)cells < 0.3)
        return getSparseChunks2(texture, chunkSize, map);
    return getSparseChunks(texture, chunkSize, map);
}

void setUndoVerificationPass(bool running)
{
    sUndoVerificationPass = running;
}

bool subImageToTexture(const Image* image, const rux::TextureDesc& desc, SmartReference<TextureResource>& texture)
{
    if (!image || image->getWidth() == 0 || image->getHeight() == 0 || image->getWidth() > 65535 ||
        image->getHeight() > 65535)
        return false;
    rux::TextureDesc td;
    td.width = (uint16_t)image->getWidth();
    td.height = (uint16_t)image->getHeight();
    td.format = image->getFormat();
    // Only the sRGB choice comes from desc; size and format are those of the image.
    td.sRGB = desc.sRGB;
    // Despite its name this refers to the caller's image itself, not to a copy of its pixels. The
    // cast is needed because the reference type is to a non-const Image.
    SmartReference<Image> copy(const_cast<Image*>(image));
    SmartReference<TextureResource> made = TextureResource::create(td, copy, 0, 1001);
    if (!made)
        return false;
    // Assigned only after creation succeeded, so on failure the caller keeps the texture it had.
    texture = made;
    return true;
}

SparseImage sparseImageFromTexture(rux::Texture* texture, uint32_t chunkSize)
{
    // The builder adds no data members, so returning it as a plain SparseImage loses nothing.
    SparseImageBuilder result;
    if (!usableSource(texture))
        return result;
    const rux::TextureDesc& desc = texture->getDesc();
    // A chunk is no larger than the shorter side: asking for 256 on a 512 x 128 texture gives 128,
    // and that size is what the image records.
    chunkSize = std::min<uint32_t>({chunkSize, desc.width, desc.height});
    if (chunkSize == 0)
        return result;
    SmartReference<Image> map = getSparseChunkMap(texture, chunkSize, chunkSize);
    std::vector<SparseImage::SubImage> chunks;
    if (map)
        chunks = getOccupiedChunks(texture, chunkSize, map.get());
    // Runs even when the map failed or was empty; the result then has a size but no chunks.
    result.build(chunks, ImageDesc(desc), chunkSize, desc.sRGB);
    return result;
}

void SparseImage::updateWithDiff(rux::Texture* texture)
{
    SparseImage& image = *this;
    if (!usableSource(texture))
        return;
    const rux::TextureDesc& td = texture->getDesc();
    // A reference into this very object, so the object may be reassigned only once desc is no
    // longer needed.
    const ImageDesc& desc = image.getDesc();
    const uint32_t c = image.getChunkSize();
    if (c == 0 || image.isSRGB() != td.sRGB || desc.width != td.width || desc.height != td.height ||
        desc.format != td.format) {
        image = sparseImageFromTexture(texture, c);
        return;
    }
    SmartReference<Image> map = getSparseChunkMap(texture, c, c);
    if (!map) {
        image = sparseImageFromTexture(texture, c);
        return;
    }
    const uint32_t cols = map->getWidth(), rows = map->getHeight();
    // The map belongs to this call, so its cells can be overwritten to mark chunks as done.
    uint32_t* cells = (uint32_t*)map->getData();
    // Chunks whose hash is unchanged keep their blob; their cells are cleared so only
    // new and changed chunks are read back. Emptied chunks (cell 0) are dropped.
    std::vector<SparseImage::SubBlob> kept;
    for (uint32_t i = 0; i < image.getChunkCount(); ++i) {
        SparseImage::SubBlob chunk = image.getChunk(i);
        // Positions may come from a stored file, so the cell index is checked before use; a chunk
        // outside the grid is dropped.
        if (chunk.x < 0 || chunk.y < 0 || (uint32_t)chunk.x / c >= cols || (uint32_t)chunk.y / c >= rows)
            continue;
        uint32_t& cell = cells[(rows - 1 - (uint32_t)chunk.y / c) * cols + (uint32_t)chunk.x / c];
        // The test for 0 matters when a stored hash is itself 0: an empty cell would equal it, and
        // the emptied chunk would be kept.
        if (cell != 0 && cell == chunk.hash) {
            kept.push_back(chunk);
            cell = 0;
        } else if (cell != chunk.hash && sUndoVerificationPass) {
            Log::error("Sparse image delta detected during undo verification");
        }
    }
    SparseImageBuilder updated;
    // Clearing the kept cells also lowers the occupied share, so a small change to a full texture
    // can take the packed read-back.
    updated.build(getOccupiedChunks(texture, c, map.get()), desc, c, image.isSRGB());
    updated.append(kept);
    // Replaced in one step at the end, after the old description and blobs have been used.
    image = updated;
}

namespace {

// Decodes every chunk (skipping the ones that do not decode) and checks each against the
// image before anything is drawn: stored files are outside input. False on a chunk of
// another format or outside the image.
bool decodeChunks(const SparseImage& image, std::vector<SparseImage::SubImage>& decoded)
{
    const ImageDesc& desc = image.getDesc();
    const uint32_t c = image.getChunkSize();
    for (uint32_t i = 0; i < image.getChunkCount(); ++i) {
        SparseImage::SubBlob blob = image.getChunk(i);
        SmartReference<Image> chunk = blob2Img(blob.blob.get());
        // An undecodable chunk is merely skipped, while one that decodes but does not fit makes
        // the whole rebuild fail.
        if (!chunk)
            continue;
        // The negative tests come first because the casts below would turn such values into huge
        // ones. Chunks smaller than c are accepted, since edge chunks are cut short.
        if (blob.x < 0 || blob.y < 0 || chunk->getFormat() != desc.format || chunk->getWidth() == 0 ||
            chunk->getHeight() == 0 || chunk->getWidth() > c || chunk->getHeight() > c ||
            (uint64_t)blob.x + chunk->getWidth() > desc.width || (uint64_t)blob.y + chunk->getHeight() > desc.height) {
            Log::error("sparse image chunk at (%d, %d) does not fit the image", blob.x, blob.y);
            return false;
        }
        decoded.push_back({blob.x, blob.y, blob.hash, chunk});
    }
    return true;
}

// The memmov program once the image is large enough to rebuild and its chunks decoded
// and checked; null otherwise.
rux::Shader* prepareRebuild(const SparseImage& image, std::vector<SparseImage::SubImage>& decoded)
{
    const ImageDesc& desc = image.getDesc();
    // The smallest accepted area is 256 pixels, so 16 x 16 passes and 16 x 15 does not. The side
    // limit exists because texture sizes are stored in 16 bits.
    if (!image || (uint64_t)desc.width * desc.height <= 255 || desc.width > 65535 || desc.height > 65535)
        return nullptr;
    if (!decodeChunks(image, decoded))
        return nullptr;
    return program(kMemmov);
}

// memmov of a whole source texture onto a rectangle of the bound output, in pixels.
void drawRect(rux::Shader* shader, const rux::Texture& source, const ImageDesc& desc, uint32_t x, uint32_t y,
              uint32_t w, uint32_t h)
{
    // The rectangle may differ in size from the source, which is then stretched; the 4 x 4 zero
    // texture relies on this to cover a whole chunk.
    const float dest[4] = {(float)x / desc.width, (float)y / desc.height, (float)w / desc.width,
                           (float)h / desc.height};
    // The same vertical turn as in copyRect, here for the full source: start at 1 and run down by
    // 1.
    const float whole[4] = {0, 1, 1, -1};
    rux::Render::setShader(shader);
    rux::Render::setParam4f("uDestRect"_sp, dest);
    rux::Render::setParam4f("uSourceRect"_sp, whole);
    rux::Render::setParamTex("tSource"_sp, &source);
    drawQuad();
}

// Uploads and draws each chunk; the uploads stay alive until the draws are recorded.
void drawChunks(rux::Shader* shader, const std::vector<const SparseImage::SubImage*>& chunks, const ImageDesc& desc,
                bool sRGB, std::vector<SmartReference<TextureResource>>& uploads)
{
    for (const SparseImage::SubImage* chunk : chunks) {
        rux::TextureDesc cd;
        cd.format = desc.format;
        cd.sRGB = sRGB;
        SmartReference<TextureResource> upload =
            TextureResource::create(cd, chunk->image, TextureFlags::MipOneLevel, 1001);
        // A failed upload skips only this chunk, and its area keeps what the target held before.
        if (!upload)
            continue;
        uploads.push_back(upload);
        drawRect(shader, upload->getTexture(), desc, (uint32_t)chunk->x, (uint32_t)chunk->y,
                 chunk->image->getWidth(), chunk->image->getHeight());
    }
}

}  // namespace

bool reconstituteToExistingTexture(const SparseImage& image, SmartReference<TextureResource>& target)
{
    const ImageDesc& desc = image.getDesc();
    std::vector<SparseImage::SubImage> decoded;
    // Decoding and checking come before the target is touched, so a bad chunk leaves the caller's
    // texture as it was.
    rux::Shader* shader = prepareRebuild(image, decoded);
    if (!shader)
        return false;
    rux::TextureDesc td;
    td.width = (uint16_t)desc.width;
    td.height = (uint16_t)desc.height;
    td.format = desc.format;
    td.sRGB = image.isSRGB();
    td.renderTarget = true;
    // An existing target is reused only if each of these properties matches; otherwise the
    // caller's reference is moved to a new texture.
    if (!target || target->getDesc().sRGB != td.sRGB || !target->getDesc().renderTarget ||
        target->getDesc().width != td.width || target->getDesc().height != td.height ||
        target->getDesc().format != td.format || target->getDesc().type != rux::TEXTURE_2D) {
        SmartReference<TextureResource> made = TextureResource::create(td, nullptr, 0, 1001);
        if (!made)
            return false;
        target = made;
    }
    std::vector<const SparseImage::SubImage*> all;
    for (const SparseImage::SubImage& chunk : decoded)
        all.push_back(&chunk);
    // Declared before the scope so that it is destroyed after it: the output is restored before
    // the uploaded textures are released.
    std::vector<SmartReference<TextureResource>> uploads;
    OutputScope scope(&target->getTexture());
    if (!scope.ok())
        return false;
    // Areas without a chunk are not drawn at all, so this clear is what makes them zero.
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    drawChunks(shader, all, desc, image.isSRGB(), uploads);
    return true;
}

bool sparseReconstituteToExistingTexture(const SparseImage& image, SmartReference<TextureResource>& target,
                                         const SparseImage& previous)
{
    const ImageDesc &desc = image.getDesc(), &pd = previous.getDesc();
    const uint32_t c = image.getChunkSize();
    // Testing target first guards the later dereferences, and a true image means c is not 0 for
    // the divisions below. That the target really holds the pixels of previous is not tested; the
    // caller must ensure it, or unchanged chunks show stale content.
    const bool diffable = target && image && pd.width != 0 && previous.getChunkSize() == c &&
                          previous.isSRGB() == image.isSRGB() && pd.width == desc.width &&
                          pd.height == desc.height && pd.format == desc.format &&
                          target->getDesc().width == desc.width && target->getDesc().height == desc.height &&
                          target->getDesc().format == desc.format && target->getDesc().renderTarget &&
                          target->getDesc().type == rux::TEXTURE_2D;
    if (!diffable)
        return reconstituteToExistingTexture(image, target);
    // All chunks are decoded, unchanged ones too, because the occupancy and fit checks need them.
    std::vector<SparseImage::SubImage> decoded;
    rux::Shader* shader = prepareRebuild(image, decoded);
    if (!shader)
        return false;
    // A reference to the shared slot, so the zero texture is made once and reused by later calls.
    SmartReference<TextureResource>& zeroTexture = sparseImageGpuShared().zeroTexture;
    if (!zeroTexture) {
        SmartReference<Image> zeros = Image::create(ImageDesc(4, 4, ImageFormat::BGRA8), "sparse zero chunk");
        if (!zeros)
            return false;
        std::memset(zeros->getData(), 0, zeros->getDataSize());
        rux::TextureDesc zd;
        zd.format = ImageFormat::BGRA8;
        zeroTexture = TextureResource::create(zd, zeros, TextureFlags::MipOneLevel, 1001);
        if (!zeroTexture)
            return false;
    }
    const uint32_t cols = (desc.width + c - 1) / c, rows = (desc.height + c - 1) / c;
    std::vector<uint32_t> hashes(cols * rows, 0);
    // Presence is kept apart from the hash because a stored chunk may itself have hash 0.
    std::vector<uint8_t> had(cols * rows, 0), has(cols * rows, 0);
    for (uint32_t i = 0; i < previous.getChunkCount(); ++i) {
        SparseImage::SubBlob chunk = previous.getChunk(i);
        if (chunk.x < 0 || chunk.y < 0 || (uint32_t)chunk.x / c >= cols || (uint32_t)chunk.y / c >= rows)
            continue;
        // These cells count from the first row, unlike those of a chunk map: with four columns,
        // column 1 of row 2 is cell 9.
        const uint32_t cell = (uint32_t)chunk.x / c + ((uint32_t)chunk.y / c) * cols;
        hashes[cell] = chunk.hash;
        had[cell] = 1;
    }
    std::vector<const SparseImage::SubImage*> changed;
    for (const SparseImage::SubImage& chunk : decoded) {
        const uint32_t cell = (uint32_t)chunk.x / c + ((uint32_t)chunk.y / c) * cols;
        // A chunk that did not decode is absent here, so its cell counts as emptied if previous
        // had it.
        has[cell] = 1;
        if (!had[cell] || hashes[cell] != chunk.hash)
            changed.push_back(&chunk);
    }
    std::vector<SmartReference<TextureResource>> uploads;
    OutputScope scope(&target->getTexture());
    if (!scope.ok())
        return false;
    // The target is not cleared, since unchanged chunks must survive; only cells that lost their
    // chunk are covered with zeros. The size is clipped at the edges, so cell 1 of a 100-wide
    // image with 64-pixel chunks is 36 wide.
    for (uint32_t cell = 0; cell < cols * rows; ++cell)
        if (had[cell] && !has[cell])
            drawRect(shader, zeroTexture->getTexture(), desc, (cell % cols) * c, (cell / cols) * c,
                     std::min(c, desc.width - (cell % cols) * c), std::min(c, desc.height - (cell / cols) * c));
    drawChunks(shader, changed, desc, image.isSRGB(), uploads);
    return true;
}

}  // namespace qorv
