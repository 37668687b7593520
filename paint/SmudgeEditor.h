#pragma once
// The "Smudge Editor" window: the brush editor on the smudge's palette entry, with the
// smudge tool's own settings in a drawer above the brush tip. The smudge's spacing is
// fixed, so its tip panel has no spacing or scatter rows.
//
// Main thread.

#include "paint/BrushEditor.h"

namespace qorv {

class SmudgeEditor : public BrushEditor {
public:
    static constexpr const char* sSmudgeEditorName = "smudgeeditor";

    SmudgeEditor();

    // The brush editor's layout without the "Alignment" list: the smudge keeps the
    // alignment its brush has.
    void placeGUI(EditorMode mode) override;
    // Its stencil stays as it is.
    void toggleStencil() override {}

protected:
    void addToolContentToScrollBox() override;
    void addToolContentToMiniBox(AutoWindow& bar) override;
};

}  // namespace qorv
