#pragma once

// The viewport tools a selected camera offers. The camera tool ("CAMR") drags the
// selected camera's orbit-limit handles (Ctrl pairs a limit handle with its partner);
// the centre tool ("CENT") re-centres the viewport's camera on the clicked surface; the
// focus tool ("FOCU") sets the depth-of-field focus on the clicked or dragged-over
// surface, and with the aperture key held steps the f-stop one tick per drag event in
// the direction of the movement. Each knows the camera it was made for by id, so a tool
// never keeps a deleted camera. The centre and focus tools return to the selection tool
// on release after a panel button made them active for one click.
//
// What they need of a viewport event comes from the viewports (CameraToolHooks).
//
// Main thread only.

#include "core/Matrix.h"
#include "core/Vector.h"
#include "render/ToolState.h"
#include "render/View.h"

#include <cstdint>
#include <vector>

namespace qorv {

class CameraSceneObject;

// A viewport event as the camera tools see it.
struct CameraToolEvent {
    bool fromSceneViewport = false;  // from a 3D viewport
    bool clickHeld = false;          // the "lmb" shortcut holds
    bool ctrl = false;               // the Control modifier
    uint32_t button = 0;             // 1 left
    float dx = 0.0f;
    View view;
    vec4 rayOrigin, rayOriginPrev, rayDirection, rayDirectionPrev;
};

// One line of the camera tool's drawing, in world space, drawn as the unit segment at
// line scale `scale` (its width grows with the scale).
struct CameraToolLine {
    vec3 a, b;
    vec4 color;
    float scale = 1.0f;
};

// What the camera tool draws over a viewport: the selected camera's frustum (the
// pyramid of apex 0 and base z = -1 under `frustum`, at line scale `frustumScale`) and
// its limit lines, handles and pivot marker.
struct CameraToolDrawing {
    matrix frustum;
    float frustumScale = 0.0f;
    std::vector<CameraToolLine> lines;
};

struct CameraToolHooks {
    // Installed by the viewports at start-up; null ones do nothing.
    static bool (*read)(const VPInputParams& params, CameraToolEvent& event);
    // The viewport re-centres its camera on the surface under the pointer ("Frame Camera").
    static void (*orbitAt)(const VPInputParams& params);
    // The viewport's camera focuses on the surface under the pointer ("Set Camera Focus").
    static void (*focusAt)(const VPInputParams& params);
    // Draws the camera tool's drawing over the viewport of the params.
    static void (*drawOverlay)(const VPDrawParams& params);
};

template <uint32_t Code>
class VPToolForCamera : public VPTool {
public:
    static constexpr uint32_t kType = Code;
    VPToolForCamera(const char* name, uint64_t cameraId) : VPTool(Code, name), cameraId(cameraId) {}
    uint64_t cameraId;
};

class VPToolCamera : public VPToolForCamera<makeToolCode('C', 'A', 'M', 'R')> {
public:
    explicit VPToolCamera(uint64_t cameraId) : VPToolForCamera("Camera", cameraId) {}
    bool mouseDown(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    void mouseUp(const VPInputParams& params) override;
    void mouseMove(const VPInputParams& params) override;

    // The same, from an event already read.
    bool press(const CameraToolEvent& event);
    void drag(const CameraToolEvent& event);
    void release();
    void move(const CameraToolEvent& event);

    // The scene's only selected object when it is a camera, else null.
    static CameraSceneObject* selectedCamera();

    void drawOverlay(const VPDrawParams& params) override;
    // The drawing of the selected camera seen through `viewing` (the viewport's current
    // camera); false when nothing is selected.
    static bool buildDrawing(const CameraSceneObject& viewing, CameraToolDrawing& out);
    // The orbit limits on the sphere of radius r around the pivot, at line scale w: the
    // main drawing (ring false) glows with the handles; a ring (the near and far limits)
    // takes `color`. Nothing when no limit is on.
    static void limitLines(const CameraSceneObject& camera, bool ring, const vec4* color, float r, float w,
                           std::vector<CameraToolLine>& out);
};

class VPToolFocus : public VPToolForCamera<makeToolCode('F', 'O', 'C', 'U')> {
public:
    explicit VPToolFocus(uint64_t cameraId) : VPToolForCamera("Focus", cameraId) {}
    int32_t getMouseCursor(Viewport*, float, float) override;
    void globalInputKey(const Input& input) override;
    bool mouseDown(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    void mouseUp(const VPInputParams& params) override;
    // The aperture step of a drag event (after the focus); the release.
    void stepAperture(const CameraToolEvent& event);
    void release();
    bool isApertureKeyHeld() const { return mApertureKey; }
    // After one click the focus tool hands over to the select tool.
    bool oneShot = false;

private:
    bool mApertureKey = false;
};

class VPToolCenterCamera : public VPToolForCamera<makeToolCode('C', 'E', 'N', 'T')> {
public:
    explicit VPToolCenterCamera(uint64_t cameraId) : VPToolForCamera("Center", cameraId) {}
    bool mouseDown(const VPInputParams& params) override;
    void mouseUp(const VPInputParams& params) override;
    void release();
    bool oneShot = false;
};

}  // namespace qorv
