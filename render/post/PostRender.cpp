/*
 * Turns an effect description and an input texture into the finished picture: a two-pass bloom,
 * one composite draw that applies the colour work and grain, and dirt sprites blended on top.
 * Plain calculations first reduce the effect to a shader key, uniform values, bloom passes and
 * seeded random placements; the renderer then only uploads and draws them. Each frame must create
 * missing device objects, then match the shaders to the effect, then draw, because later steps
 * rely on what the earlier ones left in the members. The seed is the only source of randomness for
 * grain and dirt, so equal effects give equal placements.
 */
#include "render/post/PostRender.h"

#include "image/texture/TextureResource.h"
#include "render/post/LocalLaplacianFilter.h"
#include "render/post/PostEffect.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/TextureDesc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace qorv {

using namespace rux::literals;

namespace {

constexpr float kPi = 3.14159265358979f;

void identity(float m[16])
{
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Column-major product a x b.
void multiply(const float a[16], const float b[16], float out[16])
{
    // The result is built in a local array and copied at the end, so out may be the same matrix as
    // a or b.
    float r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    std::memcpy(out, r, sizeof(r));
}

void translation(float x, float y, float m[16])
{
    identity(m);
    m[12] = x;
    m[13] = y;
}

// About the z axis, counter-clockwise for positive degrees.
void rotationZ(float degrees, float m[16])
{
    identity(m);
    const float a = degrees * kPi / 180.0f;
    m[0] = std::cos(a);
    m[1] = std::sin(a);
    m[4] = -std::sin(a);
    m[5] = std::cos(a);
}

// Gives null both when the resource cannot be created and when it turns out to be of another type,
// which makes the static cast below valid. The returned reference keeps the resource alive.
SmartReference<TextureResource> loadTexture(const char* path, const rux::TextureDesc& desc)
{
    SmartReference<Resource> r = TextureResource::create(path, desc, 0, true);
    if (!r || r->getType() != TextureResource::kType)
        return nullptr;
    return SmartReference<TextureResource>(static_cast<TextureResource*>(r.get()));
}

// Folds "no resource" and "no usable device texture yet" into one null, so callers need a single
// test before they bind a fallback or skip the draw.
const rux::Texture* deviceTexture(const TextureResource* t)
{
    return t && t->getTexture().valid(false) ? &t->getTexture() : nullptr;
}

// Finalizes on demand at each use, so a shader that is not ready just yields null and the caller
// leaves out its pass for that frame.
rux::Shader* postShaderReady(ShaderResource* shader)
{
    return shader && shader->finalize() ? &shader->getShader() : nullptr;
}

}  // namespace

// ---- Random choices ----

namespace postrandom {

constexpr uint32_t kModulus = 2147483647u;  // 2^31 - 1

MinStd::MinStd(uint32_t seed)
{
    // The state has to stay within 1 to 2^31 - 2. Zero would multiply to zero for ever, so a seed
    // of 0 or of exactly 2147483647 starts at 1 instead.
    mState = seed % kModulus;
    if (mState == 0)
        mState = 1;
}

uint32_t MinStd::next()
{
    // The product needs 64 bits: a state near 2^31 times 48271 overflows 32. The modulus is prime,
    // so a nonzero state never becomes zero.
    mState = (uint32_t)((uint64_t)mState * 48271u % kModulus);
    return mState;
}

// Draws an unbiased value in 0 to range - 1 by rejection, so the number of generator steps used
// varies. A range of 0 or 1 returns 0 without using a step. Expects range at or below 2^30, so
// that at least one whole span fits under the limit.
uint32_t MinStd::uniform(uint32_t range)
{
    if (range <= 1)
        return 0;
    const uint32_t bits = (uint32_t)std::bit_width(range - 1);  // ceil(log2 range)
    const uint32_t span = 1u << bits;
    const uint32_t limit = (kModulus - 1) / span * span;  // largest multiple not above 2^31 - 2
    for (;;) {
        // Shifts the output to start at 0. For range 10 the span is 16 and the limit 2147483632:
        // larger values would favour the low remainders and are redrawn, and so are remainders 10
        // to 15.
        const uint32_t x = next() - 1;
        if (x >= limit)
            continue;
        const uint32_t j = x % span;
        if (j < range)
            return j;
    }
}

// Shuffles the sprite numbers with a generator of its own, so it takes no steps from the one that
// places the grain and dirt. The result holds each number once.
void dirtPermutation(uint32_t seed, int out[kDirtSprites])
{
    for (int i = 0; i < kDirtSprites; ++i)
        out[i] = i;
    MinStd rng(seed);
    // Position p swaps with itself or a later one, so the settled front part is not touched again.
    // The last position has no choice left and draws nothing.
    for (int p = 0; p + 1 < kDirtSprites; ++p) {
        const uint32_t j = rng.uniform((uint32_t)(kDirtSprites - p));
        if (j != 0)
            std::swap(out[p], out[p + (int)j]);
    }
}

uint64_t Lcg::value64()
{
    // Joins the upper 16 bits of four successive steps, the first ending up in the most
    // significant place. Each call therefore advances the generator by exactly four steps.
    uint64_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 16) | (step() >> 16);
    return v;
}

// Works out everything random about one frame from the effect's seed. The order and number of
// generator steps are part of the result: adding, dropping or moving one changes the look of every
// existing seed. Without grain the identity matrices go back as they are.
Frame computeFrame(const PostEffect& effect)
{
    Frame frame;
    identity(frame.grainTransform);
    for (float* m : frame.transforms)
        identity(m);
    if (effect.filmGrainMode == 0)
        return frame;
    Lcg lcg(effect.filmGrainSeed);

    // Four steps whatever the density, so the grain placement after them does not depend
    // on it. Densities below 1 (also NaN) give no dirt; above 1000 they are the same as
    // 1000 (already far past the cap), which keeps int() defined.
    const uint64_t v = lcg.value64();
    const float density = effect.filmGrainDirtDensity;
    if (density >= 1.0f) {
        // The count spreads evenly around d by k on either side. Density 100 gives d = 100 and k =
        // 75, so v % 151 adds 0 to 150 and the count is 25 to 175 before the cap. Density 1 gives
        // k = 0 and exactly one sprite.
        const int d = (int)std::min(density, 1000.0f);
        const int k = (int)(0.75f * std::min(density, 1000.0f));
        const int64_t count = (int64_t)d - k + (int64_t)(v % (uint64_t)(2 * k + 1));
        frame.dirtCount = (int)std::clamp<int64_t>(count, 0, kMaxDirt);
    }

    uint32_t s[4];
    for (uint32_t& x : s)
        x = lcg.step();
    // One step picks an offset between -16 and 16 and another shrinks it, so small shifts are more
    // frequent than large ones. Units of 0.75 and 0.5 give (24 - 16) * 0.5 = 4.
    const float tx = (32.0f * Lcg::unit(s[1]) - 16.0f) * Lcg::unit(s[0]);
    const float ty = (32.0f * Lcg::unit(s[3]) - 16.0f) * Lcg::unit(s[2]);
    const uint64_t turn = lcg.value64() % 5;
    float t[16], r[16];
    translation(tx, ty, t);
    rotationZ(90.0f * (float)turn, r);
    // With column vectors the right factor acts first: the pattern is turned about its origin and
    // then shifted. Swapping the factors would turn the shift as well.
    multiply(t, r, frame.grainTransform);

    if (frame.dirtCount > 0 && effect.filmGrainDirtSize > 0.0f) {
        int permutation[kDirtSprites];
        dirtPermutation(effect.filmGrainSeed, permutation);
        const float size = effect.filmGrainDirtSize;
        // Blends the base size from 0.015 at size 0 to 0.035 at size 1. Each sprite then gets
        // between one and three times that: size 0.5 gives S = 0.025 and scales from 0.025 to
        // 0.075.
        const float S = 0.015f * (1.0f - size) + 0.035f * size;
        for (int i = 0; i < frame.dirtCount; ++i) {
            // All five steps are taken up front in separate declarators, which fixes their order.
            // Calls placed inside the argument lists below could be evaluated in either order.
            const uint32_t a = lcg.step(), b = lcg.step(), c = lcg.step(), d = lcg.step(), e = lcg.step();
            const float scale = S + 2.0f * S * Lcg::unit(a);
            const float angle = 720.0f * Lcg::unit(c) - 360.0f;
            float tr[16], rot[16], sc[16], tmp[16];
            translation(2.0f * Lcg::unit(d) - 1.0f, 2.0f * Lcg::unit(e) - 1.0f, tr);
            rotationZ(-angle, rot);  // about (0, 0, -1)
            identity(sc);
            sc[0] = sc[5] = scale;
            multiply(tr, rot, tmp);
            multiply(tmp, sc, frame.transforms[i]);
            // Element 15 would be 1 in such a matrix. It carries the sprite's strength instead,
            // between half and all of the effect's dirt intensity, so a reader must not treat the
            // array as a plain transform.
            frame.transforms[i][15] = effect.filmGrainDirtIntensity * (0.5f + 0.5f * Lcg::unit(b));
            // The sprites of a frame take successive entries of the shuffle, so no two share a
            // number. This needs kMaxDirt to be no larger than kDirtSprites.
            frame.indices[i] = permutation[i];
        }
    }
    return frame;
}

}  // namespace postrandom

// ---- Permutation and parameters ----

PostShaderKey PostShaderKey::from(const PostRenderOptions& options, const PostEffect& e)
{
    // The key holds only on/off facts and modes, not amounts, so moving a slider from one nonzero
    // value to another keeps the current shader while crossing zero builds another.
    PostShaderKey k;
    k.toneMap = e.toneMap;
    k.filmGrainMode = e.filmGrainMode;
    k.bloom = e.bloomColor.w > 0.0f &&
              e.bloomColor.x * e.bloomColor.x + e.bloomColor.y * e.bloomColor.y + e.bloomColor.z * e.bloomColor.z > 0.0f;
    k.sharpen = e.sharpen > 0.0f;
    k.curves = !e.colorCurve.isIdentity();
    k.distortion = e.barrel != 0.0f || e.chromaticAberration.w != 0.0f;
    k.clarity = e.clarity != 0.0f;
    k.highlightsShadows = e.highlights != 0.0f || e.shadows != 0.0f || e.midtones != 0.0f;
    k.dither = options.dither;
    return k;
}

// Translates the key into what the shader is compiled with, clearing the lists first so that desc
// can be reused. Clarity adds nothing here; alloc() reads that flag to create its filter.
void PostShaderKey::describe(ShaderResourceDesc& desc) const
{
    static const char* const kTone[5] = {nullptr, "toneReinhard", "toneHejl", "toneACES", "toneAgX"};
    desc.subroutines.clear();
    desc.defines.clear();
    if (filmGrainMode != 0)
        desc.subroutines.push_back({"filmgrainTexture", {}});
    // The bounds keep the null entry at index 0 out of the list. Mode 0 or an unknown mode selects
    // no tone subroutine.
    if (toneMap >= 1 && toneMap <= 4)
        desc.subroutines.push_back({kTone[toneMap], {}});
    if (dither)
        desc.subroutines.push_back({"ditherLdsBlueNoise", {}});
    const std::pair<bool, const char*> flags[] = {{sharpen, "SHARPEN"},
                                                  {bloom, "BLOOM"},
                                                  {curves, "CURVES"},
                                                  {distortion, "DISTORTION"},
                                                  {highlightsShadows, "HIGHLIGHTS_SHADOWS"}};
    for (const auto& f : flags)
        if (f.first)
            desc.defines.push_back({f.second, ""});
}

PostParams PostParams::from(const PostEffect& e, uint32_t width, uint32_t height, float cropX, float cropY)
{
    PostParams p{};
    const float s = e.chromaticAberration.w;
    p.distortionAmount[0] = e.chromaticAberration.x * s * 0.02f;
    p.distortionAmount[1] = e.chromaticAberration.y * s * 0.02f;
    p.distortionAmount[2] = e.chromaticAberration.z * s * 0.02f;
    // The two directions are scaled differently: a barrel of -0.4 becomes -0.3, while 0.4 becomes
    // 0.08.
    p.distortionAmount[3] = e.barrel * (e.barrel < 0.0f ? 0.75f : 0.2f);
    for (int c = 0; c < 3; ++c) {
        // Read as x * scale + bias, the two values below equal E * (P + C * (x - P)): contrast C
        // stretches colours about the pivot P, and brightness E multiplies the result. At x = P
        // the outcome is E * P whatever the contrast.
        const float E = e.brightness[c] * e.brightness.w;
        const float C = e.contrast[c] * e.contrast.w;
        const float P = e.bias[c] * e.bias.w;
        p.bloomColor[c] = e.bloomColor[c] * e.bloomColor.w;
        p.scale[c] = E * C;
        p.bias[c] = E * P * (1.0f - C);
        p.saturation[c] = e.saturation[c] * e.saturation.w;
    }
    p.highlights = e.getHighlights();
    p.highlightsScale = std::pow(2.0f, e.highlights);
    p.shadows = e.getShadows();
    p.midtones = e.getMidtones();
    p.sharpness[0] = e.sharpen;
    p.sharpness[1] = 0.25f * e.sharpen;
    p.sharpness[2] = e.sharpenLimit;
    const float W = (float)std::max(width, 1u), H = (float)std::max(height, 1u);
    p.sharpenKernel[0] = 1.0f / W;
    p.sharpenKernel[1] = 0.0f;
    p.sharpenKernel[2] = 0.0f;
    p.sharpenKernel[3] = 1.0f / H;
    // The longer side of the cropped picture becomes 1 and the other its fraction: 1920 x 1080
    // without crop gives 1, 0.5625, 0.5 and 0.28125. The tiny floor on m avoids a division by zero
    // when both crops are 0.
    const float w = cropX * W, h = cropY * H;
    const float m = std::max(std::max(w, h), 1e-6f);
    p.vignetteAspect[0] = w / m;
    p.vignetteAspect[1] = h / m;
    p.vignetteAspect[2] = w / (2 * m);
    p.vignetteAspect[3] = h / (2 * m);
    const float t = e.vignette.w;
    // A white vignette colour or a zero strength makes all three values 0. Black at full strength
    // gives 2.
    p.vignette[0] = (1.0f - e.vignette.x) * 2 * t;
    p.vignette[1] = (1.0f - e.vignette.y) * 2 * t;
    p.vignette[2] = (1.0f - e.vignette.z) * 2 * t;
    p.vignette[3] = e.vignetteCurve;
    return p;
}

// Plans the two blur directions. A false return means there is no bloom and leaves out unwritten,
// so callers must test it before reading a pass.
bool bloomPasses(const PostEffect& e, uint32_t width, uint32_t height, BloomPass out[2])
{
    if (e.bloomColor.w <= 0.0f || !(e.bloomColor.x > 0.0f || e.bloomColor.y > 0.0f || e.bloomColor.z > 0.0f))
        return false;
    const float r = std::clamp(2.0f * e.bloomSize, 0.0f, 1.0f);
    const float W = (float)std::max(width, 1u), H = (float)std::max(height, 1u);
    // At least four taps, even for a zero radius, so the division by samples - 1 below cannot hit
    // zero.
    auto taps = [](float n) { return n < 5.0f ? 4 : (int)n; };
    // The horizontal reach is reduced by the aspect ratio so the blur covers equal distances on
    // screen both ways. A bloom size of 0.25 on 1920 x 1080 gives r = 0.5, a step of 0.28125 with
    // 540 taps, then a step of 0.5 with 128 taps.
    out[0].step[0] = H / W * r;
    out[0].step[1] = 0.0f;
    out[0].samples = taps(std::floor(r * H));
    out[1].step[0] = 0.0f;
    out[1].step[1] = r;
    out[1].samples = taps(std::floor(256.0f * r));
    for (int i = 0; i < 2; ++i) {
        // Maps tap numbers 0 to samples - 1 onto -0.5 to 0.5, which centres the taps on the pixel.
        out[i].scaleBias[0] = 1.0f / (float)(out[i].samples - 1);
        out[i].scaleBias[1] = -0.5f;
    }
    return true;
}

// ---- Dither ----

Dither::Dither()
{
    rux::TextureDesc desc;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 1;
    mNoise = loadTexture("data/texture/noise/bluenoise256.dds", desc);
}

Dither::~Dither() = default;

// Advances the frame number on each call, so call it once per composite draw. Without a noise
// texture it leaves the sampler untouched, and the caller must have bound something there
// beforehand.
void Dither::bind(const float amplitude[3])
{
    const float params[4] = {(float)mFrame, amplitude[0], amplitude[1], amplitude[2]};
    rux::Render::setParam4f("uDitherLdsParams"_sp, params);
    ++mFrame;
    if (const rux::Texture* t = deviceTexture(mNoise.get()))
        rux::Render::setParamTex("tDitherLdsBlueNoise"_sp, t);
}

// ---- The chain ----

PostRender::PostRender()
{
    // A failure here is not fatal, because present() asks again before it draws. The alloc() call
    // below prepares the shaders for a default effect ahead of the first frame.
    makeDeviceResources();
    mBlack = loadTexture("data/texture/black.tga", rux::TextureDesc());
    PostEffect defaults;
    alloc(PostRenderOptions(), defaults);
}

// Can be called any number of times: each object is tested first, so a repeat creates only what is
// still missing. False comes from the quad buffer or a bloom texture and leaves the objects made
// so far in place.
bool PostRender::makeDeviceResources()
{
    if (!mQuad.valid(false)) {
        // The vertices are only corner numbers, stored as floats: two triangles, 0-1-3 and 1-2-3.
        // The positions come from the uniforms drawQuad() sets, so one buffer serves every
        // rectangle.
        const float corners[6] = {0, 1, 3, 1, 2, 3};
        rux::BufferDesc quad;
        quad.data = corners;
        quad.size = sizeof(corners);
        quad.type = rux::BUFFER_VERTEX;
        if (!mQuad.create(quad))
            return false;
        rux::VertexLayoutDesc layout;
        layout.add(0, rux::VERTEX_FORMAT_FLOAT, 0);
        layout.strides[0] = 4;
        mQuadLayout.create(layout, &mQuad);
    }
    rux::TextureDesc bloom;
    // The size is fixed and independent of the input, so a change of resolution does not recreate
    // these textures.
    bloom.width = bloom.height = kBloomSize;
    // Half floats: the device cannot be relied on to render to R11G11B10.
    bloom.format = rux::PIXEL_FORMAT_RGBA_FLOAT16;
    bloom.renderTarget = true;
    bloom.sampler.wrap[0] = bloom.sampler.wrap[1] = bloom.sampler.wrap[2] = 0;
    for (int i = 0; i < 2; ++i) {
        if (mBloomTextures[i].valid(false))
            continue;
        if (!mBloomTextures[i].create(bloom))
            return false;
        mBloomOutputs[i].create(&mBloomTextures[i], nullptr);
    }
    if (!mDirtBlend.valid(false)) {
        // The sprite's alpha says how much of the picture survives beneath it, and its colour is
        // added on top. Colour 0.1 with alpha 0.6 over 0.5 gives 0.1 + 0.3 = 0.4.
        rux::BlendStateDesc blend;
        blend.blendEnable = 1;
        blend.srcColor = rux::BLEND_ONE;
        blend.dstColor = rux::BLEND_SRC_ALPHA;
        blend.srcAlpha = rux::BLEND_ONE;
        blend.dstAlpha = rux::BLEND_ZERO;
        blend.writeMask = 0x07;
        mDirtBlend.create(blend);
    }
    if (!mDirtRaster.valid(false)) {
        rux::RasterStateDesc raster;
        raster.fillMode = 1;
        raster.cullMode = 1;
        raster.polyWinding = 0;
        mDirtRaster.create(raster);
    }
    return true;
}

PostRender::~PostRender() = default;

// Brings shaders and buffers in line with the effect, creating the optional ones at first need. It
// runs every frame, so anything added here must be skipped when it already exists.
void PostRender::alloc(const PostRenderOptions& options, const PostEffect& effect)
{
    const PostShaderKey key = PostShaderKey::from(options, effect);
    // A missing shader is requested again even if the key is unchanged. Otherwise only a changed
    // key causes a rebuild, which also replaces the dither object and so restarts its frame
    // number.
    if (!mPost || !(key == mKey)) {
        ShaderResourceDesc desc;
        key.describe(desc);
        mDither = key.dither ? SmartReference<Dither>(new Dither()) : nullptr;
        mPost = ShaderResource::create("data/shader/post/post2In.vert", "data/shader/post/post.frag", desc);
        mKey = key;
        ++mPostBuilds;
    }
    if (key.clarity && !mClarity)
        mClarity = new LocalLaplacianFilter();
    if ((options.cropX < 1.0f || options.cropY < 1.0f) && !mBlit)
        mBlit = ShaderResource::create("data/shader/post/post.vert", "data/shader/post/simpleBlit.frag",
                                       ShaderResourceDesc());
    if (!mBloom) {
        ShaderResourceDesc desc;
        desc.defines = {{"BLOOM_SAMPLES", "64"}};
        mBloom = ShaderResource::create("data/shader/post/post.vert", "data/shader/post/bloom.frag", desc);
    }
    // Turning grain off frees the sprite buffers but keeps the dirt texture and its shader. The
    // early return means that code needed without grain has to stand above this point.
    if (effect.filmGrainMode == 0) {
        mSpriteIndices.destroy();
        mSpriteTransforms.destroy();
        return;
    }
    if (!mDirt) {
        rux::TextureDesc desc;
        desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 0;
        mDirt = loadTexture("data/texture/grain/dirt.tga", desc);
    }
    if (!mGrainShader)
        mGrainShader = ShaderResource::create("data/shader/post/grainquad.vert", "data/shader/post/grainquad.frag",
                                              ShaderResourceDesc());
    // Sized for all slots rather than for the current count, so the number of sprites can change
    // without a new buffer. A slot takes one 32-bit index here and one 4 x 4 float matrix, 64
    // bytes, below.
    if (!mSpriteIndices.valid(false)) {
        rux::BufferDesc desc;
        desc.size = postrandom::kDirtSlots * 4;
        desc.shaderStride = 4;
        desc.type = rux::BUFFER_SHADER;
        mSpriteIndices.create(desc);
    }
    if (!mSpriteTransforms.valid(false)) {
        rux::BufferDesc desc;
        desc.size = postrandom::kDirtSlots * 64;
        desc.shaderStride = 64;
        desc.type = rux::BUFFER_SHADER;
        mSpriteTransforms.create(desc);
    }
}

namespace {

// The texture v of a quad corner at the bottom (v = 0) or top (v = 1) of the picture.
// Every image the chain reads was rendered, so its first row is the top of the picture
// where the device puts the texture origin at the top left.
float pictureV(float v) { return rux::Render::getContext().textureOriginTopLeft ? 1.0f - v : v; }

}  // namespace

void PostRender::drawQuad(const float rect[4])
{
    // The rectangle is ordered left, right, bottom, top, in clip space. Corners run from bottom
    // left through bottom right and top right to top left, and coords must follow the same order.
    const float x0 = rect[0], x1 = rect[1], y0 = rect[2], y1 = rect[3];
    const float positions[16] = {x0, y0, 0.5f, 1, x1, y0, 0.5f, 1, x1, y1, 0.5f, 1, x0, y1, 0.5f, 1};
    const float bottom = pictureV(0), top = pictureV(1);
    const float coords[16] = {0, bottom, 0, 1, 1, bottom, 0, 1, 1, top, 0, 1, 0, top, 0, 1};
    rux::Render::setParam4f("uPositions"_sp, positions, 4);
    rux::Render::setParam4f("uTexCoords"_sp, coords, 4);
    rux::Render::setVertexLayout(&mQuadLayout);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(6);
}

void PostRender::drawQuadPart(const float rect[4], float ox, float oy)
{
    const float bottom = pictureV(oy), top = pictureV(1 - oy);
    const float coords[16] = {ox, bottom, 0, 1, 1 - ox, bottom, 0, 1, 1 - ox, top, 0, 1, ox, top, 0, 1};
    rux::Render::setParam4f("uInTexCoords"_sp, coords, 4);
    drawQuad(rect);
}

// With reuse the second texture is handed back as an earlier call left it, so the caller must know
// that it still fits the input. If bloom is off or cannot be drawn the black texture is returned,
// which is null when its file is not available.
const rux::Texture* PostRender::generateBloomImage(const rux::Texture* input, const PostEffect& effect, bool reuse)
{
    if (reuse)
        return &mBloomTextures[1];
    const rux::Texture* black = deviceTexture(mBlack.get());
    BloomPass passes[2];
    rux::Shader* shader = postShaderReady(mBloom.get());
    if (!bloomPasses(effect, input->getDesc().width, input->getDesc().height, passes) || !shader ||
        !mBloomOutputs[1].valid(false))
        return black;
    const float full[4] = {-1, 1, -1, 1};
    // The first pass reads the input and writes texture 0, the second reads that and writes
    // texture 1. Neither samples the texture it is drawing to.
    const rux::Texture* sources[2] = {input, &mBloomTextures[0]};
    for (int i = 0; i < 2; ++i) {
        rux::Render::setOutput(&mBloomOutputs[i]);
        rux::Render::setShader(shader);
        rux::Render::setParamTex("tInput"_sp, sources[i]);
        rux::Render::setParam2f("uSampleSize"_sp, passes[i].step);
        rux::Render::setParam1i("uSamples"_sp, passes[i].samples);
        rux::Render::setParam2f("uSampleScaleBias"_sp, passes[i].scaleBias);
        drawQuad(full);
    }
    mDrawn.bloom = true;
    return &mBloomTextures[1];
}

// Draws one frame. False means that device buffers or textures are lacking and the frame should be
// asked for again; true also covers the cases with nothing to draw, namely no input, no output or
// a shader that is not ready. Every return after the profile group is pushed has to pop it.
bool PostRender::present(const PostRenderOptions& options, const PostEffect& effect, bool reuseBloom)
{
    mDrawn = Drawn();
    if (!options.input || !options.output)
        return true;
    // What the device refused before (it was out of memory) is asked for again: a frame
    // drawn without its quad, bloom or dirt buffers would be wrong, not just late.
    if (!makeDeviceResources())
        return false;
    rux::Render::pushProfileGroup("Post Render");
    alloc(options, effect);
    // Has to follow alloc(), which creates these buffers when grain is on.
    if (effect.filmGrainMode != 0 && !hasDirtBuffers()) {
        rux::Render::popProfileGroup();
        return false;
    }
    rux::Shader* post = postShaderReady(mPost.get());
    if (!post) {
        rux::Render::popProfileGroup();
        return true;
    }
    if (mKey.clarity && mClarity) {
        LLFOptions llf;
        llf.input = options.input;
        mClarity->evaluate(effect, llf);
    }
    const postrandom::Frame frame = postrandom::computeFrame(effect);

    const float* q = options.quad;
    const bool cropped = options.cropX < 1.0f || options.cropY < 1.0f;
    // A cropped frame first gets the untreated input over the whole quad; the composite then
    // covers only the middle, leaving the plain picture as a border.
    if (cropped) {
        if (rux::Shader* blit = postShaderReady(mBlit.get())) {
            rux::Render::setOutput(options.output);
            rux::Render::setShader(blit);
            rux::Render::setParamTex("tInput"_sp, options.input);
            drawQuad(q);
            mDrawn.blit = true;
        }
    }
    const rux::Texture* bloom = generateBloomImage(options.input, effect, reuseBloom);

    // The bloom passes changed both the output and the shader, so both are set again before the
    // composite.
    rux::Render::setOutput(options.output);
    rux::Render::setShader(post);
    const PostParams p =
        PostParams::from(effect, options.input->getDesc().width, options.input->getDesc().height, options.cropX,
                         options.cropY);
    rux::Render::setParamTex("tInput"_sp, options.input);
    if (bloom)
        rux::Render::setParamTex("tBloom"_sp, bloom);
    const rux::Texture* curves = deviceTexture(effect.colorCurve.getLUT());
    rux::Render::setParamTex("tCurves"_sp, curves ? curves : deviceTexture(mBlack.get()));
    rux::Render::setParam4f("uDistortionAmount"_sp, p.distortionAmount);
    rux::Render::setParam3f("uBloomColor"_sp, p.bloomColor);
    rux::Render::setParam3f("uScale"_sp, p.scale);
    rux::Render::setParam3f("uBias"_sp, p.bias);
    rux::Render::setParam3f("uSaturation"_sp, p.saturation);
    rux::Render::setParam1i("uOpaqueOutput"_sp, options.opaqueOutput ? 1 : 0);
    rux::Render::setParam1f("uHighlights"_sp, p.highlights);
    rux::Render::setParam1f("uHighlightsScale"_sp, p.highlightsScale);
    rux::Render::setParam1f("uShadows"_sp, p.shadows);
    rux::Render::setParam1f("uMidtones"_sp, p.midtones);
    if (mDither) {
        // Without its noise file the dither reads black: no dithering, nothing unbound.
        rux::Render::setParamTex("tDitherLdsBlueNoise"_sp, deviceTexture(mBlack.get()));
        const float amplitude[3] = {1.0f / 256, 1.0f / 256, 1.0f / 256};
        mDither->bind(amplitude);
    }
    rux::Render::setParam3f("uSharpness"_sp, p.sharpness);
    rux::Render::setParam4f("uSharpenKernel"_sp, p.sharpenKernel);
    rux::Render::setParam4f("uVignetteAspect"_sp, p.vignetteAspect);
    rux::Render::setParam4f("uVignette"_sp, p.vignette);
    if (effect.filmGrainMode != 0) {
        SmartReference<TextureResource> grain = effect.loadFilmGrainTexture();
        const rux::Texture* g = deviceTexture(grain.get());
        rux::Render::setParamTex("tFilmGrainNoise"_sp, g ? g : deviceTexture(mBlack.get()));
        const rux::Texture* response = deviceTexture(effect.filmGrainCurve.getLUT());
        rux::Render::setParamTex("tFilmGrainCurves"_sp, response ? response : deviceTexture(mBlack.get()));
        rux::Render::setParam1f("uFilmGrainParams"_sp, 0.25f * effect.filmGrainIntensity);
        rux::Render::setParam44f("uFilmGrainTransform"_sp, frame.grainTransform);
        mDrawn.grain = true;
    }
    // Shrinks the quad about its centre while the texture coordinates are inset to match. On a
    // quad from -1 to 1, a cropX of 0.8 draws from -0.8 to 0.8 and reads 0.1 to 0.9, so the
    // picture lines up with the border copied earlier.
    const float cx = 0.5f * (q[0] + q[1]), cy = 0.5f * (q[2] + q[3]);
    const float rect[4] = {cx + (q[0] - cx) * options.cropX, cx + (q[1] - cx) * options.cropX,
                           cy + (q[2] - cy) * options.cropY, cy + (q[3] - cy) * options.cropY};
    drawQuadPart(rect, 0.5f * (1.0f - options.cropX), 0.5f * (1.0f - options.cropY));

    if (effect.filmGrainMode != 0 && frame.dirtCount > 0 && effect.filmGrainDirtSize > 0.0f)
        drawDirt(options, effect, frame);
    rux::Render::setOutput(nullptr);
    rux::Render::popProfileGroup();
    return true;
}

// Draws over the composite and relies on present() having left the output bound. If a resource is
// missing it returns before changing any state, and the frame simply has no dirt.
void PostRender::drawDirt(const PostRenderOptions& options, const PostEffect&, const postrandom::Frame& frame)
{
    rux::Shader* shader = postShaderReady(mGrainShader.get());
    const rux::Texture* atlas = deviceTexture(mDirt.get());
    if (!shader || !atlas || !mSpriteIndices.valid(false) || !mSpriteTransforms.valid(false))
        return;
    // Copies every slot into 32-bit form and uploads the whole buffers, whatever the count. The
    // instance count of the draw decides how many entries are used.
    uint32_t indices[postrandom::kDirtSlots];
    for (int i = 0; i < postrandom::kDirtSlots; ++i)
        indices[i] = (uint32_t)frame.indices[i];
    mSpriteIndices.bufferData(indices, sizeof(indices));
    mSpriteTransforms.bufferData(frame.transforms, sizeof(frame.transforms));

    const rux::Rect savedScissor = rux::Render::getScissorRect(), savedView = rux::Render::getViewRect();
    // Sprite positions span -1 to 1, so a viewport on the cropped area keeps them inside it. An
    // output 1000 wide with cropX 0.8 starts 100 pixels in and is 800 wide; fractions are cut off.
    rux::Rect r;
    r.x = options.outputX + (uint32_t)((options.outputWidth - options.cropX * options.outputWidth) / 2);
    r.y = options.outputY + (uint32_t)((options.outputHeight - options.cropY * options.outputHeight) / 2);
    r.width = (uint32_t)(options.cropX * options.outputWidth);
    r.height = (uint32_t)(options.cropY * options.outputHeight);
    rux::Render::setViewRect(r);
    rux::Render::setScissorRect(r);
    rux::Render::setShader(shader);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLE_STRIP);
    rux::Render::pushBlendState(&mDirtBlend);
    rux::Render::pushRasterState(&mDirtRaster);
    rux::Render::setParamTex("tDirtSprite"_sp, atlas);
    rux::Render::setParamBuf("bSpriteIndices"_sp, &mSpriteIndices);
    rux::Render::setParamBuf("bQuadTransforms"_sp, &mSpriteTransforms);
    // Height over width of the cropped area, for example 450 / 800 = 0.5625, lets the shader
    // offset the stretch of a non-square viewport. The lower bound of 1 prevents a division by
    // zero.
    const float scale = (options.cropY * options.outputHeight) / std::max(options.cropX * options.outputWidth, 1.0f);
    rux::Render::setParam1f("uScale"_sp, scale);
    // No vertex buffer is used: each sprite is one instance of a four-vertex strip, with its data
    // in the two shader buffers.
    rux::Render::setVertexLayout(nullptr);
    rux::Render::drawInstanced(4, 0, (uint32_t)frame.dirtCount);
    mDrawn.dirt = frame.dirtCount;
    // Puts back the rectangles, the pushed states and the triangle list, so that later draws do
    // not inherit the sprite setup.
    rux::Render::setScissorRect(savedScissor);
    rux::Render::setViewRect(savedView);
    rux::Render::popRasterState();
    rux::Render::popBlendState();
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
}

}  // namespace qorv
