/*
 * Makes the output before any render state is touched, so both failure returns leave the current
 * bindings as they were. After the draw the shader and output are set to null, not to what was
 * bound before, so a caller that needs its earlier bindings must save them itself.
 */
#include "texproject/compositor/quantum/QuantumDraw.h"

#include "image/texture/TextureResource.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"
#include "texproject/compositor/LayerShaderParams.h"

namespace qorv {

bool quantumDrawFullTarget(ShaderResource* shader, const std::vector<TextureResource*>& targets,
                           const std::vector<std::pair<rux::ShaderParamName, const TextureResource*>>& textures,
                           const std::function<void()>& params)
{
    if (!shader)
        return false;
    rux::OutputDesc outputDesc;
    int attachment = 0;
    // List order is attachment order: for a key split, the red-green half is attachment 0 and the
    // blue plane attachment 1. Entries are dereferenced, so none may be null.
    for (TextureResource* target : targets)
        outputDesc.attachments[attachment++].texture = &target->getTexture();
    rux::Output output;
    if (!output.create(outputDesc))
        return false;
    rux::Render::setOutput(&output);
    rux::Render::setShader(&shader->getShader());
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    rux::Render::setParam4f(RUX_PARAM("uQuads"), whole, 1);
    bindIdentityViewportParams();
    const float offset[2] = {0.0f, 0.0f};
    rux::Render::setParam2f(RUX_PARAM("uTexCoordOffset"), offset);
    for (const auto& [name, texture] : textures)
        rux::Render::setParamTex(name, &texture->getTexture());
    // Runs once the shader is bound, so its parameter calls reach this pass. An empty function
    // must be skipped, as calling one throws.
    if (params)
        params();
    rux::Render::setVertexLayout(nullptr);
    rux::Render::draw(3);
    rux::Render::setShader(nullptr);
    rux::Render::setOutput(nullptr);
    return true;
}

} // namespace qorv
