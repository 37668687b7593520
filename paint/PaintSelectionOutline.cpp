/*
 * Draws the outline in two passes that meet in the frame backing's scratch colour: a prepass
 * renders the linked meshes into it, then a six-vertex pass over the previous output samples it as
 * the mask. The entry point returns early when it has nothing to draw or lacks programs or
 * targets; from its first push onward it runs straight through, which keeps pushes and pops
 * paired. Programs, states and the black mask sit in one slot shared between calls, filled on
 * demand and emptied by a device release hook.
 */
#include "paint/PaintSelectionOutline.h"

#include "geometry/MeshBuffer.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/UDIMSampleParams.h"
#include "render/FrameBacking.h"
#include "rux/src/Context.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"

#include <cmath>
#include <memory>
#include <utility>

namespace qorv {

using namespace rux::literals;

namespace {

// The outline's programs and states: made on the first outline, kept until the device goes.
struct OutlineResources {
    SmartReference<ShaderResource> prepass;      // one mask per tile
    SmartReference<ShaderResource> udimPrepass;  // every tile through the look-up tables
    SmartReference<ShaderResource> outline;
    rux::Texture black;  // the mask of a tile without a selection: nothing selected
    rux::DepthStencilState prepassDepth;
    rux::DepthStencilState noDepth;
    rux::BlendState blend;
    rux::RasterState noCull;
};

std::unique_ptr<OutlineResources>& outlineSlot()
{
    static std::unique_ptr<OutlineResources> sResources;
    return sResources;
}

OutlineResources* outlineResources()
{
    std::unique_ptr<OutlineResources>& slot = outlineSlot();
    if (!slot) {
        // Everything is built into a local first. If one piece fails, the function returns null,
        // the local frees what was made, the slot stays empty and the next call tries again from
        // the start.
        auto made = std::make_unique<OutlineResources>();
        const ShaderResourceDesc plain;
        ShaderResourceDesc udim;
        udim.defines.emplace_back("UDIM_PREPASS");
        made->prepass = ShaderResource::create("data/shader/paint/ui/selectionoutlineprepass.vert",
                                               "data/shader/paint/ui/selectionoutlineprepass.frag", plain);
        made->udimPrepass = ShaderResource::create("data/shader/paint/ui/selectionoutlineprepass.vert",
                                                   "data/shader/paint/ui/selectionoutlineprepass.frag", udim);
        made->outline = ShaderResource::create("data/shader/paint/ui/selectionoutline.vert",
                                               "data/shader/paint/ui/selectionoutline.frag", plain);
        // Named as the frame profiler and the device's debug tools show them.
        const std::pair<ShaderResource*, const char*> names[] = {
            {made->prepass.get(), "Selection Outline Prepass"},
            {made->udimPrepass.get(), "Selection Outline Prepass--UDIM"},
            {made->outline.get(), "Selection Outline"}};
        for (const auto& [shader, name] : names)
            if (shader)
                shader->setDebugName(name);
        rux::TextureDesc blackDesc;
        blackDesc.width = blackDesc.height = 1;
        blackDesc.format = rux::PIXEL_FORMAT_R8;
        const uint8_t zero[4] = {0, 0, 0, 0};
        rux::DepthStencilStateDesc prepassDepth;  // test "less", writes on
        rux::DepthStencilStateDesc noDepth;
        noDepth.depthTest = 0;
        noDepth.depthWrite = 0;
        rux::BlendStateDesc blend;
        // Colour is source times alpha plus destination times one minus alpha: black at alpha 0.5
        // over grey 128 leaves 64. The alpha channel takes the source with factor one, so an
        // opaque target stays opaque: 0.5 + 1 * (1 - 0.5) = 1.
        blend.blendEnable = 1;
        blend.srcColor = rux::BLEND_SRC_ALPHA;
        blend.dstColor = rux::BLEND_ONE_MINUS_SRC_ALPHA;
        blend.srcAlpha = rux::BLEND_ONE;
        blend.dstAlpha = rux::BLEND_ONE_MINUS_SRC_ALPHA;
        rux::RasterStateDesc noCull;
        noCull.cullMode = 0;
        if (!made->prepass || !made->udimPrepass || !made->outline || !made->black.create(blackDesc, zero) ||
            !made->prepassDepth.create(prepassDepth) || !made->noDepth.create(noDepth) ||
            !made->blend.create(blend) || !made->noCull.create(noCull))
            return nullptr;
        made->black.setDebugName("Selection Outline Black");
        slot = std::move(made);
        // Registered in the same step that fills the slot. The lambda captures nothing and finds
        // the slot through outlineSlot(), so it holds no pointer that could go stale.
        RenderDevice::addReleaseHook([] { outlineSlot().reset(); });
    }
    OutlineResources* res = slot.get();
    // Asked on each call, not just the first: while a program does not finalize, the caller gets
    // null and skips the outline, but the resources stay in the slot for the next attempt.
    return res->prepass->finalize() && res->udimPrepass->finalize() && res->outline->finalize() ? res : nullptr;
}

// Draws one sub-mesh of the prepass from its mesh's pulled buffers; false when it has none.
bool drawPrepassSubMesh(const SubMeshSceneObject* sub)
{
    MeshSceneObject* parent = sub ? sub->getParentMesh() : nullptr;
    MeshBuffer* buffer = parent ? parent->getRenderable().meshBuffer.get() : nullptr;
    // A null sub-mesh has already become a null buffer, so the first test stops before sub is
    // read. Binding comes last, so a sub-mesh without indices leaves the bindings alone.
    if (!buffer || sub->getIndexRange().indexCount == 0 || !buffer->bindPulled())
        return false;
    rux::Render::setParam44f("uModelMatrix"_sp, parent->getWorldTransform().m);
    // No vertex layout: the vertices come from the buffers that bindPulled() bound, and only the
    // index range is passed to the draw.
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(sub->getIndexRange().indexCount, sub->getIndexRange().firstIndex);
    return true;
}

}  // namespace

float selectionOutlinePhase(double clockSeconds)
{
    if (!std::isfinite(clockSeconds))
        return 0.0f;
    // Taking the floor rather than truncating keeps the dashes moving forward for negative clocks:
    // -0.25 gives 0.75. For a tiny negative such as -1e-20 the difference rounds to exactly 1.0,
    // which the range test below turns into 0.
    const double phase = clockSeconds - std::floor(clockSeconds);
    return phase >= 0.0 && phase < 1.0 ? float(phase) : 0.0f;
}

float selectionOutlineFlip(bool textureOriginTopLeft, bool prepassRan)
{
    // Two equal flags give 1, two different ones -1. The draw below passes true for prepassRan, so
    // there the sign follows the device: 1 for a top-left texture origin, -1 otherwise.
    return textureOriginTopLeft == prepassRan ? 1.0f : -1.0f;
}

PaintSelectionOutlineStats drawPaintSelectionOutline(const LayerProject& project, FrameBacking& backing,
                                                     const PaintSelectionOutlineParams& params)
{
    PaintSelectionOutlineStats stats;
    if (!project.hasPixelSelection() || !RenderDevice::isBooted())
        return stats;
    const SmartReference<TextureResourceSet> set = project.getPixelSelectionSet();
    if (!set)
        return stats;
    OutlineResources* res = outlineResources();
    if (!res)
        return stats;
    // The scratch colour keeps its alpha (coverage): a compact float target has none.
    backing.allocateScratchBuffer(true, false);
    if (!backing.scratchColor.valid(false) || !backing.scratchOutput.valid(false))
        return stats;

    float viewProjection[16];
    const float* vp = params.viewProjection ? params.viewProjection : rux::Mat::getModelViewProj();
    // Copied before the output and states change, so either prepass branch uploads the matrix as
    // it stood on entry, wherever vp points.
    for (int i = 0; i < 16; ++i)
        viewProjection[i] = vp[i];

    rux::Render::pushProfileGroup("Selection Outline");
    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect previousRect = rux::Render::getViewRect();

    // The prepass: the selection where it lies on the meshes.
    rux::Render::pushDepthStencilState(&res->prepassDepth);
    rux::Render::pushRasterState(&res->noCull);
    rux::Render::setOutput(&backing.scratchOutput);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    // Alpha 0 marks the whole target as uncovered until a mesh writes to it, and depth 1 is the
    // far end, so the "less" test lets the first surface in front of it pass.
    rux::Render::clear(rux::CLEAR_COLOR0 | rux::CLEAR_DEPTH, 0, 0, 0, 0, 1.0f);
    if (project.options.tmode == LayerProject::kTileModeMultipleSets) {
        // One texture set per material: every tile's meshes have their UVs in the unit
        // square, so each tile is drawn with its own mask.
        rux::Render::setShader(&res->prepass->getShader());
        rux::Render::setParam44f("uViewProjectionMatrix"_sp, viewProjection);
        for (const PaintingTile& tile : project.getPaintingTiles()) {
            const TextureResource* mask = project.getPixelSelection(tile.tile);
            // A tile without a usable mask is still drawn, with the black texture: its surface
            // then counts as covered but unselected and gets dimmed. Skipping it would leave it
            // looking like background.
            const bool hasMask = mask && mask->getTexture().valid(false);
            if (!hasMask)
                ++stats.blackTiles;
            rux::Render::setParamTex("tSelectionMask"_sp, hasMask ? &mask->getTexture() : &res->black);
            for (const SubMeshSceneObject* sub : project.linkedMeshes.getTileMeshes(tile.tile))
                stats.prepassDraws += drawPrepassSubMesh(sub) ? 1u : 0u;
        }
    } else {
        // The UVs name the tile: every tile in one pass through the look-up tables, which
        // stay bound until the draws are recorded.
        rux::Render::setShader(&res->udimPrepass->getShader());
        rux::Render::setParam44f("uViewProjectionMatrix"_sp, viewProjection);
        // The binding set needs a name although nothing reads it: an unnamed temporary would be
        // destroyed at the end of this statement, before the loop draws.
        [[maybe_unused]] const rux::GlobalBindingSet masks = shader::bindUDIMSampleParams(set.get(), true);
        for (const SubMeshSceneObject* sub : project.linkedMeshes.meshes)
            stats.prepassDraws += drawPrepassSubMesh(sub) ? 1u : 0u;
    }
    rux::Render::popRasterState();
    rux::Render::popDepthStencilState();

    // The outline over what was there: no depth, so only the prepass's coverage decides.
    rux::Render::setOutput(previous);
    rux::Render::setViewRect(previousRect);
    rux::Render::pushRasterState(&res->noCull);
    rux::Render::pushBlendState(&res->blend);
    rux::Render::pushDepthStencilState(&res->noDepth);
    rux::Render::setShader(&res->outline->getShader());
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float offset[2] = {0.0f, 0.0f};
    const float scaleBias[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    rux::Render::setParamTex("tMask"_sp, &backing.scratchColor);
    rux::Render::setParam1f("uPhase"_sp, selectionOutlinePhase(params.clockSeconds));
    rux::Render::setParam44f("uMatrix"_sp, kIdentity);
    rux::Render::setParam2f("uOffset"_sp, offset);
    rux::Render::setParam1f("uFlip"_sp, selectionOutlineFlip(rux::Render::getContext().textureOriginTopLeft, true));
    rux::Render::setParam1f("uEdgeThreshold"_sp, 0.01f);
    rux::Render::setParam1f("uMaskOpacity"_sp, params.maskOpacity);
    rux::Render::setParam4f("uScaleBias"_sp, scaleBias);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(6, 0);
    rux::Render::popDepthStencilState();
    rux::Render::popBlendState();
    rux::Render::popRasterState();
    rux::Render::setShader(nullptr);
    rux::Render::popProfileGroup();
    // Set even when prepassDraws is 0: it reports that the passes ran, not that a mesh was found.
    stats.drawn = true;
    return stats;
}

}  // namespace qorv
