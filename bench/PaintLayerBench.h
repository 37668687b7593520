#pragma once

// A paint layer of one square RGBA16 tile in a project of its own, and the engine armed
// to paint its Albedo on the device through the layer's stroke target, as the painting
// tools arm it: what the benchmarks that paint through the engine share. The device
// must be up.

#include "effects/EffectPaint.h"
#include "effects/EffectPaintStroke.h"
#include "image/Image.h"
#include "paint/LayerPainter.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintSurfaceData.h"

#include <cstring>

namespace qorv::bench {

constexpr uint32_t kPaintBenchAlbedo = 2;

struct PaintLayerBench {
    explicit PaintLayerBench(int tileSide) : side(tileSide), paint(new EffectPaint()), layer(new Layer)
    {
        PaintingTileDesc tile;
        tile.width = tile.height = uint32_t(side);
        project.paintingTiles.assign(1, PaintingTile(tile, true, &project));
        paint->setOwner(layer.get());
        layer->effect = SmartReference<LayerEffect>(paint.get());
        layer->parent = project.getRootLayer();
        project.getRootLayer()->colorChildren.push_back(layer);
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(side);
        desc.format = rux::PIXEL_FORMAT_RGBA16;
        desc.renderTarget = true;
        // Transparent: a texture made without pixels holds whatever its memory held.
        SmartReference<Image> clear = Image::create(ImageDesc(uint32_t(side), uint32_t(side), ImageFormat::RGBA16), "paint bench");
        std::memset(clear->getData(), 0, size_t(clear->getDataSize()));
        paint->getSurface(kPaintBenchAlbedo, UDIMTile{0, 0})->buffer = TextureResource::create(desc, clear, 0, 1001);
    }
    TextureResource* albedo() const { return paint->getSurface(kPaintBenchAlbedo, UDIMTile{0, 0})->buffer.get(); }

    int side;
    LayerProject project;
    SmartReference<EffectPaint> paint;
    SmartReference<Layer> layer;
};

// One stroke's engine and target: a hard round red brush of `size` (100 is a radius of
// 0.05 of the tile) at `spacing`. The painter outlives the target that reads it.
struct PaintLayerBenchStroke {
    PaintLayerBenchStroke(PaintLayerBench& bench, float size, float spacing)
        : target(bench.paint, kPaintBenchAlbedo, vec4(1, 0, 0, 1), 1.0f)
    {
        painter.setDeviceStrokes(true);
        target.setDevicePainter(&painter);
        painter.setTarget(bench.side, bench.side, target.sink());
        painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
        painter.getActiveBrush().setValue(BrushSlot::Size, size);
        painter.getActiveBrush().setValue(BrushSlot::Spacing, spacing);
    }
    void at(float u, float v) { painter.getContact().uv = vec4(u, v, 0, 0); }

    LayerPainter painter;
    PaintLayerStrokeTarget target;
    const Input::StylusState stylus{};
};

}  // namespace qorv::bench
