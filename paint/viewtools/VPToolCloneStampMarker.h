#pragma once
// The clone stamp's source marker: a ring with a cross, a fixed size on screen, drawn
// over the view where the copy comes from.

namespace qorv {

// Installs the marker as the clone stamp's source drawer.
void registerCloneStampMarker();

}  // namespace qorv
