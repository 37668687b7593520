#include "texproject/LayerUtil.h"

#include "image/texture/TextureResourceSet.h"
#include "texproject/LayerProject.h"

namespace qorv {

namespace {

// One FNV-1 step per byte, least significant byte first.
uint64_t mix(uint64_t key, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        key *= 1099511628211ull;
        key ^= (value >> (8 * i)) & 0xFFu;
    }
    return key;
}

}  // namespace

int32_t LayerUtil::getDisplayChannel(int32_t channel)
{
    const LayerProject* project = LayerProject::selected;
    if (channel != -1 || !project)
        return channel;
    const int32_t active = project->getActiveChannelOrMask();
    return active != -1 ? active : project->channels.firstOrdered();
}

const char* LayerUtil::getDisplayModeText(int32_t channel)
{
    const LayerProject* project = LayerProject::selected;
    if (!project)
        return "No Project Selected";
    if (channel != 0 && (channel == -1 || !project->channels.has(channel)))
        return "Current Map";
    return getChannelName(channel);
}

bool LayerUtil::updateDisplayTexture(SmartReference<TextureResourceSet>& set, uint64_t& key, int32_t channel,
                                     bool whole, const GUIRect*)
{
    const LayerProject* project = LayerProject::selected;
    if (channel == -1 || channel == kChannelCount || !project)
        return false;
    uint64_t fresh = mix(kEmptyKey, project->getRootHash(channel), 8);
    fresh = mix(fresh, whole ? 1u : 2u, 4);
    fresh = mix(fresh, uint32_t(channel), 4);
    // The textures belong to this project: another project's textures with an equal
    // count must not pass for them.
    fresh = mix(fresh, reinterpret_cast<uintptr_t>(project), 8);
    if (fresh == key)
        return false;
    set = project->getChannelSet(getDisplayChannel(channel));
    key = fresh;
    return true;
}

}  // namespace qorv
