#include "io/viewer/ImageTiler.h"

#include "core/Log.h"
#include "image/Image.h"
#include "image/ImagePixels.h"

#include <algorithm>
#include <cstring>

namespace qorv {

namespace {

// A coordinate outside 0..1 once over the edge wraps to the other side: the gutter.
float tilerWrapOnce(float t)
{
    if (t < 0.0f)
        t += 1.0f;
    if (t > 1.0f)
        t -= 1.0f;
    return t;
}

uint8_t tilerByte(float c)
{
    const float scaled = c * 255.5f;
    return scaled <= 0.0f ? 0 : scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

}  // namespace

void ImageTiler::addImage(const SmartReference<Image>& image, const char* name)
{
    if (!image || !name || !*name)
        return;
    ImageTile tile;
    tile.image = image;
    tile.name = name;
    tiles.push_back(tile);
}

void ImageTiler::gridFor(uint32_t count, uint32_t& columns, uint32_t& rows)
{
    columns = rows = 1;
    while (columns * rows < count) {
        if (columns <= rows)
            columns *= 2;
        else
            rows *= 2;
    }
}

SmartReference<Image> ImageTiler::compute(uint32_t atlasWidth)
{
    if (tiles.empty())
        return SmartReference<Image>();
    uint32_t columns = 1, rows = 1;
    gridFor(static_cast<uint32_t>(tiles.size()), columns, rows);
    const Image& first = *tiles.front().image;
    const uint32_t tw = atlasWidth / columns;
    const uint32_t th = first.getWidth() ? std::min<uint64_t>(uint64_t(tw) * first.getHeight() / first.getWidth(),
                                                              atlasWidth / rows)
                                         : 0;
    if (tw == 0 || th == 0) {
        Log::warning("ImageTiler - an atlas %u wide has no room for %zu tiles", atlasWidth, tiles.size());
        return SmartReference<Image>();
    }
    uint32_t g = std::max(tw, th) / 64;
    // A cell too narrow for two gutters gets none rather than a negative inner size.
    if (tw <= 2 * g || th <= 2 * g)
        g = 0;
    const uint32_t width = tw * columns, height = th * rows;
    SmartReference<Image> atlas(Image::create(ImageDesc(width, height, ImageFormat::BGRA8), "ImageTiler::compute"));
    if (!atlas || !atlas->getData())
        return SmartReference<Image>();
    uint8_t* pixels = atlas->getData();
    std::memset(pixels, 255, size_t(width) * height * 4);
    const float innerW = float(tw - 2 * g), innerH = float(th - 2 * g);
    for (size_t k = 0; k < tiles.size(); ++k) {
        ImageTile& tile = tiles[k];
        const uint32_t column = static_cast<uint32_t>(k % columns), row = static_cast<uint32_t>(k / columns);
        const ImageSampler sampler(tile.image, false, 0, 0);
        for (uint32_t y = 0; y < th; ++y) {
            const float v = tilerWrapOnce((float(y) - float(g) + 0.5f) / innerH);
            uint8_t* out = pixels + (size_t(row * th + y) * width + size_t(column) * tw) * 4;
            for (uint32_t x = 0; x < tw; ++x, out += 4) {
                const float u = tilerWrapOnce((float(x) - float(g) + 0.5f) / innerW);
                float rgba[4] = {0, 0, 0, 1};
                if (sampler.data && sampler.reader)
                    sampler.sampleBilinear(rgba, u, v);
                out[0] = tilerByte(rgba[2]);
                out[1] = tilerByte(rgba[1]);
                out[2] = tilerByte(rgba[0]);
                out[3] = tilerByte(rgba[3]);
            }
        }
        tile.scaleBias[0] = innerW / float(width);
        tile.scaleBias[1] = innerH / float(height);
        tile.scaleBias[2] = float(column * tw + g) / float(width);
        tile.scaleBias[3] = float(row * th + g) / float(height);
    }
    return atlas;
}

}  // namespace qorv
