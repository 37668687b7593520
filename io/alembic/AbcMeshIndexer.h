#pragma once

// Turns one poly-mesh sample into what a triangle mesh is built from: face corners
// welded into vertices, triangles, outline pairs, material sections (one per face-set
// number, sorted and merged) and quad poly groups, plus the map from each vertex back to
// its source point and normal entry for meshes that deform.
//
// Alembic corners are wound the other way round, so corner k of a face of n corners is
// taken from position faceStart + n − 1 − k. Every corner's point, normal and UV index
// is checked; a face with a bad one is dropped whole (counted in droppedFaces; the
// caller warns once per mesh). Faces of one or two corners add outline pairs and no
// triangles, so the triangle list stays whole.

#include "io/alembic/AbcSchemas.h"

#include <cstdint>
#include <vector>

namespace qorv::abc {

// One welded face corner, compared and hashed as its 76 raw bytes (zeroed first).
struct CornerRecord {
    float position[3];
    uint32_t sourcePoint;
    uint32_t sourceNormal;
    float normal[3];
    float unused0[2];
    float uv[2];
    float unused1[2];
    float colour[4];
    uint32_t hasUV;
};
static_assert(sizeof(CornerRecord) == 76, "the weld compares the record as 76 bytes");

// The per-sample arrays the indexer reads, with the normal and UV rules decided.
struct MeshInput {
    const float* positions = nullptr;
    uint32_t positionCount = 0;  // points
    const int32_t* faceIndices = nullptr;
    uint32_t faceIndexCount = 0;
    const int32_t* faceCounts = nullptr;
    uint32_t polygonCount = 0;
    std::vector<uint32_t> faceStarts;
    std::vector<uint32_t> faceSetOfFace;  // per face; 0 when in no face set
    bool hasNormals = false;
    bool hasUVs = false;
    bool useIndexedNormals = false;  // normals per face corner, else per point
    bool useIndexedUVs = false;
    std::vector<float> normals;  // expanded: 3 per entry
    std::vector<float> uvs;      // expanded: 2 per entry
};

// Fills input from a sample. faceSets[j] lists the faces of the face set at child
// position j (its number). Resizing meshes (heterogeneous) get neither normals nor UVs.
// False when the sample has no faces.
bool prepareMeshInput(const PolyMeshSample& sample, TopologyVariance variance,
                      const std::vector<std::vector<int32_t>>& faceSets, MeshInput& input);

struct MeshSection {
    uint32_t material = 0;  // the face-set number
    uint32_t firstIndex = 0, indexCount = 0;
    uint32_t firstWireIndex = 0, wireIndexCount = 0;
    uint32_t firstTriangle = 0;
};

struct IndexedMesh {
    std::vector<CornerRecord> vertices;
    std::vector<uint32_t> triangles;  // three vertex numbers each
    std::vector<uint32_t> outlines;   // two vertex numbers each
    std::vector<MeshSection> sections;  // sorted by material, runs merged
    std::vector<uint32_t> polyGroups;   // pairs: first triangle index, triangle count (2)
    float radius = 0.0f;                // largest source position length
    uint32_t droppedFaces = 0;
};

// Welds and triangulates. With trianglesToo false only the vertices (and their source
// indices) are built, numbered exactly as the full build numbers them.
void indexMesh(const MeshInput& input, IndexedMesh& out, bool trianglesToo = true);

}  // namespace qorv::abc
