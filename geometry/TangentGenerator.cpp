/*
 * Builds a tangent and bitangent per vertex, with the mesh's own slots as the shared working
 * storage. The base generate() zeroes those slots, hands each usable triangle to
 * triangleTangent(), which adds to the sums at its three corners, and then lets finalize() turn
 * the sums into frames. The Maya and 3DS Max classes replace the triangle step, and the latter
 * also the final one. The Mikk class normally bypasses this path: it splits the mesh into separate
 * corners, runs the MikkTSpace library through a callback table and welds the result.
 */
#include "geometry/TangentGenerator.h"

#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "geometry/MikkTSpace.h"

#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// Two edges from corner 0 with their texture deltas. The determinant is twice the signed area in
// texture space: texture corners (0,0), (1,0), (0,1) give 1, and swapping the last two gives -1. A
// negative value therefore marks a mirrored mapping, and zero means the texture corners span no
// area.
struct Edges {
    float e1[3], e2[3];
    float du1, dv1, du2, dv2, det;
};

Edges edgesOf(const TangentGenerator::Triangle& t)
{
    Edges e;
    for (int a = 0; a < 3; ++a) {
        e.e1[a] = t.position[1][a] - t.position[0][a];
        e.e2[a] = t.position[2][a] - t.position[0][a];
    }
    e.du1 = t.uv[1][0] - t.uv[0][0];
    e.dv1 = t.uv[1][1] - t.uv[0][1];
    e.du2 = t.uv[2][0] - t.uv[0][0];
    e.dv2 = t.uv[2][1] - t.uv[0][1];
    e.det = e.du1 * e.dv2 - e.du2 * e.dv1;
    return e;
}

void addTo(float* accumulator, const float* v, float scale = 1.0f)
{
    for (int a = 0; a < 3; ++a)
        accumulator[a] += scale * v[a];
}

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Slots wider than needed are accepted, because readers step by the slot's own component count and
// use the leading ones.
bool tangentHasSlot(const Mesh& mesh, uint32_t slot, uint32_t components)
{
    return mesh.attribs[slot] && mesh.attribComponents[slot] >= components;
}

} // namespace

SmartReference<TangentGenerator> TangentGenerator::create(int32_t method)
{
    switch (method) {
    case 1:
        return new TangentGeneratorMikk();
    case 2:
        return new TangentGeneratorMaya();
    case 3:
        return new TangentGenerator3DSMax();
    default:
        return new TangentGenerator();
    }
}

// ---- vector helpers ----

bool TangentGenerator::normalize(float* v)
{
    const float lengthSquared = dot3(v, v);
    // Written as a negated comparison so that NaN fails too. On false the vector is left
    // untouched, which lets callers put in a fallback or go on with a zero vector.
    if (!(lengthSquared > 0.0f))
        return false;
    const float length = std::sqrt(lengthSquared);
    for (int a = 0; a < 3; ++a)
        v[a] /= length;
    return true;
}

void TangentGenerator::cross(const float* a, const float* b, float* out)
{
    // The results go through locals first, so out may be the same array as a or b.
    const float x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Gives a unit vector at right angles to v. If a component is zero, that axis is already
// perpendicular and is taken directly, testing x, then y, then z; a zero vector thus yields
// (1,0,0).
void TangentGenerator::perpendicular(const float* v, float* out)
{
    if (v[0] == 0.0f) {
        out[0] = 1, out[1] = 0, out[2] = 0;
    } else if (v[1] == 0.0f) {
        out[0] = 0, out[1] = 1, out[2] = 0;
    } else if (v[2] == 0.0f) {
        out[0] = 0, out[1] = 0, out[2] = 1;
    } else {
        // Starts from (1, 1, z) and solves for the z that makes the dot product with v zero. For v
        // = (1,1,1), z is -2 and the scale 1/sqrt(6), giving about (0.41, 0.41, -0.82).
        const float z = (-v[0] - v[1]) / v[2];
        const float s = 1.0f / std::sqrt(z * z + 2.0f);
        out[0] = s, out[1] = s, out[2] = z * s;
    }
}

// Gram-Schmidt against a normal that must have unit length, since the projections are not divided
// by its length. The bitangent only loses its parts along n and t, so it stays on its own side and
// a mirrored frame remains mirrored.
void TangentGenerator::orthoNormalize(float* t, float* b, const float* n)
{
    const float tn = dot3(t, n);
    for (int a = 0; a < 3; ++a)
        t[a] -= n[a] * tn;
    if (!normalize(t))
        perpendicular(n, t);
    // The tangent has to be finished before this point, because the bitangent is projected against
    // its final direction. If nothing is left of the bitangent, n x t completes a right-handed
    // frame.
    const float dn = dot3(b, n), dt = dot3(b, t);
    for (int a = 0; a < 3; ++a)
        b[a] -= n[a] * dn + t[a] * dt;
    if (!normalize(b))
        cross(n, t, b);
}

// ---- the base generator: Quorvane rule and Gram-Schmidt ----

SmartReference<Mesh> TangentGenerator::generate(const SmartReference<Mesh>& meshRef, bool)
{
    if (!meshRef || !meshRef->indices || !tangentHasSlot(*meshRef, 0, 3) || !tangentHasSlot(*meshRef, Mesh::AttribTexCoord, 2) ||
        !tangentHasSlot(*meshRef, Mesh::AttribNormal, 3))
        return nullptr;
    Mesh& mesh = *meshRef;
    float* tangents = mesh.allocAttrib(Mesh::AttribTangent, 3);
    float* bitangents = mesh.allocAttrib(Mesh::AttribBitangent, 3);
    if (!tangents || !bitangents)
        return nullptr;
    // The strides are read back from the mesh, as a slot may hold more than three components per
    // vertex.
    const uint32_t ts = mesh.attribComponents[Mesh::AttribTangent], bs = mesh.attribComponents[Mesh::AttribBitangent];
    // Triangles add to these slots, so values left from an earlier run would leak into the new
    // sums.
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        std::memset(tangents + (uint64_t)v * ts, 0, 4ull * ts);
        std::memset(bitangents + (uint64_t)v * bs, 0, 4ull * bs);
    }
    auto at = [&](uint32_t slot, uint32_t v) { return mesh.attribs[slot] + (uint64_t)v * mesh.attribComponents[slot]; };
    // i marks the end of a triangle, so leftover indices are ignored: with 7 indices the loop runs
    // for 3 and 6 and stops at 9. The 64-bit counter cannot wrap near the top of the 32-bit range.
    for (uint64_t i = 3; i <= mesh.indexCount; i += 3) {
        Triangle t;
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = mesh.indices[i - 3 + k];
            // One index out of range drops the whole triangle, before anything is added to its
            // other corners.
            if (v >= mesh.vertexCount) {
                inside = false;
                break;
            }
            t.position[k] = at(0, v);
            t.normal[k] = at(Mesh::AttribNormal, v);
            t.uv[k] = at(Mesh::AttribTexCoord, v);
            t.tangent[k] = at(Mesh::AttribTangent, v);
            t.bitangent[k] = at(Mesh::AttribBitangent, v);
        }
        if (inside)
            triangleTangent(t);
    }
    // Runs over vertices, not triangles, so a vertex that received no sum still gets a frame from
    // its normal.
    finalize(mesh);
    return meshRef;
}

void TangentGenerator::triangleTangent(const Triangle& triangle)
{
    const Edges e = edgesOf(triangle);
    // Both vectors are normalized below, so only the sign of r affects the result, and 1 serves
    // when the determinant is zero. Triangles count equally whatever their size. With edges
    // (1,0,0) and (0,1,0) and texture deltas (2,0) and (0,2), r is 0.25 and t is (0.5,0,0), which
    // becomes (1,0,0). If the three texture corners coincide, both vectors stay zero and add
    // nothing.
    const float r = e.det == 0.0f ? 1.0f : 1.0f / e.det;
    float t[3], b[3];
    for (int a = 0; a < 3; ++a) {
        t[a] = (e.dv2 * e.e1[a] - e.dv1 * e.e2[a]) * r;
        b[a] = (e.du1 * e.e2[a] - e.du2 * e.e1[a]) * r;
    }
    normalize(t);
    normalize(b);
    for (int k = 0; k < 3; ++k) {
        addTo(triangle.tangent[k], t);
        addTo(triangle.bitangent[k], b);
    }
}

void TangentGenerator::finalize(Mesh& mesh)
{
    for (uint32_t v = 0; v < mesh.vertexCount; ++v)
        orthoNormalize(mesh.attribs[Mesh::AttribTangent] + (uint64_t)v * mesh.attribComponents[Mesh::AttribTangent],
                       mesh.attribs[Mesh::AttribBitangent] +
                           (uint64_t)v * mesh.attribComponents[Mesh::AttribBitangent],
                       mesh.attribs[Mesh::AttribNormal] + (uint64_t)v * mesh.attribComponents[Mesh::AttribNormal]);
    mesh.attribChunkKeys[Mesh::AttribTangent] = 0;
    mesh.attribChunkKeys[Mesh::AttribBitangent] = 0;
    mesh.attribChunkKeys[Mesh::AttribNormal] = 0;
}

// ---- Maya ----

void TangentGeneratorMaya::triangleTangent(const Triangle& triangle)
{
    const Edges e = edgesOf(triangle);
    float t[3];
    for (int c = 0; c < 3; ++c) {
        // Treats one position axis as a function of u and v: n is the normal of the plane through
        // the points (position, u, v), and -n[1] / n[0] is the slope of that axis along u.
        // Normalizing leaves the ratio unchanged.
        float n[3] = {e.det, e.dv1 * e.e2[c] - e.dv2 * e.e1[c], e.du2 * e.e1[c] - e.du1 * e.e2[c]};
        normalize(n);
        // Avoids a division by zero for a triangle without texture area. If its texture corners
        // coincide, n[1] is zero as well and the slope becomes 0.
        if (n[0] == 0.0f)
            n[0] = 1.0f;
        t[c] = -n[1] / n[0];
    }
    for (int k = 0; k < 3; ++k) {
        const float* N = triangle.normal[k];
        // The tangent is flattened against each corner's own normal, so the corners of one
        // triangle can contribute different directions.
        const float tn = dot3(t, N);
        float tk[3] = {t[0] - N[0] * tn, t[1] - N[1] * tn, t[2] - N[2] * tn};
        float bk[3];
        cross(N, tk, bk);
        normalize(bk);
        // N x tk gives the right-handed bitangent; a mirrored mapping needs the opposite one.
        if (e.det < 0.0f)
            for (float& c : bk)
                c = -c;
        normalize(tk);
        addTo(triangle.tangent[k], tk);
        addTo(triangle.bitangent[k], bk);
    }
}

// ---- 3DS Max ----

void TangentGenerator3DSMax::triangleTangent(const Triangle& triangle)
{
    const Edges e = edgesOf(triangle);
    float t[3] = {0, 0, 0};
    for (int a = 0; a < 3; ++a) {
        // Without texture area the tangent falls back to a single edge along which u changes.
        // Texture corners (0,0), (1,0), (2,0) have a zero determinant but du1 = 1, so the first
        // edge is used. If u is constant too, t stays zero and the triangle adds nothing.
        if (e.det != 0.0f)
            t[a] = (e.dv2 * e.e1[a] - e.dv1 * e.e2[a]) / e.det;
        else if (e.du1 != 0.0f)
            t[a] = e.e1[a] / e.du1;
        else if (e.du2 != 0.0f)
            t[a] = e.e2[a] / e.du2;
    }
    normalize(t);
    float p10[3], p21[3], n[3], b[3];
    for (int a = 0; a < 3; ++a) {
        p10[a] = triangle.position[1][a] - triangle.position[0][a];
        p21[a] = triangle.position[2][a] - triangle.position[1][a];
    }
    // This is the normal of the flat face, not of its corners, so the bitangent is the same at all
    // three.
    cross(p10, p21, n);
    normalize(n);
    cross(n, t, b);
    for (int k = 0; k < 3; ++k) {
        addTo(triangle.tangent[k], t);
        addTo(triangle.bitangent[k], b, e.det >= 0.0f ? 1.0f : -1.0f);
    }
}

// Unlike the base version, this scales each sum to unit length without making it perpendicular to
// the normal or to the other vector.
void TangentGenerator3DSMax::finalize(Mesh& mesh)
{
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        float* T = mesh.attribs[Mesh::AttribTangent] + (uint64_t)v * mesh.attribComponents[Mesh::AttribTangent];
        float* B = mesh.attribs[Mesh::AttribBitangent] + (uint64_t)v * mesh.attribComponents[Mesh::AttribBitangent];
        const float* N = mesh.attribs[Mesh::AttribNormal] + (uint64_t)v * mesh.attribComponents[Mesh::AttribNormal];
        if (!normalize(T))
            perpendicular(N, T);
        if (!normalize(B))
            cross(T, N, B);
    }
    mesh.attribChunkKeys[Mesh::AttribTangent] = 0;
    mesh.attribChunkKeys[Mesh::AttribBitangent] = 0;
    mesh.attribChunkKeys[Mesh::AttribNormal] = 0;
}

// ---- Mikk ----

namespace {

// Corner k of face f is taken as vertex 3f + k without consulting the indices. That holds only for
// an exploded mesh, with one vertex per corner in index order.
const float* tangentSlotOf(const Mesh& mesh, uint32_t slot, int face, int vertex)
{
    return mesh.attribs[slot] + (3ull * (uint64_t)face + (uint64_t)vertex) * mesh.attribComponents[slot];
}

// The callbacks capture nothing, so they can be stored as plain function pointers; the mesh
// reaches them through userData.
const mikk::TangentSpaceInterface kMeshInterface = [] {
    mikk::TangentSpaceInterface in;
    in.getNumFaces = [](const mikk::TangentSpaceContext* c) {
        return (int)(static_cast<Mesh*>(c->userData)->indexCount / 3);
    };
    in.getNumVerticesPerFace = [](const mikk::TangentSpaceContext*, int) { return 3; };
    in.getPosition = [](const mikk::TangentSpaceContext* c, float out[3], int f, int v) {
        std::memcpy(out, tangentSlotOf(*static_cast<Mesh*>(c->userData), 0, f, v), 12);
    };
    in.getNormal = [](const mikk::TangentSpaceContext* c, float out[3], int f, int v) {
        std::memcpy(out, tangentSlotOf(*static_cast<Mesh*>(c->userData), Mesh::AttribNormal, f, v), 12);
    };
    in.getTexCoord = [](const mikk::TangentSpaceContext* c, float out[2], int f, int v) {
        std::memcpy(out, tangentSlotOf(*static_cast<Mesh*>(c->userData), Mesh::AttribTexCoord, f, v), 8);
    };
    in.setTSpaceBasic = [](const mikk::TangentSpaceContext* c, const float tangent[3], float sign, int f, int v) {
        Mesh& mesh = *static_cast<Mesh*>(c->userData);
        const float* N = tangentSlotOf(mesh, Mesh::AttribNormal, f, v);
        float* T = const_cast<float*>(tangentSlotOf(mesh, Mesh::AttribTangent, f, v));
        float* B = const_cast<float*>(tangentSlotOf(mesh, Mesh::AttribBitangent, f, v));
        std::memcpy(T, tangent, 12);
        // The bitangent is rebuilt from the normal and the sign. With normal (0,0,1) and tangent
        // (1,0,0) the cross product is (0,1,0), and a sign of -1 turns it into (0,-1,0) for a
        // mirrored corner.
        TangentGenerator::cross(N, tangent, B);
        for (int a = 0; a < 3; ++a)
            B[a] *= sign;
        mesh.attribChunkKeys[Mesh::AttribTangent] = 0;
        mesh.attribChunkKeys[Mesh::AttribBitangent] = 0;
    };
    return in;
}();

} // namespace

SmartReference<Mesh> TangentGeneratorMikk::generate(const SmartReference<Mesh>& meshRef, bool keepLayout)
{
    if (keepLayout || (meshRef && meshRef->indexCount >= 1500003))
        return TangentGenerator::generate(meshRef, keepLayout);
    if (!meshRef || !meshRef->indices || !tangentHasSlot(*meshRef, 0, 3) || !tangentHasSlot(*meshRef, Mesh::AttribTexCoord, 2) ||
        !tangentHasSlot(*meshRef, Mesh::AttribNormal, 3))
        return nullptr;
    // Corners that share a vertex may need different tangents, for example on both sides of a
    // mirrored seam, so each gets its own vertex first.
    SmartReference<Mesh> exploded = MeshEditor::explode(meshRef);
    if (!exploded)
        return nullptr;
    // A failed allocation is no error when there are no vertices to store; such a mesh goes
    // straight to the weld.
    if (!exploded->allocAttrib(Mesh::AttribTangent, 3) || !exploded->allocAttrib(Mesh::AttribBitangent, 3))
        return exploded->vertexCount == 0 ? MeshEditor::weld(exploded, 0) : nullptr;
    mikk::TangentSpaceContext context;
    context.interface = &kMeshInterface;
    context.userData = exploded.get();
    if (!mikk::genTangSpaceDefault(&context))
        return nullptr;
    // Welding comes after the tangents are written, so that corners are merged with their final
    // frames in place.
    return MeshEditor::weld(exploded, 0);
}

// ---- names and shading switches ----

const char* TangentGenerator::getMethodName(int32_t method)
{
    static const char* const names[] = {"Quorvane", "Mikk", "Maya", "3DS Max"};
    // The bound must match the length of the table; ids outside it give null.
    return method >= 0 && method < 4 ? names[method] : nullptr;
}

const char* TangentGenerator::getInterpolationName(int32_t interpolation)
{
    static const char* const names[] = {"Per-Pixel", "Per-Vertex"};
    return interpolation >= 0 && interpolation < 2 ? names[interpolation] : nullptr;
}

const char* TangentGenerator::getHandednessName(int32_t handedness)
{
    static const char* const names[] = {"Right-Handed", "Left-Handed"};
    return handedness >= 0 && handedness < 2 ? names[handedness] : nullptr;
}

int32_t TangentGenerator::getMethodFromName(const char* name)
{
    if (!name)
        return 4;
    // The match is exact, including case. The fallback 4 is one past the last id, and create()
    // turns it into the base generator.
    for (int32_t m = 0; m < 4; ++m)
        if (std::strcmp(name, getMethodName(m)) == 0)
            return m;
    return 4;
}

int32_t TangentGenerator::getHandednessFromName(const char* name)
{
    if (!name)
        return 2;
    for (int32_t h = 0; h < 2; ++h)
        if (std::strcmp(name, getHandednessName(h)) == 0)
            return h;
    return 2;
}

void TangentGenerator::getShadingFlags(int32_t method, int32_t interpolation, bool& orthogonalize,
                                       bool& normalizeFrame, bool& generateBitangent)
{
    orthogonalize = method == 0 || method == 2;
    normalizeFrame = method == 0 || method == 2 || method == 3;
    // Ids below zero are treated like Mikk here, while 4 sets none of the three flags. Mikk asks
    // for a generated bitangent only with interpolation 0.
    generateBitangent = (method == 1 || method < 0) && interpolation == 0;
}

} // namespace qorv
