#pragma once

// HLSL to SPIR-V. The HLSL front end compiles one stage (entry point "main") to SPIR-V
// 1.3 for Vulkan 1.1 with the source's registers kept recoverable in the binding
// numbers (ShaderCode.h), the post-pass fixes what the front end gets wrong for Vulkan
// (SpirvPostPass.h), and the validator checks the result. Any diagnostic at all, a
// warning included, fails the compile: shaders are kept warning-free.
//
// Threads: any thread may compile; compiles on different threads run in parallel.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rux/src/ShaderCode.h"

namespace rux {

// The compiler's version text ("12.0.0"); it names the shader cache's folder, so a new
// compiler starts a new cache.
const char* shaderCompilerVersion();

struct ShaderCompileSettings {
    // Folder that #include names are also looked up in (the application folder); null
    // or empty: the working folder.
    const char* includeRoot = nullptr;
    bool debugInfo = false; // keep source-level debug information
};

// Compiles one stage. On failure reports "Failed to compile shader: <name>" and then the
// diagnostics as a second error (function "onCreate") and returns false. A null name
// reports as "Unknown shader" and compiles under "shader_<n>.hlsl".
bool compileShader(const ShaderCodeDesc& desc, const ShaderCompileSettings& settings, std::vector<uint32_t>& words);

// Checks words against the SPIR-V rules for Vulkan 1.1. False with the first problem.
bool validateSpirv(const uint32_t* words, size_t count, std::string& error);

// Validates and reflects words into an immutable binary; null with a reason.
std::shared_ptr<const ShaderBinary> makeShaderBinary(std::vector<uint32_t> words, ShaderType stage, std::string& error);

// The unnamed-source counter's next value (for tests of the naming).
int64_t peekUnnamedShaderCounter();

} // namespace rux
