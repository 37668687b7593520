#pragma once

// Reflection of a post-processed SPIR-V stage: its descriptor bindings, the variables
// of its constant buffer with their offsets and sizes, its vertex inputs, render
// targets and thread group size. Works on the words alone, so stages that come from the
// shader cache reflect exactly like fresh compiles.

#include <cstddef>
#include <cstdint>
#include <string>

#include "rux/src/ShaderCode.h"

namespace rux::spirv {

// False with a reason when the words do not describe one entry point of the stage.
// The words should have passed the validator; framing errors are still caught.
bool reflect(const uint32_t* words, size_t count, ShaderType stage, ShaderReflection& out, std::string& error);

} // namespace rux::spirv
