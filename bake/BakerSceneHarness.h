#pragma once

// Stand-in for the bake project until the baker objects bake: the pairings and settings
// of a bake taken from a scene's object names. A mesh object "<Name>_low" is a
// destination (its sub-meshes receive the maps); the mesh object "<Name>_high" with the
// same name is its source. Objects without a partner are logged and left out.

#include "bake/engine/BakerDesc.h"

#include <string>
#include <vector>

namespace qorv {

class Scene;

struct BakerSceneHarness {
    // One group a "<Name>_low" object that has sub-meshes, in the scene's object order,
    // with that offset range. Sources are the "<Name>_high" object's traced view, taken
    // from the scene's traceable scene (none before its first ray-tracing update).
    static std::vector<BakerGroup> groups(const Scene& scene, float offsetMin, float offsetMax);
    // A description for a width x height bake into outputPath: the trace scene, the
    // bounds of every paired object, the defaults elsewhere.
    static BakerDesc desc(const Scene& scene, const std::vector<BakerGroup>& groups, const std::string& outputPath,
                          uint32_t width, uint32_t height);
};

}  // namespace qorv
