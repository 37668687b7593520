/*
 * Fills a surface region that resembles the clicked texel and hands the result on as one mask per
 * texture tile. A press stores the contact, renders each source tile into a single-channel
 * comparison image, downloads those images and floods outward from the clicked triangle. Dragging
 * changes only the tolerance and floods again over the same images, and release reports the filled
 * tiles and drops the working data. Each mask may be smoothed and multiplied by the stencil before
 * it goes to ApplyMaskHook. Separately, the Z key toggles the stencil or, held during a drag,
 * moves, turns or scales it.
 */
#include "paint/VPToolPaintFloodFill.h"

#include "core/Log.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "paint/FalloffWidget.h"
#include "paint/PanelSlider.h"
#include "paint/StencilWidget.h"
#include "paint/StrokeMeshPaint.h"
#include "paint/FillEditor.h"
#include "paint/VPToolPaintSelect.h"
#include "rux/src/Context.h"
#include "rux/src/Output.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// These two channels switch on uDirections in the comparison pass; every other channel leaves it
// at 0.
constexpr int32_t kFillNormalChannel = 1;
constexpr int32_t kFillAnisotropyChannel = 16;
constexpr uint32_t kFillLeftButton = 1;
// Modifiers are bits tested with &, while the button is a plain number compared for equality, so a
// modifier value of 6 means Control and Alt together.
constexpr uint32_t kFillControl = 2u;
constexpr uint32_t kFillAlt = 4u;

SmartReference<ShaderResource> floodFillShader(const char* vertex, const char* fragment, const char* debugName)
{
    ShaderResourceDesc desc;
    // Null comes back both when creation fails and when finalizing fails, so callers need a single
    // null test before using a pass.
    SmartReference<ShaderResource> shader = ShaderResource::create(vertex, fragment, desc);
    if (shader)
        shader->setDebugName(debugName);
    if (!shader || !shader->finalize()) {
        Log::error("Flood fill: the shader '%s' cannot be used; that pass is skipped", fragment);
        return SmartReference<ShaderResource>();
    }
    return shader;
}

// A blend writing every component: source x `colour` (alpha x `alpha`) `op` destination
// x `destination`.
rux::BlendStateDesc floodFillBlend(uint8_t colour, uint8_t alpha, uint8_t destination, uint8_t op)
{
    // With BLEND_OP_MAX, overlapping draws of 0.3 and 0.8 leave 0.8 whatever their order. With
    // DST_COLOR as source factor and ZERO as destination factor, a drawn 0.5 over a stored 0.8
    // leaves 0.4.
    rux::BlendStateDesc blend;
    blend.blendEnable = 1;
    blend.srcColor = colour;
    blend.srcAlpha = alpha;
    blend.dstColor = blend.dstAlpha = destination;
    blend.blendOpColor = blend.blendOpAlpha = op;
    blend.writeMask = 0x0F;
    return blend;
}

// Renders into `target` (cleared to 0 first, as the max blend needs) for the scope.
class FloodFillOutputScope {
public:
    explicit FloodFillOutputScope(TextureResource* target)
    {
        // The previous output is remembered before anything is bound, so scopes can nest. If the
        // target is null or the output cannot be created, nothing is bound or cleared, and the
        // caller must test bound() before drawing.
        mPrevious = rux::Render::getOutput();
        mBound = target && mOutput.create(&target->getTexture(), nullptr);
        if (!mBound)
            return;
        rux::Render::setOutput(&mOutput);
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    ~FloodFillOutputScope()
    {
        // This runs before mOutput is destroyed, so the renderer is not left pointing at an output
        // that is gone.
        if (mBound)
            rux::Render::setOutput(mPrevious);
    }
    // A copy would restore the previous output a second time, so copying is disabled.
    FloodFillOutputScope(const FloodFillOutputScope&) = delete;
    FloodFillOutputScope& operator=(const FloodFillOutputScope&) = delete;
    bool bound() const { return mBound; }

private:
    rux::Output mOutput;
    rux::Output* mPrevious = nullptr;
    bool mBound = false;
};

SmartReference<TextureResource> floodFillTarget(uint16_t width, uint16_t height, uint8_t format, uint32_t tile)
{
    rux::TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.renderTarget = true;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 0;
    // The texture is created without an image, so its content is undefined until a pass clears or
    // draws it.
    SmartReference<TextureResource> made = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    if (!made || !made->getTexture().valid(false))
        return SmartReference<TextureResource>();
    // The tile number travels with the texture; runFill later turns it back into tile coordinates
    // to key the downloaded images.
    made->setTile(tile);
    return made;
}

const PaintingTile* floodFillPaintingTile(const LayerProject& project, const UDIMTile& tile)
{
    // A null result means the project has no such painting tile, and both mesh passes then draw
    // nothing.
    for (const PaintingTile& t : project.getPaintingTiles())
        if (t.tile == tile)
            return &t;
    return nullptr;
}

// The texel a texture coordinate falls in, rows counted from v = 0.
int32_t floodFillTexel(float coordinate, uint32_t size)
{
    // Subtracting the floor wraps any coordinate into its tile: 1.25 at size 1024 gives 0.25 and
    // texel 256, and -0.25 gives 0.75 and texel 768. The clamp is needed because a tiny negative
    // coordinate can round to exactly 1.0, which would otherwise give texel 1024.
    const float f = coordinate - std::floor(coordinate);
    return std::clamp(int32_t(f * float(size)), 0, int32_t(size) - 1);
}

}  // namespace

// The hooks are shared by all instances and start out null, so each use tests for null first. With
// no ApplyMaskHook the masks are still computed but go nowhere.
VPToolPaintFloodFill::ApplyMaskFunction VPToolPaintFloodFill::ApplyMaskHook = nullptr;
VPToolPaintFloodFill::FinishFunction VPToolPaintFloodFill::FinishHook = nullptr;
VPToolPaintFloodFill::StencilStoreFunction VPToolPaintFloodFill::StencilStoreHook = nullptr;

VPToolPaintFloodFill::VPToolPaintFloodFill() : VPToolPaintBase(kType, "FloodFill")
{
    loadSettings();
}

VPToolPaintFloodFill::~VPToolPaintFloodFill() = default;

// Made on the tool's first fill and released with the tool, before the device goes.
VPToolPaintFloodFill::Passes& VPToolPaintFloodFill::passes()
{
    if (mPasses.ready)
        return mPasses;
    // Set before the shaders are built, so a shader that fails is reported once and not rebuilt on
    // every fill. Its pointer stays null, and each pass checks for that: the comparison draws
    // nothing, smoothing returns the mask unchanged, and the stencil is left out.
    mPasses.ready = true;
    mPasses.prepass = floodFillShader("data/shader/paint/floodfillfilter.vert",
                                      "data/shader/paint/floodfillfilter.frag", "Flood Fill Prepass");
    mPasses.antiAlias = floodFillShader("data/shader/paint/layerpaintcomposite.vert",
                                        "data/shader/paint/floodfillAA.frag", "Flood fill AA");
    mPasses.stencil = floodFillShader("data/shader/paint/stencilremap.vert", "data/shader/paint/stencilremap.frag",
                                      "Flood Fill Stencil");
    // The prepass keeps the largest value a texel is drawn with; the stencil multiplies.
    mPasses.blendMax.create(floodFillBlend(rux::BLEND_ONE, rux::BLEND_ONE, rux::BLEND_ONE, rux::BLEND_OP_MAX));
    mPasses.blendMultiply.create(
        floodFillBlend(rux::BLEND_DST_COLOR, rux::BLEND_DST_ALPHA, rux::BLEND_ZERO, rux::BLEND_OP_ADD));
    rux::RasterStateDesc raster;
    raster.fillMode = 1;
    raster.cullMode = 0;
    mPasses.noCull.create(raster);
    return mPasses;
}

VPToolPaintFloodFill::FloodFillSettings& VPToolPaintFloodFill::getFloodFillSettings()
{
    // Loads the settings when the tool holds none or holds another type. The static_cast below is
    // unchecked, so loadSettings must leave a FloodFillSettings in place.
    if (!dynamic_cast<FloodFillSettings*>(getToolSettings()))
        loadSettings();
    return *static_cast<FloodFillSettings*>(getToolSettings());
}

void VPToolPaintFloodFill::placeUI(Window& window)
{
    auto* panel = dynamic_cast<AutoWindow*>(&window);
    if (!panel)
        return;
    // Being static, the open or closed state of both drawers is shared by every panel and lasts
    // for the whole session.
    static bool sFillSettingsOpen = true;
    static bool sCullSettingsOpen = true;
    FloodFillSettings& s = getFloodFillSettings();
    Drawer* drawer = nullptr;
    if (AutoWindow* fill = panel->placeGUIDrawer("Fill Settings", &sFillSettingsOpen, nullptr, &drawer)) {
        placePanelSlider(*fill, "Tolerance", "painttool_floodfill_tolerance", s.tolerance, 0.0f, 1.0f, 2.0f, false);
        fill->addReturn();
        auto* solid = fill->emplaceElement<CheckBox>("Solid");
        solid->setTooltip("painttool_floodfill_solid", false);
        solid->trackValue(s.solid);
        fill->addStretchSpace();
        auto* antiAliased = fill->emplaceElement<CheckBox>("Anti-Aliased");
        antiAliased->setTooltip("painttool_floodfill_anti_aliased", false);
        antiAliased->trackValue(s.antiAliased);
        fill->addReturn();
        placePanelList(*fill, "Apply To: ", "painttool_floodfill_apply_to", s.applyTo, {"Contiguous Mesh", "UV Island"});
        fill->addReturn();
        placePanelList(*fill, "Select From: ", "painttool_select_from", s.selectFrom, {"Current Layer", "All Layers"});
        fill->addReturn();
        fill->arrangeElements();
    }
    // The drawer pointer is passed on even when the drawer's contents were not built, so the
    // editor's member follows the latest layout.
    if (auto* editor = dynamic_cast<FillEditor*>(panel))
        editor->fillSettingsDrawer = drawer;
    if (AutoWindow* culling = panel->placeGUIDrawer("Culling", &sCullSettingsOpen, nullptr, nullptr))
        placeCullSettingsUI(*culling);
    panel->arrangeElements();
}

void VPToolPaintFloodFill::placeCullSettingsUI(Window& window)
{
    auto* panel = dynamic_cast<AutoWindow*>(&window);
    if (!panel)
        return;
    FloodFillSettings& s = getFloodFillSettings();
    panel->emplaceElement<FalloffWidget>()->trackValues(s.backfaceFalloff, s.backfaceCulling);
    panel->addReturn();
    auto* box = panel->emplaceElement<CheckBox>("Use Normal Map for Culling");
    box->setTooltip("painttool_use_normal_map_for_culling", false);
    box->trackValue(s.useNormalMapForCulling);
    panel->addReturn();
    panel->arrangeElements();
}

void VPToolPaintFloodFill::placeMiniUI(Window& window)
{
    auto* panel = dynamic_cast<AutoWindow*>(&window);
    if (!panel)
        return;
    FloodFillSettings& s = getFloodFillSettings();
    // These controls edit the same settings as the full panel, so a change in either place affects
    // the next fill.
    placePanelSlider(*panel, "Tolerance", "painttool_floodfill_tolerance", s.tolerance, 0.0f, 1.0f, 2.0f, true);
    placeCullingSliders(*panel, s.backfaceCulling, s.backfaceFalloff);
    panel->addStretchSpace();
    panel->arrangeElements();
}

bool VPToolPaintFloodFill::mouseDown(const VPInputParams& params)
{
    EventInfo e;
    if (!DescribeHook || !DescribeHook(params, e))
        return false;
    // Stored before the stencil branch, since both a fill drag and a stencil drag measure their
    // first step from the press position.
    mLastX = e.x;
    mLastY = e.y;
    if (stencilKeyHeld) {
        // A press with the stencil key starts a stencil drag from the current angle.
        stencilAngleDrag = stencil.rotation;
        // Lets mouseDrag through although no fill is running. Any button gets this far while the
        // stencil key is held; the button is examined only once the drag moves.
        mStencilDragging = true;
        return true;
    }
    // Presses with another button or with Alt held are declined, which leaves them to other
    // handlers.
    if (e.button != kFillLeftButton || (e.modifiers & kFillAlt))
        return false;
    SurfaceContact hit;
    Input::StylusState stylus;
    const bool onMesh = CastHook && CastHook(params, hit, stylus);
    // The stencil lies over the view the click was made in.
    matrix view;
    const bool viewKnown = ViewProjectionHook && ViewProjectionHook(params, view);
    // A miss passes a null contact, which press refuses. A view that cannot be obtained only rules
    // out the stencil; the fill still runs.
    return press(onMesh ? &hit : nullptr, e.button, e.modifiers, false, viewKnown ? &view : nullptr);
}

void VPToolPaintFloodFill::mouseDrag(const VPInputParams& params)
{
    EventInfo e;
    if ((!filling && !mStencilDragging) || !DescribeHook || !DescribeHook(params, e))
        return;
    // Steps are measured from the previous event, not from the press, so the stored position has
    // to be updated even when the event turns out to be a shortcut.
    const float dx = e.x - mLastX, dy = e.y - mLastY;
    mLastX = e.x;
    mLastY = e.y;
    // Screen rows count downwards for the shortcuts as for the tolerance.
    if (checkDragShortcuts(e.button, e.modifiers, dx, -dy, e.height))
        return;
    if (e.button != kFillLeftButton || (e.modifiers & kFillAlt))
        return;
    // Viewport pixels count from the lower left; the drag rule counts rows downwards.
    dragBy(dx, -dy, e.modifiers);
}

void VPToolPaintFloodFill::mouseUp(const VPInputParams& params)
{
    EventInfo e;
    const bool described = DescribeHook && DescribeHook(params, e);
    // If the release cannot be described its button is unknown, and the fill is finished anyway so
    // that it does not stay open.
    if (filling && (!described || (e.button == kFillLeftButton && !(e.modifiers & kFillAlt))))
        finalizeFloodFill();
    filling = false;
    mStencilDragging = false;
}

void VPToolPaintFloodFill::onDeactivate()
{
    VPToolPaintBase::onDeactivate();
    // A fill the release never ended (another tool picked mid-drag) is kept as it
    // stands, so the layer is not left holding an unfinished one.
    if (filling)
        finalizeFloodFill();
    filling = false;
    // The flooder, source textures and downloaded images are needed only while the tool is active;
    // a later press builds them again.
    flooder = SmartReference<SurfaceFlooder>();
    sourceImages = SmartReference<TextureResourceSet>();
    tileImages.clear();
    mClicked = SmartReference<TextureResource>();
}

bool VPToolPaintFloodFill::press(const SurfaceContact* hit, uint32_t button, uint32_t modifiers, bool canvas,
                                 const matrix* view)
{
    if (button != kFillLeftButton || (modifiers & kFillAlt))
        return false;
    // The stencil is projected from the clicked view, so a canvas press counts as having no view
    // even if one is passed in.
    hasClickView = view != nullptr && !canvas;
    clickViewProjection = hasClickView ? *view : matrix();
    fromCanvas = canvas;
    cullIn3D = !canvas;
    filling = true;
    hasContact = hit != nullptr;
    if (!hit) {
        filling = false;
        return false;
    }
    // The contact is copied because every drag step floods again from this same point, long after
    // the caller's hit is gone.
    contact = *hit;
    // runFill downloads comparison images only when this map is empty, so it must be cleared
    // before a new press or the fill would compare against the previous click.
    tileImages.clear();
    gatherSourceImages();
    runFill(true);
    // The press counts as taken even when no source image could be gathered. The drag still
    // changes the tolerance then, but runFill returns at once.
    return true;
}

void VPToolPaintFloodFill::dragBy(float dx, float dy, uint32_t modifiers)
{
    if (!filling)
        return;
    // Control makes the drag ten times finer: 20 pixels become 0.2 instead of 2.0 before the
    // slider rule turns them into a tolerance change. The slider call is given 0 and 1 as the
    // tolerance's limits.
    const float scale = (modifiers & kFillControl) ? 0.01f : 0.1f;
    VPToolPaintSelect::mouseDragVirtualSliderValue(dx * scale, dy * scale, getFloodFillSettings().tolerance, 0.0f,
                                                   1.0f);
    // Passing false marks this as an interim update for ApplyMaskHook; only the press passes true.
    runFill(false);
}

void VPToolPaintFloodFill::finalizeFloodFill()
{
    tileImages.clear();
    // Runs even when nothing was filled, in which case the list is empty. filledTiles itself is
    // kept until the next press clears it.
    if (LayerProject* project = LayerProject::selected; project && FinishHook)
        FinishHook(*project, filledTiles);
    workTexture = SmartReference<TextureResource>();
    fromCanvas = false;
    cullIn3D = false;
    filling = false;
    History::setUndoHint("Flood Fill");
}

void VPToolPaintFloodFill::gatherSourceImages()
{
    // Everything from the previous press is cleared before the checks, so an early return leaves
    // sourceImages null and runFill does nothing.
    filledTiles.clear();
    sourceImages = SmartReference<TextureResourceSet>();
    mClicked = SmartReference<TextureResource>();
    LayerProject* project = LayerProject::selected;
    if (!project || !fillableAt(contact.uv.x, contact.uv.y, project->options.tmode, fromCanvas) ||
        !VPToolPaintSelect::clickTile(*project, contact, mClickTile))
        return;
    const int32_t channel = project->getActiveChannel();
    SmartReference<TextureResourceSet> source;
    if (getFloodFillSettings().selectFrom == AllLayers)
        source = SmartReference<TextureResourceSet>(project->getChannelSet(channel));
    else if (VPToolPaintWand::CurrentLayerSourceHook)
        source = VPToolPaintWand::CurrentLayerSourceHook(*project, channel, mClickTile);
    if (!source) {
        Log::warning("Flood fill: the current layer has nothing to compare with; choose \"All Layers\"");
        return;
    }
    // Every tile is compared with this one texture, so without it there is no reference colour and
    // the fill is given up.
    mClicked = SmartReference<TextureResource>(source->at(mClickTile));
    if (!mClicked)
        return;
    SmartReference<TextureResourceSet> prepared = TextureResourceSet::create();
    for (int32_t i = 0; i < 100; ++i) {
        // Walks a ten by ten grid of UDIM tiles, u fastest: index 23 is u 3, v 2, which is UDIM
        // 1024.
        const UDIMTile tile{i % 10, i / 10};
        TextureResource* texture = source->at(tile);
        if (!texture)
            continue;
        SmartReference<TextureResource> compared = getPreProcessedTexture(texture, mClicked.get(), tile);
        if (compared)
            prepared->setEntry(compared, udimNumber(tile));
    }
    // An empty set is not kept, so a null sourceImages consistently means there is nothing to
    // flood.
    if (!prepared->getEntries().empty())
        sourceImages = prepared;
}

SmartReference<TextureResource> VPToolPaintFloodFill::getPreProcessedTexture(TextureResource* tileTexture,
                                                                             TextureResource* clicked,
                                                                             const UDIMTile& tile)
{
    LayerProject* project = LayerProject::selected;
    if (!tileTexture || !clicked || !project)
        return SmartReference<TextureResource>();
    const rux::TextureDesc& d = tileTexture->getTexture().getDesc();
    // The target takes the source tile's own size, so tiles of different resolutions can be filled
    // together. One 16-bit channel is enough because only the likeness is stored, not the colour.
    SmartReference<TextureResource> target =
        floodFillTarget(d.width, d.height, rux::PIXEL_FORMAT_R16, udimNumber(tile));
    if (!target)
        return SmartReference<TextureResource>();
    target->setDebugName("Preprocessed flood fill buffer");
    // The scope clears the target to 0 and restores the previous output on return. Texels that no
    // mesh covers therefore stay at 0.
    FloodFillOutputScope scope(target.get());
    if (!scope.bound())
        return SmartReference<TextureResource>();
    floodFillFilter(tileTexture, clicked, project->getActiveChannel(), tile);
    return target;
}

void VPToolPaintFloodFill::floodFillFilter(TextureResource* tileTexture, TextureResource* clicked, int32_t channel,
                                           const UDIMTile& tile)
{
    LayerProject* project = LayerProject::selected;
    Passes& pass = passes();
    const PaintingTile* painting = project ? floodFillPaintingTile(*project, tile) : nullptr;
    if (!tileTexture || !clicked || !painting || !pass.prepass)
        return;
    const FloodFillSettings& s = getFloodFillSettings();
    const rux::TextureDesc& k = clicked->getTexture().getDesc();
    // The clicked texel is computed from the clicked texture's size, not the current tile's, since
    // the two may differ in resolution.
    const int32_t click[2] = {floodFillTexel(contact.uv.x, k.width), floodFillTexel(contact.uv.y, k.height)};
    TextureResource* selection = project->getPixelSelection(tile);
    const vec4 n = contact.normal;
    const float reference[3] = {n.x, n.y, n.z};
    // On a UDIM tile this is minus the tile position, so adding it to a coordinate brings it into
    // the unit square: on tile u 2, a coordinate of 2.3 with shift -2 becomes 0.3. Other tiles
    // need no shift.
    const float shift[2] = {painting->isUDIM ? -float(tile.u) : 0.0f, painting->isUDIM ? -float(tile.v) : 0.0f};

    rux::Render::pushBlendState(&pass.blendMax);
    rux::Render::pushRasterState(&pass.noCull);
    rux::Render::setShader(&pass.prepass->getShader());
    rux::Render::setParamTex(RUX_PARAM("tTile"), &tileTexture->getTexture());
    rux::Render::setParamTex(RUX_PARAM("tClicked"), &clicked->getTexture());
    // Without a selection the tile's own texture fills the slot so that something valid is always
    // bound, and uHasSelection of 0 marks it as a placeholder.
    rux::Render::setParamTex(RUX_PARAM("tSelection"), &(selection ? selection : tileTexture)->getTexture());
    rux::Render::setParam2i(RUX_PARAM("uClickTexel"), click);
    rux::Render::setParam1i(RUX_PARAM("uHasSelection"), selection ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uDirections"),
                            channel == kFillNormalChannel || channel == kFillAnisotropyChannel ? 1 : 0);
    // Culling is on for every fill begun in the 3D view, because press sets cullIn3D there. For
    // canvas fills it depends on the normal map option.
    rux::Render::setParam1i(RUX_PARAM("uCull"), cullIn3D || s.useNormalMapForCulling ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uFalloffAmount"), s.backfaceFalloff);
    // The setting is an angle in degrees and the shader gets its cosine, which shrinks as the
    // angle grows: 60 gives 0.5 and 90 gives about 0.
    rux::Render::setParam1f(RUX_PARAM("uMaxAngle"), std::cos(s.backfaceCulling * 3.14159f / 180.0f));
    rux::Render::setParam3f(RUX_PARAM("uRefNormal"), reference);
    rux::Render::setParam2f(RUX_PARAM("uUVShift"), shift);
    rux::Render::setParam1f(RUX_PARAM("uFlip"), rux::Render::getContext().textureOriginTopLeft ? 1.0f : -1.0f);
    VPToolPaintSelect::drawTileMeshes(*project, *painting);
    rux::Render::setShader(nullptr);
    rux::Render::popRasterState();
    rux::Render::popBlendState();
}

void VPToolPaintFloodFill::runFill(bool updateOutputs)
{
    LayerProject* project = LayerProject::selected;
    if (!project || !sourceImages || sourceImages->getEntries().empty())
        return;
    // Reading textures back from the GPU is slow, so it is done once per press; the drag steps
    // that follow reuse the images.
    if (tileImages.empty())
        for (const SmartReference<TextureResource>& texture : sourceImages->getEntries()) {
            if (!texture)
                continue;
            SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture.get(), false);
            if (image)
                tileImages[PaintingTileDesc::tileFromUDIMIndex(texture->getTile())] = image;
        }
    // When the flooder cannot be prepared, the masks already applied and filledTiles are left as
    // they were.
    if (!VPToolPaintSelect::prepareFlooder(flooder, *project, contact))
        return;
    const FloodFillSettings& s = getFloodFillSettings();
    flooder->mSolid = s.solid;
    // The comparison image already holds each texel's likeness to the clicked colour.
    flooder->mCompareToSeed = false;
    // The callback captures this and looks in tileImages each time it is called, so the map has to
    // stay filled while doFill runs.
    flooder->mImageProvider = [this](UDIMTile tile) -> SmartReference<Image> {
        // A tile without a source texture has nothing like the clicked colour.
        auto found = tileImages.find(tile);
        return found != tileImages.end() ? found->second : SmartReference<Image>();
    };
    // The images come from the press, so between drag steps only the settings change. The last
    // argument is true for Contiguous Mesh and false for UV Island.
    const std::map<UDIMTile, SurfaceFlooder::SurfaceFloodResult> results =
        flooder->doFill(uint32_t(contact.triIndex), tileImages, contact.uv, s.tolerance, false,
                        s.applyTo != UVIsland);
    std::vector<UDIMTile> filled;
    for (const PaintingTile& tile : project->getPaintingTiles()) {
        auto result = results.find(tile.tile);
        const bool touched = result != results.end() && result->second.touched;
        // Tiles filled by the previous step need a visit even if the flood no longer reaches them.
        // If tolerance 0.5 filled tiles A and B and 0.3 reaches only A, then A gets a new mask, B
        // gets a null one, and the list becomes just A.
        const bool before = std::find(filledTiles.begin(), filledTiles.end(), tile.tile) != filledTiles.end();
        if (touched)
            filled.push_back(tile.tile);
        if (touched || before)
            applyFillMask(touched ? result->second.mask : SmartReference<Image>(), tile.tile, updateOutputs);
    }
    filledTiles = filled;
}

SmartReference<TextureResource> VPToolPaintFloodFill::antiAlias(const SmartReference<TextureResource>& mask)
{
    Passes& pass = passes();
    if (!pass.antiAlias)
        return mask;
    const rux::TextureDesc& d = mask->getTexture().getDesc();
    // One work texture serves all tiles and is remade only when the size changes. The next call of
    // the same size overwrites it, so a returned mask has to be used before the next tile is
    // smoothed.
    if (!workTexture || workTexture->getTexture().getDesc().width != d.width ||
        workTexture->getTexture().getDesc().height != d.height)
        workTexture = floodFillTarget(d.width, d.height, rux::PIXEL_FORMAT_R8, 1001);
    if (!workTexture)
        return mask;
    VPToolPaintSelect::run2DFilter(workTexture.get(), mask.get(), pass.antiAlias.get(), Function<void()>());
    // The reused texture still carries the number of the tile it last served, so it takes over the
    // number of the mask just smoothed.
    workTexture->setTile(mask->getTile());
    return workTexture;
}

void VPToolPaintFloodFill::applyFillMask(const SmartReference<Image>& image, const UDIMTile& tile,
                                         bool updateOutputs)
{
    LayerProject* project = LayerProject::selected;
    if (!project)
        return;
    SmartReference<TextureResource> mask;
    // A null image skips all mask work, yet the hook below is still called with a null mask, which
    // is how it learns that the tile is no longer filled.
    if (image) {
        rux::TextureDesc desc;
        desc.width = uint16_t(image->getWidth());
        desc.height = uint16_t(image->getHeight());
        desc.format = rux::PIXEL_FORMAT_R8;
        desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 0;
        // The stencil is laid over the mask in place.
        const bool stenciled = stencilApplies();
        // The uploaded mask must be drawable only if the stencil will be multiplied into it. A
        // smoothed mask is the work texture, which is always a render target.
        desc.renderTarget = stenciled;
        mask = TextureResource::create(desc, image, 0, udimNumber(tile));
        if (!mask) {
            Log::warning("VPToolPaintFloodFill::applyFillMask - !maskTexture");
            return;
        }
        mask->setDebugName("Fill mask");
        // Smoothing comes before the stencil, so it softens the fill's edge without blurring the
        // stencil's own detail.
        if (getFloodFillSettings().antiAliased)
            mask = antiAlias(mask);
        if (stenciled)
            applyStencil(mask.get(), tile);
    }
    if (ApplyMaskHook)
        ApplyMaskHook(*project, tile, mask, updateOutputs);
}

bool VPToolPaintFloodFill::stencilApplies() const
{
    // hasClickView is false for canvas fills and whenever the view was not obtained, so those
    // fills ignore the stencil even when it is enabled.
    return hasClickView && stencil.enabled && stencil.texture && stencil.texture->getTexture().valid(false);
}

void VPToolPaintFloodFill::applyStencil(TextureResource* mask, const UDIMTile& tile)
{
    LayerProject* project = LayerProject::selected;
    const PaintingTile* painting = project ? floodFillPaintingTile(*project, tile) : nullptr;
    Passes& pass = passes();
    if (!mask || !painting || !pass.stencil || !stencilApplies())
        return;
    // A blurred stencil's copy is made before the pass binds its target.
    StencilWidget::preprocessStencil(stencil);
    // The output is bound by hand because FloodFillOutputScope clears its target, which would
    // erase the mask this pass multiplies.
    rux::Output output;
    if (!output.create(&mask->getTexture(), nullptr))
        return;
    const float shift[2] = {painting->isUDIM ? -float(tile.u) : 0.0f, painting->isUDIM ? -float(tile.v) : 0.0f};
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::pushBlendState(&pass.blendMultiply);
    rux::Render::pushRasterState(&pass.noCull);
    rux::Render::setShader(&pass.stencil->getShader());
    StencilWidget::bindStencil(stencil, stencilViewAspect(clickViewProjection), &stencil.texture->getTexture());
    // The view is the one stored at the press, so every drag step projects the stencil the same
    // way.
    rux::Render::setParam44f(RUX_PARAM("uStencilViewProjection"), clickViewProjection.m);
    rux::Render::setParam2f(RUX_PARAM("uUVShift"), shift);
    rux::Render::setParam1f(RUX_PARAM("uFlip"), rux::Render::getContext().textureOriginTopLeft ? 1.0f : -1.0f);
    VPToolPaintSelect::drawTileMeshes(*project, *painting);
    rux::Render::setShader(nullptr);
    rux::Render::popRasterState();
    rux::Render::popBlendState();
    rux::Render::setOutput(previous);
}

void VPToolPaintFloodFill::globalInputKey(const Input& input)
{
    VPToolPaintBase::globalInputKey(input);
    const Input::ButtonState& z = input.keys[Input::Z];
    // Only a plain Z arms the toggle, so combinations such as Ctrl+Z do not switch the stencil.
    stencilKeys(z.down, z.pressed, z.released,
                !input.keys[Input::Ctrl].down && !input.keys[Input::Alt].down && !input.keys[Input::Cmd].down &&
                    !input.keys[Input::Shift].down);
}

void VPToolPaintFloodFill::stencilKeys(bool zDown, bool zPressed, bool zReleased, bool clean)
{
    // The toggle happens on release rather than on press because the same key also starts stencil
    // drags. Pressing arms it, any drag step handled meanwhile disarms it, and only a release that
    // is still armed flips the stencil.
    stencilKeyHeld = zDown;
    if (zPressed) {
        stencilToggleArmed = clean;
    } else if (zReleased && stencilToggleArmed) {
        stencilToggleArmed = false;
        stencil.enabled = !stencil.enabled;
        History::setUndoHint("Toggle Stencil");
        if (StencilStoreHook)
            StencilStoreHook(stencil);
    }
}

bool VPToolPaintFloodFill::checkDragShortcuts(uint32_t button, uint32_t modifiers, float dx, float dy,
                                              float viewHeight)
{
    // Disarmed before the early return, so dragging during a fill also cancels a pending toggle.
    stencilToggleArmed = false;
    if (filling || !stencilKeyHeld)
        return false;
    constexpr uint32_t kShift = 1u, kMiddle = 2, kRight = 3;
    const float sum = dx + dy;
    // The step count is the whole part of the summed movement: dx 3.4 with dy -1.1 sums to 2.3 and
    // gives 2 steps. Movement under one pixel gives none, and a non-finite sum gives 0 because
    // converting it to an integer would be undefined.
    const int32_t n = std::isfinite(sum) ? int32_t(std::fabs(std::trunc(sum))) : 0;
    const bool shift = modifiers & kShift, control = modifiers & kFillControl;
    if (button == kMiddle || (button == kFillLeftButton && shift && control)) {
        History::setUndoHint("Adjust Stencil Position");
        const float h = std::max(1.0f, viewHeight), aspect = stencil.getTextureAspectRatio();
        float mx = dx, my = dy;
        // Each repetition divides the step again, as the drag has always done.
        for (int32_t i = 0; i < n; ++i) {
            mx /= h * aspect;
            my /= h;
            stencil.offsetX += mx;
            stencil.offsetY += my;
        }
    } else if (button == kFillLeftButton) {
        History::setUndoHint("Adjust Stencil Angle");
        for (int32_t i = 0; i < n; ++i) {
            // A sum of 10 adds ten half steps, turning the angle by 5. The raw angle accumulates
            // in stencilAngleDrag and rotation is derived from it, so whatever adjustment Shift
            // asks for never feeds back into the running total.
            stencilAngleDrag += sum > 0.0f ? 0.5f : -0.5f;
            stencil.rotation = VPToolLayerPainter::stencilRotationValue(stencilAngleDrag, shift);
        }
    } else if (button == kRight) {
        History::setUndoHint("Adjust Stencil Scale");
        for (int32_t i = 0; i < n; ++i) {
            // The second factor is the reciprocal of 1.02, so opposite drags cancel out: three
            // steps up take a tile value of 1 to about 0.942, and three steps down bring it back
            // to about 1.
            const float by = sum > 0.0f ? 1.02f : 0.98039216f;
            stencil.tileU /= by;
            stencil.tileV /= by;
        }
    }
    // Bounds are checked once after all steps and before the store, so the hook receives the
    // checked values.
    stencil.checkBounds();
    if (StencilStoreHook)
        StencilStoreHook(stencil);
    // While the key is held outside a fill, the drag is consumed even if it changed nothing, so it
    // never reaches the tolerance.
    return true;
}

bool VPToolPaintFloodFill::fillableAt(float u, float v, int32_t tileMode, bool canvas)
{
    // UDIM projects accept coordinates up to 10 in both directions, multiple sets only on the
    // canvas, and everything else up to 1. So u 3.2 passes for multiple sets on the canvas but not
    // in the 3D view. Both ends are included, and a NaN coordinate fails the comparisons and is
    // refused.
    const float limit =
        tileMode == LayerProject::kTileModeUDIM || (tileMode == LayerProject::kTileModeMultipleSets && canvas)
            ? 10.0f
            : 1.0f;
    return u >= 0.0f && v >= 0.0f && u <= limit && v <= limit;
}

}  // namespace qorv
