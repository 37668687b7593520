#pragma once

// Checks of the docking hierarchy's layout, for tests and debug builds: run after every
// docking operation, they say what broke while the sequence that broke it is still known.
//
// - every registered window is reachable exactly once over the given docks (hidden
//   windows, rows, columns included);
// - the visible columns and the separators tile the dock from 0 to its width, each
//   visible column spanning the dock's height;
// - the visible rows of an expanded column tile it from its top edge down, a separator
//   on top of the lower of each pair;
// - nothing overlaps (columns and separators in a dock, rows and separators in a column,
//   stacks in a row) by more than WindowDock::kEpsilon.
//
// Each check returns one line per problem found; empty means sound. Main thread only.

#include <string>
#include <vector>

namespace qorv {

class WindowDock;

namespace dock {

// Layout of one dock: tiling and overlaps.
std::vector<std::string> checkLayout(const WindowDock& dock);
// Every id in `registered` is held by exactly one window over all docks; windows with
// other ids are reported too.
std::vector<std::string> checkWindows(const std::vector<const WindowDock*>& docks,
                                      const std::vector<std::string>& registered);
// Both checks over the docks.
std::vector<std::string> checkHierarchy(const std::vector<const WindowDock*>& docks,
                                        const std::vector<std::string>& registered);

}  // namespace dock
}  // namespace qorv
