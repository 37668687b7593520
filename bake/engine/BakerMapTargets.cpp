#include "bake/engine/Baker.h"

#include "bake/engine/BakerPass.h"
#include "bake/engine/BakerState.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Output.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/TextureDesc.h"

namespace qorv {

namespace {

// Larger textures cannot be allocated on the devices we run on (one allocation).
constexpr uint64_t kBakeMapMaxBytes = 2ull << 30;
constexpr uint32_t kBakeMapMaxSide = 16384;

// From now until its file is written the map holds what no file holds: without a time it
// never looks saved (a preview's release would drop it and lose the bake), and an older
// file at its path is not reloaded over it. A successful write records the file's time.
void beingBaked(TextureResource& texture) { texture.suspendModificationDate(); }

}  // namespace

SmartReference<TextureResource> Baker::getTextureTarget(const std::string& name, bool sRGB, uint8_t format,
                                                        uint32_t width, uint32_t height, bool mipmapped,
                                                        const float clearColor[4], uint32_t tile,
                                                        bool& created) const {
    created = false;
    const uint64_t bytes = (uint64_t)width * height * rux::PixelFormatSizes[format < 46 ? format : 45] / 8;
    if (width == 0 || height == 0 || width > kBakeMapMaxSide || height > kBakeMapMaxSide || bytes > kBakeMapMaxBytes) {
        Log::error("bake map %s: %u x %u %s texels cannot be made into a texture", name.c_str(), width, height,
                   rux::PixelFormatSizes[format < 46 ? format : 45] >= 128 ? "float" : "");
        return {};
    }
    // Only 8-bit colour has an sRGB form on the device; 16-bit maps keep linear values
    // and are marked so the file writer encodes them.
    const bool deviceSRGB = sRGB && format == rux::PIXEL_FORMAT_BGRA8;
    const uint32_t srgbFlag = sRGB && format == rux::PIXEL_FORMAT_RGBA16 ? TextureFlags::SRGB : 0u;

    Resource* existing = Resource::get(name.c_str());
    if (existing && existing->getType() == TextureResource::kType) {
        SmartReference<TextureResource> texture(static_cast<TextureResource*>(existing));
        const rux::TextureDesc& have = texture->getDesc();
        // A texture loaded for display (a preview of the last bake's file) cannot be drawn
        // into: it is replaced, not reused.
        if (have.width == width && have.height == height && have.format == format && have.sRGB == deviceSRGB &&
            have.renderTarget && texture->getTexture().valid(false)) {
            beingBaked(*texture);
            return texture;
        }
    }
    rux::TextureDesc desc;
    desc.width = (uint16_t)width;
    desc.height = (uint16_t)height;
    desc.format = format;
    desc.sRGB = deviceSRGB;
    desc.renderTarget = true;
    desc.allowMipGeneration = mipmapped;
    if (mipmapped)
        desc.determineMipLevelsFromSize();
    const uint32_t flags = (mipmapped ? TextureFlags::MipFull : TextureFlags::MipOneLevel) |
                           TextureFlags::TrackModification | srgbFlag;
    SmartReference<TextureResource> texture = TextureResource::create(desc, nullptr, flags, tile);
    if (!texture || !texture->getTexture().valid(false)) {
        Log::error("bake map %s: a texture of %u x %u could not be made", name.c_str(), width, height);
        return {};
    }
    // A different texture under the name (another size or format) is replaced.
    if (existing)
        Resource::remove(name.c_str());
    Resource::store(texture.get(), name.c_str());
    beingBaked(*texture);
    rux::Output target;
    if (target.create(&texture->getTexture(), nullptr)) {
        rux::Output* previous = rux::Render::getOutput();
        rux::Render::setOutput(&target);
        rux::Render::clear(rux::CLEAR_COLOR0, clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
        rux::Render::setOutput(previous);
    }
    if (mipmapped)
        texture->getTexture().generateMipmaps();
    created = true;
    return texture;
}

void Baker::alpha(BakerState& state, uint32_t resultIndex) const {
    const BakerPass& pass = *state.passes[resultIndex];
    rux::BlendState* blend = nullptr;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (pass.keepAlpha == 0) {
        blend = const_cast<rux::BlendState*>(&mAlphaOpaqueBlend);
    } else if (pass.keepAlpha == 1) {
        blend = const_cast<rux::BlendState*>(&mAlphaKeepBlend);
        colour[3] = 8.0f / 255.0f;
    }
    if (blend && mFlatFillShader && mFlatFillShader->finalize()) {
        rux::Render::setOutput(&state.results[resultIndex].mapOutput);
        rux::Render::setVertexLayout(nullptr);
        rux::Render::pushRasterState(&state.rasterState);
        rux::Render::pushBlendState(blend);
        rux::Render::setShader(&mFlatFillShader->getShader());
        rux::Render::setParam4f(RUX_PARAM("uColor"), colour);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::draw(3);
        rux::Render::popBlendState();
        rux::Render::popRasterState();
    }
    state.budget -= state.costPerMap / 4;
}

void Baker::filter(BakerState& state, uint32_t resultIndex, float sigma) const {
    BakerState::Result& result = state.results[resultIndex];
    rux::Texture& map = result.texture->getTexture();
    const rux::TextureDesc& mapDesc = map.getDesc();
    if (!state.ensureScratch(mapDesc))
        return;
    if (!mFilterShader || !mFilterShader->finalize())
        return;
    const float gaussian[2] = {1.0f / (sigma * 2.5066283f), 1.0f / (2.0f * sigma * sigma)};
    const float alongU[2] = {1.0f / (float)mapDesc.width, 0.0f};
    const float alongV[2] = {0.0f, 1.0f / (float)mapDesc.height};
    rux::Render::setVertexLayout(nullptr);
    rux::Render::pushRasterState(&state.rasterState);
    rux::Render::pushBlendState(const_cast<rux::BlendState*>(&mNoBlend));
    rux::Render::setShader(&mFilterShader->getShader());
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::setOutput(&state.scratchOutput);
    rux::Render::setParamTex(RUX_PARAM("tInput"), &map);
    rux::Render::setParam2f(RUX_PARAM("uTexelSize"), alongU);
    rux::Render::setParam2f(RUX_PARAM("uGaussian"), gaussian);
    rux::Render::draw(3);
    rux::Render::setOutput(&result.mapOutput);
    rux::Render::setParamTex(RUX_PARAM("tInput"), &state.scratch);
    rux::Render::setParam2f(RUX_PARAM("uTexelSize"), alongV);
    rux::Render::draw(3);
    rux::Render::popBlendState();
    rux::Render::popRasterState();
    state.budget -= state.costPerMap / 2;
}

}  // namespace qorv
