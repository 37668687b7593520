// Drawing a material surface channel: through the source material's paint pass for a
// channel that takes the material's value, else through the surface's fill program over
// the channel's texture or a flat colour, with the channel's adjustments. It lives with
// the layer compositor because it draws for a layer render configuration.
#include "texproject/compositor/MaterialSurfaceFillDraw.h"

#include "core/Log.h"
#include "image/Histogram.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "material/MaterialLayerParams.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "rux/src/Buffer.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Sampler.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/TextureDesc.h"
#include "texproject/LayerProject.h"
#include "texproject/MaterialSurface.h"
#include "texproject/compositor/LayerRenderConfig.h"
#include "texproject/compositor/LayerShaderLibrary.h"

#include <cfloat>
#include <cstring>
#include <memory>

namespace qorv {

// The device state of a surface's material fills.
struct MaterialSurface::FillBinding {
    // Owned here while `bound` merely points at it, so a bound set has to be unbound before the
    // next fill replaces this one.
    std::unique_ptr<rux::GlobalBindingSet> bindingSet;
    std::unique_ptr<rux::Buffer> params;
    std::unique_ptr<rux::Buffer> tiles;
    rux::Sampler sampler;
    // The sampler is made once and kept, while the buffers and the binding set are built anew for
    // each material fill.
    bool samplerMade = false;
    // What fillUnbind has to release.
    rux::GlobalBindingSet* bound = nullptr;
};

namespace {

// The same pass index has to go to bindShader, bindUniforms, bindRayTracing and getShader, or the
// parameters would belong to another shader than the one drawn.
constexpr MaterialPass kDrawPaintPass = 19;
// Projector mode bits that fill refuses. 0x1F6 holds bits 1, 2 and 4 to 8, so modes made of bits 0
// and 3 alone pass.
constexpr uint32_t kDrawPositionalModes = 0x1F6;
constexpr int32_t kDrawMaskChannel = 0, kDrawAnisoDirChannel = 16;
// The Rec. 709 luminance weights. They add up to 1, so a grey source keeps its value.
const float kDrawLumaWeights[3] = {0.2126f, 0.7152f, 0.0722f};

// One fill program for every surface: the sources are the same, so every permutation
// compiles once per device. Its shaders go with the device.
struct FillLibrary {
    const LayerShaderLibrary library{"data/shader/paint/layer/materialsurfacefill.vert",
                                     "data/shader/paint/layer/materialsurfacefill.frag"};
};
const LayerShaderLibrary& fillLibrary() { return DeviceResident<FillLibrary>::instance().library; }

const rux::Texture* deviceTexture(const TextureResource* texture)
{
    return texture ? &texture->getTexture() : nullptr;
}

// The 1 x 1 stand-ins of a fill without a texture: white, and the flat tangent-space
// normal. Made here rather than read from the data folder, so a fill never draws with
// an unbound source; let go with the device.
enum FillNeutral { kFillWhite, kFillFlatTangent };
// Never defined: it serves only as a tag type that keeps these two device slots apart from those
// of other users.
struct FillNeutrals;

const rux::Texture* fillNeutral(FillNeutral which)
{
    // Taken by reference, so the assignment below fills the slot itself and later calls find the
    // texture there.
    SmartReference<TextureResource>& texture =
        deviceResidentSlot<FillNeutrals, 2, SmartReference<TextureResource>>(which);
    // Made on first use. Without a running device the slot stays empty and the function returns
    // null, which fillBind checks for its source texture.
    if (!texture && RenderDevice::isBooted()) {
        SmartReference<Image> image(new Image(ImageDesc(1, 1, ImageFormat::RGBA8)));
        // Indexed by the enum, so the rows must keep its order. 128 of 255 decodes to 2 * 0.502 -
        // 1, about 0.004, and 255 to 1: a normal pointing straight out.
        const uint8_t texel[2][4] = {{255, 255, 255, 255}, {128, 128, 255, 255}};
        std::memcpy(image->getData(), texel[which], 4);
        const rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(1, 1, false, false);
        texture = TextureResource::create(desc, image, 0, 1001);
    }
    return deviceTexture(texture.get());
}

// Each call must be paired with one popMatrices, which is what fillUnbind does.
void pushIdentityMatrices()
{
    for (int mode : {rux::Mat::PROJECTION, rux::Mat::MODEL}) {
        rux::Mat::setMode(mode);
        rux::Mat::push();
        rux::Mat::loadIdentity();
    }
}

void popMatrices()
{
    // The reverse of the push order. Each stack gets exactly one pop, matching its one push.
    for (int mode : {rux::Mat::MODEL, rux::Mat::PROJECTION}) {
        rux::Mat::setMode(mode);
        rux::Mat::pop();
    }
    // The loop ends on the projection stack, so the mode is set back to the model stack for code
    // that follows.
    rux::Mat::setMode(rux::Mat::MODEL);
}

// Writes the whole adjustment block each time, so a shader never keeps values from an earlier
// fill. The composite vector comes from the composite, not the adjustment.
void bindAdjustment(const SurfaceFillAdjustment& a, const PaintCompositeParams& composite)
{
    // Hands over the address of the first member as four floats, which relies on the levels lying
    // contiguously in memory.
    rux::Render::setParam4f(RUX_PARAM("uSurfaceLevels"), &a.levels.x);
    rux::Render::setParam1i(RUX_PARAM("uSurfaceGoalFlag"), a.goalFlag);
    rux::Render::setParam3f(RUX_PARAM("uSurfaceGoal"), a.goal);
    rux::Render::setParam3f(RUX_PARAM("uSurfaceGoalHSV"), a.goalHSV);
    rux::Render::setParam1f(RUX_PARAM("uSurfaceContrast"), a.contrast);
    rux::Render::setParam1f(RUX_PARAM("uSurfaceLeftHanded"), a.leftHanded);
    rux::Render::setParam3f(RUX_PARAM("uSurfaceCompositeVector"), composite.vector);
}

}  // namespace

// The word depends on the paint composite setting and the tile as well as the channel, so it has
// to be worked out for each configuration rather than once per surface.
uint32_t MaterialSurface::getAdjustParams(const LayerRenderConfig& config, const SurfaceFillParams& params,
                                          int32_t channel) const
{
    return adjustWord(channel, params, config.paintComposite, config.tile.tile);
}

// Binds everything a fill needs and returns the shader, or null when nothing can be drawn. The
// matrices are pushed before the first check, so the caller owes one fillUnbind even after null,
// as fill shows. A caller may draw its own geometry between the two calls.
rux::Shader* MaterialSurface::fillBind(const LayerRenderConfig& config, const SurfaceFillParams& params,
                                          const PaintCompositeParams& composite, const Scene* scene) const
{
    using namespace rux::literals;
    pushIdentityMatrices();
    const int32_t c = int32_t(config.channel);
    if (c < 0 || c >= kChannelCount)
        return nullptr;
    const Channel& ch = mChannels[size_t(c)];
    const Channel::RenderMethod method = whatMethod(c);
    const uint32_t adj = getAdjustParams(config, params, c);
    // False only for a mask that takes its value from another channel; just then does
    // `sourceColor` decide which component is used below.
    const bool direct = c != kDrawMaskChannel || params.sourceChannel == 0;

    // A mask filled from another material channel draws that channel's variant.
    LayerRenderConfig variant = config;
    // Only the copy changes. With channel 0 and source channel 5, the shader is compiled for 5
    // while `c`, its texture and its adjustments stay those of the mask.
    if (c == kDrawMaskChannel && params.sourceChannel != 0)
        variant.channel = params.sourceChannel;
    LayerShaderLibrary::Permutation permutation(variant);
    permutation.extraDefines = params.defines;

    rux::Shader* bound = nullptr;
    if (method == Channel::MaterialValue) {
        Material* material = mMaterial.get();
        if (!material)
            return nullptr;
        material->build();
        // Created by the first material fill and reused, so surfaces that never draw this way hold
        // no such state.
        if (!mFillBinding)
            mFillBinding = std::make_shared<FillBinding>();
        FillBinding& fb = *mFillBinding;
        SceneRenderOptions options;
        // No bias and no upper limit, so these options do not restrict the choice of mip level.
        options.textureLodBias = 0.0f;
        options.textureMaxLod = FLT_MAX;
        RenderState state(options, scene, 0, 0);
        SceneRenderer renderer(MaterialRenderer::Raster);
        Binder binder;
        // Has to come before the buffers and the binding set are created, since those are built
        // from what the material has put into the binder.
        bindVisibleLayerParams(*material, renderer, state, binder);
        binder.createParamBufferGPU(fb.params, "Material Surface Params", false, rux::BUFFER_SHADER_RAW);
        fb.tiles = binder.createTileDescBufferGPU();
        fb.bindingSet = binder.createBindingSet();
        if (!fb.samplerMade) {
            rux::SamplerDesc sd;
            // Linear filtering and repeat wrapping, the same settings generatePreviewTexture gives
            // its texture.
            sd.minifyFilter = sd.magnifyFilter = sd.mipFilter = 1;
            sd.wrap[0] = sd.wrap[1] = sd.wrap[2] = 1;
            sd.maxAnisotropy = 1;
            fb.samplerMade = fb.sampler.create(sd);
        }
        // The binding set is not part of this check: it is optional and is bound further down only
        // if there is one.
        if (!fb.params || !fb.tiles || !fb.samplerMade) {
            Log::warning("Material surface: the parameters of material '%s' did not reach the device",
                         material->name.c_str());
            return nullptr;
        }
        // The paint pass draws one channel over the tile quad instead of the mesh.
        permutation.extraDefines.emplace_back("MATERIAL_SURFACE_FILL");
        // The define above has to be in the permutation by now, and the same permutation is used
        // again to fetch the shader, so both refer to one variant.
        if (!material->bindShader(kDrawPaintPass, &permutation)) {
            Log::warning("Material surface: the paint shader of material '%s' did not bind; channel %s fills nothing",
                         material->name.c_str(), getChannelName(c));
            return nullptr;
        }
        material->bindUniforms(kDrawPaintPass, &state, 0);
        material->bindRayTracing(kDrawPaintPass);
        // Parameters are set only after the shader is bound. Record 0 is the one used, as this
        // fill describes a single material.
        rux::Render::setParamBuf("bTileDescs"_sp, fb.tiles.get());
        rux::Render::setParamBuf("bMaterialParams"_sp, fb.params.get());
        rux::Render::setParam1i("uMaterialRecord"_sp, 0);
        rux::Render::setParamSamp("sMaterialSampler"_sp, &fb.sampler);
        rux::Render::setParamSamp("sMaterialClampSampler"_sp, &fb.sampler);
        if (fb.bindingSet) {
            fb.bindingSet->bind();
            // Remembered so that fillUnbind releases exactly this set, and does nothing for fills
            // that bound none.
            fb.bound = fb.bindingSet.get();
        }
        // Looked up by the variant's channel, so a mask drawn from another channel falls back to
        // that channel's default colour, not the mask's.
        const vec4 fallback = LayerProject::getDefaultChannelColor(int32_t(variant.channel), true);
        rux::Render::setParam4f(RUX_PARAM("uSurfaceFillDefault"), &fallback.x);
        bound = material->getShader(kDrawPaintPass, &permutation);
    } else {
        SmartReference<ShaderResource> shader = fillLibrary().get(permutation, true);
        if (!shader || !shader->finalize())
            return nullptr;
        bound = &shader->getShader();
        rux::Render::setShader(bound);
        const rux::Texture* source = nullptr;
        if (method == Channel::Texture)
            source = deviceTexture(ch.getTexture(config.tile.tile));
        // Covers both a channel without a texture method and a texture channel that has no texture
        // for this tile; white is drawn in either case.
        if (!source)
            source = fillNeutral(kFillWhite);
        if (!source)
            return nullptr;
        rux::Render::setParamTex(RUX_PARAM("tSurfaceSource"), source);
        const uint32_t components =
            source ? rux::TextureDesc::getPixelFormatChannelCount(source->getDesc().format) : 4;
        // The conditional applies to the whole `||`. One or two components count as grey, as does
        // a wider texture whose channel carries the grey flag.
        rux::Render::setParam1i(RUX_PARAM("uSurfaceSourceGray"),
                                components <= 2 || (ch.adjustFlags & Channel::AdjustGray) ? 1 : 0);
    }

    // From here on the code is shared by both branches and writes to whichever shader was bound
    // above.
    rux::Render::setParam1i(RUX_PARAM("uSurfaceGrayProject"), (adj & kAdjustGrayProject) ? 1 : 0);
    // A comparison, unlike the bit test above: any word at or above this value switches it on,
    // including one with only higher bits set.
    rux::Render::setParam1i(RUX_PARAM("uSurfaceAnisoPaint"), adj >= kAdjustAnisoPaint ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uSurfaceProjectSwitch"), params.projectSwitch ? 1.0f : 0.0f);

    if (direct) {
        rux::Render::setParam1i(RUX_PARAM("uSurfaceSwizzle"), 36);
    } else {
        // Single components are picked with a swizzle, mixtures with weights.
        switch (params.sourceColor) {
        case 0: rux::Render::setParam1i(RUX_PARAM("uSurfaceSwizzle"), 0); break;
        case 1: rux::Render::setParam1i(RUX_PARAM("uSurfaceSwizzle"), 21); break;
        case 2: rux::Render::setParam1i(RUX_PARAM("uSurfaceSwizzle"), 42); break;
        case Channel::kSourceRedGreen: {
            // The plain mean of red and green: a source of (0.2, 0.6, 0.9) gives 0.4, with blue
            // ignored.
            const float weights[3] = {0.5f, 0.5f, 0.0f};
            rux::Render::setParam3f(RUX_PARAM("uSurfaceWeights"), weights);
            break;
        }
        case Channel::kSourceLuminance: rux::Render::setParam3f(RUX_PARAM("uSurfaceWeights"), kDrawLumaWeights); break;
        default: break;
        }
    }

    rux::Render::setParam1i(RUX_PARAM("uSurfaceNoMean"), (adj & kAdjustNoMean) ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uInvert"), params.adjust && ch.params().invert ? 1 : 0);
    // With adjustments off, a default-constructed block is bound instead of skipping the call, so
    // all its uniforms are still written.
    bindAdjustment(params.adjust ? fillAdjustment(c, adj) : SurfaceFillAdjustment(), composite);

    if (config.paintComposite) {
        rux::Render::setParamTex(RUX_PARAM("tPaintCompositeA"), composite.textures[0]);
        rux::Render::setParamTex(RUX_PARAM("tPaintCompositeB"), composite.textures[1]);
        rux::Render::setParam4f(RUX_PARAM("uColor"), &composite.color.x);
        rux::Render::setParam1i(RUX_PARAM("uPaintCompositeSwitchA"), composite.switches[0]);
        rux::Render::setParam1i(RUX_PARAM("uPaintCompositeSwitchB"), composite.switches[1]);
        rux::Render::setParamTex(RUX_PARAM("tPaintCompositeC"),
                                 composite.textures[2] ? composite.textures[2] : fillNeutral(kFillWhite));
        rux::Render::setParamTex(RUX_PARAM("tSurfaceTangent"),
                                 composite.textures[3] ? composite.textures[3] : fillNeutral(kFillFlatTangent));
        rux::Render::setParam1i(RUX_PARAM("uPaintCompositeSwitchC"), composite.switches[2]);
    } else {
        // Only the anisotropy direction channel offers its own texture as the tangent source;
        // other channels, or a tile without a texture, use the flat one.
        const TextureResource* tangent = c == kDrawAnisoDirChannel ? ch.getTexture(config.tile.tile) : nullptr;
        rux::Render::setParamTex(RUX_PARAM("tSurfaceTangent"),
                                 tangent ? deviceTexture(tangent) : fillNeutral(kFillFlatTangent));
    }
    // The parameters every layer shader shares (blend stage, formats, dither), so that a
    // caller drawing its own geometry blends as the fill does.
    config.bindShaderParamsNoTransform();
    return bound;
}

// The counterpart of fillBind, to be called exactly once for each call of it. The binding set may
// be absent, but the matrices are popped regardless, so an extra call would unbalance the stacks.
void MaterialSurface::fillUnbind() const
{
    if (mFillBinding && mFillBinding->bound) {
        mFillBinding->bound->unbind();
        mFillBinding->bound = nullptr;
    }
    popMatrices();
}

bool MaterialSurface::fill(const LayerRenderConfig& config, const SurfaceFillParams& params,
                           const PaintCompositeParams& composite) const
{
    // Refused before fillBind has pushed anything, so this return needs no fillUnbind.
    if (config.projectorMode & kDrawPositionalModes)
        return false;
    const bool bound = fillBind(config, params, composite, nullptr) != nullptr;
    if (bound) {
        int32_t coords[2];
        config.tileCoords(coords);
        // Unit scale and a shift of two per tile, since clip space is two units wide under the
        // identity matrices. Tile (3, 1) gives (1, 1, -6, -2).
        const float tile[4] = {1.0f, 1.0f, -2.0f * float(coords[0]), -2.0f * float(coords[1])};
        const float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        rux::Render::setParam4f(RUX_PARAM("uSurfaceFillTile"), tile);
        rux::Render::setParam4f(RUX_PARAM("uSurfaceFillRect"), rect);
        rux::Render::setVertexLayout(nullptr);
        rux::Render::draw(6);
    }
    // Outside the condition on purpose: a failed fillBind has still pushed the matrices.
    fillUnbind();
    return bound;
}

namespace {

// A painting tile of the given size on `tile`, with both its flags set.
PaintingTile standaloneTile(uint32_t width, uint32_t height, const UDIMTile& tile)
{
    PaintingTileDesc desc;
    desc.width = width;
    desc.height = height;
    desc.tile = tile;
    desc.active = true;
    desc.link = true;
    return PaintingTile(desc, true, nullptr);
}

// One material channel over HistogramDB's target: a fresh surface given the material,
// filled without adjustments.
bool renderMaterialChannel(const Material* material, uint32_t channel, bool projectSwitch, TextureResource* target)
{
    // The channel is unsigned here, so this one comparison also rejects a negative number that was
    // converted on the way in.
    if (!material || !target || channel >= uint32_t(kChannelCount))
        return false;
    // Asked for while a window draws: whatever it had bound carries on afterwards.
    LayerPaintSupport::OutputKeeper keep(true);
    // Declared after `keep`, so it is destroyed first, and the earlier output is restored only
    // once this one is gone.
    rux::Output output;
    if (!output.create(&target->getTexture(), nullptr))
        return false;
    // A temporary surface, so the device state of its fill lives only as long as this call.
    MaterialSurface surface;
    surface.setMaterial(SmartReference<Material>(const_cast<Material*>(material)), false);
    const rux::TextureDesc& desc = target->getDesc();
    const ChannelFormat format(4, 8, false);
    LayerRenderConfig config(channel, format, standaloneTile(desc.width, desc.height, UDIMTile{0, 0}), 0);
    SurfaceFillParams params;
    params.adjust = false;
    params.projectSwitch = projectSwitch;
    rux::Render::setOutput(&output);
    // Cleared first, so a fill that draws nothing leaves zeros rather than old contents. The
    // return value says that the target was set up, not that the fill drew.
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    surface.fill(config, params, PaintCompositeParams());
    rux::Render::setOutput(nullptr);
    // The output goes away here: the draw must be done first.
    rux::Render::finish();
    return true;
}

}  // namespace

// Brings `texture` up to date for one channel. On bad arguments or an unloaded surface it returns
// with the caller's texture untouched.
void MaterialSurface::generatePreviewTexture(int32_t channel, SmartReference<TextureResource>& texture,
                                             const SurfaceFillParams& params, uint32_t size,
                                             const UDIMTile& tile) const
{
    if (unloaded || channel < 0 || channel >= kChannelCount || size == 0)
        return;
    ChannelFormat format(4, 8, true);
    rux::TextureDesc desc = format.getTextureDesc(size, size, false, false);
    desc.mipLevels = 1;
    desc.renderTarget = true;
    // Shown scaled in the editors: linear filtering, repeating, no anisotropy.
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 1;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 1;
    desc.sampler.maxAnisotropy = 1;
    // An existing texture is reused if it matches the description and can be rendered to.
    // Otherwise the caller's reference is replaced, so handles copied earlier keep pointing at the
    // old texture.
    if (!texture || !LayerPaintSupport::checkTDMatch(texture.get(), desc) || !texture->getDesc().renderTarget)
        texture = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    if (!texture)
        return;
    LayerPaintSupport::OutputKeeper keep(true);
    rux::Output output;
    if (!output.create(&texture->getTexture(), nullptr))
        return;
    rux::Render::setOutput(&output);
    if (whatMethod(channel) == Channel::SolidMaterial) {
        // The mean has to be resolved before the next line reads it from the parameter set.
        mChannels[size_t(channel)].resolveMaterialMean();
        const vec4 mean = mChannels[size_t(channel)].paramSets[1].histmn;
        // A solid channel needs no shader: the clear is the whole preview, opaque, and `params`
        // plays no part in it.
        rux::Render::clear(rux::CLEAR_COLOR0, mean.x, mean.y, mean.z, 1.0f);
    } else {
        ChannelFormat channelFormat(desc);
        LayerRenderConfig config(uint32_t(channel), channelFormat, standaloneTile(size, size, tile), 0);
        fill(config, params, PaintCompositeParams());
    }
    // The local output is destroyed on return, so it must not stay set on the device.
    rux::Render::setOutput(nullptr);
}

// Hands over a plain function pointer, so there is no surface to keep alive: renderMaterialChannel
// makes its own on each call.
void installMaterialSurfaceFill() { HistogramDB::setMaterialChannelRenderer(&renderMaterialChannel); }

size_t materialSurfaceFillProgramCount() { return fillLibrary().size(); }

}  // namespace qorv
