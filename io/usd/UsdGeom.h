#pragma once
// Geometry schema reads on composed prims: the local transform from the xform
// operations, primvars with their interpolation and indices, material-bind subsets
// and bound materials.

#include "io/usd/UsdStage.h"

#include <string>
#include <vector>

namespace qorv::usd {

// The prim's local transform (row vectors, translation in elements 12 to 14) from its
// "xformOpOrder": translate, scale, rotateX/Y/Z, the six rotate orders, orient and
// transform in half, float or double, each possibly "!invert!"; "!resetXformStack!"
// is skipped. Identity when no operation is authored. False when an operation is
// unknown or its attribute is missing or of another type.
bool localTransformation(const Prim& prim, double out[16]);

// One transform operation of "xformOpOrder": its attribute ("xformOp:rotateY:spin"),
// its kind ("translate", "scale", "rotateX", "rotateYZX", "orient", "transform") and
// whether it is applied inverted.
struct XformOp {
    std::string attribute;
    std::string kind;
    bool inverse = false;
};

// The prim's operations in the order "xformOpOrder" lists them ("!resetXformStack!" left
// out); empty when none is authored. False when the order is unreadable or names an
// attribute outside the "xformOp:" namespace.
bool orderedXformOps(const Prim& prim, std::vector<XformOp>& out);

// The operation's own matrix (row vectors; the inversion not applied). False when its
// attribute is missing, of another type or of an unknown kind.
bool xformOpMatrix(const Prim& prim, const XformOp& op, double out[16]);

// The prim's transform to the stage: its local transform times those of its Xformable
// ancestors, from the layer data alone. A level whose transform is unreadable counts
// as identity and makes the result false.
bool worldTransformation(const Prim& prim, double out[16]);

struct Primvar {
    const Value* values = nullptr;
    std::string interpolation = "constant";
    std::vector<int32_t> indices;
    bool indexed = false;
};

// The primvar "primvars:<name>" when it is authored with a value; false otherwise.
bool getPrimvar(const Prim& prim, const std::string& name, Primvar& out);

// The primvar's values of `type` ("float2", "float3") expanded through its indices;
// an index outside the values gives zeros. False when the values are of another type.
bool computeFlattened(const Primvar& primvar, const char* type, uint32_t components, std::vector<float>& out);

// The GeomSubset children of the mesh in the "materialBind" family of faces, in order.
std::vector<Prim> materialBindSubsets(const Prim& mesh);

// The path of the material bound to the prim (computeBoundMaterial), or empty.
std::string boundMaterialPath(const Prim& prim);

}  // namespace qorv::usd
