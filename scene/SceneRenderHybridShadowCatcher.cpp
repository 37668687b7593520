// The hybrid renderer's table of the traced sub-meshes that are shadow catchers (the
// composite shows what lies behind them darkened by the shadows the scene casts on
// them: data/shader/scene/radianceCompositeHybrid.comp). The catcher's traced programs
// shade it as a white, rough ground that only measures the light it receives.

#include "scene/SceneRenderHybrid.h"

#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SRDiffusion.h"
#include "render/FrameBacking.h"
#include "render/RenderableSet.h"
#include "render/raster/SceneRenderData.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

#include <algorithm>
#include <utility>

namespace qorv {

using namespace rux::literals;

namespace {

// The composite hint of the shadow catcher's material.
constexpr int32_t kShadowCatcherHint = 2;
// The material's diffusion slot, where the catcher keeps its switches.
constexpr uint32_t kDiffusionSlot = 3;

// Whether the sky's light casts shadows onto the catcher drawn with `material` (its
// switch; on where the material keeps none).
bool skyShadowsOf(const Material* material)
{
    const MaterialSubroutine* slot = material ? material->getSubroutine(kDiffusionSlot) : nullptr;
    const auto* data = slot ? dynamic_cast<const SRDiffusionShadowCatcherData*>(slot->getLayerData(0)) : nullptr;
    return !data || data->skyShadow;
}

}  // namespace

void SceneRenderHybrid::gatherShadowCatchers()
{
    const uint32_t count = std::max(getTraceableCount(), 1u);
    std::vector<float> records(size_t(count) * 4, 0.0f);
    mAnyShadowCatcher = false;
    for (const RenderableInfo& info : mRenderData->set.renderables) {
        const SubMeshRenderable* r = info.renderable;
        if (!r || info.index >= count || info.compositeHint != kShadowCatcherHint)
            continue;
        float* record = records.data() + size_t(info.index) * 4;
        record[0] = 1.0f;
        record[1] = skyShadowsOf(r->overrideMaterial ? r->overrideMaterial.get() : r->material.get()) ? 1.0f : 0.0f;
        mAnyShadowCatcher = true;
    }
    uploadSurfaceTable(mShadowCatchers, mShadowCatcherRecords, std::move(records), "Hybrid shadow catchers");
}

void SceneRenderHybrid::bindShadowCatchers() const
{
    if (!mHybridFeatures.shadowCatcher)
        return;
    rux::Render::setParamBuf("bHybridShadowCatchers"_sp, const_cast<rux::Buffer*>(&mShadowCatchers));
    bindSeenBehind();
    rux::Render::setParam1i("uShadowCatcherCount"_sp,
                            mShadowCatchers.valid(false) ? int32_t(mShadowCatcherRecords.size() / 4) : 0);
}

void SceneRenderHybrid::bindSeenBehind() const
{
    // With nothing drawn behind the scene the scratch colour stands in, unread: a
    // texture of another format would compile the programs again.
    const bool backdrops = mShaderFeatures.backdrops && drewBackdrops();
    rux::Render::setParam1i("uBackdrops"_sp, backdrops ? 1 : 0);
    const rux::Texture& scratch = getRTBacking().scratchColor;
    rux::Render::setParamTex("tBackdrop"_sp, backdrops || scratch.valid(false) ? &scratch : &noBackdrop());
}

}  // namespace qorv
