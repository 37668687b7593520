#pragma once
// Tangent and bitangent generation by method id: 0 "Quorvane", 1 "Mikk",
// 2 "Maya", 3 "3DS Max" (4: unknown, made as the base generator). The method
// decides the tangent frame normal maps are read and baked in, so each rule is
// exact to the operation. Stateless; one generate() per generator.

#include "core/SmartReference.h"

#include <cstdint>

namespace qorv {

class Mesh;

class TangentGenerator : public SmartReferenceObject {
public:
    // Pointers into the mesh's slots for the three corners of one triangle.
    struct Triangle {
        const float* position[3];
        const float* normal[3];
        const float* uv[3];
        float* tangent[3];   // accumulated into
        float* bitangent[3]; // accumulated into
    };

    // A new generator for the method id (the base one for ids other than 1 to 3).
    static SmartReference<TangentGenerator> create(int32_t method);

    // Fills slots 2 and 3 from positions, normals and first texture coordinates.
    // Null when the mesh or one of those is missing. The base writes into the
    // mesh and returns it; the Mikk method returns a new, welded mesh unless
    // keepLayout is set or the mesh has 1,500,003 indices or more.
    virtual SmartReference<Mesh> generate(const SmartReference<Mesh>& mesh, bool keepLayout);
    // Adds one triangle's contribution to its corners' accumulators.
    virtual void triangleTangent(const Triangle& triangle);
    // Turns the accumulated sums of every vertex into the final frame.
    virtual void finalize(Mesh& mesh);

    static bool normalize(float* v);
    static void cross(const float* a, const float* b, float* out);
    static void perpendicular(const float* v, float* out);
    static void orthoNormalize(float* tangent, float* bitangent, const float* normal);

    // Display names (null for unknown ids) and their reverse.
    static const char* getMethodName(int32_t method);
    static const char* getInterpolationName(int32_t interpolation);
    static const char* getHandednessName(int32_t handedness);
    static int32_t getMethodFromName(const char* name);       // 4 when unknown
    static int32_t getHandednessFromName(const char* name);   // 2 when unknown
    static void getShadingFlags(int32_t method, int32_t interpolation, bool& orthogonalize, bool& normalizeFrame,
                                bool& generateBitangent);
};

class TangentGeneratorMikk : public TangentGenerator {
public:
    SmartReference<Mesh> generate(const SmartReference<Mesh>& mesh, bool keepLayout) override;
};

class TangentGeneratorMaya : public TangentGenerator {
public:
    void triangleTangent(const Triangle& triangle) override;
};

class TangentGenerator3DSMax : public TangentGenerator {
public:
    void triangleTangent(const Triangle& triangle) override;
    void finalize(Mesh& mesh) override;
};

} // namespace qorv
