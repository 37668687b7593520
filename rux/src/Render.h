#pragma once

// rux::Render: the one place through which the program draws. A class of static
// operations over a single renderer state: what is bound (output, shader, vertex layout,
// fixed-function states, root acceleration structures), three rectangles, three state
// stacks and a query stack. Each operation records the choice and forwards it to the
// Vulkan backend. Objects that are destroyed call detach so nothing bound points at them.
//
// Main thread only. All pointers in the state are non-owning: callers keep bound and
// stacked objects alive, and destroying one detaches it.

#include <cstdint>

#include "rux/src/Context.h"
#include "rux/src/Rect.h"

namespace rux {

class BlendState;
class RasterState;
class DepthStencilState;
class VertexLayout;
class AccelerationStructure;
class Shader;
class Output;
class Query;
class Texture;
class Sampler;
class Buffer;
class RenderBuffer;

// Codes 0, 2, 4, 6 and 8 can be drawn; the odd codes have no primitive here.
enum PrimitiveType : uint8_t {
    PRIMITIVE_TRIANGLES = 0,
    PRIMITIVE_TRIANGLE_STRIP = 2,
    PRIMITIVE_LINES = 4,
    PRIMITIVE_LINE_STRIP = 6,
    PRIMITIVE_POINTS = 8,
};

// Clear mask bits (Output::onClear).
enum ClearFlags : uint64_t {
    CLEAR_COLOR0 = 1u << 0,
    CLEAR_COLOR_ALL = 0xFFu,
    CLEAR_DEPTH = 1u << 8,
    CLEAR_STENCIL = 1u << 9,
    CLEAR_LOADSTORE0 = 1u << 12, // + i for load/store attachment i
};

struct QueryStack {
    static constexpr int kCapacity = 32;
    Query* entries[kCapacity] = {};
    int32_t count = 0;

    // Ends and empties the entry holding the query; the stack shrinks when it was the
    // innermost. Returns whether it was found.
    bool pullOut(const Query* query);
};

class Render {
public:
    static constexpr int kStateStackDepth = 16;

    // Start-up (Context.h describes the descriptor). True when initialised now or before.
    static bool init(const DeviceDesc& desc);
    // Destroys the default states and marks the renderer uninitialised. With
    // releaseDevice the Vulkan objects go too (tests and orderly shutdown).
    static bool destroy(bool releaseDevice = false);
    static bool getInitialized();
    static const Context& getContext();
    static Context& context();

    // Presentation.
    static void setDisplay(Output* display);
    static Output* getDisplay();
    static void present(const PresentDesc& desc);

    // Fixed-function state stacks; null stands for the default state. A push beyond the
    // stack's 16 entries or a pop of the default is reported and ignored.
    static void setBlendState(BlendState* state);
    static void pushBlendState(BlendState* state);
    static void popBlendState();
    static BlendState* getBlendState();
    static void setBlendColor(float r, float g, float b, float a);
    static void getBlendColor(float out[4]);
    static void setRasterState(RasterState* state);
    static void pushRasterState(RasterState* state);
    static void popRasterState();
    static RasterState* getRasterState();
    static void setDepthStencilState(DepthStencilState* state);
    static void pushDepthStencilState(DepthStencilState* state);
    static void popDepthStencilState();
    static DepthStencilState* getDepthStencilState();
    static void setStencilReference(uint8_t value);

    // Rectangles, origin at the bottom left.
    static void setScissorRect(const Rect& rect);
    static void setViewRect(const Rect& rect);
    static Rect getScissorRect();
    static Rect getViewRect();
    static Rect getOutputRect();

    static void setVertexLayout(VertexLayout* layout);
    static VertexLayout* getVertexLayout();
    static void setRootAccelerationStructure(uint32_t slot, AccelerationStructure* structure);
    static AccelerationStructure* getRootAccelerationStructure(uint32_t slot);
    static void setShader(Shader* shader);
    static Shader* getShader();
    static void setOutput(Output* output, uint64_t flags = ~0ull);
    static Output* getOutput();
    static void allowDebugOutput(bool) {}
    // The output whose first load/store buffer receives the shaders' debug messages
    // (the debug buffer, u0 in space 1) at every later draw and dispatch; null: shaders
    // see an empty buffer that takes no messages.
    static void setDebugOutput(Output* output);
    static Output* getDebugOutput();

    static void startQuery(Query* query);
    static void endQuery();
    static Query* getQuery();

    // Forgets a destroyed object wherever the front end refers to it. True when
    // something referred to it.
    static bool detach(const void* object);

    // Shader parameters, by name hash (all stages that declare the name) or by one
    // parameter ID looked up earlier. Counts beyond a parameter's size are clamped.
    static void setParamTex(uint64_t name, const Texture* texture);
    static void setParamTex(uint16_t id, const Texture* texture);
    static void setParamSamp(uint64_t name, const Sampler* sampler);
    static void setParamSamp(uint16_t id, const Sampler* sampler);
    static void setParamBuf(uint64_t name, const Buffer* buffer);
    static void setParamBuf(uint16_t id, const Buffer* buffer);
    // Part of a buffer, size bytes from offset, for buffers past the device's binding
    // range (the shader indexes from the part's start). The offset must be a multiple
    // of the context's minStorageBufferOffsetAlignment and the part within the buffer and
    // the binding range; else the error is reported and the parameter left unbound.
    static void setParamBufRange(uint64_t name, const Buffer* buffer, uint64_t offset, uint64_t size);
    // Narrows the bound output's load/store buffer attachment at slot to size bytes from
    // offset (rules as for setParamBufRange), until an output is bound again. False
    // (reported) when the slot holds no buffer or the part breaks a rule.
    static bool setLoadStoreBufferRange(uint32_t slot, uint64_t offset, uint64_t size);
    // The depth of a depth render buffer made with shaderLoad, as a 2D float texture
    // (Load gives the stored depth in .r); sample it outside any pass it is attached to.
    static void setParamDepthTex(uint64_t name, const RenderBuffer* buffer);
    static void setParamStencilTex(uint64_t name, const RenderBuffer* buffer);
    static void setParam1f(uint64_t name, float v);
    static void setParam1f(uint16_t id, float v);
    static void setParam1i(uint64_t name, int32_t v);
    static void setParam1i(uint16_t id, int32_t v);
    static void setParam1f(uint64_t name, const float* v, uint32_t count);
    static void setParam2f(uint64_t name, const float* v, uint32_t count = 1);
    static void setParam3f(uint64_t name, const float* v, uint32_t count = 1);
    static void setParam4f(uint64_t name, const float* v, uint32_t count = 1);
    static void setParam1i(uint64_t name, const int32_t* v, uint32_t count);
    static void setParam2i(uint64_t name, const int32_t* v, uint32_t count = 1);
    static void setParam3i(uint64_t name, const int32_t* v, uint32_t count = 1);
    static void setParam4i(uint64_t name, const int32_t* v, uint32_t count = 1);
    static void setParam1f(uint16_t id, const float* v, uint32_t count);
    static void setParam2f(uint16_t id, const float* v, uint32_t count = 1);
    static void setParam3f(uint16_t id, const float* v, uint32_t count = 1);
    static void setParam4f(uint16_t id, const float* v, uint32_t count = 1);
    static void setParam1i(uint16_t id, const int32_t* v, uint32_t count);
    static void setParam2i(uint16_t id, const int32_t* v, uint32_t count = 1);
    static void setParam3i(uint16_t id, const int32_t* v, uint32_t count = 1);
    static void setParam4i(uint16_t id, const int32_t* v, uint32_t count = 1);
    static void setParam44f(uint64_t name, const float* m, uint32_t count = 1);
    static void setParam44f(uint16_t id, const float* m, uint32_t count = 1);
    static void setParam44fTrans(uint64_t name, const float* m, uint32_t count = 1);
    static void setParam44fTrans(uint16_t id, const float* m, uint32_t count = 1);

    static void clear(uint64_t mask, float r, float g, float b, float a, float depth = 1.0f, uint8_t stencil = 0);
    // Reads back one attachment of the bound output; row 0 of the result is the bottom row.
    static bool copyOutputToMemory(void* destination, const Rect& rect, uint32_t slot);
    static bool copyOutputToTexture(Texture* texture, const Rect& rect, uint32_t x, uint32_t y, uint32_t slot);

    static void setPrimitiveType(uint8_t type, uint32_t count = 0);
    static void draw(uint32_t count, uint32_t first = 0);
    static void drawIndexed(uint32_t count, uint32_t firstIndex = 0);
    static void drawInstanced(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount);
    static void drawIndexedInstanced(uint32_t indexCount, uint32_t firstIndex, uint32_t instanceCount);
    static void drawInstancedIndirect(const Buffer* buffer, uint64_t offset);
    static void drawIndexedInstancedIndirect(const Buffer* buffer, uint64_t offset);
    static void dispatch(uint32_t x, uint32_t y, uint32_t z);
    static void dispatchIndirect(const Buffer* buffer, uint64_t offset);
    // Orders everything recorded so far before everything after (a full barrier).
    static void barrier(uint64_t flags = ~0ull);

    // Submits recorded work without waiting; returns the submission number.
    static uint64_t flush();
    // Submits and waits until the GPU has finished.
    static void finish(uint64_t unused = 0);
    // Blocks until the GPU has finished the given submission; 0 returns at once.
    static void wait(uint64_t submission);

    // Named groups around passes: each opens a debug label on the GPU command stream
    // (when the device offers debug labels) and is told to the profile listener, if any,
    // so profilers time the group and tests read a frame's pass order. Groups nest up
    // to kMaxProfileDepth deep; deeper ones are counted but neither labelled nor told,
    // and a pop without a push is ignored.
    static constexpr int kMaxProfileDepth = 32;
    static constexpr int kProfileNameLength = 64;
    class ProfileListener {
    public:
        virtual ~ProfileListener() = default;
        // depth: the group's level, 0 for the outermost.
        virtual void onPushProfileGroup(const char* name, int depth) = 0;
        virtual void onPopProfileGroup(const char* name, int depth) = 0;
    };
    static void pushProfileGroup(const char* name);
    static void popProfileGroup();
    // The listener told of every group from now on (null: none); returns the previous one.
    static ProfileListener* setProfileListener(ProfileListener* listener);
    // Open groups, outermost first; names longer than 63 bytes are cut.
    static int getProfileGroupDepth();
    static const char* getProfileGroupName(int level);
    static void beginCapture() {}
    static void endCapture() {}
};

} // namespace rux
