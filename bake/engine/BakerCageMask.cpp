/*
 * Estimates an offset mask in two draws. The destinations are first gathered twice over, as
 * UV-space meshes to draw and as entries of the trace scene for their rays to hit, and the scene
 * is cut down to those entries. The first draw lays the meshes out over one tile and writes an
 * intermediate texture; the second reads that texture and fills the caller's mask. Everything that
 * can fail comes before the first change of render state, so an early return has nothing to
 * restore there, though the trace scene may by then be reduced or cleared.
 */
#include "bake/engine/Baker.h"

#include "bake/engine/BakerDesc.h"
#include "bake/engine/BakerDestinationMesh.h"
#include "core/Log.h"
#include "render/RayTracingFeatures.h"
#include "render/TraceBackend.h"
#include "render/TraceableMesh.h"
#include "render/TraceableScene.h"
#include "rux/src/Output.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace qorv {

namespace {

// The trace scene's view of the destination's mesh object, or null.
const TraceableMesh* cageMaskTracedParent(const TraceableScene& scene, const SubMeshSceneObject& destination) {
    const MeshSceneObject* parent = destination.getParentMesh();
    if (!parent)
        return nullptr;
    // The match is by the address of the renderable, so a mesh object that the trace scene does
    // not hold gives null and its sub-meshes add nothing for rays to hit.
    for (size_t i = 0; i < scene.meshCount(); ++i)
        if (scene.getMesh(i).mesh && scene.getMesh(i).mesh->getRenderable() == &parent->getRenderable())
            return scene.getMesh(i).mesh;
    return nullptr;
}

}  // namespace

bool Baker::estimateCageMask(TextureResource* offsetMask, TextureResource* directionMask, const BakerGroup& group,
                             TraceableScene* traceScene, const float bounds[6], bool smoothCage,
                             const UDIMTile& tile) const {
    if (!offsetMask || !offsetMask->getTexture().valid(false) || !traceScene)
        return false;
    // The update comes before the backend is fetched and before the lookups below, which walk the
    // scene's mesh list.
    if (!traceScene->update(false, false)) {
        traceScene->clear();
        Log::error("failed to update ray tracing data");
        return false;
    }
    TraceBackend* backend = traceScene->getBackend();
    if (!backend || !ensureDefaultMasks())
        return false;

    // The destinations laid out in UV space, always in world space. Rays go as the bake
    // casts them: along a mesh's bake vectors where it has them (the smooth cage), else
    // its normals; the estimate makes or drops no mesh attribute.
    (void)smoothCage;
    // These own the vertex layouts and buffers that the draw loop uses, so they have to live until
    // the drawing is over.
    std::vector<std::unique_ptr<BakerDestinationMesh>> meshes;
    std::vector<const TraceableMesh*> own;
    for (SubMeshSceneObject* destination : group.destinations) {
        if (!destination)
            continue;
        if (std::unique_ptr<BakerDestinationMesh> mesh = BakerDestinationMesh::build(*destination, true))
            meshes.push_back(std::move(mesh));
        // Tracing works on whole mesh objects while destinations are sub-meshes: two sub-meshes of
        // one object give two draws but a single entry here. A destination that build refused, for
        // example one without UVs, is still entered and can still stop rays.
        const TraceableMesh* traced = cageMaskTracedParent(*traceScene, *destination);
        if (traced && std::find(own.begin(), own.end(), traced) == own.end())
            own.push_back(traced);
    }
    if (meshes.empty())
        return false;
    if (own.empty() || !traceScene->updateForSubset(own, true, false, 0)) {
        Log::error("bake cage mask: the destinations' own meshes could not be traced");
        traceScene->clear();
        return false;
    }

    // The estimate takes the target's size, so the second draw reads and writes matching texels.
    const rux::TextureDesc& targetDesc = offsetMask->getTexture().getDesc();
    rux::TextureDesc td;
    td.width = targetDesc.width;
    td.height = targetDesc.height;
    td.format = rux::PIXEL_FORMAT_RG16;
    td.renderTarget = true;
    rux::Texture estimate;
    rux::Output estimateOutput, targetOutput;
    if (!estimate.create(td) || !estimateOutput.create(&estimate, nullptr) ||
        !targetOutput.create(&offsetMask->getTexture(), nullptr)) {
        Log::error("bake cage mask: no %u x %u estimate (the target must be a render target)", td.width, td.height);
        return false;
    }
    ShaderResourceDesc shaderDesc;
    // The backend fills the description before the shader is created from it, and the feature set
    // must be the one given to bindRayTracing below.
    backend->prepareShader(shaderDesc, RayTracingFeatures());
    SmartReference<ShaderResource> estimateShader =
        ShaderResource::create("data/shader/bake/intersect.vert", "data/shader/bake/cageEstimate.frag", shaderDesc);
    SmartReference<ShaderResource> dilateShader = ShaderResource::create(
        "data/shader/bake/fullscreen.vert", "data/shader/bake/cageDilate.frag", ShaderResourceDesc());
    rux::RasterStateDesc rd;
    rd.cullMode = 0;
    rux::RasterState raster;
    if (!estimateShader || !estimateShader->finalize() || !dilateShader || !dilateShader->finalize() ||
        !raster.create(rd)) {
        Log::error("bake cage mask: the estimate's programs could not be made");
        return false;
    }

    // Kept so the caller's render target can be bound again at the end.
    rux::Output* entryOutput = rux::Render::getOutput();
    rux::Render::setOutput(&estimateOutput);
    // Texels that no triangle covers keep red 0.5, the range as set, and green 0.
    rux::Render::clear(rux::CLEAR_COLOR0, 0.5f, 0, 0, 0);
    rux::Render::pushRasterState(&raster);
    rux::Render::pushBlendState(const_cast<rux::BlendState*>(&mNoBlend));
    rux::Render::setShader(&estimateShader->getShader());
    backend->bindRayTracing(RayTracingFeatures(), rux::SHADER_PIXEL);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    // The tile's UV square fills the target, v = 0 on its first row (as the bake lays out).
    const float layout[4] = {2.0f, -2.0f, -1.0f - 2.0f * (float)tile.u, 1.0f + 2.0f * (float)tile.v};
    // For tile u = 1, v = 0 the layout is 2, -2, -3, 1: u from 1 to 2 maps to -1 to 1, and v from
    // 0 to 1 maps to 1 to -1.
    rux::Render::setParam4f(RUX_PARAM("uScaleBias"), layout);
    const float range[2] = {group.offsetMin, group.offsetMax};
    rux::Render::setParam2f(RUX_PARAM("uTraceOffsetRange"), range);
    // The 0 in the list keeps the epsilon from going negative when the bounds are inverted. A
    // project 10 units across at its widest gets 1e-5.
    const float extent = std::max({bounds[3] - bounds[0], bounds[4] - bounds[1], bounds[5] - bounds[2], 0.0f});
    rux::Render::setParam1f(RUX_PARAM("uEpsilon"), extent * 1e-6f);
    const float tileOrigin[2] = {(float)tile.u, (float)tile.v};
    rux::Render::setParam2f(RUX_PARAM("uMaskTileOrigin"), tileOrigin);
    // The group's own offset masks are not read: the estimate is measured against the plain range.
    rux::Render::setParamTex(RUX_PARAM("tTraceOffsetMask"), &mDefaultOffsetMask);
    rux::Render::setParamTex(RUX_PARAM("tTraceDirectionMask"),
                             directionMask && directionMask->getTexture().valid(false) ? &directionMask->getTexture()
                                                                                       : &mDefaultDirectionMask);
    for (const std::unique_ptr<BakerDestinationMesh>& mesh : meshes) {
        rux::Render::setVertexLayout(&mesh->layout);
        rux::Render::drawIndexed((uint32_t)mesh->indices.size());
    }
    rux::Render::setVertexLayout(nullptr);

    // The output moves off the estimate before the estimate is bound as an input, since a texture
    // cannot be rendered to and sampled in the same draw.
    rux::Render::setOutput(&targetOutput);
    rux::Render::setShader(&dilateShader->getShader());
    rux::Render::setParamTex(RUX_PARAM("tInput"), &estimate);
    const float texel[2] = {1.0f / td.width, 1.0f / td.height};
    rux::Render::setParam2f(RUX_PARAM("uTexelSize"), texel);
    rux::Render::draw(3);
    rux::Render::popBlendState();
    rux::Render::popRasterState();
    rux::Render::setOutput(entryOutput);
    // The estimate texture, the outputs and the mesh buffers are locals, destroyed on return, so
    // this call stays after the last draw.
    rux::Render::finish();
    return true;
}

}  // namespace qorv
