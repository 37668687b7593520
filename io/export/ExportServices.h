#pragma once

// Installs the model writers behind the editor's calls that sit below them: the scene
// bundle of the File menu and the exporter. Called once at start-up.

namespace qorv {

void registerExportServices();

}  // namespace qorv
