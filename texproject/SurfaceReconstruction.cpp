#include "texproject/SurfaceReconstruction.h"

#include "core/Log.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"

#include <cstring>

namespace qorv::SurfaceReconstruction {

namespace {

// The texture's first level as floats, `components` per texel; empty when it cannot be
// read back or converted.
std::vector<float> readReconstructionTexels(rux::Texture& texture, uint32_t components)
{
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture, false);
    if (!image)
        return {};
    SmartReference<Image> floats = ImageEditor::convertPixelFormat(image.get(), ImageFormat::RGBA_FLOAT32);
    if (!floats || !floats->getData())
        return {};
    const size_t count = size_t(floats->getWidth()) * floats->getHeight();
    const float* p = reinterpret_cast<const float*>(floats->getData());
    std::vector<float> out(count * components);
    for (size_t i = 0; i < count; ++i)
        for (uint32_t c = 0; c < components; ++c)
            out[i * components + c] = p[4 * i + c];
    return out;
}

// Writes a single-channel map into the texture's first level, in the texture's format.
bool writeReconstructionMap(rux::Texture& texture, const SurfaceMap& map)
{
    const rux::TextureDesc& desc = texture.getDesc();
    if (desc.width != map.width || desc.height != map.height) {
        Log::warn("SurfaceReconstruction: a %ux%u target does not fit the %ux%u map", desc.width, desc.height,
                  map.width, map.height);
        return false;
    }
    ImageDesc floatDesc(map.width, map.height, ImageFormat::R_FLOAT32);
    SmartReference<Image> image(Image::create(floatDesc, "SurfaceReconstruction"));
    if (!image || !image->getData())
        return false;
    std::memcpy(image->getData(), map.values.data(), map.values.size() * sizeof(float));
    SmartReference<Image> converted =
        desc.format == ImageFormat::R_FLOAT32 ? image : ImageEditor::convertPixelFormat(image.get(), desc.format);
    if (!converted || !converted->getData())
        return false;
    rux::TextureDesc upload = desc;
    upload.mipLevels = 1;
    upload.renderTarget = false;
    upload.loadStore = false;
    upload.global = false;
    rux::Texture staging;
    if (!staging.create(upload, converted->getData()))
        return false;
    return texture.copyFrom(staging);
}

// The blend-and-contrast programs: bit 0 AO, 1 HEIGHT, 2 CURVATURE (at most one), bit 3
// USE_INPUT. Made once each, released with the device.
ShaderResource* blendContrastProgram(uint32_t selection)
{
    static SmartReference<ShaderResource> programs[16];
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        RenderDevice::addReleaseHook(+[] {
            for (uint32_t i = 0; i < 16; ++i)
                blendContrastProgram(0x100 | i);
        });
    }
    if (selection & 0x100) {
        programs[selection & 15] = SmartReference<ShaderResource>();
        return nullptr;
    }
    SmartReference<ShaderResource>& program = programs[selection & 15];
    if (!program) {
        ShaderResourceDesc desc;
        static const char* const kKinds[3] = {"AO", "HEIGHT", "CURVATURE"};
        for (uint32_t bit = 0; bit < 3; ++bit)
            if (selection & (1u << bit))
                desc.defines.emplace_back(kKinds[bit], "");
        if (selection & 8u)
            desc.defines.emplace_back("USE_INPUT", "");
        program = ShaderResource::create("data/shader/paint/quad.vert", "data/shader/paint/layer/syncblendcontrast.frag",
                                         desc);
    }
    return program && program->finalize() ? program.get() : nullptr;
}

// The final map of one tile drawn on the device from its intermediate texture and, when
// of the same size, the base texture. False when the program or the output is missing.
bool blendAndContrastOnDevice(InputMapID id, float contrast, rux::Texture& final, const rux::Texture& intermediate,
                              const rux::Texture* base)
{
    const rux::TextureDesc& f = final.getDesc();
    const rux::TextureDesc& i = intermediate.getDesc();
    if (!final.valid(false) || !intermediate.valid(false) || i.width != f.width || i.height != f.height)
        return false;
    if (base && (!base->valid(false) || base->getDesc().width != f.width || base->getDesc().height != f.height))
        base = nullptr;
    const uint32_t kind = id == INPUT_AO ? 1u : id == INPUT_HEIGHT ? 2u : id == INPUT_CURVATURE ? 4u : 0u;
    ShaderResource* program = blendContrastProgram(kind | (base ? 8u : 0u));
    if (!program)
        return false;
    rux::OutputDesc desc;
    desc.attachments[0].texture = &final;
    rux::Output output;
    if (!output.create(desc))
        return false;
    rux::Output* previousOutput = rux::Render::getOutput();
    rux::Shader* previousShader = rux::Render::getShader();
    const rux::Rect previousView = rux::Render::getViewRect();
    rux::Render::pushProfileGroup("Blend And Contrast");
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 1.0f);
    rux::Render::setShader(&program->getShader());
    rux::Render::setParamTex(RUX_PARAM("tSyncIntermediate"), &intermediate);
    if (base)
        rux::Render::setParamTex(RUX_PARAM("tSyncBase"), base);
    rux::Render::setParam1f(RUX_PARAM("uSyncContrast"), contrast);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(6);
    rux::Render::setShader(previousShader);
    rux::Render::setOutput(previousOutput);
    rux::Render::setViewRect(previousView);
    rux::Render::popProfileGroup();
    output.destroy();
    return true;
}

}  // namespace

const std::vector<InputMapID>& getSupportedInputMaps() { return SurfaceReconstructionMaps::getSupportedInputMaps(); }

ChannelFormat getFormat(InputMapID id, bool highPrecision)
{
    ChannelFormat format;
    switch (uint32_t(id)) {
    case INPUT_AO:
    case INPUT_CURVATURE:
    case INPUT_BUMP:
        format = ChannelFormat(highPrecision ? ImageFormat::RG16 : ImageFormat::R16, false, false);
        break;
    case INPUT_NORMAL:
        format = ChannelFormat(ImageFormat::RGBA16, false, false);
        break;
    case INPUT_HEIGHT:
        format = ChannelFormat(ImageFormat::R16, false, false);
        break;
    default:
        break;
    }
    format.srgb = false;
    return format;
}

void packSourceNormals(Context& context)
{
    if (context.packed)
        return;
    context.packed = std::make_unique<SurfaceReconstructionMaps>();
    context.packed->options = context.options;
    for (const auto& [tile, texture] : context.sourceNormals) {
        if (!texture || !texture->valid(false))
            continue;
        std::vector<float> rgb = readReconstructionTexels(*texture, 3);
        const auto own = context.leftHandedTiles.find(tile);
        const bool leftHanded = own != context.leftHandedTiles.end() ? own->second : context.leftHanded;
        if (rgb.empty() ||
            !context.packed->addTile(tile, texture->getDesc().width, texture->getDesc().height, rgb, leftHanded))
            Log::warn("SurfaceReconstruction: the normals of tile %s cannot be read", tile.toString().c_str());
    }
}

bool generateIntermediateResult(Context& context, const std::map<UDIMTile, rux::Texture*>& targets, InputMapID id)
{
    if (id != INPUT_AO && id != INPUT_CURVATURE && id != INPUT_HEIGHT)
        return false;
    packSourceNormals(context);
    context.packed->options = context.options;
    std::map<UDIMTile, SurfaceMap>& maps = context.intermediates[id];
    maps = context.packed->generate(id);
    bool written = false;
    for (const auto& [tile, target] : targets) {
        const auto found = maps.find(tile);
        if (target && found != maps.end())
            written |= writeReconstructionMap(*target, found->second);
    }
    return written;
}

bool applyBlendAndContrast(Context& context, const std::map<UDIMTile, rux::Texture*>& intermediates,
                           const std::map<UDIMTile, rux::Texture*>& finals, InputMapID id)
{
    if (uint32_t(id) >= 30)
        return false;
    packSourceNormals(context);
    context.packed->options = context.options;
    bool written = false;
    for (const auto& [tile, target] : finals) {
        if (!target)
            continue;
        SurfaceMap intermediate;
        const auto given = intermediates.find(tile);
        const TextureResourceSet* baseSet = context.baseInputs[id].get();
        TextureResource* baseTexture = baseSet ? baseSet->at(tile) : nullptr;
        // A given intermediate texture blends on the device, without a read-back.
        if (given != intermediates.end() && given->second && RenderDevice::isBooted()) {
            const float contrast = id == INPUT_AO       ? context.options.occlusionContrast
                                   : id == INPUT_HEIGHT ? context.options.heightContrast
                                                        : 4.0f * context.options.curvatureContrast;
            if (blendAndContrastOnDevice(id, contrast, *target, *given->second,
                                         baseTexture ? &baseTexture->getTexture() : nullptr)) {
                written = true;
                continue;
            }
        }
        if (given != intermediates.end() && given->second) {
            intermediate.width = given->second->getDesc().width;
            intermediate.height = given->second->getDesc().height;
            intermediate.values = readReconstructionTexels(*given->second, 1);
        } else if (const auto kept = context.intermediates[id].find(tile); kept != context.intermediates[id].end()) {
            intermediate = kept->second;
        }
        if (intermediate.values.size() != size_t(intermediate.width) * intermediate.height ||
            intermediate.values.empty())
            continue;
        SurfaceMap base;
        if (TextureResource* b = baseTexture) {
            base.width = b->getTexture().getDesc().width;
            base.height = b->getTexture().getDesc().height;
            base.values = readReconstructionTexels(b->getTexture(), 1);
        }
        const SurfaceMap out = context.packed->blendAndContrast(id, intermediate, base.values.empty() ? nullptr : &base);
        written |= writeReconstructionMap(*target, out);
    }
    return written;
}

}  // namespace qorv::SurfaceReconstruction
