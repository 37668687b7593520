#pragma once
// The brush editor's preview picture: one sample stroke of the brush, a sine wave from
// lower left to upper right with pressure and tilt rising along it, white over a
// near-black background. Every picture of a brush draws the same random numbers, so an
// unchanged brush gives the same picture, and the picture is made again only when the
// brush or the picture's size change. Never touches the user's stroke or layer.
//
// Main thread.

#include "core/SmartReference.h"
#include "image/Image.h"
#include "paint/Brush.h"
#include "paint/StrokePoint.h"

#include <cstdint>
#include <vector>

namespace qorv {

class TextureResource;

namespace BrushPreviewStroke {

// The preview's size without a picture of its own.
constexpr int kDefaultWidth = 512;
constexpr int kDefaultHeight = 256;
// The background's grey (8-bit) the white stroke lies over.
constexpr uint8_t kBackground = 5;

// The brush the picture is painted with: a tube brush becomes a plain hard round brush of
// its size with a directional tip and fine spacing (its own tip and profile describe the
// tube, not a dab); every brush is laid in UV with no culling, compensation, stencil or
// symmetry, its size four times the stored one (at most 500). `tileStripFrames` is the
// tile-strip variations of the surface the tool lays when it projects as a tile strip
// (0 otherwise): the tube's stand-in tip then has that many frames (1..9999).
Brush previewBrush(const Brush& brush, int32_t tileStripFrames = 0);

// The change key: the brush's hash plus the preview kind, continued by the low and high
// bytes of the picture's width, then of its height, when there is a picture.
uint64_t previewHash(const Brush& brush, uint32_t kind, bool hasPicture, int width, int height);

// The 38 inputs of the sample stroke in the picture's UV space (v up): i = -1..36 at
// t = i / 35 (the first at a hundredth of that), UV (0.1 + 0.8 t, 0.1 + 0.8 t +
// 0.3 sin(6.28 t)), pressure and tilt t.
std::vector<InputStrokePoint> sampleStroke();

// The dabs of the sample stroke on a picture of width x height, each placed where it is
// laid (scatter applied) with its flow: what render lays on the CPU and the engine on the
// device. Empty for sizes outside 1..16384.
std::vector<StrokePoint> sampleDabs(const Brush& brush, int width, int height, int32_t tileStripFrames = 0);

// The background's grey and the stroke's white over it, as the CPU picture's bytes hold
// them: coverage c gives round(kBackground + (255 - kBackground) c).
uint8_t pictureByte(float coverage);

// The picture: 8-bit BGRA, width x height, rows bottom-up as images hold them (the wave
// rises from the lower left as drawn). `brush` is the brush as stored; null for sizes
// outside 1..16384.
SmartReference<Image> render(const Brush& brush, int width, int height, int32_t tileStripFrames = 0);

// The picture as a texture the interface can draw (one level, sRGB); null without one.
SmartReference<TextureResource> texture(const SmartReference<Image>& picture);

}  // namespace BrushPreviewStroke

}  // namespace qorv
