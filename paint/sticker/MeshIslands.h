#pragma once
// Mesh islands for transfer strokes: which connected piece of a mesh a triangle lies on
// (as a hash that also names the mesh's state), and the book of sticker strokes a clone
// stroke keeps per pair of islands (source, destination) for the length of a stroke.
//
// Main thread only.

#include "paint/surface/SurfaceTracer.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace qorv {

class SubMeshSceneObject;

// A pair of island hashes, source first; all ones (-1) stands for no island.
struct MeshIslandPairID {
    uint64_t src = ~0ull;
    uint64_t dest = ~0ull;
    bool operator==(const MeshIslandPairID&) const = default;
    bool valid() const { return src != ~0ull && dest != ~0ull; }
};

// FNV-1 from 0 (multiply, then XOR each byte) over the 16 bytes of `src` then `dest`,
// each least significant byte first: (a, b) and (b, a) are different pairs.
struct MeshIslandPairIDHash {
    static uint64_t hash(const MeshIslandPairID& id);
    size_t operator()(const MeshIslandPairID& id) const { return (size_t)hash(id); }
};

// The island of `triangle` (over the whole mesh) of the sub-mesh's mesh: `islandId` is
// the tracer's island number, the result FNV-1 from 0 over the id's 4 bytes and then the
// mesh token's 8 bytes (an edited mesh starts new islands). The tracer is given the mesh
// when it walks another. -1 (and island -1) without a sub-mesh, a mesh or such a triangle.
uint64_t meshIslandHash(SurfaceTracer& tracer, const SubMeshSceneObject* submesh, int64_t triangle,
                        int32_t& islandId);

// One `Strokes` (the source and destination sticker strokes) per pair of islands met in
// the current stroke. Returning to an earlier pair continues its strokes; the stroke's
// end removes them all.
template <class Strokes>
class MeshIslandPairs {
public:
    MeshIslandPairs() { mPairs.max_load_factor(1.0f); }

    // The pair's strokes, made when new (`created` tells which); the pair becomes current.
    Strokes& getOrCreate(const MeshIslandPairID& key, bool* created = nullptr)
    {
        auto [at, inserted] = mPairs.try_emplace(key);
        if (created)
            *created = inserted;
        mCurrentPair = key;
        return at->second;
    }
    // The current pair's strokes; null when either of its islands is none.
    Strokes* getCurrent()
    {
        if (!mCurrentPair.valid())
            return nullptr;
        auto found = mPairs.find(mCurrentPair);
        return found == mPairs.end() ? nullptr : &found->second;
    }
    const MeshIslandPairID& currentPair() const { return mCurrentPair; }
    size_t size() const { return mPairs.size(); }
    // The stroke ended: every pair goes, and there is no current pair.
    void finishStroke()
    {
        mPairs.clear();
        mCurrentPair = MeshIslandPairID();
    }

private:
    std::unordered_map<MeshIslandPairID, Strokes, MeshIslandPairIDHash> mPairs;
    MeshIslandPairID mCurrentPair;
};

}  // namespace qorv
