/*
 * Hashes a triangle's island together with its mesh's token, and pairs of such hashes, by chaining
 * one byte-wise hash.
 */
#include "paint/sticker/MeshIslands.h"

#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

namespace qorv {
namespace {

// Passing the previous result as h continues the same hash over further bytes.
uint64_t islandsFnvFromZero(uint64_t h, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        h = (h * 0x100000001b3ull) ^ ((value >> (8 * i)) & 0xFF);
    return h;
}

}  // namespace

uint64_t MeshIslandPairIDHash::hash(const MeshIslandPairID& id)
{
    return islandsFnvFromZero(islandsFnvFromZero(0, id.src, 8), id.dest, 8);
}

uint64_t meshIslandHash(SurfaceTracer& tracer, const SubMeshSceneObject* submesh, int64_t triangle,
                        int32_t& islandId)
{
    // Set first, so the early returns leave -1.
    islandId = -1;
    const MeshSceneObject* parent = submesh ? submesh->getParentMesh() : nullptr;
    Mesh* mesh = parent ? parent->getMesh().get() : nullptr;
    if (!mesh || triangle < 0 || triangle >= (int64_t)(mesh->indexCount / 3))
        return ~0ull;
    // The island number refers to the tracer's mesh, so this has to come before the query.
    tracer.setMesh(SmartReference<Mesh>(mesh));
    islandId = tracer.getIslandID((uint32_t)triangle);
    if (islandId < 0)
        return ~0ull;
    return islandsFnvFromZero(islandsFnvFromZero(0, (uint32_t)islandId, 4), mesh->token, 8);
}

}  // namespace qorv
