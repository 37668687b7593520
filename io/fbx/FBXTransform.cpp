#include "io/fbx/FBXTransform.h"

#include "anim/ImportedAnimationSet.h"
#include "io/fbx/FBXDocument.h"

#include <cmath>
#include <vector>

namespace qorv {

namespace {

constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// The axes of each Euler order, first applied first.
const int kEulerAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

FBXMatrix vectorMatrix(const FBXObject& o, const char* name, FBXMatrix (*make)(const double[3])) {
    double v[3];
    FBXProperties::getVector(o, name, v);
    return make(v);
}

FBXMatrix rotationMatrix(const FBXObject& o, const char* name, int64_t order) {
    double v[3];
    FBXProperties::getVector(o, name, v);
    return FBXMatrix::euler(v, order);
}

FBXMatrix rotationPart(const FBXMatrix& g) {
    double s[3];
    g.columnScale(s);
    FBXMatrix r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r.m[row][c] = s[c] > 0 ? g.m[row][c] / s[c] : (row == c ? 1.0 : 0.0);
    return r;
}


// The global transform of a model from its parent's (null parent: below the root), with the
// model's own local channels and the parent's local scaling given.
FBXMatrix combine(const FBXMatrix& parentGlobal, const FBXObject& model, const FBXObject* parent,
                  const FBXChannels& own, const double parentLocalScaling[3]) {
    FBXMatrix l = FBXTransform::local(model, own);
    int64_t inherit = FBXProperties::getInt(model, "InheritType");
    if (inherit == 1 || !parent)
        return parentGlobal * l;
    // Translation: the local origin placed by the full parent transform.
    double origin[3] = {l.m[0][3], l.m[1][3], l.m[2][3]}, placed[3];
    parentGlobal.transformPoint(origin, placed);
    double parentScale[3];
    parentGlobal.columnScale(parentScale);
    if (inherit == 2) {
        for (int k = 0; k < 3; ++k)
            parentScale[k] = parentLocalScaling[k] != 0.0 ? parentScale[k] / std::fabs(parentLocalScaling[k])
                                                          : parentScale[k];
    }
    FBXMatrix g = rotationPart(parentGlobal) * FBXTransform::localRotation(model, own.rotation) *
                  FBXMatrix::scaling(parentScale) * FBXMatrix::scaling(own.scaling);
    g.m[0][3] = placed[0];
    g.m[1][3] = placed[1];
    g.m[2][3] = placed[2];
    return g;
}

FBXMatrix combine(const FBXMatrix& parentGlobal, const FBXObject& model, const FBXObject* parent) {
    double parentScaling[3] = {1, 1, 1};
    if (parent)
        FBXProperties::getVector(*parent, "Lcl Scaling", parentScaling);
    return combine(parentGlobal, model, parent, FBXTransform::restChannels(model), parentScaling);
}

}  // namespace

// ---- FBXMatrix ----

FBXMatrix FBXMatrix::translation(const double t[3]) {
    FBXMatrix r;
    r.m[0][3] = t[0];
    r.m[1][3] = t[1];
    r.m[2][3] = t[2];
    return r;
}

FBXMatrix FBXMatrix::scaling(const double s[3]) {
    FBXMatrix r;
    r.m[0][0] = s[0];
    r.m[1][1] = s[1];
    r.m[2][2] = s[2];
    return r;
}

FBXMatrix FBXMatrix::axisRotation(int axis, double degrees) {
    FBXMatrix r;
    double c = std::cos(degrees * kDegrees), s = std::sin(degrees * kDegrees);
    int a = (axis + 1) % 3, b = (axis + 2) % 3;
    r.m[a][a] = c;
    r.m[a][b] = -s;
    r.m[b][a] = s;
    r.m[b][b] = c;
    return r;
}

FBXMatrix FBXMatrix::euler(const double degrees[3], int64_t order) {
    if (order < 0 || order > 5)
        order = 0;
    const int* axes = kEulerAxes[order];
    FBXMatrix r;
    for (int k = 0; k < 3; ++k)
        r = axisRotation(axes[k], degrees[axes[k]]) * r;
    return r;
}

FBXMatrix FBXMatrix::operator*(const FBXMatrix& o) const {
    FBXMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[i][k] * o.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

FBXMatrix FBXMatrix::inverse() const {
    double in[16], out[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            in[i * 4 + j] = m[i][j];
    invertMatrix4(in, out);
    FBXMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = out[i * 4 + j];
    return r;
}

void FBXMatrix::transformPoint(const double in[3], double out[3]) const {
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2] + m[i][3];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

void FBXMatrix::columnScale(double out[3]) const {
    for (int c = 0; c < 3; ++c)
        out[c] = std::sqrt(m[0][c] * m[0][c] + m[1][c] * m[1][c] + m[2][c] * m[2][c]);
}

void FBXMatrix::decompose(double t[3], double r[3], double s[3]) const {
    for (int k = 0; k < 3; ++k)
        t[k] = m[k][3];
    columnScale(s);
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (det < 0)
        s[0] = -s[0];  // a mirror is carried by the first axis
    double n[3][3];
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            n[row][c] = s[c] != 0.0 ? m[row][c] / s[c] : (row == c ? 1.0 : 0.0);
    // n = Rz . Ry . Rx: n[2][0] = -sin(y).
    const double sy = -n[2][0];
    constexpr double kToDegrees = 180.0 / 3.14159265358979323846;
    if (std::fabs(sy) < 1.0 - 1e-12) {
        r[0] = std::atan2(n[2][1], n[2][2]) * kToDegrees;
        r[1] = std::asin(sy) * kToDegrees;
        r[2] = std::atan2(n[1][0], n[0][0]) * kToDegrees;
    } else {
        // Gimbal lock: the X and Z turns share an axis; all of it goes to X.
        r[0] = std::atan2(sy > 0 ? n[0][1] : -n[0][1], n[1][1]) * kToDegrees;
        r[1] = sy > 0 ? 90.0 : -90.0;
        r[2] = 0.0;
    }
}

bool FBXMatrix::nearlyEquals(const FBXMatrix& o, double tolerance) const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(m[i][j] - o.m[i][j]) <= tolerance))
                return false;
    return true;
}

// ---- FBXTransform ----

FBXChannels FBXTransform::restChannels(const FBXObject& model) {
    FBXChannels c;
    FBXProperties::getVector(model, "Lcl Translation", c.translation);
    FBXProperties::getVector(model, "Lcl Rotation", c.rotation);
    FBXProperties::getVector(model, "Lcl Scaling", c.scaling);
    return c;
}

FBXMatrix FBXTransform::localRotation(const FBXObject& model) {
    double r[3];
    FBXProperties::getVector(model, "Lcl Rotation", r);
    return localRotation(model, r);
}

FBXMatrix FBXTransform::localRotation(const FBXObject& model, const double rotation[3]) {
    bool active = FBXProperties::getBool(model, "RotationActive");
    int64_t order = active ? FBXProperties::getInt(model, "RotationOrder") : 0;
    FBXMatrix r = FBXMatrix::euler(rotation, order);
    if (!active)
        return r;
    return rotationMatrix(model, "PreRotation", 0) * r * rotationMatrix(model, "PostRotation", 0).inverse();
}

FBXMatrix FBXTransform::localScaling(const FBXObject& model) {
    return vectorMatrix(model, "Lcl Scaling", FBXMatrix::scaling);
}

FBXMatrix FBXTransform::local(const FBXObject& model) { return local(model, restChannels(model)); }

FBXMatrix FBXTransform::local(const FBXObject& model, const FBXChannels& c) {
    FBXMatrix rp = vectorMatrix(model, "RotationPivot", FBXMatrix::translation);
    FBXMatrix sp = vectorMatrix(model, "ScalingPivot", FBXMatrix::translation);
    return FBXMatrix::translation(c.translation) * vectorMatrix(model, "RotationOffset", FBXMatrix::translation) * rp *
           localRotation(model, c.rotation) * rp.inverse() *
           vectorMatrix(model, "ScalingOffset", FBXMatrix::translation) * sp * FBXMatrix::scaling(c.scaling) *
           sp.inverse();
}

FBXMatrix FBXTransform::global(const FBXObject& model) {
    // Iterative from the top down: a file may chain any number of models.
    std::vector<const FBXObject*> chain;
    for (const FBXObject* o = &model; o && o->parent; o = o->parent)
        chain.push_back(o);
    FBXMatrix g;
    for (size_t k = chain.size(); k-- > 0;)
        g = combine(g, *chain[k], k + 1 == chain.size() ? nullptr : chain[k + 1]);
    return g;
}

FBXMatrix FBXTransform::globalFromParent(const FBXMatrix& parentGlobal, const FBXObject& model,
                                         const FBXObject* parent) {
    return combine(parentGlobal, model, parent);
}

FBXMatrix FBXTransform::globalFromParent(const FBXMatrix& parentGlobal, const FBXObject& model, const FBXObject* parent,
                                         const FBXChannels& own, const double parentLocalScaling[3]) {
    return combine(parentGlobal, model, parent, own, parentLocalScaling);
}

FBXMatrix FBXTransform::geometric(const FBXObject& model) {
    return vectorMatrix(model, "GeometricTranslation", FBXMatrix::translation) *
           rotationMatrix(model, "GeometricRotation", 0) * vectorMatrix(model, "GeometricScaling", FBXMatrix::scaling);
}

FBXMatrix FBXTransform::axisConversion(const FBXDocument& document) {
    const FBXObject* settings = document.globalSettings();
    FBXObject none;
    const FBXObject& s = settings ? *settings : none;
    // Rows: which file axis becomes X (right), Y (up) and Z (front).
    int64_t axis[3] = {FBXProperties::getInt(s, "CoordAxis"), FBXProperties::getInt(s, "UpAxis"),
                       FBXProperties::getInt(s, "FrontAxis")};
    int64_t sign[3] = {FBXProperties::getInt(s, "CoordAxisSign"), FBXProperties::getInt(s, "UpAxisSign"),
                       FBXProperties::getInt(s, "FrontAxisSign")};
    // A damaged axis system (out of range or two rows on one axis) is taken as Y-up.
    bool used[3] = {false, false, false};
    for (int r = 0; r < 3; ++r) {
        if (axis[r] < 0 || axis[r] > 2 || used[axis[r]])
            return FBXMatrix();
        used[axis[r]] = true;
    }
    FBXMatrix c;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            c.m[r][k] = k == axis[r] ? (sign[r] < 0 ? -1.0 : 1.0) : 0.0;
    return c;
}

bool FBXTransform::isLeftHanded(const FBXDocument& document) {
    FBXMatrix c = axisConversion(document);
    double det = c.m[0][0] * (c.m[1][1] * c.m[2][2] - c.m[1][2] * c.m[2][1]) -
                 c.m[0][1] * (c.m[1][0] * c.m[2][2] - c.m[1][2] * c.m[2][0]) +
                 c.m[0][2] * (c.m[1][0] * c.m[2][1] - c.m[1][1] * c.m[2][0]);
    return det < 0;
}

}  // namespace qorv
