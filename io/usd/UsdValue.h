#pragma once
// A typed USD value: one scalar or array of a value type ("float3", "token",
// "matrix4d"...). Role names map to their storage type ("point3f" and "color3f"
// store as "float3"). Readers ask for the exact type they expect; a value of another
// type reads as absent, never converted.

#include <cstdint>
#include <string>
#include <vector>

namespace qorv::usd {

struct Value {
    std::string type;              // storage type without "[]": "float3", "int", "token", "matrix4d"
    bool array = false;
    uint32_t components = 1;       // floats or integers per element
    std::vector<double> reals;     // half, float, double, matrix and quaternion data, row by row
    std::vector<int64_t> integers; // bool, int, uint, int64, uint64, uchar data
    std::vector<std::string> texts;// string, token, asset data

    // The storage type of a type name as written in a file ("point3f[]" → "float3",
    // array true); false for a name this layer does not know.
    static bool storageType(const std::string& name, std::string& type, bool& array, uint32_t& components);
    bool isReal() const;
    bool isInteger() const;
    bool isText() const;
    size_t elementCount() const;

    // Exact-type readers; false (output untouched) when the value holds another type.
    bool get(bool& out) const;
    bool getInt(int32_t& out) const;
    bool getUInt(uint32_t& out) const;
    bool getFloat(float& out) const;
    bool getDouble(double& out) const;
    bool getToken(std::string& out) const;
    bool getString(std::string& out) const;
    bool getAsset(std::string& out) const;
    // A fixed-size float tuple of `n` components ("float3", "color3f"...); `n` floats.
    bool getFloats(const char* type, float* out, uint32_t n) const;
    bool getMatrix(double out[16]) const;
    // Arrays: "int[]", "float3[]" (and roles), "float2[]".
    bool getIntArray(std::vector<int32_t>& out) const;
    bool getFloatArray(const char* type, std::vector<float>& out) const;
    bool getTokenArray(std::vector<std::string>& out) const;
    // Any real scalar or tuple of half, float or double (transform operations).
    bool getRealTuple(const char* baseType, uint32_t n, double* out) const;
};

}  // namespace qorv::usd
