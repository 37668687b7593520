#pragma once

// What the model readers give the scene model below them: the external-model object
// kind for the scene file (the scene's type registry), the holder of imported animation
// for the scene's animator, the editor's model import (Editor::ReadModelHook), the
// re-import of changed external models on focus (Editor::ReloadModelsHook) and the
// closing of cached Alembic archives when the scene is replaced
// (Editor::SceneReplacingHook) and the archive reads of the cache deformers
// (installAlembicCacheDeformers). The program calls it once at start-up, before a scene
// is read; test programs that read or import models call it the same way.

namespace qorv {

void registerImportServices();

}  // namespace qorv
