#pragma once

// Renderables sorted into shading groups, with an index of the runs of equal group.
// Renderers split the render data's set into per-pass sets (solid, refractive,
// shadow casters...) with selectMultiple; every destination stays in group order.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qorv {

struct SubMeshRenderable;

struct RenderableInfo {
    enum Flags : uint8_t {
        CastsShadows = 1,
        CullBackFaces = 2,
        InvisibleToCamera = 4,
        Volumetric = 8,
        HairStrands = 16,
    };

    RenderableInfo() = default;
    // Hints and flags from the renderable's material (override first) and mesh
    // renderable; paramOffset -1 until the render data assigns it.
    RenderableInfo(const SubMeshRenderable* renderable, uint32_t shadingGroup, uint32_t index, float depth);

    const SubMeshRenderable* renderable = nullptr;
    uint32_t shadingGroup = 0;
    uint32_t index = 0;          // position in the slice the render data was updated with
    int32_t paramOffset = -1;    // first layer record in the group's material parameters
    float depth = 0.0f;          // nearest extent along the view direction
    uint8_t compositeHint = 0;
    uint8_t traversalFlags = 0;
    uint8_t flags = 0;
};

class RenderableSet {
public:
    struct ShadingGroupInfo {
        uint32_t shadingGroup = ~0u;
        uint32_t first = 0;
        uint32_t count = 0;
        bool operator==(const ShadingGroupInfo&) const = default;
    };

    void clear()
    {
        renderables.clear();
        shadingGroups.clear();
    }
    bool empty() const { return renderables.empty(); }

    // Rebuilds the runs from the renderables' groups.
    void buildShadingGroupIndex();
    // Appends to a set being filled in group order; `current` is the caller's running
    // run, started as ShadingGroupInfo() for each destination.
    void addSorted(const RenderableInfo& info, ShadingGroupInfo& current);
    void finalizeSortedUpdate(const ShadingGroupInfo& current);

    // For each renderable in order, chooser(info, out) writes up to N destination sets
    // into `out` (RenderableSet* out[N]) and returns how many it wrote. Destinations are
    // filled with addSorted and closed at the end; a source without a group index is
    // copied without runs.
    template <size_t N, class Chooser>
    void selectMultiple(Chooser&& chooser) const;

    std::vector<RenderableInfo> renderables;
    std::vector<ShadingGroupInfo> shadingGroups;
};

template <size_t N, class Chooser>
void RenderableSet::selectMultiple(Chooser&& chooser) const
{
    struct Running {
        RenderableSet* set;
        ShadingGroupInfo current;
    };
    std::vector<Running> running;
    running.reserve(10);
    const bool indexed = !shadingGroups.empty();
    for (const RenderableInfo& info : renderables) {
        RenderableSet* out[N] = {};
        const size_t n = size_t(chooser(info, out));
        for (size_t i = 0; i < n && i < N; ++i) {
            RenderableSet* dest = out[i];
            if (!dest)
                continue;
            if (!indexed) {
                dest->renderables.push_back(info);
                continue;
            }
            Running* r = nullptr;
            for (Running& e : running)
                if (e.set == dest)
                    r = &e;
            if (!r) {
                running.push_back({dest, ShadingGroupInfo()});
                r = &running.back();
            }
            dest->addSorted(info, r->current);
        }
    }
    for (const Running& r : running)
        r.set->finalizeSortedUpdate(r.current);
}

}  // namespace qorv
