/*
 * Turns the mask a selection tool rendered for one tile into a change of the project's stored
 * selection, using full-target shader passes and redraws of the tile's meshes in UV space. The
 * chain's state is `incomingSelection`: a step reads it, renders into a separate texture and puts
 * that in its place, and the steps do nothing while it is null. `cullSelection` also leaves
 * `mCoverage` for `bleedSelection`, so the cull has to run before the bleed for the same tile.
 * `blendSelection` ends the chain by drawing into the project's mask and storing it through
 * `storeSelection`. `invertSelection` stands apart: it is static, makes its own shaders and
 * states, and builds each tile's new mask from mesh coverage.
 */
#include "paint/VPToolPaintSelect.h"

#include "core/Log.h"
#include "core/Matrix.h"
#include "geometry/MeshBuffer.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "paint/FalloffWidget.h"
#include "paint/StrokeMeshPaint.h"
#include "paint/VPToolPaintFloodFill.h"
#include "paint/VPToolPaintGradient.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "paint/LayerPainter.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Context.h"
#include "rux/src/Output.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"
#include "texproject/PaintingTile.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// The tool factory takes a plain function pointer per type code, so this template gives one such
// function for each tool class. The tool is returned as a raw pointer from `new`.
template <class Tool>
VPTool* makePaintTool()
{
    return new Tool();
}

// Selection masks take the size of the tile's Albedo textures.
constexpr int32_t kSelectAlbedoChannel = 2;
constexpr const char* kSelectQuadVert = "data/shader/paint/quad.vert";
// Clear bits of the first two colour targets.
constexpr uint64_t kSelectClearTwoTargets = 3u;
// quad.vert covers the target with two triangles.
constexpr uint32_t kSelectQuadVertices = 6;

// Returns null when the program cannot be created. A non-null result has not been finalized yet,
// so callers pass it through `selectShaderUsable` before they draw with it.
SmartReference<ShaderResource> selectShader(const char* vertex, const char* fragment, const char* debugName)
{
    ShaderResourceDesc desc;
    SmartReference<ShaderResource> shader = ShaderResource::create(vertex, fragment, desc);
    if (shader)
        shader->setDebugName(debugName);
    return shader;
}

// Accepts null, so the result of a failed load can be passed straight in. The passes test this
// individually, which means one broken program disables its own step and leaves the rest of the
// chain running.
bool selectShaderUsable(ShaderResource* shader) { return shader && shader->finalize(); }

// Colour is source and destination at full weight, combined by `colourOp`; alpha is simply
// replaced by the source's. In an 8-bit mask the results saturate: add turns 0.75 and 0.5 into
// 1.0, reverse subtract takes the source from the destination, so 1.0 stored and 0.25 incoming
// leave 0.75, and max ignores the weights and keeps the larger value.
rux::BlendStateDesc selectBlendDesc(uint8_t colourOp)
{
    rux::BlendStateDesc desc;
    desc.blendEnable = 1;
    desc.srcColor = rux::BLEND_ONE;
    desc.dstColor = rux::BLEND_ONE;
    desc.srcAlpha = rux::BLEND_ONE;
    desc.dstAlpha = rux::BLEND_ZERO;
    desc.blendOpColor = colourOp;
    desc.blendOpAlpha = rux::BLEND_OP_ADD;
    desc.writeMask = 0x0F;
    return desc;
}

// Triangles laid out in UV space can be wound either way, as on mirrored islands, so culling by
// winding would leave holes in the masks.
rux::RasterStateDesc selectNoCullDesc()
{
    rux::RasterStateDesc desc;
    desc.fillMode = 1;
    desc.cullMode = 0;
    return desc;
}

// Renders into `target` for the life of the object and restores the output after.
class SelectOutputScope {
public:
    // A null `target` or a failed output leaves the object unbound and the previous output in
    // place. Callers must check `bound()` before clearing or drawing, or they would draw over
    // whatever was bound before. A null `second` binds the first target alone.
    explicit SelectOutputScope(TextureResource* target, TextureResource* second = nullptr)
    {
        mPrevious = rux::Render::getOutput();
        if (target && second) {
            rux::OutputDesc desc;
            // The order matters to the cull pass: the selection goes to the first attachment and
            // the coverage to the second.
            desc.attachments[0].texture = &target->getTexture();
            desc.attachments[1].texture = &second->getTexture();
            mBound = mOutput.create(desc);
        } else {
            mBound = target && mOutput.create(&target->getTexture(), nullptr);
        }
        if (mBound)
            rux::Render::setOutput(&mOutput);
    }
    ~SelectOutputScope()
    {
        if (mBound)
            rux::Render::setOutput(mPrevious);
    }
    // A copy would restore the previous output a second time, at the wrong moment, and the bound
    // `mOutput` has to stay at one address while it is in use.
    SelectOutputScope(const SelectOutputScope&) = delete;
    SelectOutputScope& operator=(const SelectOutputScope&) = delete;
    bool bound() const { return mBound; }

private:
    rux::Output mOutput;
    rux::Output* mPrevious = nullptr;
    bool mBound = false;
};

// This is the size of the texture being read, not of the target. When an anti-aliased mask of a
// 2048 tile is merged, the shader gets 4096 x 4096 although it writes 2048 x 2048.
void selectSetBufferSize(TextureResource* source)
{
    const rux::TextureDesc& d = source->getTexture().getDesc();
    const int32_t size[2] = {int32_t(d.width), int32_t(d.height)};
    rux::Render::setParam2i(RUX_PARAM("uBufferSize"), size);
}

// Draws the tile's meshes in its UV space with the bound shader.
void selectDrawTileMeshes(LayerProject& project, const PaintingTile& tile)
{
    // Sub-meshes without a parent, a mesh buffer or indices are skipped, as are those whose buffer
    // will not bind. The caller has to bind the shader and its other parameters first, because
    // only the two matrices are set here.
    for (SubMeshSceneObject* subMesh : project.linkedMeshes.getTileMeshes(tile.tile)) {
        MeshSceneObject* parent = subMesh ? subMesh->getParentMesh() : nullptr;
        MeshBuffer* buffer = parent ? parent->getRenderable().meshBuffer.get() : nullptr;
        if (!buffer || subMesh->getIndexRange().indexCount == 0 || !buffer->bindPulled())
            continue;
        const matrix world = project.linkedMeshes.getCachedTransform(subMesh);
        const matrix normal = paintNormalMatrix(world);
        rux::Render::setParam44f(RUX_PARAM("uNormalMatrix"), normal.m);
        rux::Render::setParam44f(RUX_PARAM("uModelMatrix"), world.m);
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::draw(subMesh->getIndexRange().indexCount, subMesh->getIndexRange().firstIndex);
    }
}

// The covered texels keep their value in the bleed; without coverage every unselected
// texel may grow.
// (`source` stands in for the unread coverage so every texture the shader names is bound.)
void selectSetCoverage(TextureResource* coverage, TextureResource* source)
{
    rux::Render::setParam1i(RUX_PARAM("uHasCoverage"), coverage ? 1 : 0);
    TextureResource* bound = coverage ? coverage : source;
    if (bound)
        rux::Render::setParamTex(RUX_PARAM("tCoverage"), &bound->getTexture());
}

void selectSetUVShift(const PaintingTile& tile)
{
    // The shift is the negated tile index, (-3, -1) for tile (3, 1), and zero for a tile outside a
    // UDIM layout. `invertSelection` passes its UV shader the index unnegated, so the two
    // parameters are not interchangeable.
    const float shift[2] = {tile.isUDIM ? -float(tile.tile.u) : 0.0f, tile.isUDIM ? -float(tile.tile.v) : 0.0f};
    rux::Render::setParam2f(RUX_PARAM("uUVShift"), shift);
    rux::Render::setParam1f(RUX_PARAM("uFlip"), rux::Render::getContext().textureOriginTopLeft ? 1.0f : -1.0f);
}

}  // namespace

void registerPaintTools()
{
    VPTool::registerType(VPToolPaintSelectMarquee::kType, &makePaintTool<VPToolPaintSelectMarquee>);
    VPTool::registerType(VPToolPaintSelectEllipse::kType, &makePaintTool<VPToolPaintSelectEllipse>);
    VPTool::registerType(VPToolPaintSelectPoly::kType, &makePaintTool<VPToolPaintSelectPoly>);
    VPTool::registerType(VPToolPaintSelectLasso::kType, &makePaintTool<VPToolPaintSelectLasso>);
    VPTool::registerType(VPToolPaintSelectFace::kType, &makePaintTool<VPToolPaintSelectFace>);
    VPTool::registerType(VPToolPaintSelectUVIsland::kType, &makePaintTool<VPToolPaintSelectUVIsland>);
    VPTool::registerType(VPToolPaintSelectChunk::kType, &makePaintTool<VPToolPaintSelectChunk>);
    VPTool::registerType(VPToolPaintWand::kType, &makePaintTool<VPToolPaintWand>);
    VPTool::registerType(VPToolPaintFloodFill::kType, &makePaintTool<VPToolPaintFloodFill>);
    VPTool::registerType(VPToolPaintGradient::kType, &makePaintTool<VPToolPaintGradient>);
    VPTool::registerType(VPToolDecal::kType, &makePaintTool<VPToolDecal>);
}

VPToolPaintSelect::VPToolPaintSelect(uint32_t typeCode, const char* name) : VPToolPaintBase(typeCode, name) {}

VPToolPaintSelect::~VPToolPaintSelect() = default;

// The cast fails both for a missing record and for one of another type, and `loadSettings` then
// installs the right one. That call is virtual, so a derived tool gets its own larger record,
// which still derives from `SelectionSettings` and makes the final static cast valid.
VPToolPaintSelect::SelectionSettings& VPToolPaintSelect::selectionSettings()
{
    if (!dynamic_cast<SelectionSettings*>(getToolSettings()))
        loadSettings();
    return *static_cast<SelectionSettings*>(getToolSettings());
}

void VPToolPaintSelect::onDeactivate()
{
    VPToolPaintBase::onDeactivate();
    incomingSelection = SmartReference<TextureResource>();
    // Without this reset, a Ctrl held while switching tools could turn the first merge after the
    // next activation into a subtract.
    mShiftDown = false;
    mCtrlDown = false;
}

// Reports only on the raster and blend states. The shaders are left out on purpose of this answer:
// each step checks the one it needs with `selectShaderUsable`.
bool VPToolPaintSelect::shadersReady()
{
    // The shaders and states are made on the first chain run, so tools the factory
    // makes only to show their name need no device.
    if (!mShadersTried) {
        // Set before the work, so a failure is logged once and not retried for every tile and step
        // that asks.
        mShadersTried = true;
        mBlendShader = selectShader(kSelectQuadVert, "data/shader/paint/quad.frag", "Selection Blend");
        mFeatherShader = selectShader(kSelectQuadVert, "data/shader/paint/selection/feather.frag", "Selection Feather");
        mCopyShader = selectShader(kSelectQuadVert, "data/shader/paint/quad.frag", "Selection Copy");
        mBleedShader = selectShader(kSelectQuadVert, "data/shader/paint/selection/bleed.frag", "Selection Bleed");
        mCullShader = selectShader("data/shader/paint/selection/cull.vert", "data/shader/paint/selection/cull.frag",
                                   "Selection Cull");
        mRasterState.create(selectNoCullDesc());
        mBlendAdd.create(selectBlendDesc(rux::BLEND_OP_ADD));
        mBlendSubtract.create(selectBlendDesc(rux::BLEND_OP_REVERSE_SUBTRACT));
        mBlendMax.create(selectBlendDesc(rux::BLEND_OP_MAX));
        if (!mRasterState.valid(false) || !mBlendAdd.valid(false))
            Log::error("Selection: the render states of the selection passes could not be made");
    }
    return mRasterState.valid(false) && mBlendAdd.valid(false) && mBlendSubtract.valid(false) &&
           mBlendMax.valid(false);
}

void VPToolPaintSelect::placeToolSettingsUI(Window& window, bool showAntiAliasing)
{
    auto* panel = dynamic_cast<AutoWindow*>(&window);
    if (!panel)
        return;
    // The controls below keep references into this record, so it has to outlive the panel.
    SelectionSettings& s = selectionSettings();
    if (showAntiAliasing) {
        auto* box = panel->emplaceElement<CheckBox>("Anti-Aliased");
        box->setTooltip("painttool_select_anti_aliased", false);
        box->trackValue(s.antiAliased);
        panel->addReturn();
    }
    if (hasFeatherSetting()) {
        // The slider spans 0 to 100; typed values reach the full range.
        auto* slider = panel->emplaceElement<Slider>("Feather");
        slider->setRange(0.0f, 100.0f);
        auto* box = panel->emplaceElement<TextBox>();
        for (ValueTracker* control : {(ValueTracker*)slider, (ValueTracker*)box}) {
            control->setTooltip("painttool_select_feather", false);
            // Slider and text box go through the same pair of functions and therefore show the
            // same stored number. A typed 900 is stored as 512 and a typed -5 as 0.
            control->trackLambda<int>([&s]() { return int(s.feather); },
                                      [&s](int v) { s.feather = clampFeather(v); });
        }
        panel->addReturn();
    }
    panel->arrangeElements();
}

void VPToolPaintSelect::placeCullSettingsUI(Window& window)
{
    auto* panel = dynamic_cast<AutoWindow*>(&window);
    if (!panel)
        return;
    SelectionSettings& s = selectionSettings();
    panel->emplaceElement<FalloffWidget>()->trackValues(s.falloff, s.cullAngle);
    panel->addReturn();
    auto* box = panel->emplaceElement<CheckBox>("Use Normal Map for Culling");
    box->setTooltip("painttool_use_normal_map_for_culling", false);
    box->trackValue(s.useNormalMap);
    panel->addReturn();
    panel->arrangeElements();
}

void VPToolPaintSelect::placeIsolationUI(Window& window, bool compact)
{
    auto* panel = dynamic_cast<AutoWindow*>(&window);
    if (!panel)
        return;
    AutoWindow* into = panel;
    if (!compact) {
        auto* drawer = panel->emplaceElement<Drawer>("Display");
        SmartReference<AutoWindow> contents(new AutoWindow());
        // The drawer must hold its own reference to the contents: `contents` goes out of scope at
        // the end of this block, while `into` keeps using the plain pointer below.
        drawer->setContainedWindow(SmartReference<Window>(contents.get()), true);
        into = contents.get();
    }
    // A reference to one value held by the base class, so a change made in one tool's panel
    // applies to the other selection tools as well.
    float& alpha = VPToolPaintBase::selectionMaskAlpha();
    auto* slider = into->emplaceElement<Slider>("Isolation");
    slider->setRange(0.0f, 1.0f);
    auto* box = into->emplaceElement<TextBox>();
    for (ValueTracker* control : {(ValueTracker*)slider, (ValueTracker*)box}) {
        control->setTooltip("painttool_select_mask", false);
        control->trackLambda<float>([&alpha]() { return alpha; },
                                    [&alpha](float v) { alpha = std::clamp(v, 0.0f, 1.0f); });
    }
    // The inner panel is laid out before the outer one, so the outer layout can work with its
    // final contents. In compact mode both names mean the same window.
    into->arrangeElements();
    if (!compact)
        panel->addReturn();
    panel->arrangeElements();
}

void VPToolPaintSelect::placeUI(Window& window)
{
    auto* panel = dynamic_cast<AutoWindow*>(&window);
    if (!panel)
        return;
    // Open states shared by every selection tool.
    static bool sToolSettingsOpenClose = true;
    static bool sCullSettingsOpenClose = true;
    const std::string title = std::string(getName()) + " Settings";
    auto* settings = panel->emplaceElement<Drawer>(title.c_str());
    SmartReference<AutoWindow> settingsPanel(new AutoWindow());
    placeToolSettingsUI(*settingsPanel, true);
    settings->setContainedWindow(SmartReference<Window>(settingsPanel.get()), true);
    // The remembered state is restored before the callback is installed, so restoring it cannot
    // write it back. The callback keeps a plain pointer to the drawer, which is sound because the
    // drawer itself holds the callback.
    settings->setOpen(sToolSettingsOpenClose);
    settings->callback = [settings](Control*) { sToolSettingsOpenClose = settings->getOpen(); };
    panel->addReturn();
    if (hasCullSettings()) {
        auto* culling = panel->emplaceElement<Drawer>("Culling");
        SmartReference<AutoWindow> cullPanel(new AutoWindow());
        placeCullSettingsUI(*cullPanel);
        culling->setContainedWindow(SmartReference<Window>(cullPanel.get()), true);
        culling->setOpen(sCullSettingsOpenClose);
        culling->callback = [culling](Control*) { sCullSettingsOpenClose = culling->getOpen(); };
        panel->addReturn();
    }
    placeIsolationUI(window, false);
}

void VPToolPaintSelect::clearSelection() { VPToolPaintBase::selectNone(); }

// For each tile the meshes are drawn white in UV space, that coverage is bled once into a new
// mask, and the current selection is subtracted from it. A covered texel selected at 0.25 ends at
// 0.75, and a fully selected one at 0. A tile without a selection ends up with its whole covered
// area selected.
void VPToolPaintSelect::invertSelection()
{
    LayerProject* project = LayerProject::selected;
    if (!project)
        return;
    // Made per command rather than kept: nothing of the device outlives it this way.
    SmartReference<ShaderResource> uvShader =
        selectShader("data/shader/paint/uv.vert", "data/shader/paint/constantColor.frag", "Selection UV render");
    SmartReference<ShaderResource> blendShader =
        selectShader(kSelectQuadVert, "data/shader/paint/quad.frag", "Selection Blend");
    SmartReference<ShaderResource> bleedShader =
        selectShader(kSelectQuadVert, "data/shader/paint/selection/bleed.frag", "Selection Bleed");
    rux::RasterState noCull;
    rux::BlendState subtractBlend, maxBlend;
    noCull.create(selectNoCullDesc());
    subtractBlend.create(selectBlendDesc(rux::BLEND_OP_REVERSE_SUBTRACT));
    maxBlend.create(selectBlendDesc(rux::BLEND_OP_MAX));
    if (!selectShaderUsable(uvShader.get()) || !selectShaderUsable(blendShader.get()) ||
        !selectShaderUsable(bleedShader.get()) || !noCull.valid(false) || !subtractBlend.valid(false) ||
        !maxBlend.valid(false)) {
        Log::error("Invert Selection: the selection shaders are not available; the selection is unchanged");
        return;
    }
    bool anySelected = false;
    SmartReference<TextureResource> coverage;
    for (const PaintingTile& tile : project->getPaintingTiles()) {
        const rux::TextureDesc desc = getBufferDesc(tile.tile, false);
        // Tiles of equal size share one coverage texture, which is cleared before each use.
        // `inverted` has to be new for each tile because the project keeps it.
        if (!coverage || !LayerPaintSupport::checkTDMatch(coverage.get(), desc))
            coverage = makeSelectionTexture(desc);
        SmartReference<TextureResource> inverted = makeSelectionTexture(desc);
        if (!coverage || !inverted) {
            Log::error("Invert Selection: no %u x %u mask could be made for tile %u", desc.width, desc.height,
                       udimNumber(tile.tile));
            continue;
        }
        SmartReference<TextureResource> current(project->getPixelSelection(tile.tile));
        rux::Render::pushRasterState(&noCull);
        {
            rux::Render::pushBlendState(&maxBlend);
            SelectOutputScope scope(coverage.get());
            if (scope.bound()) {
                rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
                rux::Render::setShader(&uvShader->getShader());
                const float at[2] = {tile.isUDIM ? float(tile.tile.u) : 0.0f, tile.isUDIM ? float(tile.tile.v) : 0.0f};
                rux::Render::setParam2f(RUX_PARAM("uTile"), at);
                const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
                rux::Render::setParam4f(RUX_PARAM("uColor"), white);
                selectDrawTileMeshes(*project, tile);
                rux::Render::setShader(nullptr);
            }
            rux::Render::popBlendState();
        }
        TextureResource* covered = coverage.get();
        // Stored selections reach a little past the UV seams, so the coverage is grown too before
        // they are taken from it. One pass is enough to build the mask, and the coverage serves as
        // both the source and the limit.
        run2DFilter(inverted.get(), covered, bleedShader.get(), [covered]() {
            rux::Render::setParam1i(RUX_PARAM("uFinalPass"), 0);
            selectSetCoverage(covered, covered);
        });
        if (current && current->getTexture().valid(false)) {
            // This draw is written out because `run2DFilter` clears its destination, which would
            // wipe the coverage the selection is to be subtracted from.
            rux::Render::pushBlendState(&subtractBlend);
            SelectOutputScope scope(inverted.get());
            if (scope.bound()) {
                rux::Render::setShader(&blendShader->getShader());
                rux::Render::setParamTex(RUX_PARAM("tTex"), &current->getTexture());
                selectSetBufferSize(current.get());
                rux::Render::setVertexLayout(nullptr);
                rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
                rux::Render::draw(kSelectQuadVertices);
                rux::Render::setShader(nullptr);
            }
            rux::Render::popBlendState();
        }
        rux::Render::popRasterState();
        // The store stands on the left of the `||` so that it runs for every tile. With the
        // operands swapped, the first non-empty tile would keep the later masks from being stored.
        anySelected = storeSelection(tile.tile, inverted) || anySelected;
    }
    if (anySelected)
        History::setUndoHint("Invert Select");
}

rux::TextureDesc VPToolPaintSelect::getBufferDesc(const UDIMTile& tile, bool doubled)
{
    rux::TextureDesc desc;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    if (LayerProject* project = LayerProject::selected)
        desc = project->getChannelTextureDesc(kSelectAlbedoChannel, tile, LayerProject::kUsePaint);
    // The tile supplies only the size and layout. Format and colour space are overridden because a
    // mask holds amounts that are added and subtracted, which an sRGB conversion would distort.
    desc.format = rux::PIXEL_FORMAT_R8;
    desc.sRGB = false;
    // The doubling is done in 32 bits and capped before narrowing: 2048 becomes 4096, and 40000
    // becomes 65535 where a 16-bit product would wrap to 14464.
    if (doubled) {
        // Textures are at most 65535 wide; a tile that large keeps its own size.
        desc.width = uint16_t(std::min<uint32_t>(uint32_t(desc.width) * 2u, 65535u));
        desc.height = uint16_t(std::min<uint32_t>(uint32_t(desc.height) * 2u, 65535u));
    }
    return desc;
}

SmartReference<ShaderResource> VPToolPaintSelect::loadSelectShader(const char* vertex, const char* fragment,
                                                                  const char* debugName)
{
    return selectShader(vertex, fragment, debugName);
}

void VPToolPaintSelect::renderIncomingSelection(const PaintingTile& tile, ShaderResource* shader,
                                                const Function<void()>& draw)
{
    // Dropped first, so that any early return leaves null and the chain skips this tile. Otherwise
    // the mask of the previous tile could be merged into this one.
    incomingSelection = SmartReference<TextureResource>();
    if (!shadersReady() || !selectShaderUsable(shader))
        return;
    SmartReference<TextureResource> target =
        makeSelectionTexture(getBufferDesc(tile.tile, selectionSettings().antiAliased));
    if (!target)
        return;
    rux::Render::pushRasterState(&mRasterState);
    // Where triangles overlap in the mask, max keeps the stronger value: 0.5 over 0.25 stays 0.5
    // and does not add up to 0.75.
    rux::Render::pushBlendState(&mBlendMax);
    {
        SelectOutputScope scope(target.get());
        if (scope.bound()) {
            rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
            rux::Render::setShader(&shader->getShader());
            rux::Render::setParam1f(RUX_PARAM("uFlip"),
                                    rux::Render::getContext().textureOriginTopLeft ? 1.0f : -1.0f);
            if (draw)
                draw();
            rux::Render::setShader(nullptr);
            incomingSelection = target;
        }
    }
    rux::Render::popBlendState();
    rux::Render::popRasterState();
}

void VPToolPaintSelect::drawTileMeshes(LayerProject& project, const PaintingTile& tile)
{
    selectDrawTileMeshes(project, tile);
}

// One mip level is enough and avoids smaller levels going stale when a pass renders into the top
// one. No image is supplied, so a pass has to clear the texture before relying on its contents.
SmartReference<TextureResource> VPToolPaintSelect::makeSelectionTexture(const rux::TextureDesc& from)
{
    rux::TextureDesc desc = from;
    desc.renderTarget = true;
    desc.mipLevels = 1;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 1;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 0;
    return TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
}

// `destination` and `source` must be different textures, since reading a texture while rendering
// into it is undefined. `parameters` runs once the shader is bound and before the draw, because
// parameters are set on the bound shader. If the output cannot be bound, the destination stays as
// it was.
void VPToolPaintSelect::run2DFilter(TextureResource* destination, TextureResource* source, ShaderResource* shader,
                                    const Function<void()>& parameters)
{
    if (!destination || !source || !selectShaderUsable(shader))
        return;
    SelectOutputScope scope(destination);
    if (!scope.bound())
        return;
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::setShader(&shader->getShader());
    rux::Render::setParamTex(RUX_PARAM("tTex"), &source->getTexture());
    selectSetBufferSize(source);
    if (parameters)
        parameters();
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(kSelectQuadVertices);
    rux::Render::setShader(nullptr);
}

void VPToolPaintSelect::mouseDragVirtualSliderValue(float dx, float dy, float& value, float minimum, float maximum)
{
    const float length = std::sqrt(dx * dx + dy * dy);
    // Leaves the value alone for a drag of no distance and keeps the division below from dividing
    // by zero.
    if (length <= 0.0f)
        return;
    float sign;
    // The horizontal direction decides the sign unless the drag is more than twice as tall as it
    // is wide. A drag of (-10, -15) therefore lowers the value although it goes up.
    if (std::fabs(dx) >= 0.5f * std::fabs(dy))
        sign = dx < 0.0f ? -1.0f : 1.0f;
    else
        sign = dy > 0.0f ? -1.0f : 1.0f;
    // The length cancels out, leaving the sum of both distances over 240. With a range of 0 to
    // 100, (120, 0) adds 50, and so does (60, -60), because a diagonal counts both of its sides.
    const float step = (length / 240.0f) * sign * (std::fabs(dx) + std::fabs(dy)) / length;
    value = std::clamp(value + (maximum - minimum) * step, minimum, maximum);
}

int32_t VPToolPaintSelect::clampFeather(int32_t feather) { return std::clamp<int32_t>(feather, 0, kMaxFeather); }

VPToolPaintSelect::MergeMode VPToolPaintSelect::mergeModeFor(bool shift, bool ctrl)
{
    if (ctrl)
        return MergeMode::Subtract;
    return shift ? MergeMode::Add : MergeMode::Replace;
}

bool VPToolPaintSelect::storeSelection(const UDIMTile& tile, const SmartReference<TextureResource>& mask)
{
    LayerProject* project = LayerProject::selected;
    if (!project)
        return false;
    // The engine keeps the selection its strokes are held to; one that selects nothing
    // leaves the tile without.
    const bool any = LayerPainter::engine().setSelectionBuffer(tile, mask);
    // Set for an empty result too, since taking a tile's selection away is also a change.
    project->pixelSelectionChanged = true;
    return any;
}

// The order carries meaning. The cull and the bleed work at the doubled size of an anti-aliased
// mask, while the feather writes at the tile's own size, so it has to follow them. Tools that
// feather their own selection, offer no feather or have it at 0 go straight from the bleed to the
// merge.
void VPToolPaintSelect::processAndBlendIncomingSelection(const PaintingTile& tile, const vec4& referenceNormal)
{
    postProcessSelection(tile);
    cullSelection(tile, referenceNormal);
    bleedSelection(tile);
    if (!feathersOwnSelection() && hasFeatherSetting() && selectionSettings().feather > 0)
        featherSelection(tile, selectionSettings().feather);
    blendSelection(tile);
}

void VPToolPaintSelect::postProcessSelection(const PaintingTile& tile)
{
    // Only a successful load is kept, so a failed one is tried again for the next tile.
    if (mPostProcessFragment && !postProcessShader && incomingSelection)
        postProcessShader = loadSelectShader("data/shader/paint/quad.vert", mPostProcessFragment, mPostProcessName);
    if (!postProcessShader || !incomingSelection || !selectShaderUsable(postProcessShader.get()))
        return;
    SmartReference<TextureResource> next =
        makeSelectionTexture(getBufferDesc(tile.tile, selectionSettings().antiAliased));
    if (!next)
        return;
    run2DFilter(next.get(), incomingSelection.get(), postProcessShader.get(), Function<void()>());
    incomingSelection = next;
}

void VPToolPaintSelect::cullSelection(const PaintingTile& tile, const vec4& referenceNormal)
{
    LayerProject* project = LayerProject::selected;
    if (!project || !incomingSelection || !shadersReady() || !selectShaderUsable(mCullShader.get()))
        return;
    SmartReference<TextureResource> next =
        makeSelectionTexture(getBufferDesc(tile.tile, selectionSettings().antiAliased));
    if (!next)
        return;
    // The meshes' coverage is drawn beside the selection, so the bleed grows the
    // selection only into texels no triangle covers.
    mCoverage = makeSelectionTexture(getBufferDesc(tile.tile, selectionSettings().antiAliased));
    const SelectionSettings& s = selectionSettings();
    rux::Render::pushRasterState(&mRasterState);
    rux::Render::pushBlendState(&mBlendMax);
    {
        // If the coverage texture could not be made, the selection is bound alone and the bleed
        // later runs without coverage.
        SelectOutputScope scope(next.get(), mCoverage.get());
        if (!scope.bound())
            mCoverage = SmartReference<TextureResource>();
        if (scope.bound()) {
            rux::Render::clear(kSelectClearTwoTargets, 0.0f, 0.0f, 0.0f, 0.0f);
            rux::Render::setShader(&mCullShader->getShader());
            rux::Render::setParamTex(RUX_PARAM("tTex"), &incomingSelection->getTexture());
            rux::Render::setParam1f(RUX_PARAM("uFalloffAmount"), s.falloff);
            // The angle is passed as its cosine: 60 degrees gives 0.5, 90 gives 0 and 180 gives
            // -1, the lowest value the dot product of two unit normals can take.
            rux::Render::setParam1f(RUX_PARAM("uMaxAngle"), std::cos(s.cullAngle * 3.14159f / 180.0f));
            const float normal[3] = {referenceNormal.x, referenceNormal.y, referenceNormal.z};
            rux::Render::setParam3f(RUX_PARAM("uRefNormal"), normal);
            selectSetUVShift(tile);
            // The old mask is carried over only where a mesh triangle is drawn. The rest of the
            // new target keeps the cleared zero, so selection outside the UV islands is lost here
            // and the bleed restores a margin round them.
            selectDrawTileMeshes(*project, tile);
            rux::Render::setShader(nullptr);
        }
    }
    rux::Render::popBlendState();
    rux::Render::popRasterState();
    incomingSelection = next;
}

void VPToolPaintSelect::bleedSelection(const PaintingTile& tile)
{
    if (!incomingSelection || !shadersReady() || !selectShaderUsable(mBleedShader.get()))
        return;
    SmartReference<TextureResource> spare =
        makeSelectionTexture(getBufferDesc(tile.tile, selectionSettings().antiAliased));
    if (!spare)
        return;
    const int passes = bleedPassCount(selectionSettings().antiAliased);
    // Coverage of another size (a cull of another tile) would misplace the growth.
    TextureResource* coverage =
        mCoverage && LayerPaintSupport::checkTDMatch(mCoverage.get(), incomingSelection->getTexture().getDesc())
            ? mCoverage.get()
            : nullptr;
    // Two textures take turns: each pass reads `incomingSelection`, writes `spare`, and the swap
    // makes the result current, so the newest mask is in `incomingSelection` after any number of
    // passes. With anti-aliasing, passes 0 and 1 send 0 for `uFinalPass` and pass 2 sends 1.
    for (int pass = 0; pass < passes; ++pass) {
        const int32_t finalPass = pass == passes - 1 ? 1 : 0;
        TextureResource* source = incomingSelection.get();
        run2DFilter(spare.get(), source, mBleedShader.get(), [finalPass, coverage, source]() {
            rux::Render::setParam1i(RUX_PARAM("uFinalPass"), finalPass);
            selectSetCoverage(coverage, source);
        });
        std::swap(spare, incomingSelection);
    }
    // The coverage describes this one cull. Keeping it would let a later bleed of the same size
    // use another tile's triangles, since only the size is compared above.
    mCoverage = SmartReference<TextureResource>();
}

void VPToolPaintSelect::featherSelection(const PaintingTile& tile, int32_t radius)
{
    if (!incomingSelection || !shadersReady() || !selectShaderUsable(mFeatherShader.get()))
        return;
    // The target has the tile's own size, so feathering also brings an anti-aliased mask down, for
    // example from 4096 to 2048. The shader therefore needs both sizes: the source's from
    // `run2DFilter` and the target's from the parameters here.
    SmartReference<TextureResource> next = makeSelectionTexture(getBufferDesc(tile.tile, false));
    if (!next)
        return;
    const int32_t r = clampFeather(radius);
    const rux::TextureDesc& d = next->getTexture().getDesc();
    const int32_t target[2] = {int32_t(d.width), int32_t(d.height)};
    run2DFilter(next.get(), incomingSelection.get(), mFeatherShader.get(), [r, target]() {
        rux::Render::setParam1i(RUX_PARAM("uRadius"), r);
        rux::Render::setParam2i(RUX_PARAM("uTargetSize"), target);
    });
    incomingSelection = next;
}

void VPToolPaintSelect::blendSelection(const PaintingTile& tile)
{
    LayerProject* project = LayerProject::selected;
    if (!project || !incomingSelection || !shadersReady() || !selectShaderUsable(mBlendShader.get()))
        return;
    const MergeMode mode = mergeModeFor(isShiftDown(), isCtrlDown());
    SmartReference<TextureResource> destination(project->getPixelSelection(tile.tile));
    // Add and subtract need the stored values and keep the existing mask whatever its size.
    // Replace keeps it only when the sizes match: an unfeathered anti-aliased selection of a 2048
    // tile is 4096 wide, so a new 2048 mask is made.
    const bool reuse = destination && destination->getTexture().valid(false) &&
                       (LayerPaintSupport::checkTDMatch(destination.get(), incomingSelection->getTexture().getDesc()) ||
                        mode != MergeMode::Replace);
    if (!reuse) {
        destination = makeSelectionTexture(getBufferDesc(tile.tile, false));
        if (!destination)
            return;
        clearPending = true;
    }
    rux::Render::pushRasterState(&mRasterState);
    {
        SelectOutputScope scope(destination.get());
        if (scope.bound()) {
            // A new mask has no defined contents, so it is cleared even for add and subtract;
            // subtracting from it then leaves nothing selected. `clearPending` is reset only after
            // the target was bound, so a failed bind leaves the clear due for the next merge.
            if (mode == MergeMode::Replace || clearPending)
                rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
            clearPending = false;
            // Replace needs no blend state of its own, because adding to a cleared mask gives the
            // incoming values.
            rux::Render::pushBlendState(mode == MergeMode::Subtract ? &mBlendSubtract : &mBlendAdd);
            rux::Render::setShader(&mBlendShader->getShader());
            rux::Render::setParamTex(RUX_PARAM("tTex"), &incomingSelection->getTexture());
            selectSetBufferSize(incomingSelection.get());
            rux::Render::setVertexLayout(nullptr);
            rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
            rux::Render::draw(kSelectQuadVertices);
            rux::Render::setShader(nullptr);
            rux::Render::popBlendState();
        }
    }
    rux::Render::popRasterState();
    // A reused mask was changed in place but still has to be stored, because that is where an
    // empty result is detected and the project is marked as changed.
    if (storeSelection(tile.tile, destination))
        History::setUndoHint("Select");
}

}  // namespace qorv
