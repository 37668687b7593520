// The destination map pass: the dab's destination sticker drawn into its tool's
// destination paint buffers, texel for texel with the painted tile, and the tool's choice
// of the output each side's sticker is drawn through.
#include "paint/transfer/TransferStickerComposite.h"

#include "core/Log.h"
#include "paint/sticker/StickerBuffer.h"
#include "rux/src/ProfileGroupScope.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <memory>

namespace qorv {

SmartReference<ShaderResource> TransferStickerComposite::destinationMapProgram(bool borders)
{
    SmartReference<ShaderResource>& slot = mDestinationMap[borders ? 1 : 0];
    if (!slot) {
        ShaderResourceDesc desc;
        desc.defines.emplace_back(getDestGlobalDefine(mTool));
        if (borders)
            desc.defines.emplace_back("DEST_BORDERS");
        slot = ShaderResource::create("data/shader/paint/transferstickerpaint.vert",
                                      "data/shader/paint/transferdestmap.frag", desc);
    }
    return slot;
}

bool TransferStickerComposite::makeDestinationBuffers(uint32_t width, uint32_t height)
{
    TransferPaintTool& tool = paintTool();
    const auto fits = [width, height](const std::unique_ptr<rux::Texture>& texture) {
        return texture && texture->getDesc().width == width && texture->getDesc().height == height;
    };
    if (fits(tool.mDestUVTexture) && fits(tool.mDestIdTexture) && fits(tool.mDestDirectionTexture))
        return true;
    tool.deallocateDestBuffers();
    TransferPaintTool::keepWithDevice(tool);
    // The sticker's triangles reach past its square (places beyond 0 to 1, which the
    // composite tells apart from those inside), tile infos and islands are numbers of any
    // size, and so is d place / d model UV: all kept as floats.
    const rux::PixelFormat format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    std::unique_ptr<rux::Texture>* buffers[3] = {&tool.mDestUVTexture, &tool.mDestIdTexture,
                                                 &tool.mDestDirectionTexture};
    for (std::unique_ptr<rux::Texture>* buffer : buffers) {
        rux::TextureDesc desc;
        desc.width = uint16_t(width);
        desc.height = uint16_t(height);
        desc.format = format;
        desc.mipLevels = 1;
        desc.renderTarget = true;
        auto texture = std::make_unique<rux::Texture>();
        if (!texture->create(desc)) {
            tool.deallocateDestBuffers();
            return false;
        }
        *buffer = std::move(texture);
    }
    rux::OutputDesc withBorders, plain;
    for (size_t i = 0; i < 3; ++i)
        withBorders.attachments[i].texture = buffers[i]->get();
    plain.attachments[0].texture = tool.mDestUVTexture.get();
    plain.attachments[1].texture = tool.mDestDirectionTexture.get();
    if (!tool.mDestOutputs[0].create(withBorders) || !tool.mDestOutputs[1].create(plain)) {
        tool.deallocateDestBuffers();
        return false;
    }
    return true;
}

bool TransferStickerComposite::paintDestSticker(StickerBuffer& destination, uint32_t width, uint32_t height, int tileU,
                                               int tileV, bool everyCell)
{
    if (!destination.vertexCount() || !destination.mLayout.valid(false) || width < 1 || height < 1 ||
        width > 16384 || height > 16384 || !mStates.valid() || !drawsFrom(destination))
        return false;
    const bool borders = crossesDestinationBorders(destination);
    const SmartReference<ShaderResource> program = destinationMapProgram(borders);
    if (!program || !program->finalize() || !makeDestinationBuffers(width, height)) {
        if (!mReported)
            Log::error("Paint: the %s dab's destination map (data/shader/paint/transferdestmap.frag) cannot be "
                       "drawn at %u x %u",
                       mTool == Tool::Smudge ? "smudge" : "clone", width, height);
        mReported = true;
        return false;
    }
    const rux::ProfileGroupScope group("TransferPaintTool::paintDestSticker");
    TransferPaintTool& tool = paintTool();
    mStates.push();
    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect();
    tool.clearDestTextures();
    rux::Render::setOutput(&tool.getCurrentOutput(TransferPaintTool::Destination, borders));
    rux::Render::setViewRect(rux::Rect{0, 0, width, height});
    rux::Render::setShader(&program->getShader());
    const bool flipped = !rux::Render::getContext().textureOriginTopLeft;
    rux::Render::setParam1f(RUX_PARAM("uFlip"), flipped ? 1.0f : -1.0f);
    // The islands in the order the composite lays them, so a texel two islands share
    // holds the dab's own island's place, as the tile does.
    drawInCells(destination, tileU, tileV, everyCell, borders ? IslandOrder::OwnLast : IslandOrder::Together);
    rux::Render::setShader(nullptr);
    rux::Render::setViewRect(view);
    rux::Render::setOutput(previous);
    OverwriteStates::pop();
    return true;
}

rux::Output& TransferPaintTool::getCurrentOutput(SplotType side, bool borders)
{
    std::array<rux::Output, 2>& outputs = side == Source ? mSrcOutputs : mDestOutputs;
    return outputs[borders ? 0 : 1];
}

void TransferPaintTool::clearDestTextures()
{
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&getCurrentOutput(Destination, true));
    rux::Render::clear(rux::CLEAR_COLOR_ALL, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::setOutput(previous);
}

}  // namespace qorv
