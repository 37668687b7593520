#pragma once

// One compiled shader stage. A rux::ShaderCode is created from HLSL source (compiled to
// SPIR-V 1.3 and fixed up for Vulkan, see shader/ShaderCompiler.h) or from SPIR-V words
// compiled earlier (the shader cache); either way it ends up holding an immutable
// rux::ShaderBinary: the post-processed, validated SPIR-V words and what reflection
// found in them. Programs (Shader.h) link up to six stage codes and share their
// binaries.
//
// Descriptor bindings follow the source's registers: binding = class * 1000 + register
// (t = 0, s = 1, u = 2, b = 3), descriptor set = register space. So the register is
// binding % 1000 and its class binding / 1000.
//
// Threads: codes are created on any thread (job threads for background compiles); a
// ShaderBinary never changes after creation and may be read from any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rux/src/ShaderParam.h"

namespace rux {

// Resolves one #include during a compile: returns the file's bytes (valid until the
// compile ends) and their number, or false when the file is unknown. Runs on the
// compiling thread.
using ShaderIncludeCallback = bool (*)(const char* name, void* userData, const char** data, uint32_t* size);

struct ShaderCodeDesc {
    const char* source = nullptr; // HLSL, zero-terminated
    const void* assembly = nullptr; // SPIR-V words compiled earlier; used when source is null
    uint32_t assemblySize = 0; // bytes of assembly
    const char* name = nullptr; // file name in compiler messages and "Failed to compile shader: %s"
    uint16_t type = SHADER_NONE; // ShaderType
    bool retainAssembly = false; // keep the SPIR-V readable through getAssembly
    bool addPreamble = false; // put the standard preamble in front of source
    ShaderIncludeCallback includeCallback = nullptr;
    void* includeUserData = nullptr;

    bool valid(bool report) const;
};

// Register classes of the source language; a binding number is class * 1000 + register.
enum ShaderRegisterClass : uint8_t {
    REGISTER_T = 0, // textures and read-only buffers
    REGISTER_S = 1, // samplers
    REGISTER_U = 2, // load/store resources
    REGISTER_B = 3, // constant buffers
};
constexpr uint32_t kBindingClassStride = 1000;

// What a binding needs from a descriptor set.
enum class ShaderDescriptor : uint8_t {
    ConstantBuffer, // uniform buffer
    SampledImage, // Texture*
    Sampler, // SamplerState, SamplerComparisonState
    TexelBuffer, // Buffer<T> (uniform texel buffer)
    StorageBuffer, // StructuredBuffer, ByteAddressBuffer, and their RW forms
    StorageImage, // RWTexture*
    StorageTexelBuffer, // RWBuffer<T>
    AccelerationStructure,
};

enum class ShaderImageDim : uint8_t { None, Dim1D, Dim2D, Dim3D, Cube, Buffer };
enum class ShaderNumeric : uint8_t { None, Float, Uint, Sint, Bool };

struct ShaderBinding {
    std::string name;
    uint32_t set = 0; // register space
    uint32_t binding = 0; // class * 1000 + register
    uint16_t reg = 0; // binding % 1000
    uint8_t registerClass = REGISTER_T; // ShaderRegisterClass
    ShaderDescriptor descriptor = ShaderDescriptor::SampledImage;
    ShaderInputKind inputKind = INPUT_TEXTURE;
    ShaderImageDim dim = ShaderImageDim::None;
    ShaderNumeric numeric = ShaderNumeric::None; // texel type of images and texel buffers
    bool arrayed = false; // Texture2DArray and the like
    bool multisampled = false;
    bool writable = false; // load/store
    uint32_t arraySize = 1; // elements of a resource array; 0 = unbounded
    // Word positions in ShaderBinary::words of the DescriptorSet and Binding decoration
    // operands, so a backend can give a copy of the module other numbers.
    uint32_t setWord = 0;
    uint32_t bindingWord = 0;
};

// One variable of the stage's constant buffer.
struct ShaderConstant {
    std::string name;
    uint32_t offset = 0; // bytes from the start of the buffer
    uint32_t size = 0; // bytes, with the source language's packing (arrays: stride * (n - 1) + element)
    ShaderParamType type = PARAM_NONE; // PARAM_NONE: a kind that is not reflected (structures)
    uint32_t arraySize = 0; // 0: not an array
    uint32_t arrayStride = 0;
};

struct ShaderVertexInput {
    uint32_t location = 0; // the n of ATTRIBn
    ShaderNumeric numeric = ShaderNumeric::Float;
    uint32_t components = 4;
    std::string name;
};

struct ShaderReflection {
    ShaderType stage = SHADER_NONE;
    // The stage's constant buffer: the block of the source's global variables ("$Global"),
    // else the first constant buffer declared. constantBufferSize 0: the stage has none.
    uint32_t constantBufferSize = 0;
    int32_t constantBufferIndex = -1; // position in bindings, -1 when none
    std::vector<ShaderConstant> constants; // in declaration order
    std::vector<ShaderBinding> bindings; // in declaration order, constant buffers included
    std::vector<ShaderVertexInput> vertexInputs; // vertex stage, by location
    uint32_t renderTargetCount = 0; // pixel stage: 1 + highest SV_Target index
    uint32_t threadGroupSize[3] = {1, 1, 1}; // compute stage

    const ShaderBinding* findBinding(const char* name) const;
};

// Post-processed SPIR-V of one stage and its reflection. Immutable once made.
struct ShaderBinary {
    ShaderType stage = SHADER_NONE;
    std::vector<uint32_t> words;
    ShaderReflection reflection;
};

class ShaderCode {
public:
    ShaderCode() = default;
    ~ShaderCode() { destroy(); }
    ShaderCode(ShaderCode&& other) noexcept;
    ShaderCode& operator=(ShaderCode&& other) noexcept;
    ShaderCode(const ShaderCode&) = delete;
    ShaderCode& operator=(const ShaderCode&) = delete;

    // Compiles desc.source, or validates and reflects desc.assembly. False (reported)
    // leaves the object empty.
    bool create(const ShaderCodeDesc& desc);
    // The preamble is added; no name, no includes, assembly not retained.
    bool create(const char* source, ShaderType type);
    void destroy();
    bool valid(bool report = true) const;

    // The post-processed SPIR-V (retainAssembly only; null with a report otherwise).
    const void* getAssembly() const;
    uint32_t getAssemblySize() const;
    ShaderType getType() const { return static_cast<ShaderType>(type); }
    // Null while empty. Programs keep their own reference.
    const std::shared_ptr<const ShaderBinary>& getBinary() const { return mBinary; }

    // The preamble for the stage followed by source; free with freeSource.
    static char* prepareSource(const char* source, ShaderType type);
    static void freeSource(char* text);

    uint16_t type = SHADER_NONE;
    bool created = false;
    bool retainAssembly = false;

private:
    std::shared_ptr<const ShaderBinary> mBinary;
};

} // namespace rux
