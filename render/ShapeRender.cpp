/*
 * Draws sub-meshes in one flat colour with one of two programs, chosen by whether a second target
 * is written. The constructor makes both programs and the blend state. A render call sets program
 * and colour once, then pushes each renderable's transform, sets the combined matrix and draws its
 * filled or wireframe range.
 */
#include "render/ShapeRender.h"

#include "geometry/MeshBuffer.h"
#include "render/PassStates.h"
#include "render/SceneRenderTypes.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

namespace qorv {

ShapeRender::ShapeRender()
{
    const char* const vertex = "data/shader/scene/shape.vert";
    const char* const pixel = "data/shader/scene/shape.frag";
    mShaders[0] = ShaderResource::create(vertex, pixel, ShaderResourceDesc());
    ShaderResourceDesc secondary;
    secondary.defines.emplace_back("OUTPUT_SECONDARY");
    mShaders[1] = ShaderResource::create(vertex, pixel, secondary);

    createOverBlend(mAlphaBlend, rux::BLEND_SRC_ALPHA);
}

ShapeRender::~ShapeRender() = default;

void ShapeRender::render(Slice<const SubMeshRenderable* const> renderables, const Options& options)
{
    mLastDraws = 0;
    mLastBlended = options.color[3] < 1.0f;
    ShaderResource* shader = mShaders[options.secondaryOutput ? 1 : 0].get();
    // Leaving here is before the first push, so there is no state to undo.
    if (!shader || !shader->finalize())
        return;
    if (mLastBlended)
        rux::Render::pushBlendState(&mAlphaBlend);
    rux::Render::setShader(&shader->getShader());
    rux::Render::setParam4f(RUX_PARAM("uColor"), options.color);
    const int previousMode = rux::Mat::getMode();
    rux::Mat::setMode(rux::Mat::MODEL);
    for (const SubMeshRenderable* renderable : renderables) {
        if (!renderable || !renderable->meshRenderable || !renderable->meshRenderable->meshBuffer)
            continue;
        const MeshBuffer& mesh = *renderable->meshRenderable->meshBuffer;
        // The combined matrix has to be read between this push and its pop, while the model
        // transform lies over the caller's camera.
        rux::Mat::push(renderable->meshRenderable->transform.m);
        rux::Render::setParam44f(RUX_PARAM("uModelViewProjectionMatrix"), rux::Mat::getModelViewProj());
        if (options.wireframe) {
            mesh.bindWireframe();
            rux::Render::drawIndexed(renderable->range.wireframeIndexCount, renderable->range.firstWireframeIndex);
        } else {
            mesh.bind();
            rux::Render::drawIndexed(renderable->range.indexCount, renderable->range.firstIndex);
        }
        rux::Mat::pop();
        ++mLastDraws;
    }
    rux::Mat::setMode(previousMode);
    // Set whatever was drawn, so line drawing does not carry over to later draws.
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    if (mLastBlended)
        rux::Render::popBlendState();
}

}  // namespace qorv
