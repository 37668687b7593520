/*
 * Blurs the out-of-focus parts of an image by drawing aperture-shaped sprites at half resolution
 * and blending them back over it. The constructor sets up the blend states and shaders and picks
 * one of two scatter paths, with or without a geometry shader. render() then runs the passes in a
 * fixed order: the prepass feeds the far and near layers, and the combine reads all three.
 * computeConstants() supplies their numbers and must be told the same path the constructor picked.
 * In alpha mode a copy pass comes first and only the output's alpha changes.
 */
#include "render/DepthOfField.h"

#include "core/Units.h"
#include "render/RenderState.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/TextureDesc.h"

#include <cmath>

namespace qorv {

using namespace rux::literals;

namespace {

constexpr float kDofPi = 3.14159265358979f;
constexpr float kFilmHeightMm = 24.0f;

// Gives null for a missing resource or a failed finalize(), so render() can test its shaders
// together before binding anything.
rux::Shader* dofShaderReady(ShaderResource* shader)
{
    return shader && shader->finalize() ? &shader->getShader() : nullptr;
}

// The full-screen passes share one vertex shader; DOF_ALPHA turns the same pixel file into its
// alpha variant.
SmartReference<ShaderResource> twoStage(const char* pixel, bool alpha)
{
    ShaderResourceDesc desc;
    if (alpha)
        desc.defines.push_back({"DOF_ALPHA", ""});
    return ShaderResource::create("data/shader/post/dofComposite.vert", pixel, desc);
}

const TextureResource* apertureTexture(const SceneRenderOptions& options)
{
    return options.dofAperture.getTexture();
}

}  // namespace

DepthOfFieldRender::DepthOfFieldRender()
{
    // Sprites overlap, so each layer sums them in all four channels.
    rux::BlendStateDesc b;
    b.blendEnable = 1;
    b.srcColor = b.dstColor = b.srcAlpha = b.dstAlpha = rux::BLEND_ONE;
    mAdditive.create(b);

    rux::BlendStateDesc copy;
    copy.writeMask = 0x01;
    mCopyAlpha.create(copy);

    // Mask 0x08 confines the alpha combine to the alpha channel, so the output's colour survives
    // that pass.
    rux::BlendStateDesc alphaOnly;
    alphaOnly.writeMask = 0x08;
    mAlphaCombine.create(alphaOnly);

    // The shader's alpha says how much of the sharp image to keep: result = colour + image *
    // alpha. An image value of 0.8 with shader colour 0.3 and alpha 0.25 gives 0.3 + 0.2 = 0.5.
    // Mask 0x07 leaves the output's alpha alone.
    rux::BlendStateDesc combine;
    combine.blendEnable = 1;
    combine.srcColor = rux::BLEND_ONE;
    combine.dstColor = rux::BLEND_SRC_ALPHA;
    combine.srcAlpha = rux::BLEND_ZERO;
    combine.dstAlpha = rux::BLEND_ONE;
    combine.writeMask = 0x07;
    mCombine.create(combine);

    rux::DepthStencilStateDesc ds;
    ds.depthTest = ds.depthWrite = 0;
    ds.stencilEnable = 0;
    mNoDepth.create(ds);

    // Read once, so the rendering context must exist before this object. The flag also decides the
    // sprite grid, primitive type and prepass filter later, which have to match the scatter shader
    // loaded here.
    mFallback = !rux::Render::getContext().geometryShaders;
    mPrepass = twoStage("data/shader/post/dofPrepass.frag", false);
    mAlphaPrepass = twoStage("data/shader/post/dofPrepass.frag", true);
    mCombineShader = twoStage("data/shader/post/dofComposite.frag", false);
    mAlphaCombineShader = twoStage("data/shader/post/dofComposite.frag", true);
    mCopyAlphaShader = twoStage("data/shader/post/dofCopyAlpha.frag", false);
    if (mFallback) {
        mScatter = ShaderResource::create("data/shader/post/dof2.vert", "data/shader/post/dof.frag", ShaderResourceDesc());
    } else {
        const char* paths[rux::kShaderStageCount] = {};
        paths[rux::SHADER_VERTEX] = "data/shader/post/dof.vert";
        paths[rux::SHADER_GEOMETRY] = "data/shader/post/dof.geom";
        paths[rux::SHADER_PIXEL] = "data/shader/post/dof.frag";
        mScatter = ShaderResource::create(paths, ShaderResourceDesc());
    }
}

DepthOfFieldRender::~DepthOfFieldRender() = default;

bool DepthOfFieldRender::willRender(const SceneRenderOptions& options)
{
    // Mode 1 applies to every renderer, mode 2 to every one except renderer 2, the path tracer.
    return options.dofMode == 1 || (options.dofMode == 2 && options.renderer != 2);
}

void DepthOfFieldRender::halfSize(uint32_t width, uint32_t height, uint32_t& w, uint32_t& h)
{
    // The integer steps amount to 4 * ceil(width / 8): 1920 gives 960, 1080 gives 540 and 1081
    // gives 544. Being a multiple of 4, the size divides exactly into the 4 x 4 blocks of the
    // geometry-shader grid.
    w = (width + 7) / 2 / 4 * 4;
    h = (height + 7) / 2 / 4 * 4;
}

DepthOfFieldRender::Constants DepthOfFieldRender::computeConstants(const SceneRenderOptions& options, uint32_t width,
                                                                   uint32_t height, float bokehScale, bool threeStage,
                                                                   bool topOrigin)
{
    Constants c;
    halfSize(width, height, c.halfWidth, c.halfHeight);
    // With a geometry shader one point stands for a 4 x 4 block; otherwise each half-size pixel
    // needs two triangles. A 960 x 540 half size gives 240 * 135 = 32400 points, or 6 * 960 * 540
    // = 3110400 vertices.
    c.gridWidth = threeStage ? c.halfWidth / 4 : c.halfWidth;
    c.gridHeight = threeStage ? c.halfHeight / 4 : c.halfHeight;
    c.verticesPerPass = threeStage ? c.gridWidth * c.gridHeight : 6 * c.gridWidth * c.gridHeight;

    // Millimetres in scene units (mm -> the scene's unit).
    const float u = Units::getConversionFactor(0, (uint32_t)options.units);
    const float f = options.view.getFocalLength(0.0f) * u;
    const float F = options.dofStickyFocus ? options.dofStickyFocusDistance : options.dofFocusDistance;
    const float N = options.dofStop;
    const float filmHeight = kFilmHeightMm * u;
    // K carries the sign of the blur: it is negative while the focus distance exceeds the focal
    // length. With f = 50, F = 2050 and N = 2, K = 2500 / (-2000 * 2) = -0.625. All lengths must
    // be in scene units.
    const float K = f * f / ((f - F) * N);
    c.focusParams[0] = F;
    c.focusParams[1] = K;
    c.focusParams[2] = 1.0f / K;
    c.focusParams[3] = filmHeight;

    const float aspect = c.halfWidth > 0 ? (float)c.halfHeight / (float)c.halfWidth : 1.0f;
    // Dividing by the film height makes the blur relative to the image, whatever the scene's unit.
    // The aspect factor narrows x so that sprites keep their shape on a wide image: 540 / 960 =
    // 0.5625.
    c.bokehSize[0] = aspect * bokehScale / (options.dofAnamorphicRatio * filmHeight);
    c.bokehSize[1] = bokehScale / filmHeight;

    const float r = options.dofAperture.rotation * kDofPi / 180.0f;
    // A 2 x 2 rotation matrix from an angle in degrees; 90 gives about (0, 1, -1, 0).
    c.bokehRotation[0] = std::cos(r);
    c.bokehRotation[1] = std::sin(r);
    c.bokehRotation[2] = -std::sin(r);
    c.bokehRotation[3] = std::cos(r);

    // The 16 pairs of -3, -1, 1 and 3 are the pixel centres of a 4 x 4 block, in half-pixel steps
    // from its middle.
    static const int kOffsets[16][2] = {{1, 1},   {-1, 1},  {1, -1},  {-1, -1}, {3, 3},  {-3, 3},  {3, -3}, {-3, -3},
                                        {3, 1},   {-3, 1},  {3, -1},  {-3, -1}, {1, 3},  {-1, 3},  {1, -3}, {-1, -3}};
    const float J = topOrigin ? -1.0f : 1.0f;
    // The second pair holds the same offset in whole pixels, with y flipped for a top origin: (1,
    // 3) is stored as (1, 3, 0.5, -1.5).
    for (int i = 0; i < 16; ++i) {
        const float x = (float)kOffsets[i][0], y = (float)kOffsets[i][1];
        c.offsets[i][0] = x;
        c.offsets[i][1] = y;
        c.offsets[i][2] = x / 2;
        c.offsets[i][3] = J * y / 2;
    }
    c.fadeParams[0] = -632.0f / filmHeight;
    c.fadeParams[1] = -7.0f;
    return c;
}

bool DepthOfFieldRender::ensureTextures(uint32_t w, uint32_t h)
{
    if (mTextures[0].valid(false) && mTextures[0].getDesc().width == w && mTextures[0].getDesc().height == h)
        return true;
    for (int i = 0; i < 3; ++i) {
        rux::TextureDesc d;
        d.width = (uint16_t)w;
        d.height = (uint16_t)h;
        d.format = rux::PIXEL_FORMAT_RGBA_FLOAT16;
        d.renderTarget = true;
        d.global = false;
        d.sampler.wrap[0] = d.sampler.wrap[1] = d.sampler.wrap[2] = 0;
        const uint8_t filter = i == 0 && !mFallback ? 0 : 1;
        d.sampler.minifyFilter = d.sampler.magnifyFilter = filter;
        if (!mTextures[i].create(d) || !mOutputs[i].create(&mTextures[i], nullptr))
            return false;
    }
    // Counts completed rebuilds only; a call that reuses the textures returns earlier.
    ++mTextureBuilds;
    return true;
}

void DepthOfFieldRender::render(const Scene*, const SceneRenderOptions& options, const Params& params)
{
    // Cleared before any early return, so a skipped render reports 0 vertices.
    mLastScatter = 0;
    if (!willRender(options) || !params.color || !params.depth || !params.output)
        return;
    // Alpha mode needs both the texture and its output; with just one of them the normal colour
    // pass runs.
    const bool alpha = params.alphaTexture && params.alphaOutput;
    rux::Render::pushProfileGroup(alpha ? "DOF (Alpha)" : "DOF");

    const uint32_t W = params.color->getDesc().width, H = params.color->getDesc().height;
    const Constants c = computeConstants(options, W, H, params.bokehScale, !mFallback,
                                         rux::Render::getContext().textureOriginTopLeft);
    rux::Shader* prepass = dofShaderReady(alpha ? mAlphaPrepass.get() : mPrepass.get());
    rux::Shader* scatter = dofShaderReady(mScatter.get());
    rux::Shader* combine = dofShaderReady(alpha ? mAlphaCombineShader.get() : mCombineShader.get());
    rux::Shader* copyAlpha = alpha ? dofShaderReady(mCopyAlphaShader.get()) : nullptr;
    const TextureResource* aperture = apertureTexture(options);
    const rux::Texture* apertureTex =
        aperture && aperture->getTexture().valid(false) ? &aperture->getTexture() : nullptr;
    // A half size of 0 (images under 2 pixels) or a missing shader leaves the image as it is.
    if (c.halfWidth == 0 || c.halfHeight == 0 || !prepass || !scatter || !combine || (alpha && !copyAlpha) ||
        !apertureTex || !ensureTextures(c.halfWidth, c.halfHeight)) {
        // Nothing but the profile group has been pushed yet, so it is all this exit has to undo.
        rux::Render::popProfileGroup();
        return;
    }
    if (!mSampler.valid()) {
        rux::SamplerDesc s;
        s.minifyFilter = s.magnifyFilter = 1;
        s.wrap[0] = s.wrap[1] = s.wrap[2] = 0;
        mSampler.create(s);
    }
    rux::Render::pushDepthStencilState(&mNoDepth);
    // No vertex data is bound: the shaders have to build positions themselves, and draw(6) is two
    // triangles.
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);

    // Saves the alpha first, so the combine can read it from alphaTexture while it writes the
    // alpha of the output.
    if (alpha) {
        rux::Render::pushBlendState(&mCopyAlpha);
        rux::Render::setOutput(params.alphaOutput);
        rux::Render::setShader(copyAlpha);
        rux::Render::setParamTex("tInput"_sp, params.color);
        rux::Render::draw(6);
        rux::Render::popBlendState();
    }

    const float pixelSize[2] = {1.0f / (float)W, 1.0f / (float)H};
    rux::Render::setOutput(&mOutputs[0]);
    rux::Render::setShader(prepass);
    rux::Render::setParamTex("tInput"_sp, params.color);
    rux::Render::setParamTex("tDepthInput"_sp, params.depth);
    rux::Render::setParam4f("uFocusParams"_sp, c.focusParams);
    rux::Render::setParam2f("uPixelSize"_sp, pixelSize);
    rux::Render::draw(6);

    const float blurSize[4] = {(float)c.halfWidth, (float)c.halfHeight, 1.0f / (float)c.halfWidth,
                               1.0f / (float)c.halfHeight};
    const float spriteGrid[4] = {(float)c.gridWidth, (float)c.gridHeight, 1.0f / (float)c.gridWidth,
                                 1.0f / (float)c.gridHeight};
    // Four corners, each a position from -1 to 1 followed by its texture coordinate, (position +
    // 1) / 2: (-1, 1) goes with (0, 1).
    static const float kCorners[16] = {1, 1, 1, 1, -1, 1, 0, 1, 1, -1, 1, 0, -1, -1, 0, 0};
    rux::Render::setShader(scatter);
    rux::Render::setParamTex("tInput"_sp, &mTextures[0]);
    rux::Render::setParamTex("tAperture"_sp, apertureTex);
    rux::Render::setParam4f("uBlurSize"_sp, blurSize);
    rux::Render::setParam4f("uSpriteGrid"_sp, spriteGrid);
    rux::Render::setParam4f("uBokehRotation"_sp, c.bokehRotation);
    rux::Render::setParam4f("cQuadCorners"_sp, kCorners, 4);
    rux::Render::setParam4f("cOffsets"_sp, &c.offsets[0][0], 16);
    if (!mFallback)
        rux::Render::setPrimitiveType(rux::PRIMITIVE_POINTS);
    rux::Render::pushBlendState(&mAdditive);
    for (int layer = 1; layer <= 2; ++layer) {
        // Far sprites take the negative circles of confusion, near ones the positive.
        const float sign = layer == 1 ? -1.0f : 1.0f;
        const float size[2] = {sign * c.bokehSize[0], sign * c.bokehSize[1]};
        rux::Render::setOutput(&mOutputs[layer]);
        // The layers are summed into, so without this clear the previous frame's sprites would
        // remain.
        rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
        rux::Render::setParam2f("uBokehSize"_sp, size);
        rux::Render::draw(c.verticesPerPass);
    }
    mLastScatter = c.verticesPerPass;
    // The combine draws triangles again; left on points, its 6 vertices would not cover the image.
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::popBlendState();

    const float texelSize[2] = {1.0f / (float)c.halfWidth, 1.0f / (float)c.halfHeight};
    rux::Render::setOutput(params.output);
    rux::Render::pushBlendState(alpha ? &mAlphaCombine : &mCombine);
    rux::Render::setShader(combine);
    if (alpha)
        rux::Render::setParamTex("tAlphaInput"_sp, params.alphaTexture);
    rux::Render::setParamTex("tFar"_sp, &mTextures[1]);
    rux::Render::setParamTex("tNear"_sp, &mTextures[2]);
    rux::Render::setParamTex("tDepth"_sp, params.depth);
    rux::Render::setParamTex("tPrepass"_sp, &mTextures[0]);
    rux::Render::setParamSamp("sSampler"_sp, &mSampler);
    // Bound again with its positive sign, since the scatter loop used signed copies.
    rux::Render::setParam2f("uBokehSize"_sp, c.bokehSize);
    rux::Render::setParam4f("uFocusParams"_sp, c.focusParams);
    rux::Render::setParam2f("uFadeParams"_sp, c.fadeParams);
    rux::Render::setParam2f("uTexelSize"_sp, texelSize);
    rux::Render::draw(6);
    rux::Render::popBlendState();
    rux::Render::popDepthStencilState();
    // Unbinds the output so that later passes do not draw into it by accident.
    rux::Render::setOutput(nullptr);
    rux::Render::popProfileGroup();
}

}  // namespace qorv
