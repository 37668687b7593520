/*
 * Builds the "Alpha" row through which a vector layer's mask is edited, and connects it directly
 * to the layer's settings. The row keeps no copy of the values: its hooks read and write the
 * VectorSettings through a pointer, so the settings must outlive the row. The projector mode, by
 * contrast, is captured when the row is placed, so a change of mode needs a new row.
 */
#include "texproject/ui/VectorMaskRow.h"

#include "paint/VectorSettings.h"
#include "texproject/Projector.h"
#include "texproject/ui/ChannelEditor.h"
#include "texproject/ui/MaterialSurfaceEditor.h"

namespace qorv {

namespace {

bool vectorMaskFollowsSpline(uint32_t projectorMode)
{
    return projectorMode == Projector::FitToSpline || projectorMode == Projector::TileStrip;
}

}  // namespace

// Spline modes force alignment whatever the stored flag says, which stays untouched and counts
// again in other modes. For that reason the row offers the check box only outside those modes.
bool vectorMaskAligned(const VectorSettings& settings, uint32_t projectorMode)
{
    return vectorMaskFollowsSpline(projectorMode) || settings.alignMask;
}

ChannelEditor* placeVectorMaskRow(MaterialSurfaceEditor& editor, VectorSettings& settings, uint32_t projectorMode,
                                  VectorMaskRowHooks hooks)
{
    ChannelEditorDesc desc;
    desc.name = "Alpha";
    desc.showCustomCheckbox = !vectorMaskFollowsSpline(projectorMode);
    desc.customCheckboxName = "Align To Profile";
    // Decided once, at placement. Toggling the alignment later does not alter this description, so
    // the owner is told through alignmentChanged.
    desc.showRotation = vectorMaskAligned(settings, projectorMode);
    desc.rotationStep = 90.0f;
    desc.fileKey = "alpha";
    desc.grayscale = true;
    desc.perceptualColor = false;
    // The mask is a grey texture with nothing to tint or stretch: no well, no contrast.
    desc.flags = 0;
    ChannelEditor* row = editor.placeCustomEditor(desc);
    if (!row)
        return nullptr;
    VectorSettings* held = &settings;
    row->textureGetter = [held] { return held->alphaMask; };
    row->textureSetter = [held](const SmartReference<TextureResource>& texture) { held->alphaMask = texture; };
    row->texturesEnabledHook.get = [held] { return held->maskEnabled; };
    row->texturesEnabledHook.set = [held](bool on) { held->maskEnabled = on; };
    row->customCheckboxHook.get = [held, projectorMode] { return vectorMaskAligned(*held, projectorMode); };
    Function<void()> realign = hooks.alignmentChanged;
    row->customCheckboxHook.set = [held, realign](bool on) {
        // Setting the value it already has must not report a change of alignment.
        if (held->alignMask == on)
            return;
        held->alignMask = on;
        if (realign)
            realign();
    };
    row->rotationHook.get = [held] { return held->maskRotation; };
    row->rotationHook.set = [held](float degrees) { held->maskRotation = degrees; };
    Function<void()> changed = hooks.changed;
    row->changeCallback = [changed](Control*) {
        if (changed)
            changed();
    };
    // The row's values come from the hooks: build it again now they are in.
    row->redoUI();
    return row;
}

}  // namespace qorv
