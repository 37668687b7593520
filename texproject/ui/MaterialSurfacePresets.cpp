// The vector editors' brush presets: the row of three buttons in the corner of the
// surface preview (save to the library, save to disk, import) and the preview's menu
// that copies and pastes the brush and imports and saves presets.
#include "texproject/ui/MaterialSurfaceEditor.h"

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "gui/AutoImageBox.h"
#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/GUIDraw.h"
#include "paint/BrushClipboard.h"
#include "paint/ToolPalette.h"

namespace qorv {

// Hooks shared by every editor. The functions below test a hook before they call it, so an unset
// one turns its button or menu entry into a no-op.
MaterialSurfaceEditor::BrushPresets MaterialSurfaceEditor::brushPresets;

namespace {

constexpr float kPresetRowWidth = 86.0f, kPresetRowHeight = 24.0f;

// A free function rather than a method, so the save buttons and menu entries need no editor to
// capture.
void savePreset(bool toLibrary)
{
    if (MaterialSurfaceEditor::brushPresets.save)
        MaterialSurfaceEditor::brushPresets.save(toLibrary);
}

}  // namespace

void MaterialSurfaceEditor::placePreviewButtons()
{
    // Cleared ahead of the early return, so an editor that gets no row does not keep the pointer
    // to an earlier one.
    mPresetButtons = nullptr;
    if (!mPreviewBox || (mType != VectorBrush && mType != VectorTube))
        return;
    SmartReference<AutoWindow> row(new AutoWindow());
    row->setPadding(0.0f, 0.0f, 4.0f, 4.0f);
    row->setVisibleFrame(false);
    const struct {
        const char* tooltip;
        const char* icon;
        Function<void()> action;
    } buttons[] = {
        {"brush_library_export", "materialnew.tga", [] { savePreset(true); }},
        {"brush_export", "materialexport.tga", [] { savePreset(false); }},
        {"brush_import", "materialimport.tga", [this] { importBrushPreset(); }},
    };
    for (const auto& b : buttons) {
        SmartReference<Button> button(new Button());
        button->setIcon(GUIDraw::createIcon(b.icon).get());
        button->setTooltip(b.tooltip, false);
        button->callback = b.action;
        row->addElement(button);
    }
    row->arrangeElements();
    row->setBounds(GUIRect(0.0f, 0.0f, kPresetRowWidth, kPresetRowHeight));
    mPresetButtons = row.get();
    mPreviewBox->add(row);
    // The menu is built anew for each request; the position and the input are not used.
    mPreviewBox->onContextMenu = [this](float, float, const Input&) { return makeBrushMenu(); };
}

ContextMenu* MaterialSurfaceEditor::makeBrushMenu()
{
    auto* menu = new ContextMenu();
    ControlCallback copy, paste, import, library, disk;
    copy = [this] { copyBrush(); };
    paste = [this] { pasteBrush(); };
    import = [this] { importBrushPreset(); };
    library = [] { savePreset(true); };
    disk = [] { savePreset(false); };
    menu->addItem("Copy Brush", copy);
    const unsigned pasteItem = menu->addItem("Paste Brush", paste);
    // Asked through the function rather than decided while the menu is built, so the entry follows
    // what the clipboard holds when the menu checks it.
    menu->setEnabledFunc(int(pasteItem), [](int) { return BrushClipboard::available(); });
    menu->addItem("Import Preset From Disk...", import);
    menu->addItem("Save Preset to Library...", library);
    menu->addItem("Save Preset to Disk...", disk);
    return menu;
}

// The hooks and the palette are checked before the dialog opens, so the user is not asked for a
// file that nothing could take. Of several chosen files only the first is loaded.
void MaterialSurfaceEditor::importBrushPreset()
{
    if (!brushPresets.load || !brushPresets.palette || !brushPresets.palette())
        return;
    static const FileType::Type kPresetTypes[] = {FileType::TYPE_LQTOOL, FileType::TYPE_JSON};
    std::vector<std::string> chosen;
    if (FileSystem::fileOpen(chosen, FileType::TypeList(kPresetTypes, 2)) && !chosen.empty())
        brushPresets.load(chosen.front());
}

// The active tool's brush with its channels and surface.
bool MaterialSurfaceEditor::copyBrush()
{
    ToolPalette* palette = brushPresets.palette ? brushPresets.palette() : nullptr;
    if (!palette)
        return false;
    // The settings go along with the brush they contain, which lets the clipboard take more than
    // the brush itself.
    const PaintToolSettings& settings = palette->getSettings();
    return BrushClipboard::copy(settings.brush, &settings);
}

// Into the active tool; the surface shown here follows when it is that tool's.
bool MaterialSurfaceEditor::pasteBrush()
{
    ToolPalette* palette = brushPresets.palette ? brushPresets.palette() : nullptr;
    if (!palette)
        return false;
    // The paste fills a local copy of the tool's brush. When it fails, the function returns before
    // setBrush, and the palette's brush is not replaced by a half-filled one.
    qorv::Brush brush = palette->getSettings().brush;
    if (!BrushClipboard::paste(brush, palette))
        return false;
    palette->setBrush(brush);
    // Null names no single channel: the change concerns the surface as a whole.
    surfaceChanged(nullptr);
    return true;
}

}  // namespace qorv
