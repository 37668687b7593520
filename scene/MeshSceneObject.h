#pragma once

// The scene object that carries one polygon mesh: the CPU mesh, the renderable
// renderers draw (with its GPU buffers and ray-tracing structure), the subdivision
// settings, and the "MeshSO" block with the mesh in the native mesh blocks. Its
// material ranges are SubMeshSceneObject children.
//
// Undo keeps derived data alive: before a snapshot is re-read every mesh object
// leaves its mesh, renderable and subdivision in the stasis store (on
// EventStasisGather), and the re-created object takes them back when nothing that
// affects them changed.
//
// Main thread only.

#include "geometry/MeshSubdivisionDescriptor.h"
#include "render/SceneRenderTypes.h"
#include "scene/MeshDeformStaging.h"
#include "scene/TransformSceneObject.h"

#include <string>
#include <vector>

namespace qorv {

class AnimationDeformerSkeleton;
class CheckBox;
class Control;
class ListBox;
class Mesh;
class ShadowCatcherSceneObject;
class Slider;
class Spinner;
class Text;
class TextBox;
struct SceneStatistics;

class MeshSceneObject : public TransformSceneObject {
public:
    static constexpr uint32_t kType = fourCC("MSHO");

    enum DirtyBits : uint32_t {
        DirtyVertices = 1,     // new deformed vertices
        DirtyMesh = 2,         // mesh or index ranges replaced
        DirtyMaterials = 4,    // a sub-mesh's material or its surface part changed
        DirtyVisibility = 8,   // a sub-mesh shown or hidden; structures dropped
    };

    explicit MeshSceneObject(Scene* scene);
    ~MeshSceneObject() override;
    uint32_t getType() const override { return kType; }

    void scaleUnits(float factor, bool importOnly) override;
    void parentChanged() override;
    void transformChanged() override;
    void hideChanged() override;
    const AxisBounds* getBounds() const override { return &renderable.worldBounds; }
    SmartReference<SceneObject> selectionOverride() override;
    void update() override;
    void updateRayTracing() override;
    void handleEvent(const Event* event) override;
    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;
    void readFinalize(Serializer::Hint hint) override;
    bool motionHint() const override { return lastMotionHint; }
    bool motionHistoryHint() const override { return lastMotionHistoryHint; }

    // Installs a mesh: frees the old buffers, builds new ones with the "Default"
    // material (when a device is up), recomputes the bounds. A null mesh is logged
    // and leaves no buffer (true); a failed buffer gives false.
    bool setMesh(const SmartReference<Mesh>& newMesh, int32_t tangentMode);
    void computeBounds();
    const SmartReference<Mesh>& getMesh() const { return mesh; }
    SmartReference<Mesh> getOriginalMesh() const;
    // Each sub-mesh whose material displaces vertices announces its displacement slot as
    // changed, so the device's deformed vertices (and what renderers built from them) are
    // made again for the current mesh.
    void refreshMaterialVertexModifiers();
    MeshRenderable& getRenderable() { return renderable; }
    const MeshRenderable& getRenderable() const { return renderable; }
    void setTangentInterpolation(int32_t value) { renderable.tangentInterpolation = value == 0 || value == 1 ? value : 0; }
    void setCastShadows(bool value) { renderable.castShadows = value; }
    void setCullBackFaces(bool value) { renderable.cullBackFaces = value; }
    void setInvisibleToCamera(bool value) { renderable.invisibleToCamera = value; }
    // Marks the mesh as rewritten in place from now on and rebuilds its buffers.
    // False (logged) when it already is.
    bool makeDynamic();
    // The "Fix Mirrored Tangents" switch: on, corners of mirrored UV islands get
    // their own vertices; off, the mesh is welded again. Tangents follow.
    void setFixMirroredTangents(bool value);
    void onFixMirroredTangents();
    // Regenerates the tangents with the method and installs the result; true.
    bool assignTangentMode(int32_t method);
    // Keeps the smooth adjacency map only while a material under this object
    // needs it (none does yet, so the map is dropped).
    bool updateSmoothAdjacencyMap(bool force);
    // Triangles and memory of this object into the scene's figures.
    void updateSceneStats(SceneStatistics& statistics) const;
    // Bytes of the shown mesh and, while subdivided, of what the subdivision holds beside
    // it (the original mesh, the full mesh, the grids and steps); 0 without a mesh.
    uint64_t meshMemoryUse() const;
    bool updateAccelerationStructure(bool rebuild);
    void notifyMeshChanged();
    // The shown mesh's vertices moved in place (a pose, a vertex cache): the drawn buffer
    // takes them (a displacing material deforms again from them), the traced structures
    // are told and the scene's change counter moves, as viewports redraw on it.
    void showMovedVertices();
    // Tells the sub-meshes' listeners, and the scene's change counter, that `mesh` is
    // a new one.
    void notifyMeshReplaced();

    // Traceable-mesh view.
    void getSubmeshRenderables(std::vector<const SubMeshRenderable*>& out, bool includeHidden) const;
    uint64_t computeHash(bool includeHidden) const;
    bool getHiddenForTrace() const;

    // Stasis.
    uint64_t stasisLockerKey() const { return id << 32 | 0x4D455348u; }
    uint64_t meshPoseChecksum() const;
    bool pullMeshFromStasis(uint64_t token);
    bool pullDerivedDataFromStasis();

    SmartReference<Mesh> mesh;
    MeshRenderable renderable;
    ShadowCatcherSceneObject* shadowCatcher = nullptr;
    // The parent shadowCatcher was found under: while it is still the parent, the answer
    // stands for the objects below (the tree is told of moves from the top down).
    const SceneObject* shadowCatcherParent = nullptr;
    uint64_t shadowCatcherOrphans = 0;  // sOrphanedUnnotified when it was found
    // The nearest shadow catcher above `object`, asking the nearest mesh object above
    // whose answer stands rather than walking on to the root.
    static ShadowCatcherSceneObject* findShadowCatcherAbove(const SceneObject* object);
    uint32_t dirtyFlags = 0xFFFFFFFFu;
    bool rtUpdatePending = false;
    bool rtRebuildPending = false;
    bool fixMirroredTangents = false;
    bool transformCaptured = false;
    bool motionArmed = false;
    bool lastMotionHint = false;
    bool lastMotionHistoryHint = false;
    SmartReference<MeshSubdivisionDescriptor> subdivision;
    bool meshFromStasis = false;
    // The GPU side of a displacing material: bind pose, state of the last deformation.
    MeshDeformStaging deformStaging;
    // The drawn buffer holds deformed geometry (the CPU mesh does not).
    bool dynamicGeometryModified() const { return deformStaging.geometryModified != 0; }
    // A sub-mesh got another material, or its material was edited: deformation may be
    // tried again.
    void deformMaterialChanged()
    {
        deformStaging.deformEnabled = 1;
        deformPending = true;
    }
    // The drawn vertices must follow the sub-meshes' materials again: the next update
    // runs the deformation (or puts deformed vertices back). Set by a new mesh or
    // ranges, a sub-mesh's new material and a change of one of its materials that can
    // move vertices.
    bool deformPending = false;

    // ---- Panels and subdivision controls (MeshPanels.cpp) ----
    // The "Mesh", "Info" and "Subdivision" sections below the transform section, built
    // on the first selected object and bound to every selected mesh object.
    void placeGUI(AutoWindow* window) override;
    void placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection) override;
    void resetSubdivOptions();
    void resetSubdivOptionsMultiSelect(const std::vector<SceneObject*>& selection);
    void updateStats();
    void updateStatsMultiSelect(const std::vector<SceneObject*>& selection);
    // "Vertices:  …\nTriangles:  …" for these counts.
    static std::string formatVertexStats(uint32_t vertices, uint32_t indices);

    // Subdivision entry points (MeshSceneObjectSubdivision.cpp). A level that cannot
    // be built falls back to the last level that worked, so a drawable mesh stays.
    bool setTessellationLevel(int32_t level, bool force);
    // Tries one level; 0 or less puts the original mesh back.
    bool tryTessellationLevel(int32_t level, bool force);
    void updateSubDivMesh(bool force);
    // Shows the subdivided mesh again at the current "Geometry Reduction" without
    // subdividing again; on failure what was shown stays.
    bool updateReducedMesh();
    // Poses the shown subdivided mesh by the skeleton's current cluster matrices through a
    // rig of the subdivided vertices, made once per subdivision from the bind pose, so a
    // pose costs no subdivision. False when none applies (PN triangles, nothing
    // subdivided, a rig that cannot be made): the caller subdivides the posed base mesh.
    // `shapedBase` (three floats a base vertex): the base as blend shapes left it before
    // skinning; a "Regular" or "Catmull-Clark" subdivision then skins that surface
    // subdivided in place, PN triangles answer false.
    bool skinSubdividedMesh(const AnimationDeformerSkeleton& skeleton, float scale,
                            const float* shapedBase = nullptr);
    // A "Regular" or "Catmull-Clark" subdivision brought to the base mesh's current
    // positions (blend shapes or a vertex cache moved them) without subdividing: shown
    // whole, in place with its tangent frames made again by the object's method; shown
    // reduced, the full mesh in place and the reduction made again from it. False when
    // none applies: the caller subdivides the base mesh again.
    bool refreshSubdivisionFromBase();
    // "PN Triangles" shown brought to the base mesh's current positions and normals in
    // place (a pose moved them), sampled again from the same triangles; tangent frames as
    // above. False when none applies: the caller tessellates the base mesh again.
    bool refreshPNTriangles();
    void updateAnimation();
    void onSubdivChange();
    bool refreshSubdivisionState();
    static void OnChangeSubdivMode(Control* control, MeshSceneObject* object);
    static void onEnableSubDiv(Control* control, MeshSceneObject* object);
    static void onUpdateSubDivMesh(Control* control, MeshSceneObject* object);
    // Keeps the level at least 1 and the PN tessellation at least 0.
    static void onChangeSubdivLevel(Control* control, MeshSceneObject* object);
    static void onChangeSubdivSmoothing(Control* control, MeshSceneObject* object);

    // Links to this object's controls in the panel showing it. Counted, so an update
    // after the panel closed writes into controls nobody shows instead of freed ones;
    // every new panel drops the links of the objects it shows.
    SmartReference<CheckBox> castShadowsBox, cullBackFacesBox;
    SmartReference<ListBox> modeList, wireframeList, reductionList;
    SmartReference<CheckBox> subdivideBox, sharpenBox;
    SmartReference<TextBox> levelText, smoothingText;
    SmartReference<Spinner> levelSpinner;
    SmartReference<Slider> smoothingSlider;
    SmartReference<Text> verticesText, memoryText;
    SmartReference<AutoWindow> subdivisionDrawer;
    static bool mUIDrawerOpen;
};

}  // namespace qorv
