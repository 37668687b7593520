/*
 * Draws the preview picture of a tool preset. A made-up S-shaped stroke is stamped into a coverage
 * buffer, and the coverage then blends each pixel from a base colour to the surface's albedo. The
 * overload taking a path reads the preset, decides which parts it has and passes them on, directly
 * or through createSplineThumbnail; a null brush or surface selects a simpler picture. Failure is
 * reported as an empty reference.
 */
#include "paint/BrushThumbnail.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "image/ColorSpace.h"
#include "paint/Brush.h"
#include "paint/PaintStroke.h"
#include "paint/StrokeBuffer.h"
#include "paint/StrokePaint.h"
#include "paint/StrokeWalk.h"
#include "texproject/MaterialSurface.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qorv {

namespace BrushExport {

namespace {

constexpr int kThumbnailMaxSide = 16384;
constexpr int kThumbnailPoints = 22;
constexpr float kThumbnailMaxSize = 300.0f;
constexpr int32_t kThumbnailAlbedo = 2;
// The dark, rough base the stroke is laid on (linear).
constexpr float kThumbnailBase = 0.01f;
// Channels a surface preset without its own list shows: normal, albedo, roughness, metalness.
constexpr uint32_t kThumbnailSurfaceChannels = 0x66u;

// The preset's stroke: an S from lower left to upper right, pressure and tilt rising.
void thumbnailPaintStroke(const Brush& brush, StrokeBuffer& buffer, int width, int height)
{
    // A copy, because the projection and size are changed for the preview and the caller's brush
    // must stay as it is.
    Brush working = brush;
    working.projection.projectionMode = 0;  // UV: the stroke lies in the picture's plane
    working.projection.falloffAmount = 0.0f;
    working.projection.maxAngle = 180.0f;
    // A size of 12 is drawn as 120, and from 30 upwards the cap of 300 holds.
    const float s = std::min(working.value(BrushSlot::Size) * 10.0f, kThumbnailMaxSize);
    working.setValue(BrushSlot::Size, s);
    const float k = thumbnailCurveScale(s);

    PaintStroke stroke;
    stroke.brush = working;
    // Every thumbnail of a brush starts from the same random numbers.
    stroke.splotSeed = 0;
    stroke.previousFrame = -1;
    stroke.clear();
    stroke.active = true;
    StrokeWalkSettings settings;
    settings.aspect = float(width) / float(height);
    for (int i = 0; i < kThumbnailPoints; ++i) {
        // 22 points at steps of 1/20 take t from 0 to 1.05, one step past the curve's end at t =
        // 1.
        const float t = float(i) / 20.0f;
        const float x = t - 0.5f;
        // The cubic passes through (-0.5, -0.5), (0, 0) and (0.5, 0.5), flat in the middle and
        // steep at both ends.
        const float y = 4.0f * x * x * x;
        InputStrokePoint input;
        // The curve is scaled about zero first and then centred: with k = 0.6 the stretch from t =
        // 0 to 1 covers 0.2 to 0.8 of the picture.
        input.contact.uv = vec4(x * k + 0.5f, y * k + 0.5f, 0.0f, 0.0f);
        // The frame's fourth row repeats the contact position, so the two have to be changed
        // together.
        input.contact.setFrameRow(3, vec4(input.contact.uv.x, input.contact.uv.y, 0.0f, 1.0f));
        input.contact.refNorm = vec4(0.0f, 0.0f, 1.0f, 0.0f);
        input.dynamics = StrokeDynamicState{t, t, 0.0f};
        addInputPoint(stroke, input, settings);
        if (i == 0)
            addInputPoint(stroke, input, settings);
    }
    // Runs once all the points are in; the loop below reads the dabs from newPoints.
    generateStrokeOutput(stroke, settings, false);
    for (const StrokePoint& dab : stroke.newPoints) {
        StrokePoint local = dab;
        // The scatter is folded into the position and then zeroed, so the dab carries it in one
        // place. The flow is taken from the untouched dab.
        local.uvPosition.x += dab.scatterOffset.x;
        local.uvPosition.y += dab.scatterOffset.y;
        local.scatterOffset = vec4(0, 0, 0, 0);
        local.flow = strokeDabFlow(stroke, dab);
        buffer.stampDab(local, 1);
    }
}

uint8_t thumbnailByte(float value)
{
    // Clamping first keeps the result within a byte; rounding takes 0.5 to 128 where truncation
    // would give 127.
    return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

float thumbnailCurveScale(float s)
{
    // Larger brushes get a smaller curve, which leaves room for their width: size 0 gives 0.9, 100
    // gives 0.8, and 300 or more gives 0.6.
    return 1.0f - 2.0f * (0.0005f * std::clamp(s, 0.0f, kThumbnailMaxSize) + 0.05f);
}

SmartReference<Image> createToolThumbnail(const Brush* brush, const MaterialSurface* surface, ChannelBitmask channels,
                                          int width, int height)
{
    (void)channels;  // the preview shows the albedo the channels lay
    if (width < 1 || height < 1 || width > kThumbnailMaxSide || height > kThumbnailMaxSide)
        return SmartReference<Image>();
    StrokeBuffer coverage(width, height);
    if (brush)
        thumbnailPaintStroke(*brush, coverage, width, height);

    // Without a surface these stay white on a black base, so the picture shows the stroke's
    // coverage in grey.
    float albedo[3] = {1.0f, 1.0f, 1.0f};
    if (surface) {
        const vec4 goal = surface->getColor(kThumbnailAlbedo);
        const float linear[3] = {goal.x, goal.y, goal.z};
        // The end colours are converted once here, so the per-pixel blend below works on sRGB
        // values, not linear ones.
        ColorSpace::linearTosRGB(albedo, linear);
    }
    float base[3] = {0.0f, 0.0f, 0.0f};
    if (surface) {
        const float dark[3] = {kThumbnailBase, kThumbnailBase, kThumbnailBase};
        ColorSpace::linearTosRGB(base, dark);
    }

    SmartReference<Image> image(Image::create(ImageDesc(uint32_t(width), uint32_t(height), ImageFormat::BGRA8),
                                              "BrushExport::createToolThumbnail"));
    if (!image.get())
        return image;
    uint8_t* pixels = image->getData();
    for (int y = 0; y < height; ++y) {
        // Images hold their rows bottom-up, as the stroke buffer holds v: the S rises
        // from the lower left as it was drawn.
        const int row = y;
        for (int x = 0; x < width; ++x) {
            // Coverage is held to 1 so that the blend cannot overshoot the albedo. Without a brush
            // the whole picture is albedo if there is a surface, and black if there is none.
            const float c = brush ? std::min(coverage.at(x, row), 1.0f) : (surface ? 1.0f : 0.0f);
            uint8_t* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
            // BGRA stores blue first, so byte 0 takes colour component 2. Coverage 0 gives the
            // base and 1 the albedo.
            p[0] = thumbnailByte(base[2] + (albedo[2] - base[2]) * c);
            p[1] = thumbnailByte(base[1] + (albedo[1] - base[1]) * c);
            p[2] = thumbnailByte(base[0] + (albedo[0] - base[0]) * c);
            p[3] = 255;
        }
    }
    return image;
}

SmartReference<Image> createSplineThumbnail(const JSONObject& document, ChannelBitmask channels, int width, int height)
{
    if (!document.isValid() || document.isArray())
        return SmartReference<Image>();
    Brush brush;
    brush.fromJSON(document.getObject("Brush"));
    // No surface is passed, so a spline's stroke comes out white on black.
    return createToolThumbnail(&brush, nullptr, channels, width, height);
}

SmartReference<Image> createToolThumbnail(const char* presetPath, int width, int height)
{
    // A null or empty path returns silently, while a document that cannot be used is logged below.
    if (!presetPath || !*presetPath)
        return SmartReference<Image>();
    const JSONObject document(presetPath);
    if (!document.isValid() || document.isArray()) {
        Log::warning("No thumbnail for %s: it is not a JSON object", presetPath);
        return SmartReference<Image>();
    }
    // Stays alive until the function returns, so it covers the reading of the material and the
    // brush as well as the drawing.
    FileSystem::ProjDirectoryScope beside(FileSystem::getDirectoryOf(presetPath).c_str());
    MaterialSurface surface;
    ChannelBitmask channels(0xFFFFFFu);
    const bool readSurface = surface.fromJSON(document.getObject("Material"));
    const bool readMaps = channels.fromJSON(document.getObject("Active Maps"));
    // A channel list in the preset is used as read. A surface without one gets the default set,
    // and with neither of them no channel is on.
    if (!readSurface && !readMaps)
        channels = ChannelBitmask(0);
    else if (readSurface && !readMaps)
        channels = ChannelBitmask(kThumbnailSurfaceChannels);
    Brush brush;
    const JSONObject brushObject = document.getObject("Brush");
    // A missing or wrongly typed "Brush" has to be told apart from a default one, because it
    // decides whether a stroke is drawn at all.
    const bool readBrush = brushObject.isValid() && !brushObject.isArray();
    if (readBrush)
        brush.fromJSON(brushObject);
    // The whole document is handed over because createSplineThumbnail looks up "Brush" itself; the
    // surface read above is not used for it.
    const JSONObject vector = document.getObject("Vector");
    if (vector.isValid() && !vector.isArray())
        return createSplineThumbnail(document, channels, width, height);
    // A document of none of the parts still shows the plain surface.
    const MaterialSurface plain;
    // Brush and surface give a stroke in the albedo on the dark base, a brush alone white on
    // black, and a surface alone a flat fill.
    return createToolThumbnail(readBrush ? &brush : nullptr, readSurface ? &surface : (readBrush ? nullptr : &plain),
                               channels, width, height);
}

}  // namespace BrushExport

}  // namespace qorv
