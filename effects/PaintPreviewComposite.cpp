// The brush preview picture's composite: the paint engine lays its sample stroke's
// coverage and asks for the picture through the same compositor that lays strokes on
// layers, so the picture shows a stroke as a layer would take it (colour mode, white).
#include "effects/EffectPaintStroke.h"

#include "paint/LayerPainter.h"
#include "rux/src/RenderDevice.h"
#include "texproject/compositor/PaintCompositor.h"

namespace qorv {

namespace {

// The preview record's compositor: made and initialised on first use, kept until the
// device goes.
SmartReference<PaintCompositor>& previewCompositorSlot()
{
    static SmartReference<PaintCompositor> sCompositor;
    return sCompositor;
}

bool paintPreviewComposite(rux::Texture& picture, rux::Texture& background, rux::Texture& coverage)
{
    SmartReference<PaintCompositor>& compositor = previewCompositorSlot();
    if (!compositor) {
        compositor = SmartReference<PaintCompositor>(new PaintCompositor());
        compositor->init();
        RenderDevice::addReleaseHook([] { previewCompositorSlot() = SmartReference<PaintCompositor>(); });
    }
    if (!compositor->compositeReady())
        return false;
    PaintCompositor::CompositeSettings settings;
    settings.output = &picture;
    settings.source = &background;
    settings.mask = &coverage;
    settings.mode = PaintCompositor::kModeColour;
    compositor->composite(settings);
    return true;
}

}  // namespace

void registerPaintPreviewComposite() { LayerPainter::PreviewCompositeHook = &paintPreviewComposite; }

}  // namespace qorv
