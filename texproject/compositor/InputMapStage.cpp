#include "texproject/compositor/InputMapStage.h"

#include "image/texture/TextureResource.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/Texture.h"
#include "texproject/InputMap.h"
#include "texproject/compositor/RenderGraph.h"

#include <string>

namespace qorv {

namespace {

// The four parameter names of every id, hashed once.
struct InputMapParamNames {
    uint64_t texture[InputMapStage::kMaps];
    uint64_t scale[InputMapStage::kMaps];
    uint64_t bias[InputMapStage::kMaps];
    uint64_t format[InputMapStage::kMaps];
    InputMapParamNames()
    {
        for (uint32_t id = 0; id < InputMapStage::kMaps; ++id) {
            const std::string define = getInputMapDefineName(id);
            texture[id] = rux::hashShaderParamName(("tInputMap" + define).c_str());
            scale[id] = rux::hashShaderParamName(("uInputScale" + define).c_str());
            bias[id] = rux::hashShaderParamName(("uInputBias" + define).c_str());
            format[id] = rux::hashShaderParamName(("uInputMapFormat" + define).c_str());
        }
    }
};

const InputMapParamNames& inputMapParamNames()
{
    static const InputMapParamNames names;
    return names;
}

}  // namespace

bool InputMapStage::add(uint32_t id, InputMap& map, const UDIMTile& tile)
{
    if (id >= kMaps)
        return false;
    if (!map.valid(tile)) {
        remove(id);
        return false;
    }
    map.loadJustInTime();
    const TextureResource* resource = map.getValidTexture(tile);
    if (!resource || !resource->getTexture().valid(false)) {
        remove(id);
        return false;
    }
    textures[id] = &resource->getTexture();
    const uint32_t channels = rux::TextureDesc::getPixelFormatChannelCount(resource->getDesc().format);
    layouts[id] = channels <= 1 ? 0 : channels == 2 ? 1 : 2;
    if (id == INPUT_NORMAL || id == INPUT_NORMAL_OBJECT) {
        const float s = map.leftHanded ? -1.0f : 1.0f;
        scales[id] = vec4(2.0f, 2.0f * s, 2.0f, 2.0f);
        biases[id] = vec4(-1.0f, -s, -1.0f, -1.0f);
    } else {
        scales[id] = vec4(1.0f, 1.0f, 1.0f, 1.0f);
        biases[id] = vec4();
    }
    inputMask |= 1u << id;
    return true;
}

void InputMapStage::remove(uint32_t id)
{
    if (id >= kMaps)
        return;
    textures[id] = nullptr;
    attachments[id] = nullptr;
    scales[id] = vec4(1.0f, 1.0f, 1.0f, 1.0f);
    biases[id] = vec4();
    inputMask &= ~(1u << id);
}

void InputMapStage::setAttachment(uint32_t id, const SmartReference<GraphAttachment>& attachment)
{
    if (id < kMaps)
        attachments[id] = attachment;
}

void InputMapStage::bindShaderParams() const
{
    const InputMapParamNames& names = inputMapParamNames();
    for (uint32_t id = 0; id < kMaps; ++id) {
        if (!textures[id])
            continue;
        rux::Render::setParamTex(names.texture[id], textures[id]);
        rux::Render::setParam4f(names.scale[id], &scales[id].x);
        rux::Render::setParam4f(names.bias[id], &biases[id].x);
        rux::Render::setParam1i(names.format[id], layouts[id]);
    }
}

void InputMapStage::registerPassDependencies(RenderPass& pass) const
{
    for (const SmartReference<GraphAttachment>& attachment : attachments)
        if (attachment)
            pass.addInput(attachment);
}

} // namespace qorv
