#include "viewport/ViewportSamplerInput.h"

#include "app/Input.h"
#include "texproject/LayerPainterSurface.h"
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportScene.h"

namespace qorv {

bool samplerFrameButton(Viewport& viewport, float x, float y, int button)
{
    constexpr float kNotch = 10.0f;
    if (button != 2 && button != 4 && button != 5)
        return false;
    if (auto* scene = dynamic_cast<ViewportScene*>(&viewport)) {
        if (button == 2) {
            float fx = x, fy = y;
            scene->makeWorldSpace(fx, fy);
            scene->setFocusFromScreenCoords(fx, fy);
        } else {
            scene->onMouseScroll(button == 4 ? kNotch : -kNotch, 0);
        }
        return true;
    }
    if (auto* canvas = dynamic_cast<ViewportCanvas*>(&viewport); canvas && button != 2 && canvas->getSurface()) {
        canvas->getSurface()->scrollWheel(button == 4 ? kNotch : -kNotch, Input());
        return true;
    }
    return false;
}

bool samplerFrameSkyDrag(Viewport& viewport, float dx)
{
    auto* scene = dynamic_cast<ViewportScene*>(&viewport);
    if (!scene || dx == 0.0f)
        return false;
    scene->applySkyBoxRotation(dx);
    return true;
}

}  // namespace qorv
