/*
 * Resolves input maps to textures for one tile as they are added, then hands the stored results to
 * the shader and the render graph. add() and remove() change an entry and its bit in inputMask
 * together, and binding later reads the entries without going back to the maps. Texture and
 * attachment are used separately: bindShaderParams() goes by the texture,
 * registerPassDependencies() by the attachment.
 */
#include "texproject/compositor/InputMapStage.h"

#include "texproject/compositor/GraphEffect.h"

#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "texproject/InputMap.h"

#include <string>

namespace qorv {

namespace {

constexpr uint32_t kNormalMap = 2;
constexpr uint32_t kNormalObjectMap = 3;

// The four parameter names of every id, hashed once per process.
struct InputMapParamNames {
    rux::ShaderParamName texture[InputMapStage::kMaps];
    rux::ShaderParamName scale[InputMapStage::kMaps];
    rux::ShaderParamName bias[InputMapStage::kMaps];
    rux::ShaderParamName format[InputMapStage::kMaps];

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

const InputMapParamNames& paramNames()
{
    // Built on the first call, so later binds only read the table and build no strings.
    static const InputMapParamNames names;
    return names;
}

// What the shader's read of the map gives: 0 one component, 1 two, 2 more.
int32_t layoutCode(uint8_t format)
{
    // Depth formats and BC4 count as one component and BC5 as two; a format not listed falls to
    // the default, 2.
    switch (format) {
    case rux::PIXEL_FORMAT_R8: case rux::PIXEL_FORMAT_R8_UINT: case rux::PIXEL_FORMAT_R8_SINT:
    case rux::PIXEL_FORMAT_R16: case rux::PIXEL_FORMAT_R16_UINT: case rux::PIXEL_FORMAT_R16_SINT:
    case rux::PIXEL_FORMAT_R_FLOAT16: case rux::PIXEL_FORMAT_R32_UINT: case rux::PIXEL_FORMAT_R32_SINT:
    case rux::PIXEL_FORMAT_R_FLOAT32: case rux::PIXEL_FORMAT_BC4: case rux::PIXEL_FORMAT_DEPTH16:
    case rux::PIXEL_FORMAT_DEPTH24_UNUSED8: case rux::PIXEL_FORMAT_DEPTH32:
        return 0;
    case rux::PIXEL_FORMAT_RG8: case rux::PIXEL_FORMAT_RG8_UINT: case rux::PIXEL_FORMAT_RG8_SINT:
    case rux::PIXEL_FORMAT_RG16: case rux::PIXEL_FORMAT_RG16_UINT: case rux::PIXEL_FORMAT_RG16_SINT:
    case rux::PIXEL_FORMAT_RG_FLOAT16: case rux::PIXEL_FORMAT_RG32_UINT: case rux::PIXEL_FORMAT_RG32_SINT:
    case rux::PIXEL_FORMAT_RG_FLOAT32: case rux::PIXEL_FORMAT_BC5:
        return 1;
    default:
        return 2;
    }
}

} // namespace

bool InputMapStage::add(uint32_t id, InputMap* map, const UDIMTile& tile)
{
    // Tested before anything else, because id indexes maps and is also a shift count for the
    // 32-bit mask.
    if (id >= kMaps)
        return false;
    Entry& entry = maps[id];
    // Loading comes first so that a map still waiting can have its texture when validity is asked
    // for below.
    if (map)
        map->loadJustInTime();
    TextureResource* texture = map ? map->getValidTexture(tile) : nullptr;
    if (!texture) {
        // A fresh Entry also drops the attachment, including one given earlier through
        // setAttachment().
        entry = Entry();
        inputMask &= ~(1u << id);
        return false;
    }
    entry.texture = SmartReference<TextureResource>(texture);
    entry.format = texture->getDesc().format;
    // A sync map written in this frame: the pass depends on the pass writing it.
    entry.attachment = SmartReference<GraphAttachment>(dynamic_cast<GraphAttachment*>(map->getSyncAttachment(tile)));
    if (id == kNormalMap || id == kNormalObjectMap) {
        // With value * scale + bias, a stored green of 0.25 becomes 0.25 * 2 - 1 = -0.5, or 0.25 *
        // -2 + 1 = 0.5 when the map is left-handed. The sign must go into both scale and bias to
        // keep the range at -1..1.
        const float s = map->leftHanded ? -1.0f : 1.0f;
        entry.scale = vec4(2.0f, 2.0f * s, 2.0f, 2.0f);
        entry.bias = vec4(-1.0f, -s, -1.0f, -1.0f);
    } else {
        entry.scale = vec4(1.0f, 1.0f, 1.0f, 1.0f);
        entry.bias = vec4(0.0f, 0.0f, 0.0f, 0.0f);
    }
    inputMask |= 1u << id;
    return true;
}

void InputMapStage::remove(uint32_t id)
{
    if (id >= kMaps)
        return;
    maps[id] = Entry();
    inputMask &= ~(1u << id);
}

int32_t InputMapStage::getLayout(uint32_t id) const { return layoutCode(getFormat(id)); }

// Leaves the texture and the mask bit as they are. Call it after add() for the same id, since
// add() overwrites the attachment.
void InputMapStage::setAttachment(uint32_t id, const SmartReference<GraphAttachment>& attachment)
{
    if (id < kMaps)
        maps[id].attachment = attachment;
}

const SmartReference<GraphAttachment>& InputMapStage::getAttachment(uint32_t id) const
{
    // The function returns a reference, so an id out of range needs an empty object that outlives
    // the call.
    static const SmartReference<GraphAttachment> none;
    return id < kMaps ? maps[id].attachment : none;
}

void InputMapStage::bindShaderParams() const
{
    const InputMapParamNames& names = paramNames();
    for (uint32_t id = 0; id < kMaps; ++id) {
        const Entry& entry = maps[id];
        // Goes by the texture and not by inputMask, so a bit set directly in the mask binds
        // nothing.
        if (!entry.texture)
            continue;
        rux::Render::setParamTex(names.texture[id], &entry.texture->getTexture());
        rux::Render::setParam4f(names.scale[id], &entry.scale.x, 1);
        rux::Render::setParam4f(names.bias[id], &entry.bias.x, 1);
        rux::Render::setParam1i(names.format[id], layoutCode(entry.format));
    }
}

void InputMapStage::registerPassDependencies(RenderPass& pass) const
{
    // Entries without a texture are visited too, so an attachment alone is enough to make the pass
    // depend on it.
    for (const Entry& entry : maps)
        if (entry.attachment)
            pass.addInput(entry.attachment);
}

} // namespace qorv
