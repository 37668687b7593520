/*
 * Makes, reuses and drops one tile's stroke buffers. A record's first activation checks the
 * buffers against the wanted size and format, and clearing them lowers the flag so the next stroke
 * checks again. The freeing methods build on each other, from the device's share up to the
 * compositor.
 */
#include "paint/UDIMPaintData.h"

#include <utility>

namespace qorv {

void UDIMPaintData::activate(int width, int height, bool device,
                             std::shared_ptr<const StrokeBuffer::PlacedContent> placed, uint8_t deviceFormat)
{
    const bool wasActive = active;
    active = true;
    // A repeated call stops before the size check: replacing the buffer here would lose coverage
    // already laid, and a different `placed` is ignored until the flag is lowered.
    if (wasActive)
        return;
    verifyStrokeBuffers(width, height, device, deviceFormat);
    strokeBuffer->setPlacedContent(std::move(placed));
}

void UDIMPaintData::verifyStrokeBuffers(int width, int height, bool device, uint8_t deviceFormat)
{
    if (!strokeBuffer || strokeBuffer->width() != width || strokeBuffer->height() != height)
        strokeBuffer = std::make_unique<StrokeBuffer>(width, height);
    if (!device)
        return;
    if (!deviceBuffer || deviceBuffer->width() != width || deviceBuffer->height() != height ||
        deviceBuffer->format() != deviceFormat) {
        deviceBuffer = std::make_unique<StrokeBufferGpu>();
        deviceBuffer->create(width, height, deviceFormat);
    }
}

void UDIMPaintData::clearStrokeBuffers()
{
    if (strokeBuffer)
        strokeBuffer->clear();
    if (deviceBuffer && deviceBuffer->valid())
        deviceBuffer->clear();
    active = false;
}

void UDIMPaintData::freeDeviceBuffers()
{
    deviceBuffer.reset();
    // The output draws into strokeMask, so it goes before the texture's reference is dropped.
    maskOutput.destroy();
    strokeMask = SmartReference<TextureResource>();
}

void UDIMPaintData::freeStrokeBuffers()
{
    strokeBuffer.reset();
    freeDeviceBuffers();
}

void UDIMPaintData::partialDeallocate()
{
    freeStrokeBuffers();
    if (compositor)
        compositor->clearTargetCopies();
}

void UDIMPaintData::deallocate()
{
    freeStrokeBuffers();
    active = false;
    compositor = SmartReference<PaintTileCompositor>();
}

}  // namespace qorv
