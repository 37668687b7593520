// Casting a point of the 2D canvas onto the paintable sub-meshes: the canvas's picking
// tells the sub-mesh, triangle and weights under the point, and the contact there is
// built as a UV cast builds it, finished for the brush that paints at it.
#include "image/texture/LayerPaintSupport.h"

#include "paint/LayerPainter.h"
#include "paint/StrokePoint.h"
#include "scene/SubMeshSceneObject.h"
#include "viewport/ViewportCanvas.h"

#include <cmath>
#include <cstdint>

namespace qorv {

bool LayerPaintSupport::UVCast(const ViewportCanvas* canvas, float x, float y, SurfaceContact& contact,
                               const Brush* brush, SubMeshSceneObject* only)
{
    if (!canvas || !std::isfinite(x) || !std::isfinite(y))
        return false;
    canvas->makeWorldSpace(x, y);
    const Viewport::MouseOverSample sample = canvas->samplePixel(x, y, LayerPainter::engine().strokeIsActive());
    if (!sample.hitObject || sample.hitObject->getType() != SubMeshSceneObject::kType || sample.triangle < 0)
        return false;
    auto* sub = static_cast<SubMeshSceneObject*>(sample.hitObject);
    if (only && only != sub)
        return false;
    // The picking counts triangles over the whole mesh.
    const int64_t local = int64_t(sample.triangle) - int64_t(sub->getIndexRange().firstIndex / 3);
    if (local < 0)
        return false;
    SurfaceContact cast = getSurfaceData(sub, uint32_t(local), sample.barycentric);
    if (cast.triIndex < 0)
        return false;
    cast.uv = vec4(sample.uv.x, sample.uv.y, 0.0f, 0.0f);
    contact = cast;
    orientContactForBrush(contact, brush, sub);
    return true;
}

}  // namespace qorv
