/*
 * Poses the scene at a frame of its timeline and, through a scope guard, returns it to the frame
 * it began at.
 */
#include "render/final/FinalRenderTimeline.h"

#include "anim/Animation.h"
#include "anim/Timeline.h"
#include "scene/Editor.h"

namespace qorv {

void finalRenderPoseScene(Scene* scene)
{
    Animation::refreshAnimationStatesForAll(scene);
    // Events are processed only when the main editor holds this very scene.
    if (Editor::Main && Editor::Main->getScene() == scene)
        Editor::Main->processEvents();
}

TimelineRestoreGuard::TimelineRestoreGuard(Timeline* timeline, Scene* scene)
    : mTimeline(timeline), mScene(scene), mFrame(timeline ? timeline->currentFrame : 0)
{
}

TimelineRestoreGuard::~TimelineRestoreGuard()
{
    if (!mTimeline || mTimeline->currentFrame == mFrame)
        return;
    mTimeline->setCurrentFrame(mFrame);
    Animation::refreshAnimationStatesForAll(mScene);
}

}  // namespace qorv
