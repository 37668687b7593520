/*
 * Draws textures onto scene meshes in a viewport, over the surfaces already there: one texture, a
 * texture set spread over UDIM tiles, or one texture through a triplanar projector. Each guide
 * answers whether it needs accurate depth, then its drawInterface picks sub-meshes by material or
 * by object id and hands them to a drawing loop. The loops share TexturePreviewTargets for
 * choosing and drawing meshes, and TexturePreviewDrawing for the shader, states and checker image.
 * For each sub-mesh the order is fixed: prepare must have succeeded, then pushStates, the shader
 * parameters, the indexed draw and popStates.
 */
#include "viewport/VPGuideTexturePreviewDraw.h"

#include "core/AxisBounds.h"
#include "geometry/MeshBuffer.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "material/subroutines/SRTexture.h"
#include "render/SceneRenderTypes.h"
#include "render/VPDrawParams.h"
#include "render/VPToolSingleSample.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/TextureDesc.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "viewport/VPGuideStates.h"

#include <cmath>
#include <cstring>

namespace qorv {

using namespace rux::literals;

namespace {

bool previewSubMeshShown(const SceneObject* object) { return TexturePreviewTargets::shown(object); }
bool previewMeshBuffer(const SubMeshSceneObject* sub) { return TexturePreviewTargets::drawable(sub); }
void drawPreviewSubMesh(const SubMeshSceneObject& sub) { TexturePreviewTargets::drawSubMesh(sub); }

// The parameters that the three preview shaders have in common. The background may be null,
// because prepare succeeds without the checker image; the null is then handed on as the texture.
void setPreviewCommonParams(const TexturePreviewDrawing& drawing, int channel, bool linear, bool alphaTesting)
{
    rux::Render::setParamTex("tBackground"_sp, drawing.background() ? &drawing.background()->getTexture() : nullptr);
    rux::Render::setParam1i("uChannel"_sp, channel);
    rux::Render::setParam1f("uLinearPreviewGamma"_sp, linear ? 1.0f : 0.0f);
    rux::Render::setParam1f("uUseAlphaTesting"_sp, alphaTesting ? 1.0f : 0.0f);
}

// With the default onlyTile the shader receives npos's own u and v as floats, which stands for no
// restriction; only drawPairs names a tile. The size is read from the texture's descriptor at each
// draw, so a texture that was resized between frames needs no update here.
void setPreviewMapParams(const TextureResource& texture, int channelCount, UDIMTile onlyTile = UDIMTile::npos)
{
    rux::Render::setParamTex("tMap"_sp, &texture.getTexture());
    const float tile[2] = {float(onlyTile.u), float(onlyTile.v)};
    rux::Render::setParam2f("uOnlyTile"_sp, tile);
    rux::Render::setParam1i("uChannelCount"_sp, channelCount);
    const rux::TextureDesc& desc = texture.getTexture().getDesc();
    const float size[2] = {float(desc.width), float(desc.height)};
    rux::Render::setParam2f("uMapSize"_sp, size);
}

void setPreviewUvParams(const float scaleBias[4], const float rotation[2])
{
    rux::Render::setParam4f("uMaterialUvScaleBias"_sp, scaleBias);
    rux::Render::setParam2f("uMaterialUvRotation"_sp, rotation);
}

// The material's channel field, read only while the material is known to be alive.
int previewChannel(const MatFieldEnum* field) { return field ? field->value : -1; }

// Takes the matrix by value, so the caller's copy keeps its translation. Elements 12 to 14 hold
// that translation; they are zeroed before normalizing so that directions are turned by the result
// but not moved.
matrix previewRotationOnly(matrix m)
{
    m.m[12] = m.m[13] = m.m[14] = 0.0f;
    m.normalize();
    return m;
}

}  // namespace

// ---- Shared drawing ------------------------------------------------------------------

bool TexturePreviewTargets::shown(const SceneObject* object)
{
    // A null object counts as not shown, so the result of an id lookup can be passed in directly.
    // Either the hidden member or the flag is enough to hide the object.
    return object && !object->hidden && !(object->flags & SceneObject::FlagHidden);
}

// Must hold before drawSubMesh is called, which follows the same two pointers without checking
// them. The lists from ofMaterial and ofIds are filtered by visibility alone, so each drawing loop
// makes this test itself.
bool TexturePreviewTargets::drawable(const SubMeshSceneObject* subMesh)
{
    const MeshRenderable* mesh = subMesh ? subMesh->getRenderable().meshRenderable : nullptr;
    return mesh && mesh->meshBuffer;
}

void TexturePreviewTargets::drawSubMesh(const SubMeshSceneObject& subMesh)
{
    const SubMeshRenderable& renderable = subMesh.getRenderable();
    const MeshRenderable& mesh = *renderable.meshRenderable;
    // The product is read only after the mesh's transform is loaded, since it is built from the
    // current model matrix together with the view and projection the caller has pushed. The push
    // and pop leave the model matrix as it was, but the matrix mode stays at MODEL.
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push();
    rux::Mat::load(mesh.transform.m);
    rux::Render::setParam44f("uModelViewProjectionMatrix"_sp, rux::Mat::getModelViewProj());
    mesh.meshBuffer->bind();
    // Only this sub-mesh's part of the shared index buffer is drawn: a range with firstIndex 300
    // and indexCount 60 uses indices 300 to 359.
    rux::Render::drawIndexed(renderable.range.indexCount, renderable.range.firstIndex);
    rux::Mat::pop();
}

// Runs its body once per object and remembers the outcome, so the arguments of later calls are
// ignored. That is why the set guide keeps separate drawings for its set shader and its pair
// shader.
bool TexturePreviewDrawing::prepare(const char* vertex, const char* pixel, bool depthLessEqual)
{
    if (mPrepared)
        return mReady;
    // Set before the work is tried, so a failed load is not repeated every frame; later calls just
    // return false.
    mPrepared = true;
    mShader = ShaderResource::create(vertex, pixel, ShaderResourceDesc());
    rux::TextureDesc desc;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    desc.mipLevels = 1;
    desc.global = false;
    // Filter and wrap are the reverse of guideImageDesc's: the checker is read unfiltered, keeping
    // its edges hard, and is not clamped at its border.
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 0;
    desc.sampler.mipFilter = 1;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 1;
    mBackground = loadGuideImage("data/gui/control/checkers_bg.png", desc);
    // The background is left out of this test, so a missing checker image does not stop the
    // preview. A missing shader ends the chain before the states are created.
    mReady = mShader && createGuideOverSurfaceRaster(mRaster) &&
             createGuideDepthState(mDepth, true, true, depthLessEqual ? rux::COMPARE_LESS_EQUAL : rux::COMPARE_LESS);
    return mReady;
}

// Call only after prepare has returned true, as the shader is used unchecked. Each call needs one
// popStates, or the depth and raster states leak into whatever is drawn next.
void TexturePreviewDrawing::pushStates()
{
    mShader->finalize();
    rux::Render::setShader(&mShader->getShader());
    rux::Render::pushDepthStencilState(&mDepth);
    rux::Render::pushRasterState(&mRaster);
}

void TexturePreviewDrawing::popStates()
{
    // Popped in the reverse of the order in which pushStates pushed them.
    rux::Render::popRasterState();
    rux::Render::popDepthStencilState();
}

// Hidden sub-meshes are dropped here, so an empty result means the material has nothing to
// preview. The pointers are borrowed from the scene and are used within the same draw.
std::vector<SubMeshSceneObject*> TexturePreviewTargets::ofMaterial(const Scene* scene, const Material* material)
{
    std::vector<SubMeshSceneObject*> found;
    if (!scene || !scene->root || !material)
        return found;
    scene->forObjectType<SubMeshSceneObject>([&](SubMeshSceneObject* sub) {
        if (sub->getMaterial() == material && previewSubMeshShown(sub))
            found.push_back(sub);
    });
    return found;
}

std::vector<SubMeshSceneObject*> TexturePreviewTargets::ofIds(const Scene* scene, const std::vector<uint64_t>& ids)
{
    std::vector<SubMeshSceneObject*> found;
    if (!scene || !scene->root)
        return found;
    // The result follows the order of the ids. Ids that find nothing, or find an object of another
    // type, are skipped; an id listed twice is returned twice and so drawn twice.
    for (uint64_t id : ids) {
        SceneObject* object = scene->findObjectByID(id);
        if (object && object->getType() == SubMeshSceneObject::kType && previewSubMeshShown(object))
            found.push_back(static_cast<SubMeshSceneObject*>(object));
    }
    return found;
}

// A cheaper question than ofIds for the depth queries: it stops at the first shown object and
// builds no list. It does not look at the object's type, so it can say yes for an object that
// ofIds would leave out.
bool TexturePreviewTargets::anyVisible(const Scene* scene, const std::vector<uint64_t>& ids)
{
    if (!scene || !scene->root)
        return false;
    for (uint64_t id : ids)
        if (previewSubMeshShown(scene->findObjectByID(id)))
            return true;
    return false;
}

void TexturePreviewTargets::uvTransform(const Material* material, float scaleBias[4], float rotation[2])
{
    // Scale 1, offset 0 and no turn are written first, so both arrays are valid on each return
    // path: a null material, no texture subroutine, or layer data of another type.
    scaleBias[0] = scaleBias[1] = 1.0f;
    scaleBias[2] = scaleBias[3] = 0.0f;
    rotation[0] = 1.0f;
    rotation[1] = 0.0f;
    const MaterialSubroutine* texture = material ? material->getSubroutine(SlotTexture) : nullptr;
    const auto* data = texture ? dynamic_cast<const SRTextureData*>(texture->getLayerData(0)) : nullptr;
    if (!data)
        return;
    data->uvScaleBias(scaleBias);
    data->uvRotation(rotation);
}

// Hidden sub-meshes are counted, unlike in ofMaterial, so hiding part of a material's meshes does
// not shift a projector fitted to this box. With nothing to measure the unit box is returned,
// never an invalid one.
AxisBounds TexturePreviewTargets::materialBounds(const Scene* scene, const Material* material)
{
    AxisBounds box;
    if (scene && scene->root && material)
        scene->forObjectType<SubMeshSceneObject>([&](SubMeshSceneObject* sub) {
            if (sub->getMaterial() == material)
                if (const AxisBounds* bounds = sub->getBounds())
                    box.grow(*bounds);
        });
    return box.isValid() ? box : AxisBounds::UNIT;
}

// A two-channel texture reports 2 in painting mode and 4 otherwise, while a single-channel one
// reports 1 in both. No texture counts as 4.
int TexturePreviewTargets::channelCount(const TextureResource* texture, bool paintingMode)
{
    if (!texture)
        return 4;
    const uint8_t format = texture->getTexture().getDesc().format;
    if (rux::TextureDesc::pixelFormatIsSingleChannel(format))
        return 1;
    if (rux::TextureDesc::pixelFormatIsDualChannel(format))
        return paintingMode ? 2 : 4;
    return 4;
}

// ---- One texture ---------------------------------------------------------------------

bool VPGuideTexturePreviewOnMeshes::interfaceNeedsAccurateDepth(const VPDrawParams& params) const
{
    // A material with a texture settles the answer without looking at the pairs, just as
    // drawInterface then leaves the pairs undrawn.
    if (mMaterial && getPreviewedTexture())
        return !TexturePreviewTargets::ofMaterial(params.scene, mMaterial).empty();
    for (const SingleTexturePreviewPair& pair : getPreviewedPairs())
        if (TexturePreviewTargets::anyVisible(params.scene, pair.subMeshObjectIds))
            return true;
    return false;
}

void VPGuideTexturePreviewOnMeshes::drawInterface(const VPDrawParams& params)
{
    // Counts the sub-meshes drawn by this call. It is reset here and not in drawMeshes, because
    // pair mode calls that once per pair and the counts must add up.
    mLastDraws = 0;
    if (TextureResource* texture = getPreviewedTexture()) {
        // A previewed texture takes precedence over the pairs: without a material nothing is
        // drawn, and the pairs are still not tried. Ignoring the transforms only passes a null
        // material for the uv lookup; the meshes are still chosen by mMaterial.
        if (mMaterial)
            drawMeshes(TexturePreviewTargets::ofMaterial(params.scene, mMaterial), *texture,
                       getIgnoreTextureTransforms() ? nullptr : mMaterial);
        return;
    }
    // Pair mode: no material, so the textures show untransformed.
    for (const SingleTexturePreviewPair& pair : getPreviewedPairs())
        if (pair.texture)
            drawMeshes(TexturePreviewTargets::ofIds(params.scene, pair.subMeshObjectIds), *pair.texture, nullptr);
}

void VPGuideTexturePreviewOnMeshes::drawMeshes(const std::vector<SubMeshSceneObject*>& meshes,
                                               const TextureResource& texture, const Material* transform)
{
    // The emptiness test comes first, so the shader is not loaded until there is a mesh to show.
    if (meshes.empty() || !mDrawing.prepare("data/shader/ui/mappreview.vert", "data/shader/ui/mappreview.frag", true))
        return;
    float scaleBias[4], rotation[2];
    TexturePreviewTargets::uvTransform(transform, scaleBias, rotation);
    const float noTile[2] = {0.0f, 0.0f};
    for (const SubMeshSceneObject* sub : meshes) {
        if (!previewMeshBuffer(sub))
            continue;
        mDrawing.pushStates();
        rux::Render::setParam2f("uUDIMTile"_sp, noTile);
        setPreviewMapParams(texture, TexturePreviewTargets::channelCount(&texture, getPaintingMode()));
        setPreviewCommonParams(mDrawing, previewChannel(mChannel), getLinearPreviewGamma(), getUseAlphaTesting());
        rux::Render::setParam1i("uUseAlphaBackground"_sp, getUseAlphaBackground() ? 1 : 0);
        setPreviewUvParams(scaleBias, rotation);
        drawPreviewSubMesh(*sub);
        mDrawing.popStates();
        ++mLastDraws;
    }
}

// ---- A texture set ---------------------------------------------------------------------

bool VPGuideTextureSetPreviewOnMeshes::interfaceNeedsAccurateDepth(const VPDrawParams& params) const
{
    if (mMaterial && getPreviewedTextures())
        return !TexturePreviewTargets::ofMaterial(params.scene, mMaterial).empty();
    if (getPreviewedTextures() && TexturePreviewTargets::anyVisible(params.scene, getPreviewedMeshes()))
        return true;
    for (const TexturePreviewPair& pair : getPreviewedPairs())
        if (TexturePreviewTargets::anyVisible(params.scene, {pair.meshObjectId}))
            return true;
    return false;
}

// The set and the pairs are independent here: the pairs are drawn after the set, whether or not
// one is previewed. Without a material the set goes to the listed meshes, with no uv transform.
void VPGuideTextureSetPreviewOnMeshes::drawInterface(const VPDrawParams& params)
{
    mLastDraws = 0;
    if (TextureResourceSet* set = getPreviewedTextures()) {
        if (mMaterial) {
            const std::vector<SubMeshSceneObject*> meshes = TexturePreviewTargets::ofMaterial(params.scene, mMaterial);
            if (!meshes.empty())
                drawSet(meshes, *set, mMaterial);
        } else {
            drawSet(TexturePreviewTargets::ofIds(params.scene, getPreviewedMeshes()), *set, nullptr);
        }
    }
    drawPairs(params.scene);
}

void VPGuideTextureSetPreviewOnMeshes::drawSet(const std::vector<SubMeshSceneObject*>& meshes,
                                               const TextureResourceSet& set, const Material* material)
{
    if (meshes.empty() || set.getEntries().empty())
        return;
    if (!mSetDrawing.prepare("data/shader/ui/mappreview.vert", "data/shader/ui/mapsetpreview.frag", true))
        return;
    // Made on the first draw that gets this far and kept for later ones. The flag is set first, so
    // creation is tried once only.
    if (!mSamplerMade) {
        mSamplerMade = true;
        rux::SamplerDesc desc;
        desc.minifyFilter = desc.magnifyFilter = desc.mipFilter = 1;
        desc.wrap[0] = desc.wrap[1] = desc.wrap[2] = 1;
        mSampler.create(desc);
    }
    util::SingleSample::Tables tables = util::SingleSample::makeTables(set);
    // One texture shows on every tile: the shader reads it from slot 0, wherever its
    // own tile put it.
    const bool single = set.getEntries().size() == 1;
    // Sizes hold two floats per slot. A lone texture in slot 3 has its entry copied to slot 0 and
    // sizes[6] and sizes[7] copied to sizes[0] and sizes[1]. If it is in slot 0 already, no other
    // slot is filled and nothing changes.
    for (int slot = 1; single && slot < util::SingleSample::kTableSize; ++slot)
        if (tables.entries[slot] != 0) {
            tables.entries[0] = tables.entries[slot];
            tables.sizes[0] = tables.sizes[2 * slot];
            tables.sizes[1] = tables.sizes[2 * slot + 1];
            break;
        }
    int32_t maps[util::SingleSample::kTableSize];
    std::memcpy(maps, tables.entries.data(), sizeof maps);
    const int32_t shape[2] = {tables.rows, tables.columns};
    float scaleBias[4], rotation[2];
    TexturePreviewTargets::uvTransform(material, scaleBias, rotation);
    const LayerProject* project = LayerProject::selected;
    for (const SubMeshSceneObject* sub : meshes) {
        if (!previewMeshBuffer(sub))
            continue;
        // The tile the mesh's material is linked to in the selected project.
        float tile[2] = {0.0f, 0.0f};
        // The tile stays at 0, 0 when no project is selected or the material has no linked tile.
        // With no previewed material each sub-mesh's own one is looked up, so meshes in one call
        // can get different tiles.
        if (project) {
            const UDIMTile linked = project->getTileForMaterial(material ? material : sub->getMaterial());
            if (linked != UDIMTile::npos) {
                tile[0] = float(linked.u);
                tile[1] = float(linked.v);
            }
        }
        mSetDrawing.pushStates();
        rux::Render::setParamSamp("sSampler"_sp, &mSampler);
        // The counts are in four-component vectors, not table slots: one integer per slot gives a
        // quarter of the table size, two floats per slot give half of it. With 16 slots that would
        // be 4 and 8 vectors.
        rux::Render::setParam4i("uMaps"_sp, maps, util::SingleSample::kTableSize / 4);
        rux::Render::setParam4f("uMapSizes"_sp, tables.sizes.data(), util::SingleSample::kTableSize / 2);
        rux::Render::setParam2f("uUDIMTile"_sp, tile);
        rux::Render::setParam2i("uShape"_sp, shape);
        rux::Render::setParam1i("uSingleMap"_sp, single ? 1 : 0);
        // The channel field belongs to the material, so it is read only when there is one;
        // otherwise -1 is sent, the same value as for a null field.
        setPreviewCommonParams(mSetDrawing, material ? previewChannel(mChannel) : -1, getLinearData(), false);
        rux::Render::setParam1i("uUseAlphaBackground"_sp, getUseAlphaBackground() ? 1 : 0);
        setPreviewUvParams(scaleBias, rotation);
        drawPreviewSubMesh(*sub);
        mSetDrawing.popStates();
        ++mLastDraws;
    }
}

void VPGuideTextureSetPreviewOnMeshes::drawPairs(const Scene* scene)
{
    const float scaleBias[4] = {1.0f, 1.0f, 0.0f, 0.0f}, rotation[2] = {1.0f, 0.0f}, noTile[2] = {0.0f, 0.0f};
    for (const TexturePreviewPair& pair : getPreviewedPairs()) {
        // One id gives at most one mesh, which is why front() is enough below.
        const std::vector<SubMeshSceneObject*> meshes = TexturePreviewTargets::ofIds(scene, {pair.meshObjectId});
        if (meshes.empty() || !pair.texture || !previewMeshBuffer(meshes.front()))
            continue;
        // Returns instead of moving on, since prepare would give the same answer for the remaining
        // pairs.
        if (!mPairDrawing.prepare("data/shader/ui/mappreview.vert", "data/shader/ui/mappreview.frag", true))
            return;
        mPairDrawing.pushStates();
        rux::Render::setParam2f("uUDIMTile"_sp, noTile);
        // Passing the pair's tile limits the texture to that tile, so several pairs can cover
        // different tiles of one mesh.
        setPreviewMapParams(*pair.texture, TexturePreviewTargets::channelCount(pair.texture.get(), getPaintingMode()),
                            pair.tile);
        setPreviewCommonParams(mPairDrawing, -1, getLinearData(), false);
        rux::Render::setParam1i("uUseAlphaBackground"_sp, getUseAlphaBackground() ? 1 : 0);
        setPreviewUvParams(scaleBias, rotation);
        drawPreviewSubMesh(*meshes.front());
        mPairDrawing.popStates();
        ++mLastDraws;
    }
}

// ---- Triplanar ---------------------------------------------------------------------------

bool VPGuideTextureTriplanarPreviewOnMeshes::interfaceNeedsAccurateDepth(const VPDrawParams& params) const
{
    if (mMaterial && getPreviewedTexture())
        return !TexturePreviewTargets::ofMaterial(params.scene, mMaterial).empty();
    for (const SingleTexturePreviewPair& pair : getPreviewedPairs())
        if (TexturePreviewTargets::anyVisible(params.scene, pair.subMeshObjectIds))
            return true;
    return false;
}

void VPGuideTextureTriplanarPreviewOnMeshes::drawInterface(const VPDrawParams& params)
{
    mLastDraws = 0;
    if (TextureResource* texture = getPreviewedTexture()) {
        if (mMaterial)
            drawMeshes(TexturePreviewTargets::ofMaterial(params.scene, mMaterial), *texture, mMaterial, params.scene);
        return;
    }
    // Pair mode: no material, so the projector is the object's own space, unscaled.
    for (const SingleTexturePreviewPair& pair : getPreviewedPairs())
        if (pair.texture)
            drawMeshes(TexturePreviewTargets::ofIds(params.scene, pair.subMeshObjectIds), *pair.texture, nullptr,
                       params.scene);
}

void VPGuideTextureTriplanarPreviewOnMeshes::drawMeshes(const std::vector<SubMeshSceneObject*>& meshes,
                                                        const TextureResource& texture, const Material* material,
                                                        const Scene* scene)
{
    // Asks for a strict less-than depth test, where the other previews accept equal depth too.
    if (meshes.empty() ||
        !mDrawing.prepare("data/shader/ui/maptriplanarpreview.vert", "data/shader/ui/maptriplanarpreview.frag", false))
        return;
    float scaleBias[4], rotation[2];
    TexturePreviewTargets::uvTransform(material, scaleBias, rotation);
    float fade = 0.5f;
    matrix worldToProjector, worldToProjectorRotation;
    const MaterialSubroutine* slot = material ? material->getSubroutine(SlotTexture) : nullptr;
    const auto* triplanar = slot ? dynamic_cast<const SRTextureTriplanarData*>(slot->getLayerData(0)) : nullptr;
    // Both must agree: the layer data has to be triplanar and the material has to be in triplanar
    // mode. Otherwise the fade stays at 0.5 and the two matrices stay as constructed.
    if (triplanar && material->getTextureMode() == TextureModeTriplanar) {
        fade = triplanar->edgeFade;
        worldToProjector =
            triplanar->calculateProjectorToWorldTransform(TexturePreviewTargets::materialBounds(scene, material));
        // The call above gives projector to world, and the shader needs the other direction. If
        // the matrix cannot be inverted, nothing is drawn for this material.
        if (!worldToProjector.invertAffine())
            return;
        worldToProjectorRotation = previewRotationOnly(worldToProjector);
    }
    for (const SubMeshSceneObject* sub : meshes) {
        if (!previewMeshBuffer(sub))
            continue;
        const matrix& model = sub->getRenderable().meshRenderable->transform;
        const matrix objectToProjector = worldToProjector.mul44(model);
        // Each factor is reduced to its rotation before the two are multiplied, so neither the
        // mesh's position nor the projector's enters the result. The full transform above keeps
        // both.
        const matrix objectToProjectorRotation = worldToProjectorRotation.mul44(previewRotationOnly(model));
        mDrawing.pushStates();
        setPreviewMapParams(texture, TexturePreviewTargets::channelCount(&texture, getPaintingMode()));
        setPreviewCommonParams(mDrawing, previewChannel(mChannel), getLinearPreviewGamma(), getUseAlphaTesting());
        setPreviewUvParams(scaleBias, rotation);
        rux::Render::setParam1f("uMaterialTriplanarFade"_sp, fade);
        rux::Render::setParam44f("uObjectToProjectorTransform"_sp, objectToProjector.m);
        rux::Render::setParam44f("uObjectToProjectorRotation"_sp, objectToProjectorRotation.m);
        drawPreviewSubMesh(*sub);
        mDrawing.popStates();
        ++mLastDraws;
    }
}

}  // namespace qorv
