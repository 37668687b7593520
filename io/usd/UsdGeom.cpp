/*
 * Turns a prim's transform operations into 4x4 matrices, reads and expands primvars, and finds a
 * mesh's material subsets and bound material. Matrices are row-major doubles for row vectors, so
 * the factors of a product apply from left to right. The order list is first parsed into
 * operations, each becomes a matrix according to its kind, and the products build up the local and
 * then the world transform. The multiply and invert helpers accept an output that is also an
 * input, which the accumulating loops depend on.
 */
#include "io/usd/UsdGeom.h"

#include "io/usd/UsdShade.h"

#include <cmath>
#include <cstring>

namespace qorv::usd {

namespace {

using Mat = double[16];

void identity(Mat m)
{
    // The diagonal sits at elements 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void multiply(const Mat a, const Mat b, Mat out)
{
    // The product is built in a temporary because callers pass the same matrix as a and out;
    // writing straight to out would overwrite factors that later cells still read.
    Mat r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += a[row * 4 + k] * b[k * 4 + col];
            r[row * 4 + col] = s;
        }
    std::memcpy(out, r, sizeof r);
}

// A rotation about one axis in degrees, for row vectors.
void rotation(int axis, double degrees, Mat m)
{
    identity(m);
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    // These are the two axes that turn, in cyclic order. For axis 2 they are 0 and 1, so at 90
    // degrees row 0 becomes (0, 1, 0) and +X goes to +Y; for axis 1 they are 2 and 0, so +Z goes
    // to +X.
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m[i * 4 + i] = c;
    m[i * 4 + j] = s;
    m[j * 4 + i] = -s;
    m[j * 4 + j] = c;
}

// The general inverse by cofactors; false for a singular matrix.
bool invert(const Mat m, Mat out)
{
    // Collecting the result locally lets out be m itself, as in localTransformation, and leaves
    // out unchanged when the matrix is singular.
    Mat inv;
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Row 0 of m times column 0 of the adjugate gives the determinant without further cofactors.
    // Only an exact zero or a non-finite value is refused; a nearly singular matrix is still
    // inverted.
    const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0 || !std::isfinite(det))
        return false;
    for (int i = 0; i < 16; ++i)
        out[i] = inv[i] / det;
    return true;
}

// The matrix of one operation named by its attribute ("xformOp:rotateXYZ:spin").
bool opMatrix(const Prim& prim, const std::string& attribute, Mat m)
{
    const Value* v = prim.attribute(attribute);
    if (!v)
        return false;
    // Keeps what lies between the first and second colon: "xformOp:rotateY:spin" gives "rotateY".
    // The suffix only tells operations of one kind apart.
    const size_t colon = attribute.find(':');
    std::string kind = attribute.substr(colon + 1);
    if (const size_t suffix = kind.find(':'); suffix != std::string::npos)
        kind.resize(suffix);
    // The translate, scale and rotate branches write just the elements they change, so the others
    // must already be identity.
    identity(m);
    double t[4];
    if (kind == "translate") {
        if (!v->getRealTuple("3", 3, t))
            return false;
        m[12] = t[0], m[13] = t[1], m[14] = t[2];
        return true;
    }
    if (kind == "scale") {
        if (!v->getRealTuple("3", 3, t))
            return false;
        m[0] = t[0], m[5] = t[1], m[10] = t[2];
        return true;
    }
    if (kind == "rotateX" || kind == "rotateY" || kind == "rotateZ") {
        if (!v->getRealTuple("", 1, t))
            return false;
        rotation(kind[6] - 'X', t[0], m);
        return true;
    }
    if (kind.size() == 9 && kind.compare(0, 6, "rotate") == 0) {
        if (!v->getRealTuple("3", 3, t))
            return false;
        // "rotateXYZ" turns about X first: for row vectors the first rotation is leftmost.
        for (int k = 0; k < 3; ++k) {
            const int axis = kind[6 + k] - 'X';
            if (axis < 0 || axis > 2)
                return false;
            Mat r;
            // The angle is picked by axis, not by position in the name: the tuple holds the X, Y
            // and Z angles whatever the order, so "rotateZYX" starts with t[2].
            rotation(axis, t[axis], r);
            multiply(m, r, m);
        }
        return true;
    }
    if (kind == "orient") {
        if (v->array || (v->type != "quath" && v->type != "quatf" && v->type != "quatd") || v->reals.size() != 4)
            return false;
        double w = v->reals[0], x = v->reals[1], y = v->reals[2], z = v->reals[3];
        const double len = std::sqrt(w * w + x * x + y * y + z * z);
        // Scaling to unit length makes the formulas below a pure rotation. An all-zero quaternion
        // is left alone, and they then yield the identity.
        if (len > 0.0)
            w /= len, x /= len, y /= len, z /= len;
        // The transpose of the column-vector rotation, for row vectors.
        m[0] = 1 - 2 * (y * y + z * z), m[1] = 2 * (x * y + w * z), m[2] = 2 * (x * z - w * y);
        m[4] = 2 * (x * y - w * z), m[5] = 1 - 2 * (x * x + z * z), m[6] = 2 * (y * z + w * x);
        m[8] = 2 * (x * z + w * y), m[9] = 2 * (y * z - w * x), m[10] = 1 - 2 * (x * x + y * y);
        return true;
    }
    if (kind == "transform")
        return v->getMatrix(m);
    return false;
}

}  // namespace

bool orderedXformOps(const Prim& prim, std::vector<XformOp>& out)
{
    out.clear();
    const Value* order = prim.attribute("xformOpOrder");
    if (!order)
        return true;
    std::vector<std::string> names;
    if (!order->getTokenArray(names))
        return false;
    // Each name is a copy because its prefix is cut off and the rest is then moved into the
    // operation.
    for (std::string name : names) {
        if (name == "!resetXformStack!")
            continue;
        XformOp op;
        if (name.rfind("!invert!", 0) == 0) {
            op.inverse = true;
            name = name.substr(8);
        }
        // Tested once "!invert!" is gone, so both forms must name the namespace. On failure out
        // keeps the operations read so far.
        if (name.rfind("xformOp:", 0) != 0)
            return false;
        op.kind = name.substr(8);
        if (const size_t suffix = op.kind.find(':'); suffix != std::string::npos)
            op.kind.resize(suffix);
        op.attribute = std::move(name);
        out.push_back(std::move(op));
    }
    return true;
}

bool xformOpMatrix(const Prim& prim, const XformOp& op, double out[16])
{
    return opMatrix(prim, op.attribute, out);
}

bool localTransformation(const Prim& prim, double out[16])
{
    identity(out);
    std::vector<XformOp> ops;
    if (!orderedXformOps(prim, ops))
        return false;
    // The last operation applies first: for row vectors it is the leftmost factor.
    for (size_t i = ops.size(); i-- > 0;) {
        Mat m;
        if (!opMatrix(prim, ops[i].attribute, m))
            return false;
        // opMatrix gives the operation as authored, so the inversion happens here. A zero scale
        // has no inverse and fails the whole transform.
        if (ops[i].inverse && !invert(m, m))
            return false;
        // With the order translate (10, 0, 0), scale 2, the result is scale times translate: (1,
        // 0, 0) goes to (2, 0, 0) and then to (12, 0, 0).
        multiply(out, m, out);
    }
    return true;
}

bool worldTransformation(const Prim& prim, double out[16])
{
    identity(out);
    bool readable = true;
    // The walk stops at the pseudo-root, which has no parent, without reading a transform from it.
    for (Prim at = prim; at && at.parent(); at = at.parent()) {
        if (!at.isA("Xformable"))
            continue;
        Mat local;
        // A failed call can leave a partial product in local, so the level is dropped whole while
        // the ancestors above it still count.
        if (!localTransformation(at, local)) {
            readable = false;
            continue;
        }
        // Row vectors: the child's transform applies before its parent's.
        multiply(out, local, out);
    }
    return readable;
}

bool getPrimvar(const Prim& prim, const std::string& name, Primvar& out)
{
    const std::string attribute = "primvars:" + name;
    if (!prim.hasAttribute(attribute))
        return false;
    // The reset keeps a reused Primvar from carrying over the indices or interpolation of an
    // earlier read.
    out = Primvar();
    // The pointer is borrowed, so the Primvar is usable only as long as the value behind it lives.
    out.values = prim.attribute(attribute);
    if (!out.values)
        return false;
    if (const Value* interpolation = prim.attributeMetadata(attribute, "interpolation"))
        interpolation->getToken(out.interpolation);
    // Indices that are present but unreadable leave indexed false, and the values then count as
    // unindexed.
    if (const Value* indices = prim.attribute(attribute + ":indices"))
        out.indexed = indices->getIntArray(out.indices);
    return true;
}

bool computeFlattened(const Primvar& primvar, const char* type, uint32_t components, std::vector<float>& out)
{
    std::vector<float> values;
    if (!primvar.values || !primvar.values->getFloatArray(type, values) || primvar.values->components != components)
        return false;
    if (!primvar.indexed) {
        out = std::move(values);
        return true;
    }
    const size_t count = values.size() / components;
    // Zeros go in first so the loop can just skip a bad index and still give one element per
    // index. With two values, the indices 1, 0, 7, -1 produce value 1, value 0 and two zero
    // elements.
    out.assign(primvar.indices.size() * components, 0.0f);
    for (size_t i = 0; i < primvar.indices.size(); ++i) {
        const int64_t index = primvar.indices[i];
        if (index < 0 || size_t(index) >= count)
            continue;
        for (uint32_t c = 0; c < components; ++c)
            out[i * components + c] = values[size_t(index) * components + c];
    }
    return true;
}

std::vector<Prim> materialBindSubsets(const Prim& mesh)
{
    std::vector<Prim> out;
    for (const Prim& child : mesh.children()) {
        if (!child.isA("GeomSubset"))
            continue;
        std::string family, element;
        const Value* f = child.attribute("familyName");
        const Value* e = child.attribute("elementType");
        // Both tokens must be readable and match; a subset of another family, or one made of
        // points, is left out.
        if (f && f->getToken(family) && family == "materialBind" && e && e->getToken(element) && element == "face")
            out.push_back(child);
    }
    return out;
}

std::string boundMaterialPath(const Prim& prim)
{
    const Prim material = computeBoundMaterial(prim);
    return material ? material.path() : std::string();
}

}  // namespace qorv::usd
