/*
 * Draws a textured quad of fixed real height at the scene origin, turned to the camera. A draw
 * first checks the viewport setting, then makes the device resources once through prepare, and
 * converts the height into scene units. The static placement supplies the model matrix from the
 * view alone, without a device, while the quad's size is passed to the shader as a separate scale.
 * The render states and the matrix that a draw pushes are popped again before it returns.
 */
#include "viewport/VPGuideScaleRef.h"

#include "core/Units.h"
#include "gui/GUIDraw.h"
#include "image/texture/TextureResource.h"
#include "render/PassStates.h"
#include "render/VPDrawParams.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Scene.h"
#include "viewport/VPGuideStates.h"
#include "viewport/ViewportScene.h"

#include <cmath>

namespace qorv {

using namespace rux::literals;

namespace {

// A zero vector comes back unchanged instead of being divided by zero.
vec3 scaleRefNormalised(const vec3& v)
{
    const float l = length(v);
    return l > 0.0f ? v * (1.0f / l) : v;
}

}  // namespace

// With unit 1 in a perspective view the centre lies at y = 102.4 - 1.7 = 100.7; with unit 0.01 it
// lies at 1.007. The size itself is not in the matrix, whose axes carry no height.
matrix VPGuideScaleRef::placement(const View& view, bool cardinal, float unit)
{
    const matrix& camera = view.transform;
    vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    // Taking over the camera's axes keeps the figure parallel to the picture plane, also in a view
    // from above, where an upright figure would be seen edge on.
    if (cardinal) {
        x = vec3(camera.m[0], camera.m[1], camera.m[2]);
        y = vec3(camera.m[4], camera.m[5], camera.m[6]);
        z = vec3(camera.m[8], camera.m[9], camera.m[10]);
    } else {
        // Upright, turned about the vertical axis towards the camera's backward axis.
        float bx = camera.m[8], bz = camera.m[10];
        // Looking straight down leaves no horizontal part. The division is then skipped, and
        // atan2(0, 0) gives angle 0, so the figure faces +z.
        const float l = std::sqrt(bx * bx + bz * bz);
        if (l > 0.0f)
            bx /= l, bz /= l;
        // The angle is measured from +z towards +x: a backward axis of (1, 0, 0) gives 90 degrees,
        // hence x = (0, 0, -1) and z = (1, 0, 0).
        const float a = std::atan2(bx, bz);
        x = vec3(std::cos(a), 0.0f, -std::sin(a));
        z = vec3(std::sin(a), 0.0f, std::cos(a));
    }
    const float half = 0.5f * kHeightCm * unit;
    vec3 position(0.0f, half - 1.7f * unit, 0.0f);
    if (view.isOrthographic()) {
        // Most of the way from the origin plane to the camera along the view axis, so
        // that it is not clipped away.
        const vec3 u = scaleRefNormalised(vec3(camera.m[4], camera.m[5], camera.m[6]));
        const vec3 b = scaleRefNormalised(vec3(camera.m[8], camera.m[9], camera.m[10]));
        const vec3 c(camera.m[12], camera.m[13], camera.m[14]);
        position = u * half + vec3(0.9f * c.x * b.x, 0.9f * c.y * b.y, 0.9f * c.z * b.z) - vec3(0.0f, 1.7f * unit, 0.0f);
    }
    return matrix(x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, z.x, z.y, z.z, 0.0f, position.x, position.y, position.z,
                  1.0f);
}

VPGuideScaleRef::VPGuideScaleRef() = default;
VPGuideScaleRef::~VPGuideScaleRef() = default;

// Tries once and remembers the outcome: mPrepared is set before the work, so a failure is not
// repeated on each draw. A missing image is no failure; a missing shader or quad is.
bool VPGuideScaleRef::prepare()
{
    if (mPrepared)
        return mReady;
    mPrepared = true;
    rux::TextureDesc desc;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    desc.mipLevels = 1;
    desc.global = false;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 1;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = 0;
    desc.sampler.maxAnisotropy = 4;
    mImage = loadGuideImage("data/gui/viewport/scaleref.dds", desc, TextureFlags::MipFull);
    mShader = ShaderResource::create("data/shader/ui/quad.vert", "data/shader/ui/quad.frag", ShaderResourceDesc());
    if (!mShader || !createGuideQuad(mQuad, mLayout, true))
        return false;
    // The image is premultiplied.
    createOverBlend(mBlend, rux::BLEND_ONE);
    createGuideDepthState(mDepth, false, false);
    mReady = true;
    return true;
}

void VPGuideScaleRef::drawInterface(const VPDrawParams& params)
{
    const auto* viewport = dynamic_cast<const ViewportScene*>(params.viewport);
    // prepare comes last in the condition, so nothing is loaded until the setting is on.
    if (!viewport || !viewport->getSettings().showScaleReference || !prepare())
        return;
    // Without a document both sides of the conversion use unit 1, so the height stays in
    // centimetres.
    const uint32_t sceneUnit = params.scene && params.scene->document ? params.scene->document->sceneUnits : 1u;
    const float unit = Units::getConversionFactor(1, sceneUnit);
    const matrix model = placement(params.view, viewport->isOrthoCardinalCamera(), unit);
    float aspect = 1.0f;
    if (mImage) {
        const rux::TextureDesc& d = mImage->getDesc();
        // Keeps the image's proportions: 512 x 1024 gives 0.5 and so a width of 102.4 for a height
        // of 204.8. Without an image, or with a height of 0, the quad is square.
        aspect = d.height ? float(d.width) / float(d.height) : 1.0f;
    }
    const float height = kHeightCm * unit;
    const float scale[3] = {height * aspect, height, height};

    rux::Mat::setMode(rux::Mat::MODEL);
    // Has to precede the getModelViewProj call below, which reads the matrix stack.
    rux::Mat::push(model.m);
    rux::Render::pushBlendState(&mBlend);
    rux::Render::pushDepthStencilState(&mDepth);
    mShader->finalize();
    rux::Render::setShader(&mShader->getShader());
    rux::Render::setParam44f("uModelViewProjectionMatrix"_sp, rux::Mat::getModelViewProj());
    // The layout is put back by hand after the draw, unlike the blend and depth states, which have
    // a stack.
    rux::VertexLayout* previous = rux::Render::getVertexLayout();
    rux::Render::setVertexLayout(&mLayout);
    rux::Render::setParam3f("uScale"_sp, scale);
    rux::Render::setParam4f("uColor"_sp, viewport->getSettings().scaleReferenceColor);
    rux::Render::setParamTex("tImage"_sp, mImage ? &mImage->getTexture() : nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(6, 0);
    rux::Render::setVertexLayout(previous);
    rux::Render::popDepthStencilState();
    rux::Render::popBlendState();
    rux::Mat::pop();
}

}  // namespace qorv
