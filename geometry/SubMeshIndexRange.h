#pragma once

#include <cstdint>

namespace qorv {

// Four ranges into a mesh's triangle and wireframe index lists.
struct SubMeshIndexRange {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    uint32_t firstWireframeIndex = 0;
    uint32_t wireframeIndexCount = 0;
    bool operator==(const SubMeshIndexRange&) const = default;
};

}  // namespace qorv
