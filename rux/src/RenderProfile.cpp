#include "rux/src/Render.h"

#include <cstdio>

#include "rux/src/vulkan/VulkanCore.h"
#include "rux/src/vulkan/VulkanDebugLabels.h"

namespace rux {

namespace {

struct ProfileStack {
    char names[Render::kMaxProfileDepth][Render::kProfileNameLength] = {};
    bool labelled[Render::kMaxProfileDepth] = {};
    int depth = 0;      // groups open, including those beyond the recorded depth
    Render::ProfileListener* listener = nullptr;
};

ProfileStack sProfile;

} // namespace

void Render::pushProfileGroup(const char* name)
{
    const int level = sProfile.depth++;
    if (level >= kMaxProfileDepth)
        return;
    snprintf(sProfile.names[level], kProfileNameLength, "%s", name ? name : "");
    sProfile.labelled[level] = vulkan_device && vulkanBeginDebugLabel(sProfile.names[level]);
    if (sProfile.listener)
        sProfile.listener->onPushProfileGroup(sProfile.names[level], level);
}

void Render::popProfileGroup()
{
    if (sProfile.depth == 0)
        return;
    const int level = --sProfile.depth;
    if (level >= kMaxProfileDepth)
        return;
    if (sProfile.labelled[level])
        vulkanEndDebugLabel();
    sProfile.labelled[level] = false;
    if (sProfile.listener)
        sProfile.listener->onPopProfileGroup(sProfile.names[level], level);
}

Render::ProfileListener* Render::setProfileListener(ProfileListener* listener)
{
    ProfileListener* previous = sProfile.listener;
    sProfile.listener = listener;
    return previous;
}

int Render::getProfileGroupDepth()
{
    return sProfile.depth;
}

const char* Render::getProfileGroupName(int level)
{
    if (level < 0 || level >= sProfile.depth || level >= kMaxProfileDepth)
        return nullptr;
    return sProfile.names[level];
}

} // namespace rux
