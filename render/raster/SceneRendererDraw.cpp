// The renderer base's drawing of one renderable with its material: the material binding
// every renderer and shadow pass shares.

#include "render/SceneRenderer.h"

#include "geometry/MeshBuffer.h"
#include "material/Material.h"
#include "render/RenderState.h"
#include "render/RenderableSet.h"
#include "render/SceneRenderTypes.h"
#include "render/raster/SceneRenderData.h"
#include "rux/src/Buffer.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/States.h"

#include <algorithm>

namespace qorv {

using namespace rux::literals;

void SceneRenderer::drawRenderable(uint32_t pass, RenderState& state, const RenderableInfo& info,
    rux::RasterState* noCull)
{
    const SubMeshRenderable* sub = info.renderable;
    if (!sub || !sub->meshRenderable)
        return;
    const MeshRenderable& mesh = *sub->meshRenderable;
    Material* material = sub->overrideMaterial ? sub->overrideMaterial.get() : sub->material.get();
    MeshBuffer* buffer = mesh.meshBuffer.get();
    if (!material || !buffer || sub->range.indexCount == 0)
        return;
    const bool pushCull = !mesh.cullBackFaces && noCull;
    if (pushCull)
        rux::Render::pushRasterState(noCull);
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push();
    {
        float world[16];
        rux::Mat::multiply(rux::Mat::getModel(), mesh.transform.m, world);
        rux::Mat::load(world);
    }
    state.setMeshRenderable(&mesh);
    material->bindUniforms(pass, &state, 0);
    const int32_t draw[2] = {int32_t(info.index), info.paramOffset};
    rux::Render::setParam2i(RUX_PARAM("uDrawRenderable"), draw);
    if (material->pullsVertices(pass)) {
        // The shader emulates barycentrics from the vertex ID and reads the mesh from raw
        // buffers: those must be bound, and the draw unindexed so the ID runs over the
        // index range. Without them the draw is left out rather than read from nothing.
        if (buffer->bindPulled()) {
            rux::Render::setVertexLayout(nullptr);
            rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
            rux::Render::draw(sub->range.indexCount, sub->range.firstIndex);
        }
    } else {
        // The mesh streams drawn indexed, with the ranges the vertex stage unpacks texture
        // coordinates by.
        buffer->bind();
        rux::Render::drawIndexed(sub->range.indexCount, sub->range.firstIndex);
    }
    material->unbind(pass, 0);
    rux::Mat::pop();
    if (pushCull)
        rux::Render::popRasterState();
}

void SceneRenderer::setMaterialRecord(const SceneRenderData& data, const RenderableInfo& info)
{
    const SceneRenderData::ShadingGroup* group =
        info.shadingGroup < data.groups.size() ? &data.groups[info.shadingGroup] : nullptr;
    // The render data counts whole records; the shaders address words.
    const uint32_t stride = group && group->materialParams ? group->materialParams->getDesc().shaderStride : 0;
    rux::Render::setParam1i(RUX_PARAM("uMaterialRecord"), int32_t(uint32_t(std::max(info.paramOffset, 0)) * stride / 4));
}

}  // namespace qorv
