#pragma once

// The render settings object ("RNDO"). Stand-in until the final-render subsystem
// arrives: the settings that older scene files carried in the document block, the
// camera track's "RenSOSUB" block, the output size of final renders and the camera
// names its settings offer; nothing else.

#include "scene/SceneObject.h"

#include <string>
#include <vector>

namespace qorv {

class RenderSceneObject : public SceneObject {
public:
    static constexpr uint32_t kType = fourCC("RNDO");

    struct Settings {
        vec4 backgroundColor{0, 0, 0, 1};
        bool drawWireframe = false;
        uint32_t wireframeColor[4] = {};
        uint32_t bigShadows = 0;
        bool logo = false;
        bool hideLogo = false;
        uint32_t logoX = 0, logoY = 0, logoSize = 0;
        bool logoDark = false;
        bool logoColored = false;
        // The watermark's place (0 against the left or bottom edge, 1 against the right
        // or top) and its height as a fraction of the picture's smaller side.
        float watermarkPosition[2] = {1.0f, 0.0f};
        float watermarkSize = 0.15f;
        bool watermarkTwoTone = false;
        uint32_t renderMode = 0;  // 0 raster
    };

    explicit RenderSceneObject(Scene* scene);
    ~RenderSceneObject() override;
    uint32_t getType() const override { return kType; }
    void writeHistoryExtra(Serializer& serializer) const override;
    void readHistoryExtra(Serializer& serializer) override;
    // Checks the render pass options after a reset (nothing to check yet).
    void postInitialize() {}

    // Reads the scene's camera names again (after a camera was renamed, added or
    // deleted).
    void refreshCameraList();
    // Rebuilds what the settings show; their camera choices follow the scene's
    // cameras. There is no panel yet, so that is the camera list.
    void refreshGUI() { refreshCameraList(); }

    Settings settings;
    // How much the sky and the lights light the fog (the USD fog import writes them).
    float fogSkyIllumination = 1.0f;
    float fogLightIllumination = 1.0f;
    // The size of a final render; the viewports' safe frame takes its aspect.
    uint32_t outputWidth = 1920;
    uint32_t outputHeight = 1080;
    // The scene's cameras in scene order, as of the last refresh.
    std::vector<std::string> cameraNames;
};

}  // namespace qorv
