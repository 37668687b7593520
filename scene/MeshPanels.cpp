// The mesh object's panel sections ("Mesh", its "Info" drawer and "Subdivision") and
// the entry points the subdivision controls call.

#include "scene/MeshSceneObject.h"

#include "anim/ImportedAnimationSet.h"
#include "app/WindowSystem.h"
#include "core/StringFormat.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "geometry/TangentGenerator.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "gui/Theme.h"
#include "render/MeshAccelerationStructure.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"

#include <cstdio>
#include <set>

namespace qorv {

namespace {

constexpr WindowSystem::MouseCursor kMeshPanelsWaitCursor = (WindowSystem::MouseCursor)9;
// The values double as positions in the "Mode" list: the index picked there is stored as the mode
// without translation, so the second entry, "Regular", gives 1. Reordering either one alone would
// make the list select the wrong mode.
enum SubdivisionMode : uint32_t { CatmullClark = 0, Regular = 1, PNTriangles = 2 };
// Megabytes here are binary, 1024 * 1024 bytes: 3145728 bytes are shown as 3.00 MB.
constexpr double kMegabyte = 1048576.0;

// Open states of the "Info" and "Subdivision" drawers. They are handed to the drawers by address
// and shared by all mesh objects, so they outlast a panel being rebuilt or another mesh being
// selected.
bool sStatsOpenClose = true;
bool sSubDivInfoOpen = true;

// Holds a panel's two statistics texts; statistics are written only while one lives.
class MeshSceneObjectStatsWindow : public AutoWindow {
public:
    // A count rather than a flag, because lifetimes can overlap: if a new panel is built before
    // the old one is destroyed, the count goes 1, 2, 1 and statistics stay on. A flag would be
    // switched off by the old panel's destructor.
    MeshSceneObjectStatsWindow() { ++sActive; }
    ~MeshSceneObjectStatsWindow() override { --sActive; }
    static bool active() { return sActive > 0; }

private:
    static inline int sActive = 0;
};

// Shows the wait cursor for the lifetime of a scope, early returns included. It pops only if its
// own push succeeded, so pushes and pops stay balanced when scopes nest, as when onEnableSubDiv
// holds one while updateSubDivMesh makes another.
struct MeshPanelsWaitCursor {
    MeshPanelsWaitCursor() : pushed(WindowSystem::pushMouseCursor(kMeshPanelsWaitCursor)) {}
    ~MeshPanelsWaitCursor()
    {
        if (pushed)
            WindowSystem::popMouseCursor();
    }
    bool pushed;
};

// The object's imported record deforms its mesh (a skeleton, blend shapes, a vertex
// cache): a newly shown mesh is posed by the animator rather than left as subdivided.
bool meshPanelsAnimated(const MeshSceneObject& object)
{
    const SceneObjectAnimator* animator = object.animator.get();
    return animator && (animator->hasImportedDeformer(kSkeletonDeformer) ||
                        animator->hasImportedDeformer(kBlendShapeDeformer) ||
                        animator->hasImportedDeformer(kVertexCacheDeformer));
}

// The animator poses the object again at its current time (once it was posed at all).
void meshPanelsPoseAgain(MeshSceneObject& object)
{
    if (object.animator && object.animator->getCurrentTime() >= 0.0f)
        object.animator->setCurrentTime(object.animator->getCurrentTime(), true);
}

// Drops null entries and objects of other types, and keeps the selection's order. Callers depend
// on that order: the first mesh receives refreshed statistics, and the last one marks the end of a
// multi-object edit.
std::vector<MeshSceneObject*> meshesOf(const std::vector<SceneObject*>& selection)
{
    std::vector<MeshSceneObject*> meshes;
    for (SceneObject* o : selection)
        if (o && o->getType() == MeshSceneObject::kType)
            meshes.push_back(static_cast<MeshSceneObject*>(o));
    return meshes;
}

// Adds up the sizes of the index, wireframe index, position and attribute buffers. An object
// without a mesh buffer gives 0, and a buffer that is not valid is passed over before its
// description is read.
uint64_t videoMemory(const MeshSceneObject& object)
{
    uint64_t bytes = 0;
    if (const MeshBuffer* buffer = object.getRenderable().meshBuffer.get())
        for (const rux::Buffer* b : {&buffer->mIndexBuffer, &buffer->mWireframeIndexBuffer, &buffer->mPositionBuffer,
                                     &buffer->mAttribBuffer})
            if (b->valid(false))
                bytes += b->getDesc().size;
    return bytes;
}

// Running totals over one or more objects. The sums are 64-bit so that a large selection cannot
// wrap them: two meshes of 3,000,000,000 indices each add up to 6,000,000,000, beyond what 32 bits
// hold. A mesh shared by two selected objects is counted once for each.
struct Figures {
    uint64_t vertices = 0, indices = 0, memory = 0, video = 0, rayTracing = 0;
    void add(const MeshSceneObject& object)
    {
        const Mesh* mesh = object.getMesh().get();
        if (!mesh)
            return;
        vertices += mesh->vertexCount;
        indices += mesh->indexCount;
        memory += object.meshMemoryUse();
        video += videoMemory(object);
        if (const MeshAccelerationStructure* structure = object.getRenderable().accelerationStructure.get())
            rayTracing += structure->getMemoryUse();
    }
};

// Writes the totals into the texts of one object, which need not be the only object summed. Either
// text may be null, as it is for selected meshes that do not host the panel, and is then skipped.
void writeStats(MeshSceneObject& into, const Figures& figures)
{
    if (!MeshSceneObjectStatsWindow::active())
        return;
    // The formatter takes 32-bit counts, so larger totals stop at 4294967295 instead of wrapping
    // to a small, misleading number.
    const auto clamp32 = [](uint64_t v) { return (uint32_t)std::min<uint64_t>(v, UINT32_MAX); };
    if (into.verticesText)
        into.verticesText->setText(
            MeshSceneObject::formatVertexStats(clamp32(figures.vertices), clamp32(figures.indices)).c_str());
    if (into.memoryText) {
        char text[256];
        std::snprintf(text, sizeof text, "Memory:  %.2f MB\nVRAM:  %.2f MB\nVRAM RT:  %.2f MB",
                      (double)figures.memory / kMegabyte, (double)figures.video / kMegabyte,
                      (double)figures.rayTracing / kMegabyte);
        into.memoryText->setText(text);
    }
}

}  // namespace

bool MeshSceneObject::mUIDrawerOpen = true;

// Three indices make a triangle, so 36 indices are reported as 12 triangles; the integer division
// drops an incomplete last one.
std::string MeshSceneObject::formatVertexStats(uint32_t vertices, uint32_t indices)
{
    char v[32], t[32], text[256];
    StringFormat::printPrettyInt(v, sizeof v, vertices);
    StringFormat::printPrettyInt(t, sizeof t, indices / 3);
    std::snprintf(text, sizeof text, "Vertices:  %s\nTriangles:  %s", v, t);
    return text;
}

// ---- Panel ----------------------------------------------------------------------

void MeshSceneObject::placeGUI(AutoWindow* window) { placeGUIMultiSelect(window, std::vector<SceneObject*>(1, this)); }

// Builds the panel from top to bottom: the base class's transform controls, then the "Mesh" drawer
// with "Info" inside it, then "Subdivision". Controls are bound to every mesh in the selection,
// while the members that point to them are set on this object, the panel's host.
void MeshSceneObject::placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection)
{
    if (!mesh || !window)
        return;
    TransformSceneObject::placeGUIMultiSelect(window, selection);
    AutoWindow* drawer = placeGUIDrawer(window, "Mesh", &mUIDrawerOpen, false, nullptr);
    // Without a "Mesh" drawer the panel ends here, so "Info" and "Subdivision" are not built
    // either.
    if (!drawer)
        return;
    const std::vector<MeshSceneObject*> meshes = meshesOf(selection);
    // Taken from this object alone. With a shadow catcher present, the shadow and back-face boxes
    // are still shown but cannot be edited.
    const bool belowCatcher = shadowCatcher != nullptr;
    // Statistics are refreshed once, after the last selected object took an edit.
    const std::vector<SceneObject*> all(meshes.begin(), meshes.end());
    // Edit handlers run once per selected mesh, so with three meshes only the third call sums the
    // figures. The list is captured by value because the handlers run after this function has
    // returned. The totals go to the first mesh's texts, so the host of the panel has to be the
    // first mesh selected.
    auto statsAfter = [all](MeshSceneObject* o) {
        if (o == all.back())
            static_cast<MeshSceneObject*>(all.front())->updateStatsMultiSelect(all);
    };

    // Row 1: shadows and camera visibility.
    castShadowsBox = drawer->emplaceElement<CheckBox>("Cast Shadows");
    castShadowsBox->trackMulti<MeshSceneObject, bool>(
        meshes, [](MeshSceneObject* o) { return o->renderable.castShadows; },
        [](MeshSceneObject* o, bool v) { o->setCastShadows(v); });
    castShadowsBox->setTooltip("scene_mesh_castshadows", false);
    castShadowsBox->setEnabled(!belowCatcher);
    drawer->addStretchSpace();
    auto* invisible = drawer->emplaceElement<CheckBox>("Invisible to Camera");
    invisible->trackMulti<MeshSceneObject, bool>(
        meshes, [](MeshSceneObject* o) { return o->renderable.invisibleToCamera; },
        [](MeshSceneObject* o, bool v) { o->setInvisibleToCamera(v); });
    invisible->setTooltip("scene_mesh_invisible", false);
    drawer->addReturn(1);

    // Row 2: back faces and mirrored tangents (a skinned mesh, once animation
    // exists, shows no mirrored-tangent switch; the row still ends the same).
    cullBackFacesBox = drawer->emplaceElement<CheckBox>("Cull Back Faces");
    cullBackFacesBox->trackMulti<MeshSceneObject, bool>(
        meshes, [](MeshSceneObject* o) { return o->renderable.cullBackFaces; },
        [](MeshSceneObject* o, bool v) { o->setCullBackFaces(v); });
    cullBackFacesBox->setTooltip("scene_mesh_cullbackfaces", false);
    cullBackFacesBox->setEnabled(!belowCatcher);
    drawer->addStretchSpace();
    auto* mirrored = drawer->emplaceElement<CheckBox>("Fix Mirrored Tangents");
    mirrored->trackMulti<MeshSceneObject, bool>(
        meshes, [](MeshSceneObject* o) { return o->fixMirroredTangents; },
        [statsAfter](MeshSceneObject* o, bool v) {
            o->setFixMirroredTangents(v);
            statsAfter(o);
        });
    mirrored->setTooltip("scene_mesh_fix_mirrored", false);
    drawer->addReturn(1);

    // Rows 3 and 4: tangent generation; every edit regenerates the tangents.
    auto* space = drawer->emplaceElement<ListBox>("Tangent Space");
    // Entries are added in the order of the method numbers, so the list index is itself the
    // tangent mode, 0 to 3.
    for (int32_t i = 0; i < 4; ++i)
        space->addItem(TangentGenerator::getMethodName(i));
    space->trackMulti<MeshSceneObject, int>(
        meshes, [](MeshSceneObject* o) { return (int)o->renderable.tangentMode; },
        [statsAfter](MeshSceneObject* o, int v) {
            // An index outside the four entries is ignored and leaves the object's tangents as
            // they were.
            if (v < 0 || v > 3)
                return;
            o->renderable.tangentMode = v;
            o->assignTangentMode(v);
            statsAfter(o);
        });
    space->setTooltip("scene_mesh_tangentspace", false);
    drawer->addReturn(1);
    auto* interpolation = drawer->emplaceElement<ListBox>("Tangent Calculation");
    for (int32_t i = 0; i < 2; ++i)
        interpolation->addItem(TangentGenerator::getInterpolationName(i));
    interpolation->trackMulti<MeshSceneObject, int>(
        meshes, [](MeshSceneObject* o) { return (int)o->renderable.tangentInterpolation; },
        [statsAfter](MeshSceneObject* o, int v) {
            // The interpolation is stored before the unchanged mode is assigned again, because
            // that assignment is what regenerates the tangents. In the opposite order they would
            // be regenerated while the old interpolation was still stored.
            o->renderable.tangentInterpolation = v;
            o->assignTangentMode(o->renderable.tangentMode);
            statsAfter(o);
        });
    interpolation->setTooltip("scene_mesh_tangentinterpolation", false);
    drawer->addReturn(1);

    // "Info": statistics of the whole selection.
    if (mesh && renderable.meshBuffer) {
        // The window has to exist before the texts are filled further down: creating it raises the
        // live count, and without that writeStats returns without writing anything.
        SmartReference<MeshSceneObjectStatsWindow> stats(new MeshSceneObjectStatsWindow());
        if (drawer->placeGUIDrawerContents(stats, "Info", &sStatsOpenClose, nullptr, nullptr)) {
            // Every selected mesh lets go of its texts first, so that only the host ends up with a
            // pair and no mesh keeps writing into the texts of an earlier panel.
            for (MeshSceneObject* o : meshes)
                o->verticesText = o->memoryText = nullptr;
            verticesText = new Text("");
            memoryText = new Text("");
            verticesText->setColor(Theme::textDisabledColor);
            memoryText->setColor(Theme::textDisabledColor);
            stats->addElement(verticesText);
            stats->addStretchSpace();
            stats->addElement(memoryText);
            stats->addStretchSpace();
            stats->addReturn(8);
            // The texts start out empty, so they are filled at once rather than at the first edit.
            updateStatsMultiSelect(selection);
        }
    }

    // "Subdivision": its controls are made by the reset below.
    for (MeshSceneObject* o : meshes) {
        // The reset below creates controls only while modeList is null. If pointers from an
        // earlier panel were left in place, it would rebind those old controls and the new drawer
        // would stay empty.
        o->modeList = o->wireframeList = o->reductionList = nullptr;
        o->subdivideBox = o->sharpenBox = nullptr;
        o->levelText = o->smoothingText = nullptr;
        o->levelSpinner = nullptr;
        o->smoothingSlider = nullptr;
        o->subdivisionDrawer = nullptr;
    }
    AutoWindow* subdivision = placeGUIDrawer(window, "Subdivision", &sSubDivInfoOpen, false, nullptr);
    // Set after the loop above, which would otherwise clear it again when this object is in the
    // selection. A closed drawer leaves it null, and the reset then returns at once without making
    // controls.
    subdivisionDrawer = subdivision && sSubDivInfoOpen ? subdivision : nullptr;
    resetSubdivOptionsMultiSelect(selection);
}

void MeshSceneObject::resetSubdivOptions() { resetSubdivOptionsMultiSelect(std::vector<SceneObject*>(1, this)); }

// Works in two stages. The first call for a panel creates the controls; every call, the first
// included, binds the level controls to this object's mode and decides which rows are visible.
// That lets a mode change call it again without rebuilding the drawer.
void MeshSceneObject::resetSubdivOptionsMultiSelect(const std::vector<SceneObject*>& selection)
{
    if (!subdivisionDrawer)
        return;
    const std::vector<MeshSceneObject*> meshes = meshesOf(selection);
    // The handlers below use front() and back() of this list, which are undefined on an empty
    // vector.
    if (meshes.empty())
        return;
    const std::vector<SceneObject*> all(meshes.begin(), meshes.end());
    MeshSceneObject* self = this;
    auto statsAfter = [all](MeshSceneObject* o) {
        if (o == all.back())
            static_cast<MeshSceneObject*>(all.front())->updateStatsMultiSelect(all);
    };

    // modeList stands for the whole set of controls: they are created together, so once it exists
    // none may be added again, or a mode change would append a second copy of every row.
    if (!modeList) {
        AutoWindow* d = subdivisionDrawer.get();
        modeList = d->emplaceElement<ListBox>("Mode");
        for (const char* name : {"Catmull-Clark", "Regular", "PN Triangles"})
            modeList->addItem(name);
        // A new mode rebinds the level controls between level and PN tessellation; the
        // list's own binding stays, so its handler can run the rebind.
        modeList->trackMulti<MeshSceneObject, int>(
            meshes, [](MeshSceneObject* o) { return (int)o->subdivision->mode; },
            [self, all](MeshSceneObject* o, int v) {
                if (v < int(CatmullClark) || v > int(PNTriangles))
                    return;
                o->subdivision->mode = (uint32_t)v;
                // The rebind waits until every mesh has its new mode, since visibility is worked
                // out from all of them. Switching two Catmull-Clark meshes to PN triangles passes
                // through the mixed set {0, 2}, which would hide the level controls, before
                // reaching {2}.
                if (o != all.back())
                    return;
                self->resetSubdivOptionsMultiSelect(all);
                // A null control tells OnChangeSubdivMode not to reset the options itself. Its
                // reset covers a single object and would undo the binding to the whole selection
                // made just above.
                for (SceneObject* each : all)
                    OnChangeSubdivMode(nullptr, static_cast<MeshSceneObject*>(each));
            });
        modeList->setTooltip("scene_mesh_subdiv_geomode", false);
        d->addReturn(1);

        subdivideBox = d->emplaceElement<CheckBox>("Subdivide");
        subdivideBox->trackMulti<MeshSceneObject, bool>(
            meshes, [](MeshSceneObject* o) { return o->subdivision->enabled; },
            [statsAfter](MeshSceneObject* o, bool v) {
                // Stored first, because onEnableSubDiv reads the flag to decide between building
                // the subdivided mesh and going back to the original.
                o->subdivision->enabled = v;
                onEnableSubDiv(nullptr, o);
                // Has to come after the rebuild: updateSubDivMesh writes the figures of one object
                // into its texts, and this puts the totals of the selection back.
                statsAfter(o);
            });
        subdivideBox->setTooltip("scene_mesh_subdiv_enable", false);
        d->addStretchSpace();
        // The spinner and its text box are only created here. What they edit depends on the mode,
        // so they are bound further down, where each reset can bind them again.
        levelSpinner = d->emplaceElement<Spinner>("Subdivision Level");
        levelSpinner->setIncrement(1.0f);
        levelText = d->emplaceElement<TextBox>();
        d->addReturn(1);

        sharpenBox = d->emplaceElement<CheckBox>("Sharpen Corners");
        sharpenBox->trackMulti<MeshSceneObject, bool>(
            meshes, [](MeshSceneObject* o) { return o->subdivision->sharpenCorners; },
            [statsAfter](MeshSceneObject* o, bool v) {
                o->subdivision->sharpenCorners = v;
                onUpdateSubDivMesh(nullptr, o);
                statsAfter(o);
            });
        sharpenBox->setTooltip("scene_mesh_subdiv_sharpen", false);
        d->addReturn(1);

        smoothingSlider = d->emplaceElement<Slider>("Smoothing");
        smoothingSlider->setRange(0.0f, 1.0f);
        smoothingSlider->setTooltip("material_subDivPN_smoothing", false);
        smoothingText = d->emplaceElement<TextBox>();
        d->addReturn(1);

        wireframeList = d->emplaceElement<ListBox>("Wireframe");
        for (const char* name : {"Isolines", "Polygons"})
            wireframeList->addItem(name);
        wireframeList->trackMulti<MeshSceneObject, int>(
            meshes, [](MeshSceneObject* o) { return (int)o->subdivision->wireframeMode; },
            [statsAfter](MeshSceneObject* o, int v) {
                if (v < 0 || v > 1)
                    return;
                // Stored even while subdivision is off. onUpdateSubDivMesh then does nothing, and
                // the value waits on the descriptor until subdivision is enabled.
                o->subdivision->wireframeMode = (uint32_t)v;
                onUpdateSubDivMesh(nullptr, o);
                statsAfter(o);
            });
        wireframeList->setTooltip("scene_mesh_subdiv_wireframe", false);
        d->addReturn(1);

        reductionList = d->emplaceElement<ListBox>("Geometry Reduction");
        for (const char* name : {"None", "Low", "Medium", "High"})
            reductionList->addItem(name);
        reductionList->trackMulti<MeshSceneObject, int>(
            meshes, [](MeshSceneObject* o) { return (int)o->subdivision->reduction; },
            [statsAfter](MeshSceneObject* o, int v) {
                if (v < 0 || v > 3)
                    return;
                o->subdivision->reduction = v;
                if (o->subdivision->enabled)
                    o->updateReducedMesh();
                statsAfter(o);
            });
        reductionList->setTooltip("scene_mesh_subdiv_reduction", false);
        d->addReturn(1);
    }

    // The level controls follow this object's mode: PN tessellation or level.
    const bool pn = subdivision->mode == PNTriangles;
    for (ValueTracker* control : {(ValueTracker*)levelSpinner.get(), (ValueTracker*)levelText.get()}) {
        control->setTooltip(pn ? "material_subDivFlat_tessellation" : "scene_mesh_subdiv_level", false);
        Control* sender = control;
        // Only the first mesh passes on the control that was edited, so a corrected number is
        // written back to the text box once, from that mesh, and not again for each of the others.
        auto after = [sender, all, statsAfter](MeshSceneObject* o) {
            onChangeSubdivLevel(o == all.front() ? sender : nullptr, o);
            statsAfter(o);
        };
        if (pn)
            control->trackMulti<MeshSceneObject, int>(
                meshes, [](MeshSceneObject* o) { return (int)o->subdivision->pnTessellation; },
                [after](MeshSceneObject* o, int v) {
                    o->subdivision->pnTessellation = v;
                    after(o);
                });
        else
            control->trackMulti<MeshSceneObject, int>(
                meshes, [](MeshSceneObject* o) { return (int)o->subdivision->level; },
                [after](MeshSceneObject* o, int v) {
                    o->subdivision->level = v;
                    after(o);
                });
    }
    if (pn)
        for (ValueTracker* control : {(ValueTracker*)smoothingSlider.get(), (ValueTracker*)smoothingText.get()})
            control->trackMulti<MeshSceneObject, float>(
                meshes, [](MeshSceneObject* o) { return o->subdivision->pnSmoothing; },
                [](MeshSceneObject* o, float v) {
                    o->subdivision->pnSmoothing = v;
                    onChangeSubdivSmoothing(nullptr, o);
                });

    // What is shown depends on the modes present in the selection.
    std::set<uint32_t> modes;
    for (MeshSceneObject* o : meshes)
        modes.insert(o->subdivision->mode);
    // Examples of the rules below: {2} shows smoothing and level but hides wireframe and
    // reduction; {0} shows level, wireframe and reduction; {0, 1} loses only reduction from that;
    // {0, 2} hides all of these, since one level control cannot stand for both a level and a PN
    // tessellation.
    const bool onlyPN = modes == std::set<uint32_t>{PNTriangles};
    const bool anyPN = modes.count(PNTriangles) != 0;
    smoothingSlider->setHidden(!onlyPN);
    smoothingText->setHidden(!onlyPN);
    wireframeList->setHidden(anyPN);
    reductionList->setHidden(modes != std::set<uint32_t>{CatmullClark});
    const bool mixedWithPN = anyPN && modes.size() > 1;
    levelSpinner->setHidden(mixedWithPN);
    levelText->setHidden(mixedWithPN);

    // Reduction is offered for Catmull-Clark only, so a setting left from that mode is cleared:
    // "High", stored as 3, becomes 0. On a change made in the mode list this happens before the
    // mesh is rebuilt, as the reset runs ahead of OnChangeSubdivMode.
    if (subdivision->mode == Regular || subdivision->mode == PNTriangles)
        subdivision->reduction = 0;
    // Comes last, once the rows that are shown or hidden have been settled.
    subdivisionDrawer->checkResize();
}

// ---- Statistics -----------------------------------------------------------------

void MeshSceneObject::updateStats()
{
    Figures figures;
    figures.add(*this);
    writeStats(*this, figures);
}

// Sums the whole selection but writes to this object's texts, so it has to be called on the mesh
// that hosts the panel.
void MeshSceneObject::updateStatsMultiSelect(const std::vector<SceneObject*>& selection)
{
    Figures figures;
    for (MeshSceneObject* o : meshesOf(selection))
        figures.add(*o);
    writeStats(*this, figures);
}

// ---- Subdivision entry points ---------------------------------------------------

void MeshSceneObject::updateSubDivMesh(bool force)
{
    // Callers need not check the flag: with subdivision off, neither this method nor
    // updateAnimation does anything.
    if (!subdivision->enabled)
        return;
    MeshPanelsWaitCursor wait;
    setTessellationLevel(subdivision->level, force);
    updateStats();
}

void MeshSceneObject::updateAnimation()
{
    // Meant to follow updateSubDivMesh. The rebuilt mesh is the subdivided surface without a pose,
    // and an animated object would stay like that until its time was next set.
    if (!subdivision->enabled)
        return;
    MeshPanelsWaitCursor wait;
    // A material's vertex modifiers follow the new mesh by themselves (a replaced mesh
    // deforms again on the next update); only the animator's pose has to be made again.
    if (meshPanelsAnimated(*this))
        meshPanelsPoseAgain(*this);
}

void MeshSceneObject::onSubdivChange()
{
    // Turning subdivision on builds the mesh and then poses it. Turning it off acts only if a mesh
    // other than the original is being shown, so a repeated call while it is off changes nothing.
    if (subdivision->enabled) {
        updateSubDivMesh(false);
        updateAnimation();
        return;
    }
    // Compared by mesh, not buffer: without a device both buffers are null.
    if (subdivision->originalMesh && subdivision->originalMesh != mesh) {
        // Level 0 is requested while the descriptor still holds its data; clear() comes only after
        // the mesh has been switched and posed.
        tryTessellationLevel(0, true);
        if (meshPanelsAnimated(*this))
            meshPanelsPoseAgain(*this);
        subdivision->clear();
        // Written again straight after clear(), so that the descriptor refers to this object
        // whatever clearing left in it.
        subdivision->owner = this;
        notifyMeshReplaced();
        dirtyFlags |= DirtyVertices | DirtyMesh;
        updateStats();
    }
}

bool MeshSceneObject::refreshSubdivisionState()
{
    // Forces a rebuild and then a new pose. The result is true in every case, also when
    // subdivision is off and both calls return without doing anything.
    updateSubDivMesh(true);
    updateAnimation();
    return true;
}

void MeshSceneObject::OnChangeSubdivMode(Control* control, MeshSceneObject* object)
{
    if (!object)
        return;
    // A control is passed when the options still have to be reset for this one object. The mode
    // list passes null because it has already reset them for the whole selection.
    if (control)
        object->resetSubdivOptions();
    if (object->subdivision->enabled) {
        object->updateSubDivMesh(true);
        object->updateAnimation();
    }
}

void MeshSceneObject::onEnableSubDiv(Control*, MeshSceneObject* object)
{
    if (!object)
        return;
    // Held around the whole change because the path that turns subdivision off shows no wait
    // cursor of its own.
    MeshPanelsWaitCursor wait;
    object->onSubdivChange();
}

void MeshSceneObject::onUpdateSubDivMesh(Control*, MeshSceneObject* object)
{
    if (!object || !object->subdivision->enabled)
        return;
    object->updateSubDivMesh(true);
    object->updateAnimation();
}

void MeshSceneObject::onChangeSubdivLevel(Control* control, MeshSceneObject* object)
{
    if (!object)
        return;
    MeshSubdivisionDescriptor& sd = *object->subdivision;
    // Both lower limits are applied before the enabled check, so the stored values are in range
    // even while subdivision is off: a level of -3 becomes 1, and a PN tessellation of -1 becomes
    // 0, which is allowed.
    if (sd.level < 1)
        sd.level = 1;
    if (sd.pnTessellation < 0)
        sd.pnTessellation = 0;
    if (!sd.enabled)
        return;
    {
        // The inner scope restores the cursor as soon as the mesh is rebuilt and posed, before the
        // text box is touched.
        MeshPanelsWaitCursor wait;
        object->updateSubDivMesh(true);
        object->updateAnimation();
    }
    // Shows the value actually in use, so typing -4 ends up as 0 in the box. The cast gives null
    // for the spinner and for a null control, and nothing is written then.
    if (sd.mode == PNTriangles)
        if (auto* box = dynamic_cast<TextBox*>(control))
            box->setText(std::to_string(sd.pnTessellation).c_str());
}

void MeshSceneObject::onChangeSubdivSmoothing(Control*, MeshSceneObject* object)
{
    // Only PN triangles are curved by the smoothing, and only their control points
    // depend on it: the shown tessellation keeps its topology and buffer and has its
    // vertices evaluated again (a slider drag asks for this at every step). Without a
    // PN mesh nothing is tessellated yet; the next build reads the new smoothing.
    if (!object || !object->subdivision->enabled || object->subdivision->mode != PNTriangles ||
        !object->subdivision->pnMesh)
        return;
    MeshPanelsWaitCursor wait;
    if (!object->refreshPNTriangles()) {
        // The shown mesh is no longer the one the PN triangles were sampled into (a
        // refused level, a base of another size): tessellate again.
        object->updateSubDivMesh(true);
        object->updateAnimation();
        // updateAnimation has already posed the new mesh, so the posing below must not run a
        // second time.
        return;
    }
    // An animated object is posed again at its time over the new surface.
    if (meshPanelsAnimated(*object))
        meshPanelsPoseAgain(*object);
}

}  // namespace qorv
