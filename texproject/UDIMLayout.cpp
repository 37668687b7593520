#include "texproject/UDIMLayout.h"

#include <cmath>

namespace qorv {

UDIMTile UDIMLayout::convertUVToUDIM(float u, float v)
{
    return UDIMTile{int32_t(std::floor(u)), int32_t(std::floor(v))};
}

namespace {

// max(x, 0) with NaN as 0, then floor as an unsigned tile coordinate; values past the
// 32-bit range saturate rather than being undefined conversions.
uint32_t nonNegativeTile(float x)
{
    if (!(x > 0.0f))
        return 0;
    if (x >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return uint32_t(x);
}

}  // namespace

void UDIMLayout::analyzeUV(const float* uv, size_t pairCount, std::set<UDIMTile>& tiles)
{
    if (!uv)
        return;
    // Counting the ten-by-ten common tiles spares a set insertion per pair.
    uint32_t counts[100] = {};
    for (size_t i = 0; i < pairCount; ++i) {
        const uint32_t u = nonNegativeTile(uv[2 * i]);
        const uint32_t v = nonNegativeTile(uv[2 * i + 1]);
        if (u <= 9 && v <= 9)
            ++counts[u + 10 * v];
        else
            tiles.insert(UDIMTile{int32_t(u), int32_t(v)});
    }
    for (int32_t n = 0; n < 100; ++n)
        if (counts[n])
            tiles.insert(UDIMTile{n % 10, n / 10});
}

}  // namespace qorv
