#include "render/post/ColorAdjustmentCurve.h"

#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "rux/src/TextureDesc.h"

#include <cmath>
#include <limits>
#include <cstring>

namespace qorv {

namespace {

constexpr uint32_t kUdimFirstTile = 1001;

void resetSpline(Spline& s)
{
    s.handles.assign({{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}});
}

bool isIdentitySpline(const Spline& s)
{
    return s.handles.size() == 2 && s.handles[0].x == 0.0f && s.handles[0].y == 0.0f && s.handles[1].x == 1.0f &&
           s.handles[1].y == 1.0f;
}

float encodeSRGB(float a)
{
    return a <= 0.0031308f ? 12.92f * a : 1.055f * std::pow(a, 1.0f / 2.4f) - 0.055f;
}

// Curves read from text can hold any float, so the result can be NaN or infinite;
// int(v * 255.9) of those is undefined, so they are settled here first.
float toUnit(float v)
{
    if (std::isnan(v))
        return 0.0f;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

}  // namespace

ColorAdjustmentCurve::ColorAdjustmentCurve()
{
    reset();
}

ColorAdjustmentCurve::ColorAdjustmentCurve(const ColorAdjustmentCurve&) = default;
ColorAdjustmentCurve& ColorAdjustmentCurve::operator=(const ColorAdjustmentCurve&) = default;
ColorAdjustmentCurve::~ColorAdjustmentCurve() = default;

void ColorAdjustmentCurve::reset()
{
    resetSpline(master);
    resetSpline(red);
    resetSpline(green);
    resetSpline(blue);
}

bool ColorAdjustmentCurve::isIdentity() const
{
    return isIdentitySpline(blue) && isIdentitySpline(green) && isIdentitySpline(red) && isIdentitySpline(master);
}

SmartReference<Image> ColorAdjustmentCurve::computeColorCurve(bool floatImage) const
{
    SmartReference<Image> image =
        new Image(ImageDesc(kLutWidth, 1, floatImage ? ImageFormat::RGBA_FLOAT32 : ImageFormat::BGRA8));
    uint8_t* bytes = image->getData();
    if (!bytes)
        return nullptr;
    const Spline* channels[3] = {&red, &green, &blue};
    for (int i = 0; i < kLutWidth; ++i) {
        const float a = encodeSRGB((float)i / 255.0f);
        float v[3];
        for (int c = 0; c < 3; ++c)
            v[c] = toUnit(master.eval(channels[c]->eval(a)));
        if (floatImage) {
            const float px[4] = {v[0], v[1], v[2], 0.0f};
            std::memcpy(bytes + (size_t)i * 16, px, sizeof(px));
        } else {
            uint8_t* px = bytes + (size_t)i * 4;
            px[0] = (uint8_t)(int)(v[2] * 255.9f);
            px[1] = (uint8_t)(int)(v[1] * 255.9f);
            px[2] = (uint8_t)(int)(v[0] * 255.9f);
            px[3] = 0;
        }
    }
    return image;
}

void ColorAdjustmentCurve::computeLUT(bool floatImage)
{
    // Settings exist before and without a device (presets read in tests and tools): the
    // table is then simply not uploaded.
    if (!rux::Render::getInitialized()) {
        mLut = nullptr;
        return;
    }
    SmartReference<Image> image = computeColorCurve(floatImage);
    if (!image) {
        mLut = nullptr;
        return;
    }
    rux::TextureDesc desc;
    desc.width = kLutWidth;
    desc.height = 1;
    desc.mipLevels = 1;
    desc.format = floatImage ? rux::PIXEL_FORMAT_RGBA_FLOAT32 : rux::PIXEL_FORMAT_BGRA8;
    // The byte table holds sRGB-encoded values; the sampler decodes them.
    desc.sRGB = image->getFormat() == ImageFormat::BGRA8;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = 1;
    // Inputs outside 0..1 take the end entries rather than wrapping round the table.
    desc.sampler.wrap[0] = 0;
    desc.sampler.wrap[1] = desc.sampler.wrap[2] = 1;
    desc.sampler.maxAnisotropy = 1;
    desc.sampler.lodMin = -std::numeric_limits<float>::max();
    desc.sampler.lodMax = std::numeric_limits<float>::max();
    // Released first: a failed upload leaves no table rather than a stale one.
    mLut = nullptr;
    mLut = TextureResource::create(desc, image, TextureFlags::MipOneLevel, kUdimFirstTile);
}

void ColorAdjustmentCurve::shareLUT(const ColorAdjustmentCurve& other)
{
    mLut = other.mLut;
}

}  // namespace qorv
