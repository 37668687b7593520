/*
 * Finds or creates the shader variant a layer render needs. A configuration is reduced to a
 * Permutation of flags and small numbers; its 64-bit hash is looked up in the cache, and on a miss
 * makeDesc turns the same fields into preprocessor defines for a new ShaderResource. Hash and
 * defines must stay in step: a field that changed the defines but not the hash would hand out the
 * wrong variant. The cache sits behind a pointer, so const methods can fill and empty it.
 */
#include "texproject/compositor/LayerShaderLibrary.h"

#include "core/Hash.h"
#include "texproject/Channels.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <cstdio>
#include <string>

namespace qorv {

namespace {

// Input map ids 0 to 29 in order; the define also suffixes the input map's parameters.
const char* const kLayerShaderInputMapDefines[30] = {
    "INPUT_AO", "INPUT_CURVATURE", "INPUT_NORMAL", "INPUT_NORMAL_OBJECT", "INPUT_THICKNESS",
    "INPUT_GENERIC", "INPUT_ALBEDO", "INPUT_GLOSS", "INPUT_ROUGHNESS", "INPUT_METALNESS",
    "INPUT_SPECULAR", "INPUT_TRANSPARENCY", "INPUT_EMISSIVE", "INPUT_HEIGHT", "INPUT_CAVITY",
    "INPUT_MATERIAL_ID", "INPUT_OBJECT_ID", "INPUT_UV_ISLAND", "INPUT_GROUP_ID",
    "INPUT_ALBEDO_METAL_DEPRECATED", "INPUT_BUMP", "INPUT_FUZZ", "INPUT_TRANSMISSION_MASK",
    "INPUT_SHEEN", "INPUT_SHEEN_ROUGHNESS", "INPUT_ANISO_DIR", "INPUT_CUSTOM",
    "INPUT_REFRACTION_DEPTH", "INPUT_GLINT", "INPUT_GLINT_ROUGHNESS",
};

// Projector modes that place the effect by position rather than by UV.
constexpr uint32_t kLayerShaderPositionalModes = 0x1F6;

void pushLayerShaderDefine(ShaderResourceDesc& desc, const char* name)
{
    desc.defines.emplace_back(name);
}

void pushLayerShaderNumber(ShaderResourceDesc& desc, const char* name, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%i", value);
    desc.defines.emplace_back(name, text);
}

} // namespace

const char* layerShaderInputMapDefine(uint32_t inputMap)
{
    // Ids from 30 up have no define and give null, which makeDesc skips; its loop tests bit 30 as
    // well.
    return inputMap < 30 ? kLayerShaderInputMapDefines[inputMap] : nullptr;
}

// Reads the process-wide LayerProject::perf besides the configuration, so equal configurations
// select different variants once switch 2 changes between zero and nonzero.
LayerShaderLibrary::Permutation::Permutation(const LayerRenderConfig& config)
{
    const LayerBlendStage& stage = config.blendStage;
    const ChannelFormat& output = config.formatStage.outputFormat;
    // Both values are cut to 8 bits, so they must stay below 256 to be told apart.
    blend = uint8_t(stage.blendMode);
    outputChannel = uint8_t(config.channel);
    backing = stage.hasBacking();
    mask = stage.hasMask() && stage.blendMode != kBlendReplace;
    sparseMask = stage.hasSparseMask();
    sparseCarveMask = stage.hasSparseCarveMask();
    carve = stage.carve != 0 && stage.hasCarveMask();
    // Switch 2 on builds sparse arrays from block values, which the sparse-texture
    // branch of the shaders reads; off, the shaders leave that branch out.
    noSparseTextureBranch = LayerProject::perf[2] == 0;
    const uint32_t mode = config.projectorMode;
    // 0x1F6 is 2 + 4 + 16 + 32 + 64 + 128 + 256, which leaves out UV (1), Fit To Brush (8) and
    // spline (512). The equality tests below rely on a single mode bit being set.
    positional = (mode & kLayerShaderPositionalModes) != 0;
    triplanar = mode == 2;
    planar = mode == 16 || mode == 128;
    splineProjection = mode == 32 || mode == 64;
    inputMask = config.inputMapStage.getInputMask();
    output16Bit = output.bits == 16;
    outputSRGB = output.srgb;
    emulateSRGB = output.perceptual;
    valueAlpha = output.components == 2;
    paintComposite = config.paintComposite;
    paintFitToBrush = config.paintFitToBrush;
    splineComposite = config.splineComposite;
    compute = config.compute;
    rasterInPlace = config.rasterInPlace;
    generateGeometry = config.generateGeometry;
    loadStore = stage.loadStore != 0;
    sparse = config.sparse;
    computeSparse = config.sparse && config.compute;
    // The tile's size enters only sparse compute variants, where a 256 x 128 tile gives 16 x 8
    // sectors. Elsewhere the zeros let tiles of different sizes share a shader.
    sectorWidth = computeSparse ? config.sectorsX : 0;
    sectorHeight = computeSparse ? config.sectorsY : 0;
    // A padding whose low 16 bits are not zero becomes 8, so 3 and 12 share one variant.
    padding = computeSparse && uint16_t(config.sparsePadding) != 0 ? 8 : 0;
}

void LayerShaderLibrary::Permutation::makeDesc(ShaderResourceDesc& desc) const
{
    pushLayerShaderDefine(desc, "ALWAYS_FRONTFACING");
    pushLayerShaderNumber(desc, "LAYER_BLEND", blend);
    pushLayerShaderNumber(desc, "LAYER_OUTPUT", outputChannel);
    pushLayerShaderNumber(desc, "SPARSE_SECTOR_WIDTH", sectorWidth);
    pushLayerShaderNumber(desc, "SPARSE_SECTOR_HEIGHT", sectorHeight);
    pushLayerShaderNumber(desc, "SPARSE_PADDING", padding);
    // A row that is on adds its define and, where `then` is set, a companion define. Load-store
    // turns on LAYER_BACKING even when the stage has no backing.
    const struct {
        bool on;
        const char* name;
        const char* then;
    } switches[] = {
        {backing || loadStore, "LAYER_BACKING", nullptr},
        {mask, "LAYER_MASK", nullptr},
        {sparseMask, "SPARSE_LAYER_MASK", nullptr},
        {sparseCarveMask, "SPARSE_LAYER_CARVE_MASK", nullptr},
        {rasterInPlace, "RASTER_IN_PLACE", nullptr},
        {compute, "LAYER_COMPUTE", "MATERIAL_TEXTURE_GRADS"},
        {noSparseTextureBranch, "NO_SPARSE_TEXTURE_BRANCH", nullptr},
        {loadStore, "COMPUTE_LOAD_STORE", nullptr},
        {paintComposite, "PAINT_COMPOSITE", nullptr},
        {paintFitToBrush, "PAINT_FIT_TO_BRUSH", nullptr},
        {splineComposite, "SPLINE_COMPOSITE", nullptr},
        {computeSparse, "COMPUTE_SPARSE_RENDER", nullptr},
        {positional, "EFFECT_POSITIONAL", nullptr},
        {triplanar, "EFFECT_TRIPLANAR", nullptr},
        {splineProjection, "EFFECT_SPLINE_PROJECTION", "MATERIAL_TEXTURE_GRADS"},
        {planar, "EFFECT_PLANAR", nullptr},
        {generateGeometry, "GENERATE_GEOMETRY", nullptr},
        {output16Bit, "LAYER_OUTPUT_16BIT", nullptr},
        {outputSRGB, "LAYER_OUTPUT_SRGB", nullptr},
        {emulateSRGB, "LAYER_EMULATE_SRGB", nullptr},
        {carve, "CARVE", nullptr},
        {valueAlpha, "LAYER_VALUE_ALPHA", nullptr},
        {channelIsPerceptualColor(outputChannel), "LAYER_OUTPUT_PERCEPTUAL", nullptr},
    };
    for (const auto& s : switches) {
        if (!s.on)
            continue;
        pushLayerShaderDefine(desc, s.name);
        if (s.then)
            pushLayerShaderDefine(desc, s.then);
    }
    for (const ShaderResourceDesc::Define& d : extraDefines)
        desc.defines.push_back(d);
    for (uint32_t i = 0; i <= 30; ++i) {
        const char* name = (inputMask >> i) & 1u ? layerShaderInputMapDefine(i) : nullptr;
        // With bit 2 of the mask set, for example, this adds USE_INPUT_NORMAL.
        if (name)
            pushLayerShaderDefine(desc, (std::string("USE_") + name).c_str());
    }
}

uint64_t LayerShaderLibrary::Permutation::flagWord() const
{
    // A flag's place in this list is its bit: backing alone gives 1, backing with mask 3, compute
    // alone 1 << 21. Inserting or moving a flag renumbers others and so changes hashes. `sparse`
    // adds no define of its own but still separates cache entries.
    const bool bits[22] = {backing, mask, paintComposite, paintFitToBrush, splineComposite, positional,
        output16Bit, triplanar, planar, outputSRGB, emulateSRGB, sparseMask, computeSparse, rasterInPlace,
        noSparseTextureBranch, loadStore, splineProjection, generateGeometry, carve, sparseCarveMask, sparse,
        compute};
    uint64_t word = 0;
    for (uint32_t i = 0; i < 22; ++i)
        word |= uint64_t(bits[i]) << i;
    return word;
}

uint64_t LayerShaderLibrary::Permutation::getHash() const
{
    // Zero stands for "not computed yet". The result is kept, so the fields and extraDefines must
    // be final before the first call, which get and add make.
    if (mHash != 0)
        return mHash;
    Hash hash;
    hash.mix(flagWord()).mix(inputMask).mix(blend).mix(outputChannel);
    hash.mix(sectorWidth).mix(sectorHeight).mix(padding);
    // Outside the flag word, whose bits are fixed; mixed only when set, so the variants of
    // other outputs keep their identity.
    if (valueAlpha)
        hash.mix(uint8_t(1));
    for (const ShaderResourceDesc::Define& d : extraDefines)
        hash.bytes(d.name.data(), d.name.size()).bytes(d.value.data(), d.value.size())
            .bytes(d.parameters.data(), d.parameters.size());
    mHash = hash.get();
    return mHash;
}

LayerShaderLibrary::LayerShaderLibrary(const char* vertexPath, const char* fragmentPath)
    : mVertexPath(vertexPath), mFragmentPath(fragmentPath),
      mCache(std::make_unique<std::map<uint64_t, SmartReference<ShaderResource>>>())
{
}

// Copies the map but not the shaders: both libraries refer to the same ones, and a later addition
// to one does not show in the other.
LayerShaderLibrary::LayerShaderLibrary(const LayerShaderLibrary& other)
    : mVertexPath(other.mVertexPath), mFragmentPath(other.mFragmentPath),
      mCache(std::make_unique<std::map<uint64_t, SmartReference<ShaderResource>>>(*other.mCache))
{
}

// The cache contents are replaced together with the paths, so no shader made from the old paths
// stays behind.
LayerShaderLibrary& LayerShaderLibrary::operator=(const LayerShaderLibrary& other)
{
    if (this != &other) {
        mVertexPath = other.mVertexPath;
        mFragmentPath = other.mFragmentPath;
        *mCache = *other.mCache;
    }
    return *this;
}

LayerShaderLibrary::~LayerShaderLibrary() = default;

SmartReference<ShaderResource> LayerShaderLibrary::get(const LayerRenderConfig& config, bool create) const
{
    return get(Permutation(config), create);
}

SmartReference<ShaderResource> LayerShaderLibrary::get(const Permutation& permutation, bool create) const
{
    // The map is keyed by the hash alone; the permutation itself is neither stored nor compared.
    const auto found = mCache->find(permutation.getHash());
    if (found != mCache->end())
        return found->second;
    if (!create)
        return nullptr;
    SmartReference<ShaderResource> made = make(permutation, ShaderResourceDesc());
    // If creation gives null, nothing is cached, null is returned and the next request tries
    // again.
    add(permutation, made);
    return made;
}

// Replaces a shader already stored under the same hash; a null shader is ignored and leaves that
// entry in place.
void LayerShaderLibrary::add(const Permutation& permutation, const SmartReference<ShaderResource>& shader) const
{
    if (shader)
        (*mCache)[permutation.getHash()] = shader;
}

// Registers a variant built on the caller's own description, which get then returns. After clear,
// get would build it from an empty description, so it has to be added again.
void LayerShaderLibrary::add(const Permutation& permutation, const ShaderResourceDesc& desc) const
{
    add(permutation, make(permutation, desc));
}

SmartReference<ShaderResource> LayerShaderLibrary::make(const Permutation& permutation, ShaderResourceDesc desc) const
{
    permutation.makeDesc(desc);
    // A compute variant is built from the fragment path alone, with LAYER_COMPUTE among its
    // defines; the vertex path plays no part.
    if (permutation.compute)
        return ShaderResource::create(mFragmentPath, desc);
    return ShaderResource::create(mVertexPath, mFragmentPath, desc);
}

void LayerShaderLibrary::clear() const
{
    // Drops the library's references only; a shader still referenced elsewhere lives on.
    mCache->clear();
}

size_t LayerShaderLibrary::size() const
{
    return mCache->size();
}

} // namespace qorv
