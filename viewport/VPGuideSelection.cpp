/*
 * Draws outlines around meshes in two guides, one for the selection, which can fade, and one for
 * the scene's list of outlined objects, in steady yellow. Both render the meshes into the scratch
 * buffer as a mask and then run the same full-screen shader over the main output. The selection
 * guide hashes the meshes it finds to notice a new selection and restart the fade. The outline
 * guide adds a stencil pass that limits its result to pixels passing the scene's depth, and shares
 * one gathered list between its depth query and its draw.
 */
#include "viewport/VPGuideSelection.h"

#include "core/Slice.h"
#include "core/Timer.h"
#include "render/FrameBacking.h"
#include "render/ShapeRender.h"
#include "render/VPDrawParams.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "viewport/VPGuideStates.h"
#include "viewport/ViewportScene.h"

#include <cmath>

namespace qorv {

using namespace rux::literals;

namespace {

constexpr uint64_t kSelectionHashBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kSelectionHashPrime = 0x100000001b3ull;

// Mixes the id in one byte at a time, lowest first. The result depends on the order of the ids, so
// the same meshes met in another order give another hash.
uint64_t mixSelectionHash(uint64_t hash, uint64_t id)
{
    for (int k = 0; k < 8; ++k) {
        hash ^= (id >> (8 * k)) & 0xff;
        hash *= kSelectionHashPrime;
    }
    return hash;
}

// Tests the sub-mesh's own hidden state, not that of its parents; one without bounds is left out
// too.
bool outlinedSubMeshShown(const SubMeshSceneObject* sub)
{
    return !sub->hidden && !(sub->flags & SceneObject::FlagHidden) && sub->getBounds();
}

// Straight alpha over the picture.
void makeOutlineBlend(rux::BlendState& blend)
{
    // The alpha channel uses ONE for the source, so coverage adds up properly: 0.5 drawn over 0.5
    // gives 0.75, where SRC_ALPHA would give 0.5.
    rux::BlendStateDesc desc;
    desc.blendEnable = 1;
    desc.srcColor = rux::BLEND_SRC_ALPHA;
    desc.dstColor = rux::BLEND_ONE_MINUS_SRC_ALPHA;
    desc.srcAlpha = rux::BLEND_ONE;
    desc.dstAlpha = rux::BLEND_ONE_MINUS_SRC_ALPHA;
    blend.create(desc);
}

SmartReference<ShaderResource> outlineShader()
{
    return ShaderResource::create("data/shader/scene/fullscreenAuto.vert", "data/shader/scene/selection.frag",
                                  ShaderResourceDesc());
}

// The full-screen triangle over the main output with the mask bound.
void drawOutlineTriangle(ShaderResource& shader, FrameBacking& backing, const float pixelSize[2],
                         const float color[4], float fill)
{
    shader.finalize();
    rux::Render::setShader(&shader.getShader());
    // Despite the parameter's name, this is the colour of the mask pass.
    rux::Render::setParamTex("tDepth"_sp, &backing.scratchColor);
    rux::Render::setParam2f("uPixelSize"_sp, pixelSize);
    rux::Render::setParam4f("uOutlineColor"_sp, color);
    rux::Render::setParam1f("uFillAmount"_sp, fill);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(3, 0);
}

}  // namespace

// Behaviour 2 stays at full strength, 1 fades and other values give 0. The fourth power drops fast
// at first: 0.32 is left after a quarter of the time and 0.0625 after half.
float VPGuideSelection::fadeFactor(int behavior, double elapsed)
{
    if (behavior == 2)
        return 1.0f;
    // The negated comparison also catches NaN along with a clock reading from before the start.
    if (behavior != 1 || !(elapsed >= 0.0) || elapsed >= kFadeSeconds)
        return 0.0f;
    const float left = 1.0f - float(elapsed) / kFadeSeconds;
    return left * left * left * left;
}

VPGuideSelection::VPGuideSelection() = default;
VPGuideSelection::~VPGuideSelection() = default;

// Runs its body once. Without the shader the guide stays not ready and does not try again.
bool VPGuideSelection::prepare()
{
    if (mPrepared)
        return mReady;
    mPrepared = true;
    mShapes = new ShapeRender();
    mShader = outlineShader();
    makeOutlineBlend(mBlend);
    createGuideOverSurfaceRaster(mRaster);
    createGuideDepthState(mDepth, false, false);
    mReady = mShader != nullptr;
    return mReady;
}

void VPGuideSelection::drawInterface(const VPDrawParams& params)
{
    auto* viewport = dynamic_cast<ViewportScene*>(params.viewport);
    if (!viewport || !params.scene || viewport->getSettings().selectionBehavior == 0)
        return;
    if (FrameBacking* backing = viewport->getFrameBacking())
        draw(*params.scene, *backing, viewport->getSettings().selectionBehavior, AppClock::Current);
}

// The hash is brought up to date before the early exit for an empty or faded selection, so the
// start of a fade is recorded even when nothing is drawn.
void VPGuideSelection::draw(const Scene& scene, FrameBacking& backing, int behavior, double now)
{
    if (behavior == 0)
        return;
    // Holds raw pointers into the scene objects, valid for this call only.
    std::vector<const SubMeshRenderable*> renderables;
    uint64_t hash = kSelectionHashBasis;
    bool hair = false;
    for (const SmartReference<SceneObject>& selected : scene.selection) {
        if (!selected)
            continue;
        // The whole scene selected highlights nothing, and is no change of selection.
        if (selected.get() == scene.root.get())
            return;
        scene.forObjectType<SubMeshSceneObject>(
            [&](SubMeshSceneObject* sub) {
                if (!outlinedSubMeshShown(sub))
                    return;
                renderables.push_back(&sub->getRenderable());
                // Only shown sub-meshes are mixed in, so hiding or showing one within the
                // selection also restarts the fade.
                hash = mixSelectionHash(hash, sub->id);
                hair = hair || sub->getParentGroom() != nullptr;
            },
            selected.get());
    }
    // An empty selection leaves the bare basis as its hash. Deselecting and selecting the same
    // object again therefore restarts the fade, provided a draw happened in between.
    if (hash != mSelectionHash) {
        mSelectionHash = hash;
        mFadeStart = now;
    }
    const float fade = fadeFactor(behavior, now - mFadeStart);
    // prepare stands last so that the resources are not made before there is something to draw.
    if (renderables.empty() || fade <= 0.0f || !prepare())
        return;

    backing.allocateScratchBuffer(true, false);
    rux::Render::setOutput(&backing.scratchOutput);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    // The cleared colour is the mask's background, which the outline shader tells apart from the
    // meshes drawn next.
    rux::Render::clear(rux::CLEAR_COLOR0 | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 0, 0, 0, 0, 1.0f, 0);
    rux::Render::pushRasterState(&mRaster);
    ShapeRender::Options white;
    mShapes->render(Slice<const SubMeshRenderable* const>(renderables.data(), renderables.size()), white);
    rux::Render::popRasterState();

    rux::Render::setOutput(&backing.mainOutput);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::setVertexLayout(nullptr);
    rux::Render::pushBlendState(&mBlend);
    rux::Render::pushDepthStencilState(&mDepth);
    rux::Render::pushRasterState(&mRaster);
    const rux::TextureDesc& mask = backing.scratchColor.getDesc();
    // The size of one mask texel in texture coordinates, 1 / 1920 for a width of 1920; the lower
    // bound of 1 avoids a division by zero.
    const float pixelSize[2] = {1.0f / float(std::max<uint16_t>(mask.width, 1)),
                                1.0f / float(std::max<uint16_t>(mask.height, 1))};
    // The fade travels in the alpha, which the blend state uses to weigh the outline against the
    // picture.
    const float color[4] = {kColor[0] / 255.0f, kColor[1] / 255.0f, kColor[2] / 255.0f, fade};
    // One sub-mesh with a parent groom is enough to give the whole selection the fill of 0.25.
    drawOutlineTriangle(*mShader, backing, pixelSize, color, hair ? 0.25f : 0.0f);
    rux::Render::popRasterState();
    rux::Render::popDepthStencilState();
    rux::Render::popBlendState();
}

VPGuideOutline::VPGuideOutline() = default;
VPGuideOutline::~VPGuideOutline() = default;

bool VPGuideOutline::prepare()
{
    if (mPrepared)
        return mReady;
    mPrepared = true;
    mShapes = new ShapeRender();
    mShader = outlineShader();
    createGuideOverSurfaceRaster(mRaster);
    makeOutlineBlend(mBlend);
    createGuideDepthState(mMaskDepth, false, false);
    // First stencil use: where a mesh passes the depth test, the reference value replaces the
    // stencil. Depth is tested but not written, so the scene's depth stays as it was.
    rux::DepthStencilStateDesc mark;
    mark.depthTest = 1;
    mark.depthWrite = 0;
    mark.depthTestFunc = rux::COMPARE_LESS_EQUAL;
    mark.stencilEnable = 1;
    for (int side = 0; side < 2; ++side) {
        mark.stencilFunc[side] = rux::COMPARE_ALWAYS;
        mark.stencilPass[side] = rux::STENCIL_REPLACE;
        mark.stencilFail[side] = mark.depthFail[side] = rux::STENCIL_KEEP;
    }
    mStencilMark.create(mark);
    // Second use: the full-screen triangle ignores depth and is kept where the stencil equals the
    // reference. Its operations and write mask leave the stencil unchanged.
    rux::DepthStencilStateDesc outline;
    outline.depthTest = 0;
    outline.depthWrite = 0;
    outline.stencilEnable = 1;
    for (int side = 0; side < 2; ++side) {
        outline.stencilFunc[side] = rux::COMPARE_EQUAL;
        outline.stencilPass[side] = outline.stencilFail[side] = outline.depthFail[side] = rux::STENCIL_KEEP;
    }
    outline.stencilWriteMask = 0;
    mOutlineDepth.create(outline);
    // Lets the marking pass draw the meshes without changing the colours of the main output.
    rux::BlendStateDesc none;
    none.writeMask = 0;
    mNoColor.create(none);
    mReady = mShader != nullptr;
    return mReady;
}

// Const because the depth query calls it; the list and its flag act as a cache. The flag is set
// even when nothing was found, so an empty result is not searched for again before the draw.
void VPGuideOutline::gatherRenderables(const Scene& scene) const
{
    mRenderables.clear();
    for (SceneObject* object : scene.outlineObjects) {
        if (!object)
            continue;
        // Stops the search but keeps the meshes gathered from earlier entries, whereas the
        // selection guide draws nothing once it meets the root.
        if (object == scene.root.get())
            break;
        scene.forObjectType<SubMeshSceneObject>(
            [this](SubMeshSceneObject* sub) {
                if (outlinedSubMeshShown(sub))
                    mRenderables.push_back(&sub->getRenderable());
            },
            object);
    }
    mGathered = true;
}

// Gathers ahead of the draw and leaves the list for it. The list holds raw pointers, so the scene
// objects must stay alive until drawInterface has run.
bool VPGuideOutline::interfaceNeedsAccurateDepth(const VPDrawParams& params) const
{
    const auto* viewport = dynamic_cast<const ViewportScene*>(params.viewport);
    if (!viewport || !params.scene || !viewport->getSettings().showGuides)
        return false;
    if (!mGathered)
        gatherRenderables(*params.scene);
    return !mRenderables.empty();
}

void VPGuideOutline::drawInterface(const VPDrawParams& params)
{
    auto* viewport = dynamic_cast<ViewportScene*>(params.viewport);
    FrameBacking* backing = viewport ? viewport->getFrameBacking() : nullptr;
    if (viewport && params.scene && backing && viewport->getSettings().showGuides)
        draw(*params.scene, *backing);
    // Cleared even when nothing was drawn, because the depth query may have filled the list; the
    // next frame must not meet pointers from this one.
    mRenderables.clear();
    mGathered = false;
}

void VPGuideOutline::draw(const Scene& scene, FrameBacking& backing)
{
    // Gathers here if no depth query did so before.
    if (!mGathered)
        gatherRenderables(scene);
    if (mRenderables.empty() || !prepare()) {
        mRenderables.clear();
        mGathered = false;
        return;
    }
    const Slice<const SubMeshRenderable* const> drawn(mRenderables.data(), mRenderables.size());
    rux::Render::pushProfileGroup("VPGuideOutline");
    backing.allocateScratchBuffer(true, false);
    rux::Render::setOutput(&backing.scratchOutput);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    rux::Render::pushDepthStencilState(&mMaskDepth);
    rux::Render::pushRasterState(&mRaster);
    ShapeRender::Options white;
    mShapes->render(drawn, white);
    rux::Render::popRasterState();
    rux::Render::popDepthStencilState();

    // The stencil marks the outlined meshes' pixels that pass the scene's depth.
    rux::Render::setOutput(&backing.mainOutput);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    // Both later passes use this reference: the marking pass writes 255 and the outline pass
    // compares with it, so it must not change between them.
    rux::Render::setStencilReference(255);
    rux::Render::pushBlendState(&mNoColor);
    rux::Render::pushDepthStencilState(&mStencilMark);
    rux::Render::pushRasterState(&mRaster);
    // Draws the same meshes a second time, now against the main output, whose depth the scratch
    // buffer's mask pass did not consult.
    mShapes->render(drawn, white);
    rux::Render::popRasterState();
    rux::Render::popDepthStencilState();
    rux::Render::popBlendState();

    rux::Render::setVertexLayout(nullptr);
    rux::Render::pushBlendState(&mBlend);
    rux::Render::pushDepthStencilState(&mOutlineDepth);
    rux::Render::pushRasterState(&mRaster);
    const rux::Rect view = rux::Render::getViewRect();
    // Taken from the view rectangle, which was set to the whole main output above; the lower bound
    // keeps an empty one from dividing by zero.
    const float pixelSize[2] = {1.0f / float(std::max(view.width, 1u)), 1.0f / float(std::max(view.height, 1u))};
    const float yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    drawOutlineTriangle(*mShader, backing, pixelSize, yellow, 0.0f);
    rux::Render::popRasterState();
    rux::Render::popDepthStencilState();
    rux::Render::popBlendState();
    rux::Render::popProfileGroup();
    // Ends the life of the gathered list here as well, since draw can be called without
    // drawInterface.
    mRenderables.clear();
    mGathered = false;
}

}  // namespace qorv
