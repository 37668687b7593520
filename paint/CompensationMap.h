#pragma once

// What a projected dab needs to know of the surface as its brush sees it, for occlusion
// (paint only what the brush can see) and distortion compensation (keep the dab's size
// along curved surfaces): the paintable meshes are drawn into a small square scope through
// the dab's own space, then a crawl over the scope turns it into the compensation map the
// paint program samples. One map, overwritten by every dab, so dabs that need it are
// painted one a draw.
//
// Main thread only (device work).

#include "paint/GPUSplot.h"
#include "paint/StrokeMeshPaint.h"

#include <vector>

namespace rux {
class Texture;
}

namespace qorv {

class Brush;
class SubMeshSceneObject;

class BrushCompensationMap {
public:
    static constexpr uint32_t kSide = 256;
    // The scope spans this many tip radii from the centre, so the crawl sees past the disc.
    static constexpr float kReach = 1.25f;
    // Surfaces up to this many dab radii in front of or behind the dab are seen.
    static constexpr float kDepth = 64.0f;
    // What lies closer than this (in dab radii) behind the seen surface is the surface.
    static constexpr float kOcclusionTolerance = 0.1f;

    // The compensation map of `dab` over `meshes` (only `only` when given), or null when
    // the device refused its targets or programs (logged once). `scopeColor`, when given,
    // receives the scope's colour texture.
    static const rux::Texture* generateCompensationMap(const GPUSplot& dab, const Brush& brush,
                                                       const std::vector<PaintMeshDraw>& meshes,
                                                       const SubMeshSceneObject* only,
                                                       const rux::Texture** scopeColor = nullptr);
    // The last map generated; null before the first. Row 0 is tip y = -kReach.
    static const rux::Texture* getCompensationMap();
    // What the scope, the map and the depth buffer hold on the device, in MiB (0 before
    // the first map).
    static float deviceMegabytes();
    // Lets the device objects go (kept for the device's life otherwise); the next map
    // makes them again.
    static void release();
};

}  // namespace qorv
