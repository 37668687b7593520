/*
 * Selects texels whose values are close to the one clicked, either by flooding across the mesh
 * from the hit triangle or by comparing whole tiles in a shader. A press in a viewport or on the
 * canvas is reduced to a SurfaceContact, and doFill then picks the source textures and runs one of
 * the two methods. Dragging changes the tolerance and fills again from the same contact. The flood
 * works on downloaded images, which stay in imageCache from the first fill until the release, so
 * refills during a drag need not read those textures back again.
 */
#include "paint/VPToolPaintSelect.h"

#include "core/Log.h"
#include "geometry/MeshEditor.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "paint/PaintStroke.h"
#include "rux/src/Output.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"

#include <cmath>

namespace qorv {

namespace {

constexpr int32_t kWandNormalChannel = 1;

UDIMTile wandTileOfTexture(const TextureResource* texture)
{
    // Tile numbers count ten to a row from 1001: 1012 leaves 11, which is u = 1, v = 1. A missing
    // texture or a smaller number falls back to the first tile.
    const uint32_t n = texture ? texture->getTile() : 0u;
    if (n < 1001u)
        return UDIMTile{0, 0};
    return UDIMTile{int32_t((n - 1001u) % 10u), int32_t((n - 1001u) / 10u)};
}

// An 8-bit selection texture holding the image's texels.
SmartReference<TextureResource> wandMaskTexture(const SmartReference<Image>& image)
{
    if (!image)
        return SmartReference<TextureResource>();
    rux::TextureDesc desc;
    desc.width = uint16_t(image->getWidth());
    desc.height = uint16_t(image->getHeight());
    desc.format = rux::PIXEL_FORMAT_R8;
    // Needed because runFill may later clear this same texture through an output to reuse it for
    // another tile.
    desc.renderTarget = true;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 0;
    return TextureResource::create(desc, image, 0, 1001);
}

void wandClear(TextureResource* texture)
{
    rux::Output output;
    if (!texture || !output.create(&texture->getTexture(), nullptr))
        return;
    // The caller may be in the middle of drawing to its own output, so that one is put back after
    // the clear.
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::setOutput(previous);
}

}  // namespace

// While this is unset, selecting from the current layer ends in the warning in doFill.
VPToolPaintWand::CurrentLayerSourceFunction VPToolPaintWand::CurrentLayerSourceHook = nullptr;

// Makes the flooder ready for the mesh that was hit, creating it on first use in the caller's
// reference. Returns null when the contact has no mesh or no triangle, and callers must then give
// up the flood.
SurfaceFlooder* VPToolPaintSelect::prepareFlooder(SmartReference<SurfaceFlooder>& flooder, LayerProject& project,
                                                  const SurfaceContact& contact)
{
    MeshSceneObject* parent = contact.subMesh ? contact.subMesh->getParentMesh() : nullptr;
    if (!parent || !parent->getMesh() || contact.triIndex < 0)
        return nullptr;
    if (!flooder)
        flooder = SmartReference<SurfaceFlooder>(new SurfaceFlooder());
    // Connectivity belongs to the mesh, so it is fetched only when another mesh is hit and is kept
    // across the refills of a drag.
    if (flooder->getMesh() != parent->getMesh()) {
        flooder->setMesh(parent->getMesh());
        flooder->setConnectivityData(project.getMeshConnectivityData(parent->getMesh()));
    }
    // Set on each call, because the project's tile mode can change while the mesh stays the same.
    flooder->mTileMode = project.options.tmode;
    return flooder.get();
}

// Builds the contact a viewport cast would give, but from a canvas UV. Submeshes of the tile are
// tried in order and the first triangle under the point wins. The contact is written only on a
// hit, and its refNorm keeps the default value, as a canvas point has no viewing direction.
bool VPToolPaintSelect::canvasContactAt(LayerProject& project, const vec2& uv, SurfaceContact& contact)
{
    // Tested before the casts below, since converting NaN or infinity to an integer is undefined.
    // Negative UVs belong to no tile.
    if (!std::isfinite(uv.x) || !std::isfinite(uv.y) || uv.x < 0.0f || uv.y < 0.0f)
        return false;
    const UDIMTile tile = project.options.tmode == LayerProject::kTileModeSingle
                              ? UDIMTile{0, 0}
                              : UDIMTile{int32_t(std::floor(uv.x)), int32_t(std::floor(uv.y))};
    for (SubMeshSceneObject* sub : project.linkedMeshes.getTileMeshes(tile)) {
        MeshSceneObject* parent = sub ? sub->getParentMesh() : nullptr;
        if (!parent || !parent->getMesh())
            continue;
        const SmartReference<Mesh> mesh = parent->getMesh();
        const SubMeshIndexRange& range = sub->getIndexRange();
        if (range.indexCount == 0)
            continue;
        const MeshEditor::TriangleIntersection hit =
            MeshEditor::uvCastSingle(mesh, vec4(uv.x, uv.y, 0.0f, 0.0f), range.firstIndex, range.indexCount);
        if (!hit.hit)
            continue;
        contact = SurfaceContact();
        contact.subMesh = sub;
        contact.uv = vec4(uv.x, uv.y, 0.0f, 0.0f);
        // The hit counts triangles from the start of the submesh's range, while the contact counts
        // them over the whole mesh: a range starting at index 300 with hit 4 gives triangle 104.
        contact.triIndex = int64_t(range.firstIndex / 3) + int64_t(hit.triangle);
        contact.hitBary = vec4(hit.weights[0], hit.weights[1], hit.weights[2], 0.0f);
        // The barycentric weights give a position in the submesh's own space, which the world
        // transform then places in the scene.
        const vec4 local =
            PaintStroke::getHitPosition(sub, contact.triIndex, vec3(hit.weights[0], hit.weights[1], hit.weights[2]));
        contact.hitPos = sub->getWorldTransform().mulPoint(vec4(local.x, local.y, local.z, 1.0f));
        return true;
    }
    return false;
}

// Finds the tile a contact belongs to, or returns false when it lies outside the layout.
bool VPToolPaintSelect::clickTile(const LayerProject& project, const SurfaceContact& contact, UDIMTile& tile)
{
    if (contact.uv.x < 0.0f || contact.uv.y < 0.0f)
        return false;
    // Truncation equals floor here because negative values were turned away above: (1.3, 0.6) is
    // tile (1, 0).
    tile = UDIMTile{int32_t(contact.uv.x), int32_t(contact.uv.y)};
    if (project.options.tmode == LayerProject::kTileModeSingle) {
        // A UV of exactly 1 would truncate to the next tile but still counts as the single one.
        if (contact.uv.x > 1.0f || contact.uv.y > 1.0f)
            return false;
        tile = UDIMTile{0, 0};
    } else if (project.options.tmode == LayerProject::kTileModeMultipleSets && contact.subMesh) {
        // With multiple sets the material decides the tile, so the one derived from the UV is
        // replaced.
        tile = project.getTileForMaterial(contact.subMesh->getMaterial());
    }
    return true;
}

VPToolPaintWand::VPToolPaintWand() : VPToolPaintSelect(kType, "Wand")
{
    setPostProcess("data/shader/paint/selection/simpleantialias.frag", "Wand Postprocess");
}

VPToolPaintWand::~VPToolPaintWand() = default;

// Loads the settings when the current ones are absent or of another type. The static cast
// afterwards depends on loadSettings having installed a WandSettings object.
VPToolPaintWand::WandSettings& VPToolPaintWand::wandSettings()
{
    if (!dynamic_cast<WandSettings*>(getToolSettings()))
        loadSettings();
    return *static_cast<WandSettings*>(getToolSettings());
}

bool VPToolPaintWand::mouseDown(const VPInputParams& params)
{
    EventInfo e;
    if (!DescribeHook || !DescribeHook(params, e) || e.button != 1)
        return false;
    mLastX = e.x;
    mLastY = e.y;
    SurfaceContact hit;
    Input::StylusState stylus;
    // A press beside the mesh passes null on, which clears the selection.
    const bool onMesh = CastHook && CastHook(params, hit, stylus);
    return press(onMesh ? &hit : nullptr);
}

void VPToolPaintWand::mouseDrag(const VPInputParams& params)
{
    EventInfo e;
    if (!dragging || !DescribeHook || !DescribeHook(params, e))
        return;
    const float dx = e.x - mLastX, dy = e.y - mLastY;
    // Moved along with each event, so dragBy receives the step since the last event and not the
    // distance from the press.
    mLastX = e.x;
    mLastY = e.y;
    // Viewport pixels count from the lower left: up is a positive dy there and a
    // negative one for the drag rule, which counts screen rows downwards.
    dragBy(dx, -dy, e.modifiers);
}

void VPToolPaintWand::mouseUp(const VPInputParams&) { release(); }

bool VPToolPaintWand::canvasMouseDown(const CanvasInputParams& params)
{
    EventInfo e;
    vec2 uv(0.0f, 0.0f);
    if (!CanvasDescribeHook || !CanvasDescribeHook(params, e, uv) || e.button != 1)
        return false;
    mLastX = e.x;
    mLastY = e.y;
    LayerProject* project = LayerProject::selected;
    SurfaceContact hit;
    const bool onMesh = project && canvasContactAt(*project, uv, hit);
    return press(onMesh ? &hit : nullptr);
}

void VPToolPaintWand::canvasMouseDrag(const CanvasInputParams& params)
{
    EventInfo e;
    vec2 uv(0.0f, 0.0f);
    if (!dragging || !CanvasDescribeHook || !CanvasDescribeHook(params, e, uv))
        return;
    const float dx = e.x - mLastX, dy = e.y - mLastY;
    mLastX = e.x;
    mLastY = e.y;
    // Canvas points count from the lower left, as the viewports' pixels do.
    dragBy(dx, -dy, e.modifiers);
}

// Goes further than release: the flooder is let go as well, and with it the mesh and connectivity
// it was given.
void VPToolPaintWand::onDeactivate()
{
    VPToolPaintSelect::onDeactivate();
    flooder = SmartReference<SurfaceFlooder>();
    imageCache.clear();
    dragging = false;
}

bool VPToolPaintWand::press(const SurfaceContact* hit)
{
    if (!hit) {
        clearSelection();
        return false;
    }
    // Copied because the hit lives on the caller's stack, while drags need it again for each
    // refill.
    contact = *hit;
    pickPoint = contact.uv;
    doFill();
    dragging = true;
    return true;
}

void VPToolPaintWand::dragBy(float dx, float dy, uint32_t modifiers)
{
    if (!dragging)
        return;
    // A step of 50 pixels passes on 5, or 0.5 when modifier bit 2 is held for fine control. The
    // tolerance itself is kept on a scale of 0 to 100.
    const float scale = (modifiers & 2u) ? 0.01f : 0.1f;
    mouseDragVirtualSliderValue(dx * scale, dy * scale, wandSettings().tolerance, 0.0f, 100.0f);
    doFill();
}

void VPToolPaintWand::release()
{
    dragging = false;
    // The next press has to download again, as the textures may have been painted on in between.
    imageCache.clear();
}

SmartReference<TextureResource> VPToolPaintWand::generateEmptyTexture(LayerProject& project, const UDIMTile& tile)
{
    rux::TextureDesc desc =
        project.getChannelTextureDesc(project.getActiveChannel(), tile, LayerProject::kUsePaint);
    desc.renderTarget = true;
    SmartReference<TextureResource> made = TextureResource::create(desc, SmartReference<Image>(), 0, udimNumber(tile));
    if (!made || !made->getTexture().valid(false))
        return SmartReference<TextureResource>();
    made->getTexture().setDebugName("Wand tool empty texture");
    // The texture is created without an image, so its texels are undefined until this clear.
    wandClear(made.get());
    return made;
}

// Chooses the source for the stored contact and starts the fill. It runs on the press and again on
// each drag step, so project, channel and settings are read afresh each time.
void VPToolPaintWand::doFill()
{
    LayerProject* project = LayerProject::selected;
    if (!project)
        return;
    const int32_t channel = project->getActiveChannel();
    UDIMTile tile;
    if (!clickTile(*project, contact, tile))
        return;
    const WandSettings& s = wandSettings();
    if (s.selectFrom == 1) {
        sourceSet = SmartReference<TextureResourceSet>(project->getChannelSet(channel));
    } else if (s.selectFrom == 0) {
        sourceSet = CurrentLayerSourceHook ? CurrentLayerSourceHook(*project, channel, tile)
                                           : SmartReference<TextureResourceSet>();
        if (!sourceSet) {
            Log::warning("Wand: the current layer has nothing to select from; choose \"All Layers\"");
            return;
        }
    }
    // The picked value comes from the clicked tile, so without a texture there nothing can be
    // compared.
    if (!sourceSet || !sourceSet->at(tile))
        return;
    if (s.contiguous)
        runFill(*project, channel);
    else
        runMatch(*project);
}

void VPToolPaintWand::runFill(LayerProject& project, int32_t channel)
{
    if (!sourceSet || sourceSet->getEntries().empty())
        return;
    // Filled only when empty, which makes the first fill of a drag pay for the downloads. Textures
    // that cannot be downloaded are left out.
    if (imageCache.empty())
        for (const SmartReference<TextureResource>& texture : sourceSet->getEntries()) {
            if (!texture)
                continue;
            SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture.get(), false);
            if (image)
                imageCache[wandTileOfTexture(texture.get())] = image;
        }
    if (!prepareFlooder(flooder, project, contact))
        return;
    // The wand floods raw channels: a texel matches by its distance to the picked one.
    flooder->mCompareToSeed = true;
    LayerProject* owner = &project;
    // Supplies an image for a tile the flood asks for, made from a cleared texture, and stores it
    // so the next refill already has it. The function stays in the flooder after this call and
    // holds plain pointers to the tool and project; each runFill replaces it.
    flooder->mImageProvider = [this, owner](UDIMTile tile) -> SmartReference<Image> {
        SmartReference<TextureResource> empty = generateEmptyTexture(*owner, tile);
        if (empty) {
            SmartReference<Image> image = LayerPaintSupport::downloadTexture(empty.get(), false);
            if (image)
                imageCache[tile] = image;
        }
        auto found = imageCache.find(tile);
        return found != imageCache.end() ? found->second : SmartReference<Image>();
    };
    // A copy, because the provider above writes to imageCache while the flood is still working on
    // its images. The entries share the image objects, so no pixels are duplicated.
    const std::map<UDIMTile, SmartReference<Image>> images = imageCache;
    const std::map<UDIMTile, SurfaceFlooder::SurfaceFloodResult> results =
        flooder->doFill(uint32_t(contact.triIndex), images, pickPoint, wandSettings().tolerance * 0.01f,
                        channel == kWandNormalChannel, wandSettings().space);
    for (const PaintingTile& tile : project.getPaintingTiles()) {
        auto result = results.find(tile.tile);
        // A tile the flood touched gets its own mask. An untouched tile reuses the last mask
        // texture, cleared, or makes one if none exists yet, so it still takes part in the blend
        // with an empty selection.
        const bool filled = result != results.end() && result->second.touched;
        if (filled || !incomingSelection) {
            SmartReference<TextureResource> mask =
                result != results.end() ? wandMaskTexture(result->second.mask) : SmartReference<TextureResource>();
            // Covers a tile without a result as well as a texture that could not be created.
            if (!mask) {
                mask = makeSelectionTexture(getBufferDesc(tile.tile, false));
                wandClear(mask.get());
            }
            if (!mask)
                continue;
            incomingSelection = mask;
            incomingSelection->setTile(udimNumber(tile.tile));
            processAndBlendIncomingSelection(tile, contact.refNorm);
        } else {
            incomingSelection->setTile(udimNumber(tile.tile));
            wandClear(incomingSelection.get());
            // An empty mask has no edges to smooth, so post-processing is skipped and only the
            // blend runs.
            blendSelection(tile);
        }
    }
}

// Compares each tile with the picked point in a shader, without regard to whether the matching
// texels touch. Nothing is downloaded, and tiles without a source texture are skipped, which
// leaves their selection as it was.
void VPToolPaintWand::runMatch(LayerProject& project)
{
    if (!mMatchShader)
        mMatchShader = loadSelectShader("data/shader/paint/quad.vert", "data/shader/paint/selection/colorcompare.frag",
                                        "Noncontiguous Color Match");
    if (!mMatchShader || !mMatchShader->finalize())
        return;
    TextureResource* picked =
        sourceSet->at(UDIMTile{std::max(0, int32_t(pickPoint.x)), std::max(0, int32_t(pickPoint.y))});
    if (!picked)
        return;
    const float tolerance = wandSettings().tolerance * 0.01f;
    // The whole part of the UV chose the texture above and the fraction is the place inside it:
    // (1.3, 0.6) reads tile (1, 0) at (0.3, 0.6).
    const float sample[2] = {pickPoint.x - std::floor(pickPoint.x), pickPoint.y - std::floor(pickPoint.y)};
    for (const PaintingTile& tile : project.getPaintingTiles()) {
        TextureResource* source = sourceSet->at(tile.tile);
        if (!source)
            continue;
        incomingSelection = makeSelectionTexture(getBufferDesc(tile.tile, wandSettings().antiAliased));
        if (!incomingSelection)
            continue;
        // The picked texture and point are bound again for each tile, so all of them are measured
        // against the same sample while the source changes.
        run2DFilter(incomingSelection.get(), source, mMatchShader.get(), [picked, tolerance, sample]() {
            rux::Render::setParamTex(RUX_PARAM("tSample"), &picked->getTexture());
            rux::Render::setParam1f(RUX_PARAM("uTolerance"), tolerance);
            rux::Render::setParam2f(RUX_PARAM("uSamplePoint"), sample);
            const float one[2] = {1.0f, 1.0f};
            rux::Render::setParam2f(RUX_PARAM("uTexSize"), one);
        });
        incomingSelection->setTile(udimNumber(tile.tile));
        processAndBlendIncomingSelection(tile, contact.refNorm);
    }
}

}  // namespace qorv
