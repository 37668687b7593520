#pragma once
// Placeholder until the triangle tree lands; the mesh owns one through a pointer.

#include <cstdint>

namespace qorv {

class MeshTree {
public:
    uint64_t token = 0;
};

} // namespace qorv
