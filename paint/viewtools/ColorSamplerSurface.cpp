#include "paint/viewtools/ColorSamplerSurface.h"

#include "paint/viewtools/ColorSamplerMaterial.h"

#include "core/Log.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/StrokePoint.h"
#include "render/VPToolSingleSample.h"
#include "rux/src/PixelFormat.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/Compositor.h"
#include "effects/EffectFactory.h"
#include "rux/src/Render.h"
#include "viewport/VPCast.h"
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportScene.h"

#include <cmath>

namespace qorv::colorsampler {

namespace {

uint32_t formatComponents(uint8_t format)
{
    switch (format) {
    case rux::PIXEL_FORMAT_R8:
    case rux::PIXEL_FORMAT_R8_UINT:
    case rux::PIXEL_FORMAT_R8_SINT:
    case rux::PIXEL_FORMAT_R16:
    case rux::PIXEL_FORMAT_R16_UINT:
    case rux::PIXEL_FORMAT_R16_SINT:
    case rux::PIXEL_FORMAT_R_FLOAT16:
    case rux::PIXEL_FORMAT_R32_UINT:
    case rux::PIXEL_FORMAT_R32_SINT:
    case rux::PIXEL_FORMAT_R_FLOAT32:
    case rux::PIXEL_FORMAT_BC4: return 1;
    case rux::PIXEL_FORMAT_RG8:
    case rux::PIXEL_FORMAT_RG8_UINT:
    case rux::PIXEL_FORMAT_RG8_SINT:
    case rux::PIXEL_FORMAT_RG16:
    case rux::PIXEL_FORMAT_RG16_UINT:
    case rux::PIXEL_FORMAT_RG16_SINT:
    case rux::PIXEL_FORMAT_RG_FLOAT16:
    case rux::PIXEL_FORMAT_RG32_UINT:
    case rux::PIXEL_FORMAT_RG32_SINT:
    case rux::PIXEL_FORMAT_RG_FLOAT32:
    case rux::PIXEL_FORMAT_BC5: return 2;
    default: return 4;
    }
}

// The surface under a scene viewport's point, painted or not: the painting tools' cast
// where the selected project paints the mesh, else the pixel's own hit (the eyedropper
// reads any material). The hit's corner weights either way.
bool samplerSceneContact(ViewportScene& viewport, float x, float y, SurfaceContact& contact)
{
    float wx = x, wy = y;
    viewport.makeWorldSpace(wx, wy);
    const Viewport::MouseOverSample sample = viewport.samplePixel(wx, wy, false);
    auto* sub = dynamic_cast<SubMeshSceneObject*>(sample.hitObject);
    if (!sub || sample.triangle < 0)
        return false;
    if (!VPCast(&viewport, x, y, contact, nullptr, false)) {
        contact = SurfaceContact();
        contact.uv = vec4(sample.uv.x, sample.uv.y, 0.0f, 0.0f);
        contact.hitPos = sample.position;
        contact.triIndex = int64_t(sub->getIndexRange().firstIndex / 3) + sample.triangle;
        contact.subMesh = sub;
        contact.cSMID = sub->id;
    }
    contact.hitBary = sample.barycentric;
    return true;
}

ColorSampler::ColorSource viewportSource(void* viewport, float x, float y)
{
    ColorSampler::ColorSource source;
    source.kind = 3;
    if (auto* canvas = dynamic_cast<ViewportCanvas*>(static_cast<Viewport*>(viewport))) {
        float u = 0.0f, v = 0.0f;
        if (canvasUVAt(*canvas, x, y, u, v))
            source = canvasSource(u, v, LayerProject::selected);
        return source;
    }
    auto* scene = dynamic_cast<ViewportScene*>(static_cast<Viewport*>(viewport));
    if (!scene) {
        Log::warning("ColorSampler::getMaterialColorSource - invalid viewport control?");
        return source;
    }
    SurfaceContact contact;
    if (!samplerSceneContact(*scene, x, y, contact))
        return source;
    return surfaceSource(contact, LayerProject::selected);
}

// What a layer or group scope reads for channel j: the layer's own effect or the group
// alone, rendered on the project's tiles. Null (`composite` set) when the scope reads
// the composite after all: no layer, a group-less layer, a layer without an effect of
// its own or a recolour, which shows only over what is below. An excluded tile reads
// transparent black (`blank` set).
SmartReference<TextureResourceSet> scopedSet(LayerProject& project, const ColorSampler::ColorSource& source,
                                             uint32_t j, const UDIMTile* tile, bool& composite, bool& blank)
{
    composite = true;
    blank = false;
    if (source.sampleComposite || !source.layerUID)
        return nullptr;
    Layer* layer = LayerUtil::findLayerFromUID(source.layerUID, project.getRootLayer());
    if (!layer)
        return nullptr;
    if (source.sampleLayer && layer->excludedTiles.count(*tile)) {
        composite = false;
        blank = true;
        return nullptr;
    }
    Layer* group = nullptr;
    if (source.sampleGroup) {
        for (Layer* up = layer; up && !up->isRoot(); up = up->getParent())
            if (up->isGroup()) {
                group = up;
                break;
            }
        if (!group)
            return nullptr;
    } else if (!layer->effect || layer->effect->getType() == effectTypeCode("RECO")) {
        return nullptr;
    }
    Compositor* compositor = project.getLiveCompositor() ? project.getLiveCompositor() : project.getFinalCompositor();
    if (!compositor)
        return nullptr;
    std::vector<PaintingTile> tiles;
    for (PaintingTile painting : project.getPaintingTiles())
        if (painting.tile == *tile) {
            painting.isUDIM = project.options.tmode == LayerProject::kTileModeUDIM;
            painting.active = true;
            tiles.push_back(painting);
        }
    Compositor::Config config;
    // No sparse paths, and nothing of this one-off render kept in the compositor's cache.
    config.flags = 0x2 | 0x200;
    config.usePaintFormat = 0;
    // The render moves the device's output and view, which the frame draws on after.
    rux::Output* output = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect();
    SmartReference<TextureResourceSet> result;
    const bool rendered = group ? compositor->renderLayer(tiles, nullptr, result, *group, j, config)
                                : compositor->renderEffect(tiles, result, *layer, *layer->effect, j, config);
    rux::Render::setOutput(output);
    rux::Render::setViewRect(view);
    composite = false;
    // Nothing rendered: the layer gives nothing there, which reads as transparent.
    blank = !rendered || !result;
    return blank ? nullptr : result;
}

}  // namespace

ColorSampler::ColorSource surfaceSource(const SurfaceContact& contact, LayerProject* project)
{
    ColorSampler::ColorSource source;
    source.kind = 3;
    source.channelMask = ColorSampler::kAllChannels;
    if (contact.subMesh) {
        source.kind = 0;
        source.uv[0] = contact.uv.x;
        source.uv[1] = contact.uv.y;
        source.material = SmartReference<Material>(contact.subMesh->getMaterial());
        source.renderable = &contact.subMesh->getRenderable();
        source.scene = contact.subMesh->scene;
        source.triangle = contact.triIndex < 0 ? 0u : uint32_t(contact.triIndex);
        // The weights of corners 1 and 2 (corner 0 takes the rest).
        source.barycentric[0] = contact.hitBary.y;
        source.barycentric[1] = contact.hitBary.z;
        if (project && source.material && project->hasLinkedMaterial(source.material.get())) {
            source.projectLinked = true;
            const std::vector<SmartReference<Layer>>& layers = project->getSelectedLayers();
            source.layerUID = layers.empty() || !layers.front() ? 0u : layers.front()->uid;
            source.channelMask = project->channels.word() & ColorSampler::kAllChannels;
        }
    }
    source.channelMask &= ~(1u << ColorSampler::kNormalChannel);
    return source;
}

ColorSampler::ColorSource canvasSource(float u, float v, LayerProject* project)
{
    ColorSampler::ColorSource source;
    source.kind = 3;
    source.channelMask = ColorSampler::kAllChannels;
    if (u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f) {
        source.uv[0] = u;
        source.uv[1] = v;
        source.channelMask = 1u << ColorSampler::kDefaultChannel;
        if (project) {
            source.projectLinked = true;
            source.channelMask = project->channels.word() & ColorSampler::kAllChannels;
            const std::vector<SmartReference<Layer>>& layers = project->getSelectedLayers();
            if (!layers.empty() && layers.front()) {
                source.kind = 1;
                source.layerUID = layers.front()->uid;
            }
        }
    }
    source.channelMask &= ~(1u << ColorSampler::kNormalChannel);
    return source;
}

void gatherLinkedSamples(ColorSampler::ColorSamples& samples, const ColorSampler::ColorSource& source,
                         const ColorSampler::ColorTarget& target, LayerProject* project)
{
    for (ColorSampler::ColorSample& sample : samples)
        sample.valid = false;
    if (!project || !source.projectLinked)
        return;
    const uint32_t mask = target.channelMask & source.channelMask;
    UDIMTile tile;
    const UDIMTile* moveInto = nullptr;
    if (project->options.tmode == LayerProject::kTileModeMultipleSets && source.material) {
        tile = project->getTileForMaterial(source.material.get());
        moveInto = &tile;
    }
    // The tile the sample lies on: the material's set, the UV's UDIM tile, or the one tile.
    UDIMTile sampleTile;
    if (moveInto)
        sampleTile = *moveInto;
    else if (project->options.tmode == LayerProject::kTileModeUDIM)
        sampleTile = UDIMTile{int32_t(std::floor(source.uv[0])), int32_t(std::floor(source.uv[1]))};
    for (uint32_t j = 0; j < ColorSampler::kChannels; ++j) {
        if (!(mask >> j & 1u))
            continue;
        const TextureResourceSet* set = project->getChannelSet(int32_t(j));
        const TextureResource* first = set ? set->firstValidOrDefault(nullptr) : nullptr;
        if (!first)
            continue;
        bool composite = true, blank = false;
        const SmartReference<TextureResourceSet> scoped =
            scopedSet(*project, source, j, &sampleTile, composite, blank);
        ColorSampler::ColorSample& sample = samples[j];
        if (blank) {
            sample = ColorSampler::ColorSample();
            sample.color = vec4(0.0f, 0.0f, 0.0f, 0.0f);
            sample.hasAlpha = true;
            sample.valid = true;
            continue;
        }
        if (scoped) {
            set = scoped.get();
            first = set->firstValidOrDefault(nullptr);
            if (!first)
                continue;
        }
        util::SingleSample read;
        float uv[2] = {source.uv[0], source.uv[1]};
        float texel[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (!read.execute(uv, set, true, moveInto) || !read.read(texel))
            continue;
        const uint32_t components = formatComponents(first->getDesc().format);
        // A grey channel holds its value alone (and its alpha second): (v, a) becomes
        // (v, v, v, a) when the sampler finishes; without an alpha the value is opaque.
        sample.color = components == 1 ? vec4(texel[0], 1.0f, 0.0f, 1.0f)
                                       : vec4(texel[0], texel[1], texel[2], components == 4 ? texel[3] : 1.0f);
        sample.isSingleChannel = components < 3;
        sample.hasAlpha = components == 2 || components == 4;
        // The device reads sRGB textures through their sRGB view: the texel is linear.
        sample.isSRGB = false;
        sample.valid = true;
    }
}

void installSurfaceHooks()
{
    ColorSampler::Hooks& hooks = ColorSampler::hooks();
    hooks.materialSource = &viewportSource;
    hooks.gatherMaterial = [](ColorSampler::ColorSamples& samples, const ColorSampler::ColorSource& source,
                              const ColorSampler::ColorTarget& target) {
        if (source.projectLinked)
            gatherLinkedSamples(samples, source, target, LayerProject::selected);
        else
            gatherMaterialSamples(samples, source, target, LayerProject::selected);
    };
}

}  // namespace qorv::colorsampler
