#pragma once

// Shared by the screen-pass tests: small device targets filled from known data, read
// back, the camera matrices pushed for a view, closed-form depth of a plane, and the
// judged images written for review.

#include "core/SmartReference.h"
#include "image/texture/TextureResource.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "render/View.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"
#include "rux/src/TextureDesc.h"
#include "render/SkyBoxResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qorv::passtest {

// The device for a pass test; prepare() runs once the device is up.
class PassGpuTest : public rux::test::GpuTest {
protected:
    // Shared programs and look-up textures go before the device, with the skies (every
    // scene loads the blank sky) that hold textures of their own.
    static void TearDownTestSuite()
    {
        Resource::clearCache(SkyBoxResource::kType);
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(TextureResource::kType);
    }
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        if (!IsSkipped() && !HasFatalFailure())
            prepare();
    }
    virtual void prepare() {}
};

// The device for tests whose scenes load the blank sky or that make textures: those
// cached resources go after each test, before the device.
class CachedResourcesGpuTest : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        Resource::clearCache(SkyBoxResource::kType);
        Resource::clearCache(TextureResource::kType);
        rux::test::GpuTest::TearDown();
    }
};

// A texture of the format; rows of `pixels` start at the top of the picture as shaders
// address it (texture row 0). Not globally bound.
inline bool makeTexture(rux::Texture& t, uint32_t w, uint32_t h, uint8_t format, const void* pixels,
                        bool renderTarget = true)
{
    rux::TextureDesc d;
    d.width = uint16_t(w);
    d.height = uint16_t(h);
    d.format = format;
    d.renderTarget = renderTarget;
    d.global = false;
    d.sampler.minifyFilter = d.sampler.magnifyFilter = d.sampler.mipFilter = 0;
    d.sampler.wrap[0] = d.sampler.wrap[1] = d.sampler.wrap[2] = 0;
    return t.create(d, pixels);
}

// An RGBA float render target of one colour.
// A 4 x 4 texture resource of one opaque 8-bit colour, for backdrops and the like.
inline SmartReference<TextureResource> solidTextureResource(uint8_t r, uint8_t g, uint8_t b)
{
    SmartReference<Image> image = new Image(ImageDesc(4, 4, ImageFormat::RGBA8));
    uint8_t* p = static_cast<uint8_t*>(image->getData());
    for (int i = 0; i < 16; ++i) {
        p[4 * i] = r;
        p[4 * i + 1] = g;
        p[4 * i + 2] = b;
        p[4 * i + 3] = 255;
    }
    rux::TextureDesc desc;
    desc.width = desc.height = 4;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    return TextureResource::create(desc, image, TextureFlags::MipOneLevel, 0);
}

inline bool makeFilledTarget(rux::Texture& t, uint32_t w, uint32_t h, const float rgba[4])
{
    std::vector<float> texels(size_t(w) * h * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = rgba[i % 4];
    return makeTexture(t, w, h, rux::PIXEL_FORMAT_RGBA_FLOAT32, texels.data());
}

// Reads an attachment of the output; element (x, k) of the result is texture row
// h - 1 - k (read-backs start at the bottom row).
template <class T>
std::vector<T> readBack(rux::Output& output, uint32_t w, uint32_t h, uint32_t channels, uint32_t slot = 0)
{
    std::vector<T> out(size_t(w) * h * channels);
    rux::Render::setOutput(&output);
    EXPECT_TRUE(rux::Render::copyOutputToMemory(out.data(), rux::Rect{0, 0, w, h}, slot));
    rux::Render::setOutput(nullptr);
    return out;
}

// Writes RGBA floats (read-back order) as "<name>.exr" into $LANTRIX_TEST_IMAGES.
inline void writeJudgedImage(const std::vector<float>& rgba, uint32_t w, uint32_t h, const char* name)
{
    const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
    if (!folder || !*folder)
        return;
    SmartReference<Image> image = new Image(ImageDesc(w, h, ImageFormat::RGBA_FLOAT32));
    std::memcpy(image->getData(), rgba.data(), rgba.size() * sizeof(float));
    EXPECT_TRUE(ImageLoader::writeFile(image.get(), (std::string(folder) + "/" + name + ".exr").c_str()));
}

// One channel of 8-bit values (read-back order) as a grey judged image.
inline void writeJudgedImage(const std::vector<uint8_t>& r, uint32_t w, uint32_t h, const char* name)
{
    std::vector<float> rgba(r.size() * 4);
    for (size_t i = 0; i < r.size(); ++i) {
        rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = float(r[i]) / 255.0f;
        rgba[i * 4 + 3] = 1.0f;
    }
    writeJudgedImage(rgba, w, h, name);
}

// A perspective camera at the origin looking down -z.
inline View cameraView(uint32_t w, uint32_t h, float fov = 45.0f)
{
    View v;
    v.width = w;
    v.height = h;
    v.fieldOfView = fov;
    v.nearPlane = 0.1f;
    return v;
}

// Pushes the view's projection and camera matrices for the scope.
class CameraScope {
public:
    explicit CameraScope(const View& view)
    {
        view.pushProjectionMatrix(0.0f, 0.0f, 0.0f);
        view.pushViewMatrix();
    }
    ~CameraScope()
    {
        pop(rux::Mat::VIEW);
        pop(rux::Mat::PROJECTION);
    }

private:
    static void pop(int mode)
    {
        const int previous = rux::Mat::getMode();
        rux::Mat::setMode(mode);
        rux::Mat::pop();
        rux::Mat::setMode(previous);
    }
};

// View-space direction (z = -1) through the centre of pixel (x, row) of texture row
// `row` (0 at the top) for a camera at the origin without crop.
inline void pixelRay(const View& v, uint32_t x, uint32_t row, float out[3])
{
    const float ty = std::tan(v.fieldOfView * 0.5f * 3.14159265358979f / 180.0f);
    const float tx = ty * v.getAspectRatio();
    const float u = (float(x) + 0.5f) / float(v.width);
    const float t = (float(row) + 0.5f) / float(v.height);
    out[0] = (2.0f * u - 1.0f) * tx;
    out[1] = (1.0f - 2.0f * t) * ty;
    out[2] = -1.0f;
}

// Linear view-axis depth of the plane through `point` with normal `n` (view space) at
// pixel (x, row); 0 where the ray misses it or meets it behind the camera.
inline float planeDepth(const View& v, uint32_t x, uint32_t row, const float point[3], const float n[3])
{
    float d[3];
    pixelRay(v, x, row, d);
    const float denom = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
    if (std::fabs(denom) < 1e-9f)
        return 0.0f;
    const float t = (n[0] * point[0] + n[1] * point[1] + n[2] * point[2]) / denom;
    return t > 0.0f ? t : 0.0f;
}

}  // namespace qorv::passtest
