// Casting a UV position onto the paintable sub-meshes: which sub-mesh's UV triangle holds
// it, and the surface contact there (world position, interpolated and face normals, the
// tangent frame, the barycentric weights), finished as a brush orients its dabs. The
// declarations are LayerPaintSupport's; contacts, brushes and projects live here.
#include "image/texture/LayerPaintSupport.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "material/Material.h"
#include "paint/Brush.h"
#include "paint/LayerPainter.h"
#include "paint/SphereCast.h"
#include "paint/StrokePoint.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"

#include <cmath>
#include <limits>

namespace qorv {

namespace {

vec4 uvCastUnit(const vec4& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float d = l > 0.0f ? l : 1.0f;
    return vec4(v.x / d, v.y / d, v.z / d, v.w);
}

vec4 uvCastCross(const vec4& a, const vec4& b)
{
    return vec4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

// Attribute `slot` of vertex `e`, `n` components (zero where the mesh lacks them).
vec4 uvCastAttrib(const Mesh& mesh, uint32_t slot, uint32_t e, uint32_t n)
{
    const float* values = mesh.attrib(slot);
    const uint32_t stride = mesh.components(slot);
    vec4 out;
    float* o = &out.x;
    for (uint32_t c = 0; c < n; ++c)
        o[c] = values && c < stride ? values[uint64_t(e) * stride + c] : 0.0f;
    return out;
}

// The contact of `hit` (its triangle counted from the sub-mesh's first) on `sub`: false,
// with the contact only pointing at the sub-mesh, when its mesh or the triangle cannot be
// read (mesh data is outside input).
bool uvCastSurface(const MeshEditor::TriangleIntersection& hit, SubMeshSceneObject* sub, SurfaceContact& contact)
{
    contact = SurfaceContact();
    contact.subMesh = sub;
    const Mesh* mesh = sub ? sub->getMesh() : nullptr;
    if (!mesh || !mesh->indices)
        return false;
    const uint32_t first = sub->getIndexRange().firstIndex;
    const int64_t k = int64_t(first) + 3 * int64_t(hit.triangle);
    if (k < 0 || uint64_t(k) + 3 > mesh->indexCount) {
        Log::warn("Bad face index in getSurfaceData().  (%i of %i, startIndex = %i)", int(k), int(mesh->indexCount),
                  int(first));
        return false;
    }
    const matrix world = sub->getWorldTransform();
    vec4 P, N, T, B, UV, corner[3];
    for (int i = 0; i < 3; ++i) {
        const uint32_t e = mesh->indices[uint64_t(k) + uint64_t(i)];
        if (e >= mesh->vertexCount)
            return false;
        const float w = hit.weights[i];
        const vec4 p = uvCastAttrib(*mesh, Mesh::AttribPosition, e, 3);
        P = P + p * w;
        N = N + uvCastAttrib(*mesh, Mesh::AttribNormal, e, 3) * w;
        T = T + uvCastAttrib(*mesh, Mesh::AttribTangent, e, 3) * w;
        B = B + uvCastAttrib(*mesh, Mesh::AttribBitangent, e, 3) * w;
        UV = UV + uvCastAttrib(*mesh, Mesh::AttribTexCoord, e, 2) * w;
        corner[i] = world.mulPoint(vec4(p.x, p.y, p.z, 1.0f));
    }
    vec4 face = uvCastUnit(uvCastCross(corner[1] - corner[0], corner[2] - corner[1]));
    face.w = 0.0f;
    contact.faceN = face;
    contact.triIndex = int64_t(first / 3) + int64_t(hit.triangle);
    // The frame's rows: tangent, bitangent, normal and the position, taken to the world.
    const vec4 rows[4] = {world.mulVector(vec4(T.x, T.y, T.z, 0.0f)), world.mulVector(vec4(B.x, B.y, B.z, 0.0f)),
                          world.mulVector(vec4(N.x, N.y, N.z, 0.0f)), world.mulPoint(vec4(P.x, P.y, P.z, 1.0f))};
    for (int i = 0; i < 4; ++i)
        contact.setFrameRow(i, rows[i]);
    contact.hitPos = rows[3];
    contact.normal = uvCastUnit(rows[2]);
    contact.tangent = uvCastUnit(rows[0]);
    contact.bitang = uvCastUnit(rows[1]);
    contact.refNorm = uvCastUnit(contact.normal);
    // A mirrored tangent frame: the first axis is made from the bitangent and the normal.
    const vec4 tb = uvCastCross(contact.tangent, contact.bitang);
    if (tb.x * contact.normal.x + tb.y * contact.normal.y + tb.z * contact.normal.z < 0.0f)
        contact.setFrameRow(0, uvCastCross(contact.bitang, contact.normal));
    contact.mat.orthoNormalize();
    contact.uv = vec4(UV.x, UV.y, 0.0f, 0.0f);
    contact.hitBary = vec4(hit.weights[0], hit.weights[1], hit.weights[2], 0.0f);
    return true;
}

}  // namespace

bool LayerPaintSupport::traceUV(const vec4& uv, MeshEditor::TriangleIntersection& hit, SubMeshSceneObject*& hitSubMesh,
                                SubMeshSceneObject* only)
{
    hit = MeshEditor::TriangleIntersection();
    hit.distance = std::numeric_limits<float>::infinity();
    hitSubMesh = nullptr;
    vec4 at = uv;
    std::vector<SubMeshSceneObject*> candidates;
    LayerProject* project = LayerProject::selected;
    if (project && project->options.tmode == LayerProject::kTileModeMultipleSets) {
        // A texture set per material: the set whose tile holds the UV casts onto its
        // material's sub-meshes, at the UV within the tile.
        const UDIMTile cell{int32_t(at.x), int32_t(at.y)};
        for (const PaintingTile& tile : project->getPaintingTiles())
            if (tile.getUITile() == cell)
                candidates = LayerPainter::getPaintableMeshesForMaterial(*project, tile.matname);
        at.x -= std::floor(at.x);
        at.y -= std::floor(at.y);
    } else if (project) {
        candidates = LayerPainter::getPaintableMeshesForMaterial(*project, std::string());
    }
    if (only)
        candidates = {only};
    for (SubMeshSceneObject* candidate : candidates) {
        const MeshSceneObject* parent = candidate ? candidate->getParentMesh() : nullptr;
        if (!parent || !parent->getMesh())
            continue;
        const SubMeshIndexRange& range = candidate->getIndexRange();
        const MeshEditor::TriangleIntersection cast =
            MeshEditor::uvCastSingle(parent->getMesh(), vec4(at.x, at.y, 0.0f, 0.0f), range.firstIndex,
                                     range.indexCount);
        // Every UV hit lies at one distance: the first candidate holding the point wins.
        if (cast.hit && cast.distance < hit.distance) {
            hit = cast;
            hitSubMesh = candidate;
        }
    }
    return hitSubMesh != nullptr;
}

bool LayerPaintSupport::UVCast(const vec4& uv, SurfaceContact& contact, const Brush* brush,
                               SubMeshSceneObject* only)
{
    MeshEditor::TriangleIntersection hit;
    SubMeshSceneObject* sub = nullptr;
    if (!traceUV(uv, hit, sub, only))
        return false;
    SurfaceContact cast;
    if (!uvCastSurface(hit, sub, cast))
        return false;
    contact = cast;
    orientContactForBrush(contact, brush, sub);
    return true;
}

SurfaceContact LayerPaintSupport::getSurfaceData(SubMeshSceneObject* subMesh, uint32_t triangle, const vec4& weights)
{
    MeshEditor::TriangleIntersection hit;
    hit.hit = true;
    hit.distance = std::numeric_limits<float>::infinity();
    hit.weights[0] = weights.x;
    hit.weights[1] = weights.y;
    hit.weights[2] = weights.z;
    hit.triangle = triangle;
    SurfaceContact contact;
    if (!uvCastSurface(hit, subMesh, contact)) {
        contact = SurfaceContact();
        contact.subMesh = subMesh;
    }
    return contact;
}

void LayerPaintSupport::orientContactForBrush(SurfaceContact& contact, const Brush* brush, SubMeshSceneObject* hit)
{
    contact.refNorm = contact.normal;
    if (!brush)
        return;
    if (brush->projection.mode() == BrushProjectionMode::TangentWrap)
        doSpherecast(contact.mat, contact.normal * -1.0f, brush, brush->paintSingleSubMesh() ? hit : nullptr,
                     vec4(0, 1, 0, 0));
    contact.refNorm = contact.normal;
    if (brush->projection.referenceNormalMode() == BrushNormalMode::Face)
        contact.refNorm = contact.faceN;
    else if (brush->projection.referenceNormalMode() == BrushNormalMode::Viewer)
        contact.refNorm = contact.frameRow(0);
}

}  // namespace qorv
