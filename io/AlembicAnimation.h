#pragma once

// Alembic animation: the imported clip of an archive (one record per node, world
// transforms sampled per frame for meshes, a cache deformer per deforming mesh and per
// groom) and the pose of those meshes and grooms at a time, read from the archive the
// set's handle names. A handle the cache no longer knows (the scene was replaced)
// poses nothing. Main thread only.

#include "anim/ImportedAnimationSet.h"

#include <cstdint>

namespace qorv {

class AlembicReader;
class HairSceneObject;
class MeshSceneObject;
class SceneObject;

class AlembicMeshConverter {
public:
    // The mesh object shows node `index` at `time` (seconds from the start of the
    // archive's animated range): positions, and normals when the archive has them,
    // blended from the two enclosing samples through the node's vertex maps; a mesh
    // whose topology changes is built anew at the time, its sub-meshes keeping the
    // names and materials of the old ones by position (subdivision is switched off).
    // False (logged) for a null reader, a bad index, a node of another kind or a mesh
    // whose vertex count no longer matches.
    static bool deformMesh(AlembicReader* reader, MeshSceneObject* object, float time, uint32_t index);
    // The groom shows the curves of node `index` at `time`.
    static bool deformGroom(AlembicReader* reader, HairSceneObject* hair, float time, uint32_t index);
};

// Fills the set's clip 0 ("DefaultAnimation", 30 frames per second) from the archive
// and scales it by the import scale.
void importAlembicAnimations(AlembicReader& reader, ImportedAnimationSet& set, float importScale);

// Runs the set's cache deformers on the objects below `holder` linked to their records,
// at `time`; the number of objects posed. A hidden groom is not posed (nothing shows it;
// showing it poses it at the next time).
uint32_t poseAlembicCacheDeformers(SceneObject* holder, const ImportedAnimationSet& set, float time);

// The cache deformers' hooks (AnimationDeformerVertexCache, AnimationDeformerGroomCache)
// read the archive of the deformer's set; registerImportServices installs them.
void installAlembicCacheDeformers();

}  // namespace qorv
