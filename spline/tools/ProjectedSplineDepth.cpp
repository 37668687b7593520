// The projected spline's depth map: when it is rendered again, over which rectangle of
// the plane, and what paint passes read with it.

#include "core/Hash.h"
#include "image/texture/TextureResource.h"
#include "spline/tools/ProjectedSpline.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <bit>

namespace qorv {

namespace {

constexpr uint16_t kProjectionMapSize = 2048;

} // namespace

bool ProjectedSpline::rebuildProjectionMapMaybe(LayerProject* project) const
{
    Hash hash;
    const matrix transform = plane.transform();
    for (float v : transform.m)
        hash.mix(v);
    hash.mix(project ? project->linkedMeshes.meshesHash : uint64_t(0));
    const std::pair<vec2, vec2> needed = calcPointBounds(0.05f);
    const vec2 coveredSize = projectionMax - projectionMin;
    const vec2 neededSize = needed.second - needed.first;
    const bool covered = coveredSize.x * 0.5f <= neededSize.x && coveredSize.y * 0.5f <= neededSize.y &&
                         needed.second.y <= projectionMax.y && needed.second.x <= projectionMax.x &&
                         projectionMin.x <= needed.first.x && projectionMin.y <= needed.first.y;
    if (covered && hash.get() == projectionHash && projectionMap)
        return true;

    projectionHash = hash.get();
    const std::vector<SubMeshSceneObject*> meshes =
        project ? project->linkedMeshes.meshes : std::vector<SubMeshSceneObject*>();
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
    settings.depthStart = plane.decalDepth * (1.0f - plane.decalDepthFalloff) - plane.decalOffset;
    settings.depthFalloff = plane.decalDepth * plane.decalDepthFalloff;
    settings.offset = 0.0f;
    settings.backfaceAngle = plane.decalBackfaceAngle;
    settings.backfaceFalloff = plane.decalBackfaceFalloff;
    settings.useNormalMap = plane.decalNormalMapForCulling;
    settings.useOcclusion = plane.decalUseOcclusion;
    Projection::bindUniforms(project, tile, projectionMatrix, getViewMatrix(true), projectionMap.get(), settings);
}

} // namespace qorv
