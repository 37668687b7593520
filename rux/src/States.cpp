/*
 * Validates blend, raster and depth-stencil descriptors, keeps the accepted one, and hands it to a
 * Vulkan backend whenever the state is applied. Each create destroys the old state first, checks
 * the new descriptor and sets mCreated last, so a failure at any step leaves the state reporting
 * itself as not created. Blend and depth-stencil states also ask their backend to build something,
 * while a raster state is just its validated descriptor. Render is told to detach a state before
 * that state is destroyed or moved from.
 */
#include "rux/src/States.h"

#include <cmath>
#include <utility>

#include "rux/src/BackendImpl.h"
#include "rux/src/Callback.h"
#include "rux/src/Render.h"
#include "rux/src/vulkan/VulkanStates.h"

namespace rux {

// Explicit instantiation generates the wrapper's members here, where VulkanStates.h makes the
// backend types complete; the header only forward-declares them.
template class Backend<VulkanBlendState>;
template class Backend<VulkanRasterState>;
template class Backend<VulkanDepthStencilState>;

namespace {

// Returns false whether or not it logs, so a validator can report and fail in one return
// statement.
bool reportInvalid(bool report, const char* message)
{
    if (report)
        RUX_ERROR_IN("valid", message);
    return false;
}

// A colour factor used for alpha means its alpha twin.
uint8_t alphaTwin(uint8_t factor)
{
    // The enum is not laid out at a fixed distance between twins (2 maps to 6, but 11 maps to 13),
    // so each pair is listed. Zero, one, the alpha factors and the saturate factor pass through
    // unchanged.
    switch (factor) {
    case BLEND_SRC_COLOR: return BLEND_SRC_ALPHA;
    case BLEND_ONE_MINUS_SRC_COLOR: return BLEND_ONE_MINUS_SRC_ALPHA;
    case BLEND_DST_COLOR: return BLEND_DST_ALPHA;
    case BLEND_ONE_MINUS_DST_COLOR: return BLEND_ONE_MINUS_DST_ALPHA;
    case BLEND_BLEND_COLOR: return BLEND_BLEND_ALPHA;
    case BLEND_ONE_MINUS_BLEND_COLOR: return BLEND_ONE_MINUS_BLEND_ALPHA;
    default: return factor;
    }
}

} // namespace

// Stops at the first bad field, so one call logs at most one message. The limits 15 and 5 are the
// sizes of BlendFactor and BlendOp and must grow with those enums.
bool BlendStateDesc::valid(bool report) const
{
    if (srcColor >= 15) return reportInvalid(report, "invalid value (srcColor)");
    if (srcAlpha >= 15) return reportInvalid(report, "invalid value (srcAlpha)");
    if (dstColor >= 15) return reportInvalid(report, "invalid value (dstColor)");
    if (dstAlpha >= 15) return reportInvalid(report, "invalid value (dstAlpha)");
    if (blendOpColor >= 5) return reportInvalid(report, "invalid value (blendOpColor)");
    if (blendOpAlpha >= 5) return reportInvalid(report, "invalid value (blendOpAlpha)");
    return true;
}

bool RasterStateDesc::valid(bool report) const
{
    if (polyWinding >= 2) return reportInvalid(report, "invalid value (polyWinding)");
    if (fillMode >= 2) return reportInvalid(report, "invalid value (fillMode)");
    // A NaN fails every ordered comparison, so a range check could let it through; it has to be
    // tested for by name. Infinities are accepted.
    if (std::isnan(depthOffset)) return reportInvalid(report, "invalid value (depthOffset)");
    if (std::isnan(depthSlopeOffset)) return reportInvalid(report, "invalid value (depthSlopeOffset)");
    return true;
}

bool DepthStencilStateDesc::valid(bool report) const
{
    if (depthTestFunc >= 8)
        return reportInvalid(report, "invalid value (depthTestFunc)");
    // Both faces are checked even when stencilEnable is 0, so unused stencil fields must still
    // hold legal values from 0 to 7.
    for (int face = 0; face < 2; ++face) {
        if (stencilFail[face] > 7) return reportInvalid(report, "invalid value (stencilFail)");
        if (depthFail[face] > 7) return reportInvalid(report, "invalid value (depthFail)");
        if (stencilPass[face] > 7) return reportInvalid(report, "invalid value (stencilPass)");
        if (stencilFunc[face] > 7) return reportInvalid(report, "invalid value (stencilFunc)");
    }
    return true;
}

// ---- BlendState ----

BlendState::BlendState(BlendState&& other) noexcept
    : mDelegate(std::move(other.mDelegate)), mDesc(other.mDesc), mCreated(other.mCreated)
{
    Render::detach(&other);
    *other.mDelegate = VulkanBlendState();
    other.mDesc = BlendStateDesc();
    // With the flag cleared, the destructor of other returns early from destroy() and does not
    // call onDestroy.
    other.mCreated = false;
}

BlendState& BlendState::operator=(BlendState&& other) noexcept
{
    if (this != &other) {
        // The state held so far is released before its descriptor and flag are overwritten. The
        // self-assignment test above matters because this call would otherwise destroy the very
        // state being moved.
        destroy();
        Render::detach(&other);
        *mDelegate = *other.mDelegate;
        mDesc = other.mDesc;
        mCreated = other.mCreated;
        *other.mDelegate = VulkanBlendState();
        other.mDesc = BlendStateDesc();
        other.mCreated = false;
    }
    return *this;
}

bool BlendState::create(const BlendStateDesc& desc)
{
    // Runs before validation, so a rejected descriptor still costs the caller the old state.
    // destroy() leaves mDesc alone, which lets a state be created again from its own getDesc().
    destroy();
    if (!desc.valid(true)) {
        RUX_ERROR("invalid descriptor");
        return false;
    }
    mDesc = desc;
    // Done before onCreate, so the backend and getDesc() both see the replaced factors: a srcAlpha
    // of BLEND_SRC_COLOR (2) is stored as BLEND_SRC_ALPHA (6). Two descriptors differing only in
    // that spelling become identical here.
    mDesc.srcAlpha = alphaTwin(mDesc.srcAlpha);
    mDesc.dstAlpha = alphaTwin(mDesc.dstAlpha);
    if (!mDelegate->onCreate(mDesc)) {
        RUX_ERROR("delegate creation failed");
        return false;
    }
    mCreated = true;
    return true;
}

void BlendState::destroy()
{
    if (!mCreated)
        return;
    // Detaching comes first, while the backend still holds what onDestroy is about to release.
    Render::detach(this);
    mCreated = false;
    mDelegate->onDestroy();
}

uint64_t BlendState::getTag() const
{
    return mDelegate->tag();
}

void BlendState::apply() const
{
    mDelegate->onApply(mDesc);
}

void BlendState::applyBlendColor(const float color[4]) const
{
    mDelegate->onSetBlendColor(color);
}

bool BlendState::valid(bool report) const
{
    if (!mCreated && report)
        RUX_ERROR("blend state has not been successfully created");
    return mCreated;
}

// ---- RasterState ----

RasterState::RasterState(RasterState&& other) noexcept : mDesc(other.mDesc), mCreated(other.mCreated)
{
    // Only the descriptor and the flag move. The new object uses its own backend, which receives
    // mDesc on each apply.
    Render::detach(&other);
    other.mDesc = RasterStateDesc();
    other.mCreated = false;
}

RasterState& RasterState::operator=(RasterState&& other) noexcept
{
    if (this != &other) {
        destroy();
        Render::detach(&other);
        mDesc = other.mDesc;
        mCreated = other.mCreated;
        other.mDesc = RasterStateDesc();
        other.mCreated = false;
    }
    return *this;
}

// No backend call is made here, so an invalid descriptor is the only way this fails.
bool RasterState::create(const RasterStateDesc& desc)
{
    destroy();
    if (!desc.valid(true)) {
        RUX_ERROR("invalid descriptor");
        return false;
    }
    mDesc = desc;
    mCreated = true;
    return true;
}

void RasterState::destroy()
{
    if (!mCreated)
        return;
    Render::detach(this);
    mCreated = false;
}

void RasterState::apply() const
{
    mDelegate->onApply(mDesc);
}

bool RasterState::valid(bool report) const
{
    if (!mCreated && report)
        RUX_ERROR("raster state has not been successfully created");
    return mCreated;
}

// ---- DepthStencilState ----

DepthStencilState::DepthStencilState(DepthStencilState&& other) noexcept
    : mDelegate(std::move(other.mDelegate)), mDesc(other.mDesc), mCreated(other.mCreated)
{
    Render::detach(&other);
    other.mDesc = DepthStencilStateDesc();
    other.mCreated = false;
}

DepthStencilState& DepthStencilState::operator=(DepthStencilState&& other) noexcept
{
    if (this != &other) {
        destroy();
        Render::detach(&other);
        // The backend moves together with the descriptor it was created from; apply() passes that
        // descriptor to it, so the two must stay paired.
        mDelegate = std::move(other.mDelegate);
        mDesc = other.mDesc;
        mCreated = other.mCreated;
        other.mDesc = DepthStencilStateDesc();
        other.mCreated = false;
    }
    return *this;
}

bool DepthStencilState::create(const DepthStencilStateDesc& desc)
{
    destroy();
    if (!desc.valid(true)) {
        RUX_ERROR("invalid descriptor");
        return false;
    }
    mDesc = desc;
    // mDesc is already overwritten if this fails, so getDesc() describes a usable state only while
    // valid() returns true.
    if (!mDelegate->onCreate(mDesc)) {
        RUX_ERROR("delegate creation failed");
        return false;
    }
    mCreated = true;
    return true;
}

void DepthStencilState::destroy()
{
    // Makes repeated calls harmless, and lets create() and the destructor call this without
    // checking first.
    if (!mCreated)
        return;
    Render::detach(this);
    mCreated = false;
    mDelegate->onDestroy();
}

void DepthStencilState::apply() const
{
    mDelegate->onApply(mDesc);
}

void DepthStencilState::applyStencilRef(uint8_t value) const
{
    // The descriptor goes along with the reference value, so the backend gets both in one call.
    mDelegate->onSetStencilRef(value, mDesc);
}

bool DepthStencilState::valid(bool report) const
{
    if (!mCreated && report)
        RUX_ERROR("depth/stencil state has not been successfully created");
    return mCreated;
}

} // namespace rux
