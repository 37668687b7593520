#pragma once

// The light panel's gel "Image" box: the scene library cannot see the image UI's
// texture box, so the program installs the function that places it.

namespace qorv::LightGelBox {

void install();

}  // namespace qorv::LightGelBox
