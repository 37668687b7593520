#pragma once

// A groom: hair strands given as curves, kept as imported, with the five strand
// settings the evaluation and the ribbon geometry read and the render flags of its
// strand mesh. Curves read from a file are checked whole before they are kept: counts
// must fit their raw blocks and every strand's point and knot ranges must lie inside
// the arrays, otherwise the groom reads as empty.
//
// Main thread only.

#include "core/AxisBounds.h"
#include "scene/HairGroom.h"
#include "scene/TransformSceneObject.h"

#include <string>
#include <vector>

namespace qorv {

class SubMeshSceneObject;

class HairSceneObject : public TransformSceneObject {
public:
    static constexpr uint32_t kType = fourCC("HARO");
    // Width modes: no widths (every point 1.0), one per strand, one per control point.
    enum WidthMode : uint32_t { NoWidths = 0, WidthPerStrand = 1, WidthPerPoint = 2 };

    explicit HairSceneObject(Scene* scene);
    uint32_t getType() const override { return kType; }

    // Control points and their widths follow the unit change; then the base scaling.
    void scaleUnits(float factor, bool importOnly) override;
    void placeGUI(AutoWindow* window) override;
    void placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection) override;
    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;

    // Takes over the curves; curves the strand evaluation finds malformed are drawn
    // as linear strands.
    void setCurveDesc(CurveDesc&& desc, uint32_t widthMode);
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

    // The "Groom" drawer's open state, shared by every groom panel.
    static bool sGroomOpen;
    static bool sInfoOpen;

private:
    // Malformed curves become linear.
    void checkCurves();

    CurveDesc curves;
    uint32_t widthMode = NoWidths;
};

}  // namespace qorv
