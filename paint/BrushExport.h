#pragma once
// Brush presets: a paint tool's brush, material surface, channels and, for vector
// strokes, its stroke style, as one JSON document ("<name>.lqtool") in a folder that
// also holds the files it references, its previews and the list of content-library
// assets it needs. These functions build and write that folder; the paint layer reads
// presets back (EffectRasterized::loadBrushFromFile) and the effect-level entry points
// (saving a layer's current tool, the stamp export) sit above, in effects/.
//
// Main thread.

#include "core/JSONObject.h"
#include "core/SmartReference.h"
#include "image/Image.h"
#include "paint/ToolPalette.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

namespace BrushExport {

// {"Material": {"Material Projection", "Material Properties"}, "Brush": {"Brush Tip",
// "Brush Projection"}, "Active Maps"}, every leaf true.
JSONObject presetManifest();

// {"Vector": the stroke style} for a vector layer's tool (its width relative to the
// spline's widest, `maxSplineWidth`) or a brush in Tube alignment; otherwise empty.
JSONObject buildVectorObject(const VectorSettings& vector, const Brush& brush, bool vectorLayer,
                             float maxSplineWidth);

// The preset document for the manifest's choices: "Brush", "Active Maps", "Material",
// then the vector object's children.
JSONObject buildPresetJSON(const JSONObject& manifest, const MaterialSurface& surface, const Brush& brush,
                           ChannelBitmask channels, const JSONObject& vector);

// Writes `document` as folder/name.lqtool after copying every file it references into
// the folder (absolute references become assetBase + file name, an empty base meaning
// the folder; relative ones "./" + file name; library references stay). With
// `writePreviews`, preview1024.png and preview256.png; the library references, each cut
// before "contents", go to refs.txt with `writeRefsFile`, else onto `refs`. Every file
// is replaced whole: a failed document write keeps the previous preset and returns
// false, and then writes neither previews nor references.
bool savePresetFromJSON(JSONObject document, const char* folder, const char* assetBase, const char* name,
                        bool writeRefsFile, bool writePreviews, std::vector<std::string>& refs);

// Hides the "savepreset" window, then builds and writes the document as above.
bool saveBrushFromManifest(const JSONObject& manifest, const MaterialSurface& surface, const Brush& brush,
                           ChannelBitmask channels, const JSONObject& vector, const std::string& folder,
                           const std::string& assetBase, const std::string& name, bool writeRefsFile,
                           bool writePreviews, std::vector<std::string>& refs);

// Starts a save: to disk through the "savepreset" window and the save panel, or into
// the user library through its create-asset window with the choices as an extra panel.
bool saveBrushPreset(const MaterialSurface& surface, const Brush& brush, ChannelBitmask channels,
                     const JSONObject& vector, bool toLibrary);

// Every part, no vector object, previews and refs.txt, at presetPath ("<folder>/<name>.x").
bool exportFullManifest(const PaintToolSettings& tool, const char* presetPath, const char* assetBase);

// The preview renderers (BrushThumbnail's unless replaced); without them previews are
// not written and the library gets none.
using PresetThumbnail = SmartReference<Image> (*)(const char* presetPath, int width, int height);
using ToolThumbnail = SmartReference<Image> (*)(const Brush* brush, const MaterialSurface* surface,
                                                ChannelBitmask channels, int width, int height);
using SplineThumbnail = SmartReference<Image> (*)(const JSONObject& document, ChannelBitmask channels, int width,
                                                  int height);
struct Thumbnails {
    PresetThumbnail preset = nullptr;
    ToolThumbnail tool = nullptr;
    SplineThumbnail spline = nullptr;
};
void setThumbnails(const Thumbnails& renderers);
const Thumbnails& thumbnails();

// The reference list line of a library reference: the text before "contents".
std::string libraryRefLine(const std::string& reference);

}  // namespace BrushExport

}  // namespace qorv
