#pragma once

// The eyedropper's reading of a surface (source type 0): over a mesh the selected
// texture project paints, each wanted channel's composited texture is read at the UV
// under the mouse, one texel per channel through the device's single-texel read; over
// any other mesh the material itself is rendered at the hit (ColorSamplerMaterial.h).
// Installed as the sampler's material hooks by the program.
//
// Main thread only; each read waits for the device.

#include "paint/ColorSampler.h"

namespace qorv {

class LayerProject;
struct SurfaceContact;

namespace colorsampler {

// The source at a surface contact: kind 0 with the contact's UV, material, renderable,
// scene, triangle and the weights of its corners 1 and 2; linked, with the project's channels as its mask, when `project`
// paints the contact's material; kind 3 without a sub-mesh. Normal is never sampled.
ColorSampler::ColorSource surfaceSource(const SurfaceContact& contact, LayerProject* project);

// The source at a texture coordinate the 2D canvas shows: linked with the project's
// channels when a project is selected, and kind 1 (sampled) once the project has a
// selected layer; kind 3 outside the unit square and otherwise.
ColorSampler::ColorSource canvasSource(float u, float v, LayerProject* project);

// The channels the target and the source both ask for, read from `project`'s channel
// sets at the source's UV (moved onto the material's tile when the project keeps a set
// per material). Entries of other channels, and all of them for a source that is not
// linked, stay invalid.
void gatherLinkedSamples(ColorSampler::ColorSamples& samples, const ColorSampler::ColorSource& source,
                         const ColorSampler::ColorTarget& target, LayerProject* project);

// Sets the sampler's materialSource (the painting tools' cast in 3D viewports) and
// gatherMaterial hooks.
void installSurfaceHooks();

}  // namespace colorsampler
}  // namespace qorv
