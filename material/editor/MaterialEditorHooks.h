#pragma once

// Joins the material model to what sits above it on the editor side: the viewport tool
// behind a transform field's "Fine Tune" (the editor's tool state) and the selected
// texture project's metalness threshold that specular reflectivity binds.
//
// Main thread only.

namespace qorv {

namespace MaterialEditorHooks {

// Installs every hook; the program calls it with the material windows' hooks, test
// programs that drive those paths before their tests. Calling it again is harmless.
void install();
// Takes the hooks out again (tests).
void remove();

}  // namespace MaterialEditorHooks

}  // namespace qorv
