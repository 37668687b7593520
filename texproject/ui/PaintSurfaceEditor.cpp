/*
 * Builds the surface editor for one paint layer panel and connects it to the callbacks the setup
 * carries. The change hooks and the custom row placer are set before finalizeUI, while the
 * projection drawer and the preview box are fetched from the editor after it. The preview box then
 * moves to the preview window, where a tube brush can have its strokes drawn in place of the
 * surface.
 */
#include "texproject/ui/PaintSurfaceEditor.h"

#include "gui/AutoImageBox.h"
#include "texproject/ProjectorDrawer.h"
#include "texproject/ui/MaterialSurfaceEditor.h"
#include "texproject/ui/StrokePreviewBox.h"
#include "texproject/ui/VectorMaskRow.h"

#include <algorithm>

namespace qorv {

AutoWindow* placePaintSurfaceEditor(const PaintEffectEditor::SurfaceEditorSetup& setup)
{
    if (!setup.surface || !setup.channels || !setup.into)
        return nullptr;
    // Clamping keeps the cast inside Fill to Decal: a stored type past either end becomes that
    // end.
    const auto type = MaterialSurfaceEditor::Type(std::clamp(setup.type, int32_t(MaterialSurfaceEditor::Fill),
                                                             int32_t(MaterialSurfaceEditor::Decal)));
    SmartReference<MaterialSurfaceEditor> editor(
        new MaterialSurfaceEditor(setup.surface, setup.channels, setup.allowed, type));
    // The callbacks are copied because the lambdas outlive this call, while setup is only borrowed
    // for it.
    const Function<void()> surfaceChanged = setup.surfaceChanged;
    const Function<void()> channelsChanged = setup.channelsChanged;
    editor->onChange = [surfaceChanged](Control*) {
        if (surfaceChanged)
            surfaceChanged();
    };
    editor->onChannelsChanged = [channelsChanged](Control*) {
        if (channelsChanged)
            channelsChanged();
    };
    if (setup.vector) {
        // Both are raw pointers held by the placer, so the settings and the surface must outlive
        // the editor. The projector mode is read when the placer runs, not here.
        VectorSettings* vector = setup.vector;
        const MaterialSurface* surface = setup.surface;
        VectorMaskRowHooks hooks;
        hooks.changed = setup.maskChanged;
        hooks.alignmentChanged = setup.maskAlignmentChanged;
        editor->customChannelPlacer = [vector, surface, hooks](MaterialSurfaceEditor* owner) {
            placeVectorMaskRow(*owner, *vector, uint32_t(surface->projector.mode), hooks);
        };
    }
    editor->finalizeUI();
    if (ProjectorDrawer* projection = editor->getProjectorDrawer()) {
        const Function<void()> projectionChanged = setup.projectionChanged;
        projection->onModeChanged = [projectionChanged](Control*) {
            if (projectionChanged)
                projectionChanged();
        };
    }
    editor->animate();
    setup.into->addElement(editor);
    setup.into->addReturn();

    AutoImageBox* box = editor->getPreviewBox();
    if (setup.previewWindow && box) {
        // The editor's destructor takes these actions back from the box.
        MaterialSurfaceEditor* raw = editor.get();
        const Function<bool(const SmartReference<DragPayload>&)> rest = setup.previewDrop;
        box->onDragDropped = [raw, rest](const SmartReference<DragPayload>& payload) {
            // The editor has first refusal; the panel's handler runs only when the editor returns
            // false.
            return raw->dragDropped(0.0f, 0.0f, payload) || (rest && rest(payload));
        };
        // Clearing first removes the box of an earlier editor.
        setup.previewWindow->clearElements();
        setup.previewWindow->addElement(SmartReference<Control>(box));
        setup.previewWindow->addReturn();
        setup.previewWindow->arrangeElements();
        // Tube strokes show as strokes: the surface alone says little about a tube.
        if (type == MaterialSurfaceEditor::VectorTube && setup.tubePreviewHash)
            showStrokePreview(*editor, {setup.tubePreviewer, setup.tubeSource, setup.tubePreviewHash});
    }
    return editor.get();
}

}  // namespace qorv
