#pragma once

// A groom: hair strands given as curves, kept as imported, with the five strand
// settings the evaluation and the ribbon geometry read and the render flags of its
// strand mesh. Curves read from a file are checked whole before they are kept: counts
// must fit their raw blocks and every strand's point and knot ranges must lie inside
// the arrays, otherwise the groom reads as empty.
//
// The curves become strands (render/HairStrandEval.h) and the strands a mesh of thin
// ribbons built on the device; the CPU copy of that mesh is read back only when
// somebody asks for it. Across an undo step the evaluated strands, the mesh and its
// buffers wait in the stasis store, so unchanged curves are not evaluated again.
//
// Main thread only.

#include "core/AxisBounds.h"
#include "render/HairGroom.h"
#include "render/HairStrandEval.h"
#include "render/SceneRenderTypes.h"
#include "scene/TransformSceneObject.h"

#include <memory>
#include <string>
#include <vector>

namespace qorv {

class Mesh;
class ShaderResource;
class SubMeshSceneObject;
class Text;

class HairSceneObject : public TransformSceneObject {
public:
    static constexpr uint32_t kType = fourCC("HARO");
    // Width modes: no widths (every point 1.0), one per strand, one per control point.
    enum WidthMode : uint32_t { NoWidths = 0, WidthPerStrand = 1, WidthPerPoint = 2 };

    // Dirty mask bits: the acceleration structure must be rebuilt, or refreshed.
    enum DirtyBits : uint32_t { DirtyRebuild = 1, DirtyRefresh = 2 };

    explicit HairSceneObject(Scene* scene);
    ~HairSceneObject() override;
    uint32_t getType() const override { return kType; }

    // Control points and their widths follow the unit change, and the strands are
    // evaluated again; then the base scaling.
    void scaleUnits(float factor, bool importOnly) override;
    void transformChanged() override;
    void hideChanged() override;
    const AxisBounds* getBounds() const override { return &renderable.worldBounds; }
    void placeGUI(AutoWindow* window) override;
    void placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection) override;
    void update() override;
    void updateRayTracing() override;
    // A scene that was loaded, replaced or had objects deleted rebuilds the render data.
    void handleEvent(const Event* event) override;
    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;
    // Takes the render data back from the stasis store when the curves and settings it
    // was made from are unchanged; otherwise evaluates the curves.
    void readFinalize(Serializer::Hint hint) override;
    void stasisGather() override;
    bool motionHint() const override { return lastMotionHint; }
    bool motionHistoryHint() const override { return lastMotionHistoryHint; }

    // Takes over the curves (curves the strand evaluation finds malformed are drawn as
    // linear strands) and rebuilds the render data with a read-back.
    void setCurveDesc(CurveDesc&& desc, uint32_t widthMode);
    // Rebuilds after the external model was re-imported.
    void onReload();

    // Scales the control points (unless scale is 1), evaluates the curves when asked
    // to or when there is no render cache yet, (re)makes the strand mesh and its device
    // buffers when the counts change, sets the sub-mesh child's ranges, generates the
    // ribbons and, when asked to, reads the mesh back.
    void updateHairRenderData(float scale, bool readBack, bool reEvaluate);
    // The ribbon pass and the bounds pass on the device; nothing without device buffers.
    void generateGeometry();
    // Reads the device mesh (positions, tangent frames, colours, indices; not the UVs)
    // and the bounds back. Bounds that cannot be mapped keep their previous values.
    void downloadMeshData();
    // The CPU strand mesh, read back first when asked to and stale.
    const SmartReference<Mesh>& getMesh(bool readBack);
    const HairDesc& getEvaluatedStrands() const { return evaluated; }
    const HairRenderCache* getRenderCache() const { return renderCache.get(); }
    const rux::Buffer& getBoundsBuffer() const { return boundsBuffer; }

    // The traceable-mesh view.
    SceneObject* getSceneObject() { return this; }
    MeshRenderable& getRenderable() { return renderable; }
    const MeshRenderable& getRenderable() const { return renderable; }
    void getSubmeshRenderables(std::vector<const SubMeshRenderable*>& out, bool includeHidden) const;
    const SmartReference<Mesh>& getMesh() const { return mesh; }
    uint64_t computeHash(bool includeHidden) const;
    bool getHiddenForTrace() const;
    // Grooms are not deformed on the CPU: no dynamic geometry to offer.
    const Mesh* downloadDynamicGeometry() const { return nullptr; }
    bool dynamicGeometryModified() const { return false; }
    // Builds, refreshes or drops the structure the ray tracers use; false when one
    // was wanted and could not be made.
    bool updateAccelerationStructure(bool rebuild);

    uint64_t stasisKey() const;
    // Curve evaluations run by grooms in this process (tests count them).
    static uint64_t evaluationCount() { return sEvaluations; }
    const CurveDesc& getCurveDesc() const { return curves; }
    uint32_t getWidthMode() const { return widthMode; }

    // Settings; each counts as a change of the render data.
    void setStrandTessellation(float v) { strandTessellation = v, ++generation; }
    void setStrandWidth(float v) { strandWidth = v, ++generation; }
    void setStrandDensity(float v) { strandDensity = v, ++generation; }
    void setHairRootScale(float v) { hairRootScale = v, ++generation; }
    void setHairTipScale(float v) { hairTipScale = v, ++generation; }

    // The first sub-mesh child (the strands' draw range), or null.
    SubMeshSceneObject* getSubMeshSceneObject() const;
    // The "Info" drawer's lines for a selection of grooms: curve type, basis, root UVs
    // ("mixed" where the grooms differ) and the summed triangles, points, knots, strands.
    static std::vector<std::string> infoLines(const std::vector<HairSceneObject*>& grooms);

    // The key of the evaluated strands: the curves, the tessellation and the density.
    // Equal keys mean the strands kept across an undo step can be used again.
    uint64_t getHash() const;
    static uint64_t curveHash(const CurveDesc& desc, uint32_t widthMode);

    // Whether every count and range of the curves lies inside its array.
    static bool curvesInBounds(const CurveDesc& desc);

    // The bounds pass of the strand mesh on the device: `bounds` (24 bytes, load-store
    // raw) receives the box of the vertices (three floats each in `positions`) that the
    // first `indexCount` entries of `indices` name, in the order-preserving encoding.
    // False when the shader cannot be built.
    static bool computeBoundsOnDevice(const rux::Buffer& positions, const rux::Buffer& indices, uint32_t indexCount,
                                      rux::Buffer& bounds);
    // The same with the caller's hold on the program (requested when null).
    static bool computeBoundsOnDevice(const rux::Buffer& positions, const rux::Buffer& indices, uint32_t indexCount,
                                      rux::Buffer& bounds, SmartReference<ShaderResource>& shader);
    // The box of six encoded words; an axis where it is flat is widened by 0.0001 on
    // either side, so the box always has volume.
    static AxisBounds decodeBounds(const uint32_t words[6]);
    // The same box from the CPU: the encoding and its reduction without the device.
    static void encodeBounds(const float* positions, const uint32_t* indices, uint32_t indexCount, uint32_t words[6]);

    float strandTessellation = 0.25f;
    float strandWidth = 0.2f;
    float strandDensity = 1.0f;
    float hairRootScale = 1.0f;
    float hairTipScale = 1.0f;
    uint32_t tangentSpace = 0;
    uint32_t tangentCalculation = 0;
    bool cullBackFaces = false;
    bool castShadows = true;
    bool invisibleToCamera = false;
    uint64_t generation = 0;
    uint64_t downloadedGeneration = 0;
    uint32_t dirtyMask = 0xFFFFFFFFu;
    bool rtUpdatePending = false;
    bool rtRebuildPending = false;
    bool movedThisFrame = false;
    bool historyValid = false;
    bool lastMotionHint = false;
    bool lastMotionHistoryHint = false;

    // The panel's "Triangles" line, refreshed when a setting rebuilds the strands.
    SmartReference<Text> trianglesLine;

    // The "Groom" drawer's open state, shared by every groom panel.
    static bool sGroomOpen;
    static bool sInfoOpen;

private:
    // Malformed curves become linear.
    void checkCurves();

    // The renderable carries the render flags the panel and the file set.
    void syncRenderFlags()
    {
        renderable.castShadows = castShadows;
        renderable.cullBackFaces = cullBackFaces;
        renderable.invisibleToCamera = invisibleToCamera;
    }
    static void refreshTrianglesLine(const std::vector<SceneObject*>& grooms);
    // Publishes the ranges of the current strands to the first sub-mesh child.
    void updateSubMesh();

    CurveDesc curves;
    uint32_t widthMode = NoWidths;
    SmartReference<Mesh> mesh;
    MeshRenderable renderable;
    HairDesc evaluated;
    // Shared with the stasis store across an undo step.
    std::shared_ptr<HairRenderCache> renderCache;
    rux::Buffer boundsBuffer;
    SmartReference<ShaderResource> geometryShader;
    SmartReference<ShaderResource> boundsShader;
    static uint64_t sEvaluations;
};

}  // namespace qorv
