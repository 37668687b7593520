/*
 * Draws one texture on a canvas that can be zoomed and panned, with gamma, range, colour map and
 * channel choice applied, or compares it with a reference texture. drawSelf places the picture
 * with getCanvasRect, lays the checkerboard, tries the comparison or the adjusted drawing, and
 * falls back to drawPlain when that returns false; grid, wireframe and metadata go on top. The
 * shaders are made in the constructor, but the colour maps are not: until addColorMap has filled
 * the slot that colorMapIndex names, the adjusted drawing gives way to the plain one. Key input
 * only picks which side of a comparison the next draw shows.
 */
#include "image/ui/PreviewInputSurface.h"

#include "app/InputCommand.h"
#include "app/Preferences.h"
#include "gui/GUIDraw.h"
#include "image/ImageEditor.h"
#include "image/ui/CanvasQuad.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

using namespace rux::literals;

// Bakes the keys into the first row of a float image and copies that row to the others, so the V
// coordinate does not matter when sampling. The keys come by value because they are sorted here.
// The result is null for an empty list or when the image cannot be created.
SmartReference<Image> PreviewInputSurface::colorMapImage(std::vector<MapPair> keys, bool linearise)
{
    if (keys.empty())
        return {};
    // The stable sort keeps keys at equal positions in the order given. The later one then starts
    // the next segment, so two keys at 0.5 make a hard step there.
    std::stable_sort(keys.begin(), keys.end(), [](const MapPair& a, const MapPair& b) { return a.position < b.position; });
    SmartReference<Image> image(Image::create(ImageDesc(kColorMapWidth, kColorMapHeight, ImageFormat::RGBA_FLOAT32)));
    if (!image)
        return image;
    float* row = reinterpret_cast<float*>(image->getData());
    auto put = [row](uint32_t texel, float r, float g, float b, float a) {
        float* t = row + texel * 4;
        t[0] = r, t[1] = g, t[2] = b, t[3] = a;
    };
    put(0, keys[0].r, keys[0].g, keys[0].b, 1.0f);
    uint32_t g = 0;
    MapPair previous = keys[0];
    // Each pass fills the texels from g up to, but not including, the key's own texel n, which the
    // next segment or the tail writes. With black at 0 and white at 1, texels 0 to 254 get j / 255
    // and white starts at 255. Because previous begins as the first key, texels ahead of that key
    // get its flat colour.
    for (const MapPair& key : keys) {
        // NaN and positions outside 0..1 are held to the ends before the conversion.
        const float t = std::isfinite(key.position) ? std::clamp(key.position, 0.0f, 1.0f) : 0.0f;
        const uint32_t n = uint32_t(std::clamp(int(t * 255.0f), 0, 255));
        if (g < n) {
            const float span = float(n - g);
            for (uint32_t j = 0; g + j < n && g + j < kColorMapWidth; ++j) {
                const float f = float(j) / span;
                put(g + j, previous.r + (key.r - previous.r) * f, previous.g + (key.g - previous.g) * f,
                    previous.b + (key.b - previous.b) * f, 1.0f);
            }
            g = n;
        }
        previous = key;
    }
    const MapPair& last = keys.back();
    // The tail begins at the last key's own texel and is the one place where a key's alpha is
    // used; blended texels have alpha 1.
    for (uint32_t texel = g; texel < kColorMapWidth; ++texel)
        put(texel, last.r, last.g, last.b, last.a);
    for (uint32_t y = 1; y < kColorMapHeight; ++y)
        std::memcpy(row + y * kColorMapWidth * 4, row, sizeof(float) * 4 * kColorMapWidth);
    // Conversion comes after the blending, so the keys are mixed by their sRGB values.
    if (linearise)
        ImageEditor::sRGBToLinear(image.get());
    return image;
}

// Appends one map, and its place in mColorMaps is the number colorMapIndex selects it by. On
// failure nothing is appended, so maps added later take lower indices than they would have had.
bool PreviewInputSurface::addColorMap(const std::vector<MapPair>& keys, bool linearise)
{
    SmartReference<Image> image = colorMapImage(keys, linearise);
    if (!image)
        return false;
    rux::TextureDesc desc;
    desc.width = uint16_t(kColorMapWidth);
    desc.height = uint16_t(kColorMapHeight);
    desc.format = ImageFormat::RGBA_FLOAT32;
    SmartReference<TextureResource> texture = TextureResource::create(desc, image, TextureFlags::MipOneLevel, 0);
    if (!texture)
        return false;
    mColorMaps.push_back(texture);
    return true;
}

// The order of the calls fixes the indices: from an empty list, plain grey is 0, linearised grey
// 1, and the two colour ramps 2 and 3. Key colours are written as 0 to 255 and scaled to 0 to 1,
// while alpha is passed on as it is.
void PreviewInputSurface::addStandardColorMaps()
{
    auto c = [](float position, float r, float g, float b, float a) {
        return MapPair{position, r / 255.0f, g / 255.0f, b / 255.0f, a};
    };
    const std::vector<MapPair> grey = {c(0.0f, 0, 0, 0, 1), c(1.0f, 255, 255, 255, 1)};
    addColorMap(grey, false);
    addColorMap(grey, true);
    addColorMap({c(0.0f, 249, 232, 85, 0), c(3.0f / 19.0f, 162, 214, 90, 0), c(6.0f / 19.0f, 100, 186, 123, 0),
                 c(9.0f / 19.0f, 72, 148, 139, 0), c(13.0f / 19.0f, 62, 99, 138, 0), c(16.0f / 19.0f, 67, 55, 125, 0),
                 c(1.0f, 63, 17, 81, 0)},
                true);
    // Being the last one added, this ramp is also what drawComparison falls back to when
    // comparisonColorMap is null.
    addColorMap({c(0.0f, 0, 0, 0, 0), c(0.25f, 0, 0, 127.5f, 0), c(0.5f, 255, 0, 0, 0), c(0.75f, 255, 255, 0, 0),
                 c(1.0f, 255, 255, 255, 0)},
                true);
}

// Bits 0 to 3 of the mask stand for red, green, blue and alpha. The full mask 15 keeps the channel
// order and the base factors. A partial mask ignores the base and packs the chosen channels to the
// front with factor 1: mask 5 gives order {0, 2, 2, 3} and multipliers {1, 1, 0, 0}, so the
// leftover order entries count for nothing.
void PreviewInputSurface::channelSelection(uint32_t mask, const float base[4], float multipliers[4], int order[4])
{
    for (int i = 0; i < 4; ++i) {
        order[i] = i;
        multipliers[i] = mask == 15 ? base[i] : 0.0f;
    }
    if (mask == 15)
        return;
    int k = 0;
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i)) {
            order[k] = i;
            multipliers[k] = 1.0f;
            ++k;
        }
}

CanvasInputSurface::UVBounds PreviewInputSurface::getCanvasUVBounds() const
{
    UVBounds b;
    if (mFlags & kFlipY)
        b.minV = 1.0f, b.maxV = 0.0f;
    return b;
}

// The result is relative to the canvas corner and is not clipped; drawSelf does both later. Pan is
// a fraction of the picture's size, so the picture point 0.5 + pan stays at the canvas centre at
// any zoom. A square picture in a 200 x 100 canvas fits as 100 x 100; zoom 2 and pan 0.25 then
// give a centre of 100 - 50 = 50 and x from -50 to 150.
GUIRect PreviewInputSurface::getCanvasRect() const
{
    const float cw = getBounds().getWidth(), ch = getBounds().getHeight();
    const UVBounds uv = getCanvasUVBounds();
    const float su = uv.maxU - uv.minU, sv = uv.maxV - uv.minV;
    // A flipped V range still gives a positive width.
    const float aspect = sv != 0.0f ? std::fabs(su / sv) : 1.0f;
    GUIRect r(0.0f, 0.0f, getCanvasAspect() * aspect, 1.0f);
    r.aspectFitInside(GUIRect(0.0f, 0.0f, cw, ch));
    const float wf = r.getWidth(), hf = r.getHeight();
    const CanvasViewState view = getView();
    const float cx = cw * 0.5f - wf * view.zoom * view.pan[0];
    const float cy = ch * 0.5f - hf * view.zoom * view.pan[1];
    const float w = wf * view.zoom, h = hf * view.zoom;
    GUIRect out(cx - w * 0.5f, cy - h * 0.5f, cx + w * 0.5f, cy + h * 0.5f);
    out.setTexCoord(uv.minU, uv.minV, uv.maxU, uv.maxV);
    return out;
}

// View 1 shows the reference, view 2 the texture itself and view 0 the comparison. Input that
// matches neither arrow command goes back to 0, so a single view lasts only until then.
void PreviewInputSurface::globalInputKey(const Input& input)
{
    if (InputCommand(InputCommand::TypeKey, 0, Input::Left).applied(input, true, false, false))
        mCompareView = 1;
    else if (InputCommand(InputCommand::TypeKey, 0, Input::Right).applied(input, true, false, false))
        mCompareView = 2;
    else
        mCompareView = 0;
}

PreviewInputSurface::PreviewInputSurface()
{
    // The mode is a compile-time define, so each one needs its own shader, stored at the index
    // equal to its DEBUG_MODE value.
    for (int mode = 0; mode < kDebugModeCount; ++mode) {
        ShaderResourceDesc desc;
        const std::string value = std::to_string(mode);
        desc.defines.emplace_back("DEBUG_MODE", value.c_str());
        mAdjustShaders[mode] = canvasquad::createShader("data/shader/ui/canvas_adjustments.frag", desc);
    }
    mDiffShader = canvasquad::createShader("data/shader/ui/imageViewerDiff.frag", ShaderResourceDesc());
}

PreviewInputSurface::~PreviewInputSurface() = default;

// A two-channel texture counts as gray too unless kRespectRG is set, so gray must be worked out
// after twoChannel. A null texture is treated as having four channels.
void PreviewInputSurface::channelFlags(const TextureResource* texture, int& gray, int& twoChannel) const
{
    const uint32_t channels = texture ? ImageFormat::channelCount(texture->getDesc().format) : 4;
    twoChannel = channels == 2 && !(mFlags & kRespectRG) ? 1 : 0;
    gray = channels == 1 || twoChannel ? 1 : 0;
}

// Used when the shader paths cannot draw. It has no access to gamma, range or colour map, and
// draws nothing when the texture cannot be wrapped.
void PreviewInputSurface::drawPlain(TextureResource* texture, const GUIRect& rect) const
{
    float multipliers[4];
    int order[4];
    channelSelection(mChannels, channelColor, multipliers, order);
    GUIRect image = rect;
    image.setColor(multipliers[0], multipliers[1], multipliers[2], mChannels == 15 ? multipliers[3] : 1.0f);
    SmartReference<GUITexture> wrapped = GUIDraw::wrapTexture(SmartReference<TextureResource>(texture));
    if (!wrapped)
        return;
    GUIDraw::begin(wrapped.get(), GUIDraw::FillStandard);
    GUIDraw::rect(image);
    GUIDraw::end();
}

bool PreviewInputSurface::drawAdjusted(TextureResource* texture, const GUIRect& rect) const
{
    const int mode = std::clamp(debugMode, 0, kDebugModeCount - 1);
    const rux::Sampler* sampler = getCanvasSampler();
    // Everything that can fail is tested before the first parameter is set, so a false return
    // leaves the picture undrawn for the caller's fallback. The bind comes last because the
    // parameters below need the bound shader and a missing map should not cause a bind.
    if (colorMapIndex < 0 || colorMapIndex >= int(mColorMaps.size()) || !mColorMaps[size_t(colorMapIndex)] ||
        !sampler || !canvasquad::bind(mAdjustShaders[mode].get()))
        return false;
    int gray = 0, twoChannel = 0;
    channelFlags(texture, gray, twoChannel);
    float multipliers[4];
    int order[4];
    channelSelection(mChannels, channelColor, multipliers, order);
    rux::Render::setParam1f("uGamma"_sp, gamma);
    rux::Render::setParam1f("uLow"_sp, low);
    rux::Render::setParam1f("uHigh"_sp, high);
    rux::Render::setParam1i("uLinearData"_sp, getDisplayLinearGamma() ? 1 : 0);
    rux::Render::setParam1i("uGray"_sp, gray);
    rux::Render::setParam1i("uTwoChannel"_sp, twoChannel);
    rux::Render::setParamTex("tTexture"_sp, &texture->getTexture());
    rux::Render::setParamTex("tColorMap"_sp, &mColorMaps[size_t(colorMapIndex)]->getTexture());
    rux::Render::setParam4f("uMultipliers"_sp, multipliers);
    rux::Render::setParam4i("uOrder"_sp, order);
    rux::Render::setParamSamp("sCanvas"_sp, sampler);
    canvasquad::draw(rect);
    return true;
}

bool PreviewInputSurface::drawComparison(TextureResource* texture, const GUIRect& rect, float gammaValue,
                                         float lowValue, float highValue, bool overlay) const
{
    const rux::Sampler* sampler = getCanvasSampler();
    // The explicitly set map wins, then the last one added. With neither there is nothing to
    // colour the difference with, and the function returns false.
    SmartReference<TextureResource> map = comparisonColorMap ? comparisonColorMap
                                          : mColorMaps.empty() ? SmartReference<TextureResource>()
                                                               : mColorMaps.back();
    if (!texture || !mReference.texture || !map || !sampler || !canvasquad::bind(mDiffShader.get()))
        return false;
    int gray = 0, twoChannel = 0;
    channelFlags(texture, gray, twoChannel);
    rux::Render::setParam1f("uGamma"_sp, gammaValue);
    rux::Render::setParam1f("uLow"_sp, lowValue);
    rux::Render::setParam1f("uHigh"_sp, highValue);
    rux::Render::setParam1i("uLinearData"_sp, getDisplayLinearGamma() ? 1 : 0);
    rux::Render::setParam1i("uGray"_sp, gray);
    rux::Render::setParam1i("uTwoChannel"_sp, twoChannel);
    rux::Render::setParamTex("tTexture"_sp, &texture->getTexture());
    rux::Render::setParamTex("tReference"_sp, &mReference.texture->getTexture());
    rux::Render::setParam4f("uMultipliers"_sp, channelColor);
    rux::Render::setParamSamp("sCanvas"_sp, sampler);
    rux::Render::setParam1f("uTolerance"_sp, Preferences::Global.imageviewer_diffTolerance);
    rux::Render::setParam1i("uMode"_sp, Preferences::Global.imageviewer_diffMode);
    rux::Render::setParamTex("tColorMap"_sp, &map->getTexture());
    rux::Render::setParam1i("uOverlay"_sp, overlay ? 1 : 0);
    canvasquad::draw(rect);
    return true;
}

void PreviewInputSurface::drawSparseGrid(const GUIRect& rect) const
{
    GUIRect visible = rect;
    visible.clipToParent(getBounds());
    if (visible.getWidth() <= 0.0f || visible.getHeight() <= 0.0f)
        return;
    // Two tones, so the grid shows over light and dark images alike.
    GUIDraw::begin(nullptr, GUIDraw::FillStandard);
    // The 15 inner lines cut the picture into 16 parts each way. Positions come from the unclipped
    // rectangle, so the lines move with zoom and pan; only their ends are cut to the visible part.
    for (int i = 1; i < 16; ++i) {
        const float x = rect.getX0() + rect.getWidth() * float(i) / 16.0f;
        const float y = rect.getY0() + rect.getHeight() * float(i) / 16.0f;
        if (x >= visible.getX0() && x <= visible.getX1()) {
            GUIDraw::line(x + 1.0f, visible.getY0(), x + 1.0f, visible.getY1(), 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
            GUIDraw::line(x, visible.getY0(), x, visible.getY1(), 1.0f, 1.0f, 1.0f, 0.0f, 1.0f);
        }
        if (y >= visible.getY0() && y <= visible.getY1()) {
            GUIDraw::line(visible.getX0(), y - 1.0f, visible.getX1(), y - 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
            GUIDraw::line(visible.getX0(), y, visible.getX1(), y, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f);
        }
    }
    GUIDraw::end();
}

void PreviewInputSurface::drawMeta() const
{
    Font font = getFont();
    font.setSize(16.0f);
    const float x = getBounds().getX0() + 16.0f;
    const float y = getBounds().getY1() - 32.0f;
    const float width = font.getStringWidth(mMeta.c_str());
    GUIDraw::begin(nullptr, GUIDraw::FillStandard);
    // Four nested boxes, each one unit smaller on every side, build up a soft edge: with ordinary
    // alpha blending the rim is covered by 0.25 and the middle by 1 - 0.75^4, about 0.68.
    for (int i = 0; i < 4; ++i) {
        const float inset = float(i);
        GUIRect box(x - 4.0f + inset, y - 4.0f + inset, x + width + 4.0f - inset, y + 20.0f - inset);
        box.setColor(0.0f, 0.0f, 0.0f, 0.25f);
        GUIDraw::rect(box);
    }
    GUIDraw::end();
    // One device pixel in canvas units, for example 0.5 at a pixel ratio of 2. The lower bound
    // avoids a division by zero.
    const float pixel = 1.0f / std::max(GUIDraw::getPixelRatio(), 1e-3f);
    const auto printAt = [&font, this](float px, float py) {
        const float at[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, px, py, 0, 1};
        rux::Mat::push(at);
        font.print(mMeta.c_str());
        rux::Mat::pop();
    };
    font.setColor(0.05f, 0.05f, 0.05f, 1.0f);
    printAt(x, y);
    font.setColor(0.75f, 0.75f, 0.75f, 1.0f);
    printAt(x - pixel, y + pixel);
}

void PreviewInputSurface::drawSelf() const
{
    GUIRect r = getCanvasRect();
    r.shift(getBounds().getX0(), getBounds().getY0());
    const GUIRect& clip = getBounds();
    if (mChecker && mChecker->pointWidth() > 0.0f && mChecker->pointHeight() > 0.0f) {
        GUIRect checker = r;
        // The repeat count follows the drawn size, so the checks keep their size on screen while
        // the picture zooms: 200 units with a 50 unit tile give 4 repeats. It is worked out for
        // the whole picture and so must be set before clipping.
        checker.setTexCoord(0.0f, 0.0f, r.getWidth() / mChecker->pointWidth(), r.getHeight() / mChecker->pointHeight());
        checker.clipToParent(clip);
        GUIDraw::begin(mChecker.get(), GUIDraw::FillSRGB);
        GUIDraw::rect(checker);
        GUIDraw::end();
    }
    TextureResource* shown = getFirstTexture();
    if (shown) {
        GUIRect image = r;
        image.clipToParent(clip);
        // This blend mode is meant for the picture alone; mode 1 is set again before the grid,
        // wireframe and metadata are drawn.
        GUIDraw::setBlend(blendTextures ? 2 : 0);
        const bool device = canvasquad::deviceDrawing();
        if (mReference.texture && mCompareView == 0) {
            if (!device || !drawComparison(shown, image, gamma, low, high, false))
                drawPlain(shown, image);
        } else {
            // From here on shown is the reference, so the wireframe below takes its tile from the
            // reference as well.
            if (mReference.texture && mCompareView == 1)
                shown = mReference.texture.get();
            if (!device || !drawAdjusted(shown, image))
                drawPlain(shown, image);
        }
        GUIDraw::setBlend(1);
    }
    if (showSparseGrid)
        drawSparseGrid(r);
    if (wireframeSource) {
        // Mesh UVs of the shown tile's cell land on the unit square.
        const uint32_t tile = shown ? shown->getTileIndex() : 0;
        // The index counts ten tiles to a row, so index 12 shifts the mesh by -2 and -1. Without a
        // picture the index is 0 and nothing shifts.
        drawWireframe(Vec2{-float(tile % 10), -float(tile / 10)});
    }
    if (!mMeta.empty() && overlayMetadata)
        drawMeta();
}

void PreviewInputSurface::setImageFlags(uint32_t flags)
{
    // Both fields carry the same choice, one inverted, so the flags have to be changed through
    // here to keep them in step.
    mFlags = flags;
    dualChannelAsGray = (flags & kRespectRG) == 0;
}

// Clears the picture and the data tied to it. The reference, colour maps, flags and view stay for
// the next texture.
void PreviewInputSurface::showNothing()
{
    setTexture(SmartReference<TextureResource>());
    mMeta.clear();
    mSparse = SparseData_t<16, 16>();
}

// The pointer is borrowed: the local set reference ends on return, so the texture must be kept
// alive by the surface or another owner while it is used. Null entries are skipped.
TextureResource* PreviewInputSurface::getFirstTexture() const
{
    const SmartReference<TextureResourceSet> set = getDisplayTextures();
    if (!set)
        return nullptr;
    for (const SmartReference<TextureResource>& texture : set->getEntries())
        if (texture)
            return texture.get();
    return nullptr;
}

}  // namespace qorv
