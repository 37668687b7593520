#pragma once
// Device test fixture of the paint layer's tools: a project of a blue fill with a paint
// layer over it whose Albedo tile starts clear.

#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectPaint.h"
#include "texproject/PaintSurfaceData.h"
#include "texproject/PaintingTile.h"

#include <cstring>

namespace qorv::testing {

// The fixture's tile size in transparent 8-bit linear BGRA (tile 1001).
inline SmartReference<TextureResource> paintLayerClearTexture()
{
    const uint32_t side = kEffectGpuTileSide;
    SmartReference<Image> image = Image::create(ImageDesc(side, side, ImageFormat::BGRA8), "paint layer");
    std::memset(image->getData(), 0, size_t(image->getDataSize()));
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(side, side, false, true);
    desc.loadStore = false;
    return TextureResource::create(desc, image, 0, 1001);
}

class EffectPaintLayerGpu : public EffectProjectGpu {
protected:
    void SetUp() override
    {
        EffectProjectGpu::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0.0f, 0.0f, 1.0f, 1.0f))),
                       kEffectGpuBlendStandard, 1.0f);
        paint = new EffectPaint();
        paintLayer = addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = paintLayerClearTexture();
    }
    void TearDown() override
    {
        paint = nullptr;
        EffectProjectGpu::TearDown();
    }

    // The viewport undersampled by two: the painting tiles and the composite at half the
    // layer's size.
    void undersampleViewport()
    {
        const uint32_t half = kEffectGpuTileSide / 2;
        project->options.usampP = 2;
        for (PaintingTile& tile : project->paintingTiles)
            tile.width = tile.height = half;
        rux::TextureDesc shown = ChannelFormat(4, 8, false).getTextureDesc(half, half, false, true);
        shown.loadStore = false;
        project->setChannelSet(kEffectGpuAlbedo,
                               TextureResourceSet::create(TextureResource::create(shown, nullptr, 0, 1001)));
    }

    // The layer's Albedo surface of the first tile read back (rows as stored); null
    // without one.
    SmartReference<Image> layerImage() const
    {
        PaintSurfaceData* surface = paint ? paint->getSurfaceOrNull(kEffectGpuAlbedo, UDIMTile{0, 0}) : nullptr;
        return surface && surface->buffer ? LayerPaintSupport::downloadTexture(surface->buffer.get(), false)
                                          : SmartReference<Image>();
    }

    SmartReference<EffectPaint> paint;
    Layer* paintLayer = nullptr;
};

}  // namespace qorv::testing
