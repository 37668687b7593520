// The hybrid renderer's table of the traced sub-meshes that let light through (glass):
// the shadow, sky and bounce rays that meet one carry on through it, tinted
// (data/shader/scene/raytracing/hybrid/hybridFrame.h, hybridTransmittance).

#include "scene/SceneRenderHybrid.h"

#include "core/Log.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SRTransmission.h"
#include "render/RenderableSet.h"
#include "render/raster/SceneRenderData.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qorv {

namespace {

// The material's transmission slot.
constexpr uint32_t kTransmissionSlot = 4;

float saneColour(float c) { return std::isfinite(c) ? std::clamp(c, 0.0f, 1.0f) : 0.0f; }

// The colour a refracting material lets through and its index of refraction, as its
// traced programs take them from its fields (the tint, times the albedo's colour with
// "Use Albedo", times the mask); false for a material that stops light. Maps are not
// read (a ray that meets the surface anywhere sees the fields' values), and an index
// derived from the reflectivity is taken as 1.5, the field's default.
bool seeThroughOf(const Material* material, float record[4])
{
    const MaterialSubroutine* slot = material ? material->getSubroutine(kTransmissionSlot) : nullptr;
    const auto* refracts = dynamic_cast<const SRTransmissionRefraction*>(slot);
    const auto* data =
        refracts ? dynamic_cast<const SRTransmissionRefractionData*>(slot->getLayerData(0)) : nullptr;
    if (!data)
        return false;
    float albedo[3] = {1.0f, 1.0f, 1.0f};
    if (data->useAlbedo)
        if (const MaterialSubroutine* colour = material->getSubroutine(2))
            if (!colour->getValueColor("Color", albedo, 0))
                albedo[0] = albedo[1] = albedo[2] = 1.0f;
    const float mask = saneColour(data->invertMask ? 1.0f - data->mask : data->mask);
    for (int i = 0; i < 3; ++i)
        record[i] = saneColour(data->tint[i]) * saneColour(albedo[i]) * mask;
    const float index = data->deriveIndex || !std::isfinite(data->index) ? 1.5f : data->index;
    record[3] = std::clamp(index, 1.0f, 4.0f);
    return std::max({record[0], record[1], record[2]}) > 0.0f;
}

}  // namespace

bool SceneRenderHybrid::uploadSurfaceTable(rux::Buffer& buffer, std::vector<float>& stored,
                                           std::vector<float>&& records, const char* name)
{
    if (records == stored && buffer.valid(false))
        return true;
    stored = std::move(records);
    buffer.destroy();
    rux::BufferDesc d;
    d.data = stored.data();
    d.size = stored.size() * sizeof(float);
    d.type = rux::BUFFER_SHADER;
    d.shaderStride = 16;
    if (!buffer.create(d)) {
        Log::error("hybrid renderer: cannot make \"%s\" (%zu records)", name, stored.size() / 4);
        return false;
    }
    buffer.setDebugName(name);
    return true;
}

void SceneRenderHybrid::gatherSeeThrough()
{
    const uint32_t count = std::max(getTraceableCount(), 1u);
    std::vector<float> records(size_t(count) * 4, 0.0f);
    mAnySeeThrough = false;
    for (const RenderableInfo& info : mRenderData->set.renderables) {
        const SubMeshRenderable* r = info.renderable;
        if (!r || info.index >= count)
            continue;
        float record[4];
        if (!seeThroughOf(r->overrideMaterial ? r->overrideMaterial.get() : r->material.get(), record))
            continue;
        // Glass that casts no shadow lets the light through untinted: the bounces do not
        // see it either (it is not in their set).
        if (!(info.flags & RenderableInfo::CastsShadows))
            record[0] = record[1] = record[2] = 1.0f;
        std::copy(record, record + 4, records.begin() + ptrdiff_t(info.index) * 4);
        mAnySeeThrough = true;
    }
    uploadSurfaceTable(mSeeThrough, mSeeThroughRecords, std::move(records), "Hybrid see-through surfaces");
}

}  // namespace qorv
