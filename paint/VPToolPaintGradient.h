#pragma once
// The gradient painting tool of texture projects: a press on the mesh fixes the start of
// a gradient and the pointer its end; on the press and every drag step the gradient is
// drawn into every channel the paint layer's gradient tool paints (the normal channel
// never) and the project recomposites. A gradient begun in a 3D viewport is laid out in
// space by the view rays through its ends. Drawing into the layer is the paint layer's
// (RenderHook); this tool keeps the gradient's ends and gives the passes their
// parameters. Main thread only.

#include "core/Matrix.h"
#include "core/Vector.h"
#include "paint/VPToolPaintBase.h"

#include <cstdint>

namespace qorv {

class VPToolPaintGradient : public VPToolPaintBase {
public:
    static constexpr uint32_t kType = makeToolCode('G', 'R', 'D', 'T');
    static constexpr int32_t kNormalChannel = 1;
    static constexpr int32_t kMaxSymmetryCopies = 16;
    struct GradientSettings : Settings {
        uint8_t reserved[3] = {0, 1, 0};
        bool allChannels = false;  // outside a paint layer: every channel, not the active one
        bool showEndPoints = false;
        uint8_t gradientFlag = 1;
    };
    // The view of a press or drag step in a 3D viewport (filled by the viewports).
    struct GradientView {
        vec4 rayOrigin{0, 0, 0, 1};
        vec4 rayDirection{0, 0, -1, 0};
        vec4 pointer{0, 0, 0, 0};  // pixels from the lower left
        matrix viewProjection;
        vec4 viewAxis{0, 0, 1, 0};
        int32_t projectionMode = 0;  // 1 orthographic
        uint32_t button = 0;
        uint32_t modifiers = 0;
    };
    using ViewFunction = bool (*)(const VPInputParams& params, GradientView& view);
    // A press or drag step in the 2D canvas (filled by the canvas).
    struct GradientCanvas {
        vec2 uv{0, 0};
        vec4 pointer{0, 0, 0, 0};  // pixels from the canvas's lower left
        matrix viewProjection;
        uint32_t button = 0;
        uint32_t modifiers = 0;
    };
    using CanvasFunction = bool (*)(const CanvasInputParams& params, GradientCanvas& canvas);
    // Draws the gradient into one channel of the edited paint layer; false when the
    // channel could not be drawn. The paint layer effect fills it.
    using RenderFunction = bool (*)(VPToolPaintGradient& tool, int32_t channel);
    // The channels a repaint draws: the paint layer's gradient tool channels, or none
    // outside a paint layer (then the project decides).
    using ChannelsFunction = bool (*)(uint32_t& channels);
    // Ends the gradient drawn since the press: what the last repaint laid is kept (the
    // undo step takes it). Called once per gradient, after the release's repaint or when
    // the tool is left mid-drag. The paint layer effect fills it.
    using FinishFunction = void (*)(VPToolPaintGradient& tool);
    static FinishFunction FinishHook;
    // Draws the gradient's end points in the viewport being drawn: the line from start
    // to end and a cross at each end, in the viewport's points from the lower left. The
    // painting tools' drawing fills it.
    using DrawEndPointsFunction = void (*)(const vec4& start, const vec4& end, const VPDrawParams& params);
    static DrawEndPointsFunction DrawEndPointsHook;
    // The same over a 2D canvas: the hook places the UV ends in the canvas as it shows
    // them now (it may have been panned or zoomed since the press) and asks
    // showsEndPoints with the canvas drawn.
    using DrawCanvasEndPointsFunction = void (*)(VPToolPaintGradient& tool, const CanvasDrawParams& params);
    static DrawCanvasEndPointsFunction DrawCanvasEndPointsHook;
    static ViewFunction ViewHook;
    static CanvasFunction CanvasHook;
    static RenderFunction RenderHook;
    static ChannelsFunction ChannelsHook;

    // The 2D pass's parameters.
    struct Pass2D {
        vec4 uvRange{0, 0, 0, 0};  // start u, v, end u, v after the texture-set shift
        float radialRange = 0.0f;
        vec4 direction{1, 0, 0, -1};  // the direction and its perpendicular
    };
    // The 3D pass's parameters.
    struct Pass3D {
        vec4 planeNormal0, planeNormal1;
        vec4 crossPoint0, crossPoint1, crossNormal0, crossNormal1;
        float radialRange = 0.0f;
        bool hasRadialRange = false;  // perspective views keep the previous value
    };

    VPToolPaintGradient();
    ~VPToolPaintGradient() override;
    void loadSettings() override { _loadSettings<GradientSettings>(); }
    GradientSettings& gradientSettings();

    bool mouseDown(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    void mouseUp(const VPInputParams& params) override;
    bool canvasMouseDown(const CanvasInputParams& params) override;
    void canvasMouseDrag(const CanvasInputParams& params) override;
    void canvasMouseUp(const CanvasInputParams& params) override;
    bool worksIn2DViewport() const override { return true; }
    void animate() override;
    void onActivate() override;
    void onDeactivate() override;
    // The gradient editor window is the tool's panel and fills its bar; nothing is
    // placed while no editor window is registered.
    void placeUI(Window& window) override;
    // The end points over a 3D viewport (see showsEndPoints).
    void drawOverlay(const VPDrawParams& params) override;
    void drawCanvasOverlay(const CanvasDrawParams& params) override
    {
        if (DrawCanvasEndPointsHook)
            DrawCanvasEndPointsHook(*this, params);
    }
    // Whether the overlay of viewport `drawn` shows the end points, with `mouseover` the
    // viewport under the pointer and `begunHere` whether the gradient was begun in a view
    // of this kind: while dragging a gradient begun here, in any viewport; otherwise only
    // under the pointer, with "showEndPoints" on and the ends apart.
    bool showsEndPoints(const void* drawn, const void* mouseover, bool begunHere);
    // The half-arms of the end crosses: 5 along the gradient (+x when its ends meet); the
    // other arm is (p.y, -p.x).
    static vec4 endPointArm(const vec4& start, const vec4& end);
    void placeMiniUI(Window& window) override;

    // The input steps of a 3D viewport with its view known: a left press without Alt
    // starts a gradient (swallowed for two frames after a release), a drag moves its end
    // (on a 0, 45 or 90 degree line through the start with Shift), the release ends it.
    bool press3D(const GradientView& view);
    void drag3D(const GradientView& view);
    void release3D(const GradientView& view);
    // The same steps in the canvas, laid out in UV: every press is taken (a left one
    // without Alt starts a gradient, never swallowed), and with Shift the end keeps to
    // the line the UV offset chooses, in UV and in pixels alike.
    bool press2D(const GradientCanvas& canvas);
    void drag2D(const GradientCanvas& canvas);
    void release2D(const GradientCanvas& canvas);
    // Draws every channel of the repaint's mask (the normal channel never) and
    // recomposites; true.
    bool repaintGradient();
    bool refreshGradient(int32_t channel);

    // The end of a Shift drag: the offset from `start` to `pointer` kept on the nearest
    // of the horizontal, vertical and 45-degree lines.
    static vec4 constrainEnd(const vec4& start, const vec4& pointer);
    // A Shift drag in the canvas: the line is chosen by the UV offset from `startUV` to
    // `pointerUV` and both ends kept to it, each offset signed as the UV offset is.
    static void constrainEnd2D(const vec2& startUV, const vec2& pointerUV, const vec4& startPixel,
                               const vec4& pointerPixel, vec2& endUV, vec4& endPixel);
    // The seed the next repaint dithers with: the top 8 bits of a shared linear
    // congruential generator, stepped once per repaint.
    static uint32_t nextDitherSeed();
    static Pass2D pass2D(const vec2& startUV, const vec2& endUV, int32_t tileMode, int32_t maxU, int32_t maxV);
    static Pass3D pass3D(const vec4& startOrigin, const vec4& startDir, const vec4& endOrigin, const vec4& endDir,
                         bool orthographic);
    // The stencil's view aspect: |(m1, m5, m9)| / |(m0, m4, m8)|, 1 for a degenerate view.
    static float stencilViewAspect(const matrix& viewProjection);
    // Symmetry copies the passes' 16-entry arrays take.
    static int32_t symmetryArrayCount(int32_t copies)
    {
        return copies < 0 ? 0 : copies > kMaxSymmetryCopies ? kMaxSymmetryCopies : copies;
    }

    vec2 startUV{0, 0}, endUV{0, 0};
    vec4 viewAxis{0, 0, 0, 0};
    vec4 startScreen{0, 0, 0, 0}, endScreen{0, 0, 0, 0};
    vec4 startRayOrigin{0, 0, 0, 0}, startRayDir{0, 0, 0, 0};
    vec4 endRayOrigin{0, 0, 0, 0}, endRayDir{0, 0, 0, 0};
    int32_t projectionMode = 0;
    bool is2D = false;
    bool is3D = false;
    bool dragging = false;
    int32_t clickBlock = 0;
    matrix viewProjection;

private:
    // A release the viewport could not describe, or leaving the tool: the gradient ends
    // as the last repaint left it.
    void endWithoutRepaint();
};

}  // namespace qorv
