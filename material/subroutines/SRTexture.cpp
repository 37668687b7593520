/*
 * Turns a material's texture addressing settings into shader defines, uniforms, a sampler and a
 * packed per-layer record. The data classes hold the settings and their editor fields; the
 * subroutines read them in build, bindUniforms and bindParams. The UV and UDIM modes use the base
 * binding and its 12-byte record, while the triplanar mode writes that same record first and
 * appends its projector matrices. The triplanar data caches its projector matrix, which must be
 * rebuilt through updateCachedTransform whenever position, rotation or scale changes. Three static
 * hooks link it to the scene, and each is tested before it is called.
 */
#include "material/subroutines/SRTexture.h"

#include "core/AxisBounds.h"
#include "material/MatFieldTransform.h"
#include "material/Material.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <typeinfo>

namespace qorv {

namespace {

// std::cos and std::sin need radians, while the matrix rotate calls in this code are given the
// stored degrees.
constexpr float kDegreesToRadians = 0.017453292f;


// Columns 0..2 scaled to unit length (a zero column stays zero) and no translation.
matrix rotationOnly(matrix m)
{
    // Works on a by-value copy, so the caller's matrix stays intact. A column (0, 3, 4) has length
    // 5 and becomes (0, 0.6, 0.8); the length test avoids dividing a zero column by zero.
    m[12] = m[13] = m[14] = 0.0f;
    for (int c = 0; c < 3; ++c) {
        const float len = std::sqrt(m[4 * c] * m[4 * c] + m[4 * c + 1] * m[4 * c + 1] + m[4 * c + 2] * m[4 * c + 2]);
        if (len > 0.0f)
            for (int r = 0; r < 3; ++r)
                m[4 * c + r] /= len;
    }
    return m;
}

// For a pure rotation the transpose is also the inverse.
matrix transposed(const matrix& m)
{
    matrix t;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            t[4 * c + r] = m[4 * r + c];
    return t;
}

// The x, y and z of the four columns.
void putColumns(uint8_t* out, uint32_t offset, const matrix& m)
{
    // Writes 12 floats, 48 bytes, and drops the bottom row, which is (0, 0, 0, 1) for an affine
    // matrix. The translation column starts 36 bytes after the given offset.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            srpack::putFloat(out, offset + uint32_t(12 * c + 4 * r), m[4 * c + r]);
}

}  // namespace

// The hooks are static, so one assignment serves every triplanar data object.
Function<void()> SRTextureTriplanarData::projectorsChanged;
Function<bool(const Scene*, const Material*, AxisBounds&)> SRTextureTriplanarData::findMaterialBounds;
Function<bool(const RenderState*, matrix&, matrix&)> SRTextureTriplanarData::litPassView;

// ---- data

SRTextureData::SRTextureData(MaterialSubroutine* owner) : MaterialSubroutineData(owner)
{
    // This runs before the derived constructors set wrap to 1, so the first sampler is described
    // with wrap 0. Their first getSampler call then finds a different description and creates
    // again, which brings the count to 2.
    mSamplerDesc = samplerDesc(0.0f, FLT_MAX);
    if (RenderDevice::isBooted()) {
        mSamplerMade = mSampler.create(mSamplerDesc);
        if (mSamplerMade)
            mSampler.setDebugName("Material Sampler");
    }
    // Counted with or without a device, so the number follows changes of description and not
    // successful creations.
    ++mSamplerCreations;
}

void SRTextureData::addUVField()
{
    // The stored value is the position in the list, and the null entry ends it. packRecord relies
    // on "UV 2" being choice 1.
    static const char* const uvs[] = {"UV 1", "UV 2", nullptr};
    // The list box shows its choices alone ("UV 1", "UV 2"): no label text.
    SmartReference<MatField> field(new MatFieldEnum("UV", uvChannel, uvs, "material_texture_uv_channel"));
    field->displayName = [](const std::string&) { return std::string(); };
    addField(field, false, false, true, false, true);
}

void SRTextureData::addTilingFields()
{
    // The ranges of these fields are repeated in uvScaleBias, uvRotation and getTextureMatrix. A
    // range widened only here would let the editor show values that the shader never receives.
    addField(new MatFieldFloat("Texture Tiling", tiling, "material_texture_tile", 0, 100, 3), true, false, true, false,
             true);
    addField(new MatFieldFloat("Tile U", tileU, "material_texture_tileU", 0, 10, 2), false, false, true, false, true);
    addField(new MatFieldFloat("Offset U", offsetU, "material_texture_offsetU", -1, 1, 1), true, false, true, false,
             true);
    addField(new MatFieldFloat("Tile V", tileV, "material_texture_tileV", 0, 10, 2), false, false, true, false, true);
    addField(new MatFieldFloat("Offset V", offsetV, "material_texture_offsetV", -1, 1, 1), true, false, true, false,
             true);
    addField(new MatFieldFloat("Rotation", rotation, "material_texture_rotation", -360, 360, 1), true, false, true,
             false, true);
}

void SRTextureData::addWrapField()
{
    // samplerDesc depends on this order: 0, 1 and 2 are the address modes it picks.
    static const char* const wraps[] = {"Clamp", "Repeat", "Mirror", nullptr};
    addField(new MatFieldEnum("Wrap", wrap, wraps, "material_texture_wrap"), false, false, true, false, true);
}

void SRTextureData::addSamplerFields()
{
    static const char* const anisos[] = {"1x", "2x", "4x", "8x", "16x", nullptr};
    addField(new MatFieldEnum("Aniso", anisotropy, anisos, "material_texture_aniso"), false, false, true, false, true);
    addField(new MatFieldBool("Filter", filter, "material_texture_filter"), true, false, true, false, true);
}

rux::SamplerDesc SRTextureData::samplerDesc(float lodBias, float maxLod) const
{
    // Starting from the stored description carries over the members not set here, so getSampler's
    // comparison reacts only to the values assigned below.
    rux::SamplerDesc desc = mSamplerDesc;
    // A value other than 0 or 2 becomes 1, so an unexpected wrap number acts as Repeat.
    const uint8_t address = wrap == 0 ? 0 : (wrap == 2 ? 2 : 1);
    desc.wrap[0] = desc.wrap[1] = desc.wrap[2] = address;
    const uint8_t f = filter ? 1 : 0;
    desc.minifyFilter = desc.magnifyFilter = desc.mipFilter = f;
    // The choice is an exponent: the default 4 gives 1 << 4 = 16, matching "16x" in the list. With
    // filtering off the anisotropy is 1 whatever the choice.
    desc.maxAnisotropy = filter ? uint8_t(1u << srpack::index(anisotropy, 5)) : 1;
    desc.lodBias = lodBias;
    desc.lodMax = maxLod;
    return desc;
}

// Only the latest description is kept, so calls that alternate between two LOD biases re-create
// the sampler each time. The returned reference is to this object's own sampler, whose content
// changes at the next re-creation.
const rux::Sampler& SRTextureData::getSampler(float lodBias, float maxLod)
{
    const rux::SamplerDesc desc = samplerDesc(lodBias, maxLod);
    if (desc != mSamplerDesc) {
        // Stored before the creation is tried, so a failed creation is not repeated while the
        // settings stay the same. Callers therefore test valid() before binding.
        mSamplerDesc = desc;
        if (RenderDevice::isBooted()) {
            mSamplerMade = mSampler.create(desc);
            if (mSamplerMade)
                mSampler.setDebugName("Material Sampler");
        }
        ++mSamplerCreations;
    }
    return mSampler;
}

// The general tiling multiplies each axis: tiling 2 with tile U 3 gives 6. The largest product,
// 100 x 10 = 1000, fits the half floats of the record.
void SRTextureData::uvScaleBias(float out[4]) const
{
    // Negative products would set the "UV 2" bit of the record; tiling is never negative.
    out[0] = std::max(srpack::sane(tiling, 0, 100, 1) * srpack::sane(tileU, 0, 10, 1), 0.0f);
    out[1] = std::max(srpack::sane(tiling, 0, 100, 1) * srpack::sane(tileV, 0, 10, 1), 0.0f);
    out[2] = srpack::sane(offsetU, -1, 1, 0);
    out[3] = srpack::sane(offsetV, -1, 1, 0);
}

void SRTextureData::uvRotation(float out[2]) const
{
    const float radians = srpack::sane(rotation, -360, 360, 0) * kDegreesToRadians;
    out[0] = std::cos(radians);
    out[1] = std::sin(radians);
}

matrix SRTextureData::getTextureMatrix() const
{
    float sb[4];
    uvScaleBias(sb);
    matrix m;
    m.scale(vec3(sb[0], sb[1], 1.0f));
    // This and the opposite translation below bracket the rotation. With rotation 0 they cancel,
    // leaving only scale and offset.
    m.translate(0.5f, 0.5f, 0.0f);
    m.rotate(srpack::sane(rotation, -360, 360, 0), 2);
    m.translate(-0.5f, -0.5f, 0.0f);
    m.translate(sb[2], sb[3], 0.0f);
    return m;
}

void SRTextureData::packRecord(uint8_t* out) const
{
    float sb[4], cs[2];
    uvScaleBias(sb);
    uvRotation(cs);
    // Bit 31 is the sign bit of the half float in the upper 16 bits. It is free to carry the
    // choice only because the tiling products are kept at zero or above.
    const uint32_t uv2 = srpack::index(uvChannel, 2) == 1 ? 0x80000000u : 0u;
    srpack::putWord(out, 0, Binder::packedVec2(sb[1], sb[0]) | uv2);
    srpack::putWord(out, 4, Binder::packedVec2(sb[3], sb[2]));
    srpack::putWord(out, 8, Binder::packedVec2(cs[1], cs[0]));
}

SRTextureUvData::SRTextureUvData(MaterialSubroutine* owner) : SRTextureData(owner)
{
    wrap = 1;
    addUVField();
    addTilingFields();
    addWrapField();
    addSamplerFields();
}

SRTextureUdimData::SRTextureUdimData(MaterialSubroutine* owner) : SRTextureData(owner)
{
    // No UV, tiling or wrap fields are added for this mode, so the editor fields leave those
    // values at their defaults.
    wrap = 1;
    addSamplerFields();
}

SRTextureTriplanarData::SRTextureTriplanarData(MaterialSubroutine* owner) : SRTextureData(owner)
{
    // The projector is not built here. Its default identity already matches position 0, rotation 0
    // and scale 1.
    wrap = 1;
    addTilingFields();
    addField(new MatFieldFloat("Edge Fade", edgeFade, "material_texture_edge_fade", 0, 1, 1), true, false, true, false,
             true);
    addSamplerFields();
    auto* transform = new MatFieldTransform("Transform", position, rotationXYZ, scale,
                                            owner ? owner->getParentResource() : nullptr);
    // Both callbacks capture this object's address, so they must not run after it is gone, and a
    // copied object would not receive them.
    transform->onTransformChanging = [this]() { updateCachedTransform(); };
    transform->onTransformChanged = [this]() { applyDeformation(); };
    addField(transform, true, false, true, false, true);
}

// Rebuilds from identity on each call, so repeated edits do not accumulate rounding. The order of
// the calls matters, since rotations about different axes do not commute. The change is announced
// last, when the new matrix is already in place.
void SRTextureTriplanarData::updateCachedTransform()
{
    matrix m;
    m.translate(position[0], position[1], position[2]);
    m.rotate(rotationXYZ[1], 1);
    m.rotate(rotationXYZ[0], 0);
    m.rotate(rotationXYZ[2], 2);
    m.scale(vec3(scale[0], scale[1], scale[2]));
    projector = m;
    onProjectionChange();
}

matrix SRTextureTriplanarData::calculateProjectorToWorldTransform(const AxisBounds& bounds) const
{
    const AxisBounds box = bounds.isValid() ? bounds : AxisBounds::UNIT;
    const vec3 centre = box.getCenter();
    // The largest side is used on all three axes so that the projection is not stretched. A 4 x 2
    // x 1 box has extent 4 and scales the projector by 2.
    const float extent = std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
    const float s = 0.5f * extent;
    matrix m = projector;
    // The centre is added directly to the translation, so the projector's position is an offset
    // from the centre in world units and does not grow with the bounds.
    m[12] += centre.x;
    m[13] += centre.y;
    m[14] += centre.z;
    // Scaling the projector's own frame keeps it centred where its translation puts it.
    m.scale(vec3(s, s, s));
    return m;
}

void SRTextureTriplanarData::finalize()
{
    // A material read from text has its projector values but not the matrix yet.
    updateCachedTransform();
}

void SRTextureTriplanarData::applyDeformation()
{
    // Deformed sub-meshes read the projector through the record at their next bind.
    updateCachedTransform();
}

// Every rebuild ends here, including those during a transform edit, so the hook can be called many
// times in one edit.
void SRTextureTriplanarData::onProjectionChange()
{
    if (projectorsChanged)
        projectorsChanged();
}

// ---- subroutines

void SRTexture::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    desc.subroutines.push_back({"texture/texture", {}});
    if (pass == 19 || pass == 23)
        desc.defines.emplace_back("TRANSFORMUV_ORDER_PAINT");
}

void SRTextureUv::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    desc.defines.emplace_back("MATERIAL_TEXTURE_MODE_UV");
    SRTexture::build(pass, desc);
}

void SRTextureUdim::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    desc.defines.emplace_back("MATERIAL_TEXTURE_MODE_UDIM");
    SRTexture::build(pass, desc);
}

// The base build comes last, so the list holds the init subroutine, then triplanar, then the
// common texture subroutine.
void SRTextureTriplanar::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    // These are the two passes for which bindUniforms sends the model transform in place of a
    // view, so both tests have to change together.
    const bool baseMesh = pass != 18 && pass != 19;
    desc.subroutines.push_back({baseMesh ? "texture/triplanarInitBaseMesh" : "texture/triplanarInit", {}});
    desc.subroutines.push_back({"texture/triplanar", {}});
    desc.defines.emplace_back("MATERIAL_TEXTURE_MODE_TRIPLANAR");
    SRTexture::build(pass, desc);
}

void SRTexture::samplerLod(MaterialPass pass, const RenderState* state, float& lodBias, float& maxLod)
{
    // A null state or null options falls back to default-constructed options. The local lives
    // until the function returns, so the reference stays valid.
    SceneRenderOptions defaults;
    const SceneRenderOptions& o = state && state->options ? *state->options : defaults;
    if (pass == 17) {
        lodBias = o.hybridIndirectLodBias;
        // This pass has its own bias and ignores the textureMaxLod option, leaving the LOD range
        // open.
        maxLod = FLT_MAX;
    } else {
        lodBias = o.textureLodBias;
        maxLod = o.textureMaxLod;
    }
}

void SRTexture::bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data)
{
    // The cast removes const because getSampler may re-create the sampler cached in the data. Null
    // data or data of another type gives null, and nothing is bound.
    auto* d = const_cast<SRTextureData*>(dynamic_cast<const SRTextureData*>(data));
    if (!d)
        return;
    float sb[4], cs[2];
    d->uvScaleBias(sb);
    d->uvRotation(cs);
    rux::Render::setParam4f(RUX_PARAM("uMaterialUvScaleBias"), sb);
    rux::Render::setParam2f(RUX_PARAM("uMaterialUvRotation"), cs);
    float lodBias = 0, maxLod = FLT_MAX;
    samplerLod(pass, state, lodBias, maxLod);
    const rux::Sampler& sampler = d->getSampler(lodBias, maxLod);
    if (sampler.valid())
        rux::Render::setParamSamp(RUX_PARAM("sMaterialSampler"), &sampler);
}

void SRTexture::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t,
                           const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRTextureData*>(data);
    if (!d)
        return;
    uint8_t* out = binder.reserve(kRecordBytes);
    // Must equal the size reserved above. The size named here is the base's 12 bytes, so the
    // triplanar mode needs its own bindParams to reserve 112.
    binder.pending = kRecordBytes;
    d->packRecord(out);
}

// Adds the view matrices after the base uniforms. Depending on the pass they come from the
// renderer's current view, the lit pass hook or the model transform; other passes return with only
// the base uniforms set.
void SRTextureTriplanar::bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data)
{
    SRTexture::bindUniforms(pass, state, data);
    const matrix identity;
    matrix inverseView, view;
    bool set = true, setView = true;
    if (pass <= 4 || pass == 6 || pass == 7) {
        std::memcpy(inverseView.m, rux::Mat::getInvView(), sizeof(inverseView.m));
        std::memcpy(view.m, rux::Mat::getView(), sizeof(view.m));
    } else if (pass == 5 || pass == 8 || pass == 23 || pass == 9) {
        const int mode = state && state->options ? state->options->componentViewMode : 0;
        // For these view modes pass 9 uses identity without asking the hook. A missing or failing
        // hook ends in identity too, so the matrices are defined in either case.
        if (pass == 9 && mode >= 5 && mode <= 20) {
            inverseView = view = identity;
        } else if (!SRTextureTriplanarData::litPassView || !SRTextureTriplanarData::litPassView(state, view, inverseView)) {
            inverseView = view = identity;
        }
    } else if (pass == 18 || pass == 19) {
        // The deform and paint passes carry their point by the pass's model transform (a
        // fill pushes the identity). Left unset, the paint pass read a matrix nobody set:
        // a zero one turns the normal to NaN, and the material lays nothing.
        std::memcpy(inverseView.m, rux::Mat::getModel(), sizeof(inverseView.m));
        matrix inverseModel;
        std::memcpy(inverseModel.m, rux::Mat::getInvModel(), sizeof(inverseModel.m));
        // Normalising removes the model's scale: a model scaled by 2 has inverse columns of length
        // 0.5, which return to 1. The variable holds a model rotation here and not a view, so it
        // is bound only as the projector rotation.
        view = rotationOnly(inverseModel);
        setView = false;
    } else {
        set = false;
    }
    if (!set)
        return;
    rux::Render::setParam44f(RUX_PARAM("uTriplanarInverseView"), inverseView.m);
    if (setView) {
        rux::Render::setParam44f(RUX_PARAM("uTriplanarView"), view.m);
        const matrix rotation = (pass == 9 && view == identity) ? identity : rotationOnly(view);
        rux::Render::setParam44f(RUX_PARAM("uTriplanarProjectorRotation"), rotation.m);
    } else {
        rux::Render::setParam44f(RUX_PARAM("uTriplanarProjectorRotation"), view.m);
    }
}

// Record layout: the common 12 bytes, the point matrix at 12 to 59, the direction matrix at 60 to
// 107 and the edge fade at 108 to 111. The buffer must hold all 112 bytes.
void SRTextureTriplanar::packRecord(const SRTextureTriplanarData& data, const RenderState* state,
                                    const matrix& modelTop, uint8_t* out)
{
    data.packRecord(out);
    matrix inverseTop = modelTop;
    // A model transform that cannot be inverted, such as one with zero scale, is replaced by
    // identity.
    if (!inverseTop.invertAffine())
        inverseTop = matrix();
    const matrix meshTransform = state ? state->meshTransform : matrix();
    // Undoes the current model transform, then applies the mesh's own, which brings a point into
    // the space where the projector is placed.
    const matrix m = meshTransform.mul44(inverseTop);

    AxisBounds bounds = AxisBounds::UNIT;
    // Null when the data has no owner. It is still passed to the hook below, which must therefore
    // accept a null material.
    Material* material = data.owner ? data.owner->getParentResource() : nullptr;
    if (state && state->scene && SRTextureTriplanarData::findMaterialBounds) {
        AxisBounds found;
        // The found box counts only if the hook returns true and the box is valid; otherwise the
        // unit box stays.
        if (SRTextureTriplanarData::findMaterialBounds(state->scene, material, found) && found.isValid())
            bounds = found;
    }
    matrix w = data.calculateProjectorToWorldTransform(bounds);
    if (!w.invertAffine())
        w = matrix();  // a zero scale projects nothing sensible; keep the frame finite
    // The inverted projector follows m, so a point ends up in the projector's own frame.
    putColumns(out, 12, w.mul44(m));

    matrix mInverse = m;
    if (!mInverse.invertAffine())
        mInverse = matrix();
    // Carries directions the opposite way to the point matrix: out of the projector's frame, then
    // back through m. Both factors have no translation, so the fourth column, bytes 96 to 107, is
    // written as zeros.
    const matrix r = rotationOnly(mInverse).mul44(transposed(rotationOnly(w)));
    putColumns(out, 60, r);
    srpack::putFloat(out, 108, srpack::sane(data.edgeFade, 0, 1, 0.5f));
}

void SRTextureTriplanar::bindParams(SceneRenderer*, Binder& binder, const RenderState* state, uint32_t,
                                    const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRTextureTriplanarData*>(data);
    if (!d)
        return;
    // Reserved only after the type check, so data of another type leaves the binder untouched.
    uint8_t* out = binder.reserve(kRecordBytes);
    binder.pending = kRecordBytes;
    // Stays identity when no device is booted. Otherwise the model transform is read at this
    // moment, so it has to be set before the material's parameters are bound.
    matrix modelTop;
    if (RenderDevice::isBooted())
        std::memcpy(modelTop.m, rux::Mat::getModel(), sizeof(modelTop.m));
    packRecord(*d, state, modelTop, out);
}

// The first-layer flag is ignored by all three modes, so every layer starts from the same
// defaults.
SmartReference<MaterialSubroutineData> SRTextureUv::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRTextureUvData(this));
}

SmartReference<MaterialSubroutineData> SRTextureUdim::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRTextureUdimData(this));
}

SmartReference<MaterialSubroutineData> SRTextureTriplanar::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRTextureTriplanarData(this));
}

}  // namespace qorv
