/*
 * Turns a stored brush into a grey picture of one fixed stroke, using the paint engine's own
 * stroke code. The brush is first reduced to what a flat picture can show, then the sine-wave
 * inputs are fed through a private PaintStroke, which produces dabs. The dabs are stamped into a
 * local coverage buffer, and the coverage becomes opaque grey bytes that can be uploaded as a
 * texture. The functions share no mutable state, so the same arguments lead to the same stroke.
 * The change key is computed apart from the drawing and needs no picture to exist.
 */
#include "paint/BrushPreviewStroke.h"

#include "core/Hash.h"
#include "image/texture/TextureResource.h"
#include "paint/PaintStroke.h"
#include "paint/StrokeBuffer.h"
#include "paint/StrokePaint.h"
#include "paint/StrokeWalk.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace BrushPreviewStroke {

namespace {

// Largest side sampleDabs and render accept. It also fits the two bytes per side in previewHash
// and the 16-bit sizes in texture.
constexpr int kMaxSide = 16384;
// One lead-in input plus i = 0..36.
constexpr int kPoints = 38;
// Sizes are in thousandths of the picture's height: a dab never grows past it.
constexpr float kMaxPreviewSize = 0.5f / 0.001f;

}  // namespace

Brush previewBrush(const Brush& brush, int32_t tileStripFrames)
{
    // Works on a copy, so the stored brush keeps its projection, stencil, symmetry and size.
    Brush working = brush;
    if (brush.projection.mode() == BrushProjectionMode::Tube) {
        // Starting from a default brush drops all the tube's settings at once; only size is
        // brought back, whole, with whatever it holds beside its value.
        working = Brush();
        working.setValue(BrushSlot::Hardness, 1.0f);
        working.size = brush.size;
        working.directional = true;
        working.texture = nullptr;
        working.setValue(BrushSlot::Spacing, 0.01f);
        // Zero or a negative count leaves the default brush's frame count in place.
        if (tileStripFrames > 0)
            working.texFrames = std::min(tileStripFrames, 9999);
    }
    working.projection.projectionMode = uint8_t(BrushProjectionMode::UV);
    working.projection.maxAngle = 180.0f;
    working.projection.refNormal = uint8_t(BrushNormalMode::Viewer);
    working.projection.normalMode = 1;
    working.projection.distortionCompensation = false;
    working.projection.occlusion = false;
    working.stencil.enabled = false;
    working.symmetry.enabled = false;
    // Runs after the tube branch, so both kinds of brush are scaled once: 40 becomes 160, while
    // 300 would be 1200 and stops at 500.
    working.size.value = std::min(working.value(BrushSlot::Size) * 4.0f, kMaxPreviewSize);
    return working;
}

uint64_t previewHash(const Brush& brush, uint32_t kind, bool hasPicture, int width, int height)
{
    Hash hash(brush.getHash() + kind);
    if (hasPicture) {
        const uint32_t w = uint32_t(width);
        const uint32_t h = uint32_t(height);
        // For 512 x 256 the bytes are 0, 2, 0, 1. Width goes first, so swapping the sides gives
        // another byte sequence.
        hash.byte(uint8_t(w & 0xFFu)).byte(uint8_t((w >> 8) & 0xFFu));
        hash.byte(uint8_t(h & 0xFFu)).byte(uint8_t((h >> 8) & 0xFFu));
    }
    return hash.get();
}

std::vector<InputStrokePoint> sampleStroke()
{
    std::vector<InputStrokePoint> points;
    points.reserve(kPoints);
    for (int i = -1; i <= 36; ++i) {
        // The first input sits a hair before the start, so the stroke's first segment
        // already has the wave's direction.
        const float t = i < 0 ? (-1.0f / 35.0f) * 0.01f : float(i) / 35.0f;
        // The wave runs from u 0.1 at t = 0 to 0.9 at t = 1; the last input, t = 36/35, goes
        // slightly past that to about 0.923.
        const float u = 0.1f + 0.8f * t;
        const float v = 0.1f + 0.8f * t + 0.3f * std::sin(6.28f * t);
        InputStrokePoint input;
        input.contact.uv = vec4(u, v, 0.0f, 0.0f);
        // The contact frame's position row repeats the UV, since the picture's plane is the
        // surface here; triIndex -1 goes with it, as no mesh triangle is hit.
        input.contact.setFrameRow(3, vec4(u, v, 0.0f, 1.0f));
        input.contact.triIndex = -1;
        input.dynamics = StrokeDynamicState{t, t, 0.0f};
        points.push_back(input);
    }
    return points;
}

std::vector<StrokePoint> sampleDabs(const Brush& brush, int width, int height, int32_t tileStripFrames)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return {};
    PaintStroke stroke;
    stroke.brush = previewBrush(brush, tileStripFrames);
    // The same random numbers for every picture of a brush.
    stroke.splotSeed = 0;
    stroke.previousFrame = -1;
    stroke.clear();
    stroke.active = true;
    StrokeWalkSettings settings;
    // UV space is square but the picture need not be: 512 x 256 gives an aspect of 2.
    settings.aspect = float(width) / float(height);
    for (const InputStrokePoint& input : sampleStroke())
        addInputPoint(stroke, input, settings);
    generateStrokeOutput(stroke, settings, false);
    std::vector<StrokePoint> dabs;
    dabs.reserve(stroke.newPoints.size());
    for (const StrokePoint& dab : stroke.newPoints) {
        StrokePoint local = dab;
        // Scatter is folded into the position and then cleared, so adding the offset again further
        // on moves nothing.
        local.uvPosition.x += dab.scatterOffset.x;
        local.uvPosition.y += dab.scatterOffset.y;
        local.scatterOffset = vec4(0, 0, 0, 0);
        local.flow = strokeDabFlow(stroke, dab);
        dabs.push_back(local);
    }
    return dabs;
}

uint8_t pictureByte(float coverage)
{
    // Coverage 0 gives 5, 0.5 gives 130 and 1 gives 255; values outside 0..1 are cut first, so the
    // byte cannot wrap.
    const float c = std::clamp(coverage, 0.0f, 1.0f);
    return uint8_t(std::lround(float(kBackground) + (255.0f - float(kBackground)) * c));
}

SmartReference<Image> render(const Brush& brush, int width, int height, int32_t tileStripFrames)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return SmartReference<Image>();
    StrokeBuffer coverage(width, height);
    for (const StrokePoint& dab : sampleDabs(brush, width, height, tileStripFrames))
        coverage.stampDab(dab, 1);

    SmartReference<Image> image(Image::create(ImageDesc(uint32_t(width), uint32_t(height), ImageFormat::BGRA8),
                                              "BrushPreviewStroke::render"));
    if (!image.get())
        return image;
    uint8_t* pixels = image->getData();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Row y of the coverage goes to row y of the image without a flip. The three colour
            // bytes are equal, so their order does not matter.
            const uint8_t g = pictureByte(coverage.at(x, y));
            uint8_t* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
            p[0] = g;
            p[1] = g;
            p[2] = g;
            p[3] = 255;
        }
    }
    return image;
}

SmartReference<TextureResource> texture(const SmartReference<Image>& picture)
{
    if (!picture.get())
        return SmartReference<TextureResource>();
    rux::TextureDesc desc;
    desc.width = uint16_t(picture->getDesc().width);
    desc.height = uint16_t(picture->getDesc().height);
    desc.format = picture->getDesc().format;
    desc.sRGB = true;
    desc.renderTarget = false;
    return TextureResource::create(desc, picture, TextureFlags::MipOneLevel, 0);
}

}  // namespace BrushPreviewStroke

}  // namespace qorv
