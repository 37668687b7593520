#include "paint/viewtools/ColorSamplerSurface.h"

#include "core/Log.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/StrokePoint.h"
#include "render/VPToolSingleSample.h"
#include "rux/src/PixelFormat.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "viewport/VPCast.h"
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportScene.h"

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
    if (!VPCast(scene, x, y, contact, nullptr, false))
        return source;
    return surfaceSource(contact, LayerProject::selected);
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
        source.triangle = contact.triIndex < 0 ? 0u : uint32_t(contact.triIndex);
        source.barycentric[0] = contact.hitBary.x;
        source.barycentric[1] = contact.hitBary.y;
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
    for (uint32_t j = 0; j < ColorSampler::kChannels; ++j) {
        if (!(mask >> j & 1u))
            continue;
        const TextureResourceSet* set = project->getChannelSet(int32_t(j));
        const TextureResource* first = set ? set->firstValidOrDefault(nullptr) : nullptr;
        if (!first)
            continue;
        util::SingleSample read;
        float uv[2] = {source.uv[0], source.uv[1]};
        float texel[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (!read.execute(uv, set, true, moveInto) || !read.read(texel))
            continue;
        const uint32_t components = formatComponents(first->getDesc().format);
        ColorSampler::ColorSample& sample = samples[j];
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
        gatherLinkedSamples(samples, source, target, LayerProject::selected);
    };
}

}  // namespace qorv::colorsampler
