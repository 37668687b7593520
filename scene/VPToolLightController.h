#pragma once

// The light controller ("LCON"), the tool a selected light offers: a click on a mesh
// aims the light (kept by id, so the tool never keeps a deleted light) at the clicked
// point, either so its highlight shows there as seen from the camera (match highlight)
// or along the surface normal, and with "Reposition Light" moves a spot or omni light to
// the light's distance along that direction (a directional light only turns). Dragging
// with held keys changes the brightness (on the panel's log scale, 10^-6 to 10^9), the
// spot angle and the distance.
//
// The surface point under the pointer comes from the viewports (PickHook).
//
// Main thread only.

#include "core/Vector.h"
#include "render/ToolState.h"

#include <cstdint>

namespace qorv {

class LightSceneObject;
class Material;
class Scene;

class VPToolLightController : public VPTool {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'C', 'O', 'N');

    struct LightControllerSettings : Settings {
        bool matchHighlight = true;
        bool repositionLight = true;
        bool useNormalMap = false;
    };
    enum EMode : int32_t { ModeReflection = 0, ModeNormal = 1 };

    // A surface point in world space under the pointer.
    struct SurfacePoint {
        vec3 position;
        vec3 normal;
        // The point's texture coordinate, when the mesh has them, and the sub-mesh's
        // material: "Use Normal Map" reads the material's normal map there.
        bool hasUV = false;
        float uv[2] = {0.0f, 0.0f};
        const Material* material = nullptr;
    };
    // Reads the normal map texel at a point: (r, g, b) as stored. The device read-back by
    // default; tests put their own. False when the material has no normal map there.
    static bool (*NormalMapTexelHook)(const Material& material, const float uv[2], float rgb[3]);
    // The default: the first texture of the material's normal-map surface (slot 1),
    // sampled on the device at uv with the nearest texel.
    static bool readNormalMapTexel(const Material& material, const float uv[2], float rgb[3]);
    // What the tool needs of a viewport event.
    struct PointerEvent {
        bool fromViewport = false;  // from a viewport at all
        bool clickHeld = false;     // the "lmb" shortcut holds
        float dx = 0.0f, dy = 0.0f;
        // The viewing camera: its z axis and position, and whether it is orthographic.
        vec3 viewZ, cameraPosition;
        bool orthographic = false;
        // The mesh point under the pointer, when picked is set (a 3D viewport with a
        // current camera, over a mesh).
        bool picked = false;
        SurfacePoint point;
    };
    // Installed by the viewports: reads an event (false leaves the default, nothing).
    static bool (*EventHook)(const VPInputParams& params, PointerEvent& event);
    // Installed by the viewports: whether a viewport shows the 3D scene (null: none does).
    static bool (*SceneViewportHook)(const Viewport* viewport);

    VPToolLightController(Scene* scene, uint64_t lightId);

    void loadSettings() override { _loadSettings<LightControllerSettings>(); }
    LightControllerSettings& settings();
    void globalInputKey(const Input& input) override;
    bool mouseDown(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    void placeUI(Window& window) override;
    void placeMiniUI(Window& window) override;
    // The crosshair over a 3D scene viewport, else the default cursor.
    int32_t getMouseCursor(Viewport* viewport, float x, float y) override;

    // Picks the point seen along the view: viewZ is the camera's z axis, cameraPosition
    // its position, orthographic whether it is orthographic. measure takes the light's
    // distance again when it moved since the last placement.
    void directionSelection(const SurfacePoint& point, const vec3& viewZ, const vec3& cameraPosition,
                            bool orthographic, bool measure, EMode mode);
    // Places the light from the last pick; nothing before one.
    void updateLight();
    // A press and a drag step as read from a viewport event (mouseDown and mouseDrag).
    void press(const PointerEvent& event);
    void drag(const PointerEvent& event);

    uint64_t lightId;
    const vec3& getLightDirection() const { return mLightDirection; }
    const vec3& getPlacedPosition() const { return mPlacedPosition; }
    float getDistance() const { return mDistance; }
    bool isDirectionValid() const { return mDirectionValid; }

private:
    LightSceneObject* light() const;
    void pick(const PointerEvent& event);
    bool readEvent(const VPInputParams& params, PointerEvent& event) const;

    Scene* mScene;
    vec3 mTargetPoint;
    vec3 mLightDirection;
    vec3 mCurrentDirection;
    bool mDirectionValid = false;
    bool mBrightnessKey = false;
    bool mSpotAngleKey = false;
    bool mDistanceKey = false;
    float mDistance = 0.0f;
    vec3 mPlacedPosition;
};

}  // namespace qorv
