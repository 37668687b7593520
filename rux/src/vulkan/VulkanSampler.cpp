/*
 * Translates a sampler description into a VkSampler and enters the sampler into the binding tables
 * of vulkan_state. The tables hold the address of the VulkanSampler object, not the Vulkan handle,
 * and the handle is read from it when a draw or dispatch gathers its descriptors. A bound object
 * must therefore keep its address known: moving it retargets the entries and destroying it removes
 * them.
 */
#include "rux/src/vulkan/VulkanSampler.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "rux/src/Callback.h"
#include "rux/src/Sampler.h"
#include "rux/src/vulkan/VulkanCommands.h"
#include "rux/src/vulkan/VulkanCore.h"
#include "rux/src/vulkan/VulkanState.h"

namespace rux {

namespace {

// Indexed by the low two bits of the wrap code; codes 2 and 3 both mirror.
const VkSamplerAddressMode sAddress[4] = {
    VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, VK_SAMPLER_ADDRESS_MODE_REPEAT,
    VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT,
};

} // namespace

VulkanSampler::VulkanSampler(VulkanSampler&& other) noexcept : mState(std::exchange(other.mState, nullptr))
{
    vulkanRetargetBindings(&other, this);
}

VulkanSampler& VulkanSampler::operator=(VulkanSampler&& other) noexcept
{
    if (this != &other) {
        // Drops this object's own handle and bindings first; only then may the other's entries be
        // pointed here.
        onDestroy();
        mState = std::exchange(other.mState, nullptr);
        vulkanRetargetBindings(&other, this);
    }
    return *this;
}

VkSampler VulkanSampler::createState(const SamplerDesc& desc)
{
    if (!vulkan_device)
        return VK_NULL_HANDLE;
    const VkPhysicalDeviceLimits& limits = vulkan_device->properties.limits;
    auto info = vkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    info.magFilter = desc.magnifyFilter ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.minFilter = desc.minifyFilter ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.mipmapMode = desc.mipFilter ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = sAddress[desc.wrap[0] & 3];
    info.addressModeV = sAddress[desc.wrap[1] & 3];
    info.addressModeW = sAddress[desc.wrap[2] & 3];
    // Vulkan rejects a bias beyond the device limit, so it is clamped on both sides.
    info.mipLodBias = std::clamp(desc.lodBias, -limits.maxSamplerLodBias, limits.maxSamplerLodBias);
    info.anisotropyEnable = desc.maxAnisotropy > 1 && vulkan_device->samplerAnisotropy;
    info.maxAnisotropy = std::min((float)desc.maxAnisotropy, limits.maxSamplerAnisotropy);
    // Our compare codes are Vulkan's; "never" means an ordinary sampler.
    info.compareEnable = desc.compareFunction != 0 && desc.compareFunction < 8;
    // Code 3 compares with operator 3. Codes 0 and 8 both give operator 0 here, with comparison
    // switched off above.
    info.compareOp = (VkCompareOp)(desc.compareFunction & 7);
    // The unbounded range of the description is what "no clamp" means here.
    info.minLod = std::max(0.0f, desc.lodMin);
    // Vulkan needs maxLod to be at least minLod: a range of 2 to 1 becomes 2 to 2.
    info.maxLod = desc.lodMax >= VK_LOD_CLAMP_NONE ? VK_LOD_CLAMP_NONE : std::max(info.minLod, desc.lodMax);
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    info.unnormalizedCoordinates = VK_FALSE;
    VkSampler sampler = VK_NULL_HANDLE;
    const VkResult result = vkCreateSampler(vkDevice(), &info, nullptr, &sampler);
    if (result != VK_SUCCESS) {
        RUX_ERRORF("cannot create sampler: %s", vulkanResultName(result));
        return VK_NULL_HANDLE;
    }
    return sampler;
}

bool VulkanSampler::onCreate(const SamplerDesc& desc)
{
    onDestroy();
    mState = createState(desc);
    return mState != nullptr;
}

void VulkanSampler::onBind(const ParamSlots& slots) const
{
    // Slots count from 1, so slot 1 fills table entry 0 and slot 0 binds nothing.
    if (slots.stage >= VulkanState::kStages || slots.sampler < 1 || slots.sampler > VulkanStageTables::kSamplers)
        return;
    VulkanStageTables& stage = vulkan_state.stages[slots.stage];
    stage.samplers[slots.sampler - 1] = {this, VulkanBindingKind::Sampler, 0};
    stage.samplerCount = std::max<uint16_t>(stage.samplerCount, slots.sampler);
    vulkan_state.dirty |= kDirtyDescriptors;
}

void VulkanSampler::onBindNone(const ParamSlots& slots) const
{
    if (slots.stage >= VulkanState::kStages || slots.sampler < 1 || slots.sampler > VulkanStageTables::kSamplers)
        return;
    // The entry is emptied but samplerCount stays, since higher slots may still be in use.
    vulkan_state.stages[slots.stage].samplers[slots.sampler - 1] = VulkanBindingEntry();
    vulkan_state.dirty |= kDirtyDescriptors;
}

void VulkanSampler::onDestroy()
{
    if (!mState)
        return;
    // Comes before the handle is freed, so no table entry leads to a destroyed sampler.
    vulkanForgetBindings(this);
    vulkanDeallocate(mState);
}

} // namespace rux
