/*
 * Connects the material classes to the editor by filling their static function slots: thumbnails,
 * linking, clipboard, the scan for materials in use, the fine-tune tool and the metalness
 * threshold. The material side calls through these slots, and the functions here forward to the
 * palette, the tool state or the texture project. The hooks keep no state of their own. Those that
 * need the editor or the selected project look it up at each call, so installing needs neither to
 * exist yet.
 */
#include "material/editor/MaterialEditorHooks.h"

#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/SerializerRead.h"
#include "core/Slice.h"
#include "material/MatFieldTransform.h"
#include "material/Material.h"
#include "material/MaterialLinker.h"
#include "material/editor/MaterialPreviewer.h"
#include "material/editor/SmartProjectPreview.h"
#include "material/editor/SurfaceEditorPreviews.h"
#include "material/subroutines/SRReflectivity.h"
#include "scene/Editor.h"
#include "scene/MaterialWindow.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "render/ToolState.h"
#include "viewport/VPProjectorTools.h"

#include <string>
#include <utility>
#include <vector>

namespace qorv {

namespace MaterialEditorHooks {

// Installs by plain assignment to static slots, so a second call writes the same functions again.
// The lambdas capture nothing, so no slot keeps an object alive or can outlast one it refers to.
void install()
{
    MaterialPalette::renderThumbnail = &MaterialPreviewer::renderThumbnail;
    SurfaceEditorPreviews::install();
    SmartMaterial::makePreview = &makeSmartProjectPreview;
    // The palette's thumbnails: one previewer per palette, drawn without waiting for
    // shader compiles unless asked.
    MaterialPalette::thumbnails.makePreviewer = [] { return SmartReference<SmartReferenceObject>(new MaterialPreviewer()); };
    MaterialPalette::thumbnails.draw = [](SmartReferenceObject* previewer, const SmartReference<Material>& material,
                                          rux::Output* output, bool closeUp, bool immediate) -> uint32_t {
        // Without a previewer nothing is drawn, and 0 tells the caller that nothing is pending.
        if (!previewer)
            return 0;
        uint32_t pending = 0;
        // An immediate draw passes no counter, so `pending` keeps its 0 and the caller sees
        // nothing outstanding. Otherwise the caller gets back whatever drawPreview stored there.
        static_cast<MaterialPreviewer*>(previewer)->drawPreview(material, output, closeUp, immediate ? nullptr : &pending);
        return pending;
    };
    MaterialPalette::thumbnails.ready = &MaterialPreviewer::checkReady;
    // A link opens the changed slots' drawers at once on the material the editor shows.
    MaterialLinker::isEditorMaterial = [](const Material* material) {
        auto* window = Editor::Main ? Editor::Main->getWindow<MaterialWindow>("material") : nullptr;
        // The test for a null material matters: with nothing selected, a null argument would
        // otherwise compare equal to the selection.
        return window && material && window->getMaterialPalette().getSelected() == material;
    };
    // After a link changed a material's textures or subroutines, the palette hands its
    // selection to the layers editor again, which rebuilds its controls.
    MaterialLinker::refreshEditor = [] {
        if (auto* window = Editor::Main ? Editor::Main->getWindow<MaterialWindow>("material") : nullptr)
            window->getMaterialPalette().editSelected();
    };
    // The slot drawers' copy and paste go through the palette's clipboard kinds; a paste
    // onto the palette's selected material also draws its thumbnail again.
    Material::clipboardPayload = [](const char* kind, std::string* text) {
        // The payload is held for the whole call because the serializer reads from the stream
        // inside it.
        SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard(kind);
        if (!payload)
            return false;
        // A null `text` only asks whether the clipboard holds this kind. On a false return the
        // caller's string is left as it was.
        if (text) {
            Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
            ReadBlock block("Mat", serializer);
            block.read("str", text);
        }
        return true;
    };
    Material::copySubroutine = [](Material* material, uint32_t layer, uint32_t slot) {
        MaterialPalette::copyMaterialSubroutine(material, layer, slot);
    };
    Material::pasteSubroutine = [](Material* material, uint32_t layer, uint32_t slot) {
        auto* window = Editor::Main ? Editor::Main->getWindow<MaterialWindow>("material") : nullptr;
        // The selected material is pasted through the palette instance. Any other material, or a
        // call without an editor or a material window, takes the static path, which needs no
        // window.
        if (window && window->getMaterialPalette().getSelected() == material)
            window->getMaterialPalette().onPasteSubroutine(layer, slot);
        else
            MaterialPalette::pasteSubroutineInto(material, layer, slot);
    };
    // A texture project uses the materials it is linked to and those its layers name.
    MaterialWindow::collectMaterialUses = [](const SceneObject* object, std::vector<std::string>& names) {
        // The type check must come first, since the static_cast below verifies nothing.
        if (object->getType() != PainterSceneObject::kType)
            return;
        const LayerProject* project = static_cast<const PainterSceneObject*>(object)->getProject();
        if (!project)
            return;
        // Names are appended without looking for duplicates: a material both linked and used by a
        // layer is listed twice. The entries already in `names` stay.
        for (const Material* material : project->getLinkedMaterials())
            if (material)
                names.push_back(material->name);
        std::vector<SmartReference<Material>> referenced;
        // A project may have no root layer; `referenced` then stays empty and only the linked
        // materials are reported.
        if (const Layer* root = project->getRootLayer())
            root->collectMaterialRefs(referenced, true);
        for (const SmartReference<Material>& material : referenced)
            if (material)
                names.push_back(material->name);
    };
    FineTuneTools::make = [](MatFieldTransform& field, FineTuneTools::Notices notices) {
        // The three slices each cover three floats of the field, so the tool works on position,
        // rotation and scale as separate triples, together with the field's material.
        auto* target = new ToolTargetMaterialProjector(Slice<float>(field.position, 3), Slice<float>(field.rotation, 3),
                                                       Slice<float>(field.scale, 3), field.material);
        SmartReference<VPToolProjectorMaterialTransform> tool(new VPToolProjectorMaterialTransform(target));
        // `notices` is taken by value, so its callbacks can be moved into the tool. The end of a
        // drag is reported from the tool's mouse-up.
        tool->mOnDeactivate = std::move(notices.deactivated);
        tool->mOnDrag = std::move(notices.dragged);
        tool->mOnMouseUp = std::move(notices.dragEnded);
        return SmartReference<SmartReferenceObject>(tool);
    };
    // The tools made above are the only ones handed back in.
    FineTuneTools::suspendFor = [](SmartReferenceObject* tool) {
        // The result is passed on, so the caller learns whether the tool state accepted the tool.
        return ToolState::editor().suspendActiveTool(SmartReference<VPTool>(static_cast<VPTool*>(tool)));
    };
    FineTuneTools::restoreIfActive = [](SmartReferenceObject* tool) {
        ToolState& state = ToolState::editor();
        // Only the tool that is active now may be ended. If another tool has taken over, restoring
        // here would end that one instead.
        if (state.getActiveTool() == tool)
            state.restoreActiveTool();
    };
    FineTuneTools::forgetField = [](SmartReferenceObject* tool) {
        // Clears the deactivation notice, so ending the tool later no longer calls back through
        // it. The cast is unchecked and relies on the tool having come from `make`.
        static_cast<VPToolProjectorMaterialTransform*>(tool)->mOnDeactivate = nullptr;
    };
    SRReflectivitySpecularMap::selectedMetalThreshold = [](float& center, float& range) {
        // Both references are written only when a project is selected; otherwise the caller's own
        // values stand.
        if (const LayerProject* project = LayerProject::selected) {
            center = project->options.methc;
            range = project->options.methr;
        }
    };
}

// Empties the slots that install() filled. The three thumbnail functions go together, by assigning
// a default-constructed renderer over the whole struct.
void remove()
{
    FineTuneTools::make = nullptr;
    FineTuneTools::suspendFor = nullptr;
    FineTuneTools::restoreIfActive = nullptr;
    FineTuneTools::forgetField = nullptr;
    SRReflectivitySpecularMap::selectedMetalThreshold = nullptr;
    MaterialPalette::renderThumbnail = nullptr;
    SurfaceEditorPreviews::remove();
    SmartMaterial::makePreview = nullptr;
    MaterialPalette::thumbnails = MaterialPalette::ThumbnailRenderer();
    MaterialLinker::isEditorMaterial = nullptr;
    MaterialLinker::refreshEditor = nullptr;
    MaterialWindow::collectMaterialUses = nullptr;
    Material::clipboardPayload = nullptr;
    Material::copySubroutine = nullptr;
    Material::pasteSubroutine = nullptr;
}

}  // namespace MaterialEditorHooks

}  // namespace qorv
