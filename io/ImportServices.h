#pragma once

// What the model readers give the scene model below them: the external-model object
// kind for the scene file (the scene's type registry), the holder of imported animation
// for the scene's animator and the editor's model import (Editor::ReadModelHook). The program calls it once at start-up, before a scene is read;
// test programs that read or import models call it the same way.

namespace qorv {

void registerImportServices();

}  // namespace qorv
