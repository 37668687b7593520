#pragma once

// Pieces of the imported animation set's block form that its packed form shares
// (ImportedAnimationStore.cpp, ImportedAnimationPacked.cpp): the stored deformer type
// codes, the deformers' own blocks and the names the transform channels are stored
// under. Internal to anim/.

#include <cstdint>
#include <memory>
#include <string>

namespace qorv {

class AnimationDeformer;
class Serializer;

// Stored deformer type codes; the in-memory kinds number them differently.
constexpr uint8_t kImportedStoreSkeleton = 1, kImportedStoreVertexCache = 2, kImportedStoreBlendShapes = 3,
                  kImportedStoreGroomCache = 4;

// The stored code of a deformer kind; 0 for a kind that is not stored.
uint8_t importedStoreDeformerType(uint32_t kind);
// The blocks that follow a deformer's "MeshD4MR" (none for the cache deformers).
void importedStoreWriteDeformerBlocks(Serializer& serializer, const AnimationDeformer& deformer);
// A deformer of the stored type read from its blocks, or null (logged) when its blocks
// are missing or damaged or the type is unknown. Rest buffers that do not match their
// vertex count leave the skin out; the link map is made again from the clusters.
std::unique_ptr<AnimationDeformer> importedStoreReadDeformerBlocks(Serializer& serializer, uint8_t type,
                                                                   uint32_t objectIndex);

// The name a transform channel is stored under: 0..8 the object's own, 9..17 its extra
// transform's.
std::string importedStoreChannelName(int channel);
// The transform channel a stored property name stands for (as above), -1 for a custom
// property.
int importedStoreChannelOf(const std::string& name);

}  // namespace qorv
