#pragma once

// The rest frames of a skinned mesh: skinning turns the rest normals, tangents and
// bitangents with the bones, so they must be the frames the mesh has at the bind pose.
// A file without normals leaves the rest normals zero, the model readers make no rest
// tangents of their own, and a new tangent method must show in every later pose, so the
// animator makes them here before it poses.

namespace qorv {

class AnimationDeformerSkeleton;
class Mesh;
class MeshSceneObject;

// Rest normals that are all zero are made from the rest positions and the mesh's
// triangles as a mesh read without normals gets them (once per skeleton). The rest
// tangents and bitangents are made with the object's tangent method (0 for a negative
// one) from the rest positions and normals and the mesh's first texture coordinates when
// the skeleton's method differs, or when the normals were just made; the skeleton then
// records the method. True when a frame changed. A mesh the rest buffers do not match,
// or one the method cannot make frames for, keeps the old frames (logged once).
bool refreshSkinBindFrames(AnimationDeformerSkeleton& skeleton, const MeshSceneObject& object, const Mesh& mesh);

}  // namespace qorv
