// "sky.dat": the sky baked on the device into the viewer's picture (layout in
// data/shader/export/README.md), stored planar so that LZW finds long runs.

#include "io/viewer/ViewerExport.h"

#include "core/Log.h"
#include "image/texture/TextureResource.h"
#include "render/SkyBoxResource.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"
#include "scene/Scene.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace qorv {

namespace {

// Width and height must stay within 16 bits, because the texture description stores them as
// uint16_t.
constexpr uint32_t kSkyPictureWidth = 256;
constexpr uint32_t kSkyPictureHeight = 2048;
// Sizes the sample array, the shader's IMPORTANCE_SAMPLES define and the uniform upload, so the
// three stay equal when it changes.
constexpr int kSkySampleCount = 128;

// (u, v, cos 2 pi v, sin 2 pi v) with u = (i + 1) / n and v the radical inverse of i's
// sixteen bits.
void viewerSkySamples(float out[4 * kSkySampleCount])
{
    for (int i = 0; i < kSkySampleCount; ++i) {
        // Mirrors the low sixteen bits of i. For i = 1, bit 0 moves to bit 15, so bits is 32768
        // and v is about 0.5; i = 3 gives 49152 and about 0.75. Successive samples thus spread
        // over the circle instead of creeping round it.
        uint32_t bits = 0;
        for (int b = 0; b < 16; ++b)
            bits |= ((uint32_t(i) >> b) & 1u) << (15 - b);
        const float v = float(bits) / 65535.0f;
        // Counting from i + 1 keeps u above zero: it runs from 1/128 to exactly 1.
        out[4 * i] = float(i + 1) / float(kSkySampleCount);
        out[4 * i + 1] = v;
        out[4 * i + 2] = std::cos(6.2831853f * v);
        out[4 * i + 3] = std::sin(6.2831853f * v);
    }
}

}  // namespace

// Splits interleaved four-channel pixels into four planes, one after another, and flips the rows
// so that the last input row comes first. The channels keep their order, so a BGRA8 picture gives
// the planes B, G, R, A. The input must hold width * height * 4 bytes.
std::vector<uint8_t> ViewerExport::skyPicturePlanes(const uint8_t* bottomUp, uint32_t width, uint32_t height)
{
    const size_t texels = size_t(width) * height;
    std::vector<uint8_t> planes(texels * 4);
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* source = bottomUp + size_t(height - 1 - row) * width * 4;
        // In a 2 by 2 picture, channel 2 of the second pixel in output row 0 is read from input
        // byte 8 + 4 + 2 = 14 and lands at 2 * 4 + 0 + 1 = 9.
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < 4; ++c)
                planes[c * texels + size_t(row) * width + x] = source[4 * x + c];
    }
    return planes;
}

// Draws the sky into an offscreen target, reads it back and adds it to the export as "sky.dat". A
// missing device, sky or shader, a target that can't be made or a failed readback logs a warning
// and leaves the file out, with the export still counted as good. Failing to write the finished
// entry does set the failed flag.
void ViewerExport::writeSkyPicture(ExportState& state)
{
    using namespace rux::literals;
    // Null passes down this chain, so testing the cube alone also proves that the sky and its
    // resource exist for the uses below.
    const SkyBoxSceneObject* sky = state.scene ? state.scene->sky : nullptr;
    SkyBoxResource* resource = sky ? sky->getSkyBox() : nullptr;
    TextureResource* cube = resource ? resource->getReflectionTexture() : nullptr;
    if (!RenderDevice::isBooted() || !cube) {
        Log::warning("ViewerExport::writeSky - no device or no sky picture; \"sky.dat\" is left out");
        return;
    }
    ShaderResourceDesc desc;
    char samples[16];
    std::snprintf(samples, sizeof(samples), "%i", kSkySampleCount);
    desc.defines.emplace_back("IMPORTANCE_SAMPLES", samples);
    SmartReference<ShaderResource> shader =
        ShaderResource::create("data/shader/export/export.vert", "data/shader/export/exportSky.frag", desc);
    if (!shader || !shader->finalize() || !shader->getShader().valid(false)) {
        Log::warning("ViewerExport::writeSky WARNING can't init shader? No Sky image");
        return;
    }
    rux::TextureDesc td;
    td.width = uint16_t(kSkyPictureWidth);
    td.height = uint16_t(kSkyPictureHeight);
    td.format = rux::PIXEL_FORMAT_BGRA8;
    td.renderTarget = true;
    td.global = false;
    rux::Texture target;
    rux::Output output;
    rux::RasterStateDesc rd;
    rd.cullMode = 0;
    rux::RasterState raster;
    rux::DepthStencilStateDesc dd;
    // The output is created without a depth texture, and the single draw needs no depth test.
    dd.depthTest = 0;
    dd.depthWrite = 0;
    rux::DepthStencilState depth;
    if (!target.create(td) || !output.create(&target, nullptr) || !raster.create(rd) || !depth.create(dd)) {
        Log::warning("ViewerExport::writeSky - cannot make the sky picture's target; \"sky.dat\" is left out");
        return;
    }
    float sampleVectors[4 * kSkySampleCount];
    viewerSkySamples(sampleVectors);
    const rux::TextureDesc& cubeDesc = cube->getTexture().getDesc();

    std::vector<uint8_t> bottomUp(size_t(kSkyPictureWidth) * kSkyPictureHeight * 4);
    rux::Render::pushRasterState(&raster);
    rux::Render::pushDepthStencilState(&depth);
    rux::Render::setOutput(&output);
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::setShader(&shader->getShader());
    // The draw has no vertex layout, so the vertex shader gets no attributes for its three
    // vertices.
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setParamTex("tSkyTexture"_sp, &cube->getTexture());
    rux::Render::setParam1f("uSkyBrightness"_sp, sky->getBrightness());
    // The last mip index is one less than the count, so 9 levels give 8. A count of zero gives 0
    // instead of being decremented.
    rux::Render::setParam1f("uSkyMaxLod"_sp, float(cubeDesc.mipLevels > 0 ? cubeDesc.mipLevels - 1 : 0));
    rux::Render::setParam4f("uSkySamples"_sp, sampleVectors, kSkySampleCount);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(3);
    // The copy has to happen while the output is still bound. Its result is kept and tested after
    // the cleanup, so the pushed states are popped, in reverse order, on failure as well.
    const bool read = rux::Render::copyOutputToMemory(bottomUp.data(),
                                                      rux::Rect{0, 0, kSkyPictureWidth, kSkyPictureHeight}, 0);
    rux::Render::setOutput(nullptr);
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
    rux::Render::finish();
    if (!read) {
        Log::warning("ViewerExport::writeSky - the sky picture could not be read back; \"sky.dat\" is left out");
        return;
    }
    const std::vector<uint8_t> planes = skyPicturePlanes(bottomUp.data(), kSkyPictureWidth, kSkyPictureHeight);
    ExportFile entry{"sky.dat", "image/derp", 0};
    if (!entry.write(state.stream, planes.data(), planes.size(), true, false))
        state.failed = true;
}

}  // namespace qorv
