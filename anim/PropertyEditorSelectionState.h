#pragma once
// What the Keyframes window shows and has selected, kept across one undo or redo step:
// the step re-reads the scene, so every curve and property the window pointed at is
// made again. Each curve is remembered by its owner (object id or material name), the
// index and name of its property in the owner's set, its fitted value range and the
// frames and key indices of its selected keys; the explorer's open and selected rows
// are kept by the program (the explorer sits above this library). Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class AnimatedPropertyEditor;
class GraphCurveData;

struct PropertyCurveState {
    uint64_t objectId = 0;  // 0 for a material curve
    std::string materialName;
    int32_t propertyIndex = -1;
    std::string propertyName;
    float fitMax = 0.0f, fitMin = 0.0f;
    std::vector<uint32_t> selectedFrames;
    std::vector<uint32_t> selectedKeys;  // parallel to selectedFrames

    // False (with a warning) when the curve's property cannot be found in its set.
    bool saveStateData(const GraphCurveData& curve);
};

class PropertyEditorSelectionState {
public:
    // Appends a state for every curve of the window's curve editor that can be found
    // again, and has the program keep the explorer's rows.
    void saveStateData(AnimatedPropertyEditor& editor);
    // Rebuilds the explorer with its kept rows, then the curves, and selects the kept
    // keys again. A curve whose object is gone stops the restore and keeps every saved
    // state (a later save appends to them); otherwise the states are emptied.
    void restoreStateData(AnimatedPropertyEditor& editor);

    const std::vector<PropertyCurveState>& curveStates() const { return mCurves; }

private:
    std::vector<PropertyCurveState> mCurves;
};

// The one the editor's undo and redo use.
PropertyEditorSelectionState& propertyEditorSelectionState();

}  // namespace qorv
