#pragma once

// Record packing shared by the emission, occlusion, transparency and glints classes.
// Scripts and text boxes can set any float, so a value goes through its field's range
// (NaN becomes the field's default) before it is packed: a record never carries NaN,
// an infinity or a value its shader does not expect.

#include "material/MaterialSubroutine.h"
#include "rux/src/TextureDesc.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <typeinfo>

namespace qorv::recordpack {

inline float clamped(float value, float minimum, float maximum, float fallback)
{
    if (std::isnan(value))
        return fallback;
    return value < minimum ? minimum : (value > maximum ? maximum : value);
}

// An enum value as a channel index 0..count-1 (anything else gives `fallback`).
inline int channel(int value, int count, int fallback) { return value >= 0 && value < count ? value : fallback; }

inline void put(uint8_t* record, uint32_t offset, uint32_t word) { std::memcpy(record + offset, &word, 4); }
inline void put(uint8_t* record, uint32_t offset, float value) { std::memcpy(record + offset, &value, 4); }

// The material texture description of maps and of the tables the classes load
// themselves: 1x1 BGRA8 placeholder, linear filtering, anisotropy 4, unbounded LODs.
inline rux::TextureDesc materialTextureDesc(bool sRGB, bool clamp = false)
{
    rux::TextureDesc desc;
    desc.width = desc.height = desc.depth = 1;
    desc.mipLevels = 1;
    desc.format = 9;
    desc.sRGB = sRGB;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = 1;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = clamp ? 0 : 1;
    desc.sampler.maxAnisotropy = 4;
    desc.sampler.lodBias = 0.0f;
    desc.sampler.lodMin = -3.402823466e+38f;
    desc.sampler.lodMax = 3.402823466e+38f;
    return desc;
}

// A class's new layer data: a data class plugged in for its name (tests plug one into
// every class) wins; otherwise the class's own, D.
template <class D>
SmartReference<MaterialSubroutineData> layerData(MaterialSubroutine* self, bool firstLayer)
{
    SmartReference<MaterialSubroutineData> plugged = self->MaterialSubroutine::createNewLayerData(firstLayer);
    if (plugged && typeid(*plugged) != typeid(MaterialSubroutineData))
        return plugged;
    return SmartReference<MaterialSubroutineData>(new D(self));
}

}  // namespace qorv::recordpack
