#pragma once

// The timeline moves a final render makes (a sequence's frames, the Velocity pass's step
// back) and how they are undone however the render ends.

#include <cstdint>

namespace qorv {

class Scene;
class Timeline;

// Poses the scene at the timeline's current frame and delivers what that queued.
void finalRenderPoseScene(Scene* scene);

// Puts the timeline's current frame back (and poses the scene there) when it goes out
// of scope, however the render ends.
class TimelineRestoreGuard {
public:
    TimelineRestoreGuard(Timeline* timeline, Scene* scene);
    ~TimelineRestoreGuard();
    TimelineRestoreGuard(const TimelineRestoreGuard&) = delete;
    TimelineRestoreGuard& operator=(const TimelineRestoreGuard&) = delete;

private:
    Timeline* mTimeline;
    Scene* mScene;
    uint32_t mFrame;
};

}  // namespace qorv
