#pragma once
// Building a layer to write: prims defined by path, typed attributes, connections,
// relationships and metadata on the same layer data the readers fill. The writers
// (UsdaWriter, UsdzWriter) serialise it. Values are checked here, where the caller
// still knows what it meant: a non-finite number is written as 0 with a warning.

#include "io/usd/UsdLayer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv::usd {

// OpenUSD's ASCII identifier rule for prim names: a letter or "_", then letters,
// digits and "_".
bool isValidIdentifier(const std::string& name);
// An absolute prim path of valid identifiers ("/World/Box"); the root "/" is not one.
bool isValidPrimPath(const std::string& path);
// The name with every character outside the identifier rule replaced by "_", "_" in
// front of a leading digit; "_" for an empty name.
std::string makeValidIdentifier(const std::string& name);

// The spec at an absolute prim path, or null.
PrimSpec* findPrim(Layer& layer, const std::string& path);
// Defines (specifier def, the given type) the prim at an absolute path; missing
// ancestors become typeless defs. Null for an invalid path. Defining an existing
// prim keeps its properties and sets its type when one is given.
PrimSpec* definePrim(Layer& layer, const std::string& path, const std::string& typeName);

// Values of the writer's common types.
Value boolValue(bool v);
Value intValue(int32_t v);
Value uintValue(uint32_t v);
Value floatValue(float v);
Value doubleValue(double v);
Value tokenValue(const std::string& v);
Value stringValue(const std::string& v);
Value assetValue(const std::string& v);
// A tuple ("float2", "float3", "float4", "double3") of n components.
Value floatsValue(const char* storageType, const float* v, uint32_t n);
Value doublesValue(const char* storageType, const double* v, uint32_t n);
Value matrixValue(const double m[16]);
Value intArrayValue(const std::vector<int32_t>& v);
// An array of tuples: `components` floats per element ("float3" with 3...).
Value floatArrayValue(const char* storageType, uint32_t components, const std::vector<float>& v);
Value tokenArrayValue(const std::vector<std::string>& v);

// Creates or replaces the attribute (its type as written: "point3f[]", "color3f")
// with a default value. Non-finite numbers become 0, logged once per attribute with
// the prim's name. Returns the property for its metadata.
PropertySpec& setAttribute(PrimSpec& prim, const std::string& name, const std::string& typeName, Value value,
                           bool custom = false, bool uniform = false);
// An attribute without a value (an output or an input that only connects).
PropertySpec& declareAttribute(PrimSpec& prim, const std::string& name, const std::string& typeName,
                               bool uniform = false);
// Connects an attribute, declaring it when missing, to a property path
// ("/World/Materials/M/Shader.outputs:surface").
void connectAttribute(PrimSpec& prim, const std::string& name, const std::string& typeName, const std::string& target);
// A relationship with one target ("material:binding" → "/World/Materials/M").
void setRelationship(PrimSpec& prim, const std::string& name, const std::string& target);
// Prepends an API schema name once ("MaterialBindingAPI").
void applyAPI(PrimSpec& prim, const std::string& schema);

}  // namespace qorv::usd
