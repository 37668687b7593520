#include "io/export/ExportServices.h"

#include "io/export/ModelWriter.h"
#include "scene/Editor.h"

namespace qorv {

void registerExportServices()
{
    Editor::SceneBundleHook = [](Scene& scene, const char* path) { return ModelWriter::exportSceneBundle(scene, path); };
}

}  // namespace qorv
