#pragma once

// The backdrop panel's "Image" box: the scene library cannot see the image UI's
// texture box, so the program installs the function that places it.

namespace qorv::BackdropImageBox {

void install();

}  // namespace qorv::BackdropImageBox
