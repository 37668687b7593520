#include "effects/EffectPaintStroke.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "effects/EffectPaint.h"
#include "effects/EffectPaintStrokeSurface.h"
#include "effects/EffectPaintStrokeTube.h"
#include "effects/PaintStrokeTransferStack.h"
#include "geometry/ProjectVRAMDetails.h"
#include "image/Image.h"
#include "image/ImagePixels.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "paint/StrokeBuffer.h"
#include "paint/StrokeBufferGpu.h"
#include "paint/StrokePrecomposite.h"
#include "paint/StrokeSymmetry.h"
#include "paint/StrokeTubePaint.h"
#include "paint/ToolPalette.h"
#include "paint/TransferToolSettings.h"
#include "paint/VPToolPaintBase.h"
#include "paint/VPToolPaintFloodFill.h"
#include "paint/VPToolPaintGradient.h"
#include "paint/transfer/CloneDeviceStroke.h"
#include "paint/transfer/CloneStampTool.h"
#include "paint/transfer/SmudgeTileStroke.h"
#include "paint/transfer/SmudgeTool.h"
#include "paint/transfer/TransferPaintTool.h"
#include "paint/transfer/VPToolCloneStamp.h"
#include "material/Material.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/Channels.h"
#include "texproject/GBuffer.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/PaintSurfaceData.h"
#include "texproject/PaintingTile.h"
#include "texproject/Projector.h"
#include "texproject/compositor/FormattedCopy.h"
#include "texproject/compositor/GraphCompositor.h"
#include "texproject/compositor/PaintCompositor.h"
#include "texproject/compositor/TextureSetPool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace qorv {

namespace {

// Painted when the project shows no channel of its own.
constexpr int32_t kPaintStrokeAlbedo = 2;

// The surface of channel and tile with a full texture of the stroke's size (made
// transparent when missing), or null with an error in the log.
PaintSurfaceData* paintStrokeSurface(EffectPaint& paint, uint32_t channel, const UDIMTile& tile, int width,
                                     int height)
{
    PaintSurfaceData* surface = paint.getSurface(channel, tile);
    if (!surface) {
        Log::error("Paint stroke: channel %u has no paint surface", channel);
        return nullptr;
    }
    if (surface->hasSparseArray())
        surface->desparsify(channel, tile);
    if (!surface->buffer)
        surface->reloadFromCPU();
    if (!surface->buffer) {
        // A new surface takes the project's paint format of the channel.
        rux::TextureDesc desc = surface->getTextureDesc();
        if (const LayerProject* project = paint.getProject()) {
            desc = project->getChannelTextureDesc(int32_t(channel), tile, LayerProject::kUsePaint);
            const rux::Context& device = rux::Render::getContext();
            if (desc.format >= rux::Context::kFormatCount || !device.formats[desc.format].srgb)
                desc.sRGB = false;
        }
        desc.renderTarget = true;
        desc.width = uint16_t(width);
        desc.height = uint16_t(height);
        if (int(desc.width) != width || int(desc.height) != height) {
            Log::error("Paint stroke: a %d x %d stroke is larger than a texture can be", width,
                       height);
            return nullptr;
        }
        paint.initChannelAsBitmap(channel, tile, desc);
    }
    const rux::TextureDesc desc = surface->getTextureDesc();
    if (!surface->buffer || int(desc.width) != width || int(desc.height) != height) {
        Log::error("Paint stroke: channel %u is %u x %u, the stroke %d x %d; nothing painted", channel,
                   unsigned(desc.width), unsigned(desc.height), width, height);
        return nullptr;
    }
    return surface;
}

// Texels of a two-channel format hold a grey with its alpha: read as the colour they
// show (the grey on red, green and blue), and written back from it.
void paintStrokeWidenGrey(float* rgba)
{
    const float grey = rgba[0], alpha = rgba[1];
    rgba[0] = rgba[1] = rgba[2] = grey;
    rgba[3] = alpha;
}

void paintStrokeNarrowGrey(float* rgba)
{
    rgba[1] = rgba[3];
    rgba[2] = 0.0f;
    rgba[3] = 1.0f;
}

}  // namespace

bool paintStrokeOnLayer(EffectPaint& paint, uint32_t channel, const UDIMTile& tile, const StrokeBuffer& stroke,
                        const vec4& colour, float opacity, TextureResource* base, bool erase,
                        const StrokeLayFunction* lay)
{
    PaintSurfaceData* surface = paintStrokeSurface(paint, channel, tile, stroke.width(), stroke.height());
    if (!surface)
        return false;
    const rux::TextureDesc desc = surface->getTextureDesc();
    TextureResource* source = base ? base : surface->buffer.get();
    if (base && (base->getDesc().width != desc.width || base->getDesc().height != desc.height ||
                 base->getDesc().format != desc.format || base->getDesc().sRGB != desc.sRGB)) {
        Log::error("Paint stroke: the stroke's base of channel %u no longer matches the layer; nothing painted",
                   channel);
        return false;
    }

    // Rows stay in the device's order (row 0 at v = 0), as the stroke buffer keeps them.
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(source, false);
    const ImageReader read(image ? image->getFormat() : 0, desc.sRGB);
    const ImageWriter write(image ? image->getFormat() : 0, desc.sRGB);
    if (!image || !read || !write) {
        Log::error("Paint stroke: the pixels of channel %u cannot be read back in format %u", channel,
                   unsigned(desc.format));
        return false;
    }
    const size_t texels = size_t(stroke.width()) * size_t(stroke.height());
    const uint32_t pixelSize = image->getPixelSize();
    const bool grey = rux::TextureDesc::pixelFormatIsDualChannel(desc.format);
    std::vector<float> rgba(texels * 4);
    for (size_t i = 0; i < texels; ++i) {
        read(image->getData() + i * pixelSize, &rgba[i * 4]);
        if (grey)
            paintStrokeWidenGrey(&rgba[i * 4]);
    }
    const std::vector<float> before = rgba;
    const bool laid = lay && *lay ? (*lay)(tile, stroke, rgba, stroke.width(), stroke.height())
                      : erase ? eraseStrokeFrom(stroke, opacity, rgba, stroke.width(), stroke.height())
                              : compositeStrokeOnto(stroke, colour, opacity, rgba, stroke.width(), stroke.height());
    if (!laid)
        return false;
    for (size_t i = 0; i < texels; ++i) {
        // Untouched texels keep their bytes exactly, whatever the format's rounding.
        if (rgba[i * 4] != before[i * 4] || rgba[i * 4 + 1] != before[i * 4 + 1] ||
            rgba[i * 4 + 2] != before[i * 4 + 2] || rgba[i * 4 + 3] != before[i * 4 + 3]) {
            if (grey)
                paintStrokeNarrowGrey(&rgba[i * 4]);
            write(&rgba[i * 4], image->getData() + i * pixelSize);
        }
    }

    SmartReference<TextureResource> painted = TextureResource::create(desc, image, 0, surface->buffer->getTile());
    if (!painted) {
        Log::error("Paint stroke: the painted pixels of channel %u could not be uploaded", channel);
        return false;
    }
    surface->buffer = painted;
    paint.dirtyChannel(channel, tile);
    return true;
}

namespace {

// The one channel a stroke paints, as the paint compositor sees the layer.
class PaintStrokeCompositorTarget : public PaintCompositorTarget {
public:
    PaintStrokeCompositorTarget(EffectPaint& paint, uint32_t channel) : mPaint(paint), mChannel(channel) {}

    bool valid() const override { return mPaint.getProject() != nullptr; }
    bool isMaskEffect() const override { return mChannel == 0; }
    bool insideMask() const override { return false; }
    uint32_t paintChannelMask() const override { return 1u << mChannel; }
    SmartReference<TextureResource> channelBuffer(uint32_t channel, const UDIMTile& tile) override
    {
        PaintSurfaceData* surface = mPaint.getSurfaceOrNull(channel, tile);
        return surface ? surface->buffer : SmartReference<TextureResource>();
    }
    void dirtyChannel(uint32_t channel, const UDIMTile& tile) override { mPaint.dirtyChannel(channel, tile); }

private:
    EffectPaint& mPaint;
    uint32_t mChannel;
};

}  // namespace

// The tile's compositor over the layer's channel target: it holds the layer, so the
// textures its outputs are made on stay while it does.
class PaintLayerStrokeTarget::DeviceTile final : public PaintTileCompositor {
public:
    SmartReference<EffectPaint> paint;
    uint32_t channel = 0;
    std::unique_ptr<PaintCompositorTarget> target;
    SmartReference<PaintCompositor> compositor;

    const LayerEffect* getEffectTarget() const override { return paint.get(); }
    // The copy of what the tile showed before the stroke.
    void collectVRAMDetails(ProjectVRAMDetails& details) const override
    {
        if (const rux::Texture* copy = compositor ? compositor->getChannelTargetCopy(channel) : nullptr)
            details.countTexture(copy, LayerPainter::kVRAMCategoryPaint, false);
    }
    void clearTargetCopies() override
    {
        if (compositor)
            compositor->clearTargetCopies();
    }
    void releaseTarget() override
    {
        // The outputs on the layer's textures go before the layer is let go.
        compositor = SmartReference<PaintCompositor>();
        target.reset();
        paint = SmartReference<EffectPaint>();
    }
};

PaintLayerStrokeTarget::PaintLayerStrokeTarget(const SmartReference<EffectPaint>& paint, uint32_t channel,
                                               const vec4& colour, float opacity, bool erase)
    : mPaint(paint), mChannel(channel), mColour(colour), mOpacity(opacity), mErase(erase)
{
}

PaintLayerStrokeTarget::~PaintLayerStrokeTarget()
{
    // Compositors hold outputs on the layer's textures: they go before the layer.
    mDeviceTiles.clear();
}

LayerPainter::CompositeSink PaintLayerStrokeTarget::sink()
{
    return [this](const UDIMTile& tile, const StrokeBuffer& stroke, bool finished) {
        return composite(tile, stroke, finished);
    };
}

bool PaintLayerStrokeTarget::composite(const UDIMTile& tile, const StrokeBuffer& stroke, bool finished)
{
    if (!mPaint)
        return false;
    if (mDeviceTransfer && !mTransferOnCPU && mDeviceTransferServes && !mDeviceTransferServes())
        mTransferOnCPU = true;
    if (mDeviceTransfer && !mTransferOnCPU) {
        const PaintLayerStrokeTarget::DeviceDraw draw = [&](PaintCompositor& compositor, uint32_t channel) {
            rux::Texture* out = compositor.getChannelTargetTexture(channel);
            const rux::Texture* before = compositor.getChannelTargetCopy(channel);
            return out && before && mDeviceTransfer(tile, *out, *before, finished);
        };
        const int laid = drawOnDevice(tile, stroke.width(), stroke.height(), draw, finished);
        if (laid >= 0)
            return laid == 1;
        // Once on the CPU, the stroke stays there: its lay function keeps its own state.
        mTransferOnCPU = true;
    }
    if (mDevicePainter && !mLay) {
        if (StrokeBufferGpu* device = mDevicePainter->deviceStrokeBuffer(tile)) {
            const int laid = compositeOnDevice(tile, stroke, *device, finished);
            if (laid >= 0)
                return laid == 1;
        }
    }
    auto it = mBases.find(tile);
    if (it == mBases.end()) {
        PaintSurfaceData* surface = paintStrokeSurface(*mPaint, mChannel, tile, stroke.width(), stroke.height());
        if (!surface)
            return false;
        it = mBases.emplace(tile, surface->buffer).first;
    }
    const bool painted = paintStrokeOnLayer(*mPaint, mChannel, tile, stroke, mColour, mOpacity, it->second.get(),
                                            mErase, mLay ? &mLay : nullptr);
    if (finished)
        mBases.erase(it);
    return painted;
}

PaintLayerStrokeTarget::DeviceTile* PaintLayerStrokeTarget::heldTile(const UDIMTile& tile) const
{
    DeviceTile* held = nullptr;
    if (mHolder) {
        held = dynamic_cast<DeviceTile*>(mHolder->tileCompositor(tile));
    } else if (auto it = mDeviceTiles.find(tile); it != mDeviceTiles.end()) {
        held = it->second.get();
    }
    return held && held->compositor && held->paint == mPaint ? held : nullptr;
}

PaintLayerStrokeTarget::DeviceTile* PaintLayerStrokeTarget::deviceTile(const UDIMTile& tile, int width, int height,
                                                                       bool& cannot)
{
    cannot = false;
    if (DeviceTile* held = heldTile(tile))
        return held;
    PaintSurfaceData* surface = paintStrokeSurface(*mPaint, mChannel, tile, width, height);
    if (!surface)
        return nullptr;
    // The stroke is laid into a copy of what the tile showed, never into a texture an
    // undo step may share.
    SmartReference<TextureResource> base = surface->buffer;
    rux::TextureDesc desc = base->getDesc();
    desc.renderTarget = true;
    desc.loadStore = false;
    SmartReference<TextureResource> own = TextureResource::create(desc, SmartReference<Image>(), 0, base->getTile());
    cannot = true;
    if (!own)
        return nullptr;
    formattedCopy(&own->getTexture(), ChannelFormat(desc), &base->getTexture(), ChannelFormat(base->getDesc()),
                  kFormattedCopyPlain);
    surface->buffer = own;
    auto target = std::make_unique<PaintStrokeCompositorTarget>(*mPaint, mChannel);
    SmartReference<PaintCompositor> compositor(new PaintCompositor());
    compositor->setTargetEffect(target.get(), tile, true);
    compositor->prepOutputs();
    if (!compositor->getChannelOutput(mChannel) || !compositor->getChannelTargetCopy(mChannel)) {
        surface->buffer = base;
        return nullptr;
    }
    cannot = false;
    mBases.emplace(tile, base);
    SmartReference<DeviceTile> made(new DeviceTile());
    made->paint = mPaint;
    made->channel = mChannel;
    made->target = std::move(target);
    made->compositor = compositor;
    if (mHolder)
        mHolder->setTileCompositor(tile, made);
    else
        mDeviceTiles[tile] = made;
    return made.get();
}

bool PaintLayerStrokeTarget::layMask(DeviceTile& d, rux::Texture* mask, float strength, const rux::Rect& region,
                                     const rux::Texture* placed, const rux::Texture* directions)
{
    if (!std::isfinite(mOpacity) || !std::isfinite(mColour.x) || !std::isfinite(mColour.y) ||
        !std::isfinite(mColour.z) || !std::isfinite(mColour.w))
        return false;
    const float opacity = std::clamp(mOpacity, 0.0f, 1.0f) * strength;
    PaintCompositor::CompositeSettings settings;
    settings.layer = d.target.get();
    settings.mask = mask;
    settings.channelMask = 1u << mChannel;
    settings.region = region;
    if (mErase) {
        settings.mode = PaintCompositor::kModeErase;
        settings.colour = vec4(1, 1, 1, opacity);
    } else {
        settings.mode = PaintCompositor::kModeMaterial;
        settings.useColour = true;
        settings.colour = vec4(mColour.x, mColour.y, mColour.z, mColour.w * opacity);
        // A surface running along a tube has no place over the tile: the dabs lay their
        // squares of it (without them, its colour).
        const rux::Texture* target = d.compositor->getChannelTargetTexture(mChannel);
        bool along = false;
        const rux::Texture* content =
            mSurface && target ? mSurface->content(mChannel, d.compositor->getTile(), *target, along) : nullptr;
        if (content && !along) {
            settings.material = content;
        } else if (content && placed) {
            settings.projectionTexture = placed;
        }
        if (!mSurface || mSurface->laysStrokeDirection(d.compositor->getTile()))
            settings.anisotropyTexture = directions;
    }
    d.compositor->composite(settings);
    ++mDeviceComposites;
    return true;
}

void PaintLayerStrokeTarget::endDeviceTile(const UDIMTile& tile)
{
    if (mHolder && heldTile(tile))
        mHolder->setTileCompositor(tile, SmartReference<PaintTileCompositor>());
    mDeviceTiles.erase(tile);
    mBases.erase(tile);
}

int PaintLayerStrokeTarget::compositeOnDevice(const UDIMTile& tile, const StrokeBuffer& stroke,
                                              StrokeBufferGpu& device, bool finished)
{
    bool cannot = false;
    DeviceTile* d = deviceTile(tile, stroke.width(), stroke.height(), cannot);
    if (!d)
        return cannot ? -1 : 0;
    if (!mPrecomposite)
        mPrecomposite = std::make_unique<StrokePrecomposite>();
    StrokePrecomposite::Selection limit = StrokePrecomposite::Selection::kNone;
    const rux::Texture* selection = nullptr;
    if (const LayerProject* project = mPaint->getProject()) {
        if (TextureResource* selected = project->getPixelSelection(tile)) {
            limit = StrokePrecomposite::Selection::kTexture;
            selection = &selected->getTexture();
        } else if (project->hasPixelSelection()) {
            limit = StrokePrecomposite::Selection::kElsewhere;
        }
    }
    // The layer holds the stroke as it was at the last hand-over: only what changed
    // since is laid again.
    int x = 0, y = 0, width = 0, height = 0;
    stroke.changedBounds(x, y, width, height);
    if (width == 0) {
        if (finished)
            endDeviceTile(tile);
        return 1;
    }
    const rux::Rect region{uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height)};
    // A picture of the stroke lends the texture the mask is laid into; a tile it has no
    // texture for is left alone.
    rux::Texture* into = nullptr;
    if (const TextureResourceSet* override = mHolder ? mHolder->getPrecompositeBufferOverride() : nullptr) {
        TextureResource* lent = override->at(tile);
        if (!lent) {
            if (finished)
                endDeviceTile(tile);
            return 1;
        }
        into = &lent->getTexture();
    }
    // Mesh passes mark the blocks they touch: only those carry the stroke.
    const bool marked = device.blocksMarked() && mDevicePainter;
    Profiler* profiler = mDevicePainter ? mDevicePainter->profiler() : nullptr;
    std::optional<ScopedProfile> measured;
    if (profiler)
        measured.emplace(profiler->pushScopedGroup("Precomposite Strokebuffer"));
    rux::Texture* mask = mPrecomposite->precompositeStrokeBuffer(
        device.texture(), limit, selection, true, region, marked ? &device.sparseness() : nullptr,
        marked ? uint8_t(mDevicePainter->getSparseRefValue()) : uint8_t(0), into, device.coverageSummed());
    measured.reset();
    if (profiler)
        measured.emplace(profiler->pushScopedGroup("Paint Composite"));
    const bool laid = mask && layMask(*d, mask, 1.0f, region, device.placedContent(),
                                      device.coverageSummed() ? &device.texture() : nullptr);
    measured.reset();
    if (finished)
        endDeviceTile(tile);
    return laid ? 1 : 0;
}

bool PaintLayerStrokeTarget::compositeMask(const UDIMTile& tile, rux::Texture* mask, bool finished)
{
    if (!mPaint)
        return false;
    DeviceTile* found = heldTile(tile);
    if (!mask && !found)
        return true;
    bool laid = true;
    if (mask) {
        bool cannot = false;
        const rux::TextureDesc& desc = mask->getDesc();
        DeviceTile* d = deviceTile(tile, int(desc.width), int(desc.height), cannot);
        if (!d && cannot)
            Log::error("Paint: channel %u of the layer cannot be composited on the device; the mask is not laid",
                       mChannel);
        laid = d && layMask(*d, mask, 1.0f, rux::Rect());
    } else {
        // No mask any more: the tile shows its base again.
        laid = layMask(*found, nullptr, 0.0f, rux::Rect());
    }
    if (finished)
        endDeviceTile(tile);
    return laid;
}

int PaintLayerStrokeTarget::drawOnDevice(const UDIMTile& tile, int width, int height, const DeviceDraw& draw,
                                         bool finished)
{
    if (!mPaint)
        return 0;
    if (!draw) {
        if (finished)
            endDeviceTile(tile);
        return 1;
    }
    bool cannot = false;
    DeviceTile* d = deviceTile(tile, width, height, cannot);
    if (!d)
        return cannot ? -1 : 0;
    if (!draw(*d->compositor, mChannel)) {
        // The tile shows what it showed before the stroke again (a draw may have laid
        // part of it); the CPU lays it from there.
        const auto base = mBases.find(tile);
        PaintSurfaceData* surface = mPaint->getSurfaceOrNull(mChannel, tile);
        if (base != mBases.end() && surface)
            surface->buffer = base->second;
        endDeviceTile(tile);
        mPaint->dirtyChannel(mChannel, tile);
        return -1;
    }
    mPaint->dirtyChannel(mChannel, tile);
    ++mDeviceComposites;
    if (finished)
        endDeviceTile(tile);
    return 1;
}

SmartReference<TextureResourceSet> PaintLayerStrokeTarget::strokeBases() const
{
    SmartReference<TextureResourceSet> set = TextureResourceSet::create();
    const LayerProject* project = mPaint ? mPaint->getProject() : nullptr;
    if (!project)
        return set;
    // Each under its own tile's number: a layer's textures are made numbered 1001.
    for (const PaintingTile& painting : project->getPaintingTiles()) {
        const auto base = mBases.find(painting.tile);
        PaintSurfaceData* surface = base == mBases.end() ? mPaint->getSurfaceOrNull(mChannel, painting.tile) : nullptr;
        const SmartReference<TextureResource> texture =
            base != mBases.end() ? base->second : surface ? surface->buffer : SmartReference<TextureResource>();
        if (texture)
            set->setEntry(texture, painting.tile.toUDIMIndex());
    }
    return set;
}

namespace {

// A project that names no meshes of its own takes the visible sub-meshes of its scene
// whose material it links (by pointer, or by name while a project read from a file
// knows only the names): what a stroke lands on is what the project then paints and
// shows.
void paintStrokeAdoptMeshes(LayerProject& project)
{
    Scene* scene = project.owner ? project.owner->scene : nullptr;
    if (!scene || !project.meshObjectIds.empty())
        return;
    std::vector<SceneObject*> objects;
    scene->findObjectsByType(objects, SubMeshSceneObject::kType);
    for (SceneObject* object : objects) {
        auto* subMesh = static_cast<SubMeshSceneObject*>(object);
        const Material* material = subMesh->getEffectiveMaterial();
        if (subMesh->hidden || !material)
            continue;
        const auto& linked = project.linkedMaterials;
        const auto& names = project.linkedMaterialNames;
        const bool byPointer = std::find(linked.begin(), linked.end(), material) != linked.end();
        const bool byName =
            linked.empty() && std::find(names.begin(), names.end(), material->name) != names.end();
        if (byPointer || byName)
            project.meshObjectIds.push_back(subMesh->id);
    }
}

// The selected project's paint layer under edit, the project's first active painting
// tile and the channel a stroke paints; null when there is nothing to paint (with the
// reason logged when `report` is set).
EffectPaint* paintStrokeEditedLayer(LayerProject*& project, const PaintingTile*& first, int32_t& channel,
                                    bool report)
{
    project = LayerProject::selected;
    if (!project) {
        if (report)
            Log::warning("Paint: no texture project is selected");
        return nullptr;
    }
    auto* paint = dynamic_cast<EffectPaint*>(LayerUtil::getEditorEffect());
    if (!paint) {
        if (report)
            Log::warning("Paint: the edited layer of \"%s\" is not a paint layer", project->name.c_str());
        return nullptr;
    }
    first = nullptr;
    for (const PaintingTile& tile : project->getPaintingTiles())
        if (tile.active) {
            first = &tile;
            break;
        }
    if (!first) {
        if (report)
            Log::warning("Paint: \"%s\" has no painting tile", project->name.c_str());
        return nullptr;
    }
    channel = LayerUtil::getDisplayChannel(-1);
    if (channel < 0 || uint32_t(channel) >= EffectPaint::kChannels)
        channel = kPaintStrokeAlbedo;
    return paint;
}

// Readies the project for painting and showing the paint: the meshes it paints, and
// output textures when nobody has made them yet, for every channel (an undo step hands
// them over only all together), so a composite has somewhere to go and be shown.
void paintStrokePrepare(LayerProject& project, int32_t channel)
{
    paintStrokeAdoptMeshes(project);
    if (project.getChannelSet(channel))
        return;
    for (int32_t c = 0; c < int32_t(EffectPaint::kChannels); ++c)
        if ((project.channels.has(c) || c == channel) && !project.getChannelSet(c))
            project.setChannelSet(c, createTextureSet(project.getPaintingTiles(), project.getFinalChannelFormat(c), false));
    project.recomposite(true, "Paint: output textures made");
}

}  // namespace

namespace {

// The sub-meshes the selected project paints: what strokes may land on, and where a
// stored surface contact (the clone source of an undo step) finds its sub-mesh again
// by id.
std::vector<SubMeshSceneObject*> paintStrokeLinkedSubMeshes()
{
    std::vector<SubMeshSceneObject*> out;
    LayerProject* project = LayerProject::selected;
    Scene* scene = project && project->owner ? project->owner->scene : nullptr;
    if (!scene)
        return out;
    for (uint64_t id : project->meshObjectIds) {
        SceneObject* object = scene->findObjectByID(id);
        if (object && object->getType() == SubMeshSceneObject::kType)
            out.push_back(static_cast<SubMeshSceneObject*>(object));
    }
    return out;
}

// Whether a transfer stroke's dabs can be laid on the device: the painter paints meshes
// (without them contacts carry texture coordinates only), the dabs lie on one with a
// surface frame the stickers are solved under, and a dab's radius has a world size.
bool paintStrokeOnMeshes(const LayerPainter& engine, const std::vector<StrokePoint>& dabs, float worldScale)
{
    if (engine.paintableMeshes().empty() || !(worldScale > 0.0f) || !std::isfinite(worldScale))
        return false;
    if (dabs.empty())
        return true;
    const StrokePoint& first = dabs.front();
    const float normal = first.normal.x * first.normal.x + first.normal.y * first.normal.y +
                         first.normal.z * first.normal.z;
    return first.subMesh && normal > 0.0f && std::isfinite(normal);
}

// A copy of the selected project's composite of `channel`, every painting tile of it,
// as it stands (its own laying shows in the composite while a stroke runs, so a stroke
// reads a copy). Null when the project has no composite of the channel or a copy cannot
// be made. The tools sample what they read as the compositor works on it: a channel
// texture with an sRGB view holds those values encoded, so the copy keeps the view and
// reads them back decoded, as the material's sampler does.
SmartReference<TextureResourceSet> paintStrokeCompositeSnapshot(int32_t channel)
{
    const LayerProject* project = LayerProject::selected;
    const TextureResourceSet* set = project ? project->getChannelSet(channel) : nullptr;
    if (!set)
        return SmartReference<TextureResourceSet>();
    TextureResourceSet::TextureList copies;
    for (const PaintingTile& painting : project->getPaintingTiles()) {
        TextureResource* shown = set->at(painting.tile);
        if (!shown)
            continue;
        rux::TextureDesc desc = shown->getDesc();
        desc.renderTarget = true;
        desc.loadStore = false;
        desc.mipLevels = 1;
        SmartReference<TextureResource> copy =
            TextureResource::create(desc, SmartReference<Image>(), 0, shown->getTile());
        if (!copy)
            continue;
        // The bytes as they are: the same pixel format and size copy without a draw.
        formattedCopy(&copy->getTexture(), ChannelFormat(desc), &shown->getTexture(), ChannelFormat(desc),
                      kFormattedCopyPlain);
        copies.push_back(copy);
    }
    if (copies.empty())
        return SmartReference<TextureResourceSet>();
    return TextureResourceSet::create(copies);
}


// The painting tiles at the size the layer's channel is painted.
std::vector<PaintingTile> paintStrokeTilesAtPaintSize(const LayerProject& project, int32_t channel)
{
    std::vector<PaintingTile> tiles;
    for (PaintingTile tile : project.getPaintingTiles()) {
        tile.isUDIM = project.options.tmode == LayerProject::kTileModeUDIM;
        tiles.push_back(paintLayerTileAtPaintSize(project, tile, channel));
    }
    return tiles;
}

void paintStrokeWarnNoStack()
{
    Log::warning("Paint: the layers up to the painted one could not be composited; the stroke takes the "
                 "painted layer alone");
}

// The stack up to and including the painted layer, made now: for a layer on top a copy
// of the project's composite, when that composite is full size and final; under other
// layers, while the viewport undersamples, or while live composites (at a reduced size)
// may stand in the project's textures, the stack is composited again without what lies
// above. Null when the project has no composite of the channel or the stack cannot be
// made. Either holds the compositor's values as the tools sample them.
SmartReference<TextureResourceSet> paintStrokeStackComposite(const EffectPaint& paint, int32_t channel)
{
    LayerProject* project = LayerProject::selected;
    const Layer* layer = paint.getOwner();
    bool inStack = false;
    const Layer* above = layer ? PaintStrokeTransferStack::layerAbove(*layer, inStack) : nullptr;
    // While the viewport undersamples, the project's composite is smaller than the layer
    // the stroke paints: the stack is composited again at the layer's size. With live
    // composites on, the project's textures hold a reduced one after every change until
    // the final composite settles.
    const uint32_t undersample = project ? std::max(project->options.usampP, 1u) : 1u;
    // A layer of a mask stack samples that mask, which the project's composite does not hold.
    const bool inMask = channel == 0 && layer && PaintStrokeTransferStack::maskStackOwner(*layer, &paint);
    if (!project || (!above && !inMask && undersample == 1 && project->options.getLiveLOD() == 0))
        return paintStrokeCompositeSnapshot(channel);
    SmartReference<TextureResourceSet> stack = PaintStrokeTransferStack::compositeFrom(
        *project, above, channel, paintStrokeTilesAtPaintSize(*project, channel), layer, &paint);
    if (!stack) {
        paintStrokeWarnNoStack();
        return stack;
    }
    for (const SmartReference<TextureResource>& texture : stack->getEntries())
        if (texture)
            PaintStrokeTransferStack::pad(*project, *texture, PaintingTileDesc::tileFromUDIMIndex(texture->getTile()));
    return stack;
}

// The stack an "All Layers" clone or smudge stroke samples, made after the project's
// settled composites while such a tool is in hand, and taken by the next stroke while
// nothing it depends on has changed.
PaintStrokeTransferStack& paintStrokeKeptStack()
{
    static PaintStrokeTransferStack kept;
    // A project going at exit after the stack must not reach it.
    static const struct Unhook {
        ~Unhook() { LayerPainter::ProjectDeletedHook = nullptr; }
    } unhook;
    (void)unhook;
    // Its textures and programs go before the device does.
    static const bool hooked = [] {
        RenderDevice::addReleaseHook(+[] { paintStrokeKeptStack().release(); });
        return true;
    }();
    (void)hooked;
    return kept;
}

// What a transfer stroke that takes its paint from "All Layers" reads: the selected
// project's stack of `channel` up to and including the painted layer, every painting
// tile of it at the size the layer is painted, as it stands when the stroke begins.
SmartReference<TextureResourceSet> paintStrokeStackSnapshot(const EffectPaint& paint, int32_t channel)
{
    const LayerProject* project = LayerProject::selected;
    if (project && paint.getOwner() && paintStrokeKeptStack().serves(*project, *paint.getOwner(), channel))
        return paintStrokeKeptStack().stack();
    return paintStrokeStackComposite(paint, channel);
}

// What a transfer stroke reads on the device at the project's full size: the tool's
// stacks, each tile made when the stroke first reaches it (the stack upkeep before a
// dab's source): with "Current Layer" a copy of the painted layer there, with "All
// Layers" the layers up to and including it composited then (TransferPaintTool::
// composite). The stroke reaches `tile`, and with `everyTile` (a dab's source may lie on
// any tile) every tile. Null while the viewport undersamples (nothing fills the tool's
// stacks then: "Current Layer" takes the layer as the stroke found it, "All Layers" the
// kept stack) or without a project.
const TextureResourceSet* paintStrokeToolStacks(TransferPaintTool& tool, const EffectPaint& paint, int32_t channel,
                                                bool allLayers, const UDIMTile& tile, bool everyTile)
{
    const LayerProject* project = LayerPainter::engine().targetProject();
    if (!project || std::max(project->options.usampP, 1u) != 1 || channel < 0 ||
        channel >= int32_t(TransferPaintTool::kChannelCount))
        return nullptr;
    tool.mStrokeTarget = &paint;
    tool.mSelectFrom = allLayers ? TransferPaintTool::kSelectFromAllLayers : TransferPaintTool::kSelectFromCurrentLayer;
    tool.mStrokeChannels = 1u << uint32_t(channel);
    for (const PaintingTile& painting : project->getPaintingTiles())
        if (everyTile || painting.tile == tile) {
            tool.mStrokeTouchedTiles.insert(painting.tile);
            tool.mStrokeTiles.insert(painting.tile);
        }
    tool.updateChannelSets();
    return tool.mStackSets[size_t(channel)].get();
}

// TransferPaintTool::CompositeHook: the tile at the size the layer is painted.
bool paintStrokeToolComposite(TransferPaintTool& tool, LayerProject& project, const EffectRasterized& target,
                              uint32_t channel, const UDIMTile& tile)
{
    for (const PaintingTile& painting : paintStrokeTilesAtPaintSize(project, int32_t(channel)))
        if (painting.tile == tile)
            return PaintStrokeTransferStack::compositeForTool(tool, project, target, channel, painting);
    return false;
}

// After a settled composite, and on the tick the tool, its layer source, the edited
// layer or the project's tiles change: the clone or smudge in hand taking "All Layers"
// while the viewport undersamples gets the stack its next stroke samples, brought up to date tile by tile (the layer
// blended over what lies under it where only the layer changed); any other tool lets it
// go. Nothing while a transfer stroke runs (it samples what it took).
void fullSizeRecomposite()
{
    if (LayerPainter::engine().getTransferPaintToolType() != 0)
        return;
    const uint32_t tool = VPTool::mLastActiveToolType;
    const bool allLayers =
        (tool == VPToolCloneStamp::kType && CloneStampToolSettings::shared().selectFrom == SelectFromAllLayers) ||
        (tool == VPToolSmudge::kType && SmudgeToolSettings::shared().selectFrom == SelectFromAllLayers);
    LayerProject* project = nullptr;
    const PaintingTile* first = nullptr;
    int32_t channel = 0;
    EffectPaint* paint = allLayers ? paintStrokeEditedLayer(project, first, channel, false) : nullptr;
    PaintStrokeTransferStack& kept = paintStrokeKeptStack();
    const Layer* layer = paint ? paint->getOwner() : nullptr;
    // The stack is kept only while the viewport undersamples: at the project's full size
    // a stroke composites what it samples as it begins.
    if (!layer || std::max(project->options.usampP, 1u) == 1) {
        kept.clear();
        return;
    }
    if (kept.serves(*project, *layer, channel))
        return;
    // Made, not copied: the hook does not say which project settled, and the selected
    // one may still show a live composite.
    bool inStack = false;
    const Layer* above = PaintStrokeTransferStack::layerAbove(*layer, inStack);
    if (!kept.refresh(*project, *layer, *paint, channel, paintStrokeTilesAtPaintSize(*project, channel), above))
        paintStrokeWarnNoStack();
}

// Every tick while no transfer stroke runs: when what decides the stack changed (the
// edited layer, its channel, the project's tiles, the layer source or the tool in hand)
// the stack is brought up to date now, so the next stroke finds it made; with another
// tool in hand it is let go.
void checkForProjectTargetUpdates()
{
    uint64_t& last = TransferPaintTool::sLastProjectTargetHash;
    const uint32_t tool = VPTool::mLastActiveToolType;
    int32_t selectFrom = 0;
    if (tool == VPToolCloneStamp::kType)
        selectFrom = CloneStampToolSettings::shared().selectFrom == SelectFromAllLayers ? 1 : 0;
    else if (tool == VPToolSmudge::kType)
        selectFrom = SmudgeToolSettings::shared().selectFrom == SelectFromAllLayers ? 1 : 0;
    else {
        if (last != TransferPaintTool::kFnvOffset)
            paintStrokeKeptStack().clear();
        last = TransferPaintTool::kFnvOffset;
        return;
    }
    LayerProject* project = nullptr;
    const PaintingTile* first = nullptr;
    int32_t channel = 0;
    const EffectPaint* paint = paintStrokeEditedLayer(project, first, channel, false);
    std::vector<UDIMTile> tiles;
    if (project)
        for (const PaintingTile& tile : project->getPaintingTiles())
            tiles.push_back(tile.tile);
    const uint64_t id = paint ? paint->getUID() : 0;
    const uint64_t hash = TransferPaintTool::projectTargetHash(paint ? &id : nullptr, paint ? 1u << uint32_t(channel) : 0u,
                                                               tiles, selectFrom, tool);
    if (hash == last)
        return;
    last = hash;
    fullSizeRecomposite();
}

}  // namespace

std::vector<float> paintStrokeTexturePixels(rux::Texture* texture, int width, int height)
{
    if (!texture || int(texture->getDesc().width) != width || int(texture->getDesc().height) != height)
        return {};
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(*texture, false);
    const ImageReader read(image ? image->getFormat() : 0, texture->getDesc().sRGB);
    if (!image || !read)
        return {};
    const size_t texels = size_t(width) * size_t(height);
    const bool grey = rux::TextureDesc::pixelFormatIsDualChannel(texture->getDesc().format);
    std::vector<float> rgba(texels * 4);
    for (size_t i = 0; i < texels; ++i) {
        read(image->getData() + i * image->getPixelSize(), &rgba[i * 4]);
        if (grey)
            paintStrokeWidenGrey(&rgba[i * 4]);
    }
    return rgba;
}

std::vector<float> paintStrokeTexturePixels(TextureResource* texture, int width, int height)
{
    return paintStrokeTexturePixels(texture ? &texture->getTexture() : nullptr, width, height);
}

namespace {

// The stroke's dabs so far with their symmetric copies after each, as the painter lays
// them (a canvas stroke's copies cast back onto the meshes for their UVs); the list only
// grows with the stroke, so a device stroke lays each entry once.
std::vector<StrokePoint> paintStrokeDabsWithCopies(const LayerPainter& engine)
{
    const PaintStroke& stroke = engine.getPaintStroke();
    const BrushSymmetrySettings& symmetry = stroke.brush.symmetry;
    std::vector<StrokePoint> dabs = symmetricStrokePoints(stroke.paintedPoints, symmetry);
    if (stroke.brush.projection.mode() == BrushProjectionMode::UV && dabs.size() != stroke.paintedPoints.size())
        dabs = recastCanvasCopies(dabs, symmetry.getCount(), engine.paintableMeshes().subMeshes());
    return dabs;
}

}  // namespace

vec4 paintStrokeColour(const EffectPaint& paint, uint32_t channel)
{
    const vec4 colour = paint.getToolPalette().getSettings(PaintToolBrush).surface.getFilledColor(int32_t(channel));
    // A grey channel's surface keeps its value in the first component alone.
    return channelSupportsColor(int32_t(channel)) ? colour : vec4(colour.x, colour.x, colour.x, 1.0f);
}

PaintingTile paintLayerTileAtPaintSize(const LayerProject& project, PaintingTile tile, int32_t channel)
{
    const rux::TextureDesc painted = project.getChannelTextureDesc(channel, tile.tile, LayerProject::kUsePaint);
    tile.width = painted.width;
    tile.height = painted.height;
    return tile;
}

void preparePaintLayerProject()
{
    LayerProject* project = nullptr;
    const PaintingTile* first = nullptr;
    int32_t channel = 0;
    if (paintStrokeEditedLayer(project, first, channel, false))
        paintStrokePrepare(*project, channel);
}

bool armPaintLayerStroke(LayerPainter& painter, const VPToolPaintBase& tool)
{
    painter.clearTarget();
    LayerProject* project = nullptr;
    const PaintingTile* first = nullptr;
    int32_t channel = 0;
    EffectPaint* paint = paintStrokeEditedLayer(project, first, channel, true);
    if (!paint)
        return false;
    paintStrokePrepare(*project, channel);
    painter.setPaintableMeshes(paintStrokeLinkedSubMeshes(), *project);
    // The sink owns the stroke's target: the painter dropping its target at the end of
    // the stroke lets go of the layer and the stroke's base textures.
    const vec4 colour = paintStrokeColour(*paint, uint32_t(channel));
    painter.setTargetLayer(paint->getOwner());
    painter.setTargetOwner(SmartReference<Layer>(paint->getOwner()));
    auto target = std::make_shared<PaintLayerStrokeTarget>(SmartReference<EffectPaint>(paint), uint32_t(channel),
                                                           colour, tool.strokeOpacity(), tool.erasesThisStroke());
    // The clone and the smudge are laid on the device, dab by dab, by stickers walked over
    // the meshes the stroke lands on; strokes whose contacts lie on no mesh (a UV-only
    // stroke) or whose passes fail are laid on the CPU, reading the tile's pixels.
    const bool udim = project->options.tmode == LayerProject::kTileModeUDIM;
    // Directions in the tangent plane turn with the UV layouts between source and copy.
    const bool directions = channelIsVectorField(channel);
    const bool greenAgainstV = directions && project->getPaintChannelFormat(channel).flipY;
    // The target owns the device lay: a raw pointer back to it keeps the two from owning
    // each other.
    PaintLayerStrokeTarget* self = target.get();
    // The smudge stroke the target's lays belong to (its tool's strokeNumber).
    std::shared_ptr<uint64_t> smudgeStroke;
    if (tool.getType() == VPToolCloneStamp::kType) {
        // A stroke copies the layer into the tool's stacks afresh as it reaches each tile.
        CloneStampTool::instance().deleteChannelStackSets();
        CloneStampTool::instance().mStrokeTouchedTiles.clear();
        // On the CPU the clone lays the layer's own content from the source, at the
        // stroke's opacity; the stroke's dabs tell it which mesh islands the stroke has
        // reached.
        const float opacity = tool.strokeOpacity();
        LayerPainter* engine = &painter;
        // "All Layers": the project's stack of the channel up to this layer as the stroke
        // began (the layer's target keeps it alive while the lays run).
        auto composites = std::make_shared<SmartReference<TextureResourceSet>>();
        const bool allLayers = CloneStampToolSettings::shared().selectFrom == SelectFromAllLayers;
        auto compositePixels = std::make_shared<std::map<UDIMTile, std::vector<float>>>();
        // On UDIM tiles a source on another tile is read there: that tile's pixels as the
        // stroke found them (read back once a stroke).
        auto basePixels = std::make_shared<std::map<UDIMTile, std::vector<float>>>();
        target->setLay([opacity, engine, composites, allLayers, compositePixels, basePixels, self, paint,
                        channel](const UDIMTile& tile, const StrokeBuffer& stroke, std::vector<float>& rgba, int width,
                                 int height) {
            CloneStampTool& clone = CloneStampTool::instance();
            if (!clone.isRunning() || !clone.hasSource())
                return true;
            if (allLayers && !*composites)
                *composites = paintStrokeStackSnapshot(*paint, channel);
            // The pixels a copy reads on `at`: the stack with "All Layers", else the layer
            // before the stroke; none when they cannot be had.
            const auto readOn = [&](const UDIMTile& at) -> const std::vector<float>* {
                std::map<UDIMTile, std::vector<float>>& cache = allLayers ? *compositePixels : *basePixels;
                auto found = cache.find(at);
                if (found == cache.end()) {
                    TextureResource* texture = nullptr;
                    SmartReference<TextureResourceSet> bases;
                    if (allLayers) {
                        texture = composites->get() ? (*composites)->at(at) : nullptr;
                    } else {
                        bases = self->strokeBases();
                        texture = bases ? bases->at(at) : nullptr;
                    }
                    found = cache.emplace(at, paintStrokeTexturePixels(texture, width, height)).first;
                }
                return found->second.empty() ? nullptr : &found->second;
            };
            const std::vector<float>* from = allLayers ? readOn(tile) : nullptr;
            if (engine->paintingOnTiles())
                clone.setOtherTiles([readOn](const UDIMTile& at) { return readOn(at); });
            clone.setRepeatsTile(!engine->paintingOnTiles());
            const bool laid =
                clone.layStroke(tile, stroke, engine->getPaintStroke().paintedPoints, opacity, rgba, width, height,
                                from);
            clone.setOtherTiles(nullptr);
            clone.setRepeatsTile(false);
            return laid;
        });
        auto device = std::make_shared<CloneDeviceStroke>();
        device->setChannel(uint32_t(channel));
        device->setOnUDIMTiles(udim);
        device->setRotateDirections(directions, greenAgainstV);
        const bool bySource = udim || project->options.tmode == LayerProject::kTileModeMultipleSets;
        target->setDeviceTransfer([device, engine, opacity, bySource, self, composites, allLayers, paint,
                                   channel](const UDIMTile& tile, rux::Texture& out, const rux::Texture& before, bool) {
            CloneStampTool& clone = CloneStampTool::instance();
            if (!clone.isRunning() || !clone.hasSource())
                return true;
            const std::vector<StrokePoint> dabs = paintStrokeDabsWithCopies(*engine);
            const float scale = engine->get3DScaleFactor();
            if (!clone.strokeStart().subMesh || !paintStrokeOnMeshes(*engine, dabs, scale))
                return false;
            device->setSymmetry(engine->getPaintStroke().brush.symmetry);
            // At the project's full size the tool's stacks, made as the stroke reaches each
            // tile; while the viewport undersamples, with "All Layers", the kept stack.
            const TextureResourceSet* own =
                paintStrokeToolStacks(clone, *paint, channel, allLayers, tile, bySource);
            if (allLayers && !own && !*composites)
                *composites = paintStrokeStackSnapshot(*paint, channel);
            const TextureResourceSet* all = own ? own : allLayers ? composites->get() : nullptr;
            TextureResource* composite = all ? all->at(tile) : nullptr;
            // On UDIM tiles (or with a texture set per material) a dab reads the stack of
            // its source's tile: the composite, the tool's copy of the layer, or (while the
            // viewport undersamples) the layer as it was before the stroke.
            const SmartReference<TextureResourceSet> stacks =
                bySource && !composite ? self->strokeBases() : SmartReference<TextureResourceSet>();
            // The tool's own stacks are brought up to date before each dab, which takes
            // its stack from them then.
            const bool fromTool = own && composite;
            device->readToolStacks(fromTool, bySource);
            device->setStackSet(fromTool ? nullptr : composite ? (bySource ? all : nullptr) : stacks.get());
            // The stroke's copies come from the source as it began; the running source
            // (its marker) follows the stroke.
            device->setRunningSource(&clone.sourceContact());
            const bool laid = device->lay(tile, dabs, clone.strokeSource(), clone.strokeStart(), scale, opacity,
                                          composite ? composite->getTexture() : before, out);
            device->setStackSet(nullptr);
            // The source goes on from where the copy was walked to, when the stroke ends.
            vec2 walked;
            if (device->walkedSourceUV(walked))
                clone.setWalkedSource(walked);
            return laid;
        }, [engine]() {
            const CloneStampTool& clone = CloneStampTool::instance();
            return clone.strokeStart().subMesh &&
                   paintStrokeOnMeshes(*engine, engine->getPaintStroke().paintedPoints, engine->get3DScaleFactor());
        });
    } else if (tool.getType() == VPToolSmudge::kType) {
        // The smudge drags the layer's content along the stroke's dabs so far; each tile
        // keeps what its dabs left, so a hand-over lays only the dabs new since the last.
        const float opacity = tool.strokeOpacity();
        LayerPainter* engine = &painter;
        auto tiles = std::make_shared<std::map<UDIMTile, SmudgeTileStroke>>();
        // "All Layers": the stack up to this layer as the stroke began, read back once per
        // tile for the CPU lay.
        const bool allLayers = SmudgeToolSettings::shared().selectFrom == SelectFromAllLayers;
        auto stacks = std::make_shared<SmartReference<TextureResourceSet>>();
        auto stackPixels = std::make_shared<std::map<UDIMTile, std::vector<float>>>();
        target->setLay([opacity, engine, tiles, allLayers, stacks, stackPixels, paint, channel](
                           const UDIMTile& tile, const StrokeBuffer&, std::vector<float>& rgba, int width, int height) {
            const std::vector<float>* from = nullptr;
            if (allLayers) {
                if (!*stacks)
                    *stacks = paintStrokeStackSnapshot(*paint, channel);
                auto found = stackPixels->find(tile);
                if (found == stackPixels->end())
                    found = stackPixels
                                ->emplace(tile, paintStrokeTexturePixels(stacks->get() ? (*stacks)->at(tile) : nullptr,
                                                                         width, height))
                                .first;
                if (!found->second.empty())
                    from = &found->second;
            }
            SmudgeTileStroke& smudge = (*tiles)[tile];
            smudge.setRepeatsTile(!engine->paintingOnTiles());
            smudge.setLayerSource(allLayers ? SelectFromAllLayers : SelectFromCurrentLayer);
            // On UDIM tiles a smear reads what the stroke drags on the tile across a border.
            if (engine->paintingOnTiles()) {
                std::map<UDIMTile, SmudgeTileStroke>* others = tiles.get();
                smudge.setNeighbourStacks([others](const UDIMTile& at) -> const std::vector<float>* {
                    const auto found = others->find(at);
                    return found == others->end() || found->second.stack().empty() ? nullptr : &found->second.stack();
                });
            }
            return smudge.layStroke(engine->getPaintStroke().paintedPoints, tile, opacity, rgba, width, height, from);
        });
        // On the device the dabs of a hand-over share the frame's time: those beyond it
        // wait for the next hand-over, the stroke's last lays them all. The smudge drags
        // the stack up to this layer with "All Layers" (the layer alone otherwise); on UDIM
        // tiles a dab takes paint from the tile it lies on, each tile as it was before the
        // stroke until the stroke reaches it.
        // The paint engine's one smudge tool lays it; what the stroke kept goes with its
        // hand-overs.
        // Its stroke starts once the engine holds its target (below).
        SmudgeTool& tool = SmudgeTool::instance();
        smudgeStroke = std::make_shared<uint64_t>(0);
        std::shared_ptr<SmudgeTool> device(&tool, [stroke = smudgeStroke](SmudgeTool*) {
            // An arm that failed before the stroke started leaves no stroke to end.
            SmudgeTool* running = SmudgeTool::peek();
            if (running && *stroke != 0)
                running->endStroke(*stroke);
        });
        device->setOnUDIMTiles(udim);
        device->setRotateDirections(directions, greenAgainstV);
        device->setLayerSource(allLayers ? TransferPaintTool::kSelectFromAllLayers
                                         : TransferPaintTool::kSelectFromCurrentLayer);
        auto sources = std::make_shared<SmartReference<TextureResourceSet>>();
        auto sourcesMade = std::make_shared<bool>(false);
        // With a texture set per material a dab reads the set its source lies in.
        const bool sets = project->options.tmode == LayerProject::kTileModeMultipleSets;
        target->setDeviceTransfer([device, engine, opacity, udim, sets, self, allLayers, stacks, sources, sourcesMade,
                                   paint, channel](const UDIMTile& tile, rux::Texture& out, const rux::Texture& before,
                                            bool finished) {
            const std::vector<StrokePoint> dabs = paintStrokeDabsWithCopies(*engine);
            const float scale = engine->get3DScaleFactor();
            if (!paintStrokeOnMeshes(*engine, dabs, scale))
                return false;
            if (!*sourcesMade) {
                *sourcesMade = true;
                if (allLayers)
                    *sources = *stacks ? *stacks : paintStrokeStackSnapshot(*paint, channel);
                if (!*sources && (udim || sets))
                    *sources = self->strokeBases();
                device->setSources(sources->get());
                // What a dab takes up beside a UV island's edge is read through the tiles'
                // G-buffer skirts.
                if (LayerProject* owner = paint->getProject()) {
                    std::vector<const GBuffer*> gbuffers;
                    for (const PaintingTile& at : owner->getPaintingTiles())
                        gbuffers.push_back(owner->linkedMeshes.getGBuffer(at.tile));
                    device->initGBuffersSkirtData(gbuffers, int32_t(owner->getTileRows()),
                                                  int32_t(owner->getTileColumns()));
                }
                const int h = engine->tileHeight();
                device->setAlphaDynamics(engine->getPaintStroke(), engine->getMinimumSplotSize(),
                                         h > 0 ? float(engine->tileWidth()) / float(h) : 1.0f);
            }
            // The layer shows the stroke through its smudge pass; each tile's last hand-over
            // writes it into the layer.
            device->setShownByLayer(true);
            device->setStrokeMerge(paint, uint32_t(channel));
            // With symmetry the engine hands each copy's new dabs to the tool's queues itself,
            // list by list; the hand-over below then only paints what is queued.
            engine->handSmudgeSplots(engine->getPaintStroke(), tile, int(out.getDesc().width), int(out.getDesc().height));
            const bool laid = device->layWithin(tile, dabs, scale, opacity, out, finished, []() {
                return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            }, &before);
            // Laid on the CPU from here: the layer shows its own texture again.
            if (!laid)
                device->clearStrokeMerge();
            // Tiles behind the brush that its dabs still reached show the paint dragged off them.
            for (const UDIMTile& carried : device->carriedTiles())
                paint->dirtyChannel(uint32_t(channel), carried);
            return laid;
        }, [engine]() {
            return paintStrokeOnMeshes(*engine, engine->getPaintStroke().paintedPoints, engine->get3DScaleFactor());
        });
    }
    // Colour and erase strokes are laid from the painter's device stroke buffers; the
    // clone and the smudge lay their own dabs (above) and keep CPU stroke buffers for
    // the CPU lay.
    const bool onDevice = tool.getType() != VPToolCloneStamp::kType && tool.getType() != VPToolSmudge::kType;
    painter.setDeviceStrokes(onDevice);
    painter.setActiveChannels(ChannelBitmask(1u << uint32_t(channel)));
    // A project of several tiles (or of one that is not the first) paints each tile in its
    // own UV cell; a single first tile repeats over every cell.
    const std::vector<PaintingTile>& paintingTiles = project->getPaintingTiles();
    const bool onTiles = paintingTiles.size() > 1 ||
                         (paintingTiles.size() == 1 && paintingTiles.front().tile.toTileIndex() != 0);
    painter.setPaintingOnTiles(onTiles);
    // A tile the layer is switched off on takes no paint: it does not show the layer, and
    // paint laid there unseen would appear when it is switched on again.
    const Layer* owner = paint->getOwner();
    const auto switchedOff = [&](const UDIMTile& tile) {
        return onTiles && owner && owner->excludedTiles.count(tile) != 0;
    };
    std::vector<UDIMTile> targetTiles;
    for (const PaintingTile& tile : paintingTiles)
        if (!switchedOff(tile.tile))
            targetTiles.push_back(tile.tile);
    // An empty list means every tile: with all of them switched off, one that no dab lands on.
    if (targetTiles.empty() && onTiles)
        targetTiles.push_back(UDIMTile{-1, -1});
    painter.setTargetTiles(std::move(targetTiles));
    // A texture set per material: each tile paints its material's sub-meshes.
    LayerPainter::TileMeshes tileMeshes;
    if (project->options.tmode == LayerProject::kTileModeMultipleSets)
        for (const PaintingTile& tile : paintingTiles) {
            if (switchedOff(tile.tile))
                continue;
            std::vector<const SubMeshSceneObject*>& subs = tileMeshes[tile.tile];
            for (SubMeshSceneObject* sub : project->linkedMeshes.getTileMeshes(tile.tile))
                subs.push_back(sub);
        }
    painter.setTileMeshes(std::move(tileMeshes));
    painter.setProjectUndersampling(int(project->options.usampL));
    target->setDevicePainter(onDevice ? &painter : nullptr);
    target->setTileHolder(&painter);
    // Tube brushes lay their tube straight into the tile's channel target, over the copy
    // that holds what the tile showed before the stroke.
    if (onDevice) {
        const PaintToolSettings& settings = paint->getToolPalette().getSettings(PaintToolBrush);
        TubeFill fill;
        fill.colour = colour;
        fill.opacity = std::isfinite(colour.w) ? colour.w * tool.strokeOpacity() : 0.0f;
        fill.erase = tool.erasesThisStroke();
        // The stroke style and the surface's projection, as the stroke began.
        auto style = std::make_shared<PaintTubeStyle>(settings);
        style->apply(fill);
        // Where the brush tool's surface holds a texture or a material the stroke lays it,
        // as it stood when the stroke began (an eraser takes paint away whatever the
        // surface holds).
        std::shared_ptr<StrokeSurfaceContent> content;
        if (!fill.erase)
            content = std::make_shared<StrokeSurfaceContent>(paint->getToolPalette().getSettings(PaintToolBrush).surface);
        target->setSurface(content);
        // A Tile Strip's cells keep the proportions of the sheet they are cut from.
        if (content && style->layout.tileStrip)
            style->layout.deformation.lengthScale = content->sheetAspect(first->tile);
        painter.setTubeLayout(style->layout);
        // A surface laid by the brush: each dab lays its square of the surface's content
        // (the target keeps the content alive while the painter holds it). Placed by the
        // brush itself, every dab is handed over on its own.
        const uint32_t projection = uint32_t(settings.surface.projector.mode);
        painter.setFitToBrush(content && projection == uint32_t(Projector::FitToBrush));
        if (content && StrokeSurfaceContent::runsAlongTube(projection)) {
            const PaintingTile at = paintLayerTileAtPaintSize(*project, *first, channel);
            PaintSurfaceData* surface =
                paintStrokeSurface(*paint, uint32_t(channel), at.tile, int(at.width), int(at.height));
            bool along = false;
            const rux::Texture* square =
                surface && surface->buffer
                    ? content->content(uint32_t(channel), at.tile, surface->buffer->getTexture(), along)
                    : nullptr;
            // A sprite sheet holds the brush's tip frames side by side.
            const int frames =
                settings.surface.projector.useSpriteSheet ? tool.strokeTipFrames() : 1;
            // The surface's UV tiling repeats it across each dab.
            const vec2 tiling = settings.surface.projector.uvScale;
            const vec2 scale(std::isfinite(tiling.x) && tiling.x > 0.0f ? tiling.x : 1.0f,
                             std::isfinite(tiling.y) && tiling.y > 0.0f ? tiling.y : 1.0f);
            if (square && along)
                painter.setPlacedContent(
                    square, rux::TextureDesc::pixelFormatIsDualChannel(surface->buffer->getDesc().format), frames,
                    scale);
            // Dabs on no mesh are stamped into the tile, not drawn over meshes: the CPU
            // stamps the content's squares and lays the stroke (the read-back only reads
            // the content).
            if (square && along && painter.paintableMeshes().empty()) {
                auto pixels = std::make_shared<StrokeBuffer::PlacedContent>();
                pixels->width = int(square->getDesc().width);
                pixels->height = int(square->getDesc().height);
                pixels->frames = frames;
                pixels->scale = scale;
                pixels->rgba = paintStrokeTexturePixels(const_cast<rux::Texture*>(square), pixels->width,
                                                        pixels->height);
                if (!pixels->rgba.empty()) {
                    painter.setPlacedContentPixels(pixels);
                    painter.setDeviceStrokes(false);
                    target->setDevicePainter(nullptr);
                }
            }
        }
        painter.setTubeSink([target, fill, channel, content, style](const UDIMTile& tile, int width, int height,
                                                                    const LayerPainter::TubeDraw& draw, bool finished) {
            PaintLayerStrokeTarget::DeviceDraw lay;
            if (draw)
                lay = [&draw, &fill, &content, &style, &tile](PaintCompositor& compositor, uint32_t c) {
                    rux::Texture* out = compositor.getChannelTargetTexture(c);
                    if (!out)
                        return false;
                    TubeFill laid = fill;
                    if (content) {
                        // A texture's channel is read where the tube places it by the
                        // surface's own fill; anything else through the content drawn of it.
                        if (content->fillsTube(c, tile, laid.contentAlong)) {
                            const rux::TextureDesc desc = out->getDesc();
                            laid.bindFill = [content, c, tile, desc](const std::vector<ShaderResourceDesc::Define>& d) {
                                return content->bindTubeFill(c, tile, desc, d);
                            };
                            laid.unbindFill = [content] { content->unbindTubeFill(); };
                        } else {
                            laid.content = content->content(c, tile, *out, laid.contentAlong);
                        }
                        laid.contentAspect = content->alongAspect(c, tile);
                    }
                    style->applyContour(c, laid);
                    return draw(*out, compositor.getChannelTargetCopy(c), laid);
                };
            const bool laid = target->drawOnDevice(tile, width, height, lay, finished) == 1;
            if (laid && draw && LayerProject::selected) {
                LayerProject::selected->contentChanged(ChannelBitmask(1u << uint32_t(channel)));
                LayerProject::selected->recomposite(false, "Paint stroke");
            }
            return laid;
        });
    } else {
        painter.setTubeSink(nullptr);
        painter.setTubeLayout(TubeLayout());
        painter.setFitToBrush(false);
    }
    LayerPainter::CompositeSink lay = target->sink();
    // The layer is painted at the project's size: while the viewport undersamples, the
    // painting tiles (what it shows) are smaller.
    const PaintingTile painted = paintLayerTileAtPaintSize(*project, *first, channel);
    painter.setTarget(int(painted.width), int(painted.height),
                      [target, lay, channel](const UDIMTile& tile, const StrokeBuffer& stroke, bool finished) {
                          const bool laid = lay(tile, stroke, finished);
                          if (laid && LayerProject::selected) {
                              LayerProject::selected->contentChanged(ChannelBitmask(1u << uint32_t(channel)));
                              LayerProject::selected->recomposite(false, "Paint stroke");
                          }
                          return laid;
                      });
    if (!painter.hasTarget()) {
        Log::warning("Paint: a %u x %u tile cannot be painted", unsigned(painted.width), unsigned(painted.height));
        return false;
    }
    painter.setTarget(paint);
    // The smudge's stroke starts with the engine's target in place: its target layer,
    // tiles and paint buffers' scale are the target project's, and its dab spacing is
    // worked out from them before the stroke's first dab.
    if (smudgeStroke) {
        SmudgeTool::instance().startStroke();
        *smudgeStroke = SmudgeTool::instance().strokeNumber();
    }
    // The brush overlay between presses is measured on this layer's tiles.
    painter.setOverlayTileSize(int(painted.width), int(painted.height));
    // A new target layer gets its brush's programs requested before its first dab asks
    // for one; the layer is only compared, never reached through this pointer.
    static const Layer* warmedFor = nullptr;
    if (warmedFor != paint->getOwner()) {
        warmedFor = paint->getOwner();
        painter.preloadShaderPermutations();
    }
    return true;
}

void EffectPaint::placeTools(std::vector<SmartReference<VPTool>>& tools)
{
    tools.emplace_back(new VPToolLayerPainter());
    tools.emplace_back(new VPToolLayerEraser());
    tools.emplace_back(new VPToolCloneStamp());
    tools.emplace_back(new VPToolSmudge());
    tools.emplace_back(new VPToolPaintGradient());
    tools.emplace_back(new VPToolPaintFloodFill());
}


namespace {

// LayerPainter::PaintTargetHook: the edited layer of the selected project, when it is a
// visible paint layer with a painting tile.
bool paintStrokeHasTarget()
{
    LayerProject* project = nullptr;
    const PaintingTile* first = nullptr;
    int32_t channel = 0;
    const EffectPaint* paint = paintStrokeEditedLayer(project, first, channel, false);
    return paint && !LayerUtil::effectIsHidden(paint->getOwner());
}

// LayerPainter::TubeFillWarmUpHook: the fill programs the brush tool's surface lays its
// content with into the edited paint layer's channels.
void paintStrokeWarmUpTubeFill()
{
    LayerProject* project = nullptr;
    const PaintingTile* first = nullptr;
    int32_t channel = 0;
    EffectPaint* paint = paintStrokeEditedLayer(project, first, channel, false);
    if (!paint || !first)
        return;
    StrokeSurfaceContent content(paint->getToolPalette().getSettings(PaintToolBrush).surface);
    // The tube's options as the stroke will take them, for the fill that lays it.
    const LayerPainter& painter = VPToolPaintBase::painter();
    const std::vector<ShaderResourceDesc::Define> tube =
        StrokeTubePainter::programDefineList(painter.tubeProgramChoice(painter.getSelectedBrush()), true);
    for (uint32_t c = 0; c < uint32_t(kChannelCount); ++c)
        if (const PaintSurfaceData* surface = paint->getSurfaceOrNull(c, first->tile); surface && surface->buffer)
            content.preloadFill(c, surface->buffer->getDesc(), &tube);
}

// The clone stamp's running source, where a single dab from the transfer side lies.
bool paintStrokeCloneSource(SurfaceContact& source)
{
    const CloneStampTool& clone = CloneStampTool::instance();
    if (!clone.hasSource())
        return false;
    source = clone.sourceContact();
    return true;
}

}  // namespace

void paintStrokeTransferVRAMDetails(ProjectVRAMDetails& details) { paintStrokeKeptStack().collectVRAMDetails(details); }

namespace {

// The layer a transfer stroke starting now paints, and the one channel a paint layer's
// stroke paints.
const EffectRasterized* paintStrokeTransferTarget(uint32_t& channels)
{
    LayerProject* project = nullptr;
    const PaintingTile* first = nullptr;
    int32_t channel = 0;
    EffectPaint* paint = paintStrokeEditedLayer(project, first, channel, false);
    if (!paint || project != LayerPainter::engine().targetProject())
        return nullptr;
    channels = 1u << uint32_t(channel);
    return paint;
}

// The kept stack names its project by address (a project made later at the same address
// would be taken for it) and holds its composite: it goes with any project, and the next
// tick that needs it makes it again.
void paintStrokeForgetProject(const LayerProject&) { paintStrokeKeptStack().clear(); }

}  // namespace

void registerPaintLayerStroke()
{
    VPToolPaintBase::ArmHook = &armPaintLayerStroke;
    LayerPainter::PaintTargetHook = &paintStrokeHasTarget;
    LayerPainter::TubeFillWarmUpHook = &paintStrokeWarmUpTubeFill;
    VPToolPaintBase::PrepareHook = &preparePaintLayerProject;
    LayerProject::transferToolRefresh = &fullSizeRecomposite;
    LayerPainter::TransferTargetCheckHook = &checkForProjectTargetUpdates;
    SurfaceContact::LinkedSubMeshHook = &paintStrokeLinkedSubMeshes;
    LayerPainter::CloneSourceHook = &paintStrokeCloneSource;
    LayerPainter::ProjectDeletedHook = &paintStrokeForgetProject;
    TransferPaintTool::registerEngineTools();
    TransferPaintTool::TargetChannelBufferHook = &PaintStrokeTransferStack::targetChannelBuffer;
    TransferPaintTool::StrokeTargetHook = &paintStrokeTransferTarget;
    TransferPaintTool::CompositeHook = &paintStrokeToolComposite;
    registerPaintPreviewComposite();
}

}  // namespace qorv
