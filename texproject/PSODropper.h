#pragma once

// The contents of the texture-project panel's Project Settings and Linked Materials
// sections: a material dropped on either links to the painter object's project.
//
// Main thread only.

#include "gui/AutoWindow.h"

namespace qorv {

class PainterSceneObject;

class PSODropper : public AutoWindow {
public:
    // The painter object must outlive the window (its panel drops the window first).
    explicit PSODropper(PainterSceneObject* painter) : mPainter(painter) {}
    // Takes any material payload, linking its material (the material's own textures
    // fill the input maps the project lacks); other payloads are not taken. Linking
    // rebuilds the panel, this window included, which is kept while it returns.
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;

private:
    PainterSceneObject* mPainter;
};

}  // namespace qorv
