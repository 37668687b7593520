/*
 * Draws rectangles through a canvas shader by way of uniforms instead of a vertex buffer. bind
 * comes first, as it sets the shader and matrices that draw relies on; draw then adds the corners
 * and can be repeated for further rectangles. Callers ask deviceDrawing beforehand.
 */
#include "image/ui/CanvasQuad.h"

#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"

namespace qorv::canvasquad {

using namespace rux::literals;

bool deviceDrawing()
{
    // The backend is looked at only once both layers are up. A null backend also counts as the
    // device, since the cast then yields null.
    return rux::Render::getInitialized() && GUIDraw::isInitialized() &&
           !dynamic_cast<GUIDrawRecorder*>(GUIDraw::getBackend());
}

SmartReference<ShaderResource> createShader(const char* pixelPath, const ShaderResourceDesc& desc)
{
    return ShaderResource::create("data/shader/ui/canvas.vert", pixelPath, desc);
}

bool bind(ShaderResource* shader)
{
    if (!shader || !shader->finalize())
        return false;
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::setShader(&shader->getShader());
    rux::Render::setParam44f("uModel"_sp, rux::Mat::getModel());
    rux::Render::setParam44f("uViewProjection"_sp, rux::Mat::getViewProj());
    return true;
}

void draw(const GUIRect& rect)
{
    float corners[16];
    for (int i = 0; i < 4; ++i) {
        const GUIVertex& v = rect.vertex(i);
        corners[i * 4 + 0] = v.x;
        corners[i * 4 + 1] = v.y;
        corners[i * 4 + 2] = v.u;
        corners[i * 4 + 3] = v.v;
    }
    // Four vectors of x, y, u, v; the six vertices drawn next share them.
    rux::Render::setParam4f("uCorners"_sp, corners, 4);
    rux::Render::draw(6, 0);
}

rux::SamplerDesc samplerDesc(float lodMin)
{
    rux::SamplerDesc desc;
    desc.minifyFilter = 1;
    desc.magnifyFilter = 0;
    desc.mipFilter = 1;
    desc.wrap[0] = desc.wrap[1] = 0;
    desc.wrap[2] = 1;
    desc.maxAnisotropy = 1;
    desc.lodMin = lodMin;
    desc.lodBias = lodMin;
    return desc;
}

}  // namespace qorv::canvasquad
