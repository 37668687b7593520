/*
 * Turns the scene's lights and cameras into viewport drawings through two entry points: drawScene
 * for light shapes that belong to the picture, and drawInterface for the selection's shapes, then
 * the markers, then the reach lines. Both share drawLightShapes, which picks its lights by mode.
 * GPU resources are made on first use by prepare and prepareShapes, which remember their result,
 * failure included. The geometry and colours come from static functions that need no device.
 * Matrices, states and vertex layouts changed for a draw are put back afterwards.
 */
#include "viewport/VPGuideMisc.h"

#include "core/Timer.h"
#include "core/Units.h"
#include "image/texture/TextureResource.h"
#include "render/Light.h"
#include "render/PassStates.h"
#include "render/VPDrawParams.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/ShaderParam.h"
#include "scene/DocumentSceneObject.h"
#include "scene/LightSceneObject.h"
#include "scene/Scene.h"
#include "scene/camera/CameraSceneObject.h"
#include "viewport/QuickDraw.h"
#include "viewport/VPGuideStates.h"
#include "viewport/ViewportScene.h"

#include <cmath>
#include <numbers>

namespace qorv {

using namespace rux::literals;

namespace {

constexpr float kMiscTwoPi = 2.0f * std::numbers::pi_v<float>;

// Lives only during one drawIcons call; the image is borrowed from the guide's own references and
// may be null.
struct MiscIcon {
    vec3 position;
    const TextureResource* image;
    vec4 color;
};

// Either of the two hide marks is enough; only the object itself is tested, not its parents.
bool miscVisible(const SceneObject& object) { return !object.hidden && !(object.flags & SceneObject::FlagHidden); }

// Depth first from `object`, the cameras to mark until the list is full.
void miscCollectCameras(const SceneObject& object, const SceneObject* own, const TextureResource* image,
                        std::vector<MiscIcon>& icons)
{
    for (const SmartReference<SceneObject>& child : object.children) {
        // Tested before each child, so the list never exceeds the limit, and once it is full every
        // level of the recursion returns at its next child.
        if (icons.size() >= VPGuideMisc::kMaxIcons)
            return;
        if (!child)
            continue;
        if (child->getType() == CameraSceneObject::kType && child.get() != own && miscVisible(*child)) {
            const matrix w = child->getWorldTransform();
            icons.push_back({vec3(w.m[12], w.m[13], w.m[14]), image, vec4(1, 1, 1, 1)});
        }
        // Runs for every non-null child, whether or not it was marked, so cameras nested below
        // other objects or below the viewport's own camera are found too.
        miscCollectCameras(*child, own, image, icons);
    }
}

// Falls back to unit 1, centimetres, when there is no scene or document to ask.
float miscSceneUnit(const VPDrawParams& params)
{
    return float(params.scene && params.scene->document ? params.scene->document->sceneUnits : 1u);
}

}  // namespace

// Appends to `out` without clearing it, so the caller empties it between lights. The reach is the
// distance at which brightness over squared distance has dropped to 0.1: brightness 10 gives
// sqrt(10 / 0.1) = 10 m, which is 1000 in a scene measured in centimetres.
float VPGuideMisc::reachLines(const Light& light, float metresToUnits, float distance, double clock,
                              uint32_t& flickerSeed, std::vector<ReachVertex>& out)
{
    float rgb[3];
    light.getEffectiveColor(rgb);
    const vec3 effective(rgb[0], rgb[1], rgb[2]);
    const auto push = [&out](const vec3& p, const vec4& c) { out.push_back({p, c}); };
    // No brightness, no reach (and no root of a negative number).
    const float reach = metresToUnits * std::sqrt(std::max(0.0f, light.brightness / 0.1f));
    // The stored angle is the full opening in degrees; the lines need the half angle in radians,
    // so 60 becomes about 0.52.
    const float halfAngle = light.spotAngle * 0.5f * std::numbers::pi_v<float> / 180.0f;
    switch (light.type) {
    case Light::Omni: {
        // Written as a negated comparison so that a NaN reach also ends here without lines.
        if (!(reach > 0.0f))
            return 0.0f;
        // Alpha is scaled together with the colour, because the lines are drawn premultiplied.
        const vec4 c(effective.x * 0.5f, effective.y * 0.5f, effective.z * 0.5f, 0.5f);
        // Each step adds one segment to each of three circles, in the planes x = 0, y = 0 and z =
        // 0. Both ends are pushed every time since the lines are separate pairs: 48 * 3 * 2 = 288
        // vertices. The last segment ends at a full turn and closes the circle.
        for (int l = 1; l <= 48; ++l) {
            const float p = float(l - 1) * kMiscTwoPi / 48.0f, q = float(l) * kMiscTwoPi / 48.0f;
            const float cp = reach * std::cos(p), sp = reach * std::sin(p);
            const float cq = reach * std::cos(q), sq = reach * std::sin(q);
            push(vec3(0, cp, sp), c), push(vec3(0, cq, sq), c);
            push(vec3(cp, 0, sp), c), push(vec3(cq, 0, sq), c);
            push(vec3(cp, sp, 0), c), push(vec3(cq, sq, 0), c);
        }
        return 1.0f;
    }
    case Light::Spot: {
        if (!(reach > 0.0f))
            return 0.0f;
        const vec4 c(effective.x * 0.5f, effective.y * 0.5f, effective.z * 0.5f, 0.5f);
        // The rays' ends lie on a sphere of radius `reach` around the light. With an angle of 60
        // and a reach of 10 the widest ring has radius 5 and sits at z = -8.66.
        const float sa = std::sin(halfAngle), ca = std::cos(halfAngle);
        for (int j = 0; j < 8; ++j) {
            const float t = float(j) * kMiscTwoPi / 8.0f;
            push(vec3(0, 0, 0), c);
            push(vec3(reach * sa * std::cos(t), reach * sa * std::sin(t), -reach * ca), c * 0.1f);
        }
        // Each ring lies at a quarter of the previous one's distance. Its factor 1 - 0.9 * s is
        // what a ray fading from 1 to 0.1 has at that point: 0.1 at the rim, then 0.775, about
        // 0.94 and about 0.99.
        for (const float s : {1.0f, 0.25f, 0.0625f, 0.015625f}) {
            const vec4 ring = c * (1.0f - 0.9f * s);
            for (int k = 1; k <= 32; ++k) {
                const float t0 = float(k - 1) * kMiscTwoPi / 32.0f, t1 = float(k) * kMiscTwoPi / 32.0f;
                push(vec3(reach * s * sa * std::cos(t0), reach * s * sa * std::sin(t0), -reach * s * ca), ring);
                push(vec3(reach * s * sa * std::cos(t1), reach * s * sa * std::sin(t1), -reach * s * ca), ring);
            }
        }
        return 1.0f;
    }
    case Light::Directional: {
        // Scaling with the viewer's distance keeps the rays about the same size on screen.
        // Brightness plays no part in their length, so this case has no early return.
        const float d = 0.3f * distance;
        const float w = 0.15f * std::sin(halfAngle);
        const vec4 c(effective.x * 0.15f, effective.y * 0.15f, effective.z * 0.15f, 0.15f);
        // A linear congruential generator that relies on unsigned wrap-around; the upper 16 bits
        // give a value from 0 up to but not including 1. The seed belongs to the caller, so a
        // second directional light continues the sequence and flickers differently.
        const auto next = [&flickerSeed] {
            flickerSeed = flickerSeed * 214013u + 2531011u;
            return float(flickerSeed >> 16) / 65536.0f;
        };
        for (int j = 0; j < 7; ++j) {
            const float t = float(j) * kMiscTwoPi / 7.0f;
            // Two numbers are drawn per ray, in this order, so a light advances the seed by 14
            // steps.
            const float u1 = next(), u2 = next();
            // The factor swings between 0.5 and 1.5. u2 shifts the phase and u1 sets the rate,
            // from 2.3 to 2.5 radians per second. As the seed restarts, a ray gets the same two
            // numbers every frame as long as the lights before it stay the same, and only the
            // clock moves it. The sum is done in double so that a large clock value keeps its fine
            // steps.
            const float flicker =
                float(std::sin((double(u2) * kMiscTwoPi + clock) * (double(u1) * 0.2 + 2.3)) * 0.5 + 1.0);
            push(vec3(0.7f * d * w * std::cos(t), 0.7f * d * w * std::sin(t), 0.0f), c * flicker);
            push(vec3(d * w * std::cos(t), d * w * std::sin(t), -d * std::cos(halfAngle)), vec4(0, 0, 0, 0));
        }
        return 2.0f;
    }
    default:
        return 0.0f;
    }
}

// 33 columns of 24 cells with two triangles each give 33 * 24 * 6 = 4752 vertices, which must stay
// equal to kLightShapeVertices because the draw call uses that constant.
std::vector<float> VPGuideMisc::lightShapeVertices()
{
    std::vector<float> v;
    v.reserve(kLightShapeVertices * 5);
    const float pi = std::numbers::pi_v<float>;
    const auto put = [&v, pi](int i, int j) {
        // The column after the last wraps to the first: the last column is degenerate.
        const int column = i > 32 ? 0 : i;
        // The half-step offset keeps every column off the x and y axes: columns 7 and 8 lie at
        // 15/32 and 17/32 of pi, either side of a quarter turn. Away from the poles, x and y are
        // therefore never near zero and their signs are definite.
        const float phi = float(column) * 2.0f * pi / 32.0f + pi / 32.0f;
        const float theta = float(j) * pi / 24.0f - pi / 2.0f;
        const float x = std::cos(phi) * std::cos(theta), y = std::sin(phi) * std::cos(theta);
        // Poles are recognised by row, since the cosine of a rounded pi / 2 is tiny but not
        // exactly zero and would otherwise yield a sign of 1 or -1.
        const bool pole = j == 0 || j == 24;
        v.insert(v.end(), {x, y, std::sin(theta), pole ? 0.0f : (x < 0.0f ? -1.0f : 1.0f),
                           pole ? 0.0f : (y < 0.0f ? -1.0f : 1.0f)});
    };
    for (int i = 0; i <= 32; ++i)
        for (int j = 0; j < 24; ++j) {
            put(i, j), put(i + 1, j), put(i + 1, j + 1);
            put(i, j), put(i + 1, j + 1), put(i, j + 1);
        }
    return v;
}

// Leaves `out` untouched when it returns false. One positive length is enough for a rectangle, and
// shapes other than sphere and rectangle are refused.
bool VPGuideMisc::lightShapeColor(const Light& light, bool selected, float unitToMetres, float out[4])
{
    const bool sphere = light.shape == Light::Sphere && light.getShapeSphereDiameter() > 0.0f;
    const bool rectangle =
        light.shape == Light::Rectangle && (light.getShapeRectLengthX() > 0.0f || light.getShapeRectLengthY() > 0.0f);
    if (!sphere && !rectangle)
        return false;
    float rgb[3];
    light.getEffectiveColor(rgb);
    float intensity = 1.0f, alpha = 0.3f;
    if (!selected) {
        alpha = 1.0f;
        const float area = light.getShapeSurfaceArea();
        // The area is in squared scene units, so the factor is squared as well. A 200 x 200
        // rectangle in centimetres has area 40000, times 0.0001 is 4 square metres; brightness 8
        // then gives intensity 2. With a zero area the intensity stays 1, which avoids the
        // division.
        const float f2 = unitToMetres * unitToMetres;
        if (area > 0.0f)
            intensity = light.normalize ? light.brightness / (area * f2) : light.brightness / f2;
    }
    for (int c = 0; c < 3; ++c)
        out[c] = rgb[c] * intensity * alpha;
    out[3] = alpha;
    return true;
}

VPGuideMisc::VPGuideMisc() = default;
VPGuideMisc::~VPGuideMisc() = default;

bool VPGuideMisc::prepare()
{
    if (mPrepared)
        return mReady;
    // Set before any loading, so a failed attempt is not repeated every frame; later calls return
    // false at once.
    mPrepared = true;
    const rux::TextureDesc desc = guideImageDesc();
    const auto load = [&desc](const char* path) { return loadGuideImage(path, desc); };
    // Indexed by light type, which is why drawIcons rejects types above Omni before it looks up an
    // image.
    mLightIcons[Light::Directional] = load("data/gui/viewport/lightdir.tga");
    mLightIcons[Light::Spot] = load("data/gui/viewport/lightspot.tga");
    mLightIcons[Light::Omni] = load("data/gui/viewport/lightpoint.tga");
    mCameraIcon = load("data/gui/viewport/camera.tga");
    mIconShader = ShaderResource::create("data/shader/ui/icon.vert", "data/shader/ui/icon.frag", ShaderResourceDesc());
    if (!mIconShader || !createGuideQuad(mQuad, mQuadLayout, false))
        return false;
    // Premultiplied images and colours.
    createOverBlend(mBlend, rux::BLEND_ONE);
    createGuideDepthState(mDepth, true, false);
    mReady = true;
    return true;
}

// Kept apart from prepare so that drawing shapes in the scene does not depend on the marker images
// and shader.
bool VPGuideMisc::prepareShapes()
{
    if (mShapesPrepared)
        return mShapesReady;
    mShapesPrepared = true;
    mLightShader = ShaderResource::create("data/shader/ui/light.vert", "data/shader/ui/light.frag", ShaderResourceDesc());
    mLightPrepassShader = ShaderResource::create("data/shader/ui/lightPrepass.vert", "data/shader/ui/lightPrepass.frag",
                                                 ShaderResourceDesc());
    ShaderResourceDesc minimal;
    minimal.defines.emplace_back("PREPASS_MINIMAL");
    // Only the first stage is named and the remaining entries are null, which makes this shader
    // vertex-only.
    const char* depthStages[rux::kShaderStageCount] = {"data/shader/ui/lightPrepass.vert"};
    mLightDepthShader = ShaderResource::create(depthStages, minimal);
    // Without a pixel stage the colour targets would take undefined values: the depth-only
    // draw leaves them alone.
    rux::BlendStateDesc noColor;
    noColor.writeMask = 0;
    mNoColorBlend.create(noColor);
    const std::vector<float> vertices = lightShapeVertices();
    rux::BufferDesc mesh;
    // The description only points at the vector, which has to stay alive until mLightMesh is
    // created below.
    mesh.data = vertices.data();
    mesh.size = uint32_t(vertices.size() * sizeof(float));
    mesh.type = rux::BUFFER_VERTEX;
    rux::VertexLayoutDesc layout;
    // Follows the order in which lightShapeVertices writes its five floats: three for the
    // position, two for the signs.
    layout.add(0, rux::VERTEX_FORMAT_FLOAT3, 0);
    layout.add(1, rux::VERTEX_FORMAT_FLOAT2, 0);
    // The order matters: evaluation stops at the first failure, and the mesh must exist before the
    // layout is created on it.
    mShapesReady = mLightShader && mLightPrepassShader && mLightDepthShader && mNoColorBlend.valid(false) &&
                   mLightMesh.create(mesh) && mLightLayout.create(layout, &mLightMesh);
    return mShapesReady;
}

// A final render draws the shapes even with guides off, since they are part of the picture there.
void VPGuideMisc::drawScene(const VPDrawParams& params)
{
    if (params.drawGuides || params.finalRender)
        drawLightShapes(params, true);
}

void VPGuideMisc::drawLightShapes(const VPDrawParams& params, bool sceneMode)
{
    if (!params.scene || params.scene->lights.empty() || !params.litView)
        return;
    const float unitToMetres = Units::getConversionFactor(uint32_t(miscSceneUnit(params)), 2);
    std::vector<const Light*> shapes;
    // The two modes split on visibleShape, so a light is never drawn by both: the scene takes
    // lights with the flag, the interface selected ones without it.
    if (sceneMode) {
        for (const Light* light : params.scene->lights)
            if (light && light->visibleShape)
                shapes.push_back(light);
    } else {
        for (const SmartReference<SceneObject>& object : params.scene->selection)
            if (object && object->getType() == LightSceneObject::kType && miscVisible(*object) &&
                !static_cast<const LightSceneObject*>(object.get())->getLight().visibleShape)
                shapes.push_back(&static_cast<const LightSceneObject*>(object.get())->getLight());
    }
    // With no shapes nothing is loaded. The interface mode also needs prepare, which creates the
    // mDepth and mBlend states it uses.
    if (shapes.empty() || !prepareShapes() || (!sceneMode && !prepare()))
        return;
    // flagB marks the depth-only prepass, flagA the prepass.
    const ShapePass pass = params.flagB ? ShapePass::Depth : params.flagA ? ShapePass::Prepass : ShapePass::Lit;
    ShaderResource* shader = pass == ShapePass::Depth     ? mLightDepthShader.get()
                             : pass == ShapePass::Prepass ? mLightPrepassShader.get()
                                                          : mLightShader.get();
    shader->finalize();
    rux::Render::setShader(&shader->getShader());
    if (pass == ShapePass::Depth)
        rux::Render::pushBlendState(&mNoColorBlend);
    rux::VertexLayout* previous = rux::Render::getVertexLayout();
    rux::Render::setVertexLayout(&mLightLayout);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    if (!sceneMode)
        rux::Render::pushDepthStencilState(&mDepth);
    rux::Mat::setMode(rux::Mat::MODEL);
    // One push covers the whole loop: drawLightShape overwrites the top matrix for each light, and
    // the pop brings back the caller's.
    rux::Mat::push();
    for (const Light* light : shapes)
        drawLightShape(*light, !sceneMode, pass, unitToMetres);
    rux::Mat::pop();
    if (pass == ShapePass::Depth)
        rux::Render::popBlendState();
    if (!sceneMode)
        rux::Render::popDepthStencilState();
    rux::Render::setVertexLayout(previous);
}

// Expects the caller to have set the shader, vertex layout and primitive type, and to have pushed
// a model matrix that may be overwritten.
void VPGuideMisc::drawLightShape(const Light& light, bool selected, ShapePass pass, float unitToMetres)
{
    float color[4];
    if (!lightShapeColor(light, selected, unitToMetres, color))
        return;
    // Blending applies only to the lit draw of a selected light, whose alpha is 0.3; prepass
    // output must not be mixed.
    const bool translucent = selected && pass == ShapePass::Lit;
    rux::Mat::load(light.transform.m);
    // Halved because the mesh is a unit sphere of radius 1: a diameter of 1 needs a scale of 0.5.
    const float size[3] = {light.getShapeRectLengthX() * 0.5f, light.getShapeRectLengthY() * 0.5f,
                           light.getShapeSphereDiameter() * 0.5f};
    // Read after the load above, so that it includes this light's transform.
    rux::Render::setParam44f("uModelViewMatrix"_sp, rux::Mat::getModelView());
    rux::Render::setParam44f("uProjectionMatrix"_sp, rux::Mat::getProjection());
    rux::Render::setParam3f("uSize"_sp, size);
    if (pass == ShapePass::Lit)
        rux::Render::setParam4f("uColor"_sp, color);
    if (translucent)
        rux::Render::pushBlendState(&mBlend);
    rux::Render::draw(kLightShapeVertices, 0);
    if (translucent)
        rux::Render::popBlendState();
}

void VPGuideMisc::drawInterface(const VPDrawParams& params)
{
    // drawIcons and drawReach use params.scene without testing it and rely on this check.
    if (!params.drawGuides || !params.viewport || !params.scene)
        return;
    drawLightShapes(params, false);
    drawIcons(params);
    drawReach(params);
}

void VPGuideMisc::drawIcons(const VPDrawParams& params)
{
    if (!prepare())
        return;
    std::vector<MiscIcon> icons;
    icons.reserve(kMaxIcons);
    for (const Light* light : params.scene->lights) {
        if (icons.size() >= kMaxIcons)
            break;
        if (!light || light->type > Light::Omni)
            continue;
        float rgb[3];
        light->getEffectiveColor(rgb);
        // Mixes 80 % of the light's colour with 20 % white, so a black light still gets a dark
        // grey marker and 0.5 becomes 0.6.
        icons.push_back({light->getPosition(), mLightIcons[light->type].get(),
                         vec4(rgb[0] * 0.8f + 0.2f, rgb[1] * 0.8f + 0.2f, rgb[2] * 0.8f + 0.2f, 1.0f)});
    }
    const auto* viewport = dynamic_cast<const ViewportScene*>(params.viewport);
    // Lights were added first, so cameras get only the places left under the limit. Without a
    // ViewportScene no camera counts as the viewport's own and all visible ones qualify.
    if (params.scene->root)
        miscCollectCameras(*params.scene->root, viewport ? viewport->getCurrentCamera() : nullptr, mCameraIcon.get(),
                           icons);
    if (icons.empty())
        return;

    // The projection without the frame's sub-pixel jitter, which would make the markers
    // shimmer: x and y come from the unjittered projection, depth from the one in use.
    rux::Mat::setMode(rux::Mat::PROJECTION);
    float projection[16];
    // Copied before the next push, because getProjection returns whichever matrix is current.
    std::copy(rux::Mat::getProjection(), rux::Mat::getProjection() + 16, projection);
    params.view.pushProjectionMatrix(0.0f, 0.0f, 0.0f);
    rux::Mat::setMode(rux::Mat::PROJECTION);
    const float* still = rux::Mat::getProjection();
    // Matrices are stored by column, so elements 0 and 1 of each column form the rows that produce
    // x and y; the rows for z and w keep the values in use.
    for (int column = 0; column < 4; ++column) {
        projection[column * 4 + 0] = still[column * 4 + 0];
        projection[column * 4 + 1] = still[column * 4 + 1];
    }
    // Drops the unjittered matrix and pushes the mixed one in its place; the pop at the end of the
    // method removes that again.
    rux::Mat::pop();
    rux::Mat::push(projection);
    rux::Mat::setMode(rux::Mat::MODEL);

    rux::Render::pushBlendState(&mBlend);
    rux::Render::pushDepthStencilState(&mDepth);
    mIconShader->finalize();
    rux::Render::setShader(&mIconShader->getShader());
    rux::Render::setParam44f("uProjectionMatrix"_sp, projection);
    rux::VertexLayout* previous = rux::Render::getVertexLayout();
    rux::Render::setVertexLayout(&mQuadLayout);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    const float* viewMatrix = rux::Mat::getView();
    // At least 1, so that an empty view does not divide by zero below.
    const float width = float(std::max(1u, params.view.width)), height = float(std::max(1u, params.view.height));
    for (const MiscIcon& icon : icons) {
        float position[4];
        // Moves the marker's centre into view space; elements 12 to 14 of the view matrix add the
        // translation.
        for (int r = 0; r < 4; ++r)
            position[r] = viewMatrix[r] * icon.position.x + viewMatrix[4 + r] * icon.position.y +
                          viewMatrix[8 + r] * icon.position.z + viewMatrix[12 + r];
        // The image's pixel height sets the size, or 32 without an image. Dividing the same size
        // by width and height keeps the marker square: 32 pixels in a 1600 x 800 view give 0.02
        // and 0.04.
        const float size = (icon.image ? float(icon.image->getDesc().height) : 32.0f) * params.scale;
        const float basisX[2] = {size / width, 0.0f}, basisY[2] = {0.0f, size / height};
        const float color[4] = {icon.color.x, icon.color.y, icon.color.z, icon.color.w};
        rux::Render::setParam4f("uPosition"_sp, position);
        rux::Render::setParam4f("uColor"_sp, color);
        rux::Render::setParam2f("uBasisX"_sp, basisX);
        rux::Render::setParam2f("uBasisY"_sp, basisY);
        rux::Render::setParamTex("tImage"_sp, icon.image ? &icon.image->getTexture() : nullptr);
        rux::Render::draw(6, 0);
    }
    rux::Render::setVertexLayout(previous);
    rux::Render::popDepthStencilState();
    rux::Render::popBlendState();
    rux::Mat::setMode(rux::Mat::PROJECTION);
    rux::Mat::pop();
    rux::Mat::setMode(rux::Mat::MODEL);
}

void VPGuideMisc::drawReach(const VPDrawParams& params)
{
    if (params.scene->selection.empty())
        return;
    const float metresToUnits = Units::getConversionFactor(2, uint32_t(miscSceneUnit(params)));
    const vec3 camera(params.view.transform.m[12], params.view.transform.m[13], params.view.transform.m[14]);
    // Local to the call, so every frame and every viewport starts the same sequence.
    uint32_t flickerSeed = 0;
    std::vector<ReachVertex> lines;
    for (const SmartReference<SceneObject>& object : params.scene->selection) {
        if (!object || object->getType() != LightSceneObject::kType || !miscVisible(*object))
            continue;
        const Light& light = static_cast<const LightSceneObject*>(object.get())->getLight();
        // In an orthographic view the camera's distance does not change how large things look, so
        // the view's height stands in for it.
        const float distance =
            params.view.isOrthographic() ? params.view.orthoHeight : length(light.getPosition() - camera);
        lines.clear();
        const float width = reachLines(light, metresToUnits, distance, AppClock::Accumulation, flickerSeed, lines);
        if (lines.empty())
            continue;
        rux::Mat::setMode(rux::Mat::MODEL);
        // The lines are in the light's own space, so its transform places and turns them in the
        // world.
        rux::Mat::push(light.transform.m);
        QuickDraw draw(QuickDraw::World);
        draw.lineWidth = width;
        draw.premultiplied = true;
        draw.begin(QuickDraw::Lines);
        for (const ReachVertex& v : lines) {
            draw.color4(v.color);
            draw.vertex(v.position.x, v.position.y, v.position.z);
        }
        draw.end();
        rux::Mat::pop();
    }
}

}  // namespace qorv
