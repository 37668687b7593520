#pragma once
// The "Clone Stamp Editor" window: the brush editor on the clone stamp's palette entry,
// with where the clone copies from and whether each stroke starts at the picked source
// in a drawer above the brush tip. The clone's tip panel has no scatter row.
//
// Main thread.

#include "paint/BrushEditor.h"

namespace qorv {

class CloneStampEditor : public BrushEditor {
public:
    static constexpr const char* sCloneEditorName = "clonestampeditor";

    CloneStampEditor();

    // The brush editor's layout without the "Alignment" list.
    void placeGUI(EditorMode mode) override;
    // Its stencil stays as it is.
    void toggleStencil() override {}

protected:
    void addToolContentToScrollBox() override;
};

}  // namespace qorv
