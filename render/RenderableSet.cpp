/*
 * Keeps the runs of equal shading group in step with the renderables, either by scanning a filled
 * set or while entries are appended one at a time. When appending, the caller holds the open run,
 * and finalizeSortedUpdate() must be called once at the end or the last run is missing.
 */
#include "render/RenderableSet.h"

namespace qorv {

void RenderableSet::buildShadingGroupIndex()
{
    shadingGroups.clear();
    ShadingGroupInfo run;
    for (uint32_t i = 0; i < uint32_t(renderables.size()); ++i) {
        const uint32_t g = renderables[i].shadingGroup;
        // A count of 0 means that no run is open. The group number can't tell this, because ~0u,
        // its default, is also a usable group.
        if (run.count == 0 || g != run.shadingGroup) {
            if (run.count > 0)
                shadingGroups.push_back(run);
            run = {g, i, 0};
        }
        ++run.count;
    }
    if (run.count > 0)
        shadingGroups.push_back(run);
}

void RenderableSet::addSorted(const RenderableInfo& info, ShadingGroupInfo& current)
{
    if (info.shadingGroup != current.shadingGroup || current.count == 0) {
        if (current.count > 0)
            shadingGroups.push_back(current);
        // The run starts at the position the entry is about to take, so this has to come before
        // the push_back.
        current = {info.shadingGroup, uint32_t(renderables.size()), 0};
    }
    renderables.push_back(info);
    ++current.count;
}

void RenderableSet::finalizeSortedUpdate(const ShadingGroupInfo& current)
{
    if (current.count > 0)
        shadingGroups.push_back(current);
}

}  // namespace qorv
