#pragma once

// The viewport tools that paint a bake destination's masks on its meshes: the pointer's
// ray meets the destination's meshes (custom cages left out) and the hit goes to the
// mask paint window, which owns the brush and the targets. "Baker Offset" paints the
// cage-offset mask, "Baker Skew" the ray-direction mask.
//
// Main thread only.

#include "geometry/MeshEditor.h"
#include "render/ToolState.h"

#include <cstdint>

namespace qorv {

class BakerDestinationSceneObject;
class BakerPaintWindow;
class Scene;
class SubMeshSceneObject;

class VPToolBaker : public VPTool {
public:
    VPToolBaker(bool offsetTool, uint32_t type, const char* name);

    // Shows the paint window when another tool was active, and on activation hands the
    // only selected destination's mask to it.
    void setActive(bool active) override;
    // The inverse flag follows the modifiers of "vpt_baker_paint_inverse".
    void globalInputKey(const Input& input) override;
    // A left press or drag paints with the window's viewport brush (UV dabs or the 3D
    // sphere); taken only when something was painted. A drag paints the way from the
    // stroke's last event too, dabs a quarter of the brush apart, each where its own ray
    // meets the mesh (events come once a frame: a quick drag would paint only its ends).
    bool mouseDown(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    // The stroke is flushed into the mask images.
    void mouseUp(const VPInputParams& params) override;
    // The brush follows the pointer on the cage display.
    void mouseMove(const VPInputParams& params) override;

    // The nearest sub-mesh of the destination under a world ray (cages left out); the
    // distance is the ray parameter.
    static bool trace(const BakerDestinationSceneObject& destination, const vec4& origin, const vec4& direction,
                      MeshEditor::TriangleIntersection& hit, SubMeshSceneObject** sub);
    // The hit point and the brush radius that covers the window's spray angle there.
    static bool trace3D(const BakerDestinationSceneObject& destination, const BakerPaintWindow& window,
                        const vec4& origin, const vec4& direction, vec3& position, float& radius,
                        SubMeshSceneObject** sub);
    // The hit's texture coordinate.
    static bool traceUV(const BakerDestinationSceneObject& destination, const vec4& origin, const vec4& direction,
                        float& u, float& v, SubMeshSceneObject** sub);

    bool isOffsetTool() const { return mOffsetTool; }
    bool isInverse() const { return mInverse; }

private:
    // One pointer position of a stroke: its ray and pressure.
    struct StrokePoint {
        vec4 origin;
        vec4 direction;
        float pressure = 1.0f;
    };

    bool paint(const VPInputParams& params);
    // How many dabs the way from the stroke's last point to `to` takes (at least 1).
    uint32_t dabsBetween(const BakerDestinationSceneObject& destination, const BakerPaintWindow& window,
                         const StrokePoint& to) const;
    bool paintAt(const Scene* scene, const StrokePoint& point, uint32_t mode, BakerPaintWindow& window);
    bool paint3D(const Scene* scene, const StrokePoint& point, uint32_t mode, BakerPaintWindow& window);
    bool paintUV(const Scene* scene, const StrokePoint& point, uint32_t mode, BakerPaintWindow& window);

    const bool mOffsetTool;
    bool mInverse = false;
    bool mStroking = false;  // a press painted or tried to: drags fill from mLast
    StrokePoint mLast;
};

class VPToolBakerOffset : public VPToolBaker {
public:
    static constexpr uint32_t kType = makeToolCode('B', 'A', 'K', 'O');
    VPToolBakerOffset() : VPToolBaker(true, kType, "Baker Offset") {}
};

class VPToolBakerSkew : public VPToolBaker {
public:
    static constexpr uint32_t kType = makeToolCode('B', 'A', 'K', 'S');
    VPToolBakerSkew() : VPToolBaker(false, kType, "Baker Skew") {}
};

// The destination objects offer the two tools from now on.
void registerBakerTools();

// The selection's only object when it is a bake destination, else null.
BakerDestinationSceneObject* bakerToolDestination(const Scene* scene);

}  // namespace qorv
