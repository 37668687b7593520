/*
 * Turns a brush, material surface, channels and optional stroke style into a preset folder on disk
 * or a user library asset. A manifest of yes/no choices decides which parts buildPresetJSON puts
 * in the document, and savePresetFromJSON then copies assets, writes the document, renders
 * previews from it and hands on the library references, in that order. saveBrushPreset only sets
 * up callbacks holding copies of the tool state, so the choices are read when the user confirms,
 * while exportFullManifest runs the same path at once with every choice on. The thumbnail
 * renderers sit in one shared table that the preview and library code looks up at each use.
 */
#include "paint/BrushExport.h"

#include "core/AtomicFile.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "gui/SavePresetWindow.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "library/LibraryHelper.h"
#include "paint/BrushThumbnail.h"
#include "scene/Editor.h"
#include "texproject/SmartMaterial.h"

#include <cmath>
#include <utility>

namespace qorv {

namespace BrushExport {

namespace {

constexpr const char* kBrushExportExtension = "lqtool";
constexpr int kBrushExportLargePreview = 1024;
constexpr int kBrushExportSmallPreview = 256;
constexpr int kBrushExportLibraryType = 7;

// A function-local static, so the table is built on first use. The first two entries name the same
// overloaded function, and the pointer type of each field selects the overload: preset takes a
// file path, tool takes a brush and a surface.
Thumbnails& brushExportRenderers()
{
    static Thumbnails renderers{&createToolThumbnail, &createToolThumbnail, &createSplineThumbnail};
    return renderers;
}

// True when the manifest names the part and something under it is chosen.
bool brushExportSelected(const JSONObject& part)
{
    // A part whose leaves are all false counts as not chosen, so its key is left out of the
    // document altogether.
    return part.isValid() && part.hasNonZero();
}

// The asset base as a prefix: exactly one "/" between it and the file name.
std::string brushExportPrefix(std::string base)
{
    // Stops at one character so that a root "/" survives. "out//" becomes "out" and then "out/",
    // "./" comes back as "./", and "/" is left as it is.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base.empty() || base.back() != '/')
        base += '/';
    return base;
}

bool brushExportWritePNG(Image* image, const std::string& path)
{
    // The PNG goes through an atomic stream: a failed encode is discarded and only commit() puts
    // the new file in place, so an earlier preview is not replaced by a partial one.
    AtomicFileStream out(path.c_str());
    if (!out.valid() || !ImageLoader::writeStreamPNG(image, out, false)) {
        out.discard();
        Log::error("Could not write the brush preset preview %s", path.c_str());
        return false;
    }
    return out.commit();
}

// The preset renderer is given the path of the document, so the document must already be on disk.
// Problems here are only logged or skipped and nothing is returned, so a missing preview does not
// fail the save.
void brushExportWritePreviews(const std::string& documentPath, const std::string& folder)
{
    const Thumbnails& renderers = brushExportRenderers();
    if (!renderers.preset) {
        Log::warning("No preset thumbnail renderer: %s is saved without previews", documentPath.c_str());
        return;
    }
    SmartReference<Image> large =
        renderers.preset(documentPath.c_str(), kBrushExportLargePreview, kBrushExportLargePreview);
    if (!large.get()) {
        Log::warning("The preview of %s could not be rendered", documentPath.c_str());
        return;
    }
    brushExportWritePNG(large.get(), FileSystem::joinPath(folder.c_str(), "preview1024.png"));
    // The small preview is scaled down from the large one, 1024 to 256, so the preset is rendered
    // once. It is still attempted when writing the large file failed.
    SmartReference<Image> small =
        ImageEditor::resize(large.get(), kBrushExportSmallPreview, kBrushExportSmallPreview, false);
    if (small.get())
        brushExportWritePNG(small.get(), FileSystem::joinPath(folder.c_str(), "preview256.png"));
}

// What the "savepreset" window's Save runs: ask for a file, then write there.
struct BrushExportDiskSave {
    // Not owned. The window holds this object inside its own callback, so a counted reference here
    // would form a cycle.
    SavePresetWindow* window = nullptr;
    MaterialSurface surface;
    Brush brush;
    ChannelBitmask channels;
    JSONObject vector;

    void run() const
    {
        std::string path;
        if (!FileSystem::fileSave(path, FileType::TYPE_LQTOOL, "Brush"))
            return;  // cancelled: the window stays with the user's choices
        const std::string folder = FileSystem::getDirectoryOf(path.c_str());
        // Only the stem of the chosen path is kept, since the writer adds the preset extension
        // itself: "brushes/Ink.png" gives the folder "brushes" and the name "Ink", saved as
        // "Ink.lqtool".
        const std::string name = FileSystem::removeFileExtension(FileSystem::removeDirectory(path.c_str()).c_str());
        // Stays empty here, because the references go to refs.txt; it only satisfies the
        // signature.
        std::vector<std::string> refs;
        if (!saveBrushFromManifest(window->getManifest(), surface, brush, channels, vector, folder, "./", name, true,
                                   true, refs))
            Log::error("Could not save the brush preset %s", path.c_str());
    }
};

}  // namespace

void setThumbnails(const Thumbnails& renderers)
{
    // Replaces all three entries together, so a field left null in the argument switches that
    // renderer off instead of keeping the previous one.
    brushExportRenderers() = renderers;
}

const Thumbnails& thumbnails()
{
    // A reference to the live table, not a snapshot: a later setThumbnails shows through it. Copy
    // it first if the old renderers are to be restored.
    return brushExportRenderers();
}

std::string libraryRefLine(const std::string& reference)
{
    // Cuts at the first "contents", so "pack/contents/tip.png" gives "pack/". Without that word
    // find returns npos and the whole reference is kept.
    return reference.substr(0, reference.find("contents"));
}

JSONObject presetManifest()
{
    JSONObject manifest;
    manifest.initStorage();
    manifest.addObjectByCopy(MaterialSurface::presetManifest(), "Material");
    manifest.addObjectByCopy(Brush::presetManifest(), "Brush");
    manifest.set("Active Maps", true);
    return manifest;
}

JSONObject buildVectorObject(const VectorSettings& vector, const Brush& brush, bool vectorLayer, float maxSplineWidth)
{
    JSONObject object;
    object.initStorage();
    if (!vectorLayer && brush.projection.mode() != BrushProjectionMode::Tube)
        return object;
    // Works on a copy so that the caller's settings keep their absolute width. With a width of 5
    // and a widest spline of 20, the stored value is 5 * 10 / 20 = 2.5. A zero, negative or
    // non-finite maximum leaves the width unscaled, as does a Tube brush outside a vector layer.
    VectorSettings stored = vector;
    // A spline layer's width is kept relative to its spline, so the preset fits others.
    if (vectorLayer && maxSplineWidth > 0.0f && std::isfinite(maxSplineWidth))
        stored.width = vector.width * 10.0f / maxSplineWidth;
    JSONObject settings = object.createObject("Vector");
    stored.toJSON(settings);
    return object;
}

JSONObject buildPresetJSON(const JSONObject& manifest, const MaterialSurface& surface, const Brush& brush,
                           ChannelBitmask channels, const JSONObject& vector)
{
    const JSONObject brushPart = manifest.getObject("Brush");
    const JSONObject materialPart = manifest.getObject("Material");
    const bool withBrush = brushExportSelected(brushPart);
    const bool withMaterial = brushExportSelected(materialPart);
    // Starts false, so a manifest without this key leaves the channels out.
    bool withMaps = false;
    manifest.get("Active Maps", withMaps);

    JSONObject document;
    document.initStorage();
    const JSONObject brushObject = brush.toJSON(brushPart);
    if (withBrush && brushObject.isValid())
        document.addObjectByCopy(brushObject, "Brush");
    if (withMaps)
        channels.toJSON(document.createObject("Active Maps"));
    if (withMaterial) {
        // createObject returns a handle into the document, so filling it afterwards changes the
        // document itself. materialPart is passed along so that the surface can follow the choices
        // within the part.
        JSONObject material = document.createObject("Material");
        surface.toJSON(material, materialPart);
    }
    if (vector.isValid()) {
        // The children are copied under their own names to the top level, so "Vector" ends up
        // beside "Brush" and "Material" and not inside a wrapper.
        for (JSONObject child = vector.firstChild(); child.isValid(); child = child.nextSibling())
            document.addObjectByCopy(child, child.getName().c_str());
    }
    return document;
}

bool savePresetFromJSON(JSONObject document, const char* folder, const char* assetBase, const char* name,
                        bool writeRefsFile, bool writePreviews, std::vector<std::string>& refs)
{
    if (!document.isValid() || !folder || !*folder || !name || !*name) {
        Log::error("A brush preset needs a document, a folder and a name");
        return false;
    }
    // A null or empty base falls back to the folder, so the prefix never starts from an empty
    // string, which would otherwise turn into "/".
    const std::string base = brushExportPrefix(assetBase && *assetBase ? assetBase : folder);
    std::string documentPath;
    {
        FileSystem::LiteralPathScope literal;
        documentPath = FileSystem::joinPath(folder, (std::string(name) + "." + kBrushExportExtension).c_str());
    }
    // The folder has to exist before bundleAssets copies files into it and before the document is
    // written there.
    if (!FileSystem::createFolder(folder)) {
        Log::error("Could not create the brush preset folder %s", folder);
        return false;
    }

    // Taken before bundleAssets, which rewrites references inside the document, so the list
    // reflects the document as it was passed in.
    const std::vector<std::string> libraryRefs = document.collectLibraryRefs();
    document.bundleAssets(base.c_str(), "./", folder);
    if (!document.writeFile(documentPath.c_str())) {
        Log::error("Could not write the brush preset %s", documentPath.c_str());
        return false;
    }

    // Runs only after the document was written, since the renderer loads it from documentPath.
    if (writePreviews)
        brushExportWritePreviews(documentPath, folder);

    if (!libraryRefs.empty()) {
        if (writeRefsFile) {
            std::string lines;
            for (const std::string& ref : libraryRefs)
                lines += libraryRefLine(ref) + "\n";
            const std::string refsPath = FileSystem::joinPath(folder, "refs.txt");
            FileSystem::LiteralPathScope literal;
            writeFileAtomic(refsPath.c_str(), lines.data(), lines.size());
        } else {
            // Appends without clearing, so entries the caller already had in refs stay in front.
            for (const std::string& ref : libraryRefs)
                refs.push_back(libraryRefLine(ref));
        }
    }
    return true;
}

bool saveBrushFromManifest(const JSONObject& manifest, const MaterialSurface& surface, const Brush& brush,
                           ChannelBitmask channels, const JSONObject& vector, const std::string& folder,
                           const std::string& assetBase, const std::string& name, bool writeRefsFile,
                           bool writePreviews, std::vector<std::string>& refs)
{
    // Without an editor there is no window to hide, and the save goes on regardless.
    if (Editor::Main)
        Editor::Main->hideWindow("savepreset");
    return savePresetFromJSON(buildPresetJSON(manifest, surface, brush, channels, vector), folder.c_str(),
                              assetBase.c_str(), name.c_str(), writeRefsFile, writePreviews, refs);
}

bool saveBrushPreset(const MaterialSurface& surface, const Brush& brush, ChannelBitmask channels,
                     const JSONObject& vector, bool toLibrary)
{
    const JSONObject manifest = presetManifest();
    if (!toLibrary) {
        SavePresetWindow* window =
            Editor::Main ? Editor::Main->getWindow<SavePresetWindow>("savepreset") : nullptr;
        if (!window) {
            Log::error("The preset window is not available");
            return true;
        }
        window->setManifest(manifest);
        // The callback runs after this function has returned, so it carries copies. The vector
        // object is duplicated because a JSONObject copy is a handle to shared storage, and later
        // edits by the caller would otherwise reach the preset.
        BrushExportDiskSave save{window, surface, brush, channels, vector.isValid() ? vector.duplicate() : JSONObject()};
        window->callback = ControlCallback();
        window->callback = [save]() { save.run(); };
        Editor::Main->showWindow(window);
        return true;
    }

    // Both lambdas below capture this counted reference, which keeps the panel alive for as long
    // as either of them exists. Its manifest is read when they run, so they see the user's current
    // choices.
    SmartReference<SavePresetWindow> panel(new SavePresetWindow(false));
    panel->setManifest(manifest);
    const JSONObject vectorCopy = vector.isValid() ? vector.duplicate() : JSONObject();
    SavePresetWindow* choices = panel.get();
    LibraryHelper::Serialize serialize = [panel, surface, brush, channels, vectorCopy](
                                             const std::string& folder, const std::string& name,
                                             std::vector<std::string>& refs) {
        // The empty base makes absolute references use the target folder. No refs.txt or previews
        // are written: the references return through refs, and the picture comes from the
        // thumbnail callback.
        return saveBrushFromManifest(panel->getManifest(), surface, brush, channels, vectorCopy, folder, "", name,
                                     false, false, refs);
    };
    LibraryHelper::Thumbnail thumbnail = [panel, surface, brush, channels, vectorCopy](int width, int height) {
        const Thumbnails& renderers = brushExportRenderers();
        const JSONObject& chosen = panel->getManifest();
        // A stroke style selects the spline renderer, which receives the whole document built from
        // the current choices; otherwise the tool renderer gets the brush and surface directly.
        if (vectorCopy.isValid() && vectorCopy.hasObject("Vector")) {
            if (!renderers.spline)
                return SmartReference<Image>();
            return renderers.spline(buildPresetJSON(chosen, surface, brush, channels, vectorCopy), channels, width,
                                    height);
        }
        if (!renderers.tool)
            return SmartReference<Image>();
        // Both default to true, so a key absent from the manifest counts as chosen. A part that is
        // switched off is passed as null: with "Brush Tip" false the renderer gets no brush but
        // may still get the surface.
        bool tip = true, properties = true;
        chosen.getObject("Brush").get("Brush Tip", tip);
        chosen.getObject("Material").get("Material Properties", properties);
        return renderers.tool(tip ? &brush : nullptr, properties ? &surface : nullptr, channels, width, height);
    };
    LibraryHelper::createUserAsset(kBrushExportLibraryType, "Brush", serialize, thumbnail, choices);
    return true;
}

bool exportFullManifest(const PaintToolSettings& tool, const char* presetPath, const char* assetBase)
{
    if (!presetPath || !*presetPath)
        return false;
    const std::string folder = FileSystem::getDirectoryOf(presetPath);
    const std::string name = FileSystem::removeFileExtension(FileSystem::removeDirectory(presetPath).c_str());
    JSONObject noVector;
    std::vector<std::string> refs;
    // A bare file name has no directory part, and savePresetFromJSON rejects an empty folder, so
    // "." stands in: "Ink.x" is written as "Ink.lqtool" in the current directory.
    return saveBrushFromManifest(presetManifest(), tool.surface, tool.brush, tool.channelBits, noVector,
                                 folder.empty() ? std::string(".") : folder, assetBase ? assetBase : "", name, true,
                                 true, refs);
}

}  // namespace BrushExport

}  // namespace qorv
