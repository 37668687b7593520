/*
 * Measures recompositing in two ways: as one labelled profiler frame of the project's normal path,
 * or by running a temporary compositor of a chosen type beside the project's own.
 */
#include "texproject/LayerProject.h"

#include "app/Profiler.h"
#include "rux/src/Render.h"
#include "texproject/Compositor.h"
#include "scene/SceneObject.h"

#include <cstdio>

namespace qorv {

std::string LayerProject::getProfilerLabel() const
{
    if (!owner)
        return "[untitled project]";
    char label[128];
    // Only the low 16 bits of the id are shown, so 0x12345 appears as (2345). A long name is cut
    // to fit the buffer and can push the id out.
    std::snprintf(label, sizeof label, "%s (%X)", owner->name.c_str(), unsigned(owner->id & 0xFFFFu));
    return label;
}

void LayerProject::profileSingleFrame()
{
    sProfiler.takeProfileData(false);
    // Work queued before the frame would be counted in it.
    if (rux::Render::getInitialized())
        rux::Render::finish();
    sProfiler.beginFrame(getProfilerLabel().c_str(), true);
    sProfiler.pushGroup("Recomposite");
    --mProfileFramesLeft;
    recompositeImmediate(true, false, false, false, false);
    sProfiler.popGroup(false);
    sProfiler.endFrame(true);
}

void LayerProject::recompositeWithCompositor(uint32_t type)
{
    // Looked up before the temporary compositor is made, with the live one preferred, so that a
    // quantum compositor can be made current again once the temporary is gone.
    Compositor* kept = getLiveCompositorType() == Compositor::kQuantum    ? getLiveCompositor()
                       : getFinalCompositorType() == Compositor::kQuantum ? getFinalCompositor()
                                                                          : nullptr;
    if (type == Compositor::kGraph || type == Compositor::kQuantum)
        if (SmartReference<Compositor> temporary = Compositor::create(this, type)) {
            for (int i = 0; i < 100; ++i)
                temporary->gather(channels, true, 0);
            temporary->render(nullptr, Compositor::Config());
        }
    if (kept)
        kept->makeCurrent();
}

}  // namespace qorv
