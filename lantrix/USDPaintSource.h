#pragma once

// Installs the USD writer's view of texture projects (findUSDPaintSource): a material
// that a project of the scene links is exported as the copy the project's output maps
// make, the maps packed from the first painting tile. Called once at start-up.

namespace qorv {

void registerUSDPaintSource();

}  // namespace qorv
