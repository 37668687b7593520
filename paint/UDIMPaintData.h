#pragma once

// One UV tile's share of the engine's strokes: the coverage the tile's sink takes (on the
// CPU), the same coverage on the device with its 32 x 32 block marks, and the copy of the
// device coverage a live composite is limited by. A stroke's start clears the buffers of
// the records the last stroke painted (kept for reuse) and lets the others go, so a
// record whose `active` flag is clear holds no paint; all go with a disarmed brush, a new
// target or the device.
//
// Main thread only.

#include "core/SmartReference.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "paint/StrokeBuffer.h"
#include "paint/PaintTileCompositor.h"
#include "paint/StrokeBufferGpu.h"
#include "texproject/PaintingTile.h"

#include <memory>

namespace qorv {

struct UDIMPaintData {
    // The compositor the tile's paint goes through (lent by the layer that takes it, or
    // by a renderer for all tiles); null before the layer's first hand-over of the tile.
    SmartReference<PaintTileCompositor> compositor;
    std::unique_ptr<StrokeBuffer> strokeBuffer;
    // Null with device strokes off, or before a stroke with them on reached the tile.
    std::unique_ptr<StrokeBufferGpu> deviceBuffer;
    // BGRA8: where the device coverage lies (getStrokeMask), made when asked for.
    SmartReference<TextureResource> strokeMask;
    rux::Output maskOutput;  // draws into strokeMask
    // Painted by the running (or the last) stroke.
    bool active = false;
    // The target project's descriptor of the tile (the default: 4096 x 4096 at (0, 0)).
    PaintingTile tileDesc{PaintingTileDesc(), false, nullptr};
    // The tile's texture of the project's Normal input map when it was last looked at
    // (held, so a texture made later at the same address is not taken for it), and its
    // CPU copy, which dabs take their normal from with the reference normal read from the
    // normal map. Null without one.
    SmartReference<TextureResource> normalSource;
    SmartReference<Image> normalSampleImage;

    const UDIMTile& getTile() const { return tileDesc.tile; }

    // The tile is painted by the running stroke: the buffers are made for a tile of
    // width x height (again when the size changed; the device's only with `device`, in
    // `deviceFormat`, again when that changed), the CPU one laying `placed` with each
    // dab. Buffers of a record already active are kept as they are.
    void activate(int width, int height, bool device, std::shared_ptr<const StrokeBuffer::PlacedContent> placed,
                  uint8_t deviceFormat = rux::PIXEL_FORMAT_R16);
    // Makes the buffers width x height and the format ask for, keeping those that match.
    void verifyStrokeBuffers(int width, int height, bool device, uint8_t deviceFormat = rux::PIXEL_FORMAT_R16);
    // Back to no paint, the buffers kept for the next stroke.
    void clearStrokeBuffers();
    // The device's share goes (the CPU coverage stays): before the device does.
    void freeDeviceBuffers();
    // Both stroke buffers go, the CPU coverage and the device's share.
    void freeStrokeBuffers();
    // The stroke buffers go and the compositor drops its copies of what the tile showed
    // (it keeps the effect and takes them again for its next stroke).
    void partialDeallocate();
    // The buffers go, and the compositor with them.
    void deallocate();
};

}  // namespace qorv
