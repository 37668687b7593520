#pragma once

// Texture projects as the tick sees them: the selected project, recomposite requests
// merged per project in one pile, and the processing of that pile. Projects arrive with
// the texture project model; until then none is ever selected.
//
// Main thread only.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class LayerProject {
public:
    struct CompositeRequest {
        int32_t flags = 0;
        std::string text;
    };

    // The selected project, or null.
    static LayerProject* selected;

    // Adds or merges this project's entry in the pile: flags ORed, the reason replaced
    // when the new flags are larger.
    void requestComposite(const CompositeRequest& request, const char* reason);
    // Composites every requested project.
    static void processRecompositePile(bool flag);

    // The value between non-metal and metal, and the range interpolated around it.
    float metalnessThresholdCenter = 0.9f;
    float metalnessThresholdRange = 0.1f;

    // The object ids of the sub-meshes the project paints.
    std::vector<uint64_t> meshObjectIds;
    bool hasMesh(uint64_t objectId) const
    {
        return std::find(meshObjectIds.begin(), meshObjectIds.end(), objectId) != meshObjectIds.end();
    }

    CompositeRequest pending;
    std::string pendingReason;
    bool queued = false;
};

}  // namespace qorv
