/*
 * Samples a stroke profile into small tables, turns those into a contour image and a thumbnail
 * image, and uploads the images as textures when the renderer is initialized. generateContourData
 * ties these steps together and stamps the result with the hash of the spline it sampled; the
 * default profile and the presets go through it too. Two statics hold shared state: the default
 * spline, filled from disk on first use, and a keeper of finished contour data that a device
 * release hook empties. Calls after a release build that data again.
 */
#include "spline/ContourData.h"

#include "core/FileSystem.h"
#include "core/Hash.h"
#include "core/JSONObject.h"
#include "core/Log.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "spline/SplineProfilePresets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace qorv {

namespace {

// The contour image reads this table at 512 positions. A mirrored profile runs through it forwards
// and then backwards, so each half of the stroke has about one table entry per image column.
constexpr uint32_t kContourSamples = 256;
constexpr uint32_t kContourSampleSteps = 1024;
// Must be at least half of kThumbnailSize: the thumbnail reads columns 0 to 31 and then 31 back to
// 0, and a smaller table would be read past its end.
constexpr uint32_t kContourThumbColumns = 32;
constexpr uint32_t kContourThumbSteps = 128;
// Marks the textures as the program's own (not from a file).
constexpr uint32_t kContourTextureTag = 1001;

// A 0..1 value as a 16-bit channel, truncated; NaN reads as 0.
uint16_t contourUnorm16(float v)
{
    // Negated rather than written as v <= 0, because comparisons with NaN are false and NaN has to
    // take this return.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 65535;
    return uint16_t(v * 65535.0f);
}

SmartReference<TextureResource> contourTextureFromImage(const SmartReference<Image>& image)
{
    // Headless runs (tests, command-line tools) have no device: the images still serve.
    if (!image || !rux::Render::getInitialized())
        return nullptr;
    rux::TextureDesc desc;
    desc.width = uint16_t(image->getWidth());
    desc.height = uint16_t(image->getHeight());
    desc.format = image->getFormat();
    return TextureResource::create(desc, image, 0, kContourTextureTag);
}

// The profile's height at x across the stroke, from the 256-column table.
struct ContourLookup {
    std::vector<vec2> table;
    bool mirrored = true;

    float operator()(float x) const
    {
        // A mirrored profile describes one half of the stroke, from edge to centre, so x is
        // folded: 0.25 and 0.75 both give v = 0.5, and the centre at 0.5 gives v = 1.
        const float v = mirrored ? 1.0f - std::fabs(2.0f * x - 1.0f) : x;
        // Keeps the index within 0 to 255 even if rounding takes v past 1. The fraction is
        // dropped, not blended: v = 0.5 scales to 127.5 and reads entry 127.
        const float scaled = std::clamp(v * float(kContourSamples - 1), 0.0f, float(kContourSamples - 1));
        return table[size_t(scaled)].y;
    }
};

ContourLookup contourLookupOf(const BezierSpline& spline)
{
    ContourLookup lookup;
    lookup.table.resize(kContourSamples);
    lookup.mirrored = spline.mirrored;
    spline.solveForAllXY(lookup.table.data(), kContourSamples, kContourSampleSteps, false);
    return lookup;
}

SmartReference<Image> contourThumbnailImage(const BezierSpline& spline)
{
    std::vector<vec2> columns(kContourThumbColumns);
    spline.solveForAllXY(columns.data(), kContourThumbColumns, kContourThumbSteps, false);
    const uint32_t size = ContourData::kThumbnailSize;
    SmartReference<Image> image = Image::create(ImageDesc(size, size, ImageFormat::BGRA8), "profile thumbnail");
    if (!image || !image->getData())
        return nullptr;
    uint8_t* pixels = image->getData();
    // Edge, centre, edge whatever the profile's own mirroring: the picture is of a stroke.
    for (uint32_t c = 0; c < size; ++c) {
        const float y = columns[c < kContourThumbColumns ? c : size - 1 - c].y;
        const float h = (y > 0.0f ? std::min(y, 1.0f) : 0.0f) * float(size);
        for (uint32_t r = 0; r < size; ++r) {
            // Rows above the height are black and rows well past it white, with one soft row
            // between. A height of 32.25 gives row 32 black, row 33 g = 0.75 and so 191, and row
            // 34 white.
            const float g = std::max(0.0f, float(r) - h);
            const uint8_t value = g < 1.0f ? uint8_t(g * 255.0f) : 255;
            uint8_t* px = pixels + (size_t(r) * size + c) * 4;
            px[0] = px[1] = px[2] = value;
            px[3] = 255;
        }
    }
    return image;
}

} // namespace

SmartReference<Image> ContourData::generateContourImage(const BezierSpline& spline)
{
    const ContourLookup lookup = contourLookupOf(spline);
    constexpr uint32_t n = kContourWidth;
    std::vector<float> height(n);
    std::vector<double> length(n);
    for (uint32_t i = 0; i < n; ++i) {
        // The factor is 1 / 511, so the first column samples x = 0 and the last x = 1.
        const float v = lookup(float(i) * 0.0019569471f);
        // A NaN height becomes 0 here, since it would otherwise spread through the running length
        // into all later columns.
        height[i] = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
        if (i == 0) {
            length[i] = 0.0;
        } else {
            const double dv = double(height[i]) - double(height[i - 1]);
            // The constant is the squared column spacing, (1 / 511)^2. It makes the length grow
            // even where the profile is flat, so the division by length[n - 1] below never meets
            // zero.
            length[i] = length[i - 1] + std::sqrt(dv * dv + 3.829642e-6);
        }
    }
    std::vector<uint16_t> green(n);
    for (uint32_t i = 0; i < n; ++i)
        green[i] = contourUnorm16(float(length[i] / length[n - 1]));
    // Extends the ends in a straight line, so the central difference below becomes the plain
    // one-sided difference at the first and last column.
    auto greenAt = [&](int i) {
        if (i < 0)
            return 2.0 * green[0] - green[1];
        if (i >= int(n))
            return 2.0 * green[n - 1] - green[n - 2];
        return double(green[size_t(i)]);
    };

    SmartReference<Image> image = Image::create(ImageDesc(n, kContourHeight, ImageFormat::RGBA16), "profile contour");
    if (!image || !image->getData())
        return nullptr;
    uint16_t* row0 = reinterpret_cast<uint16_t*>(image->getData());
    for (uint32_t i = 0; i < n; ++i) {
        // Arc length gained per column, scaled by 512 / 10. A flat profile gains 1 / 511 per
        // column and stores about 0.1; ten times that reaches the channel's upper limit and is
        // clamped.
        const double d = (greenAt(int(i) + 1) - greenAt(int(i) - 1)) * 0.5 / 65535.0 * 512.0 / 10.0;
        uint16_t* texel = row0 + size_t(i) * 4;
        texel[0] = contourUnorm16(height[i]);
        texel[1] = green[i];
        texel[2] = 65535;
        texel[3] = contourUnorm16(float(d));
    }
    for (uint32_t r = 1; r < kContourHeight; ++r)
        std::memcpy(row0 + size_t(r) * n * 4, row0, size_t(n) * 4 * sizeof(uint16_t));
    return image;
}

ContourData ContourData::generateContourData(BezierSpline spline, bool thumbnailOnly)
{
    ContourData data;
    data.splineHash = spline.getHash(Hash::Basis);
    // This image stays in the result, while the contour image below lives just long enough to fill
    // its texture. An image that could not be made is null and leads to a null texture.
    data.thumbnailImage = contourThumbnailImage(spline);
    if (!thumbnailOnly)
        data.contourTexture = contourTextureFromImage(generateContourImage(spline));
    data.thumbnailTexture = contourTextureFromImage(data.thumbnailImage);
    return data;
}

namespace {

std::string contourDefaultPath()
{
    return std::string(FileSystem::getAppDirectory()) + "/data/splineProfile/Default.json";
}

void contourLoadDefault(BezierSpline& spline)
{
    if (!spline.vertices.empty())
        return;
    const std::string path = contourDefaultPath();
    const JSONObject json(path.c_str());
    // Read again on every call while it fails; said once, as callers ask per stroke.
    static bool sReported = false;
    // sReported is tested last on purpose: the parse has to run on each call that gets here,
    // including those after the error was logged.
    if ((!spline.fromJSON(json) || spline.vertices.empty()) && !sReported) {
        sReported = true;
        Log::error("default stroke profile '%s' could not be read", path.c_str());
    }
}

} // namespace

BezierSpline ContourData::defaultContour()
{
    static BezierSpline sDefault;
    contourLoadDefault(sDefault);
    return sDefault;
}

namespace {

// The process keeps the default profile's textures and the presets' thumbnails; they go
// with the device (which must not outlive its textures) and are made again on the next.
struct ContourDataKept {
    bool made = false;
    ContourData defaults;
    std::map<uint64_t, ContourData> thumbnails;
    // The release hook leaves this flag set, so the hook is registered once per process, not once
    // per device.
    bool hooked = false;
};

ContourDataKept& contourDataKept()
{
    static ContourDataKept sKept;
    if (!sKept.hooked) {
        sKept.hooked = true;
        RenderDevice::addReleaseHook([] {
            ContourDataKept& kept = contourDataKept();
            kept.made = false;
            kept.defaults = ContourData();
            kept.thumbnails.clear();
        });
    }
    return sKept;
}

} // namespace

ContourData ContourData::defaultContourData()
{
    ContourDataKept& kept = contourDataKept();
    if (!kept.made) {
        BezierSpline spline;
        contourLoadDefault(spline);
        kept.defaults = generateContourData(spline, false);
        // A profile that could not be read is tried again on the next call.
        kept.made = !spline.vertices.empty();
    }
    return kept.defaults;
}

ContourData ContourData::generateThumbnailForProfile(const std::string& presetPath, bool force)
{
    std::map<uint64_t, ContourData>& sCache = contourDataKept().thumbnails;
    const uint64_t key = Hash().bytes(presetPath.data(), presetPath.size()).get();
    // force skips just the lookup; the new result still replaces the cached one. If a forced load
    // fails, the earlier entry stays.
    if (!force) {
        auto found = sCache.find(key);
        if (found != sCache.end())
            return found->second;
    }
    BezierSpline spline;
    if (!SplineProfilePresets::load(presetPath, spline))
        return ContourData();
    ContourData made = generateContourData(spline, true);
    sCache[key] = made;
    return made;
}

} // namespace qorv
