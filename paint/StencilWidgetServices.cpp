// The stencil's process-wide services (StencilWidget.h): the preprocessed stencil, its
// binding for painting passes and the viewport overlay.
#include "paint/StencilWidget.h"

#include "app/Preferences.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "image/texture/LayerPaintSupport.h"
#include "paint/LayerPainter.h"
#include "paint/ToolPalette.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "texproject/LayerUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace qorv {

namespace {

// The largest side lavapipe's textures take: a padded stencil past it stays unblurred.
constexpr int kStencilLargestSide = 16384;

// `preprocessed` is in one of three states: empty for no stencil, the image itself with key 0, or
// a blurred copy with the key it was made from. Readers tell the last two apart by the key, so the
// two fields must change together.
struct StencilServices {
    SmartReference<TextureResource> preprocessed;
    uint64_t key = 0;
    // The image it was made from: unnamed textures of one size share a hash, so the key
    // alone would keep the blur of an image that was replaced.
    const TextureResource* source = nullptr;
    // `tried` says that making the programs was attempted, `usable` that it worked; both are
    // needed so that a failure is remembered too.
    bool tried = false;
    bool usable = false;
    SmartReference<ShaderResource> preprocess, overlay;
    rux::BlendState addBlend, noBlend;
    rux::RasterState raster;
    // The overlay lies over whatever the view drew, depth or not.
    rux::DepthStencilState noDepth;
    // The viewport last drawn over and the time the overlay appeared there. The pointer is only
    // compared; null means the overlay was not showing.
    const void* lastViewport = nullptr;
    double lastSwitch = 0.0;
    // Holds the size warning to one message, since the check runs again at each GUI frame.
    bool reportedSize = false;
};

// The slot is apart from stencilServices so that the release hook can empty it without creating
// the services again.
std::unique_ptr<StencilServices>& stencilServicesSlot()
{
    static std::unique_ptr<StencilServices> slot;
    return slot;
}

StencilServices& stencilServices()
{
    std::unique_ptr<StencilServices>& slot = stencilServicesSlot();
    // After a device release the next call starts from a fresh set: no copy, key 0, and programs
    // to be tried anew. A reference returned earlier is dangling by then, so callers fetch it per
    // call and do not store it.
    if (!slot) {
        slot = std::make_unique<StencilServices>();
        // Textures and programs are the device's: they go with it.
        RenderDevice::addReleaseHook([] { stencilServicesSlot().reset(); });
    }
    return *slot;
}

// The preprocessed copy when it was made from `s`'s enabled image, else null.
TextureResource* blurredStencil(const BrushStencilSettings& s)
{
    // A key of 0 is ruled out first, so the plain image is not reported as a blurred copy. Tone
    // and placement are not compared, because the copy does not depend on them. The pointer is
    // borrowed from the services.
    StencilServices& services = stencilServices();
    const bool made = s.enabled && s.texture.get() && services.key != 0 &&
                      services.key == StencilWidget::stencilKey(s) && services.source == s.texture.get() &&
                      services.preprocessed.get();
    return made ? services.preprocessed.get() : nullptr;
}

// The programs and states, made on first use; false (reported once) when refused.
bool stencilPrograms(StencilServices& s)
{
    // Marked before the work starts, so that a failure is not tried again, and logged again, on
    // each frame.
    if (!s.tried) {
        s.tried = true;
        s.preprocess = ShaderResource::create("data/shader/paint/quad.vert",
                                              "data/shader/paint/stencilpreprocess.frag", ShaderResourceDesc());
        s.overlay = ShaderResource::create("data/shader/paint/quad.vert",
                                           "data/shader/paint/ui/stenciloverlay.frag", ShaderResourceDesc());
        rux::BlendStateDesc add;
        add.blendEnable = 1;
        // Color is added: a fragment with alpha 0.5 puts half its color on top of what the view
        // holds. The target's alpha is replaced by the fragment's own.
        add.srcColor = rux::BLEND_SRC_ALPHA;
        add.dstColor = rux::BLEND_ONE;
        add.srcAlpha = rux::BLEND_ONE;
        add.dstAlpha = rux::BLEND_ZERO;
        add.writeMask = 0x0F;
        rux::BlendStateDesc none;
        none.blendEnable = 0;
        none.writeMask = 0x0F;
        rux::RasterStateDesc raster;
        raster.fillMode = 1;
        raster.cullMode = 0;
        rux::DepthStencilStateDesc noDepth;
        noDepth.depthTest = 0;
        noDepth.depthWrite = 0;
        // The chain stops at the first refusal, so later states may be left uncreated; nothing may
        // use them unless this function returned true.
        s.usable = s.preprocess && s.overlay && s.preprocess->finalize() && s.overlay->finalize() &&
                   s.addBlend.create(add) && s.noBlend.create(none) && s.raster.create(raster) &&
                   s.noDepth.create(noDepth);
        if (!s.usable)
            Log::error("Stencil: data/shader/paint/stencilpreprocess.frag or ui/stenciloverlay.frag is not usable; "
                       "stencils are not blurred and not shown over the view");
    }
    return s.usable;
}

// Multiplying comes before the exclusive or, and the product wraps at 64 bits. Swapping the two
// steps would give other keys than the test spells out.
uint64_t stencilFnv(uint64_t h, uint8_t byte) { return (h * 0x100000001b3ull) ^ byte; }

// One half of the blur from `source` into `target`.
bool stencilBlurPass(StencilServices& s, rux::Texture& source, bool sourceSingle, rux::Texture& target, int padding,
                     float radius, bool vertical, bool repeat)
{
    // The output is made before any render state is touched, so this early return has nothing to
    // restore.
    rux::Output output;
    if (!output.create(&target, nullptr))
        return false;
    const rux::TextureDesc& in = source.getDesc();
    const rux::TextureDesc& out = target.getDesc();
    // The caller may be in the middle of drawing a view, so its output and view rectangle are kept
    // and put back at the end.
    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect();
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Rect{0, 0, out.width, out.height});
    rux::Render::setShader(&s.preprocess->getShader());
    rux::Render::pushBlendState(&s.noBlend);
    rux::Render::pushRasterState(&s.raster);
    rux::Render::setParam1i(RUX_PARAM("uRepeat"), repeat ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uPadding"), padding);
    // The size is that of the texture read, not the one written: with an 8 texel border, a 64 wide
    // image gives 64 in the first pass and 80 in the second.
    const float size[2] = {float(in.width), float(in.height)};
    rux::Render::setParam2f(RUX_PARAM("uSize"), size);
    const float direction[2] = {vertical ? 0.0f : 1.0f, vertical ? 1.0f : 0.0f};
    rux::Render::setParam2f(RUX_PARAM("uDirection"), direction);
    rux::Render::setParam1f(RUX_PARAM("uRadius"), radius);
    rux::Render::setParam1i(RUX_PARAM("uSourceSingleChannel"), sourceSingle ? 1 : 0);
    rux::Render::setParamTex(RUX_PARAM("tSource"), &source);
    rux::Render::clear(rux::CLEAR_COLOR0, 1.0f, 0.0f, 0.0f, 1.0f);
    // Without a vertex layout no vertex buffer is read; the vertex program has to place the six
    // corners of the two triangles itself.
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(6);
    // The pops mirror the pushes above; a return added between them would leave the stacks
    // unbalanced.
    rux::Render::popRasterState();
    rux::Render::popBlendState();
    rux::Render::setShader(nullptr);
    rux::Render::setViewRect(view);
    rux::Render::setOutput(previous);
    return true;
}

}  // namespace

// Dividing by 1e9 takes the timer's ticks as nanoseconds.
double (*StencilWidget::OverlayClock)() = [] { return double(Timer::ticks()) / 1e9; };

void StencilWidget::animateSelf()
{
    AutoWindow::animateSelf();
    // Works from the source's settings, not from the widget's copy. When the source gives null,
    // the last preprocessed stencil is left as it is.
    if (const BrushStencilSettings* source = settingsSource ? settingsSource() : nullptr)
        preprocessStencil(*source);
}

uint64_t StencilWidget::stencilKey(const BrushStencilSettings& s)
{
    // The texture's hash is the starting value, with 0 standing in for no texture.
    uint64_t h = s.texture.get() ? s.texture->getHash() : 0;
    uint8_t bytes[4];
    // The blur goes in by its bits, so the smallest change of the slider gives another key. The
    // bytes come lowest first on a little-endian machine.
    std::memcpy(bytes, &s.blur, sizeof bytes);
    for (uint8_t b : bytes)
        h = stencilFnv(h, b);
    return stencilFnv(h, s.repeat ? 1 : 0);
}

void StencilWidget::preprocessStencil(BrushStencilSettings s)
{
    StencilServices& services = stencilServices();
    // Key and copy are cleared together, which also frees the texture once nobody else holds it.
    if (!s.enabled || !s.texture.get()) {
        services.key = 0;
        services.preprocessed = SmartReference<TextureResource>();
        return;
    }
    // A blur that is not a number or infinite is treated like none, before it can reach the
    // padding and the radius. Key 0 then makes bindStencil read the image as an ordinary color
    // texture.
    if (s.blur == 0.0f || !std::isfinite(s.blur)) {
        services.key = 0;
        services.preprocessed = s.texture;
        return;
    }
    const uint64_t key = stencilKey(s);
    // The usual way out on a frame where nothing changed. The source is compared beside the key
    // because two images can share a hash.
    if (key == services.key && services.source == s.texture.get() && services.preprocessed.get() &&
        services.preprocessed.get() != s.texture.get())
        return;
    const rux::TextureDesc& source = s.texture->getDesc();
    const int padding = s.getPaddingPixels();
    // The border lies on both sides: 64 texels with a padding of 8 become 80.
    const int width = int(source.width) + 2 * padding, height = int(source.height) + 2 * padding;
    // The size is tested first, so an oversized stencil does not cause the programs to be made. A
    // width of 16376 with a padding of 8 comes to 16392 and is refused.
    if (width > kStencilLargestSide || height > kStencilLargestSide || !stencilPrograms(services)) {
        if (width > kStencilLargestSide || height > kStencilLargestSide) {
            if (!services.reportedSize)
                Log::warning("Stencil: a %d x %d padded stencil is larger than a texture can be; it is used unblurred",
                             width, height);
            services.reportedSize = true;
        }
        services.key = 0;
        services.preprocessed = s.texture;
        return;
    }
    // Starts from the image's description and overrides what a render target of one 16-bit channel
    // needs. The casts lose nothing, as both sides were held to 16384 above.
    rux::TextureDesc desc = source;
    desc.format = rux::PIXEL_FORMAT_R16;
    desc.sRGB = false;
    desc.width = uint16_t(width);
    desc.height = uint16_t(height);
    desc.mipLevels = 1;
    desc.renderTarget = true;
    desc.loadStore = false;
    desc.allowMipGeneration = false;
    // A copy of matching size is drawn over in place, so dragging the blur slider need not
    // allocate it each time, and whoever holds it sees the new blur. The image itself must not
    // become the target, since the first pass reads it.
    if (!services.preprocessed.get() || services.preprocessed.get() == s.texture.get() ||
        !LayerPaintSupport::checkTDMatch(services.preprocessed.get(), desc))
        services.preprocessed = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    // The blur runs in two passes and a pass cannot read the texture it writes, so the horizontal
    // result rests here. It is let go on return.
    SmartReference<TextureResource> temporary = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    // The blur's reach in texels of the image; the border holds what spills past its edge.
    const float radius = s.blur * float(source.height) * 0.125f;
    // The first pass reads the color image and adds the border. The second reads the
    // single-channel result, which already has the border, so its padding is 0. Both use one
    // radius taken from the height, so a wide image blurs alike both ways: blur 0.5 at 64 high
    // reaches 4 texels.
    const bool made = services.preprocessed.get() && temporary.get() &&
                      stencilBlurPass(services, s.texture->getTexture(), false, temporary->getTexture(), padding,
                                      radius, false, s.repeat) &&
                      stencilBlurPass(services, temporary->getTexture(), true, services.preprocessed->getTexture(), 0,
                                      radius, true, s.repeat);
    // A target that was only half drawn may not be used, so the image takes its place.
    if (!made) {
        Log::error("Stencil: the device refused the preprocessed stencil's textures; it is used unblurred");
        services.key = 0;
        services.preprocessed = s.texture;
        return;
    }
    // Written last and only on success, so that a failed attempt cannot pass for a finished copy.
    services.key = key;
    services.source = s.texture.get();
}

// May be empty, or the unblurred image; the key tells whether it is a blurred copy.
SmartReference<TextureResource> StencilWidget::getPreprocessedStencil() { return stencilServices().preprocessed; }

void StencilWidget::clearPreprocessedStencil()
{
    // Only the copy goes. Programs, states and the overlay's fade stay for the next stencil.
    StencilServices& services = stencilServices();
    services.preprocessed = SmartReference<TextureResource>();
    services.key = 0;
}

uint64_t StencilWidget::preprocessedStencilKey() { return stencilServices().key; }

float StencilWidget::overlayAlpha(double t, float opacity)
{
    // Non-finite opacity counts as 0.5, and a non-finite time as a finished fade. With opacity 0.5
    // the ramp lasts 0.125 seconds, so after 0.0625 seconds the result is 0.5 x 0.5 = 0.25. A
    // negative time gives 0.
    const float o = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 0.5f;
    const double ramp = 0.1 + 0.05 * double(o);
    const double k = std::isfinite(t) ? std::clamp(t / ramp, 0.0, 1.0) : 1.0;
    return float(k) * o;
}

rux::Texture* StencilWidget::preprocessedStencilOfTool(int32_t tool)
{
    const ToolPalette* palette = ToolPalette::edited();
    // Null also when the copy was made from another tool's stencil with a different image, blur or
    // wrap. The texture is borrowed from the services.
    TextureResource* blurred = palette ? blurredStencil(palette->getSettings(tool).brush.stencil) : nullptr;
    return blurred ? &blurred->getTexture() : nullptr;
}

void StencilWidget::installStencilTextureService() { LayerUtil::StencilTextureHook = &preprocessedStencilOfTool; }

void StencilWidget::bindStencil(const BrushStencilSettings& s, float viewAspect, const rux::Texture* fallback)
{
    StencilServices& services = stencilServices();
    const bool enabled = s.enabled && s.texture.get();
    // Nothing is preprocessed here: a caller that wants the blur has to run preprocessStencil with
    // the same settings first, or the plain image is bound.
    const bool blurred = blurredStencil(s) != nullptr;
    s.applyUniforms(viewAspect);
    // The scale that keeps the border out is the bound copy's padded size over its inner
    // size; the settings' own scale, taken on the source's smaller size, would put a
    // non-repeating stencil's features off their place. The image itself has no border.
    float padding[2] = {1.0f, 1.0f};
    // An 80 wide copy with 8 texels of border on each side has an inner width of 64, so its scale
    // is 80 / 64 = 1.25.
    if (blurred) {
        const rux::TextureDesc& copy = services.preprocessed->getDesc();
        BrushStencilSettings::paddingXYFor(s.getPaddingPixels(), copy.width, copy.height, padding);
    }
    rux::Render::setParam2f(RUX_PARAM("uStencilPadding"), padding);
    // The fallback is reached only for a disabled or textureless stencil, and it must be a real
    // texture if the pass needs one bound.
    const rux::Texture* texture = blurred   ? &services.preprocessed->getTexture()
                                  : enabled ? &s.texture->getTexture()
                                            : fallback;
    rux::Render::setParamTex(RUX_PARAM("uStencilTexture"), texture);
    // Has to agree with the texture chosen above: the blurred copy has one channel, the image is
    // read as color.
    rux::Render::setParam1i(RUX_PARAM("uStencilSingleChannel"), blurred ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uStencilEnabled"), enabled ? 1 : 0);
}

bool StencilWidget::drawStencilOverlay(const void* viewport, BrushStencilSettings s)
{
    return drawStencilOverlay(viewport, s, LayerPainter::engine().strokeIsActive());
}

bool StencilWidget::drawStencilOverlay(const void* viewport, BrushStencilSettings s, bool strokeActive)
{
    StencilServices& services = stencilServices();
    // Forgetting the viewport makes the fade start again the next time the overlay shows, for
    // instance after a stroke that hid it.
    if (!s.texture.get() || !s.enabled || !s.texture->getTexture().valid(false) ||
        (Preferences::Global.paint_hideStencilWhenPainting && strokeActive)) {
        services.lastViewport = nullptr;
        return false;
    }
    const float opacity = Preferences::Global.paint_stencilOpacity;
    const double now = OverlayClock();
    // Compared with the previous draw only, so moving to another viewport starts the fade from
    // zero there.
    if (viewport != services.lastViewport) {
        services.lastViewport = viewport;
        services.lastSwitch = now;
    }
    if (!stencilPrograms(services))
        return false;
    // The overlay shows the blur without the panel open: the copy is made (or found) here,
    // before the overlay's program is bound, because making it switches outputs.
    preprocessStencil(s);
    const rux::Rect view = rux::Render::getViewRect();
    rux::Render::setShader(&services.overlay->getShader());
    rux::Render::pushBlendState(&services.addBlend);
    rux::Render::pushDepthStencilState(&services.noDepth);
    rux::Render::pushRasterState(&services.raster);
    // A view without height gets an aspect of 1 in place of a division by zero; 1600 x 800 gives
    // 2. The binding follows preprocessStencil, so it finds the copy just made, or the image if
    // the blur was refused.
    bindStencil(s, view.height > 0 ? float(view.width) / float(view.height) : 1.0f, &s.texture->getTexture());
    // In the frame where the overlay appears no time has passed and the strength is 0; it grows
    // only if further frames are drawn.
    rux::Render::setParam1f(RUX_PARAM("uAlpha"), overlayAlpha(now - services.lastSwitch, opacity));
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(6);
    rux::Render::popRasterState();
    rux::Render::popDepthStencilState();
    rux::Render::popBlendState();
    rux::Render::setShader(nullptr);
    return true;
}

}  // namespace qorv
