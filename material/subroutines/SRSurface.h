/*
 * Declares three surface subroutines, each paired with a data class that holds one layer's
 * settings and is made by that subroutine's createNewLayerData. The detail and bevel data derive
 * from the normal-map data, so a function such as flagWord, which takes the base type, accepts any
 * of them. The two subroutines derive from SRSurfaceNormalMap in the same way and inherit its
 * bindUniforms, while each declares its own build, bindParams and record size.
 */
#pragma once

// The surface slot (1): the shading normal from a normal map, with a tiled detail
// normal map, or with rounded edges traced against the mesh ("Bevel"). The detail and
// bevel records extend the normal-map record, so the shader reads one 8-byte header
// followed by the class's words (data/shader/mat/surface/).

#include "core/Matrix.h"
#include "material/subroutines/SRDisplacement.h"

namespace qorv {

class SRSurfaceNormalMapData : public MaterialSubroutineData {
public:
    explicit SRSurfaceNormalMapData(MaterialSubroutine* owner);
    SmartReference<TextureResourceSet> map;
    bool scaleBias = true;
    bool flip[3] = {false, false, false};
    bool generateZ = false;
    bool objectSpace = false;
};

class SRSurfaceDetailNormalMapData : public SRSurfaceNormalMapData {
public:
    explicit SRSurfaceDetailNormalMapData(MaterialSubroutine* owner);
    SmartReference<TextureResourceSet> detailMap;
    bool detailScaleBias = true;
    bool detailFlip[3] = {false, false, false};
    float detailTiling = 1.0f;
    float detailOffset = 0.0f;
    SmartReference<TextureResourceSet> weightMap;
    int weightChannel = 0;
    float detailWeight = 1.0f;
};

class SRSurfaceBevelData : public SRSurfaceNormalMapData {
public:
    SRSurfaceBevelData(MaterialSubroutine* owner, bool firstLayer);
    float width = 1.0f;
    float angle = 90.0f;
    int samples = 8;
    bool hardEdges = true;
    bool sameSurfaceOnly = false;
    int vertexColorMask = 0;
};

class SRSurfaceNormalMap : public MaterialSubroutine {
public:
    explicit SRSurfaceNormalMap(const Init& init);

    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    // Neither derived subroutine overrides this, so a mode accepted or refused here changes for
    // all three.
    bool isLayerValidBlendMode(MaterialLayerBlendingMode mode) const override
    {
        return mode == 0 || mode == 1 || mode == 4;
    }

    // The matrix bound as "uSurfaceNormalSpace" in a pass.
    static matrix normalSpaceMatrix(MaterialPass pass, const RenderState* state);
    // The flag word's bits 0 to 9.
    static uint32_t flagWord(const SRSurfaceNormalMapData& data, const RenderState* state);
    // The derived classes hide this constant rather than override it. Code in this class that
    // names it gets 8 even for a detail or bevel object.
    static constexpr uint32_t kRecordBytes = 8;

private:
    SmartReference<TextureResource> mFlatNormal;
};

class SRSurfaceDetailNormalMap : public SRSurfaceNormalMap {
public:
    explicit SRSurfaceDetailNormalMap(const Init& init);
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    // The 8-byte header plus 16 bytes of its own, which is four 32-bit words.
    static constexpr uint32_t kRecordBytes = 24;

private:
    SmartReference<TextureResource> mWhite;
};

class SRSurfaceBevel : public SRSurfaceNormalMap {
public:
    using SRSurfaceNormalMap::SRSurfaceNormalMap;
    using SRSurfaceNormalMap::build;
    // This overload takes the ray tracing features as a third argument. Declaring it would hide
    // the inherited two-argument build, which the using declaration above keeps callable.
    void build(MaterialPass pass, ShaderResourceDesc& desc, MaterialRayTracingFeatures& features) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    // This answer and the next are fixed for the class, so a layer's width or sameSurfaceOnly does
    // not change them.
    bool getScatterMaskBit() const override { return true; }
    bool needsMeshSmoothAdjacencyMap() const override { return true; }
    static constexpr uint32_t kRecordBytes = 24;
};

}  // namespace qorv
