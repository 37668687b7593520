#pragma once

// Joins the material model to the editor and the texture box, which both sit above it:
// material events go to the editor's queue, texture fields show real texture boxes, and
// the boxes learn their material's texture mode and preview in the viewport.
//
// Main thread only.

namespace qorv {

namespace MaterialWindows {

// Installs every hook; the program calls it before the editor's init, test fixtures
// when they need materials wired as in the program. Calling it again is harmless.
void installHooks();
// Takes the hooks out again (tests).
void removeHooks();

}  // namespace MaterialWindows

}  // namespace qorv
