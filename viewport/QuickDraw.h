#pragma once

// The immediate-mode overlay drawer with which tools, guides, canvases and widgets draw
// lines, points, shapes, sprites and text over whatever output is current. A drawer is
// normally a local object made for one draw call: pick a space, set colours and flags
// (all public data), then begin / vertex... / end. Each bracket becomes one QuickFigure,
// drawn at once or kept when `deferred`.
//
// Sizes (line widths, point sizes, text offsets, sprite sizes) are interface points,
// multiplied by the UI scale when drawn; only the Pixel space works in device pixels.
// Matrices follow qorv::matrix: translate/rotate/scale act in the matrix's own frame.
//
// Main thread only. The render states, shaders, white texture and vertex buffer are
// process-wide, made on first use.

#include "core/Function.h"
#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "gui/Font.h"
#include "viewport/QuickFigure.h"

#include <memory>
#include <string>
#include <vector>

namespace rux {
class Output;
}

namespace qorv {

class Image;
class ShaderResource;
class TextureResource;
class ViewportCanvas;

class QuickDraw {
public:
    enum Space : int { World = 0, Raster = 1, RasterTopDown = 2, Aspect = 3, Pixel = 4 };
    enum ImmediateType : int {
        Points = 0,
        PointSprites = 1,
        Lines = 2,
        LineStrip = 3,
        LineLoop = 4,
        Triangles = 5,
        TriangleStrip = 6,
        TriangleFan = 7,
        Quads = 8,
        None = 9,
    };
    enum DUAL_COLOR_PRESET : int {};

    struct Vertex {
        vec4 position;  // the input point times the top of vertexStack
        vec4 color;
        vec4 dualColor;
        float reserved[4] = {0, 0, 0, 0};
        float texCoord[2] = {0, 0};
    };

    struct PlaneGridParams {
        matrix transform;
        bool flag = false;
        float rectMin[2] = {0, 0};
        float rectMax[2] = {1, 1};
        float cellSize = 1.0f;
        float widthA = 2.0f;
        int cellCount = 1;
        float lineWidth = 3.0f;
        float auxValue = 0.0f;
        float widthC = 1.5f;
        vec4 colorA = vec4(1, 1, 1, 1), colorB = vec4(0, 0, 0, 1), colorC = vec4(0.7f, 0.7f, 0.7f, 1);
    };

    static constexpr int kMaxStackDepth = 20;

    // uiScale > 0 overrides the interface's pixel ratio; pass -1 to use it.
    explicit QuickDraw(Space space = Raster, float uiScale = -1.0f);
    ~QuickDraw();
    QuickDraw(const QuickDraw&) = delete;
    QuickDraw& operator=(const QuickDraw&) = delete;
    QuickDraw(QuickDraw&&) noexcept;
    QuickDraw& operator=(QuickDraw&&) = delete;

    // A Raster drawer whose raster matrix maps the canvas's UV square onto the canvas.
    static QuickDraw fromCanvasUVSpace(ViewportCanvas* canvas);

    // ---- state (set freely between primitives) ----
    Space space;
    vec4 color = vec4(1, 1, 0, 1);
    vec4 dualColor = vec4(1, 1, 0, 1);
    float texCoord[2] = {0, 0};
    float lineWidth = 2.0f;
    std::vector<Vertex> vertices;
    ImmediateType type = None;
    SmartReference<TextureResource> texture;
    bool premultiplied = false;
    int textAlign = 0;  // 0 left, 1 centre, 2 right
    std::vector<matrix> rasterStack;
    std::vector<matrix> vertexStack;
    int depthMode = 1;  // 0 none, 1 less, 2 greater, 3 less with writes; others as 0
    bool scissor = false;
    bool cull = false;
    std::string colorProcessor;
    SmartReference<ShaderResource> shaderOverride[QuickFigure::kTypeCount];
    float uiScale = -1.0f;
    SmartReference<Image> annotationImage;
    SmartReference<TextureResource> annotationTexture;
    std::unique_ptr<rux::Output> annotationOutput;
    Font font;
    Function<void()> drawCallback;
    bool deferred = false;
    std::vector<QuickFigure> deferredFigures;

    // ---- conversions ----
    float getUIScale() const;
    // A point of this space in interface points from the view's bottom-left corner.
    vec4 toPixelSpace(const vec4& p) const;
    // A world point in this space; z and w are the clip-space z and w.
    vec4 convertPoint(const vec4& p) const;
    // The end of a ray of `length` on-screen units from the origin along the direction.
    vec4 plotRay(const vec4& origin, const vec4& direction, float length) const;
    void ray(const vec4& origin, const vec4& direction, float length);

    // ---- primitives ----
    void begin(ImmediateType kind);
    void vertex(float x, float y, float z);
    void vertex(const vec4& p) { vertex(p.x, p.y, p.z); }
    void end();
    // Draws the kept figures in order with the drawer's current state (the list stays).
    // Neighbours of one figure type, texture and size go up as one upload and one draw,
    // so the draw callback runs once per draw, not once per figure.
    void drawDeferred();
    static void clearBuffers();

    // ---- colour ----
    void setColor(float r, float g, float b, float a);
    void color4(const vec4& c);
    void color4(const float* c);
    void color3(const vec4& c);
    void color3(const vec3& c);
    void color3(const float* c);
    void setDualColor(const vec4& primary, const vec4& secondary);
    void setDualColor(int preset, float alpha);

    // ---- matrix stacks (at most 20 matrices each) ----
    void pushMatrixRaster();
    void popMatrixRaster();
    void pushMatrix();
    void popMatrix();
    void translateRaster(float x, float y);
    void scaleRaster(float x, float y);
    void rotateRaster(float degrees);
    void translate(float x, float y, float z);
    void rotate(float degrees, const vec4& axis);
    void scale(float x, float y, float z);

    // ---- shapes ----
    void drawWireBox(float width, float height, float depth);
    void drawEllipse(const vec4& centre, const vec4& axisA, const vec4& axisB, int segments, bool filled);
    void drawXYCircle(float cx, float cy, float radius, int segments, bool filled);
    void drawXYRect(float x, float y, float w, float h, bool filled);

    // ---- rendering hooks ----
    void setShader(QuickFigure::Type figureType, const SmartReference<ShaderResource>& shader);
    // Names travel into the triangle shader as a define: only letters, digits and '_'
    // are taken; any other name is refused (logged) and the processor left empty.
    void setColorProcessor(const char* name);
    void setDrawCallback(Function<void()>&& callback);
    void setFontSize(float size) { font.setSize(size); }
    float getFontSize() const { return font.getSize(); }

    // ---- figures ----
    void generate(QuickFigure& figure) const;
    void draw(const QuickFigure& figure);
    static SmartReference<TextureResource> whiteTexture();

    // ---- text, sprites, grid, annotation ----
    void drawText(float x, float y, const char* text, float dx = 0.0f, float dy = 0.0f);
    void drawText(const vec4& position, const char* text, float dx = 0.0f, float dy = 0.0f);
    // Names and other outside text go in as "%s" arguments, never as the format.
    void drawFormat(float x, float y, const char* format, ...) QORV_PRINTF_FORMAT(4, 5);
    void drawTextCore(const vec4& position, const char* text, const TextEngine::GlyphTransform* transform, float dx,
                      float dy);
    void drawSprite(const vec4& position, const SmartReference<TextureResource>& sprite, bool premultipliedSprite,
                    float angle, float scale);
    void drawSpriteQuad(const vec4& position, float angle, float scale);
    void drawGrid(const PlaneGridParams& params);
    void annotateImage(const SmartReference<Image>& image, bool sRGB);
    void endAnnotation();
    bool isAnnotating() const;

    // The size of a texture in interface points (double-resolution art counts half).
    static void texturePointSize(const TextureResource* texture, float& width, float& height);

private:
    float drawScale() const;
    void emitTextLine(const vec4& position, const char* text, const TextEngine::GlyphTransform* transform, float dx,
                      float dy);
};

}  // namespace qorv
