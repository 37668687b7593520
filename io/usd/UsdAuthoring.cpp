/*
 * Builds prims, properties and values in a Layer, in the form the writers serialise. Callers
 * define a prim by its absolute path, make a Value with one of the typed constructors, and attach
 * it with setAttribute; connections, relationships and API schemas are added to the same prim.
 * Paths are checked before the tree is touched, and properties are looked up by name first, so
 * repeating a call updates what is there and adds no duplicate. The returned pointers and
 * references point into the layer, which keeps ownership.
 */
#include "io/usd/UsdAuthoring.h"

#include "core/Log.h"

#include <algorithm>
#include <cmath>

namespace qorv::usd {

namespace {

// Explicit ASCII ranges do not depend on the locale and accept a negative char without harm, which
// std::isalpha does not. Bytes of a multi-byte UTF-8 character therefore all fail.
bool authoringIdentStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool authoringIdentChar(char c)
{
    return authoringIdentStart(c) || (c >= '0' && c <= '9');
}

// Expects a leading slash and starts after it. The loop runs while start <= size so that a
// trailing slash yields an empty last name: "/World/" gives "World" and "", which isValidPrimPath
// then rejects. "/World/Box" gives "World" and "Box".
std::vector<std::string> authoringSplitPath(const std::string& path)
{
    std::vector<std::string> names;
    size_t start = 1;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// The rest of the Value keeps its defaults. The constructors below then fill the one list that
// fits the type: integers, reals or texts.
Value authoringScalar(const char* type)
{
    Value v;
    v.type = type;
    return v;
}

}  // namespace

bool isValidIdentifier(const std::string& name)
{
    if (name.empty() || !authoringIdentStart(name[0]))
        return false;
    return std::all_of(name.begin(), name.end(), authoringIdentChar);
}

bool isValidPrimPath(const std::string& path)
{
    if (path.size() < 2 || path[0] != '/')
        return false;
    for (const std::string& name : authoringSplitPath(path))
        if (!isValidIdentifier(name))
            return false;
    return true;
}

// Works byte by byte, so "2 box" becomes "2_box" and then "_2_box". Different names can end up
// equal ("a b" and "a-b" both give "a_b"), and since definePrim returns an existing prim for a
// known path, a caller that needs separate prims must make the names unique itself.
std::string makeValidIdentifier(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += authoringIdentChar(c) ? c : '_';
    if (out.empty() || !authoringIdentStart(out[0]))
        out.insert(out.begin(), '_');
    return out;
}

PrimSpec* findPrim(Layer& layer, const std::string& path)
{
    if (!isValidPrimPath(path))
        return nullptr;
    PrimSpec* spec = &layer.root;
    for (const std::string& name : authoringSplitPath(path)) {
        spec = spec->child(name);
        if (!spec)
            return nullptr;
    }
    return spec;
}

// The path is validated in full first, so an invalid one leaves no half-built ancestors behind.
PrimSpec* definePrim(Layer& layer, const std::string& path, const std::string& typeName)
{
    if (!isValidPrimPath(path))
        return nullptr;
    PrimSpec* spec = &layer.root;
    const std::vector<std::string> names = authoringSplitPath(path);
    for (const std::string& name : names) {
        PrimSpec* next = spec->child(name);
        if (!next) {
            // Each child is a separate heap object, so PrimSpec pointers handed out earlier stay
            // valid when the children list grows.
            spec->children.push_back(std::make_unique<PrimSpec>());
            next = spec->children.back().get();
            next->name = name;
            next->specifier = Specifier::Def;
        }
        spec = next;
    }
    // Only the last prim is forced to Def; an existing ancestor keeps the specifier it had.
    spec->specifier = Specifier::Def;
    if (!typeName.empty())
        spec->typeName = typeName;
    return spec;
}

Value boolValue(bool v)
{
    Value out = authoringScalar("bool");
    out.integers.push_back(v ? 1 : 0);
    return out;
}

Value intValue(int32_t v)
{
    Value out = authoringScalar("int");
    out.integers.push_back(v);
    return out;
}

Value uintValue(uint32_t v)
{
    Value out = authoringScalar("uint");
    out.integers.push_back(v);
    return out;
}

Value floatValue(float v)
{
    Value out = authoringScalar("float");
    out.reals.push_back(v);
    return out;
}

Value doubleValue(double v)
{
    Value out = authoringScalar("double");
    out.reals.push_back(v);
    return out;
}

Value tokenValue(const std::string& v)
{
    Value out = authoringScalar("token");
    out.texts.push_back(v);
    return out;
}

Value stringValue(const std::string& v)
{
    Value out = authoringScalar("string");
    out.texts.push_back(v);
    return out;
}

Value assetValue(const std::string& v)
{
    Value out = authoringScalar("asset");
    out.texts.push_back(v);
    return out;
}

// v must point to at least n floats. The type name and n are stored as given, with no check that
// they agree.
Value floatsValue(const char* storageType, const float* v, uint32_t n)
{
    Value out = authoringScalar(storageType);
    out.components = n;
    out.reals.assign(v, v + n);
    return out;
}

Value doublesValue(const char* storageType, const double* v, uint32_t n)
{
    Value out = authoringScalar(storageType);
    out.components = n;
    out.reals.assign(v, v + n);
    return out;
}

// The sixteen numbers are stored in the order given, with no transposition.
Value matrixValue(const double m[16])
{
    return doublesValue("matrix4d", m, 16);
}

Value intArrayValue(const std::vector<int32_t>& v)
{
    Value out = authoringScalar("int");
    out.array = true;
    out.integers.assign(v.begin(), v.end());
    return out;
}

// components must not be zero, as it is a divisor below. Seven floats with three components keep 7
// - 7 % 3 = 6 numbers, which is two elements.
Value floatArrayValue(const char* storageType, uint32_t components, const std::vector<float>& v)
{
    Value out = authoringScalar(storageType);
    out.array = true;
    out.components = components;
    // A trailing partial element would shift every reader's view of the array.
    out.reals.assign(v.begin(), v.begin() + (v.size() - v.size() % components));
    return out;
}

Value tokenArrayValue(const std::vector<std::string>& v)
{
    Value out = authoringScalar("token");
    out.array = true;
    out.texts = v;
    return out;
}

// An existing property has its type and uniform flag overwritten but keeps its value and targets.
// The reference points into prim.properties, so finish with it before adding another property to
// the prim.
PropertySpec& declareAttribute(PrimSpec& prim, const std::string& name, const std::string& typeName, bool uniform)
{
    for (PropertySpec& p : prim.properties)
        if (p.name == name) {
            p.typeName = typeName;
            p.uniform = uniform;
            return p;
        }
    PropertySpec p;
    p.name = name;
    p.typeName = typeName;
    p.uniform = uniform;
    prim.properties.push_back(std::move(p));
    return prim.properties.back();
}

PropertySpec& setAttribute(PrimSpec& prim, const std::string& name, const std::string& typeName, Value value,
                           bool custom, bool uniform)
{
    // value is the function's own copy, so it can be corrected in place. Counting first gives one
    // warning for a whole array, however many entries were bad.
    size_t nonFinite = 0;
    for (double& d : value.reals)
        if (!std::isfinite(d)) {
            d = 0.0;
            ++nonFinite;
        }
    if (nonFinite)
        Log::warning("USD export - %zu non-finite value(s) of %s.%s written as 0", nonFinite, prim.name.c_str(),
                   name.c_str());
    PropertySpec& p = declareAttribute(prim, name, typeName, uniform);
    p.custom = custom;
    p.defaultValue = std::move(value);
    return p;
}

void connectAttribute(PrimSpec& prim, const std::string& name, const std::string& typeName, const std::string& target)
{
    // The search comes before declareAttribute because that would overwrite the type and uniform
    // flag of an attribute already set. typeName therefore matters only when the attribute is
    // missing.
    PropertySpec* p = nullptr;
    for (PropertySpec& q : prim.properties)
        if (q.name == name)
            p = &q;
    if (!p)
        p = &declareAttribute(prim, name, typeName);
    // An explicit list replaces targets from weaker layers, where a prepended one would add to
    // them. Connecting again replaces the earlier target.
    p->targets.isExplicit = true;
    p->targets.explicitItems = {target};
}

void setRelationship(PrimSpec& prim, const std::string& name, const std::string& target)
{
    for (PropertySpec& p : prim.properties)
        if (p.name == name) {
            p.targets.isExplicit = true;
            p.targets.explicitItems = {target};
            return;
        }
    PropertySpec p;
    p.name = name;
    p.relationship = true;
    p.targets.isExplicit = true;
    p.targets.explicitItems = {target};
    prim.properties.push_back(std::move(p));
}

// New names go to the end of the prepended list, so schemas keep the order in which they were
// applied.
void applyAPI(PrimSpec& prim, const std::string& schema)
{
    std::vector<std::string>& list = prim.apiSchemas.prepended;
    if (std::find(list.begin(), list.end(), schema) == list.end())
        list.push_back(schema);
}

}  // namespace qorv::usd
