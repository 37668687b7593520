#pragma once

// The opacity of every transparent material of the traced scene, for shadow and trace
// rays: one single-channel texture a visible layer (a 1×1 fallback and one a tile for
// UDIM materials) and one blend-weight texture a further layer, each created at a fixed
// place of two contiguous runs of the global resource table, plus one descriptor a
// visible layer (how to sample it, its cutoff and kind, how it blends). Descriptors list
// one base layer a material in material order, then the further layers material by
// material. The scene structure encodes them for the trace code and binds the atlas
// (`bind`). Main thread only.
//
// The render core sits below the materials, so the material library fills `materials`
// at start-up (render/rtao/TransparencyAtlasMaterials.cpp); without it `render` makes
// nothing and every sub-mesh samples the default descriptor.

#include "core/AxisBounds.h"
#include "render/SceneAccelerationStructure.h"
#include "render/trace/TransparencyDesc.h"
#include "rux/src/AccelerationStructure.h"
#include "rux/src/Sampler.h"
#include "rux/src/Texture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qorv {

class Material;

class TransparencyAtlas {
public:
    // What the atlas reads of one material.
    struct MaterialLayout {
        uint32_t layerCount = 1;
        std::vector<uint32_t> visibleLayers;  // layer indices, in order
        uint32_t uvChannels = 0;
        bool udim = false;
        bool triplanar = false;
    };
    struct MaterialAccess {
        void (*layout)(const Material*, MaterialLayout&) = nullptr;
        // `createTransparencyDesc` below, from the material's subroutines.
        TransparencyDesc (*describe)(const Material*, uint32_t layer, uint32_t layerCount, uint32_t visibleLayerCount,
                                     uint32_t layerStep, uint32_t textureIndex, uint32_t compositorTextureIndex,
                                     uint32_t uvChannels, uint32_t udimRows, uint32_t udimColumns) = nullptr;
        // The largest row and column extents over the layer's texture shapes.
        void (*tileExtent)(const Material*, uint32_t layer, uint32_t& rows, uint32_t& columns) = nullptr;
        // The largest texture size of the layer at the tile ((-1, -1): the whole
        // texture); 0 when it has none.
        void (*layerSize)(const Material*, uint32_t layer, int32_t row, int32_t column, uint32_t& width,
                          uint32_t& height) = nullptr;
        // Sets the layer's opacity program and binds its inputs for the tile, the
        // threshold applied when `test`; false when the material has no such program.
        bool (*bindLayer)(const Material*, uint32_t layer, bool test, int32_t row, int32_t column) = nullptr;
        // The blend weight of a further layer: its size (0 without a texture), and its
        // draw (program and inputs set, one full-screen triangle drawn).
        void (*compositorSize)(const Material*, uint32_t layer, uint32_t& width, uint32_t& height) = nullptr;
        bool (*drawCompositor)(const Material*, uint32_t layer) = nullptr;
        // The world-to-projector frame of a triplanar layer placed on the bounds of the
        // meshes using the material (its rotation alone for normals, and the blend
        // sharpness of its edge fade); false when the layer has no projector.
        bool (*triplanarProjector)(const Material*, uint32_t layer, const AxisBounds& bounds,
                                   TriplanarProjector& fromWorld) = nullptr;
    };
    static inline const MaterialAccess* materials = nullptr;

    // The tile given for a UDIM material's fallback texture.
    static constexpr int32_t kFallbackTile = 2147483647;

    TransparencyAtlas();
    ~TransparencyAtlas();
    TransparencyAtlas(const TransparencyAtlas&) = delete;
    TransparencyAtlas& operator=(const TransparencyAtlas&) = delete;

    // Clears, then renders every visible layer of the materials. A texture the device
    // refuses is logged and left empty (its layer then reads as open, opacity 0);
    // false when a run of global indices could not be had (the atlas stays empty).
    bool render(const std::vector<const Material*>& materials);
    void clear();
    // "uTransparencyAtlasBaseIndex", "uTransparencyAtlasCompositorBaseIndex" and the
    // two samplers, "sTransparencySamplerRepeat" and "sTransparencySamplerClamp".
    void bind() const;

    // A descriptor from the material (defaults of TransparencyDesc without the
    // material access) with the given placement fields.
    static TransparencyDesc createTransparencyDesc(const Material* material, uint32_t layer, uint32_t layerCount,
                                                   uint32_t visibleLayerCount, uint32_t layerStep,
                                                   uint32_t textureIndex, uint32_t compositorTextureIndex,
                                                   uint32_t uvChannels, uint32_t udimRows, uint32_t udimColumns);

    const std::vector<TransparencyDesc>& getDescriptors() const { return mDescriptors; }
    size_t getTextureCount() const { return mTextures.size(); }
    size_t getCompositorTextureCount() const { return mCompositorTextures.size(); }
    const rux::Texture& getTexture(size_t i) const { return *mTextures[i]; }
    const rux::Texture& getCompositorTexture(size_t i) const { return *mCompositorTextures[i]; }
    // First global index of each run; -1 when `render` made the run empty, 0 before
    // any render and after `clear`.
    int32_t getTextureBaseIndex() const { return mTextureBase; }
    int32_t getCompositorBaseIndex() const { return mCompositorBase; }
    // Makes the textures resident for trace dispatches (the scene structure's
    // beginTrace and endTrace).
    void bindTextures() const { mBindingSet.bind(); }
    void unbindTextures() const { mBindingSet.unbind(); }

private:
    void renderLayerTexture(const Material* material, uint32_t layer, uint32_t textureIndex, bool test,
                            uint32_t width, uint32_t height, int32_t row, int32_t column);
    void renderCompositorTexture(const Material* material, uint32_t layer, uint32_t compositorIndex);

    std::vector<TransparencyDesc> mDescriptors;
    std::vector<std::unique_ptr<rux::Texture>> mTextures;
    std::vector<std::unique_ptr<rux::Texture>> mCompositorTextures;
    mutable rux::GlobalBindingSet mBindingSet;
    int32_t mTextureBase = 0;
    int32_t mCompositorBase = 0;
    uint32_t mTextureRun = 0, mCompositorRun = 0;  // counts reserved from each base
    rux::Sampler mRepeat;
    rux::Sampler mClamp;
};

}  // namespace qorv
