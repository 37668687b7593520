/*
 * Draws the paintable meshes as the brush sees them into a square scope, then runs a second pass
 * over that scope to write the compensation map. Both passes use one set of device objects, built
 * on first need and held in a single slot, so each dab overwrites the result of the one before. A
 * dab generates the map first; the getter then hands out the latest one without drawing. Releasing
 * empties the slot, which ends the life of every texture pointer handed out earlier, and the next
 * dab builds the set again.
 */
#include "paint/CompensationMap.h"

#include "core/Log.h"
#include "geometry/MeshBuffer.h"
#include "paint/Brush.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"

#include <memory>

namespace qorv {

namespace {

// Made on the first dab that needs them, kept until the device goes.
struct CompensationResources {
    rux::RasterState raster;
    rux::DepthStencilState depth;
    rux::BlendState blend;
    rux::Texture scopeColor;
    rux::Texture scopePosition;
    rux::Texture mCompensationMap;
    rux::RenderBuffer depthBuffer;
    // The outputs are created from pointers to the textures and the depth buffer above. Keeping
    // them all in one heap object means those addresses stay put when the owning pointer moves
    // into the slot, and declaring the outputs later means they are destroyed before what they
    // attach.
    rux::Output scope;
    rux::Output crawl;
    SmartReference<ShaderResource> mCompensationPrepassShader;
    SmartReference<ShaderResource> mCompensationGenShader;
    // Tells a map that has been drawn from targets that merely exist; set at the end of a complete
    // generation.
    bool generated = false;
};

// Returned by reference so that callers can fill or empty the one shared slot.
std::unique_ptr<CompensationResources>& compensationSlot()
{
    static std::unique_ptr<CompensationResources> sResources;
    return sResources;
}

// Returns the shared objects ready to draw with, or null. The flag for the log message covers both
// failure paths and is not reset by a release, so at most one of the two messages appears in the
// life of the process.
CompensationResources* compensationResources()
{
    static bool sReported = false;
    std::unique_ptr<CompensationResources>& slot = compensationSlot();
    if (!slot) {
        // Everything is built in a local object and moved into the slot only once complete. A
        // failure part way destroys the partial set and leaves the slot empty, so the next dab
        // tries again from the start.
        auto made = std::make_unique<CompensationResources>();
        rux::RasterStateDesc raster;
        raster.cullMode = 0;
        rux::DepthStencilStateDesc depth;
        depth.depthTest = 1;
        depth.depthWrite = 1;
        rux::BlendStateDesc blend;
        blend.blendEnable = 0;
        blend.writeMask = 0x0F;
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(BrushCompensationMap::kSide);
        desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
        desc.renderTarget = true;
        rux::RenderBufferDesc depthDesc;
        depthDesc.width = depthDesc.height = uint16_t(BrushCompensationMap::kSide);
        depthDesc.format = rux::PIXEL_FORMAT_DEPTH32;
        made->mCompensationPrepassShader = ShaderResource::create(
            "data/shader/paint/paintscope.vert", "data/shader/paint/paintscope.frag", ShaderResourceDesc());
        made->mCompensationGenShader = ShaderResource::create("data/shader/paint/quad.vert",
                                                              "data/shader/paint/SSSCrawl.frag", ShaderResourceDesc());
        bool ok = made->raster.create(raster) && made->depth.create(depth) && made->blend.create(blend) &&
                  made->scopeColor.create(desc) && made->scopePosition.create(desc) &&
                  made->mCompensationMap.create(desc) && made->depthBuffer.create(depthDesc) &&
                  made->mCompensationPrepassShader && made->mCompensationGenShader;
        if (ok) {
            rux::OutputDesc scope;
            scope.attachments[rux::RENDER_OUTPUT_COLOR0].texture = &made->scopeColor;
            scope.attachments[rux::RENDER_OUTPUT_COLOR1].texture = &made->scopePosition;
            scope.attachments[rux::RENDER_OUTPUT_DEPTH].renderBuffer = &made->depthBuffer;
            ok = made->scope.create(scope) && made->crawl.create(&made->mCompensationMap, nullptr);
        }
        if (!ok) {
            if (!sReported)
                Log::error("Paint: the device refused the compensation map's targets or programs; "
                           "occlusion and distortion compensation are off");
            sReported = true;
            return nullptr;
        }
        slot = std::move(made);
        RenderDevice::addReleaseHook(&BrushCompensationMap::release);
    }
    // Checked on every call, not just after creation, because a shader resource can exist while
    // its program does not build. A failure here keeps the slot filled, so later dabs test the
    // programs again without making new targets.
    if (!slot->mCompensationPrepassShader->finalize() || !slot->mCompensationGenShader->finalize()) {
        if (!sReported)
            Log::error("Paint: data/shader/paint/paintscope or SSSCrawl.frag does not build; "
                       "occlusion and distortion compensation are off");
        sReported = true;
        return nullptr;
    }
    return slot.get();
}

}  // namespace

// The returned pointer and the one stored in scopeColor both refer to the shared textures: their
// contents last until the next dab and the textures until release. On a null return scopeColor is
// left unwritten, so the caller must test the result first.
const rux::Texture* BrushCompensationMap::generateCompensationMap(const GPUSplot& dab, const Brush& brush,
                                                                  const std::vector<PaintMeshDraw>& meshes,
                                                                  const SubMeshSceneObject* only,
                                                                  const rux::Texture** scopeColor)
{
    CompensationResources* res = compensationResources();
    if (!res)
        return nullptr;
    rux::Render::pushProfileGroup("LayerPainter Compensation Map");
    // Remembered so the caller's output can be put back at the end. The shader is not remembered:
    // it is left null, and the caller has to set its own before drawing again.
    rux::Output* previous = rux::Render::getOutput();
    // Row 0 at tip y = -kReach whatever the context's row order, as the paint program reads it.
    const float rowSign = rux::Render::getContext().textureOriginTopLeft ? -1.0f : 1.0f;

    rux::Render::pushProfileGroup("Scope");
    rux::Render::pushRasterState(&res->raster);
    rux::Render::pushDepthStencilState(&res->depth);
    rux::Render::pushBlendState(&res->blend);
    rux::Render::setOutput(&res->scope);
    // Texels that no mesh covers keep zero in both colour targets, alpha included.
    rux::Render::clear(rux::CLEAR_COLOR_ALL | rux::CLEAR_DEPTH, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    rux::Render::setShader(&res->mCompensationPrepassShader->getShader());
    // The right-hand matrix applies first, so world space goes to dab space and then through the
    // projection. It does not depend on the mesh, so one upload serves the whole loop.
    const matrix modelBrush = dab.projection.mul44(dab.worldToDab);
    rux::Render::setParam44f(RUX_PARAM("uModelBrushMatrix"), modelBrush.m);
    rux::Render::setParam44f(RUX_PARAM("uScopeTipMatrix"), dab.tipTransform.m);
    rux::Render::setParam1f(RUX_PARAM("uScopeReach"), kReach);
    rux::Render::setParam1f(RUX_PARAM("uScopeDepth"), kDepth);
    rux::Render::setParam1f(RUX_PARAM("uFlip"), rowSign);
    for (const PaintMeshDraw& mesh : meshes) {
        // The bind comes last so that short-circuiting binds only meshes that pass the other
        // tests. A mesh that fails to bind is skipped and the rest still draw; if none is left,
        // the crawl runs over the cleared scope.
        if ((only && mesh.subMesh != only) || !mesh.buffer || mesh.indexCount == 0 || !mesh.buffer->bindPulled())
            continue;
        // Goes from the mesh's own space to dab space, so it has to be rebuilt for each mesh.
        const matrix normal = paintNormalMatrix(dab.worldToDab.mul44(mesh.world));
        rux::Render::setParam44f(RUX_PARAM("uModelMatrix"), mesh.world.m);
        rux::Render::setParam44f(RUX_PARAM("uScopeNormalMatrix"), normal.m);
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::draw(mesh.indexCount, mesh.firstIndex);
    }
    rux::Render::popBlendState();
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
    rux::Render::popProfileGroup();

    rux::Render::pushProfileGroup("Surface Crawl");
    rux::Render::pushBlendState(&res->blend);
    rux::Render::pushRasterState(&res->raster);
    // Switching the output before the scope textures are bound as inputs keeps them from being
    // read and written at the same time.
    rux::Render::setOutput(&res->crawl);
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::setShader(&res->mCompensationGenShader->getShader());
    rux::Render::setParamTex(RUX_PARAM("uScopeColor"), &res->scopeColor);
    rux::Render::setParamTex(RUX_PARAM("uScopePosition"), &res->scopePosition);
    // The flag is the reverse of the brush setting: with distortion compensation off it is 1, and
    // the crawl is told to handle occlusion alone.
    rux::Render::setParam1i(RUX_PARAM("uOcclusionOnly"), brush.projection.distortionCompensation ? 0 : 1);
    const int32_t size[2] = {int32_t(kSide), int32_t(kSide)};
    rux::Render::setParam2i(RUX_PARAM("uScopeSize"), size);
    rux::Render::setParam1f(RUX_PARAM("uCrawlParam"), 1.0f);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    // No vertex layout is set, so the vertex program has to produce the six corners of the two
    // triangles by itself.
    rux::Render::draw(6);
    rux::Render::popRasterState();
    rux::Render::popBlendState();
    rux::Render::popProfileGroup();

    rux::Render::setShader(nullptr);
    rux::Render::setOutput(previous);
    rux::Render::popProfileGroup();
    res->generated = true;
    if (scopeColor)
        *scopeColor = &res->scopeColor;
    return &res->mCompensationMap;
}

const rux::Texture* BrushCompensationMap::getCompensationMap()
{
    const std::unique_ptr<CompensationResources>& slot = compensationSlot();
    return slot && slot->generated ? &slot->mCompensationMap : nullptr;
}

void BrushCompensationMap::release()
{
    compensationSlot().reset();
}

float BrushCompensationMap::deviceMegabytes()
{
    // Goes by whether the targets exist, not by whether a map was drawn into them.
    if (!compensationSlot())
        return 0.0f;
    // Three RGBA float targets and a 32-bit depth buffer.
    const float texels = float(kSide) * float(kSide);
    // With a side of 256 there are 65536 texels: 3 * 65536 * 16 + 65536 * 4 = 3407872 bytes, which
    // is 3.25 MiB.
    return (3.0f * texels * 16.0f + texels * 4.0f) / (1024.0f * 1024.0f);
}

}  // namespace qorv
