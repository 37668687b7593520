#include "paint/UDIMPaintData.h"

#include <utility>

namespace qorv {

void UDIMPaintData::activate(int width, int height, bool device,
                             std::shared_ptr<const StrokeBuffer::PlacedContent> placed)
{
    const bool wasActive = active;
    active = true;
    if (wasActive)
        return;
    verifyStrokeBuffers(width, height, device);
    strokeBuffer->setPlacedContent(std::move(placed));
}

void UDIMPaintData::verifyStrokeBuffers(int width, int height, bool device)
{
    if (!strokeBuffer || strokeBuffer->width() != width || strokeBuffer->height() != height)
        strokeBuffer = std::make_unique<StrokeBuffer>(width, height);
    if (!device)
        return;
    if (!deviceBuffer || deviceBuffer->width() != width || deviceBuffer->height() != height) {
        deviceBuffer = std::make_unique<StrokeBufferGpu>();
        deviceBuffer->create(width, height);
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
    strokeMask = SmartReference<TextureResource>();
}

void UDIMPaintData::deallocate()
{
    strokeBuffer.reset();
    freeDeviceBuffers();
    active = false;
}

}  // namespace qorv
