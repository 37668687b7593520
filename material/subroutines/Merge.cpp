/*
 * Builds the parameters and shader pieces of the merge step that ends a material's shader, pass by
 * pass. SRMerge::build picks the subroutines and defines for a pass, and bindUniforms later
 * collects that pass's values into a MaterialParams list and hands it to the renderer by hashed
 * name. The matrices come from the current state of rux::Mat and the rectangle from rux::Render,
 * so both must be set for the draw before collecting. The GGX sample table is shared by all
 * merges, while the lookup textures belong to each merge and load once the device is booted.
 */
#include "material/subroutines/Merge.h"

#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "material/MaterialShader.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/SkyBoxResource.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"

#include <cmath>
#include <cstring>

namespace qorv {

// Makes count points as triples of radius, cosine and sine. The radius is the square root of k /
// count, which spreads the points evenly over the disc's area, and the angle comes from the
// reversed bits of k, so neighbouring entries point in very different directions. Entry 0 is (0,
// 1, 0); a count of 0 gives an empty table.
std::vector<float> buildGGXRandomValueTable(uint32_t count)
{
    std::vector<float> table;
    table.reserve(size_t(count) * 3);
    for (uint32_t k = 0; k < count; ++k) {
        // Only the low 16 bits take part, so the angles repeat from k = 65536 on. The four steps
        // swap bytes, then nibbles, pairs and single bits: k = 1 goes 0x0100, 0x1000, 0x4000,
        // 0x8000.
        uint32_t b = k & 0xffffu;
        b = ((b & 0x00ffu) << 8) | ((b & 0xff00u) >> 8);
        b = ((b & 0x0f0fu) << 4) | ((b & 0xf0f0u) >> 4);
        b = ((b & 0x3333u) << 2) | ((b & 0xccccu) >> 2);
        b = ((b & 0x5555u) << 1) | ((b & 0xaaaau) >> 1);
        // Dividing by 65535 maps 0xffff to exactly 1, a full turn. For k = 1 the value is 32768 /
        // 65535, just over 0.5, so the angle is about half a turn and the cosine about -1.
        const double v = double(b) / 65535.0;
        const double angle = 2.0 * 3.14159265358979323846 * v;
        table.push_back(float(std::sqrt(double(k) / double(count))));
        table.push_back(float(std::cos(angle)));
        table.push_back(float(std::sin(angle)));
    }
    return table;
}

// Sends each entry through the setter that matches its kind and component count. The setters take
// a number of elements, not of scalars, so the array size is divided by the components: 36 floats
// with 4 components go out as 9 float4s.
void applyMaterialParams(const MaterialParams& params)
{
    for (const MaterialParam& p : params) {
        const uint64_t name = rux::hashShaderParamName(p.name.c_str());
        // A component count of 0 is read as 1, which also keeps the divisions below from dividing
        // by zero.
        const uint32_t c = p.components ? p.components : 1;
        switch (p.kind) {
        case MaterialParam::Int: {
            // Integer division drops an incomplete last element. Any component count other than 1,
            // 2 or 3 ends up in the four-component setter.
            const uint32_t n = uint32_t(p.ints.size()) / c;
            if (c == 1)
                rux::Render::setParam1i(name, p.ints.data(), n);
            else if (c == 2)
                rux::Render::setParam2i(name, p.ints.data(), n);
            else if (c == 3)
                rux::Render::setParam3i(name, p.ints.data(), n);
            else
                rux::Render::setParam4i(name, p.ints.data(), n);
            break;
        }
        case MaterialParam::Float: {
            const uint32_t n = uint32_t(p.floats.size()) / c;
            if (c == 1)
                rux::Render::setParam1f(name, p.floats.data(), n);
            else if (c == 2)
                rux::Render::setParam2f(name, p.floats.data(), n);
            else if (c == 3)
                rux::Render::setParam3f(name, p.floats.data(), n);
            else
                rux::Render::setParam4f(name, p.floats.data(), n);
            break;
        }
        case MaterialParam::Matrix:
            // Matrices are counted by their 16 floats; the components field plays no part here.
            rux::Render::setParam44f(name, p.floats.data(), uint32_t(p.floats.size() / 16));
            break;
        case MaterialParam::Texture:
            if (p.texture)
                rux::Render::setParamTex(name, p.texture);
            break;
        }
    }
}

namespace {

// The whole list becomes one element: {width, height} has 2 components and is sent as a single
// int2, not as an array of two ints.
void addInts(MaterialParams& out, const char* name, std::initializer_list<int32_t> v)
{
    MaterialParam p;
    p.name = name;
    p.kind = MaterialParam::Int;
    p.components = uint8_t(v.size());
    p.ints.assign(v);
    out.push_back(std::move(p));
}

// n values in elements of `components` (4 for a float4, 3 for a float3 array ...).
void addFloats(MaterialParams& out, const char* name, const float* v, size_t n, uint8_t components)
{
    MaterialParam p;
    p.name = name;
    p.kind = MaterialParam::Float;
    p.components = components;
    p.floats.assign(v, v + n);
    out.push_back(std::move(p));
}

// Copies 16 floats, so the caller's matrix may be a local that goes away before the list is
// applied.
void addMatrix(MaterialParams& out, const char* name, const float* m)
{
    MaterialParam p;
    p.name = name;
    p.kind = MaterialParam::Matrix;
    p.components = 16;
    p.floats.assign(m, m + 16);
    out.push_back(std::move(p));
}

void addTexture(MaterialParams& out, const char* name, TextureResource* texture)
{
    // A table that did not load binds nothing.
    if (!texture)
        return;
    MaterialParam p;
    p.name = name;
    p.kind = MaterialParam::Texture;
    // Only the address is stored, and no reference is taken here, so the texture resource must
    // stay alive until the list has been applied.
    p.texture = &texture->getTexture();
    out.push_back(std::move(p));
}

// The world-space eye: the viewing axis (w 0) for an orthographic view, else the camera
// position (w 1); both from the inverse view matrix.
void worldEye(bool orthographic, float eye[4])
{
    const float* inv = rux::Mat::getInvView();
    // Offset 8 is the third group of four floats, the view's z axis, and offset 12 the fourth, its
    // position. The copied fourth component is then overwritten, so w depends on the projection
    // alone.
    std::memcpy(eye, inv + (orthographic ? 8 : 12), 4 * sizeof(float));
    eye[3] = orthographic ? 0.0f : 1.0f;
}

// In view space the eye needs no matrix: it is the origin for a perspective view and the z axis
// for an orthographic one, with the same meaning of w as in worldEye.
void viewEye(bool orthographic, float eye[4])
{
    const float ortho[4] = {0, 0, 1, 0}, persp[4] = {0, 0, 0, 1};
    // The size is taken from the local array because eye is a pointer here, despite its array
    // notation.
    std::memcpy(eye, orthographic ? ortho : persp, sizeof(ortho));
}

// Without a sky the lighting space is world space. The result is a reference, either to the sky's
// own matrix or to a shared identity, so it must not outlive the sky.
const matrix& skyLitView(const RenderState& state)
{
    static const matrix identity;
    return state.skyResource ? state.skyResource->litView : identity;
}

// Model-view, normal matrix, model-view-projection and eye of the passes that shade in
// the sky's lighting space.
void litPassMatrices(const RenderState& state, bool orthographic, MaterialParams& out)
{
    const matrix& s = skyLitView(state);
    float modelLight[16], normal[16];
    rux::Mat::multiply(s.m, rux::Mat::getModel(), modelLight);
    rux::Mat::multiply(s.m, rux::Mat::getInvModelTrans(), normal);
    addMatrix(out, "uModelLightMatrix", modelLight);
    addMatrix(out, "uNormalMatrix", normal);
    // The projection matrix leaves the sky's rotation out: it places the vertices on screen, while
    // the lighting space only affects shading.
    addMatrix(out, "uModelViewProjectionMatrix", rux::Mat::getModelViewProj());
    float world[4], eye[4];
    worldEye(orthographic, world);
    // The eye has to move into the same space as uModelLightMatrix. With w 0 only the direction is
    // turned; with w 1 any translation applies too. The original w is put back below so the shader
    // can still tell the two cases apart.
    const vec4 e = s * vec4(world[0], world[1], world[2], world[3]);
    eye[0] = e.x;
    eye[1] = e.y;
    eye[2] = e.z;
    eye[3] = world[3];
    addFloats(out, "uEye", eye, 4, 4);
}

// The counterpart of litPassMatrices for passes that work in view space. It fills the same four
// names, so a pass must use one or the other, and matrices and eye have to share one space.
void viewPassMatrices(bool orthographic, MaterialParams& out)
{
    addMatrix(out, "uModelLightMatrix", rux::Mat::getModelView());
    addMatrix(out, "uNormalMatrix", rux::Mat::getInvModelViewTrans());
    addMatrix(out, "uModelViewProjectionMatrix", rux::Mat::getModelViewProj());
    float eye[4];
    viewEye(orthographic, eye);
    addFloats(out, "uEye", eye, 4, 4);
}

void addWorldEye(bool orthographic, MaterialParams& out)
{
    float eye[4];
    worldEye(orthographic, eye);
    addFloats(out, "uEye", eye, 4, 4);
}

// Replaces NaN as well as both infinities by 0.
float finiteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

std::vector<float> SRMerge::sGGXRandomValues;
// File names are appended directly, so a replacement folder must keep its trailing slash.
std::string SRMerge::sLTCFolder = "data/texture/ltc/";

SRMerge::SRMerge(const Init& init) : MaterialSubroutine(init)
{
    // The first merge fills the shared table and later ones reuse it. collectGGXEnvironment relies
    // on it being filled by then.
    if (sGGXRandomValues.empty())
        sGGXRandomValues = buildGGXRandomValueTable(kGGXRandomCount);
    loadTextures();
}

void SRMerge::loadTextures()
{
    // Materials are made before the device is up (and in tests without one): the
    // tables are loaded by the first merge that finds the device.
    if (mTexturesTried || !RenderDevice::isBooted())
        return;
    // Set before loading, so a file that fails is not tried again on each later call. Its
    // reference then stays null and addTexture leaves that parameter out.
    mTexturesTried = true;
    rux::TextureDesc linear;
    auto load = [&](const char* path, uint32_t flags) {
        SmartReference<Resource> r = TextureResource::create(path, linear, flags, true);
        // The type is checked before the static cast; a failed load or a resource of another type
        // becomes a null reference.
        return SmartReference<TextureResource>(r && r->getType() == TextureResource::kType
                                                   ? static_cast<TextureResource*>(r.get())
                                                   : nullptr);
    };
    mLTCMatrix = load((sLTCFolder + "IsotropicGGXMatrix.dds").c_str(), 8);
    mLTCMagnitude = load((sLTCFolder + "IsotropicGGXMagnitudeFresnel.dds").c_str(), 8);
    mWhite = load("data/texture/white.tga", 0);
}

SmartReference<MaterialSubroutineData> SRMerge::createNewLayerData(bool)
{
    return new SRMergeData(this);
}

// Appends to the description and clears nothing in it. Passes that share a case share a merge
// shader and differ by the define added at the end.
void SRMerge::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    auto add = [&](const char* name) {
        ShaderResourceDesc::Subroutine entry;
        entry.name = name;
        desc.subroutines.push_back(std::move(entry));
    };
    switch (pass) {
    case 0:
    case 4: add("merge/prepassMerge"); break;
    case 1: add("merge/prepassMergeRT"); break;
    case 2: add("merge/prepassMergeRTAO"); break;
    case 3: add("merge/prepassMergeHybridGBuffer"); break;
    case 5: add("merge/lightMerge"); break;
    case 6:
    case 7: add("merge/shadowMapMerge"); break;
    case 8: add("merge/scatterMerge"); break;
    // The component view can show lighting terms on their own, so it brings in the diffuse and GGX
    // light code besides its merge. The GGX entry is built by hand because, unlike those made by
    // add, it carries defines of its own.
    case 9: {
        add("merge/componentViewMerge");
        add("diffusion/lightLambertian");
        ShaderResourceDesc::Subroutine ggx;
        ggx.name = "reflection/lightGGX";
        ggx.defines.emplace_back("GGX_IMPORTANCE_SAMPLES", "34");
        createDefines(ggx, {"ReflectionGGXEnv", "ReflectionGGXLight"});
        desc.subroutines.push_back(std::move(ggx));
        break;
    }
    case 10: add("merge/velocityMerge"); break;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
        add("merge/raytraceMerge");
        add("surface/normalAdjust");
        break;
    case 19:
    case 23: add("merge/paintMerge"); break;
    case 20: add("merge/exportMerge"); break;
    case 21:
        add("merge/bakeMerge");
        // This define goes on the whole shader rather than on the merge entry, so it reaches the
        // texture reads of the other subroutines too.
        desc.defines.emplace_back("MATERIAL_TEXTURE_NOMIPS");
        break;
    default: break;
    }
    // The check keeps the index inside the define table. Passes with no merge above, such as 18
    // and 22, still get their define.
    if (pass < 24)
        desc.defines.emplace_back(kMaterialPassDefines[pass]);
}

// Writes the layer's blend operators as one 8-byte word, and only when more than one layer is
// visible. With a single layer there is nothing to blend and the binder is left untouched.
void SRMerge::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t layer,
                         const MaterialSubroutineData*)
{
    Material* material = getParentResource();
    if (!material || material->getVisibleLayerCount() <= 1)
        return;
    const uint64_t word = material->encodeBlendOperators(layer);
    // Copied as bytes, so the reserved space need not be aligned for a 64-bit write.
    std::memcpy(binder.reserve(8), &word, 8);
    binder.pending = 8;
}

// Looks the name up in the subroutine of slot 14, so fields asked of the merge resolve to the
// texture class. Gives null when there is no parent material or the slot is empty.
MatField* SRMerge::getDeprecatedField(const char* name, uint32_t layer)
{
    Material* material = getParentResource();
    MaterialSubroutine* texture = material ? material->getSubroutine(14) : nullptr;
    return texture ? texture->getField(name, layer) : nullptr;
}

// Packs the settings of the chosen component view into one int, two float4s and a matrix. The same
// five parameters go out in every mode, with zeros and the identity where a mode sets nothing, so
// no values linger from an earlier mode. It reads state.options unchecked; collectUniforms returns
// early when that is null.
void SRMerge::collectComponentMode(const RenderState& state, MaterialParams& out)
{
    const SceneRenderOptions& o = *state.options;
    const ComponentModeOptions& c = o.componentOptions;
    int32_t value = 0;
    float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
    static const matrix identity;
    const float* mat = identity.m;
    switch (o.componentViewMode) {
    case 6: {
        value = c.depNorm;
        const float* t = state.view->transform.m;
        // The viewing direction is the negated z axis of the view's transform. It is normalised so
        // that the extents below are distances even if the transform is scaled.
        vec3 dir(-t[8], -t[9], -t[10]);
        const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
        if (len > 0.0f && std::isfinite(len))
            dir = vec3(dir.x / len, dir.y / len, dir.z / len);
        else
            dir = vec3();
        float nearest = 0.0f, farthest = 0.0f;
        // Without valid bounds the range stays 0 to 0.
        if (state.sceneBounds.isValid())
            state.sceneBounds.getExtents(dir, nearest, farthest);
        a[0] = finiteOr0(nearest);
        a[1] = finiteOr0(farthest);
        a[2] = std::sqrt(state.sceneBounds.radiusSquared());
        a[3] = c.depthDither ? 1.0f : 0.0f;
        mat = rux::Mat::getView();
        break;
    }
    case 8:
        value = c.norSpace;
        // Each flag turns into a sign to multiply by: flips of (0, 1, 0) give (1, -1, 1).
        for (int i = 0; i < 3; ++i)
            a[i] = c.norFlip[i] ? -1.0f : 1.0f;
        mat = rux::Mat::getView();
        break;
    case 9:
        value = c.posNorm;
        // Minimum and maximum travel in the xyz of the two vectors. Invalid bounds leave both at
        // zero, while the dither flag in a[3] is sent either way.
        if (state.sceneBounds.isValid()) {
            a[0] = state.sceneBounds.min.x;
            a[1] = state.sceneBounds.min.y;
            a[2] = state.sceneBounds.min.z;
            b[0] = state.sceneBounds.max.x;
            b[1] = state.sceneBounds.max.y;
            b[2] = state.sceneBounds.max.z;
        }
        a[3] = c.positionDither ? 1.0f : 0.0f;
        break;
    case 11: value = int32_t(state.drawMaterialId); break;
    case 12: value = int32_t(state.drawIndex); break;
    case 13: value = c.albedoEnergyConservation ? 1 : 0; break;
    case 14: a[0] = c.dispCont; break;
    default: break;
    }
    addInts(out, "uComponentMode", {o.componentViewMode});
    addInts(out, "uComponentData", {value});
    addFloats(out, "uComponentScalar0", a, 4, 4);
    addFloats(out, "uComponentScalar1", b, 4, 4);
    addMatrix(out, "uComponentMat", mat);
}

// Collects what the image-based GGX reflection reads. Without a sky the harmonics and the cube map
// are not sent at all, but the brightness still goes out as 0.
void SRMerge::collectGGXEnvironment(const RenderState& state, MaterialParams& out)
{
    // Tried again here because the constructor may have run before the device was booted. Once the
    // load has been attempted this returns at once.
    loadTextures();
    SkyBoxResource* sky = state.skyResource;
    if (sky) {
        const float b = sky->getBrightness();
        // Nine float4s of harmonics, already scaled by the sky's brightness in the first three
        // channels and by 1 in the fourth.
        float sh[36];
        sky->getSphere().getScaledCoefficients(b, b, b, 1.0f, sh);
        addFloats(out, "uDiffuseSH", sh, 36, 4);
        addTexture(out, "tReflectionCubeMap", sky->getReflectionTexture());
    }
    addTexture(out, "tGGXLTCMatrix", mLTCMatrix.get());
    addTexture(out, "tGGXLTCMagnitudeFresnel", mLTCMagnitude.get());
    const float brightness = sky ? sky->getBrightness() : 0.0f;
    addFloats(out, "uReflectionBrightness", &brightness, 1, 1);
    // Keeps the low 8 bits, a whole number from 0 to 255 that changes with the frame's random
    // value: 0x1234 gives 0x34, which is 52.
    const float dither = float(state.frameRandom & 0xffu);
    addFloats(out, "uGGXDither", &dither, 1, 1);
    addFloats(out, "uGGXRands", sGGXRandomValues.data(), sGGXRandomValues.size(), 3);
}

// Every pass gets the screen size, the viewport transform and the shading flags; the switch then
// adds the matrices the pass needs. A null state, or one without options, ends after those three.
MaterialParams SRMerge::collectUniforms(MaterialPass pass, const RenderState* state)
{
    MaterialParams out;
    const rux::Rect rect = rux::Render::getViewRect();
    addInts(out, "uScreenSize", {int32_t(rect.width), int32_t(rect.height)});
    // An empty view rectangle gives 0 rather than infinities.
    const float viewport[4] = {rect.width ? 1.0f / float(rect.width) : 0.0f,
                               rect.height ? 1.0f / float(rect.height) : 0.0f, -float(rect.x), -float(rect.y)};
    addFloats(out, "uViewportTransform", viewport, 4, 4);
    // Without a state the value is -1, which has all bits set and so enables every component.
    addInts(out, "uShadingComponents", {state ? state->componentShadingFlags : -1});
    if (!state || !state->options)
        return out;
    // A state without a view counts as perspective.
    const bool ortho = state->view && state->view->isOrthographic();
    switch (pass) {
    case 0:
    case 1:
    case 4:
    case 6:
    case 7: viewPassMatrices(ortho, out); break;
    case 2: {
        viewPassMatrices(ortho, out);
        addInts(out, "uRayTracedOcclusion", {state->options->renderer == 2 ? 1 : 0});
        // Read only by the permutation that draws motion vectors.
        addMatrix(out, "uCurrentModelViewProjectionMatrix", rux::Mat::getModelViewProj());
        // Last frame's camera is combined with the mesh's own previous transform, so the motion
        // covers both a moving camera and a moving object. Pass 3 takes a finished product from
        // the state instead.
        const matrix previousMVP = state->previousViewProjection.mul44(state->meshPreviousTransform);
        addMatrix(out, "uPreviousModelViewProjectionMatrix", previousMVP.m);
        break;
    }
    case 3:
        viewPassMatrices(ortho, out);
        addFloats(out, "uMotionJitter", state->motionJitter, 4, 4);
        addMatrix(out, "uCurrentModelViewProjectionMatrix", rux::Mat::getModelViewProj());
        addMatrix(out, "uPreviousModelViewProjectionMatrix", state->previousModelViewProjection.m);
        break;
    case 5:
    case 8:
    case 23: litPassMatrices(*state, ortho, out); break;
    case 9: {
        const int32_t mode = state->options->componentViewMode;
        // Modes 5 to 20 shade in world space, the rest in the sky's lighting space. Eye and
        // matrices switch together, as mixing the two spaces would give wrong view directions.
        if (mode >= 5 && mode <= 20) {
            addMatrix(out, "uModelLightMatrix", rux::Mat::getModel());
            addMatrix(out, "uNormalMatrix", rux::Mat::getInvModelTrans());
            addMatrix(out, "uModelViewProjectionMatrix", rux::Mat::getModelViewProj());
            addWorldEye(ortho, out);
        } else {
            litPassMatrices(*state, ortho, out);
        }
        collectComponentMode(*state, out);
        collectGGXEnvironment(*state, out);
        break;
    }
    case 10: {
        addMatrix(out, "uCurrentModelViewMatrix", rux::Mat::getModelView());
        // View-space matrices go out besides the projected ones, each as a current and previous
        // pair built from the same previous mesh transform.
        const matrix previousModelView = state->previousViewMatrix.mul44(state->meshPreviousTransform);
        addMatrix(out, "uPreviousModelViewMatrix", previousModelView.m);
        addMatrix(out, "uCurrentModelViewProjectionMatrix", rux::Mat::getModelViewProj());
        const matrix previousMVP = state->previousViewProjection.mul44(state->meshPreviousTransform);
        addMatrix(out, "uPreviousModelViewProjectionMatrix", previousMVP.m);
        break;
    }
    case 11:
    case 12:
    case 14:
    case 15: {
        addMatrix(out, "uViewMatrix", rux::Mat::getView());
        addWorldEye(ortho, out);
        // The view's pixel-sized right and up axes.
        vec4 right, up;
        if (state->view)
            state->view->getBasis(right, up);
        // The list takes plain floats, so the fourth component of each axis is dropped here.
        const float x[3] = {right.x, right.y, right.z}, y[3] = {up.x, up.y, up.z};
        addFloats(out, "uViewBasisX", x, 3, 3);
        addFloats(out, "uViewBasisY", y, 3, 3);
        break;
    }
    case 13: addMatrix(out, "uViewMatrix", rux::Mat::getView()); break;
    case 18:
        addMatrix(out, "uModelTransform", rux::Mat::getModel());
        addMatrix(out, "uModelTransformInverse", rux::Mat::getInvModel());
        break;
    case 19:
        // The identity stands in for the projection, so this matrix does not place the mesh by the
        // camera. The world-space matrices are still the model's own.
        addMatrix(out, "uModelViewProjectionMatrix", rux::Mat::sIdentity.m);
        addMatrix(out, "uModelLightMatrix", rux::Mat::getModel());
        addMatrix(out, "uModelLightMatrixInverse", rux::Mat::getInvModel());
        addMatrix(out, "uNormalMatrix", rux::Mat::getInvModelTrans());
        addWorldEye(ortho, out);
        addMatrix(out, "uModelTransform", rux::Mat::getModel());
        addMatrix(out, "uModelTransformInverse", rux::Mat::getInvModel());
        break;
    case 20:
        addMatrix(out, "uModelLightMatrix", rux::Mat::getModel());
        addMatrix(out, "uNormalMatrix", rux::Mat::getInvModelTrans());
        addMatrix(out, "uModelViewProjectionMatrix", rux::Mat::getModelViewProj());
        addWorldEye(ortho, out);
        break;
    // Passes 16, 17, 21 and 22 end here with the three common parameters only.
    default: break;
    }
    return out;
}

void SRMerge::bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData*)
{
    // The temporary list lives until applyMaterialParams returns, so the pointers passed to the
    // setters stay valid during the calls.
    applyMaterialParams(collectUniforms(pass, state));
}

}  // namespace qorv
