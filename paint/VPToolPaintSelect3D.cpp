// The 3D shape selections' shared part: the viewport shadowing pass and the panels.
#include "paint/VPToolPaintSelect.h"

#include "core/Log.h"
#include "gui/AutoWindow.h"
#include "image/texture/TextureResource.h"
#include "paint/PanelSlider.h"
#include "rux/src/Context.h"
#include "rux/src/Output.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"

namespace qorv {

namespace {

// Makes a one-channel float render target with a single mip level and no source image. The
// shadowing pass draws into one at view size, and bindShadowDepth uses a 1x1 one as a placeholder.
SmartReference<TextureResource> shadowDepthTarget(uint16_t width, uint16_t height)
{
    rux::TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = rux::PIXEL_FORMAT_R_FLOAT32;
    desc.renderTarget = true;
    desc.mipLevels = 1;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 0;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 0;
    return TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
}

}  // namespace

VPToolPaintSelect3D::~VPToolPaintSelect3D() = default;

// The cast tests the type as well as null, so settings of another type also trigger loadSettings.
// The static_cast then relies on loadSettings having installed a ThreeDSelectionSettings.
VPToolPaintSelect3D::ThreeDSelectionSettings& VPToolPaintSelect3D::threeDSettings()
{
    if (!dynamic_cast<ThreeDSelectionSettings*>(getToolSettings()))
        loadSettings();
    return *static_cast<ThreeDSelectionSettings*>(getToolSettings());
}

void VPToolPaintSelect3D::placeShadowingAndAntiAliasing(AutoWindow& panel)
{
    ThreeDSelectionSettings& s = threeDSettings();
    placePanelCheck(panel, "Viewport Shadowing", "painttool_select_viewport_shadowing", s.viewportShadowing);
    panel.addStretchSpace();
    placePanelCheck(panel, "Anti-Aliased", "painttool_select_anti_aliased", s.antiAliased);
}

// The bool is ignored and the base class is always given false. A window that is not an AutoWindow
// is left untouched.
void VPToolPaintSelect3D::placeToolSettingsUI(Window& window, bool)
{
    auto* panel = dynamic_cast<AutoWindow*>(&window);
    if (!panel)
        return;
    VPToolPaintSelect::placeToolSettingsUI(window, false);
    placeShadowingAndAntiAliasing(*panel);
    panel->addReturn();
    panel->arrangeElements();
}

// Same rows as the full panel, plus the culling sliders, which edit cullAngle and falloff in the
// settings directly.
void VPToolPaintSelect3D::placeMiniUI(Window& window)
{
    auto* panel = dynamic_cast<AutoWindow*>(&window);
    if (!panel)
        return;
    VPToolPaintSelect::placeToolSettingsUI(window, false);
    placeShadowingAndAntiAliasing(*panel);
    ThreeDSelectionSettings& s = threeDSettings();
    placeCullingSliders(*panel, s.cullAngle, s.falloff);
    panel->addStretchSpace();
    panel->arrangeElements();
}

void VPToolPaintSelect3D::renderShadowDepth(LayerProject& project, const SelectionShapeView& view)
{
    // Dropping the old target first means every early return below leaves mShadowDepth null, which
    // bindShadowDepth reads as shadowing off, so a stale depth from an earlier view is never used.
    mShadowDepth = SmartReference<TextureResource>();
    // The bounds protect the uint16_t casts below: 0.5 would truncate to a zero-sized target,
    // while 16384 still fits. A fractional 1023.7 becomes 1023.
    if (view.canvas || view.width < 1.0f || view.height < 1.0f || view.width > 16384.0f || view.height > 16384.0f ||
        !shadersReady())
        return;
    // Loaded on first use and then kept; if loading returns null, the next call tries again.
    if (!mShadowDepthShader)
        mShadowDepthShader = loadSelectShader("data/shader/paint/selection/shadowdepth.vert",
                                              "data/shader/paint/selection/shadowdepth.frag", "Viewport Shadowing");
    if (!mShadowDepthShader || !mShadowDepthShader->finalize())
        return;
    SmartReference<TextureResource> depth = shadowDepthTarget(uint16_t(view.width), uint16_t(view.height));
    rux::Output output;
    if (!depth || !output.create(&depth->getTexture(), nullptr)) {
        Log::warning("Selection: no target for the viewport shadowing pass; the shape selects hidden texels too");
        return;
    }
    // Remembered so the caller's output can be put back; the local one is destroyed on return and
    // must not stay bound.
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::pushRasterState(&mRasterState);
    rux::Render::pushBlendState(&mBlendMax);
    rux::Render::setOutput(&output);
    // A pixel that no mesh covers keeps -1e30, a value far below ordinary view coordinates.
    rux::Render::clear(rux::CLEAR_COLOR0, -1e30f, 0.0f, 0.0f, 0.0f);
    rux::Render::setShader(&mShadowDepthShader->getShader());
    rux::Render::setParam44f(RUX_PARAM("uViewProjection"), view.viewProjection.m);
    rux::Render::setParam44f(RUX_PARAM("uView"), view.view.m);
    rux::Render::setParam1f(RUX_PARAM("uFlip"), rux::Render::getContext().textureOriginTopLeft ? 1.0f : -1.0f);
    // Every mesh of the project hides what is behind it, whichever tile it paints.
    for (const PaintingTile& tile : project.getPaintingTiles())
        drawTileMeshes(project, tile);
    rux::Render::setShader(nullptr);
    // State is undone in reverse: output first, then blend, then raster, matching the order of the
    // pushes.
    rux::Render::setOutput(previous);
    rux::Render::popBlendState();
    rux::Render::popRasterState();
    // Published only once the pass has finished.
    mShadowDepth = depth;
}

void VPToolPaintSelect3D::bindShadowDepth(const SelectionShapeView& view)
{
    // Without the pass's target the programs still read a bound texture, unused.
    if (!mShadowDepth && !mShadowStand)
        mShadowStand = shadowDepthTarget(1, 1);
    if (TextureResource* depth = mShadowDepth ? mShadowDepth.get() : mShadowStand.get())
        rux::Render::setParamTex(RUX_PARAM("tDepth"), &depth->getTexture());
    rux::Render::setParam44f(RUX_PARAM("uView"), view.view.m);
    // Both the target and the user's setting are needed: with the box ticked but a canvas view,
    // renderShadowDepth left no target, so uShadowing is 0.
    const bool on = mShadowDepth && threeDSettings().viewportShadowing;
    rux::Render::setParam1f(RUX_PARAM("uShadowing"), on ? 1.0f : 0.0f);
}

}  // namespace qorv
