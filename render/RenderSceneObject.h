#pragma once

// The render settings object ("RNDO"). Stand-in until the final-render subsystem
// arrives: the settings that older scene files carried in the document block, the
// camera track's "RenSOSUB" block, and nothing else.

#include "scene/SceneObject.h"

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
        uint32_t renderMode = 0;  // 0 raster
    };

    explicit RenderSceneObject(Scene* scene);
    ~RenderSceneObject() override;
    uint32_t getType() const override { return kType; }
    void writeHistoryExtra(Serializer& serializer) const override;
    void readHistoryExtra(Serializer& serializer) override;
    // Checks the render pass options after a reset (nothing to check yet).
    void postInitialize() {}

    Settings settings;
};

}  // namespace qorv
