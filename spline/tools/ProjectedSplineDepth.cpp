// The projected spline's depth map: when it is rendered again, over which rectangle of
// the plane, and what paint passes read with it; and where a plane point lands on the
// meshes below it.

#include "core/Hash.h"
#include "geometry/MeshEditor.h"
#include "image/texture/TextureResource.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "spline/tools/EffectSpline.h"
#include "spline/tools/ProjectedSpline.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace qorv {

namespace {

// Texels per side whatever the rectangle's size, so detail depends on how tightly the rectangle
// fits: 4 plane units across give 4 / 2048, about 0.002 units per texel.
constexpr uint16_t kProjectionMapSize = 2048;

// The nearest hit of a world ray on the project's meshes: its world position, texture
// coordinate and sub-mesh. Meshes may be scaled differently, so hits are compared by
// their distance in the world.
struct ProjectMeshHit {
    vec4 position;
    vec4 uv;
    SubMeshSceneObject* submesh = nullptr;
};

// Casts the ray in each parent mesh's local space and brings the hit back to the world before
// comparing. out is written only when a nearer hit is found, so it stays untouched when the result
// is false.
bool castOntoProjectMeshes(const LayerProject& project, const vec4& origin, const vec4& direction,
                           ProjectMeshHit& out)
{
    float nearest = INFINITY;
    for (SubMeshSceneObject* submesh : project.linkedMeshes.meshes) {
        const MeshSceneObject* parent = submesh ? submesh->getParentMesh() : nullptr;
        Mesh* mesh = parent ? parent->getMesh().get() : nullptr;
        if (!mesh || !mesh->indices)
            continue;
        const matrix& world = parent->getRenderable().transform;
        matrix inverse = world;
        // A transform that cannot be inverted, such as one scaled to zero, has no local space to
        // cast in, so its mesh is skipped.
        if (!inverse.invertAffine())
            continue;
        const SubMeshIndexRange& range = submesh->getIndexRange();
        const MeshEditor::TriangleIntersection hit =
            MeshEditor::rayIntersectWithTree(mesh, inverse.mulPoint(origin),
                                             inverse.mulVector(direction), !parent->getRenderable().cullBackFaces,
                                             range.firstIndex, range.indexCount);
        const float* corners[3] = {};
        const float* texCoords[3] = {};
        // hit.triangle counts from the start of the sub-mesh's range, while getTriangle counts
        // from the start of the mesh: with firstIndex 300, hit triangle 4 is mesh triangle 104.
        if (!hit.hit || !MeshEditor::getTriangle(mesh, range.firstIndex / 3 + hit.triangle, corners, texCoords) ||
            !corners[0] || !corners[1] || !corners[2])
            continue;
        vec4 local(0.0f, 0.0f, 0.0f, 1.0f), uv(0.0f, 0.0f, 0.0f, 1.0f);
        for (int k = 0; k < 3; ++k) {
            // Corners are added with w = 0, so local keeps the w = 1 it started with and
            // transforms as a point.
            local = local + vec4(corners[k][0], corners[k][1], corners[k][2], 0.0f) * hit.weights[k];
            // A mesh without texture coordinates still counts as a hit; its uv stays (0, 0).
            if (texCoords[k])
                uv = uv + vec4(texCoords[k][0], texCoords[k][1], 0.0f, 0.0f) * hit.weights[k];
        }
        const vec4 at = world.mulPoint(local);
        const vec4 gap = at - origin;
        const float distance = gap.x * gap.x + gap.y * gap.y + gap.z * gap.z;
        // Written as a negation so that a NaN distance is rejected too. Of two equal distances the
        // first mesh wins.
        if (!(distance < nearest))
            continue;
        nearest = distance;
        out.position = vec4(at.x, at.y, at.z, 1.0f);
        out.uv = uv;
        out.submesh = submesh;
    }
    return std::isfinite(nearest);
}

} // namespace

bool ProjectedSpline::UIProjectPointProtected(const vec4& planePoint, vec4& out, bool uv) const
{
    const LayerProject* project = LayerProject::selected;
    const auto* layer = project ? dynamic_cast<const EffectSpline*>(LayerUtil::getEditorEffect()) : nullptr;
    if (!layer || layer->spline.get() != this)
        return false;
    const matrix t = plane.transform();
    const vec4 origin = t * planePoint;
    // The plane's z column negated. It carries the plane's scale, which does no harm because hits
    // are compared by world distance and not by ray parameter.
    const vec4 down(-t.m[8], -t.m[9], -t.m[10], -t.m[11]);
    ProjectMeshHit hit;
    // Only the nearest hit is asked about, so an unpaintable mesh in front blocks a paintable one
    // behind it.
    if (!castOntoProjectMeshes(*project, origin, down, hit) || !LayerUtil::submeshIsPaintable(hit.submesh->id))
        return false;
    out = uv ? hit.uv : hit.position;
    out.w = 1.0f;
    return true;
}

// The map, its matrix and its rectangle are replaced together; bindProjectionUniforms passes on
// the stored map and matrix without checking them, so this has to run first.
bool ProjectedSpline::rebuildProjectionMapMaybe(LayerProject* project) const
{
    // The points are left out of the hash: moving one inside the covered rectangle keeps the map.
    Hash hash;
    const matrix transform = plane.transform();
    for (float v : transform.m)
        hash.mix(v);
    hash.mix(project ? project->linkedMeshes.meshesHash : uint64_t(0));
    // Checked with a smaller margin than the 0.25 used for rendering, so small edits do not render
    // again. For points spanning 1 unit, 1.1 is needed and 1.5 is rendered, leaving 0.2 to spare
    // on each side.
    const std::pair<vec2, vec2> needed = calcPointBounds(0.05f);
    const vec2 coveredSize = projectionMax - projectionMin;
    const vec2 neededSize = needed.second - needed.first;
    // The half-size tests drop a map grown too coarse: a rectangle 1.5 wide is kept while at least
    // 0.75 is needed.
    const bool covered = coveredSize.x * 0.5f <= neededSize.x && coveredSize.y * 0.5f <= neededSize.y &&
                         needed.second.y <= projectionMax.y && needed.second.x <= projectionMax.x &&
                         projectionMin.x <= needed.first.x && projectionMin.y <= needed.first.y;
    if (covered && hash.get() == projectionHash && projectionMap)
        return true;

    projectionHash = hash.get();
    const std::vector<SubMeshSceneObject*> meshes =
        project ? project->linkedMeshes.meshes : std::vector<SubMeshSceneObject*>();
    // With projectionMap null the early return above cannot be taken, so later calls come back
    // here until meshes are linked.
    if (meshes.empty()) {
        projectionMin = projectionMax = vec2(0.0f, 0.0f);
        projectionMap = nullptr;
        projectionMatrix = matrix();
        return true;
    }
    rux::TextureDesc desc;
    desc.width = desc.height = kProjectionMapSize;
    desc.mipLevels = 1;
    desc.format = rux::PIXEL_FORMAT_R_FLOAT32;
    desc.renderTarget = true;
    SmartReference<TextureResource> map = TextureResource::create(desc, nullptr, 0, 0);
    if (map)
        map->getTexture().setDebugName("Projected Spline Depth");
    const std::pair<vec2, vec2> bounds = calcPointBounds(0.25f);
    projectionMin = bounds.first;
    projectionMax = bounds.second;
    const float w = projectionMax.x - projectionMin.x, h = projectionMax.y - projectionMin.y;
    matrix p;
    for (float& v : p.m)
        v = 0.0f;
    // Scale and shift take the rectangle to -1..1 on both axes. For x from -1 to 3, w is 4, the
    // scale 0.5 and the shift -0.5, so -1 maps to -1 and 3 to 1.
    p.m[0] = 2.0f / w;
    p.m[5] = 2.0f / h;
    // Depths 0 to 99 in front of the plane, until the fit narrows them to the meshes.
    p.m[10] = std::bit_cast<float>(0xBC257EB5u);
    p.m[12] = -(projectionMin.x + projectionMax.x) / w;
    p.m[13] = -(projectionMin.y + projectionMax.y) / h;
    p.m[14] = -0.0f;
    p.m[15] = 1.0f;
    Projection::renderDepthMap(p, getViewMatrix(true), meshes, map.get(), true);
    projectionMap = map;
    // Stored after the render because the fit changes p's depth range, and paint passes must read
    // the map with the range it was drawn with.
    projectionMatrix = p;
    return true;
}

void ProjectedSpline::preprocess(DiscretizedSpline::BuildParams params) const
{
    rebuildProjectionMapMaybe(params.project);
    SplineBase::preprocess(params);
}

void ProjectedSpline::bindProjectionUniforms(LayerProject* project, UDIMTile tile) const
{
    Projection::ProjectionSettings settings;
    // Depths count from the plane, which sits at minus decalOffset from the projector, hence the
    // subtraction. With depth 0.5, falloff 0.25 and offset -0.1, the fade starts at 0.375 + 0.1 =
    // 0.475 and runs for 0.125, ending at 0.6.
    settings.depthStart = plane.decalDepth * (1.0f - plane.decalDepthFalloff) - plane.decalOffset;
    settings.depthFalloff = plane.decalDepth * plane.decalDepthFalloff;
    // Zero because depthStart and the plane's transform already include decalOffset; passing it
    // here would count it again.
    settings.offset = 0.0f;
    settings.backfaceAngle = plane.decalBackfaceAngle;
    settings.backfaceFalloff = plane.decalBackfaceFalloff;
    settings.useNormalMap = plane.decalNormalMapForCulling;
    settings.useOcclusion = plane.decalUseOcclusion;
    Projection::bindUniforms(project, tile, projectionMatrix, getViewMatrix(true), projectionMap.get(), settings);
}

} // namespace qorv
