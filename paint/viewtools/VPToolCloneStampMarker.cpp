#include "paint/viewtools/VPToolCloneStampMarker.h"

#include "paint/transfer/VPToolCloneStamp.h"
#include "render/VPDrawParams.h"
#include "viewport/QuickDraw.h"
#include "viewport/Viewport.h"

#include <algorithm>
#include <cmath>

namespace qorv {
namespace {

// The marker's radius in pixels of the view.
constexpr float kCloneMarkerPixels = 9.0f;

void drawCloneStampMarker(const VPDrawParams& params, const vec4& world)
{
    const View& view = params.view;
    float height = float(view.height);
    if (params.viewport)
        height = std::max(params.viewport->getBounds().getHeight() * params.viewport->getPixelScale(), 0.0f);
    if (!(height > 0.0f) || !std::isfinite(world.x) || !std::isfinite(world.y) || !std::isfinite(world.z))
        return;
    // World units per pixel at the marker: half the view's height spans tan(fov / 2) of
    // the distance (the half height itself when orthographic).
    const vec4 eye(view.transform[12], view.transform[13], view.transform[14], 1.0f);
    const vec4 d = world - eye;
    const float half = view.projection == 1 ? 0.5f * view.orthoHeight
                                            : std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) *
                                                  std::tan(view.fieldOfView * 0.01745329f * 0.5f);
    const float r = kCloneMarkerPixels * 2.0f * half / height;
    const vec4 right(view.transform[0] * r, view.transform[1] * r, view.transform[2] * r, 0.0f);
    const vec4 up(view.transform[4] * r, view.transform[5] * r, view.transform[6] * r, 0.0f);
    const vec4 centre(world.x, world.y, world.z, 1.0f);
    QuickDraw draw(QuickDraw::World);
    draw.color4(vec4(1.0f, 0.8f, 0.8f, 0.9f));
    draw.drawEllipse(centre, right, up, 24, false);
    draw.begin(QuickDraw::Lines);
    draw.vertex(centre - right * 0.5f);
    draw.vertex(centre + right * 0.5f);
    draw.vertex(centre - up * 0.5f);
    draw.vertex(centre + up * 0.5f);
    draw.end();
}

}  // namespace

void registerCloneStampMarker()
{
    VPToolCloneStamp::DrawSourceHook = &drawCloneStampMarker;
}

}  // namespace qorv
