#pragma once

// A shader program: up to six stage codes (ShaderCode.h) linked into one object the
// render front end binds, with one parameter list (ShaderParam.h) filled by reflection
// and one CPU copy of each stage's constant buffer, which the parameter setters write
// and the backend uploads at each draw or dispatch.
//
// The backend turns a program into GPU objects through a ShaderDelegate (pipeline
// layout, compute pipeline, graphics pipelines at first draw). The device installs the
// factory that makes delegates; without one, programs are created with reflection only
// (tests, tools).
//
// Threads: programs are created on any thread (job threads for background compiles) and
// bound on the main thread only. A program must not be bound while a job rebuilds it.

#include <cstdint>
#include <memory>
#include <vector>

#include "rux/src/ShaderCode.h"
#include "rux/src/ShaderParam.h"

namespace rux {

class Shader;

// The CPU copy of one stage's constant buffer. Constant parameter storage points into
// `bytes`, which keep their address until the next alloc or clear.
struct ShaderConstantBuffer {
    uint32_t size = 0;
    uint8_t* bytes = nullptr;

    ShaderConstantBuffer() = default;
    ~ShaderConstantBuffer() { clear(); }
    ShaderConstantBuffer(ShaderConstantBuffer&& other) noexcept;
    ShaderConstantBuffer& operator=(ShaderConstantBuffer&& other) noexcept;
    ShaderConstantBuffer(const ShaderConstantBuffer&) = delete;
    ShaderConstantBuffer& operator=(const ShaderConstantBuffer&) = delete;

    // Frees the old bytes and allocates size zeroed bytes (none for 0). False when the
    // allocation failed (the buffer is then empty).
    bool alloc(uint32_t newSize);
    void clear();
};

// Implemented by the backend; one per program.
class ShaderDelegate {
public:
    virtual ~ShaderDelegate();
    // Builds what the program needs before it can be bound (pipeline layout; compute
    // pipeline). Runs on the thread that creates the program, after every stage was
    // attached and before reflection fills the parameter list. False fails the program.
    virtual bool finalize(const Shader& shader) = 0;
    // Hands the GPU objects to deferred deletion. The delegate is destroyed afterwards.
    virtual void release() = 0;
    virtual void setDebugName(const char* name);
};
using ShaderDelegateFactory = ShaderDelegate* (*)();

class Shader {
public:
    static constexpr uint32_t kMaxCodes = 64;

    Shader() = default;
    ~Shader();
    Shader(Shader&& other) noexcept;
    Shader& operator=(Shader&& other) noexcept;
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // From sources: each non-null source is compiled with the preamble, no name and no
    // includes. The two-source form takes vertex and pixel.
    bool create(const char* vertex, const char* pixel);
    bool create(const char* vertex, const char* hull, const char* domain, const char* geometry,
                const char* pixel);
    bool create(const char* compute);
    // From compiled codes; a later code of a stage replaces an earlier one. The pointer
    // form stops at the first null.
    bool create(const ShaderCode* codes, uint32_t count);
    bool create(const ShaderCode* const* codes, uint32_t count);
    // The same as create, for a program that the caller has already detached from the
    // renderer on the main thread: the compile job rebuilds its program this way so that
    // nothing touches the renderer's state from a worker. The backend objects of the old
    // program are kept until releaseRetired (or destroy) runs on the main thread.
    bool rebuild(const ShaderCode* const* codes, uint32_t count);
    // Releases the backend objects that rebuilds replaced. Main thread.
    void releaseRetired();

    // Detaches the program from the renderer (main thread), releases the backend objects
    // and clears or (with retain parameters) detaches the parameter list.
    void destroy();
    bool valid(bool report = true) const;

    // The first ID of the name that is not -1, else -1.
    int16_t getParameter(const char* name);
    // The same, restricted to records of one stage.
    int16_t getParameter(const char* name, uint32_t stage);
    // The record with that ID (a shared default record when the list is empty or the ID
    // is out of range).
    const ShaderParam& getParameterInfo(int16_t id) const;
    void setRetainParameters(bool retain) { mRetainParameters = retain; }
    bool getRetainParameters() const { return mRetainParameters; }
    void setDebugName(const char* name);

    // ---- For the render front end and the backend ----
    bool isCreated() const { return mCreated; }
    // A program with a compute stage is a compute program; its other stages are ignored.
    bool isCompute() const { return mStages[SHADER_COMPUTE] != nullptr; }
    // The stage's binary, or null when the program has no such stage.
    const ShaderBinary* getStage(uint32_t stage) const;
    ShaderConstantBuffer& getConstants(uint32_t stage) { return mConstants[stage]; }
    const ShaderConstantBuffer& getConstants(uint32_t stage) const { return mConstants[stage]; }
    ShaderParamList& getParameters() { return mParameters; }
    const ShaderParamList& getParameters() const { return mParameters; }
    ShaderDelegate* getDelegate() const { return mDelegate; }

    // Installed by the device at start-up; null removes it.
    static void setDelegateFactory(ShaderDelegateFactory factory);
    static ShaderDelegateFactory getDelegateFactory();

private:
    bool createFromCodes(const ShaderCode* const* codes, uint32_t count, bool detach);
    void release(bool detach);
    void reflect();

    ShaderParamList mParameters;
    ShaderDelegate* mDelegate = nullptr;
    std::vector<ShaderDelegate*> mRetired; // replaced by rebuilds, released on the main thread
    std::shared_ptr<const ShaderBinary> mStages[kShaderStageCount];
    ShaderConstantBuffer mConstants[kShaderStageCount];
    bool mRetainParameters = false;
    bool mCreated = false;
};

// Reports a numbered excerpt of a text (lines first to last, counted from 1; first 0
// means line 1) as one message: an error, or a warning when warning is set.
void logSourceWithLineNumbers(const char* text, int32_t first, int32_t last, bool warning);

// Fills the list and the stage's constant copy from one stage's reflection: the
// constants of its constant buffer in order, then its textures, samplers and buffers.
void fillShaderParameters(const ShaderBinary& binary, ShaderConstantBuffer& constants,
                          ShaderParamList& list);

} // namespace rux
