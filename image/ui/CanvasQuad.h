#pragma once

// Rectangles of the 2D canvases drawn through their own shaders (the canvas vertex
// shader builds each quad from four corner vectors) inside the GUI's scene: the GUI's
// matrices, scissor and blend state apply. Without a device, or while the GUI draws
// into a recorder, there is nothing to draw with and callers fall back to the GUI's
// own fills.
//
// Main thread only.

#include "core/SmartReference.h"
#include "gui/GUIRect.h"
#include "rux/src/Sampler.h"

namespace qorv {

class ShaderResource;
struct ShaderResourceDesc;

namespace canvasquad {

// True when the GUI draws on the device.
bool deviceDrawing();
// "data/shader/ui/canvas.vert" with the pixel stage and defines; null when it cannot
// be made.
SmartReference<ShaderResource> createShader(const char* pixelPath, const ShaderResourceDesc& desc);
// Binds the shader (waiting for its compile) with "uModel" and "uViewProjection" from
// the matrix stacks and no vertex layout; false when the shader is unusable.
bool bind(ShaderResource* shader);
// The rectangle's corners as "uCorners", then its two triangles.
void draw(const GUIRect& rect);
// Linear minify, point magnify, linear mips; clamped in U and V, repeating in W; mip
// levels below lodMin are never read and the level chosen is biased by it.
rux::SamplerDesc samplerDesc(float lodMin);

}  // namespace canvasquad
}  // namespace qorv
