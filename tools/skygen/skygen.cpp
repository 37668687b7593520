// Writes the program's built-in sky files into a folder: each sky is a synthetic
// equirectangular panorama, made into a sky by SkyBoxResource::createFromImage and
// written as a sky file.
//
//   skygen <output folder>
//
// default.lqsky  daylightSky: blue zenith, bright horizon, warm ground and a soft sun
// blank.lqsky    black: no light at all (its importance map is the blank one)
// preview.lqsky  studio: neutral grey, brighter above, with two soft boxes
//
// The panoramas are 1024 x 512 (faces of 256, the reflection size), which keeps the
// files small and the build fast; nothing in them needs more detail.

#include "core/SmartReference.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "render/SkyBoxResource.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

using qorv::Image;
using qorv::ImageDesc;
using qorv::SmartReference;

constexpr uint32_t kWidth = 1024, kHeight = 512;
constexpr float kPi = 3.14159265358979f;

// Radiance by direction: x, y (up), z of a unit vector.
using Radiance = std::function<void(float x, float y, float z, float* rgb)>;

float smooth(float edge0, float edge1, float v)
{
    const float t = std::fmin(std::fmax((v - edge0) / (edge1 - edge0), 0.0f), 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

void daylightSky(float x, float y, float z, float* rgb)
{
    const float zenith[3] = {0.18f, 0.32f, 0.62f}, horizon[3] = {0.85f, 0.9f, 0.95f}, ground[3] = {0.16f, 0.13f, 0.1f};
    // The sun 35 degrees above the horizon towards +x, -z.
    const float sun[3] = {0.579f, 0.574f, -0.579f};
    const float cosSun = x * sun[0] + y * sun[1] + z * sun[2];
    const float glow = std::pow(std::fmax(cosSun, 0.0f), 64.0f) * 6.0f + std::pow(std::fmax(cosSun, 0.0f), 4000.0f) * 400.0f;
    const float up = smooth(0.0f, 0.6f, y), down = smooth(0.0f, -0.05f, y);
    for (int c = 0; c < 3; ++c) {
        const float sky = horizon[c] + (zenith[c] - horizon[c]) * up;
        rgb[c] = sky + (ground[c] - sky) * down + glow * (c == 2 ? 0.9f : 1.0f) * (1.0f - down);
    }
}

void blackSky(float, float, float, float* rgb) { rgb[0] = rgb[1] = rgb[2] = 0.0f; }

void studioSky(float x, float y, float z, float* rgb)
{
    const float base = 0.25f + 0.45f * smooth(-0.4f, 0.8f, y);
    // Soft boxes up-left-front and up-right-back.
    const float boxA[3] = {-0.5f, 0.6f, 0.62f}, boxB[3] = {0.62f, 0.5f, -0.6f};
    const float a = x * boxA[0] + y * boxA[1] + z * boxA[2], b = x * boxB[0] + y * boxB[1] + z * boxB[2];
    const float boxes = 4.0f * smooth(0.93f, 0.96f, a) + 2.0f * smooth(0.95f, 0.97f, b);
    rgb[0] = rgb[1] = rgb[2] = base + boxes;
}

bool writeSky(const std::string& folder, const char* name, const Radiance& radiance)
{
    SmartReference<Image> panorama(Image::create(ImageDesc(kWidth, kHeight, qorv::ImageFormat::RGBA_FLOAT32), "skygen"));
    if (!panorama)
        return false;
    float* p = reinterpret_cast<float*>(panorama->getData());
    // Rows bottom first: v = 0 looks straight down, u = 0.5 looks along +x.
    for (uint32_t row = 0; row < kHeight; ++row) {
        const float theta = (((float)row + 0.5f) / (float)kHeight - 0.5f) * kPi;
        for (uint32_t col = 0; col < kWidth; ++col) {
            const float phi = (((float)col + 0.5f) / (float)kWidth - 0.5f) * 2.0f * kPi;
            float* texel = p + 4 * ((size_t)row * kWidth + col);
            radiance(std::cos(theta) * std::cos(phi), std::sin(theta), std::cos(theta) * std::sin(phi), texel);
            texel[3] = 1.0f;
        }
    }
    const std::string scratch = folder + "/." + name + ".pfm";
    const std::string target = folder + "/" + name + ".lqsky";
    bool ok = qorv::ImageLoader::writeFile(panorama.get(), scratch.c_str());
    SmartReference<qorv::SkyBoxResource> sky;
    if (ok)
        sky = qorv::SkyBoxResource::createFromImage(scratch.c_str(), qorv::SkyBoxResource::kDefaultClampFactor);
    unlink(scratch.c_str());
    ok = sky && sky->write(target.c_str());
    if (!ok)
        std::fprintf(stderr, "skygen: cannot make %s\n", target.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: skygen <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = writeSky(folder, "default", daylightSky);
    ok = writeSky(folder, "blank", blackSky) && ok;
    ok = writeSky(folder, "preview", studioSky) && ok;
    return ok ? 0 : 1;
}
