#pragma once

// The scene guide that makes lights and cameras visible in the 3D viewports: a marker
// of a fixed pixel size facing the screen for every light (tinted by its colour) and
// every camera but the viewport's own, and for each selected light the lines of its
// reach: three circles for a point light, a cone with fading rings for a spot light,
// flickering rays for a directional light. Nothing shows while the viewport's guides
// are off. Lights whose shape is set visible are drawn as emitting spheres or rectangles
// in the renderers' prepass and after their lighting pass (also in final renders); a
// selected light whose shape is not visible shows it translucent in the viewport.
//
// Main thread only.

#include "core/Vector.h"
#include "render/VPGuides.h"
#include "rux/src/Buffer.h"
#include "rux/src/States.h"
#include "rux/src/VertexLayout.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Light;
class ShaderResource;
class TextureResource;

class VPGuideMisc : public VPGuide {
public:
    static constexpr uint32_t kMaxIcons = 128;

    // One end of a reach line in the light's own space.
    struct ReachVertex {
        vec3 position;
        vec4 color;
    };
    // The reach lines of a light as vertex pairs: `metresToUnits` converts metres into
    // scene units, `distance` is how far the viewer is (a directional light's rays are
    // sized by it), `clock` the application's accumulated seconds and `flickerSeed` the
    // directional rays' random sequence, restarted from 0 every frame. Returns the line
    // width (0 when the light has no reach lines: another type, no brightness).
    static float reachLines(const Light& light, float metresToUnits, float distance, double clock,
                            uint32_t& flickerSeed, std::vector<ReachVertex>& out);

    // The unit sphere the light shapes are made from, as triangles of five floats: the
    // position, then the signs of its x and y (0 at the poles).
    static std::vector<float> lightShapeVertices();
    static constexpr uint32_t kLightShapeVertices = 4752;
    // The shape's colour (premultiplied): selected, 30 % of the light's colour; else its
    // colour times its brightness per square metre when normalised (`unitToMetres`
    // converts scene units to metres). False when the shape has no size.
    static bool lightShapeColor(const Light& light, bool selected, float unitToMetres, float out[4]);

    VPGuideMisc();
    ~VPGuideMisc() override;
    uint32_t getType() const override { return guideTypeCode("MISC"); }
    void drawScene(const VPDrawParams& params) override;
    void drawInterface(const VPDrawParams& params) override;

private:
    bool prepareShapes();
    // In the scene: the lights whose shape is visible; else the selected ones whose
    // shape is not, translucent. In a prepass the shapes leave their depth (and, unless the
    // pass is depth-only, the prepass outputs), so that the lit draw and what lies behind
    // a shape resolve against it.
    void drawLightShapes(const VPDrawParams& params, bool sceneMode);
    enum class ShapePass { Lit, Prepass, Depth };
    void drawLightShape(const Light& light, bool selected, ShapePass pass, float unitToMetres);

    bool prepare();
    void drawIcons(const VPDrawParams& params);
    void drawReach(const VPDrawParams& params);

    SmartReference<TextureResource> mLightIcons[3];
    SmartReference<TextureResource> mCameraIcon;
    SmartReference<ShaderResource> mIconShader;
    rux::Buffer mQuad;
    rux::VertexLayout mQuadLayout;
    rux::BlendState mBlend;
    rux::DepthStencilState mDepth;
    SmartReference<ShaderResource> mLightShader;
    SmartReference<ShaderResource> mLightPrepassShader;
    SmartReference<ShaderResource> mLightDepthShader;
    rux::BlendState mNoColorBlend;
    rux::Buffer mLightMesh;
    rux::VertexLayout mLightLayout;
    bool mShapesPrepared = false;
    bool mShapesReady = false;
    bool mPrepared = false;
    bool mReady = false;
};

}  // namespace qorv
