#pragma once

// The eyedropper over a mesh whose material no selected texture project paints: each
// wanted channel's value is rendered from the material itself at the hit point of the
// hit triangle, one texel into a 1 x 1 target kept per channel (the sampler's sample
// resources, reused while their description stays), and read back. A drag over a mesh
// thus costs one tiny draw per channel and tick, whatever the project's texture size.
//
// Main thread only; each channel waits for the device.

#include "paint/ColorSampler.h"

namespace qorv {

class LayerProject;
struct SubMeshRenderable;

namespace colorsampler {

// Fills the entries of the channels both the target and the source ask for with the
// material's values: colour channels whole, grey ones as (value, alpha) marked single
// channel; a channel the material has no value for reads its default. The other
// entries stay invalid, and all of them without the source's material, renderable or
// a drawable colour-sample shader. `project` (may be null) gives the channel formats.
void gatherMaterialSamples(ColorSampler::ColorSamples& samples, const ColorSampler::ColorSource& source,
                           const ColorSampler::ColorTarget& target, const LayerProject* project);

// Channel `channel` of `material` at the point of whole-mesh triangle `triangle` of
// `renderable` whose corners 1 and 2 weigh `weights` (corner 0 the rest), drawn into
// `texel` (made, or replaced when it is not a 1 x 1 target of 16 bits a component) and
// read back as RGBA. False when it cannot be drawn: no mesh buffer, a triangle past
// the mesh's indices, no shader.
bool renderMaterialTexel(Material& material, const SubMeshRenderable& renderable, uint32_t triangle,
                         const float weights[2], uint32_t channel, const Scene* scene,
                         SmartReference<TextureResource>& texel, float out[4]);

}  // namespace colorsampler
}  // namespace qorv
