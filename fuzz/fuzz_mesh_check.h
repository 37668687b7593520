#pragma once

// What every mesh a reader hands out must be: safe to walk.

#include "geometry/Mesh.h"

#include <cstdlib>

namespace qorv::fuzzing {

// Aborts unless positions have 3 components and every index is below the vertex count.
inline void checkMesh(const Mesh* mesh)
{
    if (!mesh)
        return;
    if (mesh->vertexCount && mesh->attribComponents[0] != 3)
        std::abort();
    for (uint32_t i = 0; i < mesh->indexCount; ++i)
        if (mesh->indices[i] >= mesh->vertexCount)
            std::abort();
    for (uint32_t i = 0; i < mesh->wireframeIndexCount; ++i)
        if (mesh->wireframeIndices[i] >= mesh->vertexCount)
            std::abort();
}

}  // namespace qorv::fuzzing
