#pragma once

// The scene object that carries one texture project ("PNTO"): it owns the project, gives
// it its place in scene files, undo snapshots and the clipboard ("PaintSO" and the
// project's blocks), turns the editor's events about the project's meshes, materials
// and input maps into recomposite requests, offers the project's context-menu entries
// and runs the main menu's "Export Material Copy" and "Collapse Texture Project".
//
// Main thread only.

#include "gui/Drawer.h"
#include "scene/SceneObject.h"
#include "texproject/LayerProject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class AutoWindow;
class Drawer;
class Menu;

class PainterSceneObject : public SceneObject {
public:
    static constexpr uint32_t kType = fourCC("PNTO");
    // Normal, Albedo, Roughness, Metalness, Ambient Occlusion and Bump.
    static constexpr uint32_t kNewProjectChannels = 0x10E6;

    // With `createProject` a project of the channels above with Albedo active; without,
    // the project comes with read.
    PainterSceneObject(Scene* scene, bool createProject);
    ~PainterSceneObject() override;

    uint32_t getType() const override { return kType; }
    LayerProject* getProject() const { return mProject.get(); }

    // The sections of the object's properties panel, in the order they are placed.
    enum PanelSection : uint32_t {
        kSectionProjectSettings,
        kSectionLinkedMaterials,
        kSectionTiles,
        kSectionInputMaps,
        kSectionProjectMaps,
        kSectionExportSettings,
        kSectionOutputMaps,
        kSectionCount,
    };
    static const char* sectionTitle(uint32_t section);
    // What fills a section (the panels install them at start-up); a section without one
    // is not placed.
    using SectionBuilder = std::function<void(PainterSceneObject& painter, AutoWindow& contents)>;
    static SectionBuilder sectionBuilders[kSectionCount];
    // Whether each section's drawer is open; follows the user, so the next panel opens
    // the same way.
    static bool sectionOpen[kSectionCount];
    // The working copies the panels edit: the shown project's options (with its tile
    // descriptors) and export settings, taken when the panel is placed.
    static LayerProject::ProjectOptions& localProjectOptions();
    static PaintExport::Settings& localExportSettings();

    // Makes the project the selected one, takes the working copies and places the
    // sections that have builders, each in a drawer.
    void placeGUI(AutoWindow* window) override;
    // Releases the placed drawers.
    void flushGUI();
    Drawer* getSectionDrawer(uint32_t section) const
    {
        return section < kSectionCount ? mSectionDrawers[section].get() : nullptr;
    }
    // Builds a placed section's contents again; nothing while it is not shown.
    void rebuildSection(uint32_t section);

    // What the Input Maps section binds its texture boxes to, one per input-map slot;
    // they outlive the section, which is rebuilt on every change.
    SmartReference<TextureResource> inputMapTextures[LayerProject::kInputMapCount];
    SmartReference<TextureResourceSet> inputMapSets[LayerProject::kInputMapCount];
    // The tile whose input maps the section shows while the project keeps a texture set
    // per tile.
    UDIMTile currentTile{0, 0};

    // Scales the layers' lengths; nothing for a factor of exactly 1.
    void scaleUnits(float factor, bool importOnly) override;
    // Losing the selection leaves no project selected.
    void selectionChanged(bool selected) override;
    // Links the material to the project afresh (the project's flags; kLinkInputs for a
    // dropped or palette material) under the undo step "Link Material To Texture
    // Project" and asks for a full composite; false when there is no project or the
    // material was linked already.
    bool linkMaterial(const Material* material, int32_t flags);
    // Unlinks it, taking the project's textures out of its fields, under the undo step
    // "Un-Link Material From Texture Project"; false when it was not linked.
    bool unlinkMaterial(const Material* material);
    // Ends a pending mesh finalisation.
    void update() override;
    void handleEvent(const Event* event) override;
    // Keeps the selection tools and adds those of the effect under edit, else those of
    // the first selected layer's effect.
    void supplyTools(std::vector<SmartReference<VPTool>>& tools) override;
    // "PaintSO" ("hasProj"), then the project's blocks when there is a project. A
    // property paste reads into a temporary project and copies its properties over.
    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;
    void writeHistoryExtra(Serializer& serializer) const override;
    void readHistoryExtra(Serializer& serializer) override;
    void readFinalize(Serializer::Hint hint) override;
    // Before an undo step replaces this object: the project leaves its derived data.
    void stasisGather() override;
    // The textures and materials the layers use, then the base object's.
    void collectDeps(std::vector<Dependency>& out) const override;
    // Kind 1, the scene outline's menu: "Export Material Copy" and "Collapse Texture
    // Project". Kinds 2 and 3, the viewport's: delete and duplicate of the selected
    // project's layer selection and the layer kinds to add.
    using SceneObject::populateContextMenu;
    void populateContextMenu(Menu& menu, int kind) override;
    bool isMeshesFinalizePending() const { return mMeshesFinalizePending; }

    // The main menu's commands on the texture-project objects selected in the scene.
    static void onExportMaterialsFromSelected(Scene* scene);
    // Asks first (askOkCancel); a cancelled collapse changes nothing and names no undo
    // step. Collapsed objects are deleted from the scene. Both commands refuse, with an
    // error, while no texture export is installed.
    static void onCollapseSelected(Scene* scene);
    // The collapse question for that many projects.
    static std::string collapseQuestion(size_t count);

    // Filled at start-up by the shell and the texture export: the OK/Cancel question
    // (unset: OK, as a headless run answers), and writing a project's materials as
    // plain materials (`collapse`: the project's own become them); false when nothing
    // was exported, and a collapse then keeps that project.
    static std::function<bool(const char* heading, const std::string& question)> askOkCancel;
    static std::function<bool(LayerProject& project, bool collapse)> exportAllMaterials;

private:
    void adoptProject(std::unique_ptr<LayerProject> project);
    static std::vector<PainterSceneObject*> selectedPainters(Scene* scene);

    std::unique_ptr<LayerProject> mProject;
    bool mMeshesFinalizePending = false;
    SmartReference<Drawer> mSectionDrawers[kSectionCount];
};

}  // namespace qorv
