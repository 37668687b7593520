#pragma once

// Shaders as shared, named resources. A caller asks for a program by its stage source
// paths (files under "data/shader/") and a ShaderResourceDesc of defines and material
// subroutines; the first request loads the sources, assembles each stage's text behind
// the preamble, computes its cache key and queues one background compile for all
// stages. Later requests with the same paths and descriptor get the same resource.
// Before drawing with it the caller calls finalize (waits, tells whether the program is
// usable); ready tells without waiting.
//
// Source files are CodeResources, shared too: the text of one file, every file it
// includes directly or not, and a content hash over all of them, so that a shader's
// cache key changes whenever any file it includes changes.
//
// Threads: everything here runs on the main thread, except that the compile job reads
// the code resources it holds while it runs.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/Resource.h"
#include "core/SmartReference.h"
#include "rux/src/Shader.h"

namespace qorv {

class ShaderCompileJob;

struct ShaderResourceDesc {
    struct Define {
        std::string name; // an empty name is ignored everywhere
        std::string value;
        std::string parameters; // for a function-like macro
        Define() = default;
        Define(const char* name, const char* value = nullptr, const char* parameters = nullptr);
    };
    struct Subroutine {
        // A file path without extension, relative to the folder of the stage's source
        // unless absolute. An empty name is ignored.
        std::string name;
        std::vector<Define> defines; // for this subroutine only
    };

    std::vector<Define> defines; // for every stage
    std::vector<Subroutine> subroutines; // included in every stage
    bool computeUsesFragmentSubroutines = false; // the compute stage takes ".frag" variants
};

class CodeResource : public Resource {
public:
    static constexpr uint32_t kType = 0x434f4445; // 'CODE'

    // The registry's resource for the path, or a newly loaded one (stored when it
    // loaded). Null for a null or empty path or a file that cannot be read.
    static SmartReference<CodeResource> create(const char* path, bool reportMissing = true);

    uint32_t getType() const override { return kType; }
    bool reload() override;
    // The source followed by the source of every file in the include set, each once.
    std::string getHashContent();
    void fetchIncludes();

    const std::string& getPath() const { return mPath; }
    const std::string& getSource() const { return mSource; }
    uint64_t getContentHash() const { return mContentHash; }
    uint32_t getContentLength() const { return mContentLength; }
    // Normalized paths of every file included directly or indirectly.
    const std::set<std::string>& getIncludes() const { return mIncludes; }

private:
    CodeResource(const char* path, bool reportMissing);

    std::string mPath;
    bool mReportMissing = true;
    std::string mSource;
    uint64_t mContentHash = 0;
    uint32_t mContentLength = 0;
    std::set<std::string> mIncludes;
};

class ShaderResource : public Resource {
public:
    static constexpr uint32_t kType = 0x53484144; // 'SHAD'

    // Stage order: vertex, hull, domain, geometry, pixel, compute; empty or null paths
    // leave a stage out.
    static SmartReference<ShaderResource> create(const char* const paths[rux::kShaderStageCount],
                                                 const ShaderResourceDesc& desc);
    static SmartReference<ShaderResource> create(const char* vertex, const char* pixel, const ShaderResourceDesc& desc);
    // A compute shader.
    static SmartReference<ShaderResource> create(const char* compute, const ShaderResourceDesc& desc);
    // The registry name of a request.
    static std::string makeName(const char* const paths[rux::kShaderStageCount], const ShaderResourceDesc& desc);
    // The file a subroutine entry stands for in a stage whose source is `stagePath`: the
    // entry's path with the stage's extension (".frag" for a compute stage that takes
    // pixel-stage variants), else with ".sh". Null when neither exists; the path found
    // goes to `filePath` when given.
    static SmartReference<CodeResource> findSubroutineFile(const char* stagePath, uint32_t stage,
                                                           bool computeUsesFragmentSubroutines,
                                                           const std::string& name,
                                                           std::string* filePath = nullptr);

    ~ShaderResource() override;

    uint32_t getType() const override { return kType; }
    // Assembles the stages and queues their compile. False when a stage source cannot be
    // loaded or the resource has no stage.
    bool reload() override;
    // Waits for the compile and tells whether the program is usable. A resource whose
    // first compile failed leaves the registry, so the next request starts afresh.
    bool finalize();
    // True when no compile is running; never waits.
    bool ready() const;
    void setDebugName(const char*) {}

    rux::Shader& getShader() { return mProgram; }
    bool isCompiled() const { return mCompiled; }
    // The assembled text of a stage before the preamble, as last reloaded (empty for
    // an absent stage); for diagnostics and tests.
    const std::string& getStageText(uint32_t stage) const { return mStageTexts[stage]; }

private:
    ShaderResource() = default;
    void waitForJob();

    rux::Shader mProgram;
    std::vector<ShaderResourceDesc::Define> mDefines;
    std::vector<ShaderResourceDesc::Subroutine> mSubroutines;
    bool mComputeUsesFragmentSubroutines = false;
    std::string mPaths[rux::kShaderStageCount];
    SmartReference<ShaderCompileJob> mJob;
    bool mCompiled = false;
    bool mEverCompiled = false;
    std::string mStageTexts[rux::kShaderStageCount];
};

} // namespace qorv
