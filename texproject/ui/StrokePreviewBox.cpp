#include "texproject/ui/StrokePreviewBox.h"

#include "core/Hash.h"
#include "gui/AutoImageBox.h"
#include "gui/GUIDraw.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/Render.h"
#include "texproject/StrokePreviewer.h"
#include "texproject/ui/MaterialSurfaceEditor.h"

#include <memory>

namespace qorv {

namespace {

struct StrokePreviewState {
    StrokePreviewHooks hooks;
    AutoImageBox* box = nullptr;  // holds the actions that hold this state
    uint64_t drawn = 0;
    bool everDrawn = false;

    uint64_t current() const
    {
        Hash h(hooks.inputs ? hooks.inputs() : uint64_t(0));
        // A new size draws again: the picture is made at the box's pixel size.
        h.mix(int32_t(box->getBounds().getWidth()));
        return h.get();
    }
    bool stale() const { return !everDrawn || current() != drawn; }

    void draw()
    {
        drawn = current();
        everDrawn = true;
        StrokePreviewer* previewer = hooks.previewer ? hooks.previewer() : nullptr;
        TextureResource* picture = nullptr;
        if (previewer) {
            // In device pixels, as the box's own texture is made.
            uint32_t width = 0, height = 0;
            AutoImageBox::targetSize(box->getBounds().getWidth(), box->getBounds().getHeight(),
                                     GUIDraw::getPixelRatio(), width, height);
            previewer->resize(width, height);
            previewer->preview(hooks.source ? hooks.source() : nullptr);
            picture = previewer->previewTexture();
        }
        const SmartReference<TextureResource>& target = box->getTexture();
        if (!target)
            return;
        if (picture) {
            LayerPaintSupport::copyTextureToTexture(&picture->getTexture(), &target->getTexture());
            return;
        }
        // Nothing to show: the box is emptied rather than left with an older picture.
        if (rux::Output* output = box->getOutput()) {
            rux::Render::setOutput(output);
            rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
        }
    }
};

}  // namespace

void showStrokePreview(MaterialSurfaceEditor& editor, StrokePreviewHooks hooks)
{
    AutoImageBox* box = editor.getPreviewBox();
    if (!box)
        return;
    editor.previewEnabled = false;
    auto state = std::make_shared<StrokePreviewState>();
    state->hooks = std::move(hooks);
    state->box = box;
    box->needsRefresh = [state] { return state->stale(); };
    box->render = [state] { state->draw(); };
    // The box draws only when asked: a change of the strokes asks at the next tick.
    box->onAnimate = [state](Control*) {
        if (state->stale())
            state->box->dirty = true;
    };
    box->dirty = true;
}

}  // namespace qorv
