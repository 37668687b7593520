// The clone stamp's small composites: one texture a channel, what a clone dab of that
// channel mixes over (the painted target as the dabs laid so far left it), and what the
// clone's textures count in the VRAM report.
#include "paint/transfer/CloneStampTool.h"

#include "geometry/ProjectVRAMDetails.h"
#include "rux/src/Output.h"

#include <algorithm>

namespace qorv {

namespace {

// Whether a texture made from `have` serves for `want`: size, format and flags.
bool compositeMatches(const rux::TextureDesc& have, const rux::TextureDesc& want)
{
    return have.width == want.width && have.height == want.height && have.depth == want.depth &&
           have.format == want.format && have.mipLevels == want.mipLevels && have.renderTarget == want.renderTarget &&
           have.loadStore == want.loadStore && have.sRGB == want.sRGB;
}

}  // namespace

void CloneStampTool::updateChannelCompositeTextures(uint32_t channel, const rux::TextureDesc& desc)
{
    if (channel >= kChannelCount)
        return;
    std::unique_ptr<rux::Texture>& composite = mChannelComposites[channel];
    if (composite && composite->valid(false) && compositeMatches(composite->getDesc(), desc))
        return;
    // A stroke whose buffers have no size yet (no tile sized them) gets none, rather than
    // a refused texture reported on every dab.
    if (!desc.width || !desc.height) {
        composite.reset();
        return;
    }
    composite = std::make_unique<rux::Texture>();
    if (!composite->create(desc)) {
        composite.reset();
        return;
    }
    // The composites go with the device.
    keepWithDevice(*this);
}

void CloneStampTool::destroyChannelCompositeTextures(uint32_t channel)
{
    if (channel < kChannelCount)
        mChannelComposites[channel].reset();
}

void CloneStampTool::updateDrawCompositeOutput(rux::OutputDesc& output, const UDIMTile& tile, uint32_t channel)
{
    output.attachments[0].texture = getSmallCompositeTexture(tile, channel);
}

rux::Texture* CloneStampTool::getSmallCompositeTexture(const UDIMTile&, uint32_t channel)
{
    if (channel >= kChannelCount || !mChannelComposites[channel] || !mChannelComposites[channel]->valid(false))
        return nullptr;
    return mChannelComposites[channel].get();
}

void CloneStampTool::getVRAMUsage(float& total, const SizeOf& size) const
{
    TransferPaintTool::getVRAMUsage(total, size);
    for (const std::unique_ptr<rux::Texture>& composite : mChannelComposites)
        if (composite && composite->valid(false))
            total += size(*composite);
    for (const rux::Texture* texture : {&mSourceTexture, &mSourceFoldMask, &mDestFoldMask, &mFoldEdgeMask})
        if (texture->valid(false))
            total += size(*texture);
}

bool CloneStampTool::prepareFoldMasks()
{
    const uint32_t side = std::min(getTexturesSize() / 4, 4096u);
    if (mFoldEdgeMask.valid(false) && mFoldEdgeMask.getDesc().width == side)
        return true;
    mSourceFoldMask.destroy();
    mDestFoldMask.destroy();
    mFoldEdgeMask.destroy();
    return CloneFoldMask::createMask(mSourceFoldMask, side) && CloneFoldMask::createMask(mDestFoldMask, side) &&
           CloneFoldMask::createEdgeMask(mFoldEdgeMask, side);
}

const rux::Texture* CloneStampTool::computeFoldsFadeOut(SplotType side, const std::vector<vec4>& edges)
{
    if (!prepareFoldMasks())
        return nullptr;
    rux::Texture& mask = side == Destination ? mDestFoldMask : mSourceFoldMask;
    if (!mFoldPasses)
        mFoldPasses = std::make_unique<CloneFoldMask>();
    return mFoldPasses->draw(edges, mFoldEdgeMask, mask) ? &mask : nullptr;
}

bool CloneStampTool::prepareSourceTexture(const rux::TextureDesc& desc)
{
    if (mSourceTexture.valid(false) && mSourceTexture.getDesc().width == desc.width &&
        mSourceTexture.getDesc().height == desc.height)
        return true;
    mSourceTexture.destroy();
    if (!desc.width || !desc.height)
        return false;
    rux::TextureDesc source;
    source.width = desc.width;
    source.height = desc.height;
    source.format = rux::PIXEL_FORMAT_R16;
    source.mipLevels = 1;
    source.renderTarget = true;
    return mSourceTexture.create(source);
}

void CloneStampTool::allocatePaintBuffers(const rux::TextureDesc& desc)
{
    // Kept at the size it has (the destination's buffers ask at theirs); the source
    // pass's outputs size it (updateSrcOutput).
    if (!mSourceTexture.valid(false))
        prepareSourceTexture(desc);
    prepareFoldMasks();
}

void CloneStampTool::updateSrcOutput(rux::TextureDesc& desc, rux::OutputDesc& output, rux::RenderOutputSlot slot)
{
    if (slot < rux::RENDER_OUTPUT_DEPTH && prepareSourceTexture(desc))
        output.attachments[slot].texture = &mSourceTexture;
}

void CloneStampTool::releaseDeviceTextures()
{
    mSourceTexture.destroy();
    mSourceFoldMask.destroy();
    mDestFoldMask.destroy();
    mFoldEdgeMask.destroy();
}

void CloneStampTool::deallocatePaintBuffers()
{
    TransferPaintTool::deallocatePaintBuffers();
    releaseDeviceTextures();
}

void CloneStampTool::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    TransferPaintTool::collectVRAMDetails(details);
    if (!details)
        return;
    for (const rux::Texture* texture : {&mSourceTexture, &mSourceFoldMask, &mDestFoldMask, &mFoldEdgeMask})
        if (texture->valid(false))
            details->countTexture(texture, kVRAMCategoryCloneOverhead, false);
    for (const std::unique_ptr<rux::Texture>& composite : mChannelComposites)
        if (composite && composite->valid(false))
            details->countTexture(composite.get(), kVRAMCategoryCloneOverhead, false);
}

}  // namespace qorv
