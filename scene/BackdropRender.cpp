/*
 * Draws each usable backdrop of a scene as one six-vertex quad, blended over the current output
 * without depth. For each image, placement() finds the quad in 0..1 frame space from the two
 * sizes, and deviceRect() then applies frame scale and crop to reach device coordinates for the
 * shader. The shader and states are made once in the constructor and reused.
 */
#include "scene/BackdropRender.h"

#include "image/texture/TextureResource.h"
#include "render/PassStates.h"
#include "render/RenderState.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "scene/BackdropSceneObject.h"
#include "scene/Scene.h"

#include <cmath>

namespace qorv {

namespace {

// NaN fails the comparison and infinity the second test.
bool positive(float v) { return v > 0.0f && std::isfinite(v); }

}  // namespace

BackdropRender::BackdropRender()
{
    mShader = ShaderResource::create("data/shader/scene/backdrop.vert", "data/shader/scene/backdrop.frag",
                                     ShaderResourceDesc());
    createNoDepthState(mNoDepth);
    createOverBlend(mOver, rux::BLEND_ONE);
}

BackdropRender::~BackdropRender() = default;

void BackdropRender::placement(uint32_t mode, float w, float h, float vw, float vh, float out[4])
{
    // The full frame is written first, so the early return and unknown modes both end up
    // stretching.
    out[0] = 0.0f;
    out[1] = 1.0f;
    out[2] = 0.0f;
    out[3] = 1.0f;
    if (!positive(w) || !positive(h) || !positive(vw) || !positive(vh))
        return;
    const float a = w / h, v = vw / vh;
    // Full height, with the width following the aspect. For a 2:1 image in 16:9, k is 0.5625,
    // giving -0.0625 to 1.0625.
    const auto wide = [&] {
        const float k = 0.5f * a / v;
        out[0] = 0.5f - k;
        out[1] = 0.5f + k;
    };
    const auto tall = [&] {
        const float k = 0.5f * v / a;
        out[2] = 0.5f - k;
        out[3] = 0.5f + k;
    };
    switch (mode) {
    case Backdrop::Fill:
        if (a > v)
            wide();
        else
            tall();
        break;
    // Fit makes the opposite choice to Fill, so the adjusted axis shrinks inside the frame instead
    // of overflowing it. Equal aspects give 0..1 either way.
    case Backdrop::Fit:
        if (a > v)
            tall();
        else
            wide();
        break;
    case Backdrop::Center:
        out[0] = 0.5f - w / (2.0f * vw);
        out[1] = 0.5f + w / (2.0f * vw);
        out[2] = 0.5f - h / (2.0f * vh);
        out[3] = 0.5f + h / (2.0f * vh);
        break;
    default: break;
    }
}

void BackdropRender::deviceRect(const float p[4], const float frameScale[2], const View& view, float out[4])
{
    for (int i = 0; i < 4; ++i) {
        const int axis = i < 2 ? 0 : 1;
        const float d = frameScale[axis];
        // Scales about the centre 0.5, maps to -1..1, then applies the crop. With d = 0.5, p = 0
        // becomes 0.25 and then -0.5.
        out[i] = (view.cropOffset[axis] + 2.0f * (d * p[i] + (1.0f - d) * 0.5f) - 1.0f) * view.cropScale[axis];
    }
}

void BackdropRender::render(const SceneRenderOptions& options, const Scene* scene)
{
    // Reset ahead of the early returns, so a skipped render reports 0.
    mLastDraws = 0;
    if (!options.useSceneBackground || !scene || scene->backdrops.empty())
        return;
    if (!mShader || !mShader->finalize())
        return;
    rux::Render::pushProfileGroup("Backdrops");
    rux::Render::setShader(&mShader->getShader());
    rux::Render::setVertexLayout(nullptr);
    rux::Render::pushDepthStencilState(&mNoDepth);
    rux::Render::pushBlendState(&mOver);
    const View& view = options.view;
    // The frame's size in pixels after the same scale and crop that deviceRect() applies, so the
    // factors cancel and Center keeps one image pixel per view pixel.
    const float vw = float(view.width) * options.frameScale[0] * view.cropScale[0];
    const float vh = float(view.height) * options.frameScale[1] * view.cropScale[1];
    for (const Backdrop* backdrop : scene->backdrops) {
        if (!backdrop || !backdrop->image || !backdrop->image->getTexture().valid(false))
            continue;
        const rux::TextureDesc& desc = backdrop->image->getDesc();
        float p[4], rect[4];
        placement(backdrop->mode, float(desc.width), float(desc.height), vw, vh, p);
        deviceRect(p, options.frameScale, view, rect);
        rux::Render::setParam4f(RUX_PARAM("uRect"), rect);
        rux::Render::setParamTex(RUX_PARAM("tImage"), &backdrop->image->getTexture());
        rux::Render::setParam1f(RUX_PARAM("uAlpha"), backdrop->alpha);
        rux::Render::setParam1f(RUX_PARAM("uUseAlpha"), backdrop->alphaEnabled ? 1.0f : 0.0f);
        rux::Render::draw(6);
        ++mLastDraws;
    }
    rux::Render::popBlendState();
    rux::Render::popDepthStencilState();
    rux::Render::popProfileGroup();
}

}  // namespace qorv
