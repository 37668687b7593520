#pragma once

// A colour gradient: ordered stops with a colour, a position in 0..1 and, between each
// stop and the one before it, a weight that shapes the blend; the uid of the selected
// stop; and 512-entry look-up tables (linear and sRGB) made from the stops.
//
// This holds what the gradient slider needs; the effects that evaluate gradients
// extend it. Main thread only.

#include "core/Vector.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Serializer;
class Slider;
class StringParse;

class GradientData {
public:
    static constexpr int kTableSize = 512;

    struct GradientColor {
        float color[4] = {0, 0, 0, 1};  // linear RGBA
        float position = 0.0f;
        float weightPosition = 0.0f;
        float weightFraction = 0.5f;
        int uid = 0;
        // The gradient slider's handles for this stop (set and read only by it).
        Slider* handle = nullptr;
        Slider* weightHandle = nullptr;
    };

    GradientData() = default;
    virtual ~GradientData() = default;

    // Replaces the handles by the other's (red, green, blue, position and weight; alpha
    // 1), each with a new uid; the handle the other selects is selected. No flag is
    // copied; the tables follow at the next validation.
    void cloneFrom(const GradientData& other);
    virtual void deleteSelectedColor();
    GradientColor* getColor(unsigned index);
    const GradientColor* getColor(unsigned index) const;
    // index: the selected stop's place (0 when none matches). Non-strict answers the
    // first stop when none matches; strict answers null and logs.
    GradientColor* getSelectedColor(unsigned& index, bool strict);
    // insertColor(position, 0.5, srgbBlend).
    virtual void insertColor(float position, bool srgbBlend);
    // A stop at the position (clamped to 0..1) with the ramp's colour there
    // (evaluateColor, over sRGB values when srgbBlend), added through addColor, whose
    // weight takes the fraction of its segment; it becomes selected, the stops are
    // sorted and the tables rebuilt.
    virtual void insertColor(float position, float fraction, bool srgbBlend);
    bool isSequential() const;
    // A channel's ramp between colour and grey: every stop's red, green and blue become
    // its luminance (0.2126 R + 0.7152 G + 0.0722 B), or its green and blue its red;
    // alpha and the tables are left alone.
    void rgbToGrayscale();
    void grayscaleToRGB();
    void normalizeColorSpacing();
    unsigned numColors() const { return unsigned(mColors.size()); }
    void refreshWeightHandles();
    // Black at 0 (weight -1) and white at 1 (weight 0.5), the first one selected.
    void resetDefaultColors();
    // Mirrors the ramp: every position p becomes 1 - p and each weight keeps its visual
    // place (the segment's new owner takes 1 - the old owner's fraction).
    void reverseColors();
    GradientColor* selectColor(unsigned index);
    void sortColors();
    void validateColorChange(unsigned index, bool weightMoved);
    // Rebuilds the look-up tables when textureHash says the ramp changed since.
    void validateCurrentTexture() const;
    // Drops the look-up tables and clears textureHash, so the next validation rebuilds.
    void resetGradientTextures();
    // The two ramps owners start from, by exact comparison: colour, two handles black
    // (0, 0, 0, 1) at 0 and white (1, 1, 1, 1) at 1 with its weight at 0.5, grey and
    // vertical off; alpha, grey on and two handles both (1, 1, 1, 1) anywhere. Their
    // look-up textures can be shared.
    bool isDefaultColorGradient() const;
    bool isDefaultAlphaGradient() const;

    // The colour at position (linear), blended over linear or sRGB values.
    vec4 evaluate(float position, bool srgbBlend) const;
    // The tables built by validateCurrentTexture.
    const std::vector<vec4>& getLinearTable() const { return mLinearTable; }
    const std::vector<vec4>& getSRGBTable() const { return mSRGBTable; }
    // Appends a stop (tests and loaders); the first one added becomes selected.
    GradientColor& addColor(float position, const vec4& color);
    // Appends a stop as stored ramps do: a weight of exactly -1 becomes the midpoint to
    // the last stop, and the weight fraction follows from it (0.5 for equal positions, 0
    // for the first stop); grey ramps store the colour's mean. Neither sorts nor
    // rebuilds the tables.
    virtual GradientColor& addColor(float position, float weight, const vec4& color, bool select);

    // The ramp's colour at x for shaders' look-up tables: before the first stop its
    // colour, after the last the last's; two stops blend through the mean colour at the
    // weight; three or more blend each segment (a later matching segment wins) with a
    // local spline, through the neighbouring segments when `smooth`, in HSV when `hsv`,
    // with alpha 1. Red, green and blue end clamped to 0..1. Nothing: (0, 0, 0, 1).
    virtual vec4 evaluateColor(float x, const std::vector<GradientColor>& list) const;
    vec4 evaluateColor(float x) const { return evaluateColor(x, mColors); }
    // The stops prepared for look-up tables: sorted by position, the first one's weight
    // just before it, the stop that was first before sorting given a centred weight, and
    // every weight placed by its fraction of its segment.
    void getSortedColors(std::vector<GradientColor>& out) const;
    // The 512 texels (RGBA, 16-bit unsigned normalised) of a look-up table: evaluateColor
    // over the prepared stops at i / 511, grey as the mean for grey ramps, each component
    // floor(value * 65535), alpha 65535. `srgb`: blended over sRGB-encoded colours and
    // decoded back to linear.
    std::vector<uint16_t> lookUpTexels(bool srgb) const;
    // FNV-1 from the seed over each stop's position, weight, red, green and blue, then
    // the grey flag.
    uint64_t getHash(uint64_t seed) const;
    // Block "Gradient" ("num", "selindex"), then one block "clrinfo" per stop ("wvalue",
    // "handle": red, green, blue, position).
    void write(Serializer& serializer) const;
    // Without a "Gradient" block nothing changes. Otherwise the stops are replaced by
    // those read; reading stops at the first missing "clrinfo" block, so a damaged count
    // never drives billions of searches. Colours read back have alpha 1.
    void read(Serializer& serializer);
    // One-line text form of material fields: the stop count and the selected index, then
    // per stop its weight, red, green, blue and position ("2 0 -1 0 0 0 0 0.5 1 1 1 1"
    // for the default ramp). Floats are written with enough digits to read back exactly.
    void writeValue(StringParse& parse) const;
    // Replaces the stops by those of the text form. Reading stops at the first stop whose
    // five values are not all there (a damaged count never adds billions of stops); it
    // then leaves the stream failed so the caller reports the field, and returns false.
    bool readValue(StringParse& parse);
    int getSelectedUid() const { return mSelectedUid; }

    bool grayscale = false;
    // Interpolation of ramps of three or more stops (evaluateColor).
    bool hsv = false;
    bool smooth = true;
    // A moved stop stays at least minSpacing away from its neighbours.
    bool enforceSpacing = false;
    float minSpacing = 1.0f / 128.0f;
    // A moved stop's weights keep their fractions of the segments (clamped by
    // weightMargin); otherwise the weights stay put and their fractions follow.
    bool keepWeightRelative = true;
    float weightMargin = 0.0f;
    // Set by the slider while the selected stop is pulled off to be deleted: the
    // look-up texels leave that stop out.
    bool hideSelected = false;
    // Look-up textures are 1 x 512 texels instead of 512 x 1.
    bool vertical = false;
    // The key of the look-up tables last built (0: none since the last reset): the stops
    // and every flag the look-up texels or their layout depend on. Owners that upload
    // the texels key their textures on it (after validateCurrentTexture), so a mode
    // change reaches the shaders too.
    mutable uint64_t textureHash = 0;

private:
    static int newUid();
    // Sorts by position and validates every stop in order.
    void sortAndValidate();
    uint64_t hashStops() const;

    std::vector<GradientColor> mColors;
    int mSelectedUid = 0;
    mutable std::vector<vec4> mLinearTable;
    mutable std::vector<vec4> mSRGBTable;
};

}  // namespace qorv
