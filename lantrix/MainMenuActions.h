#pragma once

// The main menu's short actions and state predicates that act on the current viewport,
// the selected texture project and the desktop. Each is safe to call at any time: without
// its target (no editor, no viewport, no selected project) it does nothing or answers
// false.
//
// Main thread only.

#include <cstdint>
#include <string>

namespace qorv::MainMenuActions {

// Edit > Undo Camera / Redo Camera: one step of the view history (-1 back, +1 forward).
void stepCameraHistory(int32_t offset);
// View > Next (+1), Previous (-1) and Default (0) Viewport Mode on the current viewport.
void stepViewportMode(int32_t direction);
// View > Maximize Viewport: the maximize handler of the current viewport.
void maximizeViewport();
// View > Show Guides: toggles, and answers, the guides of the current scene viewport.
void toggleGuides();
bool guidesShown();
// View > Selection Behavior: 0 None, 1 Selection Highlights, 2 Selection Outline.
void setSelectionBehavior(int32_t value);
bool selectionBehaviorIs(int32_t value);
// Texture > Next Map wraps from the last channel to the first; Previous Map stops at
// the first channel.
void stepMap(bool next);
// Texture > Add Layer > an effect: a new content layer of that type code.
void addEffectLayer(uint32_t type);
// Texture > Rasterize: 0 the active layer alone, 1 with its children, 2 its mask.
void rasterizeActiveLayer(int32_t option);
void mergeSelectedLayers();
// Texture > Export Material Copy / Collapse Texture Project on the scene's selection.
void exportMaterialCopy();
void collapseTextureProject();
// Help > Send Feedback...: the system report to the clipboard, then on OK to an e-mail.
void sendFeedback();
// Help > Tutorials, Documentation, Python API Reference: opens the page whose address
// the preference holds in the default browser (the opener gets it as one argument).
// An empty address or one that is not http or https opens nothing and says so; false.
bool openHelpPage(const char* what, const std::string& address);

}  // namespace qorv::MainMenuActions
