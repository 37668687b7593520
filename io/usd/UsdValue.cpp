/*
 * Maps USD type names to storage types and reads typed data back out of a Value. storageType
 * splits a written name into base type, array flag and component count, and kindOf then decides
 * from the type name alone which of the vectors reals, integers and texts holds the data. The
 * readers compare the type and the array flag, and for single values the vector length too, before
 * they write. Code that fills a Value must therefore keep type, components and the matching vector
 * in step.
 */
#include "io/usd/UsdValue.h"

#include <cstring>

namespace qorv::usd {

namespace {

struct Scalar {
    const char* name;
    char kind;  // 'r' real, 'i' integer, 't' text
};

const Scalar kScalars[] = {
    {"bool", 'i'},   {"uchar", 'i'}, {"int", 'i'},    {"uint", 'i'},   {"int64", 'i'},
    {"uint64", 'i'}, {"half", 'r'},  {"float", 'r'},  {"double", 'r'}, {"timecode", 'r'},
    {"string", 't'}, {"token", 't'}, {"asset", 't'},
};

// Null for a letter other than h, f or d, so callers use it both as a test and as the name to
// build from.
const char* realName(char suffix)
{
    return suffix == 'h' ? "half" : suffix == 'f' ? "float" : suffix == 'd' ? "double" : nullptr;
}

char kindOf(const std::string& type)
{
    // Exact names go before the "int" prefix and the fallback: "int3" is not in the table and
    // counts as integer by its prefix, while "float3", "quatf" and "matrix4d" fall through to
    // real.
    for (const Scalar& s : kScalars)
        if (type == s.name)
            return s.kind;
    if (type.rfind("int", 0) == 0)
        return 'i';
    return 'r';
}

}  // namespace

// On false, `type` keeps its old content, but `array` and `components` have already been set.
bool Value::storageType(const std::string& name, std::string& type, bool& array, uint32_t& components)
{
    std::string base = name;
    array = false;
    if (base.size() > 2 && base.compare(base.size() - 2, 2, "[]") == 0) {
        array = true;
        base.resize(base.size() - 2);
    }
    components = 1;
    for (const Scalar& s : kScalars)
        if (base == s.name) {
            type = base;
            return true;
        }
    // Tuples: int2..4, half2..4, float2..4, double2..4.
    for (const char* stem : {"int", "half", "float", "double"}) {
        const size_t n = std::strlen(stem);
        if (base.size() == n + 1 && base.compare(0, n, stem) == 0 && base[n] >= '2' && base[n] <= '4') {
            type = base;
            // "float3" has '3' after its stem, which gives 3 components.
            components = uint32_t(base[n] - '0');
            return true;
        }
    }
    // Quaternions and matrices.
    if (base.size() == 5 && base.compare(0, 4, "quat") == 0 && realName(base[4])) {
        type = base;
        components = 4;
        return true;
    }
    if (base == "matrix2d" || base == "matrix3d" || base == "matrix4d" || base == "frame4d") {
        // A frame shares the layout of a 4x4 matrix, so it is stored under that name and getMatrix
        // reads it.
        type = base == "frame4d" ? "matrix4d" : base;
        components = base == "matrix2d" ? 4 : base == "matrix3d" ? 9 : 16;
        return true;
    }
    // Roles: point3f, normal3f, vector3f, color3f, color4f, texCoord2f, texCoord3f.
    for (const char* role : {"point3", "normal3", "vector3", "color3", "color4", "texCoord2", "texCoord3"}) {
        const size_t n = std::strlen(role);
        if (base.size() == n + 1 && base.compare(0, n, role) == 0 && realName(base[n])) {
            // The digit comes from the role and the precision from the last letter: "point3f"
            // gives 3 and "float", so "float3"; "texCoord2h" gives "half2".
            components = uint32_t(role[n - 1] - '0');
            type = std::string(realName(base[n])) + char('0' + components);
            return true;
        }
    }
    return false;
}

bool Value::isReal() const { return kindOf(type) == 'r'; }
bool Value::isInteger() const { return kindOf(type) == 'i'; }
bool Value::isText() const { return kindOf(type) == 't'; }

size_t Value::elementCount() const
{
    // The vectors are flat: six reals with 3 components are 2 elements. The test for zero
    // components avoids a division by zero.
    const size_t n = isText() ? texts.size() : isInteger() ? integers.size() : reals.size();
    return components ? n / components : 0;
}

bool Value::get(bool& out) const
{
    if (array || type != "bool" || integers.size() != 1)
        return false;
    out = integers[0] != 0;
    return true;
}

bool Value::getInt(int32_t& out) const
{
    if (array || type != "int" || integers.size() != 1)
        return false;
    // Narrowing keeps the number as long as it was stored within 32 bits, which the USDA reader
    // enforces for "int".
    out = int32_t(integers[0]);
    return true;
}

bool Value::getUInt(uint32_t& out) const
{
    if (array || type != "uint" || integers.size() != 1)
        return false;
    out = uint32_t(integers[0]);
    return true;
}

bool Value::getFloat(float& out) const
{
    if (array || type != "float" || reals.size() != 1)
        return false;
    out = float(reals[0]);
    return true;
}

bool Value::getDouble(double& out) const
{
    if (array || type != "double" || reals.size() != 1)
        return false;
    out = reals[0];
    return true;
}

namespace {

bool getText(const Value& v, const char* type, std::string& out)
{
    if (v.array || v.type != type || v.texts.size() != 1)
        return false;
    out = v.texts[0];
    return true;
}

}  // namespace

bool Value::getToken(std::string& out) const { return getText(*this, "token", out); }
bool Value::getString(std::string& out) const { return getText(*this, "string", out); }
bool Value::getAsset(std::string& out) const { return getText(*this, "asset", out); }

bool Value::getFloats(const char* wanted, float* out, uint32_t n) const
{
    // `wanted` is matched against the storage name, so a color3f attribute is asked for as
    // "float3".
    if (array || type != wanted || components != n || reals.size() != n)
        return false;
    for (uint32_t i = 0; i < n; ++i)
        out[i] = float(reals[i]);
    return true;
}

bool Value::getMatrix(double out[16]) const
{
    if (array || type != "matrix4d" || reals.size() != 16)
        return false;
    for (int i = 0; i < 16; ++i)
        out[i] = reals[i];
    return true;
}

bool Value::getIntArray(std::vector<int32_t>& out) const
{
    if (!array || type != "int")
        return false;
    out.assign(integers.begin(), integers.end());
    return true;
}

bool Value::getFloatArray(const char* wanted, std::vector<float>& out) const
{
    if (!array || type != wanted)
        return false;
    // The result stays flat: two "float3" elements give six floats, and the caller steps through
    // them by component count.
    out.assign(reals.begin(), reals.end());
    return true;
}

bool Value::getTokenArray(std::vector<std::string>& out) const
{
    if (!array || type != "token")
        return false;
    out = texts;
    return true;
}

bool Value::getRealTuple(const char* baseType, uint32_t n, double* out) const
{
    if (array || components != n || reals.size() != n)
        return false;
    for (const char* prefix : {"half", "float", "double"}) {
        // `baseType` is the part after the precision: "3" with n = 3 accepts half3, float3 and
        // double3. Quaternions and matrices match none of the prefixes.
        std::string name = std::string(prefix) + baseType;
        if (type == name) {
            for (uint32_t i = 0; i < n; ++i)
                out[i] = reals[i];
            return true;
        }
    }
    return false;
}

}  // namespace qorv::usd
