#pragma once

// The viewport tools a selected camera offers: the camera tool (its limit handles), the
// focus tool and the centre tool. Stand-ins until the viewport tools arrive: each knows
// its type code, its name and the camera it was made for (by id, so a tool never keeps a
// deleted camera), and does nothing yet.

#include "render/ToolState.h"

#include <cstdint>
#include <vector>

namespace qorv {

class CameraSceneObject;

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
};

class VPToolFocus : public VPToolForCamera<makeToolCode('F', 'O', 'C', 'U')> {
public:
    explicit VPToolFocus(uint64_t cameraId) : VPToolForCamera("Focus", cameraId) {}
    // After one click the focus tool hands over to the select tool.
    bool oneShot = false;
};

class VPToolCenterCamera : public VPToolForCamera<makeToolCode('C', 'E', 'N', 'T')> {
public:
    explicit VPToolCenterCamera(uint64_t cameraId) : VPToolForCamera("Center Camera", cameraId) {}
};

}  // namespace qorv
