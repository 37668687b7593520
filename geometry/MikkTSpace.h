#pragma once
// Our implementation of the published MikkTSpace tangent-space algorithm
// (Mikkelsen, "Simulation of wrinkled surfaces revisited", 2008), behind the
// caller-supplied interface its users expect.
//
// What it does, per the publication:
//   1. Corners with identical position, normal and texture coordinate are
//      merged into one vertex.
//   2. Each triangle gets a tangent direction from its positions and texture
//      coordinates and an orientation: whether its texture mapping keeps the
//      winding (signed UV area > 0). Triangles of zero UV area take the
//      orientation of the first group that reaches them.
//   3. At every vertex the triangles around it are split into groups: triangles
//      joined across an edge through that vertex and of the same orientation.
//   4. A group's tangent is the sum of its triangles' tangents, each projected
//      into the plane of the corner normal, normalised and weighted by the
//      corner's angle (measured in the same plane), normalised again. The
//      sign is +1 for orientation-keeping groups, -1 for mirrored ones. A
//      group whose triangles give no direction gets the default basis:
//      tangent (1, 0, 0), sign -1.
//   5. Triangles with two corners on one vertex are degenerate: their corners
//      copy the result of a regular triangle at the same vertex (the default
//      basis when there is none).
// Only triangles are handled (faces reporting another corner count are skipped).

namespace qorv::mikk {

struct TangentSpaceContext;

struct TangentSpaceInterface {
    int (*getNumFaces)(const TangentSpaceContext* context) = nullptr;
    int (*getNumVerticesPerFace)(const TangentSpaceContext* context, int face) = nullptr;
    void (*getPosition)(const TangentSpaceContext* context, float out[3], int face, int vertex) = nullptr;
    void (*getNormal)(const TangentSpaceContext* context, float out[3], int face, int vertex) = nullptr;
    void (*getTexCoord)(const TangentSpaceContext* context, float out[2], int face, int vertex) = nullptr;
    // Receives the unit tangent and the bitangent sign of one corner.
    void (*setTSpaceBasic)(const TangentSpaceContext* context, const float tangent[3], float sign, int face,
                           int vertex) = nullptr;
};

struct TangentSpaceContext {
    const TangentSpaceInterface* interface = nullptr;
    void* userData = nullptr;
};

// Non-zero on success; 0 when the interface is incomplete.
int genTangSpaceDefault(const TangentSpaceContext* context);

} // namespace qorv::mikk
