#pragma once

// One finished primitive of the overlay drawer (viewport/QuickDraw.h): a flat triangle
// list in one 88-byte vertex format, in which lines and points are already expanded
// into six-corner quads whose corners the vertex shader places on screen (the corner is
// the vertex index modulo 6). Figures are values; drawing uploads them into one
// process-wide vertex buffer from offset 0 and issues one draw call.
//
// Main thread only.

#include "core/SmartReference.h"

#include <cstdint>
#include <vector>

namespace rux {
class Buffer;
class Shader;
}

namespace qorv {

class TextureResource;

class QuickFigure {
public:
    enum Type : int { Point = 0, PointSprite = 1, Line = 2, LineStrip = 3, Triangle = 4, None = 5 };
    static constexpr int kTypeCount = 5;

    // Shared with the shader sources under data/shader/ui/quick*: attribute slots 0 to 6.
    struct Vertex {
        float position[3];   // the corner's input point; for lines the segment's start A
        float texCoord[2];
        float color[4];
        float dualColor[4];
        float otherEnd[3];   // lines: the segment's end B
        float dirIn[3];      // strips: unit direction arriving at A
        float dirOut[3];     // strips: unit direction leaving B
    };
    static_assert(sizeof(Vertex) == 88, "the shaders read 22 floats a vertex");

    QuickFigure();
    ~QuickFigure();
    QuickFigure(const QuickFigure&);
    QuickFigure(QuickFigure&&) noexcept;
    QuickFigure& operator=(const QuickFigure&);
    QuickFigure& operator=(QuickFigure&&) noexcept;

    Type type = None;
    float thickness = 1.0f;
    std::vector<Vertex> vertices;
    SmartReference<TextureResource> texture;

    bool valid() const { return type >= Point && type <= Triangle && !vertices.empty(); }

    // Uploads and draws with the bound shader and parameters. False when nothing was drawn.
    bool draw(const rux::Shader* bound) const;

    // The shared buffer: grown to at least `size` bytes (twice its old size when that is
    // larger); clearBuffer releases it and the next draw makes it again.
    static bool growBuffer(uint64_t size);
    static void clearBuffer();
    static const rux::Buffer* getBuffer();
};

}  // namespace qorv
