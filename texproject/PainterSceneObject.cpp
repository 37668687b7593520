/*
 * Puts a layer project into the scene as an object and translates between the two. Scene events
 * come in through handleEvent, which updates the project's links and meshes and then asks it for a
 * composite with flags for what has to be redone. The panel is built from section callbacks into
 * drawers that can be refilled one at a time. LayerProject::selected is a plain pointer shared by
 * all painters, so every path that drops a project or its panel resets it first if it points
 * there. Saving, undo and the export and collapse commands wrap the project in the same way, and
 * most methods accept an object without one.
 */
#include "texproject/PainterSceneObject.h"
#include "texproject/MaterialEventLookup.h"

#include "gui/AutoWindow.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/GUIDraw.h"
#include "gui/Menu.h"
#include "material/Material.h"
#include "render/ToolState.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "texproject/LayerUtil.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qorv {

namespace {

constexpr uint32_t kVectorLayerType = 0x53504C4E;  // 'SPLN'
constexpr uint32_t kSelectionTools = 0x534C4354;    // 'SLCT'
// Input maps whose change moves the geometry the layers see: AO, Curvature, Normal,
// Height and Bump.
constexpr uint32_t kGeometryInputMaps = 0x102007;
// The highest bit set in kGeometryInputMaps. handleEvent tests it before shifting the mask,
// because shifting a 32-bit value by 32 or more is undefined.
constexpr uint32_t kLastGeometryInputMap = 20;

void requestForPainter(LayerProject& project, uint32_t flags, const char* reason)
{
    project.requestComposite(LayerProject::CompositeRequest{flags, {}}, reason);
}

// The request an EventLayerProjectRequest's first six switches ask for.
uint32_t flagsOfProjectRequest(const EventLayerProjectRequest& request)
{
    // Switch 3 chooses between two flags, where the others add theirs or nothing. A request with
    // no switch set therefore still asks for RequestFinalOnly and RequestPartial. Switch 4 brings
    // RequestFull along, even when switch 0 is off.
    const uint8_t* s = request.flags;
    uint32_t flags = LayerProject::RequestFinalOnly;
    flags |= s[0] ? LayerProject::RequestFull : 0u;
    flags |= s[1] ? LayerProject::RequestRelink : 0u;
    flags |= s[2] ? LayerProject::RequestMeshes : 0u;
    flags |= s[3] ? LayerProject::RequestClearMasks : LayerProject::RequestPartial;
    flags |= s[4] ? uint32_t(LayerProject::RequestFull | LayerProject::RequestSyncRecompute) : 0u;
    flags |= s[5] ? LayerProject::RequestInputMaps : 0u;
    return flags;
}

}  // namespace

// May stay unset; the collapse command then goes ahead without asking.
std::function<bool(const char*, const std::string&)> PainterSceneObject::askOkCancel;
// One builder per section, shared by all painters. A section without a builder gets no drawer in
// placeGUI and is passed over by rebuildSection.
PainterSceneObject::SectionBuilder PainterSceneObject::sectionBuilders[kSectionCount];
// Handed to the drawers by address and shared by all painters, so which sections are open outlasts
// flushGUI and a change of the selected object.
bool PainterSceneObject::sectionOpen[kSectionCount] = {true, true, true, true, true, true, true};

namespace {

// Made on first use: the options' defaults read the user's preferences, which another
// library constructs at start-up in an order of its own.
LayerProject::ProjectOptions& painterLocalParams()
{
    static LayerProject::ProjectOptions sParams;
    return sParams;
}
PaintExport::Settings sPainterLocalExportParams;

}  // namespace

// The titles are looked up by section number, so their order has to follow the kSection constants.
// A number past the end gives an empty title.
const char* PainterSceneObject::sectionTitle(uint32_t section)
{
    static const char* const titles[kSectionCount] = {"Project Settings", "Linked Materials", "Tiles",
                                                      "Input Maps",       "Project Maps",     "Export Settings",
                                                      "Output Maps"};
    return section < kSectionCount ? titles[section] : "";
}

// This and the export settings below are the panel's working copies, refreshed from the project in
// placeGUI. Writing to them changes no project by itself.
LayerProject::ProjectOptions& PainterSceneObject::localProjectOptions() { return painterLocalParams(); }

PaintExport::Settings& PainterSceneObject::localExportSettings() { return sPainterLocalExportParams; }

// Builds the panel anew. Old drawers are dropped even when there is no project or window to go on
// with. The project is selected and the working copies are filled before the first builder runs,
// so the builders can read both.
void PainterSceneObject::placeGUI(AutoWindow* window)
{
    flushGUI();
    if (!mProject || !window)
        return;
    LayerProject::setSelectedProject(mProject.get());
    painterLocalParams() = mProject->options;
    sPainterLocalExportParams = mProject->getExportSettings();
    for (uint32_t section = 0; section < kSectionCount; ++section) {
        if (!sectionBuilders[section])
            continue;
        Drawer* drawer = nullptr;
        AutoWindow* contents = window->placeGUIDrawer(sectionTitle(section), &sectionOpen[section], nullptr, &drawer);
        // Stored before the builder runs, so a rebuild of this section finds its drawer from then
        // on. If no drawer was made, the entry stays null and rebuilds skip it.
        mSectionDrawers[section] = SmartReference<Drawer>(drawer);
        if (contents)
            sectionBuilders[section](*this, *contents);
    }
}

void PainterSceneObject::flushGUI()
{
    for (SmartReference<Drawer>& drawer : mSectionDrawers)
        drawer = SmartReference<Drawer>();
}
// The second argument is true when the project is to be collapsed and false for a plain copy. The
// result decides whether collapsing may delete the object. While this is unset, both commands only
// log an error.
std::function<bool(LayerProject&, bool)> PainterSceneObject::exportAllMaterials;

// Without `createProject` the object starts with no project, which read() can supply later. A new
// project gets its channels in the mask's own order, with kChannelCount as the end mark. The list
// is finalized before a channel is made active.
PainterSceneObject::PainterSceneObject(Scene* scene, bool createProject) : SceneObject(scene)
{
    if (!createProject)
        return;
    adoptProject(std::make_unique<LayerProject>());
    mProject->clearChannelList();
    const ChannelBitmask wanted(kNewProjectChannels);
    for (int32_t c = wanted.firstOrdered(); c < kChannelCount; c = wanted.nextOrdered(c))
        mProject->addChannel(c);
    mProject->finalizeChannelList();
    mProject->setActiveChannel(2);
}

// mProject is freed only after this body has run, so the shared selection has to let go of it here
// or it would point to a deleted project.
PainterSceneObject::~PainterSceneObject()
{
    flushGUI();
    if (mProject && LayerProject::selected == mProject.get())
        LayerProject::setSelectedProject(nullptr);
}

// Replaces the project, and null is accepted. The assignment frees the old project, so the
// selection is cleared before it. The new project learns its owner and name here, which read()
// relies on by adopting before it loads.
void PainterSceneObject::adoptProject(std::unique_ptr<LayerProject> project)
{
    if (mProject && LayerProject::selected == mProject.get())
        LayerProject::setSelectedProject(nullptr);
    mProject = std::move(project);
    if (mProject) {
        mProject->owner = this;
        mProject->name = name;
    }
}

void PainterSceneObject::scaleUnits(float factor, bool)
{
    if (factor != 1.0f && mProject)
        mProject->getRootLayer()->scaleSceneUnits(factor);
}

// Only deselection is handled. The project becomes the selected one in placeGUI, when its panel is
// built. The comparison keeps this object from clearing a selection that has already moved to
// another painter's project.
void PainterSceneObject::selectionChanged(bool selected)
{
    if (selected)
        return;
    // Deselection drops the panel.
    flushGUI();
    if (mProject && LayerProject::selected == mProject.get())
        LayerProject::setSelectedProject(nullptr);
}

void PainterSceneObject::update()
{
    // Vector layers finish their meshes here once their effects can; until then the
    // flag only records that the meshes changed.
    mMeshesFinalizePending = false;
}

// Links through the project, then marks the interface as changed, asks for a full synchronous
// recompute and refreshes the sections a link can alter. Returns what the project reports, or
// false without a project or material.
bool PainterSceneObject::linkMaterial(const Material* material, int32_t flags)
{
    LayerProject* project = mProject.get();
    if (!project || !material)
        return false;
    History::setUndoHint("Link Material To Texture Project");
    // Always a fresh link whose subroutines come from the project's channels.
    const bool linked = project->linkMaterial(material, flags | LayerProject::kLinkFresh);
    project->setUIDirty();
    project->requestComposite(LayerProject::CompositeRequest{LayerProject::RequestMeshes | LayerProject::RequestRelink |
                                                                 LayerProject::RequestFull |
                                                                 LayerProject::RequestSyncRecompute |
                                                                 LayerProject::RequestInputMaps,
                                                             {}},
                              "Linked New Material");
    rebuildSection(kSectionLinkedMaterials);
    // A link may bring the material's own textures in as input maps, and the channels
    // they call for.
    rebuildSection(kSectionInputMaps);
    rebuildSection(kSectionProjectMaps);
    return linked;
}

// The user's own unlink, with an undo hint. handleEvent calls the project's unlinkMaterial
// directly when another project takes the material over, so that case sets no hint.
bool PainterSceneObject::unlinkMaterial(const Material* material)
{
    LayerProject* project = mProject.get();
    if (!project || !material)
        return false;
    History::setUndoHint("Un-Link Material From Texture Project");
    const bool unlinked = project->unlinkMaterial(material, true);
    rebuildSection(kSectionLinkedMaterials);
    return unlinked;
}

// Runs a section's builder again in the window of its existing drawer. With no panel open there is
// no drawer and nothing happens, so event handling may call this for painters that are not
// selected. A builder has to cope with a window it has filled before.
void PainterSceneObject::rebuildSection(uint32_t section)
{
    Drawer* drawer = getSectionDrawer(section);
    AutoWindow* contents = drawer ? dynamic_cast<AutoWindow*>(drawer->getContainedWindow()) : nullptr;
    if (contents && sectionBuilders[section])
        sectionBuilders[section](*this, *contents);
}

// The checks are not exclusive: one material change can ask for several composites, each with its
// own flags and reason. Project state such as links and meshes is brought up to date before the
// request that depends on it.
void PainterSceneObject::handleEvent(const Event* event)
{
    if (!mProject || !event)
        return;
    LayerProject& project = *mProject;
    const auto* materialChange = dynamic_cast<const EventMaterialChange*>(event);
    // A redraw of a material's thumbnail (a project's settled composite sends one for
    // its linked materials) changes nothing a project reads.
    if (materialChange && materialChange->thumbnailOnly)
        return;
    if (materialChange || dynamic_cast<const EventResourceChange*>(event))
        requestForPainter(project, LayerProject::RequestMeshes | LayerProject::RequestPartial, "Resource auto reload");

    if (materialChange) {
        // On a deletion this may point to freed memory. In that case the code here only compares
        // the address or passes it on.
        Material* material = materialChange->material;
        const bool deleted = materialChange->deleted != 0;
        if (!deleted) {
            const auto& pointers = project.linkedMaterials;
            // Compares addresses without reading the material. A rename also accepts a match by
            // the previous name, which catches a link the project knows by name but not by this
            // pointer.
            const bool linkedByPointer = std::find(pointers.begin(), pointers.end(), material) != pointers.end();
            if (materialChange->newName && material &&
                (linkedByPointer || project.hasLinkedMaterial(materialChange->previousName))) {
                project.linkedMaterialRename(material, materialChange->previousName);
                rebuildSection(kSectionLinkedMaterials);
            }
            // Subroutines made anew come with empty fields: the project's textures go in
            // again, into a material still in the scene (one gone since is not written to).
            if (linkedByPointer && materialChange->structureChanged && getMaterialFromEvent(materialChange, scene))
                project.relinkMaterial(material, true);
            const SceneObject* object = materialChange->object;
            if (object && object->getType() == SceneOutline::kSubMesh) {
                // The assignment may have moved the sub-mesh into or out of the project.
                project.validateLinkedMeshes();
                // Asked after the links were validated, so it reflects the new assignment. A
                // sub-mesh that is now outside the project leaves the flags at 0, and the request
                // is still made.
                requestForPainter(project, project.hasMesh(object->id) ? uint32_t(LayerProject::RequestMeshes) : 0u,
                                  "Material assigned to linked mesh");
            }
            // Both sides of a move react: the project that gains the material and the one that
            // loses it.
            if (materialChange->layerProject == &project || materialChange->unassignedProject == &project)
                requestForPainter(project, LayerProject::RequestSyncRecompute | LayerProject::RequestInputMaps,
                                  "Material assigned to project");
        }
        // The layers hear of changes and deletions alike, and of a deletion before the project
        // drops the material from its own list.
        project.getRootLayer()->materialChanged(material, deleted);
        if (deleted) {
            // The material may be gone already: only its name is looked up.
            auto& linked = project.linkedMaterials;
            // Takes out every entry with this address; cleanLinkedMaterials then deals with what
            // is left of the link.
            linked.erase(std::remove(linked.begin(), linked.end(), material), linked.end());
            project.cleanLinkedMaterials();
            rebuildSection(kSectionLinkedMaterials);
        }
        // A material is linked to one project at most.
        if (!deleted && materialChange->layerProject && materialChange->layerProject != &project &&
            project.unlinkMaterial(material, false))
            rebuildSection(kSectionLinkedMaterials);
    }

    // A request without a requester is meant for every project, one with a requester only for that
    // project.
    if (const auto* request = dynamic_cast<const EventLayerProjectRequest*>(event))
        if (!request->requester || request->requester == &project)
            requestForPainter(project, flagsOfProjectRequest(*request), "EventLayerProjectRequest:  ");

    if (dynamic_cast<const EventSceneChange*>(event)) {
        // The mesh queue is emptied before the linked meshes are gathered again, so no work queued
        // for the earlier scene state is left in it.
        SparseMesh::clearQueue();
        project.gatherLinkedMeshes(LayerProject::kUseFinal, false);
        mMeshesFinalizePending = true;
    }

    if (const auto* meshChange = dynamic_cast<const EventMeshChange*>(event))
        if (project.getRootLayer()->dependsOnMesh()) {
            // A replacement can change which sub-meshes belong to the project, so the links are
            // validated before hasMesh is asked. The pending flag below is set even when the
            // changed mesh is not a linked one.
            if (meshChange->replaced)
                project.validateLinkedMeshes();
            if (project.hasMesh(meshChange->subMeshId)) {
                // A replaced mesh leaves the sparse buffers of the old one behind.
                if (meshChange->replaced)
                    SparseMesh::clearBuffers(id);
                // Updated before the composite is requested, so the project already carries the
                // hash of the changed mesh by then.
                project.updateLinkedMeshesHash();
                requestForPainter(project, LayerProject::RequestPartial, "Linked mesh changed");
            }
            mMeshesFinalizePending = true;
        }

    // Map n counts when bit n of the mask is set. For 13, 0x102007 >> 13 is 0x81, whose lowest bit
    // is 1, so a full recompute is requested. For 3 the shifted value is 0x20400 with lowest bit
    // 0, and nothing happens. 21 already fails the range test.
    if (const auto* inputMap = dynamic_cast<const EventLayerProjectInputMapChanged*>(event))
        if (inputMap->inputMap <= kLastGeometryInputMap && (kGeometryInputMaps >> inputMap->inputMap) & 1u)
            requestForPainter(project,
                              LayerProject::RequestFull | LayerProject::RequestSyncRecompute |
                                  LayerProject::RequestInputMaps,
                              "Normal/Bump input map changed");
}

// Strips the list down to selection tools, dropping null entries too, and lets the effect open in
// the editor add its own. The first selected layer is asked only when the list is still empty, so
// a kept selection tool is enough to prevent that. It works on LayerProject::selected, which need
// not be this object's project.
void PainterSceneObject::supplyTools(std::vector<SmartReference<VPTool>>& tools)
{
    tools.erase(std::remove_if(tools.begin(), tools.end(),
                               [](const SmartReference<VPTool>& t) { return !t || t->getType() != kSelectionTools; }),
                tools.end());
    if (LayerEffect* edited = LayerUtil::getEditorEffect())
        edited->placeTools(tools);
    const LayerProject* project = LayerProject::selected;
    if (tools.empty() && project && !project->getSelectedLayers().empty()) {
        const Layer* first = project->getSelectedLayers().front().get();
        if (LayerEffect* e = first->maskMode ? first->maskEffect.get() : first->effect.get())
            e->placeTools(tools);
    }
}

void PainterSceneObject::write(Serializer& serializer) const
{
    SceneObject::write(serializer);
    {
        WriteBlock block("PaintSO", serializer);
        // Tells read() whether project data follows this block. Without it the reader could not
        // tell an object with no project from one whose data comes next.
        block.write("hasProj", uint8_t(mProject ? 1 : 0));
        block.commit();
    }
    if (mProject)
        mProject->write(serializer);
}

void PainterSceneObject::read(Serializer& serializer)
{
    SceneObject::read(serializer);
    uint8_t hasProject = 0;
    {
        ReadBlock block("PaintSO", serializer);
        block.read("hasProj", &hasProject);
    }
    if (!hasProject)
        return;
    auto project = std::make_unique<LayerProject>();
    project->name = name;
    // Pasting onto an object that has a project reads into a temporary one and copies its
    // properties over. The existing project stays in place, so its owner and any pointer to it
    // remain valid.
    if (serializer.hint == Serializer::HintCopyPaste && mProject) {
        project->read(serializer);
        mProject->copyProperties(*project);
        return;
    }
    // Adopted before reading, so the project already has its owner and name while its layers load.
    // readFinalize comes last because it needs everything read.
    adoptProject(std::move(project));
    mProject->read(serializer);
    mProject->readFinalize();
}

// Unlike write(), no flag records whether project data follows. readHistoryExtra goes by its own
// mProject, so the object has to have a project on reading exactly when it had one on writing.
void PainterSceneObject::writeHistoryExtra(Serializer& serializer) const
{
    SceneObject::writeHistoryExtra(serializer);
    if (mProject)
        mProject->writeHistoryExtra(serializer);
}

void PainterSceneObject::readHistoryExtra(Serializer& serializer)
{
    SceneObject::readHistoryExtra(serializer);
    if (mProject)
        mProject->readHistoryExtra(serializer);
}

void PainterSceneObject::stasisGather()
{
    SceneObject::stasisGather();
    if (mProject)
        mProject->stasisGather();
}

// Passes on the scene's finalize step. It is separate from the project's own readFinalize, which
// read() has already called at the end of loading.
void PainterSceneObject::readFinalize(Serializer::Hint hint)
{
    if (mProject)
        mProject->sceneReadFinalize(hint);
}

// Lists what the layers refer to. Each entry fills one of its two pointers: the first for a
// texture, the second for a material. The base object's dependencies are added in every case.
void PainterSceneObject::collectDeps(std::vector<Dependency>& out) const
{
    if (mProject) {
        std::vector<SmartReference<TextureResource>> textures;
        mProject->getRootLayer()->collectTextureRefs(textures);
        for (const SmartReference<TextureResource>& t : textures)
            out.push_back(Dependency{t.get(), nullptr});
        std::vector<SmartReference<Material>> materials;
        mProject->getRootLayer()->collectMaterialRefs(materials, false);
        for (const SmartReference<Material>& m : materials)
            out.push_back(Dependency{nullptr, m.get()});
    }
    SceneObject::collectDeps(out);
}

// Kind 1 appends the project commands to a menu that already has entries. Kinds 2 and 3 replace
// the contents with layer commands for the selected project, and other kinds leave the menu
// untouched.
void PainterSceneObject::populateContextMenu(Menu& menu, int kind)
{
    if (kind == 1) {
        // The callbacks capture the scene and not this object, because collapsing deletes the
        // selected painters and may delete this one while its own command runs.
        Scene* owner = scene;
        menu.addSeparator();
        ControlCallback exportCopy;
        exportCopy = [owner] { onExportMaterialsFromSelected(owner); };
        menu.addItem("Export Material Copy", exportCopy);
        ControlCallback collapse;
        collapse = [owner] { onCollapseSelected(owner); };
        menu.addItem("Collapse Texture Project", collapse);
        return;
    }
    if (kind != 2 && kind != 3)
        return;
    menu.clearItems();
    LayerProject* project = LayerProject::selected;
    if (!project)
        return;
    // Without an active layer only "Add Layer" is offered. One selected layer called "Rust" gives
    // "Delete Layer (Rust)", while several give "Delete Selection".
    if (const Layer* active = project->getActiveLayer()) {
        const std::string subject =
            project->getSelectedLayers().size() == 1 ? "Layer (" + active->name + ")" : std::string("Selection");
        ControlCallback remove;
        // The selected project is looked up again when the item is chosen, since it may have
        // changed or gone since the menu was built. The other layer commands do the same.
        remove = [] {
            if (LayerProject::selected)
                LayerProject::selected->guiDeleteSelection();
        };
        menu.addItem("Delete " + subject, remove);
        ControlCallback duplicate;
        duplicate = [] {
            if (LayerProject::selected)
                LayerProject::selected->guiDuplicateSelection();
        };
        menu.addItem("Duplicate " + subject, duplicate);
    }
    const auto addLayerItem = [](Menu* into, const std::string& caption, uint32_t type) {
        ControlCallback add;
        add = [type] {
            if (LayerProject::selected)
                LayerProject::selected->guiAddContentLayer(type);
        };
        into->addItem(caption, add);
    };
    Menu* addLayer = menu.addSubmenu("Add Layer");
    addLayerItem(addLayer, "Paint Layer", kEffectTypePaint);
    addLayerItem(addLayer, "Fill Layer", kEffectTypeFill);
    addLayerItem(addLayer, "Vector Layer", kVectorLayerType);
    addLayerItem(addLayer, "Decal Layer", kEffectTypeDecal);
    // The categories are temporaries held by the braced list, which lives until the loop ends, so
    // the reference to each one stays valid.
    for (const LayerUtil::EffectCategory& category :
         {LayerUtil::getAdjustments(), LayerUtil::getInputProcessors(), LayerUtil::getProcedurals()}) {
        Menu* sub = addLayer->addSubmenu(category.name.c_str());
        for (const LayerUtil::EffectItem& item : category.items)
            addLayerItem(sub, item.name, item.type);
    }
}

// Returns a separate list, which lets the collapse command change the scene's selection while it
// goes through the painters. The cast rests on the type check just before it. The pointers hold no
// reference, so a caller that removes objects has to keep them alive itself.
std::vector<PainterSceneObject*> PainterSceneObject::selectedPainters(Scene* scene)
{
    std::vector<PainterSceneObject*> painters;
    if (!scene)
        return painters;
    for (const SmartReference<SceneObject>& object : scene->selection)
        if (object && object->getType() == kType)
            painters.push_back(static_cast<PainterSceneObject*>(object.get()));
    return painters;
}

// The export's result is not looked at here because nothing is deleted afterwards. Painters
// without a project are passed over.
void PainterSceneObject::onExportMaterialsFromSelected(Scene* scene)
{
    if (!exportAllMaterials) {
        Log::error("Export Material Copy: no texture export is available");
        return;
    }
    History::setUndoHint("Export Material Copy");
    for (PainterSceneObject* painter : selectedPainters(scene))
        if (painter->mProject)
            exportAllMaterials(*painter->mProject, false);
}

// Fits the wording to the count: 1 gives "Found 1 texture project to collapse. It will be", 2
// gives "Found 2 texture projects to collapse. They will be". A count of 0 does not come up, as
// the caller returns before asking.
std::string PainterSceneObject::collapseQuestion(size_t count)
{
    return "Found " + std::to_string(count) + " texture project" + (count > 1 ? "s" : "") + " to collapse. " +
           (count > 1 ? "They" : "It") + " will be permanently deleted from the scene.\n\nContinue?";
}

// Exports each selected project and then deletes its object. Every reason to stop is checked
// before the undo hint is set, so a cancelled question leaves no hint behind. A failed export
// skips only that painter, and one without a project is deleted without an export.
void PainterSceneObject::onCollapseSelected(Scene* scene)
{
    const std::vector<PainterSceneObject*> painters = selectedPainters(scene);
    if (painters.empty())
        return;
    // Without the export nothing would become materials: the projects would just be lost.
    if (!exportAllMaterials) {
        Log::error("Collapse Texture Project: no texture export is available; nothing was collapsed");
        return;
    }
    if (askOkCancel && !askOkCancel("Texture Project Collapse", collapseQuestion(painters.size())))
        return;
    History::setUndoHint("Collapse Texture Project");
    for (PainterSceneObject* painter : painters) {
        // The selection may hold one of the last references to the painter. This one keeps it
        // alive through the erase and the deletion, and is also the value the erase compares with.
        const SmartReference<SceneObject> keep(painter);
        // A project whose materials were not written would be lost with its object.
        if (painter->mProject && !exportAllMaterials(*painter->mProject, true)) {
            Log::error("Collapse Texture Project: '%s' was not exported and is kept", painter->name.c_str());
            continue;
        }
        auto& selection = scene->selection;
        // Taken out of the selection before the deletion, so the scene is not left with a deleted
        // object selected.
        selection.erase(std::remove(selection.begin(), selection.end(), keep), selection.end());
        SceneOutline::deleteSceneObject(painter);
    }
}

}  // namespace qorv
