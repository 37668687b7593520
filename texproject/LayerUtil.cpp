#include "texproject/LayerUtil.h"

#include "core/Hash.h"
#include "image/texture/TextureResourceSet.h"
#include "texproject/LayerProject.h"

namespace qorv {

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
    // The textures belong to this project: another project's textures with an equal
    // count must not pass for them.
    const uint64_t fresh = Hash(kEmptyKey)
                               .mix(project->getRootHash(channel))
                               .mix(whole ? 1u : 2u)
                               .mix(uint32_t(channel))
                               .mix(uint64_t(reinterpret_cast<uintptr_t>(project)))
                               .get();
    if (fresh == key)
        return false;
    set = project->getChannelSet(getDisplayChannel(channel));
    key = fresh;
    return true;
}

}  // namespace qorv
