// Render data reads the renderables' materials, which sit above the render core.

#include "render/raster/SceneRenderData.h"

#include "geometry/MeshBuffer.h"
#include "material/Material.h"
#include "rux/src/ShaderResource.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"
#include "render/ShaderPermutation.h"
#include "rux/src/AccelerationStructure.h"
#include "rux/src/Buffer.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// An override replaces the renderable's own material for hints, grouping and parameters alike, so
// these agree. The renderable must not be null, but the result is null when neither material is
// set.
const Material* renderDataMaterialOf(const SubMeshRenderable* r)
{
    if (r->overrideMaterial)
        return r->overrideMaterial.get();
    return r->material.get();
}

void putWords(uint8_t* p, const void* src, size_t n) { std::memcpy(p, src, n); }

// Four columns of three floats: x, y, z axis and translation.
void putAffine(uint8_t* p, const matrix& m)
{
    // The matrix is read as four columns of four, and the last element of each is dropped. The 12
    // floats take 48 bytes, which is why the record's two transforms start at 24 and 72 and the
    // next word at 120.
    float v[12];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            v[c * 3 + r] = m[c * 4 + r];
    putWords(p, v, sizeof(v));
}

// Puts a transform on the model matrix stack for one scope. The push follows the switch to MODEL
// and the pop comes before the switch back, so code inside the scope has to leave the mode at
// MODEL.
class ModelStack {
public:
    explicit ModelStack(const matrix& m) : mPrevious(rux::Mat::getMode())
    {
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Mat::push();
        rux::Mat::load(m.m);
    }
    ~ModelStack()
    {
        rux::Mat::pop();
        rux::Mat::setMode(mPrevious);
    }

private:
    int mPrevious;
};

// The buffer is at least 16 bytes with a zero tail: a single 8-byte shading entry goes out as 16
// bytes. Returns null when creation fails.
std::unique_ptr<rux::Buffer> makeBuffer(const void* data, uint32_t size, uint16_t stride, const char* name)
{
    auto buffer = std::make_unique<rux::Buffer>();
    std::vector<uint8_t> padded(std::max<uint32_t>(size, 16), 0);
    if (size)
        std::memcpy(padded.data(), data, size);
    rux::BufferDesc desc;
    desc.data = padded.data();
    desc.size = padded.size();
    desc.shaderStride = stride;
    desc.type = rux::BUFFER_SHADER;
    if (!buffer->create(desc))
        return nullptr;
    if (name)
        buffer->setDebugName(name);
    return buffer;
}

}  // namespace

// A null renderable leaves just the group, index and depth set. The material and the mesh are
// tested separately, so either can be missing without losing what the other provides.
RenderableInfo::RenderableInfo(const SubMeshRenderable* r, uint32_t group, uint32_t i, float d)
    : renderable(r), shadingGroup(group), index(i), depth(d)
{
    if (!r)
        return;
    if (const Material* m = renderDataMaterialOf(r)) {
        compositeHint = uint8_t(m->getCompositeHint());
        traversalFlags = uint8_t(m->getTraversalFlags());
        if (m->getVolumetricHint())
            flags |= Volumetric;
    }
    if (const MeshRenderable* mesh = r->meshRenderable) {
        if (mesh->castShadows)
            flags |= CastsShadows;
        if (mesh->cullBackFaces)
            flags |= CullBackFaces;
        if (mesh->invisibleToCamera)
            flags |= InvisibleToCamera;
        if (mesh->hairStrands)
            flags |= HairStrands;
    }
}

// The material calls in this class are handed mRendererKind, so a later change to the public
// materialRenderer does not reach them.
SceneRenderData::SceneRenderData(MaterialRenderer renderer) : materialRenderer(renderer), mRendererKind(renderer) {}

// Defined here because the unique_ptr members point to types the header only forward-declares, and
// deleting them needs the complete types.
SceneRenderData::~SceneRenderData() = default;

void SceneRenderData::clear()
{
    set.clear();
    renderablesBuffer.reset();
    groups.clear();
    renderableShading.reset();
    shadingEntries.clear();
    bindingSet.reset();
    bounds = AxisBounds::INVALID;
    triangleCounts[0] = triangleCounts[1] = 0;
}

// Null entries are dropped, and a renderable without a mesh sorts with key 0. Ties on both key and
// first index keep their input order. Pairs of key and first index (5, 0), (2, 300), (2, 0) come
// out as (2, 0), (2, 300), (5, 0).
std::vector<const SubMeshRenderable*> SceneRenderData::gatherRenderables(Slice<const SubMeshRenderable* const> in)
{
    std::vector<const SubMeshRenderable*> out;
    out.reserve(size_t(in.count));
    for (const SubMeshRenderable* r : in)
        if (r)
            out.push_back(r);
    std::stable_sort(out.begin(), out.end(), [](const SubMeshRenderable* a, const SubMeshRenderable* b) {
        const uint64_t ka = a->meshRenderable ? a->meshRenderable->sortKey : 0;
        const uint64_t kb = b->meshRenderable ? b->meshRenderable->sortKey : 0;
        if (ka != kb)
            return ka < kb;
        return a->range.firstIndex < b->range.firstIndex;
    });
    return out;
}

// The flags use bits 28 to 31 because writeRenderableRecord ors them onto the bindless index,
// which therefore has to stay below 2^28.
uint32_t SceneRenderData::getMeshBufferFlags(const MeshBuffer& b)
{
    uint32_t flags = 0;
    if (b.mTexcoordSecondaryBuffer.valid(false))
        flags |= 1u << 28;
    if (b.mColorBuffer.valid(false))
        flags |= 1u << 29;
    if (b.mTexCoordOffsets.packed())
        flags |= 1u << 30;
    if (b.indexFormat() == 1)
        flags |= 1u << 31;
    return flags;
}

uint32_t SceneRenderData::bindComputeBuffers(Binder& binder, const MeshBuffer& b)
{
    auto& mb = const_cast<MeshBuffer&>(b);
    const uint32_t first = binder.bindResource(&mb.mIndexBuffer);
    binder.bindResource(&mb.mPositionBuffer);
    binder.bindResource(&mb.mAttribBuffer);
    // The same two tests set bits 28 and 29 in getMeshBufferFlags, so the flags tell which
    // optional streams were bound. Change both functions together.
    if (mb.mTexcoordSecondaryBuffer.valid(false))
        binder.bindResource(&mb.mTexcoordSecondaryBuffer);
    if (mb.mColorBuffer.valid(false))
        binder.bindResource(&mb.mColorBuffer);
    return first;
}

void SceneRenderData::writeRenderableRecord(Binder& binder, const MeshRenderable& mesh, uint32_t firstIndex,
                                            bool triplanar)
{
    uint8_t* r = binder.reserve(kRecordSize);
    binder.pending = kRecordSize;
    if (const MeshBuffer* b = mesh.meshBuffer.get()) {
        const uint32_t word0 = bindComputeBuffers(binder, *b) | getMeshBufferFlags(*b);
        const uint32_t firstTriangle = firstIndex / 3;
        putWords(r + 0, &word0, 4);
        putWords(r + 4, &firstTriangle, 4);
        // A range holding a NaN goes out as the pair of NaNs that marks unpacked coordinates.
        const float nan = std::nanf("");
        const auto range = [nan](const MeshBuffer::TexCoordOffsets& o, uint8_t* p) {
            const float v[2] = {o.packed() ? o.u : nan, o.packed() ? o.v : nan};
            std::memcpy(p, v, 8);
        };
        range(b->mTexCoordOffsets, r + 8);
        range(b->mTexCoordSecondaryOffsets, r + 16);
    }
    putAffine(r + 24, mesh.transform);
    matrix inverse = mesh.transform;
    // A transform with a zero scale has no inverse. The record then gets a default matrix instead
    // of whatever the failed inversion left behind.
    if (!inverse.invertAffine())
        inverse = matrix();
    putAffine(r + 72, inverse);
    const uint32_t shadows = mesh.castShadows ? 1 : 0;
    putWords(r + 120, &shadows, 4);
    // Laid out like the record's first word, but built from the deformed mesh's own buffers, which
    // also become bound resources of the same binder.
    if (triplanar && mesh.deformedMeshBuffer) {
        const MeshBuffer& d = *mesh.deformedMeshBuffer;
        const uint32_t word = bindComputeBuffers(binder, d) | getMeshBufferFlags(d);
        putWords(r + 124, &word, 4);
    }
    binder.commit();
}

// Works in passes over one binder: records and groups first, then the sort, then displacement and
// material parameters per group. Each parameter buffer is created before resetParams starts the
// next, and the binding set comes last, after all resources have been bound. A renderable's index
// is its position in the slice and does not change with the sort.
void SceneRenderData::update(const Scene* scene, const SceneRenderOptions& options,
                             Slice<const SubMeshRenderable* const> renderables)
{
    const uint32_t n = uint32_t(renderables.count);
    if (n == 0) {
        clear();
        return;
    }
    const matrix& camera = options.view.transform;
    // The camera looks down its negative z axis, so a smaller extent along this direction means
    // nearer to the viewer.
    const vec3 d(-camera[8], -camera[9], -camera[10]);

    set.clear();
    groups.clear();
    bounds = AxisBounds::INVALID;
    triangleCounts[0] = triangleCounts[1] = 0;
    set.renderables.reserve(n);
    Binder binder;

    for (uint32_t i = 0; i < n; ++i) {
        const SubMeshRenderable* r = renderables[i];
        const MeshRenderable* mesh = r ? r->meshRenderable : nullptr;
        if (!mesh || !mesh->meshBuffer) {
            // A zero record keeps every later renderable's index on its own record.
            binder.reserve(kRecordSize);
            binder.pending = kRecordSize;
            binder.commit();
            if (binder.stride == 0)
                binder.stride = uint16_t(kRecordSize);
            continue;
        }
        Material* material = const_cast<Material*>(renderDataMaterialOf(r));
        const bool triplanar = material && material->getTextureMode() == MaterialTextureMode::Triplanar;
        writeRenderableRecord(binder, *mesh, passFirstIndex ? r->range.firstIndex : 0, triplanar);
        if (binder.stride == 0)
            binder.stride = uint16_t(kRecordSize);
        float nearest = 0.0f, farthest = 0.0f;
        mesh->worldBounds.getExtents(d, nearest, farthest);
        // Comes before the material check, so a renderable without a material still counts in the
        // bounds and the triangle totals.
        bounds.grow(mesh->worldBounds);
        triangleCounts[mesh->hairStrands ? 1 : 0] += r->range.indexCount / 3;
        if (!material)
            continue;  // nothing to shade it with: recorded, never drawn
        const uint32_t signature = material->getShaderSignature(&mRendererKind, 0);
        // Groups are numbered by first appearance: signatures 7, 9, 7 give groups 0, 1, 0. The
        // first material with a signature lends its shader to the whole group, while parameters
        // still come from each member's own material.
        uint32_t g = 0;
        while (g < groups.size() && groups[g].signature != signature)
            ++g;
        if (g == groups.size()) {
            groups.emplace_back();
            groups.back().material = SmartReference<Material>(material);
            groups.back().signature = signature;
        }
        ++groups[g].count;
        set.renderables.emplace_back(r, g, i, nearest);
    }
    renderablesBuffer = binder.createParamBufferGPU("Renderables", false, rux::BUFFER_SHADER);

    // Brings each group's members together, as the runs walked below need, and orders them near to
    // far within the group. From here on a position in the set is no longer the slice index, which
    // only info.index keeps.
    std::stable_sort(set.renderables.begin(), set.renderables.end(), [](const RenderableInfo& a, const RenderableInfo& b) {
        if (a.shadingGroup != b.shadingGroup)
            return a.shadingGroup < b.shadingGroup;
        return a.depth < b.depth;
    });
    set.buildShadingGroupIndex();

    RenderState state(options);
    state.scene = scene;
    state.sceneBounds = bounds;

    SceneRenderer* renderer = &mRendererKind;
    for (const RenderableSet::ShadingGroupInfo& run : set.shadingGroups) {
        ShadingGroup& group = groups[run.shadingGroup];
        if (!group.material->needsBindDisplacement(renderer))
            continue;
        binder.resetParams();
        // Walks the members and their visible layers in the same order as the material-parameter
        // pass below. Changing the order or the skipping in one pass calls for the same change in
        // the other.
        for (uint32_t k = run.first; k < run.first + run.count; ++k) {
            const SubMeshRenderable* r = set.renderables[k].renderable;
            Material* material = const_cast<Material*>(renderDataMaterialOf(r));
            ModelStack model(r->meshRenderable->transform);
            for (uint32_t layer = 0; layer < material->getLayerCount(); ++layer) {
                if (!material->getLayerVisibility(layer))
                    continue;
                state.setMeshRenderable(r->meshRenderable);
                const uint32_t before = binder.used;
                material->bindDisplacement(renderer, binder, &state, layer);
                if (binder.stride == 0 && binder.used > before)
                    binder.stride = uint16_t(binder.used - before);
            }
        }
        group.displacementParams = binder.createParamBufferGPU("Displacement Params", false, rux::BUFFER_SHADER);
    }

    // Sized for the whole slice, so a renderable without a mesh buffer or without a material keeps
    // a zero entry.
    shadingEntries.assign(n, ShadingEntry());
    for (const RenderableSet::ShadingGroupInfo& run : set.shadingGroups) {
        ShadingGroup& group = groups[run.shadingGroup];
        binder.resetParams();
        uint32_t offset = 0;
        for (uint32_t k = run.first; k < run.first + run.count; ++k) {
            RenderableInfo& info = set.renderables[k];
            // The offset counts layer records, not bytes, and restarts at 0 in each group: members
            // with 2, 1 and 3 visible layers get offsets 0, 2 and 3.
            info.paramOffset = int32_t(offset);
            shadingEntries[info.index] = {group.signature, offset};
            Material* material = const_cast<Material*>(renderDataMaterialOf(info.renderable));
            ModelStack model(info.renderable->meshRenderable->transform);
            for (uint32_t layer = 0; layer < material->getLayerCount(); ++layer) {
                if (!material->getLayerVisibility(layer))
                    continue;
                state.setMeshRenderable(info.renderable->meshRenderable);
                const uint32_t before = binder.used;
                material->bindParams(renderer, binder, &state, layer, 0);
                // One layer's records make one stride: paramOffset counts them.
                if (binder.stride == 0 && binder.used > before)
                    binder.stride = uint16_t(binder.used - before);
            }
            // This count has to equal the number of layers bound above, or the later members of
            // the group would point at the wrong records.
            offset += material->getVisibleLayerCount();
        }
        group.materialParams = binder.createParamBufferGPU("Material Params", false, rux::BUFFER_SHADER);
        group.tileDescs = binder.createTileDescBufferGPU();
    }
    renderableShading = makeBuffer(shadingEntries.data(), uint32_t(shadingEntries.size() * sizeof(ShadingEntry)),
                                   sizeof(ShadingEntry), nullptr);
    bindingSet = binder.createBindingSet();
}

// The count returned for an unknown signature is out of range as a group, and both
// bindShadingGroup and buildShadingGroup turn it away.
uint32_t SceneRenderData::getShadingGroupID(uint32_t signature) const
{
    for (uint32_t g = 0; g < groups.size(); ++g)
        if (groups[g].signature == signature)
            return g;
    return uint32_t(groups.size());
}

bool SceneRenderData::bindShadingGroup(uint32_t group, uint32_t pass, const ShaderPermutation* permutation)
{
    if (group >= groups.size() || !groups[group].material)
        return false;
    ShadingGroup& g = groups[group];
    if (!g.material->bindShader(pass, permutation))
        return false;
    g.material->bindRayTracing(pass);
    rux::Render::setParamBuf(RUX_PARAM("bRenderables"), renderablesBuffer.get());
    rux::Render::setParamBuf(RUX_PARAM("bTileDescs"), g.tileDescs.get());
    rux::Render::setParamBuf(RUX_PARAM("bMaterialParams"), g.materialParams.get());
    // The same test decides in update whether this buffer is created, so the two have to change
    // together.
    if (g.material->needsBindDisplacement(&mRendererKind))
        rux::Render::setParamBuf(RUX_PARAM("bDisplacementParams"), g.displacementParams.get());
    return true;
}

void SceneRenderData::buildShadingGroup(uint32_t group, uint32_t passMask, const ShaderPermutation* permutation)
{
    if (group >= groups.size() || !groups[group].material)
        return;
    // Bits from 24 up are ignored. A mask of 0x5 builds passes 0 and 2.
    for (uint32_t pass = 0; pass < 24; ++pass)
        if (passMask & (1u << pass))
            groups[group].material->buildShader(pass, permutation);
}

void SceneRenderData::bindResources()
{
    // There is no set before the first update with renderables or after clear, and binding then
    // does nothing.
    if (bindingSet)
        bindingSet->bind();
}

void SceneRenderData::unbindResources()
{
    // Acts on the set held now, so unbind before update or clear replaces the one that was bound.
    if (bindingSet)
        bindingSet->unbind();
}

}  // namespace qorv
