/*
 * Turns the transform properties of FBX models into matrices. The matrix builders make elementary
 * translations, scalings and rotations, and the model functions read an object's properties and
 * multiply these into local, geometric and global transforms. The global walk and both single-step
 * functions end in the same combine function, so the inherit rules live in one place. Nothing is
 * cached: a call reads the properties again, and parents have to be evaluated before their
 * children.
 */
#include "io/fbx/FBXTransform.h"

#include "io/fbx/FBXDocument.h"

#include <cmath>
#include <vector>

namespace qorv {

namespace {

// Factor from degrees to radians: 90 * kDegrees is pi / 2.
constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// The axes of each Euler order, first applied first.
const int kEulerAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

// v has no initial value, so this relies on getVector filling all three components, also when the
// object lacks the property.
AffineD vectorMatrix(const FBXObject& o, const char* name, AffineD (*make)(const double[3])) {
    double v[3];
    FBXProperties::getVector(o, name, v);
    return make(v);
}

AffineD rotationMatrix(const FBXObject& o, const char* name, int64_t order) {
    double v[3];
    FBXProperties::getVector(o, name, v);
    return FBXMatrices::euler(v, order);
}

// Divides each column by its length, so a column (0, 2, 0) becomes (0, 1, 0). A column of length
// zero is replaced by the identity's, which avoids a division by zero. Lengths carry no sign, so a
// mirror stays in the result. The translation is dropped.
AffineD rotationPart(const AffineD& g) {
    double s[3];
    FBXMatrices::axisLengths(g, s);
    AffineD r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r(row, c) = s[c] > 0 ? g(row, c) / s[c] : (row == c ? 1.0 : 0.0);
    return r;
}


// The global transform of a model from its parent's (null parent: below the root), with the
// model's own local channels and the parent's local scaling given.
AffineD combine(const AffineD& parentGlobal, const FBXObject& model, const FBXObject* parent,
                  const FBXChannels& own, const double parentLocalScaling[3]) {
    // The plain product needs all of this matrix; the other inherit types take only its
    // translation, which already contains the effect of pivots and offsets.
    AffineD l = FBXTransform::local(model, own);
    int64_t inherit = FBXProperties::getInt(model, "InheritType");
    if (inherit == 1 || !parent)
        return parentGlobal * l;
    // Translation: the local origin placed by the full parent transform.
    const Vec4d placed = parentGlobal.MultT(l.GetT());
    double parentScale[3];
    FBXMatrices::axisLengths(parentGlobal, parentScale);
    // The measured lengths include the parent's own scaling, which type 2 must not pass on. A
    // length of 6 under a local scaling of -2 becomes 3; fabs is needed because lengths are
    // unsigned. A zero scaling is left undivided.
    if (inherit == 2) {
        for (int k = 0; k < 3; ++k)
            parentScale[k] = parentLocalScaling[k] != 0.0 ? parentScale[k] / std::fabs(parentLocalScaling[k])
                                                          : parentScale[k];
    }
    // Both scalings stand to the right of both rotations, so an uneven parent scale acts along the
    // child's own axes and causes no shear. Inherit values other than 1 and 2 also come through
    // here, with the parent's scale undivided.
    AffineD g = rotationPart(parentGlobal) * FBXTransform::localRotation(model, own.rotation) *
                  FBXMatrices::scaling(parentScale) * FBXMatrices::scaling(own.scaling);
    // The product above has no translation, so the origin is set last.
    g.SetT(placed);
    return g;
}

AffineD combine(const AffineD& parentGlobal, const FBXObject& model, const FBXObject* parent) {
    // Without a parent these ones are not used, as the other overload then returns the plain
    // product first.
    double parentScaling[3] = {1, 1, 1};
    if (parent)
        FBXProperties::getVector(*parent, "Lcl Scaling", parentScaling);
    return combine(parentGlobal, model, parent, FBXTransform::restChannels(model), parentScaling);
}

}  // namespace

// ---- FBXMatrices ----

AffineD FBXMatrices::translation(const double t[3]) {
    AffineD r;
    r.SetT(Vec4d(t[0], t[1], t[2]));
    return r;
}

AffineD FBXMatrices::scaling(const double s[3]) {
    AffineD r;
    r(0, 0) = s[0];
    r(1, 1) = s[1];
    r(2, 2) = s[2];
    return r;
}

AffineD FBXMatrices::axisRotation(int axis, double degrees) {
    AffineD r;
    double c = std::cos(degrees * kDegrees), s = std::sin(degrees * kDegrees);
    // The two axes that follow in cyclic order keep the turn right-handed for every axis. For Y, a
    // is 2 and b is 0, so 90 degrees takes (x, y, z) to (z, y, -x).
    int a = (axis + 1) % 3, b = (axis + 2) % 3;
    r(a, a) = c;
    r(a, b) = -s;
    r(b, a) = s;
    r(b, b) = c;
    return r;
}

AffineD FBXMatrices::euler(const double degrees[3], int64_t order) {
    // Also keeps the table index below in range.
    if (order < 0 || order > 5)
        order = 0;
    const int* axes = kEulerAxes[order];
    AffineD r;
    // Each new rotation goes on the left, so the first axis in the table acts first on a column
    // vector. Angles are looked up by axis, not by step: order 5 builds Rx . Ry . Rz from
    // degrees[2], degrees[1] and degrees[0].
    for (int k = 0; k < 3; ++k)
        r = axisRotation(axes[k], degrees[axes[k]]) * r;
    return r;
}

void FBXMatrices::axisLengths(const AffineD& m, double out[3]) {
    for (int c = 0; c < 3; ++c)
        out[c] = std::sqrt(m(0, c) * m(0, c) + m(1, c) * m(1, c) + m(2, c) * m(2, c));
}

void FBXMatrices::transformPoint(const AffineD& m, const double in[3], double out[3]) {
    // The result is complete before out is written, so in and out may be the same array.
    const Vec4d p = m.MultT(Vec4d(in[0], in[1], in[2]));
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
}

bool FBXMatrices::nearlyEqual(const AffineD& a, const AffineD& b, double tolerance) {
    // The negated comparison makes a NaN element count as different. The tolerance is absolute and
    // applies per element.
    for (int k = 0; k < 16; ++k)
        if (!(std::fabs(a.m[k] - b.m[k]) <= tolerance))
            return false;
    return true;
}

void FBXMatrices::decompose(const AffineD& m, double t[3], double r[3], double s[3]) {
    const Vec4d translation = m.GetT(), rotation = m.GetR(), scale = m.GetS();
    for (int k = 0; k < 3; ++k) {
        t[k] = translation[k];
        r[k] = rotation[k];
        s[k] = scale[k];
    }
}

// ---- FBXTransform ----

FBXChannels FBXTransform::restChannels(const FBXObject& model) {
    FBXChannels c;
    FBXProperties::getVector(model, "Lcl Translation", c.translation);
    FBXProperties::getVector(model, "Lcl Rotation", c.rotation);
    FBXProperties::getVector(model, "Lcl Scaling", c.scaling);
    return c;
}

AffineD FBXTransform::localRotation(const FBXObject& model) {
    double r[3];
    FBXProperties::getVector(model, "Lcl Rotation", r);
    return localRotation(model, r);
}

// Only the channel rotation is passed in; the order and the pre- and post-rotations still come
// from the model, so animated and rest values follow one path.
AffineD FBXTransform::localRotation(const FBXObject& model, const double rotation[3]) {
    bool active = FBXProperties::getBool(model, "RotationActive");
    int64_t order = active ? FBXProperties::getInt(model, "RotationOrder") : 0;
    AffineD r = FBXMatrices::euler(rotation, order);
    if (!active)
        return r;
    return rotationMatrix(model, "PreRotation", 0) * r * rotationMatrix(model, "PostRotation", 0).Inverse();
}

AffineD FBXTransform::localScaling(const FBXObject& model) {
    return vectorMatrix(model, "Lcl Scaling", FBXMatrices::scaling);
}

AffineD FBXTransform::local(const FBXObject& model) { return local(model, restChannels(model)); }

AffineD FBXTransform::local(const FBXObject& model, const FBXChannels& c) {
    // Each pivot is applied and then undone around its operation, so that point stays fixed: with
    // a rotation pivot of (1, 0, 0), a turn about Z leaves (1, 0, 0) in place.
    AffineD rp = vectorMatrix(model, "RotationPivot", FBXMatrices::translation);
    AffineD sp = vectorMatrix(model, "ScalingPivot", FBXMatrices::translation);
    return FBXMatrices::translation(c.translation) * vectorMatrix(model, "RotationOffset", FBXMatrices::translation) * rp *
           localRotation(model, c.rotation) * rp.Inverse() *
           vectorMatrix(model, "ScalingOffset", FBXMatrices::translation) * sp * FBXMatrices::scaling(c.scaling) *
           sp.Inverse();
}

AffineD FBXTransform::global(const FBXObject& model) {
    // Iterative from the top down: a file may chain any number of models.
    std::vector<const FBXObject*> chain;
    // Stops before the object without a parent, so the root adds nothing; for the root itself the
    // chain is empty and the result is identity.
    for (const FBXObject* o = &model; o && o->parent; o = o->parent)
        chain.push_back(o);
    AffineD g;
    // The chain runs from the model upwards, so it is read backwards. For {child, parent}, k = 1
    // combines the parent with a null parent, then k = 0 combines the child with it.
    for (size_t k = chain.size(); k-- > 0;)
        g = combine(g, *chain[k], k + 1 == chain.size() ? nullptr : chain[k + 1]);
    return g;
}

AffineD FBXTransform::globalFromParent(const AffineD& parentGlobal, const FBXObject& model,
                                         const FBXObject* parent) {
    return combine(parentGlobal, model, parent);
}

// Only inherit type 2 uses parentLocalScaling. It must belong to the same time as parentGlobal, or
// dividing it out leaves a wrong scale.
AffineD FBXTransform::globalFromParent(const AffineD& parentGlobal, const FBXObject& model, const FBXObject* parent,
                                         const FBXChannels& own, const double parentLocalScaling[3]) {
    return combine(parentGlobal, model, parent, own, parentLocalScaling);
}

AffineD FBXTransform::geometric(const FBXObject& model) {
    return vectorMatrix(model, "GeometricTranslation", FBXMatrices::translation) *
           rotationMatrix(model, "GeometricRotation", 0) * vectorMatrix(model, "GeometricScaling", FBXMatrices::scaling);
}

AffineD FBXTransform::axisConversion(const FBXDocument& document) {
    const FBXObject* settings = document.globalSettings();
    // An empty object takes the place of absent settings, so both cases go through the same
    // property reads.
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
        // The range test comes first because axis[r] then indexes used. Once the loop ends, the
        // three axes are a permutation of 0, 1 and 2.
        if (axis[r] < 0 || axis[r] > 2 || used[axis[r]])
            return AffineD();
        used[axis[r]] = true;
    }
    // Each row picks one file axis with its sign. With Z up and front -Y, row 1 is (0, 0, 1) and
    // row 2 is (0, -1, 0), so the file's (0, 0, 1) becomes (0, 1, 0). A sign of 0 counts as
    // positive.
    AffineD c;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            c(r, k) = k == axis[r] ? (sign[r] < 0 ? -1.0 : 1.0) : 0.0;
    return c;
}

// Swapping two axes mirrors just as a negative sign does: Z up with front +Y and all signs
// positive is left-handed, while with front -Y the two mirrors cancel.
bool FBXTransform::isLeftHanded(const FBXDocument& document) {
    // GetS carries a mirror as a negative x scale.
    return axisConversion(document).GetS()[0] < 0.0;
}

}  // namespace qorv
