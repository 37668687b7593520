#pragma once

// The text every shader stage is compiled behind: a macro layer over HLSL that gives
// the sources GLSL-style type and function names, declares textures, samplers and
// buffers with their register conventions through USE_ macros, and declares each
// stage's entry point and its inputs and outputs. data/shader/README.md describes the
// dialect for shader authors.
//
// The preamble depends on the stage and on whether the device runs geometry and
// tessellation shaders, nothing else.

#include <string>

#include "rux/src/ShaderParam.h"

namespace rux {

struct ShaderPreambleOptions {
    bool geometryShaders = false; // defines RUX_GEOMETRY_SHADER_SUPPORT
    bool tessellationShaders = false; // defines RUX_TESSELLATION_SHADER_SUPPORT
};

// The preamble for one stage, in this order: platform defines, capability defines, the
// common, type, resource and function blocks, the wave block (pixel and compute only)
// and the stage's block. Empty for SHADER_NONE and unknown stages.
std::string buildShaderPreamble(ShaderType stage, const ShaderPreambleOptions& options);

} // namespace rux
