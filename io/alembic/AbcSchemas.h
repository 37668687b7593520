#pragma once

// Typed readers over the object layer for the schemas the importer converts: poly
// meshes and subdivision surfaces (".geom"), their face sets (".faceset") and
// transforms (".xform"). Values are returned as read, after their sizes are checked
// against one another; index ranges inside a mesh (a corner naming a missing point)
// are the converter's to check, corner by corner.

#include "io/alembic/AbcArchive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv::abc {

enum class GeometryScope : uint8_t { Constant, Uniform, Varying, Vertex, FaceVarying, Unknown };
// From the "geoScope" metadata ("con", "uni", "var", "vtx", "fvr"); absent is Unknown.
GeometryScope scopeOf(const MetaData& metaData);

enum class TopologyVariance : uint8_t { Constant, Homogeneous, Heterogeneous };

// Schema names as object metadata carries them ("schema=...").
bool isPolyMesh(const MetaData& metaData);
bool isSubD(const MetaData& metaData);
bool isXform(const MetaData& metaData);
bool isFaceSet(const MetaData& metaData);
bool isCurves(const MetaData& metaData);
bool isCamera(const MetaData& metaData);
bool isLight(const MetaData& metaData);

// A geometry parameter: an array property, or a compound of ".vals" and ".indices".
struct GeomParam {
    const PropertyHeader* vals = nullptr;
    const PropertyHeader* indices = nullptr;
    GeometryScope scope = GeometryScope::Unknown;
    bool valid() const { return vals != nullptr; }
};

struct PolyMeshSample {
    std::vector<float> positions;  // x, y, z per point
    std::vector<int32_t> faceCounts;
    std::vector<int32_t> faceIndices;
    std::vector<float> normals;  // x, y, z per value; empty without normals
    std::vector<uint32_t> normalIndices;  // empty when not indexed
    GeometryScope normalScope = GeometryScope::Unknown;
    std::vector<float> uvs;  // u, v per value; empty without UVs
    std::vector<uint32_t> uvIndices;
    GeometryScope uvScope = GeometryScope::Unknown;
};

// A poly mesh or subdivision surface. The object and its archive must outlive it.
class PolyMesh {
public:
    // False with error() when the object has no ".geom" compound with P, .faceCounts and
    // .faceIndices of the types the schema writes.
    bool open(const Object& object);
    bool valid() const { return mValid; }
    const std::string& error() const { return mError; }

    uint32_t numSamples() const;
    const TimeSampling& timeSampling() const;
    TopologyVariance topologyVariance() const;
    bool hasNormals() const { return mNormals.valid(); }
    bool hasUVs() const { return mUVs.valid(); }
    const CompoundProperty& geom() const { return mGeom; }

    // One sample (index clamped). Face counts are checked ≥ 0 and to sum to no more
    // than the face indices; the normal and UV parameters are read when present and
    // left empty (with their scope Unknown) when damaged, so the mesh still reads.
    bool readSample(uint32_t index, PolyMeshSample& out, std::string& error) const;

private:
    Archive* mArchive = nullptr;
    CompoundProperty mGeom;
    CompoundProperty mNormalsCompound;
    CompoundProperty mUVsCompound;
    const PropertyHeader* mPositions = nullptr;
    const PropertyHeader* mFaceCounts = nullptr;
    const PropertyHeader* mFaceIndices = nullptr;
    GeomParam mNormals;
    GeomParam mUVs;
    bool mValid = false;
    std::string mError;
};

// The face numbers of one face set.
bool readFaceSetFaces(const Object& object, std::vector<int32_t>& faces, std::string& error);

// A transform: its operations composed into a row-vector matrix (translation in the
// fourth row), and whether it inherits its parent's transform.
class Xform {
public:
    bool open(const Object& object);
    bool valid() const { return mValid; }
    const std::string& error() const { return mError; }
    // Samples of the values (0 for a transform stored without any: the identity).
    uint32_t numSamples() const;
    bool isConstant() const;
    const TimeSampling& timeSampling() const;
    // False with error when the operations and values disagree.
    bool readSample(uint32_t index, double matrix[16], bool& inherits, std::string& error) const;

private:
    Archive* mArchive = nullptr;
    CompoundProperty mXform;
    const PropertyHeader* mOps = nullptr;
    const PropertyHeader* mVals = nullptr;
    const PropertyHeader* mInherits = nullptr;
    bool mValid = false;
    std::string mError;
};

}  // namespace qorv::abc
