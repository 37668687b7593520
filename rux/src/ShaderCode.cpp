/*
 * Turns HLSL text or ready SPIR-V words into the immutable binary that programs share. create
 * checks the descriptor and the device's shader features, then gets words from the compiler or
 * copies the caller's assembly; both paths meet in makeShaderBinary, which can still refuse them.
 * create marks the object as created only after that step has succeeded, and the assembly getters
 * test that mark before they touch the binary.
 */
#include "rux/src/ShaderCode.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "rux/src/Callback.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderPreamble.h"
#include "rux/src/shader/ShaderCompiler.h"

namespace rux {

// ---- ShaderCodeDesc ----

bool ShaderCodeDesc::valid(bool report) const
{
    if (!source && !assembly) {
        if (report)
            RUX_ERROR("no source or assembly specified, at least one must be present");
        return false;
    }
    // When both are given, source wins and the assembly is ignored, so its size matters only when
    // source is null.
    if (!source && assemblySize == 0) {
        if (report)
            RUX_ERROR("invalid value (assemblySize)");
        return false;
    }
    if (type > SHADER_COMPUTE) {
        if (report)
            RUX_ERROR("invalid type");
        return false;
    }
    return true;
}

// Linear search by exact name; with duplicates the first declared wins. The result points into
// bindings and lives no longer than they do.
const ShaderBinding* ShaderReflection::findBinding(const char* name) const
{
    if (!name)
        return nullptr;
    for (const ShaderBinding& b : bindings)
        if (b.name == name)
            return &b;
    return nullptr;
}

// ---- ShaderCode ----

ShaderCode::ShaderCode(ShaderCode&& other) noexcept
    : type(other.type), created(other.created), retainAssembly(other.retainAssembly), mBinary(std::move(other.mBinary))
{
    other.type = SHADER_NONE;
    other.created = false;
    other.retainAssembly = false;
    other.mBinary.reset();
}

ShaderCode& ShaderCode::operator=(ShaderCode&& other) noexcept
{
    // Without this check a self-move would go on to reset the fields and drop its own binary.
    if (this == &other)
        return *this;
    type = other.type;
    created = other.created;
    retainAssembly = other.retainAssembly;
    mBinary = std::move(other.mBinary);
    other.type = SHADER_NONE;
    other.created = false;
    other.retainAssembly = false;
    other.mBinary.reset();
    return *this;
}

bool ShaderCode::create(const ShaderCodeDesc& desc)
{
    if (!desc.valid(true)) {
        RUX_ERROR("invalid ShaderCodeDesc");
        return false;
    }
    const Context& context = Render::getContext();
    if (desc.type == SHADER_GEOMETRY && !context.geometryShaders) {
        RUX_ERROR("geometry shader not supported");
        return false;
    }
    if ((desc.type == SHADER_HULL || desc.type == SHADER_DOMAIN) && !context.tessellationShaders) {
        RUX_ERROR("tesselation shaders not supported");
        return false;
    }
    if (desc.type == SHADER_COMPUTE && !context.computeShaders) {
        RUX_ERROR("compute shader not supported");
        return false;
    }
    // From here on a failure leaves the object empty, because the old binary is let go before the
    // new one exists. Programs linked from it hold their own reference.
    if (created)
        destroy();

    const ShaderType stage = static_cast<ShaderType>(desc.type);
    std::vector<uint32_t> words;
    if (desc.source) {
        ShaderCompileSettings settings;
        settings.includeRoot = context.shaderIncludeRoot;
        settings.debugInfo = context.debug || context.shaderDebugInfo;
        bool compiled;
        if (desc.addPreamble) {
            char* text = prepareSource(desc.source, stage);
            // Only the text differs from the caller's descriptor, so name and include callback
            // still apply. The text must live until compileShader returns and is freed even when
            // compiling failed; if its allocation failed, compiling is skipped and freeing null
            // does nothing.
            ShaderCodeDesc copy = desc;
            copy.source = text;
            compiled = text && compileShader(copy, settings, words);
            freeSource(text);
        } else {
            compiled = compileShader(desc, settings, words);
        }
        if (!compiled)
            return false;
    } else {
        // Code compiled earlier (the shader cache) is checked like a fresh compile before
        // any driver sees it: a damaged file must not reach the GPU.
        if (desc.assemblySize % 4 != 0) {
            RUX_ERROR("invalid SPIR-V assembly: the size is not a whole number of words");
            return false;
        }
        // The size is now a multiple of four: 20 bytes give 5 words, while 22 were refused above.
        // After the copy the caller may drop its memory.
        words.resize(desc.assemblySize / 4);
        memcpy(words.data(), desc.assembly, desc.assemblySize);
    }

    std::string error;
    std::shared_ptr<const ShaderBinary> binary = makeShaderBinary(std::move(words), stage, error);
    if (!binary) {
        RUX_ERRORF("invalid SPIR-V assembly: %s", error.c_str());
        return false;
    }
    mBinary = std::move(binary);
    type = desc.type;
    created = true;
    retainAssembly = desc.retainAssembly;
    return true;
}

bool ShaderCode::create(const char* source, ShaderType stage)
{
    ShaderCodeDesc desc;
    desc.source = source;
    desc.type = stage;
    desc.addPreamble = true;
    return create(desc);
}

// type and retainAssembly keep their values; clearing created is what makes the getters refuse.
void ShaderCode::destroy()
{
    created = false;
    mBinary.reset();
}

bool ShaderCode::valid(bool report) const
{
    if (!created && report)
        RUX_ERROR("shader code has not been created successfully");
    return created;
}

uint32_t ShaderCode::getAssemblySize() const
{
    if (!valid(true)) {
        RUX_ERROR("cannot get assembly size, code is not valid");
        return 0;
    }
    if (!retainAssembly) {
        RUX_ERROR("assembly not available; to retain assembly during code creation set retainAssembly to true in "
                  "the ShaderCompileOptions");
        return 0;
    }
    // Bytes, to match assemblySize in the descriptor: 5 words give 20.
    return static_cast<uint32_t>(mBinary->words.size() * sizeof(uint32_t));
}

const void* ShaderCode::getAssembly() const
{
    if (!valid(true)) {
        RUX_ERROR("cannot get assembly, code is not valid");
        return nullptr;
    }
    if (!retainAssembly) {
        RUX_ERROR("assembly not available, to retain assembly during code creation set retainAssembly to true in "
                  "the ShaderCompileOptions");
        return nullptr;
    }
    // Points into the shared binary, so it is good only while this code or another owner holds
    // that binary.
    return mBinary->words.data();
}

char* ShaderCode::prepareSource(const char* source, ShaderType stage)
{
    const Context& context = Render::getContext();
    ShaderPreambleOptions options;
    options.geometryShaders = context.geometryShaders;
    options.tessellationShaders = context.tessellationShaders;
    const std::string preamble = buildShaderPreamble(stage, options);
    const size_t sourceLength = source ? strlen(source) : 0;
    // One byte more for the terminator: a preamble of 900 characters and a source of 100 need
    // 1001. A null source yields the preamble alone.
    char* text = static_cast<char*>(malloc(preamble.size() + sourceLength + 1));
    if (!text)
        return nullptr;
    memcpy(text, preamble.data(), preamble.size());
    if (sourceLength)
        memcpy(text + preamble.size(), source, sourceLength);
    text[preamble.size() + sourceLength] = 0;
    return text;
}

void ShaderCode::freeSource(char* text) { free(text); }

} // namespace rux
