#pragma once
// Brush presets of the layer being painted: saving a paint layer's current tool, and
// turning stamp folders into presets (scripts call readAndExportStamp once per folder).
// The document and folder themselves are paint/BrushExport's. Main thread.

namespace qorv {

class EffectRasterized;

namespace BrushExport {

// Starts the disk or library save of the effect's active tool: its brush and surface,
// its channels within the project's, and the stroke style for Tube brushes. False for
// no effect.
bool saveBrushPreset(const EffectRasterized* effect, bool toLibrary);
// Every part of the active tool (its own channels, no stroke style) at presetPath with
// previews and refs.txt, without a window. False for no effect or a failed write.
bool exportBrushPresetFullManifest(EffectRasterized* effect, const char* presetPath, const char* assetBase);
// The stamp folder into the edited paint layer's first tool; false when no paint layer
// is being edited.
bool loadStampFromDirectory(const char* folder);
// Selects the scene's first texture project when none is, loads the stamp into the
// edited paint layer and exports its first tool (where the stamp went) as a full preset.
bool readAndExportStamp(const char* stampFolder, const char* presetPath, const char* assetBase);

}  // namespace BrushExport

}  // namespace qorv
