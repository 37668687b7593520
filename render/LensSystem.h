#pragma once

// The fixed 29-surface photographic lens through which the lens-flare renderer traces its
// ghost reflections: the surfaces as GPU lens interfaces, the list of reflection pairs
// (one ghost per pair), the ghost vertex buffer's size and the triangulated ghost grid.

#include "rux/src/Buffer.h"

#include <cstdint>
#include <vector>

namespace qorv {

class LensSystem {
public:
    static constexpr int kSurfaces = 29;
    static constexpr int kBounces = 352;
    static constexpr int kGhostGrid = 16;                               // vertices per side
    static constexpr int kGhostVertices = kGhostGrid * kGhostGrid;      // 256
    static constexpr int kGhostVertexSize = 48;                         // bytes
    static constexpr int kIndicesPerGhost = (kGhostGrid - 1) * (kGhostGrid - 1) * 6;  // 1350
    static constexpr int kImportantGhostCount = 30;
    static const int32_t importantGhosts[kImportantGhostCount];

    struct Prescription {
        float radius;
        float thickness;
        float index;
        uint8_t flat;
        float semiAperture;
        float coating;
    };

    // The GPU record of one surface: nine 4-byte fields, 36 bytes.
    struct LensInterface {
        float center[3];
        float indexBehind;
        float indexInFront;
        float radius;
        float semiAperture;
        float coating;
        uint32_t flat;
    };
    static_assert(sizeof(LensInterface) == 36);

    LensSystem();

    const Prescription* getPrescription() const { return mRows; }
    const LensInterface* getInterfaces() const { return mInterfaces; }
    const uint32_t* getBounces() const { return mBounces; }

    rux::BufferDesc getVertexBufferDesc() const;
    rux::BufferDesc getLensInterfacesBufferDesc() const;
    rux::BufferDesc getLensBouncesBufferDesc() const;
    // 352 blocks of 1350 indices; every block triangulates one 16 x 16 grid the same way,
    // since the renderer draws the first block and selects the ghost by a parameter.
    static std::vector<uint32_t> getPrecomputedIndices();

private:
    Prescription mRows[kSurfaces];
    LensInterface mInterfaces[kSurfaces];
    uint32_t mBounces[kBounces];
};

}  // namespace qorv
