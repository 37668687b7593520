/*
 * Keeps a colour ramp as a list of stops and turns it into blended colours, look-up tables and
 * stored forms. Stops join through addColor and get a uid, by which the selection refers to them.
 * A stop's weight describes the segment between it and the stop before it, so code that reorders
 * stops hands weights over before sortAndValidate. For the tables, getSortedColors makes an
 * ordered copy, evaluateColor blends it, and lookUpTexels and validateCurrentTexture sample the
 * blend. Uids live in memory only: the stored forms name the selected stop by its index.
 */
#include "gui/GradientData.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/StringParse.h"
#include "image/ColorSpace.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace qorv {

void GradientData::cloneFrom(const GradientData& other)
{
    // Through addColor, as stored ramps are read: the copy's handles get uids of their
    // own (a handle is never mistaken for the original's), the selection follows the
    // selected handle, and this ramp's grey flag applies. Flags are not copied.
    const std::vector<GradientColor> source = other.mColors;  // `other` may be this ramp
    // Read before the reset below, which would wipe it in a self-copy. If no source stop has this
    // uid, the copy ends with uid 0, nothing selected.
    const int selected = other.mSelectedUid;
    mColors.clear();
    mSelectedUid = 0;
    for (const GradientColor& c : source) {
        // Alpha becomes 1 whatever the source held. The reference is good only until the next
        // addColor, which may move the vector's storage.
        GradientColor& copy =
            addColor(c.position, c.weightPosition, vec4(c.color[0], c.color[1], c.color[2], 1.0f), c.uid == selected);
        // The weight exactly as the original holds it: addColor reads -1 as "halfway",
        // and a copy that changed it would not write back what it was copied from.
        copy.weightPosition = c.weightPosition;
        copy.weightFraction = c.weightFraction;
    }
}

// Replaces each colour by its luminance with the Rec. 709 weights. They add up to 1, so white
// stays 1, while pure green gives 0.7152. This rewrites the stops themselves and neither reads nor
// sets the grayscale flag, whose own conversion is a plain average of the three channels.
void GradientData::rgbToGrayscale()
{
    for (GradientColor& c : mColors)
        c.color[0] = c.color[1] = c.color[2] = 0.2126f * c.color[0] + 0.7152f * c.color[1] + 0.0722f * c.color[2];
}

// Takes red as the grey value, so (0.3, 0.8, 0.1) becomes (0.3, 0.3, 0.3). Alpha is left alone.
void GradientData::grayscaleToRGB()
{
    for (GradientColor& c : mColors)
        c.color[1] = c.color[2] = c.color[0];
}

int GradientData::newUid()
{
    // One counter for the process: uids are never shared between ramps either.
    static std::atomic<int> last{0};
    // The increment comes first, so the first uid is 1 and 0 stays free to mean that nothing is
    // selected. The atomic keeps uids distinct when ramps are built on several threads.
    return ++last;
}

// Looks the stop up without strictness, so a selection uid that matches no stop deletes the first
// one. Pointers and references to stops are invalid afterwards.
void GradientData::deleteSelectedColor()
{
    unsigned index = 0;
    if (!getSelectedColor(index, false))
        return;
    mColors.erase(mColors.begin() + index);
    if (mColors.empty()) {
        mSelectedUid = 0;
        return;
    }
    // The selection moves to the left neighbour: deleting index 2 selects index 1, and deleting
    // index 0 selects the new first stop. It has to be set before sortColors, which looks at the
    // selected stop.
    mSelectedUid = mColors[index > 0 ? index - 1 : 0].uid;
    sortColors();
}

GradientData::GradientColor* GradientData::getColor(unsigned index) { return index < mColors.size() ? &mColors[index] : nullptr; }

const GradientData::GradientColor* GradientData::getColor(unsigned index) const
{
    return index < mColors.size() ? &mColors[index] : nullptr;
}

// Finds the selected stop by uid, since sorting changes indices but not uids. When none matches,
// strict callers get null and others the first stop; index is 0 in both cases. On an empty ramp
// index is not written at all. The pointer lasts until the list is next changed or sorted.
GradientData::GradientColor* GradientData::getSelectedColor(unsigned& index, bool strict)
{
    if (mColors.empty()) {
        Log::warn("GradientData::getSelectedColor - !colors?");
        return nullptr;
    }
    for (unsigned i = 0; i < mColors.size(); ++i)
        if (mColors[i].uid == mSelectedUid) {
            index = i;
            return &mColors[i];
        }
    index = 0;
    if (strict) {
        Log::warn("GradientData::getSelectedColor - invalid selected uid %i", mSelectedUid);
        return nullptr;
    }
    return &mColors[0];
}

// Blends directly between the two stops around the position, using weight fractions only; the hsv,
// smooth and grayscale modes play no part here. The stops must already be in order. With srgbBlend
// the colours are encoded, mixed and decoded again, so the answer is linear either way; alpha is
// never encoded.
vec4 GradientData::evaluate(float position, bool srgbBlend) const
{
    if (mColors.empty())
        return vec4(0, 0, 0, 1);
    auto value = [&](const GradientColor& c) {
        vec4 v(c.color[0], c.color[1], c.color[2], c.color[3]);
        if (srgbBlend) {
            float out[3];
            ColorSpace::linearTosRGB(out, c.color);
            v = vec4(out[0], out[1], out[2], c.color[3]);
        }
        return v;
    };
    vec4 result;
    if (position <= mColors.front().position) {
        result = value(mColors.front());
    } else if (position >= mColors.back().position) {
        result = value(mColors.back());
    } else {
        size_t i = 1;
        // Stops at the first stop at or past the position. The last stop lies beyond it, as the
        // branch above took the other case, so b exists.
        while (i < mColors.size() && mColors[i].position < position)
            ++i;
        const GradientColor& a = mColors[i - 1];
        const GradientColor& b = mColors[i];
        const float gap = b.position - a.position;
        float u = gap > 0.0f ? (position - a.position) / gap : 1.0f;
        // The weight fraction is where the blend is half way.
        const float f = std::clamp(b.weightFraction, 0.001f, 0.999f);
        // Maps the two sides of the weight onto 0 to 0.5 and 0.5 to 1. With stops at 0.2 and 0.6
        // and a fraction of 0.25, position 0.3 gives u = 0.25, which becomes 0.5; position 0.45
        // gives 0.625, which becomes 0.75. The clamp on f keeps both divisors above zero.
        u = u < f ? 0.5f * u / f : 0.5f + 0.5f * (u - f) / (1.0f - f);
        const vec4 va = value(a), vb = value(b);
        result = vec4(va.x + (vb.x - va.x) * u, va.y + (vb.y - va.y) * u, va.z + (vb.z - va.z) * u,
                      va.w + (vb.w - va.w) * u);
    }
    if (srgbBlend) {
        const float in[3] = {result.x, result.y, result.z};
        float out[3];
        ColorSpace::sRGBToLinear(out, in);
        result = vec4(out[0], out[1], out[2], result.w);
    }
    return result;
}

void GradientData::insertColor(float position, bool srgbBlend) { insertColor(position, 0.5f, srgbBlend); }

void GradientData::insertColor(float position, float fraction, bool srgbBlend)
{
    // A position from a script or a drag outside the bar lands on its nearest end.
    position = std::clamp(std::isfinite(position) ? position : 0.0f, 0.0f, 1.0f);
    // The new handle takes the colour the ramp shows there (its own evaluation, so a
    // subclass's ramp too), and joins through addColor like every other handle.
    vec4 c;
    // Encodes a copy of the stops, so the blend runs on sRGB values while the ramp keeps its
    // linear ones. The result is decoded before it is stored.
    if (srgbBlend) {
        std::vector<GradientColor> encoded = mColors;
        for (GradientColor& stop : encoded) {
            float out[3];
            ColorSpace::linearTosRGB(out, stop.color);
            stop.color[0] = out[0], stop.color[1] = out[1], stop.color[2] = out[2];
        }
        c = evaluateColor(position, encoded);
        const float in[3] = {c.x, c.y, c.z};
        float out[3];
        ColorSpace::sRGBToLinear(out, in);
        c = vec4(out[0], out[1], out[2], c.w);
    } else {
        c = evaluateColor(position, mColors);
    }
    const size_t before = mColors.size();
    // The weight passed here is a placeholder, as the fraction derived from it is overwritten
    // below. The reference must be used before the sort, after which it may name another stop.
    GradientColor& stop = addColor(position, 0.0f, c, true);
    // A subclass may refuse the handle (it then answers one it has).
    if (mColors.size() > before)
        stop.weightFraction = fraction;
    // A plain sort: the new stop crossing its neighbours is no drag, so no weight
    // fraction is handed over.
    sortAndValidate();
    validateCurrentTexture();
}

// Puts the stops in order and then brings each one's weight into line from left to right. The sort
// is stable, so stops at equal positions keep their relative order instead of flickering between
// calls. The selection survives because it is a uid, but indices and pointers held by callers may
// now mean other stops.
void GradientData::sortAndValidate()
{
    std::stable_sort(mColors.begin(), mColors.end(),
                     [](const GradientColor& a, const GradientColor& b) { return a.position < b.position; });
    for (unsigned i = 0; i < mColors.size(); ++i)
        validateColorChange(i, false);
}

// Mirrors positions and weights, then sorts. For a segment from 0 to 0.4 with its weight at 0.1,
// the fraction is 0.25; mirrored, it runs from 0.6 to 1 with the weight at 0.9, a fraction of
// 0.75, now held by the stop at 1.
void GradientData::reverseColors()
{
    for (GradientColor& c : mColors)
        c.position = 1.0f - c.position;
    // After the sort the stop on the other side of each segment owns its weight.
    for (size_t i = 1; i < mColors.size(); ++i)
        mColors[i - 1].weightFraction = 1.0f - mColors[i].weightFraction;
    sortAndValidate();
}

// Equal neighbours count as in order, and so do an empty ramp and a single stop.
bool GradientData::isSequential() const
{
    for (size_t i = 1; i < mColors.size(); ++i)
        if (mColors[i - 1].position > mColors[i].position)
            return false;
    return true;
}

// Spreads the stops evenly over 0 to 1 in list order, without sorting first: five stops land on 0,
// 0.25, 0.5, 0.75 and 1. Weights return to the middle of their segments.
void GradientData::normalizeColorSpacing()
{
    const size_t n = mColors.size();
    // One stop has no spacing to even out: it stays where it is (i / (n - 1) is 0 / 0).
    if (n < 2)
        return;
    for (size_t i = 0; i < n; ++i) {
        mColors[i].position = float(i) / float(n - 1);
        mColors[i].weightFraction = 0.5f;
    }
    refreshWeightHandles();
}

// Derives handle positions from fractions, the reverse of what addColor does with a given weight.
// Between 0.2 and 0.6 a fraction of 0.25 puts the handle at 0.3. The first stop has no segment
// before it and is skipped.
void GradientData::refreshWeightHandles()
{
    for (size_t i = 1; i < mColors.size(); ++i) {
        const float prev = mColors[i - 1].position;
        mColors[i].weightPosition = prev + mColors[i].weightFraction * (mColors[i].position - prev);
    }
}

// Builds black at 0 and white at 1, with the black stop selected. The second weight comes out as
// exactly 0.5, which isDefaultColorGradient compares for equality.
void GradientData::resetDefaultColors()
{
    mColors.clear();
    // The stored-ramp form: the first stop keeps weight -1, the second gets the midpoint.
    addColor(0.0f, -1.0f, vec4(0, 0, 0, 1), false);
    addColor(1.0f, -1.0f, vec4(1, 1, 1, 1), false);
    mSelectedUid = mColors[0].uid;
}

// Appends without sorting, and keeps the colour and alpha as given even when the grayscale flag is
// set. Only the first stop of a ramp becomes selected. The refresh then places every handle from
// its fraction, the new stop's included.
GradientData::GradientColor& GradientData::addColor(float position, const vec4& color)
{
    GradientColor stop;
    stop.color[0] = color.x, stop.color[1] = color.y, stop.color[2] = color.z, stop.color[3] = color.w;
    stop.position = position;
    stop.uid = newUid();
    mColors.push_back(stop);
    if (mColors.size() == 1)
        mSelectedUid = stop.uid;
    refreshWeightHandles();
    return mColors.back();
}

// Appends a stop and derives its fraction from the last stop in the list, so stops should arrive
// in ascending order. With the last stop at 0.2 and a new one at 0.6, weight -1 becomes 0.4 and
// the fraction 0.5; weight 0.3 gives 0.25. Fractions are not clamped here.
GradientData::GradientColor& GradientData::addColor(float position, float weight, const vec4& color, bool select)
{
    GradientColor stop;
    stop.color[0] = color.x, stop.color[1] = color.y, stop.color[2] = color.z, stop.color[3] = color.w;
    if (grayscale) {
        const float grey = (color.x + color.y + color.z) / 3.0f;
        stop.color[0] = stop.color[1] = stop.color[2] = grey;
    }
    stop.position = position;
    if (!mColors.empty()) {
        const float p = mColors.back().position;
        if (weight == -1.0f)
            weight = (p + position) * 0.5f;
        // Two stops at the same position leave no length to divide by, so the fraction falls back
        // to the middle.
        stop.weightFraction = position != p ? (weight - p) / (position - p) : 0.5f;
    } else {
        // A first stop has no segment before it: the weight is stored as passed, even -1, and the
        // fraction is 0.
        stop.weightFraction = 0.0f;
    }
    stop.weightPosition = weight;
    stop.uid = newUid();
    mColors.push_back(stop);
    if (select)
        mSelectedUid = stop.uid;
    return mColors.back();
}

namespace {

// The segment spline through (k1, c1) and (k2, c2) with the slopes of the outer knots.
double gradientSegmentSpline(double x, const double k[4], const double c[4])
{
    const double u = (x - k[1]) / (k[2] - k[1]);
    const double l = c[1] + (x - k[1]) * (c[2] - c[0]) / (k[2] - k[0]);
    const double m = c[1] + u * (c[2] - c[1]);
    const double r = c[2] + (x - k[2]) * (c[3] - c[1]) / (k[3] - k[1]);
    return (1.0 - u) * (1.0 - u) * l + 2.0 * u * (1.0 - u) * m + u * u * r;
}

vec4 gradientStopColor(const GradientData::GradientColor& c)
{
    return vec4(c.color[0], c.color[1], c.color[2], c.color[3]);
}

vec4 gradientMean(const vec4& a, const vec4& b)
{
    return vec4((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, (a.w + b.w) * 0.5f);
}

vec3 gradientToHSV(const vec4& c)
{
    const float rgb[3] = {c.x, c.y, c.z};
    float hsv[3];
    ColorSpace::RGBToHSV(hsv, rgb);
    return vec3(hsv[0], hsv[1], hsv[2]);
}

// Blending hues as plain numbers can leave the 0 to 360 range, so one turn is added or taken off
// before conversion: 370 becomes 10 and -10 becomes 350. Only a single turn is corrected.
vec3 gradientFromHSV(vec3 hsv)
{
    if (hsv.x >= 360.0f)
        hsv.x -= 360.0f;
    if (hsv.x < 0.0f)
        hsv.x += 360.0f;
    const float in[3] = {hsv.x, hsv.y, hsv.z};
    float rgb[3];
    ColorSpace::HSVToRGB(rgb, in);
    return vec3(rgb[0], rgb[1], rgb[2]);
}

float gradientComponent(const vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

} // namespace

// Blends an ordered list, which need not be this ramp's own; only the hsv and smooth flags come
// from the object. Each segment is split at its weight position, where the colour is the mean of
// its two stops. Outside the list the end stops hold, and an empty list gives opaque black. Only
// colour is clamped at the end, not alpha.
vec4 GradientData::evaluateColor(float x, const std::vector<GradientColor>& list) const
{
    vec4 result(0.0f, 0.0f, 0.0f, 1.0f);
    const size_t n = list.size();
    if (n == 0)
        return result;
    if (x <= list.front().position) {
        result = gradientStopColor(list.front());
    } else if (x >= list.back().position) {
        // A single stop is covered by these two branches, so the code below can count on at least
        // two.
        result = gradientStopColor(list.back());
    } else if (n == 2) {
        const vec4 a = gradientStopColor(list[0]), b = gradientStopColor(list[1]);
        const vec4 mid = gradientMean(a, b);
        // Two stops are blended in straight lines whatever hsv and smooth say. From black to white
        // with the weight at 0.25, x = 0.125 gives 0.25 and x = 0.25 gives 0.5. Since x lies
        // strictly between the stops, the divisor in the branch taken is above zero.
        const float w = list[1].weightPosition;
        vec4 from = a, to = mid;
        float t;
        if (x < w) {
            t = (x - list[0].position) / (w - list[0].position);
        } else {
            from = mid, to = b;
            t = (x - w) / (list[1].position - w);
        }
        result = vec4(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t,
                      from.w + (to.w - from.w) * t);
    } else {
        // The loop runs on after a match: an x exactly on an inner stop lies in two segments, and
        // the later one decides.
        for (size_t i = 1; i < n; ++i) {
            const GradientColor& A = list[i - 1];
            const GradientColor& B = list[i];
            if (!(A.position <= x && x <= B.position))
                continue;
            const vec4 a = gradientStopColor(A), b = gradientStopColor(B), mid = gradientMean(a, b);
            const float w = B.weightPosition;
            vec3 rgb;
            if (!smooth && hsv) {
                vec4 from = a, to = mid;
                // When the weight sits on A, this divides by zero, but x is then at or past w and
                // t is replaced before it is used.
                float t = (x - A.position) / (w - A.position);
                if (x >= w) {
                    from = mid, to = b;
                    t = (x - w) / (B.position - w);
                }
                const vec3 s = gradientToHSV(from);
                vec3 e = gradientToHSV(to);
                // Hues are mixed as plain numbers, so 350 and 10 taken as they stand would meet at
                // 180. The end hue is therefore first expressed relative to the start hue.
                e.x = float(MathUtil::getNearestEulerDegree(e.x, s.x));
                rgb = gradientFromHSV(vec3(s.x + (e.x - s.x) * t, s.y + (e.y - s.y) * t, s.z + (e.z - s.z) * t));
            } else {
                double k[4];
                vec4 v[4];
                if (!smooth) {
                    if (x < w) {
                        // The outer knot a full unit away, with the colour of A repeated, flattens
                        // the curve at the stop. For A at 0, w at 0.25 and B at 0.5, a channel
                        // going from 0 to 1 leaves A with slope 0.5 / 1.25 = 0.4, where a straight
                        // line would have 2. Both halves have the slope (b - a) / (B - A) at w, so
                        // they join without a kink.
                        k[0] = A.position - 1.0, k[1] = A.position, k[2] = w, k[3] = B.position;
                        v[0] = a, v[1] = a, v[2] = mid, v[3] = b;
                    } else {
                        k[0] = A.position, k[1] = w, k[2] = B.position, k[3] = B.position + 1.0;
                        v[0] = a, v[1] = mid, v[2] = b, v[3] = b;
                    }
                } else if (x < w) {
                    // The outer value is the middle colour of the segment before, which belongs at
                    // A's weight position. The first segment has none before it and repeats its
                    // own stop.
                    const vec4 p = i >= 2 ? gradientMean(gradientStopColor(list[i - 2]), a) : a;
                    k[0] = A.weightPosition, k[1] = A.position, k[2] = w, k[3] = B.position;
                    v[0] = p, v[1] = a, v[2] = mid, v[3] = b;
                } else {
                    const vec4 nx = i + 1 < n ? gradientMean(b, gradientStopColor(list[i + 1])) : b;
                    k[0] = A.position, k[1] = w, k[2] = B.position, k[3] = A.weightPosition;
                    v[0] = a, v[1] = mid, v[2] = b, v[3] = nx;
                }
                if (smooth) {
                    // The second half's last knot comes from the segment's first handle
                    // and so always lands just past B: the slope at B is steeper than the
                    // next segment's, and like any such spline the ramp may swing past its
                    // stops between them (clamped below). Kept: stored ramps look as
                    // they were made.
                    for (int j = 1; j < 4; ++j)
                        if (!(k[j] > k[j - 1]))
                            k[j] = k[j - 1] + 0.0001;
                }
                if (smooth && hsv) {
                    // All four hues are brought near the hue of the same stop, so the spline does
                    // not run through a whole turn between two of them.
                    const vec3 ref = gradientToHSV(a);
                    vec3 h[4];
                    for (int j = 0; j < 4; ++j) {
                        h[j] = gradientToHSV(v[j]);
                        h[j].x = float(MathUtil::getNearestEulerDegree(h[j].x, ref.x));
                    }
                    float out[3];
                    for (int comp = 0; comp < 3; ++comp) {
                        const double c[4] = {gradientComponent(h[0], comp), gradientComponent(h[1], comp),
                                             gradientComponent(h[2], comp), gradientComponent(h[3], comp)};
                        out[comp] = float(gradientSegmentSpline(x, k, c));
                    }
                    rgb = gradientFromHSV(vec3(out[0], out[1], out[2]));
                } else {
                    const double cr[4] = {v[0].x, v[1].x, v[2].x, v[3].x};
                    const double cg[4] = {v[0].y, v[1].y, v[2].y, v[3].y};
                    const double cb[4] = {v[0].z, v[1].z, v[2].z, v[3].z};
                    rgb = vec3(float(gradientSegmentSpline(x, k, cr)), float(gradientSegmentSpline(x, k, cg)),
                               float(gradientSegmentSpline(x, k, cb)));
                }
            }
            // With three or more stops the blend is opaque inside the ramp, whatever alpha the
            // stops hold.
            result = vec4(rgb.x, rgb.y, rgb.z, 1.0f);
        }
    }
    result.x = std::clamp(result.x, 0.0f, 1.0f);
    result.y = std::clamp(result.y, 0.0f, 1.0f);
    result.z = std::clamp(result.z, 0.0f, 1.0f);
    return result;
}

// Appends an ordered, cleaned copy to out, which is not emptied first; the ramp itself stays as it
// is. With hideSelected the selected stop is left out, so a ramp of one stop can add nothing.
void GradientData::getSortedColors(std::vector<GradientColor>& out) const
{
    if (mColors.empty())
        return;
    std::vector<GradientColor> copy = mColors;
    if (hideSelected)
        copy.erase(std::remove_if(copy.begin(), copy.end(),
                                  [this](const GradientColor& c) { return c.uid == mSelectedUid; }),
                   copy.end());
    if (copy.empty())
        return;
    const int firstUid = mColors.front().uid;
    std::stable_sort(copy.begin(), copy.end(),
                     [](const GradientColor& a, const GradientColor& b) { return a.position < b.position; });
    copy[0].weightFraction = 0.5f;
    // The first stop's weight becomes a knot just below its position, which the smooth branch of
    // evaluateColor needs to be ahead of the stop.
    copy[0].weightPosition = copy[0].position - 0.0001f;
    for (size_t i = 1; i < copy.size(); ++i)
        if (copy[i].uid == firstUid) {
            copy[i].weightFraction = 0.5f;
            copy[i].weightPosition = (copy[i].position + copy[i - 1].position) * 0.5f;
        }
    // Weights follow their fractions, kept inside their segments.
    for (size_t i = 1; i < copy.size(); ++i) {
        const float p = copy[i - 1].position;
        const float h = copy[i].position;
        // With stops at 0.2 and 0.6, a fraction of 1.5 would put the handle at 0.8; it is held at
        // 0.6 and the fraction becomes 1. Evaluation relies on weights lying inside their
        // segments.
        copy[i].weightPosition = std::max(p, std::min(h, p + copy[i].weightFraction * (h - p)));
        if (h != p)
            copy[i].weightFraction = (copy[i].weightPosition - p) / (h - p);
    }
    out.insert(out.end(), copy.begin(), copy.end());
}

// Samples the ramp into kTableSize texels of four 16-bit channels, the first exactly at 0 and the
// last exactly at 1. With srgb the stops are encoded before the blend and each sample is decoded
// after it, so the texels are linear in both cases. An empty ramp gives opaque black.
std::vector<uint16_t> GradientData::lookUpTexels(bool srgb) const
{
    std::vector<GradientColor> stops;
    getSortedColors(stops);
    if (srgb)
        for (GradientColor& c : stops) {
            float out[3];
            ColorSpace::linearTosRGB(out, c.color);
            c.color[0] = out[0], c.color[1] = out[1], c.color[2] = out[2];
        }
    std::vector<uint16_t> texels(size_t(kTableSize) * 4);
    for (int i = 0; i < kTableSize; ++i) {
        vec4 v = evaluateColor(float(i) / float(kTableSize - 1), stops);
        if (grayscale) {
            const float grey = (v.x + v.y + v.z) / 3.0f;
            v = vec4(grey, grey, grey, v.w);
        }
        if (srgb) {
            const float in[3] = {v.x, v.y, v.z};
            float out[3];
            ColorSpace::sRGBToLinear(out, in);
            v = vec4(out[0], out[1], out[2], v.w);
        }
        const float rgb[3] = {v.x, v.y, v.z};
        // Rounds down, so 0.5 becomes 32767 and only a full 1.0 reaches 65535.
        for (int k = 0; k < 3; ++k)
            texels[size_t(i) * 4 + size_t(k)] = uint16_t(std::floor(std::clamp(rgb[k], 0.0f, 1.0f) * 65535.0f));
        texels[size_t(i) * 4 + 3] = 65535;
    }
    return texels;
}

// Alpha, uids, the selection and modes other than grayscale leave this value unchanged. It differs
// from hashStops, which takes alpha and weight fractions instead of weight positions.
uint64_t GradientData::getHash(uint64_t seed) const
{
    Hash h(seed);
    for (const GradientColor& c : mColors)
        h.mix(c.position).mix(c.weightPosition).mix(c.color[0]).mix(c.color[1]).mix(c.color[2]);
    h.mix(grayscale);
    return h.value;
}

// Writes a header block with the count and the selected index, then one block per stop. The order
// and names must match read. Alpha and the mode flags are not stored; the fourth number of a
// handle is the position. With no selected stop the index written is 0.
void GradientData::write(Serializer& serializer) const
{
    {
        WriteBlock block("Gradient", serializer);
        block.write("num", uint32_t(mColors.size()));
        uint32_t selected = 0;
        for (uint32_t i = 0; i < mColors.size(); ++i)
            if (mColors[i].uid == mSelectedUid)
                selected = i;
        block.write("selindex", selected);
        block.commit();
    }
    for (const GradientColor& c : mColors) {
        WriteBlock block("clrinfo", serializer);
        block.write("wvalue", c.weightPosition);
        const float handle[4] = {c.color[0], c.color[1], c.color[2], c.position};
        block.write("handle", handle, 4);
        block.commit();
    }
}

// Without its header block the ramp stays unchanged. Once the header is read the old stops go, and
// the list holds as many as could be read. Stops stay in stored order, since addColor derives each
// fraction from the one before.
void GradientData::read(Serializer& serializer)
{
    uint32_t count = 0;
    uint32_t selected = 0;
    {
        // The ramp follows its owner's block directly; a missing one is not searched for
        // through the owner's later blocks.
        if (!serializer.nextBlockIs("Gradient"))
            return;
        ReadBlock block("Gradient", serializer);
        if (!block.found())
            return;
        block.read("num", &count);
        block.read("selindex", &selected);
    }
    mColors.clear();
    for (uint32_t i = 0; i < count; ++i) {
        // The stops follow the "Gradient" block directly. A count past them ends here,
        // without searching on through the owner's later blocks (and billions of times
        // for a damaged count).
        if (!serializer.nextBlockIs("clrinfo"))
            break;
        ReadBlock block("clrinfo", serializer);
        if (!block.found())
            break;
        // Preset to the value addColor takes as halfway, which applies if the block does not
        // supply a weight.
        float weight = -1.0f;
        float handle[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        block.read("wvalue", &weight);
        block.read("handle", handle, 4);
        addColor(handle[3], weight, vec4(handle[0], handle[1], handle[2], 1.0f), i == selected);
    }
}

// Writes the count and selected index, then weight, red, green, blue and position per stop. The
// default ramp reads "2 0 -1 0 0 0 0 0.5 1 1 1 1". The raised precision lets each float come back
// exactly, and the caller's setting is restored at the end.
void GradientData::writeValue(StringParse& parse) const
{
    uint32_t selected = 0;
    for (uint32_t i = 0; i < mColors.size(); ++i)
        if (mColors[i].uid == mSelectedUid)
            selected = i;
    const std::streamsize precision = parse.precision(std::numeric_limits<float>::max_digits10);
    parse << mColors.size() << ' ' << selected;
    for (const GradientColor& c : mColors)
        parse << ' ' << c.weightPosition << ' ' << c.color[0] << ' ' << c.color[1] << ' ' << c.color[2] << ' '
              << c.position;
    parse.precision(precision);
}

// If the two leading numbers fail to parse, the ramp is untouched. A failure further on returns
// false but leaves the stops read so far: a count of 3 with two complete stops leaves two. The
// count never reserves memory, so a huge one simply ends at the first failed read.
bool GradientData::readValue(StringParse& parse)
{
    unsigned long count = 0, selected = 0;
    parse >> count >> selected;
    if (parse.fail())
        return false;
    mColors.clear();
    for (unsigned long i = 0; i < count; ++i) {
        float v[5] = {-1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        for (float& f : v)
            parse >> f;
        if (parse.fail()) {
            Log::warn("GradientData::readValue - %lu of %lu colours", i, count);
            return false;
        }
        addColor(v[4], v[0], vec4(v[1], v[2], v[3], 1.0f), i == selected);
    }
    return true;
}

// An index past the end selects the last stop. An empty ramp clears the selection and returns
// null.
GradientData::GradientColor* GradientData::selectColor(unsigned index)
{
    if (mColors.empty()) {
        mSelectedUid = 0;
        return nullptr;
    }
    index = std::min<unsigned>(index, unsigned(mColors.size() - 1));
    mSelectedUid = mColors[index].uid;
    return &mColors[index];
}

void GradientData::sortColors()
{
    // A selected stop that passed a neighbour swaps the weight shapes on either side.
    unsigned sel = 0;
    // This must run before the sort, while the list still shows which neighbour was passed. A
    // segment with fraction 0.25 that belonged to the right neighbour is now owned by the dragged
    // stop, seen from the other end, as 0.75.
    if (!mColors.empty() && getSelectedColor(sel, false)) {
        if (sel + 1 < mColors.size() && mColors[sel].position > mColors[sel + 1].position)
            mColors[sel].weightFraction = 1.0f - mColors[sel + 1].weightFraction;
        else if (sel > 0 && mColors[sel - 1].position > mColors[sel].position)
            mColors[sel - 1].weightFraction = 1.0f - mColors[sel].weightFraction;
    }
    sortAndValidate();
}

// Restores agreement between position, handle and fraction after one of them changed. With
// weightMoved the handle leads and the fraction follows. Otherwise the stop itself moved, which
// alters the segments on both sides, so its own weight and that of the next stop are redone.
void GradientData::validateColorChange(unsigned index, bool weightMoved)
{
    if (index >= mColors.size())
        return;
    GradientColor& c = mColors[index];
    if (weightMoved) {
        if (index == 0)
            return;
        const float prev = mColors[index - 1].position;
        const float gap = c.position - prev;
        const float f = gap != 0.0f ? (c.weightPosition - prev) / gap : 0.5f;
        c.weightFraction = f;
        if (f < weightMargin)
            c.weightPosition = prev + weightMargin;
        else if (f > 1.0f - weightMargin)
            c.weightPosition = c.position - weightMargin;
        if (gap != 0.0f)
            c.weightFraction = (c.weightPosition - prev) / gap;
        return;
    }
    if (enforceSpacing) {
        if (index > 0 && c.position < mColors[index - 1].position + minSpacing)
            c.position = mColors[index - 1].position + minSpacing;
        // Checked after the left side, so where there is no room for both gaps the right one wins.
        // The clamp to 0 to 1 below has the last word over either.
        if (index + 1 < mColors.size() && c.position > mColors[index + 1].position - minSpacing)
            c.position = mColors[index + 1].position - minSpacing;
    }
    c.position = std::clamp(c.position, 0.0f, 1.0f);
    if (index > 0) {
        const float prev = mColors[index - 1].position;
        const float gap = c.position - prev;
        // Decides what a moved stop does to its handle. If a segment from 0.2 to 0.6 with its
        // handle at 0.4 is stretched to 1.0, the relative mode keeps the fraction 0.5 and moves
        // the handle to 0.6; the other leaves the handle at 0.4 and changes the fraction to 0.25.
        if (keepWeightRelative) {
            c.weightPosition = std::max(prev + weightMargin,
                                        std::min(c.position - weightMargin, prev + c.weightFraction * gap));
            // Takes the margins into the fraction. With no gap the old fraction is kept, so the
            // shape is still known when the stops part again.
            if (gap != 0.0f)
                c.weightFraction = (c.weightPosition - prev) / gap;
        } else {
            c.weightFraction = gap != 0.0f ? (c.weightPosition - prev) / gap : 0.5f;
        }
    }
    if (index + 1 < mColors.size()) {
        GradientColor& next = mColors[index + 1];
        const float gap = next.position - c.position;
        if (keepWeightRelative) {
            next.weightPosition = std::min(next.position - weightMargin,
                                           std::max(c.position + weightMargin, c.position + next.weightFraction * gap));
            if (gap != 0.0f)
                next.weightFraction = (next.weightPosition - c.position) / gap;
        } else {
            next.weightFraction = gap != 0.0f ? (next.weightPosition - c.position) / gap : 0.5f;
        }
    }
}

// Depends on the order of the stops as well as their values. Uids and the selection are left out.
uint64_t GradientData::hashStops() const
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](float f) {
        uint32_t bits;
        // Hashes the exact bits, so 0.0 and -0.0 count as different. Copying the bytes avoids
        // reading a float through an integer pointer.
        std::memcpy(&bits, &f, sizeof(bits));
        h = (h ^ bits) * 1099511628211ull;
    };
    for (const GradientColor& c : mColors) {
        for (float f : c.color)
            mix(f);
        mix(c.position);
        mix(c.weightFraction);
    }
    return h ^ mColors.size();
}

// Rebuilds the cached tables only when the hash differs or they are empty. Though const, it writes
// the tables and the hash, so calls on one ramp must not overlap.
void GradientData::validateCurrentTexture() const
{
    // The modes shape the tables too (and `vertical` the uploaded layout): a toggle
    // redraws them.
    uint64_t h = hashStops();
    for (bool flag : {hsv, smooth, grayscale, hideSelected, vertical})
        h = (h * 0x100000001b3ull) ^ uint64_t(flag);
    // 0 is kept for "none built".
    h += h == 0;
    if (h == textureHash && !mLinearTable.empty())
        return;
    textureHash = h;
    mLinearTable.resize(kTableSize);
    mSRGBTable.resize(kTableSize);
    // The ramp the shaders' look-up texels hold, so what the slider shows (and where a
    // new handle takes its colour) is what the effects draw.
    std::vector<GradientColor> stops;
    getSortedColors(stops);
    for (int i = 0; i < kTableSize; ++i) {
        vec4 c = evaluateColor(float(i) / float(kTableSize - 1), stops);
        if (grayscale) {
            const float grey = (c.x + c.y + c.z) / 3.0f;
            c = vec4(grey, grey, grey, c.w);
        }
        mLinearTable[size_t(i)] = c;
        const float in[3] = {c.x, c.y, c.z};
        float out[3];
        // Both tables hold the same blend, made on linear colours; this one only encodes each
        // sample.
        ColorSpace::linearTosRGB(out, in);
        mSRGBTable[size_t(i)] = vec4(out[0], out[1], out[2], c.w);
    }
}

// Drops the tables and sets the hash to the value that validateCurrentTexture never stores, so its
// next call rebuilds them.
void GradientData::resetGradientTextures()
{
    mLinearTable.clear();
    mSRGBTable.clear();
    textureHash = 0;
}

namespace {

bool gradientColorIs(const GradientData::GradientColor& c, float r, float g, float b, float a)
{
    return c.color[0] == r && c.color[1] == g && c.color[2] == b && c.color[3] == a;
}

}  // namespace

// Recognises what resetDefaultColors builds, by exact comparison, as those values are set exactly.
// The first stop's weight, the selection and the hsv and smooth flags do not count.
bool GradientData::isDefaultColorGradient() const
{
    return mColors.size() == 2 && !grayscale && !vertical && mColors[0].position == 0.0f &&
           gradientColorIs(mColors[0], 0, 0, 0, 1) && mColors[1].position == 1.0f &&
           mColors[1].weightPosition == 0.5f && gradientColorIs(mColors[1], 1, 1, 1, 1);
}

// Two opaque white stops with the grayscale flag set are enough; their positions and weights are
// not looked at.
bool GradientData::isDefaultAlphaGradient() const
{
    return mColors.size() == 2 && grayscale && gradientColorIs(mColors[0], 1, 1, 1, 1) &&
           gradientColorIs(mColors[1], 1, 1, 1, 1);
}

}  // namespace qorv
