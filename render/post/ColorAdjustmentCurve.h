#pragma once

// Four colour curves (master, red, green, blue) and the 256 x 1 lookup texture the post
// chain samples them through.

#include "core/SmartReference.h"
#include "geometry/Spline.h"

namespace qorv {

class Image;
class TextureResource;

class ColorAdjustmentCurve {
public:
    static constexpr int kLutWidth = 256;

    ColorAdjustmentCurve();
    ColorAdjustmentCurve(const ColorAdjustmentCurve&);
    ColorAdjustmentCurve& operator=(const ColorAdjustmentCurve&);
    ~ColorAdjustmentCurve();

    // Every curve back to the identity (0, 0) - (1, 1).
    void reset();
    // True when all four curves are exactly the two identity handles (derivatives not compared).
    bool isIdentity() const;

    // The lookup table: column i holds master(channel(srgb(i / 255))) per channel, clamped
    // to 0..1. BGRA8 bytes (alpha 0), or RGBA float32 when floatImage is set. Curves read
    // from text may hold anything: NaN and infinite values become 0 and 1 so the 8-bit
    // conversion never sees them.
    SmartReference<Image> computeColorCurve(bool floatImage) const;
    // computeColorCurve uploaded as the curve's lookup texture (null without a device).
    void computeLUT(bool floatImage);
    TextureResource* getLUT() const { return mLut.get(); }
    // Shares another curve's table (several cameras edited as one use the first one's).
    void shareLUT(const ColorAdjustmentCurve& other);

    Spline master;
    Spline red;
    Spline green;
    Spline blue;

private:
    SmartReference<TextureResource> mLut;
};

}  // namespace qorv
