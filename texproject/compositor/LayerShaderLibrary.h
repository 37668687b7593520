#pragma once
// The compiled variants of one pair of layer shader sources. A variant (permutation)
// follows from a layer render configuration: blending, masks, sparse and compute paths,
// projection, output format and input maps become preprocessor defines, and the library
// compiles each variant at most once.
//
// Main thread only; compilation itself runs in the device layer's background jobs.

#include "core/SmartReference.h"
#include "render/ShaderPermutation.h"
#include "rux/src/ShaderResource.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace qorv {

class LayerRenderConfig;

class LayerShaderLibrary {
public:
    class Permutation : public ShaderPermutation {
    public:
        explicit Permutation(const LayerRenderConfig& config);

        // Appends the variant's defines: the fixed ones first, then `extraDefines`, then
        // "USE_" + the define name of every input map in `inputMask`.
        void makeDesc(ShaderResourceDesc& desc) const override;
        // FNV-1 over the flags, input mask, blend, output channel, sector sizes, padding
        // and the extra defines; computed on the first call and kept, so defines added
        // later do not change the variant's identity.
        uint64_t getHash() const override;
        // The flag word the hash starts with (bit 0 backing ... bit 21 compute).
        uint64_t flagWord() const;

        // Callers append their own defines (a cache switch, say) before the first use.
        std::vector<ShaderResourceDesc::Define> extraDefines;
        uint8_t blend = 0;
        uint8_t outputChannel = 0;
        bool backing = false;
        bool mask = false;
        bool sparseMask = false;
        bool sparseCarveMask = false;
        bool carve = false;
        bool noSparseTextureBranch = false;
        bool positional = false;
        bool triplanar = false;
        bool planar = false;
        bool splineProjection = false;
        uint32_t inputMask = 0;
        bool output16Bit = false;
        bool outputSRGB = false;
        bool emulateSRGB = false;
        // The output stores two components, value and alpha ("LAYER_VALUE_ALPHA").
        bool valueAlpha = false;
        bool paintComposite = false;
        bool paintFitToBrush = false;
        bool splineComposite = false;
        bool compute = false;
        bool rasterInPlace = false;
        bool generateGeometry = false;
        bool loadStore = false;
        bool sparse = false;
        bool computeSparse = false;
        uint16_t sectorWidth = 0;
        uint16_t sectorHeight = 0;
        uint16_t padding = 0;

    private:
        mutable uint64_t mHash = 0;
    };

    // Paths under "data/shader/"; string literals, not copied. The fragment source is
    // also the compute source of compute variants.
    LayerShaderLibrary(const char* vertexPath, const char* fragmentPath);
    // Copies both paths and every cached entry; the shaders are shared.
    LayerShaderLibrary(const LayerShaderLibrary& other);
    LayerShaderLibrary& operator=(const LayerShaderLibrary& other);
    ~LayerShaderLibrary();

    SmartReference<ShaderResource> get(const LayerRenderConfig& config, bool create) const;
    // The cached shader of the permutation; on a miss null without `create`, else a new
    // shader (compilation may still be running: call finalize before drawing), stored.
    SmartReference<ShaderResource> get(const Permutation& permutation, bool create) const;
    // Stores a shader under the permutation, replacing an entry of equal hash; null is
    // ignored.
    void add(const Permutation& permutation, const SmartReference<ShaderResource>& shader) const;
    // Makes the shader from a caller's description (its defines and subroutines come
    // first, then the permutation's) and stores it.
    void add(const Permutation& permutation, const ShaderResourceDesc& desc) const;
    void clear() const;
    size_t size() const;

    const char* getVertexPath() const { return mVertexPath; }
    const char* getFragmentPath() const { return mFragmentPath; }

private:
    SmartReference<ShaderResource> make(const Permutation& permutation, ShaderResourceDesc desc) const;

    const char* mVertexPath;
    const char* mFragmentPath;
    // Keyed by the permutation hash; filled by the const operations.
    std::unique_ptr<std::map<uint64_t, SmartReference<ShaderResource>>> mCache;
};

// The shader define of an input map id, "INPUT_AO" and so on; null outside 0 to 29.
const char* layerShaderInputMapDefine(uint32_t inputMap);

} // namespace qorv
