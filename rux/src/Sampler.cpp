/*
 * Checks sampler descriptions and hands accepted ones to a VulkanSampler delegate that does the
 * device work. Sampler keeps a copy of the description beside the delegate, and create(),
 * destroy() and the moves update the two together.
 */
#include "rux/src/Sampler.h"

#include <utility>

#include "rux/src/BackendImpl.h"
#include "rux/src/Callback.h"
#include "rux/src/vulkan/VulkanSampler.h"

namespace rux {

// Sampler.h only forward declares VulkanSampler, so the Backend members are instantiated here,
// where the type is complete.
template class Backend<VulkanSampler>;

// Stops at the first bad field, so at most one message is reported per call; with report false the
// check is silent.
bool SamplerDesc::valid(bool report) const
{
    const char* message = nullptr;
    if (minifyFilter >= 2)
        message = "minifyFilter is invalid";
    else if (magnifyFilter >= 2)
        message = "magnifyFilter is invalid";
    else if (mipFilter >= 2)
        message = "mipFilter is invalid";
    if (message) {
        if (report)
            RUX_ERROR(message);
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (wrap[i] >= 4) {
            if (report)
                RUX_ERRORF("invalid wrap mode for dimension %i", i);
            return false;
        }
    }
    if (maxAnisotropy < 1 || maxAnisotropy > 16) {
        if (report)
            RUX_ERRORF("invalid anisotropic filtering value of %i (must be between 1 and %i)", (int)maxAnisotropy, 16);
        return false;
    }
    // Equal limits are accepted and pin the sampler to one level of detail.
    if (lodMin > lodMax) {
        if (report)
            RUX_ERRORF("lodMin (%f) may not be greater than lodMax (%f)", (double)lodMin, (double)lodMax);
        return false;
    }
    return true;
}

bool SamplerDesc::operator==(const SamplerDesc& o) const
{
    return minifyFilter == o.minifyFilter && magnifyFilter == o.magnifyFilter && mipFilter == o.mipFilter &&
           wrap[0] == o.wrap[0] && wrap[1] == o.wrap[1] && wrap[2] == o.wrap[2] &&
           maxAnisotropy == o.maxAnisotropy && compareFunction == o.compareFunction && lodBias == o.lodBias &&
           lodMin == o.lodMin && lodMax == o.lodMax;
}

Sampler::Sampler(Sampler&& other) noexcept
    : mDesc(other.mDesc), mDelegate(std::move(other.mDelegate))
{
    other.mDesc = SamplerDesc();
}

Sampler& Sampler::operator=(Sampler&& other) noexcept
{
    if (this != &other) {
        destroy();
        mDesc = other.mDesc;
        mDelegate = std::move(other.mDelegate);
        other.mDesc = SamplerDesc();
    }
    return *this;
}

bool Sampler::create(const SamplerDesc& desc)
{
    // The old sampler goes first, so a rejected description leaves this object empty with a
    // default description.
    destroy();
    if (!desc.valid(false)) {
        RUX_ERROR("invalid SamplerDesc");
        return false;
    }
    mDesc = desc;
    return mDelegate->onCreate(desc);
}

bool Sampler::valid() const
{
    return mDelegate->valid();
}

void Sampler::setDebugName(const char* name)
{
    mDelegate->onSetDebugName(name);
}

void Sampler::destroy()
{
    // Runs from the destructor and before each create(), so the delegate must accept onDestroy()
    // when it holds nothing.
    mDelegate->onDestroy();
    mDesc = SamplerDesc();
}

} // namespace rux
