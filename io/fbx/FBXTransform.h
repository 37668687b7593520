#pragma once

// Transform evaluation of FBX models, in double precision.
//
// Matrices act on column vectors (p' = M p), translation in the last column. A model's
// local transform is
//   T . Roff . Rp . Rpre . R . Rpost^-1 . Rp^-1 . Soff . Sp . S . Sp^-1
// where R is "Lcl Rotation" in the model's Euler order; with "RotationActive" off the order
// is XYZ and the pre- and post-rotations are left out. Pre- and post-rotations are XYZ.
// The global transform combines it with the parent's by the model's inherit type:
//   0 (RrSs)  parent rotation, own rotation, parent scale, own scale (no shear)
//   1 (RSrs)  the plain product ParentGlobal . Local
//   2 (Rrs)   as 0, without the parent's own local scaling
// The geometric transform (translation, XYZ rotation, scaling) moves the geometry only and
// is not inherited by children.
//
// Conversion to Y-up right-handed: the matrix from the file's axis system ("UpAxis",
// "FrontAxis", "CoordAxis" and their signs in "GlobalSettings") is applied above the root;
// a left-handed file gets a mirror there, so vertices are never touched.

#include <cstdint>

namespace qorv {

class FBXDocument;
struct FBXObject;

struct FBXMatrix {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static FBXMatrix translation(const double t[3]);
    static FBXMatrix scaling(const double s[3]);
    // Rotation about one axis (0 X, 1 Y, 2 Z) in degrees.
    static FBXMatrix axisRotation(int axis, double degrees);
    // Euler angles in degrees. Orders: 0 XYZ, 1 XZY, 2 YZX, 3 YXZ, 4 ZXY, 5 ZYX (the first
    // letter is applied first); 6 (spheric XYZ) and anything out of range read as XYZ.
    static FBXMatrix euler(const double degrees[3], int64_t order);

    FBXMatrix operator*(const FBXMatrix& o) const;
    // General inverse; identity when singular.
    FBXMatrix inverse() const;
    void transformPoint(const double in[3], double out[3]) const;
    // Column lengths of the upper 3x3 (the scale of a shear-free matrix).
    void columnScale(double out[3]) const;
    bool nearlyEquals(const FBXMatrix& o, double tolerance) const;
    // Translation, Euler XYZ rotation (degrees, X turned first) and scaling of a shear-free
    // matrix; a mirror makes the x scaling negative.
    void decompose(double t[3], double r[3], double s[3]) const;
};

// A model's local channels at one time: "Lcl Translation", "Lcl Rotation" (degrees) and
// "Lcl Scaling".
struct FBXChannels {
    double translation[3] = {0, 0, 0};
    double rotation[3] = {0, 0, 0};
    double scaling[3] = {1, 1, 1};
};

class FBXTransform {
public:
    // The channels' static values.
    static FBXChannels restChannels(const FBXObject& model);
    static FBXMatrix local(const FBXObject& model);
    // With the channels given (animated values), the rest values from the model.
    static FBXMatrix local(const FBXObject& model, const FBXChannels& channels);
    static FBXMatrix localRotation(const FBXObject& model, const double rotation[3]);
    // Rpre . R . Rpost^-1 (with "RotationActive" as above).
    static FBXMatrix localRotation(const FBXObject& model);
    static FBXMatrix localScaling(const FBXObject& model);
    // The model's global transform in file axes (the root and anything above it count as
    // identity). The hierarchy must be loop-free, as FBXDocument leaves it.
    static FBXMatrix global(const FBXObject& model);
    // One step of the above: the model's global transform from its parent's global one
    // (`parent` null for a model directly below the root, whose parent global is identity).
    static FBXMatrix globalFromParent(const FBXMatrix& parentGlobal, const FBXObject& model, const FBXObject* parent);
    // The same at one time: the model's channels and its parent's local scaling given.
    static FBXMatrix globalFromParent(const FBXMatrix& parentGlobal, const FBXObject& model, const FBXObject* parent,
                                      const FBXChannels& own, const double parentLocalScaling[3]);
    static FBXMatrix geometric(const FBXObject& model);

    // File axes to Y-up right-handed; identity for files already so.
    static FBXMatrix axisConversion(const FBXDocument& document);
    // The file's axis system gives a mirror (its determinant is -1).
    static bool isLeftHanded(const FBXDocument& document);
};

}  // namespace qorv
