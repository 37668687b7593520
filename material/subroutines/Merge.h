#pragma once

// The merge subroutine (slot 15): the last stage of every material shader. It picks the
// pass's entry subroutine and pass define, binds the matrices each pass needs, the
// component view's settings and, for materials with several visible layers, writes each
// layer's blend operators ahead of its records.

#include "material/MaterialSubroutine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rux {
class Texture;
}

namespace qorv {

class TextureResource;

// The GGX sample table: N entries (r, cos 2 pi v, sin 2 pi v) with r = sqrt(k / N) and v the
// 16-bit bit reversal of k divided by 65535.
std::vector<float> buildGGXRandomValueTable(uint32_t count);

// One parameter a bind call sets, kept by name so that what a pass binds can be read.
struct MaterialParam {
    enum Kind : uint8_t { Int, Float, Matrix, Texture };
    std::string name;
    Kind kind = Float;
    // Values per element (1 to 4; a matrix takes 16): arrays are set element by element.
    uint8_t components = 1;
    std::vector<int32_t> ints;
    std::vector<float> floats;
    const rux::Texture* texture = nullptr;
};
using MaterialParams = std::vector<MaterialParam>;

// Sets each parameter on the device by name (textures only when present).
void applyMaterialParams(const MaterialParams& params);

class SRMergeData : public MaterialSubroutineData {
public:
    using MaterialSubroutineData::MaterialSubroutineData;
};

class SRMerge : public MaterialSubroutine {
public:
    explicit SRMerge(const Init& init);

    static constexpr uint32_t kGGXRandomCount = 34;
    // Shared by every merge subroutine: built by the first one made.
    static std::vector<float> sGGXRandomValues;
    // Where the GGX tables are read from (tests point it elsewhere).
    static std::string sLTCFolder;

    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    bool needsBarycentrics(MaterialPass pass) const override { return pass == 1 || pass == 3; }
    MatField* getDeprecatedField(const char* name, uint32_t layer) override;

    // What bindUniforms sets for a pass, in order.
    MaterialParams collectUniforms(MaterialPass pass, const RenderState* state);
    // The component view's settings: mode, mode value, two vectors and a matrix.
    static void collectComponentMode(const RenderState& state, MaterialParams& out);

    TextureResource* getLTCMatrix() const { return mLTCMatrix.get(); }
    TextureResource* getLTCMagnitude() const { return mLTCMagnitude.get(); }

private:
    // Loads the GGX tables and the white fallback once the device is up; a table that
    // does not load stays null and is not bound.
    void loadTextures();
    void collectGGXEnvironment(const RenderState& state, MaterialParams& out);

    SmartReference<TextureResource> mLTCMatrix;
    SmartReference<TextureResource> mLTCMagnitude;
    SmartReference<TextureResource> mWhite;
    bool mTexturesTried = false;
};

}  // namespace qorv
