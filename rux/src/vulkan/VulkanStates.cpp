/*
 * Translates the engine's blend, raster and depth-stencil descriptions into Vulkan values held in
 * the global vulkan_state. Blend changes are detected by a tag hashed from the description, raster
 * changes partly by comparing fields. Depth-stencil values are translated once in onCreate and
 * stay on the heap; vulkan_state borrows a pointer to them together with the owner's address,
 * which the move and destroy methods keep in step.
 */
#include "rux/src/vulkan/VulkanStates.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "rux/src/States.h"
#include "rux/src/vulkan/VulkanCore.h"
#include "rux/src/vulkan/VulkanState.h"

namespace rux {

namespace {

const VkBlendFactor sFactors[15] = {
    VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_SRC_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
    VK_BLEND_FACTOR_DST_COLOR, VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR, VK_BLEND_FACTOR_SRC_ALPHA,
    VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_FACTOR_SRC_ALPHA_SATURATE, VK_BLEND_FACTOR_DST_ALPHA,
    VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA, VK_BLEND_FACTOR_CONSTANT_COLOR,
    VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR, VK_BLEND_FACTOR_CONSTANT_ALPHA,
    VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA,
};
const VkBlendOp sOps[5] = {VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_REVERSE_SUBTRACT,
                           VK_BLEND_OP_MIN, VK_BLEND_OP_MAX};
// The order differs from VkCompareOp, so a description's number must go through this table and
// cannot be cast: 5 means EQUAL here but is NOT_EQUAL in Vulkan.
const VkCompareOp sCompare[8] = {
    VK_COMPARE_OP_NEVER, VK_COMPARE_OP_LESS, VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER,
    VK_COMPARE_OP_GREATER_OR_EQUAL, VK_COMPARE_OP_EQUAL, VK_COMPARE_OP_NOT_EQUAL, VK_COMPARE_OP_ALWAYS,
};
// Not VkStencilOp's order either: 3 wraps here, while Vulkan's 3 clamps.
const VkStencilOp sStencil[8] = {
    VK_STENCIL_OP_KEEP, VK_STENCIL_OP_ZERO, VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_INCREMENT_AND_WRAP,
    VK_STENCIL_OP_INCREMENT_AND_CLAMP, VK_STENCIL_OP_DECREMENT_AND_WRAP, VK_STENCIL_OP_DECREMENT_AND_CLAMP,
    VK_STENCIL_OP_INVERT,
};

// A NaN on either side counts as a change, so a NaN bias marks its part dirty at every apply.
bool differs(float a, float b) { return std::isnan(a) || std::isnan(b) || a != b; }

} // namespace

// Hashes the nine fields byte by byte, XOR first and then multiply, with no multiply after the
// last byte. The order of the bytes matters: swapping source and destination factors gives another
// tag.
uint64_t VulkanBlendState::computeTag(const BlendStateDesc& desc)
{
    const uint8_t bytes[9] = {desc.blendEnable, desc.srcColor, desc.dstColor, desc.srcAlpha, desc.dstAlpha,
                              desc.blendOpColor, desc.blendOpAlpha, desc.writeMask, desc.alphaToCoverage};
    uint64_t tag = 0xaf63bd4c8601b7dfull;
    for (int i = 0; i < 9; ++i) {
        // The byte is sign-extended: 0x0F touches only the low four bits, while 0x80 or more also
        // flips the upper 56.
        tag ^= (uint64_t)(int64_t)(int8_t)bytes[i];
        if (i < 8)
            tag *= 0x100000001b3ull;
    }
    return tag;
}

bool VulkanBlendState::onCreate(const BlendStateDesc& desc)
{
    mTag = computeTag(desc);
    return true;
}

// The comparison uses the tag stored by onCreate, not the description passed in, so both calls
// need the same description; fields edited in between would go unnoticed while the tag is current.
void VulkanBlendState::onApply(const BlendStateDesc& desc) const
{
    VulkanState& s = vulkan_state;
    if (mTag == s.blendTag)
        return;
    s.blendTag = mTag;
    s.blendEnable = desc.blendEnable ? VK_TRUE : VK_FALSE;
    // The modulo keeps the index inside the table: 6 gives SRC_ALPHA, and 16 wraps to 1, ONE.
    s.srcRGB = sFactors[desc.srcColor % 15];
    s.dstRGB = sFactors[desc.dstColor % 15];
    s.srcAlpha = sFactors[desc.srcAlpha % 15];
    s.dstAlpha = sFactors[desc.dstAlpha % 15];
    s.rgbOp = sOps[desc.blendOpColor % 5];
    s.alphaOp = sOps[desc.blendOpAlpha % 5];
    // Our bit order (red 1, green 2, blue 4, alpha 8) is Vulkan's.
    s.writeMask = desc.writeMask & 0xF;
    s.alphaToCoverage = desc.alphaToCoverage ? VK_TRUE : VK_FALSE;
    s.dirty |= kDirtyPipeline;
}

void VulkanBlendState::onSetBlendColor(const float color[4])
{
    // The blend colour is not part of the tag or the pipeline, so changing it raises only
    // kDirtyBias.
    memcpy(vulkan_state.blendColor, color, sizeof(float) * 4);
    vulkan_state.dirty |= kDirtyBias;
}

void VulkanRasterState::onApply(const RasterStateDesc& desc) const
{
    VulkanState& s = vulkan_state;
    // Fill mode 0 asks for lines, which need the fillModeNonSolid device feature; without it the
    // triangles are drawn solid.
    const bool lines = desc.fillMode == 0 && vulkan_device && vulkan_device->fillModeNonSolid;
    const VkPolygonMode fill = lines ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    if (fill != s.fillMode)
        s.dirty |= kDirtyPipeline; // the fill mode is part of the pipeline
    s.fillMode = fill;
    s.winding = desc.polyWinding ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    s.cullMode = desc.cullMode == 1 ? VK_CULL_MODE_BACK_BIT
                                    : desc.cullMode == 2 ? VK_CULL_MODE_FRONT_BIT : VK_CULL_MODE_NONE;
    s.depthClip = desc.depthClip;
    s.dirty |= kDirtyRaster;
    if (desc.scissorEnable != s.scissorEnable) {
        s.scissorEnable = desc.scissorEnable;
        s.dirty |= kDirtyViewport;
    }
    // The three bias values are sent together, so one changed value rewrites them all.
    if (differs(desc.depthOffset, s.depthBias) || differs(desc.depthSlopeOffset, s.slopeScale)) {
        s.depthBias = desc.depthOffset;
        s.slopeScale = desc.depthSlopeOffset;
        s.biasClamp = 0;
        s.dirty |= kDirtyBias;
    }
}

VulkanDepthStencilState::VulkanDepthStencilState(VulkanDepthStencilState&& other) noexcept
    : mValues(other.mValues)
{
    // The values stay at the same heap address, so vulkan_state.depthStencil remains valid and
    // only the owner has to be changed.
    other.mValues = nullptr;
    if (vulkan_state.depthStencilOwner == &other)
        vulkan_state.depthStencilOwner = this;
}

VulkanDepthStencilState& VulkanDepthStencilState::operator=(VulkanDepthStencilState&& other) noexcept
{
    if (this != &other) {
        // Frees the old values and unhooks them from vulkan_state if they were applied, before the
        // pointer is overwritten.
        onDestroy();
        mValues = other.mValues;
        other.mValues = nullptr;
        if (vulkan_state.depthStencilOwner == &other)
            vulkan_state.depthStencilOwner = this;
    }
    return *this;
}

bool VulkanDepthStencilState::onCreate(const DepthStencilStateDesc& desc)
{
    // Creating again while applied drops the state from vulkan_state; it must be applied once more
    // to take effect.
    onDestroy();
    auto* v = new VulkanDepthStencilValues();
    // Depth writes need the test on; "no test" is the test that always passes.
    v->depthTest = VK_TRUE;
    v->depthWrite = desc.depthWrite ? VK_TRUE : VK_FALSE;
    // With the test enabled, function 1 gives LESS; with it disabled, the function is ignored.
    v->depthCompare = desc.depthTest ? sCompare[desc.depthTestFunc & 7] : VK_COMPARE_OP_ALWAYS;
    v->stencilTest = desc.stencilEnable ? VK_TRUE : VK_FALSE;
    VkStencilOpState* faces[2] = {&v->front, &v->back};
    for (int f = 0; f < 2; ++f) {
        faces[f]->failOp = sStencil[desc.stencilFail[f] & 7];
        faces[f]->depthFailOp = sStencil[desc.depthFail[f] & 7];
        faces[f]->passOp = sStencil[desc.stencilPass[f] & 7];
        faces[f]->compareOp = sCompare[desc.stencilFunc[f] & 7];
        faces[f]->compareMask = desc.stencilReadMask;
        faces[f]->writeMask = desc.stencilWriteMask;
        // The reference in use is kept in vulkan_state.stencilReference, so it can change without
        // touching these values.
        faces[f]->reference = 0;
    }
    mValues = v;
    return true;
}

void VulkanDepthStencilState::onApply(const DepthStencilStateDesc&) const
{
    vulkan_state.depthStencil = mValues;
    vulkan_state.depthStencilOwner = this;
    vulkan_state.dirty |= kDirtyDepthStencil;
}

void VulkanDepthStencilState::onSetStencilRef(uint8_t value, const DepthStencilStateDesc&)
{
    vulkan_state.stencilReference = value;
    vulkan_state.dirty |= kDirtyBias;
}

void VulkanDepthStencilState::onDestroy()
{
    // Must run before the delete, or vulkan_state would keep a pointer to freed values.
    if (vulkan_state.depthStencilOwner == this) {
        vulkan_state.depthStencil = nullptr;
        vulkan_state.depthStencilOwner = nullptr;
        vulkan_state.dirty |= kDirtyDepthStencil;
    }
    delete mValues;
    mValues = nullptr;
}

} // namespace rux
