#pragma once

// The world-space radiance cache's maintenance of the hybrid renderer: the propagation
// of each frame's submitted samples into their cells ("SpatialHashPropagate", every
// pixel) and the ageing of the table ("SpatialHashDecay", every entry), with how the
// passes are sized and when they run. The table itself lives in the frame backing; its
// layout, hashing and decay rule are the shaders' (data/shader/scene/raytracing/
// spatialhash/spatialhash.h). Main thread only.

#include "core/SmartReference.h"

#include <cstdint>

namespace qorv {

class FrameBackingHybrid;
class RenderStateHybrid;
class ShaderResource;
struct SceneRenderOptions;

class RadianceCache {
public:
    // Bytes of one entry in the checksum table.
    static constexpr uint64_t kChecksumEntryBytes = 16;
    static constexpr uint32_t kGroupSize = 64;

    RadianceCache();
    ~RadianceCache();

    // Adds the samples of "FBH spatial hash indirect submission 0" (one a pixel of the
    // backing) into the table. False when the backing or the program is missing.
    bool fill(const FrameBackingHybrid& backing, const RenderStateHybrid& state) const;
    // Folds the frame's samples into each cell's radiance and frees cells that went
    // without samples for more than `decayValue` frames.
    bool decay(const FrameBackingHybrid& backing, const RenderStateHybrid& state, int32_t decayValue) const;

    // The table's entries, from its checksum buffer (0 before the backing is made).
    static uint32_t entryCount(const FrameBackingHybrid& backing);
    // One-dimensional groups of 64 over `count` items.
    static uint32_t dispatchGroups(uint64_t count) { return uint32_t((count + kGroupSize - 1) / kGroupSize); }
    // The cache feature: a positive cache weight outside final renders. Without it the
    // propagation still runs (twice a frame), the decay does not.
    static bool enabled(const SceneRenderOptions& o);
    static constexpr uint32_t kFillsPerFrame = 2;

private:
    SmartReference<ShaderResource> mPropagate, mDecay;
};

}  // namespace qorv
