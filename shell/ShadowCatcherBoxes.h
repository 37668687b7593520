#pragma once

// The shadow catcher panel's three map boxes ("Fade Texture", "Roughness Map",
// "Specular Map"): the scene library cannot see the image UI's texture box, so the
// program installs the function that places them.

namespace qorv::ShadowCatcherBoxes {

void install();

}  // namespace qorv::ShadowCatcherBoxes
