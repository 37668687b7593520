#include "effects/EffectPaintStrokeTube.h"

#include "paint/ToolPalette.h"
#include "spline/ContourData.h"
#include "texproject/Channels.h"
#include "texproject/Projector.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// The channels a profile lifts and lowers: the surface's heights.
constexpr uint32_t kTubeDisplacement = 10;
constexpr uint32_t kTubeBump = 12;

}  // namespace

PaintTubeStyle::PaintTubeStyle(const PaintToolSettings& settings)
{
    const Projector& projector = settings.surface.projector;
    const VectorSettings& vector = settings.vector;
    const int32_t method = int32_t(projector.mode);
    mOptions = tubeFillOptions(method, vector.overlap, vector.alignMask ? 1 : 0);
    mProjection = method;
    layout.tileStrip = method == TubeProjection::TileStrip;
    layout.strip.variations = projector.tileStrip.variations;
    layout.strip.features = projector.tileStrip.features;
    layout.strip.loopEnds = projector.tileStrip.loopEnds;
    layout.strip.randomize = projector.tileStrip.randomize;
    layout.deformation = vector.deformation();
    if (layout.tileStrip) {
        // A sheet of the start cap, one plain cell, the features and the end cap across,
        // its variations down (cells beyond 256 either way are never named).
        mColumns = int(std::clamp<int64_t>(int64_t(std::max(0, projector.tileStrip.features)) + 3, 1, 256));
        mRows = int(std::clamp<int64_t>(projector.tileStrip.variations, 1, 256));
    }
    if (vector.maskEnabled && vector.alphaMask && vector.alphaMask->getTexture().valid(false)) {
        mMask = vector.alphaMask;
        mMaskTransform = vector.getMaskTransform();
        mMaskRepeat = std::isfinite(vector.stretch) && vector.stretch > 0.0f ? vector.stretch : 1.0f;
        // A mask keeps its proportions along the tube (as it lies through its transform).
        const rux::TextureDesc& desc = mMask->getDesc();
        const float aspect = splineTextureAspect(float(desc.width), float(desc.height), mMaskTransform);
        if (aspect > 0.0f)
            mMaskRepeat *= aspect;
    }
    mContourAmount = std::isfinite(vector.contourAmplitude) ? vector.contourAmplitude : 0.0f;
    mContourChannels = vector.contourChannels;
    mContourCurve = vector.contour;
}

void PaintTubeStyle::apply(TubeFill& fill) const
{
    fill.projection = mProjection;
    fill.tileStripColumns = mColumns;
    fill.tileStripRows = mRows;
    fill.overlap = mOptions.overlapComposite;
    fill.mask = mMask ? &mMask->getTexture() : nullptr;
    fill.maskOverTile = mOptions.projectedMaskOff == 0;
    fill.maskTransform = mMaskTransform;
    fill.maskRepeat = mMaskRepeat;
}

void PaintTubeStyle::applyContour(uint32_t channel, TubeFill& fill)
{
    // The amount is the stroke's, whichever channel: the program takes the profile for
    // every channel of a stroke with one, and a channel it does not shape lays flat.
    fill.contour = nullptr;
    fill.contourAmount = mContourAmount;
    if ((channel != kTubeDisplacement && channel != kTubeBump) || mContourAmount == 0.0f ||
        !ChannelBitmask(mContourChannels).has(int32_t(channel)))
        return;
    if (!mContourMade) {
        mContourMade = true;
        mContour = ContourData::generateContourData(mContourCurve, false).contourTexture;
    }
    if (!mContour || !mContour->getTexture().valid(false))
        return;
    fill.contour = &mContour->getTexture();
    fill.contourAmount = mContourAmount;
}

}  // namespace qorv
