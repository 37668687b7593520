/*
 * Renders the depth of a set of meshes as seen from a projection plane, and hands that map with
 * the matrices and settings to a paint shader. renderDepthMap may first call fitDepthRange, which
 * rewrites the caller's projection in place, so bindUniforms has to get that same fitted matrix
 * for its depths to agree with the map. Rendering ends with no shader bound; a paint pass
 * therefore binds its own shader after it and before bindUniforms.
 */
#include "spline/tools/Projection.h"

#include "core/AxisBounds.h"
#include "geometry/MeshBuffer.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/InputMap.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Both the fit and the draw filter through this test, so a hidden or null entry neither stretches
// the depth range nor leaves a mark in the map.
bool projectionMeshDrawn(const SubMeshSceneObject* sub)
{
    return sub && !sub->hidden;
}

// The inverse transpose keeps normals perpendicular to their surface under uneven scale: with x
// doubled, a normal's x is halved. A matrix that can't be inverted gives the default matrix
// instead.
matrix projectionNormalMatrix(const matrix& m)
{
    matrix inverse = m;
    if (!inverse.invertAffine())
        return matrix();
    matrix t;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            t.m[c * 4 + r] = inverse.m[r * 4 + c];
    return t;
}

// The depth program, kept until the device goes.
struct ProjectionDepthProgram;

} // namespace

bool Projection::fitDepthRange(matrix& projection, const matrix& view, const std::vector<SubMeshSceneObject*>& meshes)
{
    // Starting inside out lets the first corner set both ends. If no mesh counts, the clamped
    // range runs from 1e9 to 0 and is refused below.
    float nearest = 1e9f, farthest = -1e9f;
    for (const SubMeshSceneObject* sub : meshes) {
        const AxisBounds* bounds = projectionMeshDrawn(sub) ? sub->getBounds() : nullptr;
        // Written as a negation so that NaN bounds are skipped along with inverted ones.
        if (!bounds || !(bounds->min.x <= bounds->max.x))
            continue;
        for (int corner = 0; corner < 8; ++corner) {
            const vec4 p((corner & 1) ? bounds->max.x : bounds->min.x, (corner & 2) ? bounds->max.y : bounds->min.y,
                         (corner & 4) ? bounds->max.z : bounds->min.z, 1.0f);
            const float depth = -view.mulPoint(p).z;
            nearest = std::min(nearest, depth);
            farthest = std::max(farthest, depth);
        }
    }
    // A flat mesh parallel to the plane has no range of its own: at depth 2 it is widened to
    // 1.99995 to 2.00005, which makes the scale below about 1e4 instead of infinite.
    if (std::fabs(farthest - nearest) < 1e-4f) {
        nearest -= 5e-5f;
        farthest += 5e-5f;
    }
    const float nearClamped = std::max(0.0f, nearest), farClamped = std::max(0.0f, farthest);
    // Nothing in front of the plane, or no mesh at all: no range to fit, and dividing
    // by it would fill the projection with infinities.
    if (!(farClamped > nearClamped))
        return false;
    // The row maps view z to (-z - near) * t. For depths 1.5 to 2, t is 2 and the elements become
    // -2 and -3: z = -1.5 gives 0 and z = -2 gives 1.
    const float t = 1.0f / (farClamped - nearClamped);
    projection.m[10] = -t;
    projection.m[14] = -nearClamped * t;
    return true;
}

void Projection::renderDepthMap(matrix& projection, matrix view, const std::vector<SubMeshSceneObject*>& meshes,
                                TextureResource* target, bool fitDepth)
{
    if (!target || !target->getTexture().valid(false))
        return;
    SmartReference<ShaderResource>& projectionShader = deviceResidentSlot<ProjectionDepthProgram>();
    if (!projectionShader)
        projectionShader = ShaderResource::create("data/shader/paint/layer/splines/meshmap.vert",
                                                  "data/shader/paint/layer/splines/meshmap.frag", ShaderResourceDesc());
    if (!projectionShader || !projectionShader->finalize())
        return;
    projectionShader->getShader().setDebugName("Projector Depth Mapo");
    // The result can be ignored: with no range, the map is drawn with the depth row the caller
    // passed.
    if (fitDepth)
        fitDepthRange(projection, view, meshes);

    const rux::TextureDesc& targetDesc = target->getTexture().getDesc();
    rux::RenderBufferDesc depthDesc;
    depthDesc.width = targetDesc.width;
    depthDesc.height = targetDesc.height;
    depthDesc.format = rux::PIXEL_FORMAT_DEPTH32;
    rux::RenderBuffer depth;
    rux::RasterStateDesc rasterDesc;
    rasterDesc.cullMode = 1;
    rasterDesc.polyWinding = 1;
    rux::DepthStencilStateDesc depthStateDesc;
    depthStateDesc.depthTest = 1;
    depthStateDesc.depthWrite = 1;
    depthStateDesc.depthTestFunc = rux::COMPARE_LESS;
    rux::BlendStateDesc blendDesc;
    blendDesc.blendEnable = 0;
    rux::RasterState raster;
    rux::DepthStencilState depthState;
    rux::BlendState blend;
    rux::Output output;
    // Everything is created before any render state is touched, so a failure can return with no
    // state to undo. The fit above has already been written to the projection by then.
    if (!depth.create(depthDesc) || !raster.create(rasterDesc) || !depthState.create(depthStateDesc) ||
        !blend.create(blendDesc) || !output.create(&target->getTexture(), &depth))
        return;

    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::pushRasterState(&raster);
    rux::Render::pushDepthStencilState(&depthState);
    rux::Render::pushBlendState(&blend);
    // Texels that no mesh covers keep 1, the far end of the fitted range.
    rux::Render::clear(rux::CLEAR_COLOR0 | rux::CLEAR_DEPTH, 1.0f, 1.0f, 1.0f, 1.0f);
    rux::Render::setShader(&projectionShader->getShader());
    rux::Render::setParam44f(RUX_PARAM("uProjectionMatrix"), projection.m);
    rux::Render::setParam44f(RUX_PARAM("uViewMatrix"), view.m);
    for (SubMeshSceneObject* sub : meshes) {
        if (!projectionMeshDrawn(sub))
            continue;
        MeshSceneObject* parent = sub->getParentMesh();
        MeshBuffer* buffer = parent ? parent->getRenderable().meshBuffer.get() : nullptr;
        if (!buffer || sub->getIndexRange().indexCount == 0 || !buffer->bindPulled())
            continue;
        const matrix world = sub->getWorldTransform();
        rux::Render::setParam44f(RUX_PARAM("uModelMatrix"), world.m);
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::draw(sub->getIndexRange().indexCount, sub->getIndexRange().firstIndex);
    }
    // The output and the states are locals bound by address, so they have to be unbound before
    // this function returns; the pops mirror the pushes in reverse.
    rux::Render::setOutput(previous);
    rux::Render::popBlendState();
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
    rux::Render::setShader(nullptr);
}

void Projection::bindUniforms(LayerProject* project, UDIMTile tile, const matrix& projection, const matrix& view,
                              TextureResource* depthMap, ProjectionSettings settings)
{
    rux::Render::setParam44f(RUX_PARAM("uViewMatrix"), view.m);
    const matrix viewNormal = projectionNormalMatrix(view);
    rux::Render::setParam44f(RUX_PARAM("uViewNormalMatrix"), viewNormal.m);
    rux::Render::setParam44f(RUX_PARAM("uProjectionMatrix"), projection.m);
    rux::Render::setParam1f(RUX_PARAM("uBackfaceCos"), std::cos(settings.backfaceAngle / 180.0f * 3.14159f));
    rux::Render::setParam1f(RUX_PARAM("uBackfaceFalloff"), settings.backfaceFalloff);
    rux::Render::setParam1i(RUX_PARAM("uUseOcclusion"), settings.useOcclusion ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uDepthOffset"), settings.offset);
    rux::Render::setParam1f(RUX_PARAM("uDepthStart"), settings.depthStart);
    rux::Render::setParam1f(RUX_PARAM("uDepthFalloff"), settings.depthFalloff);
    const rux::Texture* normal = LayerUtil::getFlatNormalTexture();
    rux::Render::setParam1i(RUX_PARAM("uUseNormalMap"), settings.useNormalMap ? 1 : 0);
    if (project && settings.useNormalMap) {
        InputMap* map = project->getInputMap(2, false);
        // A project without the map, its texture set or a valid texture for this tile keeps the
        // flat normal, while uUseNormalMap still says 1.
        TextureResource* tileTexture = map && map->textureSet ? map->textureSet->at(tile) : nullptr;
        if (tileTexture && tileTexture->getTexture().valid(false))
            normal = &tileTexture->getTexture();
    }
    if (normal)
        rux::Render::setParamTex(RUX_PARAM("tProjectionNormal"), normal);
    const rux::Texture* depth = depthMap && depthMap->getTexture().valid(false) ? &depthMap->getTexture()
                                                                                  : LayerUtil::getWhiteTexture();
    if (depth)
        rux::Render::setParamTex(RUX_PARAM("tProjectionDepth"), depth);
}

} // namespace qorv
