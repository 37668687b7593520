#pragma once

// The coverage one stroke has laid into one tile so far, on the CPU: dabs accumulate into
// it (each dab covers what the ones before left uncovered, by its flow), and the
// compositor lays it onto the layer's pixels at the stroke's opacity. The 32 x 32 texel
// blocks a dab touches are marked with the reference value of the pass that touched
// them, so later passes only visit those blocks.
//
// Texel (x, y) has its centre at UV ((x + 0.5) / width, (y + 0.5) / height); row 0 lies
// at v = 0. Dab centres are UVs, radii are in units of v (x distances are scaled by the
// aspect width / height, as the stroke walk measures them).

#include "core/Vector.h"
#include "paint/StrokePoint.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qorv {

// The round tip's coverage at distance d from the centre, in radii: 1 up to `hardness`,
// falling smoothly to 0 at the rim (steeper with more `tightness`), 0 from the rim out.
float brushFootprint(float d, float hardness, float tightness);

class StrokeBuffer {
public:
    static constexpr int kSparseBlock = 32;

    // An empty buffer (every texel 0, no block marked). Sizes below 1 make a 0 x 0
    // buffer that ignores dabs.
    StrokeBuffer(int width, int height);

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    float at(int x, int y) const { return mCoverage[size_t(y) * size_t(mWidth) + size_t(x)]; }

    // Lays one dab (centre `dab.uvPosition` x, y in UV; `dab.radius`; hardness,
    // tightness, flow) into the buffer and marks its blocks with `sparseRef`. A dab whose
    // values are not finite or whose radius is not positive changes nothing. Returns
    // whether any texel changed.
    bool stampDab(const StrokePoint& dab, uint8_t sparseRef);

    // The reference value of block (bx, by) (0: untouched since the last clear).
    uint8_t blockRef(int bx, int by) const { return mBlockRefs[size_t(by) * size_t(mBlocksX) + size_t(bx)]; }
    int blocksX() const { return mBlocksX; }
    int blocksY() const { return mBlocksY; }
    // The texels of the blocks marked since the last clear, as x, y, width, height
    // (texel rows as the buffer keeps them); all zero when none is.
    void touchedBounds(int& x, int& y, int& width, int& height) const;
    // The bounds of the texels changed since the last resetChanged (or clear), the same
    // way: what a composite of the stroke so far must redo.
    void changedBounds(int& x, int& y, int& width, int& height) const;
    void resetChanged();
    // Adds texels x, y, width, height (clipped to the buffer) to what changed: what the
    // device laid reaches beyond the CPU's dabs (dabs drawn over the meshes land on
    // every UV island they touch).
    void markChanged(int x, int y, int width, int height);

    void clear();

    // A surface laid by the dabs (on the CPU): the content's straight RGBA floats, rows
    // as in the stroke buffer (a grey with its alpha in the first two when `grey`).
    struct PlacedContent {
        std::vector<float> rgba;
        int width = 0;
        int height = 0;
        bool grey = false;
        // Frames side by side (a sprite sheet): a dab stamps the one of its frame number.
        int frames = 1;
        // Repeats of the content (its frame) across a dab's square, u and v.
        vec2 scale{1.0f, 1.0f};
        // Between texels at (u, v), repeating; zero for pixels that are too few.
        void sample(float u, float v, float out[4]) const;
    };
    // With content each dab stamps its square over its own square (its alpha scaling the
    // coverage, the brush's tip left aside) and the buffer keeps the colour the dabs laid
    // (placedColour); null: coverage alone. Clears what was placed.
    void setPlacedContent(std::shared_ptr<const PlacedContent> content);
    // Premultiplied RGBA per texel whose alpha is the coverage; empty without content.
    const std::vector<float>& placedColour() const { return mPlaced; }

private:
    int mWidth = 0;
    int mHeight = 0;
    int mBlocksX = 0;
    int mBlocksY = 0;
    std::vector<float> mCoverage;
    std::vector<uint8_t> mBlockRefs;
    std::shared_ptr<const PlacedContent> mContent;
    std::vector<float> mPlaced;
    int mChangedX0 = 0, mChangedY0 = 0, mChangedX1 = -1, mChangedY1 = -1;  // inclusive
};

// Lays `stroke` onto `rgba` (width x height RGBA floats with straight alpha, rows as in
// the stroke buffer): `colour` (where the dabs placed a surface, the colour they laid)
// with its alpha scaled by the texel's coverage (at most 1) times `opacity` goes over
// each texel. Texels the stroke did not cover keep their exact
// value. False, changing nothing, when the
// sizes differ or the pixel vector is too short.
bool compositeStrokeOnto(const StrokeBuffer& stroke, const vec4& colour, float opacity, std::vector<float>& rgba,
                         int width, int height);
// The eraser's counterpart: each covered texel's alpha is scaled by one minus its
// coverage (at most 1) times `opacity`; colours stay. Same sizes and failures.
bool eraseStrokeFrom(const StrokeBuffer& stroke, float opacity, std::vector<float>& rgba, int width, int height);

}  // namespace qorv
