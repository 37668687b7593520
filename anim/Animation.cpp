#include "anim/Animation.h"

namespace qorv {

void Animation::update(Editor*) {}
bool Animation::isPlaying(const Editor*) { return false; }

void (*Animation::RefreshStreamedAnimationHook)(Scene*) = nullptr;

void Animation::refreshAnimationStatesForAll(Scene* scene)
{
    if (scene && RefreshStreamedAnimationHook)
        RefreshStreamedAnimationHook(scene);
}

}  // namespace qorv
