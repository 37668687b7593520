/*
 * Copies one texture into another with a three-vertex draw that converts channel formats, or with
 * a device copy where the textures already match, and draws previews in a similar way. Both entry
 * points take their shaders from one device-resident set and bind the destination through a scoped
 * output. That output has to be bound before the shader parameters are set, since the format
 * parameters read its size. On return no shader from here stays set and the output is unbound.
 */
#include "texproject/compositor/FormattedCopy.h"

#include "rux/src/DeviceResident.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"
#include "texproject/compositor/FormatStage.h"
#include "texproject/compositor/LayerRenderConfig.h"
#include "texproject/compositor/LayerShaderParams.h"
#include "texproject/compositor/ShaderPile.h"

#include <memory>

namespace qorv {

namespace {

// Each define gets a bit, and bits are or-ed together to pick a shader variant. Members are
// initialised in declaration order, so the pile must stay above the defines added to it. The two
// preview shaders stay null until a preview first asks for them.
struct FormattedCopyShaders {
    ShaderPile copy{"data/shader/paint/layer/layerrendercopy.vert", "data/shader/paint/layer/layerrendercopy.frag"};
    uint32_t rgbToRed = copy.addDefine("CONVERT_RGB_TO_R");
    uint32_t alphaToRed = copy.addDefine("CONVERT_A_TO_R");
    uint32_t dither = copy.addDefine("COPY_OUTPUT_DITHER");
    uint32_t storeSRGB = copy.addDefine("COPY_OUTPUT_SRGB");
    SmartReference<ShaderResource> previewSRGB;
    SmartReference<ShaderResource> previewLinear;
};

FormattedCopyShaders& formattedCopyShaders()
{
    return DeviceResident<FormattedCopyShaders>::instance();
}

// A texture whose 8-bit view encodes sRGB on store.
bool formattedCopyEncodesSRGB(const rux::TextureDesc& desc)
{
    const uint32_t channels = rux::TextureDesc::getPixelFormatChannelCount(desc.format);
    // The channel count is tested first because it is the divisor. An RGBA8 format has 32 / 4 = 8
    // bits per channel and qualifies when marked sRGB; RGBA16 has 16 and does not.
    return desc.sRGB && channels && rux::TextureDesc::getPixelFormatBitSize(desc.format) / channels == 8;
}

// Binds an output over the texture for as long as it lives; restores none after.
class FormattedCopyOutput {
public:
    explicit FormattedCopyOutput(rux::Texture* target)
    {
        rux::OutputDesc desc;
        desc.attachments[0].texture = target;
        mOk = mOutput.create(desc);
        if (mOk)
            rux::Render::setOutput(&mOutput);
    }
    ~FormattedCopyOutput()
    {
        // Unbinds only what the constructor bound. When creating the output failed, whatever was
        // bound before is left alone.
        if (mOk)
            rux::Render::setOutput(nullptr);
    }
    // The renderer is handed the address of the member output, and the destructor unbinds it, so
    // the object must stay a single one in one place.
    FormattedCopyOutput(const FormattedCopyOutput&) = delete;
    FormattedCopyOutput& operator=(const FormattedCopyOutput&) = delete;
    bool ok() const { return mOk; }

private:
    rux::Output mOutput;
    bool mOk = false;
};

} // namespace

// False does not mean failure on its own: it is also the answer after a device copy, which needs
// no draw. A missing shader or an output that cannot be created gives false too.
bool formattedCopy(rux::Texture* destination, const ChannelFormat& destinationFormat, const rux::Texture* source,
                   const ChannelFormat& sourceFormat, uint32_t mode)
{
    if (!destination || !source)
        return false;
    const rux::TextureDesc& from = source->getDesc();
    const rux::TextureDesc& to = destination->getDesc();
    if ((mode == kFormattedCopyPlain || mode == kFormattedCopyStoredValues) && from.renderTarget && from.width == to.width && from.height == to.height &&
        from.format == to.format) {
        // The device copy reads from the bound output, so here the source is bound, not the
        // destination. An attachment takes a non-const texture, hence the cast; nothing is drawn
        // into the source.
        FormattedCopyOutput output(const_cast<rux::Texture*>(source));
        if (output.ok())
            rux::Render::copyOutputToTexture(destination, rux::Render::getOutputRect(), 0, 0, 0);
        return false;
    }
    FormattedCopyShaders& shaders = formattedCopyShaders();
    // Plain and stored-value copies start from 0, the variant without any channel conversion.
    uint32_t permutation = mode == kFormattedCopyAlphaToRed ? shaders.alphaToRed
                           : mode == kFormattedCopyRGBToRed ? shaders.rgbToRed
                                                            : 0;
    // The two tests are independent, so a copy can get both bits. Dithering applies only when
    // precision is lost, and the encoding bit is left out when the source already encodes sRGB
    // itself.
    if (mode == kFormattedCopyStoredValues) {
        if (!ChannelFormat::isLowPrecision(from.format) && ChannelFormat::isLowPrecision(to.format))
            permutation |= shaders.dither;
        if (formattedCopyEncodesSRGB(to) && !formattedCopyEncodesSRGB(from))
            permutation |= shaders.storeSRGB;
    }
    rux::Shader* shader = shaders.copy.getShader(permutation);
    FormattedCopyOutput output(destination);
    // Returning here still runs the output's destructor, so a destination bound without a shader
    // does not stay bound.
    if (!shader || !output.ok())
        return false;
    rux::Render::setShader(shader);
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    rux::Render::setParam4f(RUX_PARAM("uQuads"), whole, 1);
    bindTextureSamplerParams();
    FormatStage(sourceFormat, destinationFormat).bindShaderParams();
    bindIdentityViewportParams();
    const float offset[2] = {0.0f, 0.0f};
    rux::Render::setParam2f(RUX_PARAM("uTexCoordOffset"), offset);
    rux::Render::setParamTex(RUX_PARAM("tTexture"), source);
    // No vertex data is bound; the three vertices of the draw get by on the shader and its
    // parameters.
    rux::Render::setVertexLayout(nullptr);
    rux::Render::draw(3);
    rux::Render::setShader(nullptr);
    return true;
}

void compositeTexturePreview(rux::Texture* destination, const rux::Texture* source, bool linear)
{
    if (!destination || !source)
        return;
    FormattedCopyShaders& shaders = formattedCopyShaders();
    // A reference to the slot in the shared set, so that the shader created below is kept for
    // later previews. If creation gives null, the slot stays empty and the next call tries again.
    SmartReference<ShaderResource>& preview = linear ? shaders.previewLinear : shaders.previewSRGB;
    if (!preview) {
        ShaderResourceDesc desc;
        if (linear)
            desc.defines.emplace_back("USE_LINEAR_PREVIEW_GAMMA");
        preview = ShaderResource::create("data/shader/paint/layer/layerrenderpreview.vert",
                                         "data/shader/paint/layer/layerrenderpreview.frag", desc);
        if (preview)
            preview->setDebugName(linear ? "LP Preview (Linear)" : "LP Preview (sRGB)");
    }
    FormattedCopyOutput output(destination);
    if (!preview || !preview->finalize() || !output.ok())
        return;
    rux::Render::setShader(&preview->getShader());
    bindIdentityViewportParams();
    bindTextureSamplerParams();
    rux::Render::setParamTex(RUX_PARAM("tTexture"), source);
    PaintingTileDesc tileDesc;
    tileDesc.width = tileDesc.height = 4096;
    // The source is described by its own texture's format, the result as four components of 8 bits
    // whatever the destination's format is.
    const LayerRenderConfig config(24, ChannelFormat(source->getDesc()), ChannelFormat(4, 8, false),
                                   PaintingTile(tileDesc, true, nullptr), 0);
    config.bindShaderParamsNoTransform();
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    rux::Render::setParam4f(RUX_PARAM("uQuads"), whole, 1);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::draw(3);
    rux::Render::setShader(nullptr);
}

} // namespace qorv
