/*
 * Draws the wanted texel over a 1 x 1 float target and copies that pixel to memory. The shader,
 * sampler, blend state and target are made on the first read and shared by later ones until a
 * device release hook drops them. Each read borrows the renderer's current state, so it saves the
 * output and rectangles, pushes blend state and matrices, and puts them back whether or not the
 * draw worked.
 */
#include "image/ui/TexelReadback.h"

#include "gui/GUIRect.h"
#include "image/ui/CanvasQuad.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Sampler.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"

#include <memory>

namespace qorv {

using namespace rux::literals;

namespace {

struct TexelReader {
    SmartReference<ShaderResource> shader;
    rux::Sampler sampler;
    rux::BlendState opaque;
    rux::Texture target;
    bool made = false;
};

std::unique_ptr<TexelReader>& texelReader()
{
    static std::unique_ptr<TexelReader> reader;
    return reader;
}

// A failed attempt stays in the slot with made false, so later calls return null at once and do
// not try the device again on every pointer move. The release hook empties the slot, which allows
// a new attempt.
TexelReader* makeTexelReader()
{
    std::unique_ptr<TexelReader>& slot = texelReader();
    if (slot)
        return slot->made ? slot.get() : nullptr;
    slot = std::make_unique<TexelReader>();
    RenderDevice::addReleaseHook([] { texelReader().reset(); });
    rux::SamplerDesc point;
    point.minifyFilter = point.magnifyFilter = point.mipFilter = 0;
    point.wrap[0] = point.wrap[1] = point.wrap[2] = 0;
    point.lodMin = point.lodMax = 0.0f;
    rux::TextureDesc one;
    one.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    one.renderTarget = true;
    one.global = false;
    slot->shader = canvasquad::createShader("data/shader/ui/canvas.frag", ShaderResourceDesc());
    slot->made = slot->shader && slot->sampler.create(point) && slot->opaque.create(rux::BlendStateDesc()) &&
                 slot->target.create(one);
    return slot->made ? slot.get() : nullptr;
}

}  // namespace

bool readTexel(const rux::Texture& texture, uint32_t x, uint32_t y, float rgba[4])
{
    const rux::TextureDesc& desc = texture.getDesc();
    // The coordinates are unsigned, so the upper bounds are the only ones to check.
    if (!rux::Render::getInitialized() || x >= desc.width || y >= desc.height)
        return false;
    TexelReader* reader = makeTexelReader();
    if (!reader)
        return false;
    rux::Output output;
    if (!output.create(&reader->target, nullptr))
        return false;
    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect(), scissor = rux::Render::getScissorRect();
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Rect{0, 0, 1, 1});
    rux::Render::setScissorRect(rux::Rect{0, 0, 1, 1});
    rux::Render::pushBlendState(&reader->opaque);
    rux::Mat::setMode(rux::Mat::PROJECTION);
    rux::Mat::push();
    rux::Mat::loadIdentity();
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push();
    rux::Mat::loadIdentity();
    bool read = false;
    if (canvasquad::bind(reader->shader.get())) {
        // Every corner at the texel's centre: the one pixel samples just that texel.
        const float u = (float(x) + 0.5f) / float(desc.width), v = (float(y) + 0.5f) / float(desc.height);
        // Under identity matrices -1 to 1 covers the whole target. Texel 1 of a texture 4 wide
        // gives u = 1.5 / 4 = 0.375.
        GUIRect quad(-1.0f, -1.0f, 1.0f, 1.0f);
        quad.setTexCoord(u, v, u, v);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        rux::Render::setParam1i("uLinearData"_sp, 1);
        rux::Render::setParam1i("uGray"_sp, 0);
        rux::Render::setParam1i("uTwoChannel"_sp, 0);
        rux::Render::setParamTex("tTexture"_sp, &texture);
        rux::Render::setParam4f("uColor"_sp, white);
        rux::Render::setParamSamp("sCanvas"_sp, &reader->sampler);
        canvasquad::draw(quad);
        read = rux::Render::copyOutputToMemory(rgba, rux::Rect{0, 0, 1, 1}, 0);
    }
    // Each pop acts on the current matrix mode. MODEL was pushed last and is still selected, so it
    // goes first, then PROJECTION, and MODEL is left selected.
    rux::Mat::pop();
    rux::Mat::setMode(rux::Mat::PROJECTION);
    rux::Mat::pop();
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Render::popBlendState();
    rux::Render::setOutput(previous);
    rux::Render::setViewRect(view);
    rux::Render::setScissorRect(scissor);
    return read;
}

}  // namespace qorv
