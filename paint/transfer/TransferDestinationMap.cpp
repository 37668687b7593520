// The destination map pass: the dab's destination sticker drawn into its tool's
// destination paint buffers, texel for texel with the painted tile.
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
    for (size_t i = 0; i < 3; ++i) {
        rux::TextureDesc desc;
        desc.width = uint16_t(width);
        desc.height = uint16_t(height);
        desc.format = format;
        desc.mipLevels = 1;
        desc.renderTarget = true;
        auto texture = std::make_unique<rux::Texture>();
        if (!texture->create(desc) || !tool.mDestOutputs[i].create(texture.get(), nullptr)) {
            tool.mDestOutputs[i].destroy();
            tool.deallocateDestBuffers();
            return false;
        }
        *buffers[i] = std::move(texture);
    }
    return true;
}

bool TransferStickerComposite::drawDestination(StickerBuffer& destination, uint32_t width, uint32_t height, int tileU,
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
    const rux::ProfileGroupScope group("TransferPaintTool::paintDestSplotSticker");
    TransferPaintTool& tool = paintTool();
    mStates.push();
    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect();
    for (int32_t layer = 0; layer < int32_t(tool.mDestOutputs.size()); ++layer) {
        rux::Render::setOutput(&tool.mDestOutputs[size_t(layer)]);
        rux::Render::setViewRect(rux::Rect{0, 0, width, height});
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
        rux::Render::setShader(&program->getShader());
        const bool flipped = !rux::Render::getContext().textureOriginTopLeft;
        rux::Render::setParam1f(RUX_PARAM("uFlip"), flipped ? 1.0f : -1.0f);
        rux::Render::setParam1i(RUX_PARAM("uDestMapLayer"), layer);
        // The islands in the order the composite lays them, so a texel two islands share
        // holds the dab's own island's place, as the tile does.
        drawInCells(destination, tileU, tileV, everyCell, borders ? IslandOrder::OwnLast : IslandOrder::Together);
        rux::Render::setShader(nullptr);
    }
    rux::Render::setViewRect(view);
    rux::Render::setOutput(previous);
    OverwriteStates::pop();
    return true;
}

}  // namespace qorv
