#pragma once

// What a Tube stroke on a paint layer takes from the brush tool's settings as it begins:
// the layout of its records (the stroke profile, whose tapers narrow its ends, and a Tile
// Strip surface's tiles along each copy's path) and the fill's stroke style: the
// surface's sheet of tile cells, the overlap of a stroke crossing itself (only where the
// surface runs along the tube, and when asked), the alpha mask (along the tube, keeping its
// proportions, or over the tile's UV square) and the profile, which lifts and lowers the height channels
// (Displacement and Bump) among its channels.
//
// Main thread only (the profile's texture is made on the device).

#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "image/texture/TextureResource.h"
#include "paint/StrokeTube.h"
#include "paint/StrokeTubePaint.h"
#include "spline/BezierSpline.h"

#include <cstdint>

namespace qorv {

struct PaintToolSettings;

class PaintTubeStyle {
public:
    // `settings` is read once: later edits reach the next stroke.
    explicit PaintTubeStyle(const PaintToolSettings& settings);

    // The layout the painter builds the stroke's records with.
    TubeLayout layout;

    // Sets what every channel's fill shares: the tile cells, the overlap and the mask.
    void apply(TubeFill& fill) const;
    // Sets the profile where it shapes `channel` (a height channel among the profile's
    // channels, at an amount other than 0), else leaves the fill flat. The profile's
    // texture is made on the first such channel (dab strokes never need it); without
    // it the fill stays flat.
    void applyContour(uint32_t channel, TubeFill& fill);

private:
    TubeFillOptions mOptions;
    int32_t mProjection = 0;
    int mColumns = 1;
    int mRows = 1;
    SmartReference<TextureResource> mMask;
    matrix mMaskTransform;
    float mMaskRepeat = 1.0f;
    BezierSpline mContourCurve;
    SmartReference<TextureResource> mContour;
    bool mContourMade = false;
    float mContourAmount = 0.0f;
    uint32_t mContourChannels = 0;
};

}  // namespace qorv
