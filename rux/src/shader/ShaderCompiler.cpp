/*
 * Compiles HLSL to SPIR-V with glslang, and validates and reflects SPIR-V from any source.
 * compileShader parses, links and maps bindings, generates code, runs the post-pass and validates
 * the final words, stopping with a report at the first step that fails. makeShaderBinary takes
 * such words and pairs them with their reflection. Compiles may run on several threads at once, so
 * the shared state is limited to an atomic counter and one-time initialisation, and each thread
 * has its own validator.
 */
#include "rux/src/shader/ShaderCompiler.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv-tools/libspirv.hpp>

#include "rux/src/Callback.h"
#include "rux/src/shader/SpirvModule.h"
#include "rux/src/shader/SpirvPostPass.h"
#include "rux/src/shader/SpirvReflect.h"

namespace rux {

namespace {

std::atomic<int64_t> sUnnamedCounter{0};
std::once_flag sProcessInit;

// The shader model the sources may test (RUX_D3D_SM); the device identifier names it too.
constexpr const char* kCompilerDefines = "#define RUX_D3D_SM 66\n";

void initializeProcess()
{
    // The front end keeps process-wide tables; it is never finalised, so compiles on
    // job threads can run until the process ends.
    std::call_once(sProcessInit, [] { glslang::InitializeProcess(); });
}

// Anything not listed becomes compute, so compileShader must refuse types above SHADER_COMPUTE
// before it calls this.
EShLanguage languageOf(ShaderType stage)
{
    switch (stage) {
    case SHADER_VERTEX: return EShLangVertex;
    case SHADER_HULL: return EShLangTessControl;
    case SHADER_DOMAIN: return EShLangTessEvaluation;
    case SHADER_GEOMETRY: return EShLangGeometry;
    case SHADER_PIXEL: return EShLangFragment;
    default: return EShLangCompute;
    }
}

std::string directoryOf(const std::string& path)
{
    // Keeps the slash so a header name can be appended directly: "a/b.hlsl" gives "a/", and
    // "b.hlsl" gives an empty string.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Resolves #include through the descriptor's callback: first next to the including
// file, then in the include folder. The name handed back is the one that resolved, so
// includes inside an included file resolve next to it.
class Includer : public glslang::TShader::Includer {
public:
    Includer(const ShaderCodeDesc& desc, const char* root) : mDesc(desc), mRoot(root ? root : "") {}

    // For "util.hlsl" included from "lib/light.hlsl" with the root "shaders", the names tried are
    // "lib/util.hlsl", "shaders/util.hlsl" and "util.hlsl", in that order.
    IncludeResult* includeLocal(const char* header, const char* includer, size_t) override
    {
        if (IncludeResult* found = tryName(directoryOf(includer ? includer : "") + header))
            return found;
        return includeSystem(header, includer, 0);
    }

    IncludeResult* includeSystem(const char* header, const char*, size_t) override
    {
        if (!mRoot.empty()) {
            std::string rooted = mRoot;
            if (rooted.back() != '/')
                rooted += '/';
            if (IncludeResult* found = tryName(rooted + header))
                return found;
        }
        return tryName(header);
    }

    // Frees only the result record; the text belongs to whoever serves the callback.
    void releaseInclude(IncludeResult* result) override { delete result; }

private:
    IncludeResult* tryName(const std::string& name)
    {
        if (!mDesc.includeCallback)
            return nullptr;
        const char* data = nullptr;
        uint32_t size = 0;
        // Null data with a size counts as a failure, while null data of size 0 is an empty file.
        if (!mDesc.includeCallback(name.c_str(), mDesc.includeUserData, &data, &size) || (!data && size))
            return nullptr;
        // The result keeps a pointer to the text, not a copy, so the callback's data must stay
        // valid while glslang reads it. The name is copied.
        return new IncludeResult(name, data ? data : "", data ? size : 0, nullptr);
    }

    const ShaderCodeDesc& mDesc;
    std::string mRoot;
};

void reportFailure(const char* name, const std::string& diagnostics)
{
    RUX_ERRORF_IN("onCreate", "Failed to compile shader: %s", name ? name : "Unknown shader");
    RUX_ERROR_IN("onCreate", diagnostics.c_str());
}

void appendLog(std::string& out, const char* text)
{
    // Empty text adds nothing, so callers can use log.empty() to tell whether glslang had anything
    // to say.
    if (text && *text) {
        out += text;
        if (out.back() != '\n')
            out += '\n';
    }
}

// Hands out the calling thread's validator and its message string. The string is cleared on each
// call, so it must be read before the same thread validates again.
spvtools::SpirvTools& validator(std::string*& messages)
{
    thread_local std::string sMessages;
    thread_local spvtools::SpirvTools sTools(SPV_ENV_VULKAN_1_1);
    thread_local bool sConfigured = false;
    // The consumer stays installed for the life of the thread. It needs no capture, because
    // sMessages has thread storage and resolves to the copy of the thread that is validating.
    if (!sConfigured) {
        sTools.SetMessageConsumer([](spv_message_level_t, const char*, const spv_position_t& position, const char* message) {
            if (!sMessages.empty())
                return; // the first problem is the one worth reading
            sMessages = message ? message : "";
            sMessages += " (word " + std::to_string(position.index) + ")";
        });
        sConfigured = true;
    }
    sMessages.clear();
    messages = &sMessages;
    return sTools;
}

} // namespace

const char* shaderCompilerVersion()
{
    static char sVersion[24] = {};
    static std::once_flag sOnce;
    std::call_once(sOnce, [] {
        const glslang::Version v = glslang::GetVersion();
        snprintf(sVersion, sizeof(sVersion), "%d.%d.%d%s", v.major, v.minor, v.patch, v.flavor ? v.flavor : "");
    });
    return sVersion;
}

// Reads the next number without taking it; only compiling an unnamed shader advances the counter.
int64_t peekUnnamedShaderCounter() { return sUnnamedCounter.load(); }

bool validateSpirv(const uint32_t* words, size_t count, std::string& error)
{
    // Rejects null and truncated input before the validator reads it.
    if (!words || count < spirv::kHeaderWords) {
        error = "shorter than a SPIR-V header";
        return false;
    }
    std::string* messages = nullptr;
    spvtools::SpirvTools& tools = validator(messages);
    spvtools::ValidatorOptions options;
    if (tools.Validate(words, count, options))
        return true;
    error = messages->empty() ? std::string("invalid SPIR-V") : *messages;
    return false;
}

std::shared_ptr<const ShaderBinary> makeShaderBinary(std::vector<uint32_t> words, ShaderType stage, std::string& error)
{
    if (!validateSpirv(words.data(), words.size(), error))
        return nullptr;
    auto binary = std::make_shared<ShaderBinary>();
    binary->stage = stage;
    // Reflection runs after validation, so it works on words that passed, and before the move
    // below, which empties the vector.
    if (!spirv::reflect(words.data(), words.size(), stage, binary->reflection, error))
        return nullptr;
    binary->words = std::move(words);
    return binary;
}

bool compileShader(const ShaderCodeDesc& desc, const ShaderCompileSettings& settings, std::vector<uint32_t>& words)
{
    // Cleared first, so a failure at any step leaves the caller with no words from an earlier
    // compile.
    words.clear();
    if (!desc.source || desc.type > SHADER_COMPUTE) {
        RUX_ERROR_IN("onCreate", "Shader compilation failed");
        return false;
    }
    initializeProcess();

    // Declared outside the branch because sourceName may point into it until parsing is done.
    char unnamed[64];
    const char* sourceName = desc.name;
    if (!sourceName || !*sourceName) {
        // fetch_add gives each unnamed shader its own number even when threads compile together.
        // Only the front end sees this name; failure reports use desc.name.
        snprintf(unnamed, sizeof(unnamed), "shader_%lld.hlsl", static_cast<long long>(sUnnamedCounter.fetch_add(1)));
        sourceName = unnamed;
    }

    const ShaderType stage = static_cast<ShaderType>(desc.type);
    const EShLanguage language = languageOf(stage);
    glslang::TShader shader(language);
    const char* texts[] = {desc.source};
    const char* names[] = {sourceName};
    // glslang stores these pointers without copying, so both arrays must outlive the parse. Null
    // lengths mean the text is null-terminated.
    shader.setStringsWithLengthsAndNames(texts, nullptr, names, 1);
    shader.setPreamble(kCompilerDefines);
    shader.setEntryPoint("main");
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_1);
    // Read-write buffers carry BufferBlock, which SPIR-V 1.4 and later refuse.
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_3);
    shader.setEnvTargetHlslFunctionality1(); // semantics as strings, for the post-pass
    shader.setHlslIoMapping(true);
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    // Each shift is added to the register number, so t3 ends up at REGISTER_T *
    // kBindingClassStride + 3. Read-write resources of all three kinds share the u range, just as
    // they share u registers in HLSL.
    shader.setShiftBinding(glslang::EResTexture, REGISTER_T * kBindingClassStride);
    shader.setShiftBinding(glslang::EResSampler, REGISTER_S * kBindingClassStride);
    shader.setShiftBinding(glslang::EResUav, REGISTER_U * kBindingClassStride);
    shader.setShiftBinding(glslang::EResSsbo, REGISTER_U * kBindingClassStride);
    shader.setShiftBinding(glslang::EResImage, REGISTER_U * kBindingClassStride);
    shader.setShiftBinding(glslang::EResUbo, REGISTER_B * kBindingClassStride);
    // Load/store images take whatever format is bound (read/write without format).
    shader.setNoStorageFormat(true);
    if (settings.debugInfo)
        shader.setDebugInfo(true);

    int messageBits = EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslOffsets;
    if (settings.debugInfo)
        messageBits |= EShMsgDebugInfo;
    const EShMessages messages = static_cast<EShMessages>(messageBits);
    Includer includer(desc, settings.includeRoot);
    std::string log;
    const bool parsed = shader.parse(GetDefaultResources(), 100, false, messages, includer);
    appendLog(log, shader.getInfoLog());
    // Any log text fails the compile, so a warning is enough even when parsing succeeded.
    if (!parsed || !log.empty()) {
        reportFailure(desc.name, log.empty() ? std::string("the front end failed without a message") : log);
        return false;
    }

    // Declared after the shader so that it is destroyed first; glslang requires a program to go
    // before the shaders linked into it.
    glslang::TProgram program;
    program.addShader(&shader);
    // mapIO applies the binding shifts and automatic mappings set on the shader, so it has to run
    // before code is generated.
    const bool linked = program.link(messages) && program.mapIO();
    appendLog(log, program.getInfoLog());
    if (!linked || !log.empty()) {
        reportFailure(desc.name, log.empty() ? std::string("linking the stage failed") : log);
        return false;
    }
    const glslang::TIntermediate* intermediate = program.getIntermediate(language);
    if (!intermediate) {
        reportFailure(desc.name, "no code generated");
        return false;
    }

    std::vector<unsigned int> spirvWords;
    spv::SpvBuildLogger logger;
    glslang::SpvOptions options;
    options.disableOptimizer = false; // legalisation of HLSL (inlining, resource copies) needs it
    options.generateDebugInfo = settings.debugInfo;
    // Left off because the post-pass still changes the module; the final words are validated at
    // the end.
    options.validate = false;
    glslang::GlslangToSpv(*intermediate, spirvWords, &logger, &options);
    const std::string spirvLog = logger.getAllMessages();
    if (!spirvLog.empty() || spirvWords.empty()) {
        reportFailure(desc.name, spirvLog.empty() ? std::string("no code generated") : spirvLog);
        return false;
    }

    spirv::Module module;
    std::string error;
    // The post-pass runs only on a module that parsed, and either step leaves its reason in error.
    if (!module.parse(spirvWords.data(), spirvWords.size(), error) || !spirv::postProcess(module, stage, error)) {
        reportFailure(desc.name, error);
        return false;
    }
    words = module.serialize();
    if (!validateSpirv(words.data(), words.size(), error)) {
        reportFailure(desc.name, "invalid SPIR-V: " + error);
        // The words were already assigned for validation, so they are removed again to keep the
        // output empty on failure.
        words.clear();
        return false;
    }
    return true;
}

} // namespace rux
