#pragma once

// The stroke buffer on the device: the coverage of one tile in the first channel of a
// load/store texture (16-bit unorm single channel, 16-bit unorm RGBA for per-dab strokes,
// half-float RGBA when the direction channel is painted) that batches of up to 13 dabs are
// laid into by one compute pass each, with the same tip and the same accumulation as the
// CPU StrokeBuffer within the format's step (texel (x, y) centred at UV
// ((x + 0.5) / width, (y + 0.5) / height), row 0 at v = 0, radii in v units).
//
// Main thread only (device work).

#include "core/SmartReference.h"
#include "paint/StrokePoint.h"
#include "rux/src/Output.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class ShaderResource;

class StrokeBufferGpu {
public:
    // Dabs one pass carries.
    static constexpr size_t kDabsPerPass = 13;

    StrokeBufferGpu();
    ~StrokeBufferGpu();
    StrokeBufferGpu(const StrokeBufferGpu&) = delete;
    StrokeBufferGpu& operator=(const StrokeBufferGpu&) = delete;

    // A cleared buffer of width x height in `format` (one of formatIsSupported's); false
    // (with a log line) for a size outside 1..16384, another format, or when the device
    // refuses the texture or the pass's program.
    bool create(int width, int height, uint8_t format = rux::PIXEL_FORMAT_R16);
    bool valid() const { return mValid; }
    // The coverage formats: R16, RGBA16 and RGBA_FLOAT16.
    static bool formatIsSupported(uint8_t format);
    uint8_t format() const { return mFormat; }
    // Bits a texel of the coverage takes.
    int coverageBits() const;

    // Back to zero coverage; false when the device refuses the texture.
    bool clear();
    // Lays the dabs in order, kDabsPerPass per pass. Dabs that are not finite or have no
    // positive radius are skipped as the CPU buffer skips them. False without a buffer.
    bool stampDabs(const std::vector<StrokePoint>& dabs);

    // Zeroes the coverage of the blocks the sparseness marks with `ref` (1..254), leaving
    // the others as they are: a stroke painted again from its start clears only what it
    // laid. A buffer the compute stamp laid dabs into (which marks no blocks) is cleared
    // whole. False without a buffer or a usable program.
    bool zeroMarkedBlocks(uint8_t ref);
    // Whether every dab since the last clear marked its blocks (none was stamped): only
    // then do the marks tell where the coverage lies.
    bool blocksMarked() const { return mValid && !mStamped; }
    // Sets every block mark back to 0 (the coverage stays).
    bool clearSparseness();
    // Draws the coverage into `target` (a BGRA8 output of the buffer's size) rounded up
    // to 8 bits: zero exactly where the buffer holds none. False without a buffer or a
    // usable program.
    bool drawCoverageMask(rux::Output& target);
    // Draws the brush preview picture of the coverage into `target` (RGBA of the buffer's
    // size): the linear values of BrushPreviewStroke::pictureByte's grey.
    bool drawPreviewPicture(rux::Output& target);

    // The coverage (first channel) read back as floats (waits for the device), row 0
    // first; empty on failure.
    std::vector<float> download();

    rux::Texture& texture() { return mTexture; }
    // A dab pass that lays the stroke's direction (StrokeMeshPainter) adds its batches:
    // green and blue sum the coverage-weighted directions, red sums -ln(1 - coverage)
    // (1 - exp(-red) is the union the plain passes lay), alpha keeps the larger coverage.
    // Readers of the coverage take 1 - exp(-red) from then until the next clear.
    void markDirectionLaid() { mDirectionLaid = true; }
    bool coverageSummed() const { return mDirectionLaid; }
    // The coverage as a colour target, for dabs drawn over meshes (StrokeMeshPainter),
    // with the sparseness as load/store slot 0: each texel a dab covers marks its
    // 32 x 32 block with the pass's reference value.
    rux::Output& drawOutput() { return mDraw; }
    static constexpr int kSparseBlocks = 32;
    rux::Texture& sparseness() { return mSparseness; }
    // The block marks read back (waits for the device), kSparseBlocks^2 values, row 0
    // first; empty on failure.
    std::vector<uint8_t> downloadSparseness();
    // The coverage texture's name in GPU captures, kept through clears and new sizes.
    void setDebugName(const char* name);
    int width() const { return mWidth; }
    int height() const { return mHeight; }

    // A surface laid by the brush (StrokeMeshPainter, PaintPortion::placedContent): the
    // colour its dabs lay, premultiplied 16-bit RGBA of the tile's size whose alpha is
    // the coverage, each dab over the ones before it. Made on first call, kept through
    // clears (which zero it with the coverage); false when the device refuses it.
    bool enablePlacedContent();
    // Null until enabled.
    rux::Texture* placedContent() { return mPlacedOutput.valid(false) ? &mPlaced : nullptr; }
    // Its target for the dab passes, with the sparseness as load/store slot 0.
    rux::Output& placedOutput() { return mPlacedOutput; }

private:
    void destroyPlaced();
    // The block programs' states (opaque, no culling, no depth): made on first use.
    bool quadStatesReady();
    void pushQuadStates();
    void popQuadStates();
    // One block-quad draw into `output` of the bound program (mode 0: the blocks marked
    // `ref` alone; 1: all), `source` bound as its stroke buffer when given.
    void drawBlocks(rux::Output& output, const rux::Texture* source, int32_t mode, uint8_t ref);
    // A pixel stage over every block that reads the coverage, made on first use.
    struct CoverageProgram {
        const char* fragment;
        const char* debugName;
        SmartReference<ShaderResource> shader;
        bool reported = false;
    };
    bool drawCoverage(rux::Output& target, CoverageProgram& program);

    bool mValid = false;
    std::string mDebugName;
    int mWidth = 0;
    int mHeight = 0;
    uint8_t mFormat = rux::PIXEL_FORMAT_R16;
    rux::Texture mTexture;
    rux::Output mStorage;  // the stamp pass writes through it
    rux::Output mClear;    // clears it
    rux::Texture mSparseness;  // "Stroke Sparseness"
    rux::Output mSparseClear;
    rux::Output mDraw;
    rux::Texture mPlaced;
    rux::Output mPlacedOutput;
    rux::Output mPlacedClear;
    SmartReference<ShaderResource> mStampShader;
    // Dabs were stamped since the last clear (stamped texels carry no block marks).
    bool mStamped = false;
    bool mDirectionLaid = false;
    bool mZeroerReported = false;
    SmartReference<ShaderResource> mZeroShader;  // "StrokeBuffer Zeroer"
    CoverageProgram mMaskProgram{"data/shader/paint/strokecoveragemask.frag", "Stroke Mask Writer", {}, false};
    CoverageProgram mPictureProgram{"data/shader/paint/brushpreviewpicture.frag", "Brush Preview Picture", {}, false};
    rux::BlendState mZeroBlend;
    rux::RasterState mZeroRaster;
    rux::DepthStencilState mZeroDepth;
};

}  // namespace qorv
