/*
 * Turns a list of fogs into height intervals the shaders can read and keeps them in a GPU buffer.
 * buildSegments cuts each fog into up to three pieces whose density is a straight line in height,
 * and buildIntervals sweeps the sorted ends of those pieces, summing the media that overlap.
 * gatherFogs runs the two in that order and uploads the result. The first two steps keep no state,
 * so they can run without a device, while gatherFogs changes the fog list, the buffer and the
 * interval count together.
 */
#include "render/pt/FogMediaRT.h"

#include "core/Log.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Serves as the tolerance for heights as well as for extinction and scattering, so a change here
// moves both the shortest interval kept and the point where a thin medium counts as empty.
constexpr float kFogEmptyLength = 1e-6f;

// Single-scattering albedo of a fog colour channel: a fit that maps 0 to 0 and 1 to
// nearly 1.
float fogScatteringAlbedo(float c) { return 1.0f - std::exp(((-4.31805f * c + 2.61188f) * c - 5.09406f) * c); }

}  // namespace

std::vector<FogMediumProperties> FogMediaRT::buildSegments(Slice<const Fog* const> fogs, const SceneRenderOptions& o,
                                                           const AxisBounds& sceneBounds)
{
    std::vector<FogMediumProperties> segments;
    for (const Fog* fog : fogs) {
        if (!fog)
            continue;
        float lo = 0.0f;
        float hi = 0.0f;
        float f0 = 0.0f;
        float f1 = 1.0f;
        if (fog->volumeType == 0) {
            // Unbounded: well past the scene above and below, so its ends are never seen.
            const float minY = sceneBounds.min.y <= sceneBounds.max.y ? sceneBounds.min.y : 0.0f;
            // Bounds with min above max hold no scene. Both ends then become 0, and the unbounded
            // fog adds no segment.
            const float maxY = sceneBounds.min.y <= sceneBounds.max.y ? sceneBounds.max.y : 0.0f;
            // For a scene from 0 to 2 this gives -20, and the line below gives 22.
            lo = minY - 10.0f * (maxY - minY);
            hi = maxY + 10.0f * (maxY - minY);
        } else {
            lo = fog->minHeight;
            hi = fog->maxHeight;
            f0 = std::clamp(fog->minFalloff, 0.0f, 1.0f);
            f1 = std::clamp(fog->maxFalloff, 0.0f, 1.0f);
        }
        // Must come before the falloff heights are worked out, since those are fractions measured
        // up from the lower end. Swapping the heights leaves the falloffs as they are.
        if (lo > hi) {
            Log::warning("Fog settings are invalid. Expected %f <= %f. Shuffling the numbers around for it to make "
                         "sense.",
                         double(lo), double(hi));
            std::swap(lo, hi);
        }
        if (f0 > f1) {
            Log::warning("Fog settings are invalid. Expected falloff %f <= %f. Shuffling the numbers around for it "
                         "to make sense.",
                         double(f0), double(f1));
            std::swap(f0, f1);
        }
        const float opacity = std::max(fog->opacity, 0.0f);
        // Opacity above 1 gives 0 and opacity below 0 gives 1, so the products taken in
        // buildIntervals stay within 0 and 1.
        const float transparency = opacity < 1.0f ? 1.0f - opacity : 0.0f;
        // A density of 0 makes s infinite and the medium empty.
        const float s = (2.0f / fog->density) * o.fogmul;
        // The cap meets the curve at s = 0.0001, where 1 / s is also 10000, so extinction does not
        // jump there.
        const float sigmaT = s < 0.0001f ? 10000.0f : 1.0f / s;
        FogMediumProperties medium;
        for (int c = 0; c < 3; ++c) {
            medium.extinction[c] = sigmaT;
            medium.scattering[c] = sigmaT * fogScatteringAlbedo(fog->color[c]);
        }
        medium.transparency = transparency;
        // Density rises from 0 to 1 between lo and h0, stays at 1 up to h1, and falls back to 0 at
        // hi. Heights 0 to 100 with falloffs 0.25 and 0.75 give h0 = 25 and h1 = 75.
        const float h0 = lo + f0 * (hi - lo);
        const float h1 = lo + f1 * (hi - lo);
        auto addSegment = [&](float start, float end, float a, float b) {
            if (end - start <= kFogEmptyLength)
                return;
            FogMediumProperties segment = medium;
            segment.startHeight = start;
            segment.endHeight = end;
            segment.densityRamp[0] = a;
            segment.densityRamp[1] = b;
            segments.push_back(segment);
        };
        // The length test also keeps the divisions in the arguments away from zero. With lo = 0
        // and h0 = 25 the ramp is 0.04 * h + 0, which is 0 at the bottom and 1 at 25.
        if (h0 - lo > kFogEmptyLength)
            addSegment(lo, h0, 1.0f / (h0 - lo), -lo / (h0 - lo));
        addSegment(h0, h1, 0.0f, 1.0f);
        // Here h1 - hi is negative, so the ramp falls: 75 and 100 give -0.04 * h + 4, which is 1
        // at 75 and 0 at 100.
        if (hi - h1 > kFogEmptyLength)
            addSegment(h1, hi, 1.0f / (h1 - hi), -hi / (h1 - hi));
    }
    return segments;
}

std::vector<FogShaderData> FogMediaRT::buildIntervals(const std::vector<FogMediumProperties>& segments)
{
    std::vector<FogInterface> boundaries;
    boundaries.reserve(segments.size() * 2);
    for (uint32_t i = 0; i < segments.size(); ++i) {
        boundaries.push_back({segments[i].startHeight, true, i});
        boundaries.push_back({segments[i].endHeight, false, i});
    }
    // Ties may land in either order, because the stretch between equal heights has no length and
    // yields no interval. A segment's own start still comes before its end, since addSegment drops
    // the very short ones.
    std::sort(boundaries.begin(), boundaries.end(),
              [](const FogInterface& a, const FogInterface& b) { return a.height < b.height; });
    std::vector<FogShaderData> intervals;
    std::vector<uint32_t> active;
    // Written as k + 1 so that an empty list ends the loop at once; size() - 1 would wrap around.
    for (size_t k = 0; k + 1 < boundaries.size(); ++k) {
        const FogInterface& edge = boundaries[k];
        // The active set has to be updated before the length test below, or a skipped stretch
        // would leave later intervals with the wrong segments.
        if (edge.entering) {
            active.push_back(edge.segment);
        } else {
            auto it = std::find(active.begin(), active.end(), edge.segment);
            if (it != active.end())
                active.erase(it);
        }
        const float lower = edge.height;
        const float upper = boundaries[k + 1].height;
        if (upper - lower <= kFogEmptyLength)
            continue;
        // The braces zero the sums that the loop adds to. A gap between two fogs keeps these zeros
        // and a transparency of 1, and is still stored, as an EMPTY record.
        FogShaderData d{};
        d.transparency = 1.0f;
        d.lowerHeight = lower;
        d.upperHeight = upper;
        for (uint32_t s : active) {
            const FogMediumProperties& m = segments[s];
            const float dl = m.densityRamp[0] * lower + m.densityRamp[1];
            const float du = m.densityRamp[0] * upper + m.densityRamp[1];
            for (int c = 0; c < 3; ++c) {
                d.extinctionLower[c] += m.extinction[c] * dl;
                d.extinctionUpper[c] += m.extinction[c] * du;
                d.scatteringLower[c] += m.scattering[c] * dl;
                d.scatteringUpper[c] += m.scattering[c] * du;
            }
            d.transparency *= m.transparency;
        }
        bool constant = true;
        bool filled = false;
        for (int c = 0; c < 3; ++c) {
            constant = constant && std::fabs(d.extinctionLower[c] - d.extinctionUpper[c]) <= kFogEmptyLength &&
                       std::fabs(d.scatteringLower[c] - d.scatteringUpper[c]) <= kFogEmptyLength;
            // Testing the lower end is enough, as this flag is read only when both ends agree
            // within the tolerance.
            filled = filled || d.extinctionLower[c] > kFogEmptyLength || d.scatteringLower[c] > kFogEmptyLength;
        }
        // The kind follows from the sums, not from the segments, so overlapping ramps that cancel
        // out give a HOMOGENEOUS interval.
        d.kind = !constant ? FogShaderData::LINEAR : filled ? FogShaderData::HOMOGENEOUS : FogShaderData::EMPTY;
        intervals.push_back(d);
    }
    return intervals;
}

bool FogMediaRT::gatherFogs(Slice<const Fog* const> list, const SceneRenderOptions& o, const AxisBounds& sceneBounds)
{
    fogs.assign(list.begin(), list.end());
    const std::vector<FogShaderData> intervals =
        fogs.empty() ? std::vector<FogShaderData>() : buildIntervals(buildSegments(list, o, sceneBounds));
    if (intervals.empty()) {
        fogBuffer.destroy();
        fogIntervalCount = 0;
        return true;
    }
    const uint64_t bytes = intervals.size() * sizeof(FogShaderData);
    // An equal size means an equal interval count, so the buffer can be refilled without a new
    // handle. If the refill fails, control falls through to creating the buffer afresh.
    if (fogBuffer.valid(false) && fogBuffer.getDesc().size == bytes) {
        if (fogBuffer.bufferData(intervals.data(), bytes)) {
            fogIntervalCount = uint32_t(intervals.size());
            return true;
        }
    }
    rux::BufferDesc d;
    d.type = rux::BUFFER_SHADER;
    d.shaderStride = uint16_t(sizeof(FogShaderData));
    d.size = bytes;
    d.data = intervals.data();
    if (!fogBuffer.create(d)) {
        Log::error("path tracer: cannot upload %u fog intervals", unsigned(intervals.size()));
        fogBuffer.destroy();
        fogIntervalCount = 0;
        return false;
    }
    fogBuffer.setDebugName("Fog intervals");
    // Set after the upload has succeeded, so the count matches what the buffer holds.
    fogIntervalCount = uint32_t(intervals.size());
    return true;
}

}  // namespace qorv
