#pragma once

// World bounds of everything drawn with a material, cached per material until the
// scene's change counter moves on. The scene owns one; callers ask it instead of
// walking the tree each time (the export and the projector tools ask often).

#include "core/AxisBounds.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Material;
class Scene;

class MaterialBoundsQuery {
public:
    explicit MaterialBoundsQuery(Scene* scene) : scene(scene) {}

    // The union of the world boxes of the sub-meshes drawing this material (their
    // override material when set, else their own). The empty box when none does;
    // an empty result is not cached, so the next call searches again.
    AxisBounds findWorldBounds(const Material* material);
    // Forgets every box; the next call walks the scene.
    void clearCache();

    size_t cachedCount() const { return materials.size(); }
    uint64_t getChangeCount() const { return changeCount; }

private:
    Scene* scene;
    std::vector<const Material*> materials;
    std::vector<AxisBounds> bounds;
    uint64_t changeCount = 0;
};

}  // namespace qorv
