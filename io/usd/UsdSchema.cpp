/*
 * Answers questions about schema types from constant tables searched row by row. schemaIsA climbs
 * the table of base types, and the built-in API test and the typed fallbacks rest on it, so a
 * value listed for a base type also serves the types derived from it. Fallbacks of applied API
 * schemas are kept apart and matched by exact name, because they depend on what is applied to a
 * prim rather than on its type. The fallback pointers handed out lead into tables that live until
 * the program ends; callers must not free them.
 */
#include "io/usd/UsdSchema.h"

#include <cstring>
#include <vector>

namespace qorv::usd {

namespace {

// One step up the hierarchy. A type has a single direct base, so a new type needs one row, and the
// rest of its ancestry follows from the rows of its bases.
struct SchemaRow {
    const char* type;
    const char* base;
};

// Each concrete or abstract type with its direct base; "Typed" is the top.
const SchemaRow kSchemas[] = {
    {"Imageable", "Typed"},     {"Scope", "Imageable"},        {"Xformable", "Imageable"},
    {"Xform", "Xformable"},     {"Camera", "Xformable"},       {"Boundable", "Xformable"},
    {"Gprim", "Boundable"},     {"PointBased", "Gprim"},       {"Mesh", "PointBased"},
    {"TetMesh", "PointBased"},  {"Points", "PointBased"},      {"Curves", "PointBased"},
    {"BasisCurves", "Curves"},  {"NurbsCurves", "Curves"},     {"HermiteCurves", "Curves"},
    {"NurbsPatch", "PointBased"}, {"Cube", "Gprim"},           {"Sphere", "Gprim"},
    {"Cylinder", "Gprim"},      {"Cylinder_1", "Gprim"},       {"Cone", "Gprim"},
    {"Capsule", "Gprim"},       {"Capsule_1", "Gprim"},        {"Plane", "Gprim"},
    {"PointInstancer", "Boundable"}, {"SkelRoot", "Boundable"}, {"Skeleton", "Boundable"},
    {"GeomSubset", "Typed"},    {"NodeGraph", "Typed"},        {"Material", "NodeGraph"},
    {"Shader", "Typed"},        {"SkelAnimation", "Typed"},    {"BlendShape", "Typed"},
    {"BoundableLightBase", "Boundable"}, {"NonboundableLightBase", "Xformable"},
    {"DistantLight", "NonboundableLightBase"}, {"DomeLight", "NonboundableLightBase"},
    {"DomeLight_1", "NonboundableLightBase"}, {"GeometryLight", "NonboundableLightBase"},
    {"PortalLight", "BoundableLightBase"}, {"RectLight", "BoundableLightBase"},
    {"SphereLight", "BoundableLightBase"}, {"DiskLight", "BoundableLightBase"},
    {"CylinderLight", "BoundableLightBase"}, {"PluginLight", "Xformable"},
    {"LightFilter", "Xformable"}, {"PluginLightFilter", "LightFilter"},
};

// Null means the climb is over: either the type is "Typed", which has no row of its own, or the
// name is unknown.
const char* baseOf(const std::string& type)
{
    for (const SchemaRow& row : kSchemas)
        if (type == row.type)
            return row.base;
    return nullptr;
}

// Fills `reals` whatever the type name says, so it suits floating-point types only; tokens and
// booleans are kept in other fields and have their own makers below.
Value make(const char* type, double real)
{
    Value v;
    v.type = type;
    v.reals.push_back(real);
    return v;
}

Value makeToken(const char* text)
{
    Value v;
    v.type = "token";
    v.texts.push_back(text);
    return v;
}

// The flag is stored as the integer 0 or 1, since booleans share the integer list.
Value makeBool(bool b)
{
    Value v;
    v.type = "bool";
    v.integers.push_back(b);
    return v;
}

// The schema is the one that declares the attribute, not every type that has it: "orientation" is
// listed once for Gprim and reaches Mesh through the hierarchy.
struct FallbackRow {
    const char* schema;
    const char* attribute;
    Value value;
};

// Built on the first call and then shared. The rows are not changed afterwards, which keeps
// pointers to their values valid.
const std::vector<FallbackRow>& fallbacks()
{
    static const std::vector<FallbackRow> rows = [] {
        // A pair needs its component count set, or the two reals would not be marked as one
        // element.
        Value clipping;
        clipping.type = "float2";
        clipping.components = 2;
        clipping.reals = {1.0, 1000000.0};
        // The search stops at the first match. If a derived type is ever to override its base's
        // value for the same attribute, its row must stand before the base's row.
        return std::vector<FallbackRow>{
            {"Imageable", "visibility", makeToken("inherited")},
            {"Imageable", "purpose", makeToken("default")},
            {"Gprim", "doubleSided", makeBool(false)},
            {"Gprim", "orientation", makeToken("rightHanded")},
            {"Mesh", "subdivisionScheme", makeToken("catmullClark")},
            {"Camera", "projection", makeToken("perspective")},
            {"Camera", "focalLength", make("float", 50.0)},
            {"Camera", "verticalAperture", make("float", 15.2908)},
            {"Camera", "horizontalAperture", make("float", 20.955)},
            {"Camera", "verticalApertureOffset", make("float", 0.0)},
            {"Camera", "horizontalApertureOffset", make("float", 0.0)},
            {"Camera", "focusDistance", make("float", 0.0)},
            {"Camera", "fStop", make("float", 0.0)},
            {"Camera", "exposure", make("float", 0.0)},
            {"Camera", "clippingRange", clipping},
            {"GeomSubset", "elementType", makeToken("face")},
            {"GeomSubset", "familyName", makeToken("")},
            // Lights: the typed fallbacks come before the light API's own.
            {"DistantLight", "inputs:intensity", make("float", 50000.0)},
            {"DistantLight", "inputs:angle", make("float", 0.53)},
            {"SphereLight", "inputs:radius", make("float", 0.5)},
            {"SphereLight", "treatAsPoint", makeBool(false)},
            {"DiskLight", "inputs:radius", make("float", 0.5)},
            {"RectLight", "inputs:width", make("float", 1.0)},
            {"RectLight", "inputs:height", make("float", 1.0)},
            {"DomeLight", "inputs:texture:format", makeToken("automatic")},
        };
    }();
    return rows;
}

// One colour of three components, not three separate numbers.
Value makeSchemaColor(double r, double g, double b)
{
    Value v;
    v.type = "float3";
    v.components = 3;
    v.reals = {r, g, b};
    return v;
}

// Fallbacks of the applied API schemas: they hold only where the API is applied.
const std::vector<FallbackRow>& apiFallbacks()
{
    // An attribute may also have a typed fallback: for a DistantLight, inputs:intensity is 50000
    // in the typed table and 1 here. The two lookups do not consult each other, so the caller has
    // to ask for the typed value first.
    static const std::vector<FallbackRow> rows = {
        {"LightAPI", "inputs:intensity", make("float", 1.0)},
        {"LightAPI", "inputs:exposure", make("float", 0.0)},
        {"LightAPI", "inputs:diffuse", make("float", 1.0)},
        {"LightAPI", "inputs:specular", make("float", 1.0)},
        {"LightAPI", "inputs:color", makeSchemaColor(1.0, 1.0, 1.0)},
        {"LightAPI", "inputs:colorTemperature", make("float", 6500.0)},
        {"LightAPI", "inputs:enableColorTemperature", makeBool(false)},
        {"LightAPI", "inputs:normalize", makeBool(false)},
        {"ShapingAPI", "inputs:shaping:cone:angle", make("float", 90.0)},
        {"ShapingAPI", "inputs:shaping:cone:softness", make("float", 0.0)},
        {"ShapingAPI", "inputs:shaping:focus", make("float", 0.0)},
    };
    return rows;
}

}  // namespace

// Compares before climbing, so a type matches itself and "Typed" matches although it has no row.
// For "Mesh" and "Gprim" it tries Mesh, PointBased, Gprim and stops with true. The longest chain,
// from BasisCurves up to Typed, takes 8 comparisons, well inside the bound of 16; a cycle in the
// table would end there with false.
bool schemaIsA(const std::string& typeName, const std::string& schema)
{
    // The hierarchy is a few levels deep; the bound only guards against a bad table.
    std::string at = typeName;
    for (int steps = 0; !at.empty() && steps < 16; ++steps) {
        if (at == schema)
            return true;
        const char* base = baseOf(at);
        // A string cannot be assigned from null; the empty string stands for "no base" and ends
        // the loop.
        at = base ? base : "";
    }
    return false;
}

bool schemaHasBuiltinAPI(const std::string& typeName, const std::string& api)
{
    // PluginLight is named separately because it derives straight from Xformable and neither light
    // base would catch it. LightFilter has the same base but is not a light, so testing for
    // Xformable would be too wide.
    if (api == "LightAPI")
        return schemaIsA(typeName, "BoundableLightBase") || schemaIsA(typeName, "NonboundableLightBase") ||
               schemaIsA(typeName, "PluginLight");
    return false;
}

const Value* schemaApiFallback(const std::string& api, const std::string& attribute)
{
    // The API name is compared exactly, with no climb. Null covers both an unknown API and an
    // attribute it gives no fallback.
    for (const FallbackRow& row : apiFallbacks())
        if (api == row.schema && attribute == row.attribute)
            return &row.value;
    return nullptr;
}

const Value* schemaFallback(const std::string& typeName, const std::string& attribute)
{
    // The attribute is compared first, so the hierarchy is climbed only for rows that could match.
    // "Mesh" with "doubleSided" finds the Gprim row; "Scope" with it gets null, as Scope is not a
    // Gprim.
    for (const FallbackRow& row : fallbacks())
        if (attribute == row.attribute && schemaIsA(typeName, row.schema))
            return &row.value;
    return nullptr;
}

}  // namespace qorv::usd
