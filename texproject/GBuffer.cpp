#include "texproject/GBuffer.h"

#include <cstdlib>

namespace qorv {

std::function<SmartReference<GBuffer>(LinkedMeshes&, uint32_t, uint32_t, const UDIMTile&, int32_t)>
    GBuffer::generator;

uint32_t GBuffer::getLevel(uint32_t undersample)
{
    uint32_t level = 0;
    while (level + 1 < kLevelCount && UNDERSAMPLE[level] < undersample)
        ++level;
    return level;
}

uint32_t GBuffer::getClosestLevel(uint32_t levelWidth, uint32_t levelHeight) const
{
    (void)levelHeight;
    uint32_t best = 0;
    int64_t bestDistance = -1;
    for (uint32_t level = 0; level < kLevelCount; ++level) {
        const int64_t distance = std::llabs(int64_t(width / UNDERSAMPLE[level]) - int64_t(levelWidth));
        if (bestDistance < 0 || distance < bestDistance) {
            best = level;
            bestDistance = distance;
        }
    }
    return best;
}

SmartReference<GBuffer> GBuffer::generateGBuffer(LinkedMeshes& meshes, uint32_t width, uint32_t height,
                                                 const UDIMTile& tile, int32_t tileMode)
{
    if (!generator)
        return SmartReference<GBuffer>();
    SmartReference<GBuffer> made = generator(meshes, width, height, tile, tileMode);
    if (made) {
        made->tile = tile;
        made->width = width;
        made->height = height;
    }
    return made;
}

}  // namespace qorv
