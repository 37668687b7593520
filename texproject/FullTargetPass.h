#pragma once

// One full-target draw (two triangles from the vertex index) of a program into a texture,
// for the texture project's device passes that write a whole map: the output is made for
// the draw, `params` binds what the program reads (after the program is set), and the
// caller's drawing state is put back (LayerPaintSupport::OutputKeeper). False when no
// output can be made.
// Main thread only.

#include "image/texture/LayerPaintSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Rect.h"
#include "rux/src/Texture.h"

namespace qorv {

template <typename Params>
bool drawFullTargetPass(rux::Texture& target, rux::Shader& shader, const char* group, Params&& params)
{
    rux::OutputDesc desc;
    desc.attachments[0].texture = &target;
    rux::Output output;
    if (!output.create(desc))
        return false;
    {
        // Whoever drew before the pass carries on as if it had not run.
        LayerPaintSupport::OutputKeeper keep(true);
        rux::Render::pushProfileGroup(group);
        rux::Render::setOutput(&output);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        rux::Render::setShader(&shader);
        params();
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::draw(6);
        rux::Render::popProfileGroup();
    }
    output.destroy();
    return true;
}

}  // namespace qorv
