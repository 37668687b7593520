/*
 * Provides the small vector types and the arithmetic on them. The binary operators return new
 * values, the compound ones are written in terms of them, and the free functions add scalar-first
 * products, dot, cross and length, with length resting on dot. Nothing here checks its input:
 * indices must be in range, and zero divisors follow the float rules.
 */
#pragma once
// Float vectors: 2, 3 and 4 consecutive floats (x, y, z, w), plain values
// stored and serialized as raw bytes. vec4 also carries colours (r, g, b, a in
// x, y, z, w) and homogeneous points and directions.

#include <cmath>

namespace qorv {

struct vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr vec2() = default;
    constexpr vec2(float x_, float y_) : x(x_), y(y_) {}

    // Counts from x, so i must be 0 or 1 here, up to 2 for vec3 and up to 3 for vec4.
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }

    constexpr vec2 operator-() const { return {-x, -y}; }
    constexpr vec2 operator+(const vec2& o) const { return {x + o.x, y + o.y}; }
    constexpr vec2 operator-(const vec2& o) const { return {x - o.x, y - o.y}; }
    // Component by component, not a dot product: (1, 2) * (3, 4) is (3, 8), while dot() gives 11.
    constexpr vec2 operator*(const vec2& o) const { return {x * o.x, y * o.y}; }
    // A zero component in o yields an infinity, or NaN for 0 / 0, in that component only.
    constexpr vec2 operator/(const vec2& o) const { return {x / o.x, y / o.y}; }
    constexpr vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr vec2 operator/(float s) const { return {x / s, y / s}; }
    // The right side is computed in full before the assignment, so an operand may be the vector
    // itself: v -= v gives zeros for finite v.
    vec2& operator+=(const vec2& o) { return *this = *this + o; }
    vec2& operator-=(const vec2& o) { return *this = *this - o; }
    vec2& operator*=(const vec2& o) { return *this = *this * o; }
    vec2& operator/=(const vec2& o) { return *this = *this / o; }
    vec2& operator*=(float s) { return *this = *this * s; }
    vec2& operator/=(float s) { return *this = *this / s; }
    // Exact comparison of each component, without a tolerance: +0 equals -0, and a vector holding
    // a NaN is not equal even to itself.
    constexpr bool operator==(const vec2&) const = default;
};

struct vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr vec3() = default;
    constexpr vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }

    constexpr vec3 operator-() const { return {-x, -y, -z}; }
    constexpr vec3 operator+(const vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr vec3 operator-(const vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr vec3 operator*(const vec3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    constexpr vec3 operator/(const vec3& o) const { return {x / o.x, y / o.y, z / o.z}; }
    constexpr vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    vec3& operator+=(const vec3& o) { return *this = *this + o; }
    vec3& operator-=(const vec3& o) { return *this = *this - o; }
    vec3& operator*=(const vec3& o) { return *this = *this * o; }
    vec3& operator/=(const vec3& o) { return *this = *this / o; }
    vec3& operator*=(float s) { return *this = *this * s; }
    vec3& operator/=(float s) { return *this = *this / s; }
    constexpr bool operator==(const vec3&) const = default;
};

struct vec4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr vec4() = default;
    constexpr vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // Use w = 1 for a point, which a matrix's translation moves, and w = 0 for a direction, which
    // it leaves alone.
    constexpr vec4(const vec3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }

    constexpr vec4 operator-() const { return {-x, -y, -z, -w}; }
    constexpr vec4 operator+(const vec4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr vec4 operator-(const vec4& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr vec4 operator*(const vec4& o) const { return {x * o.x, y * o.y, z * o.z, w * o.w}; }
    constexpr vec4 operator/(const vec4& o) const { return {x / o.x, y / o.y, z / o.z, w / o.w}; }
    constexpr vec4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr vec4 operator/(float s) const { return {x / s, y / s, z / s, w / s}; }
    vec4& operator+=(const vec4& o) { return *this = *this + o; }
    vec4& operator-=(const vec4& o) { return *this = *this - o; }
    vec4& operator*=(const vec4& o) { return *this = *this * o; }
    vec4& operator/=(const vec4& o) { return *this = *this / o; }
    vec4& operator*=(float s) { return *this = *this * s; }
    vec4& operator/=(float s) { return *this = *this / s; }
    constexpr bool operator==(const vec4&) const = default;
};

constexpr vec2 operator*(float s, const vec2& v) { return v * s; }
constexpr vec3 operator*(float s, const vec3& v) { return v * s; }
constexpr vec4 operator*(float s, const vec4& v) { return v * s; }

constexpr float dot(const vec2& a, const vec2& b) { return a.x * b.x + a.y * b.y; }
constexpr float dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// w takes part like the other components, so two points with w = 1 get 1 added to the dot product
// of their positions.
constexpr float dot(const vec4& a, const vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Swapping a and b flips the sign, and parallel vectors give zero. Because of the sign,
// dot(cross(x, y), z) tells a mirrored set of axes from a plain one: the unit axes give 1, and
// with x negated -1.
constexpr vec3 cross(const vec3& a, const vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The squares are summed in float, so components of about 2e19 and more overflow to an infinite
// length although the length itself would fit.
inline float length(const vec2& v) { return std::sqrt(dot(v, v)); }
inline float length(const vec3& v) { return std::sqrt(dot(v, v)); }
inline float length(const vec4& v) { return std::sqrt(dot(v, v)); }

// Padding or an added member would change the stored byte layout, so it stops the build here.
static_assert(sizeof(vec2) == 8 && sizeof(vec3) == 12 && sizeof(vec4) == 16, "vectors are stored as raw floats");

} // namespace qorv
