#pragma once
// One full-target pass of the key-image compositor's shaders (split, merge, curve data,
// live passes): the vertex stage (layerrendercopy.vert) covers every texel of the
// targets with one triangle. Main thread only.

#include "rux/src/ShaderParam.h"

#include <functional>
#include <utility>
#include <vector>

namespace qorv {

class ShaderResource;
class TextureResource;

// Binds the targets as the output (in attachment order) and the shader, sets the shared
// vertex parameters, the named textures and then `params` (the pass's own values),
// draws and unbinds. False, nothing drawn, without a shader or when the output cannot
// be made.
bool quantumDrawFullTarget(ShaderResource* shader, const std::vector<TextureResource*>& targets,
                           const std::vector<std::pair<rux::ShaderParamName, const TextureResource*>>& textures,
                           const std::function<void()>& params = {});

} // namespace qorv
