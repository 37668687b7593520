#pragma once

// What the end-to-end programs over the editor's scene share: the process started as
// lantrix starts (errors logged, the data folder beside the program), the editor made as
// the program makes it, and the undo key their windows' missing menu would bind.
//
// Main thread only.

namespace qorv {
class Editor;
class Input;
}  // namespace qorv

namespace qorv::e2e {

// Boots the log (errors only) under the program's name, prepares the process and takes
// the data folder from the program's share folder, as for lantrix. False, after a line
// on standard error, when there is no data folder there.
bool bootProgram(const char* program);

// The editor over its default scene, as Editor::Main, with autosaves and the update
// check off. Ends the process (status 1, a line on standard error) when the editor has
// no scene.
Editor& startEditor(const char* program);

// Whether the input holds a Ctrl+Z pressed in this tick: the program's menu binds it to
// a step back, and these windows have no menu.
bool undoPressed(const Input& input);

}  // namespace qorv::e2e
