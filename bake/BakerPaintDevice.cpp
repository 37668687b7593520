// The paint window's drawing on the device: UV dabs, the 3D brush's coverage and
// composite, clearing, read-backs into the mask images and resampling.

#include "bake/BakerPaintDevice.h"
#include "bake/BakerDeviceStates.h"

#include "bake/BakerPaintMeshes.h"
#include "core/Log.h"
#include "geometry/MeshBuffer.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "render/PassStates.h"
#include "rux/src/Context.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/TextureDesc.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {

using namespace rux::literals;

// Points drawing at an output for one scope. The initialisers run before the body, so what they
// save is the caller's state.
BakerPaintBinding::BakerPaintBinding(rux::Output& output)
    : mPrevious(rux::Render::getOutput()), mView(rux::Render::getViewRect()), mScissor(rux::Render::getScissorRect()) {
    rux::Render::setOutput(&output);
    // Asked for after setOutput, so both rectangles cover the new output and not the previous one.
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::setScissorRect(rux::Render::getOutputRect());
}

// Locals are destroyed in reverse order, so a binding made inside another gives the outer one its
// state back.
BakerPaintBinding::~BakerPaintBinding() {
    rux::Render::setOutput(mPrevious);
    rux::Render::setViewRect(mView);
    rux::Render::setScissorRect(mScissor);
}

// Tries once and remembers the outcome. `prepared` is set before the work, so a failure is logged
// a single time and later strokes just get false instead of building the shaders again.
bool BakerPaintWindow::Device::prepare() {
    if (prepared)
        return ready;
    prepared = true;
    paintShader = ShaderResource::create("data/shader/editor/paint.vert", "data/shader/editor/paint.frag",
                                         ShaderResourceDesc());
    paint3DShader = ShaderResource::create("data/shader/editor/paint3d.vert", "data/shader/editor/paint3d.frag",
                                           ShaderResourceDesc());
    compositeShader = ShaderResource::create("data/shader/editor/paintcomposite.vert",
                                             "data/shader/editor/paintcomposite.frag", ShaderResourceDesc());
    // Colour becomes source * alpha + target * (1 - alpha): a brush of 1 at alpha 0.25 over 0.2
    // gives 0.25 + 0.15 = 0.4. The target's own alpha is kept, so painting never changes it;
    // clearing does.
    rux::BlendStateDesc mix;
    mix.blendEnable = 1;
    mix.srcColor = rux::BLEND_SRC_ALPHA;
    mix.dstColor = rux::BLEND_ONE_MINUS_SRC_ALPHA;
    mix.srcAlpha = rux::BLEND_ZERO;
    mix.dstAlpha = rux::BLEND_ONE;
    // The chain stops at the first failure and leaves later states unmade. That is why painting
    // must not go on unless this returned true.
    ready = paintShader && paint3DShader && compositeShader && blend.create(mix) && bakerCreateTwoSidedRaster(raster, 1) &&
            createNoDepthState(noDepth);
    if (!ready)
        Log::error("The bake mask painter cannot paint: its shaders or device states could not be made");
    return ready;
}

// Gives the caller an output of its own, or null after logging. A texture not made as a render
// target is refused before an output is created on it.
std::unique_ptr<rux::Output> BakerPaintWindow::Device::outputOn(rux::Texture& texture) {
    auto output = std::make_unique<rux::Output>();
    if (!texture.getDesc().renderTarget || !output->create(&texture, nullptr)) {
        Log::error("The bake mask painter cannot draw into a %ux%u mask", texture.getDesc().width,
                   texture.getDesc().height);
        return nullptr;
    }
    return output;
}

// The coverage target is kept between dabs and remade only when the mask's size differs. Since the
// test includes `scratchOutput`, a failed attempt is tried again on the next dab.
bool BakerPaintWindow::Device::prepareScratch(uint32_t width, uint32_t height) {
    if (scratchOutput && scratchTexture.getDesc().width == width && scratchTexture.getDesc().height == height)
        return true;
    // The output refers to the texture, so it goes before the texture is created anew.
    scratchOutput.reset();
    rux::TextureDesc desc;
    desc.width = (uint16_t)width;
    desc.height = (uint16_t)height;
    desc.format = rux::PIXEL_FORMAT_R8;
    desc.mipLevels = 1;
    desc.renderTarget = true;
    desc.global = false;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = 0;
    // The output is made only once the texture exists; if either step fails `scratchOutput` stays
    // null.
    if (!scratchTexture.create(desc) || !(scratchOutput = outputOn(scratchTexture))) {
        Log::error("The bake mask painter's 3D brush needs a %ux%u coverage target, which could not be made", width,
                   height);
        return false;
    }
    return true;
}

namespace {

// The brush colour of a paint mode, with the clear colour for Erase.
void bakerPaintModeColor(const BakerPaintWindow& window, uint32_t mode, float out[4]) {
    // Inverse turns 0.3 into 0.7. A mode that is neither Inverse nor Erase uses the brush colour
    // as it is.
    for (int c = 0; c < 3; ++c)
        out[c] = mode == BakerPaintWindow::Inverse ? 1.0f - window.brushColor[c]
                 : mode == BakerPaintWindow::Erase ? window.clearColor[c]
                                                   : window.brushColor[c];
    out[3] = 1.0f;
}

// Reads an output's first attachment into the image (made anew when its size or format
// is not the texture's); read-backs start at the bottom row, images at the top.
bool bakerPaintReadBack(rux::Output& output, const rux::Texture& texture, BakerPaintImageRef& ref) {
    const rux::TextureDesc& desc = texture.getDesc();
    const ImageDesc wanted(desc.width, desc.height, desc.format);
    // A matching image is written in place, so holders of the same reference see the new pixels;
    // otherwise the reference is pointed at a new image.
    if (!ref.image || ref.image->getWidth() != wanted.width || ref.image->getHeight() != wanted.height ||
        ref.image->getFormat() != wanted.format) {
        SmartReference<Image> image(Image::create(wanted, "bake mask"));
        if (!image)
            return false;
        ref.image = image;
    }
    Image& image = *ref.image;
    // The rows go to a buffer first because their order has to be turned round, and because a
    // failed read then writes nothing over the image's pixels.
    std::vector<uint8_t> rows(image.getDataSize());
    {
        BakerPaintBinding binding(output);
        if (!rux::Render::copyOutputToMemory(rows.data(), rux::Rect{0, 0, desc.width, desc.height}, 0)) {
            Log::error("The painted bake mask could not be read back; the stored mask keeps its last stroke");
            return false;
        }
    }
    const uint64_t rowSize = image.getRowSize();
    // With four rows, image row 0 takes read-back row 3, row 1 takes 2, and so on. Both sides use
    // the image's row size.
    for (uint32_t y = 0; y < image.getHeight(); ++y)
        std::memcpy(image.getData() + (uint64_t)y * rowSize, rows.data() + (uint64_t)(image.getHeight() - 1 - y) * rowSize,
                    rowSize);
    return true;
}

// Channel c of a texel as 0..1, for the formats masks come in (8 and 16 bits a channel,
// half and full floats).
float bakerPaintTexel(const Image& image, uint32_t x, uint32_t y, uint32_t c) {
    // At least 1, so a format reporting no channels does not divide by zero below.
    const uint32_t channels = std::max(1u, ImageFormat::channelCount(image.getFormat()));
    const uint32_t size = image.getPixelSize() / channels;
    // A channel the format lacks falls back to its last one, so a one-channel mask read as red,
    // green and blue gives the same grey three times.
    c = std::min(c, channels - 1);
    const uint8_t* texel = image.getData() + (uint64_t)y * image.getRowSize() + (uint64_t)x * image.getPixelSize() + c * size;
    if (size == 2) {
        uint16_t value = 0;
        std::memcpy(&value, texel, 2);
        return value / 65535.0f;
    }
    if (size == 4) {
        // Copied as bytes because a texel's address need not be aligned for a float. The value is
        // returned as stored, even outside 0..1.
        float value = 0.0f;
        std::memcpy(&value, texel, 4);
        return value;
    }
    return texel[0] / 255.0f;
}

// The writing counterpart of bakerPaintTexel. Here `c` is not limited, so the caller must keep it
// below the format's channel count.
void bakerPaintSetTexel(Image& image, uint32_t x, uint32_t y, uint32_t c, float value) {
    const uint32_t channels = std::max(1u, ImageFormat::channelCount(image.getFormat()));
    const uint32_t size = image.getPixelSize() / channels;
    uint8_t* texel = image.getData() + (uint64_t)y * image.getRowSize() + (uint64_t)x * image.getPixelSize() + c * size;
    if (size == 4) {
        std::memcpy(texel, &value, 4);
        return;
    }
    // Integer channels cannot hold values outside 0..1, and converting one would wrap or be
    // undefined; floats above were stored unclamped.
    value = std::clamp(value, 0.0f, 1.0f);
    if (size == 2) {
        const uint16_t stored = (uint16_t)std::lround(value * 65535.0f);
        std::memcpy(texel, &stored, 2);
        return;
    }
    // Rounding keeps a value that is read and written back unchanged: 100 / 255 * 255 may land
    // just below 100, and cutting it would store 99.
    texel[0] = (uint8_t)std::lround(value * 255.0f);
}

// The fraction above the next lower whole number: 1.25 gives 0.25 and -0.25 gives 0.75, while a
// whole number gives 0.
float bakerPaintWrap(float value) { return value - std::floor(value); }

}  // namespace

// The model matrix followed by a move and scale that put the brush at the origin with radius 1.
// With centre x = 2 and radius 0.5, s is 2 and t is -4, so a point at x = 2.5 lands on 1, the
// brush's edge. The radius must not be zero; paint3D refuses such brushes first.
void bakerBrushMatrix(const float* model, const vec3& centre, float radius, float out[16]) {
    const float s = 1.0f / radius;
    const float t[3] = {-centre.x * s, -centre.y * s, -centre.z * s};
    for (int c = 0; c < 4; ++c) {
        // The matrices are stored column by column. The move is weighted by the column's fourth
        // entry, so in an ordinary transform it affects only the last column.
        for (int r = 0; r < 3; ++r)
            out[c * 4 + r] = s * model[c * 4 + r] + t[r] * model[c * 4 + 3];
        out[c * 4 + 3] = model[c * 4 + 3];
    }
}

// A negative index means the current target; one past the end gives null, which the callers take
// as nothing to paint.
BakerPaintWindowTarget* BakerPaintWindow::paintTarget(int index) {
    if (index < 0)
        return currentTarget();
    return (size_t)index < targets.size() ? &targets[(size_t)index] : nullptr;
}

// The first target with the same u and v, or -1 when there is none.
int BakerPaintWindow::targetForTile(const UDIMTile& tile) const {
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i].tile.u == tile.u && targets[i].tile.v == tile.v)
            return (int)i;
    return -1;
}

// Paints a segment of dabs ending at (x, y), with (dx, dy) the way from the previous point, p0 the
// pressure there and p1 the pressure here. Only the device texture changes; the mask image follows
// at the next flush.
void BakerPaintWindow::paint(float x, float y, float dx, float dy, float p0, float p1, uint32_t mode, int index) {
    History::setUndoHint("Editing Baker Map");
    // Comes before the checks, so the brush position is updated even when nothing can be painted.
    setBrushPos(x, y);
    const BakerPaintWindowTarget* current = currentTarget();
    BakerPaintWindowTarget* target = paintTarget(index);
    // Non-finite coordinates are refused because the dab count below converts a float to int,
    // which is undefined for NaN. prepare comes last, so no shaders are made for a call that would
    // paint nothing.
    if (!current || !current->texture || !target || !target->texture || !std::isfinite(x) || !std::isfinite(y) ||
        !std::isfinite(dx) || !std::isfinite(dy) || !mDevice->prepare())
        return;
    // Declared before the binding and so destroyed after it: the previous output is bound again
    // before this one goes.
    std::unique_ptr<rux::Output> temporary;
    rux::Output* output = mDevice->mainOutput.get();
    if (index >= 0)
        output = (temporary = Device::outputOn(target->texture->getTexture())).get();
    if (!output)
        return;
    // The current target repeats, so the point wraps into 0..1. A chosen target subtracts its tile
    // without wrapping: 1.3 on tile u = 1 is 0.3, and a dab centred at 0.95 becomes -0.05, so its
    // overlap still reaches this tile's edge.
    const float xt = index < 0 ? bakerPaintWrap(x) : x - (float)target->tile.u;
    float yt = index < 0 ? bakerPaintWrap(y) : y - (float)target->tile.v;
    // Clip space runs up the target while texture rows run down from the top: the dab
    // goes where a shader reading (x, y) finds it.
    if (rux::Render::getContext().textureOriginTopLeft) {
        // The step flips along with the point; otherwise the dabs would run away from the previous
        // point instead of back to it.
        yt = 1.0f - yt;
        dy = -dy;
    }
    float color[4];
    bakerPaintModeColor(*this, mode, color);
    const float shape[2] = {brushFlow * brushFlow, brushSharpness};
    // Moves on with each call, so calls differ in their noise, while the dabs of one call share
    // the seed.
    mPaintSeed += 0.333f;

    BakerPaintBinding binding(*output);
    rux::Render::pushBlendState(&mDevice->blend);
    rux::Render::pushRasterState(&mDevice->raster);
    rux::Render::pushDepthStencilState(&mDevice->noDepth);
    mDevice->paintShader->finalize();
    rux::Render::setShader(&mDevice->paintShader->getShader());
    // No vertex data is bound: the six vertices of each dab have to come from the shader itself.
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setParam4f("uColor"_sp, color);
    rux::Render::setParam2f("uShape"_sp, shape);
    rux::Render::setParam1f("uNoiseSeed"_sp, mPaintSeed);
    // Dabs a quarter of the brush apart, from this point back to the previous one, which
    // the last segment already painted; the size follows the pressure from there to here.
    const float length = std::hypot(dx, dy);
    // A move of 0.1 with a brush of 0.05 gives 4 * 0.1 / 0.05 = 8 dabs. A click without movement
    // gives 1. The floor on the size avoids dividing by zero, and the cap bounds the draws of one
    // call.
    const int count = std::clamp((int)(4.0f * length / std::max(brushSize, 1e-6f)), 1, 16384);
    for (int i = 0; i < count; ++i) {
        const float f = (float)i / (float)count;
        // Halfway back, pressures of 0.2 then and 1 now give 0.6 of the brush size.
        const float brush[4] = {xt - f * dx, yt - f * dy, ((1.0f - f) * p1 + f * p0) * brushSize, 0.0f};
        rux::Render::setParam4f("uBrush"_sp, brush);
        rux::Render::draw(6);
    }
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
    rux::Render::popBlendState();
}

void BakerPaintWindow::paint(float x, float y, float dx, float dy, float p0, float p1, uint32_t mode,
                             const UDIMTile& tile) {
    // A tile without a target gives -1, so the stroke goes to the current target with its position
    // wrapped.
    paint(x, y, dx, dy, p0, p1, mode, targetForTile(tile));
}

// Paints one dab in two passes. The overlay's meshes first draw the brush's coverage into the
// scratch target, laid out by their UVs; that coverage is then blended into the mask once, in the
// mode's colour. Unlike paint, nothing is filled in between calls, so the caller spaces the dabs.
void BakerPaintWindow::paint3D(const vec3& position, float radius, float pressure, uint32_t mode, int index) {
    History::setUndoHint("Editing Baker Map");
    const BakerPaintWindowTarget* current = currentTarget();
    BakerPaintWindowTarget* target = paintTarget(index);
    const float r = radius * pressure;
    SceneObject* overlay = getUVOverlay();
    // Written as !(r > ...) so that NaN is refused too. The lower limit keeps 1 / r in the brush
    // matrix usable.
    if (!current || !current->texture || !target || !target->texture || !(r > 1e-5f) || !std::isfinite(r) ||
        !std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z) || !overlay ||
        !mDevice->prepare())
        return;
    rux::Texture& texture = target->texture->getTexture();
    if (!mDevice->prepareScratch(texture.getDesc().width, texture.getDesc().height))
        return;
    std::unique_ptr<rux::Output> temporary;
    rux::Output* output = mDevice->mainOutput.get();
    if (index >= 0)
        output = (temporary = Device::outputOn(texture)).get();
    if (!output)
        return;
    const float shape[2] = {brushFlow * brushFlow, brushSharpness};
    mPaint3DSeed += 0.333f;
    const float origin[2] = {index >= 0 ? (float)target->tile.u : 0.0f, index >= 0 ? (float)target->tile.v : 0.0f};
    // In tile modes 0 and 1 a chosen target takes only sub-meshes with its own material. With the
    // current target, another mode or a target without a material, all of them draw.
    const Material* onlyMaterial = index >= 0 && tileMode <= 1 ? target->material.get() : nullptr;
    {
        // This block ends the scratch binding before the second pass samples the scratch texture;
        // a texture must not be read while it is being drawn into.
        BakerPaintBinding binding(*mDevice->scratchOutput);
        // The scratch target is reused, so the last dab's coverage would otherwise be applied
        // again.
        rux::Render::clear(rux::CLEAR_COLOR_ALL, 0, 0, 0, 0);
        rux::Render::pushRasterState(&mDevice->raster);
        rux::Render::pushDepthStencilState(&mDevice->noDepth);
        mDevice->paint3DShader->finalize();
        rux::Render::setShader(&mDevice->paint3DShader->getShader());
        rux::Render::setParam2f("uShape"_sp, shape);
        rux::Render::setParam1f("uNoiseSeed"_sp, mPaint3DSeed);
        const bool topLeft = rux::Render::getContext().textureOriginTopLeft;
        rux::Render::setParam1f("uFlip"_sp, topLeft ? -1.0f : 1.0f);
        rux::Render::setParam2f("uUDIMTile"_sp, origin);
        for (SubMeshSceneObject* sub : bakerPaintSubMeshes(*overlay, false, nullptr)) {
            if (onlyMaterial && sub->getMaterial() != onlyMaterial)
                continue;
            const MeshSceneObject* parent = sub->getParentMesh();
            const MeshBuffer* buffer = parent ? parent->getRenderable().meshBuffer.get() : nullptr;
            if (!buffer || !buffer->mLayout.valid(false))
                continue;
            float brush[16];
            // Made for each sub-mesh because parents have their own transforms, while the brush
            // stays in one place.
            bakerBrushMatrix(parent->getRenderable().transform.m, position, r, brush);
            rux::Render::setParam44f("uModelBrushMatrix"_sp, brush);
            buffer->bind();
            rux::Render::setVertexLayout(const_cast<rux::VertexLayout*>(&buffer->mLayout));
            rux::Render::drawIndexed(sub->getRenderable().range.indexCount, sub->getRenderable().range.firstIndex);
        }
        rux::Render::popDepthStencilState();
        rux::Render::popRasterState();
    }
    float color[4];
    bakerPaintModeColor(*this, mode, color);
    const bool topLeft = rux::Render::getContext().textureOriginTopLeft;
    // Takes 0..1 to clip space: 2v - 1 where textures start at the bottom, and 1 - 2v where they
    // start at the top, so v = 0 lands at +1 there.
    const float scaleBias[4] = {2.0f, topLeft ? -2.0f : 2.0f, -1.0f, topLeft ? 1.0f : -1.0f};
    const float inputRes[2] = {1.0f / (float)texture.getDesc().width, 1.0f / (float)texture.getDesc().height};
    BakerPaintBinding binding(*output);
    rux::Render::pushBlendState(&mDevice->blend);
    rux::Render::pushRasterState(&mDevice->raster);
    rux::Render::pushDepthStencilState(&mDevice->noDepth);
    mDevice->compositeShader->finalize();
    rux::Render::setShader(&mDevice->compositeShader->getShader());
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setParamTex("tInput"_sp, &mDevice->scratchTexture);
    rux::Render::setParam4f("uScaleBias"_sp, scaleBias);
    rux::Render::setParam4f("uColor"_sp, color);
    rux::Render::setParam2f("uInputRes"_sp, inputRes);
    rux::Render::draw(6);
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
    rux::Render::popBlendState();
}

void BakerPaintWindow::paint3D(const vec3& position, float radius, float pressure, uint32_t mode,
                               const UDIMTile& tile) {
    paint3D(position, radius, pressure, mode, targetForTile(tile));
}

// Brings the mask images up to date with the device textures. Several targets are each read
// through an output made for the moment; a single one uses the standing main output. Until this
// runs, strokes exist only on the device.
void BakerPaintWindow::flush() {
    if (targets.size() > 1) {
        for (BakerPaintWindowTarget& target : targets) {
            if (!target.texture || !target.image)
                continue;
            if (std::unique_ptr<rux::Output> output = Device::outputOn(target.texture->getTexture()))
                bakerPaintReadBack(*output, target.texture->getTexture(), *target.image);
        }
    } else if (BakerPaintWindowTarget* target = currentTarget();
               target && target->texture && target->image && mDevice->mainOutput) {
        bakerPaintReadBack(*mDevice->mainOutput, target->texture->getTexture(), *target->image);
    }
    // Runs after the read-backs, so a listener finds the new pixels, and also when nothing could
    // be read.
    if (changeCallback)
        changeCallback();
}

// Tile modes 1 and 2 clear every target that has a texture, and mode 0 the current one. Higher
// modes clear and flush nothing, but still ask for a history entry. A clear is not blended, so
// unlike a dab it sets alpha too.
void BakerPaintWindow::clearCanvas() {
    const float* c = clearColor;
    if (tileMode == 1 || tileMode == 2) {
        for (BakerPaintWindowTarget& target : targets)
            if (target.texture)
                if (std::unique_ptr<rux::Output> output = Device::outputOn(target.texture->getTexture())) {
                    BakerPaintBinding binding(*output);
                    rux::Render::clear(rux::CLEAR_COLOR_ALL, c[0], c[1], c[2], c[3]);
                }
    } else if (tileMode == 0 && currentTarget() && mDevice->mainOutput) {
        BakerPaintBinding binding(*mDevice->mainOutput);
        rux::Render::clear(rux::CLEAR_COLOR_ALL, c[0], c[1], c[2], c[3]);
    }
    if (tileMode <= 2)
        flush();
    if (Editor::Main)
        Editor::Main->setHistoryPushPending(true);
}

// Picks from the stored image when there is one, so strokes not yet flushed do not show in the
// result.
void BakerPaintWindow::colorPick(float u, float v) {
    BakerPaintWindowTarget* target = currentTarget();
    if (!target || !target->texture || !std::isfinite(u) || !std::isfinite(v))
        return;
    SmartReference<Image> image = target->image ? target->image->image : nullptr;
    if (!image) {
        // A temporary holder: the image read here serves this pick and is not attached to the
        // target.
        BakerPaintImageRef read(target->tile, nullptr);
        if (!mDevice->mainOutput || !bakerPaintReadBack(*mDevice->mainOutput, target->texture->getTexture(), read))
            return;
        image = read.image;
    }
    // Cutting toward zero keeps both edges: with 256 texels, u = 0 gives -0.5 and then 0, and u =
    // 1 gives 255.5 and then 255.
    const float fx = std::trunc(u * (float)image->getWidth() - 0.5f), fy = std::trunc(v * (float)image->getHeight() - 0.5f);
    // Compared as floats, before the conversion, since turning a negative or oversized float into
    // an unsigned number is undefined.
    if (fx < 0.0f || fy < 0.0f || fx >= (float)image->getWidth() || fy >= (float)image->getHeight())
        return;
    const uint32_t x = (uint32_t)fx, y = (uint32_t)fy;
    setColor(bakerPaintTexel(*image, x, y, 0), bakerPaintTexel(*image, x, y, 1), bakerPaintTexel(*image, x, y, 2));
}

// Resamples the current mask on the CPU and loads the result into its texture. The order matters:
// read the device, build the new image, drop the old output, reload the texture, make a new
// output, flush.
void BakerPaintWindow::changeResolution() {
    BakerPaintWindowTarget* target = currentTarget();
    if (!target || !target->texture || !target->image)
        return;
    // Strokes not yet flushed (a release with a modifier held) are kept in the resample.
    if (mDevice->mainOutput)
        bakerPaintReadBack(*mDevice->mainOutput, target->texture->getTexture(), *target->image);
    // Taken after the read-back, which may have put a different image in place.
    const SmartReference<Image> source = target->image->image;
    const uint32_t width = std::clamp(outputWidth, 1u, 16384u), height = std::clamp(outputHeight, 1u, 16384u);
    // Written back even when no resize follows, so the fields show the size in use.
    outputWidth = width;
    outputHeight = height;
    if (!source || (source->getWidth() == width && source->getHeight() == height))
        return;
    SmartReference<Image> resized(Image::create(ImageDesc(width, height, source->getFormat()), "bake mask"));
    if (!resized)
        return;
    const uint32_t channels = std::max(1u, ImageFormat::channelCount(source->getFormat()));
    const float sw = (float)source->getWidth(), sh = (float)source->getHeight();
    for (uint32_t i = 0; i < height; ++i)
        for (uint32_t j = 0; j < width; ++j) {
            // Bilinear at the new texel's centre, edges clamped.
            const float sx = ((float)j + 0.5f) / (float)width * sw - 0.5f;
            const float sy = ((float)i + 0.5f) / (float)height * sh - 0.5f;
            const int x0 = std::clamp((int)std::floor(sx), 0, (int)sw - 1), y0 = std::clamp((int)std::floor(sy), 0, (int)sh - 1);
            // At the last column or row both samples are the same texel, so nothing beyond the
            // image is read.
            const int x1 = std::min(x0 + 1, (int)sw - 1), y1 = std::min(y0 + 1, (int)sh - 1);
            const float fx = std::clamp(sx - (float)x0, 0.0f, 1.0f), fy = std::clamp(sy - (float)y0, 0.0f, 1.0f);
            for (uint32_t c = 0; c < channels; ++c) {
                const float top = bakerPaintTexel(*source, x0, y0, c) * (1 - fx) + bakerPaintTexel(*source, x1, y0, c) * fx;
                const float bottom = bakerPaintTexel(*source, x0, y1, c) * (1 - fx) + bakerPaintTexel(*source, x1, y1, c) * fx;
                bakerPaintSetTexel(*resized, j, i, c, top * (1 - fy) + bottom * fy);
            }
        }
    target->image->image = resized;
    // Released before the texture it draws into is loaded anew.
    mDevice->mainOutput.reset();
    rux::TextureDesc desc = target->texture->getTexture().getDesc();
    // outputOn refuses a texture without this flag, which would leave the mask unpaintable.
    desc.renderTarget = true;
    if (!target->texture->load(desc, resized, TextureFlags::MipOneLevel, target->tile.toUDIMIndex()))
        Log::error("The bake mask could not be made %ux%u", width, height);
    mDevice->mainOutput = Device::outputOn(target->texture->getTexture());
    // Reads the reloaded texture back into the image and tells the listener about the new size.
    flush();
}

// Only the direction of the step counts: one call doubles or halves once, however far the step
// moved. Both sides must pass the limit, so neither changes without the other. From 4096 a step up
// gives 8192, where doubling ends; halving ends at 64.
void BakerPaintWindow::stepResolution(int step) {
    if (step > resolutionStep && outputWidth <= 8191 && outputHeight <= 8191) {
        outputWidth *= 2;
        outputHeight *= 2;
    } else if (step < resolutionStep && outputWidth >= 65 && outputHeight >= 65) {
        outputWidth /= 2;
        outputHeight /= 2;
    }
    // Recorded even when the limits kept the size, so the next call is compared with where the
    // control now stands.
    resolutionStep = step;
    changeResolution();
}

}  // namespace qorv
