/*
 * Smears paint on the CPU over a float buffer of four values per texel, one tile at a time. Each
 * dab on the tile, from the second on, pulls in the paint lying one whole step back toward the dab
 * before it. It works in two passes, first gathering into a scratch buffer and then mixing into
 * the image, so dabs build on each other in list order.
 */
#include "paint/transfer/SmudgeTool.h"

#include "paint/StrokeBuffer.h"
#include "paint/transfer/TransferTexels.h"

#include <algorithm>
#include <cmath>

namespace qorv {
namespace {

bool smudgeDabUsable(const StrokePoint& dab)
{
    return std::isfinite(dab.uvPosition.x) && std::isfinite(dab.uvPosition.y) && std::isfinite(dab.radius) &&
           dab.radius > 0.0f && std::isfinite(dab.flow) && std::isfinite(dab.hardness) &&
           std::isfinite(dab.tightness);
}

}  // namespace

bool SmudgeTool::laySmudge(const std::vector<StrokePoint>& dabs, const UDIMTile& tile, float strength,
                           std::vector<float>& rgba, int width, int height)
{
    // Only bad dimensions, a short buffer or a non-finite strength give false; skipped dabs still
    // end in true.
    if (width < 1 || height < 1 || rgba.size() < size_t(width) * size_t(height) * 4 || !std::isfinite(strength))
        return false;
    const float s = std::clamp(strength, 0.0f, 1.0f);
    auto texel = [&](int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; };
    // What the previous dab's footprint holds is read before this dab writes, so a dab
    // never takes up its own paint.
    std::vector<float> taken;
    const StrokePoint* previous = nullptr;
    for (const StrokePoint& dab : dabs) {
        // A skipped dab leaves `previous` alone, so the next step is measured from the last usable
        // dab on this tile.
        if (!smudgeDabUsable(dab) || std::floor(dab.uvPosition.x) != float(tile.u) ||
            std::floor(dab.uvPosition.y) != float(tile.v))
            continue;
        // Moved on before the early exits, so a dab that covers no texel still starts the next
        // step.
        const StrokePoint* from = previous;
        previous = &dab;
        if (!from)
            continue;
        // In texels; x and y scale alike since radii are in v units.
        const double rTex = double(dab.radius) * height;
        // Texel centres sit at whole numbers: u 0.5 on a width of 1024 gives 511.5.
        const double cx = double(dab.uvPosition.x - float(tile.u)) * width - 0.5;
        const double cy = double(dab.uvPosition.y - float(tile.v)) * height - 0.5;
        const double stepX = double(dab.uvPosition.x - from->uvPosition.x) * width;
        const double stepY = double(dab.uvPosition.y - from->uvPosition.y) * height;
        // Clamped as doubles before the cast, so a huge radius cannot overflow int.
        const int x0 = int(std::max(std::ceil(cx - rTex), 0.0));
        const int x1 = int(std::min(std::floor(cx + rTex), double(width - 1)));
        const int y0 = int(std::max(std::ceil(cy - rTex), 0.0));
        const int y1 = int(std::min(std::floor(cy + rTex), double(height - 1)));
        if (x0 > x1 || y0 > y1)
            continue;
        const float flow = std::clamp(dab.flow, 0.0f, 1.0f) * s;
        const size_t columns = size_t(x1 - x0 + 1);
        // Five floats per texel: the colour taken up, then the mix strength, zeroed again for each
        // dab.
        taken.assign(columns * size_t(y1 - y0 + 1) * 5, 0.0f);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                float* t = &taken[(size_t(y - y0) * columns + size_t(x - x0)) * 5];
                const double dx = x - cx, dy = y - cy;
                t[4] = brushFootprint(float(std::sqrt(dx * dx + dy * dy) / rTex), dab.hardness, dab.tightness) * flow;
                // With a step of 8 texels to the right, texel 100 reads from 92.
                const double sx = x - stepX, sy = y - stepY;
                // Paint is only taken up from inside the tile.
                if (!(t[4] > 0.0f) || sx < 0.0 || sy < 0.0 || sx > double(width - 1) || sy > double(height - 1)) {
                    t[4] = 0.0f;
                    continue;
                }
                transfer_texels::samplePremultiplied(rgba, width, height, float(sx), float(sy), t);
            }
        }
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const float* t = &taken[(size_t(y - y0) * columns + size_t(x - x0)) * 5];
                const float k = t[4];
                // Zero strength marks texels outside the footprint or with a source off the tile;
                // they keep their paint.
                if (!(k > 0.0f))
                    continue;
                transfer_texels::mixPremultiplied(texel(x, y), t, k);
            }
        }
    }
    return true;
}

}  // namespace qorv
