#pragma once

// The component view modes: the single render components a viewport can show or a
// final render can write as a pass, their display names, and the shading flags the
// lighting pass of the lighting components runs with.

#include <cstdint>

namespace qorv {

struct ComponentModeOptions;

using ComponentViewMode = uint32_t;

constexpr uint32_t kComponentViewModeCount = 31;
// Display names by mode value, "Full Quality" (0) to "Spatial Hash" (30).
extern const char* const sComponentViewModeNames[kComponentViewModeCount];

// Exact, case-sensitive match against the names in order: sets `mode` and returns true;
// otherwise mode 0 and false. A null name never matches.
bool findComponentViewIdx(const char* name, ComponentViewMode& mode);
// The display name of a mode; the empty text past the last mode.
const char* getComponentViewName(ComponentViewMode mode);
inline const char* getComponentViewNameByIndex(unsigned index) { return getComponentViewName(ComponentViewMode(index)); }

// The 8-bit shading flags of the lighting components (modes 22 to 29); 255 for every
// other mode. `extra` is or-ed into the indirect components' flags.
uint32_t getComponentShadingFlags(ComponentViewMode mode, const ComponentModeOptions& options, uint32_t extra);

}  // namespace qorv
