/*
 * Records each curve of the property editor as owner, index and name instead of pointers, and
 * finds it again in property sets that have since been read anew. Saving appends states to one
 * list shared through a static instance; restoring resolves the owner, then the property, then the
 * matching curve, and reapplies the fitted range and key selection. The list is emptied only when
 * the restore loop reaches its end, so an early return leaves it for a later restore.
 */
#include "anim/PropertyEditorSelectionState.h"

#include "anim/AnimatedProperty.h"
#include "anim/AnimatedPropertyEditor.h"
#include "anim/AnimatedPropertySet.h"
#include "anim/GraphCurveData.h"
#include "anim/PropertyCurveEditor.h"
#include "core/Log.h"

#include <algorithm>

namespace qorv {

bool PropertyCurveState::saveStateData(const GraphCurveData& curve)
{
    // Exactly one kind of owner is recorded: a material curve gets id 0 and its name, any other
    // curve its id and an empty name. The restore picks its lookup from these two values.
    objectId = curve.linkedToMaterial ? 0 : curve.objectId;
    materialName = curve.linkedToMaterial ? curve.materialName : std::string();
    const AnimatedPropertySet* set = curve.getLinkedProperties();
    if (!set) {
        Log::warn("PropertyCurveState::saveStateData no properties?");
        return false;
    }
    propertyIndex = -1;
    fitMax = curve.fitMax;
    fitMin = curve.fitMin;
    const std::vector<AnimatedProperty*>& properties = set->properties();
    // Matches by pointer, so the index is the property's place in the set right now: the third
    // entry gives 2.
    const auto found = std::find(properties.begin(), properties.end(), curve.property);
    if (found == properties.end()) {
        Log::warn("ERROR - PropertyCurveState::saveStateData could not locate property index - property editor "
                  "state not being saved for undo/redo");
        return false;
    }
    propertyIndex = int32_t(found - properties.begin());
    propertyName = curve.property->name;
    for (uint32_t i = 0; i < curve.numSelectedKnots(); ++i) {
        uint32_t frame = 0, key = 0;
        // A knot is kept only if both lookups succeed, which keeps the two vectors the same
        // length; the restore reads both with one index.
        if (curve.selectedKnotFrameIndex(i, frame) && curve.selectedKnotKeyFrameIndex(i, key)) {
            selectedFrames.push_back(frame);
            selectedKeys.push_back(key);
        }
    }
    return true;
}

void PropertyEditorSelectionState::saveStateData(AnimatedPropertyEditor& editor)
{
    PropertyCurveEditor* curves = editor.getPropertyCurveEditor();
    // Without a curve editor no curves are saved, but the explorer hook below still runs.
    for (uint32_t i = 0; curves && i < curves->numCurves(); ++i) {
        PropertyCurveState state;
        if (state.saveStateData(*curves->getCurve(i)))
            mCurves.push_back(std::move(state));
    }
    if (AnimatedPropertyEditor::SaveExplorerStateHook)
        AnimatedPropertyEditor::SaveExplorerStateHook(editor.getPropertyExplorerControl());
}

namespace {

// Selects the kept keys on a curve of the property: by frame where a key still has it,
// else by index where that index is still a key.
void restoreCurveSelection(GraphCurveData& curve, const PropertyCurveState& state)
{
    curve.clearSelection();
    curve.fitMax = state.fitMax;
    curve.fitMin = state.fitMin;
    const KeyFrameSequence& keys = curve.property->sequence;
    for (size_t k = 0; k < state.selectedFrames.size(); ++k) {
        // Example: the key at frame 20, index 1 of 10, 20, 30, was selected. If the keys are now
        // 10, 25, 30, no key sits at 20, but index 1 still exists, so 25 is selected. With only
        // one key left, index 1 is out of range and nothing is selected.
        bool atFrame = false;
        for (uint32_t i = 0; i < keys.numKeyFrames() && !atFrame; ++i)
            atFrame = keys.getKeyFrame(i).frame == state.selectedFrames[k];
        if (atFrame)
            curve.selectKeyFrame(state.selectedFrames[k], true);
        else if (state.selectedKeys[k] < keys.numKeyFrames())
            curve.selectKeyFrame(keys.getKeyFrame(state.selectedKeys[k]).frame, true);
    }
}

}  // namespace

void PropertyEditorSelectionState::restoreStateData(AnimatedPropertyEditor& editor)
{
    // The explorer is rebuilt before the hook runs, so the kept state is applied to the new rows.
    editor.refreshExplorer();
    if (AnimatedPropertyEditor::RestoreExplorerStateHook)
        AnimatedPropertyEditor::RestoreExplorerStateHook(editor.getPropertyExplorerControl());
    if (mCurves.empty())
        return;
    // Must come before the loop: it brings the curves in line with the current properties, and the
    // loop pairs curves with properties by pointer.
    editor.refreshSelectedPropertyView();
    PropertyCurveEditor* curves = editor.getPropertyCurveEditor();
    for (const PropertyCurveState& state : mCurves) {
        AnimatedPropertySet* target = nullptr;
        if (state.objectId != 0) {
            target = GraphCurveData::LinkedPropertiesHook ? GraphCurveData::LinkedPropertiesHook(state.objectId, false, "")
                                                          : nullptr;
            if (!target) {
                Log::warn("PropertyEditorSelectionState::restoreStateData obsolete objectID");
                // Returning skips the final clear, so every state survives, including those
                // already applied in earlier passes.
                return;
            }
        }
        if (!state.materialName.empty() && GraphCurveData::LinkedPropertiesHook)
            if (AnimatedPropertySet* material = GraphCurveData::LinkedPropertiesHook(0, true, state.materialName))
                target = material;
        if (!target) {
            Log::warn("PropertyEditorSelectionState::restoreStateData - no target properties to restore");
            return;
        }
        const std::vector<AnimatedProperty*>& properties = target->properties();
        // The negative test comes first, since -1 cast to size_t would become a huge value.
        if (state.propertyIndex < 0 || size_t(state.propertyIndex) >= properties.size()) {
            Log::warn("WARNING: PropertyEditorSelectionState::restoreStateData, can't find property %s (index %i) for "
                      "object\n",
                      state.propertyName.c_str(), state.propertyIndex);
            continue;
        }
        AnimatedProperty* property = properties[size_t(state.propertyIndex)];
        // The index alone could now point at a different property, so the name must agree as well.
        // A mismatch gives up this state only, and the loop goes on.
        if (property->name != state.propertyName) {
            Log::warn("WARNING: PropertyEditorSelectionState::restoreStateData Unable to restore state for selected "
                      "property, expected %s at index %i, found %s\n",
                      state.propertyName.c_str(), state.propertyIndex, property->name.c_str());
            continue;
        }
        for (uint32_t i = 0; curves && i < curves->numCurves(); ++i)
            if (GraphCurveData* curve = curves->getCurve(i); curve->property == property)
                restoreCurveSelection(*curve, state);
    }
    // Saving appends, so states left here would be applied again after the next save.
    mCurves.clear();
}

PropertyEditorSelectionState& propertyEditorSelectionState()
{
    static PropertyEditorSelectionState state;
    return state;
}

}  // namespace qorv
