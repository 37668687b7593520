/*
 * Descriptors are plain byte and float fields whose defaults describe ordinary opaque drawing:
 * blending off, back faces culled, depth tested and written. A caller fills one in and passes it
 * to create() on the matching state class, which keeps its own copy beside a Vulkan backend and a
 * created flag. The state classes can be moved but not copied, so one object at a time owns a
 * backend's resources. The apply methods forward the stored descriptor and do not check the flag,
 * so callers test valid() first.
 */
#pragma once

// Blend, raster and depth-stencil states: small descriptors validated when a state
// object is created and applied as a whole when it is set or pushed in rux::Render.

#include <cstdint>

#include "rux/src/Backend.h"

namespace rux {

// Forward declarations keep Vulkan headers away from code that includes this one.
class VulkanBlendState;
class VulkanRasterState;
class VulkanDepthStencilState;

// Values run from 0 to 14 without gaps, and BlendStateDesc::valid() rejects 15 and above. They
// match VkBlendFactor only up to 7, so they need translating rather than casting.
enum BlendFactor : uint8_t {
    BLEND_ZERO = 0, BLEND_ONE, BLEND_SRC_COLOR, BLEND_ONE_MINUS_SRC_COLOR, BLEND_DST_COLOR,
    BLEND_ONE_MINUS_DST_COLOR, BLEND_SRC_ALPHA, BLEND_ONE_MINUS_SRC_ALPHA, BLEND_SRC_ALPHA_SATURATE,
    BLEND_DST_ALPHA, BLEND_ONE_MINUS_DST_ALPHA, BLEND_BLEND_COLOR, BLEND_ONE_MINUS_BLEND_COLOR,
    BLEND_BLEND_ALPHA, BLEND_ONE_MINUS_BLEND_ALPHA,
};
// Values 0 to 4; the validator's limit of 5 depends on this count.
enum BlendOp : uint8_t { BLEND_OP_ADD = 0, BLEND_OP_SUBTRACT, BLEND_OP_REVERSE_SUBTRACT, BLEND_OP_MIN, BLEND_OP_MAX };
// Serves both the depth test and the stencil test. The order differs from VkCompareOp, where EQUAL
// is 2 and not 5, so a plain cast would pick the wrong test.
enum CompareFunc : uint8_t {
    COMPARE_NEVER = 0, COMPARE_LESS, COMPARE_LESS_EQUAL, COMPARE_GREATER, COMPARE_GREATER_EQUAL,
    COMPARE_EQUAL, COMPARE_NOT_EQUAL, COMPARE_ALWAYS,
};
// The wrapping increment comes before the clamping one, unlike in VkStencilOp, so these values
// cannot be cast either. Zero is keep, which is what the zeroed arrays in DepthStencilStateDesc
// rely on.
enum StencilOp : uint8_t {
    STENCIL_KEEP = 0, STENCIL_ZERO, STENCIL_REPLACE, STENCIL_INCR_WRAP, STENCIL_INCR_CLAMP,
    STENCIL_DECR_WRAP, STENCIL_DECR_CLAMP, STENCIL_INVERT,
};

// Nine bytes; their order makes the blend state's tag.
struct BlendStateDesc {
    uint8_t blendEnable = 0;
    // With the defaults the result is source × 1 + destination × 0, the same as no blending, so
    // turning on blendEnable alone changes nothing.
    uint8_t srcColor = BLEND_ONE;
    uint8_t dstColor = BLEND_ZERO;
    uint8_t srcAlpha = BLEND_ONE;
    uint8_t dstAlpha = BLEND_ZERO;
    uint8_t blendOpColor = BLEND_OP_ADD;
    uint8_t blendOpAlpha = BLEND_OP_ADD;
    uint8_t writeMask = 0x0F; // bit 0 red, 1 green, 2 blue, 3 alpha
    uint8_t alphaToCoverage = 0;

    bool valid(bool report) const;
};

struct RasterStateDesc {
    uint8_t fillMode = 1; // 0 wireframe, 1 solid
    uint8_t cullMode = 1; // 0 none, 1 back faces, 2 front faces
    // Decides which triangles count as front faces, so changing it also swaps the faces that
    // cullMode removes.
    uint8_t polyWinding = 1; // front faces: 0 clockwise, 1 counter-clockwise
    uint8_t scissorEnable = 0;
    uint8_t depthClip = 1; // stored, never applied
    float depthOffset = 0.0f;
    float depthSlopeOffset = 0.0f;

    bool valid(bool report) const;
};

struct DepthStencilStateDesc {
    uint8_t depthWrite = 1;
    uint8_t depthTest = 1;
    // With a strict less-than, a fragment at exactly the stored depth fails, so drawing the same
    // geometry twice needs COMPARE_LESS_EQUAL.
    uint8_t depthTestFunc = COMPARE_LESS;
    uint8_t stencilEnable = 0;
    // Index 0 is the front face and 1 the back, here and in the three arrays below.
    uint8_t stencilFail[2] = {0, 0}; // front, back
    uint8_t depthFail[2] = {0, 0};
    uint8_t stencilPass[2] = {0, 0};
    uint8_t stencilFunc[2] = {COMPARE_ALWAYS, COMPARE_ALWAYS};
    uint8_t stencilReadMask = 0xFF;
    uint8_t stencilWriteMask = 0xFF;

    bool valid(bool report) const;
};

// mCreated is true only after both validation and the backend's onCreate succeed. It decides
// whether destroy() has anything to release.
class BlendState {
public:
    BlendState() = default;
    ~BlendState() { destroy(); }
    BlendState(BlendState&& other) noexcept;
    BlendState& operator=(BlendState&& other) noexcept;
    BlendState(const BlendState&) = delete;
    BlendState& operator=(const BlendState&) = delete;

    bool create(const BlendStateDesc& desc);
    void destroy();
    bool valid(bool report) const;

    const BlendStateDesc& getDesc() const { return mDesc; }
    // Comes from the backend, which is given the descriptor after its alpha factors were replaced,
    // so it can differ from a tag worked out from the caller's own descriptor.
    uint64_t getTag() const;
    // Used by rux::Render.
    void apply() const;
    void applyBlendColor(const float color[4]) const;

private:
    Backend<VulkanBlendState> mDelegate;
    BlendStateDesc mDesc;
    bool mCreated = false;
};

// Takes the same calls as the other two states, but its create() only validates and stores.
class RasterState {
public:
    RasterState() = default;
    ~RasterState() { destroy(); }
    RasterState(RasterState&& other) noexcept;
    RasterState& operator=(RasterState&& other) noexcept;
    RasterState(const RasterState&) = delete;
    RasterState& operator=(const RasterState&) = delete;

    bool create(const RasterStateDesc& desc);
    void destroy();
    bool valid(bool report) const;

    const RasterStateDesc& getDesc() const { return mDesc; }
    void apply() const;

private:
    Backend<VulkanRasterState> mDelegate;
    RasterStateDesc mDesc;
    bool mCreated = false;
};

class DepthStencilState {
public:
    DepthStencilState() = default;
    ~DepthStencilState() { destroy(); }
    DepthStencilState(DepthStencilState&& other) noexcept;
    DepthStencilState& operator=(DepthStencilState&& other) noexcept;
    DepthStencilState(const DepthStencilState&) = delete;
    DepthStencilState& operator=(const DepthStencilState&) = delete;

    bool create(const DepthStencilStateDesc& desc);
    void destroy();
    bool valid(bool report) const;

    const DepthStencilStateDesc& getDesc() const { return mDesc; }
    void apply() const;
    void applyStencilRef(uint8_t value) const;
    // The reference points into this state's backend, so it must not be kept after the state is
    // destroyed or moved from.
    const VulkanDepthStencilState& getDelegate() const { return *mDelegate; }

private:
    Backend<VulkanDepthStencilState> mDelegate;
    DepthStencilStateDesc mDesc;
    bool mCreated = false;
};

} // namespace rux
