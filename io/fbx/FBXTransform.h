#pragma once

// Transform evaluation of FBX models, in double precision.
//
// Matrices are AffineD (qorv::matrix's order: column vectors, p' = M p, the translation in
// elements 12, 13 and 14). A model's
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

#include "core/AffineD.h"

#include <cstdint>

namespace qorv {

class FBXDocument;
struct FBXObject;

// Building blocks of the model transforms.
namespace FBXMatrices {
AffineD translation(const double t[3]);
AffineD scaling(const double s[3]);
// Rotation about one axis (0 X, 1 Y, 2 Z) in degrees.
AffineD axisRotation(int axis, double degrees);
// Euler angles in degrees. Orders: 0 XYZ, 1 XZY, 2 YZX, 3 YXZ, 4 ZXY, 5 ZYX (the first
// letter is applied first); 6 (spheric XYZ) and anything out of range read as XYZ.
AffineD euler(const double degrees[3], int64_t order);
// Lengths of the three axes (the scale of a shear-free matrix, without a mirror's sign).
void axisLengths(const AffineD& m, double out[3]);
void transformPoint(const AffineD& m, const double in[3], double out[3]);
bool nearlyEqual(const AffineD& a, const AffineD& b, double tolerance);
// Translation, Euler XYZ rotation (degrees, X turned first) and scaling of a shear-free
// matrix through GetT, GetR and GetS; a mirror makes the x scaling negative.
void decompose(const AffineD& m, double t[3], double r[3], double s[3]);
}  // namespace FBXMatrices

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
    static AffineD local(const FBXObject& model);
    // With the channels given (animated values), the rest values from the model.
    static AffineD local(const FBXObject& model, const FBXChannels& channels);
    static AffineD localRotation(const FBXObject& model, const double rotation[3]);
    // Rpre . R . Rpost^-1 (with "RotationActive" as above).
    static AffineD localRotation(const FBXObject& model);
    static AffineD localScaling(const FBXObject& model);
    // The model's global transform in file axes (the root and anything above it count as
    // identity). The hierarchy must be loop-free, as FBXDocument leaves it.
    static AffineD global(const FBXObject& model);
    // One step of the above: the model's global transform from its parent's global one
    // (`parent` null for a model directly below the root, whose parent global is identity).
    static AffineD globalFromParent(const AffineD& parentGlobal, const FBXObject& model, const FBXObject* parent);
    // The same at one time: the model's channels and its parent's local scaling given.
    static AffineD globalFromParent(const AffineD& parentGlobal, const FBXObject& model, const FBXObject* parent,
                                      const FBXChannels& own, const double parentLocalScaling[3]);
    static AffineD geometric(const FBXObject& model);

    // File axes to Y-up right-handed; identity for files already so.
    static AffineD axisConversion(const FBXDocument& document);
    // The file's axis system gives a mirror (its determinant is -1).
    static bool isLeftHanded(const FBXDocument& document);
};

}  // namespace qorv
