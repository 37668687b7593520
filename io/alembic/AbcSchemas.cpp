/*
 * Turns the generic properties of Alembic objects into typed meshes, face sets and transforms. The
 * predicates recognise a schema from the metadata; PolyMesh and Xform are then used in two steps,
 * where open() finds and keeps the property headers and readSample() reads values through the
 * archive pointer that open() stored. The archive therefore has to outlive them. Mesh and face set
 * reads go through readSchemaValues(), which checks the stored kind before copying bytes, while
 * Xform checks its own and multiplies the stored operations into one matrix.
 */
#include "io/alembic/AbcSchemas.h"

#include "io/alembic/AbcMatrix.h"

#include <cmath>
#include <cstring>

namespace qorv::abc {

namespace {

// Compares the whole text, version suffix included, so another version of a schema is not
// recognised.
bool schemaIs(const MetaData& metaData, const char* schema) { return metaData.get("schema") == schema; }

// A sample's values copied into a typed list, when the kind and extent are the ones
// expected.
template <typename T>
bool readSchemaValues(Archive& archive, const PropertyHeader& header, uint32_t index, Pod pod, uint32_t extent,
                std::vector<T>& out, std::string& error) {
    // Emptied first, so a false return leaves out empty.
    out.clear();
    // A header extent of 0 passes as 1, but only when one value per element is asked for.
    if (header.pod != pod || (header.extent != extent && !(extent == 1 && header.extent == 0))) {
        error = "property \"" + header.name + "\" holds " + podName(header.pod) + "[" +
                std::to_string(header.extent) + "], not " + podName(pod) + "[" + std::to_string(extent) + "]";
        return false;
    }
    Sample sample;
    if (!archive.readSample(header, index, sample, error))
        return false;
    // Whole values only: bytes left over from the division are dropped.
    out.resize(sample.bytes.size() / sizeof(T));
    // memcpy must not get a null pointer even for zero bytes, and an empty vector may give one.
    if (!out.empty())
        std::memcpy(out.data(), sample.bytes.data(), out.size() * sizeof(T));
    return true;
}

// A parameter comes in two forms: a plain array, or a compound with .vals and perhaps .indices. In
// the first form indices stay null; a property that fits neither gives an invalid parameter. The
// compound is opened into holder, which PolyMesh keeps beside the headers found through it.
GeomParam findGeomParam(const CompoundProperty& parent, const char* name, CompoundProperty& holder) {
    GeomParam param;
    const PropertyHeader* header = parent.find(name);
    if (!header)
        return param;
    if (header->type == PropertyType::Array) {
        param.vals = header;
        param.scope = scopeOf(header->metaData);
        return param;
    }
    if (header->type != PropertyType::Compound)
        return param;
    holder = parent.compound(name);
    const PropertyHeader* vals = holder.valid() ? holder.find(".vals") : nullptr;
    if (!vals || vals->type != PropertyType::Array)
        return param;
    param.vals = vals;
    param.indices = holder.find(".indices");
    // In the compound form the scope is taken from the compound's own metadata, not from that of
    // .vals.
    param.scope = scopeOf(header->metaData);
    return param;
}

// Reads a parameter's values (and indices); empties both on any failure.
void readGeomParam(Archive& archive, const GeomParam& param, uint32_t index, uint32_t extent,
                   std::vector<float>& values, std::vector<uint32_t>& indices, GeometryScope& scope) {
    values.clear();
    indices.clear();
    scope = GeometryScope::Unknown;
    if (!param.valid())
        return;
    // The text goes no further than this function: normals and UVs are optional, and a mesh reads
    // without them.
    std::string error;
    if (!readSchemaValues(archive, *param.vals, index, Pod::F32, extent, values, error)) {
        values.clear();
        return;
    }
    // Values without their indices would be matched to the wrong corners, so a failed index read
    // discards both.
    if (param.indices && !readSchemaValues(archive, *param.indices, index, Pod::U32, 1, indices, error)) {
        values.clear();
        indices.clear();
        return;
    }
    // Set last, so values emptied by a failure go with scope Unknown.
    scope = param.scope;
}

// Rotation by degrees about a unit axis, for row vectors.
void rotation(double x, double y, double z, double degrees, double m[16]) {
    matrixIdentity(m);
    const double length = std::sqrt(x * x + y * y + z * z);
    // A zero axis leaves the identity. Written as a negated comparison so that a NaN length is
    // caught as well.
    if (!(length > 0))
        return;
    x /= length;
    y /= length;
    z /= length;
    const double a = degrees * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a), t = 1 - c;
    // 90 degrees about z gives c = 0, s = 1 and t = 1, so m[1] = 1 and m[4] = −1, and the row
    // vector (1, 0, 0) turns into (0, 1, 0).
    m[0] = c + x * x * t;
    m[1] = x * y * t + z * s;
    m[2] = x * z * t - y * s;
    m[4] = x * y * t - z * s;
    m[5] = c + y * y * t;
    m[6] = y * z * t + x * s;
    m[8] = x * z * t + y * s;
    m[9] = y * z * t - x * s;
    m[10] = c + z * z * t;
}

}  // namespace

// Text other than these five codes gives Unknown.
GeometryScope scopeOf(const MetaData& metaData) {
    const std::string scope = metaData.get("geoScope");
    if (scope == "con")
        return GeometryScope::Constant;
    if (scope == "uni")
        return GeometryScope::Uniform;
    if (scope == "var")
        return GeometryScope::Varying;
    if (scope == "vtx")
        return GeometryScope::Vertex;
    if (scope == "fvr")
        return GeometryScope::FaceVarying;
    return GeometryScope::Unknown;
}

// These compare the same metadata entry with different texts, so at most one of them is true for
// an object.
bool isPolyMesh(const MetaData& m) { return schemaIs(m, "AbcGeom_PolyMesh_v1"); }
bool isSubD(const MetaData& m) { return schemaIs(m, "AbcGeom_SubD_v1"); }
bool isXform(const MetaData& m) { return schemaIs(m, "AbcGeom_Xform_v3"); }
bool isFaceSet(const MetaData& m) { return schemaIs(m, "AbcGeom_FaceSet_v1"); }
bool isCurves(const MetaData& m) { return schemaIs(m, "AbcGeom_Curve_v2"); }
bool isCamera(const MetaData& m) { return schemaIs(m, "AbcGeom_Camera_v1"); }
bool isLight(const MetaData& m) { return schemaIs(m, "AbcGeom_Light_v1"); }

// ---- Poly meshes ------------------------------------------------------------------

bool PolyMesh::open(const Object& object) {
    *this = PolyMesh();
    // The reset above drops what an earlier open left, and mValid stays false until the last step
    // has passed.
    if (!object.valid()) {
        mError = object.error();
        return false;
    }
    mArchive = object.archive();
    mGeom = object.properties().compound(".geom");
    if (!mGeom.valid()) {
        mError = "Alembic: " + object.header().fullName + " has no mesh data: " + mGeom.error();
        return false;
    }
    mPositions = mGeom.find("P");
    mFaceCounts = mGeom.find(".faceCounts");
    mFaceIndices = mGeom.find(".faceIndices");
    // Type, kind and extent must match exactly, and a null header fails too. Once the mesh is
    // valid, readSample() and topologyVariance() use the three headers without a null test.
    auto is = [](const PropertyHeader* h, Pod pod, uint32_t extent) {
        return h && h->type == PropertyType::Array && h->pod == pod && h->extent == extent;
    };
    if (!is(mPositions, Pod::F32, 3) || !is(mFaceCounts, Pod::I32, 1) || !is(mFaceIndices, Pod::I32, 1)) {
        mError = "Alembic: " + object.header().fullName + " lacks P, .faceCounts or .faceIndices";
        return false;
    }
    // Optional: a missing or unusable parameter stays invalid, and readSample() then returns it
    // empty.
    mNormals = findGeomParam(mGeom, "N", mNormalsCompound);
    mUVs = findGeomParam(mGeom, "uv", mUVsCompound);
    mValid = true;
    return true;
}

// The positions alone give the sample count and the time sampling; the face arrays and parameters
// are not asked.
uint32_t PolyMesh::numSamples() const { return mPositions ? mPositions->numSamples : 0; }

const TimeSampling& PolyMesh::timeSampling() const {
    // The method returns a reference, so the fallback for a mesh that isn't open has to outlive
    // the call.
    static const TimeSampling sIdentity;
    return mArchive && mPositions ? mArchive->timeSampling(mPositions->timeSamplingIndex) : sIdentity;
}

TopologyVariance PolyMesh::topologyVariance() const {
    if (!mValid)
        return TopologyVariance::Constant;
    // Topology is tested first: changing counts or indices make the mesh Heterogeneous even when
    // the points stand still.
    if (!mFaceCounts->isConstant() || !mFaceIndices->isConstant())
        return TopologyVariance::Heterogeneous;
    return mPositions->isConstant() ? TopologyVariance::Constant : TopologyVariance::Homogeneous;
}

bool PolyMesh::readSample(uint32_t index, PolyMeshSample& out, std::string& error) const {
    out = PolyMeshSample();
    if (!mValid) {
        error = mError.empty() ? "Alembic: mesh not open" : mError;
        return false;
    }
    // The chain stops at the first failure, and out may then hold arrays read before it, so out is
    // complete only when the result is true.
    if (!readSchemaValues(*mArchive, *mPositions, index, Pod::F32, 3, out.positions, error) ||
        !readSchemaValues(*mArchive, *mFaceCounts, index, Pod::I32, 1, out.faceCounts, error) ||
        !readSchemaValues(*mArchive, *mFaceIndices, index, Pod::I32, 1, out.faceIndices, error))
        return false;
    // Summed in 64 bits, since large counts could overflow 32. The comparison below means that
    // stepping through the indices by face counts can't pass their end: 6 quads need 24 indices.
    // Surplus indices are accepted.
    uint64_t corners = 0;
    for (int32_t n : out.faceCounts) {
        if (n < 0) {
            error = "Alembic: a face counts " + std::to_string(n) + " corners";
            return false;
        }
        corners += uint64_t(n);
    }
    if (corners > out.faceIndices.size()) {
        error = "Alembic: face counts name " + std::to_string(corners) + " corners, the face indices hold " +
                std::to_string(out.faceIndices.size());
        return false;
    }
    // Failures in these two do not change the result; they only leave the lists empty.
    readGeomParam(*mArchive, mNormals, index, 3, out.normals, out.normalIndices, out.normalScope);
    readGeomParam(*mArchive, mUVs, index, 2, out.uvs, out.uvIndices, out.uvScope);
    return true;
}

bool readFaceSetFaces(const Object& object, std::vector<int32_t>& faces, std::string& error) {
    faces.clear();
    const CompoundProperty faceset = object.properties().compound(".faceset");
    const PropertyHeader* header = faceset.valid() ? faceset.find(".faces") : nullptr;
    if (!header) {
        error = "Alembic: face set " + object.header().fullName + " has no faces";
        return false;
    }
    // Only sample 0 is read; later samples of an animated face set are ignored.
    return readSchemaValues(*object.archive(), *header, 0, Pod::I32, 1, faces, error);
}

// ---- Transforms -------------------------------------------------------------------

bool Xform::open(const Object& object) {
    *this = Xform();
    if (!object.valid()) {
        mError = object.error();
        return false;
    }
    mArchive = object.archive();
    mXform = object.properties().compound(".xform");
    if (!mXform.valid()) {
        mError = "Alembic: " + object.header().fullName + " has no transform: " + mXform.error();
        return false;
    }
    // These may be null: open() insists only on the compound, and the methods below test the
    // headers before using them.
    mOps = mXform.find(".ops");
    mVals = mXform.find(".vals");
    mInherits = mXform.find(".inherits");
    mValid = true;
    return true;
}

uint32_t Xform::numSamples() const { return mVals ? mVals->numSamples : 0; }

// Without .vals the transform is the identity at any time, hence constant.
bool Xform::isConstant() const { return !mVals || mVals->isConstant(); }

const TimeSampling& Xform::timeSampling() const {
    static const TimeSampling sIdentity;
    return mArchive && mVals ? mArchive->timeSampling(mVals->timeSamplingIndex) : sIdentity;
}

bool Xform::readSample(uint32_t index, double matrix[16], bool& inherits, std::string& error) const {
    matrixIdentity(matrix);
    inherits = true;
    if (!mValid) {
        error = mError.empty() ? "Alembic: transform not open" : mError;
        return false;
    }
    // A missing, unreadable or non-boolean .inherits is no failure; inherits stays true. A text
    // may reach error on this path, so error counts only when the call returns false.
    if (mInherits && mInherits->numSamples > 0) {
        Sample sample;
        if (mInherits->pod == Pod::Bool && mArchive->readSample(*mInherits, index, sample, error) && sample.count == 1)
            inherits = sample.bytes[0] != 0;
    }
    if (!mOps || !mVals || mOps->numSamples == 0 || mVals->numSamples == 0)
        return true;  // stored without operations: the identity
    Sample ops, vals;
    if (mOps->pod != Pod::U8 || mVals->pod != Pod::F64) {
        error = "Alembic: transform operations or values of the wrong kind";
        return false;
    }
    if (!mArchive->readSample(*mOps, index, ops, error) || !mArchive->readSample(*mVals, index, vals, error))
        return false;
    std::vector<double> values(vals.count);
    if (!values.empty())
        std::memcpy(values.data(), vals.bytes.data(), values.size() * sizeof(double));
    // Start of the current operation's values. The check in the loop keeps it from passing
    // values.size(), so the subtraction there can't wrap.
    size_t at = 0;
    for (uint64_t i = 0; i < ops.count; ++i) {
        // Indexed by operation type: scale 3, translation 3, axis with angle 4, matrix 16, and one
        // angle for a turn about x, y or z.
        static const size_t kValueCounts[] = {3, 3, 4, 16, 1, 1, 1};
        // 0x10 gives type 1, a translation; the lower four bits are not looked at.
        const uint8_t type = ops.bytes[i] >> 4;
        // The type is tested first because it guards the table index.
        if (type >= 7 || values.size() - at < kValueCounts[type]) {
            error = "Alembic: transform operation " + std::to_string(i) + " is unknown or lacks values";
            // Drops the product built so far, so a false return leaves the identity.
            matrixIdentity(matrix);
            return false;
        }
        const double* v = values.data() + at;
        at += kValueCounts[type];
        double op[16];
        matrixIdentity(op);
        // The result goes to the left of the matrix so far, which a row vector meets first. With a
        // translation by 5 in x listed before a scale by 2, x = 1 becomes 2 and then 7.
        switch (type) {
        case 0: op[0] = v[0]; op[5] = v[1]; op[10] = v[2]; break;
        case 1: op[12] = v[0]; op[13] = v[1]; op[14] = v[2]; break;
        case 2: rotation(v[0], v[1], v[2], v[3], op); break;
        case 3: std::memcpy(op, v, sizeof(op)); break;
        case 4: rotation(1, 0, 0, v[0], op); break;
        case 5: rotation(0, 1, 0, v[0], op); break;
        case 6: rotation(0, 0, 1, v[0], op); break;
        }
        // Operations are listed outermost first: each later one applies before them.
        matrixMultiply(op, matrix, matrix);
    }
    // Values beyond those the operations take are ignored.
    return true;
}

}  // namespace qorv::abc
