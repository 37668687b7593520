#pragma once

// The image library's tool windows in the editor: the texture preview and options
// windows and the missing-resource locator come from the editor's window registry, and
// the texture box reaches windows through the editor. They sit above the editor, so
// the program connects them before the editor's init. Main thread only.

namespace qorv::ImageWindows {

// Registers the factories for "texturepreview", "textureoptions" and "resourcelocator"
// and points the texture box's window services at the editor (Editor::Main).
void registerWithEditor();

}  // namespace qorv::ImageWindows
