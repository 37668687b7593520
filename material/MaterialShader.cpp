// A material's shaders: one description per render pass gathered from its subroutines
// and compositor, the shaders made from them on demand, the hashes renderers group
// materials by, and the binding calls renderers make around draws and dispatches.

#include "core/Hash.h"
#include "material/Material.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialShader.h"
#include "material/MaterialSubroutine.h"
#include "render/Binder.h"
#include "render/RayTracingFeatures.h"
#include "render/SceneRenderer.h"
#include "render/ShaderPermutation.h"
#include "render/TraceableScene.h"
#include "rux/src/Render.h"

#include <algorithm>
#include <string>

namespace qorv {

// An entry's place is its pass value: index 5 is the light pass, index 22 the render-to-texture
// pass. The bare numbers in getShaderSources, bindRayTracing and pullsVertices count the same way,
// so inserting or reordering a name means changing those too. One name too many fails to compile;
// one too few leaves a null at the end.
const char* const kMaterialPassDefines[kMaterialPassCount] = {
    "MATERIAL_PASS_PREPASS",
    "MATERIAL_PASS_PREPASS_RT",
    "MATERIAL_PASS_PREPASS_RTAO",
    "MATERIAL_PASS_PREPASS_HYBRID",
    "MATERIAL_PASS_PREPASS_COMPONENTVIEW",
    "MATERIAL_PASS_LIGHT",
    "MATERIAL_PASS_SHADOWMAP",
    "MATERIAL_PASS_SHADOWMAP_COMPONENTVIEW",
    "MATERIAL_PASS_SCATTER",
    "MATERIAL_PASS_COMPONENTVIEW",
    "MATERIAL_PASS_VELOCITY",
    "MATERIAL_PASS_RT_PRIMARYHIT",
    "MATERIAL_PASS_RT_PRIMARYHIT_RASTER",
    "MATERIAL_PASS_RT_SECONDARYHIT",
    "MATERIAL_PASS_HYBRID_LIGHT_SAMPLE",
    "MATERIAL_PASS_HYBRID_PRIMARYHIT",
    "MATERIAL_PASS_HYBRID_SPATIALHASHDEBUG",
    "MATERIAL_PASS_HYBRID_INDIRECT",
    "MATERIAL_PASS_DEFORM",
    "MATERIAL_PASS_PAINT",
    "MATERIAL_PASS_EXPORT",
    "MATERIAL_PASS_BAKE",
    "MATERIAL_PASS_RENDERTOTEXTURE",
    "MATERIAL_PASS_COLOR_SAMPLE",
};

// These three hooks may be unset. getShaderSources, bindRayTracing and addFrameOutputDefines each
// test their hook before calling it, so without them a traced pass still gets its paths and fixed
// defines, just none of the tracing setup.
Function<void(ShaderResourceDesc&, const RayTracingFeatures&)> Material::prepareTraceShader;
Function<void(const RayTracingFeatures&, uint32_t)> Material::bindTraceResources;
Function<void(ShaderResourceDesc&)> Material::prepareFrameOutput;

namespace {

// Slots whose bits in an exclusion mask are honoured: texture (14), merge (15) and bit
// 31 are never excluded.
constexpr uint32_t kExcludableSlots = 0x7fff3fffu;

// Order matters, since the running hash is multiplied before each value is added: from 5381,
// mixing in 1 gives 5381 * 33 + 1 = 177574. The sum wraps at 32 bits.
uint32_t djb2(uint32_t hash, uint32_t value) { return hash * 33u + value; }

void addDefine(ShaderResourceDesc& desc, const char* name) { desc.defines.emplace_back(name); }

// Matches on the name alone, so a define counts as present whatever its value.
bool hasDefine(const ShaderResourceDesc& desc, const char* name)
{
    return std::any_of(desc.defines.begin(), desc.defines.end(), [&](const auto& d) { return d.name == name; });
}

// The record the trace back end reads for a pass's features.
RayTracingFeatures traceFeatures(const MaterialRayTracingFeatures& f)
{
    RayTracingFeatures r;
    // Byte 1 goes in inverted: acceptFirstHit is on until a subroutine sets the byte. The next two
    // bytes carry over as they are.
    r.acceptFirstHit = f.bytes[1] == 0;
    r.cullBackFaces = f.bytes[3] != 0;
    r.traceObject = f.bytes[2] != 0;
    // The transparency switches belong to the scene, not to the pass. With no editor scene they
    // keep the defaults of a new RayTracingFeatures.
    if (const TraceableScene* scene = TraceableScene::editor) {
        using T = TraceableScene;
        r.transparencyCutout = scene->transparency[T::TransparencyCutout];
        r.transparencyDither = scene->transparency[T::TransparencyDither];
        r.transparencyUDIM = scene->transparency[T::TransparencyUDIM];
        r.transparencyTriplanar = scene->transparency[T::TransparencyTriplanar];
        r.transparencyLayers = scene->transparency[T::TransparencyLayers];
        r.layersMask = scene->transparency[T::TransparencyLayersMask];
        r.layersHeight = scene->transparency[T::TransparencyLayersHeight];
        r.layersVertexColor = scene->transparency[T::TransparencyLayersVertexColor];
    }
    return r;
}

// Adds the barycentric defines a pass needs; without native barycentrics the vertex
// stage pulls the mesh and hands the pixel stage what it needs to emulate them.
void addBarycentrics(ShaderResourceDesc& desc, bool meshPull)
{
    addDefine(desc, "USE_BARYCENTRICS");
    // The emulation defines depend on the device, so this runs when shader sources are asked for
    // and not in build(). pullsVertices tests the same flag and has to agree with what is added
    // here.
    if (!rux::Render::context().barycentrics) {
        addDefine(desc, "EMULATE_BARYCENTRICS");
        if (meshPull)
            addDefine(desc, "VERT_MESHPULL");
    }
}

// The traced passes' frame output, which the tracing renderer sets.
void addFrameOutputDefines(ShaderResourceDesc& desc)
{
    if (Material::prepareFrameOutput)
        Material::prepareFrameOutput(desc);
}

}  // namespace

// ---------------------------------------------------------------- build

void Material::build()
{
    // Gathers what the subroutines ask for in two rounds: first the hints that hold for the whole
    // material, then a fresh description for each pass. No shader is made here; buildShader does
    // that when one is first wanted.
    ++mBuildCount;
    mCompositeHint = 0;
    mTraversalFlags = 0;
    mDifferentials = 0;
    for (int slot = 15; slot >= 0; --slot) {
        const MaterialSubroutine* sub = mSubroutines[slot].get();
        if (!sub)
            continue;
        // The largest hint among the slots wins, while traversal flags and differentials add up
        // bit by bit. All three were zeroed above, so a removed subroutine leaves nothing behind.
        mCompositeHint = std::max<int32_t>(mCompositeHint, int32_t(sub->getCompositeHint()));
        mTraversalFlags |= sub->getTraversalFlags();
        mDifferentials |= sub->getDifferentials();
    }
    for (uint32_t pass = 0; pass < kMaterialPassCount; ++pass) {
        MaterialPassShaders& p = mShaders->passes[pass];
        // The old shaders were made from the old description, so they go with it; keeping them
        // would let buildShader return a shader that no longer fits the subroutines. Raw shader
        // pointers taken before a build must not be used after it.
        p.current = nullptr;
        p.library.clear();
        p.desc = newShaderDesc();
        p.features = MaterialRayTracingFeatures();
        p.needsBarycentrics = false;
        // Slots run from 15 down to 0, so the merge subroutine adds to the description first and
        // displacement last, with the compositor after them all.
        for (int slot = 15; slot >= 0; --slot) {
            MaterialSubroutine* sub = mSubroutines[slot].get();
            if (!sub)
                continue;
            sub->build(pass, p.desc, p.features);
            // One subroutine asking is enough for the whole pass. getShaderSources turns the flag
            // into defines later, once it can look at the device.
            if (sub->needsBarycentrics(pass))
                p.needsBarycentrics = true;
        }
        if (mCompositor)
            mCompositor->build(pass, p.desc);
    }
}

// The count goes into the description as text and so becomes part of the shader: three layers with
// one hidden give "2". Showing or hiding a layer therefore reaches the pass descriptions only
// through another build().
ShaderResourceDesc Material::newShaderDesc() const
{
    ShaderResourceDesc desc;
    desc.defines.emplace_back("MATERIAL_LAYER_COUNT", std::to_string(getVisibleLayerCount()).c_str());
    return desc;
}

const MaterialPassShaders* Material::getPassShaders(MaterialPass pass) const
{
    return pass < kMaterialPassCount ? &mShaders->passes[pass] : nullptr;
}

// ---------------------------------------------------------------- shaders

SmartReference<ShaderResource> Material::buildShader(MaterialPass pass, const ShaderPermutation* permutation)
{
    // Shaders are made on first use and kept in one of two places: the pass's library when a
    // permutation is given, its current shader otherwise. The result is null for a pass past the
    // last and for one without shader sources.
    if (pass >= kMaterialPassCount)
        return nullptr;
    MaterialPassShaders& p = mShaders->passes[pass];
    if (permutation) {
        const uint64_t key = permutation->getHash();
        if (ShaderResource* shader = p.library.get(key))
            return shader;
        // The permutation adds to a copy. Writing into the pass's own description would leak one
        // permutation's defines into every shader built after it.
        ShaderResourceDesc desc = p.desc;
        permutation->makeDesc(desc);
        // Failures are not stored, so a later call with the same key tries again. The same goes
        // for the current shader below, which stays null.
        SmartReference<ShaderResource> shader = buildShaderInternal(pass, desc);
        if (shader)
            p.library.add(key, shader);
        return shader;
    }
    if (!p.current)
        p.current = buildShaderInternal(pass, p.desc);
    return p.current;
}

// Fills in the stage paths and appends the pass's defines to desc. Hand it a description of your
// own, as buildShaderInternal does, because a second call on the same one adds the defines again.
// Paths not used by the pass come back null, and on false all of them are null.
bool Material::getShaderSources(MaterialPass pass, ShaderResourceDesc& desc,
                                const char* paths[rux::kShaderStageCount]) const
{
    for (uint32_t s = 0; s < rux::kShaderStageCount; ++s)
        paths[s] = nullptr;
    if (pass >= kMaterialPassCount)
        return false;
    const MaterialPassShaders& p = mShaders->passes[pass];
    // Tracing setup is done here and not in build(), so that it follows the trace features in
    // force when the shader is made. handleTraceFeaturesChange counts on this.
    if (p.features.tracesRays() && prepareTraceShader)
        prepareTraceShader(desc, traceFeatures(p.features));

    const char* const vertex = "data/shader/mat/mat.vert";
    const char* pixel = nullptr;
    const char* compute = nullptr;
    switch (pass) {
    case 11:
    case 12:
    case 13:
        addFrameOutputDefines(desc);
        addDefine(desc, "QORV_RAYTRACING");
        compute = "data/shader/mat/mat.comp";
        break;
    case 14:
    case 15:
    case 16:
    case 17: {
        // In pass order starting at 14, so pass 16 takes index 2, the spatial hash debug shader.
        static const char* const kHybrid[] = {
            "data/shader/mat/matHybridLightSample.comp", "data/shader/mat/matHybrid.comp",
            "data/shader/mat/matHybridSpatialHashDebug.comp", "data/shader/mat/matHybridIndirect.comp"};
        addFrameOutputDefines(desc);
        addDefine(desc, "QORV_HYBRID_RENDER");
        addDefine(desc, "QORV_RAYTRACING");
        compute = kHybrid[pass - 14];
        break;
    }
    case 18:
        addDefine(desc, "MATERIAL_BINDING_UNIFORM");
        compute = "data/shader/mat/matDeform.comp";
        break;
    case 19:
        addDefine(desc, "MATERIAL_BINDING_UNIFORM");
        // The same source file serves as a pixel or a compute shader. The choice comes from the
        // description handed in, so LAYER_COMPUTE must be there before this call.
        if (hasDefine(desc, "LAYER_COMPUTE"))
            compute = "data/shader/mat/matpaint.frag";
        else
            pixel = "data/shader/mat/matpaint.frag";
        break;
    case 21:
        pixel = "data/shader/mat/matBake.frag";
        break;
    case 22:
        // Layered materials render to textures with the compositor's own shader.
        return false;
    case 23:
        // This pass pulls vertices from the mesh whether or not barycentrics are needed or native,
        // so VERT_MESHPULL stands outside the condition. pullsVertices returns true for pass 23 to
        // match.
        addDefine(desc, "MATERIAL_BINDING_UNIFORM");
        if (p.needsBarycentrics) {
            addDefine(desc, "USE_BARYCENTRICS");
            if (!rux::Render::context().barycentrics)
                addDefine(desc, "EMULATE_BARYCENTRICS");
        }
        addDefine(desc, "VERT_MESHPULL");
        addDefine(desc, "COLOR_SAMPLE");
        pixel = "data/shader/mat/matsample.frag";
        break;
    default:  // 0 to 10 and 20
        addDefine(desc, "MATERIAL_BINDING_UNIFORM");
        if (p.needsBarycentrics)
            addBarycentrics(desc, true);
        // The hybrid prepass and the velocity pass.
        if (pass == 3 || pass == 10)
            addDefine(desc, "COMPUTE_MOTION_VECTOR");
        pixel = "data/shader/mat/mat.frag";
        break;
    }
    // A pass is either compute or vertex plus pixel, not both; every raster pass shares mat.vert.
    if (compute) {
        // Compute stages read the subroutines' pixel-stage variants.
        desc.computeUsesFragmentSubroutines = true;
        paths[rux::SHADER_COMPUTE] = compute;
    } else {
        paths[rux::SHADER_VERTEX] = vertex;
        paths[rux::SHADER_PIXEL] = pixel;
    }
    return true;
}

SmartReference<ShaderResource> Material::buildShaderInternal(MaterialPass pass, const ShaderResourceDesc& source)
{
    // Copied because getShaderSources appends to what it is given, and the source is often the
    // pass's stored description.
    ShaderResourceDesc desc = source;
    const char* paths[rux::kShaderStageCount];
    if (!getShaderSources(pass, desc, paths))
        return nullptr;
    return ShaderResource::create(paths, desc);
}

// The raw pointer stays good after the local reference is gone because the pass holds the shader
// too, as its current one or in its library. It lasts until build() or handleTraceFeaturesChange()
// drops that entry.
rux::Shader* Material::getShader(MaterialPass pass, const ShaderPermutation* permutation)
{
    SmartReference<ShaderResource> shader = buildShader(pass, permutation);
    if (!shader)
        return nullptr;
    shader->finalize();
    return &shader->getShader();
}

// False means nothing was bound and the previously set shader is still in place, so the caller
// should skip its draw.
bool Material::bindShader(MaterialPass pass, const ShaderPermutation* permutation)
{
    rux::Shader* shader = getShader(pass, permutation);
    if (!shader || !shader->valid(false))
        return false;
    rux::Render::setShader(shader);
    return true;
}

// Asks only the shaders built without a permutation. A pass whose shader has not been made yet
// does not hold the material back.
bool Material::ready() const
{
    for (const MaterialPassShaders& p : mShaders->passes)
        if (p.current && !p.current->ready())
            return false;
    return true;
}

// Descriptions stay as they are, because trace settings are added to a copy each time a shader is
// made. Dropping the shaders of the tracing passes is enough for the next buildShader to pick up
// the new settings; other passes keep theirs.
void Material::handleTraceFeaturesChange()
{
    for (MaterialPassShaders& p : mShaders->passes)
        if (p.features.tracesRays()) {
            p.current = nullptr;
            p.library.clear();
        }
}

// ---------------------------------------------------------------- hashes

uint64_t Material::getClassHash(const SceneRenderer* renderer, uint32_t excludedSlots) const
{
    // A subroutine may name itself differently for each renderer kind; without a renderer the kind
    // is 0.
    const uint32_t kind = renderer ? uint32_t(renderer->getMaterialRenderer()) : 0u;
    Hash hash;
    for (uint32_t slot = 0; slot < 16; ++slot) {
        if (excludedSlots & (1u << slot))
            continue;
        const MaterialSubroutine* sub = mSubroutines[slot].get();
        if (!sub)
            continue;
        const std::string name = sub->getClassHashName(kind);
        if (name.empty())
            continue;
        // Each name is hashed on its own and goes in as a fixed eight bytes, so neighbouring names
        // cannot run together: "AB", "C" and "A", "BC" differ. Empty slots and empty names add
        // nothing.
        hash.mix(Hash().bytes(name.data(), name.size()).get());
    }
    return hash;
}

// Covers the three texture settings that count towards the signature, read from layer 0. With wrap
// 1, aniso 4 and filtering on, the steps from 5381 are 177574, 5859946 and 193378219.
uint32_t Material::getSamplerHash() const
{
    const MaterialSubroutine* texture = mSubroutines[14].get();
    if (!texture)
        return 0;
    // A UDIM texture has no wrap field: its textures always repeat.
    int wrap = 1, aniso = 4;
    bool filter = true;
    texture->getValueEnum("Wrap", wrap, 0);
    texture->getValueEnum("Aniso", aniso, 0);
    texture->getValueBool("Filter", filter, 0);
    uint32_t hash = 5381;
    hash = djb2(hash, uint32_t(wrap));
    hash = djb2(hash, uint32_t(aniso));
    hash = djb2(hash, uint32_t(uint8_t(filter)));
    return hash;
}

uint64_t Material::getLayerMetadataHash() const { return Hash().mix(getVisibleLayerCount()); }

// Materials with equal signatures can be grouped together. Field values do not count apart from
// the sampler settings, while classes, the number of visible layers and the compositor do. The
// excluded slots affect only the class hash.
uint32_t Material::getShaderSignature(const SceneRenderer* renderer, uint32_t excludedSlots) const
{
    const uint64_t classHash = getClassHash(renderer, excludedSlots);
    const uint64_t layerHash = getLayerMetadataHash();
    const uint64_t compositorHash = mCompositor ? mCompositor->getHash() : 0;
    uint32_t hash = 5381;
    hash = djb2(hash, uint32_t(classHash));
    hash = djb2(hash, uint32_t(classHash >> 32));
    hash = djb2(hash, getSamplerHash());
    hash = djb2(hash, uint32_t(layerHash));
    hash = djb2(hash, uint32_t(layerHash >> 32));
    hash = djb2(hash, uint32_t(compositorHash));
    return hash;
}

// Packs one layer's blend modes into a word, slot 0 in the lowest four bits. An empty slot counts
// as mode 1, so a material without subroutines gives 0x1111111111111111; mode 3 in slot 2 sets
// bits 8 to 11 to 3.
uint64_t Material::encodeBlendOperators(uint32_t layer) const
{
    uint64_t word = 0;
    for (uint32_t slot = 0; slot < 16; ++slot) {
        const MaterialSubroutine* sub = mSubroutines[slot].get();
        // Four bits per slot; a mode beyond them would spill into the next slot.
        const uint64_t mode = sub ? uint64_t(sub->getBlendMode(layer)) & 0xfu : 1u;
        word |= mode << (4 * slot);
    }
    return word;
}

// ---------------------------------------------------------------- binding

void Material::bindUniforms(MaterialPass pass, const RenderState* state, uint32_t excludedSlots)
{
    // Uniforms are bound once per material with layer 0's data; what differs per layer goes
    // through bindParams.
    if (mCompositor)
        mCompositor->bindUniforms(pass, 0);
    const uint32_t excluded = excludedSlots & kExcludableSlots;
    for (uint32_t slot = 0; slot < 16; ++slot) {
        MaterialSubroutine* sub = mSubroutines[slot].get();
        if (sub && !(excluded & (1u << slot)))
            sub->bindUniforms(pass, state, sub->getLayerData(0));
    }
}

// Takes the same mask as bindUniforms and skips the same slots, so passing both the same value
// unbinds just the subroutines that were bound.
void Material::unbind(MaterialPass pass, uint32_t excludedSlots)
{
    const uint32_t excluded = excludedSlots & kExcludableSlots;
    for (uint32_t slot = 0; slot < 16; ++slot) {
        MaterialSubroutine* sub = mSubroutines[slot].get();
        if (sub && !(excluded & (1u << slot)))
            sub->unbind(pass, sub->getLayerData(0));
    }
}

void Material::bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                          uint32_t excludedSlots)
{
    // Records have no tags, so their order is the layout: merge, texture, compositor, then slots 0
    // to 13. Each is committed before the next one is reserved. Changing the order here moves
    // every later record.
    if (MaterialSubroutine* merge = mSubroutines[15].get()) {
        merge->bindParams(renderer, binder, state, layer, merge->getLayerData(layer));
        binder.commit();
    }
    if (MaterialSubroutine* texture = mSubroutines[14].get()) {
        // Set before the texture subroutine binds, so that its own record and all those after it
        // see the right mode. The merge record is already written by then.
        binder.tilesEnabled = texture->isUDIM();
        texture->bindParams(renderer, binder, state, layer, texture->getLayerData(layer));
        binder.commit();
    }
    if (mCompositor) {
        mCompositor->bindParams(binder, layer);
        binder.commit();
    }
    // The loop stops before the texture and merge slots, which is why the mask needs no trimming
    // by kExcludableSlots here.
    for (uint32_t slot = 0; slot < 14; ++slot) {
        MaterialSubroutine* sub = mSubroutines[slot].get();
        if (!sub || (excludedSlots & (1u << slot)))
            continue;
        sub->bindParams(renderer, binder, state, layer, sub->getLayerData(layer));
        binder.commit();
    }
}

void Material::bindRayTracing(MaterialPass pass)
{
    // Does nothing unless the pass traces rays and the tracing side has set its hook, so renderers
    // can call it for any pass.
    if (pass >= kMaterialPassCount || !bindTraceResources)
        return;
    const MaterialPassShaders& p = mShaders->passes[pass];
    if (!p.features.tracesRays())
        return;
    const bool stage5 = (pass >= 11 && pass <= 15) || pass == 17 || pass == 18;
    bindTraceResources(traceFeatures(p.features), stage5 ? 5u : 4u);
}

bool Material::needsBindDisplacement(SceneRenderer* renderer) const
{
    const MaterialSubroutine* displacement = mSubroutines[0].get();
    return displacement && displacement->needsBindDisplacement(renderer);
}

// Binds the displacement record alone, for callers that need no other slot. With slot 0 empty
// nothing is committed.
void Material::bindDisplacement(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer)
{
    MaterialSubroutine* displacement = mSubroutines[0].get();
    if (!displacement)
        return;
    displacement->bindDisplacement(renderer, binder, state, layer, displacement->getLayerData(layer));
    binder.commit();
}

// ---------------------------------------------------------------- hints

bool Material::getVolumetricHint() const
{
    const MaterialSubroutine* transmission = mSubroutines[4].get();
    return transmission && transmission->getVolumetricHint();
}

bool Material::getScatterMaskBit() const
{
    // Either the surface or the transmission subroutine can ask for the bit; the second is asked
    // only if the first does not.
    if (const MaterialSubroutine* surface = mSubroutines[1].get(); surface && surface->getScatterMaskBit())
        return true;
    const MaterialSubroutine* transmission = mSubroutines[4].get();
    return transmission && transmission->getScatterMaskBit();
}

bool Material::needsBarycentrics(MaterialPass pass) const
{
    // Answers from the last build(); before that, or for a pass past the last, it is false.
    return pass < kMaterialPassCount && mShaders->passes[pass].needsBarycentrics;
}

// Tells a renderer whether the pass's vertex shader is built with VERT_MESHPULL. It repeats the
// conditions of getShaderSources and addBarycentrics, so a change there needs the same change
// here.
bool Material::pullsVertices(MaterialPass pass) const
{
    if (pass == 23)
        return true;
    // The passes getShaderSources gives mat.vert with barycentrics through addBarycentrics.
    const bool rasterEntry = pass <= 10 || pass == 20;
    return rasterEntry && needsBarycentrics(pass) && !rux::Render::context().barycentrics;
}

bool Material::needsMeshSmoothAdjacencyMap() const
{
    const MaterialSubroutine* surface = mSubroutines[1].get();
    return surface && surface->needsMeshSmoothAdjacencyMap();
}

}  // namespace qorv
